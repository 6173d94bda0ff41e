// Stand-ins for the actions not built yet (see pending.h).
#include "dictfac/pending.h"

#include <cstdio>
#include <cstring>

#include "platform/status.h"

PENDCALL pend_last;
int pend_ask_result = ST_ESC;
char pend_answer[65];

namespace {

int note(const char *what, uint32_t action, int format, int mode, const char *name) {
  pend_last = PENDCALL{};
  pend_last.what = what;
  pend_last.action = action;
  pend_last.format = format;
  pend_last.mode = mode;
  if (name) std::snprintf(pend_last.name, sizeof pend_last.name, "%.64s", name);
  return ST_ESC;
}

}  // namespace

int pend_ask_names(TYPEDESC *, uint16_t low, uint16_t high, char *name, char *name2) {
  note("fac_ask_names", static_cast<uint32_t>(high) << 16 | low, 0, 0, nullptr);
  std::memset(name, ' ', 64);
  std::memset(name2, ' ', 64);
  if (pend_ask_result != ST_OK) return pend_ask_result;
  std::memcpy(name, pend_answer, strnlen(pend_answer, 64));
  return ST_OK;
}

int pend_maint_action(TYPEDESC *, uint16_t low, uint16_t high, char *name, char *) {
  return note("fac_maint_action", static_cast<uint32_t>(high) << 16 | low, 0, 0, name);
}

int pend_record_definition(const char *name, TYPEDESC *) {
  return note("gen_record_definition", 0, 0, 0, name);
}
