// The field location table (see floc.h).
#include "anafac/analyses/floc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "anafac/access/alayout.h"
#include "platform/status.h"
#include "ui/key.h"

// Grouped by type, so that each type's layout is built once.
const FLOCREQ floc_requests[] = {
    {FLD_REC_NORMALIZED, "REC", nullptr, "Normalized"},
    {FLD_REC_MEMBER, "REC", "members", "ELE/REC Name"},
    {FLD_REC_OCCURS, "REC", "members", "Occurs"},
    {FLD_REC_ER_FLAG, "REC", "members", "E/R Flag"},
    {FLD_DFD_FILE, "DFD", nullptr, "File"},
    {FLD_SCD_ELEMENT, "SCD", "Element List", "Element Name"},
    {FLD_DAR_FIRST, "DAR", nullptr, "First Element"},
    {FLD_DAR_QTY2, "DAR", nullptr, "2nd DAE Quantity"},
    {FLD_DAR_QTY1, "DAR", nullptr, "1st DAE Quantity"},
    {FLD_DAR_SECOND, "DAR", nullptr, "Second Element"},
    {FLD_DAF_LABEL, "DAF", nullptr, "Label"},
    {FLD_DAF_EXPL_TYPE, "DAF", nullptr, "Explosion Type"},
    {FLD_DAF_EXPL_NAME, "DAF", nullptr, "Explosion Name"},
    {FLD_ELE_BASE, "ELE", nullptr, "Base or Derived"},
    {FLD_DAS_RECORD, "DAS", nullptr, "Record"},
    {FLD_DAS_INDEX, "DAS", "Index Elements", "Index Elements"},
    {FLD_DAS_LABEL, "DAS", "Label Display", "Label"},
    {FLD_RED_ELEMENT, "RED", "Element List", "Element Name"},
    {FLD_DNR_EXPL_TYPE, "DNR", nullptr, "Explosion Type"},
    {FLD_DNR_EXPL_NAME, "DNR", nullptr, "Explosion Name"},
    {FLD_DNR_PART_TYPE, "DNR", "Participants", "DAE or DNR Type"},
    {FLD_DNR_PART_RELATED, "DNR", "Participants", "Related DAE/DNR"},
    {FLD_DNR_PART_DNRS, "DNR", "Participants", "How many DNR's?"},
    {FLD_DNR_PART_DAES, "DNR", "Participants", "How many DAE's?"},
    {FLD_DNR_PART_ROLE, "DNR", "Participants", "DAE Role"},
    {FLD_DNR_PART_REQUIRED, "DNR", "Participants", "Required?"},
    {FLD_DAE_RECORD, "DAE", "", "Record"},
    {FLD_ELS_NEXT, "ELS", "", "Next in Chain"},
    {FLD_ELS_TYPE1, "ELS", "entity list", "Type 1"},
    {FLD_ELS_DEFINITION, "ELS", "", "Definition"},
    {FLD_ELS_ALTNAME, "ELS", "", "Alternate Name"},
    {0, nullptr, nullptr, nullptr},
};

// One table serves the whole program. The layout in it is scratch state that lives from one
// floc_add to the next while the type stays the same, and floc_finish frees it. The entries stay
// for the readers.
FLOCTAB floctab;

namespace {

// The cursor the layouts bind their types on.
DICTCUR layout_cursor;

// The cached code is cleared together with the layout, so that same_type cannot match a type whose
// layout has been freed.
void drop_layout() {
  if (floctab.layout) {
    lay_free(floctab.layout);
    floctab.layout = nullptr;
  }
  floctab.cached[0] = 0;
}

// Compares at most three characters without regard to case. Codes that end together earlier are
// equal, while "RE" and "REC" differ at the third character.
bool same_type(const char *a, const char *b) {
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
    if (!a[i])
      return true;
  }
  return true;
}

}  // namespace

// The old entries go first and both counts are zeroed before the allocation. If that fails, the
// table is empty but consistent: floc_add returns ADICT_NULL and floc_find finds nothing.
int floc_init(DICTFILE *d) {
  std::free(floctab.entries);
  floctab.entries = nullptr;
  drop_layout();
  floctab.count = 0;
  floctab.capacity = 0;
  floctab.dict = d;
  floctab.entries = static_cast<FLOCENTRY *>(std::calloc(40, sizeof(FLOCENTRY)));
  if (!floctab.entries)
    return ADICT_NOMEM;
  floctab.capacity = 40;
  return ST_OK;
}

int floc_add(int id, const char *type, const char *group, const char *field) {
  if (!floctab.entries)
    return ADICT_NULL;
  if (!type || !field)
    return ADICT_NULL;
  // A layout is built only when the type changes, so the four REC requests in a row share one.
  // After a failed build the cached code is empty, and the next request of that type tries again.
  if (!floctab.layout || !same_type(floctab.cached, type)) {
    drop_layout();
    int reclen = 0;
    const int st = lay_build(floctab.dict, type, &layout_cursor, &reclen, &floctab.layout);
    if (st != ST_OK)
      return st;
    std::memcpy(floctab.cached, type, strnlen(type, 3));
    floctab.cached[3] = 0;
  }
  const LAYENTRY *e = nullptr;
  int off = 0;
  const int st = lay_locate_field(group, field, 1, 1, floctab.layout, &e, &off);
  if (st != ST_OK)
    return st;
  FLOCENTRY f{};
  f.id = static_cast<int16_t>(id);
  // The layout counts from the start of the data and readers index the record as read: layout
  // offset 88 is stored as 128.
  f.offset = static_cast<int16_t>(off + 40);
  f.length = e->length;
  f.occurs = e->occurs > 1 ? e->occurs : 0;
  f.stride = f.occurs ? e->length : 0;
  // A group member repeats with its group, so the walk goes back to the group's own entry. A
  // 16-byte member of a 20-byte group with 5 occurrences gets occurs 5 and stride 20, not 16.
  if (e->kind == LAY_MEMBER) {
    const LAYENTRY *g = e;
    while (g > floctab.layout && g->kind != LAY_GROUP)
      --g;
    // The walk also stops at the first layout entry, which need not be a group.
    if (g->kind != LAY_GROUP)
      return DICT_FAIL;
    f.occurs = g->occurs;
    f.stride = g->gsize;
  }
  if (floctab.count >= floctab.capacity) {
    const int cap = floctab.capacity + 20;
    // The result goes to a separate pointer, so the old table stays owned and usable when the
    // growth fails.
    auto *n = static_cast<FLOCENTRY *>(
        std::realloc(floctab.entries, static_cast<size_t>(cap) * sizeof(FLOCENTRY)));
    if (!n)
      return ADICT_NOMEM;
    floctab.entries = n;
    floctab.capacity = static_cast<int16_t>(cap);
  }
  floctab.entries[floctab.count++] = f;
  return ST_OK;
}

int floc_finish() {
  drop_layout();
  // An empty table is not trimmed, since realloc to a size of 0 may free the block. A failed trim
  // only leaves spare capacity.
  if (floctab.entries && floctab.count > 0) {
    auto *n = static_cast<FLOCENTRY *>(
        std::realloc(floctab.entries, static_cast<size_t>(floctab.count) * sizeof(FLOCENTRY)));
    if (n) {
      floctab.entries = n;
      floctab.capacity = floctab.count;
    }
  }
  return ST_OK;
}

void floc_resolve(DICTFILE *d) {
  if (floc_init(d) != ST_OK)
    return;
  for (const FLOCREQ *r = floc_requests; r->id; ++r) {
    const int st = floc_add(r->id, r->type, r->group, r->field);
    if (st == ST_OK)
      continue;
    ana_say("Status %d for %s %s\n", st, r->type, r->field);
    if (!ana_batch)
      key_read();
  }
  floc_finish();
}

// The pointer leads into the table's array, which floc_init frees and floc_add or floc_finish may
// move, so it must not be kept across them.
const FLOCENTRY *floc_find(int id) {
  for (int i = 0; i < floctab.count; ++i)
    if (floctab.entries[i].id == id)
      return &floctab.entries[i];
  return nullptr;
}

int floc_offset(int id) {
  const FLOCENTRY *e = floc_find(id);
  return e ? e->offset : -2;
}

// The -2 for an id without an entry is distinct from the 0 of a field that does not repeat.
int floc_stride(int id) {
  const FLOCENTRY *e = floc_find(id);
  return e ? e->stride : -2;
}
