// The form engine's scroll regions: scrolling a region a line up or down,
// and inserting or deleting a line of its data.
#include <cstring>

#include "ui/fengine.h"
#include "ui/msg.h"
#include "ui/scr.h"

using namespace fe;

namespace {

const char k_not_region[] = "Commands to insert or delete lines valid only in scroll regions and text blocks";
const char k_no_lines[] = "No more lines are available in this region";

}  // namespace

// ---- scroll regions -------------------------------------------------------------
int form_region_scroll_up(FORMDEF *form, unsigned char *data, int r) {
  REG g = region_info(form, r);
  if (g.r < 0) return -1;
  const FORMREGION &rg = form->regions[r];
  // At the top line nothing lies above to scroll in, so the cursor leaves for the editable place
  // before the region.
  if (form->toplines[r] <= 0) return prev_editable(form, g.first);
  scr_set_window(rg.row1, rg.row2, rg.col1, rg.col2);
  scr_set_cursor(rg.row1, rg.col1);
  // The top line changes before drawing because draw_rows is not handed one; it has to find the
  // new value in the form.
  form->toplines[r]--;
  scr_reverse_line_feed();
  draw_rows(form, data, g, 0, 0);
  scr_set_window(1, 24, 1, 80);
  int j = last_editable_in(form, g.first, g.first + g.perline);
  return j >= 0 ? j : prev_editable(form, g.first);
}

int form_region_scroll_down(FORMDEF *form, unsigned char *data, int r) {
  REG g = region_info(form, r);
  // One past the last place index, the counterpart of the -1 that scrolling up returns.
  if (g.r < 0) return form ? form->hdr.nplaces : 0;
  const FORMREGION &rg = form->regions[r];
  int after = next_editable(form, g.first + g.count - 1);
  if (form->toplines[r] + g.nrows >= rg.occurs) return after;
  scr_set_window(rg.row1, rg.row2, rg.col1, rg.col2);
  scr_set_cursor(rg.row2, rg.col1);
  form->toplines[r]++;
  scr_line_feed();
  draw_rows(form, data, g, g.nrows - 1, g.nrows - 1);
  scr_set_window(1, 24, 1, 80);
  int last = g.first + (g.nrows - 1) * g.perline;
  int j = first_editable_in(form, last, last + g.perline);
  return j >= 0 ? j : after;
}

// Works on whole data lines by moving bytes, then redraws. A refusal returns the index passed in
// and leaves the data as it was.
int form_region_line(FORMDEF *form, unsigned char *data, int index, int insert) {
  REG g = region_of(form, index);
  if (g.r < 0) {
    msg_show(k_not_region);
    return index;
  }
  const FORMREGION &rg = form->regions[g.r];
  int k = (index - g.first) / g.perline;
  int cur = form->toplines[g.r] + k;
  int occurs = rg.occurs, stride = rg.stride;
  if (cur < 0 || cur >= occurs || stride <= 0) return index;
  // The line's fields (the first row's placements address the data) and the
  // start of an occurrence: the lowest element offset among them.
  long base = -1;
  for (int j = 0; j < g.perline; j++) {
    int pi = g.first + j;
    if (!(form->place[pi].kind & (FORM_KIND_INPUT | FORM_KIND_OUTPUT))) continue;
    const FORMFIELD *d = form_place_field(form, pi);
    if (!d) continue;
    long off = d->dataoff + static_cast<long>(form->place[pi].occ) * occ_stride(d);
    if (base < 0 || off < base) base = off;
  }
  // The memmoves below span up to occurs * stride bytes from base, so that whole block has to lie
  // inside the form data.
  if (base < 0 || base + static_cast<long>(occurs) * stride > form->cumlen) return index;
  auto line_elem = [&](int pi, int o) {
    const FORMFIELD *d = form_place_field(form, pi);
    return elem_line(form, data, d, form->place[pi].occ, static_cast<long>(o) * stride);
  };
  // Stops at the first field for which fn returns false. The insert check uses that result; the
  // fills return true to reach the whole line.
  auto line_fields = [&](auto fn) {
    for (int j = 0; j < g.perline; j++) {
      int pi = g.first + j;
      if (!(form->place[pi].kind & (FORM_KIND_INPUT | FORM_KIND_OUTPUT))) continue;
      const FORMFIELD *d = form_place_field(form, pi);
      if (d && !fn(pi, d)) return false;
    }
    return true;
  };
  unsigned char *area = data + base;
  // The lines after cur: with 10 lines, cur 6 and stride 20, this is 60 bytes, moving 6-8 to 7-9
  // or 7-9 to 6-8. On the last line it is 0.
  size_t moved = static_cast<size_t>(occurs - 1 - cur) * static_cast<size_t>(stride);
  if (insert) {
    // Inserting pushes the last line out, so it is allowed only while that line's fields hold
    // their defaults.
    bool free_last = line_fields([&](int pi, const FORMFIELD *d) { return elem_is_default(form, d, line_elem(pi, occurs - 1)); });
    if (!free_last) {
      msg_show(k_no_lines);
      return index;
    }
    std::memmove(area + static_cast<size_t>(cur + 1) * stride, area + static_cast<size_t>(cur) * stride, moved);
    // The move leaves the old contents in line cur as well, so its fields are refilled.
    line_fields([&](int pi, const FORMFIELD *d) {
      fill_elem(form, d, line_elem(pi, cur), FSHOW_FILL);
      return true;
    });
  } else {
    std::memmove(area + static_cast<size_t>(cur) * stride, area + static_cast<size_t>(cur + 1) * stride, moved);
    line_fields([&](int pi, const FORMFIELD *d) {
      fill_elem(form, d, line_elem(pi, occurs - 1), FSHOW_FILL);
      return true;
    });
  }
  draw_rows(form, data, g, k, g.nrows - 1);
  int row0 = g.first + k * g.perline;
  int j = first_editable_in(form, row0, row0 + g.perline);
  return j >= 0 ? j : index;
}
