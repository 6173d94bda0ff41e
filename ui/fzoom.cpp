// The form engine's zoom state: F4 notes the zoomed field for the caller,
// and an editing started with a zoom pending begins at the field it names.
#include <cstring>

#include "ui/fengine.h"

using namespace fe;

FORMZOOM form_zoom = {};

namespace fe {

int start_by_name(FORMDEF *f, unsigned char *data) {
  int n = f->hdr.nplaces;
  for (int j = 0; j < n; j++) {
    if (!editable(f, j)) continue;
    const FORMFIELD *d = form_place_field(f, j);
    if (std::memcmp(d->name, form_zoom.name, FORM_NAME_LEN) != 0) continue;
    REG g = region_of(f, j);
    int num = form_zoom.number;
    if (g.r < 0) {
      // A negative number names no occurrence: the field's first placement.
      if (num < 0 || f->place[j].occ == num) return j;
      continue;
    }
    const FORMREGION &rg = f->regions[g.r];
    if (num < 0 || rg.occurs <= 0) return j;
    if (num >= rg.occurs) num = rg.occurs - 1;
    int top = f->toplines[g.r], old = top;
    if (top > num) top = num;
    if (num > top + g.nrows - 1) top = num;
    int maxtop = rg.occurs - g.nrows > 0 ? rg.occurs - g.nrows : 0;
    if (top > maxtop) top = maxtop;
    if (top < 0) top = 0;
    f->toplines[g.r] = static_cast<int16_t>(top);
    if (top != old) draw_rows(f, data, g, 0, g.nrows - 1);
    int pos = (j - g.first) % g.perline;
    int at = g.first + (num - top) * g.perline + pos;
    return editable(f, at) ? at : j;
  }
  return 0;
}

bool zoom_key(FORMDEF *f, int i) {
  const FORMFIELD *d = form_place_field(f, i);
  if (name_is(f, "FUTIL.EDIT") || name_is(f, "FUTIL.TXTBLK") || name_is(f, "RMF.FLDDEF"))
    return std::strncmp(d->name, "related_de", 10) == 0;
  std::memcpy(form_zoom.name, d->name, FORM_NAME_LEN);
  form_zoom.pending = form_zoom.name;
  form_zoom.number = static_cast<int16_t>(i);
  // The region's top line and the line offset it makes, 0 outside regions
  // and at the top: nothing of an earlier zoom stays.
  REG g = region_of(f, i);
  const int top = g.r >= 0 ? f->toplines[g.r] : 0;
  form_zoom.topline = static_cast<int16_t>(top);
  form_zoom.lineoff = static_cast<int16_t>(g.r >= 0 ? top * f->regions[g.r].stride : 0);
  return true;
}

}  // namespace fe

int form_region_line_offset(int row, int col, const FORMDEF *form) {
  int r = form_region_at(row, col, form);
  if (r < 0) return -1;
  const FORMREGION &rg = form->regions[r];
  return rg.stride * (row - rg.row1) + form_zoom.lineoff;
}
