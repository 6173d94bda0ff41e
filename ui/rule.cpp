// The rule language: tokenizer, parser (syntax check and evaluation),
// comparisons and the rule error line.
#include "ui/rule.h"

#include "platform/status.h"
#include "ui/date.h"
#include "ui/msg.h"
#include "ui/pict.h"
#include "ui/tab.h"
#include "ui/util.h"

#include <algorithm>
#include <climits>
#include <array>
#include <cstring>

namespace {

RULECHECKFN rule_type_check = nullptr;
RULECHECKFN rule_name_check = nullptr;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_oper(char c) { return std::strchr("!(),<=>", c) != nullptr && c != '\0'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

using WORDS = std::span<const std::string_view>;

bool in_group(std::string_view w, WORDS group) {
  return std::find(group.begin(), group.end(), w) != group.end();
}

// Keyword groups: a word is in a group when it equals one of its words.
constexpr std::array<std::string_view, 4> grp_negation = {"EXCLUDE", "EXCLUDED", "NOT", "NON"};
constexpr std::array<std::string_view, 5> grp_filler = {"IS", "ARE", "A", "OF", "IF"};
constexpr std::array<std::string_view, 4> grp_oper = {"<", ">", "=", "!"};
constexpr std::array<std::string_view, 2> grp_value = {"VALUE", "VALUES"};
constexpr std::array<std::string_view, 2> grp_optional = {"OPTIONAL", "OPT"};

bool is_literal(int type) {
  return type == RULE_TOK_STRING || type == RULE_TOK_INTEGER || type == RULE_TOK_DATE;
}

// The decimal value of a text, read as far as it goes (blanks, a sign,
// digits), capped so that it cannot overflow.
long long decimal_value(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ' && s[i] != '\0') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (v < 10'000'000'000LL) v = v * 10 + (s[i] - '0');
    ++i;
  }
  return neg ? -v : v;
}

// 1 less, 2 equal, 4 greater.
int order(long long a, long long b) { return a < b ? RULE_LT : a == b ? RULE_EQ : RULE_GT; }

// Copies a view into a NUL-ended buffer (cut to it).
template <std::size_t N>
const char *cstr(std::array<char, N> &buf, std::string_view s) {
  std::size_t n = std::min(s.size(), N - 1);
  std::copy_n(s.begin(), n, buf.begin());
  buf[n] = '\0';
  return buf.data();
}

int compare_strings(std::string_view value, std::string_view literal) {
  std::array<char, RULE_TOKBUF> v{};
  std::array<char, RULE_TOKBUF> l{};
  int r = string_wildmatch(cstr(v, value), cstr(l, literal));
  return r < 0 ? RULE_LT : r == 0 ? RULE_EQ : RULE_GT;
}

// Dates: each text is read by its own picture.
int compare_dates(std::string_view a, std::string_view apic, std::string_view b,
                  std::string_view bpic) {
  DATE16 da = 0, db = 0;
  date_parse(da, a, apic);
  date_parse(db, b, bpic);
  return order(da, db);
}

constexpr std::string_view literal_date_pic = "YYMMDD";

// The picture a date value is read by: the field's date picture as far as
// it goes (trailing blanks and NULs are not part of it).
std::string_view value_date_pic(std::string_view picture) {
  std::size_t n = 0;
  while (n < picture.size() && n < PIC_TEXT_MAX && picture[n] != '\0') ++n;
  while (n > 0 && static_cast<unsigned char>(picture[n - 1]) <= ' ') --n;
  return picture.substr(0, n);
}

// Compares two literals of one type (the THRU bounds).
int compare_literals(std::string_view a, std::string_view b, int type) {
  if (type == RULE_TOK_DATE) return compare_dates(a, literal_date_pic, b, literal_date_pic);
  if (type == RULE_TOK_INTEGER) return order(decimal_value(a), decimal_value(b));
  return compare_strings(a, b);
}

// One run of the parser over a rule. The token buffer belongs to the run,
// so that IS EDITRULE can check another rule from inside one.
struct RULEPARSE {
  std::string_view rule;
  int pos = 0;
  bool dates = false;                      // strings are date literals
  std::array<char, RULE_TOKBUF> tok{};
  int type = RULE_TOK_END;

  std::string_view text() const { return std::string_view(tok.data()); }
  bool word(std::string_view w) const { return type == RULE_TOK_WORD && text() == w; }
  bool word_in(WORDS g) const {
    return type == RULE_TOK_WORD && in_group(text(), g);
  }
  int fail(const char *message) const {
    rule_error(message, text());
    return ST_FAIL;
  }
  // Reads the next token; false after showing an error.
  bool next() {
    type = rule_token(rule, pos, tok);
    if (type == RULE_TOK_UNCLOSED) {
      fail("Quotation marks are not closed");
      return false;
    }
    if (type == RULE_TOK_TOOLONG) {
      fail("Value in rule is too long");
      return false;
    }
    if (type == RULE_TOK_STRING && dates) type = RULE_TOK_DATE;
    return true;
  }
};

bool is_empty_value(std::string_view v) {
  return std::all_of(v.begin(), v.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// IS <word>: the test of the value, 1 or -2.
int is_test(std::string_view word, std::string_view value, std::string_view picture) {
  if (word == "PIC") {
    char first = value.empty() ? ' ' : upper(value[0]);
    return pic_check(value, first == 'D' || first == 'M' ? 'D' : 'F') == ST_OK ? ST_OK : ST_FAIL;
  }
  if (word == "EDITRULE") return rule_is_valid(value, picture);
  if (word == "VALRULE") return rule_is_value_list(value, picture);
  if (word == "TYPE") {
    std::array<char, RULE_VALUE_MAX + 1> code{};
    return rule_type_check ? rule_type_check(cstr(code, value)) : ST_FAIL;
  }
  if (word == "NAME") {
    if (value.size() > 32) return ST_FAIL;
    std::array<char, 33> name{};
    std::fill_n(name.begin(), 32, ' ');
    std::copy(value.begin(), value.end(), name.begin());
    return rule_name_check ? rule_name_check(name.data()) : ST_FAIL;
  }
  return ST_OK;
}

}  // namespace

void rule_set_dict_checks(RULECHECKFN type_code_known, RULECHECKFN name_valid) {
  rule_type_check = type_code_known;
  rule_name_check = name_valid;
}

int rule_token(std::string_view rule, int &pos, std::span<char, RULE_TOKBUF> token) {
  auto at = [&](std::size_t i) { return i < rule.size() ? rule[i] : '\0'; };
  std::size_t i = pos < 0 ? 0 : static_cast<std::size_t>(pos);
  token[0] = '\0';
  while (at(i) != '\0' && is_space(at(i))) ++i;
  int type;
  if (at(i) == '\0') {
    type = RULE_TOK_END;
  } else if (at(i) == '"') {
    std::size_t start = ++i;
    while (at(i) != '\0' && at(i) != '"') ++i;
    std::size_t end = i;
    if (at(i) == '"') {
      ++i;
      while (end > start && rule[end - 1] == ' ') --end;
      type = RULE_TOK_STRING;
    } else {
      type = RULE_TOK_UNCLOSED;
    }
    std::size_t n = end - start;
    if (n >= RULE_TOKBUF) {
      n = RULE_TOKBUF - 1;
      if (type == RULE_TOK_STRING) type = RULE_TOK_TOOLONG;
    }
    std::copy_n(rule.begin() + static_cast<long>(start), n, token.begin());
    token[n] = '\0';
  } else if (is_oper(at(i))) {
    token[0] = at(i++);
    token[1] = '\0';
    type = RULE_TOK_WORD;
  } else {
    std::size_t n = 0;
    bool too_long = false;
    bool digits = true;
    std::size_t start = i;
    while (at(i) != '\0' && !is_space(at(i)) && !is_oper(at(i))) {
      char c = upper(at(i));
      if (!(c >= '0' && c <= '9') && !(c == '-' && i == start)) digits = false;
      if (n < RULE_TOKBUF - 1)
        token[n++] = c;
      else
        too_long = true;
      ++i;
    }
    token[n] = '\0';
    bool has_digit = n > (token[0] == '-' ? 1u : 0u);
    type = too_long ? RULE_TOK_TOOLONG : digits && has_digit ? RULE_TOK_INTEGER : RULE_TOK_WORD;
  }
  pos = static_cast<int>(i);
  return type;
}

int rule_compare(std::string_view value, std::string_view literal, int type, int mask,
                 std::string_view picture) {
  switch (type) {
    case RULE_TOK_INTEGER:
      return mask & order(decimal_value(value), decimal_value(literal));
    case RULE_TOK_STRING:
      return mask & compare_strings(value, literal);
    case RULE_TOK_DATE:
      return mask & compare_dates(value, value_date_pic(picture), literal, literal_date_pic);
    default:
      return 0;
  }
}

void rule_error(const char *message, std::string_view token) {
  std::array<char, 81> rule_errline{};
  std::string_view msg = message ? std::string_view(message) : std::string_view();
  std::size_t n = std::min<std::size_t>(msg.size(), 80);
  std::copy_n(msg.begin(), n, rule_errline.begin());
  if (msg.size() < 70) {
    for (int k = 0; k < 4 && n < 80; ++k) rule_errline[n++] = ' ';
    for (std::size_t k = 0; k < token.size() && token[k] != '\0' && n < 80; ++k)
      rule_errline[n++] = token[k];
  }
  rule_errline[n] = '\0';
  msg_show(rule_errline.data());
}

namespace {

// A clause parser's answer when the rule goes on behind the clause.
constexpr int GO_ON = INT_MIN;

// What the clauses of one rule are checked against.
struct RULEARGS {
  std::string_view val;      // the value (evaluation only)
  std::string_view picture;
  int mode;                  // 0 check the rule, 1 evaluate it for the value
  bool negated;              // NOT stood before the clause
};

// An empty value passes only OPTIONAL or the string "*".
int empty_value_rule(RULEPARSE &p) {
  for (;;) {
    if (p.word_in(grp_optional)) {
      if (!p.next()) return ST_FAIL;
      if (p.type == RULE_TOK_END) return ST_OK;
      return p.fail("Value found after keyword is not meaningful");
    }
    if ((p.type == RULE_TOK_STRING || p.type == RULE_TOK_DATE) && p.text() == "*") return ST_OK;
    if (p.type == RULE_TOK_END) return ST_FAIL;
    if (!p.next()) return ST_FAIL;
  }
}

// One item of a value list that starts with a literal: the literal, or a
// range "a THRU b".
int literal_item(RULEPARSE &p, const RULEARGS &a, bool &matched) {
  std::array<char, RULE_TOKBUF> first{};
  std::copy(p.tok.begin(), p.tok.end(), first.begin());
  int ftype = p.type;
  std::string_view lit1(first.data());
  if (!p.next()) return ST_FAIL;
  if (p.word("THRU")) {
    if (!p.next()) return ST_FAIL;
    if (!is_literal(p.type)) return p.fail("Keyword found after THRU");
    if (p.type != ftype)
      return p.fail("Values with THRU must both be strings or both be integers");
    if (compare_literals(lit1, p.text(), ftype) != RULE_LT)
      return p.fail("First THRU value is bigger than second");
    if (a.mode == 1 && rule_compare(a.val, lit1, ftype, RULE_EQ | RULE_GT, a.picture) &&
        rule_compare(a.val, p.text(), ftype, RULE_LT | RULE_EQ, a.picture))
      matched = true;
    if (!p.next()) return ST_FAIL;
  } else if (a.mode == 1 && rule_compare(a.val, lit1, ftype, RULE_EQ, a.picture)) {
    matched = true;
  }
  return GO_ON;
}

// One item of a value list that starts with an operator: <, <=, >, >=, =
// or != and a literal.
int comparison_item(RULEPARSE &p, const RULEARGS &a, bool &matched) {
  int mask;
  char op = p.text()[0];
  if (!p.next()) return ST_FAIL;
  if (op == '!') {
    if (!p.word("=")) return p.fail("Only keywords valid with <,>,= are VALUE and VALUES");
    mask = RULE_LT | RULE_GT;
    if (!p.next()) return ST_FAIL;
  } else if (op == '=') {
    mask = RULE_EQ;
  } else {
    mask = op == '<' ? RULE_LT : RULE_GT;
    if (p.word("=")) {
      mask |= RULE_EQ;
      if (!p.next()) return ST_FAIL;
    }
  }
  if (!is_literal(p.type)) return p.fail("Keyword found after THRU");
  if (a.mode == 1 && rule_compare(a.val, p.text(), p.type, mask, a.picture)) matched = true;
  if (!p.next()) return ST_FAIL;
  return GO_ON;
}

// A value list: items separated by ",".
int value_list(RULEPARSE &p, const RULEARGS &a) {
  bool matched = false;
  for (;;) {
    int st;
    if (is_literal(p.type)) st = literal_item(p, a, matched);
    else if (p.word_in(grp_oper)) st = comparison_item(p, a, matched);
    else return p.fail("Only keywords valid with <,>,= are VALUE and VALUES");
    if (st != GO_ON) return st;
    if (!p.word(",")) break;
    if (!p.next()) return ST_FAIL;
  }
  if (a.mode == 1 && matched == a.negated) return ST_FAIL;
  return GO_ON;
}

// FROM "table": the value is a code of that Table of Codes.
int from_clause(RULEPARSE &p, const RULEARGS &a) {
  if (!p.next()) return ST_FAIL;
  if (p.word_in(grp_filler) && !p.next()) return ST_FAIL;
  if (p.type != RULE_TOK_STRING && p.type != RULE_TOK_DATE)
    return p.fail("Keyword FROM needs quotation marks around Table name");
  if (a.mode == 1) {
    std::array<char, TAB_MEANING_BUF> meaning{};
    int st = codes_lookup(a.val, p.text(), meaning);
    if (st == ST_OK && a.negated) return ST_FAIL;
    if (st != ST_OK && (!a.negated || st != ST_FAIL)) return st;
  }
  if (!p.next()) return ST_FAIL;
  return GO_ON;
}

// The word that follows IS or MEMBER (a filler word may stand between).
int word_operand(RULEPARSE &p) {
  if (!p.next()) return ST_FAIL;
  if (p.word_in(grp_filler) && !p.next()) return ST_FAIL;
  if (p.type != RULE_TOK_WORD) return p.fail("Expected a keyword but found a literal");
  return GO_ON;
}

// IS PIC, EDITRULE, VALRULE, TYPE or NAME: the test of the value.
int is_clause(RULEPARSE &p, const RULEARGS &a) {
  if (int st = word_operand(p); st != GO_ON) return st;
  if (a.mode == 1 && (is_test(p.text(), a.val, a.picture) == ST_OK) == a.negated) return ST_FAIL;
  if (!p.next()) return ST_FAIL;
  return GO_ON;
}

// MEMBER OF x: answers true.
int member_clause(RULEPARSE &p, const RULEARGS &a) {
  if (int st = word_operand(p); st != GO_ON) return st;
  if (a.mode == 1 && a.negated) return ST_FAIL;
  if (!p.next()) return ST_FAIL;
  return GO_ON;
}

// VALID IF ( ... ): the parentheses balanced; not evaluated.
int valid_clause(RULEPARSE &p) {
  if (!p.next()) return ST_FAIL;
  if (p.word_in(grp_filler) && !p.next()) return ST_FAIL;
  if (!p.word("(")) return p.fail("Left parenthesis is missing");
  int depth = 1;
  while (depth > 0) {
    if (!p.next()) return ST_FAIL;
    if (p.type == RULE_TOK_END) return p.fail("Not all ( or ) have a matching parenthesis");
    if (p.word("(")) ++depth;
    if (p.word(")")) --depth;
  }
  if (!p.next()) return ST_FAIL;
  return GO_ON;
}

}  // namespace

int rule_parse(std::string_view value, std::string_view rule, std::string_view picture,
               int mode) {
  std::size_t vn = 0;
  while (vn < value.size() && vn < RULE_VALUE_MAX && value[vn] != '\0') ++vn;
  std::string_view val = value.substr(0, vn);

  RULEPARSE p;
  p.rule = rule;
  char pic0 = picture.empty() ? '\0' : picture[0];
  p.dates = pic0 == 'D' || pic0 == 'M' || pic0 == 'Y';

  if (!p.next()) return ST_FAIL;
  if (p.type == RULE_TOK_END) return mode == 0 ? int{RULE_KIND_EMPTY} : int{ST_OK};
  if (mode == 1 && is_empty_value(val)) return empty_value_rule(p);

  bool negated = false;
  if (p.word_in(grp_negation)) {
    negated = true;
    if (!p.next()) return ST_FAIL;
  }
  const RULEARGS a{val, picture, mode, negated};

  int kind = RULE_KIND_OPTIONAL, st = GO_ON;
  if (p.word_in(grp_value)) {
    if (!p.next()) return ST_FAIL;
    if (p.word_in(grp_filler) && !p.next()) return ST_FAIL;
    st = value_list(p, a);
    kind = RULE_KIND_VALUES;
  } else if (is_literal(p.type) || p.word_in(grp_oper)) {
    st = value_list(p, a);
    kind = RULE_KIND_VALUES;
  } else if (p.word("FROM")) {
    st = from_clause(p, a);
    kind = RULE_KIND_FROM;
  } else if (p.word("IS")) {
    st = is_clause(p, a);
    kind = RULE_KIND_IS;
  } else if (p.word("MEMBER")) {
    st = member_clause(p, a);
    kind = RULE_KIND_MEMBER;
  } else if (p.word("VALID")) {
    st = valid_clause(p);
    kind = RULE_KIND_VALID;
  } else if (negated) {
    return p.fail("Keyword NOT should be followed by another keyword");
  }
  if (st != GO_ON) return st;

  // OPTIONAL may close the rule; nothing may follow.
  if (p.word_in(grp_optional) && !p.next()) return ST_FAIL;
  if (p.type != RULE_TOK_END) return p.fail("Value found after keyword is not meaningful");
  return mode == 0 ? kind : ST_OK;
}

int rule_eval(std::string_view value, std::string_view rule, std::string_view picture) {
  std::size_t n = 0;
  while (n < value.size() && value[n] != '\0') ++n;
  while (n > 0 && static_cast<unsigned char>(value[n - 1]) <= ' ') --n;
  return rule_parse(value.substr(0, n), rule, picture, 1);
}

int rule_is_valid(std::string_view text, std::string_view picture) {
  int r = rule_parse(std::string_view(), text, picture, 0);
  return r == ST_FAIL || r == ST_NOTFOUND ? ST_FAIL : ST_OK;
}

int rule_is_value_list(std::string_view text, std::string_view picture) {
  return rule_parse(std::string_view(), text, picture, 0) == RULE_KIND_VALUES ? ST_OK : ST_FAIL;
}
