// Relationship records and their entries, and "rels.log" (layouts in
// dict/relrec.h).
#include "dict/relrec.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dict/audit.h"
#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/relrow.h"
#include "keyfile/kf.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/util.h"

// Keeps the relationship records of entities: sorted arrays of 13-byte entries behind a header,
// read, changed in memory and written back whole. rel_update_entry runs the full cycle in RECBUF:
// it reads the record or makes a new one, applies the entry, and writes only if something changed.
// The record functions share one cursor, relcur, which bind sets up anew at each call, so a
// rewrite or delete must first seek the record. Entries that find a record full go to the log
// instead.
int rel_last_keyclass = KEY_RELFORM;
bool rel_limit_noticed = false;

const unsigned char *rel_deriving = nullptr;

namespace {

constexpr int ENTRY_OFF = REL_ENTRIES_OFF;
constexpr const char *LOG_NAME = "rels.log";
constexpr const char *LOG_FAILED =
    "Could not open rels.log.  Error messages will not be saved.  Hit any key";
constexpr const char *LIMIT_NOTICE =
    "Relationship limit reached. Read rels.log for details. Hit any key.";

// The cursor of the relationship records, its own so that no type's cursor
// moves.
DICTCUR relcur;

unsigned char *entry_ptr(unsigned char *rec, int i) { return rec + ENTRY_OFF + i * REL_ENTRY_LEN; }

void set_count(unsigned char *rec, int n) { ent_put16(rec + REL_COUNT_OFF, static_cast<uint16_t>(n)); }

// Binds the relationship cursor to the project dictionary for the entity's
// type (a number, or 255: by the code); null for an unknown type.
TYPEDESC *bind(int typenum, const char *code, int keyclass) {
  TYPEDESC *t = typenum == 255 ? type_by_code_or_name(code, ENT_CODE_LEN) : type_by_number(typenum);
  if (!rel_type_known(t))
    return nullptr;
  // Starting afresh loses any earlier position, so no caller may count on where a previous read
  // left relcur.
  dict_cursor_init(&dict_files[0], &relcur, t, keyclass);
  return t;
}

// Order of entries: direction, verb, type B, id A, id B.
int order(const RELENT &a, const RELENT &b) {
  // Type A and origin take no part, so entries that differ only there compare as equal.
  if (a.dir != b.dir)
    return a.dir < b.dir ? -1 : 1;
  if (a.verb != b.verb)
    return a.verb < b.verb ? -1 : 1;
  if (a.typeb != b.typeb)
    return a.typeb < b.typeb ? -1 : 1;
  if (a.ida != b.ida)
    return a.ida < b.ida ? -1 : 1;
  if (a.idb != b.idb)
    return a.idb < b.idb ? -1 : 1;
  return 0;
}

// Positions the relationship cursor on the record: 1, or 101 when there is
// none.
int seek_record(const char *name) {
  const int st = dict_seek_key(&relcur, name, ENT_NAME_LEN, 0);
  // Running off the end of the file also means there is no such record; callers then have one
  // status to test.
  return st == ST_END ? ST_NOTFOUND : st;
}

// Deletes the record the cursor stands on.
int delete_current() { return kf_delete(dict_files[0].handle, 0); }

// ---- "rels.log" -------------------------------------------------------------

std::string trimmed(const unsigned char *p, int n) {
  std::string s(reinterpret_cast<const char *>(p), static_cast<size_t>(n));
  while (!s.empty() && (s.back() == ' ' || s.back() == 0))
    s.pop_back();
  return s;
}

// "CODE name" of an ENTREF.
std::string ref_text(const unsigned char *ref) {
  return trimmed(ref, ENT_CODE_LEN) + " " + trimmed(ref + ENT_CODE_LEN, ENT_NAME_LEN);
}

// "CODE name" of the entity with that id: the dictionary's, or the record
// being derived when the dictionary does not hold the id.
std::string id_text(int32_t id) {
  unsigned char ref[ENTREF_LEN];
  // The dictionary is asked first, since an entry may carry the id of an entity other than the one
  // being derived.
  if (dict_key_by_id(id, ref) == ST_OK)
    return ref_text(ref);
  if (rel_deriving)
    return ref_text(rel_deriving);
  return "??? " + std::to_string(id);
}

}  // namespace

// ---- entries -----------------------------------------------------------------

RELENT rel_entry_get(const unsigned char *p) {
  // Copied field by field because id B lies unaligned at byte 5 and RELENT has padding in memory
  // that the stored 13 bytes lack.
  RELENT e;
  e.ida = ent_get32(p);
  e.typea = p[4];
  e.idb = ent_get32(p + 5);
  e.typeb = p[9];
  e.verb = p[10];
  e.dir = p[11];
  e.origin = p[12];
  return e;
}

void rel_entry_put(unsigned char *p, const RELENT &e) {
  ent_put32(p, e.ida);
  p[4] = e.typea;
  ent_put32(p + 5, e.idb);
  p[9] = e.typeb;
  p[10] = e.verb;
  p[11] = e.dir;
  p[12] = e.origin;
}

int rel_entry_count(const unsigned char *rec) {
  // Capped so that a damaged count cannot lead the loops over entries past the last slot.
  const int n = ent_get16(rec + REL_COUNT_OFF);
  return n > REL_MAX ? REL_MAX : n;
}

RELENT rel_entry_at(const unsigned char *rec, int i) {
  return rel_entry_get(rec + ENTRY_OFF + i * REL_ENTRY_LEN);
}

int rel_insert_entry(const RELENT *e, unsigned char *rec) {
  const int n = rel_entry_count(rec);
  if (n >= REL_MAX)
    return ST_OK;
  // Backwards from the last entry: entries arriving in order are appended.
  int i = n - 1;
  // Stops at the last entry that does not sort after the new one, or at -1 when the new one goes
  // first. With verbs 2, 5, 9 in one direction, a new 7 stops at index 1 and takes slot 2.
  while (i >= 0 && order(rel_entry_at(rec, i), *e) > 0)
    --i;
  if (i >= 0) {
    const RELENT r = rel_entry_at(rec, i);
    if (r.ida == e->ida && r.idb == e->idb && r.dir == e->dir && r.verb == e->verb)
      return ST_OK;
  }
  // Opens slot i + 1 by moving the tail up one; memmove because the ranges overlap. The check for
  // a full record above guarantees that slot n exists.
  std::memmove(entry_ptr(rec, i + 2), entry_ptr(rec, i + 1),
               static_cast<size_t>(n - (i + 1)) * REL_ENTRY_LEN);
  rel_entry_put(entry_ptr(rec, i + 1), *e);
  set_count(rec, n + 1);
  return ST_OK;
}

int rel_remove_entry(const RELENT *e, unsigned char *rec) {
  const int n = rel_entry_count(rec);
  for (int i = 0; i < n; ++i) {
    const RELENT r = rel_entry_at(rec, i);
    if (r.ida != e->ida || r.idb != e->idb || r.dir != e->dir || r.verb != e->verb ||
        r.typeb != e->typeb)
      continue;
    std::memmove(entry_ptr(rec, i), entry_ptr(rec, i + 1),
                 static_cast<size_t>(n - 1 - i) * REL_ENTRY_LEN);
    // The last slot still holds a copy of the entry moved down; zeroing it keeps the bytes behind
    // the count zero.
    std::memset(entry_ptr(rec, n - 1), 0, REL_ENTRY_LEN);
    set_count(rec, n - 1);
    break;
  }
  return ST_OK;
}

int rel_apply_entry(unsigned char *rec, const RELENT *e, int op) {
  if (op == REL_OP_ADD) {
    if (rel_entry_count(rec) >= REL_MAX) {
      rel_log_overflow(rec, e);
      // 447 cannot be mistaken for ST_OK, so rel_update_entry can tell a full record from an
      // applied entry.
      return REL_MAX;
    }
    return rel_insert_entry(e, rec);
  }
  if (op == REL_OP_REMOVE)
    return rel_remove_entry(e, rec);
  return ST_OK;
}

// ---- records -----------------------------------------------------------------

int rel_read_record(int typenum, const char *code, const char *name, int keyclass,
                    unsigned char *buf) {
  // Set before the type is checked, so a failed read is remembered too.
  rel_last_keyclass = keyclass;
  if (!bind(typenum, code, keyclass))
    return ST_FAIL;
  int st = dict_read_ge(&relcur, buf, RECBUF_LEN, name, ENT_NAME_LEN, 0);
  if (st == ST_END)
    st = ST_NOTFOUND;
  // Tests the raw count, as rel_entry_count would cap it and hide the damage.
  if (st == ST_OK && ent_get16(buf + REL_COUNT_OFF) > REL_MAX)
    st = DICT_BADLEN;
  return st;
}

int rel_write_record(int typenum, const char *code, const char *name, int keyclass,
                     unsigned char *rec, int isnew) {
  if (!bind(typenum, code, keyclass))
    return msg_report_status(ST_FAIL);
  const int n = rel_entry_count(rec);
  // The buffer may hold remains of an earlier, longer record. With two entries, everything from
  // byte 149 on is cleared.
  std::memset(entry_ptr(rec, n), 0, static_cast<size_t>(RECBUF_LEN - (ENTRY_OFF + n * REL_ENTRY_LEN)));
  int st;
  if (n < 1) {
    // A new record without entries was never stored; the next line turns this status into success
    // without touching the file.
    st = isnew ? ST_NOTFOUND : seek_record(name);
    st = st == ST_OK ? delete_current() : st == ST_NOTFOUND ? ST_OK : st;
  } else if (isnew) {
    st = dict_write_record(&relcur, rec, RECBUF_LEN, 0, 1);
  } else {
    // bind has just reset the cursor, so the stored record must be found again before it is
    // overwritten.
    st = seek_record(name);
    if (st == ST_OK)
      st = dict_write_record(&relcur, rec, RECBUF_LEN, 0, 0);
  }
  return msg_report_status(st);
}

int rel_delete_record(int typenum, const char *code, const char *name, int keyclass) {
  if (!bind(typenum, code, keyclass))
    return ST_FAIL;
  const int st = seek_record(name);
  // A missing record counts as deleted. Other failures are returned without a message, unlike in
  // rel_write_record.
  return st == ST_OK ? delete_current() : st == ST_NOTFOUND ? ST_OK : st;
}

int rel_new_record(const char *code, const char *name, unsigned char *rec) {
  // Clears up to the last entry slot only; rel_write_record zeroes the rest of a RECBUF_LEN
  // buffer.
  std::memset(rec, 0, REL_REC_LEN);
  std::memcpy(rec, code, ENT_CODE_LEN);
  std::memcpy(rec + ENT_CODE_LEN, name, ENT_NAME_LEN);
  int32_t id = 0;
  ent_next_id(type_by_code_or_name(code, ENT_CODE_LEN), &id);
  ent_put32(rec + ENT_ID_OFF, id);
  return ent_audit_stamp(rec, AUD_ADD);
}

int rel_update_entry(const unsigned char *key, const RELENT *e, int, int op) {
  const char *code = reinterpret_cast<const char *>(key);
  const char *name = code + ENT_CODE_LEN;
  // Overwrites RECBUF, so a caller whose own record lies there must keep a copy, as
  // rel_derive_from_record does.
  int st = rel_read_record(255, code, name, KEY_RELFORM, RECBUF);
  bool isnew = false;
  if (st == ST_NOTFOUND) {
    if (op != REL_OP_ADD)
      return ST_OK;
    st = rel_new_record(code, name, RECBUF);
    if (st != ST_OK)
      return st;
    isnew = true;
  } else if (st != ST_OK) {
    return msg_report_status(st);
  }
  // Inserting and removing report success even when they change nothing, so the count is what
  // shows a change: either one moves it by exactly one.
  const int before = rel_entry_count(RECBUF);
  // Each overflow is logged inside rel_apply_entry, but the notice and its key wait come once. The
  // count is then unchanged and the call returns ST_OK, so the entity's own write goes on.
  if (rel_apply_entry(RECBUF, e, op) == REL_MAX && !rel_limit_noticed) {
    rel_limit_noticed = true;
    msg_show(LIMIT_NOTICE);
    key_wait();
    msg_show(nullptr);
  }
  // A record the entry did not change (a duplicate, an entry it does not
  // hold, a full record) is not written again.
  if (!isnew && rel_entry_count(RECBUF) == before)
    return ST_OK;
  // A remove that took the last entry leaves a count of 0, which makes this call delete the stored
  // record.
  return rel_write_record(255, code, name, KEY_RELFORM, RECBUF, isnew);
}

int rel_log_overflow(const unsigned char *rec, const RELENT *e) {
  const RELVERB *v = rel_verb_by_code(e->verb);
  const char *verb = v ? (e->dir ? v->inv : v->fwd) : nullptr;
  const std::string owner = ref_text(rec);
  std::string text;
  text += "Relationship limit reached for " + owner + ",\r\n";
  text += "when processing " + id_text(e->ida) + ".\r\n";
  text += "Overflow relationship:\r\n";
  // A verb code missing from the table is written as its number, so the line still names the
  // relationship.
  text += owner + " " + (verb ? verb : std::to_string(e->verb)) + " " + id_text(e->idb) + ".\r\n";
  text += "\r\n";
  const int h = pf_open(LOG_NAME, PF_WRITE | PF_CREATE | PF_APPEND);
  // A short write counts as failure, just like a log that could not be opened.
  const bool written = h >= 0 && pf_write(h, text.data(), text.size()) == static_cast<long>(text.size());
  if (h >= 0)
    pf_close(h);
  if (!written) {
    msg_show(LOG_FAILED);
    key_wait();
    return ST_FAIL;
  }
  return ST_OK;
}
