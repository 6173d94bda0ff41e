// Element Access & Derivation's reports and output driver (see epa.h).
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "anafac/access/ahelp.h"
#include "anafac/analyses/afield.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/epa.h"
#include "anafac/analyses/explode.h"
#include "anafac/analyses/output_drivers.h"
#include "anafac/analyses/report.h"
#include "anafac/output/rpage.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

namespace {

// Turns the lists and matrices the three phases filled in anaset into the six printed reports, and
// describes them to the common output driver. Every report takes the same path: report_begin gets
// its header, headings, box end and description, each rsend passes one formatted line with the
// whole items it stands for as keys, and rpage_end closes it. The matrices are stored by process,
// flow or record, so the reports that ask by element first turn them round into maps. The phases
// must have run before, as nothing here computes a missing cell.
const char k_time[] = "TIME: %5.5s%69.69s\n";
const char k_project[] = "PROJECT NAME: %s\n";

// ---- the reports' tables ------------------------------------------------------

const RLINES k_unexploded_header{
    "DATE: %9.9s             UNEXPLODED DATA FLOWS              PAGE        %4.4s\n", k_time,
    k_project, "DESCRIPTION:   This report lists each Data Flow that does not explode to a\n",
    "               Record or Element.\n"};
// One blank and then 78 dashes, so the rule starts under the first text column, inside the box's
// left edge, and is as wide as the rows of "%-78.78s".
const RLINES k_unexploded_headings{" DATA FLOW NAME\n", rule(" ", '-', 78, "\n")};
const RPTDESC k_unexploded_desc{"Producing Entity List: Unexploded Data Flows",
                                "Unexploded Data Flows",
                                "Data Flows that do not explode to Records"};

const RLINES k_unprocessed_header{
    "DATE: %9.9s        UNPROCESSED ELEMENTS IN RECORDS         PAGE        %4.4s\n", k_time,
    k_project, "DESCRIPTION:   This report lists each Element contained in one or more\n",
    "               Records where none of those Elements or Records explodes\n",
    "               from a Data Flow.  Since none of these Elements is associated\n",
    "               with any Data Flow, the Elements can not be used or produced\n",
    "               by any Process in your Data Flow Diagrams.\n"};
const RLINES k_element_headings{" ELEMENT NAME\n", rule(" ", '-', 78, "\n")};
const RPTDESC k_unprocessed_desc{"Producing Entity List: Unprocessed Elements",
                                 "Unprocessed Elements",
                                 "Elements not contained in Records of a Data Flow"};

// Reports 1 and 2: a box 78 wide.
const RLINES k_wide_end{rule("|", ' ', 78), rule(" ", '-', 78, "\n")};
// Kept at namespace scope because report_begin gets its c_str(): the pointer stays valid for the
// whole report.
const std::string k_wide_separator = rule("|", ' ', 78);

const RLINES k_processing_header{
    "DATE: %9.9s               ELEMENT PROCESSING               PAGE        %4.4s\n", k_time,
    k_project, "DESCRIPTION:   This report lists selected Elements and the Processes that\n",
    "               use them. Entries in the Use column indicate whether Elements\n",
    "               enter a Process (IN), leave a Process (OUT), or both enter and\n",
    "               leave a Process (UPD). UPD stands for updated data.\n"};
// The columns must agree with the row format in epa_element_processing: 32 for the name, a bar, 5
// for the use with its blanks, a bar and 33 for the process make the 72 of k_tree_end.
const RLINES k_processing_headings{
    " ELEMENT NAME                    | USE | PROCESS(ES) USING THIS ELEMENT\n",
    " --------------------------------+-----+---------------------------------\n"};
const RPTDESC k_processing_desc{"Producing Entity List: Element Processing", "Element Processing",
                                "Selected Elements and Processes that use them"};

const RLINES k_trace_header{
    "DATE: %9.9s               ELEMENT TRACEABILITY             PAGE        %4.4s\n", k_time,
    k_project, "DESCRIPTION:   This report lists selected Elements along with the Records,\n",
    "               Data Flows and Processes that use them. Entries in the Use\n",
    "               column indicate whether Elements enter a Process (IN), leave\n",
    "               a Process (OUT), or both enter and leave a Process (UPD). UPD\n",
    "               stands for updated data.\n"};
// The level of a row shows by its column: elements start at 1, records at 13, data flows at 25,
// the use at 37 and processes at 41, counting the left edge as 0. The indents typed into TRACE's
// formats follow these positions, so change both together.
const RLINES k_trace_headings{" ELEMENTS   |RECORDS    |DATA FLOWS |USE|PROCESSES\n",
                              rule(" ", '-', 72, "\n")};
const RPTDESC k_trace_desc{"Producing Entity List: Element Traceablity", "Element Traceability",
                           "Entire path from ELE to REC to DAF to PRC"};

// Reports 3 and 4: a box 72 wide, no separator.
const RLINES k_tree_end{rule("|", ' ', 72), rule(" ", '-', 72, "\n")};

const RLINES k_base_header{
    "DATE: %9.9s          MISUSED BASE ELEMENTS                 PAGE        %4.4s\n", k_time,
    k_project, "DESCRIPTION:   This report lists Elements defined as base that are created by a\n",
    "               Process. A base Element should not leave any Process it does not\n",
    "               enter.\n"};
// PROCESS NAME stands at column 34, where the second field of the report's rows begins: an edge,
// 32 characters and a bar come before it.
const RLINES k_base_headings{" ELEMENT NAME   IS DERIVED BY     PROCESS NAME\n",
                             rule(" ", '-', 65, "\n")};
const RPTDESC k_base_desc{"Producing Entity List: Misused Base Elements", "Misused Base Elements",
                          "ELEs defined as Base, but derived by PRCs"};

const RLINES k_derived_header{
    "DATE: %9.9s         MISUSED DERIVED ELEMENTS               PAGE        %4.4s\n", k_time,
    k_project, "DESCRIPTION:   This report lists Elements defined as Derived that are not\n",
    "               created by any Process. A derived Element should leave at\n",
    "               least one Process it does not enter.\n"};
const RLINES k_derived_headings{" ELEMENT NAME\n", rule(" ", '-', 65, "\n")};
const RPTDESC k_derived_desc{"Producing Entity List: Misused Derived Elements",
                             "Misused Derived Elements",
                             "ELEs defined as Derived but not created by a Process"};

// Reports 5 and 6: a box 65 wide.
const RLINES k_narrow_end{rule("|", ' ', 65), rule(" ", '-', 65, "\n")};
const std::string k_narrow_separator = rule("|", ' ', 65);

// The USE text of an access code.
const char *use_text(uint32_t code) {
  // Each text is three characters wide to fill its column; 0 or an unknown code gives blanks.
  return code == 1 ? "IN " : code == 2 ? "OUT" : code == 3 ? "UPD" : "   ";
}

// The processes' access to the elements, by element: (process, code) in
// process order.
using ACCESSES = std::unordered_map<int, std::vector<ROWCELL>>;
// Turns the process x element matrix round in one pass. In the result a ROWCELL's col is a process
// index, no longer an element's. An element no process touches has no entry at all, so callers
// test find() against end(), and an entry that exists is never empty.
ACCESSES accesses_by_element() {
  ACCESSES by;
  std::vector<ROWCELL> row;
  for (int p = 0; p < vlist_count(anaset.epa_processes); ++p) {
    ana_read_row(anaset.process_element_access, p, row);
    for (const ROWCELL &c : row) by[c.col].push_back({p, c.value});
  }
  return by;
}

// The first process that produces element e (access code 2), or null.
const ROWCELL *producer(const ACCESSES &by, int e) {
  // Code 3 does not count: an element that both enters and leaves a process is updated there, not
  // produced. With codes 1, 3, 2 for processes 0, 4, 7 the answer is process 7. The pointer refers
  // into `by` and is good only while that map lives unchanged.
  const auto found = by.find(e);
  if (found == by.end()) return nullptr;
  for (const ROWCELL &pa : found->second)
    if (pa.value == 2) return &pa;
  return nullptr;
}

// Whether element e carries the flag (upper case) in either case.
bool flagged(int e, int flag) {
  // The flag byte can be in lower case, as 'd' for an element read from the dictionary; 'D' - 'A'
  // + 'a' gives that 'd'. A record item's 'R' matches neither 'B' nor 'D', so reports 5 and 6 pass
  // over it.
  const int f = ana_element_flag(e);
  return f == flag || f == flag - 'A' + 'a';
}

// The elements in byte order of their items (every one of them).
std::vector<uint16_t> sorted_elements() { return vlist_sort_all(anaset.elements); }

bool matches(const char *pattern, const std::string &item) {
  // The pattern is held against the name without its ELE or REC, so "GH*" finds RECGHOST as well
  // as an element GHOST.
  return util_match_prefix(pattern, aitem_name(item).c_str()) != 0;
}

}  // namespace

// Needs no matrix: the flows were already set apart in flows_without_records, and are listed in
// that list's order.
void epa_unexploded_flows(int destination) {
  report_begin(destination, k_unexploded_header, k_unexploded_headings, k_wide_end,
               k_unexploded_desc, k_wide_separator.c_str());
  VLIST *l = anaset.flows_without_records;
  for (int i = 0; i < vlist_count(l); ++i) {
    const std::string flow = aitem(l, i);
    // The printed name is padded or cut to 78, while the key keeps the whole item with its type
    // prefix.
    rsend(rline("|%-78.78s|\n", aitem_name(flow).c_str()), flow);
  }
  rpage_end();
}

// Works by elimination: every element some flow's row reaches is marked, and what stays unmarked
// is listed in the order of `elements`. It uses the all-levels matrix, so an element deep inside a
// sub-record counts as carried when a flow explodes to the outer record.
void epa_unprocessed_elements(int destination) {
  ANASET &a = anaset;
  report_begin(destination, k_unprocessed_header, k_element_headings, k_wide_end,
               k_unprocessed_desc, k_wide_separator.c_str());
  const int ne = vlist_count(a.elements);
  // The elements some flow carries.
  std::vector<bool> carried(static_cast<size_t>(ne), false);
  std::vector<ROWCELL> row;
  for (int f = 0; f < vlist_count(a.daf_flows); ++f) {
    ana_read_row(a.flow_contents_all, f, row);
    for (const ROWCELL &c : row)
      if (c.col < ne) carried[static_cast<size_t>(c.col)] = true;
  }
  for (int e = 0; e < ne; ++e) {
    if (carried[static_cast<size_t>(e)]) continue;
    const std::string item = aitem(a.elements, e);
    std::string name = aitem_name(item);
    // `elements` also holds record items, and aitem_name drops the prefix that tells them apart;
    // the suffix restores the difference on the page. The key remains the plain item.
    if (item.compare(0, 3, "REC") == 0) name += " (REC)";
    rsend(rline("|%-78.78s|\n", name.c_str()), item);
  }
  rpage_end();
}

void epa_element_processing(int destination) {
  ANASET &a = anaset;
  report_begin(destination, k_processing_header, k_processing_headings, k_tree_end,
               k_processing_desc);
  const ACCESSES by = accesses_by_element();
  bool printed = false;
  for (const uint16_t e : sorted_elements()) {
    const std::string item = aitem(a.elements, e);
    // Record items are left out here, although report 4 does take them.
    if (ana_element_flag(e) == 'R' || !matches(ana_epa_processing_element, item)) continue;
    const auto found = by.find(e);
    // An element that reaches no process gives no line, even when its name fits the pattern.
    if (found == by.end()) continue;
    bool first = true;
    for (const ROWCELL &pa : found->second) {
      // A blank row goes before each element's group except the first one printed. It carries no
      // keys, so the entity list gets nothing from it.
      if (first && printed) rsend(rline("|%-32.32s| %3.3s |%-32.32s |\n", "", "   ", ""));
      const std::string process = aitem(a.epa_processes, pa.col);
      // The element's name is printed on the first row of its group only, but its key goes with
      // every row, so each process in the entity list is paired with its element.
      rsend(rline("|%-32.32s| %3.3s |%-32.32s |\n", first ? aitem_name(item).c_str() : "",
                  use_text(pa.value), aitem_name(process).c_str()),
            item, process);
      first = false;
      printed = true;
    }
  }
  rpage_end();
}

namespace {

// What report 4 looks up for every item: the flows exploding directly to
// each one-level target, and the processes each drawn flow is drawn at
// (with its code), both in list order; each matrix read once.
struct TRACE {
  // Keyed by the index in epa_flow_elements; the values are indexes in daf_flows.
  std::unordered_map<int, std::vector<int>> flows_to;
  // Keyed by the index in epa_flows, a different list from daf_flows: the two numbers of one flow
  // need not agree. Each cell's col is a process.
  std::unordered_map<int, std::vector<ROWCELL>> drawn_at;
  TRACE() {
    ANASET &a = anaset;
    std::vector<ROWCELL> row;
    for (int f = 0; f < vlist_count(a.daf_flows); ++f) {
      ana_read_row(a.flow_contents_one, f, row);
      for (const ROWCELL &c : row) flows_to[c.col].push_back(f);
    }
    for (int p = 0; p < vlist_count(a.epa_processes); ++p) {
      ana_read_row(a.process_flows, p, row);
      for (const ROWCELL &c : row) drawn_at[c.col].push_back({p, c.value});
    }
  }

  // The data flows of an item (a record or an element): each flow that
  // explodes to it directly, with the processes it is drawn at.
  void flows(const std::string &item) const {
    ANASET &a = anaset;
    // An item no flow explodes to is not in epa_flow_elements; vlist_find then gives -1, which is
    // never a key, so the item prints no flows.
    const auto to = flows_to.find(vlist_find(a.epa_flow_elements, item.c_str()));
    if (to == flows_to.end()) return;
    for (const int f : to->second) {
      const std::string flow = aitem(a.daf_flows, f);
      rsend(rline("|            .           %-48.48s|\n", aitem_name(flow).c_str()), flow);
      // The step from daf_flows to epa_flows goes by the flow's text, since an index of one list
      // means nothing in the other. A flow that is on no diagram keeps its own line and gets no
      // processes.
      const auto at = drawn_at.find(vlist_find(a.epa_flows, flow.c_str()));
      if (at == drawn_at.end()) continue;
      for (const ROWCELL &pc : at->second) {
        const std::string process = aitem(a.epa_processes, pc.col);
        rsend(rline("|            .           .           %3.3s:%-32.32s|\n", use_text(pc.value),
                    aitem_name(process).c_str()),
              process);
      }
    }
  }

  // One branch of the tree: the record's line, then the flows that explode to this very record. A
  // flow to an outer record is not shown under its sub-record, because flows() looks at one level.
  void record(const std::string &item) const {
    rsend(rline("|            %-60.60s|\n", aitem_name(item).c_str()), item);
    flows(item);
  }
};

}  // namespace

// Prints a tree for each matching element: the records holding it with their flows and processes,
// then the flows that lead straight to the element. A flow's processes are repeated wherever the
// flow appears.
void epa_element_traceability(int destination) {
  ANASET &a = anaset;
  report_begin(destination, k_trace_header, k_trace_headings, k_tree_end, k_trace_desc);
  const TRACE trace;
  // The records holding each element (all levels), in record order.
  std::unordered_map<int, std::vector<int>> held_by;
  std::vector<ROWCELL> row;
  for (int t = 0; t < vlist_count(a.records); ++t) {
    ana_read_row(a.contents_all_b, t, row);
    // Turns record x element round, so that each element's records need no further matrix reads.
    // The outer loop runs over records, which keeps them in list order.
    for (const ROWCELL &c : row) held_by[c.col].push_back(t);
  }
  bool printed = false;
  for (const uint16_t e : sorted_elements()) {
    const std::string item = aitem(a.elements, e);
    if (!matches(ana_epa_trace_element, item)) continue;
    if (printed) rsend(rline("|%-72.72s|\n", ""));
    printed = true;
    // A record item in `elements` has no element to name, so "** NONE **" fills the element column
    // and the record itself heads the branch.
    if (item[0] == 'R') {
      rsend(rline("|%-72.72s|\n", "** NONE **"));
      trace.record(item);
      continue;
    }
    rsend(rline("|%-72.72s|\n", aitem_name(item).c_str()), item);
    const auto held = held_by.find(e);
    if (held != held_by.end())
      for (const int t : held->second) trace.record(aitem(a.records, t));
    // Covers flows that explode to the element without a record between: AMOUNT, which no record
    // holds, gets its flow AMOUNT FEED and process BILL from here.
    trace.flows(item);
  }
  rpage_end();
}

void epa_misused_base(int destination) {
  ANASET &a = anaset;
  report_begin(destination, k_base_header, k_base_headings, k_narrow_end, k_base_desc,
               k_narrow_separator.c_str());
  const ACCESSES by = accesses_by_element();
  for (int e = 0; e < vlist_count(a.elements); ++e) {
    // The first producing process stands for all of them, so an element gives at most one row
    // however many processes create it.
    const ROWCELL *pa = flagged(e, 'B') ? producer(by, e) : nullptr;
    if (!pa) continue;
    const std::string item = aitem(a.elements, e), process = aitem(a.epa_processes, pa->col);
    rsend(rline("|%-32.32s|%-32.32s|\n", aitem_name(item).c_str(), aitem_name(process).c_str()),
          item, process);
  }
  rpage_end();
}

// The counterpart of report 5: derived elements for which producer() finds nothing. This includes
// those that are only used or updated, and those no process touches. ORDER-TOTAL, which has access
// 3 at TAKE and is produced nowhere, is listed.
void epa_misused_derived(int destination) {
  ANASET &a = anaset;
  report_begin(destination, k_derived_header, k_derived_headings, k_narrow_end, k_derived_desc,
               k_narrow_separator.c_str());
  const ACCESSES by = accesses_by_element();
  for (int e = 0; e < vlist_count(a.elements); ++e) {
    if (!flagged(e, 'D') || producer(by, e)) continue;
    const std::string item = aitem(a.elements, e);
    rsend(rline("|%-65.65s|\n", aitem_name(item).c_str()), item);
  }
  rpage_end();
}

void ana_epa_report(int k, int destination) {
  // The order is the menu's, since k - 1 is the index; a report added here also needs the limit 6
  // raised, below and in ana_report_epa.
  static void (*const reports[])(int) = {epa_unexploded_flows,  epa_unprocessed_elements,
                                         epa_element_processing, epa_element_traceability,
                                         epa_misused_base,       epa_misused_derived};
  if (k >= 1 && k <= 6) reports[k - 1](destination);
}

namespace {

// Each entry names a matrix, the list its rows follow, the list its columns follow and how its
// cells print; ACCESS shows codes 1, 2 and 3 as E, L and U. The lists must be the ones the phases
// indexed by: the one-level matrix has its columns in epa_flow_elements, the all-levels one in
// `elements`.
const ANAMATRIX k_epa_matrices[] = {
    {&ANASET::contents_all_b, &ANASET::records, &ANASET::elements, ANACELLS::MARKS, 1},
    {&ANASET::flow_contents_one, &ANASET::daf_flows, &ANASET::epa_flow_elements,
     ANACELLS::RECORD, 1},
    {&ANASET::flow_contents_all, &ANASET::daf_flows, &ANASET::elements, ANACELLS::ELEMENT, 1},
    {&ANASET::process_flows, &ANASET::epa_processes, &ANASET::epa_flows, ANACELLS::ACCESS, 1},
    {&ANASET::process_element_access, &ANASET::epa_processes, &ANASET::elements,
     ANACELLS::ACCESS, 1},
};
const int16_t k_epa_batch_all[] = {1, 2, 3, 4, 5};

}  // namespace

int ana_report_epa(int, int) {
  // The counts 6, 5 and 5 repeat the sizes of the report table, k_epa_matrices and
  // k_epa_batch_all, and have to change with them.
  static const ANADRIVER d{ANA_EPA, 6, ana_epa_report, k_epa_matrices, 5, k_epa_batch_all, 5, 1};
  return ana_drive(d);
}
