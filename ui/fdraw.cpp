// The form engine's drawing of a page and its fields, and the default filler
// of the form data.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ui/edit.h"
#include "ui/fengine.h"
#include "ui/key.h"
#include "ui/scr.h"

using namespace fe;

namespace {

// ---- drawing -------------------------------------------------------------
void draw_text_item(FORMDEF *f, int i) {
  const FORMTEXT *t = form_place_text(f, i);
  if (!t || t->dlen <= 0) return;
  std::string_view s = pool_text(f->textpool, f->hdr.textsize, t->off, t->len);
  // The item is padded with spaces to its full width, so a short text also blanks what stood
  // behind it, up to 80 columns.
  int w = t->dlen > 80 ? 80 : t->dlen;
  std::string line(static_cast<size_t>(w), ' ');
  for (int k = 0; k < w && k < static_cast<int>(s.size()); k++) line[static_cast<size_t>(k)] = s[static_cast<size_t>(k)] ? s[static_cast<size_t>(k)] : ' ';
  scr_puts(line.c_str(), f->place[i].row, f->place[i].col, t->attr);
}

}  // namespace

namespace fe {

void draw_place(FORMDEF *f, unsigned char *data, int i, unsigned flags) {
  const FORMPLACE &p = f->place[i];
  if (p.kind & FORM_KIND_INPUT || p.kind & FORM_KIND_OUTPUT) {
    // A placement marked both input and output follows FSHOW_INPUT alone.
    bool want = (p.kind & FORM_KIND_INPUT) ? (flags & FSHOW_INPUT) : (flags & FSHOW_OUTPUT);
    if (!want) return;
    const FORMFIELD *d = form_place_field(f, i);
    if (d) form_show_field(&p, d, elem_at(f, data, i), 0);
  } else if (p.kind & FORM_KIND_TEXT) {
    if (flags & FSHOW_TEXT) draw_text_item(f, i);
  }
}

void draw_rows(FORMDEF *f, unsigned char *data, const REG &g, int row_from, int row_to) {
  for (int k = row_from; k <= row_to; k++)
    for (int j = 0; j < g.perline; j++) {
      // Rows count from 0 at the region's first placement, and row_to is included. With first 10
      // and perline 3, row 2 is placements 16 to 18.
      int i = g.first + k * g.perline + j;
      if (i < g.first + g.count) draw_place(f, data, i, FSHOW_INPUT | FSHOW_OUTPUT | FSHOW_TEXT);
    }
}

// ---- the default filler ----------------------------------------------------
bool elem_empty(const FORMFIELD *d, const unsigned char *e) {
  if (!e) return true;
  int n;
  // In text, spaces and NULs both count as nothing typed, over the whole element.
  if (d->type == 'C' || d->type == 'T') {
    n = form_elem_size(d);
    for (int k = 0; k < n; k++)
      if (e[k] != ' ' && e[k] != 0) return false;
    return true;
  }
  char t = up(d->type);
  if (t == 'D') n = 2;
  else if (t == 'F' || t == 'P') n = 8;
  else if (t == 'T') n = d->dlen * d->size;
  else n = d->size;
  // Keeps the byte counts chosen above from reading past a shorter element.
  if (n > form_elem_size(d)) n = form_elem_size(d);
  for (int k = 0; k < n; k++)
    if (e[k] != 0) return false;
  return true;
}

void fill_elem(FORMDEF *f, const FORMFIELD *d, unsigned char *e, unsigned flags) {
  if (!e) return;
  int len = form_elem_size(d);
  int deflen = d->deflen > 0 ? d->deflen : 0;
  std::string_view dft = pool_text(f->textpool, f->hdr.textsize, d->defoff, deflen);
  // A default that the pool cannot supply at its full length is not used at all, and nothing is
  // written back for it below.
  bool in_pool = static_cast<int>(dft.size()) == deflen && deflen > 0;
  std::string use;
  // Either fill flag brings in the default text; without them the field is filled with spaces.
  if ((flags & (FSHOW_FILL | FSHOW_FILL_EMPTY)) && in_pool) use.assign(dft);
  else use.assign(static_cast<size_t>(deflen), ' ');
  // An element that already holds something keeps its value, except that NULs in text become
  // spaces.
  if ((flags & FSHOW_FILL_EMPTY) && !elem_empty(d, e)) {
    if (up(d->type) == 'C' || up(d->type) == 'T')
      for (int k = 0; k < len; k++)
        if (e[k] == 0) e[k] = ' ';
    return;
  }
  // Text blocks start out blank, whatever default the field names.
  if (is_block(d)) {
    std::memset(e, ' ', static_cast<size_t>(len));
  } else {
    int dlen = d->dlen > 0 ? d->dlen : 0;
    std::string typed = use;
    // The conversion reads dlen characters, so the default is brought to that width: 3 characters
    // in a field of 8 gain 5 spaces, and a longer default is cut.
    typed.resize(static_cast<size_t>(dlen), ' ');
    form_convert_value(e, typed.data(), dlen, d->type, d->size, d->dec, d->dpict);
  }
  // After a blank fill this replaces the default in the pool with spaces, so a later fill from the
  // same form finds blanks there. With a fill flag the bytes stay the same.
  if (in_pool) std::memcpy(f->textpool + d->defoff, use.data(), static_cast<size_t>(deflen));
}

// The element holds exactly what the default filler would put there.
bool elem_is_default(FORMDEF *f, const FORMFIELD *d, const unsigned char *e) {
  if (!e) return true;
  if (elem_empty(d, e)) return true;
  if (is_block(d)) return false;
  int len = form_elem_size(d);
  // Starts as zeros, so bytes the conversion leaves alone compare as zero.
  std::vector<unsigned char> want(static_cast<size_t>(len), 0);
  std::string_view dft = pool_text(f->textpool, f->hdr.textsize, d->defoff, d->deflen);
  if (dft.empty()) return false;
  int dlen = d->dlen > 0 ? d->dlen : 0;
  std::string typed(dft);
  typed.resize(static_cast<size_t>(dlen), ' ');
  if (up(d->type) == 'C') {
    std::memset(want.data(), ' ', want.size());
    int n = std::min(d->size, d->dlen);
    for (int k = 0; k < n && k < len; k++) want[static_cast<size_t>(k)] = static_cast<unsigned char>(typed[static_cast<size_t>(k)]);
    // A stored NUL matches a padding space: with default AB in 4 bytes, both AB and two spaces and
    // AB and two NULs count as the default.
    for (int k = 0; k < len; k++)
      if (want[static_cast<size_t>(k)] != e[k] && !(e[k] == 0 && want[static_cast<size_t>(k)] == ' ')) return false;
    return true;
  }
  form_convert_value(want.data(), typed.data(), dlen, d->type, d->size, d->dec, d->dpict);
  return std::memcmp(want.data(), e, static_cast<size_t>(len)) == 0;
}

}  // namespace fe

// ---- drawing ------------------------------------------------------------------
void form_show_field(const FORMPLACE *place, const FORMFIELD *def, const unsigned char *elem, unsigned flags) {
  (void)flags;
  if (!place || !def || (def->flags & FORM_FLD_HIDDEN) || def->dlen <= 0) return;
  if (is_block(def)) {
    // For a block, dec is the number of rows on the screen and size the number it holds. At least
    // one row is asked for, but no more than size: dec 5 with size 3 shows 3.
    int shown = def->dec > 0 ? def->dec : 1;
    if (shown > def->size) shown = def->size;
    if (elem) {
      txt_show(reinterpret_cast<const char *>(elem), place->row, place->col, 0, shown, def->dlen, def->attr);
    } else {
      std::string blank(static_cast<size_t>(def->dlen > 80 ? 80 : def->dlen), ' ');
      for (int k = 0; k < shown; k++) scr_puts(blank.c_str(), place->row + k, place->col, def->attr & 0x0B);
    }
    return;
  }
  int w = def->dlen;
  std::string text(static_cast<size_t>(w), ' ');
  form_format_value(text.data(), w, elem, def->type, def->size, def->dec, def->dpict);
  // scr_puts gets a plain C string, so a NUL inside the text would end it early and leave old
  // characters standing behind it.
  for (char &c : text)
    if (c == '\0') c = ' ';
  scr_puts(text.c_str(), place->row, place->col, def->attr & 0x0F);
}

int form_show(FORMDEF *form, unsigned char *data, unsigned flags) {
  if (!form) return 0;
  scr_clear_rect(form->hdr.wtop, form->hdr.wbottom, form->hdr.wleft, form->hdr.wright);
  // Top lines are reset before filling and drawing; callers that have placed a region themselves
  // pass FSHOW_KEEP_TOP.
  if (!(flags & FSHOW_KEEP_TOP) && form->toplines)
    for (int r = 0; r < form->hdr.nregions; r++) form->toplines[r] = 0;
  // datainit keeps a second showing from filling over data entered since the first.
  if ((flags & (FSHOW_FILL | FSHOW_FILL_EMPTY | FSHOW_FILL_BLANK)) && !form->datainit && data)
    form_init_data(form, data, flags);
  for (int i = 0; i < form->hdr.nplaces; i++) draw_place(form, data, i, flags);
  // Without scrolling, or with no region to scroll, the page is only drawn and 0 stands for no
  // key.
  if (!(flags & FSHOW_SCROLL) || form->hdr.nregions <= 0) return 0;
  int cur = 0;
  // F1 with Up or Down picks the region, and the arrows alone scroll it. Any other key ends the
  // loop and goes back to the caller.
  for (;;) {
    scr_set_cursor(form->regions[cur].row1, 1);
    int k = key_wait();
    bool f1 = key_f1_flag != 0;
    if (k == K_UP && f1) {
      if (cur > 0) cur--;
    } else if (k == K_DOWN && f1) {
      if (cur < form->hdr.nregions - 1) cur++;
    } else if (k == K_UP) {
      if (form->toplines[cur] > 0) form_region_scroll_up(form, data, cur);
    } else if (k == K_DOWN) {
      form_region_scroll_down(form, data, cur);
    } else {
      return k;
    }
  }
}

void form_init_data(FORMDEF *form, unsigned char *data, unsigned flags) {
  // The pages' data lie one after another, so data moves on by pagelen even when a page is
  // skipped. The page passed in is filled even if its datainit is already set.
  for (FORMDEF *f = form; f && data; data += f->pagelen, f = f->next) {
    // A following page filled already keeps what was typed there since.
    if (f != form && f->datainit) continue;
    int n = f->hdr.nplaces;
    for (int i = 0; i < n; i++) {
      const FORMPLACE &p = f->place[i];
      if (!(p.kind & (FORM_KIND_INPUT | FORM_KIND_OUTPUT))) continue;
      REG g = region_of(f, i);
      if (g.r < 0) {
        const FORMFIELD *d = form_place_field(f, i);
        if (d) fill_elem(f, d, elem_line(f, data, d, p.occ, 0), flags);
        continue;
      }
      const FORMREGION &rg = f->regions[g.r];
      for (int j = 0; j < g.perline && g.first + j < n; j++) {
        int pi = g.first + j;
        if (!(f->place[pi].kind & (FORM_KIND_INPUT | FORM_KIND_OUTPUT))) continue;
        const FORMFIELD *d = form_place_field(f, pi);
        if (!d) continue;
        // Every line the region can hold is filled, not just those on the screen: with 5 rows and
        // occurs 20, each field is filled 20 times.
        for (int o = 0; o < rg.occurs; o++)
          fill_elem(f, d, elem_line(f, data, d, f->place[pi].occ, static_cast<long>(o) * rg.stride), flags);
      }
      i = g.first + g.count - 1;
    }
    // Marks the page as filled, which form_show and later calls through the chain test.
    f->datainit = 1;
  }
}

int form_field_is_empty(const unsigned char *data, const FORMPLACE *place, const FORMFIELD *def) {
  if (!data || !place || !def) return 1;
  // The element is found from the placement's own occurrence, without regard to scrolling: dataoff
  // 100, occurrence 2 and a stride of 10 give offset 120.
  return elem_empty(def, data + def->dataoff + static_cast<long>(place->occ) * occ_stride(def)) ? 1 : 0;
}
