// Relationship rows and the scan of form-held relationships (layouts in
// dict/relrow.h).
#include "dict/relrow.h"

#include <algorithm>
#include <cstring>

#include "dict/dictsvc.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "platform/status.h"

int rel_row_make(const unsigned char *keya, const unsigned char *keyb, const char *verb,
                 unsigned char *row) {
  std::memcpy(row, keya, RELKEY_LEN);
  std::memcpy(row + RELROW_KEYB, keyb, RELKEY_LEN);
  std::memset(row + RELROW_VERB, ' ', RELROW_VERB_LEN);
  if (verb)
    std::memcpy(row + RELROW_VERB, verb, strnlen(verb, RELROW_VERB_LEN));
  return ST_OK;
}

int rel_report_row(unsigned defflags, unsigned char *row, const unsigned char *keypair,
                   const unsigned char *record, const unsigned char *partner, const char *verb) {
  if (keypair) {
    std::memcpy(row, keypair, RELROW_ID);
  } else {
    unsigned char own[RELKEY_LEN];
    std::memcpy(own, record, ENTREF_LEN);
    own[ENTREF_LEN] = ' ';
    rel_row_make(own, partner, verb, row);
  }
  if (defflags & RPT_PAIRS_ONLY) {
    std::memcpy(row + RELROW_ID, record + ENT_ID_OFF, 4);
    row[RELROW_MARK] = 0xFF;
    return -1;
  }
  std::memcpy(row + RELROW_ID, record + ENT_MODBY_OFF, ENT_HDR_LEN - ENT_MODBY_OFF);
  return ST_OK;
}

int rpt_rel_filter(unsigned flags, const RELTYPE *e, int from, int to, int verb, int dir) {
  int st = ST_OK;
  if (!(flags & RPT_FILTER_ALL)) {
    const bool any_verb = flags & (RPT_FILTER_FWD | RPT_FILTER_ANYDIR);
    if ((e->from != 0 && from != e->from) || (e->to != 0 && to != e->to) ||
        (!any_verb && verb != e->verb))
      st = ST_FAIL;
    const int want_dir = (flags & RPT_FILTER_FWD) ? 0 : e->dir;
    if (!(flags & RPT_FILTER_ANYDIR) && dir != want_dir)
      st = ST_FAIL;
  }
  dsvc_set_status(st);
  return st;
}

int rpt_rel_key_match(const unsigned char *wanted, const unsigned char *found, int foundtype,
                      unsigned flags, const RELTYPE *e) {
  if (wanted)
    return std::memcmp(wanted, found, ENTREF_LEN) == 0 ? ST_OK : ST_FAIL;
  return rpt_rel_filter(flags, e, e->from, foundtype, e->verb, e->dir);
}

namespace {

bool blank(const unsigned char *p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] != ' ' && p[i] != 0)
      return false;
  return true;
}

// How far into an occurrence the scan reads: its name (and, for a Record's
// element list, the kind character 36 bytes into it), its type code and
// its own bytes up to the next occurrence.
int occurrence_extent(const RELFIELD &f, const RELTYPE &e) {
  int ext = f.nameoff + ENT_NAME_LEN;
  if (rel_is_record_contains(e))
    ext = std::max(ext, f.nameoff + 37);
  if (f.typeoff >= 0)
    ext = std::max(ext, f.typeoff + ENT_CODE_LEN);
  return std::max(ext, static_cast<int>(f.stride));
}

// The occurrence's own bytes a scan row carries: those before its type
// code (or its name), then those after its name up to the next occurrence.
int own_lead(const RELFIELD &f) { return f.typeoff >= 0 ? f.typeoff : f.nameoff; }
int own_tail(const RELFIELD &f) { return f.stride > f.nameoff + ENT_NAME_LEN ? f.stride - (f.nameoff + ENT_NAME_LEN) : 0; }

}  // namespace

int rel_row_length(const RELTYPE *e) {
  if (!e) return RELROW_AUDIT_LEN;
  if ((e->flags & REL_FLAG_FORM) && relfieldtab && e->field >= 0 && e->field != REL_NOFIELD) {
    const RELFIELD &f = relfieldtab[e->field];
    return std::min<int>(RELROW_SCAN_MAX, RELROW_AUDIT_LEN + std::max(0, own_lead(f)) + own_tail(f));
  }
  return e->name ? int{RELROW_WIDE_MAX} : int{RELROW_AUDIT_LEN};
}

bool rel_type_known(const TYPEDESC *t) { return t && t->name && t->code[0] > ' '; }

int rel_type_record_len(const TYPEDESC *t) {
  return t && t->reclen > ENT_HDR_LEN && t->reclen < RECBUF_LEN ? int{t->reclen} : int{RECBUF_LEN};
}

int rpt_next_form_rel(unsigned flags, const RELTYPE *e, const unsigned char *record,
                      const unsigned char *wanted, int *occ, unsigned char *row) {
  if (!e || !record || !occ || !row || !relfieldtab || e->field == REL_NOFIELD || e->field < 0)
    return -1;
  unsigned char wantkey[RELKEY_LEN];
  const unsigned char *want = nullptr;
  if (wanted && !blank(wanted, RELROW_ID)) {
    if (rel_row_split(wanted, nullptr, wantkey, nullptr, nullptr) != ST_OK)
      return -1;  // a row of no known verb names nothing to look for
    want = wantkey;
  }
  const RELFIELD &f = relfieldtab[e->field];
  if (f.first < 0 || f.nameoff < 0 || f.stride < 0 || f.count < 0)
    return -1;
  const int extent = occurrence_extent(f, *e);
  const int limit = rel_type_record_len(type_by_number(e->from));
  const RELVERB *v = rel_verb_by_code(e->verb);
  const char *verb = v ? v->fwd : nullptr;
  for (int i = *occ < 0 ? 0 : *occ; i < f.count; ++i) {
    const int at = ENT_DATA_OFF + f.first + i * f.stride;
    if (at + extent > limit)
      break;
    const unsigned char *p = record + at;
    unsigned char key[RELKEY_LEN];
    char name[ENT_NAME_LEN];
    rel_field_name(p, &f, name);
    // A name the record ends in comes back from the store with zero bytes
    // for its trailing blanks.
    for (char &c : name)
      if (c == 0)
        c = ' ';
    if (blank(reinterpret_cast<unsigned char *>(name), ENT_NAME_LEN))
      continue;
    int type = 0;
    const TYPEDESC *t = nullptr;
    if (rel_field_type(p, e, &type) == ST_OK)
      t = type_by_number(type);
    if (!rel_type_known(t))
      continue;  // an unknown type code names no entity
    std::memcpy(key, t->code, ENT_CODE_LEN);
    std::memcpy(key + ENT_CODE_LEN, name, ENT_NAME_LEN);
    key[ENTREF_LEN] = ' ';
    if (rpt_rel_key_match(want, key, type, flags, e) != ST_OK)
      continue;
    const int len = rel_report_row(flags, row, nullptr, record, key, verb) == -1
                        ? RELROW_PAIRS_LEN
                        : RELROW_AUDIT_LEN;
    // The occurrence's own bytes: before its type code (or name), then
    // after its name up to the next occurrence.
    const int lead = own_lead(f);
    const int tail_from = f.nameoff + ENT_NAME_LEN;
    const int tail = own_tail(f);
    int put = len;
    const int n1 = std::min(lead, RELROW_SCAN_MAX - put);
    std::memcpy(row + put, p, static_cast<size_t>(n1));
    put += n1;
    const int n2 = std::min(tail, RELROW_SCAN_MAX - put);
    std::memcpy(row + put, p + tail_from, static_cast<size_t>(n2));
    *occ = i + 1;
    return ST_OK;
  }
  *occ = f.count;
  return -1;
}
