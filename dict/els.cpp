// Entity lists: chains of Entity List records, the item lists of the
// reports and the save operation of the type (layouts in dict/els.h).
#include "dict/els.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dict/audit.h"
#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dict/rlist.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/prompt.h"
#include "ui/util.h"

namespace {

using Name = std::array<unsigned char, ENT_NAME_LEN>;

// A name as the key holds it: NUL bytes read as blanks.
Name name_at(const unsigned char *p) {
  Name n;
  for (int i = 0; i < ENT_NAME_LEN; i++) n[static_cast<size_t>(i)] = p[i] == 0 ? ' ' : p[i];
  return n;
}

bool blank(const Name &n) {
  return std::all_of(n.begin(), n.end(), [](unsigned char c) { return c == ' '; });
}

const char *chars(const Name &n) { return reinterpret_cast<const char *>(n.data()); }

// A cursor of the Entity List type of its own, so that the type cursors of
// the callers keep their places; the file forgets it when it goes.
struct ElsCursor {
  DICTCUR cur{};
  bool ok = false;
  ElsCursor() {
    TYPEDESC *t = type_by_number(ELS_TYPE);
    ok = t && dict_cursor_init(&dict_files[0], &cur, t, KEY_ENTITY) == ST_OK;
  }
  ~ElsCursor() {
    if (dict_files[0].current == &cur) dict_files[0].current = nullptr;
  }
  int read(unsigned char *rec, const Name &name) {
    return dict_read_ge(&cur, rec, RECBUF_LEN, chars(name), ENT_NAME_LEN, 0);
  }
  // 1 stored, 0 not stored, or the failing status.
  int exists(const Name &name) {
    const int st = dict_seek_key(&cur, chars(name), ENT_NAME_LEN, 0);
    if (st == ST_OK) return 1;
    return st == ST_NOTFOUND || st == ST_END ? 0 : st;
  }
  // The record in the buffer, added (modification count 0) or rewritten.
  int store(unsigned char *rec, int len) {
    if (ent_get16(rec + ENT_MODCOUNT_OFF) == 0) return dict_add_entity(&cur, rec, len, 0);
    return rewrite(rec, len);
  }
  int rewrite(unsigned char *rec, int len) {
    const int st = dict_seek_key(&cur, reinterpret_cast<const char *>(rec + ENT_CODE_LEN), ENT_NAME_LEN, 0);
    return st == ST_OK ? dict_modify_entity(&cur, rec, len, 0) : st;
  }
};

// The buffer as a new Entity List record of that name, stamped as added.
void fresh_record(unsigned char *rec, const Name &name) {
  std::memset(rec, 0, RECBUF_LEN);
  const TYPEDESC *t = type_by_number(ELS_TYPE);
  std::memcpy(rec, t ? t->code : "ELS", ENT_CODE_LEN);
  std::memcpy(rec + ENT_CODE_LEN, name.data(), ENT_NAME_LEN);
  ent_audit_stamp(rec, AUD_ADD);
}

int count_chain(ElsCursor &c, unsigned char *rec) {
  const Name first = name_at(rec + ENT_CODE_LEN);
  std::vector<Name> met{first};
  int count = 1;
  for (;;) {
    const Name next = name_at(ELSREC{rec}.cont());
    if (blank(next) || std::find(met.begin(), met.end(), next) != met.end()) break;
    if (!c.ok || c.read(rec, next) != ST_OK) break;
    met.push_back(next);
    count++;
  }
  if (!c.ok || c.read(rec, first) != ST_OK) fresh_record(rec, first);
  return count;
}

// The stored record of the list in the buffer, when it is stored: the
// chain is counted from what the dictionary holds. 1 stored, 0 not, or the
// failing status.
int load_first(ElsCursor &c, unsigned char *rec) {
  const Name first = name_at(rec + ENT_CODE_LEN);
  const int exists = c.exists(first);
  if (exists == 1 && c.read(rec, first) != ST_OK) return ST_FAIL;
  return exists;
}

bool valid_slot(const unsigned char *slot) { return type_key_valid(slot) == ST_OK; }

// The continuation name the user gives: 1 with the name, 26 after ESC
// (message 0), or the failing status of the search (reported).
int ask_name(ElsCursor &c, Name *out) {
  scr_clear_prompt();
  msg_show("List full - enter name for a continuation list (or cancel)");
  for (;;) {
    char answer[ENT_NAME_LEN];
    std::memset(answer, ' ', sizeof answer);
    if (prompt_names(answer, "Name", nullptr, 0, ENT_NAME_LEN) == ST_ESC) {
      msg_show(msg_ref(0));
      return ST_ESC;
    }
    *out = name_at(reinterpret_cast<unsigned char *>(answer));
    const int st = c.exists(*out);
    if (st == 0) return ST_OK;
    if (st != 1) return msg_report_failure(st);
    msg_show(msg_ref(9));
  }
}

// The automatic names of the continuations the chain lacks (positions
// `have` to `need` - 1), each the next number whose name no Entity List
// holds: 1, or -2 after the message when the numbers run out.
int plan_names(ElsCursor &c, const unsigned char *listname, int have, int need, std::vector<Name> *names) {
  int k = 0;
  for (int p = have; p < need; p++) {
    k = std::max(k + 1, p);
    for (;; k++) {
      if (k > ELS_AUTO_MAX) {
        msg_show("List too long - no continuation name is left; the list is not saved");
        return ST_FAIL;
      }
      Name n;
      els_auto_name(listname, k, n.data());
      const int st = c.exists(n);
      if (st == 0) {
        names->push_back(n);
        break;
      }
      if (st != 1) return msg_report_failure(st);
    }
  }
  return ST_OK;
}

int stamp_modified(unsigned char *rec) {
  return ent_audit_stamp(rec, AUD_MODIFY) == ST_OK ? ST_OK : ST_FAIL;
}

// Text order of two references, as the sort of a list has it.
int compare_refs(const unsigned char *a, const unsigned char *b) {
  return std::strncmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b), ELSKEY_LEN);
}

// A reference trimmed of its trailing blanks and NULs, as text.
std::string trimmed_ref(const unsigned char *p) {
  std::string s(reinterpret_cast<const char *>(p), ELSKEY_LEN);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace

ELSITEM ELSITEM::read(const unsigned char *p) {
  ELSITEM it;
  std::memcpy(it.ref, p, ENTREF_LEN);
  it.flag = p[ENTREF_LEN];
  return it;
}

void ELSITEM::write(unsigned char *p) const {
  std::memcpy(p, ref, ENTREF_LEN);
  p[ENTREF_LEN] = flag;
}

void els_auto_name(const unsigned char *name, int k, unsigned char *out) {
  const Name n = name_at(name);
  int len = string_trimlen(chars(n), ENT_NAME_LEN);
  if (len >= ELS_AUTO_BASE + 1) len = ELS_AUTO_BASE;
  char text[ENT_NAME_LEN + 8];
  std::snprintf(text, sizeof text, "%.*s.%d", len, chars(n), k);
  ent_pad_name(out, text, ENT_NAME_LEN);
}

int els_count_chain(unsigned char *record) {
  ElsCursor c;
  return count_chain(c, record);
}

int els_read_chain(unsigned char *record, int list) {
  ElsCursor c;
  const int stored = load_first(c, record);
  if (stored != 0 && stored != 1) return msg_report_failure(stored);
  const int count = count_chain(c, record);
  int32_t at = 0;
  if (rlist_count(list, &at) != ST_OK) return ST_FAIL;
  for (int r = 0; r < count; r++) {
    if (r > 0) {
      const int st = c.read(record, name_at(ELSREC{record}.cont()));
      if (st != ST_OK) return msg_report_failure(st);
    }
    for (int i = 0; i < ELSREC_SLOTS; i++) {
      const unsigned char *slot = ELSREC{record}.slot(i);
      if (!valid_slot(slot)) continue;
      // The store keeps no trailing blanks: the last item's name may come
      // back padded with NULs.
      unsigned char it[ELSITEM_LEN];
      std::memcpy(it, slot, ELSITEM_LEN);
      for (int k = 0; k < ELSKEY_LEN; k++)
        if (it[k] == 0) it[k] = ' ';
      if (rlist_put(list, at++, it) != ST_OK) return ST_FAIL;
    }
  }
  return ST_OK;
}

int els_write_chain(unsigned char *record, int list, int ask) {
  ElsCursor c;
  int32_t items = 0;
  if (!c.ok || rlist_count(list, &items) != ST_OK) return ST_FAIL;
  const ELSREC r{record};
  const int exists = load_first(c, record);
  if (exists != 0 && exists != 1) return msg_report_failure(exists);
  int have = count_chain(c, record);
  if (!exists) have = 1;  // a new list takes over no chain
  const int need = std::max<int>(1, static_cast<int>((items + ELSREC_SLOTS - 1) / ELSREC_SLOTS));
  std::vector<Name> autos;
  if (!ask) {
    const int st = plan_names(c, record + ENT_CODE_LEN, have, need, &autos);
    if (st != ST_OK) return st;
  }

  int32_t next = 0;
  int prevlen = 0;
  for (int p = 0; p < std::max(need, have); p++) {
    int st;
    if (p == 0) {
      if (exists && stamp_modified(record) != ST_OK) return ST_FAIL;
    } else if (p < have) {
      // The old chain's record at this place, after the one just stored.
      st = c.read(record, name_at(r.cont()));
      if (st != ST_OK) return msg_report_failure(st);
      if (stamp_modified(record) != ST_OK) return ST_FAIL;
    } else {
      Name name;
      if (ask) {
        st = ask_name(c, &name);
        if (st != ST_OK) return st;
      } else {
        name = autos[static_cast<size_t>(p - have)];
      }
      std::memcpy(r.cont(), name.data(), ENT_NAME_LEN);
      st = c.rewrite(record, prevlen);
      if (st != ST_OK) return msg_report_failure(st);
      fresh_record(record, name);
    }
    std::memset(r.slot(0), 0, static_cast<size_t>(ELSREC_SLOTS) * ELSITEM_LEN);
    int k = 0;
    for (; p < need && k < ELSREC_SLOTS && next < items; k++) {
      st = rlist_get(list, next++, r.slot(k));
      if (st != ST_OK) return ST_FAIL;
    }
    prevlen = ELSREC::stored_length(k);
    st = c.store(record, prevlen);
    if (st != ST_OK) return msg_report_failure(st);
  }
  msg_show_count(items, "     Entities in List");
  return ST_OK;
}

int els_contains(int list, const unsigned char *key) {
  int32_t n = 0;
  if (rlist_count(list, &n) != ST_OK) return 0;
  const std::string text = trimmed_ref(key);
  unsigned char item[ELSITEM_LEN];
  for (int32_t i = 0; i < n; i++) {
    if (rlist_get(list, i, item) != ST_OK) return 0;
    if (std::memcmp(item, key, ELSKEY_LEN) == 0) return 1;
    if (!std::memchr(item, '*', ELSKEY_LEN)) continue;
    if (string_wildmatch(text.c_str(), trimmed_ref(item).c_str()) == 0) return 1;
  }
  return 0;
}

int els_sort(int list) {
  const RLSORTSPEC spec{'C', 0, ELSKEY_LEN, 1};
  return rlist_sort(list, &spec);
}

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

int els_merge(int a, int b, int op, int r) {
  int32_t na = 0, nb = 0, nr = 0;
  int st = rlist_count(a, &na);
  if (st == ST_OK) st = rlist_count(b, &nb);
  if (st == ST_OK) st = rlist_count(r, &nr);
  if (st != ST_OK) return st;
  // The counts are taken first, so that R may be one of the inputs.
  int32_t pa = 0, pb = 0;
  unsigned char ia[ELSITEM_LEN], ib[ELSITEM_LEN];
  auto step = [](int list, int32_t *pos, int32_t n, unsigned char *it, bool *have) {
    const int s = els_next_distinct(list, pos, it, n - 1);
    *have = s == ST_OK;
    return s == ST_OK || s == ST_END ? ST_OK : s;
  };
  bool ha = false, hb = false;
  st = step(a, &pa, na, ia, &ha);
  if (st == ST_OK) st = step(b, &pb, nb, ib, &hb);
  const bool keep_a = op == RL_UNION || op == RL_SYMDIFF || op == RL_DIFF;
  const bool keep_b = op == RL_UNION || op == RL_SYMDIFF;
  while (st == ST_OK && (ha || hb)) {
    const int c = !ha ? 1 : !hb ? -1 : compare_refs(ia, ib);
    if (c < 0) {
      if (keep_a) st = rlist_put(r, nr++, ia);
      if (st == ST_OK) st = step(a, &pa, na, ia, &ha);
    } else if (c > 0) {
      if (keep_b) st = rlist_put(r, nr++, ib);
      if (st == ST_OK) st = step(b, &pb, nb, ib, &hb);
    } else {
      if (op == RL_UNION) st = rlist_put(r, nr++, ib);
      else if (op == RL_INTERSECT) st = rlist_put(r, nr++, ia);
      if (st == ST_OK) st = step(a, &pa, na, ia, &ha);
      if (st == ST_OK) st = step(b, &pb, nb, ib, &hb);
    }
  }
  return st;
}

int els_compact(unsigned char *record) {
  const ELSREC r{record};
  int to = 0;
  for (int i = 0; i < ELSREC_SLOTS; i++) {
    unsigned char *slot = r.slot(i);
    if (!valid_slot(slot)) {
      std::memset(slot, 0, ELSKEY_LEN);
      continue;
    }
    for (int j = 0; j < ENT_CODE_LEN; j++) slot[j] = static_cast<unsigned char>(std::toupper(slot[j]));
    if (to != i) {
      std::memcpy(r.slot(to), slot, ELSKEY_LEN);
      std::memset(slot, 0, ELSKEY_LEN);
    }
    to++;
  }
  return ST_OK;
}
