// The form engine's own parts, shared by its files (ui/fedit.h is the
// engine's interface; nothing outside the engine includes this header):
//   fvalue.cpp   values shown and read back
//   fmove.cpp    addressing of placements and elements, movement between fields
//   fdraw.cpp    drawing a page, and the default filler
//   fregion.cpp  scroll regions: scrolling and line insert and delete
//   fcheck.cpp   the checks on leaving a field and on F3
//   fzoom.cpp    the zoom state and the start field it names
//   fpage.cpp    continuation pages and the page without input fields
//   fedit.cpp    the field editors and the editing of a page
//   fprint.cpp   the print lines of a page
//
// Every element the engine touches is addressed through elem_at(), which
// refuses an element that does not lie inside the page's data (the page's
// cumulative data length from its data start), so that a damaged form never
// reads or writes outside the caller's record.
#pragma once

#include <string_view>

#include "ui/fedit.h"

namespace fe {

inline char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline bool is_block(const FORMFIELD *d) { return d && d->type == 'T'; }

// Characters of a fixed-width text up to its last character above blank.
inline int trimmed_len(const char *s, int n) {
  int k = 0;
  while (k < n && s[k] != '\0') k++;
  while (k > 0 && static_cast<unsigned char>(s[k - 1]) <= ' ') k--;
  return k;
}

inline std::string_view pict_of(const char *p) {
  return std::string_view(p, static_cast<size_t>(trimmed_len(p, FORM_PICT_LEN)));
}

// A slice of a pool, empty when it does not lie inside it.
inline std::string_view pool_text(const char *pool, int poolsize, int off, int len) {
  if (!pool || off < 0 || len <= 0 || off > poolsize || len > poolsize - off) return {};
  return std::string_view(pool + off, static_cast<size_t>(len));
}

// ---- the loader's reading of the data (form.cpp) ------------------------------
// Index of the element's last significant byte, or -1: NUL never counts, a
// blank not in C and T fields, and inside regions a text field's byte that
// equals its default text's byte there.
int elem_last_sig(const FORMDEF *f, const FORMFIELD &d, const unsigned char *el, bool in_region);

// ---- values (fvalue.cpp) ------------------------------------------------------
// The range a binary field of `size` bytes holds.
bool binary_range(int size, long &lo, long &hi);
// The decimal value of a text as typed: blanks, a sign, digits; anything
// after them is not read. false when the value does not fit a long.
bool parse_long(const char *text, int len, long &out);

// ---- addressing and movement (fmove.cpp) ----------------------------------------
struct REG {
  int r = -1;
  int first = 0;    // first placement of the region
  int count = 0;    // its placements
  int nrows = 0;
  int perline = 1;
};

// The region holding the position (row, col) or placement i, with its
// placement block; r -1 when there is none (or the region is unusable).
REG region_of_pos(const FORMDEF *f, int row, int col);
REG region_of(const FORMDEF *f, int i);
// Region r's placement block.
REG region_info(const FORMDEF *f, int r);
int top_of(const FORMDEF *f, int r);
// The stride of a field's occurrences outside regions.
int occ_stride(const FORMFIELD *d);
// The element `occurrence line` o of field def (line offset o x stride
// added) inside the page's data, or null.
unsigned char *elem_line(const FORMDEF *f, unsigned char *data, const FORMFIELD *d, int occ, long lineoff);
// The element placement i shows (its region line included), or null.
unsigned char *elem_at(const FORMDEF *f, unsigned char *data, int i);
// Placement i is a field the user edits: an input placement of an input
// definition that is not hidden.
bool editable(FORMDEF *f, int i);
bool any_editable(FORMDEF *f);
int next_editable(FORMDEF *f, int i);
int prev_editable(FORMDEF *f, int i);
// Placements [from, to) of a region row: the first / last editable one, or -1.
int first_editable_in(FORMDEF *f, int from, int to);
int last_editable_in(FORMDEF *f, int from, int to);
// The first editable placement whose area holds (row, col), or -1.
int hit(FORMDEF *f, int row, int col);
// The editable field above (below) placement i, by the column last edited.
int field_vertical(FORMDEF *f, int i, bool down);

// ---- drawing and the default filler (fdraw.cpp) -----------------------------------
void draw_place(FORMDEF *f, unsigned char *data, int i, unsigned flags);
// Rows row_from..row_to of a region.
void draw_rows(FORMDEF *f, unsigned char *data, const REG &g, int row_from, int row_to);
bool elem_empty(const FORMFIELD *d, const unsigned char *e);
void fill_elem(FORMDEF *f, const FORMFIELD *d, unsigned char *e, unsigned flags);
// The element holds exactly what the default filler would put there.
bool elem_is_default(FORMDEF *f, const FORMFIELD *d, const unsigned char *e);

// ---- the checks (fcheck.cpp) --------------------------------------------------------
// F3: 316 when every checked field passes; 26 after ESC; else 0 with the
// placement to resume at in *resume (the page redrawn as needed).
int final_check(FORMDEF *f, unsigned char *data, int *resume);

// ---- the zoom (fzoom.cpp) ----------------------------------------------------------
// The placement the pending zoom names (its field and occurrence), the
// region scrolled to show it; 0 when none.
int start_by_name(FORMDEF *f, unsigned char *data);
// F4 on placement i: the zoom is noted for the caller. False on a form that
// takes F4 only on its "related_de" field, when another field has it.
bool zoom_key(FORMDEF *f, int i);

// ---- pages (fpage.cpp) ----------------------------------------------------------------
// A page without input fields: scrolling its regions, paging, F3, ESC.
int no_input(FORMDEF *f, unsigned char *data, unsigned flags);

// ---- the editors (fedit.cpp) ------------------------------------------------------------
void show_help(FORMDEF *f, const FORMFIELD *d);
bool name_is(const FORMDEF *f, const char *name);
// Forms left at ESC without the question.
bool abandon_at_once(const FORMDEF *f);
// Message 10 and a key: true when the user answers Y (message 0 is shown).
bool ask_abandon();
// The page or one before or after it has input fields.
bool chain_has_input(const FORMDEF *f);

}  // namespace fe
