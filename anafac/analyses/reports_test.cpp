// Screen/Report Data Usage's phase, and the reports of Screen/Report Data
// Usage, Data Model Validation and Entity-Relationship Validation over the
// diagram fixture: their lines as the screen list receives them (golden
// files under testdata/reports) and the entity keys they hand to an entity
// list.
#include <gtest/gtest.h>

#include <string>

#include "anafac/access/ana_testing.h"
#include "anafac/analyses/ana_testing.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/dmv.h"
#include "anafac/analyses/era.h"
#include "anafac/analyses/graphpass.h"
#include "anafac/analyses/scan.h"
#include "anafac/analyses/scr.h"
#include "anafac/output/rpage.h"
#include "ui/shared.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

namespace {

using namespace anatest;

class ValidationReports : public DiagDictTest {
 protected:
  void SetUp() override {
    DiagDictTest::SetUp();
    std::snprintf(shared_blk.project, sizeof shared_blk.project, "%s", "DIAGRAM TESTS");
    std::memcpy(shared_blk.title, "QUILLON TEST      ", sizeof shared_blk.title);
    rpage_reset();
  }
  void TearDown() override {
    rpage_reset();
    DiagDictTest::TearDown();
  }
  // The scan and the phase or passes of the analysis.
  void prepare(const char *code) {
    ana_dmv_arrow_answer[0] = 'M';
    ana_setup(code);
    ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
    if (std::string(code) == "SCR")
      ASSERT_EQ(ana_scr_phase_one(), 1);
    else
      ASSERT_GT(ana_graph_passes(), 0);
  }
  std::string screen(void (*report)(int)) { return report_on_screen(report); }
  std::string keys(void (*report)(int)) { return report_keys(report); }
};

TEST_F(ValidationReports, SharedElementsOfDesigns) {
  ana_batch = 0;
  ana_setup("SCR");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  ASSERT_EQ(ana_scr_phase_one(), 1);
  std::string d;
  dump_list(d, "scrrep_list", anaset.scrrep_list);
  dump_matrix(d, "design_shared", anaset.design_shared, anaset.scrrep_list, anaset.scrrep_list);
  // The diagonal is each design's own count; below it nothing.
  EXPECT_EQ(d,
            "list scrrep_list \"SCRREP LIST\" 4\n  0 \"SCDCUSTOMER LOOKUP\"\n  1 \"SCDORDER ENTRY\"\n"
            "  2 \"REDORDER LIST\"\n  3 \"REDSTOCK REPORT\"\n"
            "matrix design_shared \"Screen/Report Design Shared Elements\" 16\n"
            "  (0,0) 1\n  (0,1) 1\n  (0,2) 1\n  (1,1) 3\n  (1,2) 3\n  (1,3) 1\n  (2,2) 3\n"
            "  (2,3) 1\n  (3,3) 2\n");
  // The counter shows the last design's index; row 24 is cleared after.
  EXPECT_EQ(scrtest_char(24, 2), 0xB0);
  vm_store_close(0);
  // ESC and Y at the next design end the phase.
  ana_setup("SCR");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  scrtest_keys("{Esc}y");
  EXPECT_EQ(ana_scr_phase_one(), 0);
  EXPECT_EQ(ana_abort, 1);
  EXPECT_EQ(mat_get_cell(anaset.design_shared, 0, 0), 0u);
}

TEST_F(ValidationReports, ScreenReportDataUsage) {
  prepare("SCR");
  // Report 1 prints no separator, also after reports 2 and 3.
  const std::string equivalent = screen(scr_report_equivalent);
  const std::string subset = screen(scr_report_subset);
  expect_report("scr-1.txt", screen(scr_report_elements));
  expect_report("scr-2.txt", equivalent);
  expect_report("scr-3.txt", subset);
  EXPECT_EQ(keys(scr_report_elements),
            "Elements in SCD/REDs: ELECUST-NO SCDCUSTOMER LOOKUP ELECUST-NO SCDORDER ENTRY "
            "ELECUST-NO REDORDER LIST ELEORDER-NO SCDORDER ENTRY ELEORDER-NO REDORDER LIST "
            "ELEPRODUCT-NO SCDORDER ENTRY ELEPRODUCT-NO REDORDER LIST ELEPRODUCT-NO REDSTOCK REPORT "
            "ELESTOCK-QTY REDSTOCK REPORT\n");
  EXPECT_EQ(keys(scr_report_subset),
            "Subset SCD/REDs: SCDCUSTOMER LOOKUP SCDORDER ENTRY SCDCUSTOMER LOOKUP "
            "REDORDER LIST\n");
}

TEST_F(ValidationReports, DataModelValidation) {
  prepare("DMV");
  expect_report("dmv-1.txt", screen(dmv_report_undescribed));
  expect_report("dmv-2.txt", screen(dmv_report_modified));
  expect_report("dmv-3.txt", screen(dmv_report_exceptions));
  // An undescribed entity is "** not described **" as a key too.
  EXPECT_EQ(keys(dmv_report_undescribed),
            "Undescribed Data Relationships: DAECUSTOMER DAEPRODUCT DAESUPPLIER DAEPRODUCT "
            "DAESTOCK DAEPRODUCT\n");
  EXPECT_EQ(keys(dmv_report_modified),
            "Modified Data Relationships: DMDMODEL DARLISTS DMDSTOCK MODEL DARKEEPS\n");
  EXPECT_EQ(keys(dmv_report_exceptions),
            "Graphics/QNDictionary Exceptions: DAE** not described ** DAECUSTOMER DAEORDER "
            "DAEORDER\n");
}

TEST_F(ValidationReports, EntityRelationshipValidation) {
  prepare("ERA");
  expect_report("era-1.txt", screen(era_report_modified));
  expect_report("era-2.txt", screen(era_report_exceptions));
  EXPECT_EQ(keys(era_report_modified),
            "Modified Data N-Ary Relationships: ERAENTITIES DNREMPTY ERAMORE ENTITIES "
            "DNREMPTY TOO\n");
  EXPECT_EQ(keys(era_report_exceptions),
            "Graphics/QNDictionary Exceptions: DAEORDER DNRITEMS DAEPRODUCT DAEORDER "
            "DAECUSTOMER\n");
}

// Without items each report prints the no-items box.
TEST_F(ValidationReports, NoItems) {
  const char box[] = "|                     ***NO ITEMS FOUND FOR THIS REPORT***                     |\n";
  ana_setup("ERA");
  for (void (*report)(int) : {era_report_modified, era_report_exceptions})
    EXPECT_NE(screen(report).find(box), std::string::npos);
  vm_store_close(0);
  ana_setup("DMV");
  for (void (*report)(int) : {dmv_report_undescribed, dmv_report_modified, dmv_report_exceptions})
    EXPECT_NE(screen(report).find(box), std::string::npos);
  vm_store_close(0);
  ana_setup("SCR");
  for (void (*report)(int) : {scr_report_elements, scr_report_equivalent, scr_report_subset})
    EXPECT_NE(screen(report).find(box), std::string::npos);
}

}  // namespace
