// Forms: the stored description of a screen that shows or edits data, and
// the loaded form (FORMDEF) that the form engine, the dictionary and the
// reports work on.
//
// Forms files. `formsys` (system directory) and `formuser` (current
// directory) are keyed file sets of fixed-length 2000-byte records with one
// 17-byte key at offset 0: the page name (16 characters, blank-padded) and a
// sequence byte. A page is stored in one or more consecutive records under
// the same name; all numbers are little-endian, 16-bit counts signed.
//
// First record of a page (FORMHDR, 152 bytes, then part bytes):
//    0  page name (16)            16  sequence byte        17-19 not read
//   20  window top row            21  window bottom row
//   22  window left column        23  window right column
//   24  scroll regions (16)       26  placements (16)
//   28  input-field defs (16)     30  output-field defs (16)
//   32  text items (16)           34  rule pool bytes (16)
//   36  help pool bytes (16)      38  text pool bytes (16)
//   40-135 not read               136 continuation page name (16); a first
//                                     byte at or below blank means none
//  152-1999 part bytes
// Following records: 0-15 page name, 16 sequence byte, 17 not read,
// 18-1999 part bytes.
//
// The parts follow without gaps, in this order, a part continuing at byte 18
// of the next record when a record's bytes run out: placements (6 bytes
// each), scroll regions (24), input-field definitions (78), output-field
// definitions (50, the first 50 bytes of an input definition), text items
// (8), the text pool, the rule pool, the help pool. A count or size of 0 or
// less takes no bytes.
//
// Placement (6): 0 row, 1 column (1-based), 2 occurrence index, 3 kind
// (1 output field, 2 input field, 4 text item), 4 byte offset of the
// definition in its array (16).
// Scroll region (24): 0-15 name (the repeated group's name), 16 first row,
// 17 last row, 18 first column, 19 last column, 20 occurrences (16),
// 22 bytes per occurrence, 23 placements per region line.
// Field definition (78): 0 attribute, 1 flags (0x02 input, 0x10 check when
// blank, 0x20 hidden, 0x40 blink), 2 display length (16; text block: line
// width), 4 default text offset (16), 6 default text length (16), 8 data
// offset in the page's data (16), 10 storage size (16; text block: stored
// lines), 12 decimals (text block: lines shown), 13 type letter
// (B C D F P T), 14-33 display picture, 34-49 field name, 50 help offset
// (16), 52 help length (16), 54-73 input picture, 74 rule offset (16),
// 76 rule length (16).
// Text item (8): attribute (16), display length (16), text pool offset (16),
// text length (16).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

enum : int {
  FORM_REC_LEN = 2000,       // one record of a forms file
  FORM_HDR_LEN = 152,        // the stored header of a page
  FORM_NAME_LEN = 16,
  FORM_KEY_LEN = 17,         // page name and sequence byte
  FORM_CONT_START = 18,      // part bytes of a following record start here
  FORM_PLACE_LEN = 6,
  FORM_REGION_LEN = 24,
  FORM_IFIELD_LEN = 78,
  FORM_OFIELD_LEN = 50,
  FORM_TEXT_LEN = 8,
  FORM_SCREEN_ROWS = 25,
  FORM_SCREEN_COLS = 80,
  FORM_PICT_LEN = 20,
};

// form_load flags.
enum : unsigned {
  FORM_LOAD_SYS = 1,         // from formsys, else from formuser
  FORM_LOAD_CONT = 2,        // set on continuation pages
  FORM_LOAD_ONE_PAGE = 4,    // do not follow continuation pages
};

// Placement kinds.
enum : uint8_t { FORM_KIND_OUTPUT = 1, FORM_KIND_INPUT = 2, FORM_KIND_TEXT = 4 };

// Field flags.
enum : uint8_t {
  FORM_FLD_INPUT = 0x02,
  FORM_FLD_CHECK_BLANK = 0x10,
  FORM_FLD_HIDDEN = 0x20,
  FORM_FLD_BLINK = 0x40,
};

// The stored header, kept whole, with its fields read out. Counts and sizes
// below 0 are held as 0 (they take no bytes).
struct FORMHDR {
  unsigned char raw[FORM_HDR_LEN];
  char name[FORM_NAME_LEN];
  uint8_t seq;
  uint8_t wtop, wbottom, wleft, wright;
  int16_t nregions, nplaces, nifields, nofields, ntexts;
  int16_t rulesize, helpsize, textsize;
  char next[FORM_NAME_LEN];  // continuation page name
};

struct FORMPLACE {
  uint8_t row, col;
  uint8_t occ;               // which element of the field's data
  uint8_t kind;              // FORM_KIND_*
  int16_t defoff;            // byte offset of the definition in its array
};

struct FORMREGION {
  char name[FORM_NAME_LEN];
  uint8_t row1, row2, col1, col2;
  int16_t occurs;            // data lines
  uint8_t stride;            // bytes per occurrence
  uint8_t perline;           // placements per region line
};

// An input-field definition; an output-field definition uses the fields up
// to `name` (the rest is zero).
struct FORMFIELD {
  uint8_t attr;
  uint8_t flags;             // FORM_FLD_*
  int16_t dlen;              // display length; text block: line width
  int16_t defoff, deflen;    // default text in the text pool
  int16_t dataoff;           // offset in the page's data
  int16_t size;              // storage size; text block: stored lines
  uint8_t dec;               // decimals; text block: lines shown
  char type;                 // B C D F P T
  char dpict[FORM_PICT_LEN]; // display (or date) picture
  char name[FORM_NAME_LEN];
  int16_t helpoff, helplen;  // help text in the help pool
  char ipict[FORM_PICT_LEN]; // input FORMAT picture
  int16_t ruleoff, rulelen;  // edit rule in the rule pool
};

struct FORMTEXT {
  int16_t attr, dlen, off, len;
};

// One page of a loaded form; a form is the chain of its pages and the first
// page is the form handle. The chain owns its pages, each page its parts.
struct FORMDEF {
  FORMHDR hdr;
  uint8_t loadflags;         // the flags the first page was loaded with
  uint8_t hasprev;           // entered from the page before (set by the editor)
  FORMPLACE *place;          // hdr.nplaces, null when none
  FORMREGION *regions;       // hdr.nregions
  FORMFIELD *ifields;        // hdr.nifields
  FORMFIELD *ofields;        // hdr.nofields
  FORMTEXT *texts;           // hdr.ntexts
  char *rules;               // hdr.rulesize bytes
  char *helps;               // hdr.helpsize bytes
  char *textpool;            // hdr.textsize bytes
  int16_t *toplines;         // one top line per region, 0 after loading
  int16_t pagelen;           // data length of this page
  int16_t cumlen;            // this page's and all following pages' lengths
  FORMDEF *prev, *next;
  uint8_t datainit;          // set by the default filler
};

// Field catalogue entry.
struct FORMCAT {
  int16_t dlen;              // 0 for a hidden field
  int16_t dataoff;           // offset over all pages
  int16_t size;
  int16_t dec;
  char type;
  char dpict[FORM_PICT_LEN];
  char name[FORM_NAME_LEN];
  char nul;
  int16_t occurs;            // 0 outside regions
  int16_t stride;            // 0 outside regions
};

// Loads the form `name` (16 characters, or shorter and NUL-ended) with its
// continuation pages. 1; the keyed-file status of the first read (101: no
// such form); or -2 after a reported failure (no memory, a damaged form).
int form_load(const char *name, FORMDEF **out, unsigned flags);
// Releases the page, every page after it and all their parts; the page
// before it, if any, then ends the chain. Null is ignored.
void form_free(FORMDEF *form);

// The page's input- then output-field definition named by the 16 characters.
FORMFIELD *form_find_field(FORMDEF *form, const char *name);
// The input-field definition at placement `index`'s definition offset; null
// for -1 or when no input definition lies there.
FORMFIELD *form_field_of_placement(FORMDEF *form, int index);
// The definition a field placement shows (input or output by its kind), or
// null for a text item or a bad index.
FORMFIELD *form_place_field(FORMDEF *form, int index);
// The text item a placement shows, or null.
FORMTEXT *form_place_text(FORMDEF *form, int index);
// Index of the page's first scroll region holding (row, column), or -1.
int form_region_at(int row, int col, const FORMDEF *form);
// Field catalogue over all pages; *count may exceed the capacity (entries
// beyond it are counted, not written). 1, or -2 for a null form.
int form_field_catalog(FORMDEF *form, int capacity, FORMCAT *out, int *count,
                       int hidden);
// Offset from the start of the form data of its last significant byte over
// all pages; -1 when none; -2 when the form or the data is missing.
int form_data_end(const FORMDEF *form, const unsigned char *data);

// Bytes of one element of a field: 8 for F and P, line width x stored lines
// for a text block, else the storage size.
int form_elem_size(const FORMFIELD *def);

// Closes the forms files. They stay open from their first use until this,
// which also runs on every exit of the program.
void form_files_close();

// ---- the parts of a record, field by field ----------------------------------
// Decoders (the loader) and encoders (the forms compiler) of the layout at
// the top of this header; b points at the part's first byte.
void form_get_hdr(FORMHDR &h);                 // from h.raw
void form_put_hdr(const FORMHDR &h, unsigned char *b);
void form_get_place(const unsigned char *b, FORMPLACE &p);
void form_put_place(const FORMPLACE &p, unsigned char *b);
void form_get_region(const unsigned char *b, FORMREGION &g);
void form_put_region(const FORMREGION &g, unsigned char *b);
// An input definition (78 bytes), or with input false an output one (50).
void form_get_field(const unsigned char *b, FORMFIELD &f, bool input);
void form_put_field(const FORMFIELD &f, unsigned char *b, bool input);
void form_get_text(const unsigned char *b, FORMTEXT &t);
void form_put_text(const FORMTEXT &t, unsigned char *b);
// The records of one page: the first holds the header and part bytes from
// byte 152, each following one the page name, its sequence byte and part
// bytes from byte 18. False when the page would need more than 256 records.
bool form_pack_page(const FORMHDR &h, const std::vector<unsigned char> &parts,
                    std::vector<std::array<unsigned char, FORM_REC_LEN>> &recs);

// ---- record source of the loader -----------------------------------------
// form_load reads through the keyed-file layer; the same page reader runs
// over any source of 2000-byte records in key order.
struct FORMSRC {
  // First record whose key begins with the 16-character name: 1 or a status.
  int (*first)(void *ctx, const char *name16, unsigned char *rec);
  // The next record in key order: 1, 102 at the end, or a status.
  int (*next)(void *ctx, unsigned char *rec);
  void *ctx;
};
int form_load_from(FORMSRC *src, const char *name, FORMDEF **out,
                   unsigned flags);
