// Tests of the screen data facility's main program and Data Files: the
// menu and its two forms, Execute's checks and the keyed file it creates,
// Modify refused while records exist, the maintenance of Data Files, and
// the start and end of a run.
#include "sdfac/sdf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dict/meta.h"
#include "platform/sys.h"
#include "sdfac/sdf_testlib.h"
#include "ui/menu.h"

namespace {

using namespace sdftest;

TEST_F(SdfRun, TheMenuHasItsItemsAndTwoForms) {
  scrtest_begin("C{AltF1}M1Z{AltF1}M2{Esc}{AltF1}M3{F2}{AltF1}M4e");
  sdf.menu.current = 0;
  menu_draw(&sdf.menu, 0);
  ASSERT_EQ(menu_choose(&sdf.menu, 0, nullptr), ST_OK);
  EXPECT_EQ(sdf.menu.current, SDF_EXIT_ITEM);
  // Execute's two lines at rows 17-18 from column 62; Copy drawn blank.
  EXPECT_EQ(scrtest_row(17).substr(61, 8), " Execute");
  EXPECT_EQ(scrtest_row(18).substr(61, 8), "   (X)  ");
  EXPECT_EQ(scrtest_row(5).substr(51, 8), " Modify ");
  EXPECT_EQ(scrtest_row(9).substr(51, 8), std::string(8, ' '));
  EXPECT_EQ(scrtest_row(17).substr(5, 8), "  Exit  ");
  EXPECT_EQ(snap("M1", 24), "This is not a known command") << "Copy cannot be chosen";
  EXPECT_EQ(snap("M2", 24), "This is not a known command");
  EXPECT_EQ(snap("M3", 24), "") << "ESC is ignored";
  EXPECT_EQ(snap("M4", 24), "Change an existing entry.") << "the help of the current item";

  // The records form: Copy offered, Execute and its neighbours not drawn.
  sdf_menu_records();
  scrtest_begin("CcX{AltF1}M5{Esc}");
  scr_clear_eos(1, 1);
  menu_draw(&sdf.menu, 0);
  EXPECT_EQ(scrtest_row(9).substr(51, 8), "  Copy  ");
  EXPECT_EQ(scrtest_row(17).substr(61, 8), std::string(8, static_cast<char>(0xB0)));
  const char *hot = nullptr;
  ASSERT_EQ(menu_choose(&sdf.menu, MENU_ESC, &hot), ST_OK);
  EXPECT_EQ(sdf.menu.current, SDF_COPY_ITEM);
  ASSERT_EQ(menu_choose(&sdf.menu, MENU_ESC, &hot), ST_OK);
  EXPECT_STREQ(hot, "C");
  EXPECT_EQ(menu_choose(&sdf.menu, MENU_ESC, &hot), ST_ESC);
  EXPECT_EQ(snap("M5", 24), "This is not a known command") << "Execute is not there";
  sdf_menu_main();
  EXPECT_EQ(sdf_menu_items[SDF_COPY_ITEM].flags, MI_BLANK);
  EXPECT_EQ(sdf_menu_items[SDF_EXECUTE_ITEM].flags, 0);
  EXPECT_EQ(sdf_menu_items[9].flags, MI_BLANK);
  EXPECT_EQ(sdf_menu_items[11].flags, MI_BLANK);
}

TEST_F(SdfRun, ExecuteChecksTheDataFileAndCreatesItsFile) {
  struct Case {
    const char *name;
    std::string message;   // on row 24 before the key after it ("" none)
    int reclen;            // stored afterwards
    const char *set;       // the set then there, or null
  } cases[] = {
      {"F120", "", 120, "F120"},
      {"RUNON", "", 120, "ABCDEFGHIJKL"},
      {"TWO", "", 112, "TWO"},
      {"OFF4", "System Error SDE  1.108.", 120, nullptr},
      {"TINY", "Referenced screen attempts to create a record smaller than min size. (5)", 0, nullptr},
      {"HUGE", "Referenced screen attempts to create a record larger than max size. (2047)", 0, nullptr},
      {"KEY0", "Illegal Key Size - doesn't match key defined", 0, nullptr},
      {"KEY121", "Illegal Key Size - doesn't match key defined", 0, nullptr},
      {"SHORT", "Record length is less than the screen. Change record length or screen size", 100, nullptr},
      {"NOSCREEN", "A screen for that Data File does not exist", 0, nullptr},
      {"UPWARD", "System Error SDE  1.105.", 120, nullptr},
      {"DICTNAME", "System Error SDE  1.105.", 120, nullptr},
      {"NOSUCH", "Could not find that Data File - check type case or try selector list", -1, nullptr},
  };
  for (const Case &c : cases) {
    scrtest_begin("");
    fs::remove(env.dir + "/X1.SCN");
    // Into the records menu and out; a system error waits for a key.
    const bool syserr = c.message.rfind("System Error", 0) == 0;
    const std::string keys = std::string(c.name) + "{Enter}" + (c.set ? "{AltF1}X1{Esc}" : syserr ? "{AltF1}X1 " : "");
    EXPECT_EQ(execute(keys.c_str()), ST_OK) << c.name;
    EXPECT_EQ(scrtest_keys_left(), 0u) << c.name;
    if (c.set) {
      EXPECT_EQ(snap("X1", 2), "   " + std::string(c.name) + " RECORDS") << c.name;
      EXPECT_EQ(snap("X1", 9).substr(51, 8), "  Copy  ") << c.name;
      KFHANDLE *h = nullptr;
      ASSERT_EQ(kf_handle_new(&h), KF_OK);
      ASSERT_EQ(kf_open(h, c.set, 15, 15, KF_KIND_FIXED), KF_OK) << c.name;
      unsigned char rec[200];
      EXPECT_EQ(kf_read_key(h, rec, sizeof rec, "", 0, 0, 4), KF_NOTFOUND) << "no records yet";
      kf_close(h);
      kf_handle_free(h);
      EXPECT_EQ(sdf.menu.current, SDF_EXECUTE_ITEM) << "back on Execute";
      EXPECT_EQ(row(2), "   SCREEN DATA ENTRY") << c.name;
    } else {
      if (syserr) {
        EXPECT_EQ(snap("X1", 24).substr(0, c.message.size()), c.message) << c.name;
        EXPECT_EQ(row(24), "") << c.name;
      } else {
        EXPECT_EQ(row(24), c.message) << c.name;
      }
      EXPECT_FALSE(set_exists(c.name)) << c.name;
    }
    EXPECT_EQ(field16(c.name, SDE_RECLEN_OFF), c.reclen) << c.name;
    EXPECT_EQ(sdf.records, nullptr);
    EXPECT_EQ(sdf.form, nullptr);
  }
  EXPECT_FALSE(fs::exists(env.dir + "/../UP.dat"));
  EXPECT_FALSE(set_exists("UP"));
  EXPECT_EQ(log_status(env.dir + "/pcqdd"), -1) << "the dictionary is open, its own index unchanged";
  // The rewritten entity carries its modify stamp.
  const std::string e = entity("F120");
  EXPECT_EQ(e.substr(ENT_DATA_OFF, 4), "F120");
  EXPECT_EQ(e.substr(40, 7), "ANALYST");
}

TEST_F(SdfRun, ExecuteByTheListAndModifyRefusedWhileRecordsExist) {
  const std::string refused = "Records already exist for this Data File, therefore Modify not allowed";
  // The list picks F120 (the first name) and creates its files.
  scrtest_begin("");
  EXPECT_EQ(execute("F*{Enter}{Enter}{Esc}"), ST_OK);
  ASSERT_TRUE(set_exists("F120"));
  EXPECT_EQ(std::string(sdf.name, 4), "F120");

  EXPECT_EQ(action(ACT_MODIFY, "F120{Enter}"), ST_OK);
  EXPECT_EQ(row(24), refused);
  // The files in upper case are found as well.
  fs::rename(env.dir + "/F120.dat", env.dir + "/F120.DAT");
  fs::rename(env.dir + "/F120.idx", env.dir + "/F120.IDX");
  msg_show(nullptr);
  EXPECT_EQ(action(ACT_MODIFY, "F120{Enter}"), ST_OK);
  EXPECT_EQ(row(24), refused);
  // One file is enough to refuse.
  fs::remove(env.dir + "/F120.IDX");
  msg_show(nullptr);
  EXPECT_EQ(action(ACT_MODIFY, "F120{Enter}"), ST_OK);
  EXPECT_EQ(row(24), refused);
  // Once they are gone the form is edited (and left with ESC).
  fs::remove(env.dir + "/F120.DAT");
  msg_show(nullptr);
  EXPECT_EQ(action(ACT_MODIFY, "F120{Enter}{AltF1}E1{Esc}y"), ST_ESC);
  EXPECT_EQ(snap("E1", 3).substr(0, 15), "File Name:\xB0" "F120");
  EXPECT_NE(row(24), refused);
  EXPECT_EQ(row(2), "   SCREEN DATA ENTRY") << "the menu is back";
  EXPECT_EQ(scrtest_row(17).substr(61, 8), " Execute");
}

TEST_F(SdfRun, DataFilesAreAddedAndDeletedThroughTheMaintenance) {
  // Add is offered although the type's own mask withholds it.
  scrtest_begin("");
  EXPECT_EQ(action(ACT_ADD, "NEW-FILE{Enter}{F3}"), ST_OK);
  const std::string e = entity("NEW-FILE");
  ASSERT_FALSE(e.empty());
  const std::string file = trimmed(e.substr(SDE_FILE_OFF, SDE_FILE_LEN));
  EXPECT_EQ(file.size(), 7u) << "a new Data File gets a unique file name";
  // Delete takes the Data File's files along, found in any case.
  EXPECT_EQ(execute("F120{Enter}{Esc}"), ST_OK);
  fs::rename(env.dir + "/F120.dat", env.dir + "/f120.dat");
  EXPECT_EQ(action(ACT_DELETE, "F120{Enter}y"), ST_OK);
  EXPECT_TRUE(entity("F120").empty());
  EXPECT_FALSE(set_exists("F120"));
  EXPECT_FALSE(fs::exists(env.dir + "/f120.dat"));
  // ESC at the prompt does nothing.
  EXPECT_EQ(action(ACT_DELETE, "{Esc}"), ST_ESC);
}

// ---- the run ----------------------------------------------------------------------

class SdfMain : public ::testing::Test {
 protected:
  DictTestDir env;
  void SetUp() override {
    env.begin("sdfmain");
    if (HasFatalFailure()) return;
    install_fixture(env);
    std::memcpy(shared_blk.user, "ANALYST", 7);
    shared_blk.exit_status = 7;
    msg_file_close();
  }
  void TearDown() override { env.end(); }

  // sdf_main with the block handed over; the block as it came back.
  int run(const char *keys, std::string *back) {
    uint8_t image[SHAREDBLK_SIZE];
    sb_encode(shared_blk, image);
    given.assign(reinterpret_cast<const char *>(image), sizeof image);
    PSBADDR a{};
    EXPECT_EQ(psb_create(image, sizeof image, 0, a), 1);
    std::string seg = std::to_string(a.fd), off = std::to_string(a.offset);
    char prog[] = "sdfac";
    char *argv[] = {prog, seg.data(), off.data(), nullptr};
    scrtest_begin(keys);
    const int code = sdf_main(3, argv);
    uint8_t img[SHAREDBLK_SIZE];
    EXPECT_EQ(psb_read(a, img, sizeof img), 1);
    psb_close(a);
    back->assign(reinterpret_cast<const char *>(img), sizeof img);
    return code;
  }
  std::string given;
};

TEST_F(SdfMain, ANormalEndGivesTheBlockBackWithItsExitStatusUnwritten) {
  std::string back;
  EXPECT_EQ(run("xF120{Enter}{Esc}{Esc}e", &back), 0);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(back, given);
  EXPECT_EQ(log_status(env.dir + "/pcqdd"), 0);
  EXPECT_EQ(dict_files[0].handle, nullptr);
  EXPECT_EQ(msg_handle, -1);
  EXPECT_TRUE(fs::exists(env.dir + "/F120.dat"));
}

TEST_F(SdfMain, AFailedStartEndsWith254AndClosesTheDictionary) {
  // A damaged metamodel: the dictionary does not open (QND 1 and a key).
  {
    std::ofstream(env.sys + "sld.cmp", std::ios::binary | std::ios::trunc) << "damaged";
  }
  std::string back;
  EXPECT_EQ(run(" ", &back), 254);
  EXPECT_EQ(log_status(env.dir + "/pcqdd"), 0);
  EXPECT_EQ(dict_files[0].handle, nullptr);
  EXPECT_EQ(back, given);
}

TEST_F(SdfMain, WithoutTheSystemDirectoryNothingIsOpened) {
  // The run ends at once (254, "environment vector is not set").
  EXPECT_EXIT(
      {
        unsetenv("FORM");
        std::string back;
        run("e", &back);
        std::exit(0);
      },
      ::testing::ExitedWithCode(254), "");
  EXPECT_EQ(log_status(env.dir + "/pcqdd"), 0);
}

}  // namespace
