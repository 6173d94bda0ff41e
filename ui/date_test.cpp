#include "ui/date.h"

#include "platform/sys.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

std::string fmt(DATE16 d, std::string_view pic) {
  std::array<char, 32> out;
  out.fill('#');
  EXPECT_EQ(date_format(out, d, pic), 1);
  return std::string(out.data());
}

DATE16 parse(std::string_view text, std::string_view pic) {
  DATE16 d = 0xFFFF;
  EXPECT_EQ(date_parse(d, text, pic), 1);
  return d;
}

// Dates typed without a year take the clock's year: fix it for the tests.
class DateTest : public ::testing::Test {
 protected:
  void SetUp() override { pt_set(PTIME{1991, 6, 15, 12, 0, 0, 0}); }
  void TearDown() override { pt_real(); }
};

TEST(DatePack, LayoutAndOrder) {
  // (year - 1900) << 9 | month << 5 | day
  EXPECT_EQ(date_pack(1988, 1, 5), (88 << 9) | (1 << 5) | 5);
  EXPECT_EQ(date_pack(1900, 1, 1), 33);
  EXPECT_EQ(date_pack(2027, 12, 31), 65439);
  EXPECT_EQ(date_year(date_pack(2027, 12, 31)), 2027);
  EXPECT_EQ(date_month(date_pack(2027, 12, 31)), 12);
  EXPECT_EQ(date_day(date_pack(2027, 12, 31)), 31);
  // Chronological order is unsigned numeric order, across the 2000 edge.
  EXPECT_LT(date_pack(1999, 12, 31), date_pack(2000, 1, 1));
  EXPECT_LT(date_pack(2000, 1, 31), date_pack(2000, 2, 1));
}

TEST(DateFormat, Table) {
  struct Case { DATE16 d; const char *pic; const char *want; };
  const Case cases[] = {
      {0, "MM/DD/YY", "00/00/00"},
      {0, "DD.MM.YYYY", "00.00.0000"},
      {date_pack(1988, 1, 5), "MM/DD/YY", "01/05/88"},
      {date_pack(1988, 1, 5), "DD.MM.YYYY", "05.01.1988"},
      {date_pack(2003, 11, 30), "DD-MM-YY", "30-11-03"},
      {date_pack(2027, 12, 31), "YYYY MM DD", "2027 12 31"},
      {date_pack(1900, 1, 1), "MMDDYYYY", "01011900"},
      // any other picture character becomes a blank
      {date_pack(1988, 1, 5), "MM*DD", "01 05"},
  };
  for (const Case &c : cases) EXPECT_EQ(fmt(c.d, c.pic), c.want) << c.pic;
}

TEST(DateFormat, WritesNoMoreThanTheBufferHolds) {
  std::array<char, 5> small;
  small.fill('#');
  date_format(small, date_pack(1988, 1, 5), "MM/DD/YYYY");
  EXPECT_EQ(std::string(small.data()), "01/0");
  // A picture that ends inside a field writes only up to its own length.
  EXPECT_EQ(fmt(date_pack(1988, 1, 5), "MM/D"), "01/0");
}

TEST_F(DateTest, ParseTable) {
  struct Case { const char *text; const char *pic; int y, m, d; };
  const Case cases[] = {
      {"1/5/88", "MM/DD/YY", 1988, 1, 5},
      {"13/40/99", "MM/DD/YY", 1999, 12, 31},    // pulled into range
      {"01/05/1988", "MM/DD/YYYY", 1988, 1, 5},
      {"05.01.1988", "DD.MM.YYYY", 1988, 1, 5},
      {"050188", "DDMMYY", 1988, 1, 5},
      {"01-05-88", "MM/DD/YY", 1988, 1, 5},      // any separator is passed over
      // the two-digit year window: 00-27 are 20yy, the rest 19yy
      {"01/01/00", "MM/DD/YY", 2000, 1, 1},
      {"12/31/27", "MM/DD/YY", 2027, 12, 31},
      {"01/01/28", "MM/DD/YY", 1928, 1, 1},
      {"12/31/99", "MM/DD/YY", 1999, 12, 31},
      // four-digit years outside the packed range are pulled in
      {"01/01/1850", "MM/DD/YYYY", 1900, 1, 1},
      {"01/01/2040", "MM/DD/YYYY", 2027, 1, 1},
      // a month or day without a year takes the current year
      {"3/4", "MM/DD/YY", 1991, 3, 4},
      // a missing month or day becomes 1 when the other was typed
      {"00/05/88", "MM/DD/YY", 1988, 1, 5},
      {"3/0/88", "MM/DD/YY", 1988, 3, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(parse(c.text, c.pic), date_pack(c.y, c.m, c.d)) << c.text << " by " << c.pic;
}

TEST_F(DateTest, EmptyAndZeroDatesParseAsNoDate) {
  EXPECT_EQ(parse("", "MM/DD/YY"), 0);
  EXPECT_EQ(parse("        ", "MM/DD/YY"), 0);
  // The zero date as it is shown reads back as no date: a date field left
  // untouched keeps its 0.
  EXPECT_EQ(parse("00/00/00", "MM/DD/YY"), 0);
  EXPECT_EQ(parse("00.00.0000", "DD.MM.YYYY"), 0);
}

TEST_F(DateTest, EdgesRoundTrip) {
  struct Case { int y, m, d; const char *pic; };
  const Case cases[] = {
      {1900, 1, 1, "MM/DD/YYYY"}, {1999, 12, 31, "MM/DD/YY"}, {1999, 12, 31, "DD.MM.YYYY"},
      {2000, 1, 1, "MM/DD/YY"},   {2000, 2, 29, "DD-MM-YYYY"}, {2027, 12, 31, "MM/DD/YY"},
      {2027, 12, 31, "YYYYMMDD"}, {1928, 6, 30, "DD/MM/YY"},
  };
  for (const Case &c : cases) {
    DATE16 d = date_pack(c.y, c.m, c.d);
    std::string shown = fmt(d, c.pic);
    EXPECT_EQ(parse(shown, c.pic), d) << shown;
    EXPECT_EQ(date_check(shown, c.pic), 1) << shown;
  }
  EXPECT_EQ(parse(fmt(0, "MM/DD/YY"), "MM/DD/YY"), 0);
}

TEST_F(DateTest, CheckTable) {
  struct Case { const char *text; const char *pic; int want; };
  const Case cases[] = {
      {"", "MM/DD/YY", 1},
      {"00/00/00", "MM/DD/YY", 1},              // the zero date: no date
      {"01/05/88", "MM/DD/YY", 1},
      {"1/5/88", "MM/DD/YY", 1},
      {"02/29/00", "MM/DD/YY", 1},              // 2000 is a leap year
      {"29.02.1996", "DD.MM.YYYY", 1},
      {"3/4", "MM/DD/YY", 1},                   // current year
      {"13/05/88", "MM/DD/YY", -2},             // month 13
      {"01/40/88", "MM/DD/YY", -2},             // day 40
      {"02/31/88", "MM/DD/YY", -2},             // 31 February
      {"02/29/1900", "MM/DD/YYYY", -2},         // 1900 is not a leap year
      {"04/31/88", "MM/DD/YY", -2},
      {"00/05/88", "MM/DD/YY", -2},             // no month
      {"05/00/88", "MM/DD/YY", -2},             // no day
      {"00/00/88", "MM/DD/YY", -2},
      {"01/05/2028", "MM/DD/YYYY", -2},         // beyond the packed range
      {"01/05/1899", "MM/DD/YYYY", -2},
      {"01/05/988", "MM/DD/YYYY", -2},
      {"01/05/1988", "MM/DD/YY", -2},           // more than the picture reads
      {"AB/CD/EF", "MM/DD/YY", -2},
      {"01/05/88x", "MM/DD/YY", -2},
      {"12/1988", "MM/YYYY", 1},                // a picture without a day
  };
  for (const Case &c : cases)
    EXPECT_EQ(date_check(c.text, c.pic), c.want) << c.text << " by " << c.pic;
  // What follows the date the picture reads, passed over when asked.
  const Case rest[] = {
      {"1/5/8800", "MM/DD/YY", 1}, {"01/05/88x", "MM/DD/YY", 1}, {"02/31/8800", "MM/DD/YY", -2},
      {"1x/5/88", "MM/DD/YY", -2},
  };
  for (const Case &c : rest)
    EXPECT_EQ(date_check(c.text, c.pic, true), c.want) << c.text << " by " << c.pic;
}

}  // namespace
