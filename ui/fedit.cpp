// The form engine's editors: one line field, one text block, and the
// editing of a page field by field with the keys that move between fields,
// check, zoom and leave.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "ui/edit.h"
#include "ui/fengine.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/scr.h"

using namespace fe;

namespace {

const char k_no_help[] = "No help is currently available";

// The help text stays here while it is shown (the message line keeps a
// pointer to the text it shows).
char helpbuf[81];

}  // namespace

namespace fe {

void show_help(FORMDEF *f, const FORMFIELD *d) {
  std::string_view h = pool_text(f->helps, f->hdr.helpsize, d->helpoff, d->helplen);
  if (h.empty()) {
    msg_show(k_no_help);
    return;
  }
  std::snprintf(helpbuf, sizeof helpbuf, "%.*s", static_cast<int>(h.size() > 80 ? 80 : h.size()), h.data());
  msg_show(helpbuf);
}

bool name_is(const FORMDEF *f, const char *name) {
  return std::strncmp(f->hdr.name, name, std::strlen(name)) == 0;
}

bool abandon_at_once(const FORMDEF *f) {
  return name_is(f, "FUTIL.EDIT") || name_is(f, "FUTIL.TXTBLK") || name_is(f, "RMF.FLDDEF") ||
         name_is(f, "FUTIL.SCROLL2");
}

bool ask_abandon() {
  msg_show(msg_ref(10));
  int k = key_wait();
  if (k == 'Y' || k == 'y') {
    msg_show(msg_ref(0));
    return true;
  }
  msg_show(nullptr);
  return false;
}

bool chain_has_input(const FORMDEF *f) {
  for (const FORMDEF *p = f; p; p = p->prev)
    if (p->hdr.nifields > 0) return true;
  for (const FORMDEF *p = f; p; p = p->next)
    if (p->hdr.nifields > 0) return true;
  return false;
}

}  // namespace fe

namespace {

int edit_block(FORMDEF *f, int i, unsigned char *e, int *saved, bool use_target) {
  const FORMPLACE &p = f->place[i];
  const FORMFIELD *d = form_place_field(f, i);
  int w = d->dlen, shown = d->dec > 0 ? d->dec : 1;
  int start = 0;
  if (edit_target_row >= p.row && edit_target_row < p.row + shown && edit_target_col >= p.col &&
      edit_target_col < p.col + w) {
    start = (edit_target_row - p.row) * w + (edit_target_col - p.col);
    // A click or a move into the block names the place itself: the offset
    // saved when the block was left is not added to it.
    if (use_target || start > 0) *saved = 0;
  }
  for (;;) {
    int k = txt_edit(reinterpret_cast<char *>(e), w * d->size, d->attr, p.row, p.col, w, shown, saved, start, 3);
    start = 0;
    if (k == K_LEFT_BUTTON && hit(f, edit_target_row, edit_target_col) < 0) {
      scr_beep();
      continue;
    }
    if (k == K_F2) {
      show_help(f, d);
      continue;
    }
    return k;
  }
}

}  // namespace

// ---- editing --------------------------------------------------------------------
int form_edit_line_field(FORMDEF *form, int index, unsigned char *elem, unsigned flags) {
  const FORMFIELD *def = form_place_field(form, index);
  if (!def || !(def->flags & FORM_FLD_INPUT) || def->dlen <= 0) return K_TAB;
  const FORMPLACE &p = form->place[index];
  int w = def->dlen;
  std::string start(static_cast<size_t>(w), ' ');
  if (!(flags & FEDIT_BLANK) && elem)
    form_format_value(start.data(), w, elem, def->type, def->size, def->dec, def->dpict);
  std::string buf = start;
  int cursor = (edit_target_row == p.row && edit_target_col > p.col) ? edit_target_col - p.col : 0;
  if (cursor >= w) cursor = w - 1;
  int attr = def->attr | ((def->flags & FORM_FLD_BLINK) ? (FLD_AUTOTAB | SA_BLINK) : 0);
  // The text being edited stands in the field, in the editing attribute.
  auto draw = [&](int a) {
    std::string shown = buf.substr(0, static_cast<size_t>(w > 80 ? 80 : w));
    for (char &c : shown)
      if (c == '\0') c = ' ';
    scr_puts(shown.c_str(), p.row, p.col, a & 0x0F);
  };
  draw(attr);
  int k;
  for (;;) {
    k = fld_edit(buf.data(), w, attr, p.row, p.col, cursor, 3);
    cursor = edit_last_col - p.col;
    if (k == K_LEFT_BUTTON && hit(form, edit_target_row, edit_target_col) < 0) {
      scr_beep();
      continue;
    }
    if (k == K_ESC || k == K_F4) break;
    if (k == K_F2) {
      show_help(form, def);
      continue;
    }
    if (form_field_check(form, def, buf.data(), 1) == ST_OK) break;
  }
  // Only a changed text goes back into the record: a visit leaves the
  // stored bytes as they were.
  draw(def->attr);
  if (elem && buf != start) {
    form_convert_value(elem, buf.data(), w, def->type, def->size, def->dec, def->dpict);
    if (def->type == 'D') form_show_field(&p, def, elem, 0);
  }
  return k;
}

namespace {

// One editing of a page.
struct EDITRUN {
  FORMDEF *form;
  unsigned char *data;
  unsigned flags;
  int n;                 // placements of the page
  std::vector<int> tbc;  // saved cursor offsets of the text blocks, by placement
  int lastkey = 0;
  bool lastf1 = false;
};

// What a key does: the editing goes on at a placement, or ends with a key.
struct STEP {
  bool end;
  int value;
};
STEP go(int at) { return {false, at}; }
STEP end_with(int key) { return {true, key}; }

// The placement the editing starts at: the caller's, the one a pending
// zoom names, or the first.
int start_place(FORMDEF *form, unsigned char *data, unsigned flags) {
  int i;
  if (flags & FEDIT_CALLER) i = form_zoom.number < 0 ? 0 : form_zoom.number;
  else if (form_zoom.pending) i = start_by_name(form, data);
  else i = 0;
  form_zoom.pending = nullptr;
  form_zoom.number = 0;
  return i;
}

// Where in placement i the editor starts after the last key: a click names
// the place itself; an arrow keeps the column (and in a text block the row).
void aim(const EDITRUN &run, int i) {
  if (run.lastkey == K_LEFT_BUTTON) return;
  const FORMPLACE &p = run.form->place[i];
  const FORMFIELD *d = form_place_field(run.form, i);
  bool vert = (run.lastkey == K_UP || run.lastkey == K_DOWN) && !run.lastf1;
  bool move = (vert || run.lastkey == K_LEFT || run.lastkey == K_RIGHT) && !run.lastf1;
  edit_target_col = vert ? edit_last_col : p.col;
  edit_target_row = (is_block(d) && move) ? edit_last_row : p.row;
}

// Edits the field at placement i: the key that ended it. False (after the
// system error) when there is no memory for the text blocks' cursors.
bool edit_field(EDITRUN &run, int i, int &key) {
  FORMDEF *form = run.form;
  const FORMFIELD *d = form_place_field(form, i);
  unsigned char *e = elem_at(form, run.data, i);
  // A field whose element lies outside the data (a damaged form, or a
  // region line past the last one) is edited in a scratch buffer that
  // goes nowhere.
  std::vector<unsigned char> scratch;
  if (!e) {
    scratch.assign(static_cast<size_t>(form_elem_size(d) > 0 ? form_elem_size(d) : 1), ' ');
    if (!is_block(d)) std::fill(scratch.begin(), scratch.end(), 0);
    e = scratch.data();
  }
  if (!is_block(d)) {
    key = form_edit_line_field(form, i, e, run.flags);
    return true;
  }
  if (run.tbc.empty()) {
    try {
      run.tbc.assign(static_cast<size_t>(run.n), 0);
    } catch (const std::bad_alloc &) {
      msg_system_error("SDF", 7, 25);
      key_wait();
      return false;
    }
  }
  bool use_target = run.lastkey == K_LEFT_BUTTON ||
                    ((run.lastkey == K_UP || run.lastkey == K_DOWN || run.lastkey == K_LEFT ||
                      run.lastkey == K_RIGHT) &&
                     !run.lastf1);
  key = edit_block(form, i, e, &run.tbc[static_cast<size_t>(i)], use_target);
  return true;
}

// F1+Home: the field before the region, or outside regions the field before.
int key_home(FORMDEF *form, int i, const REG &g) {
  if (g.r < 0) {
    int pv = prev_editable(form, i);
    return pv >= 0 ? pv : i;
  }
  const FORMREGION &rg = form->regions[g.r];
  for (int q = g.first - 1; q >= 0; q--)
    if (editable(form, q) && (form->place[q].row < rg.row1 || form->place[q].col < rg.col1)) return q;
  return i;
}

// Up: the row above in the region, the region scrolled down a line, or the
// field above; F1+Up the first field.
int key_up(const EDITRUN &run, int i, const REG &g, bool f1) {
  FORMDEF *form = run.form;
  if (f1) return next_editable(form, -1);
  if (g.r >= 0 && i - g.first >= g.perline) return i - g.perline;
  if (g.r >= 0 && form->toplines[g.r] > 0) {
    form_region_scroll_up(form, run.data, g.r);
    return i;
  }
  return field_vertical(form, i, false);
}

// Down: the row below in the region, the region scrolled up a line, or the
// field below; F1+Down the last field.
int key_down(const EDITRUN &run, int i, const REG &g, bool f1) {
  FORMDEF *form = run.form;
  if (f1) return prev_editable(form, run.n);
  if (g.r >= 0 && (i - g.first) / g.perline < g.nrows - 1) return i + g.perline;
  if (g.r >= 0 && form->toplines[g.r] + g.nrows < form->regions[g.r].occurs) {
    form_region_scroll_down(form, run.data, g.r);
    return i;
  }
  return field_vertical(form, i, true);
}

// Tab, Enter and the keys the field editors hand on: the next field, the
// region scrolled when it is left; F1 and such a key in a region: the first
// field behind the region.
int key_next(const EDITRUN &run, int i, const REG &g, bool f1) {
  FORMDEF *form = run.form;
  if (f1 && g.r >= 0) {
    const FORMREGION &rg = form->regions[g.r];
    for (int q = g.first + g.count; q < run.n; q++)
      if (editable(form, q) &&
          (form->place[q].row > rg.row2 || form->place[q].col < rg.col1 || form->place[q].col > rg.col2))
        return q;
    return run.n;
  }
  int ni = next_editable(form, i);
  if (g.r >= 0 && (ni >= run.n || region_of(form, ni).r != g.r))
    ni = form_region_scroll_down(form, run.data, g.r);
  return ni;
}

// The step `key` makes from placement i.
STEP step_of(EDITRUN &run, int i, int key, bool f1) {
  FORMDEF *form = run.form;
  const REG g = region_of(form, i);
  switch (key) {
    case K_LEFT_BUTTON: {
      int h = hit(form, edit_target_row, edit_target_col);
      return go(h >= 0 ? h : i);
    }
    case K_ESC:
      if (abandon_at_once(form) || ask_abandon()) return end_with(K_ESC);
      return go(i);
    case K_SHIFT_TAB: {
      int ni = prev_editable(form, i);
      if (g.r >= 0 && region_of(form, ni).r != g.r) ni = form_region_scroll_up(form, run.data, g.r);
      return go(ni);
    }
    case K_F3: {
      int resume = i;
      int r = final_check(form, run.data, &resume);
      return r ? end_with(r) : go(resume);
    }
    case K_F4:
      return zoom_key(form, i) ? end_with(K_F4) : go(i);
    case K_HOME:  // F1+Home
      return go(key_home(form, i, g));
    case K_UP:
      return go(key_up(run, i, g, f1));
    case K_DOWN:
      return go(key_down(run, i, g, f1));
    case K_PGUP:
      if (run.flags & FEDIT_CALLER) return end_with(K_PGUP);
      if (form->hasprev) return end_with(K_SHIFT_TAB);
      return go(i);
    case K_PGDN:
      if (run.flags & FEDIT_CALLER) return end_with(K_PGDN);
      return go(form->next ? run.n : i);
    case K_INS:  // F1+Ins
      return go(form_region_line(form, run.data, i, 1));
    case K_DEL:  // F1+Del
      return go(form_region_line(form, run.data, i, 0));
    default:
      if ((run.flags & FEDIT_HANDBACK) && (key < 0 || key > 255)) {
        msg_show(nullptr);
        return end_with(key);
      }
      return go(key_next(run, i, g, f1));
  }
}

// A step past the last placement goes to the next page (and on at i when it
// comes back); one before the first goes back to the page before.
STEP turn_page(EDITRUN &run, int i, int ni) {
  FORMDEF *form = run.form;
  if (ni >= run.n) {
    if (form->next) {
      if (run.flags & FEDIT_CALLER) return end_with(K_PGDN);
      int r = form_edit_next_page(form->next, run.data + form->pagelen, run.flags);
      if (r != K_SHIFT_TAB) return end_with(r);
      std::fill(run.tbc.begin(), run.tbc.end(), 0);
      edit_last_row = 0;
      // Back from the next page: this page as it was left, its regions
      // still on the lines shown.
      form_show(form, run.data, FSHOW_INPUT | FSHOW_OUTPUT | FSHOW_TEXT | FSHOW_KEEP_TOP);
    }
    return go(i);
  }
  if (ni < 0) return form->hasprev ? end_with(K_SHIFT_TAB) : go(i);
  return go(ni);
}

}  // namespace

int form_edit(FORMDEF *form, unsigned char *data, unsigned flags) {
  if (!form) return ST_FAIL;
  if (form->hdr.nifields <= 0 || !any_editable(form)) return no_input(form, data, flags);
  EDITRUN run{form, data, flags, form->hdr.nplaces, {}};
  edit_last_row = 0;
  int i = start_place(form, data, flags);
  if (i >= run.n) return 0;
  for (;;) {
    while (i < run.n && !editable(form, i)) i++;
    if (i >= run.n) i = prev_editable(form, run.n);
    aim(run, i);
    int key = 0;
    if (!edit_field(run, i, key)) return ST_FAIL;
    const bool f1 = key_f1_flag != 0;
    if (msg_current) msg_show(nullptr);
    STEP st = step_of(run, i, key, f1);
    if (!st.end) st = turn_page(run, i, st.value);
    if (st.end) return st.value;
    run.lastkey = key;
    run.lastf1 = f1;
    i = st.value;
  }
}
