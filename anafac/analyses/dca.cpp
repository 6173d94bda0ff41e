// Record Content's phases and reports (see dca.h).
#include "anafac/analyses/dca.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "anafac/access/ahelp.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/explode.h"
#include "anafac/analyses/report.h"
#include "anafac/analyses/scan.h"
#include "anafac/output/rpage.h"
#include "ui/scr.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

namespace {

// Compares top-level records by the elements they contain and reports on the result. Data passes
// through matrices of anaset: ana_dca_shared turns the rows of contents_all_b into common-element
// counts in shared_count, and ana_dca_overlap turns those into percentages in overlap. The calls
// must keep that order, because the second step takes record sizes from the diagonal the first one
// wrote. Four reports select pairs from overlap through walk_pairs, while the empty and recursive
// ones print a ready list. Output goes between begin and rpage_end, each line carrying its entity
// references as keys.
int16_t signed16(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }

// ---- report texts -------------------------------------------------------

// The closing lines of a report a box wide.
RLINES box_end(int width, const char *tail = "\n") {
  // The width counts the columns between the two borders and must match the body line: 78 for a
  // list, 65 for two names (32 + 1 + 32), 77 for two names and two percentages (65 + 1 + 5 + 1 +
  // 5).
  return {rule("|", ' ', width), rule(" ", '-', width, tail)};
}

const char k_date[] = "DATE: %9.9s";
const char k_time[] = "TIME: %5.5s%69.69s\n";
const char k_project[] = "PROJECT NAME: %s\n";
const char k_threshold[] = "THRESHOLD PERCENTAGE: %d%%\n";

// The result is a printf-style template still holding its date and page conversions, so a percent
// sign in the middle text would need doubling.
std::string date_line(const char *middle) {
  return std::string(k_date) + middle + "PAGE        %4.4s\n";
}

// One report: its tables, its separator, its entity-list descriptor.
struct DCAREPORT {
  RLINES header, headings, page_end;
  std::string separator;
  RPTDESC desc;
};

// The inner rule is the tail of the outer one, which gives two 32-wide columns in one string, in
// line with the columns of pair_line. The inner temporary lives until the full expression ends, so
// its c_str() is still valid when used.
const std::string k_pair_sep = rule("|", ' ', 32, rule("|", ' ', 32).c_str());
const std::string k_pct_sep = rule("|", ' ', 32, rule("|", ' ', 32, "|     |     |\n").c_str());

const DCAREPORT &report_empty() {
  // Built on the first call and then kept, so the returned reference stays valid for the rest of
  // the program. The other report tables work the same way.
  static const DCAREPORT r{
      {date_line("                   EMPTY RECORDS                "), k_time, k_project,
       "DESCRIPTION:   This report lists Records that contain no Elements or Records.\n"},
      {" EMPTY RECORDS\n", rule(" ", '-', 78, "\n")},
      box_end(78),
      rule("|", ' ', 78),
      {"Producing Entity List: Empty Records", "Empty Records",
       "RECs that contain no ELEs or RECs"}};
  return r;
}

const DCAREPORT &report_recursive() {
  static const DCAREPORT r{
      {date_line("                 RECURSIVE RECORDS              "), k_time, k_project,
       "DESCRIPTION:  This report lists Records that contain themselves at a lower\n",
       "              level.\n"},
      {" RECURSIVE RECORDS\n", rule(" ", '-', 78, "\n")},
      box_end(78),
      rule("|", ' ', 78),
      {"Producing Entity List: Recursive Records", "Recursive Records",
       "RECs that contain themselves within their tree structure"}};
  return r;
}

const DCAREPORT &report_equivalent() {
  static const DCAREPORT r{
      {date_line("                   EQUIVALENT RECORDS           "), k_time, k_project,
       "DESCRIPTION:   This report lists pairs of top-level Records with logically\n",
       "               equivalent contents.  Records A and B have the same\n",
       "               lowest-level contents, though they may group and order\n",
       "               those contents differently.\n"},
      {" RECORD A      IS EQUIVALENT TO   RECORD B\n", rule(" ", '-', 65, "\n")},
      box_end(65),
      k_pair_sep,
      {"Producing Entity List: Equivalent Records", "Equivalent Records",
       "REC pairs with equivalent contents"}};
  return r;
}

const DCAREPORT &report_subset() {
  static const DCAREPORT r{
      {date_line("                   SUBSET RECORDS               "), k_time, k_project,
       "DESCRIPTION:   This report lists each Record whose contents are a subset of\n",
       "               another Record.\n"},
      {" RECORD A     IS A SUBSET OF     RECORD B\n", rule(" ", '-', 65, "\n")},
      box_end(65, " \n"),
      k_pair_sep,
      {"Producing Entity List: Subset Records", "Subset Records",
       "RECs whose contents are a subset of another REC"}};
  return r;
}

const DCAREPORT &report_similar() {
  static const DCAREPORT r{
      {date_line("                   SIMILAR RECORDS              "), k_time, k_project,
       k_threshold,
       "DESCRIPTION:   This report lists Record pairs in which each Record has a\n",
       "               high percentage of Elements in common with the other.\n"},
      {rule("", ' ', 66, "|% A  | % B |\n"),
       " RECORD A         IS SIMILAR TO   RECORD B                        |in B | in A|\n",
       rule(" ", '-', 77, "\n")},
      box_end(77),
      k_pct_sep,
      {"Producing Entity List: Similar Records", "Similar Records",
       "REC pairs with a high % of shared ELEs"}};
  return r;
}

const DCAREPORT &report_partial() {
  static const DCAREPORT r{
      {date_line("                PARTIAL SUBSET RECORDS          "), k_time, k_project,
       k_threshold,
       "DESCRIPTION:   This report lists Record pairs in which one Record has a high\n",
       "               percentage of Elements in common with the other.\n"},
      {rule("", ' ', 66, "|% A  | % B |\n"),
       " RECORD A         IS PARTIAL TO    RECORD B                       |in B | in A|\n",
       rule(" ", '-', 77, "\n")},
      box_end(77),
      k_pct_sep,
      {"Producing Entity List: Partial Subset Records", "Partial Subset Records",
       "REC pairs, one with a high % of ELEs contained in the other"}};
  return r;
}

void begin(const DCAREPORT &r, int destination) {
  // The separator is passed as a bare pointer, so r must outlive the report; the static tables do.
  report_begin(destination, r.header, r.headings, r.page_end, r.desc, r.separator.c_str());
}

// ---- body lines ---------------------------------------------------------

struct ITEM {
  char text[VLIST_MAXTEXT + 1];
  // The name: the item without its type code.
  const char *name() const { return std::strlen(text) > 3 ? text + 3 : ""; }
};

ITEM item_of(VLIST *l, int index) {
  // Zero-filled first, so the text is a terminated string from the start. The item is returned by
  // value, which lets a pair line hold two of them at once.
  ITEM it{};
  vlist_get(l, index, it.text, sizeof it.text);
  return it;
}

void list_report(const DCAREPORT &r, VLIST *l, int destination) {
  begin(r, destination);
  const int n = vlist_count(l);
  for (int i = 0; i < n; ++i) {
    const ITEM it = item_of(l, i);
    char line[128];
    // The line shows the bare name cut to 78 columns, while the key keeps the type code and full
    // length: RECEMPTY-TOP prints as EMPTY-TOP.
    std::snprintf(line, sizeof line, "|%-78.78s|\n", it.name());
    rpage_line(line, it.text, "");
  }
  rpage_end();
}

void pair_line(const ITEM &a, const ITEM &b) {
  char line[128];
  std::snprintf(line, sizeof line, "|%-32.32s|%-32.32s|\n", a.name(), b.name());
  rpage_line(line, a.text, b.text);
}

void percent_line(const ITEM &a, const ITEM &b, int pab, int pba) {
  char x[16], y[16], line[128];
  // At least three digits with leading zeros, so 84 becomes "084" before util_blank_zeros gets the
  // buffer. The first figure is the share of A found in B, the second the share of B found in A.
  std::snprintf(x, sizeof x, "%3.3d", pab);
  std::snprintf(y, sizeof y, "%3.3d", pba);
  util_blank_zeros(x);
  util_blank_zeros(y);
  std::snprintf(line, sizeof line, "|%-32.32s|%-32.32s| %3.3s | %3.3s |\n", a.name(), b.name(), x,
                y);
  rpage_line(line, a.text, b.text);
}

// Every pair i < j of the top-level records, in order, with overlap(i, j)
// and overlap(j, i). Two records that share nothing have 0 both ways and
// no cell: only a selection that takes such pairs (zero_pairs) walks them.
template <class F>
void walk_pairs(bool zero_pairs, F &&fn) {
  // Reading row i alone finds each later record that shares something with i: ana_dca_percent
  // gives at least 1 for any shared element, so a pair has cells in both directions or in neither.
  const int n = vlist_count(anaset.records);
  std::vector<ROWCELL> row;
  std::vector<int> dense;
  for (int i = 0; i < n; ++i) {
    ana_read_row(anaset.overlap, i, row);
    if (zero_pairs) {
      // Cells missing from the row must read as 0 here, so the row is spread over one slot per
      // record and cleared again for each i.
      dense.assign(static_cast<size_t>(n), 0);
      for (const ROWCELL &c : row)
        if (c.col < n) dense[static_cast<size_t>(c.col)] = static_cast<int>(c.value);
      for (int j = i + 1; j < n; ++j)
        fn(i, j, dense[static_cast<size_t>(j)],
           static_cast<int>(mat_get_cell(anaset.overlap, j, i)));
      continue;
    }
    // Taking only columns above i drops the diagonal and visits each pair once, from its earlier
    // record. The opposite percentage lies in row c.col and is fetched singly.
    for (const ROWCELL &c : row)
      if (c.col > i && c.col < n)
        fn(i, c.col, static_cast<int>(c.value),
           static_cast<int>(mat_get_cell(anaset.overlap, c.col, i)));
  }
}

}  // namespace

// ---- Phases Four and Five ---------------------------------------------

int ana_dca_percent(int shared, int size) {
  // Adding just under 1 before truncating rounds fractions up but leaves whole results alone: 5 of
  // 6 is 83.33, then 84.33, giving 84; 3 of 4 is 75, then 75.99999999, giving 75. A size of 0
  // skips the division.
  int p = size != 0 ? static_cast<int>(shared * 100.0 / size + 0.99999999) : 0;
  if (shared != 0 && p == 0) p = 1;
  return p;
}

// Marks the elements of record i in a scratch table, then counts how many cells of each row j hit
// a mark. Presence alone counts; the cell's value is not used. With no top-level records the
// result is 0 as well.
int ana_dca_shared() {
  ANASET &s = anaset;
  const int n = vlist_count(s.records);
  ana_clear_cols(24, 1, 80);
  if (!ana_batch) {
    scr_puts("Generating Matrices: Phase Four    ", 24, 2, 0);
    // The comma stands between the two counters, i at column 35 and j at column 41.
    scr_puts(" ,", 24, 39, 0);
  }
  // Record i's row spread out by element, and the elements it holds.
  std::vector<uint8_t> scratch(static_cast<size_t>(vlist_count(s.elements)), 0);
  std::vector<ROWCELL> row_i, row_j;
  for (int i = 0; i < n; ++i) {
    if (ana_check_escape()) return 0;
    ana_phase_counter(i, 35);
    ana_read_row(s.contents_all_b, i, row_i);
    for (const ROWCELL &c : row_i) {
      // The table starts at the length of the element list and grows if a row has a higher column.
      // In the count below, a column past its end cannot belong to record i.
      if (static_cast<size_t>(c.col) >= scratch.size())
        scratch.resize(static_cast<size_t>(c.col) + 1, 0);
      scratch[static_cast<size_t>(c.col)] = 1;
    }
    // Starting at i itself compares the record with its own marks, which puts its size on the
    // diagonal.
    for (int j = i; j < n; ++j) {
      if (ana_check_escape()) return 0;
      ana_phase_counter(j, 41);
      ana_read_row(s.contents_all_b, j, row_j);
      int k = 0;
      for (const ROWCELL &c : row_j)
        if (static_cast<size_t>(c.col) < scratch.size() && scratch[static_cast<size_t>(c.col)]) ++k;
      mat_set_cell(s.shared_count, i, j, static_cast<uint32_t>(k));
    }
    // Only the marks this row set are cleared, which is cheaper than wiping the table. Left in
    // place, they would be counted as elements of the next record.
    for (const ROWCELL &c : row_i) scratch[static_cast<size_t>(c.col)] = 0;
  }
  return n;
}

int ana_dca_overlap() {
  ANASET &s = anaset;
  const int n = vlist_count(s.records);
  // Sizes are gathered before the loop because each pair needs the size of both records, and j's
  // diagonal cell lies in another row.
  std::vector<int16_t> size(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i)
    size[static_cast<size_t>(i)] = signed16(mat_get_cell(s.shared_count, i, i));
  ana_clear_cols(24, 1, 80);
  if (!ana_batch) scr_puts("Generating Matrices: Phase Five    ", 24, 2, 0);
  std::vector<ROWCELL> row;
  for (int i = 0; i < n; ++i) {
    if (ana_check_escape()) return 0;
    ana_phase_counter(i, 34);
    // A pair that shares nothing has 0 both ways, which stores nothing.
    ana_read_row(s.shared_count, i, row);
    for (const ROWCELL &c : row) {
      const int j = c.col;
      // Only the upper half of shared_count is used; the upper bound also protects the index into
      // size.
      if (j < i || j >= n) continue;
      const int shared = signed16(c.value);
      // One count is divided by two sizes: with 5 shared, a record of 6 gets 84 and a record of 5
      // gets 100. For i == j both calls write the same cell.
      mat_set_cell(s.overlap, i, j,
                   static_cast<uint32_t>(ana_dca_percent(shared, size[static_cast<size_t>(i)])));
      mat_set_cell(s.overlap, j, i,
                   static_cast<uint32_t>(ana_dca_percent(shared, size[static_cast<size_t>(j)])));
    }
  }
  ana_clear_cols(24, 1, 80);
  return 1;
}

// ---- reports ----------------------------------------------------------

void dca_report_empty(int destination) {
  list_report(report_empty(), anaset.empty_records, destination);
}

void dca_report_recursive(int destination) {
  // The recursive records are taken from spare_list, whose name does not say so; it must still
  // hold them when this report runs.
  list_report(report_recursive(), anaset.spare_list, destination);
}

void dca_report_equivalent(int destination) {
  begin(report_equivalent(), destination);
  // Pairs without a cell can be left out, since 0 never meets the test for 100.
  walk_pairs(false, [](int i, int j, int pij, int pji) {
    if (pij == 100 && pji == 100) pair_line(item_of(anaset.records, i), item_of(anaset.records, j));
  });
  rpage_end();
}

void dca_report_subset(int destination) {
  begin(report_subset(), destination);
  walk_pairs(false, [](int i, int j, int pij, int pji) {
    if ((pij == 100) == (pji == 100)) return;
    // A is the record all of whose elements the other holds.
    const int a = pij == 100 ? i : j, b = pij == 100 ? j : i;
    // The order may differ from the walk: if only pji is 100, record j is printed first as A and
    // record i as B.
    pair_line(item_of(anaset.records, a), item_of(anaset.records, b));
  });
  rpage_end();
}

void dca_report_similar(int destination) {
  const int t = ana_dca_threshold5;
  // Set before begin, because this report's header has a threshold line, and reset to 0 after the
  // last pair.
  rpage_set_threshold(1, t);
  begin(report_similar(), destination);
  // With a threshold of 0 or less, a pair at 0 and 0 qualifies too, so the walk must include pairs
  // that have no cell.
  walk_pairs(t <= 0, [t](int i, int j, int pij, int pji) {
    if (pij >= t && pji >= t)
      percent_line(item_of(anaset.records, i), item_of(anaset.records, j), pij, pji);
  });
  rpage_set_threshold(0, 0);
  rpage_end();
}

void dca_report_partial(int destination) {
  const int t = ana_dca_threshold6;
  rpage_set_threshold(2, t);
  begin(report_partial(), destination);
  walk_pairs(t <= 0, [t](int i, int j, int pij, int pji) {
    // A pair with a 100 is left out whatever the threshold. Of the rest, exactly one side must
    // reach it: at 75, 84 and 70 are listed, 84 and 80 are not. At 1 nothing is listed, as related
    // records have at least 1 both ways.
    if (pij == 100 || pji == 100) return;
    if ((pij >= t) != (pji >= t))
      percent_line(item_of(anaset.records, i), item_of(anaset.records, j), pij, pji);
  });
  rpage_set_threshold(0, 0);
  rpage_end();
}

void ana_dca_report(int k, int destination) {
  static void (*const reports[])(int) = {dca_report_empty,      dca_report_recursive,
                                         dca_report_equivalent, dca_report_subset,
                                         dca_report_similar,    dca_report_partial};
  // The range test guards the table index; for another k not even a header is sent.
  if (k >= 1 && k <= 6) reports[k - 1](destination);
}
