// The Table of Codes look-up.
#include "ui/tab.h"

#include "platform/status.h"
#include "ui/rule.h"

#include <algorithm>
#include <array>

namespace {

CODESREADFN codes_reader = nullptr;

}  // namespace

void codes_set_reader(CODESREADFN reader) { codes_reader = reader; }

int codes_lookup(std::string_view value, std::string_view table,
                 std::span<char, TAB_MEANING_BUF> meaning) {
  // Emptied before anything can fail, so every return without a match leaves an empty text.
  meaning[0] = '\0';
  std::size_t n = 0;
  while (n < table.size() && n < 32 && table[n] != '\0') ++n;
  while (n > 0 && static_cast<unsigned char>(table[n - 1]) <= ' ') --n;
  std::string_view name = table.substr(0, n);

  // One byte more than the longest name; the zero fill supplies the NUL.
  std::array<char, 33> cname{};
  std::copy(name.begin(), name.end(), cname.begin());
  std::array<unsigned char, TAB_RECLEN> rec{};
  // Without a reader, or with a blank name, nothing is read and the table counts as missing,
  // message included.
  int st = (codes_reader && !name.empty())
               ? codes_reader(cname.data(), static_cast<int>(name.size()), rec.data(), TAB_RECLEN)
               : 101;
  if (st == ST_NOTFOUND || st == ST_END) {
    rule_error("Table of Codes not found", name);
    return ST_NOTFOUND;
  }
  if (st != ST_OK) return st;

  for (int e = 0; e < TAB_ENTRIES; ++e) {
    const unsigned char *ent = rec.data() + TAB_ENTRY_AT + e * TAB_ENTRY_LEN;
    if (ent[0] <= ' ') continue;
    int len = TAB_CODE_LEN;
    while (len > 0 && ent[len - 1] <= ' ') --len;
    // Lengths must agree after the code's trailing blanks are dropped: "RED" matches the stored
    // "RED     ", but "RED " and "R" do not. An empty value never matches, as a used entry has at
    // least one character.
    if (value.size() != static_cast<std::size_t>(len)) continue;
    if (!std::equal(value.begin(), value.end(), ent,
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }))
      continue;
    int m = 0;
    // Trailing blanks are kept; 39 characters at most leave room for the NUL.
    for (; m < TAB_MEANING_LEN && ent[TAB_CODE_LEN + m] != 0; ++m)
      meaning[m] = static_cast<char>(ent[TAB_CODE_LEN + m]);
    meaning[m] = '\0';
    return ST_OK;
  }
  return ST_FAIL;
}
