// The rule language of edit rules (form fields) and selection rules
// (reports).
//
// A rule is a short keyword text tested against a field's value:
//   VALUES 1 THRU 5, 9        value lists with ranges
//   < 10   >= "B"   != 0      comparisons
//   VALUE "AB*"               strings compare as patterns ("*" any run)
//   FROM "COLOURS"            the value is a code of that Table of Codes
//   IS PIC | EDITRULE | VALRULE | TYPE | NAME
//   MEMBER OF x   VALID IF ( ... )
// NOT (EXCLUDE, EXCLUDED, NON) in front turns the test round; OPTIONAL (OPT)
// at the end lets an empty value pass. In a field whose picture begins with
// D, M or Y the quoted strings are dates, written YYMMDD.
#pragma once

#include <span>
#include <string_view>

// Token types.
enum : int {
  RULE_TOK_STRING = 2,     // between double quotes, trailing blanks removed
  RULE_TOK_INTEGER = 3,    // digits, optionally after one leading "-"
  RULE_TOK_WORD = 4,       // a word (upper-cased) or one of ! ( ) , < = >
  RULE_TOK_END = 5,
  RULE_TOK_DATE = 6,       // a string met while the picture is a date picture
  RULE_TOK_UNCLOSED = -2,  // a string without its closing quote
  RULE_TOK_TOOLONG = -3,   // a string or word longer than the token buffer
};

constexpr int RULE_TOKBUF = 217;   // a token and its NUL
constexpr int RULE_VALUE_MAX = 80; // characters of a value that are tested

// Rule kinds of the syntax check.
enum : int {
  RULE_KIND_OPTIONAL = 0,  // OPTIONAL alone
  RULE_KIND_EMPTY = 1,
  RULE_KIND_VALUES = 2,
  RULE_KIND_FROM = 3,
  RULE_KIND_IS = 4,
  RULE_KIND_MEMBER = 5,
  RULE_KIND_VALID = 6,
};

// Comparison masks: 1 less, 2 equal, 4 greater.
enum : int { RULE_LT = 1, RULE_EQ = 2, RULE_GT = 4 };

// Reads the next token from pos (advanced past it) into token (NUL-ended).
int rule_token(std::string_view rule, int &pos, std::span<char, RULE_TOKBUF> token);

// mode 0: checks the rule; its kind, or -2 (shown). mode 1: 1 when the value
// satisfies the rule; -2 when it does not or the rule is in error (shown);
// 101 or another dictionary status from a Table of Codes look-up. Only the
// first character of the picture (the field's picture) matters here, and a
// date value is read by the picture.
int rule_parse(std::string_view value, std::string_view rule, std::string_view picture,
               int mode);
// rule_parse in mode 1 with the value cut after its last character above blank.
int rule_eval(std::string_view value, std::string_view rule, std::string_view picture);
// 1 when the text checks as a rule; -2 otherwise.
int rule_is_valid(std::string_view text, std::string_view picture);
// 1 when the text checks as a value-list rule; -2 otherwise.
int rule_is_value_list(std::string_view text, std::string_view picture);

// mask & (the comparison of value with literal): integers by their decimal
// values, strings by the pattern comparison, dates (RULE_TOK_DATE) by their
// packed dates, the value read by the picture and the literal as YYMMDD.
// 0 for another literal type.
int rule_compare(std::string_view value, std::string_view literal, int type, int mask,
                 std::string_view picture);

// The rule error line: the message, four blanks and the token (the token
// only when the message is shorter than 70 characters), cut to 80.
void rule_error(const char *message, std::string_view token);

// The dictionary's checks behind IS TYPE and IS NAME, 1 or -2: the first
// gets the value NUL-ended (type_code_known), the second the value
// blank-padded to the 32 characters of an entity name (type_name_valid; a
// longer value is no name). The dictionary hands them in once it is open;
// until then both answer -2.
using RULECHECKFN = int (*)(const char *text);
void rule_set_dict_checks(RULECHECKFN type_code_known, RULECHECKFN name_valid);
