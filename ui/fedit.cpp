// The form engine: values shown and read back, the default filler, drawing
// a page, the field editors inside a page, the checks on leaving a field and
// on F3, movement between fields, scroll regions with line insert and
// delete, continuation pages and the zoom key.
//
// Every element the engine touches is addressed through elem_at(), which
// refuses an element that does not lie inside the page's data (the page's
// cumulative data length from its data start), so that a damaged form never
// reads or writes outside the caller's record.
#include "ui/fedit.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "ui/date.h"
#include "ui/edit.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/pict.h"
#include "ui/rule.h"
#include "ui/scr.h"

FORMZOOM form_zoom = {};

namespace {

const char k_no_help[] = "No help is currently available";
const char k_not_region[] = "Commands to insert or delete lines valid only in scroll regions and text blocks";
const char k_no_lines[] = "No more lines are available in this region";
const char k_no_next[] = "Next form could not be opened";
const char k_no_input[] = "There are no input fields on this screen";
const char k_fmt_bad[] = "Entry is inconsistent with the input format: ";
const char k_rule_bad[] = "Doesn't match rule: ";
const char k_resume[] = "Press ESCAPE or, to resume input, any other key";

// Message texts built at run time stay here while they are shown (the
// message line keeps a pointer to the text it shows).
char msgbuf[81];
char helpbuf[81];

char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool is_block(const FORMFIELD *d) { return d && d->type == 'T'; }

// Characters of a fixed-width text up to its last character above blank.
int trimmed_len(const char *s, int n) {
  int k = 0;
  while (k < n && s[k] != '\0') k++;
  while (k > 0 && static_cast<unsigned char>(s[k - 1]) <= ' ') k--;
  return k;
}

std::string_view pict_of(const char *p) { return std::string_view(p, static_cast<size_t>(trimmed_len(p, FORM_PICT_LEN))); }

// A slice of a pool, empty when it does not lie inside it.
std::string_view pool_text(const char *pool, int poolsize, int off, int len) {
  if (!pool || off < 0 || len <= 0 || off > poolsize || len > poolsize - off) return {};
  return std::string_view(pool + off, static_cast<size_t>(len));
}

int16_t get16(const unsigned char *p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

long get_binary(const unsigned char *v, int size) {
  switch (size) {
    case 1: return static_cast<int8_t>(v[0]);
    case 2: return get16(v);
    case 4: return static_cast<int32_t>(static_cast<uint32_t>(v[0]) | (static_cast<uint32_t>(v[1]) << 8) |
                                        (static_cast<uint32_t>(v[2]) << 16) | (static_cast<uint32_t>(v[3]) << 24));
    default: return 0;
  }
}

double get_double(const unsigned char *v) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; i--) bits = (bits << 8) | v[i];
  double d;
  static_assert(sizeof d == sizeof bits);
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

void put_double(unsigned char *v, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  for (int i = 0; i < 8; i++) v[i] = static_cast<unsigned char>(bits >> (8 * i));
}

// The range a binary field of `size` bytes holds.
bool binary_range(int size, long &lo, long &hi) {
  switch (size) {
    case 1: lo = -128; hi = 127; return true;
    case 2: lo = -32768; hi = 32767; return true;
    case 4: lo = INT32_MIN; hi = INT32_MAX; return true;
    default: return false;
  }
}

// The decimal value of a text as typed: blanks, a sign, digits; anything
// after them is not read. false when the value does not fit a long.
bool parse_long(const char *text, int len, long &out) {
  std::string s(text, static_cast<size_t>(len));
  errno = 0;
  out = std::strtol(s.c_str(), nullptr, 10);
  return errno != ERANGE;
}

// ---- addressing ------------------------------------------------------------
struct REG {
  int r = -1;
  int first = 0;    // first placement of the region
  int count = 0;    // its placements
  int nrows = 0;
  int perline = 1;
};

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

// ---- drawing -------------------------------------------------------------
void draw_text_item(FORMDEF *f, int i) {
  const FORMTEXT *t = form_place_text(f, i);
  if (!t || t->dlen <= 0) return;
  std::string_view s = pool_text(f->textpool, f->hdr.textsize, t->off, t->len);
  int w = t->dlen > 80 ? 80 : t->dlen;
  std::string line(static_cast<size_t>(w), ' ');
  for (int k = 0; k < w && k < static_cast<int>(s.size()); k++) line[static_cast<size_t>(k)] = s[static_cast<size_t>(k)] ? s[static_cast<size_t>(k)] : ' ';
  scr_puts(line.c_str(), f->place[i].row, f->place[i].col, t->attr);
}

void draw_place(FORMDEF *f, unsigned char *data, int i, unsigned flags) {
  const FORMPLACE &p = f->place[i];
  if (p.kind & FORM_KIND_INPUT || p.kind & FORM_KIND_OUTPUT) {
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
      int i = g.first + k * g.perline + j;
      if (i < g.first + g.count) draw_place(f, data, i, FSHOW_INPUT | FSHOW_OUTPUT | FSHOW_TEXT);
    }
}

// ---- the default filler ----------------------------------------------------
bool elem_empty(const FORMFIELD *d, const unsigned char *e) {
  if (!e) return true;
  int n;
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
  bool in_pool = static_cast<int>(dft.size()) == deflen && deflen > 0;
  std::string use;
  if ((flags & (FSHOW_FILL | FSHOW_FILL_EMPTY)) && in_pool) use.assign(dft);
  else use.assign(static_cast<size_t>(deflen), ' ');
  if ((flags & FSHOW_FILL_EMPTY) && !elem_empty(d, e)) {
    if (up(d->type) == 'C' || up(d->type) == 'T')
      for (int k = 0; k < len; k++)
        if (e[k] == 0) e[k] = ' ';
    return;
  }
  if (is_block(d)) {
    std::memset(e, ' ', static_cast<size_t>(len));
  } else {
    int dlen = d->dlen > 0 ? d->dlen : 0;
    std::string typed = use;
    typed.resize(static_cast<size_t>(dlen), ' ');
    form_convert_value(e, typed.data(), dlen, d->type, d->size, d->dec, d->dpict);
  }
  if (in_pool) std::memcpy(f->textpool + d->defoff, use.data(), static_cast<size_t>(deflen));
}

// The element holds exactly what the default filler would put there.
bool elem_is_default(FORMDEF *f, const FORMFIELD *d, const unsigned char *e) {
  if (!e) return true;
  if (elem_empty(d, e)) return true;
  if (is_block(d)) return false;
  int len = form_elem_size(d);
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
    for (int k = 0; k < len; k++)
      if (want[static_cast<size_t>(k)] != e[k] && !(e[k] == 0 && want[static_cast<size_t>(k)] == ' ')) return false;
    return true;
  }
  form_convert_value(want.data(), typed.data(), dlen, d->type, d->size, d->dec, d->dpict);
  return std::memcmp(want.data(), e, static_cast<size_t>(len)) == 0;
}

// ---- messages ---------------------------------------------------------------
void show_joined(const char *head, std::string_view tail) {
  std::snprintf(msgbuf, sizeof msgbuf, "%s%.*s", head, static_cast<int>(tail.size()), tail.data());
  msg_show(msgbuf);
}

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

// Message 10 and a key: true when the user answers Y (message 0 is shown).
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

// ---- the field above and below ----------------------------------------------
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

// ---- the final check ------------------------------------------------------------
bool wants_final_check(FORMDEF *f, int i) {
  if (!(f->place[i].kind & FORM_KIND_INPUT)) return false;
  const FORMFIELD *d = form_place_field(f, i);
  return d && (d->flags & FORM_FLD_CHECK_BLANK) && d->rulelen > 0 && !is_block(d);
}

bool stored_passes(FORMDEF *f, const FORMFIELD *d, const unsigned char *e) {
  if (!e) return true;
  int dlen = d->dlen > 0 ? d->dlen : 0;
  std::string text(static_cast<size_t>(dlen), ' ');
  form_format_value(text.data(), dlen, e, d->type, d->size, d->dec, d->dpict);
  return form_field_check(f, d, text.data(), 0) == ST_OK;
}

// 316 when every checked field passes; 26 after ESC; else the placement to
// resume at (>= 0) with the page redrawn as needed.
int final_check(FORMDEF *f, unsigned char *data, int *resume) {
  int n = f->hdr.nplaces;
  std::vector<int16_t> saved;
  if (f->toplines) saved.assign(f->toplines, f->toplines + f->hdr.nregions);
  int fails = 0, firstfail = -1, failreg = -1;
  for (int i = 0; i < n; i++) {
    REG g = region_of(f, i);
    if (g.r < 0) {
      if (wants_final_check(f, i) && !stored_passes(f, form_place_field(f, i), elem_at(f, data, i))) {
        fails++;
        if (firstfail < 0) firstfail = i;
      }
      continue;
    }
    const FORMREGION &rg = f->regions[g.r];
    f->toplines[g.r] = 0;
    for (int j = 0; j < g.perline && g.first + j < n; j++) {
      int pi = g.first + j;
      if (!wants_final_check(f, pi)) continue;
      const FORMFIELD *d = form_place_field(f, pi);
      for (int o = 0; o < rg.occurs; o++) {
        if (stored_passes(f, d, elem_line(f, data, d, f->place[pi].occ, static_cast<long>(o) * rg.stride))) continue;
        fails++;
        if (firstfail < 0) {
          if (o > g.nrows - 1) f->toplines[g.r] = static_cast<int16_t>(o - (g.nrows - 1));
          firstfail = g.first + (o - f->toplines[g.r]) * g.perline + j;
          failreg = g.r;
        }
      }
    }
    i = g.first + g.count - 1;
  }
  // The regions go back to the lines they show, but the one that holds
  // the first failure (it is drawn again below).
  for (int r = 0; r < static_cast<int>(saved.size()); r++)
    if (r != failreg) f->toplines[r] = saved[static_cast<size_t>(r)];
  if (fails == 0) {
    msg_show(nullptr);
    return 316;
  }
  scr_set_cursor(24, 1);
  if (fails == 1) std::snprintf(msgbuf, sizeof msgbuf, "One field has an error.  %s", k_resume);
  else std::snprintf(msgbuf, sizeof msgbuf, "%d fields have errors.  %s", fails, k_resume);
  msg_show(msgbuf);
  int k = key_wait();
  msg_show(nullptr);
  if (k == K_ESC) {
    if (failreg >= 0) f->toplines[failreg] = saved[static_cast<size_t>(failreg)];
    return K_ESC;
  }
  if (failreg >= 0) form_show(f, data, FSHOW_KEEP_TOP | FSHOW_TEXT | FSHOW_INPUT | FSHOW_OUTPUT);
  *resume = firstfail;
  return 0;
}

// ---- editing one text block ---------------------------------------------------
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

// ---- the page without input fields -----------------------------------------------
int no_input(FORMDEF *f, unsigned char *data, unsigned flags) {
  for (;;) {
    if (!(flags & FSHOW_KEEP_TOP) && f->toplines)
      for (int r = 0; r < f->hdr.nregions; r++) f->toplines[r] = 0;
    msg_show(k_no_input);
    int cur = 0;
    auto home = [&]() {
      if (f->hdr.nregions > 0) scr_set_cursor(f->regions[cur].row1, 1);
      else scr_set_cursor(1, 1);
    };
    home();
    bool redo = false;
    while (!redo) {
      int k = key_wait();
      bool f1 = key_f1_flag != 0;
      switch (k) {
        case K_DOWN:
        case K_UP:
          if (f->hdr.nregions <= 0) break;
          if (f1) {
            cur += k == K_DOWN ? 1 : -1;
            if (cur < 0) cur = 0;
            if (cur >= f->hdr.nregions) cur = f->hdr.nregions - 1;
          } else if (k == K_UP) {
            form_region_scroll_up(f, data, cur);
          } else {
            form_region_scroll_down(f, data, cur);
          }
          home();
          break;
        case K_F3:
          msg_show(nullptr);
          return K_F3;
        case K_PGUP:
          if (f->hasprev) return K_SHIFT_TAB;
          break;
        case K_PGDN:
          if (f->next) {
            int r = form_edit_next_page(f->next, data + f->pagelen, flags);
            if (r != K_SHIFT_TAB) return r;
            form_show(f, data, FSHOW_INPUT | FSHOW_OUTPUT | FSHOW_TEXT);
            redo = true;
          }
          break;
        case K_ESC:
          if (!chain_has_input(f)) return K_ESC;
          if (ask_abandon()) return K_ESC;
          home();
          break;
        default:
          break;
      }
    }
  }
}

// ---- the start field ----------------------------------------------------------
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

}  // namespace

// ---- values -------------------------------------------------------------------
int form_format_value(char *out, int width, const unsigned char *value, char type, int size, int dec,
                      const char *dpict) {
  if (!out || width <= 0) return ST_OK;
  char t = up(type);
  bool known = t == 'B' || t == 'C' || type == 'D' || type == 'F' || type == 'P';
  if (!known) return ST_OK;  // T and other letters: nothing is written
  std::memset(out, ' ', static_cast<size_t>(width));
  if (!value) return ST_OK;
  std::string s;
  switch (t) {
    case 'B': {
      char b[24];
      std::snprintf(b, sizeof b, "%ld", get_binary(value, size));
      s = b;
      break;
    }
    case 'C':
      for (int k = 0; k < width && k < size && value[k] != 0; k++) out[k] = static_cast<char>(value[k]);
      return ST_OK;
    case 'D': {
      std::string_view pic = dpict ? pict_of(dpict) : std::string_view();
      char b[FORM_PICT_LEN + 1];
      date_format(b, static_cast<DATE16>(get16(value)), pic);
      s = b;
      break;
    }
    case 'F':
    case 'P': {
      double v = get_double(value);
      // Room for the widest double in fixed point: 309 digits, a sign and
      // the point, then the decimals and the padding to the width.
      std::vector<char> b;
      int w = width;
      try {
        b.resize(static_cast<size_t>(w) + static_cast<size_t>(dec) + 320);
      } catch (const std::bad_alloc &) {
        if (width <= 30) return ST_OK;
        msg_system_error("SDF", 7, 50);
        key_wait();
        w = 30;
        b.resize(static_cast<size_t>(w) + static_cast<size_t>(dec) + 320);
      }
      int n = std::snprintf(b.data(), b.size(), "%-*.*f", w, dec, v);
      if (n < 0) return ST_OK;
      if (n > w) b[static_cast<size_t>(w)] = '\0';
      s.assign(b.data());
      break;
    }
    default:
      return ST_OK;
  }
  for (int k = 0; k < width && k < static_cast<int>(s.size()); k++) out[k] = s[static_cast<size_t>(k)];
  return ST_OK;
}

int form_convert_value(unsigned char *value, const char *text, int len, char type, int size, int dec,
                       const char *dpict) {
  (void)dec;
  if (!value || len < 0) return ST_OK;
  std::string t;
  if (text) {
    int k = 0;
    while (k < len && text[k] != '\0') k++;
    t.assign(text, static_cast<size_t>(k));
  }
  t.resize(static_cast<size_t>(len), ' ');
  switch (up(type)) {
    case 'B': {
      long lo, hi, v;
      if (!binary_range(size, lo, hi)) return ST_OK;
      if (!parse_long(t.data(), len, v) || v < lo || v > hi) return ST_FAIL;
      for (int k = 0; k < size; k++) value[k] = static_cast<unsigned char>(static_cast<unsigned long>(v) >> (8 * k));
      return ST_OK;
    }
    case 'C':
    case 'T': {
      if (up(type) == 'T' && type != 'T') return ST_OK;
      int n = size < len ? size : len;
      for (int k = 0; k < n; k++) value[k] = static_cast<unsigned char>(t[static_cast<size_t>(k)]);
      return ST_OK;
    }
    case 'D': {
      if (type != 'D') return ST_OK;
      DATE16 d = 0;
      date_parse(d, t, dpict ? pict_of(dpict) : std::string_view());
      value[0] = static_cast<unsigned char>(d & 0xFF);
      value[1] = static_cast<unsigned char>(d >> 8);
      return ST_OK;
    }
    case 'F':
    case 'P':
      if (type != 'F' && type != 'P') return ST_OK;
      put_double(value, std::strtod(t.c_str(), nullptr));
      return ST_OK;
    default:
      return ST_OK;
  }
}

// ---- drawing ------------------------------------------------------------------
void form_show_field(const FORMPLACE *place, const FORMFIELD *def, const unsigned char *elem, unsigned flags) {
  (void)flags;
  if (!place || !def || (def->flags & FORM_FLD_HIDDEN) || def->dlen <= 0) return;
  if (is_block(def)) {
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
  for (char &c : text)
    if (c == '\0') c = ' ';
  scr_puts(text.c_str(), place->row, place->col, def->attr & 0x0F);
}

int form_show(FORMDEF *form, unsigned char *data, unsigned flags) {
  if (!form) return 0;
  scr_clear_rect(form->hdr.wtop, form->hdr.wbottom, form->hdr.wleft, form->hdr.wright);
  if (!(flags & FSHOW_KEEP_TOP) && form->toplines)
    for (int r = 0; r < form->hdr.nregions; r++) form->toplines[r] = 0;
  if ((flags & (FSHOW_FILL | FSHOW_FILL_EMPTY | FSHOW_FILL_BLANK)) && !form->datainit && data)
    form_init_data(form, data, flags);
  for (int i = 0; i < form->hdr.nplaces; i++) draw_place(form, data, i, flags);
  if (!(flags & FSHOW_SCROLL) || form->hdr.nregions <= 0) return 0;
  int cur = 0;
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
  for (FORMDEF *f = form; f && data; data += f->pagelen, f = f->next) {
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
        for (int o = 0; o < rg.occurs; o++)
          fill_elem(f, d, elem_line(f, data, d, f->place[pi].occ, static_cast<long>(o) * rg.stride), flags);
      }
      i = g.first + g.count - 1;
    }
    f->datainit = 1;
  }
}

int form_field_is_empty(const unsigned char *data, const FORMPLACE *place, const FORMFIELD *def) {
  if (!data || !place || !def) return 1;
  return elem_empty(def, data + def->dataoff + static_cast<long>(place->occ) * occ_stride(def)) ? 1 : 0;
}

// ---- scroll regions -------------------------------------------------------------
int form_region_scroll_up(FORMDEF *form, unsigned char *data, int r) {
  REG g = region_info(form, r);
  if (g.r < 0) return -1;
  const FORMREGION &rg = form->regions[r];
  if (form->toplines[r] <= 0) return prev_editable(form, g.first);
  scr_set_window(rg.row1, rg.row2, rg.col1, rg.col2);
  scr_set_cursor(rg.row1, rg.col1);
  form->toplines[r]--;
  scr_reverse_line_feed();
  draw_rows(form, data, g, 0, 0);
  scr_set_window(1, 24, 1, 80);
  int j = last_editable_in(form, g.first, g.first + g.perline);
  return j >= 0 ? j : prev_editable(form, g.first);
}

int form_region_scroll_down(FORMDEF *form, unsigned char *data, int r) {
  REG g = region_info(form, r);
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
  if (base < 0 || base + static_cast<long>(occurs) * stride > form->cumlen) return index;
  auto line_elem = [&](int pi, int o) {
    const FORMFIELD *d = form_place_field(form, pi);
    return elem_line(form, data, d, form->place[pi].occ, static_cast<long>(o) * stride);
  };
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
  size_t moved = static_cast<size_t>(occurs - 1 - cur) * static_cast<size_t>(stride);
  if (insert) {
    bool free_last = line_fields([&](int pi, const FORMFIELD *d) { return elem_is_default(form, d, line_elem(pi, occurs - 1)); });
    if (!free_last) {
      msg_show(k_no_lines);
      return index;
    }
    std::memmove(area + static_cast<size_t>(cur + 1) * stride, area + static_cast<size_t>(cur) * stride, moved);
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

int form_region_line_offset(int row, int col, const FORMDEF *form) {
  int r = form_region_at(row, col, form);
  if (r < 0) return -1;
  const FORMREGION &rg = form->regions[r];
  return rg.stride * (row - rg.row1) + form_zoom.lineoff;
}

// ---- the checks -----------------------------------------------------------------
int form_field_check(FORMDEF *form, const FORMFIELD *def, const char *text, int show) {
  if (!form || !def) return ST_OK;
  int dlen = def->dlen > 0 ? def->dlen : 0;
  int n = text ? trimmed_len(text, dlen) : 0;
  if (n == 0 && !(def->flags & FORM_FLD_CHECK_BLANK)) return ST_OK;
  std::string_view entry(text ? text : "", static_cast<size_t>(n));
  long lo, hi, v;
  if (up(def->type) == 'B' && binary_range(def->size, lo, hi) && (!parse_long(entry.data(), n, v) || v < lo || v > hi)) {
    if (show) {
      std::snprintf(msgbuf, sizeof msgbuf, "Value does not fit in this field; it must lie from %ld to %ld", lo, hi);
      msg_show(msgbuf);
    }
    return ST_FAIL;
  }
  std::string_view ipict = pict_of(def->ipict);
  if (pic_match(entry, ipict, def->type) != ST_OK) {
    if (show) show_joined(k_fmt_bad, ipict);
    return ST_FAIL;
  }
  std::string_view rule = pool_text(form->rules, form->hdr.rulesize, def->ruleoff, def->rulelen);
  if (!rule.empty()) {
    std::string r(rule);  // NUL-ended for the call
    std::string_view pic = def->type == 'D' ? pict_of(def->dpict) : ipict;
    if (rule_eval(entry, std::string_view(r.c_str()), pic) != ST_OK) {
      if (show) show_joined(k_rule_bad, rule);
      return ST_FAIL;
    }
  }
  return ST_OK;
}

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

int form_edit_next_page(FORMDEF *next, unsigned char *data, unsigned flags) {
  msg_show(nullptr);
  if (!next) {
    msg_show(k_no_next);
    return K_SHIFT_TAB;
  }
  next->hasprev = 1;
  // The editor's own bits mean other things to the drawing (0x10 would fill
  // the page's stored data with blanks): only the other bits go on.
  unsigned show = flags & ~static_cast<unsigned>(FEDIT_BLANK | FEDIT_HANDBACK | FEDIT_CALLER);
  form_show(next, data, show | FSHOW_INPUT | FSHOW_OUTPUT | FSHOW_TEXT);
  return form_edit(next, data, flags);
}

int form_edit(FORMDEF *form, unsigned char *data, unsigned flags) {
  if (!form) return ST_FAIL;
  if (form->hdr.nifields <= 0 || !any_editable(form)) return no_input(form, data, flags);
  int n = form->hdr.nplaces;
  edit_last_row = 0;
  int i;
  if (flags & FEDIT_CALLER) i = form_zoom.number < 0 ? 0 : form_zoom.number;
  else if (form_zoom.pending) i = start_by_name(form, data);
  else i = 0;
  form_zoom.pending = nullptr;
  form_zoom.number = 0;
  if (i >= n) return 0;
  std::vector<int> tbc;  // saved cursor offsets of the text blocks, by placement
  int lastkey = 0;
  bool lastf1 = false;
  for (;;) {
    int j = i;
    while (j < n && !editable(form, j)) j++;
    if (j >= n) j = prev_editable(form, n);
    i = j;
    const FORMPLACE &p = form->place[i];
    const FORMFIELD *d = form_place_field(form, i);
    unsigned char *e = elem_at(form, data, i);
    REG g = region_of(form, i);
    if (lastkey != K_LEFT_BUTTON) {
      bool vert = (lastkey == K_UP || lastkey == K_DOWN) && !lastf1;
      bool move = (vert || lastkey == K_LEFT || lastkey == K_RIGHT) && !lastf1;
      edit_target_col = vert ? edit_last_col : p.col;
      edit_target_row = (is_block(d) && move) ? edit_last_row : p.row;
    }
    // A field whose element lies outside the data (a damaged form, or a
    // region line past the last one) is edited in a scratch buffer that
    // goes nowhere.
    std::vector<unsigned char> scratch;
    if (!e) {
      scratch.assign(static_cast<size_t>(form_elem_size(d) > 0 ? form_elem_size(d) : 1), ' ');
      if (!is_block(d)) std::fill(scratch.begin(), scratch.end(), 0);
      e = scratch.data();
    }
    int key;
    if (is_block(d)) {
      if (tbc.empty()) {
        try {
          tbc.assign(static_cast<size_t>(n), 0);
        } catch (const std::bad_alloc &) {
          msg_system_error("SDF", 7, 25);
          key_wait();
          return ST_FAIL;
        }
      }
      bool use_target = lastkey == K_LEFT_BUTTON ||
                        ((lastkey == K_UP || lastkey == K_DOWN || lastkey == K_LEFT || lastkey == K_RIGHT) && !lastf1);
      key = edit_block(form, i, e, &tbc[static_cast<size_t>(i)], use_target);
    } else {
      key = form_edit_line_field(form, i, e, flags);
    }
    bool f1 = key_f1_flag != 0;
    if (msg_current) msg_show(nullptr);
    int ni = i;
    switch (key) {
      case K_LEFT_BUTTON: {
        int h = hit(form, edit_target_row, edit_target_col);
        if (h >= 0) ni = h;
        break;
      }
      case K_ESC:
        if (abandon_at_once(form)) return K_ESC;
        if (ask_abandon()) return K_ESC;
        break;
      case K_SHIFT_TAB: {
        ni = prev_editable(form, i);
        if (g.r >= 0 && region_of(form, ni).r != g.r) ni = form_region_scroll_up(form, data, g.r);
        break;
      }
      case K_F3: {
        int resume = i;
        int r = final_check(form, data, &resume);
        if (r) return r;
        ni = resume;
        break;
      }
      case K_F4:
        if (name_is(form, "FUTIL.EDIT") || name_is(form, "FUTIL.TXTBLK") || name_is(form, "RMF.FLDDEF")) {
          if (std::strncmp(d->name, "related_de", 10) == 0) return K_F4;
          break;
        }
        std::memcpy(form_zoom.name, d->name, FORM_NAME_LEN);
        form_zoom.pending = form_zoom.name;
        form_zoom.number = static_cast<int16_t>(i);
        if (g.r >= 0 && form->toplines[g.r] != 0) {
          form_zoom.topline = form->toplines[g.r];
          form_zoom.lineoff = static_cast<int16_t>(form->toplines[g.r] * form->regions[g.r].stride);
        }
        return K_F4;
      case K_HOME:  // F1+Home
        if (g.r < 0) {
          int pv = prev_editable(form, i);
          if (pv >= 0) ni = pv;
        } else {
          const FORMREGION &rg = form->regions[g.r];
          for (int q = g.first - 1; q >= 0; q--)
            if (editable(form, q) && (form->place[q].row < rg.row1 || form->place[q].col < rg.col1)) {
              ni = q;
              break;
            }
        }
        break;
      case K_UP:
        if (f1) {
          ni = next_editable(form, -1);
        } else if (g.r >= 0 && i - g.first >= g.perline) {
          ni = i - g.perline;
        } else if (g.r >= 0 && form->toplines[g.r] > 0) {
          form_region_scroll_up(form, data, g.r);
        } else {
          ni = field_vertical(form, i, false);
        }
        break;
      case K_PGUP:
        if (flags & FEDIT_CALLER) return K_PGUP;
        if (form->hasprev) return K_SHIFT_TAB;
        break;
      case K_DOWN:
        if (f1) {
          ni = prev_editable(form, n);
        } else if (g.r >= 0 && (i - g.first) / g.perline < g.nrows - 1) {
          ni = i + g.perline;
        } else if (g.r >= 0 && form->toplines[g.r] + g.nrows < form->regions[g.r].occurs) {
          form_region_scroll_down(form, data, g.r);
        } else {
          ni = field_vertical(form, i, true);
        }
        break;
      case K_PGDN:
        if (flags & FEDIT_CALLER) return K_PGDN;
        if (form->next) ni = n;
        break;
      case K_INS:  // F1+Ins
        ni = form_region_line(form, data, i, 1);
        break;
      case K_DEL:  // F1+Del
        ni = form_region_line(form, data, i, 0);
        break;
      default:
        if ((flags & FEDIT_HANDBACK) && (key < 0 || key > 255)) {
          msg_show(nullptr);
          return key;
        }
        if (f1 && g.r >= 0) {
          const FORMREGION &rg = form->regions[g.r];
          ni = n;
          for (int q = g.first + g.count; q < n; q++)
            if (editable(form, q) &&
                (form->place[q].row > rg.row2 || form->place[q].col < rg.col1 || form->place[q].col > rg.col2)) {
              ni = q;
              break;
            }
        } else {
          ni = next_editable(form, i);
          if (g.r >= 0 && (ni >= n || region_of(form, ni).r != g.r)) ni = form_region_scroll_down(form, data, g.r);
        }
        break;
    }
    if (ni >= n) {
      if (form->next) {
        if (flags & FEDIT_CALLER) return K_PGDN;
        int r = form_edit_next_page(form->next, data + form->pagelen, flags);
        if (r != K_SHIFT_TAB) return r;
        std::fill(tbc.begin(), tbc.end(), 0);
        edit_last_row = 0;
        form_show(form, data, FSHOW_INPUT | FSHOW_OUTPUT | FSHOW_TEXT);
      }
      ni = i;
    } else if (ni < 0) {
      if (form->hasprev) return K_SHIFT_TAB;
      ni = i;
    }
    lastkey = key;
    lastf1 = f1;
    i = ni;
  }
}
