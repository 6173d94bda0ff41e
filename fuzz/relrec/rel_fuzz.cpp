// Fuzz target: relationship records and the form scan over what a damaged
// dictionary or metamodel may hold. The input's first 15 bytes are a
// relationship field (six 16-bit words: first, type-code offset, name
// offset, count, stride, name length), the relationship type's from type,
// to type and verb; the next 6024 bytes (zero-filled when short) are a
// record, scanned for the rows its field names and then taken as a
// relationship record; the rest is a run of 14-byte operations (insert,
// remove or add an entry) on it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/relrec.h"
#include "dict/relrow.h"
#include "platform/video.h"

namespace {

RELVERB g_verbs[] = {{1, 1, "Contains", "Contained-In"},
                     {2, 0, "Related-With", "Related-With"},
                     {3, 1, "Explodes-To", "Exploded-From"},
                     {0xFF, 0, nullptr, nullptr}};
RELTYPE g_types[2];
RELFIELD g_fields[2];

void check(bool ok) {
  if (!ok) std::abort();
}

int16_t word(const uint8_t *p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

void scan(const uint8_t *hdr, const unsigned char *rec) {
  RELFIELD &f = g_fields[0];
  f = RELFIELD{word(hdr), word(hdr + 2), word(hdr + 4), word(hdr + 6), word(hdr + 8), word(hdr + 10)};
  std::memset(&g_fields[1], 0xFF, sizeof g_fields[1]);
  g_types[0] = RELTYPE{static_cast<uint8_t>(hdr[14] % 4), hdr[12], hdr[13], REL_FLAG_FORM, nullptr, 0, 0, 0};
  g_types[1] = RELTYPE{0xFF, 0xFF, 0xFF, 0, nullptr, 0, 0, 0};
  relverbtab = g_verbs;
  reltypetab = g_types;
  relfieldtab = g_fields;
  unsigned char row[RELROW_SCAN_MAX];
  int occ = 0, rows = 0, last = -1;
  while (rpt_next_form_rel(RPT_FILTER_ALL | RPT_PAIRS_ONLY, &g_types[0], rec, nullptr, &occ, row) == 1) {
    check(occ > last && occ <= f.count);
    last = occ;
    check(std::memcmp(row, rec, ENTREF_LEN) == 0);
    check(type_code_known(reinterpret_cast<const char *>(row + RELROW_KEYB)) == 1);
    check(row[RELROW_MARK] == 0xFF);
    check(++rows <= 32767);
  }
}

void entries(unsigned char *rec, const uint8_t *ops, size_t n) {
  for (size_t i = 0; i + 14 <= n; i += 14) {
    const RELENT e = rel_entry_get(ops + i + 1);
    const int before = rel_entry_count(rec);
    switch (ops[i] % 3) {
      case 0:
        rel_insert_entry(&e, rec);
        check(rel_entry_count(rec) - before <= 1);
        if (before < REL_MAX) {
          bool held = false;
          for (int k = 0; k < rel_entry_count(rec) && !held; k++) {
            const RELENT r = rel_entry_at(rec, k);
            held = r.ida == e.ida && r.idb == e.idb && r.dir == e.dir && r.verb == e.verb;
          }
          check(held);
        }
        break;
      case 1:
        rel_remove_entry(&e, rec);
        check(before - rel_entry_count(rec) <= 1);
        break;
      default:
        // A full record would log to "rels.log": only below the limit.
        if (before < REL_MAX) check(rel_apply_entry(rec, &e, REL_OP_ADD) == 1);
        break;
    }
    check(rel_entry_count(rec) <= REL_MAX);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool once = [] {
    pv_open_headless();
    return true;
  }();
  (void)once;
  if (size < 15) return 0;
  std::vector<unsigned char> rec(RECBUF_LEN, 0);
  const size_t body = size - 15 < RECBUF_LEN ? size - 15 : RECBUF_LEN;
  std::memcpy(rec.data(), data + 15, body);
  scan(data, rec.data());
  entries(rec.data(), data + 15 + body, size - 15 - body);
  return 0;
}
