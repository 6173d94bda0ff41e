// Parsing, checking and laying out the message file (format in msgc.h).
#include "tools/msgc/msgc.h"

#include <cstdio>
#include <cstring>

namespace {

// What a caller does with a message, and so what its text must allow.
enum Rule { R_ANY, R_COUNT, R_NAME, R_MAX, R_LEAD_MAX, R_LEAD };

// One row ties a message number to the layout its text must have. The table is also the list of
// required messages: msgc_check reports each number here that the source lacks. A number without a
// row, such as 13, may be given or left out without an error.
struct RULE {
  int num;
  Rule rule;
  // R_LEAD_MAX also takes its limit from a.
  int a, b;         // R_NAME: position and length; R_MAX: the limit
  // With 0 no limit is tested here; the parser has already refused texts over MSGC_TEXT.
  int max;          // R_NAME: the whole text's limit (0: 80)
  const char *why;  // the caller, for the error text
};

// Every message the programs show, with the layout its caller relies on.
const RULE rules[] = {
    {0, R_ANY, 0, 0, 0, "cancel"},
    {1, R_ANY, 0, 0, 0, "delete pattern question"},
    {2, R_MAX, 32, 0, 0, "stands in the name column of a selection list"},
    {3, R_ANY, 0, 0, 0, "add with wildcard"},
    {4, R_NAME, 15, 32, 0, "the entity name is put in at position 15"},
    {5, R_ANY, 0, 0, 0, "copy done"},
    {6, R_ANY, 0, 0, 0, "type code taken"},
    {7, R_COUNT, 0, 0, 0, "delete count"},
    {8, R_LEAD_MAX, 15, 0, 0, "follows a type name and a menu name"},
    {9, R_ANY, 0, 0, 0, "name exists"},
    {10, R_ANY, 0, 0, 0, "leave form question"},
    {11, R_ANY, 0, 0, 0, "short write"},
    {12, R_LEAD_MAX, 15, 0, 0, "between a form name and an entity name"},
    {14, R_ANY, 0, 0, 0, "unknown action"},
    {15, R_ANY, 0, 0, 0, "selection list key"},
    {16, R_ANY, 0, 0, 0, "read-only user"},
    {17, R_NAME, 0, 16, 45, "owner name over its first 16, shown from column 36"},
    {18, R_MAX, 45, 0, 0, "shown from column 36"},
    {20, R_MAX, 47, 0, 0, "followed by a menu name"},
    {22, R_ANY, 0, 0, 0, "last page"},
    {23, R_ANY, 0, 0, 0, "nothing matches"},
    {24, R_ANY, 0, 0, 0, "record without elements"},
    {25, R_ANY, 0, 0, 0, "no action offered"},
    {26, R_ANY, 0, 0, 0, "output to file"},
    {27, R_ANY, 0, 0, 0, "output to printer"},
    {28, R_ANY, 0, 0, 0, "screen pause"},
    {29, R_ANY, 0, 0, 0, "end of output"},
    {30, R_ANY, 0, 0, 0, "keyed-file status 34"},
    {31, R_ANY, 0, 0, 0, "not found"},
    {32, R_ANY, 0, 0, 0, "rename done"},
    {33, R_COUNT, 0, 0, 0, "records changed count"},
    {34, R_ANY, 0, 0, 0, "rename in records question"},
    {37, R_ANY, 0, 0, 0, "print failed"},
    {38, R_ANY, 0, 0, 0, "print queue full"},
    {39, R_ANY, 0, 0, 0, "print file not opened"},
    {41, R_ANY, 0, 0, 0, "printer not ready"},
    {42, R_ANY, 0, 0, 0, "print refused"},
    {43, R_LEAD_MAX, 15, 0, 0, "between a form name and an entity name"},
    {44, R_ANY, 0, 0, 0, "zoom re-entry"},
    {45, R_ANY, 0, 0, 0, "field not placed"},
    {46, R_ANY, 0, 0, 0, "zoom too deep"},
    {47, R_ANY, 0, 0, 0, "no add from zoom"},
    {48, R_ANY, 0, 0, 0, "related type unknown"},
    {49, R_ANY, 0, 0, 0, "no relationship field"},
    {52, R_ANY, 0, 0, 0, "metamodel short read"},
    {53, R_ANY, 0, 0, 0, "relationship list failed"},
    {54, R_ANY, 0, 0, 0, "no verb code left"},
    {55, R_ANY, 0, 0, 0, "queue not empty"},
    {56, R_ANY, 0, 0, 0, "queue empty"},
    {57, R_LEAD, 0, 0, 0, "follows message 56 or 60"},
    {58, R_ANY, 0, 0, 0, "command word 1"},
    {59, R_COUNT, 0, 0, 0, "queue count question"},
    {60, R_ANY, 0, 0, 0, "no queue file"},
    {65, R_COUNT, 0, 0, 0, "cascade rows to process"},
    {66, R_COUNT, 0, 0, 0, "cascade running count"},
    {67, R_ANY, 0, 0, 0, "command word 5"},
};

// Pairs shown side by side on one line.
const int joins[][2] = {{56, 57}, {60, 57}};

std::string at_line(int line, const char *what) {
  char b[200];
  snprintf(b, sizeof b, "line %d: %s", line, what);
  return b;
}

// Returns the length without trailing blanks, not a shortened text: "ab  " gives 2, a text of
// blanks only gives 0.
size_t trimmed(const std::string &s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') n--;
  return n;
}

}  // namespace

// A faulty line is reported once, stores nothing and does not end the parse, so one run names the
// faults of all lines. `out` is not cleared: a message already present in it counts as a
// duplicate.
int msgc_parse(const char *src, size_t n, MSGSRC &out,
               std::vector<std::string> &errors) {
  // Success means no new errors, so entries a caller already had in the list do not count.
  size_t before = errors.size();
  size_t i = 0;
  int lineno = 0;
  while (i < n) {
    size_t e = i;
    while (e < n && src[e] != '\n') e++;
    // Counted before blank and comment lines are skipped, so the numbers match what an editor
    // shows.
    lineno++;
    std::string line(src + i, e - i);
    i = e < n ? e + 1 : e;
    // Without this, a file with CR LF line ends would fail at the test for text after the closing
    // quote.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t p = 0;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) p++;
    if (p == line.size() || line[p] == '#') continue;
    // number
    if (line[p] < '0' || line[p] > '9') {
      errors.push_back(at_line(lineno, "a message line starts with its number"));
      continue;
    }
    long num = 0;
    while (p < line.size() && line[p] >= '0' && line[p] <= '9') {
      num = num * 10 + (line[p] - '0');
      // Stopping at the first value past the limit keeps a long row of digits from overflowing:
      // 99999 ends at 999.
      if (num > MSGC_MAXNUM) break;
      p++;
    }
    if (num > MSGC_MAXNUM) {
      errors.push_back(at_line(lineno, "message numbers go from 0 to 255"));
      continue;
    }
    // Refuses a number run together with what follows, such as 12"text" or 12a.
    if (p == line.size() || (line[p] != ' ' && line[p] != '\t')) {
      errors.push_back(at_line(lineno, "a blank must follow the number"));
      continue;
    }
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) p++;
    if (p == line.size() || line[p] != '"') {
      errors.push_back(at_line(lineno, "the text must be in double quotes"));
      continue;
    }
    p++;
    std::string text;
    // `bad` marks a fault already reported inside the text, so the missing closing quote is not
    // reported on top of it.
    bool closed = false, bad = false;
    for (; p < line.size(); p++) {
      // Unsigned, because a plain char may be negative for bytes above 127 and would then pass for
      // a control character below 32.
      unsigned char c = (unsigned char)line[p];
      if (c == '"') {
        closed = true;
        p++;
        break;
      }
      if (c == '\\') {
        if (p + 1 < line.size() && (line[p + 1] == '"' || line[p + 1] == '\\')) {
          // Steps onto the escaped character and adds it; the loop's own step then goes past it.
          // So \" adds one quote and does not close the text.
          text += line[++p];
          continue;
        }
        errors.push_back(at_line(lineno, "only \\\" and \\\\ may follow a backslash"));
        bad = true;
        break;
      }
      if (c < 32 || c == 127) {
        errors.push_back(at_line(lineno, "a control character in the text"));
        bad = true;
        break;
      }
      text += (char)c;
    }
    if (bad) continue;
    if (!closed) {
      errors.push_back(at_line(lineno, "the closing double quote is missing"));
      continue;
    }
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) p++;
    // A comment behind the text is refused too; '#' starts one only at the beginning of a line.
    if (p != line.size()) {
      errors.push_back(at_line(lineno, "text after the closing double quote"));
      continue;
    }
    // Measured after the escapes are resolved, so \" counts as one character.
    if (text.size() > MSGC_TEXT) {
      errors.push_back(at_line(lineno, "the text is longer than 80 characters"));
      continue;
    }
    int k = (int)num;
    // The first text is kept and the later one dropped.
    if (out.present[k]) {
      char b[120];
      snprintf(b, sizeof b, "line %d: message %d is given twice (first on line %d)",
               lineno, k, out.line[k]);
      errors.push_back(b);
      continue;
    }
    out.present[k] = true;
    out.text[k] = text;
    out.line[k] = lineno;
    // msgc_image sizes its table by this number.
    if (k > out.highest) out.highest = k;
  }
  return errors.size() == before ? 1 : 0;
}

// Goes through the rule table, then the joined pairs, collecting every fault it finds. It expects
// the result of a successful parse, as a line refused there would show up here as a missing
// message.
int msgc_check(const MSGSRC &m, std::vector<std::string> &errors) {
  size_t before = errors.size();
  for (const RULE &r : rules) {
    auto err = [&](const char *what) {
      char b[300];
      snprintf(b, sizeof b, "message %d %s (%s)", r.num, what, r.why);
      errors.push_back(b);
    };
    if (!m.present[r.num]) {
      err("is missing");
      continue;
    }
    const std::string &t = m.text[r.num];
    // `len` is the visible length, used for limits; t.size() is used where trailing blanks count
    // as room to write in.
    size_t len = trimmed(t);
    if (len == 0) {
      err("is empty");
      continue;
    }
    switch (r.rule) {
      case R_ANY:
        break;
      case R_COUNT:
        // "     records" passes: four blanks take the count and the fifth keeps it apart from the
        // word. The size test comes first, so the comparison sees enough characters.
        if (t.size() < 6 || t.compare(0, 5, "     ") != 0 || len <= 5)
          err("must begin with 5 blanks (the count goes over the first 4) and go on with text");
        break;
      case R_NAME: {
        // For message 4 this is 15 + 32 = 47: positions 15 to 46 must be blank, some text must
        // stand before 15, and some from 47 on.
        size_t end = (size_t)(r.a + r.b);
        // Starts false when the text is too short, which also keeps the loop from reading past its
        // end.
        bool blank = t.size() >= end;
        for (size_t k = (size_t)r.a; blank && k < end; k++) blank = t[k] == ' ';
        // A name at position 0 needs no text before it, as in message 17.
        bool lead = r.a == 0;
        for (size_t k = 0; k < (size_t)r.a && k < t.size(); k++) lead = lead || t[k] != ' ';
        if (!blank || len <= end || !lead)
          err("must hold blanks where the name goes, with text behind them and,"
              " when the name is not first, before them");
        if (r.max && len > (size_t)r.max) err("is too long");
        break;
      }
      case R_MAX:
        if (len > (size_t)r.a) err("is too long");
        break;
      case R_LEAD_MAX:
        if (len > (size_t)r.a) err("is too long");
        // The limited kind needs the leading blank as well, which separates the message from the
        // name shown before it.
        [[fallthrough]];
      case R_LEAD:
        // t[0] exists, because empty texts were left above.
        if (t[0] != ' ') err("must begin with a blank");
        break;
    }
  }
  for (const auto &j : joins) {
    // An absent message was already reported by the rules, which list every number in the pairs.
    if (!m.present[j[0]] || !m.present[j[1]]) continue;
    // Only trailing blanks are left out, so the leading blank of message 57 counts: visible
    // lengths of 50 and 30 just fit, 50 and 31 do not.
    if (trimmed(m.text[j[0]]) + trimmed(m.text[j[1]]) > MSGC_TEXT) {
      char b[200];
      snprintf(b, sizeof b, "messages %d and %d side by side exceed 80 characters",
               j[0], j[1]);
      errors.push_back(b);
    }
  }
  return errors.size() == before ? 1 : 0;
}

std::vector<uint8_t> msgc_image(const MSGSRC &m) {
  // A text's index is its message number, so unused numbers keep an empty text as placeholder.
  // With only messages 0 and 3 there are four texts, 1 and 2 empty; leaving them out would move
  // message 3 to index 1.
  std::vector<std::string> texts(static_cast<size_t>(m.highest + 1));
  for (int n = 0; n <= m.highest; n++)
    if (m.present[static_cast<size_t>(n)]) texts[static_cast<size_t>(n)] = m.text[static_cast<size_t>(n)];
  return msgfile_image(texts);
}
