/*
 * Drives the report writer to a file, to the screen list and to the entity list, and checks what
 * arrives at each. The tests share one set of line tables and a helper that sends numbered body
 * lines between a begin and an end call. The destination is state of the writer, so each test sets
 * it before it sends anything; a file is also opened before its report and closed after it.
 * Printed reports are compared with golden files, the others are read back from the lists they
 * fill.
 */
#include "anafac/output/rpage.h"

#include <gtest/gtest.h>

#include <string>

#include "anafac/output/dev.h"
#include "anafac/output/out_testing.h"

using namespace outtest;

namespace {

struct Rpage : OutTest {};

// The first three entries take values; the last two have none and are the description lines. The
// room on a page depends on the number of entries, so one more here would move the page break that
// the golden test expects after item 40.
const char *const kHeader[] = {
    "DATE: %9.9s                                                        PAGE %4.4s\n",
    "TIME: %5.5s%69.69s\n",
    "PROJECT NAME: %s\n",
    "  A REPORT OF THE TESTS\n",
    "  ITS SECOND DESCRIPTION LINE\n",
    nullptr};
// The fourth entry is the one whose meaning depends on the threshold selector: filled with the
// percent, or left as plain text.
const char *const kHeaderThreshold[] = {
    "DATE: %9.9s PAGE %4.4s\n", "TIME: %5.5s%69.69s\n", "PROJECT NAME: %s\n",
    "THRESHOLD PERCENTAGE: %d%%\n", "  DESCRIPTION\n", nullptr};
const char *const kHeadings[] = {"NAME                 COUNT\n", "----                 -----\n", nullptr};
const char *const kPageEnd[] = {"                         (continued)\n", nullptr};
const char *const kNoItems[] = {"  ** No items found **\n", nullptr};
const RPTDESC kDesc{"Producing Entity List: Test Items", "TEST ITEMS", "Items of the tests"};

// Item i carries the count i * 7, so item 3 reads ITEM 003 and 21. With 0 lines no body line is
// sent between begin and end, which brings out the text for an empty report.
void report(int lines, const char *separator = nullptr) {
  rpage_begin(kHeader, kHeadings, kPageEnd, kNoItems, &kDesc, 0);
  if (separator) rpage_set_separator(separator);
  char text[64];
  for (int i = 1; i <= lines; i++) {
    std::snprintf(text, sizeof text, "ITEM %03d             %5d\n", i, i * 7);
    rpage_line(text, "", "");
  }
  rpage_end();
}

TEST_F(Rpage, PrintedReportsMatchTheirGoldenFiles) {
  struct Case {
    const char *golden;
    int lines;
    const char *separator;
  } cases[] = {
      {"report-empty.txt", 0, nullptr},
      {"report-45.txt", 45, nullptr},
      {"report-separator.txt", 12, "  . . . . .\n"},
  };
  // The separator case has to stay the last one: the file it leaves is read again after the loop.
  for (const Case &c : cases) {
    fs::remove("out.prn");
    rpage_set_destination(RPAGE_FILE);
    dev_open_output("out.prn");
    report(c.lines, c.separator);
    dev_close_output();
    expect_golden(c.golden, slurp("out.prn"));
  }
  // 5 header entries: 40 body lines a page, the 41st on page 2 after the
  // page end and a form feed; page 2 has no description lines.
  std::string two = slurp("out.prn");
  // Taken from the golden file because out.prn now holds the 12-line report; the loop has already
  // compared the 45-line one with it.
  std::string r45 = slurp(golden_path("report-45.txt"));
  size_t ff = r45.find('\f');
  // Without a form feed the position would be npos and the substr(ff) calls below would throw, so
  // the test stops here.
  ASSERT_NE(ff, std::string::npos);
  EXPECT_NE(r45.substr(0, ff).find("ITEM 040"), std::string::npos);
  EXPECT_EQ(r45.substr(0, ff).find("ITEM 041"), std::string::npos);
  EXPECT_NE(r45.substr(0, ff).find("(continued)"), std::string::npos);
  EXPECT_EQ(r45.substr(ff).find("A REPORT OF THE TESTS"), std::string::npos);
  // The page number is right-aligned in four characters, hence three blanks of padding after the
  // one in the format.
  EXPECT_NE(r45.substr(ff).find("PAGE    2"), std::string::npos);
  // The separator comes before body lines 6 and 11.
  size_t s1 = two.find(". . ."), l6 = two.find("ITEM 006"), l5 = two.find("ITEM 005");
  EXPECT_TRUE(l5 < s1 && s1 < l6);
  // The search goes on from item 6, past the first separator, so what it finds is the second.
  EXPECT_NE(two.find(". . .", l6), std::string::npos);
  EXPECT_LT(two.find(". . .", l6), two.find("ITEM 011"));
}

TEST_F(Rpage, ThresholdShowsOnlyWithItsSelector) {
  rpage_set_destination(RPAGE_SCREEN);
  rpage_set_threshold(1, 75);
  rpage_begin(kHeaderThreshold, kHeadings, kPageEnd, kNoItems, &kDesc, 0);
  rpage_end();
  std::string with = items(output_list);
  EXPECT_NE(with.find("THRESHOLD PERCENTAGE: 75%\n\n  DESCRIPTION\n"), std::string::npos) << with;
  vlist_clear(output_list);
  rpage_set_threshold(0, 75);
  rpage_begin(kHeaderThreshold, kHeadings, kPageEnd, kNoItems, &kDesc, 0);
  rpage_end();
  // Selector 0: the entry counts as a description line, printed as it is.
  EXPECT_NE(items(output_list).find("THRESHOLD PERCENTAGE: %d%%\n"), std::string::npos);
}

TEST_F(Rpage, ScreenLinesAreCutAt91AndKeptAcrossCalls) {
  rpage_set_destination(RPAGE_SCREEN);
  std::string hundred(100, 'x');
  // Marks the 91st character: the first item has to end with it, and the nine characters after it
  // make the next item.
  hundred[90] = 'L';
  rpage_output(hundred.c_str());
  rpage_output("\n");
  // Text without a newline waits in the writer, so these two calls make one item, abcd.
  rpage_output("ab");
  rpage_output("cd\n");
  ASSERT_EQ(vlist_count(output_list), 3);
  EXPECT_EQ(std::string(vlist_item(output_list, 0)), std::string(90, 'x') + "L");
  EXPECT_EQ(std::string(vlist_item(output_list, 1)), std::string(9, 'x'));
  EXPECT_EQ(std::string(vlist_item(output_list, 2)), "abcd");
  // The screen has no pages: 45 lines, no break, the end "\n\n\n".
  vlist_clear(output_list);
  report(45);
  std::string all = items(output_list);
  // Equal first and last positions mean that the page end shows at most once, though 45 items
  // would need two printed pages.
  EXPECT_EQ(all.find("(continued)"), all.rfind("(continued)"));
  EXPECT_EQ(all.find('\f'), std::string::npos);
  EXPECT_EQ(all.substr(all.size() - 3), "\n\n\n");
}

TEST_F(Rpage, AFullScreenListEndsWithALineSayingSo) {
  rpage_set_destination(RPAGE_SCREEN);
  // Leaves two places: one for a last line and one for the notice.
  for (int i = 0; i < VLIST_MAXITEMS - 2; i++) vlist_append(output_list, "x");
  rpage_output("last shown\nnot shown\nnor this\n");
  ASSERT_EQ(vlist_count(output_list), VLIST_MAXITEMS);
  EXPECT_STREQ(vlist_item(output_list, VLIST_MAXITEMS - 2), "last shown");
  EXPECT_STREQ(vlist_item(output_list, VLIST_MAXITEMS - 1),
               "** The screen list is full: the rest of this output is not shown **");
}

TEST_F(Rpage, EntityListCollectsTheKeys) {
  // Static because the lambda becomes a plain function pointer and so cannot capture a local
  // variable.
  static std::string stored;
  rpage_set_els_store([](const char *name, const char *desc, VLIST *keys) {
    stored = std::string(name) + "|" + desc + "|" + items(keys);
    return 1;
  });
  rpage_set_destination(RPAGE_ELS);
  // A key from before the report; it must not turn up among the stored ones.
  vlist_append(entity_list, "OLD");
  rpage_begin(kHeader, kHeadings, kPageEnd, kNoItems, &kDesc, 0);
  EXPECT_EQ(scrtest_line(24), "Producing Entity List: Test Items");
  // An empty key adds nothing, and of two keys the first goes in first, so these three lines give
  // four entries.
  rpage_line("text", "", "RECSECOND");
  rpage_line("text", "RECFIRST", "");
  rpage_line("text", "RECA", "RECB");
  rpage_end();
  EXPECT_EQ(stored, "TEST ITEMS|Items of the tests|RECSECOND\nRECFIRST\nRECA\nRECB\n");
  EXPECT_EQ(items(output_list), "");
  EXPECT_EQ(scrtest_line(24), "");
  rpage_set_els_store(nullptr);
}

TEST_F(Rpage, ProgressLineOnlyOutsideBatch) {
  rpage_set_destination(RPAGE_SCREEN);
  rpage_show_generating("EMPTY RECORDS");
  rpage_output("one\n");
  rpage_output("two\n");
  // The counter shows its value before each line's count, on the cleared
  // row's background.
  EXPECT_EQ(scrtest_line(24), "Generating output: \xB0" "EMPTY RECORDS\xB0\xB0\xB0\xB0\xB0" "1");
  // 19 characters of prompt, one of background, 13 of title and five more of background put the
  // counter in column 39, counted from 1.
  EXPECT_EQ(scrtest_char(24, 39), '1');
  rpage_show_generating("");
  EXPECT_EQ(scrtest_line(24), "");
  ana_batch = 1;
  rpage_show_generating("EMPTY RECORDS");
  rpage_output("three\n");
  EXPECT_EQ(scrtest_line(24), "");
  ana_batch = 0;
}

}  // namespace
