// Stand-ins for the actions not built yet (see pending.h).
#include "dictfac/pending.h"

#include <cstdio>

#include "platform/status.h"

PENDCALL pend_last;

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

int pend_delete(const char *name, TYPEDESC *, int ask) { return note("ent_delete", 0x2, 0, ask, name); }

int pend_copy(const char *name, const char *, TYPEDESC *) { return note("ent_copy", 0x100, 0, 0, name); }

int pend_rename(const char *name, const char *, TYPEDESC *) { return note("ent_rename", 0x200, 0, 0, name); }
