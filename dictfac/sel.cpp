// Entity selection lists: the pages of stored entities, their drawing and
// the keys on a page (the layout is in dictfac/sel.h).
#include "dictfac/sel.h"

#include <algorithm>
#include <cstring>

#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dict/rlist.h"
#include "dict/title.h"
#include "dictfac/fac.h"
#include "keyfile/kf.h"
#include "platform/status.h"
#include "reports/sumcols.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/scr.h"
#include "ui/util.h"

// Lets the user pick an entity from those whose names begin with the pattern's text before its
// first "*". sel_entity_list drives the work: it fills a page from the type's cursor, draws it and
// passes it to sel_choose, whose answer turns the page or ends the list. The cursor is read
// forwards here, so each finished page is kept in a record list and paging back reads from there.
// The choice is left blank-padded in sel_result, which sel_choose leaves alone on ESC.
char sel_result[33];

namespace {

constexpr int TYPE_RELLIST = 36;
constexpr int TYPE_SELECTOR = 37;
constexpr int TYPE_ENTTYPE = 62;

const char no_page_up[] = "You cannot page up from the first page";

char *line_at(char *lines, int i) { return lines + i * SEL_LINE; }
const char *line_at(const char *lines, int i) { return lines + i * SEL_LINE; }

// A line showing `text` in the name column (the whole-pattern line).
void set_text_line(char *line, const char *text) {
  std::memset(line, ' ', SEL_LINE - 1);
  const size_t n = strnlen(text, ENT_NAME_LEN);
  std::memcpy(line + SEL_NAME_COL, text, n);
  line[SEL_LINE - 1] = 0;
}

// Draws line i of a page with the dot leader between the name and column 38.
void draw_line(const char *lines, int i, int flags) {
  // The dots go into a copy, because the name is later picked out of the page's own line.
  char text[SEL_LINE];
  std::memcpy(text, line_at(lines, i), SEL_LINE - 1);
  text[SEL_LINE - 1] = 0;
  string_blank_ctrl(text, SEL_LINE - 1);
  int end = SEL_COL1 - 2;
  while (end >= 0 && text[end] == ' ') end--;
  for (int c = end + 1; c <= SEL_COL1 - 1; c++)
    if ((c & 1) || (i & 1)) text[c] = '.';
  scr_puts(text, SEL_ROW + i, SEL_COL, flags);
}

// The pattern as 32 characters, a leading blank (or nothing) made "*".
void normal_pattern(const char *in, char *out) {
  std::memset(out, ' ', ENT_NAME_LEN);
  out[ENT_NAME_LEN] = 0;
  if (in) std::memcpy(out, in, strnlen(in, ENT_NAME_LEN));
  // Whatever follows a leading blank is dropped too: " ABC" becomes "*". The cast keeps characters
  // above 127 from counting as negative, and so as blanks.
  if (static_cast<unsigned char>(out[0]) <= ' ') {
    std::memset(out, ' ', ENT_NAME_LEN);
    out[0] = '*';
  }
}

// Length of the text to match: 6 for "CUST-1*", 0 for "*", which matches every name, and the full
// 32 without a star, trailing blanks included. Text behind the first star plays no part.
int prefix_of(const char *pattern) {
  const void *star = std::memchr(pattern, '*', ENT_NAME_LEN);
  return star ? static_cast<int>(static_cast<const char *>(star) - pattern) : ENT_NAME_LEN;
}

void set_result(const char *text) {
  std::memset(sel_result, ' ', ENT_NAME_LEN);
  sel_result[ENT_NAME_LEN] = 0;
  std::memcpy(sel_result, text, strnlen(text, ENT_NAME_LEN));
}

}  // namespace

void sel_set_marker(char *line, bool down) {
  set_text_line(line, down ? ".............  +  ." : ".............  -  .");
}

void sel_clear() { std::memset(sel_result, 0, sizeof sel_result); }

int sel_pick_one(char *name, TYPEDESC *type) {
  if (!std::memchr(name, '*', strnlen(name, ENT_NAME_LEN))) {
    set_result(name);
    return ST_OK;
  }
  const int st = sel_entity_list(name, type, SEL_PICK);
  // Copies 32 characters without a NUL, so the caller's buffer must hold that many. On ESC or an
  // error the name stays as it was.
  if (st == ST_OK) std::memcpy(name, sel_result, ENT_NAME_LEN);
  return st;
}

// ---- stored entities -----------------------------------------------------------

void sel_format_line(TYPEDESC *type, int index, char *lines, const SUMCOLS *cols) {
  char *line = line_at(lines, index);
  std::memset(line, ' ', SEL_LINE - 1);
  line[SEL_LINE - 1] = 0;
  const unsigned char *rec = type->recbuf ? type->recbuf : RECBUF;
  std::memcpy(line + SEL_NAME_COL, rec + ENT_CODE_LEN, ENT_NAME_LEN);
  if (cols) {
    const int off = ENT_DATA_OFF + cols->off1;
    // The width is held to the 38 columns of the line and to the bytes left in the record buffer
    // behind the field. The inner max keeps the upper bound from falling below 0, which std::clamp
    // requires.
    const int width = std::clamp(std::min(static_cast<int>(cols->width1), int{SEL_COL1_WIDTH}), 0,
                                 std::max(RECBUF_LEN - off, 0));
    std::memcpy(line + SEL_COL1, rec + off, static_cast<size_t>(width));
  }
  string_blank_ctrl(line, SEL_LINE - 1);
}

int sel_fill_page(const char *pattern, TYPEDESC *type, int prefix, int first, int *count,
                  char *lines, int mode) {
  const SUMCOLS *cols = rpt_summary_columns(type);
  unsigned char *rec = type->recbuf ? type->recbuf : RECBUF;
  // Just the first page positions the cursor. Later pages go on from where it stands, so they must
  // be filled in order with no other read on this cursor in between.
  bool first_read = first != 0;
  while (*count < SEL_PAGE) {
    int st;
    if (first_read) {
      first_read = false;
      st = dict_read_ge(type->cursor, rec, RECBUF_LEN, pattern, prefix, 0);
      if (st == ST_NOTFOUND) {
        msg_show(msg_ref(23));
        return ST_END;
      }
      if (st == ST_OK || st == KF_ERR_CUT) {
        // The whole-pattern line takes one of the 18 places, so a full first page then holds 17
        // entities.
        if (mode == SEL_PICK_OR_ALL) set_text_line(line_at(lines, (*count)++), msg_text(msg_ref(2)));
      }
    } else {
      st = dict_read_next(type->cursor, rec, RECBUF_LEN, 0);
    }
    // A cut record will do here: the list needs the name at its start and a column limited to the
    // buffer.
    if (st == KF_ERR_CUT) st = ST_OK;
    // Relies on names arriving in key order: the first one that differs within the prefix ends the
    // matches.
    if (st == ST_OK && std::memcmp(rec + ENT_CODE_LEN, pattern, static_cast<size_t>(prefix)) != 0)
      st = ST_END;
    if (st == ST_END) return ST_END;
    if (st != ST_OK) {
      // A keyed-file status is reported here; 26 must not pass as ESC.
      msg_report_status(st);
      return ST_FAIL;
    }
    sel_format_line(type, (*count)++, lines, cols);
  }
  return ST_OK;
}

// ---- drawing and keys ----------------------------------------------------------

void sel_show_header(TYPEDESC *type, int first, int count, const char *lines) {
  if (first) {
    // The list takes the whole screen: the menus are drawn again after the
    // action (a Delete of a pattern leaves no form to say so).
    scr_clear_eos(1, 1);
    fac.redraw = false;
    ent_show_title(nullptr, type);
    char blanks[81];
    std::memset(blanks, ' ', 80);
    blanks[80] = 0;
    scr_puts(blanks, 4, 1, SA_HIGH);
    scr_puts(blanks, 5, 1, SA_HIGH);
    scr_puts(" Entity name ", 4, 4, SA_HIGH);
    const SUMCOLS *cols = rpt_summary_columns(type);
    if (cols->label1[0]) scr_puts(cols->label1, 4, 41, SA_HIGH);
  } else {
    // Later pages clear from row 6 down, which keeps the title and column heads of the first page.
    scr_clear_eos(SEL_ROW, 1);
  }
  for (int i = 0; i < count; i++) draw_line(lines, i, SA_HIGH);
}

int sel_get_key(int *row, int *col) {
  const int k = key_wait_event(row, col, 1);
  if (k == K_RIGHT_BUTTON) return K_ESC;
  if (k == K_BOTH_BUTTONS) return SEL_ACCEPT;
  return k;
}

int sel_keys(int count, int *line) {
  for (;;) {
    int row = 0, col = 0;
    const int k = sel_get_key(&row, &col);
    if (k != K_LEFT_BUTTON) return k;
    // A click on a line picks it; elsewhere it is passed over.
    const int i = row - SEL_ROW;
    if (i >= 0 && i < count && col >= SEL_COL && col < SEL_COL + SEL_LINE - 1) {
      *line = i;
      return SEL_ACCEPT;
    }
  }
}

int sel_choose(const char *pattern, int count, const char *lines, int mode, int first, int last) {
  // Unless this is the last page the cursor starts on the "+" marker, so Enter alone pages on.
  int cur = last ? 0 : count - 1;
  draw_line(lines, cur, SA_NORMAL);
  for (;;) {
    int to = cur;
    const int k = sel_keys(count, &to);
    if (k == K_ESC) return ST_ESC;
    if (msg_current) msg_show(nullptr);
    // A click has moved the line: the cursor is redrawn there before SEL_ACCEPT picks it below.
    if (to != cur) {
      draw_line(lines, cur, SA_HIGH);
      cur = to;
      draw_line(lines, cur, SA_NORMAL);
    }
    switch (k) {
      case K_TAB:
      case ' ':
      case K_DOWN:
        to = cur + 1 < count ? cur + 1 : 0;
        break;
      case K_UP:
      case K_LEFT:
      case K_SHIFT_TAB:
        to = cur > 0 ? cur - 1 : count - 1;
        break;
      case '+':
      case K_PGDN:
        if (!last) return K_PGDN;
        msg_show(msg_ref(22));
        break;
      case '-':
      case K_PGUP:
        if (!first) return K_PGUP;
        msg_show(no_page_up);
        break;
      case K_ENTER:
      case SEL_ACCEPT:
        // Accepting a marker line turns the page. These tests must precede set_result, or the
        // marker's dots would be returned as a name.
        if (!last && cur == count - 1) return K_PGDN;
        if (!first && cur == 0) return K_PGUP;
        if (mode == SEL_PICK_OR_ALL && first && cur == 0) set_result(pattern);
        else set_result(line_at(lines, cur) + SEL_NAME_COL);
        return ST_OK;
      default:
        msg_show(msg_ref(15));
        break;
    }
    if (to != cur) {
      draw_line(lines, cur, SA_HIGH);
      cur = to;
      draw_line(lines, cur, SA_NORMAL);
    }
  }
}

// ---- the list ---------------------------------------------------------------------

int sel_entity_list(const char *pattern_in, TYPEDESC *type, int mode) {
  if (!type) return ST_FAIL;
  char pattern[ENT_NAME_LEN + 1];
  normal_pattern(pattern_in, pattern);
  const int prefix = prefix_of(pattern);

  char *lines = nullptr;
  if (mem_alloc(&lines, SEL_PAGE * SEL_LINE, "QND", 13) != ST_OK) return ST_FAIL;
  int pages = -1;
  if (rlist_create_alloc(SEL_LINE, 2 * SEL_PAGE * SEL_LINE, &pages) != ST_OK) {
    mem_free(&lines);
    return ST_FAIL;
  }
  dict_type_attach_cursor(type);
  scr_menu_hook();

  int built = 0;      // pages kept in the page list
  int last = 0;       // the last page, 0 while not known
  int status = ST_OK;
  const int n = type->number;
  if (mode != SEL_PICK_STORED && (n == TYPE_ENTTYPE || n == TYPE_RELLIST || n == TYPE_SELECTOR)) {
    status = sel_type_list(pattern, type, prefix, pages, &built);
    // The type lists arrive complete, so no page counts as fresh and the cursor is not read for
    // them.
    last = built;
  }
  char carry[SEL_LINE];
  // The displaced line waits here until the next new page is built, even if the user pages back
  // first.
  bool have_carry = false;
  for (int page = 1; status == ST_OK;) {
    int count = 0;
    const bool fresh = page > built;
    if (fresh) {
      // With 25 matches in a mode without the pattern line, page 1 reads 18, shows 17 and carries
      // the 18th. Page 2 then holds the "-" marker, the 18th and the remaining 7, 9 lines in all.
      if (page > 1) {
        sel_set_marker(line_at(lines, count++), false);
        if (have_carry) std::memcpy(line_at(lines, count++), carry, SEL_LINE);
        have_carry = false;
      }
      const int st = sel_fill_page(pattern, type, prefix, page == 1, &count, lines, mode);
      if (st != ST_OK && st != ST_END) {
        status = st;
        break;
      }
      // Possible on page 1 alone, as later pages already hold their marker.
      if (count == 0) {
        status = st;
        break;
      }
      if (st == ST_OK) {
        // Full: the last line gives its place to the marker.
        std::memcpy(carry, line_at(lines, SEL_PAGE - 1), SEL_LINE);
        have_carry = true;
        sel_set_marker(line_at(lines, SEL_PAGE - 1), true);
      } else {
        last = page;
      }
    } else {
      int32_t total = 0;
      rlist_count(pages, &total);
      const int32_t from = static_cast<int32_t>(SEL_PAGE) * (page - 1);
      // The last page may be short: with 27 lines kept, page 2 starts at index 18 and has 9.
      count = static_cast<int>(std::min<int32_t>(SEL_PAGE, total - from));
      for (int i = 0; i < count && status == ST_OK; i++)
        status = rlist_get(pages, from + i, line_at(lines, i));
      if (status != ST_OK) break;
    }
    sel_show_header(type, page == 1, count, lines);
    const int k = sel_choose(pattern, count, lines, mode, page == 1, page == last);
    // A new page is stored before the key is acted on, so that every page before the current one
    // can be fetched again. A failed store overrides the user's choice.
    if (fresh) {
      for (int i = 0; i < count && status == ST_OK; i++)
        status = rlist_put(pages, static_cast<int32_t>(SEL_PAGE) * (page - 1) + i, line_at(lines, i));
      built = page;
      if (status != ST_OK) break;
    }
    if (k == ST_OK || k == ST_ESC) {
      status = k;
      break;
    }
    // sel_choose returns no page-up from the first page and no page-down from the last, which
    // keeps the number in range.
    page += k == K_PGDN ? 1 : -1;
  }
  mem_free(&lines);
  rlist_free(pages);
  return status;
}
