// Stand-ins for the routines not built yet (see pending.h).
#include "dictfac/pending.h"

#include <cstdio>
#include <cstring>

#include "platform/status.h"

// Records what each cascade call was asked to do and answers it with a preset status. The exported
// functions drop the type code and hand the rest to one recorder, which overwrites the last call
// and appends the routine's name to a running log.
PENDCALL pend_last;
char pend_calls[256];
int pend_cascade_status = ST_OK;

namespace {

int note(const char *what, const char *name, int32_t id, const char *name2, int progress) {
  // Resets the whole record, so a delete after a rename does not keep the rename's second name.
  pend_last = PENDCALL{};
  pend_last.what = what;
  pend_last.id = id;
  pend_last.progress = progress;
  if (name) std::snprintf(pend_last.name, sizeof pend_last.name, "%.32s", name);
  if (name2) std::snprintf(pend_last.name2, sizeof pend_last.name2, "%.32s", name2);
  const size_t used = std::strlen(pend_calls);
  // The log is cut when its 256 bytes are full, and still ends in a NUL.
  std::snprintf(pend_calls + used, sizeof pend_calls - used, "%s%s", used ? " " : "", what);
  return pend_cascade_status;
}

}  // namespace

int pend_cascade_graph_delete(const char *, const char *name, int32_t id, int progress) {
  return note("rel_cascade_graph_delete", name, id, nullptr, progress);
}

int pend_cascade_content_delete(const char *, const char *name, int32_t id, int progress) {
  return note("rel_cascade_content_delete", name, id, nullptr, progress);
}

int pend_cascade_graph_rename(const char *, const char *name, int32_t id, const char *name2, int progress) {
  return note("rel_cascade_graph_rename", name, id, name2, progress);
}

int pend_cascade_content_rename(const char *, const char *name, int32_t id, const char *name2, int progress) {
  return note("rel_cascade_content_rename", name, id, name2, progress);
}
