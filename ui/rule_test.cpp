#include "ui/rule.h"

#include "platform/sys.h"
#include "ui/date.h"
#include "ui/msg.h"
#include "ui/pict.h"
#include "ui/scrtest.h"
#include "ui/tab.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <iterator>
#include <random>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a text piece by piece (string + avoids a false -Wrestrict of g++ 12).
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

std::string shown() { return msg_current ? std::string(msg_current) : std::string(); }

// One Table of Codes, "STATES", with the codes OPEN and SHUT.
int states_reader(const char *name, int namelen, unsigned char *record, int reclen) {
  if (std::string_view(name, static_cast<std::size_t>(namelen)) != "STATES") return 101;
  if (reclen < TAB_RECLEN) return 18;
  unsigned char *e = record + TAB_ENTRY_AT;
  std::memcpy(e, "OPEN    is open", 15);
  std::memcpy(e + TAB_ENTRY_LEN, "SHUT    is shut", 15);
  return 1;
}
int broken_reader(const char *, int, unsigned char *, int) { return 7; }

int known_type(const char *code) {
  return std::strcmp(code, "ELE") == 0 || std::strcmp(code, "REC") == 0 ? 1 : -2;
}
// Sees the 32-character name field (and, past it, the NUL).
int valid_name(const char *name) {
  std::string_view n(name, 32);
  return name[32] == '\0' && n[0] > ' ' && n.find('*') == std::string_view::npos ? 1 : -2;
}

class RuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    msg_show(nullptr);
    codes_set_reader(states_reader);
    rule_set_dict_checks(known_type, valid_name);
    pt_set(PTIME{1991, 6, 15, 12, 0, 0, 0});
  }
  void TearDown() override {
    codes_set_reader(nullptr);
    rule_set_dict_checks(nullptr, nullptr);
    pt_real();
  }
  // A rule evaluated for a value: the status it gives, and the error line
  // it leaves (null: not checked).
  struct EvalCase {
    const char *rule, *value, *pic;
    int want;
    const char *line;
  };
  void evaluate_all(const std::vector<EvalCase> &cases) {
    for (const EvalCase &c : cases) {
      msg_show(nullptr);
      EXPECT_EQ(rule_eval(c.value, c.rule, c.pic), c.want) << c.rule << " / " << c.value;
      if (c.line) {
        EXPECT_EQ(shown(), c.line) << c.rule << " / " << c.value;
      }
    }
  }
};

struct Token { int type; std::string text; };

std::vector<Token> tokens(std::string_view rule) {
  std::vector<Token> out;
  int pos = 0;
  for (int guard = 0; guard < 100; ++guard) {
    std::array<char, RULE_TOKBUF> tok;
    tok.fill('#');
    int t = rule_token(rule, pos, tok);
    out.push_back({t, std::string(tok.data())});
    if (t == RULE_TOK_END) break;
  }
  return out;
}

TEST_F(RuleTest, Tokens) {
  auto t = tokens(" values\t\"ab  \"\n-12 <= x-1(),!>5a - -5 \"open");
  const std::vector<Token> want = {
      {4, "VALUES"}, {2, "ab"}, {3, "-12"}, {4, "<"}, {4, "="}, {4, "X-1"},
      {4, "("},      {4, ")"},  {4, ","},   {4, "!"}, {4, ">"}, {4, "5A"},
      {4, "-"},      {3, "-5"}, {-2, "open"}, {5, ""},
  };
  ASSERT_EQ(t.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(t[i].type, want[i].type) << i;
    EXPECT_EQ(t[i].text, want[i].text) << i;
  }
  // A NUL ends the rule; an empty string is a string.
  EXPECT_EQ(tokens(std::string_view("1\0 2", 4)).size(), 2u);
  auto e = tokens("\"\"");
  EXPECT_EQ(e[0].type, RULE_TOK_STRING);
  EXPECT_EQ(e[0].text, "");
}

TEST_F(RuleTest, TokenBufferIsBounded) {
  std::string s = join({"\"", std::string(216, 'a'), "\""});
  EXPECT_EQ(tokens(s)[0].type, RULE_TOK_STRING);        // exactly fills the buffer
  s = join({"\"", std::string(217, 'a'), "\""});
  EXPECT_EQ(tokens(s)[0].type, RULE_TOK_TOOLONG);
  EXPECT_EQ(tokens(s)[0].text.size(), 216u);
  EXPECT_EQ(tokens(std::string(300, 'W'))[0].type, RULE_TOK_TOOLONG);
  EXPECT_EQ(rule_eval("A", join({"VALUE ", s}), ""), -2);
  EXPECT_EQ(shown().substr(0, 29), "Value in rule is too long    ");
  EXPECT_EQ(shown().size(), 80u);
  EXPECT_EQ(rule_parse("", join({"VALUES ", std::string(300, '9')}), "", 0), -2);
}

// Rules against values: 1 true, -2 false or in error (then with the line).
TEST_F(RuleTest, EvaluationTable) {
  evaluate_all({
      // value lists, THRU, comparisons
      {"VALUES 1 THRU 5, 9", "1", "", 1, ""},
      {"VALUES 1 THRU 5, 9", "5", "", 1, ""},
      {"VALUES 1 THRU 5, 9", "9", "", 1, ""},
      {"VALUES 1 THRU 5, 9", "6", "", -2, ""},
      {"VALUES 1 THRU 5, 9", "0", "", -2, ""},
      {"NOT VALUES 1 THRU 5", "6", "", 1, ""},
      {"NOT VALUES 1 THRU 5", "3", "", -2, ""},
      {"EXCLUDE 3", "3", "", -2, ""},
      {"values are 1, 2", "2", "", 1, ""},
      {"VALUE IS 7", "7", "", 1, ""},
      {"1,2,3", "3", "", 1, ""},
      {"< 10", "-3", "", 1, ""},
      {"< 10", "10", "", -2, ""},
      {"<= 10", "10", "", 1, ""},
      {"> -5", "-4", "", 1, ""},
      {">= 5", "4", "", -2, ""},
      {"= 5", "5", "", 1, ""},
      {"!= 0", "0", "", -2, ""},
      {"!= 0", "7", "", 1, ""},
      {"!= 0", "X", "", -2, ""},                     // not a number: its value is 0
      {"-3 THRU 3", "-1", "", 1, ""},
      // strings compare as patterns, case kept
      {"VALUE \"AB*\"", "AB", "", 1, ""},
      {"VALUE \"AB*\"", "ABC", "", 1, ""},
      {"VALUE \"AB*\"", "ABXYZ", "", 1, ""},
      {"VALUE \"AB*\"", "XAB", "", -2, ""},
      {"\"ab\"", "AB", "", -2, ""},
      {"\"B\" THRU \"D\"", "C", "", 1, ""},
      {"\"B\" THRU \"D\"", "DA", "", -2, ""},
      {"> \"M\"", "N", "", 1, ""},
      {"\"*A\"", "ABAB", "", -2, ""},                // the first fit is taken
      // the empty value
      {"VALUES 1 OPTIONAL", "", "", 1, ""},
      {"VALUES 1 OPT", "   ", "", 1, ""},
      {"\"*\"", "", "", 1, ""},
      {"VALUES 1, 2", "", "", -2, ""},
      {"NOT VALUES 1, 2", "", "", -2, ""},
      {"VALUES 1 OPTIONAL", "1", "", 1, ""},
      {"VALUES 1 OPTIONAL", "2", "", -2, ""},
      {"OPTIONAL 1", "", "", -2, "Value found after keyword is not meaningful    1"},
      // the empty rule and OPTIONAL alone
      {"", "anything", "", 1, ""},
      {"OPTIONAL", "x", "", 1, ""},
      // MEMBER answers true; VALID is checked, not evaluated
      {"MEMBER OF GROUP", "x", "", 1, ""},
      {"NOT MEMBER GROUP", "x", "", -2, ""},
      {"VALID IF (A = (B))", "x", "", 1, ""},
      {"NOT VALID (A)", "x", "", 1, ""},
      // errors: the line shows the message and the token where it was found
      {"5 THRU 5", "5", "", -2, "First THRU value is bigger than second    5"},
      {"9 THRU 2", "5", "", -2, "First THRU value is bigger than second    2"},
      {"1 THRU X", "1", "", -2, "Keyword found after THRU    X"},
      {"1 THRU \"A\"", "1", "", -2, "Values with THRU must both be strings or both be integers    A"},
      {"! 0", "1", "", -2, "Only keywords valid with <,>,= are VALUE and VALUES    0"},
      {"< X", "1", "", -2, "Keyword found after THRU    X"},
      {"VALUES FOO", "1", "", -2, "Only keywords valid with <,>,= are VALUE and VALUES    FOO"},
      {"VALUES 1 2", "1", "", -2, "Value found after keyword is not meaningful    2"},
      {"VALUES 1,", "1", "", -2, "Only keywords valid with <,>,= are VALUE and VALUES    "},
      {"VALUE \"AB", "1", "", -2, "Quotation marks are not closed    AB"},
      {"NOT", "1", "", -2, "Keyword NOT should be followed by another keyword    "},
      {"NOT BANANA", "1", "", -2, "Keyword NOT should be followed by another keyword    BANANA"},
      {"BANANA", "1", "", -2, "Value found after keyword is not meaningful    BANANA"},
      {"FROM STATES", "OPEN", "", -2, "Keyword FROM needs quotation marks around Table name    STATES"},
      {"IS \"PIC\"", "x", "", -2, "Expected a keyword but found a literal    PIC"},
      {"IS 5", "x", "", -2, "Expected a keyword but found a literal    5"},
      {"MEMBER OF 5", "x", "", -2, "Expected a keyword but found a literal    5"},
      {"VALID IF A", "x", "", -2, "Left parenthesis is missing    A"},
      {"VALID (A (B)", "x", "", -2, "Not all ( or ) have a matching parenthesis    "},
      {"VALUES 1 OPTIONAL X", "1", "", -2, "Value found after keyword is not meaningful    X"},
      // date literals: strings in a field whose picture begins with D, M or Y,
      // written YYMMDD; the value is read by the field's picture
      {"> \"880101\"", "01/05/88", "MM/DD/YY", 1, ""},
      {"> \"880101\"", "12/31/87", "MM/DD/YY", -2, ""},
      {"\"880101\" THRU \"881231\"", "07.06.1988", "DD.MM.YYYY", 1, ""},
      {"\"880101\" THRU \"881231\"", "07.06.1989", "DD.MM.YYYY", -2, ""},
      {"\"991231\" THRU \"000101\"", "01/01/00", "MM/DD/YY", 1, ""},   // across 2000
      {"= \"270101\"", "01/01/2027", "MM/DD/YYYY      ", 1, ""},
      {"\"881231\" THRU \"880101\"", "x", "MM/DD/YY", -2, "First THRU value is bigger than second    880101"},
      {"\"880101\" THRU 5", "x", "MM/DD/YY", -2, "Values with THRU must both be strings or both be integers    5"},
      {"\"AB*\"", "ABC", "9(3)", 1, ""},             // a FORMAT picture: strings stay strings
  });
}

TEST_F(RuleTest, TablesOfCodes) {
  evaluate_all({
      {"FROM \"STATES\"", "OPEN", "", 1, ""},
      {"FROM OF \"STATES\"", "SHUT", "", 1, ""},
      {"FROM \"STATES\"", "AJAR", "", -2, ""},
      {"FROM \"STATES\" OPTIONAL", "", "", 1, ""},
      {"NOT FROM \"STATES\"", "OPEN", "", -2, ""},
      {"NOT FROM \"STATES\"", "AJAR", "", 1, ""},
      {"FROM \"DOORS\"", "OPEN", "", 101, "Table of Codes not found    DOORS"},
      // a missing table is an error with or without NOT
      {"NOT FROM \"DOORS\"", "OPEN", "", 101, "Table of Codes not found    DOORS"},
  });
  // The value is trimmed by rule_eval before the exact comparison.
  EXPECT_EQ(rule_eval("OPEN   ", "FROM \"STATES\"", ""), 1);
  EXPECT_EQ(rule_parse("OPEN   ", "FROM \"STATES\"", "", 1), -2);
  // A table name in a date field is a string all the same.
  EXPECT_EQ(rule_eval("OPEN", "FROM \"STATES\"", "MM/DD/YY"), 1);
  // Other statuses of the dictionary read come back as they are.
  codes_set_reader(broken_reader);
  EXPECT_EQ(rule_eval("OPEN", "FROM \"STATES\"", ""), 7);
  EXPECT_EQ(rule_eval("OPEN", "NOT FROM \"STATES\"", ""), 7);
  // Mode 0 never reads the table.
  EXPECT_EQ(rule_parse("", "FROM \"STATES\"", "", 0), RULE_KIND_FROM);
}

TEST_F(RuleTest, IsTests) {
  evaluate_all({
      {"IS PIC", "9(3)V99", "", 1, nullptr},
      {"IS A PIC", "mm/dd/yy", "", 1, nullptr},                   // a date picture by its first letter
      {"IS PIC", "DD.MM.YYYY", "", 1, nullptr},
      {"IS PIC", "9(0)", "", -2, nullptr},
      {"IS PIC", "MM/D", "", -2, nullptr},
      {"NOT IS PIC", "9(0)", "", 1, nullptr},
      {"IS EDITRULE", "VALUES 1 THRU 5, 9", "", 1, nullptr},
      {"IS EDITRULE", "5 THRU 5", "", -2, nullptr},
      {"IS EDITRULE", "OPTIONAL", "", 1, nullptr},
      {"IS VALRULE", "VALUES 1 THRU 5", "", 1, nullptr},
      {"IS VALRULE", "FROM \"STATES\"", "", -2, nullptr},
      {"IS TYPE", "ELE", "", 1, nullptr},
      {"IS TYPE", "XYZ", "", -2, nullptr},
      {"NOT IS TYPE", "XYZ", "", 1, nullptr},
      {"IS NAME", "CUSTOMER NUMBER", "", 1, nullptr},
      {"IS NAME", "CUST*", "", -2, nullptr},
      {"IS NAME", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "", -2, nullptr},   // longer than 32
      {"IS ANYTHING", "x", "", 1, nullptr},
      {"NOT IS ANYTHING", "x", "", -2, nullptr},
  });
  // Without a dictionary, TYPE and NAME know nothing.
  rule_set_dict_checks(nullptr, nullptr);
  EXPECT_EQ(rule_eval("ELE", "IS TYPE", ""), -2);
  EXPECT_EQ(rule_eval("CUSTOMER", "IS NAME", ""), -2);
}

TEST_F(RuleTest, EditruleReentersTheParser) {
  // The inner check runs while the outer rule still has tokens to read.
  EXPECT_EQ(rule_eval("VALUES 1 THRU 5", "IS EDITRULE OPTIONAL", ""), 1);
  EXPECT_EQ(rule_eval("", "IS EDITRULE OPTIONAL", ""), 1);
  msg_show(nullptr);
  EXPECT_EQ(rule_eval("VALUES 1 THRU 5", "IS EDITRULE BANANA", ""), -2);
  EXPECT_EQ(shown(), "Value found after keyword is not meaningful    BANANA");
  // A rule held in a field is checked with its own errors on the line.
  msg_show(nullptr);
  EXPECT_EQ(rule_eval("\"open", "IS EDITRULE", ""), -2);
  EXPECT_EQ(shown(), "Quotation marks are not closed    open");
}

TEST_F(RuleTest, KindsOfTheSyntaxCheck) {
  struct Case { const char *rule; int kind; };
  const Case cases[] = {
      {"", RULE_KIND_EMPTY},
      {"   ", RULE_KIND_EMPTY},
      {"OPTIONAL", RULE_KIND_OPTIONAL},
      {"VALUES 1", RULE_KIND_VALUES},
      {"VALUES 1 OPTIONAL", RULE_KIND_VALUES},
      {"NOT < 5", RULE_KIND_VALUES},
      {"FROM \"T\"", RULE_KIND_FROM},
      {"NOT FROM \"T\" OPT", RULE_KIND_FROM},
      {"IS PIC", RULE_KIND_IS},
      {"MEMBER OF X", RULE_KIND_MEMBER},
      {"VALID IF (A = B)", RULE_KIND_VALID},
      {"VALUES 1 THRU", -2},
      {"NOT", -2},
  };
  for (const Case &c : cases) EXPECT_EQ(rule_parse("", c.rule, "", 0), c.kind) << c.rule;
  EXPECT_EQ(rule_is_valid("VALUES 1 THRU 5", ""), 1);
  EXPECT_EQ(rule_is_valid("OPTIONAL", ""), 1);
  EXPECT_EQ(rule_is_valid("1 THRU", ""), -2);
  EXPECT_EQ(rule_is_value_list("< 5", ""), 1);
  EXPECT_EQ(rule_is_value_list("IS PIC", ""), -2);
  EXPECT_EQ(rule_is_value_list("", ""), -2);
}

TEST_F(RuleTest, Compare) {
  struct Case { const char *value, *literal; int type, mask, want; const char *pic; };
  const Case cases[] = {
      {"5", "10", RULE_TOK_INTEGER, 7, RULE_LT, ""},
      {"10", "10", RULE_TOK_INTEGER, 7, RULE_EQ, ""},
      {"-3", "-10", RULE_TOK_INTEGER, 7, RULE_GT, ""},
      {"10", "10", RULE_TOK_INTEGER, RULE_LT | RULE_GT, 0, ""},
      {"99999999999999999999", "1", RULE_TOK_INTEGER, 7, RULE_GT, ""},   // no overflow
      {"ABC", "AB*", RULE_TOK_STRING, 7, RULE_EQ, ""},
      {"AA", "AB", RULE_TOK_STRING, 7, RULE_LT, ""},
      {"AC", "AB", RULE_TOK_STRING, 7, RULE_GT, ""},
      {"01/05/88", "880105", RULE_TOK_DATE, 7, RULE_EQ, "MM/DD/YY"},
      {"12/31/99", "000101", RULE_TOK_DATE, 7, RULE_LT, "MM/DD/YY"},
      {"05.01.1988", "880104", RULE_TOK_DATE, 7, RULE_GT, "DD.MM.YYYY"},
      {"5", "5", RULE_TOK_WORD, 7, 0, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(rule_compare(c.value, c.literal, c.type, c.mask, c.pic), c.want)
        << c.value << " ? " << c.literal;
}

TEST_F(RuleTest, ErrorLine) {
  rule_error("Keyword found after THRU", "ABC");
  EXPECT_EQ(shown(), "Keyword found after THRU    ABC");
  // the token is cut at column 80
  rule_error("Keyword found after THRU", std::string(100, 'T'));
  EXPECT_EQ(shown(), join({"Keyword found after THRU    ", std::string(52, 'T')}));
  // a message of 70 characters or more shows without the token, cut to 80
  std::string m70(70, 'm');
  rule_error(m70.c_str(), "TOKEN");
  EXPECT_EQ(shown(), m70);
  std::string m90(90, 'm');
  rule_error(m90.c_str(), "TOKEN");
  EXPECT_EQ(shown(), std::string(80, 'm'));
  std::string m69(69, 'm');
  rule_error(m69.c_str(), "TOKEN");
  EXPECT_EQ(shown(), join({m69, "    TOKEN"}));
}

TEST_F(RuleTest, ValueIsTakenUpToEightyCharacters) {
  std::string v(80, 'A');
  EXPECT_EQ(rule_eval(join({v, "B"}), join({"\"", v, "\""}), ""), 1);
  EXPECT_EQ(rule_eval(v, join({"\"", v, "B\""}), ""), -2);
}

}  // namespace

namespace {

TEST(RuleScreen, ErrorLineIsShownOnRow24) {
  scrtest_begin();
  EXPECT_EQ(rule_eval("5", "VALUES 1 THRU X", ""), -2);
  std::string row = scrtest_row(24);
  EXPECT_EQ(row.substr(0, 29), "Keyword found after THRU    X");
  // the rest of the line is cleared with the fill word
  char fill = row[29];
  EXPECT_EQ(row.substr(29), std::string(51, fill));
  EXPECT_NE(scrtest_attr(24, 1), scrtest_attr(24, 30)) << "the message stands out";
  msg_show(nullptr);
  EXPECT_EQ(scrtest_row(24), std::string(80, fill));
  scrtest_end();
}

// Random rules, pictures and dates built from the characters that matter:
// every call ends with one of its statuses and stays inside its buffers.
TEST(RuleRobustness, RandomTextsGiveStatuses) {
  std::mt19937 rng(12345);
  const std::string rule_chars = "\"\"\"  ,,()!<=>-19AZ*VALUESTHRUNOTFROMISPICOPTIONAL";
  const std::string pic_chars = "9XAZ*$+-SV.,B()0123456789MDY/ ";
  auto random_text = [&](const std::string &alphabet, std::size_t max) {
    std::string s(rng() % (max + 1), ' ');
    for (char &c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  const char *words[] = {"VALUES", "THRU", "NOT", "FROM", "IS", "PIC", "EDITRULE",
                         "OPTIONAL", "VALID", "(", ")", ",", "\"*\"", "\"880101\"", "5", "-3"};
  for (int i = 0; i < 3000; ++i) {
    std::string rule;
    if (i % 2) {
      rule = random_text(rule_chars, 60);
    } else {
      for (int w = static_cast<int>(rng() % 8); w > 0; --w) {
        rule.append(words[rng() % std::size(words)]);
        rule.push_back(' ');
      }
    }
    std::string value = random_text(pic_chars, 90);
    std::string pic = random_text(pic_chars, 40);
    int k = rule_parse("", rule, pic, 0);
    EXPECT_TRUE(k == -2 || (k >= 0 && k <= 6)) << rule;
    int r = rule_eval(value, rule, pic);
    EXPECT_TRUE(r == 1 || r == -2 || r == 101) << rule << " / " << value;   // 101: no table

    FORMATPIC fp;
    int p = pic_parse(pic, fp);
    EXPECT_TRUE(p == 1 || p == -2) << pic;
    if (p == 1) {
      EXPECT_LE(std::strlen(fp.expanded.data()), 80u) << pic;
    }
    int m = pic_match(value, pic, i % 3 ? 'C' : 'D');
    EXPECT_TRUE(m == 1 || m == -2) << pic << " / " << value;

    DATE16 d = 0;
    date_parse(d, value, pic);
    if (d != 0) {
      EXPECT_GE(date_year(d), DATE_YEAR_MIN);
      EXPECT_LE(date_year(d), DATE_YEAR_MAX);
    }
    std::array<char, 41> out;
    date_format(out, d, pic);
    EXPECT_EQ(std::strlen(out.data()), pic.size());
  }
  msg_show(nullptr);
}

}  // namespace
