// The program's own screens through the headless screen and key scripts:
// the menu and the description pages, the destination dialog with its typed
// names, the field, the arrow question and the converted option menus.
#include "anafac/amenu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "anafac/access/ana_testing.h"
#include "anafac/access/ascr.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/floc.h"
#include "anafac/analyses/options.h"
#include "anafac/output/dev.h"
#include "anafac/screen_testing.h"
#include "ui/menu.h"

namespace {

using namespace anatest;

class Screens : public AnaDictTest {
 protected:
  void SetUp() override {
    AnaDictTest::SetUp();
    install_dict(pcqdd(), "anafac/analyses", "rca");
    ASSERT_EQ(adict_open(&ana_dict, "PCQDD", 1), 1);
    floc_resolve(&ana_dict);
    ana_screens_install();
    shared_blk.scr_colour = 7;
    shared_blk.insert_mode = 1;  // overstrike, as a run sets it
    ana_write_allowed = 1;
  }
};

TEST_F(Screens, MenuAndDescriptionPages) {
  // ESC is no way out; Exit on a description page brings the menu back
  // with that analysis current, so Enter takes it again.
  scrtest_keys("{Esc}2E{Enter}X");
  EXPECT_EQ(ana_menu(), 2);
  EXPECT_EQ(ana_title_index, 1);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  scrtest_keys("{Down}{Down}{Down}{Down}{Down}{Down}{Enter}");
  EXPECT_EQ(ana_menu(), 0);
  EXPECT_EQ(scrtest_text(2), "   EXTENDED ANALYSIS");

  ana_describe_analysis(6);
  // The title right-aligned in the 57 columns after the heading.
  EXPECT_EQ(scrtest_row(2).substr(0, 77), "   EXTENDED ANALYSIS" + std::string(18, ' ') +
                                              "ENTITY RELATIONSHIP VALIDATION ANALYSIS");
  const int high = scr_attr_of(SA_HIGH);
  // A short line is padded in highlight to column 66; one of 52 characters
  // fills the 52 columns itself.
  EXPECT_EQ(scrtest_row(7).substr(14, 52),
            " Entity-Relationship Validation Analysis compares   ");
  EXPECT_EQ(scrtest_attr(7, 66), high);
  EXPECT_NE(scrtest_attr(7, 67), high);
  EXPECT_EQ(scrtest_row(9).substr(14, 52), " Data N-Ary Relationships described in the QNDictio-");
  EXPECT_EQ(scrtest_attr(9, 66), high);
  EXPECT_NE(scrtest_attr(9, 67), high);
  EXPECT_EQ(scrtest_row(16).substr(14, 52), " information." + std::string(39, ' '));
  EXPECT_NE(scrtest_attr(17, 15), high);
}

// The File choice: the default is a fresh name with ".PRN"; names with a
// blank before or inside are refused, trailing blanks are cut, an empty
// name is asked again, a file that cannot be opened is refused; an
// existing file keeps its contents.
TEST_F(Screens, FileNamesTyped) {
  struct Case {
    const char *what, *typed, *row24;
  } refused[] = {
      {"a blank inside", "A B        ", "File name cannot have imbedded blanks; choose another"},
      {"a leading blank", " AB        ", "File name cannot have imbedded blanks; choose another"},
      {"empty: asked again", "           ", "Enter file name"},
      {"no such directory", "NODIR\\X.TXT", "Unable to open that file; choose another"},
      {"a directory", "RO         ", "Unable to open that file; choose another"},
  };
  fs::create_directories(dir / "RO");
  for (const Case &c : refused) {
    SCOPED_TRACE(c.what);
    const std::string keys = std::string("F") + c.typed + "{Enter}";
    const std::string screen =
        screen_when_keys_end(dir, keys.c_str(), [] { ana_choose_destination(0); });
    EXPECT_EQ(dump_row(screen, 24).rfind(c.row24, 0), 0u) << screen;
  }
  if (geteuid() != 0) {
    ::chmod((dir / "RO").c_str(), 0555);
    const std::string screen =
        screen_when_keys_end(dir, "FRO\\X.TXT   {Enter}", [] { ana_choose_destination(0); });
    EXPECT_EQ(dump_row(screen, 24).rfind("Unable to open that file; choose another", 0), 0u);
    ::chmod((dir / "RO").c_str(), 0755);
  }

  // The default as it is offered.
  scrtest_keys("F{Enter}");
  ASSERT_EQ(ana_choose_destination(0), 0);
  const std::string fresh = ana_output_name;
  ASSERT_EQ(fresh.size(), 11u);
  EXPECT_EQ(fresh.substr(7), ".PRN");
  EXPECT_TRUE(fs::exists(dir / fresh));
  EXPECT_EQ(fs::file_size(dir / fresh), 0u);

  spit(dir / "KEEP", "old text");
  scrtest_keys("FAB         {Enter}");
  ASSERT_EQ(ana_choose_destination(0), 0);
  EXPECT_STREQ(ana_output_name, "AB");
  scrtest_keys("FKEEP       {Enter}");
  ASSERT_EQ(ana_choose_destination(1), 0);
  EXPECT_EQ(slurp(dir / "KEEP"), "old text");
  // ESC in the name or in the menu cancels.
  scrtest_keys("F{Esc}");
  EXPECT_EQ(ana_choose_destination(0), 4);
  scrtest_keys("{Esc}");
  EXPECT_EQ(ana_choose_destination(0), 4);
  EXPECT_EQ(scrtest_keys_left(), 0u);
}

TEST_F(Screens, ScreenPrinterAndEntityList) {
  scrtest_keys("S");
  EXPECT_EQ(ana_choose_destination(0), 1);
  EXPECT_EQ(scrtest_row(22).substr(67, 11), "Entity List");
  // Without Entity List the menu has three items further right; E chooses
  // nothing there.
  scrtest_keys("E{Esc}");
  EXPECT_EQ(ana_choose_destination(1), 4);
  // A printer port that is not there: not ready, back to the menu, where
  // ESC cancels; one that opens is ready.
  ::unsetenv("LPT1");
  scrtest_keys("P{Enter}{Esc}");
  EXPECT_EQ(ana_choose_destination(0), 4);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  ::setenv("LPT1", (dir / "lpt1.out").c_str(), 1);
  scrtest_keys("P");
  EXPECT_EQ(ana_choose_destination(0), 2);
  ::unsetenv("LPT1");
  // Entity List without write authorization: refused, the menu stays.
  ana_write_allowed = 0;
  scrtest_keys("E{Esc}");
  EXPECT_EQ(ana_choose_destination(0), 4);
  ana_write_allowed = 1;
  scrtest_keys("E");
  EXPECT_EQ(ana_choose_destination(0), 3);
}

TEST_F(Screens, FieldAndArrowQuestion) {
  char buf[8] = "ab";
  int length = -1;
  scrtest_keys("{End}  {Enter}");
  EXPECT_EQ(ana_prompt_field(5, 10, 6, buf, &length), K_ENTER);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(length, 2);
  EXPECT_EQ(scrtest_attr(5, 15), scr_attr_of(SA_HIGH));
  scrtest_keys("xyz{Esc}");
  EXPECT_EQ(ana_prompt_field(5, 10, 6, buf, &length), K_ESC);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(ana_prompt_field(5, 10, 6, nullptr, &length), K_ESC);

  // "m" is "M"; an empty answer and any other are refused.
  scrtest_keys("m{Enter}");
  EXPECT_EQ(ana_ask_dmv_arrows(), 1);
  EXPECT_STREQ(ana_dmv_arrow_answer, "M");
  scrtest_keys("{Del}{Enter}x{Enter}1{Enter}");
  EXPECT_EQ(ana_ask_dmv_arrows(), 1);
  EXPECT_STREQ(ana_dmv_arrow_answer, "1");
  const std::string screen = screen_when_keys_end(dir, "{Del}{Enter}", [] { ana_ask_dmv_arrows(); });
  EXPECT_EQ(dump_row(screen, 24).rfind("Answer must be a '1' or an 'M'", 0), 0u) << screen;
  EXPECT_EQ(dump_row(screen, 18).rfind("     Is a connection with one arrow at each end 1:1 or M:M ?", 0), 0u);
  scrtest_keys("{Esc}");
  EXPECT_EQ(ana_ask_dmv_arrows(), 0);
}

// The option menus converted into the pools: every analysis's two menus fit
// together; a description longer than the item pool ends the run.
TEST_F(Screens, ConvertedMenus) {
  for (int bit : {ANA_DCA, ANA_EPA, ANA_SCR, ANA_KVA, ANA_DMV, ANA_DNM, ANA_ERA}) {
    SCOPED_TRACE(bit);
    ana_fmenu_reset();
    MENU r{}, m{};
    ana_fmenu_load(ana_reports_menu(bit), &r);
    ana_fmenu_load(ana_matrices_menu(bit), &m);
    EXPECT_EQ(r.col, 25);
    EXPECT_EQ(r.row, 6);
    int n = 0;
    while (r.items[n].text[0][0]) {
      EXPECT_EQ(r.items[n].row_off, n);
      EXPECT_EQ(r.items[n].hot[0], r.items[n].text[0][0]);
      ++n;
    }
    EXPECT_STREQ(r.items[n - 1].text[0], "A  ALL REPORTS");
    EXPECT_EQ(r.items[0].width, bit == ANA_DNM ? 43 : 40);
  }
  ana_fmenu_reset();
  MENU r{};
  ana_fmenu_load(ana_reports_menu(ANA_DCA), &r);
  EXPECT_STREQ(r.items[4].text[0], "5  Similar Records");
  EXPECT_STREQ(r.items[4].help,
               "List of Record pairs, each REC having a high % of ELEs in common with the other");
  // A record read over the record buffer leaves the converted menus alone.
  std::memset(RECBUF, 'x', 4000);
  EXPECT_STREQ(r.items[0].text[0], "1  Empty Records");

  // Loads past the item pool (29 of a menu of one item and its end), or
  // past the text pool (five of Key Validation's reports menu), end the
  // run.
  const struct {
    int bit, loads;
    bool reports;
  } full[] = {{ANA_DMV, 29, false}, {ANA_KVA, 5, true}};
  for (const auto &f : full) {
    EXPECT_EXIT(
        {
          scrtest_keys("x");  // for the error road's key wait
          ana_fmenu_reset();
          MENU k{};
          ana_with_error_point([&] {
            for (int i = 0; i < f.loads; ++i)
              ana_fmenu_load(f.reports ? ana_reports_menu(f.bit) : ana_matrices_menu(f.bit), &k);
            return 0;
          });
        },
        testing::ExitedWithCode(ANA_EXIT_FATAL), "");
    ana_fmenu_reset();
    MENU k{};
    for (int i = 0; i < f.loads - 1; ++i)
      ana_fmenu_load(f.reports ? ana_reports_menu(f.bit) : ana_matrices_menu(f.bit), &k);
  }
}

}  // namespace
