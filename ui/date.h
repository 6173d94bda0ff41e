// Packed dates and their date pictures.
//
// DATE16 is the 16-bit date stored in records (two bytes, little-endian on
// disk): (year - 1900) << 9 | month << 5 | day, years 1900-2027, months
// 1-12, days 1-31; 0 means "no date". Packed dates in chronological order are
// in unsigned numeric order.
//
// A date picture (checked by pic_check_date) is made of MM, DD and YY or
// YYYY, each at most once, and the separators blank, "-", "." and "/".
// Pictures are passed as views whose size is the picture's length.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

using DATE16 = std::uint16_t;

constexpr int DATE_YEAR_MIN = 1900;
constexpr int DATE_YEAR_MAX = 2027;

// Packs a year, month and day as they stand (no range check).
constexpr DATE16 date_pack(int year, int month, int day) {
  return static_cast<DATE16>(((year - 1900) << 9) | (month << 5) | day);
}
constexpr int date_year(DATE16 d) { return d / 512 + 1900; }
constexpr int date_month(DATE16 d) { return (d >> 5) & 15; }
constexpr int date_day(DATE16 d) { return d & 31; }

// Writes the date by the picture: as many characters as the picture has,
// then a NUL (cut to the buffer, which should hold picture length + 1).
// The zero date shows zero digits ("00/00/00"). Returns 1.
int date_format(std::span<char> out, DATE16 date, std::string_view picture);

// Reads a date typed by the picture. An empty text, or one whose fields are
// all zero (the zero date as shown), gives 0. A two-digit year 00-27 is
// 2000-2027, any other 19yy. Out-of-range values are pulled into range (the
// year to 1900-2027, the month to 1-12, the day to 1-31); a date typed
// without its year takes the current year. Returns 1.
int date_parse(DATE16 &out, std::string_view text, std::string_view picture);

// Checks a typed date against the picture before it is stored: 1 when the
// text is empty, the zero date, or a real calendar date within 1900-2027
// whose month and day (as far as the picture has them) are typed; -2 when
// the text holds other characters, more than the picture reads, or an
// impossible date (month 13, day 40, 31 February). Shows nothing. With
// rest_ignored, what follows the part the picture reads is passed over, as
// date_parse passes over it (a date typed over the shown one: "1/5/88" over
// "00/00/00" leaves "1/5/8800").
int date_check(std::string_view text, std::string_view picture, bool rest_ignored = false);

// The current year by the system clock (for dates typed without a year).
int date_current_year();
