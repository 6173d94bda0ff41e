/*
 * Turns a key list into a chain of ELS records, built one after another in the shared buffer
 * RECBUF. The store first checks the write right and the field positions, so a refusal leaves the
 * dictionary untouched. It then deletes the older chain, fills the item slots and lets
 * write_record name, link and add each record. els_set_access has to run first, since the store
 * returns 0 without its callbacks.
 */
#include "anafac/output/els.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "dict/entity.h"
#include "platform/input.h"
#include "ui/scr.h"
#include "vstore/vlist.h"

namespace {

ELSACCESS g_access{};

constexpr int ITEM_SLOT = 36;

struct FIELDS {
  int16_t next, next_len, items, definition, definition_len, altname, altname_len;
};

// The first unresolved field ends the chain of calls with false. The length of the items field is
// dropped, because put_field always fills ENTREF_LEN bytes of a slot.
bool fields(FIELDS &f) {
  if (!g_access.field) return false;
  int16_t len = 0;
  return g_access.field(ELS_FIELD_NEXT, &f.next, &f.next_len) &&
         g_access.field(ELS_FIELD_ITEMS, &f.items, &len) &&
         g_access.field(ELS_FIELD_DEFINITION, &f.definition, &f.definition_len) &&
         g_access.field(ELS_FIELD_ALTNAME, &f.altname, &f.altname_len);
}

// A text into a blank-padded field, cut to it.
void put_field(unsigned char *rec, int at, int len, const char *text) {
  // Blanks go in first so that a shorter text leaves nothing of the previous record's text behind
  // it.
  std::memset(rec + at, ' ', size_t(len));
  size_t n = std::strlen(text);
  std::memcpy(rec + at, text, n < size_t(len) ? n : size_t(len));
}

// The names of a list's records: the first is the list name, record s >= 1
// the base, a blank and s as two digits.
struct NAMES {
  std::string name, base;
  std::string of(int s) const {
    if (s == 0) return name;
    char n[16];
    // The precision gives two digits, so s = 1 becomes " 01".
    std::snprintf(n, sizeof n, " %-2.2d", s);
    std::string r = base + n;
    if (r.size() > size_t(ENT_NAME_LEN)) r.resize(ENT_NAME_LEN);
    return r;
  }
  // Whether a stored name (blank-padded) is one of the list's record names.
  bool owns(const std::string &stored) const {
    if (stored == name) return true;
    // With base "X", "X 01" has the right length of 4 and passes, while "X (old)" has 7 and is
    // refused.
    if (stored.size() != base.size() + 3 || stored.compare(0, base.size(), base) != 0) return false;
    const char *t = stored.c_str() + base.size();
    return t[0] == ' ' && t[1] >= '0' && t[1] <= '9' && t[2] >= '0' && t[2] <= '9';
  }
};

std::string trimmed_name(const unsigned char *rec) {
  std::string s(reinterpret_cast<const char *>(rec + ENT_CODE_LEN), ENT_NAME_LEN);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string padded(const std::string &name) {
  std::string s = name;
  s.resize(ENT_NAME_LEN, ' ');
  return s;
}

// Deletes the records of an older list of these names. The scan runs over
// every name that begins with the base, so that a neighbour that sorts
// between them ("X (old)" between "X" and "X 01") is passed, not deleted.
void delete_old(DICTCUR *cur, const NAMES &names) {
  // The base padded with blanks is a lower bound for the list name and its numbered names,
  // including a list name longer than its 29-character base.
  std::string from = padded(names.base);
  int r = adict_read_key(cur, RECBUF, RECBUF_LEN, from.c_str(), ENT_NAME_LEN, ADICT_GE);
  while (r > 0) {
    std::string name = trimmed_name(RECBUF);
    if (name.compare(0, names.base.size(), names.base) != 0) break;
    if (names.owns(name)) adict_delete_current(cur);
    r = adict_read_next(cur, RECBUF, RECBUF_LEN, 0);
  }
}

int write_record(DICTCUR *cur, const FIELDS &f, const NAMES &names, int s, int k, bool last) {
  std::memcpy(RECBUF, "ELS", ENT_CODE_LEN);
  put_field(RECBUF, ENT_CODE_LEN, ENT_NAME_LEN, names.of(s).c_str());
  put_field(RECBUF, f.next, f.next_len, last ? "" : names.of(s + 1).c_str());
  // The length ends the record after its last used slot. In a final record with fewer items, the
  // slots left over from the full record before it stay in RECBUF but are not written.
  int r = adict_add(cur, RECBUF, f.items + ITEM_SLOT * k, ADICT_STAMP_MODIFY);
  if (r < 1) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "Write (%d.%d) ELS %-32.32s\n", r, k,
                  reinterpret_cast<const char *>(RECBUF) + ENT_CODE_LEN);
    scr_puts(msg, 24, 1, 0);
    if (!ana_batch) pk_getch();
  }
  return r;
}

}  // namespace

void els_set_access(const ELSACCESS &access) { g_access = access; }

int els_store(const char *list_name, const char *description, VLIST *keys) {
  if (!g_access.write_allowed || !g_access.write_allowed()) {
    scr_puts("You are not authorized for this command in this project", 24, 1, 0);
    return 0;
  }
  FIELDS f{};
  if (!fields(f)) return 0;
  DICTCUR cur{};
  int reclen = 0;
  int st = typinit(&ana_dict, "ELS", &cur, &reclen);
  if (st != 1) err_write_failure(1, 2, 3, 0);
  NAMES names;
  names.name = list_name ? list_name : "";
  while (!names.name.empty() && names.name.back() == ' ') names.name.pop_back();
  if (names.name.size() > size_t(ENT_NAME_LEN)) names.name.resize(ENT_NAME_LEN);
  // A name of 29 characters plus " 01" just fits in 32; one of 30 would need 33, so its base is
  // cut to 29.
  names.base = names.name.size() + 3 > size_t(ENT_NAME_LEN) ? names.name.substr(0, 29) : names.name;
  delete_old(&cur, names);
  // This has to follow delete_old, which reads its records into RECBUF.
  std::memset(RECBUF, ' ', RECBUF_LEN);
  put_field(RECBUF, f.altname, f.altname_len, "Produced by Extended Analysis");
  put_field(RECBUF, f.definition, f.definition_len, description ? description : "");
  int s = 0, k = 0, result = 0;
  int n = keys ? vlist_count(keys) : 0;
  for (int i = 0; i < n; i++) {
    // A full record is written only when another item arrives. Exactly 134 items therefore give
    // one record with a blank next name, and 135 give two.
    if (k == ELS_ITEMS_PER_RECORD) {
      result = write_record(&cur, f, names, s++, k, false);
      k = 0;
    }
    put_field(RECBUF, f.items + ITEM_SLOT * k, ENTREF_LEN, vlist_item(keys, i));
    k++;
  }
  // This runs for an empty list too, which is stored as one record without items.
  result = write_record(&cur, f, names, s, k, true);
  return result;
}
