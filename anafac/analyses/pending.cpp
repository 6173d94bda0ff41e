// Stand-ins for the phases and output drivers (see pending.h).
#include "anafac/analyses/pending.h"

#include <cstring>

#include "anafac/analyses/anarun.h"

std::string ana_pend_calls;
const char *ana_pend_abort_in = nullptr;
void (*ana_pend_during)(const char *name) = nullptr;

namespace {
int note(const char *name, int result) {
  if (!ana_pend_calls.empty()) ana_pend_calls += ' ';
  ana_pend_calls += name;
  if (ana_pend_abort_in && std::strcmp(ana_pend_abort_in, name) == 0) ana_abort = 1;
  if (ana_pend_during) ana_pend_during(name);
  return result;
}
}  // namespace

int ana_report_kva(int, int) { return note("ana_report_kva", 0); }
