// Code page 437, the PC's character set, and Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The Unicode character shown for a code page 437 byte (0 shows as blank;
// the control range 1-31 as the PC's glyphs).
char32_t cp437_to_unicode(uint8_t c);
// The code page 437 byte of a Unicode character, or -1 when it has none.
int cp437_from_unicode(char32_t u);
// Append the UTF-8 form of a Unicode character.
void utf8_append(std::string &out, char32_t u);
