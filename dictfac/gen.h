// The record-definition generator: the data definition of a Record in C,
// BASIC, PL/I or COBOL, written to the screen, a printer file or a file.
//
// Generator item, 47 bytes, one per element-list entry (little-endian):
//    0  name (32, blank-padded)        32  occurrence count (16)
//   34  sequence number (16)           36  kind: 'R' or 'r' a nested Record,
//                                          anything else an Element
//   filled when the item is read:
//   37  storage type                   38  storage length (16)
//   40  decimals (8; a text field's lines)
//   41  output picture, 43 input picture, 45 initial value: each the offset
//       (16) of the text in the shared record buffer, 0 when absent
// The first 37 bytes come from the Record's element list: 115 entries of 42
// bytes from record byte 212 (name 32, occurrences 16-bit, sequence 16-bit,
// kind, a 5-character note). An entry holding nothing (every byte NUL or
// blank) is passed over; a blank name with anything else in its entry is a
// nameless item.
//
// The form "DD.GENER" (GENFORM): structure or map name (32) at 0, element-
// name prefix (16) at 32, language (5) at 48, three bytes not read at 53,
// format (6) at 56: text beginning with "O" or "o" takes the Elements'
// output pictures, anything else their input pictures.
//
// Values read from an Element: input picture (25) at record byte 276,
// output picture (25) at 301, storage type at 386, storage length (16) at
// 388, decimals at 390, initial value (32) at 391. A text that is all blank
// (or NUL) is absent; up to 5 leading blanks of a picture are skipped.
//
// Problems found on the way are written into the output as comments of six
// kinds, pending until the item's line is written (C, BASIC: after it) or
// before it (PL/I, COBOL), in the order of their numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reports/format.h"

enum : int {
  GEN_ITEM_LEN = 47,
  GEN_MAX_ITEMS = 115,
  GEN_ENTRIES_LEN = 6024,      // the buffer of a Record's items
  GEN_LIST_BUFFER = 5405,      // the item stack's memory part, at best
  GEN_MAX_LEVEL = 8,           // a Record nested deeper is an empty group
  // item bytes
  GEN_NAME = 0, GEN_OCCURS = 32, GEN_SEQ = 34, GEN_KIND = 36, GEN_STYPE = 37,
  GEN_SLEN = 38, GEN_DEC = 40, GEN_OPIC = 41, GEN_IPIC = 43, GEN_VALUE = 45,
  // the element list of a Record
  GEN_REC_ITEMS = 212, GEN_REC_ITEM_LEN = 42, GEN_REC_ITEM_COPY = 37,
  // the Element's values
  GEN_ELE_IPIC = 276, GEN_ELE_OPIC = 301, GEN_PIC_LEN = 25, GEN_ELE_STYPE = 386,
  GEN_ELE_SLEN = 388, GEN_ELE_DEC = 390, GEN_ELE_VALUE = 391, GEN_VALUE_LEN = 32,
  // GENFORM
  GEN_FORM_NAME = 0, GEN_FORM_PREFIX = 32, GEN_FORM_LANG = 48, GEN_FORM_FORMAT = 56,
  GEN_FORM_LEN = 62, GEN_PREFIX_LEN = 16, GEN_LANG_LEN = 5, GEN_FORMAT_LEN = 6,
  GEN_KINDS = 6,               // problem comment kinds 1-6
};

// GENLANG, the output languages.
enum : int { GEN_C = 1, GEN_BASIC = 2, GEN_PLI = 3, GEN_COBOL = 4 };

// An open output: the destination and the line being built (written when
// it ends, without trailing blanks; no line of a definition comes near the
// buffer's size, and what would pass it is dropped).
struct GENOUT {
  RPTDEST dest;
  char line[512];
  int col = 0;                 // characters of the line so far
};

// The six pending problem comments, kinds 1-6 at [0]-[5].
struct GENPEND {
  bool kind[GEN_KINDS];
};

// The language of the 5-character field, or 0 when it names none.
int gen_language(const char *field);
// The check of the filled form (GENFORM): the language, or 0 after the
// message saying what to mend.
int gen_form_check(const unsigned char *data);
// The Record's element list (the record in `record`) as generator items in
// `entries` (GEN_MAX_ITEMS x GEN_ITEM_LEN bytes): their count.
int gen_read_entries(const unsigned char *record, unsigned char *entries);

// Asks for the form, then the destination, and writes the definition of
// the items. 1, 26 (cancelled) or -2.
int gen_record_definition(const unsigned char *entries, int count, const char *name, int readflag);
// Writes the items of one Record level: pushes them onto the item list (a
// record list used as a stack, *top its height) and takes them off in
// element-list order. 1 or -2.
int gen_expand(int list, int32_t *top, const unsigned char *entries, int count, const char *prefix,
               int lang, GENOUT *out, int level, char format, GENPEND *pending, int readflag);
// Fills an item from its Element (a nested Record only gets its storage
// type 'r'). 1, or -2 after a reported read failure.
int gen_read_item(unsigned char *item, GENPEND *pending);
int gen_element(const unsigned char *item, int lang, GENOUT *out, const char *prefix, int level,
                char format, GENPEND *pending, int readflag);
int gen_group(int list, int32_t *top, const unsigned char *item, int lang, GENOUT *out,
              const char *prefix, int level, char format, GENPEND *pending, int readflag);
// Writes one problem comment of the kind (1-6).
void gen_comment(GENOUT *out, int lang, int kind);
// Closes the destination: 1, or -2 after its message.
int gen_close_output(GENOUT *out);

// The allocation of the item list's buffer; tests make it fail.
extern void *(*gen_alloc)(size_t size);
