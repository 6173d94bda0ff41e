// Packed dates: formatting and reading by date pictures.
#include "ui/date.h"

#include "platform/status.h"
#include "platform/sys.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_date_sep(char c) { return c == ' ' || c == '-' || c == '.' || c == '/'; }

// What one walk of a picture over a typed text found.
struct DATEWALK {
  int month = 0, day = 0, year = 0;
  int mdigits = 0, ddigits = 0, ydigits = 0;
  bool pic_m = false, pic_d = false;   // the picture has the field
  std::size_t text_end = 0;   // where the walk stopped in the text
};

// Reads at most max digits from text[pos]; returns their count.
int read_digits(std::string_view text, std::size_t &pos, int max, int &value) {
  int n = 0;
  value = 0;
  while (n < max && pos < text.size() && is_digit(text[pos])) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++n;
  }
  return n;
}

// Walks the picture and the text together: at M and D one or two digits, at
// Y two or (under YYYY, when the text's third character is a digit) four;
// at any other picture character the text passes over a non-digit. The
// picture moves on by two after each field; the walk stops at either end.
DATEWALK date_walk(std::string_view text, std::string_view pic) {
  DATEWALK w;
  w.pic_m = pic.find('M') != std::string_view::npos;
  w.pic_d = pic.find('D') != std::string_view::npos;
  std::size_t ip = 0, it = 0;
  while (ip < pic.size() && it < text.size()) {
    char c = pic[ip];
    if (c == 'M') {
      w.mdigits = read_digits(text, it, 2, w.month);
      ip += 2;
    } else if (c == 'D') {
      w.ddigits = read_digits(text, it, 2, w.day);
      ip += 2;
    } else if (c == 'Y') {
      int max = 2;
      if (ip + 2 < pic.size() && pic[ip + 2] == 'Y' && it + 2 < text.size() &&
          is_digit(text[it + 2])) {
        max = 4;
        ip += 2;
      }
      w.ydigits = read_digits(text, it, max, w.year);
      ip += 2;
    } else {
      ++ip;
      if (!is_digit(text[it])) ++it;
    }
  }
  w.text_end = it;
  return w;
}

// The year a walk stands for: a typed two-digit year by the 2000-2027
// window, none typed the current year.
int walk_year(const DATEWALK &w) {
  if (w.ydigits == 0) return date_current_year();
  if (w.ydigits <= 2) return w.year <= DATE_YEAR_MAX - 2000 ? 2000 + w.year : 1900 + w.year;
  return w.year;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int month, int year) {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap(year)) return 29;
  return days[month - 1];
}

// The text without trailing characters at or below blank, and up to a NUL.
std::string_view trimmed(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] != '\0') ++n;
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ') --n;
  return s.substr(0, n);
}

void put2(std::span<char> out, std::size_t at, std::size_t limit, int v) {
  if (at < limit) out[at] = static_cast<char>('0' + v / 10 % 10);
  if (at + 1 < limit) out[at + 1] = static_cast<char>('0' + v % 10);
}

}  // namespace

int date_current_year() {
  PTIME now{};
  pt_now(now);
  return now.year;
}

int date_format(std::span<char> out, DATE16 date, std::string_view picture) {
  if (out.empty()) return ST_OK;
  std::size_t n = picture.size() < out.size() ? picture.size() : out.size() - 1;
  int year = date == 0 ? 0 : date_year(date);
  int month = date_month(date), day = date_day(date);
  std::size_t i = 0;
  while (i < n) {
    char c = picture[i];
    if (c == 'M') {
      put2(out, i, n, month);
      i += 2;
    } else if (c == 'D') {
      put2(out, i, n, day);
      i += 2;
    } else if (c == 'Y') {
      if (i + 2 < picture.size() && picture[i + 2] == 'Y') {
        put2(out, i, n, year / 100);
        put2(out, i + 2, n, year % 100);
        i += 4;
      } else {
        put2(out, i, n, year % 100);
        i += 2;
      }
    } else {
      out[i] = is_date_sep(c) ? c : ' ';
      ++i;
    }
  }
  out[n] = '\0';
  return ST_OK;
}

int date_parse(DATE16 &out, std::string_view text, std::string_view picture) {
  DATEWALK w = date_walk(trimmed(text), picture);
  if (w.month == 0 && w.day == 0 && w.year == 0) {
    out = 0;
    return ST_OK;
  }
  int year = walk_year(w);
  if (year < DATE_YEAR_MIN) year = DATE_YEAR_MIN;
  if (year > DATE_YEAR_MAX) year = DATE_YEAR_MAX;
  int month = w.month, day = w.day;
  bool given = month != 0 || day != 0;
  if (month <= 0 && given) month = 1;
  if (month > 12) month = 12;
  if (day <= 0 && given) day = 1;
  if (day >= 32) day = 31;
  out = date_pack(year, month, day);
  return ST_OK;
}

int date_check(std::string_view text, std::string_view picture, bool rest_ignored) {
  std::string_view t = trimmed(text);
  DATEWALK w = date_walk(t, picture);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (rest_ignored && i >= w.text_end) break;
    if (!is_digit(t[i]) && !is_date_sep(t[i])) return ST_FAIL;
    if (i >= w.text_end && t[i] != ' ') return ST_FAIL;   // more typed than the picture reads
  }
  if (w.month == 0 && w.day == 0 && w.year == 0) return ST_OK;   // no date
  if (w.ydigits > 2 && (w.year < DATE_YEAR_MIN || w.year > DATE_YEAR_MAX)) return ST_FAIL;
  int year = walk_year(w);
  if (year < DATE_YEAR_MIN || year > DATE_YEAR_MAX) return ST_FAIL;
  int month = w.pic_m ? w.month : 1;
  if (month < 1 || month > 12) return ST_FAIL;
  if (w.pic_d && (w.day < 1 || w.day > days_in_month(month, year))) return ST_FAIL;
  return ST_OK;
}
