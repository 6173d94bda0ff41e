// The reports of Data Model Validation (see dmv.h).
#include "anafac/analyses/dmv.h"

#include <string>
#include <vector>

#include "anafac/analyses/afield.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/graphpass.h"
#include "anafac/analyses/output_drivers.h"
#include "anafac/analyses/report.h"
#include "anafac/analyses/scan.h"
#include "anafac/output/rpage.h"
#include "vstore/vlist.h"

namespace {

// Prints the Data Model Validation reports from three flat lists in anaset.dmd_lists and describes
// the analysis to the common output driver. Two of the lists are read here in fixed-size groups,
// three items for an undescribed connection and eight for an exception, so whatever fills them
// must append whole groups in the same field order. The third list goes to report_completed.
// ana_report_dmv is the entry: it gives ana_drive a descriptor holding dmv_report, which picks the
// report by number, and the matrix table.
const RLINES k_undescribed_header{
    "DATE: %9.9s          UNDESCRIBED DATA RELATIONSHIPS        PAGE        %4.4s\n",
    "TIME: %5.5s%69.69s\n",
    "PROJECT NAME: %s\n",
    "DESCRIPTION:   This report lists connections shown on Data Model Diagrams but\n",
    "               not described as Data Relationships in the QNDictionary. The\n",
    "               report indicates the name of the connected Data Entities.\n"};
// The two leading blanks match the lead that the body lines pass to columns, and 65 is two 32-wide
// names with a bar between them.
const RLINES k_undescribed_end{rule("  |", ' ', 65), rule("   ", '-', 65, "\n")};
const RPTDESC k_undescribed_desc{"Producing Entity List: Undescribed Data Relationships",
                                 "Undescribed Data Relationships",
                                 "DAEs with undescribed connections"};

const RLINES k_modified_header{
    "DATE: %9.9s            MODIFIED DATA RELATIONSHIPS         PAGE        %4.4s\n",
    "TIME: %5.5s%69.69s\n",
    "PROJECT NAME: %s\n",
    "DESCRIPTION:   This report lists Data Relationships whose QNDictionary\n",
    "               descriptions have been modified based on a Data Model Diagram\n",
    "               connections.\n"};
const RLINES k_modified_headings{" DATA MODEL DIAGRAM:  NAME          DATA RELATIONSHIP:  NAME\n",
                                 rule(" ", '-', 65, "\n")};
// No leading blanks here, unlike the other two reports, so the box starts at the first column, as
// its headings do.
const RLINES k_modified_end{rule("|", ' ', 65), rule(" ", '-', 65, "\n")};
const RPTDESC k_modified_desc{"Producing Entity List: Modified Data Relationships",
                              "Modified Data Relationships",
                              "DARs that are modified based on a DMD connection"};

const RLINES k_exceptions_header{
    "DATE: %9.9s                DMD/DAR EXCEPTIONS              PAGE         %4.4s\n",
    "TIME: %5.5s%69.69s\n",
    "PROJECT NAME: %s\n",
    "DESCRIPTION:   This report identifies naming and cardinality inconsistencies\n",
    "               between Data Relationships as drawn on a Data Model Diagram and\n",
    "               described in the QNDictionary. For each Data Relationship, the\n",
    "               report shows the Data Entity names and quantities as drawn on\n",
    "               the graph (left-hand side) and as described in the QNDictionary\n",
    "               (right-hand side).\n"};
// The width of 73 is two halves of 36 with a bar between: a 3-character end label, a 31-character
// name, a bar and a quantity letter.
const RLINES k_exceptions_end{rule("  |", ' ', 73), rule("   ", '-', 73, "\n")};
const RPTDESC k_exceptions_desc{"Producing Entity List: Graphics/QNDictionary Exceptions",
                                "Graphics/QNDictionary Exceptions",
                                "DMDs and DARs that are inconsistent or incomplete"};

// The lists hold entity names without a type code, while the keys sent with a line need the full
// reference, so ORDER becomes DAEORDER.
std::string dae(const std::string &name) {
  std::string s("DAE");
  s.append(name);
  return s;
}

// The two-column line of reports 1 and 2.
std::string columns(const char *lead, const std::string &x, const std::string &y) {
  // Names are padded or cut to 32 characters so the bars stay aligned; the keys sent beside the
  // line are not cut.
  return rline("%s|%-32.32s|%-32.32s|\n", lead, x.c_str(), y.c_str());
}

}  // namespace

void dmv_report_undescribed(int destination) {
  VLIST *l = anaset.dmd_lists[DMD_UNDESCRIBED];
  report_begin(destination, k_undescribed_header, ana_no_lines, k_undescribed_end,
               k_undescribed_desc);
  std::string diagram;
  // Each group is diagram, first entity, second entity. Testing i + 2 stops before an incomplete
  // group at the end of the list.
  for (int i = 0; i + 2 < vlist_count(l); i += 3) {
    const std::string ref = aitem(l, i), first = aitem(l, i + 1), second = aitem(l, i + 2);
    // A heading is sent whenever the diagram differs from the previous group's, so groups of one
    // diagram must be adjacent or its heading appears again. The i == 0 test gives the first group
    // a heading even if its reference is empty.
    if (i == 0 || ref != diagram) {
      diagram = ref;
      rsend(rline("\nDMD:%s\n", aitem_name(ref).c_str()));
      rsend("   FROM:  DATA ENTITY NAME          TO:  DATA ENTITY NAME\n");
      rsend(rule("   ", '-', 65, "\n"));
    }
    rsend(columns("  ", first, second), dae(first), dae(second));
  }
  rpage_end();
}

void dmv_report_modified(int destination) {
  report_begin(destination, k_modified_header, k_modified_headings, k_modified_end,
               k_modified_desc);
  report_completed(anaset.dmd_lists[DMD_MODIFIED], "DAR");
  rpage_end();
}

void dmv_report_exceptions(int destination) {
  VLIST *l = anaset.dmd_lists[DMD_EXCEPTIONS];
  report_begin(destination, k_exceptions_header, ana_no_lines, k_exceptions_end, k_exceptions_desc);
  std::string diagram;
  bool first_of_diagram = true;
  // A group is the diagram, the DAR, then three items for each end: 2 to 4 for FM and 5 to 7 for
  // TO. A short group at the end is not read.
  for (int i = 0; i + 7 < vlist_count(l); i += 8) {
    // ref and dar refer into this copy and last for one pass only, which is why diagram keeps its
    // own string.
    const std::vector<std::string> it = agroup(l, i, 8);
    const std::string &ref = it[0], &dar = it[1];
    if (i == 0 || ref != diagram) {
      diagram = ref;
      rsend(rline("\nDMD:%s\n", aitem_name(ref).c_str()));
      first_of_diagram = true;
    }
    if (!first_of_diagram)
      rsend("\n");
    // Cleared after the test, so a blank line separates the relationships of one diagram but does
    // not follow its heading.
    first_of_diagram = false;
    rsend(rline(" DAR:%s\n", dar.c_str()));
    rsend("   GRAPH VIEW                          |QND VIEW\n");
    rsend(rule("   ", '-', 36, "+") + rule("", '-', 36, "\n"));
    // (element of the DAR, entity drawn, quantities) of each end.
    for (int end = 0; end < 2; ++end) {
      // The offset 3 * end selects the end, so for TO the element is item 5, the drawn entity 6
      // and the quantities 7. An empty name is replaced by the ANA_NOT_DESCRIBED text.
      const std::string element = it[2 + 3 * end].empty() ? ANA_NOT_DESCRIBED : it[2 + 3 * end];
      const std::string drawn = it[3 + 3 * end].empty() ? ANA_NOT_DESCRIBED : it[3 + 3 * end];
      const std::string &q = it[4 + 3 * end];
      const char letter = q.empty() ? ' ' : q[0];
      // The quantities share one string: its first character is the drawn one, the rest is the
      // dictionary's. "1M" gives '1' for the graph and passes "M" on; an empty string gives a
      // blank and passes "".
      const char dict = ana_quantity_letter(q.size() > 1 ? q.c_str() + 1 : "");
      // The columns reverse the stored order: the drawn entity is printed on the left under GRAPH
      // VIEW, the DAR's element on the right. The keys follow the printed order.
      rsend(rline("  |%s%-31.31s|%c|%s%-31.31s|%c|\n", end ? "TO:" : "FM:", drawn.c_str(), letter,
                 end ? "TO:" : "FM:", element.c_str(), dict),
           dae(drawn), dae(element));
    }
  }
  rpage_end();
}

namespace {

// A number outside 1 to 3 prints nothing.
void dmv_report(int k, int destination) {
  if (k == 1)
    dmv_report_undescribed(destination);
  else if (k == 2)
    dmv_report_modified(destination);
  else if (k == 3)
    dmv_report_exceptions(destination);
}

// One matrix: a batch 'M' request with item 1 or A prints it.
const ANAMATRIX k_dmv_matrices[] = {
    {&ANASET::data_relationships, &ANASET::dar_list, &ANASET::dar_list, ANACELLS::MARKS, 1},
};
const int16_t k_dmv_batch_all[] = {1};

}  // namespace

int ana_report_dmv(int, int) {
  // The descriptor and the tables it points to are static, so they outlive the call. The matrix
  // table uses member pointers, naming fields of ANASET rather than current addresses, so it stays
  // right when a run creates its lists and matrices anew.
  static const ANADRIVER d{ANA_DMV, 3, dmv_report, k_dmv_matrices, 1, k_dmv_batch_all, 1, 1};
  return ana_drive(d);
}
