// Stand-ins for the work behind the action menu that is not built yet: the
// name prompt and access check of the entity maintenance, the maintenance
// dispatcher and the record-definition generator. Each does nothing and
// returns 26, as if the user had left with ESC, so that the menus go on;
// each is replaced by the real routine (named in its comment) when that is
// written.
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
// The stand-in name prompt's answer: 26 (the default) or, for the tests of
// the dispatch, 1 with pend_answer as the typed name.
extern int pend_ask_result;
extern char pend_answer[65];
// fac_ask_names: access check and the name prompt (name and second name,
// 64 characters each).
int pend_ask_names(TYPEDESC *type, uint16_t low, uint16_t high, char *name, char *name2);
// fac_maint_action: the entity maintenance dispatcher.
int pend_maint_action(TYPEDESC *type, uint16_t low, uint16_t high, char *name, char *name2);
// The element list of a record and gen_record_definition.
int pend_record_definition(const char *name, TYPEDESC *type);
