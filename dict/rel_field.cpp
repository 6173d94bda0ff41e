// Relationship fields seen from a form page: which relationship a field of
// the form editor stands on, and the occurrence under the cursor, for the
// zoom into a related entity.
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/dictsvc.h"
#include "platform/status.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"

namespace {

// Data start of a page: the data lengths of the pages before it.
int page_start(const FORMDEF *form) {
  int start = 0;
  for (const FORMDEF *p = form->prev; p; p = p->prev) start += p->pagelen;
  return start;
}

// The first input placement of input field `field`, or -1.
int first_placement(const FORMDEF *form, int field) {
  for (int i = 0; i < form->hdr.nplaces; i++) {
    const FORMPLACE &pl = form->place[i];
    if ((pl.kind & FORM_KIND_INPUT) && pl.defoff == field * FORM_IFIELD_LEN) return i;
  }
  return -1;
}

// Record offset of input field `field` in its first placement.
int field_record_offset(const FORMDEF *form, int field, int placement) {
  const FORMFIELD &def = form->ifields[field];
  return META_DATA + page_start(form) + def.dataoff +
         form->place[placement].occ * form_elem_size(&def);
}

}  // namespace

int rel_form_field_offset(FORMDEF *form, int field, int *offset) {
  if (!form || !offset || field < 0 || field >= form->hdr.nifields) return ST_FAIL;
  int p = first_placement(form, field);
  if (p < 0) {
    dsvc_notice(msg_ref(45));
    return ST_FAIL;
  }
  const FORMPLACE &pl = form->place[p];
  *offset = form_region_at(pl.row, pl.col, form) < 0 ? -1 : field_record_offset(form, field, p);
  return ST_OK;
}

int rel_field_at_offset(TYPEDESC *t, int offset, int position, int *type, FORMDEF *form) {
  if (!t || !type || !reltypetab || !relfieldtab || t->firstrel < 0) return ST_FAIL;
  const RELTYPE *hit = nullptr;
  const RELFIELD *f = nullptr;
  int n = 0;
  while (!rel_is_end(reltypetab[n])) n++;
  if (t->firstrel >= n) return ST_FAIL;
  for (int k = t->firstrel; !rel_is_end(reltypetab[k]) && reltypetab[k].from == t->number; k++) {
    const RELTYPE &e = reltypetab[k];
    if (e.field == REL_NOFIELD) continue;
    const RELFIELD &c = relfieldtab[e.field];
    int m = offset - c.nameoff - c.first;
    if (m == 0 || (c.count > 1 && m >= 0 && m % c.stride == 0 && m <= c.stride * (c.count - 1))) {
      hit = &e;
      f = &c;
      break;
    }
  }
  if (!hit) return ST_FAIL;

  // The occurrence the offset names; for a field in a scroll region, the
  // one on the cursor's line.
  int occ = f->stride > 0 ? (offset - f->nameoff - f->first) / f->stride : 0;
  if (form) {
    for (int i = 0; i < form->hdr.nifields; i++) {
      int p = first_placement(form, i);
      if (p < 0 || field_record_offset(form, i, p) - META_DATA != offset) continue;
      int fo = -1;
      int st = rel_form_field_offset(form, i, &fo);
      if (st != ST_OK) return st;
      if (fo >= 0 && f->stride > 0) {
        occ = (fo + position - META_DATA - f->first) / f->stride;
        if (occ < 0) occ = 0;
        if (occ > f->count - 1) occ = f->count - 1;
      }
      break;
    }
  }
  if (!t->recbuf) return 3;
  const unsigned char *p = t->recbuf + META_DATA + f->first + occ * f->stride;
  int related = 0;
  if (rel_field_type(p, hit, &related) != ST_OK || related == 0) {
    *type = related;
    return 3;
  }
  *type = related;
  return ST_OK;
}
