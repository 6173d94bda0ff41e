// Audit stamps, access rights and record locks, and the System Definition
// stamp of system-definition upkeep.
#include "dict/audit.h"

#include <cstdio>
#include <cstring>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/shared.h"
#include "ui/util.h"

namespace {

constexpr int USER_LEN = 16;
constexpr int TS_LEN = 22;

// The change of the system definition noted in this run: its date and time
// text, and whether the System Definition still has to be stamped with it.
struct SysdefChange {
  bool changed = false;
  bool unstamped = false;
  char stamp[TS_LEN] = {};
};
SysdefChange sysdef;

int user_class() { return shared_blk.user_class; }

// The entity's name (record bytes 3-34) as a text for the message line.
void entity_name(const unsigned char *record, char out[ENT_NAME_LEN + 1]) {
  for (int i = 0; i < ENT_NAME_LEN; i++) {
    const unsigned char c = record[ENT_CODE_LEN + i];
    out[i] = c < ' ' ? ' ' : static_cast<char>(c);
  }
  out[ENT_NAME_LEN] = 0;
}

// 16 characters of a user or project field, zero padded.
void put_user(unsigned char *field, const char *text) {
  std::memset(field, 0, USER_LEN);
  std::memcpy(field, text, strnlen(text, USER_LEN));
}

void clear_lock(unsigned char *record) {
  std::memset(record + ENT_LOCKBY_OFF, 0, USER_LEN);
  ent_put32(record + ENT_LOCKDATE_OFF, 0);
  record[ENT_LOCKFLAG_OFF] = 0;
}

// A declined or refused stamp: system error QND 21 and a key.
int stamp_refused() {
  msg_system_error("QND", 21, last_status);
  key_wait();
  return ST_FAIL;
}

int32_t today() {
  char ts[TS_LEN];
  time_stamp(ts);
  return ent_date_long(ts);
}

// The month number of the name at bytes 3-5 of a date text; 0 for a name
// that is not a month's.
int month_of(const char *ts) {
  static const char months[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  for (int i = 0; i < 12; i++)
    if (std::memcmp(months + 3 * i, ts + 3, 3) == 0) return i + 1;
  return 0;
}

// "DD-MMM-YY" as "DD-MM-YY" (a blank first day digit becomes 0) read as a
// packed date.
DATE16 sysdef_packed_date(const char *ts) {
  const int m = month_of(ts);
  char text[9];
  text[0] = ts[0] == ' ' ? '0' : ts[0];
  text[1] = ts[1];
  text[2] = '-';
  text[3] = static_cast<char>('0' + m / 10);
  text[4] = static_cast<char>('0' + m % 10);
  text[5] = '-';
  text[6] = ts[7];
  text[7] = ts[8];
  text[8] = 0;
  DATE16 d = 0;
  date_parse(d, std::string_view(text, 8), "DD-MM-YY");
  return d;
}

}  // namespace

int32_t ent_date_long(const char *ts) {
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
  const int month = month_of(ts);
  const int day = digit(ts[0]) * 10 + digit(ts[1]);
  const int yy = digit(ts[7]) * 10 + digit(ts[8]);
  return yy * 10000 + month * 100 + day;
}

int ent_action_class(uint16_t low, uint16_t) {
  if (low & (AUD_ACT_ADD | AUD_ACT_COPY)) return 1;
  if (low & (AUD_ACT_DELETE | AUD_ACT_MODIFY | AUD_ACT_RENAME)) return 2;
  return 0;
}

int ent_check_access(uint16_t low, uint16_t high) {
  if (user_class() != USER_READONLY) return ST_OK;
  // Analysis Prep has the parent program write to the dictionary: a
  // read-only user may not start it either.
  if (ent_action_class(low, high) == 0 && !(low == 0 && (high & AUD_ACT_PREP_HIGH))) return ST_OK;
  msg_show(msg_ref(16));
  return ST_FAIL;
}

int ent_lock_owner(const unsigned char *record) {
  if (record[ENT_LOCKFLAG_OFF] == 0) return 0;
  const char *by = reinterpret_cast<const char *>(record + ENT_LOCKBY_OFF);
  const int n = string_trimlen(by, USER_LEN);
  const int m = string_trimlen(shared_blk.user, USER_LEN);
  if (n == m && std::memcmp(by, shared_blk.user, static_cast<size_t>(n)) == 0) return 1;
  return 2;
}

int ent_ask_break_lock(const unsigned char *record) {
  char name[ENT_NAME_LEN + 1];
  entity_name(record, name);
  msg_show_with_text(name, msg_ref(18));
  int k = key_wait();
  if (k >= 'a' && k <= 'z') k -= 32;
  return k == 'Y' ? 1 : 0;
}

int ent_check_lock(uint16_t low, uint16_t high, unsigned char *record) {
  if (ent_check_access(low, high) != ST_OK) return ST_FAIL;
  if (ent_action_class(low, high) != 2 || ent_lock_owner(record) != 2) return ST_OK;
  if (user_class() == USER_LOCK_REFUSES) {
    // The owner's name over the first 16 characters of the message; the
    // zero padding of the field must not end the text there.
    char text[81];
    std::snprintf(text, sizeof text, "%-80.80s", msg_text(msg_ref(17)));
    for (int i = 0; i < USER_LEN; i++) {
      const unsigned char c = record[ENT_LOCKBY_OFF + i];
      text[i] = c < ' ' ? ' ' : static_cast<char>(c);
    }
    char name[ENT_NAME_LEN + 1];
    entity_name(record, name);
    msg_show_with_text(name, text);
    return ST_FAIL;
  }
  if (user_class() == USER_LOCK_ASKS) {
    if (!ent_ask_break_lock(record)) return ST_FAIL;
    ent_audit_stamp(record, AUD_CLEAR_LOCK);
    return ST_OK;
  }
  return ST_OK;
}

int ent_audit_stamp(unsigned char *record, int flags) {
  if (((flags & AUD_ADD) && (flags & AUD_MODIFY)) ||
      ((flags & AUD_SET_LOCK) && (flags & AUD_CLEAR_LOCK)) ||
      (user_class() == USER_READONLY && (flags & ~(AUD_CLEAR_LOCK | AUD_PROJECT))))
    return stamp_refused();
  const int32_t date = today();
  if (flags & AUD_SET_LOCK) {
    put_user(record + ENT_LOCKBY_OFF, shared_blk.user);
    ent_put32(record + ENT_LOCKDATE_OFF, date);
    record[ENT_LOCKFLAG_OFF] = 'L';
  } else if (flags & AUD_ADD) {
    clear_lock(record);
  }
  if (flags & AUD_CLEAR_LOCK) clear_lock(record);
  if (flags & AUD_ADD) {
    put_user(record + ENT_ADDBY_OFF, shared_blk.user);
    ent_put32(record + ENT_ADDDATE_OFF, date);
    ent_put16(record + ENT_MODCOUNT_OFF, 0);
    flags |= AUD_PROJECT;
  } else if (flags & AUD_MODIFY) {
    if (ent_lock_owner(record) == 2) {
      if (user_class() == USER_LOCK_REFUSES) return stamp_refused();
      if (user_class() == USER_LOCK_ASKS) {
        if (!ent_ask_break_lock(record)) return ST_FAIL;
        clear_lock(record);
      }
    }
    const auto count = static_cast<int16_t>(ent_get16(record + ENT_MODCOUNT_OFF));
    ent_put16(record + ENT_MODCOUNT_OFF, static_cast<uint16_t>(static_cast<int16_t>(count + 1)));
  }
  if (flags & (AUD_ADD | AUD_MODIFY)) {
    put_user(record + ENT_MODBY_OFF, shared_blk.user);
    ent_put32(record + ENT_MODDATE_OFF, date);
  }
  if (flags & AUD_PROJECT) put_user(record + ENT_PROJECT_OFF, shared_blk.project);
  return ST_OK;
}

void ent_copy_audit(unsigned char *record, const TYPEDESC *type) {
  if (!record || !type || type->reclen < ENT_HDR_LEN || type->reclen + AUD_LEN > RECBUF_LEN) return;
  std::memmove(record + type->reclen, record + ENT_MODBY_OFF, AUD_LEN);
}

// ---- the System Definition ---------------------------------------------------

void ent_note_sysdef_change(TYPEDESC *type, int on_delete) {
  if (!type) return;
  switch (type->number) {
    case 31:  // SCD
    case 60:  // GRC
    case 62:  // ENT
    case 63:  // MNU
    case 67:  // RLV
    case 68:  // SBR
      break;
    case 61:  // SHP
    case 66:  // CON
      if (!on_delete) return;
      break;
    default:
      return;
  }
  time_stamp(sysdef.stamp);
  sysdef.changed = true;
  sysdef.unstamped = true;
}

int ent_stamp_sysdef() {
  // Once stamped, a later close of the run stamps again only after a new
  // change: the modification count says how often it was changed.
  if (!sysdef.changed || !sysdef.unstamped) return ST_OK;
  TYPEDESC *syd = type_by_number(SYD_TYPE);
  if (!syd) return ST_FAIL;
  dict_type_attach_cursor(syd);
  static unsigned char rec[RECBUF_LEN];
  int st = dict_read_ge(syd->cursor, rec, sizeof rec, "", 0, 0);
  if (st != ST_OK) return st;
  ent_put16(rec + SYD_DATE_OFF, sysdef_packed_date(sysdef.stamp));
  std::memcpy(rec + SYD_TIME_OFF, sysdef.stamp + 12, SYD_TIME_LEN);
  st = ent_audit_stamp(rec, AUD_MODIFY);
  if (st != ST_OK) return st;
  st = dict_modify_entity(syd->cursor, rec, syd->reclen, 0);
  if (st == ST_OK) sysdef.unstamped = false;
  return st;
}

int ent_sysdef_date(DATE16 *out) {
  if (!sysdef.changed) return ST_FAIL;
  if (out) *out = sysdef_packed_date(sysdef.stamp);
  return ST_OK;
}

void ent_sysdef_reset() { sysdef = SysdefChange{}; }
