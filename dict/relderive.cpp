// The relationship upkeep of every entity write: the rows a record's form
// fields give, and their application to the relationship records of the
// entities they name (layouts in dict/relrec.h and dict/relrow.h).
#include <cstring>
#include <memory>
#include <new>

#include "dict/dictfile.h"
#include "dict/dictsvc.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/relrec.h"
#include "dict/relrow.h"
#include "dict/rlist.h"
#include "platform/status.h"
#include "ui/msg.h"

namespace {

// Working lists: one of 3360 bytes for an add or a delete, three of 1120
// for a modify (halved by the lists when memory is short).
constexpr unsigned LIST_BUFFER = 3360;
constexpr unsigned MODIFY_BUFFER = 1120;
// Rows compare by key A, key B and the verb: within one derivation key B is
// always the record's own, so this is the named entity and the verb.
constexpr int ROW_KEY = RELROW_ID;

// A working list that is closed (and its buffer freed) on every road out.
struct RowList {
  int id = -1;
  int open(unsigned size) { return rlist_create_alloc(RELROW_LEN, size, &id); }
  ~RowList() {
    if (id >= 0)
      rlist_free(id);
  }
};

bool same_row(const unsigned char *a, const unsigned char *b) {
  return std::memcmp(a, b, ENTREF_LEN) == 0 &&
         std::memcmp(a + RELROW_KEYB, b + RELROW_KEYB, ENTREF_LEN) == 0 &&
         std::memcmp(a + RELROW_VERB, b + RELROW_VERB, RELROW_VERB_LEN) == 0;
}

// Applies every row of the list to the relationship record of its key A:
// adds or removes. Rows of an unknown verb or type, and a row equal to the
// one applied before it, are passed over; the first failure ends the walk.
int apply_rows(int list, int op) {
  int32_t n = 0;
  int st = rlist_count(list, &n);
  if (st != ST_OK)
    return st;
  unsigned char prev[RELROW_LEN] = {};
  unsigned char row[RELROW_LEN];
  for (int32_t i = 0; i < n; ++i) {
    st = rlist_get(list, i, row);
    if (st != ST_OK)
      return st;
    int inverse = 0;
    const RELVERB *v = rel_verb_by_text(reinterpret_cast<const char *>(row + RELROW_VERB), &inverse);
    if (!v || same_row(row, prev) || type_code_known(reinterpret_cast<const char *>(row)) != ST_OK)
      continue;
    RELENT e;
    if (rel_row_to_entry(row, v, &e) != ST_OK)
      continue;
    st = rel_update_entry(row, &e, 0, op);
    if (st != ST_OK)
      return st;
    std::memcpy(prev, row, RELROW_LEN);
  }
  return ST_OK;
}

// W = A - B by the row key, applied with op.
int apply_difference(int a, int b, int w, int op) {
  int st = rlist_clear(w);
  if (st == ST_OK)
    st = rlist_merge(a, b, RL_DIFF, w, ROW_KEY);
  return st == ST_OK ? apply_rows(w, op) : st;
}

int derive_modify(DICTCUR *cur, TYPEDESC *t, const unsigned char *rec) {
  RowList n, o, w;
  int st = n.open(MODIFY_BUFFER);
  if (st == ST_OK)
    st = o.open(MODIFY_BUFFER);
  if (st == ST_OK)
    st = w.open(MODIFY_BUFFER);
  if (st == ST_OK)
    st = rel_rows_from_record(t, rec, n.id);
  if (st != ST_OK)
    return st;
  // The stored version, through a cursor of its own: the type's cursor
  // stays where the caller put it.
  DICTCUR own;
  dict_cursor_init(cur->file, &own, t, KEY_ENTITY);
  char name[ENT_NAME_LEN];
  std::memcpy(name, rec + ENT_CODE_LEN, ENT_NAME_LEN);
  t->recbuf = RECBUF;
  st = dict_read_ge(&own, RECBUF, RECBUF_LEN, name, ENT_NAME_LEN, 0);
  if (st != ST_OK)
    return msg_report_status(st == ST_END ? ST_NOTFOUND : st);
  st = rel_rows_from_record(t, RECBUF, o.id);
  if (st == ST_OK)
    st = apply_difference(o.id, n.id, w.id, REL_OP_REMOVE);
  if (st == ST_OK)
    st = apply_difference(n.id, o.id, w.id, REL_OP_ADD);
  return st;
}

int derive_all(TYPEDESC *t, const unsigned char *rec, int op) {
  RowList l;
  int st = l.open(LIST_BUFFER);
  if (st == ST_OK)
    st = rel_rows_from_record(t, rec, l.id);
  return st == ST_OK ? apply_rows(l.id, op) : st;
}

}  // namespace

int rel_row_to_entry(const unsigned char *row, const RELVERB *verb, RELENT *out) {
  const TYPEDESC *b = type_by_code_or_name(reinterpret_cast<const char *>(row + RELROW_KEYB), ENT_CODE_LEN);
  if (!b || !verb)
    return ST_FAIL;
  RELENT e;
  e.ida = e.idb = ent_get32(row + RELROW_ID);
  e.typea = e.typeb = b->number;
  e.verb = verb->code;
  e.dir = REL_DIR_INVERSE;
  e.origin = REL_ORIGIN_FORM;
  *out = e;
  return ST_OK;
}

int rel_rows_from_record(TYPEDESC *t, const unsigned char *rec, int list) {
  if (!t || !reltypetab)
    return ST_OK;
  RELITER it;
  rel_iter_init(&it, t->number);
  it.mode = 0;
  it.skip_struct = 1;
  it.only_form = 1;
  if (rel_iter_start(&it) != ST_OK)
    return ST_OK;  // a type without relationship types names nothing
  int idx = 0, dir = 0;
  unsigned char scan[RELROW_SCAN_MAX];
  unsigned char row[RELROW_LEN];
  while (rel_iter_next(&it, &idx, &dir) == ST_OK) {
    const RELTYPE *e = &reltypetab[idx];
    int occ = 0;
    while (rpt_next_form_rel(RPT_FILTER_ALL | RPT_PAIRS_ONLY, e, rec, nullptr, &occ, scan) == ST_OK) {
      // The scan gives {own key, named key}: the named entity becomes key A.
      std::memset(row, 0, sizeof row);
      std::memcpy(row, scan + RELROW_KEYB, RELKEY_LEN);
      std::memcpy(row + RELROW_KEYB, scan, RELKEY_LEN);
      std::memcpy(row + RELROW_VERB, scan + RELROW_VERB, RELROW_PAIRS_LEN - RELROW_VERB);
      int32_t n = 0;
      int st = rlist_count(list, &n);
      if (st == ST_OK)
        st = rlist_put(list, n, row);
      if (st != ST_OK)
        return st;
    }
  }
  int32_t n = 0;
  int st = rlist_count(list, &n);
  if (st == ST_OK && n > 1) {
    const RLSORTSPEC by_key{'T', 0, ROW_KEY, 1};
    st = rlist_sort(list, &by_key);
  }
  return st;
}

int rel_derive_from_record(DICTCUR *cur, unsigned char *rec, int, int op) {
  if (!cur || !cur->type || !rec)
    return ST_FAIL;
  if (op != REL_DERIVE_ADD && op != REL_DERIVE_DELETE && op != REL_DERIVE_MODIFY)
    return ST_OK;
  // Relationship records and ids belong to the project dictionary.
  if (cur->file != &dict_files[0])
    return ST_OK;
  TYPEDESC *t = cur->type;
  const int len = rel_type_record_len(t);
  std::unique_ptr<unsigned char[]> saved(new (std::nothrow) unsigned char[RECBUF_LEN]);
  if (!saved) {
    dsvc_system_error("QND", 13, 0);
    return ST_FAIL;
  }
  std::memcpy(saved.get(), rec, static_cast<size_t>(len));
  unsigned char *const slot = t->recbuf;
  t->recbuf = rec;
  rel_deriving = saved.get();
  int st;
  if (op == REL_DERIVE_MODIFY)
    st = derive_modify(cur, t, rec);
  else
    st = derive_all(t, rec, op == REL_DERIVE_ADD ? REL_OP_ADD : REL_OP_REMOVE);
  // Whatever happened, the record (and for a modify RECBUF) is the caller's
  // again.
  std::memcpy(t->recbuf, saved.get(), static_cast<size_t>(len));
  t->recbuf = slot;
  rel_deriving = nullptr;
  return st;
}
