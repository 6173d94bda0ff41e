// Element Access & Derivation on the fixture testdata/epa.dict with its
// data flow diagram EPA.DFD: what the three phases make of each flow and
// process, the six reports (golden files under testdata/reports) with their
// patterns and entity keys, ESC during each phase and in the run, and the
// generated project of 3,000 elements (testdata/epa3000.cmake) whose
// elements reports 3 and 4 list every one of, in byte order.
#include "anafac/analyses/epa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anafac/access/ahelp.h"
#include "anafac/access/ana_testing.h"
#include "anafac/analyses/afield.h"
#include "anafac/analyses/ana_testing.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/explode.h"
#include "anafac/analyses/graphpass.h"
#include "anafac/analyses/output_drivers.h"
#include "anafac/analyses/scan.h"
#include "anafac/output/rpage.h"
#include "ui/shared.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

namespace {

using namespace anatest;

// The element names of a report's lines that begin with `lead`, as the
// text between it and the next blank.
std::vector<std::string> names_after(const std::string &lines, const std::string &lead) {
  std::vector<std::string> names;
  for (size_t at = 0; (at = lines.find("\n" + lead, at)) != std::string::npos; ++at) {
    const size_t from = at + 1 + lead.size();
    const size_t end = lines.find(' ', from);
    if (end > from) names.push_back(lines.substr(from, end - from));
  }
  return names;
}

class Epa : public FixtureDictTest {
 protected:
  virtual const char *fixture() const { return "epa"; }
  void SetUp() override {
    AnaDictTest::SetUp();
    open_fixture(fixture());
    std::snprintf(shared_blk.project, sizeof shared_blk.project, "%s", "FLOW TESTS");
    std::memcpy(shared_blk.title, "QUILLON TEST      ", sizeof shared_blk.title);
    rpage_reset();
    std::snprintf(ana_epa_processing_element, ANA_ELEMENT_LEN, "*");
    std::snprintf(ana_epa_trace_element, ANA_ELEMENT_LEN, "*");
  }
  void TearDown() override {
    rpage_reset();
    ana_epa_processing_element[0] = ana_epa_trace_element[0] = 0;
    FixtureDictTest::TearDown();
  }
  // The run up to the phases: the scan, the flags, the explosion in mode
  // 0 and the data flow diagram pass.
  void before_the_phases() {
    ana_setup("EPA");
    ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
    ASSERT_EQ(ana_read_element_flags(), 1);
    ASSERT_GT(ana_explode_contents(0), 0);
    ana_graph_passes();
  }
  void prepare() {
    before_the_phases();
    ASSERT_EQ(ana_epa_phase_four(), 1);
    ASSERT_EQ(ana_epa_phase_five(), 1);
    ASSERT_EQ(ana_epa_phase_six(), 1);
  }
  static int at(VLIST *l, const char *item) { return vlist_find(l, item); }
  static int flag(const char *element) { return ana_element_flag(at(anaset.elements, element)); }
  // A process's access to an element.
  static uint32_t access(const char *process, const char *element) {
    return mat_get_cell(anaset.process_element_access, at(anaset.epa_processes, process),
                        at(anaset.elements, element));
  }
};

// What the phases make of the fixture, as a whole (testdata/epa_phases.dump)
// and case by case.
TEST_F(Epa, Phases) {
  prepare();
  std::string d;
  ANASET &a = anaset;
  dump_list(d, "elements", a.elements);
  std::string flags;
  for (int i = 0; i < vlist_count(a.elements); ++i) flags += static_cast<char>(ana_element_flag(i));
  d += "flags " + flags + "\n";
  dump_list(d, "daf_flows", a.daf_flows);
  dump_list(d, "daf_targets", a.daf_targets);
  dump_list(d, "epa_processes", a.epa_processes);
  dump_list(d, "epa_flows", a.epa_flows);
  dump_list(d, "epa_flow_elements", a.epa_flow_elements);
  dump_matrix(d, "process_flows", a.process_flows, a.epa_processes, a.epa_flows);
  dump_matrix(d, "flow_contents_one", a.flow_contents_one, a.daf_flows, a.epa_flow_elements);
  dump_matrix(d, "flow_contents_all", a.flow_contents_all, a.daf_flows, a.elements);
  dump_matrix(d, "process_element_access", a.process_element_access, a.epa_processes,
              a.elements);
  expect_golden("anafac/analyses", "epa_phases.dump", d);

  // A flow to an element no record holds: its flag read by its whole name
  // (AMOUNT has no record of its own; AMOUNT-DUE's 'D' is not taken).
  EXPECT_EQ(flag("ELETAX-RATE"), 'd');
  EXPECT_EQ(flag("ELEAMOUNT"), 'B');
  // A record the scan never met is a record item; so is the empty SPARE.
  EXPECT_EQ(flag("RECGHOST"), 'R');
  EXPECT_EQ(flag("RECSPARE"), 'R');
  // A flow to a record with a sub-record carries the sub-record's
  // elements; one to the sub-record only those.
  const int customer = at(a.daf_flows, "DAFCUSTOMER DATA"), archive = at(a.daf_flows, "DAFARCHIVE");
  for (const char *e : {"ELECUST-ID", "ELECUST-NAME", "ELESTREET", "ELECITY"})
    EXPECT_EQ(mat_get_cell(a.flow_contents_all, customer, at(a.elements, e)), 1u) << e;
  EXPECT_EQ(mat_get_cell(a.flow_contents_all, archive, at(a.elements, "ELECUST-ID")), 0u);
  EXPECT_EQ(mat_get_cell(a.flow_contents_all, archive, at(a.elements, "ELESTREET")), 1u);
  // A flow leaving a process and coming back to it: 3, and 3 for all it
  // carries; one from process to process: out of one, into the other.
  EXPECT_EQ(mat_get_cell(a.process_flows, at(a.epa_processes, "PRCTAKE"),
                         at(a.epa_flows, "DAFFILED ORDER")),
            3u);
  EXPECT_EQ(access("PRCTAKE", "ELEORDER-TOTAL"), 3u);
  EXPECT_EQ(access("PRCTAKE", "ELECUST-NAME"), 2u);
  EXPECT_EQ(access("PRCBILL", "ELECUST-NAME"), 1u);
  // CUST-ID comes into TAKE with the order and leaves it with the customer.
  EXPECT_EQ(access("PRCTAKE", "ELECUST-ID"), 3u);
  // Direction 1 turns the flow round; direction 2 goes both ways.
  EXPECT_EQ(access("PRCBILL", "ELETAX-RATE"), 2u);
  EXPECT_EQ(access("PRCBILL", "ELEAMOUNT"), 3u);
  // A drawn flow without an explosion, and one without a name, give none.
  EXPECT_EQ(at(a.daf_flows, "DAFNOTICE"), -1);
  EXPECT_GE(at(a.epa_flows, "DAF** not described **"), 0);
}

// The data flow diagram not there: the processes and their access stay
// empty; the flows still carry their elements.
TEST_F(Epa, NoDiagram) {
  fs::remove(dir / "EPA.DFD");
  prepare();
  EXPECT_EQ(vlist_count(anaset.epa_processes), 0);
  EXPECT_GT(mat_get_cell(anaset.flow_contents_all, 0, at(anaset.elements, "ELEAMOUNT")), 0u);
  EXPECT_NE(report_on_screen(epa_element_processing).find("NO ITEMS FOUND"), std::string::npos);
}

TEST_F(Epa, Reports) {
  prepare();
  expect_report("epa-1.txt", report_on_screen(epa_unexploded_flows));
  expect_report("epa-2.txt", report_on_screen(epa_unprocessed_elements));
  expect_report("epa-3.txt", report_on_screen(epa_element_processing));
  expect_report("epa-4.txt", report_on_screen(epa_element_traceability));
  expect_report("epa-5.txt", report_on_screen(epa_misused_base));
  expect_report("epa-6.txt", report_on_screen(epa_misused_derived));
  EXPECT_EQ(report_keys(epa_unexploded_flows), "Unexploded Data Flows: DAFNOTICE DAFREMARK\n");
  EXPECT_EQ(report_keys(epa_misused_base),
            "Misused Base Elements: ELESTREET PRCTAKE ELECITY PRCTAKE ELECUST-NAME PRCTAKE\n");
  EXPECT_EQ(report_keys(epa_misused_derived),
            "Misused Derived Elements: ELEORDER-TOTAL ELEDISCOUNT\n");
  std::snprintf(ana_epa_trace_element, ANA_ELEMENT_LEN, "AMOUNT");
  EXPECT_EQ(report_keys(epa_element_traceability),
            "Element Traceability: ELEAMOUNT DAFAMOUNT FEED PRCBILL\n");
}

// The patterns: a name is matched whole, a prefix ended by '*' matches
// every name it begins ("*" all of them).
TEST_F(Epa, Patterns) {
  prepare();
  // The element names of report 3's lines.
  auto processed = [] {
    std::string names;
    for (const std::string &n : names_after(report_on_screen(epa_element_processing), "|"))
      names += (names.empty() ? "" : ",") + n;
    return names;
  };
  struct Case {
    const char *pattern, *names;
  } cases[] = {
      {"CUST*", "CUST-ID,CUST-NAME"},
      {"CUST-ID", "CUST-ID"},
      {"CUST", ""},
      {"AMOUNT", "AMOUNT"},
      {"*", "AMOUNT,CITY,CUST-ID,CUST-NAME,DISCOUNT,NOTE,ORDER-DATE,ORDER-ID,ORDER-TOTAL,STREET,"
            "TAX-RATE"},
      {"GHOST", ""},  // a record item is no element of report 3
  };
  for (const Case &c : cases) {
    std::snprintf(ana_epa_processing_element, ANA_ELEMENT_LEN, "%s", c.pattern);
    EXPECT_EQ(processed(), c.names) << c.pattern;
  }
  std::snprintf(ana_epa_trace_element, ANA_ELEMENT_LEN, "GH*");
  EXPECT_EQ(report_keys(epa_element_traceability),
            "Element Traceability: RECGHOST DAFGHOST FLOW PRCBILL\n");
}

// ESC and Y at the top of a pass ends each phase with 0 and leaves its
// matrix as far as it came; N goes on to the same result.
TEST_F(Epa, EscapeInEachPhase) {
  int (*const phases[])() = {ana_epa_phase_four, ana_epa_phase_five, ana_epa_phase_six};
  MATRIX *ANASET::*const filled[] = {&ANASET::flow_contents_all, &ANASET::flow_contents_one,
                                     &ANASET::process_element_access};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    before_the_phases();
    for (int j = 0; j < k; ++j) ASSERT_EQ(phases[j](), 1);
    ana_abort = 0;
    scrtest_keys("{Esc}Y");
    EXPECT_EQ(phases[k](), 0);
    EXPECT_EQ(ana_abort, 1);
    std::vector<ROWCELL> row;
    ana_read_row(anaset.*filled[k], 0, row);
    EXPECT_TRUE(row.empty());
    vm_store_close(0);
  }
  prepare();
  const std::string all = anaset_dump();
  vm_store_close(0);
  before_the_phases();
  scrtest_keys("{Esc}N");
  EXPECT_EQ(ana_epa_phase_four(), 1);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  ASSERT_EQ(ana_epa_phase_five(), 1);
  ASSERT_EQ(ana_epa_phase_six(), 1);
  EXPECT_EQ(anaset_dump(), all);
}

// The run looks at an abort after Phases Four and Five, not after Six: ESC
// and Y at the first key test of Phase Six still gives the output (with
// nothing in "Process Element Access"); one test earlier the run ends
// without it.
TEST_F(Epa, RunEndsBeforeTheOutputOnlyBeforePhaseSix) {
  std::memset(ANAREQ, 0, sizeof ANAREQ);
  std::memcpy(ANAREQ, "/EAA-R5", 7);
  std::snprintf(ana_batch_output, sizeof ana_batch_output, "output.dpf");
  auto run_with_escape_after = [&](int tests) {
    fs::remove(dir / "output.dpf");
    const std::string keys = "{Idle " + std::to_string(tests) + "}{Esc}Y";
    scrtest_keys(tests ? keys.c_str() : "{Esc}Y");
    const int r = ana_run("EPA");
    ph_keys_clear();
    return r;
  };
  int first = -1;
  for (int tests = 0; tests < 200 && first < 0; ++tests)
    if (run_with_escape_after(tests) == 1) first = tests;
  ASSERT_GT(first, 0);
  EXPECT_NE(slurp(dir / "output.dpf").find("NO ITEMS FOUND"), std::string::npos);
  EXPECT_EQ(run_with_escape_after(first - 1), 0);
  EXPECT_FALSE(fs::exists(dir / "output.dpf"));
  // Without a key the report lists what Phase Six found.
  EXPECT_EQ(ana_run("EPA"), 1);
  EXPECT_NE(slurp(dir / "output.dpf").find("|CUST-NAME "), std::string::npos);
  ANAREQ[0] = 0;
}

// The flow and access matrices print their cells as letters.
TEST_F(Epa, CellTables) {
  int size = -1;
  EXPECT_EQ(std::string(ana_cell_table(ANACELLS::RECORD, &size), 2), " R");
  EXPECT_EQ(size, 2);
  EXPECT_EQ(std::string(ana_cell_table(ANACELLS::ELEMENT, &size), 2), " E");
  EXPECT_EQ(std::string(ana_cell_table(ANACELLS::ACCESS, &size), 4), " ELU");
  EXPECT_EQ(size, 4);
  EXPECT_EQ(ana_cell_table(ANACELLS::NUMBERS, &size), nullptr);
  EXPECT_EQ(size, 0);
}

// The generated project of 3,000 elements: reports 3 and 4 order every
// one of them, not only the first 2,499 of the list, and the sort's count
// on row 24 says so.
class ThreeThousand : public Epa {
 protected:
  const char *fixture() const override { return "epa3000"; }
};

TEST_F(ThreeThousand, ReportsThreeAndFourListEveryElementInByteOrder) {
  prepare();
  ASSERT_EQ(vlist_count(anaset.elements), 3000);
  std::vector<std::string> all;
  for (int i = 0; i < 3000; ++i) all.push_back(aitem_name(vlist_item(anaset.elements, i)));
  std::vector<std::string> sorted = all;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_NE(sorted, all) << "the list's own order must differ from byte order";

  const std::vector<std::string> three = names_after(report_on_screen(epa_element_processing), "|");
  EXPECT_EQ(three, sorted);

  std::snprintf(ana_epa_trace_element, ANA_ELEMENT_LEN, "EL-1*");
  std::vector<std::string> want;
  for (const std::string &n : sorted)
    if (n.rfind("EL-1", 0) == 0) want.push_back(n);
  ASSERT_EQ(want.size(), 250u);
  // Element lines begin at the box's edge; record lines are indented.
  std::vector<std::string> four = names_after(report_on_screen(epa_element_traceability), "|");
  four.erase(std::remove_if(four.begin(), four.end(),
                            [](const std::string &n) { return n.rfind("EL-1", 0) != 0; }),
             four.end());
  EXPECT_EQ(four, want);

  // The sort shows the real count.
  ana_batch = 0;
  static int shown = 0;
  vlist_set_sort_show([](int n, int on) {
    if (on) shown = n;
    ana_sort_show(n, on);
  });
  report_on_screen(epa_element_processing);
  vlist_set_sort_show(ana_sort_show);
  EXPECT_EQ(shown, 3000);
}

}  // namespace
