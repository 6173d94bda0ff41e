// Readable form sources: parsing, the checks the loader and the record
// layouts rely on, encoding into forms-file records, and printing a loaded
// form back as source.
//
// A source file holds one form: its pages in chain order, each
//
//   form NAME                      page name, at most 16 characters
//   window TOP BOTTOM LEFT RIGHT   the page's window
//   next NAME                      continuation page (the file's next page)
//   textattr N                     attribute of the text items (default 0)
//   screen                         the screen as it looks, row 1 first:
//   ...                              '_' cells are input fields, '~' cells
//   end                              output fields, the rest text items
//   region "NAME" ROW1 ROW2 COL1 COL2 OCCURS STRIDE
//   field in|out ROW COL OCC "NAME" TYPE DLEN SIZE DEC OFFSET [options]
//   field in|out ROW COL OCC "NAME"        another placement of NAME
//   text ROW COL attr=N            a text item with its own attribute
//
// Field options: attr=N (default 2 in, 0 out), flags=0xNN (default 0x02 in,
// 0 out), dpict="...", ipict="...", rule="...", help="...", default="...".
// Text items are the runs of the screen outside field cells, split where two
// or more blanks stand. The field lines are the placements in visiting
// order; a region's fields are listed once, on its first row, and the
// compiler places their copies on the region's other rows. Lines beginning
// with '#' are comments. Pages are separated by a blank line.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "ui/form.h"

struct FSFIELD {
  bool input = true;
  int attr = 2, flags = 0x02;
  int dlen = 0, size = 0, dec = 0, dataoff = 0;
  char type = 'C';
  std::string name, dpict, ipict, rule, help, deftext;
};

struct FSPLACE {
  int row = 0, col = 0, occ = 0;
  int def = -1;       // index into the page's definitions
  bool ref = false;   // written as another placement of an earlier field
  int line = 0;       // source line
};

struct FSREGION {
  std::string name;
  int row1 = 0, row2 = 0, col1 = 0, col2 = 0, occurs = 0, stride = 0;
};

struct FSTEXT {
  int row = 0, col = 0, attr = 0;
  std::string text;
};

struct FSPAGE {
  std::string name, next;
  int wtop = 1, wbottom = 24, wleft = 1, wright = 80;
  int textattr = 0;
  std::vector<std::string> screen;             // rows from 1
  std::vector<FSREGION> regions;
  std::vector<FSFIELD> defs;
  std::vector<FSPLACE> table;                  // field placements as listed
  std::vector<std::array<int, 3>> attrs;       // text overrides: row, col, attr
  int line = 0;
};

using FSREC = std::array<unsigned char, FORM_REC_LEN>;

// Parses a source; false with "line N: message" in err.
bool fs_parse(const std::string &text, std::vector<FSPAGE> &pages, std::string &err);
// Checks one form (its pages as a chain); false with the reason.
bool fs_check(const std::vector<FSPAGE> &pages, std::string &err);
// Encodes one page into its records (name, sequence bytes 0, 1, ...).
bool fs_encode(const FSPAGE &page, std::vector<FSREC> &recs, std::string &err);
// Prints a loaded form (its whole chain) as source.
std::string fs_print(const FORMDEF *form);

// Writes records into a new forms file set (`set` ends in formsys or
// formuser; an existing set is replaced). 1, or the keyed-file status.
int fs_write_set(const char *set, const std::vector<FSREC> &recs, std::string &err);
// Loads a form from the forms file set `set` (its path without extension).
int fs_load_from_set(const char *set, const char *name, FORMDEF **out, unsigned flags);
// The page names held by a set, in key order, each once.
int fs_set_names(const char *set, std::vector<std::string> &names);
