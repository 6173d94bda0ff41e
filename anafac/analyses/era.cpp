// The reports of Entity-Relationship Validation (see era.h).
#include "anafac/analyses/era.h"

#include <string>
#include <vector>

#include "anafac/analyses/afield.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/graphpass.h"
#include "anafac/analyses/output_drivers.h"
#include "anafac/analyses/report.h"
#include "anafac/output/rpage.h"
#include "vstore/vlist.h"

namespace {

// Prints the two validation reports from lists already collected in anaset and registers them,
// with one matrix, with the shared output driver. Control enters at ana_report_era, whose driver
// description carries era_report as a callback; that picks a report by number. Both reports open
// with report_begin and close with rpage_end, and their rows must be sent between the two. The
// modified list goes out through a shared helper, while the exceptions report formats its own rows
// and group headings.
const RLINES k_modified_header{
    "DATE: %9.9s        MODIFIED DATA N-ARY RELATIONSHIPS       PAGE    %4.4s\n",
    "TIME: %5.5s%69.69s\n",
    "PROJECT NAME: %s\n",
    "DESCRIPTION:   This report lists Data N-Ary Relationships whose QNDictionary\n",
    "               descriptions have been modified based on an Entity-Relationship\n",
    "               Diagram's connections.\n"};
const RLINES k_modified_headings{" ENTITY-RELATIONSHIP DIAGRAM:NAME   DATA N-ARY RELATIONSHIP: NAME\n",
                                 rule(" ", '-', 65, "\n")};
// The width 65 matches the rule under the column headings, so change both together.
const RLINES k_modified_end{rule("|", ' ', 65), rule(" ", '-', 65, "\n")};
const RPTDESC k_modified_desc{"Producing Entity List: Modified Data N-Ary Relationships",
                              "Modified Data N-Ary Relationships",
                              "DNRs that are modified based on an ERA"};

// The blanks before the line ends belong to the texts.
const RLINES k_exceptions_header{
    "DATE: %9.9s                ERA/DNR EXCEPTIONS              PAGE        %4.4s\n",
    "TIME: %5.5s%69.69s\n",
    "PROJECT NAME: %s\n",
    "DESCRIPTION:   This report identifies naming and cardinality inconsistencies \n",
    "               between Data N-Ary Relationships as drawn on an Entity-Relation- \n",
    "               ship Diagram and described in the QNDictionary. For each Data \n",
    "               N-Ary Relationship, the report shows the Data Entity name  \n",
    "               (column 2), followed by the Entity's cardinality values as \n",
    "               depicted on the graph ( columns 3 and 4), and as described in \n",
    "               the QNDictionary (columns 5 and 6)\n"};
// The body lines carry no line end: the page end begins with one.
const RLINES k_exceptions_end{rule("\n  |", ' ', 56), rule("   ", '-', 56, "\n")};
const RPTDESC k_exceptions_desc{"Producing Entity List: Graphics/QNDictionary Exceptions",
                                "Graphics/QNDictionary Exceptions",
                                "DMDs and DNRs that are inconsistent or incomplete"};

}  // namespace

void era_report_modified(int destination) {
  report_begin(destination, k_modified_header, k_modified_headings, k_modified_end,
               k_modified_desc);
  report_completed(anaset.era_lists[ERA_MODIFIED], "DNR");
  rpage_end();
}

void era_report_exceptions(int destination) {
  VLIST *l = anaset.era_lists[ERA_EXCEPTIONS];
  // No fixed column headings are passed, because the loop sends them again under each DNR heading.
  report_begin(destination, k_exceptions_header, ana_no_lines, k_exceptions_end, k_exceptions_desc);
  std::string diagram, relationship;
  bool first_of_diagram = true;
  // The list is flat, eight items to a row. A trailing group of fewer than eight is skipped: with
  // 17 items, i takes 0 and 8 and stops at 16.
  for (int i = 0; i + 7 < vlist_count(l); i += 8) {
    const std::vector<std::string> it = agroup(l, i, 8);
    const std::string &object = it[0], &ref = it[1], &dnr = it[2], &who = it[3];
    // Only neighbouring rows are compared, so rows of one diagram must be adjacent to share a
    // heading. The i == 0 test gives the first row its heading even if ref is empty.
    if (i == 0 || ref != diagram) {
      diagram = ref;
      rsend(rline("\n\nERA:%s\n", aitem_name(ref).c_str()));
      first_of_diagram = true;
      // Makes a relationship drawn on two diagrams get its DNR heading again under the second.
      relationship.clear();
    }
    // Ends the row before. The first row of a diagram needs none, as the ERA line has its own line
    // end.
    if (!first_of_diagram)
      rsend("\n");
    first_of_diagram = false;
    if (object != relationship) {
      rsend(rline("\n DNR:%s\n", dnr.c_str()));
      rsend("                                       GRAPH VIEW QND VIEW\n");
      rsend("       ENTITY                           MIN  MAX  MIN  MAX\n");
      rsend(rule("   ", '-', 56, "\n"));
      relationship = object;
    }
    // Between the outer bars the columns take 3+32+4*4 characters plus 5 bars, 56 in all, the
    // width of the rules.
    rsend(rline("  |%3.3s|%-32.32s|%-4.4s|%-4.4s|%-4.4s|%-4.4s|", who.c_str(),
               aitem_name(who).c_str(), it[4].c_str(), it[5].c_str(), it[6].c_str(),
               it[7].c_str()),
         "", who);
  }
  rpage_end();
}

namespace {

// Any other number prints nothing.
void era_report(int k, int destination) {
  if (k == 1)
    era_report_modified(destination);
  else if (k == 2)
    era_report_exceptions(destination);
}

// One matrix: a batch 'M' request with item 1 or A prints it.
const ANAMATRIX k_era_matrices[] = {
    {&ANASET::dnr_to_record, &ANASET::dnr_list, &ANASET::dnr_records, ANACELLS::MARKS, 1},
};
const int16_t k_era_batch_all[] = {1};

}  // namespace

int ana_report_era(int, int) {
  static const ANADRIVER d{ANA_ERA, 2, era_report, k_era_matrices, 1, k_era_batch_all, 1, 1};
  return ana_drive(d);
}
