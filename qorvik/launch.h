// The stub that hands control back to the suite's menu program: it starts
// "SYRVEN.EXE" with the argument "ZENTRAM", waits for it, and ends with 1.
#pragma once

// Starts `program` with `argument` as its only argument and waits; when it
// cannot be started, tries "A:" followed by the name, drive A: being the
// directory this program's own file lies in. The child's exit code, or -1
// when neither start succeeded.
int launch_spawn(const char *argument, const char *program);
// The program: 1 in every case; the problem line when SYRVEN cannot start.
int launch_main();
