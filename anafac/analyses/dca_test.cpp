// Record Content's six reports: the pairs and records each selects (seen
// through the entity keys it hands to an entity list), and a report long
// enough to break its page, against a golden file.
#include "anafac/analyses/dca.h"

#include <gtest/gtest.h>

#include <string>

#include "anafac/analyses/ana_testing.h"
#include "anafac/analyses/explode.h"
#include "anafac/analyses/scan.h"
#include "anafac/output/dev.h"
#include "anafac/output/out_testing.h"
#include "anafac/output/rpage.h"

namespace {

using namespace anatest;

// What the last report handed to the entity-list store: its name, then its
// keys without their type codes, a pair per line.
std::string g_stored;
int store(const char *name, const char *, VLIST *keys) {
  g_stored = std::string(name) + ":";
  for (int i = 0; i < vlist_count(keys); ++i)
    g_stored += std::string(" ") + (vlist_item(keys, i) + 3);
  return 1;
}

class Reports : public ScanDictTest {
 protected:
  const char *fixture() const override { return "rca"; }
  void SetUp() override {
    ScanDictTest::SetUp();
    ana_setup("DCA");
    ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
    ASSERT_GT(ana_explode_contents(1), 0);
    ASSERT_GT(ana_dca_shared(), 0);
    ASSERT_EQ(ana_dca_overlap(), 1);
    rpage_set_els_store(store);
  }
  void TearDown() override {
    ana_dca_threshold5 = ana_dca_threshold6 = 75;
    ScanDictTest::TearDown();
  }
  std::string keys(int k) {
    g_stored.clear();
    ana_dca_report(k, RPAGE_ELS);
    return g_stored;
  }
};

// Pairs i < j in the order of the top-level records; a subset's A is the
// record all of whose elements the other holds; similar takes equivalent
// pairs too, partial never a pair with a 100.
TEST_F(Reports, WhatEachReportSelects) {
  EXPECT_EQ(keys(1), "Empty Records: EMPTY-TOP HOLLOW GHOST");
  EXPECT_EQ(keys(2), "Recursive Records: LOOP-A LOOP-B SELF");
  EXPECT_EQ(keys(3), "Equivalent Records: EQ-DIRECT EQ-GROUPED");
  EXPECT_EQ(keys(4), "Subset Records: SUB-X EQ-DIRECT SUB-X EQ-GROUPED");
  const struct {
    int threshold;
    const char *similar, *partial;
  } cases[] = {
      {75, "Similar Records: EQ-DIRECT EQ-GROUPED", "Partial Subset Records: P-FIVE Q-SIX"},
      {60,
       "Similar Records: EQ-DIRECT EQ-GROUPED EQ-DIRECT SUB-X EQ-GROUPED SUB-X P-FIVE Q-SIX",
       "Partial Subset Records: Q-SIX TOP3"},
      {100, "Similar Records: EQ-DIRECT EQ-GROUPED", "Partial Subset Records:"},
      {1,
       "Similar Records: EQ-DIRECT EQ-GROUPED EQ-DIRECT SUB-X EQ-GROUPED SUB-X P-FIVE Q-SIX "
       "Q-SIX TOP3",
       "Partial Subset Records:"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.threshold);
    ana_dca_threshold5 = ana_dca_threshold6 = static_cast<int16_t>(c.threshold);
    EXPECT_EQ(keys(5), c.similar);
    EXPECT_EQ(keys(6), c.partial);
  }
  EXPECT_EQ(keys(7), "");
}

// 41 body lines do not fit the first page of the Recursive Records report
// (its header has two description lines): the last goes to page 2 under the
// header and the headings again; a separator before every fifth line of a
// page; CR LF, and one ^Z at the end.
TEST_F(Reports, ALongReportBreaksItsPage) {
  vlist_clear(anaset.spare_list);
  for (int i = 1; i <= 41; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "RECGENERATED-%02d", i);
    vlist_append(anaset.spare_list, name);
  }
  std::snprintf(shared_blk.project, sizeof shared_blk.project, "%s", "RECORD CONTENT TEST");
  dev_open_output("recursive41.txt");
  dca_report_recursive(RPAGE_FILE);
  dev_close_output();
  expect_golden("anafac/analyses", "recursive41.txt",
                outtest::shown(slurp(dir / "recursive41.txt")));
}

}  // namespace
