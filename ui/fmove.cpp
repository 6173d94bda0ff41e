// The form engine's addressing of placements and of their elements in the
// form data, and movement between the fields of a page.
#include "ui/edit.h"
#include "ui/fengine.h"

namespace fe {

// The region holding placement i, with its placement block; r -1 when the
// placement is in none (or the region is unusable).
REG region_of_pos(const FORMDEF *f, int row, int col) {
  REG g;
  int r = form_region_at(row, col, f);
  if (r < 0) return g;
  const FORMREGION &rg = f->regions[r];
  int nrows = rg.row2 - rg.row1 + 1;
  if (nrows < 1 || rg.perline < 1) return g;
  for (int i = 0; i < f->hdr.nplaces; i++) {
    if (form_region_at(f->place[i].row, f->place[i].col, f) == r) {
      g.r = r;
      g.first = i;
      g.nrows = nrows;
      g.perline = rg.perline;
      g.count = rg.perline * nrows;
      if (g.count > f->hdr.nplaces - i) g.count = f->hdr.nplaces - i;
      return g;
    }
  }
  return g;
}

REG region_of(const FORMDEF *f, int i) {
  if (!f || i < 0 || i >= f->hdr.nplaces) return REG{};
  return region_of_pos(f, f->place[i].row, f->place[i].col);
}

REG region_info(const FORMDEF *f, int r) {
  if (!f || r < 0 || r >= f->hdr.nregions) return REG{};
  for (int i = 0; i < f->hdr.nplaces; i++) {
    REG g = region_of(f, i);
    if (g.r == r) return g;
  }
  return REG{};
}

int top_of(const FORMDEF *f, int r) { return (r >= 0 && f->toplines) ? f->toplines[r] : 0; }

// The stride of a field's occurrences outside regions.
int occ_stride(const FORMFIELD *d) { return (up(d->type) == 'F' || up(d->type) == 'P') ? 8 : d->size; }

// The element `occurrence line` o of field def (line offset o x stride
// added) inside the page's data, or null.
unsigned char *elem_line(const FORMDEF *f, unsigned char *data, const FORMFIELD *d, int occ, long lineoff) {
  if (!data || !d) return nullptr;
  int len = form_elem_size(d);
  long off = d->dataoff + static_cast<long>(occ) * occ_stride(d) + lineoff;
  if (len <= 0 || off < 0 || off + len > f->cumlen) return nullptr;
  return data + off;
}

// The element placement i shows (its region line included), or null.
unsigned char *elem_at(const FORMDEF *f, unsigned char *data, int i) {
  const FORMFIELD *d = form_place_field(const_cast<FORMDEF *>(f), i);
  if (!d) return nullptr;
  const FORMPLACE &p = f->place[i];
  long lineoff = 0;
  REG g = region_of(f, i);
  if (g.r >= 0) {
    const FORMREGION &rg = f->regions[g.r];
    int line = top_of(f, g.r) + p.row - rg.row1;
    if (line < 0 || line >= rg.occurs) return nullptr;  // a window below the last line
    lineoff = static_cast<long>(line) * rg.stride;
  }
  return elem_line(f, data, d, p.occ, lineoff);
}

// Placement i is a field the user edits: an input placement of an input
// definition that is not hidden.
bool editable(FORMDEF *f, int i) {
  if (i < 0 || i >= f->hdr.nplaces) return false;
  if (!(f->place[i].kind & FORM_KIND_INPUT)) return false;
  const FORMFIELD *d = form_place_field(f, i);
  return d && (d->flags & FORM_FLD_INPUT) && !(d->flags & FORM_FLD_HIDDEN) && d->dlen > 0;
}

bool any_editable(FORMDEF *f) {
  for (int i = 0; i < f->hdr.nplaces; i++)
    if (editable(f, i)) return true;
  return false;
}

int next_editable(FORMDEF *f, int i) {
  for (int j = i + 1; j < f->hdr.nplaces; j++)
    if (editable(f, j)) return j;
  return f->hdr.nplaces;
}

int prev_editable(FORMDEF *f, int i) {
  for (int j = i - 1; j >= 0; j--)
    if (editable(f, j)) return j;
  return -1;
}

// Placements [from, to) of a region row: the first / last editable one, or -1.
int first_editable_in(FORMDEF *f, int from, int to) {
  for (int j = from; j < to && j < f->hdr.nplaces; j++)
    if (editable(f, j)) return j;
  return -1;
}

int last_editable_in(FORMDEF *f, int from, int to) {
  if (to > f->hdr.nplaces) to = f->hdr.nplaces;
  for (int j = to - 1; j >= from; j--)
    if (editable(f, j)) return j;
  return -1;
}

// The first editable placement whose area holds (row, col), or -1.
int hit(FORMDEF *f, int row, int col) {
  for (int j = 0; j < f->hdr.nplaces; j++) {
    if (!editable(f, j)) continue;
    const FORMPLACE &p = f->place[j];
    const FORMFIELD *d = form_place_field(f, j);
    int rows = is_block(d) ? (d->dec > 0 ? d->dec : 1) : 1;
    if (row >= p.row && row < p.row + rows && col >= p.col && col < p.col + d->dlen) return j;
  }
  return -1;
}

int field_vertical(FORMDEF *f, int i, bool down) {
  const FORMPLACE &cur = f->place[i];
  int best_row = -1;
  for (int j = down ? i + 1 : 0; down ? j < f->hdr.nplaces : j < i; j++) {
    if (!editable(f, j)) continue;
    int r = f->place[j].row;
    if (down ? r > cur.row : r < cur.row)
      if (best_row < 0 || (down ? r < best_row : r > best_row)) best_row = r;
  }
  if (best_row < 0) return i;
  int rc = edit_last_col;
  int at_left = -1, leftmost = -1;
  for (int j = down ? i + 1 : 0; down ? j < f->hdr.nplaces : j < i; j++) {
    if (!editable(f, j) || f->place[j].row != best_row) continue;
    int c = f->place[j].col;
    if (c <= rc && (at_left < 0 || c > f->place[at_left].col)) at_left = j;
    if (leftmost < 0 || c < f->place[leftmost].col) leftmost = j;
  }
  int j = at_left >= 0 ? at_left : leftmost;
  const FORMFIELD *d = form_place_field(f, j);
  int c0 = f->place[j].col, c1 = c0 + d->dlen - 1;
  if (edit_last_col < c0) edit_last_col = c0;
  if (edit_last_col > c1) edit_last_col = c1;
  return j;
}

}  // namespace fe
