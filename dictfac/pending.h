// Stand-ins for the work behind the action menu that is not built yet:
// Delete, Copy and Rename of the entity maintenance. Each does nothing and
// returns 26, as if the user had left with ESC, so that the menus go on; each is
// replaced by the real routine (named in its comment) when that is written.
#pragma once

#include <cstdint>

struct TYPEDESC;

// What was last asked of the stand-ins, for the tests of the menus: the
// routine's name, the action (high word << 16 | low word), report format,
// list mode and the name handed over.
struct PENDCALL {
  const char *what;
  uint32_t action;
  int format;
  int mode;
  char name[65];
};
extern PENDCALL pend_last;
// ent_delete (name or pattern, type, ask flag).
int pend_delete(const char *name, TYPEDESC *type, int ask);
// ent_copy and ent_rename (old name, new name, type).
int pend_copy(const char *name, const char *name2, TYPEDESC *type);
int pend_rename(const char *name, const char *name2, TYPEDESC *type);
