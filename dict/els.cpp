// Entity lists: the walk over a list's distinct items.
#include "dict/els.h"

#include <cstring>

#include "dict/rlist.h"
#include "platform/status.h"

int els_next_distinct(int list, int32_t *pos, unsigned char *item, int32_t last) {
  if (!pos || !item) return ST_FAIL;
  unsigned char before[ELSITEM_LEN];
  for (; *pos <= last; ++*pos) {
    if (*pos < 0) *pos = 0;
    int st = rlist_get(list, *pos, item);
    if (st == ST_NOTFOUND) break;
    if (st != ST_OK) return st;
    if (*pos > 0) {
      st = rlist_get(list, *pos - 1, before);
      if (st != ST_OK) return st;
      if (std::memcmp(before, item, ELSKEY_LEN) == 0) continue;
    }
    item[ELSKEY_LEN] = 0;
    ++*pos;
    return ST_OK;
  }
  return ST_END;
}
