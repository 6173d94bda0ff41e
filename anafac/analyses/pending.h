// Stand-ins for the phases and output drivers of the analyses that are not
// built yet. Each does nothing and returns as the real routine does when it
// has nothing to do; each is replaced by the real routine (of the same name)
// when that is written, and removed from here.
#pragma once

#include <string>

// The names of the stand-ins called since the last clear, in order,
// separated by blanks (for the tests of the run's order).
extern std::string ana_pend_calls;
// A test may name one stand-in that behaves as if the user had answered Y
// to the ESC question during it (ana_abort set), and give a routine each
// stand-in calls with its name (to make one fail).
extern const char *ana_pend_abort_in;
extern void (*ana_pend_during)(const char *name);

// Output drivers of the other analyses: 0.
int ana_report_kva(int, int);
