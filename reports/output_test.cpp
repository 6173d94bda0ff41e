// The Output and Explosion formats over the fixture testdata/out.dict: the
// page rules of Output (entities sharing a page, starting one after 9 or
// fewer lines or when they do not fit, running over two), its underlines in
// a file and on the screen, the blank-line rules, and the Explosion's
// offsets, sizes, sub-records and depth limit. Files against golden files
// on the fixed clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dict/meta.h"
#include "reports/builtin.h"
#include "reports/format.h"
#include "reports/rpttest.h"
#include "ui/scrtest.h"

using namespace rpttest;

namespace {

struct Output : ReportDir {
  Output() { fixture = "out"; }
  int run(const char *code, unsigned format, const std::string &pattern, const std::string &keys) {
    scrtest_keys(keys.c_str());
    const int st = rpt_run_builtin(type_by_code_or_name(code, 3), nullptr, format, name32(pattern).c_str(), nullptr, 0);
    EXPECT_EQ(scrtest_keys_left(), 0u) << keys;
    return st;
  }
  // The pages of a report file (split at its form feeds), each as lines.
  static std::vector<std::vector<std::string>> pages(const std::string &text) {
    std::vector<std::vector<std::string>> out(1);
    for (const std::string &l : lines_of(text)) {
      std::string rest = l;
      size_t ff;
      while ((ff = rest.find('\f')) != std::string::npos) {
        if (ff > 0) out.back().push_back(rest.substr(0, ff));
        out.emplace_back();
        rest = rest.substr(ff + 1);
      }
      out.back().push_back(rest);
    }
    return out;
  }
  // The page and line (0-based) of the entity line naming the entity.
  static std::pair<int, int> entity_at(const std::vector<std::vector<std::string>> &p, const std::string &name) {
    for (size_t i = 0; i < p.size(); i++)
      for (size_t j = 0; j < p[i].size(); j++)
        if (p[i][j].rfind("TYPE", 0) == 0 && p[i][j].find("NAME " + name) != std::string::npos)
          return {static_cast<int>(i), static_cast<int>(j)};
    return {-1, -1};
  }
};

}  // namespace

TEST_F(Output, EntitiesShareAPageOnlyWhenTheyFitAndALongOneBreaksAt55) {
  EXPECT_EQ(run("TAB", RPT_OUTPUT, "*", "n" + file_keys("OUT.TXT")), 1);
  const std::string text = file("OUT.TXT");
  golden("output", text);
  const auto p = pages(text);
  ASSERT_EQ(p.size(), 6u) << text;
  for (const auto &page : p) EXPECT_LE(page.size(), 55u);
  // A and B share the first page, "\n\n" and the entity line's own line
  // feed between them.
  const auto a = entity_at(p, "A-SHORT"), b = entity_at(p, "B-SHORT");
  EXPECT_EQ(a, std::make_pair(0, 5)) << "the header, the top of page line and the entity line's line feed";
  ASSERT_EQ(b.first, 0);
  EXPECT_EQ(p[0][static_cast<size_t>(b.second) - 1], "");
  EXPECT_EQ(p[0][static_cast<size_t>(b.second) - 2], "");
  EXPECT_EQ(p[0][static_cast<size_t>(b.second) - 3], "");
  EXPECT_NE(p[0][static_cast<size_t>(b.second) - 4], "") << "the last line of A";
  // C: 5 lines left after B (9 or fewer); D: 10 left, 18 needed.
  EXPECT_EQ(entity_at(p, "C-MEDIUM").first, 1);
  EXPECT_EQ(entity_at(p, "D-SHORT").first, 2);
  // E (95 lines) starts a page and goes on to the next one.
  EXPECT_EQ(entity_at(p, "E-LONG"), std::make_pair(3, 5));
  EXPECT_EQ(p[3].size(), 55u) << "broken after its 55th line";
  EXPECT_EQ(p[4][1].rfind("DATE:", 0), 0u);
  EXPECT_EQ(p[4][3], "C043     Meaning of code 43") << "the page goes on with the next print line";
  EXPECT_EQ(entity_at(p, "F-SHORT").first, 5);
  // Runs of blank lines are cut to two; no blank line ends an entity.
  for (const auto &page : p)
    for (size_t j = 3; j + 2 < page.size(); j++)
      if (page[j].empty() && page[j + 1].empty() && page[j + 2].empty()) {
        EXPECT_EQ(page[j + 3].rfind("TYPE", 0), 0u) << "only before an entity line: " << j;
      }
}

TEST_F(Output, UnderlinesOverprintInAFileAndStandBelowOnTheScreen) {
  EXPECT_EQ(run("TAB", RPT_OUTPUT, "A-SHORT", "y" + file_keys("UL.TXT")), 1);
  const auto l = lines_of(file("UL.TXT"));
  ASSERT_GT(l.size(), 8u);
  const std::string bar(32, '_');
  EXPECT_EQ(l[5], "     " + bar + "        " + bar + "\rTYPE Table of Codes" + std::string(21, ' ') + "NAME A-SHORT")
      << "underline, CR, text";
  EXPECT_EQ(l[8], "                ________________________________\r"
                  "Alternate Name:") << "a print line: marks, CR, text, and a single line end";
  EXPECT_EQ(l[9].rfind("            ______", 0), 0u) << l[9];

  EXPECT_EQ(run("TAB", RPT_OUTPUT, "A-SHORT", "y" + std::string("s") + "{Enter}"), 1);
  // On the screen each underline is a second line below its text.
  bool seen = false;
  for (int r = 1; r <= 23 && !seen; r++)
    if (scrtest_row(r).rfind("Modified By:", 0) == 0) {
      seen = true;
      EXPECT_EQ(scrtest_row(r + 1).substr(0, 29), std::string(13, ' ') + std::string(16, '_'));
    }
  EXPECT_TRUE(seen);
}

TEST_F(Output, ARecordLineOfNothingButOneAndEIsBlank) {
  EXPECT_EQ(run("REC", RPT_OUTPUT, "BLANKS", "n" + file_keys("REC.TXT")), 1);
  const std::string text = file("REC.TXT");
  EXPECT_NE(text.find("CUST-NO"), std::string::npos) << text;
  for (const std::string &l : lines_of(text)) {
    if (l.empty()) continue;
    std::string chars;
    for (char c : l)
      if (c != ' ') chars += c;
    EXPECT_FALSE(chars == "01e" || chars == "1e") << "a line of the member holding only 1 and e: " << l;
  }
}

TEST_F(Output, ExplosionGivesOffsetsSizesAndTheRecordLength) {
  EXPECT_EQ(run("REC", RPT_EXPLOSION, "CUSTOMER-REC", file_keys("EXP.TXT")), 1);
  const std::string text = file("EXP.TXT");
  golden("explosion", text);
  const auto l = lines_of(text);
  ASSERT_GE(l.size(), 13u) << text;
  EXPECT_EQ(l[4], "NAME:  " + std::string(28, ' ') + name32("CUSTOMER-REC") + "DEFINITION:");
  EXPECT_EQ(l[5].substr(0, 7), "ALIAS: ");
  EXPECT_EQ(l[5].substr(67), "A customer") << "no blanks at the line's end";
  EXPECT_EQ(l[7], "ELEMENT/RECORD                                    OFF  OCC  TYPE  LEN  DEFINITION");
  EXPECT_EQ(l[8].substr(0, 14), std::string(14, '-'));
  EXPECT_EQ(l[9], "");
  EXPECT_EQ(l[10], name32("CUST-NO") + std::string(18, ' ') + "000  001  K     010  The customer's number");
  EXPECT_EQ(l[11], "");
  EXPECT_EQ(l[12], name32("BALANCE") + std::string(18, ' ') + "010  003  E     005  What the customer owes");
  EXPECT_EQ(l[13], "");
  EXPECT_EQ(l[14], "Record length is 25.");
}

TEST_F(Output, ExplosionOfASubRecordRunsItsOffsetsOnAndASelfHoldingRecordStopsAtDepth8) {
  EXPECT_EQ(run("REC", RPT_EXPLOSION, "OUTER", file_keys("OUT.TXT")), 1);
  std::vector<std::string> items;
  for (const std::string &l : lines_of(file("OUT.TXT")))
    if (l.size() > 60 && l[0] != '-' && l.rfind("ELEMENT/RECORD", 0) != 0 && l.rfind("NAME:", 0) != 0 &&
        l.rfind("ALIAS:", 0) != 0 && l.rfind("DATE:", 0) != 0 && l.rfind("TIME:", 0) != 0)
      items.push_back(l.substr(0, 61));
  const std::vector<std::string> want = {
      name32("CUST-NO") + std::string(18, ' ') + "000  001  K",
      name32("SUB") + std::string(18, ' ') + "010  002  R",
      name32("  BALANCE") + std::string(18, ' ') + "010  001  E",
      name32("  CUST-NO") + std::string(18, ' ') + "015  002  E",
      name32("BALANCE") + std::string(18, ' ') + "060  001  E",
  };
  EXPECT_EQ(items, want) << "SUB takes 2 x 25; its items do not count again";
  EXPECT_NE(file("OUT.TXT").find("Record length is 65."), std::string::npos);

  EXPECT_EQ(run("REC", RPT_EXPLOSION, "SELF", file_keys("SELF.TXT")), 1);
  int deepest = -1;
  for (const std::string &l : lines_of(file("SELF.TXT"))) {
    const size_t at = l.find("SELF");
    if (at != std::string::npos && l.rfind("NAME:", 0) != 0 && l.rfind("TIME:", 0) != 0 && l.size() > 60) deepest = std::max(deepest, static_cast<int>(at));
  }
  EXPECT_EQ(deepest, 16) << "depth 8, indented 2 a level";
  EXPECT_NE(file("SELF.TXT").find("Record length is 90."), std::string::npos)
      << "the record at depth 8 is not expanded (size 0); the CUST-NO of each of the 9 levels counts";
}
