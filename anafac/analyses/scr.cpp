// Screen/Report Data Usage (see scr.h).
#include "anafac/analyses/scr.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "anafac/access/ahelp.h"
#include "anafac/analyses/afield.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/output_drivers.h"
#include "anafac/analyses/report.h"
#include "anafac/analyses/scan.h"
#include "anafac/output/rpage.h"
#include "ui/scr.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

// Counts the elements that each pair of designs has in common, then derives three reports and two
// matrices from the counts. The phase reads design_contents, filled by the scan, and writes
// design_shared; both live in the shared anaset, so the scan must run first and the phase before
// the equivalent and subset reports. Those two go through one pair loop and differ only in the
// test handed to it. The elements report reads design_contents directly and needs no counts.
// ana_report_scr passes the reports and matrices to the common output driver.
int ana_scr_phase_one() {
  ANASET &a = anaset;
  const int n = vlist_count(a.scrrep_list);
  const int ne = vlist_count(a.elements);
  // The current design's row.
  std::vector<uint8_t> row(static_cast<size_t>(ne), 0);
  if (!ana_batch)
    scr_puts("Generating Matrices: Phase One ", 24, 2, 0);
  for (int i = 0; i < n; ++i) {
    // Polled once per design, before its row is counted. Ending here leaves design_shared filled
    // only for the designs before i.
    if (ana_check_escape())
      return 0;
    if (!ana_batch) {
      char count[12];
      std::snprintf(count, sizeof count, "%5.5d", i);
      util_blank_zeros(count);
      scr_puts(count, 24, 35, 0);
    }
    // Copied once because the loop below compares this row with every design from i on; only the
    // other design's cells are then read from the matrix.
    for (int e = 0; e < ne; ++e)
      row[static_cast<size_t>(e)] = mat_get_cell(a.design_contents, i, e) != 0;
    // Starting at i makes the first count the design's own: with elements {A, B, C} in design i
    // and {B, C, D} in design j, cell (i, i) gets 3 and cell (i, j) gets 2.
    for (int j = i; j < n; ++j) {
      uint32_t shared = 0;
      for (int e = 0; e < ne; ++e)
        if (row[static_cast<size_t>(e)] && mat_get_cell(a.design_contents, j, e))
          ++shared;
      mat_set_cell(a.design_shared, i, j, shared);
    }
  }
  if (!ana_batch)
    ana_clear_cols(24, 1, 80);
  return 1;
}

namespace {

const RLINES k_elements_header{
    "DATE: %9.9s           ELEMENTS IN SCREENS AND REPORTS      PAGE %4.4s\n",
    "TIME: %5.5s%69.69s\n",
    "PROJECT NAME: %s\n",
    "DESCRIPTION:   This report lists each Element that is linked to a field on a\n",
    "               Screen and/or Report Design.  Columns on the right provide the\n",
    "               types and names of the Designs that use each Element.\n"};
const RLINES k_elements_headings{" ELEMENT NAME       USED IN      TYPE  NAME\n",
                                 rule(" ", '-', 69, "\n")};
// 69 is the width between the outer bars of an element line: 32 + 1 + 3 + 1 + 32. It changes with
// the column widths in scr_report_elements.
const RLINES k_elements_end{rule("|", ' ', 69), rule(" ", '-', 69, "\n")};
const RPTDESC k_elements_desc{"Producing Entity List: Elements in SCD/REDs", "Elements in SCD/REDs",
                              "Elements and the Screen or Report Designs that use them"};

const RLINES k_equivalent_header{
    "DATE: %9.9s             EQUIVALENT SCREENS AND REPORTS     PAGE %4.4s\n",
    "TIME: %5.5s%69.69s\n",
    "PROJECT NAME: %s\n",
    "DESCRIPTION:   This report lists pairs of Screen Designs and/or Report Designs\n",
    "               that share the same Elements.\n"};
const RLINES k_equivalent_headings{" ENTITY                              ENTITY\n",
                                   " TYPE  NAME    IS EQUIVALENT TO      TYPE  NAME\n",
                                   rule(" ", '-', 73, "\n")};
const RPTDESC k_equivalent_desc{"Producing Entity List: Equivalent SCD/REDs", "Equivalent SCD/REDs",
                                "Screen and Report Designs using the same Elements"};

const RLINES k_subset_header{
    "DATE: %9.9s               SUBSET SCREENS AND REPORTS       PAGE %4.4s\n",
    "TIME: %5.5s%69.69s\n",
    "PROJECT NAME: %s\n",
    "DESCRIPTION:   This report lists pairs of Screen Designs and/or Report Designs\n",
    "               in which one Design uses a subset of the Elements\n",
    "               used in the other\n"};
const RLINES k_subset_headings{" ENTITY                              ENTITY\n",
                               " TYPE  NAME    USES A SUBSET OF      TYPE  NAME\n",
                               rule(" ", '-', 73, "\n")};
const RPTDESC k_subset_desc{"Producing Entity List: Subset SCD/REDs", "Subset SCD/REDs",
                            "SCDs/REDs whose ELEs are all used in another SCD/RED"};

// 73 is the width between the outer bars of a pair line: 3 + 1 + 32 + 1 + 3 + 1 + 32. The
// separator below has to keep the same columns as pair_line.
const RLINES k_pairs_end{rule("|", ' ', 73), rule(" ", '-', 73, "\n")};
const char k_pairs_separator[] =
    "|   |                                |   |                                |\n";

// One line of a pair of designs: type and name of each.
void pair_line(const std::string &x, const std::string &y) {
  // The item begins with its three-letter type code, so %3.3s cuts the type from the whole item,
  // while aitem_name supplies the name column.
  const std::string line = rline("|%3.3s|%-32.32s|%3.3s|%-32.32s|\n", x.c_str(),
                                 aitem_name(x).c_str(), y.c_str(), aitem_name(y).c_str());
  rpage_line(line.c_str(), x.c_str(), y.c_str());
}

// Call with i <= j: the phase fills no cell below the diagonal, so swapped arguments would read as
// nothing shared.
int16_t shared(int i, int j) {
  return static_cast<int16_t>(mat_get_cell(anaset.design_shared, i, j));
}

// A report over every pair i < j of designs: test(s, a, b) with s the
// elements both use and a and b their own counts (16-bit signed) gives 1 for
// the line (i, j), -1 for the line (j, i), 0 for none.
template <class F>
void pairs_report(int destination, const char *const *header, const char *const *headings,
                  const RPTDESC *desc, F &&test) {
  report_begin(destination, header, headings, k_pairs_end, *desc, k_pairs_separator);
  VLIST *l = anaset.scrrep_list;
  const int n = vlist_count(l);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const int order = test(shared(i, j), shared(i, i), shared(j, j));
      if (order > 0)
        pair_line(aitem(l, i), aitem(l, j));
      else if (order < 0)
        pair_line(aitem(l, j), aitem(l, i));
    }
  rpage_end();
}

}  // namespace

void scr_report_elements(int destination) {
  ANASET &a = anaset;
  report_begin(destination, k_elements_header, k_elements_headings, k_elements_end,
               k_elements_desc);
  const int ne = vlist_count(a.elements), n = vlist_count(a.scrrep_list);
  bool first_line = true;
  // Elements and designs come in list order, not sorted. An element that no design uses gets no
  // line.
  for (int e = 0; e < ne; ++e) {
    const std::string element = aitem(a.elements, e);
    bool first_design = true;
    for (int d = 0; d < n; ++d) {
      if (!mat_get_cell(a.design_contents, d, e))
        continue;
      const std::string design = aitem(a.scrrep_list, d);
      const char *type = design[0] == 'S' ? "SCD" : design[0] == 'R' ? "RED" : nullptr;
      if (!type)
        continue;
      // Sets a blank line between two elements. It waits until a design is found, so unused
      // elements leave no gaps and none precedes the first element.
      if (first_design && !first_line) {
        const std::string blank = rline("|%-32.32s|%-3.3s|%-32.32s|\n", "", "", "");
        rpage_line(blank.c_str(), "", "");
      }
      // The element's name stands only on the first of its lines; further designs follow under an
      // empty name column.
      const std::string line =
          rline("|%-32.32s|%-3.3s|%-32.32s|\n", first_design ? aitem_name(element).c_str() : "",
                type, aitem_name(design).c_str());
      // The whole items go along on every line, even where the printed name is left empty.
      rpage_line(line.c_str(), element.c_str(), design.c_str());
      first_design = first_line = false;
    }
  }
  rpage_end();
}

void scr_report_equivalent(int destination) {
  // Equal counts alone are not enough: two designs of 3 elements each that share 2 give s = 2 and
  // no line; only s = 3 means the same elements.
  pairs_report(destination, k_equivalent_header, k_equivalent_headings, &k_equivalent_desc,
               [](int16_t s, int16_t a, int16_t b) { return s == a && a == b ? 1 : 0; });
}

// The smaller design first, whichever of the two it is.
void scr_report_subset(int destination) {
  pairs_report(destination, k_subset_header, k_subset_headings, &k_subset_desc,
               [](int16_t s, int16_t a, int16_t b) {
                 // The smaller design is a subset when all its elements are shared. With a = 5, b
                 // = 3, s = 3 the line is (j, i); with a = 3, b = 5, s = 3 it is (i, j). Equal
                 // counts give 0, which keeps equivalent designs out of this report.
                 if (a > b && b == s)
                   return -1;
                 return b > a && a == s ? 1 : 0;
               });
}

namespace {

// Reports are numbered from 1; another number prints nothing.
void scr_report(int k, int destination) {
  if (k == 1)
    scr_report_elements(destination);
  else if (k == 2)
    scr_report_equivalent(destination);
  else if (k == 3)
    scr_report_subset(destination);
}

const ANAMATRIX k_scr_matrices[] = {
    {&ANASET::design_contents, &ANASET::scrrep_list, &ANASET::elements, ANACELLS::USE, 1},
    {&ANASET::design_shared, &ANASET::scrrep_list, &ANASET::scrrep_list, ANACELLS::NUMBERS, 3},
};
const int16_t k_scr_batch_all[] = {1, 2};

}  // namespace

int ana_report_scr(int, int) {
  // The counts must agree with the code above: 3 reports in scr_report, 2 entries in each of the
  // two arrays.
  static const ANADRIVER d{ANA_SCR, 3, scr_report, k_scr_matrices, 2, k_scr_batch_all, 2, 1};
  return ana_drive(d);
}
