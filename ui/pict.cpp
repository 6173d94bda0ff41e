// Input pictures: checking and expanding FORMAT pictures, checking date
// pictures, and matching an entry against a picture.
#include "ui/pict.h"

#include "platform/status.h"
#include "ui/date.h"
#include "ui/msg.h"

#include <algorithm>

namespace {

constexpr std::string_view pic_chars = "0123456789()AX*,B+-$SZV.";
constexpr std::string_view pic_repeatable = "A,X9PZ*B0+-$";

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool has(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

// The picture as read: up to its NUL and at most 30 characters.
std::string_view pic_head(std::string_view p) {
  std::size_t n = 0;
  while (n < p.size() && n < PIC_TEXT_MAX && p[n] != '\0') ++n;
  return p.substr(0, n);
}

bool pic_blank(std::string_view p) {
  for (char c : pic_head(p)) {
    // Unsigned, so that bytes from 0x80 up are not taken for control characters where char is
    // signed.
    auto u = static_cast<unsigned char>(c);
    if (u > ' ' && u != 0x7F) return false;
  }
  return true;
}

int pic_fail(const char *text) {
  msg_show(text);
  return ST_FAIL;
}

// Date picture check on the trimmed, upper-cased picture: null, or the
// refusal's text.
const char *date_picture_fault(std::span<char> pic) {
  // Trailing blanks and control characters only shorten n; they stay in the buffer unchanged. A
  // picture of nothing else is refused below, which is why pic_date_fault tests for blank first.
  std::size_t n = pic.size();
  while (n > 0 && static_cast<unsigned char>(pic[n - 1]) <= ' ') --n;
  for (std::size_t i = 0; i < n; ++i) pic[i] = upper(pic[i]);
  if (n == 0) return "Blank picture string is not valid";
  if (pic[0] != 'M' && pic[0] != 'D')
    return "First character in picture specification must be \"M\" or \"D\"";
  bool day = false, month = false, year = false;
  std::size_t i = 0;
  // Each pass takes one separator or one whole part and moves i past it: MM/DD/YY goes through i =
  // 0, 2, 3, 5, 6. Parts may follow each other directly, and no part is required beyond the first,
  // so MM alone passes.
  while (i < n) {
    char c = pic[i];
    if (static_cast<unsigned char>(c) < '0') {
      if (c != ' ' && c != '-' && c != '.' && c != '/')
        return "Invalid date picture character";
      if (i + 1 >= n || (pic[i + 1] != 'M' && pic[i + 1] != 'D' && pic[i + 1] != 'Y'))
        return "\"/\", \".\", \"-\", or \" \" characters must be followed by "
               "\"M\", \"D\", or \"Y\"";
      ++i;
    } else if (c == 'D') {
      if (i + 1 >= n || pic[i + 1] != 'D')
        return "Day must be specified by \"DD\", not \"D\"";
      if (day) return "Day cannot appear more than once in a picture specification";
      day = true;
      i += 2;
    } else if (c == 'M') {
      if (i + 1 >= n || pic[i + 1] != 'M')
        return "Month must be specified by \"MM\", not \"M\"";
      if (month)
        return "Month cannot appear more than once in a picture specification";
      month = true;
      i += 2;
    } else if (c == 'Y') {
      // At most four Y are taken. YYYYY is read as YYYY and a lone Y, which the next pass refuses
      // for its length before it gets to the repeat check.
      std::size_t len = 1;
      while (i + len < n && pic[i + len] == 'Y' && len < 4) ++len;
      if (len == 3) len = 2;           // YYY: a YY and a lone Y
      if (len != 2 && len != 4)
        return "Year must be specified by \"YY\" or \"YYYY\"";
      if (year) return "Year cannot appear more than once in a picture specification";
      year = true;
      i += len;
    } else {
      return "Invalid date picture character";
    }
  }
  return nullptr;
}

}  // namespace

// Checks the whole span, without the cut at a NUL or at 30 characters that pic_date_fault makes,
// so a NUL with text behind it is refused as an invalid character.
int pic_check_date(std::span<char> picture) {
  const char *fault = date_picture_fault(picture);
  return fault ? pic_fail(fault) : ST_OK;
}

const char *pic_date_fault(std::string_view picture) {
  if (pic_blank(picture)) return nullptr;
  std::string_view head = pic_head(picture);
  // A copy, because date_picture_fault upper-cases what it is given and the caller's view is
  // read-only. The head has at most 30 characters, so it fits.
  std::array<char, PIC_TEXT_MAX> copy{};
  std::copy(head.begin(), head.end(), copy.begin());
  return date_picture_fault(std::span<char>(copy.data(), head.size()));
}

int pic_check(std::string_view picture, char type) {
  // Blank is accepted before the type is looked at, although pic_check_date called directly
  // refuses it.
  if (pic_blank(picture)) return ST_OK;
  if (type == 'D') {
    const char *fault = pic_date_fault(picture);
    return fault ? pic_fail(fault) : ST_OK;
  }
  FORMATPIC fp;
  return pic_parse(picture, fp);
}

// The order of the steps decides which refusal is shown when a picture has several faults. The
// result is reset first and its text filled at once; the expansion is stored only after the last
// check, so a refused picture leaves it empty.
int pic_parse(std::string_view picture, FORMATPIC &out) {
  out = FORMATPIC{};
  std::string_view head = pic_head(picture);
  // No NUL is written here or after the expansion: the arrays are zero-filled and one longer than
  // the most that is copied.
  std::copy(head.begin(), head.end(), out.text.begin());

  // 1. Upper-cased, blanks dropped.
  std::array<char, PIC_TEXT_MAX> t{};
  std::size_t n = 0;
  for (char c : head)
    if (c != ' ') t[n++] = upper(c);
  std::string_view txt(t.data(), n);

  // 2. Only picture characters.
  for (char c : txt)
    if (!has(pic_chars, c)) return pic_fail("FORMAT error: A character in format is invalid");

  // 3. Something to hold a character.
  auto count = [&](char c) { return std::count(txt.begin(), txt.end(), c); };
  // A single +, - or $ does not count as a place for a character, two or more do. The count is
  // taken before the expansion, so "+++" passes but "+(3)" is too short.
  if (!(has(txt, 'A') || has(txt, 'X') || has(txt, 'Z') || has(txt, '9') || has(txt, '*') ||
        count('+') > 1 || count('-') > 1 || count('$') > 1))
    return pic_fail("FORMAT error: FORMAT too short");

  // 4. Mutually exclusive pairs.
  if ((has(txt, '+') && has(txt, '-')) || (has(txt, 'Z') && has(txt, '*')) ||
      (has(txt, '.') && has(txt, 'V')))
    return pic_fail("FORMAT error: Mutually exclusive characters found");

  // 5. Expansion.
  std::array<char, PIC_EXPAND_MAX> e{};
  std::size_t en = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = txt[i];
    if (c == 'S' && i != 0) return pic_fail("FORMAT error: S must be first character");
    if (c == '(') {
      if (i == 0) return pic_fail("FORMAT error: () entered with no char to be repeated");
      // Taken from the picture, not from the expansion, so the second repetition in 9(3)(2) finds
      // a ")" and is refused.
      char prev = txt[i - 1];
      if (!has(pic_repeatable, prev)) return pic_fail("FORMAT error: Cannot repeat S,.,V,+,-,B");
      std::size_t j = i + 1;
      long rep = 0;
      while (j < n && is_digit(txt[j])) {
        // Stops growing from 1000 on, so a long run of digits cannot overflow and still ends up
        // above 132.
        if (rep < 1000) rep = rep * 10 + (txt[j] - '0');
        ++j;
      }
      // Empty brackets leave rep at 0 and are refused here, ahead of the check for the closing
      // bracket.
      if (rep < 1 || rep > 132)
        return pic_fail("FORMAT error: Cannot repeat character based on number in ()");
      // The character itself is already counted in en: X(80) gives 1 + 80 - 1 = 80 and passes,
      // X(81) gives 81.
      if (en + static_cast<std::size_t>(rep) - 1 > PIC_EXPAND_MAX)
        return pic_fail("FORMAT error: Expanded format is more than 80 characters - not allowed");
      if (j >= n || txt[j] != ')')
        return pic_fail("FORMAT error: Need closing ) on format repetition");
      // One copy went in on the pass before, so 9(5) adds four more.
      for (long k = 1; k < rep; ++k) e[en++] = prev;
      i = j;    // past the ")"
      continue;
    }
    // Plain characters need their own limit: X(80)9 gets here with en at 80, and the 9 would be
    // written past the array.
    if (en >= PIC_EXPAND_MAX)
      return pic_fail("FORMAT error: Expanded format is more than 80 characters - not allowed");
    e[en++] = c;
  }
  std::string_view ex(e.data(), en);

  // 6. All X.
  if (std::all_of(ex.begin(), ex.end(), [](char c) { return c == 'X'; })) {
    std::copy(ex.begin(), ex.end(), out.expanded.begin());
    // An all-X picture is finished here, so its decimal position keeps the default 127.
    out.allx = 1;
    out.length = static_cast<std::int16_t>(en);
    return ST_OK;
  }

  // 7. S, V and "." at most once each.
  if (std::count(ex.begin(), ex.end(), 'S') > 1 || std::count(ex.begin(), ex.end(), 'V') > 1 ||
      std::count(ex.begin(), ex.end(), '.') > 1)
    return pic_fail("FORMAT error: Cannot enter S,V,+,- or . multiple times");

  // 8. Decimal position; a V is taken out.
  std::size_t dec = 127;
  if (std::size_t p = ex.find('.'); p != std::string_view::npos) {
    // The period stays in the expansion and the decimals begin one past it: 999.99 gives 4.
    dec = p + 1;
  } else if (std::size_t v = ex.find('V'); v != std::string_view::npos) {
    // Closes the gap of the V: 999V99 becomes 99999, en drops from 6 to 5, and dec is 3, where the
    // first decimal now stands. The old last character remains behind in e, so ex has to be made
    // again from the new en.
    std::copy(e.begin() + static_cast<long>(v) + 1, e.begin() + static_cast<long>(en),
              e.begin() + static_cast<long>(v));
    --en;
    dec = v;
  }
  ex = std::string_view(e.data(), en);

  // 9. No stray digit 1-8.
  for (char c : ex)
    if (c >= '1' && c <= '8')
      return pic_fail("FORMAT error: Mix of alpha and numeric characters without use of ()");

  // 10. S excludes + and -.
  if (!ex.empty() && ex[0] == 'S') {
    if (has(ex, '+') || has(ex, '-'))
      return pic_fail("FORMAT error: Can only use one of these:  S,+,-");
    out.sign = 1;
  }

  // 11. Store.
  std::copy(ex.begin(), ex.end(), out.expanded.begin());
  out.decpos = static_cast<std::int16_t>(dec);
  int digits = 0;
  // Without a decimal position dec is 127, beyond any expansion, so the loop does not run and the
  // count is 0.
  for (std::size_t i = dec; i < en; ++i)
    if (has("Z*9+-", ex[i])) ++digits;
  out.decdigits = static_cast<std::int16_t>(digits);
  return ST_OK;
}

namespace {

// Compares entry and reduced picture from the right; 1 fit, -2 not.
int match_right(std::string_view entry, std::string_view pic, bool single_class) {
  // What is still unmatched on each side. For 1234 against 9,999 three digits match, the comma is
  // passed over while i stays at 1, and the first 9 takes the 1.
  std::size_t i = entry.size(), j = pic.size();
  while (i > 0 && j > 0) {
    char p = pic[j - 1], c = entry[i - 1];
    switch (p) {
      case ',':
      case '.':
        if (c == p) --i;
        --j;
        break;
      case 'B':
        if (c == ' ') --i;
        --j;
        break;
      case '9':
        if (!is_digit(c)) return ST_FAIL;
        --i, --j;
        break;
      case 'A':
        if (!is_letter(c) && c != ' ') return ST_FAIL;
        --i, --j;
        break;
      default:   // X
        --i, --j;
        break;
    }
  }
  if (i > 0) return ST_FAIL;
  // Picture positions may stay unused only when one character class is present: 123 fits 99999,
  // but AB1 leaves a position of XXX9 over and fails.
  if (j > 0 && !single_class) return ST_FAIL;
  return ST_OK;
}

}  // namespace

int pic_match(std::string_view entry, std::string_view picture, char type) {
  std::size_t len = 0;
  while (len < entry.size() && entry[len] != '\0') ++len;
  entry = entry.substr(0, len);

  if (pic_blank(picture)) return ST_OK;
  // A date is read by its date picture, which the field check applies; the
  // input picture takes every date.
  if (type == 'D') return ST_OK;

  FORMATPIC fp;
  if (pic_parse(picture, fp) != ST_OK) return ST_FAIL;
  // Made from the NUL-ended text, so the view ends with the expansion and not with the array.
  std::string_view ex(fp.expanded.data());

  if (!ex.empty() && ex[0] == 'S') {
    ex.remove_prefix(1);
    // Takes off one sign along with the S: -123 against S999 goes on as 123 against 999. A second
    // sign stays in the entry and fails against a digit position.
    if (!entry.empty() && (entry[0] == '-' || entry[0] == '+')) entry.remove_prefix(1);
  }
  if (fp.allx) {
    // Only the length counts for an all-X picture; an empty entry fits too.
    if (fp.length != 0) return entry.size() <= static_cast<std::size_t>(fp.length) ? ST_OK : ST_FAIL;
    msg_show("FORMAT error: Text length equals zero");
  }
  // Measured against the full expansion. 123 passes here for ZZZ9 and is refused later, when the
  // reduced picture is a single 9.
  if (entry.size() > ex.size()) return ST_FAIL;

  // Reduce to the editing characters.
  std::array<char, PIC_EXPAND_MAX> r{};
  std::size_t rn = 0;
  bool cls_a = false, cls_x = false, cls_9 = false;
  for (char c : ex) {
    if (!has(",.B9AX", c)) continue;
    r[rn++] = c;
    cls_a |= c == 'A';
    cls_x |= c == 'X';
    cls_9 |= c == '9';
  }
  std::string_view red(r.data(), rn);
  bool single = (cls_a + cls_x + cls_9) == 1;

  if (!cls_a && !cls_x) {
    if (std::size_t pp = red.find('.'); pp != std::string_view::npos) {
      if (std::size_t ep = entry.find('.'); ep != std::string_view::npos) {
        // Both sizes include the period, so this compares the decimals: 1.234 has 4 characters
        // from its period on, 999.99 has 3.
        if (entry.size() - ep > red.size() - pp) return ST_FAIL;
        for (std::size_t k = ep + 1; k < entry.size(); ++k)
          if (!is_digit(entry[k])) return ST_FAIL;
        entry = entry.substr(0, ep);
      }
      // Cut even when the entry has no period, so that 1234 is held against 999 and refused
      // instead of running into the decimal positions.
      red = red.substr(0, pp);
    }
  }
  return match_right(entry, red, single);
}
