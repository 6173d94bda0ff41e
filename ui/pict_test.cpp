/*
 * Runs the picture functions over tables of pictures and entries and compares verdicts, parsed
 * fields and refusal texts. A verdict is 1 or -2; the text of a refusal is read by shown() from
 * msg_current, the state these tests share with the code under test. Loops that look for a
 * refusal's text clear the message line before each call, so that one row's message cannot pass
 * for the next one's. Most checks print the row's picture on failure, because all rows of a table
 * fail at the same source line.
 */
#include "ui/pict.h"

#include "platform/sys.h"
#include "ui/msg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The message line's text after a call ("" when nothing is up).
std::string shown() { return msg_current ? std::string(msg_current) : std::string(); }

class PictTest : public ::testing::Test {
 protected:
  // Starts each test with an empty message line, so whatever shown() returns later was put up by
  // the test's own calls.
  void SetUp() override {
    msg_show(nullptr);
    pt_set(PTIME{1991, 6, 15, 12, 0, 0, 0});
  }
  // Pairs with the pt_set in SetUp; the framework runs it even when an ASSERT has ended the test
  // early.
  void TearDown() override { pt_real(); }
};

TEST_F(PictTest, ParseAccepted) {
  struct Case {
    const char *pic;
    // A std::string, not a pointer, because the X(80) row builds its 80 characters at run time.
    std::string expanded;
    // Only some of these count in a row: length when allx is 1, the other three when it is 0.
    int allx, length, decpos, decdigits, sign;
  };
  const Case cases[] = {
      {"9(5)", "99999", 0, 0, 127, 0, 0},
      {"X(3)X(2)", "XXXXX", 1, 5, 127, 0, 0},
      {"x(3) x", "XXXX", 1, 4, 127, 0, 0},          // upper-cased, blanks dropped
      {"X(80)", std::string(80, 'X'), 1, 80, 127, 0, 0},
      {"S9(3)", "S999", 0, 0, 127, 0, 1},
      {"999.99", "999.99", 0, 0, 4, 2, 0},
      {"9(3)V99", "99999", 0, 0, 3, 2, 0},         // V taken out, its index kept
      {"ZZZ9", "ZZZ9", 0, 0, 127, 0, 0},
      {"$$,$$9.99", "$$,$$9.99", 0, 0, 7, 2, 0},
      {"+++", "+++", 0, 0, 127, 0, 0},              // more than one + holds a digit
      {"**9.9-", "**9.9-", 0, 0, 4, 2, 0},
      {"A(2)B(2)9(3)", "AABB999", 0, 0, 127, 0, 0},
  };
  for (const Case &c : cases) {
    FORMATPIC fp;
    // A refusal ends the whole test here, since a refused parse has no stored expansion to
    // compare; the message in the output tells why.
    ASSERT_EQ(pic_parse(c.pic, fp), 1) << c.pic << ": " << shown();
    EXPECT_EQ(std::string(fp.expanded.data()), c.expanded) << c.pic;
    EXPECT_EQ(fp.allx, c.allx) << c.pic;
    // pic_parse returns for an all-X picture before it works out decimal position and sign, so the
    // two kinds are compared on different fields.
    if (c.allx) {
      EXPECT_EQ(fp.length, c.length) << c.pic;
    } else {
      EXPECT_EQ(fp.decpos, c.decpos) << c.pic;
      EXPECT_EQ(fp.decdigits, c.decdigits) << c.pic;
      EXPECT_EQ(fp.sign, c.sign) << c.pic;
    }
    // The line is not cleared between rows, so this also shows that no earlier row left a message.
    EXPECT_EQ(shown(), "") << c.pic;
  }
}

// The last group of rows pins the order of the steps in pic_parse. 9(0 has both a count of 0 and
// no closing bracket, and the count must be named; moving a check changes the text such a row
// gets.
TEST_F(PictTest, ParseRefusedWithItsMessage) {
  struct Case { const char *pic, *message; };
  const Case cases[] = {
      {"99Q", "FORMAT error: A character in format is invalid"},
      {"9P", "FORMAT error: A character in format is invalid"},
      {"$,.", "FORMAT error: FORMAT too short"},
      {"+", "FORMAT error: FORMAT too short"},
      {"+9-", "FORMAT error: Mutually exclusive characters found"},
      {"ZZ*9", "FORMAT error: Mutually exclusive characters found"},
      {"9.9V9", "FORMAT error: Mutually exclusive characters found"},
      {"9S9", "FORMAT error: S must be first character"},
      {"(3)9", "FORMAT error: () entered with no char to be repeated"},
      {"9V(2)9", "FORMAT error: Cannot repeat S,.,V,+,-,B"},
      {"9(0)", "FORMAT error: Cannot repeat character based on number in ()"},
      {"9(133)", "FORMAT error: Cannot repeat character based on number in ()"},
      {"9()", "FORMAT error: Cannot repeat character based on number in ()"},
      {"X(81)", "FORMAT error: Expanded format is more than 80 characters - not allowed"},
      {"X(40)X(41)", "FORMAT error: Expanded format is more than 80 characters - not allowed"},
      {"X(80)9", "FORMAT error: Expanded format is more than 80 characters - not allowed"},
      {"9(5", "FORMAT error: Need closing ) on format repetition"},
      {"9.9.9", "FORMAT error: Cannot enter S,V,+,- or . multiple times"},
      {"9V9V9", "FORMAT error: Cannot enter S,V,+,- or . multiple times"},
      {"959", "FORMAT error: Mix of alpha and numeric characters without use of ()"},
      {"S9(3)+", "FORMAT error: Can only use one of these:  S,+,-"},
      // with several faults, the first check in order speaks
      {"Q+-", "FORMAT error: A character in format is invalid"},
      {"+-", "FORMAT error: FORMAT too short"},
      {"9S9+-", "FORMAT error: Mutually exclusive characters found"},
      {"99.9.9S", "FORMAT error: S must be first character"},
      {"9(0", "FORMAT error: Cannot repeat character based on number in ()"},
      {"X(90", "FORMAT error: Expanded format is more than 80 characters - not allowed"},
      {"9.9.959", "FORMAT error: Cannot enter S,V,+,- or . multiple times"},
      {"S959+", "FORMAT error: Mix of alpha and numeric characters without use of ()"},
  };
  for (const Case &c : cases) {
    // Without this, a refusal that showed nothing could be matched by the text of the row before.
    msg_show(nullptr);
    FORMATPIC fp;
    EXPECT_EQ(pic_parse(c.pic, fp), -2) << c.pic;
    EXPECT_EQ(shown(), c.message) << c.pic;
  }
}

TEST_F(PictTest, ParseReadsAtMostThirtyCharacters) {
  // The 31st character (an invalid Q) is never looked at.
  std::string pic(31, 'X');
  pic[30] = 'Q';
  FORMATPIC fp;
  EXPECT_EQ(pic_parse(pic, fp), 1);
  // 30, not 31: the cut is made before anything is checked or expanded.
  EXPECT_EQ(fp.length, 30);
  // Compared as a C string, so the stored text must also have its NUL right after the 30th
  // character.
  EXPECT_STREQ(fp.text.data(), std::string(30, 'X').c_str());
}

// All rows use type 'C', which takes the FORMAT path like every type but 'D'. For 999.99 and "12."
// the part from the period on is 1 character against 3, there are no decimals to check, and 12 is
// then matched against 999.
TEST_F(PictTest, MatchTable) {
  struct Case { const char *pic, *entry; int want; };
  const Case cases[] = {
      {"", "anything at all", 1},                // blank picture
      {"   ", "x", 1},
      {"9(5)", "12345", 1},
      {"9(5)", "123", 1},                        // single class: positions may stay
      {"9(5)", "123456", -2},
      {"9(5)", "12a45", -2},
      {"S9(3)", "-123", 1},
      {"S9(3)", "+123", 1},
      {"S9(3)", "123", 1},
      {"S9(3)", "--12", -2},
      {"999.99", "12.5", 1},
      {"999.99", "12", 1},
      {"999.99", "12.", 1},
      {"999.99", "1.234", -2},                   // too many decimals
      {"999.99", "1234", -2},
      {"999.99", "12.a", -2},
      {"ZZZ9", "123", -2},                       // Z is dropped: one digit position
      {"ZZZ9", "7", 1},
      {"AAA", "AB", 1},
      {"AAA", "A B", 1},                         // A takes a blank
      {"AAA", "A1", -2},
      {"X(3)9", "ABC1", 1},
      {"X(3)9", "ABCD", -2},                     // last position needs a digit
      {"X(3)9", "AB1", -2},                      // a position left, classes mixed
      {"X(5)", "ABCDE", 1},
      {"X(5)", "ABCDEF", -2},
      {"9,999", "1,234", 1},
      {"9,999", "1234", 1},                      // "," passed over when not typed
      {"9B999", "1 234", 1},
      {"9B999", "1234", 1},
      {"$$$9.99", "2.34", 1},
      {"$$$9.99", "12.34", -2},                  // $ is dropped too
      {"99Q", "12", -2},                         // bad picture: error shown, no match
  };
  for (const Case &c : cases) {
    msg_show(nullptr);
    EXPECT_EQ(pic_match(c.entry, c.pic, 'C'), c.want) << c.pic << " / " << c.entry;
  }
  // The table compares verdicts only, so the bad picture is run once more to see that its error
  // reaches the message line.
  msg_show(nullptr);
  EXPECT_EQ(pic_match("12", "99Q", 'C'), -2);
  EXPECT_EQ(shown(), "FORMAT error: A character in format is invalid");
}

// A date field's entry fits any input picture: its date is checked by the
// date picture (the field check, ui/fcheck.cpp).
TEST_F(PictTest, DateEntriesFitEveryInputPicture) {
  struct Case { const char *pic, *entry; };
  const Case cases[] = {
      {"99/99/99", "01/05/88"}, {"99/99/99", "02/31/88"}, {"MM/DD/YY", "01/40/88"},
      {"X(3)", "31.12.2027"},   {"", "02/31/88"},
  };
  // Type 'D' returns before the picture is parsed. MM/DD/YY is no FORMAT picture, 31.12.2027 is
  // longer than X(3) and 02/31/88 is no real date, yet each gives 1.
  for (const Case &c : cases) EXPECT_EQ(pic_match(c.entry, c.pic, 'D'), 1) << c.pic << " / " << c.entry;
}

// A null message marks a picture that must pass, and the wanted verdict and the empty line follow
// from it. The row of blanks is refused because the call goes straight to pic_check_date, without
// the blank test of pic_check.
TEST_F(PictTest, DatePictureCheck) {
  struct Case { const char *pic, *message; };
  const Case cases[] = {
      {"MM/DD/YYYY", nullptr},
      {"DD.MM.YY", nullptr},
      {"mm-dd-yy", nullptr},
      {"MM DD YYYY  ", nullptr},
      {"MMYY", nullptr},
      {"    ", "Blank picture string is not valid"},
      {"YYMMDD", "First character in picture specification must be \"M\" or \"D\""},
      {"MM//DD", "\"/\", \".\", \"-\", or \" \" characters must be followed by \"M\", \"D\", or \"Y\""},
      {"MM/DD/", "\"/\", \".\", \"-\", or \" \" characters must be followed by \"M\", \"D\", or \"Y\""},
      {"MM,DD", "Invalid date picture character"},
      {"MM/DDQ", "Invalid date picture character"},
      {"MM/D/YY", "Day must be specified by \"DD\", not \"D\""},
      {"DDMMDD", "Day cannot appear more than once in a picture specification"},
      {"M/DD", "Month must be specified by \"MM\", not \"M\""},
      {"MMDDMM", "Month cannot appear more than once in a picture specification"},
      {"MMDDY", "Year must be specified by \"YY\" or \"YYYY\""},
      {"MMDDYYY", "Year must be specified by \"YY\" or \"YYYY\""},
      {"MMYYDDYY", "Year cannot appear more than once in a picture specification"},
  };
  for (const Case &c : cases) {
    msg_show(nullptr);
    // A copy that can be written to: the check upper-cases in place, and c.pic points to a string
    // literal.
    std::string pic = c.pic;
    int want = c.message ? -2 : 1;
    EXPECT_EQ(pic_check_date(std::span<char>(pic.data(), pic.size())), want) << c.pic;
    EXPECT_EQ(shown(), c.message ? c.message : "") << c.pic;
  }
  std::string lower = "dd/mm/yy  ";
  pic_check_date(std::span<char>(lower.data(), lower.size()));
  // The two blanks at the end must still be there: trimming limits what is checked and does not
  // shorten the caller's text.
  EXPECT_EQ(lower, "DD/MM/YY  ");   // upper-cased in place
}

TEST_F(PictTest, CheckChoosesByType) {
  EXPECT_EQ(pic_check("", 'C'), 1);
  // DEL and control characters count as blank, so this passes although it is no date picture.
  EXPECT_EQ(pic_check(std::string_view("\x7f\x01  ", 4), 'D'), 1);   // blank
  EXPECT_EQ(pic_check("MM/DD/YY", 'D'), 1);
  // The same text as in the line above; only the type differs, and "/" is not among the characters
  // of a FORMAT picture.
  EXPECT_EQ(pic_check("MM/DD/YY", 'C'), -2);     // not a FORMAT picture
  EXPECT_EQ(shown(), "FORMAT error: A character in format is invalid");
  EXPECT_EQ(pic_check("9(3)", 'D'), -2);
  // The line was not cleared since the last refusal, but the two texts differ, so this one must
  // come from the date check.
  EXPECT_EQ(shown(), "First character in picture specification must be \"M\" or \"D\"");
  // Type 'B' is neither 'C' nor 'D' and is parsed as a FORMAT picture as well.
  EXPECT_EQ(pic_check("S9(3)V99", 'B'), 1);
}

}  // namespace
