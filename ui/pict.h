// Input pictures: FORMAT pictures and date pictures of form fields.
//
// A FORMAT picture (at most 30 characters) is made of the characters
// 0-9 ( ) A , X * B + - $ S Z V . ; "(n)" repeats the character before it
// (A , X 9 P Z * B 0 + - $ only) n times, 1-132, and the expansion may hold
// at most 80 characters. "+" and "-", "Z" and "*", "." and "V" exclude each
// other. A date picture begins with M or D (see ui/date.h).
//
// The checks show their refusal on the message line and return -2.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

constexpr int PIC_TEXT_MAX = 30;      // characters of a picture that are read
constexpr int PIC_EXPAND_MAX = 80;    // characters of an expansion

// A parsed FORMAT picture.
struct FORMATPIC {
  std::array<char, PIC_TEXT_MAX + 1> text{};        // the picture as given, NUL-ended
  std::array<char, PIC_EXPAND_MAX + 1> expanded{};  // upper-cased, blanks dropped,
                                                    // repetitions written out, V taken out
  std::int16_t allx = 0;        // 1 when the expansion is made of X only
  std::int16_t length = 0;      // for an all-X picture, the number of X
  std::int16_t decpos = 127;    // characters up to and including ".", or where V stood;
                                // 127 when neither
  std::int16_t decdigits = 0;   // Z * 9 + - from the decimal position to the end
  std::int16_t sign = 0;        // 1 when the expansion begins with S
};

// Checks a picture: a blank one (only characters at or below blank, or DEL,
// before its end or its 30th character) is valid; type 'D' checks a date picture, any
// other type a FORMAT picture. 1 or -2 (shown).
int pic_check(std::string_view picture, char type);

// Checks a date picture, upper-casing it in place (trailing characters at
// or below blank are not part of it). 1 or -2 (shown).
int pic_check_date(std::span<char> picture);
// The same check of a date picture (blank is valid), shown nowhere: null, or
// the text pic_check_date would show (for the forms compiler).
const char *pic_date_fault(std::string_view picture);

// Parses a FORMAT picture. 1 or -2 (shown).
int pic_parse(std::string_view picture, FORMATPIC &out);

// 1 when the entry fits the picture, -2 otherwise. A blank picture takes
// every entry. Type 'D' reads the entry as a date by the picture and refuses
// an impossible date. A bad FORMAT picture shows its error and takes nothing.
int pic_match(std::string_view entry, std::string_view picture, char type);
