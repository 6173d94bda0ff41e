// The records sub-facility: the records of the open user data file added,
// changed, deleted, copied, renamed, shown, listed and printed through the
// Data File's screen.
//
// A record's key is its first key-size characters. Keys typed come from a
// 32-character box and picked keys from the 64-character list; either is
// blank-padded to the key size. A lookup searches the index with the key's
// first characters (at most the index's 34): the first record whose key
// begins with them.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "keyfile/kf.h"
#include "platform/status.h"
#include "reports/format.h"
#include "sdfac/sdf.h"
#include "ui/fedit.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/prompt.h"
#include "ui/scr.h"

namespace {

const char k_not_found[] = "Could not find record(s) - check type case";
const char k_key_exists[] = "A record by that name exists - choose another name or use Modify action";
const char k_done[] = "Action completed";
const char k_ask_delete[] = "Enter 'y' to delete, any other key to cancel";
const char k_cancelled[] = "Action cancelled";
const char k_any_key[] = "Type any key when ready to proceed";
const char k_view_more[] = "Press any key to view more or [ESCAPE] to return to menu";
const char k_no_more[] = "No more names";
const char k_no_help[] = "No help available";
const char k_unknown[] = "This is not a known command";
const char k_more_row[] = " === MORE ===  ";

enum : int {
  LIST_PAGE = 18,
  LIST_ROW = 6,
  LIST_COL = 4,
  BOX_LEN = 32,
  DONE_NOT_FOUND = 0,
  DONE_CANCELLED = 2,
};

// Set by an action that drew over the records menu.
bool screen_used = false;

int keysize() { return sdf.keysize; }
int reclen() { return sdf.reclen; }
// Characters of a key the index search takes.
int search_len() { return keysize() < SDF_INDEX_LEN ? keysize() : static_cast<int>(SDF_INDEX_LEN); }

// A key of at most `width` characters (a NUL ends it sooner) made key-size
// characters long, blank-padded.
void make_key(char *to, const char *from, int width) {
  int n = 0;
  while (n < width && n < keysize() && from[n]) {
    to[n] = from[n];
    n++;
  }
  std::memset(to + n, ' ', static_cast<size_t>(keysize() - n));
  to[keysize()] = 0;
}

int failed(int first, int status) {
  msg_system_error("SDE", first, status);
  key_wait();
  return ST_FAIL;
}

// 1 found (the file positioned on it), 101 not found, or a keyed-file
// error.
int find_key(const void *key) {
  const int st = kf_seek_key(sdf.records, key, search_len(), 0, 48);
  return st == ST_END ? ST_NOTFOUND : st;
}

int read_key(const void *key) {
  const int st = kf_read_key(sdf.records, sdf.rec, reclen(), key, search_len(), 0, 48);
  return st == ST_END ? ST_NOTFOUND : st;
}

int shown(const char *message, int result) {
  msg_show(message);
  return result;
}

// The record of the key into the buffer: 1; 0 after the not-found
// message; or -2 after system error SDE `category`.
int read_record(const char *key, int category) {
  const int st = read_key(key);
  if (st == ST_NOTFOUND) return shown(k_not_found, DONE_NOT_FOUND);
  return st == ST_OK ? ST_OK : failed(category, st);
}

// The bytes behind a record shorter than the index key count in its index
// key: they are zero in every record written.
void zero_tail() {
  if (reclen() < SDF_INDEX_LEN) std::memset(sdf.rec + reclen(), 0, static_cast<size_t>(SDF_INDEX_LEN - reclen()));
}

// Every page shown from its regions' first lines; with `init` every page's
// defaults are filled again.
void fresh_pages(bool init) {
  for (FORMDEF *p = sdf.form; p; p = p->next) {
    for (int r = 0; r < p->hdr.nregions; r++) p->toplines[r] = 0;
    if (init) p->datainit = 0;
  }
}

// The record edited through the screen: 316 accepted, 26 ESC, or -2.
int edit_record() {
  screen_used = true;
  scr_clear_eos(1, 1);
  form_show(sdf.form, sdf.rec, FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT);
  for (;;) {
    const int k = form_edit(sdf.form, sdf.rec, FEDIT_STORED);
    if (k == K_ESC || k == K_F3) return k;
    if (k < 0) return ST_FAIL;
    // The screen has no zoom and no page before the first: editing goes on.
  }
}

// The key of the record in the buffer, once edited: refused when another
// record has its first key-size characters (`own`: the record's key before
// the edit, which it may keep).
bool key_taken(const char *own) {
  if (own && std::memcmp(sdf.rec, own, static_cast<size_t>(keysize())) == 0) return false;
  if (find_key(sdf.rec) != ST_OK) return false;
  msg_show(k_key_exists);
  return true;
}

int rec_add(const char *key) {
  int st = find_key(key);
  if (st == ST_OK) return shown(k_key_exists, DONE_NOT_FOUND);
  if (st != ST_NOTFOUND) return failed(2, st);
  std::memset(sdf.rec, 0, static_cast<size_t>(reclen()));
  fresh_pages(true);
  form_init_data(sdf.form, sdf.rec, FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
  std::memcpy(sdf.rec, key, static_cast<size_t>(keysize()));
  st = edit_record();
  if (st != K_F3) return st;
  if (key_taken(nullptr)) return DONE_NOT_FOUND;
  zero_tail();
  st = kf_add(sdf.records, sdf.rec, reclen());
  return st == ST_OK ? ST_OK : failed(2, st);
}

int rec_delete(const char *key) {
  msg_show(k_ask_delete);
  const int k = key_wait();
  if (k != 'y' && k != 'Y') return shown(k_cancelled, DONE_CANCELLED);
  int st = find_key(key);
  if (st == ST_NOTFOUND) return shown(k_not_found, DONE_NOT_FOUND);
  if (st == ST_OK) st = kf_delete(sdf.records, 0);
  return st == ST_OK ? shown(k_done, ST_OK) : failed(3, st);
}

int rec_modify(const char *key) {
  int st = read_record(key, 4);
  if (st != ST_OK) return st;
  char own[SDF_REC_MAX + 1];
  std::memcpy(own, sdf.rec, static_cast<size_t>(keysize()));
  fresh_pages(false);
  st = edit_record();
  if (st != K_F3) return st;
  if (key_taken(own)) return DONE_NOT_FOUND;
  // The look-up of the new key moved the file: back to the record.
  st = find_key(own);
  if (st == ST_OK) {
    zero_tail();
    st = kf_rewrite(sdf.records, sdf.rec, reclen(), 0);
  }
  return st == ST_OK ? ST_OK : failed(4, st);
}

int rec_inspect(const char *key) {
  const int st = read_record(key, 4);
  if (st != ST_OK) return st;
  screen_used = true;
  fresh_pages(false);
  unsigned char *data = sdf.rec;
  for (FORMDEF *p = sdf.form; p; data += p->pagelen, p = p->next) {
    if (p != sdf.form) key_wait();
    scr_clear_eos(1, 1);
    form_show(p, data, FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT);
  }
  msg_show(k_any_key);
  key_wait();
  msg_show(nullptr);
  return ST_OK;
}

// Copy, and with `rename` Rename: the record of `key` added under `key2`
// (and then the old one deleted).
int rec_copy(const char *key, const char *key2, bool rename) {
  const int category = rename ? 6 : 5;
  int st = read_record(key, category);
  if (st != ST_OK) return st;
  std::memcpy(sdf.rec, key2, static_cast<size_t>(keysize()));
  st = find_key(sdf.rec);
  if (st == ST_OK) return shown(k_key_exists, DONE_NOT_FOUND);
  if (st != ST_NOTFOUND) return failed(category, st);
  zero_tail();
  st = kf_add(sdf.records, sdf.rec, reclen());
  if (st == KF_ERR_DUPKEY) return shown(k_key_exists, DONE_NOT_FOUND);
  if (st != ST_OK) return failed(category, st);
  if (rename) {
    st = find_key(key);
    if (st == ST_OK) st = kf_delete(sdf.records, 0);
    if (st != ST_OK) return failed(7, st);
  }
  return shown(k_done, ST_OK);
}

// A pattern from the box: a blank first character reads as "*"; the
// prefix is what comes before the first "*", at most key-size characters.
// The pattern is made key-size characters long; *wild tells whether it
// holds a "*".
int pattern_prefix(const char *typed, char *pattern, bool *wild) {
  char box[BOX_LEN + 1];
  std::memcpy(box, typed, BOX_LEN);
  box[BOX_LEN] = 0;
  if (box[0] == ' ') box[0] = '*';
  const char *star = static_cast<const char *>(std::memchr(box, '*', BOX_LEN));
  *wild = star != nullptr;
  make_key(pattern, box, BOX_LEN);
  int i = star ? static_cast<int>(star - box) : BOX_LEN;
  return i < keysize() ? i : keysize();
}

// The first record of the pattern, searched by its first `search`
// characters: with `ge` the first at or after them (the file's first for
// none), else the first whose key begins with them; 101 when its first
// `match` characters are not the pattern's.
int first_record(const char *pattern, int search, int match, bool ge) {
  const unsigned char zero = 0;
  const int n = search < SDF_INDEX_LEN ? search : static_cast<int>(SDF_INDEX_LEN);
  const int st = n == 0 ? kf_read_key(sdf.records, sdf.rec, reclen(), &zero, 1, 0, 52)
                        : kf_read_key(sdf.records, sdf.rec, reclen(), pattern, n, 0, ge ? 52 : 48);
  if (st == ST_OK && std::memcmp(sdf.rec, pattern, static_cast<size_t>(match)) != 0) return ST_NOTFOUND;
  return st == ST_END ? ST_NOTFOUND : st;
}

int next_record(const char *pattern, int prefix) {
  const int st = kf_read_next(sdf.records, sdf.rec, reclen(), 48);
  if (st == ST_OK && std::memcmp(sdf.rec, pattern, static_cast<size_t>(prefix)) != 0) return ST_END;
  return st;
}

int rec_output(const char *typed) {
  char pattern[SDF_REC_MAX + 1];
  bool wild = false;
  const int prefix = pattern_prefix(typed, pattern, &wild);
  int st = first_record(pattern, prefix, prefix, false);
  if (st == ST_NOTFOUND) return shown(k_not_found, DONE_NOT_FOUND);
  if (st != ST_OK) return msg_report_failure(st);
  RPTDEST dest;
  st = rpt_dest_open(&dest, 80);
  screen_used = true;
  if (st != ST_OK) {
    if (st == ST_ESC) msg_show(nullptr);
    return st;
  }
  const uint16_t fill = scr.fill;
  const bool on_screen = dest.screen;
  if (on_screen) {
    scr.fill = SCR_FILL_BLANK;
    scr_clear_eos(1, 1);
    scr_set_cursor(1, 1);
  } else {
    rpt_puts(&dest, "\n\n\n\n\n");
  }
  while (st == ST_OK && !dest.error) {
    sdf_print_record(sdf.form, sdf.rec, &dest, FPRINT_BLOCKS | 3);
    // Every record starts a new page.
    rpt_write(&dest, "\f", 1);
    st = next_record(pattern, prefix);
  }
  const int closed = rpt_dest_close(&dest);
  if (st != ST_OK && st != ST_END) {
    scr.fill = fill;
    return msg_report_failure(st);
  }
  if (closed != ST_OK) {
    scr.fill = fill;
    return closed;
  }
  if (!on_screen) {
    msg_show(msg_ref(26));
    return ST_OK;
  }
  con_puts("\n");
  msg_show(msg_ref(29));
  key_wait();
  msg_show(nullptr);
  scr.fill = fill;
  scr_clear_eos(5, 1);
  msg_show(k_done);
  return ST_OK;
}

// ---- the record list ----------------------------------------------------------

struct LISTPAGE {
  char keys[LIST_PAGE][SDF_LIST_KEY_LEN + 1];
  int count = 0;
  bool more = false;
};

// The record's key for the list: its first key-size characters (at most
// 64), cut after the last character above blank.
void list_key(char *to) {
  int n = keysize() < SDF_LIST_KEY_LEN ? keysize() : static_cast<int>(SDF_LIST_KEY_LEN);
  std::memcpy(to, sdf.rec, static_cast<size_t>(n));
  while (n > 0 && static_cast<unsigned char>(to[n - 1]) <= ' ') n--;
  to[n] = 0;
}

// Fills the page from the record in the buffer (read with status *st)
// onwards, after the key carried over from the page before: 1, or -2
// after system error SDE 8.
int fill_page(LISTPAGE &page, const char *carried, const char *pattern, int prefix, int *st) {
  page.count = 0;
  page.more = false;
  if (carried) std::memcpy(page.keys[page.count++], carried, SDF_LIST_KEY_LEN + 1);
  while (*st == ST_OK && page.count < LIST_PAGE) {
    if (sdf.rec[0] >= '!') list_key(page.keys[page.count++]);
    *st = next_record(pattern, prefix);
  }
  if (*st != ST_OK && *st != ST_END && *st != ST_NOTFOUND) return failed(8, *st);
  page.more = page.count == LIST_PAGE && *st == ST_OK;
  return ST_OK;
}

void draw_row(const LISTPAGE &page, int i, int attr) {
  const bool more_row = page.more && i == LIST_PAGE - 1;
  scr_clear_eol(LIST_ROW + i, LIST_COL - 1);
  scr_puts(more_row ? k_more_row : page.keys[i], LIST_ROW + i, LIST_COL, attr);
}

void draw_page(const LISTPAGE &page, const char *title, bool first) {
  if (first) {
    scr_clear_eos(2, 1);
    scr_puts(title, 2, 2, SA_NORMAL);
    scr_clear_eol(4, 3);
    scr_clear_eol(5, 3);
    scr_puts(" Record Key  ", 4, 4, SA_HIGH);
  } else {
    scr_clear_eos(LIST_ROW, 1);
  }
  for (int i = 0; i < page.count; i++) draw_row(page, i, SA_NORMAL);
}

// The keys on a page in select mode: 1 picked (sdf.key), 26, or 336 for
// the next page.
int choose_on_page(const LISTPAGE &page) {
  int cur = 0;
  for (;;) {
    if (page.count > 0) draw_row(page, cur, SA_HIGH);
    int row = 0, col = 0;
    int k = key_wait_event(&row, &col, 1);
    if (msg_current) msg_show(nullptr);
    if (k == K_ESC || k == K_RIGHT_BUTTON || k == K_BOTH_BUTTONS) return ST_ESC;
    int to = cur;
    if (k == K_LEFT_BUTTON) {
      const int i = row - LIST_ROW;
      if (i < 0 || i >= page.count) continue;
      to = i;
      k = K_ENTER;
    }
    switch (k) {
      case K_TAB:
      case ' ':
      case K_RIGHT:
      case K_DOWN:
        to = cur + 1 < page.count ? cur + 1 : 0;
        break;
      case K_SHIFT_TAB:
      case K_UP:
      case K_LEFT:
        to = cur > 0 ? cur - 1 : (page.count > 0 ? page.count - 1 : 0);
        break;
      case K_ENTER:
      case K_F3:
        if (page.count == 0) break;
        if (page.more && to == LIST_PAGE - 1) return K_PGDN;
        make_key(sdf.key, page.keys[to], SDF_LIST_KEY_LEN);
        return ST_OK;
      case K_PGDN:
        if (page.more) return K_PGDN;
        msg_show(k_no_more);
        break;
      case K_F2:
        msg_show(k_no_help);
        break;
      default:
        msg_show(k_unknown);
        break;
    }
    if (to != cur && page.count > 0) {
      draw_row(page, cur, SA_NORMAL);
      cur = to;
    }
  }
}

}  // namespace

int sdf_record_list(const char *typed, const char *title, int select) {
  char pattern[SDF_REC_MAX + 1];
  bool wild = false;
  const int prefix = pattern_prefix(typed, pattern, &wild);
  int st = first_record(pattern, wild ? prefix : keysize(), prefix, wild);
  if (st != ST_OK && st != ST_NOTFOUND) return failed(8, st);
  const int match = prefix;
  LISTPAGE page;
  if (st == ST_OK && fill_page(page, nullptr, pattern, match, &st) != ST_OK) return ST_FAIL;
  if (page.count == 0) return shown(k_not_found, ST_NOTFOUND);
  screen_used = true;
  const uint16_t fill = scr.fill;
  scr.fill = SCR_FILL_BLANK;
  int result = ST_OK;
  for (bool first = true;; first = false) {
    draw_page(page, title, first);
    int k;
    if (select) {
      k = choose_on_page(page);
    } else {
      msg_show(page.more ? k_view_more : k_any_key);
      k = key_wait_event(nullptr, nullptr, 1);
      msg_show(nullptr);
      if (k == K_RIGHT_BUTTON || k == K_BOTH_BUTTONS) k = K_ESC;
      if (k != K_ESC) k = page.more ? K_PGDN : ST_OK;
    }
    if (k != K_PGDN) {
      result = k;
      break;
    }
    char carried[SDF_LIST_KEY_LEN + 1];
    std::memcpy(carried, page.keys[LIST_PAGE - 1], sizeof carried);
    if (fill_page(page, carried, pattern, match, &st) != ST_OK) {
      result = ST_FAIL;
      break;
    }
  }
  scr.fill = fill;
  return result;
}

int sdf_print_record(FORMDEF *form, const unsigned char *record, RPTDEST *dest, unsigned flags) {
  const unsigned char *data = record;
  for (FORMDEF *p = form; p; data += p->pagelen, p = p->next) {
    unsigned f = flags & ~FPRINT_GO_ON;
    char line[FORM_PRINT_LEN];
    while (form_print_line(p, data, line, f) == ST_OK) {
      f |= FPRINT_GO_ON;
      int n = static_cast<int>(strnlen(line, FORM_PRINT_WIDTH));
      while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == 0x14)) n--;
      rpt_write(dest, line, n);
      rpt_puts(dest, "\n");
    }
  }
  return dest->error ? ST_FAIL : ST_OK;
}

int sdf_record_action(int letter, char *key, char *key2, const char *title) {
  const int up = std::toupper(static_cast<unsigned char>(letter));
  screen_used = false;
  int st = ST_OK;
  const bool wild = std::memchr(key, '*', BOX_LEN) || static_cast<unsigned char>(key[0]) < '!';
  if (wild && up != 'A' && up != 'L' && up != 'O') {
    st = sdf_record_list(key, title, 1);
  } else {
    make_key(sdf.key, key, BOX_LEN);
  }
  char key2_full[SDF_REC_MAX + 1];
  make_key(key2_full, key2, BOX_LEN);
  if (st == ST_OK) {
    switch (up) {
      case 'A': st = rec_add(sdf.key); break;
      case 'C': st = rec_copy(sdf.key, key2_full, false); break;
      case 'D': st = rec_delete(sdf.key); break;
      case 'I': st = rec_inspect(sdf.key); break;
      case 'L': st = sdf_record_list(key, title, 0); break;
      case 'M': st = rec_modify(sdf.key); break;
      case 'O': st = rec_output(key); break;
      case 'R': st = rec_copy(sdf.key, key2_full, true); break;
      default: break;
    }
  }
  if (screen_used) {
    char message[81] = {};
    if (msg_current) std::snprintf(message, sizeof message, "%s", msg_current);
    fac_set_fill();
    scr_clear_eos(1, 1);
    scr_title(title);
    menu_draw(&sdf.menu, 0);
    if (message[0]) msg_show(message);
    sdf.restored = 1;
  }
  return st;
}

void sdf_records_menu(const char *title) {
  fac_set_fill();
  scr_clear_eos(1, 1);
  menu_draw(&sdf.menu, 0);
  scr_title(title);
  sdf.restored = 1;
  for (;;) {
    const char *hot = nullptr;
    if (menu_choose(&sdf.menu, MENU_ESC, &hot) != ST_OK || sdf.menu.current == SDF_EXIT_ITEM) break;
    const ACTMASK action = sdf_action_bits[sdf.menu.current];
    const bool two = (action & (ACT_COPY | ACT_RENAME)) != 0;
    const int flags = action == ACT_ADD ? 0 : two ? PROMPT_TWO | PROMPT_WILD1 : PROMPT_WILD1;
    char answer[2 * BOX_LEN];
    std::memset(answer, ' ', sizeof answer);
    const int st = prompt_names(answer, two ? "Fm SD rec key" : "SD record key ", two ? "To SD rec key" : nullptr,
                                flags, BOX_LEN);
    if (st != ST_ESC && hot) {
      sdf_record_action(hot[0], answer, answer + BOX_LEN, title);
      fac_set_fill();
    }
    scr_clear_prompt();
  }
}
