// Stand-ins for the work behind the action menu that is not built yet: the
// delete and rename cascades that keep the diagram entries of relationship
// records and the diagram files in step with an entity deleted or renamed.
// Each changes nothing and returns the
// status its knob holds (1 unless a test set another), so that Delete and
// Rename go on as if there were nothing to cascade; each is replaced by the
// real routine (named in its comment) when that is written.
#pragma once

#include <cstdint>

struct TYPEDESC;

// What was last asked of the stand-ins, for the tests of the actions: the
// routine's name, the entity id, the progress flag and the names handed over.
struct PENDCALL {
  const char *what;
  int32_t id;
  int progress;
  char name[33];
  char name2[33];
};
extern PENDCALL pend_last;
// The calls so far, names separated by blanks (tests clear it).
extern char pend_calls[256];
// What the cascade stand-ins return (1; a test's failure).
extern int pend_cascade_status;

// rel_cascade_graph_delete and rel_cascade_content_delete (type code, name,
// entity id, progress).
int pend_cascade_graph_delete(const char *code, const char *name, int32_t id, int progress);
int pend_cascade_content_delete(const char *code, const char *name, int32_t id, int progress);
// rel_cascade_graph_rename and rel_cascade_content_rename (type code, old
// name, entity id, new name, progress).
int pend_cascade_graph_rename(const char *code, const char *name, int32_t id, const char *name2, int progress);
int pend_cascade_content_rename(const char *code, const char *name, int32_t id, const char *name2, int progress);
