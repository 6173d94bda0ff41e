// The content explosion and Record Content's phases: small record graphs
// written straight into the analysis set, then the Record Content fixture
// (testdata/rca.dict) through the scan.
#include "anafac/analyses/explode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anafac/analyses/ana_testing.h"
#include "anafac/analyses/dca.h"
#include "anafac/analyses/scan.h"

namespace {

using namespace anatest;

// One record of a graph: its members, each a name and its mark ('R' a
// record, anything else an element), with an occurrence count.
struct MEMBER {
  const char *name;
  char mark;
  int occurs = 0;
};
struct GRAPHREC {
  const char *name;
  std::vector<MEMBER> members;
  bool normalized = false;
};

std::string item(VLIST *l, int i) { return vlist_item(l, i); }

std::string names(VLIST *l) {
  std::string s;
  for (int i = 0; i < vlist_count(l); ++i) s += (s.empty() ? "" : " ") + item(l, i).substr(3);
  return s;
}

class Explode : public ScanDictTest {
 protected:
  const char *fixture() const override { return "rca"; }

  // The records in content_records in the order given, members after.
  void build(const std::vector<GRAPHREC> &graph) {
    ANASET &a = anaset;
    for (const GRAPHREC &r : graph) vlist_find_or_add(a.content_records, (std::string("REC") + r.name).c_str());
    for (const GRAPHREC &r : graph) {
      const int ri = vlist_find(a.content_records, (std::string("REC") + r.name).c_str());
      if (r.normalized) mat_set_cell(a.record_flags, 0, ri, 1);
      for (const MEMBER &m : r.members) {
        if (m.mark == 'R') {
          const int s = vlist_find_or_add(a.content_records, (std::string("REC") + m.name).c_str());
          mat_set_cell(a.rec_contains_rec, ri, s, 'R');
          if (m.occurs && a.rec_occur) mat_set_cell(a.rec_occur, ri, s, uint32_t(m.occurs));
        } else {
          const int e = vlist_find_or_add(a.elements, (std::string("ELE") + m.name).c_str());
          mat_set_cell(a.rec_contains_ele, ri, e, uint32_t(m.mark));
          if (m.occurs && a.ele_occur) mat_set_cell(a.ele_occur, ri, e, uint32_t(m.occurs));
        }
      }
    }
  }

  // A record's all-level contents as "name:mark ...", in element order.
  std::string contents(MATRIX *m, VLIST *rows, const char *record) {
    const int r = vlist_find(rows, (std::string("REC") + record).c_str());
    if (r < 0) return "(not there)";
    std::string s;
    for (int e = 0; e < vlist_count(anaset.elements); ++e)
      if (uint32_t v = mat_get_cell(m, r, e))
        s += (s.empty() ? "" : " ") + item(anaset.elements, e).substr(3) + ":" + char(v);
    return s;
  }

  // The records whose status row is set.
  std::string flagged(int row) {
    std::string s;
    for (int r = 0; r < vlist_count(anaset.content_records); ++r)
      if (mat_get_cell(anaset.record_flags, row, r))
        s += (s.empty() ? "" : " ") + item(anaset.content_records, r).substr(3);
    return s;
  }
};

// The walk goes per path: a record reached along two paths is walked along
// both and is no recursion; one met again on its own path is, and nothing
// of it goes up there. The lower record's mark replaces the upper one's.
TEST_F(Explode, PathsOnTheStack) {
  struct Case {
    const char *what;
    std::vector<GRAPHREC> graph;
    const char *top, *recursive, *empty;
    const char *record, *all;  // one record's all-level contents
  } cases[] = {
      {"a diamond is walked along both paths",
       {{"A", {{"B", 'R'}, {"C", 'R'}}}, {"B", {{"D", 'R'}, {"b", 'E'}}},
        {"C", {{"D", 'R'}}}, {"D", {{"d", 'E'}}}},
       "A", "", "", "A", "b:E d:E"},
      {"each lists the other",
       {{"A", {{"a", 'E'}, {"B", 'R'}}}, {"B", {{"b", 'E'}, {"A", 'R'}}}},
       "", "A B", "", "A", "a:E b:E"},
      {"a record that lists itself", {{"S", {{"s", 'E'}, {"S", 'R'}}}}, "", "S", "", "S", "s:E"},
      {"a longer circle: each one recursive",
       {{"A", {{"B", 'R'}}}, {"B", {{"C", 'R'}}}, {"C", {{"A", 'R'}, {"c", 'E'}}}, {"T", {{"A", 'R'}}}},
       "T", "A B C", "", "T", "c:E"},
      {"the mark from below replaces the upper one",
       {{"A", {{"k", 'K'}, {"B", 'R'}}}, {"B", {{"k", 'E'}}}}, "A", "", "", "A", "k:E"},
      {"an empty sub-record is an element of every record above it",
       {{"A", {{"a", 'E'}, {"B", 'R'}}}, {"B", {{"C", 'R'}}}}, "A", "", "C", "A", "a:E C:R"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ana_setup("DCA");
    build(c.graph);
    EXPECT_EQ(ana_explode_contents(1), vlist_count(anaset.content_records));
    EXPECT_EQ(names(anaset.records), c.top);
    EXPECT_EQ(names(anaset.spare_list), c.recursive);
    EXPECT_EQ(names(anaset.empty_records), c.empty);
    EXPECT_EQ(contents(anaset.contents_all, anaset.content_records, c.record), c.all);
    EXPECT_EQ(contents(anaset.contents_all_b, anaset.records, c.record),
              std::string(c.top).find(c.record) != std::string::npos ? c.all : "(not there)");
    if (*c.empty) {
      const int x = vlist_find(anaset.elements, (std::string("REC") + c.empty).c_str());
      ASSERT_GE(x, 0);
      EXPECT_EQ(ana_element_flag(x), 'R');
    }
    vm_store_close(0);
  }
}

// Mode 0 keeps every record, contained or not, and sets no status.
TEST_F(Explode, EveryRecordInModeZero) {
  ana_setup("EPA");
  build({{"A", {{"a", 'E'}, {"B", 'R'}}}, {"B", {{"b", 'E'}}}, {"S", {{"S", 'R'}}}});
  EXPECT_EQ(ana_explode_contents(0), 3);
  EXPECT_EQ(names(anaset.records), "A B S");
  EXPECT_EQ(flagged(1), "");
  EXPECT_EQ(contents(anaset.contents_all_b, anaset.records, "B"), "b:E");
  vm_store_close(0);
}

// Mode 2: a top-level record is kept only when flagged Normalized, with no
// repeating member (at any level) and a key element; the first test that
// fails gives its status.
TEST_F(Explode, NormalizedRecordsInModeTwo) {
  ana_setup("DNM");
  build({
      {"KEPT", {{"k", 'K', 1}}, true},
      {"NOKEY", {{"e", 'E', 1}}, true},
      {"TWICE", {{"k", '1', 2}}, true},
      {"PLAIN", {{"k", 'K', 1}}, false},
      {"OWNALSO", {{"k", 'K', 1}, {"SUB", 'R', 1}}, true},
      {"SUB", {{"k", 'E', 1}}},
      {"DEEP", {{"k", 'K', 1}, {"MIDDLE", 'R', 1}}, true},
      {"MIDDLE", {{"LEAF", 'R', 3}}},
      {"LEAF", {{"l", 'E', 1}}},
  });
  ana_explode_contents(2);
  EXPECT_EQ(names(anaset.records), "KEPT");
  EXPECT_EQ(flagged(1), "SUB MIDDLE LEAF");
  // Row 2 marks a record whose member counts were raised from below:
  // OWNALSO lists k and has it again below (1000), DEEP has LEAF three
  // times, MIDDLE took l's count from LEAF; TWICE repeats k itself.
  EXPECT_EQ(flagged(2), "TWICE OWNALSO DEEP MIDDLE");
  EXPECT_EQ(flagged(3), "NOKEY");
  EXPECT_EQ(mat_get_cell(anaset.ele_occur, vlist_find(anaset.content_records, "RECOWNALSO"),
                         vlist_find(anaset.elements, "ELEk")),
            1000u);
  EXPECT_EQ(mat_get_cell(anaset.rec_occur, vlist_find(anaset.content_records, "RECDEEP"),
                         vlist_find(anaset.content_records, "RECLEAF")),
            3u);
  vm_store_close(0);
}

TEST_F(Explode, Percentages) {
  const struct {
    int shared, size, percent;
  } cases[] = {{1, 3, 34}, {2, 3, 67}, {1, 2, 50}, {3, 3, 100}, {0, 5, 0},
               {1, 300, 1}, {0, 0, 0},  {4, 5, 80}, {4, 6, 67}, {2, 6, 34}};
  for (const auto &c : cases)
    EXPECT_EQ(ana_dca_percent(c.shared, c.size), c.percent) << c.shared << "/" << c.size;
}

class RecordContent : public Explode {
 protected:
  void run_phases() {
    ana_setup("DCA");
    ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
    ASSERT_EQ(ana_explode_contents(1), 15);
    ASSERT_EQ(ana_dca_shared(), 7);
    ASSERT_EQ(ana_dca_overlap(), 1);
  }
  int rec(const char *name) {
    return vlist_find(anaset.records, (std::string("REC") + name).c_str());
  }
};

// The fixture's records through the scan and the three phases.
TEST_F(RecordContent, TheFixture) {
  run_phases();
  ANASET &a = anaset;
  EXPECT_EQ(names(a.records), "EQ-DIRECT EQ-GROUPED KEYED P-FIVE Q-SIX SUB-X TOP3");
  EXPECT_EQ(names(a.spare_list), "LOOP-A LOOP-B SELF");
  EXPECT_EQ(names(a.empty_records), "EMPTY-TOP HOLLOW GHOST");
  // GHOST became an element while MID was exploded, after the element count
  // was first taken: TOP3 above MID has it all the same; KEYED has HOLLOW
  // from PART, and PART's mark of ID.
  EXPECT_EQ(contents(a.contents_all_b, a.records, "TOP3"), "Y7:E Y6:E GHOST:R");
  EXPECT_EQ(contents(a.contents_all_b, a.records, "KEYED"), "ID:E W1:E HOLLOW:R");
  EXPECT_EQ(contents(a.contents_all_b, a.records, "EQ-GROUPED"), "X1:K X2:E X3:E");
  const struct {
    const char *a, *b;
    int shared, ab, ba;
  } pairs[] = {{"EQ-DIRECT", "EQ-GROUPED", 3, 100, 100}, {"EQ-DIRECT", "SUB-X", 2, 67, 100},
               {"P-FIVE", "Q-SIX", 4, 80, 67},          {"Q-SIX", "TOP3", 2, 34, 67},
               {"KEYED", "TOP3", 0, 0, 0},              {"TOP3", "TOP3", 3, 100, 100}};
  for (const auto &p : pairs) {
    SCOPED_TRACE(std::string(p.a) + " " + p.b);
    EXPECT_EQ(mat_get_cell(a.shared_count, rec(p.a), rec(p.b)), uint32_t(p.shared));
    EXPECT_EQ(mat_get_cell(a.overlap, rec(p.a), rec(p.b)), uint32_t(p.ab));
    EXPECT_EQ(mat_get_cell(a.overlap, rec(p.b), rec(p.a)), uint32_t(p.ba));
  }
  // Below the diagonal the counts stay empty.
  EXPECT_EQ(mat_get_cell(a.shared_count, rec("Q-SIX"), rec("P-FIVE")), 0u);
  vm_store_close(0);
}

// ESC during a phase and N: the phase goes on and the results are the same;
// ESC and Y: the phase ends with 0 and the analysis is ended. Other keys
// are read and lost.
TEST_F(RecordContent, EscapeInThePhases) {
  run_phases();
  const std::string whole = anaset_dump();
  vm_store_close(0);

  ana_setup("DCA");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  scrtest_keys("x{Esc}{Esc}N");
  EXPECT_EQ(ana_explode_contents(1), 15);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  scrtest_keys("{Esc}n");
  EXPECT_EQ(ana_dca_shared(), 7);
  scrtest_keys("{Esc}N");
  EXPECT_EQ(ana_dca_overlap(), 1);
  EXPECT_EQ(anaset_dump(), whole);
  EXPECT_EQ(ana_abort, 0);
  vm_store_close(0);

  using PHASE = int (*)();
  const struct {
    const char *what;
    int done;  // phases run before the one the ESC reaches
  } ends[] = {{"explosion", 0}, {"shared counts", 1}, {"overlap", 2}};
  const PHASE phases[] = {[] { return ana_explode_contents(1); }, ana_dca_shared, ana_dca_overlap};
  for (const auto &e : ends) {
    SCOPED_TRACE(e.what);
    ana_abort = 0;
    ana_setup("DCA");
    ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
    for (int i = 0; i < e.done; ++i) phases[i]();
    scrtest_keys("{Esc}y");
    EXPECT_EQ(phases[e.done](), 0);
    EXPECT_EQ(ana_abort, 1);
    vm_store_close(0);
  }
  ana_abort = 0;
}

}  // namespace
