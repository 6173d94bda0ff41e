// The dictionary scan of a hand-made fixture dictionary, seen through the
// analysis set: which lists and cells each analysis's scan fills, in which
// order; and the scan's helpers.
#include "anafac/analyses/scan.h"

#include <gtest/gtest.h>

#include <string>

#include "anafac/access/ana_testing.h"
#include "anafac/analyses/ana_testing.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/floc.h"
#include "vstore/vstore.h"

namespace {

using namespace anatest;

std::string testdata(const std::string &name) {
  return source_dir() + "/anafac/analyses/testdata/" + name;
}

class Scan : public ScanDictTest {
 protected:
  // The set after the scan of one analysis.
  std::string scan(const char *code) {
    ana_setup(code);
    EXPECT_EQ(SCAN_QUILL_DATABASE(), 1) << code;
    const std::string d = anaset_dump();
    vm_store_close(0);
    return d;
  }
};

// One golden dump per analysis: the lists in the order of first mention,
// names trimmed, the cells of the one-level matrices.
TEST_F(Scan, EachAnalysisFillsItsSet) {
  for (const char *code : {"DCA", "DNM", "KVA", "SCR", "EPA", "DMV", "ERA"}) {
    const std::string got = scan(code);
    const std::string want = slurp(testdata(std::string("scan_") + code + ".dump"));
    EXPECT_EQ(got, want) << code << " gave:\n" << got;
  }
}

// The member loop stops at the group's occurrences, whatever follows them.
TEST_F(Scan, MembersStopAtTheGroupsOccurrences) {
  FLOCENTRY *e = const_cast<FLOCENTRY *>(floc_find(FLD_REC_MEMBER));
  ASSERT_NE(e, nullptr);
  e->occurs = 2;
  ana_setup("DCA");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  // ORDER keeps its first two members only.
  const int order = vlist_find(anaset.content_records, "RECORDER");
  ASSERT_GE(order, 0);
  EXPECT_EQ(mat_get_cell(anaset.rec_contains_ele, order, vlist_find(anaset.elements, "ELECUST-NO")),
            0u);
  EXPECT_EQ(vlist_find(anaset.elements, "ELECUST-NO") >= 0, true);  // from CUSTOMER
  EXPECT_EQ(mat_get_cell(anaset.rec_contains_rec, order,
                         vlist_find(anaset.content_records, "RECLINE")),
            uint32_t('R'));
}

// A field that did not resolve reads as absent: no member, no cell.
TEST_F(Scan, UnresolvedFieldsReadAsAbsent) {
  for (FLOCENTRY *e = floctab.entries; e < floctab.entries + floctab.count; ++e)
    if (e->id == FLD_REC_MEMBER) e->id = 999;
  ana_setup("DCA");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  EXPECT_EQ(vlist_count(anaset.content_records), 0);
  EXPECT_EQ(vlist_count(anaset.empty_records), 5);
}

TEST_F(Scan, ProgressLinesOutsideBatch) {
  ana_batch = 0;
  shared_blk.scr_colour = 1;
  ana_setup("SCR");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  // Row 24 from column 23 on is cleared with the screen's fill word.
  EXPECT_EQ(scrtest_char(24, 23), 0xB0);
  EXPECT_EQ(scrtest_attr(24, 80), 0x10);
  // Each record is shown from column 23 as it is filed.
  unsigned char rec[RECBUF_LEN] = {};
  std::memcpy(rec, "SCD", 3);
  ent_pad_name(rec + 3, "SHOWN", 32);
  ana_scan_record(rec, 1, 120);
  EXPECT_EQ(scrtest_text(24).substr(22, 47), "Processing SCD SHOWN                           ");
}

TEST_F(Scan, EscapeThenYEndsTheScan) {
  ana_setup("DCA");
  scrtest_keys("{Esc}{Esc}n");
  ana_abort = 0;
  EXPECT_EQ(SCAN_QUILL_DATABASE(), 1);  // N: it goes on
  EXPECT_EQ(ana_abort, 0);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  vm_store_close(0);
  ana_setup("DCA");
  scrtest_keys("x{Esc}Y");
  EXPECT_EQ(SCAN_QUILL_DATABASE(), 0);
  EXPECT_EQ(ana_abort, 1);
  // The question stays on row 19 in a batch request.
  EXPECT_EQ(scrtest_text(19).substr(15), "Do you want to exit this analysis (Y,N)?");
}

TEST_F(Scan, Tokens) {
  struct Case {
    const char *text;
    const char *token;
    const char *rest;
  } cases[] = {{"ORDER-NO X", "ORDER", "-NO X"}, {"-NO X", "-", "NO X"}, {"NO X", "NO", " X"},
               {" X", " ", "X"}, {"X", "X", ""}, {"a::b", "a", "::b"}};
  for (const Case &c : cases) {
    char tok[40];
    const char *rest = ana_next_token(c.text, tok, sizeof tok);
    ASSERT_NE(rest, nullptr) << c.text;
    EXPECT_STREQ(tok, c.token) << c.text;
    EXPECT_STREQ(rest, c.rest) << c.text;
  }
  char tok[4];
  EXPECT_EQ(ana_next_token("", tok, sizeof tok), nullptr);
  char out[12] = "AB";
  EXPECT_EQ(ana_append_token(out, sizeof out, "-", 1), nullptr);
  EXPECT_STREQ(out, "AB");
  EXPECT_EQ(ana_append_token(out, sizeof out, "-", 0), out);
  EXPECT_EQ(ana_append_token(out, sizeof out, "CDEFGHIJKLMN", 1), out);
  EXPECT_STREQ(out, "AB-CDEFGHIJ");  // cut to the buffer
  char q[5] = "xxxx";
  ana_put_quantity(q, 'M');
  EXPECT_STREQ(q, "M   ");
}

TEST_F(Scan, DiagramPassHelpers) {
  ana_setup("EPA");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  char target[40];
  EXPECT_EQ(ana_daf_target("ORDER IN", target, sizeof target), 1);
  EXPECT_STREQ(target, "ORDER");
  EXPECT_EQ(ana_daf_target("ORDER", target, sizeof target), 0);
  EXPECT_STREQ(target, "");
  char flow[40] = "  ";
  ana_note_flow_access("TAKE ORDER", 0, 1, 0, flow, sizeof flow);
  EXPECT_STREQ(flow, "** not described **");
  ana_note_access("TAKE ORDER", "ORDER IN", 1);
  ana_note_access("TAKE ORDER", "ORDER IN", 1);
  ana_note_access("  ", "NUMBER", 2);
  ana_note_access("TAKE ORDER", "ORDER IN", 2);  // both ways: 3
  std::string d;
  dump_list(d, "epa_processes", anaset.epa_processes);
  dump_list(d, "epa_flows", anaset.epa_flows);
  dump_matrix(d, "process_flows", anaset.process_flows, anaset.epa_processes, anaset.epa_flows);
  EXPECT_EQ(d,
            "list epa_processes \"\" 2\n  0 \"PRCTAKE ORDER\"\n  1 \"PRC\"\n"
            "list epa_flows \"\" 3\n  0 \"DAF** not described **\"\n  1 \"DAFORDER IN\"\n"
            "  2 \"DAFNUMBER\"\n"
            "matrix process_flows \"Process Data Flows\" 8\n  (0,0) 1\n  (0,1) 3\n  (1,2) 2\n");
  // Objects of the current diagram by their number.
  fs::copy_file(binary_dir() + "/sample/ORDFLOW.DFD", dir / "ORDFLOW.DFD");
  EXPECT_EQ(ana_graph_object_index(1), -1);  // no diagram open
  ana_graph = VQOpenGraph("ORDFLOW.DFD", 1, 0, 0);
  ASSERT_NE(ana_graph, nullptr);
  EXPECT_EQ(ana_graph_object_index(3), 2);
  EXPECT_EQ(ana_graph_object_index(9), -1);
  VQCloseGraph(ana_graph);
  ana_graph = nullptr;
  char name[33] = "CUST-NO";
  EXPECT_EQ(ana_check_entity("ELE", name), 1);
  EXPECT_STREQ(name, "CUST-NO");
  std::snprintf(name, sizeof name, "CUST");  // only a longer name begins so
  EXPECT_EQ(ana_check_entity("ELE", name), 1);
  EXPECT_STREQ(name, "");
}

}  // namespace
