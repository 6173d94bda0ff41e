// The Table of Codes: look-up of a value in a TAB entity of the dictionary
// (the rule keyword FROM).
//
// A Table of Codes entity record (type code "TAB", record length 5048) holds
// from byte 248 100 entries of 48 bytes: code (8 characters), meaning (39
// characters), one byte not used. An entry whose first code character is at
// or below blank is empty.
//
// The dictionary sits above this layer: it hands in the reader once it is
// open (codes_set_reader). Until then every table is missing.
#pragma once

#include <span>
#include <string_view>

enum : int {
  TAB_RECLEN = 5048,       // record length of the TAB type
  TAB_ENTRY_AT = 248,      // first entry
  TAB_ENTRIES = 100,
  TAB_ENTRY_LEN = 48,
  TAB_CODE_LEN = 8,
  TAB_MEANING_LEN = 39,
  TAB_MEANING_BUF = 40,    // meaning and its NUL
};

// Reads into record (reclen bytes, zero-filled first) the first TAB entity
// whose name begins with the namelen characters of name (1-32, no trailing
// blanks), as the entity record in memory: a prefix read of the dictionary
// (dict_read_ge). Returns 1, 101 or 102 when there is none, or another
// status of the dictionary read.
using CODESREADFN = int (*)(const char *name, int namelen, unsigned char *record, int reclen);
void codes_set_reader(CODESREADFN reader);

// Looks value up in the Table of Codes named table (at most 32 characters;
// trailing blanks are not part of the name). 1: found, the meaning copied
// (cut to 39 characters, NUL-ended); -2: not in the table (meaning empty);
// 101: no such table ("Table of Codes not found" and the name on the message
// line); another status of the dictionary read. The record is read into a
// buffer of its own, never into the record being edited.
int codes_lookup(std::string_view value, std::string_view table,
                 std::span<char, TAB_MEANING_BUF> meaning);
