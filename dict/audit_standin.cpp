// Stand-in for the audit stamps of the entity upkeep until they are built:
// the add stamp a new relationship record needs (user and project from the
// shared block, today's date). Removed when the real routine lands.
#include <cstring>

#include "dict/entity.h"
#include "ui/shared.h"
#include "ui/util.h"

int ent_audit_stamp(unsigned char *record, int flags) {
  if (!(flags & 0x1)) return 1;
  char ts[22];
  time_stamp(ts);
  static const char months[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  int month = 0;
  for (int m = 0; m < 12; m++)
    if (std::memcmp(months + m * 3, ts + 3, 3) == 0) month = m + 1;
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
  const int32_t date = (digit(ts[7]) * 10 + digit(ts[8])) * 10000 + month * 100 +
                       digit(ts[0]) * 10 + digit(ts[1]);
  std::memcpy(record + ENT_MODBY_OFF, shared_blk.user, 16);
  std::memcpy(record + ENT_ADDBY_OFF, shared_blk.user, 16);
  std::memcpy(record + ENT_PROJECT_OFF, shared_blk.project, 16);
  ent_put32(record + ENT_MODDATE_OFF, date);
  ent_put32(record + ENT_ADDDATE_OFF, date);
  ent_put16(record + ENT_MODCOUNT_OFF, 0);
  std::memset(record + ENT_LOCKBY_OFF, 0, 16);
  ent_put32(record + ENT_LOCKDATE_OFF, 0);
  record[ENT_LOCKFLAG_OFF] = 0;
  return 1;
}
