// One analysis run: the phases in their order per analysis, where an abort
// is looked at, the page file created and deleted (kept on the error road),
// and the element flags.
#include "anafac/analyses/anarun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "anafac/access/ana_testing.h"
#include "anafac/analyses/ana_testing.h"
#include "anafac/analyses/floc.h"
#include "anafac/analyses/scan.h"
#include "platform/pfile.h"
#include "vstore/vlist.h"
#include "vstore/vstore.h"

namespace {

using namespace anatest;

class Run : public ScanDictTest {
 protected:
  bool page_file() const { return fs::exists(dir / "virtual.vol"); }
};

TEST_F(Run, EveryAnalysisRunsAndLeavesNoPageFile) {
  struct Case {
    const char *code;
    int16_t bit;
  } cases[] = {
      {"DCA", ANA_DCA},
      {"KVA", ANA_KVA},
      {"EPA", ANA_EPA},
      {"DNM", ANA_DNM},
      {"SCR", ANA_SCR},
      {"DMV", ANA_DMV},
      {"ERA", ANA_ERA},
      {"XYZ", ANA_DNM},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ana_run(c.code), 1) << c.code;
    EXPECT_EQ(ana_analysis_bit, c.bit) << c.code;
    EXPECT_EQ(ana_scan_bit, c.bit) << c.code;
    EXPECT_FALSE(page_file()) << c.code << ": the normal end deletes the page file";
    EXPECT_EQ(shared_blk.insert_mode, 1);
  }
}

// ESC and Y during the scan: no phase, no output, no page file.
TEST_F(Run, ScanEndedByTheUser) {
  scrtest_keys("{Esc}Y");
  EXPECT_EQ(ana_run("DCA"), 0);
  EXPECT_FALSE(page_file());
}

// Key Validation reads the Base/Derived flag of every element named in a
// record by its whole name: one without a record of its own keeps 'B',
// even when a longer name begins like it.
TEST_F(Run, ElementFlags) {
  ASSERT_EQ(ana_run("KVA"), 1);
  // Elements in order: STREET, ST, CUST-NO, NAME, ORDER-NO, then LINE, a
  // record without members that the explosion made an element ('R'); the
  // index elements of the data stores are not elements of records.
  std::string flags;
  for (int i = 0; i < 6; ++i) flags += static_cast<char>(ana_element_flag(i));
  EXPECT_EQ(flags, "BBBDBR");
  // The table grows with the list.
  ana_element_flag_set(6000, 'D');
  EXPECT_EQ(ana_element_flag(6000), 'D');
  EXPECT_EQ(ana_element_flag(5999), 'B');
  EXPECT_EQ(ana_element_flag(-1), 'B');
  ana_element_flags_reset();
  EXPECT_EQ(ana_element_flag(6000), 'B');
  // Outside a batch request each element is shown as it is read.
  ana_batch = 0;
  ana_setup("KVA");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  EXPECT_EQ(ana_read_element_flags(), 1);
  EXPECT_EQ(scrtest_text(24).substr(22, 26), "Processing ELE ORDER-NO   ");
  vm_store_close(0);
}

TEST_F(Run, WriteAuthorization) {
  for (int16_t cls : {0, 0x40, 0x7E, 0x7F}) {
    shared_blk.user_class = cls;
    ASSERT_EQ(ana_run("SCR"), 1);
    EXPECT_EQ(ana_write_allowed, cls == 0x40 || cls == 0x7E ? 0 : 1) << cls;
  }
  ::setenv("DD", "1", 1);
  ::unsetenv("DEBUG");
  ana_run("SCR");
  EXPECT_EQ(ana_debug, 1);
  ::unsetenv("DD");
  ana_run("SCR");
  EXPECT_EQ(ana_debug, 0);
}

void close_dictionary() {
  std::fprintf(stderr, "closed; row 24: %s\n", scrtest_text(24).c_str());
  adict_close(&ana_dict);
}

// A fatal error at the first file read after the page file was made (in
// the scan of the dictionary).
void fail_once_the_page_file_exists() {
  if (fs::exists("virtual.vol")) ana_jump(-1);
  pf_hook_at(PF_CALL_READ, 1, fail_once_the_page_file_exists);
}

// The error road keeps the page file and closes the dictionary; a TMP that
// names no directory shows the disk-space text.
TEST_F(Run, FatalRoads) {
  ana_set_dict_close(close_dictionary);
  EXPECT_EXIT(
      {
        pf_hook_at(PF_CALL_READ, 1, fail_once_the_page_file_exists);
        ana_with_error_point([] { return ana_run("EPA"); });
      },
      testing::ExitedWithCode(ANA_EXIT_FATAL),
      "closed; row 24: Problem writing file. May be insufficient disk space. Contact Customer "
      "Support.");
  EXPECT_TRUE(page_file()) << "the error road keeps the page file";
  EXPECT_EQ(log_status(pcqdd()), 0) << "the dictionary was not closed on the error road";
  fs::remove(dir / "virtual.vol");
  EXPECT_EXIT(
      {
        ana_batch = 0;
        scrtest_keys("x");
        ::setenv("TMP", (dir / "missing").string().c_str(), 1);
        ana_with_error_point([] { return ana_run("DCA"); });
      },
      testing::ExitedWithCode(ANA_EXIT_FATAL),
      "closed; row 24: Problem writing file. May be insufficient disk space. Contact Customer "
      "Support.");
  EXPECT_FALSE(page_file());
}

}  // namespace
