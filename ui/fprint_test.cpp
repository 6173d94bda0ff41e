// The print lines of a form page over the test form FPRINT (ui/testdata):
// the rows of the page, a region unfolded to its ten occurrences and a text
// block to its eight lines, further lines that print blank left out, the
// default text of an empty field, a field running past column 80, the
// layout print, and going on from the last line given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testdir.h"
#include "ui/fedit.h"
#include "ui/form.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

enum : int { O_NAME = 0, O_KIND = 10, O_WIDE = 13, O_NOTES = 33, O_LINES = 273, STRIDE = 6, DATA = 333 };

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct FormPrint : ::testing::Test {
  TestDir tmp;
  FORMDEF *form = nullptr;
  std::vector<unsigned char> data = std::vector<unsigned char>(DATA, 0);

  void SetUp() override {
    form_files_close();
    tmp.make("fp", true);
    const fs::path dir = tmp.path();
    const fs::path built = fs::path(std::getenv("SUITE_BINARY_DIR")) / "ui" / "tf";
    for (const char *f : {"formsys.dat", "formsys.idx"}) fs::copy_file(built / f, dir / f);
    const std::string d = dir.string() + "/";
    ASSERT_LT(d.size(), sizeof shared_blk.sysdir);
    std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
    std::memcpy(shared_blk.sysdir, d.data(), d.size());
    ASSERT_EQ(form_load("FPRINT", &form, FORM_LOAD_SYS), 1);
    ASSERT_EQ(form->cumlen, DATA);
    // The Wide field shows all of its 20 characters, from column 70.
    form_find_field(form, "Wide            ")->dlen = 20;
  }
  void TearDown() override {
    form_free(form);
    form_files_close();
    tmp.leave();
  }
  void text(int at, const std::string &s, int n) {
    for (int i = 0; i < n; i++) data[static_cast<size_t>(at + i)] = i < static_cast<int>(s.size()) ? static_cast<unsigned char>(s[static_cast<size_t>(i)]) : ' ';
  }
  void line(int occ, const std::string &code, int qty) {
    text(O_LINES + occ * STRIDE, code, 4);
    data[static_cast<size_t>(O_LINES + occ * STRIDE + 4)] = static_cast<unsigned char>(qty);
  }
  void note(int j, const std::string &s) { text(O_NOTES + j * 30, s, 30); }
  // Every line of a pass: its text and its marks, trailing blanks cut.
  std::vector<std::pair<std::string, std::string>> pass(unsigned flags = 0) {
    std::vector<std::pair<std::string, std::string>> out;
    char buf[FORM_PRINT_LEN];
    unsigned f = flags;
    while (form_print_line(form, data.data(), buf, f) == 1) {
      EXPECT_EQ(buf[FORM_PRINT_WIDTH], '\0') << "the text's NUL stays";
      EXPECT_EQ(buf[FORM_PRINT_LEN - 1], '\0') << "the marks' NUL stays";
      out.emplace_back(rtrim(std::string(buf, FORM_PRINT_WIDTH)), rtrim(std::string(buf + FORM_PRINT_WIDTH + 1, FORM_PRINT_WIDTH)));
      f = flags | FPRINT_GO_ON;
      if (out.size() > 100) break;
    }
    return out;
  }
  static std::vector<std::string> texts(const std::vector<std::pair<std::string, std::string>> &p) {
    std::vector<std::string> t;
    for (const auto &l : p) t.push_back(l.first);
    return t;
  }
  void fill() {
    text(O_NAME, "ALPHA", 10);
    text(O_KIND, "", 3);
    text(O_WIDE, "ABCDEFGHIJKLMNOPQRST", 20);
    for (int j = 0; j < 8; j++) note(j, "");
    note(0, "line one");
    note(1, "line two");
    note(3, "four");
    note(7, "eight");
    for (int o = 0; o < 10; o++) line(o, "", 0);
    line(0, "A1", 1);
    line(1, "NONE", 0);  // at its defaults, on a row of the page
    line(2, "C3", 3);
    line(4, "NONE", 0);  // at its defaults, on a further line
    line(5, "F6", 6);
    line(9, "J10", 10);
  }
};

const std::string kWide = std::string(69, ' ') + "ABCDEFGHIJK";

}  // namespace

TEST_F(FormPrint, RegionAndTextBlockUnfoldAndBlankFurtherLinesGo) {
  fill();
  const auto lines = pass();
  const std::vector<std::string> want = {
      "PRINT FIXTURE",
      "Name: ALPHA                  Kind: NEW",   // the empty output field shows its default
      "Wide:" + kWide.substr(5),                   // cut at column 80
      "Notes:",
      "  line one",
      "  line two",
      "",                                          // a row of the page prints even blank
      "  four",                                    // stored line 3; 4-6 are blank and go
      "  eight",
      "Code Qty",
      "A1   1",
      "",                                          // a row of the page, blank: its
                                                   // region fields hold their defaults
      "C3   3",
      "F6   6",                                    // occurrences 3 (empty) and 4 (defaults) go
      "J10  10",
      "End",
  };
  EXPECT_EQ(texts(lines), want);
  ASSERT_EQ(lines.size(), want.size());
  EXPECT_EQ(lines[1].second, "      __________                   ___");
  EXPECT_EQ(lines[2].second, std::string(69, ' ') + std::string(11, '_'));
  EXPECT_EQ(lines[7].second, "  " + std::string(30, '_'));
  EXPECT_EQ(lines[13].second, "____ ______");
  EXPECT_EQ(lines[0].second, "") << "text items have no marks";
  char buf[FORM_PRINT_LEN];
  EXPECT_EQ(form_print_line(form, data.data(), buf, FPRINT_GO_ON), -1) << "the pass stays at its end";
  EXPECT_EQ(form_print_line(form, data.data(), buf, 0), 1) << "a new pass starts at line 1";
  EXPECT_EQ(rtrim(std::string(buf, FORM_PRINT_WIDTH)), "PRINT FIXTURE");
}

TEST_F(FormPrint, AllEmptyGivesTheRowsOfThePage) {
  const auto t = texts(pass());
  ASSERT_EQ(t.size(), 12u) << "the window's bottom row, every further line blank";
  EXPECT_EQ(t[1], "Name:                        Kind: NEW");
  EXPECT_EQ(t[8], "") << "region fields at their defaults print no row";
  EXPECT_EQ(t[11], "End");
}

TEST_F(FormPrint, LayoutFillsEachFieldsAreaAndReadsNoData) {
  fill();
  const auto lines = pass(FPRINT_LAYOUT);
  const std::vector<std::string> want = {
      "PRINT FIXTURE",
      "Name: __________             Kind: ~~~",
      "Wide:" + std::string(64, ' ') + std::string(11, '_'),
      "Notes:",
      "  " + std::string(30, '_'),
      "  " + std::string(30, '_'),
      "  " + std::string(30, '_'),
      "Code Qty",
      "____ ______",
      "____ ______",
      "____ ______",
      "End",
  };
  EXPECT_EQ(texts(lines), want);
  char buf[FORM_PRINT_LEN];
  ASSERT_EQ(form_print_line(form, nullptr, buf, FPRINT_LAYOUT), 1) << "no data needed";
}

TEST_F(FormPrint, ATextBlockEndingBesideARegionPrintsNoLineItLacks) {
  fill();
  // The text block moves beside the region: both end on row 11; the
  // region's 7 further lines win over the block's 5, and the block's line
  // stops at its eighth.
  for (int i = 0; i < form->hdr.nplaces; i++)
    if (form->place[i].row == 5 && form->place[i].col == 3) {
      form->place[i].row = 9;
      form->place[i].col = 20;
    }
  const auto t = texts(pass());
  const std::vector<std::string> want = {
      "PRINT FIXTURE",
      "Name: ALPHA                  Kind: NEW",
      "Wide:" + kWide.substr(5),
      "Notes:",
      "",
      "",
      "",
      "Code Qty",
      "A1   1             line one",
      "                   line two",    // occurrence 1 at its defaults
      "C3   3",
      "                   four",          // k 1: occurrence 3 is empty, block line 3
      "F6   6",                           // k 3: occurrence 5, block line 5 blank
      "                   eight",         // k 5: block line 7
      "J10  10",                          // k 7: block line 9 does not exist
      "End",
  };
  EXPECT_EQ(t, want);
}
