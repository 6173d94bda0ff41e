// The line editor and the text-block editor. The block editor's text work
// (word wrap on insertion, pull-up on deletion, refusal when the block is
// full) is done by the txt_* operations over the buffer alone; txt_edit adds
// the keys and the screen.
#include "ui/edit.h"

#include <cstring>
#include <string>
#include <vector>

#include "ui/key.h"
#include "ui/msg.h"
#include "ui/scr.h"
#include "ui/shared.h"

int edit_last_col = 1;
int edit_last_row = 1;
int edit_target_row = 0;
int edit_target_col = 0;

namespace {

const char k_field_full[] = "Cannot insert character; field is already full. Use overstrike mode ";
const char k_block_full[] = "Cannot insert character; text block is already full. Use overstrike mode ";

// A NUL (a zero-filled record) counts as a blank everywhere.
bool blank(char c) { return c == ' ' || c == '\0'; }

int last_text(const char *r, int w) {
  for (int i = w - 1; i >= 0; i--)
    if (!blank(r[i])) return i;
  return -1;
}

bool line_blank(const char *r, int w) { return last_text(r, w) < 0; }

int find_break(const char *r, int w, int from) {
  for (int i = from < 0 ? 0 : from; i < w; i++)
    if (r[i] == TXT_BREAK) return i;
  return -1;
}

void fill_blank(char *p, int n) {
  if (n > 0) memset(p, ' ', (size_t)n);
}

// The last blank that stands before a line's last column, or -1: the word
// behind it is the one that leaves the line.
int last_blank_before_end(const char *r, int w) {
  for (int i = w - 2; i >= 0; i--)
    if (blank(r[i])) return i;
  return -1;
}

struct WORD {
  int start, end;  // inclusive
};

std::vector<WORD> words_of(const char *r, int w) {
  std::vector<WORD> v;
  for (int i = 0; i < w;) {
    if (blank(r[i])) {
      i++;
      continue;
    }
    int s = i;
    while (i < w && !blank(r[i])) i++;
    v.push_back({s, i - 1});
  }
  return v;
}

std::string text_of(const char *p, int n) {
  std::string s(p, (size_t)(n > 0 ? n : 0));
  for (char &c : s)
    if (c == '\0') c = ' ';
  return s;
}

void put_line(char *r, int w, const std::string &s) {
  int n = (int)s.size() < w ? (int)s.size() : w;
  memcpy(r, s.data(), (size_t)n);
  fill_blank(r + n, w - n);
}

// Draws n characters (NULs as blanks) at (row, col).
void draw(const char *p, int n, int row, int col, int attr) {
  char b[81];
  if (n > 80) n = 80;
  if (n <= 0) return;
  for (int i = 0; i < n; i++) b[i] = p[i] == '\0' ? ' ' : p[i];
  b[n] = '\0';
  scr_puts(b, row, col, attr);
}

// The next key or click in the caller's wait mode. The full message of the
// key before goes; the right button counts as ESC, both buttons as F3.
int edit_key(int mode, int *mr, int *mc, bool &full_shown) {
  int k = key_wait_event(mr, mc, mode);
  if (full_shown) {
    msg_show(nullptr);
    full_shown = false;
  }
  if (k == K_RIGHT_BUTTON) return K_ESC;
  if (k == K_BOTH_BUTTONS) return K_F3;
  return k;
}

void toggle_insert() {
  shared_blk.insert_mode = shared_blk.insert_mode ? 0 : 1;
  msg_show(shared_blk.insert_mode ? "Now in OVERSTRIKE mode" : "Now in INSERT mode");
}

int delete_range(const TXTBLK &b, int at, int n) {
  int w = b.width, nl = b.lines;
  int line = at / w, col = at % w;
  if (n > w - col) n = w - col;
  if (n <= 0) return TXT_LINE;
  char *r = b.buf + line * w;
  memmove(r + col, r + col + n, (size_t)(w - col - n));
  fill_blank(r + w - n, n);
  // A break at or after the cursor ends the paragraph here (the cursor never
  // stands behind a break, so any break of the line does).
  if (find_break(r, w, 0) >= 0) return TXT_LINE;

  int last = nl - 1;
  for (int i = line + 1; i < nl; i++)
    if (find_break(b.buf + i * w, w, 0) >= 0) {
      last = i;
      break;
    }
  bool had_text = !line_blank(b.buf + last * w, w);
  bool moved = false;
  bool reached_last = false;
  for (int i = line + 1; i <= last; i++) {
    char *above = b.buf + (i - 1) * w;
    char *ri = b.buf + i * w;
    int la = last_text(above, w);
    int room = w - (la + 1);
    int sep = la >= 0 ? 1 : 0;
    std::vector<WORD> ws = words_of(ri, w);
    int m = 0;
    while (m < (int)ws.size() && sep + ws[(size_t)m].end - ws[0].start + 1 <= room) m++;
    if (m == 0) break;
    moved = true;
    int len = ws[(size_t)m - 1].end - ws[0].start + 1;
    if (sep) above[la + 1] = ' ';
    memcpy(above + la + 1 + sep, ri + ws[0].start, (size_t)len);
    std::string rest;
    if (m < (int)ws.size()) rest = text_of(ri + ws[(size_t)m].start, w - ws[(size_t)m].start);
    put_line(ri, w, rest);
    if (i == last) reached_last = true;
  }
  if (moved && reached_last && had_text && last != nl - 1 && line_blank(b.buf + last * w, w)) {
    memmove(b.buf + last * w, b.buf + (last + 1) * w, (size_t)((nl - 1 - last) * w));
    fill_blank(b.buf + (nl - 1) * w, w);
  }
  return moved ? TXT_BLOCK : TXT_LINE;
}

}  // namespace

// ---- text-block operations -----------------------------------------------

int txt_insert(const TXTBLK &b, int *cursor, char c) {
  int w = b.width, nl = b.lines, size = w * nl;
  if (!b.buf || w < 1 || nl < 1 || !cursor || *cursor < 0 || *cursor >= size) return TXT_REFUSED;
  int cur = *cursor, line = cur / w, col = cur % w;
  char *r = b.buf + line * w;
  if (line == nl - 1) {
    if (col == w - 1) {
      if (!blank(r[col])) return TXT_REFUSED;
      r[col] = c;
      return TXT_LINE;
    }
    if (c == TXT_BREAK) return TXT_REFUSED;
  }
  std::vector<char> undo(b.buf, b.buf + size);

  char pushed = r[w - 1];
  memmove(r + col + 1, r + col, (size_t)(w - 1 - col));
  r[col] = c;
  if (blank(pushed) && c != TXT_BREAK && (col != w - 1 || c == ' ')) {
    *cursor = cur + 1;
    return TXT_LINE;
  }

  // The paragraph: up to the line holding the next break after the cursor,
  // else the block's last line; the cursor's line when the break itself was
  // pushed off.
  int last = nl - 1;
  if (pushed == TXT_BREAK || find_break(r, w, col + 1) >= 0) {
    last = line;
  } else {
    for (int i = line + 1; i < nl; i++)
      if (find_break(b.buf + i * w, w, 0) >= 0) {
        last = i;
        break;
      }
  }

  // The text that leaves the cursor's line.
  std::string text;
  int leave_from = w;
  if (c == TXT_BREAK) {
    int lt = last_text(r, w);
    leave_from = col + 1;
    if (lt > col) text = text_of(r + col + 1, lt - col);
    fill_blank(r + col + 1, w - col - 1);
  } else {
    int j = last_blank_before_end(r, w);
    if (j >= 0) {
      leave_from = j + 1;
      text = text_of(r + j + 1, w - 1 - j);
      fill_blank(r + j + 1, w - 1 - j);
    }
  }
  if (!blank(pushed)) text += pushed;

  // Each following line of the paragraph takes the text from above at its
  // start, giving up as many of its last words as it must.
  for (int i = line + 1; !text.empty(); i++) {
    if (i > last) {
      // A new line below the paragraph: only when the paragraph ends before
      // the block's last line and that line is blank.
      if (last == nl - 1 || !line_blank(b.buf + (nl - 1) * w, w)) {
        memcpy(b.buf, undo.data(), (size_t)size);
        return TXT_REFUSED;
      }
      int below = nl - 2 - last;  // lines that move down one
      if (below > 0)
        memmove(b.buf + (last + 2) * w, b.buf + (last + 1) * w, (size_t)(below * w));
      put_line(b.buf + (last + 1) * w, w, text);
      break;
    }
    char *ri = b.buf + i * w;
    std::vector<WORD> ws = words_of(ri, w);
    int nw = (int)ws.size();
    int need = (int)text.size() + 1;
    int keep = last_text(ri, w) + 1;
    int given = 0;
    while (w - keep < need && given < nw) {
      given++;
      keep = given == nw ? 0 : ws[(size_t)(nw - given)].start;
      while (keep > 0 && blank(ri[keep - 1])) keep--;
    }
    std::string gave;
    if (given > 0) {
      int s = ws[(size_t)(nw - given)].start;
      gave = text_of(ri + s, ws[(size_t)nw - 1].end - s + 1);
    }
    std::string now = text;
    if ((int)text.size() < w) now += ' ' + text_of(ri, keep);
    put_line(ri, w, now);
    text = gave;
  }

  if (c == TXT_BREAK) {
    *cursor = (line + 1) * w;
  } else {
    int target = col + 1;
    *cursor = target >= leave_from ? (line + 1) * w + (target - leave_from) : cur + 1;
  }
  if (*cursor >= size) *cursor = size - 1;
  return TXT_BLOCK;
}

int txt_overstrike(const TXTBLK &b, int *cursor, char c) {
  int w = b.width, nl = b.lines, size = w * nl;
  if (!b.buf || w < 1 || nl < 1 || !cursor || *cursor < 0 || *cursor >= size) return TXT_REFUSED;
  int cur = *cursor, line = cur / w, col = cur % w;
  char *r = b.buf + line * w;
  if (c != ' ' && col == w - 1 && line < nl - 1) {
    int j = last_blank_before_end(r, w);
    if (j >= 0) {
      int m = w - 2 - j;  // the word's characters before the last column
      char *next = r + w;
      memcpy(next, r + j + 1, (size_t)m);
      fill_blank(r + j + 1, w - 1 - j);
      next[m] = c;
      *cursor = (line + 1) * w + m + 1;
      return TXT_BLOCK;
    }
  }
  r[col] = c;
  if (cur < size - 1) *cursor = cur + 1;
  return TXT_LINE;
}

int txt_delete(const TXTBLK &b, int at) {
  if (!b.buf || b.width < 1 || b.lines < 1 || at < 0 || at >= b.width * b.lines) return TXT_REFUSED;
  return delete_range(b, at, 1);
}

int txt_delete_line(const TXTBLK &b, int line) {
  int w = b.width, nl = b.lines;
  if (!b.buf || w < 1 || line < 0 || line >= nl) return TXT_REFUSED;
  memmove(b.buf + line * w, b.buf + (line + 1) * w, (size_t)((nl - 1 - line) * w));
  fill_blank(b.buf + (nl - 1) * w, w);
  return TXT_BLOCK;
}

int txt_insert_line(const TXTBLK &b, int line) {
  int w = b.width, nl = b.lines;
  if (!b.buf || w < 1 || line < 0 || line >= nl) return TXT_REFUSED;
  if (!line_blank(b.buf + (nl - 1) * w, w)) return TXT_REFUSED;
  memmove(b.buf + (line + 1) * w, b.buf + line * w, (size_t)((nl - 1 - line) * w));
  fill_blank(b.buf + line * w, w);
  return TXT_BLOCK;
}

// ---- the line editor ---------------------------------------------------

int fld_edit(char *buf, int width, int attr, int row, int col, int cursor, int mode) {
  if (!buf || width < 1) return K_TAB;
  if (width > 80) width = 80;
  int dattr = attr & 0x0F;
  scr_set_attr(dattr);
  int cur = cursor < 0 ? 0 : (cursor >= width ? width - 1 : cursor);
  bool full_shown = false;
  int k = 0;
  for (;;) {
    scr_set_cursor(row, col + cur);
    int mr = 0, mc = 0;
    k = edit_key(mode, &mr, &mc, full_shown);
    bool f1 = key_f1_flag != 0;

    if (k >= 32 && k <= 254) {
      if (shared_blk.insert_mode == 0) {
        if (last_text(buf, width) == width - 1) {
          msg_show(k_field_full);
          scr_beep();
          full_shown = true;
          continue;
        }
        memmove(buf + cur + 1, buf + cur, (size_t)(width - 1 - cur));
        buf[cur] = (char)k;
        draw(buf + cur, width - cur, row, col + cur, dattr);
      } else {
        buf[cur] = (char)k;
        draw(buf + cur, 1, row, col + cur, dattr);
      }
      if (cur == width - 1) {
        if (attr & FLD_AUTOTAB) {
          k = K_TAB;
          break;
        }
      } else {
        cur++;
      }
      continue;
    }
    switch (k) {
      case K_BS:
        if (f1) {
          memmove(buf, buf + cur, (size_t)(width - cur));
          fill_blank(buf + width - cur, cur);
          cur = 0;
          draw(buf, width, row, col, dattr);
        } else if (cur == 0) {
          scr_beep();
        } else {
          memmove(buf + cur - 1, buf + cur, (size_t)(width - cur));
          buf[width - 1] = ' ';
          cur--;
          draw(buf + cur, width - cur, row, col + cur, dattr);
        }
        continue;
      case K_DEL:
        if (f1) break;
        memmove(buf + cur, buf + cur + 1, (size_t)(width - cur - 1));
        buf[width - 1] = ' ';
        draw(buf + cur, width - cur, row, col + cur, dattr);
        continue;
      case K_HOME:
        if (f1) break;
        cur = 0;
        continue;
      case K_LEFT:
        if (f1) {
          int p = cur - 1;
          while (p > 0 && !(!blank(buf[p]) && (unsigned char)buf[p] != 255 && blank(buf[p - 1]))) p--;
          cur = p < 0 ? 0 : p;
        } else if (cur == 0) {
          scr_beep();
        } else {
          cur--;
        }
        continue;
      case K_RIGHT:
        if (f1) {
          int p = cur + 1;
          while (p < width && !(!blank(buf[p]) && (unsigned char)buf[p] != 255 && blank(buf[p - 1]))) p++;
          if (p < width) cur = p;
          else scr_beep();
        } else if (cur == width - 1) {
          scr_beep();
        } else {
          cur++;
        }
        continue;
      case K_END:
        if (f1) {
          fill_blank(buf + cur, width - cur);
          draw(buf + cur, width - cur, row, col + cur, dattr);
        } else {
          int lt = last_text(buf, width);
          cur = lt + 1 < width ? lt + 1 : width - 1;
        }
        continue;
      case K_INS:
        if (f1) break;
        toggle_insert();
        continue;
      case K_LEFT_BUTTON:
        if (!(mode & 1)) continue;
        edit_target_row = mr;
        edit_target_col = mc;
        break;
      case K_TAB:
      case 10:
      case K_ENTER:
      case K_ESC:
      case K_SHIFT_TAB:
      case K_F2:
      case K_F3:
      case K_F4:
      case K_UP:
      case K_DOWN:
        break;
      default:
        if (k > 255) break;
        scr_beep();
        continue;
    }
    break;
  }
  edit_last_col = col + cur;
  return k;
}

// ---- the text-block editor ---------------------------------------------

void txt_show(const char *buf, int row, int col, int first, int lines, int width, int attr) {
  if (!buf || width < 1 || lines < 1 || first < 0) return;
  int dattr = attr & (0x0F & ~SA_BLINK);
  bool empty = buf[0] == '\0';
  int line = first / width, c0 = first % width;
  for (int i = 0; i < lines; i++) {
    int from = i == 0 ? c0 : 0;
    const char *p = buf + (line + i) * width + from;
    int n = width - from;
    if (empty) {
      char b[81];
      int m = n > 80 ? 80 : n;
      memset(b, ' ', (size_t)m);
      b[m] = '\0';
      scr_puts(b, row + i, col + from, dattr);
    } else {
      draw(p, n, row + i, col + from, dattr);
    }
  }
}

namespace {

// A key that ends the block's editing (txt_key).
constexpr int TXT_DONE = -2;

// A text block on the screen while it is edited: lines top.. top + shown - 1
// are shown from (row, col).
struct TXTVIEW {
  TXTBLK b;
  int total, shown, top, row, col, dattr;
  bool full_shown = false;  // the full message is up until the next key
  void draw_line(int l) const {
    if (l >= top && l < top + shown) draw(b.buf + l * b.width, b.width, row + l - top, col, dattr);
  }
  void draw_all() const {
    for (int l = top; l < top + shown; l++) draw_line(l);
  }
  void refuse() {
    msg_show(k_block_full);
    scr_beep();
    full_shown = true;
  }
  // The cursor's line brought into view.
  void follow(int line) {
    if (line < top) {
      top = line;
      draw_all();
    } else if (line >= top + shown) {
      top = line - shown + 1;
      draw_all();
    }
  }
};

// A character or Enter typed at the cursor, in insert or overstrike mode.
void txt_type(TXTVIEW &v, int &cur, int k) {
  int before = cur, r;
  if (k != K_ENTER && shared_blk.insert_mode != 0)
    r = txt_overstrike(v.b, &cur, (char)k);
  else
    r = txt_insert(v.b, &cur, k == K_ENTER ? (char)TXT_BREAK : (char)k);
  if (r == TXT_REFUSED) v.refuse();
  else if (r == TXT_LINE) v.draw_line(before / v.b.width);
  else v.draw_all();
}

// Backspace: the character before the cursor (at a line's start the last
// of the line above); F1+Backspace: the line up to the cursor.
int txt_backspace(TXTVIEW &v, int &cur, bool f1) {
  const int w = v.b.width, line = cur / w, c = cur % w;
  if (f1) {
    int r = delete_range(v.b, line * w, c);
    cur = line * w;
    return r;
  }
  if (cur == 0) {
    scr_beep();
    return -1;
  }
  if (c == 0) {
    int pb = find_break(v.b.buf + (line - 1) * w, w, 0);
    cur = (line - 1) * w + (pb >= 0 ? pb : w - 1);
  } else {
    cur--;
  }
  return txt_delete(v.b, cur);
}

// F1+Left and F1+Right: the start of the word before or after the cursor,
// within its line.
void txt_word(const TXTVIEW &v, int &cur, int step) {
  const char *buf = v.b.buf;
  const int w = v.b.width;
  int p = cur + step;
  while (p > 0 && p < v.total && p % w != 0 && !(!blank(buf[p]) && blank(buf[p - 1]))) p += step;
  if (p < 0 || p >= v.total) scr_beep();
  else cur = p;
}

// The work of key k on the block: TXT_LINE or TXT_BLOCK when the text
// changed, -1 when only the cursor moved (or nothing happened), TXT_DONE
// when the key ends the editing.
int txt_key(TXTVIEW &v, int &cur, int k, bool f1, int mode, int mr, int mc) {
  const int w = v.b.width, nl = v.b.lines;
  const int line = cur / w, c = cur % w;
  switch (k) {
    case K_BS:
      return txt_backspace(v, cur, f1);
    case K_DEL:
      if (!f1) return txt_delete(v.b, cur);
      cur = line * w;
      return txt_delete_line(v.b, line);
    case K_INS:
      if (!f1) {
        toggle_insert();
        return -1;
      }
      if (txt_insert_line(v.b, line) != TXT_REFUSED) return TXT_BLOCK;
      v.refuse();
      return -1;
    case K_HOME:
      if (f1) return TXT_DONE;
      cur = line * w;
      return -1;
    case K_LEFT:
      if (f1) txt_word(v, cur, -1);
      else if (cur == 0) scr_beep();
      else cur--;
      return -1;
    case K_RIGHT:
      if (f1) txt_word(v, cur, +1);
      else if (cur == v.total - 1) scr_beep();
      else cur++;
      return -1;
    case K_END:
      if (f1) {
        fill_blank(v.b.buf + cur, w - c);
        return TXT_LINE;
      } else {
        int lt = last_text(v.b.buf + line * w, w);
        cur = line * w + (lt + 1 < w ? lt + 1 : w - 1);
      }
      return -1;
    case K_UP:
      if (line == 0 || f1) return TXT_DONE;
      cur -= w;
      return -1;
    case K_DOWN:
      if (line == nl - 1 || f1) return TXT_DONE;
      cur += w;
      return -1;
    case K_PGUP:
      if (!f1) return TXT_DONE;
      cur = (line - (v.shown - 1) < 0 ? 0 : line - (v.shown - 1)) * w + c;
      return -1;
    case K_PGDN:
      if (!f1) return TXT_DONE;
      cur = (line + v.shown - 1 > nl - 1 ? nl - 1 : line + v.shown - 1) * w + c;
      return -1;
    case K_LEFT_BUTTON:
      if (!(mode & 1)) return -1;
      edit_target_row = mr;
      edit_target_col = mc;
      return TXT_DONE;
    case K_TAB:
    case 10:
    case K_ESC:
    case K_SHIFT_TAB:
    case K_F2:
      return TXT_DONE;
    default:
      if (k > 255) return TXT_DONE;
      scr_beep();
      return -1;
  }
}

}  // namespace

int txt_edit(char *buf, int size, int attr, int row, int col, int width, int shown, int *cursor,
             int start, int mode) {
  if (!buf || width < 1 || size < width || shown < 1) return K_TAB;
  int nl = size / width, total = nl * width;
  if (shown > nl) shown = nl;
  int cur = (cursor ? *cursor : 0) + start;
  if (cur < 0) cur = 0;
  if (cur >= total) cur = total - 1;
  int top = cur / width < shown ? 0 : cur / width - shown + 1;
  TXTVIEW v{TXTBLK{buf, width, nl}, total, shown, top, row, col, attr & (0x0F & ~SA_BLINK)};
  v.draw_all();
  int k = 0;
  for (;;) {
    // The cursor stays on or before a break of its line.
    int line = cur / width;
    int br = find_break(buf + line * width, width, 0);
    if (br >= 0 && cur % width > br) cur = line * width + br;
    v.follow(line);
    scr_set_cursor(row + line - v.top, col + cur % width);
    int mr = 0, mc = 0;
    k = edit_key(mode, &mr, &mc, v.full_shown);
    bool f1 = key_f1_flag != 0;
    if ((k >= 32 && k <= 254) || k == K_ENTER) {
      txt_type(v, cur, k);
      continue;
    }
    const int r = txt_key(v, cur, k, f1, mode, mr, mc);
    if (r == TXT_DONE) break;
    // A change on one line is on the cursor's line as it stands now: a
    // Backspace at a line's start deletes on the line above.
    if (r == TXT_LINE) v.draw_line(cur / width);
    else if (r == TXT_BLOCK) v.draw_all();
  }
  edit_last_row = row + cur / width - v.top;
  edit_last_col = col + cur % width;
  if (cursor) *cursor = cur;
  return k;
}
