// The print lines of a form page: the page's screen rows one by one, with
// each scroll region and text block unfolded to its full length.
//
// The plan of a page, made when a pass starts: the further lines after each
// screen row (a region's remaining occurrences after its last row, a text
// block's remaining stored lines after its last screen row; the larger when
// both end on one row), the first print line of every row, and the text
// blocks. Print line n belongs to the last row whose first line is at or
// before n; its distance k from that first line says which further line it
// is (0: the row itself).
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "ui/fengine.h"

using namespace fe;

namespace {

constexpr int kRows = FORM_SCREEN_ROWS;   // screen rows 1-25
constexpr int kW = FORM_PRINT_WIDTH;
constexpr int kMarks = kW + 1;           // the marks' first byte

struct Block {
  int place;
  int row1, row2;   // its screen rows
  int stored;       // its stored lines
};

struct Plan {
  const FORMDEF *page = nullptr;
  int extra[kRows + 1] = {};
  long first[kRows + 2] = {};
  long total = 0;
  long cursor = 0;
  std::vector<Block> blocks;
};
Plan plan;

// A text block's screen lines: its lines shown, at least 1 and at most its
// stored lines.
int shown_lines(const FORMFIELD *d) {
  int shown = d->dec > 0 ? d->dec : 1;
  return std::max(1, std::min(shown, static_cast<int>(d->size)));
}

bool in_rows(int r) { return r >= 1 && r <= kRows - 1; }

void note_extra(int row, long n) {
  if (in_rows(row) && n > plan.extra[row]) plan.extra[row] = static_cast<int>(std::min<long>(n, 0x7FFF));
}

void make_plan(const FORMDEF *f) {
  plan = Plan{};
  plan.page = f;
  for (int r = 0; r < f->hdr.nregions; r++) {
    const FORMREGION &g = f->regions[r];
    note_extra(g.row2, static_cast<long>(g.occurs) - (g.row2 - g.row1 + 1));
  }
  for (int i = 0; i < f->hdr.nplaces; i++) {
    const FORMPLACE &p = f->place[i];
    if (!(p.kind & (FORM_KIND_INPUT | FORM_KIND_OUTPUT))) continue;
    const FORMFIELD *d = form_place_field(const_cast<FORMDEF *>(f), i);
    if (!is_block(d) || d->dlen <= 0 || d->size <= 0 || form_region_at(p.row, p.col, f) >= 0) continue;
    const int shown = shown_lines(d);
    plan.blocks.push_back(Block{i, p.row, p.row + shown - 1, d->size});
    note_extra(p.row + shown - 1, d->size - shown);
  }
  plan.total = f->hdr.wbottom;
  for (int r = 1; r < kRows; r++) plan.total += plan.extra[r];
  plan.first[1] = 1;
  for (int r = 2; r <= kRows; r++) plan.first[r] = plan.first[r - 1] + 1 + plan.extra[r - 1];
}

// Text into the line at 1-based column col, as far as the line reaches; a
// NUL prints as a blank.
void put(char *line, int col, const char *text, int n) {
  for (int i = 0; i < n; i++) {
    const int at = col - 1 + i;
    if (at < 0) continue;
    if (at >= kW) break;
    line[at] = text[i] ? text[i] : ' ';
  }
}

void marks(char *line, int col, int n, char c) {
  for (int i = 0; i < n; i++) {
    const int at = col - 1 + i;
    if (at < 0) continue;
    if (at >= kW) break;
    line[kMarks + at] = c;
  }
}

void blank(char *line) {
  std::memset(line, ' ', kW);
  line[kW] = '\0';
  std::memset(line + kMarks, ' ', kW);
  line[kMarks + kW] = '\0';
}

bool is_blank(const char *line) {
  for (int i = 0; i < kW; i++)
    if (static_cast<unsigned char>(line[i]) > ' ') return false;
  return true;
}

// A field's value as it is shown, at its column with marks under it.
void put_value(char *line, const FORMPLACE &p, const FORMFIELD *d, const unsigned char *e) {
  std::vector<char> text(static_cast<size_t>(d->dlen), ' ');
  if (e) form_format_value(text.data(), d->dlen, e, d->type, d->size, d->dec, d->dpict);
  put(line, p.col, text.data(), d->dlen);
  marks(line, p.col, d->dlen, '_');
}

// The layout of a field: its area filled with its mark character.
void put_layout(char *line, const FORMPLACE &p, int width) {
  const char c = (p.kind & FORM_KIND_INPUT) ? '_' : '~';
  std::vector<char> fill(static_cast<size_t>(width), c);
  put(line, p.col, fill.data(), width);
  marks(line, p.col, width, '_');
}

// Step 3 for the placements of row r on further line k; true when the line
// received a text item, a field outside a region or a region field holding
// a significant byte.
bool put_row(const FORMDEF *f, const unsigned char *data, int r, int k, unsigned flags, char *line) {
  FORMDEF *pf = const_cast<FORMDEF *>(f);
  unsigned char *pd = const_cast<unsigned char *>(data);
  const bool layout = flags & FPRINT_LAYOUT;
  bool content = false;
  for (int i = 0; i < f->hdr.nplaces; i++) {
    const FORMPLACE &p = f->place[i];
    if (p.row != r) continue;
    const int g = form_region_at(p.row, p.col, f);
    if (g < 0 && k != 0) continue;
    const FORMREGION *rg = g >= 0 ? &f->regions[g] : nullptr;
    if (rg && k > rg->occurs - (rg->row2 - rg->row1 + 1)) continue;
    if (p.kind & FORM_KIND_TEXT) {
      const FORMTEXT *t = form_place_text(pf, i);
      if (!t) continue;
      const std::string_view s = pool_text(f->textpool, f->hdr.textsize, t->off, t->len);
      put(line, p.col, s.data(), std::min(static_cast<int>(s.size()), static_cast<int>(t->dlen)));
      content = true;
      continue;
    }
    if (!(p.kind & (FORM_KIND_INPUT | FORM_KIND_OUTPUT))) continue;
    const FORMFIELD *d = form_place_field(pf, i);
    if (!d || d->dlen <= 0 || (d->flags & FORM_FLD_HIDDEN)) continue;
    if (!rg) {
      if (is_block(d)) {
        // Left to the text blocks' step; as a field of its row it keeps
        // the row.
        if (flags & FPRINT_BLOCKS) content = true;
        continue;
      }
      content = true;
      if (layout) {
        put_layout(line, p, d->dlen);
        continue;
      }
      const unsigned char *e = elem_line(f, pd, d, p.occ, 0);
      const std::string_view dft = pool_text(f->textpool, f->hdr.textsize, d->defoff, d->deflen);
      if (elem_empty(d, e) && !dft.empty()) {
        put(line, p.col, dft.data(), std::min(static_cast<int>(dft.size()), static_cast<int>(d->dlen)));
        marks(line, p.col, d->dlen, '_');
      } else {
        put_value(line, p, d, e);
      }
      continue;
    }
    // A region's field shows the occurrence of its row's distance from the
    // region's first row, k lines further on.
    const long occ = static_cast<long>(p.row - rg->row1) + k;
    if (occ < 0 || occ >= rg->occurs) continue;
    if (layout) {
      if (k == 0) {
        put_layout(line, p, d->dlen);
        content = true;
      }
      continue;
    }
    const unsigned char *e = elem_line(f, pd, d, p.occ, occ * rg->stride);
    put_value(line, p, d, e);
    if (e && elem_last_sig(f, *d, e, true) >= 0) content = true;
  }
  return content;
}

// Step 5: the lines of the text blocks that stand on row r.
void put_blocks(const FORMDEF *f, const unsigned char *data, int r, int k, unsigned flags, char *line) {
  FORMDEF *pf = const_cast<FORMDEF *>(f);
  unsigned char *pd = const_cast<unsigned char *>(data);
  for (const Block &b : plan.blocks) {
    if (r < b.row1 || r > b.row2) continue;
    const long j = static_cast<long>(r - b.row1) + k;
    if (j >= b.stored) continue;  // the block has no such line
    const FORMPLACE &p = f->place[b.place];
    const FORMFIELD *d = form_place_field(pf, b.place);
    if (flags & FPRINT_LAYOUT) {
      if (k == 0) put_layout(line, p, d->dlen);
      continue;
    }
    const unsigned char *e = elem_line(f, pd, d, p.occ, 0);
    if (!e) continue;
    put(line, p.col, reinterpret_cast<const char *>(e) + j * d->dlen, d->dlen);
    marks(line, p.col, d->dlen, '_');
  }
}

}  // namespace

int form_print_line(FORMDEF *page, const unsigned char *data, char *line, unsigned flags) {
  if (!page || !line) return -1;
  if (!(flags & FPRINT_GO_ON) || plan.page != page) make_plan(page);
  if (flags & FPRINT_LAYOUT) data = nullptr;
  for (;;) {
    if (++plan.cursor > plan.total) {
      plan.cursor = plan.total;
      return -1;
    }
    int r = 1;
    for (int q = 2; q <= kRows; q++)
      if (plan.first[q] <= plan.cursor) r = q;
    const int k = static_cast<int>(plan.cursor - plan.first[r]);
    blank(line);
    if (!put_row(page, data, r, k, flags, line)) blank(line);
    put_blocks(page, data, r, k, flags, line);
    if (k == 0 || !is_blank(line)) return 1;
  }
}
