// The content explosion (see explode.h).
#include "anafac/analyses/explode.h"

#include <cstdio>
#include <cstring>

#include "anafac/access/ahelp.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/scan.h"
#include "ui/scr.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

namespace {

int g_mode = 1;
// The records of the current path, and a mark per record for the test
// whether one is on it (both sized from the count of content_records).
std::vector<int> g_stack;
std::vector<uint8_t> g_on_path;

int16_t signed16(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }

// The text of a list item, copied out of the store's item buffer (which the
// next list operation reuses).
void item_text(VLIST *l, int index, char (&out)[VLIST_MAXTEXT + 1]) {
  out[0] = 0;
  vlist_get(l, index, out, sizeof out);
}

// A member with no contents of its own: an element of the record above.
void empty_member(int a, int b) {
  char item[VLIST_MAXTEXT + 1];
  item_text(anaset.content_records, b, item);
  const int x = vlist_find_or_add(anaset.elements, item);
  vlist_find_or_add(anaset.empty_records, item);
  ana_element_flag_set(x, 'R');
  if (g_mode == 2) {
    if (const uint32_t v = mat_get_cell(anaset.rec_occur, a, b)) {
      mat_set_cell(anaset.ele_occur, a, x, v);
      mat_set_cell(anaset.record_flags, 2, a, 1);
    }
  }
  mat_set_cell(anaset.rec_contains_ele, a, x, 'R');
  mat_set_cell(anaset.contents_all, a, x, 'R');
}

// A record member i of b (b a member of a), in normalization mode: the
// larger occurrence count reaches a; 1000 when a lists i itself too.
void carry_record_occurrence(int a, int b, int i) {
  int16_t d = signed16(mat_get_cell(anaset.rec_occur, b, i));
  if (mat_get_cell(anaset.rec_contains_rec, a, i)) d = 1000;
  if (d > signed16(mat_get_cell(anaset.rec_occur, a, i))) {
    mat_set_cell(anaset.record_flags, 2, a, 1);
    mat_set_cell(anaset.rec_occur, a, i, static_cast<uint16_t>(d));
  }
}

// The same for element e of b.
void carry_element_occurrence(int a, int b, int e) {
  int16_t d = signed16(mat_get_cell(anaset.ele_occur, b, e));
  if (mat_get_cell(anaset.contents_all, a, e) && mat_get_cell(anaset.rec_contains_ele, a, e))
    d = 1000;
  if (d > signed16(mat_get_cell(anaset.ele_occur, a, e))) {
    mat_set_cell(anaset.record_flags, 2, a, 1);
    mat_set_cell(anaset.ele_occur, a, e, static_cast<uint16_t>(d));
  }
}

// b's own member walk is over and b is off the path: its all-level
// contents go up into a.
int finish_member(int a, int b, int count) {
  std::vector<ROWCELL> row;
  ana_read_row(anaset.contents_all, b, row);
  for (const ROWCELL &c : row) {
    ++count;
    if (g_mode == 2) carry_element_occurrence(a, b, c.col);
    mat_set_cell(anaset.contents_all, a, c.col, c.value);
  }
  if (count == 0) empty_member(a, b);
  return count;
}

void pop() {
  g_on_path[static_cast<size_t>(g_stack.back())] = 0;
  g_stack.pop_back();
}

// Mode 2's tests of a top-level record, in their order; the first that
// fails drops it (with its status, where it has one).
bool normalized_keeps(int r, int n) {
  if (mat_get_cell(anaset.record_flags, 0, r) == 0) return false;
  std::vector<ROWCELL> row;
  ana_read_row(anaset.rec_occur, r, row);
  for (const ROWCELL &c : row)
    if (c.col < n && (c.value & 0xFFFF) > 1) {
      mat_set_cell(anaset.record_flags, 2, r, 1);
      return false;
    }
  ana_read_row(anaset.ele_occur, r, row);
  for (const ROWCELL &c : row)
    if ((c.value & 0xFFFF) > 1) {
      mat_set_cell(anaset.record_flags, 2, r, 1);
      return false;
    }
  ana_read_row(anaset.contents_all, r, row);
  for (const ROWCELL &c : row)
    if (ana_key_mark(c.value))
      return true;
  mat_set_cell(anaset.record_flags, 3, r, 1);
  return false;
}

}  // namespace

bool ana_key_mark(uint32_t mark) {
  return mark != 0 && mark < 256 && std::strchr("K123456789", static_cast<int>(mark));
}

void ana_read_row(MATRIX *m, int row, std::vector<ROWCELL> &out) {
  out.clear();
  enum { PIECE = 256 };
  int cols[PIECE];
  uint32_t values[PIECE];
  for (int at = 0;;) {
    const int got = mat_row_cells(m, row, at, PIECE, cols, values);
    for (int k = 0; k < got; ++k) out.push_back({cols[k], values[k]});
    if (got < PIECE) return;
    at = cols[got - 1] + 1;
  }
}

void ana_phase_title(const char *title, int clear_from) {
  if (ana_batch) return;
  ana_clear_cols(24, clear_from, 80);
  scr_puts(title, 24, 2, 0);
}

void ana_phase_counter(int index, int col) {
  if (ana_batch) return;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%5.5d", index);
  util_blank_zeros(digits);
  scr_puts(digits, 24, col, 0);
}

int ana_explode_push(int record) {
  if (record < 0 || static_cast<size_t>(record) >= g_on_path.size()) return 0;
  if (g_on_path[static_cast<size_t>(record)]) return 0;
  g_on_path[static_cast<size_t>(record)] = 1;
  g_stack.push_back(record);
  return 1;
}

void ana_explode_reset() {
  while (!g_stack.empty()) pop();
}

// The walk below one member, with a frame per record of the path instead
// of the machine's own stack (paths may be as long as the record count).
int ana_explode_record(int a, int b) {
  struct FRAME {
    int a, b, count;
    std::vector<ROWCELL> members;
    size_t next;
  };
  std::vector<FRAME> frames;
  int result = 0;
  auto enter = [&](int pa, int pb) {
    if (!ana_explode_push(pb)) {
      char item[VLIST_MAXTEXT + 1];
      item_text(anaset.content_records, pb, item);
      vlist_find_or_add(anaset.spare_list, item);
      result = 0;
      return;
    }
    FRAME f{pa, pb, 0, {}, 0};
    ana_read_row(anaset.rec_contains_rec, pb, f.members);
    frames.push_back(std::move(f));
  };
  enter(a, b);
  while (!frames.empty()) {
    FRAME &f = frames.back();
    if (f.next < f.members.size()) {
      const int i = f.members[f.next++].col;
      if (g_mode == 2) carry_record_occurrence(f.a, f.b, i);
      ++f.count;
      enter(f.b, i);
      continue;
    }
    pop();
    const int fa = f.a, fb = f.b, count = f.count;
    frames.pop_back();
    result = finish_member(fa, fb, count);
  }
  return result;
}

int ana_explode_contents(int mode) {
  g_mode = mode;
  ANASET &s = anaset;
  const int n = vlist_count(s.content_records);
  g_stack.clear();
  g_stack.reserve(static_cast<size_t>(n));
  g_on_path.assign(static_cast<size_t>(n), 0);
  std::vector<ROWCELL> row;

  ana_phase_title("Generating Matrices: Phase One    ", 1);
  for (int r = 0; r < n; ++r) {
    if (ana_check_escape()) return 0;
    ana_phase_counter(r, 35);
    ana_read_row(s.rec_contains_ele, r, row);
    for (const ROWCELL &c : row) mat_set_cell(s.contents_all, r, c.col, c.value);
  }

  ana_phase_title("Generating Matrices: Phase Two    ", 1);
  for (int r = 0; r < n; ++r) {
    if (ana_check_escape()) return 0;
    ana_phase_counter(r, 33);
    ana_read_row(s.rec_contains_rec, r, row);
    for (const ROWCELL &c : row) {
      if (c.col >= n) continue;
      ana_explode_reset();
      ana_explode_push(r);
      ana_explode_record(r, c.col);
    }
  }
  ana_explode_reset();

  // Which records some record lists as a member: one walk over the rows.
  std::vector<uint8_t> contained(static_cast<size_t>(n), 0);
  if (mode != 0)
    for (int q = 0; q < n; ++q) {
      ana_read_row(s.rec_contains_rec, q, row);
      for (const ROWCELL &c : row)
        if (c.col < n) contained[static_cast<size_t>(c.col)] = 1;
    }

  ana_phase_title("Generating Matrices: Phase Three   ", 24);
  for (int r = 0; r < n; ++r) {
    if (ana_check_escape()) return 0;
    ana_phase_counter(r, 37);
    if (mode != 0 && contained[static_cast<size_t>(r)]) {
      mat_set_cell(s.record_flags, 1, r, 1);
      continue;
    }
    if (mode == 2 && !normalized_keeps(r, n)) continue;
    char item[VLIST_MAXTEXT + 1];
    item_text(s.content_records, r, item);
    const int t = vlist_find_or_add(s.records, item);
    ana_read_row(s.contents_all, r, row);
    for (const ROWCELL &c : row) mat_set_cell(s.contents_all_b, t, c.col, c.value);
  }
  return n;
}
