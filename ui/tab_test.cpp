/*
 * Exercises the Table of Codes look-up against a dictionary reader made of globals. The fixture
 * builds one table, COLOURS, and installs fake_reader; each look-up then passes through that
 * reader, which notes what it was asked for and answers with the table or with a forced status.
 * The tests compare status, meaning and message line, so the message is cleared wherever an
 * earlier one could still be showing.
 */
#include "ui/tab.h"

#include "ui/msg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The text blank-padded to n characters.
std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

// A null message pointer counts as an empty line, so tests can compare with "" when nothing is
// shown.
std::string shown() { return msg_current ? std::string(msg_current) : std::string(); }

// A Table of Codes record as the dictionary hands it over.
std::vector<unsigned char> tab_record(const std::vector<std::pair<std::string, std::string>> &rows) {
  std::vector<unsigned char> rec(TAB_RECLEN, 0);
  std::memcpy(rec.data(), "TABCOLOURS", 10);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    unsigned char *e = rec.data() + TAB_ENTRY_AT + i * TAB_ENTRY_LEN;
    // Blanks cover code and meaning, 8 + 39 = 47 bytes, and the unused last byte stays zero. Short
    // texts are therefore blank-padded, which is why the expected meanings are padded to 39.
    std::memset(e, ' ', TAB_ENTRY_LEN - 1);
    std::memcpy(e, rows[i].first.data(), std::min<std::size_t>(rows[i].first.size(), 8));
    std::memcpy(e + 8, rows[i].second.data(), std::min<std::size_t>(rows[i].second.size(), 39));
  }
  return rec;
}

std::vector<unsigned char> colours;
std::string last_name;
std::size_t last_size = 0;
bool last_zeroed = false;
int reader_status = 1;

// Notes name, size and zero fill before it decides on a status, so the tests can inspect the
// request even when the read fails.
int fake_reader(const char *cname, int namelen, unsigned char *rec, int reclen) {
  std::string_view name(cname, static_cast<std::size_t>(namelen));
  std::span<unsigned char> record(rec, static_cast<std::size_t>(reclen));
  last_name = std::string(name);
  last_size = record.size();
  last_zeroed = std::all_of(record.begin(), record.end(), [](unsigned char c) { return c == 0; });
  if (reader_status != 1) return reader_status;
  // Matches by prefix like the real read: "COL" is compared with the first three letters of
  // COLOURS. A longer name is compared with the whole word and fails.
  if (std::string_view("COLOURS").substr(0, name.size()) != name) return 101;
  std::copy_n(colours.begin(), std::min(colours.size(), record.size()), record.begin());
  return 1;
}

class CodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RED stands before RE on purpose of the match: a look-up by prefix would return the rose for
    // "RE".
    colours = tab_record({{"RED", "Red as a rose"},
                          {" GRN", "an empty entry: first character blank"},
                          {"BLUE", std::string(39, 'b')},
                          {"", ""},
                          {"RE", "only RE"},
                          {"LONGCODE", "eight characters"}});
    // the 99th (last) entry
    unsigned char *e = colours.data() + TAB_ENTRY_AT + 99 * TAB_ENTRY_LEN;
    // The entry starts at 248 + 99 * 48 = 5000 and ends with the record at 5048. Its meaning is
    // followed by zeros instead of blanks, so the copy must stop after 14 characters.
    std::memcpy(e, "LAST    the last entry", 22);
    reader_status = 1;
    codes_set_reader(fake_reader);
    msg_show(nullptr);
  }
  // The reader is a global of the look-up, so it is taken out again after each test.
  void TearDown() override { codes_set_reader(nullptr); }
};

TEST_F(CodesTest, FoundByExactCode) {
  struct Case { const char *value; int want; std::string meaning; };
  const Case cases[] = {
      {"RED", 1, pad("Red as a rose", 39)},
      {"RE", 1, pad("only RE", 39)},
      {"BLUE", 1, std::string(39, 'b')},          // cut to 39, NUL-ended
      {"LONGCODE", 1, pad("eight characters", 39)},
      {"LAST", 1, "the last entry"},                // stops at a NUL
      {"R", -2, ""},                              // no prefix match
      {"RED ", -2, ""},                           // the value must equal the code
      {"red", -2, ""},
      {"GRN", -2, ""},                            // empty entries are passed over
      {"", -2, ""},
  };
  for (const Case &c : cases) {
    std::array<char, TAB_MEANING_BUF> meaning;
    // The filler shows that a failed look-up empties the meaning itself, and that a full
    // 39-character one gets its NUL.
    meaning.fill('#');
    EXPECT_EQ(codes_lookup(c.value, "COLOURS", meaning), c.want) << c.value;
    EXPECT_EQ(std::string(meaning.data()), c.meaning) << c.value;
    // A value missing from an existing table is reported by status alone, with no message.
    EXPECT_EQ(shown(), "") << c.value;
  }
}

TEST_F(CodesTest, ReadsIntoABufferOfItsOwn) {
  std::array<char, TAB_MEANING_BUF> meaning{};
  ASSERT_EQ(codes_lookup("RED", "COLOURS   ", meaning), 1);
  EXPECT_EQ(last_name, "COLOURS");                // trailing blanks are not part of the name
  EXPECT_EQ(last_size, static_cast<std::size_t>(TAB_RECLEN));
  EXPECT_TRUE(last_zeroed);
  // The name is read by prefix (the dictionary's read): COL finds COLOURS.
  EXPECT_EQ(codes_lookup("RED", "COL", meaning), 1);
}

TEST_F(CodesTest, MissingTableAndReadErrors) {
  std::array<char, TAB_MEANING_BUF> meaning{};
  EXPECT_EQ(codes_lookup("RED", "SIZES", meaning), 101);
  EXPECT_EQ(shown(), "Table of Codes not found    SIZES");
  msg_show(nullptr);
  EXPECT_EQ(codes_lookup("RED", "   ", meaning), 101);   // no name: no table
  // The name noted by the previous call is still there, which proves that the reader was not
  // called for a blank name.
  EXPECT_EQ(last_name, "SIZES") << "an empty name is not read";
  // The reader's 102 must reach the caller as 101, like a plain miss.
  reader_status = 102;                                  // end of the type
  EXPECT_EQ(codes_lookup("RED", "COLOURS", meaning), 101);
  reader_status = 5;                                    // a keyed-file error
  msg_show(nullptr);
  EXPECT_EQ(codes_lookup("RED", "COLOURS", meaning), 5);
  EXPECT_EQ(shown(), "");
  // The forced status is still 5, so the 101 below can come only from the missing reader.
  codes_set_reader(nullptr);                            // no dictionary open
  EXPECT_EQ(codes_lookup("RED", "COLOURS", meaning), 101);
  // The name is cut to 32 characters.
  codes_set_reader(fake_reader);
  reader_status = 1;
  // No table has this name; what counts is the name that reached the reader.
  codes_lookup("RED", std::string(40, 'N'), meaning);
  EXPECT_EQ(last_name, std::string(32, 'N'));
}

}  // namespace
