// Data Normalization on the fixtures testdata/dnm-*.dict (their report
// files are golden files of anafac_test): what each report hands to an
// entity list, the phases' progress and their end by ESC and Y, and a run
// whose phases the user ended, which still reaches the output driver.
#include "anafac/analyses/dnm.h"

#include <gtest/gtest.h>

#include <string>

#include "anafac/analyses/ana_testing.h"
#include "anafac/analyses/explode.h"
#include "anafac/analyses/scan.h"
#include "anafac/output/out_testing.h"
#include "anafac/output/rpage.h"
#include "ui/scrtest.h"

namespace {

using namespace anatest;

// What the last report handed to the entity-list store: its name, then its
// keys whole.
std::string g_stored;
int store(const char *name, const char *, VLIST *keys) {
  g_stored = std::string(name) + ":";
  for (int i = 0; i < vlist_count(keys); ++i) g_stored += std::string(" ") + vlist_item(keys, i);
  return 1;
}

class Dnm : public ScanDictTest {
 protected:
  const char *fixture() const override { return "dnm-conflicts"; }
  // The fixture dnm-<which> in place of the open dictionary.
  void use(const std::string &which) {
    if (vm_handle != -1) vm_store_close(0);
    adict_close(&ana_dict);
    install_dict(pcqdd(), "anafac/analyses", ("dnm-" + which).c_str());
    ASSERT_EQ(adict_open(&ana_dict, "PCQDD", 1), 1);
    floc_resolve(&ana_dict);
  }
  // ... scanned and exploded.
  void prepare(const std::string &which) {
    use(which);
    ana_setup("DNM");
    ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
    ASSERT_GT(ana_explode_contents(2), 0);
  }
  void TearDown() override {
    ana_abort = 0;
    ScanDictTest::TearDown();
  }
};

// Each report's keys, in the order of its lines: report 4 gives record B
// before record A, whichever way the pair was stored; a blank group row
// gives none.
TEST_F(Dnm, EntityListKeys) {
  const struct {
    const char *fixture;
    int report;
    const char *keys;
  } cases[] = {
      {"groups", 1,
       "Repeating Groups: RECHOLDER RECSUB RECHOLDER ELETWICE RECHOLDER ELEPAIR RECHOLDER "
       "ELEUNFLAGGED RECHOLDER ELES-ONE RECSUB ELES-ONE RECOTHER ELEREPEAT"},
      {"access", 2,
       "Element Access Conflicts: ELESHARED RECA-FIRST ELESHARED RECB-SECOND ELESHARED "
       "RECC-THIRD ELESHARED2 RECB-SECOND ELESHARED2 RECC-THIRD"},
      {"conflicts", 3, "Matching Key Records: RECKEY-A RECKEY-B"},
      {"conflicts", 4,
       "Record Dependencies: RECST-LINK RECS-REC RECST-LINK RECT-REC"},
      {"keys-one", 4, "Record Dependencies: RECDETAIL RECMASTER"},
      {"exceptions", 5,
       "Data Entity Exceptions: DAENO-RECORD DAEUNMET DAESTRUCTURAL DAEREPEATING DAEUNKEYED "
       "DAEUNNORMAL DAEACC"},
      {"conflicts", 6,
       "Data Model Relationships: RECP-REC RECQ-REC RECS-REC RECST-LINK RECS-REC RECT-REC "
       "RECST-LINK RECT-REC RECU-REC RECV-REC"},
      {"conflicts", 7,
       "DAR/Record Conflicts: RECKEY-A RECKEY-B RECP-REC RECQ-REC RECU-REC RECV-REC"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + std::to_string(c.report));
    prepare(c.fixture);
    ASSERT_EQ(ana_dnm_phases(), 1);
    rpage_set_els_store(store);
    g_stored.clear();
    ana_dnm_report(c.report, RPAGE_ELS);
    EXPECT_EQ(g_stored, c.keys);
  }
}

// The four steps' titles and counters on row 24; ESC and Y at the first
// pass of each step ends the phases there with 0: what the steps before it
// wrote stays, nothing after it is written. ESC and N changes nothing.
TEST_F(Dnm, ProgressAndEscape) {
  prepare("conflicts");
  ASSERT_EQ(ana_dnm_phases(), 1);
  const std::string whole = anaset_dump();
  ana_batch = 0;
  prepare("conflicts");
  scrtest_keys("{Esc}N");
  ASSERT_EQ(ana_dnm_phases(), 1);
  EXPECT_EQ(anaset_dump(), whole);
  EXPECT_EQ(scrtest_row(24).substr(1, 38), "Generating Matrices: Phase Six       6");
  EXPECT_EQ(ana_abort, 0);

  // Nine records and seven data entities: each step polls once per record
  // or entity before the next one starts.
  const struct {
    int polls;
    const char *title;
    bool dependencies, entity_records;
  } ends[] = {
      {0, "Generating Matrices: Phase Four     ", false, false},
      {9, "Generating Matrices: Phase Five     ", true, false},
      {18, "Generating Matrices: Processing DAE   ", true, false},
      {25, "Generating Matrices: Phase Six      ", true, true},
  };
  for (const auto &e : ends) {
    SCOPED_TRACE(e.title);
    prepare("conflicts");
    scrtest_keys(e.polls ? ("{Idle " + std::to_string(e.polls) + "}{Esc}Y").c_str() : "{Esc}Y");
    EXPECT_EQ(ana_dnm_phases(), 0);
    EXPECT_EQ(ana_abort, 1);
    EXPECT_EQ(scrtest_row(24).substr(1, std::string(e.title).size()), e.title);
    EXPECT_EQ(mat_get_cell(anaset.rec_dependencies, 0, 1) == '1', e.dependencies);
    EXPECT_EQ(vlist_count(anaset.entity_record_list) > 0, e.entity_records);
    EXPECT_EQ(mat_get_cell(anaset.entity_record_rels, 2, 3), 0u);
    ana_abort = 0;
  }
  // While a data entity is read its name stands at column 39 (the second
  // one's poll ends the step before its name is shown).
  prepare("conflicts");
  scrtest_keys("{Idle 19}{Esc}Y");
  EXPECT_EQ(ana_dnm_phases(), 0);
  EXPECT_EQ(scrtest_row(24).substr(38, 32), "E-P                             ");
}

// ESC and Y during Phase Four of a whole run: the run does not look at the
// abort after the phases, so the output driver still writes the report
// (empty: Phase Four ended before its first pair).
TEST_F(Dnm, AnEndedRunStillReachesItsDriver) {
  use("keys-one");
  std::snprintf(ANAREQ, sizeof ANAREQ, "/DNA-R4");
  std::snprintf(ana_batch_output, sizeof ana_batch_output, "OUT.DPF");
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape);
    fs::remove(dir / "OUT.DPF");
    // Two records scanned, two content records exploded three times over:
    // Phase Four polls next.
    if (escape) scrtest_keys("{Idle 8}{Esc}Y");
    EXPECT_EQ(ana_run("DNM"), 1);
    const std::string out = slurp(dir / "OUT.DPF");
    EXPECT_NE(out.find("RECORD DEPENDENCIES"), std::string::npos);
    EXPECT_EQ(out.find("|MASTER ") != std::string::npos, !escape);
    EXPECT_EQ(out.find("NO ITEMS FOUND") != std::string::npos, escape);
    EXPECT_FALSE(fs::exists(dir / "virtual.vol"));
  }
  ANAREQ[0] = 0;
  ana_batch_output[0] = 0;
}

}  // namespace
