// The form engine: a loaded form (FORMDEF, ui/form.h) shown over a record's
// form data and edited field by field.
//
// Values. A field's element in the form data is converted to display text
// and back by its type letter:
//   B  signed binary integer of 1, 2 or 4 bytes (little-endian), shown in
//      decimal, left-aligned;
//   C  characters, blank-padded;
//   D  DATE16 (ui/date.h), shown by the field's date picture;
//   F, P  8-byte IEEE double, shown in fixed point with the field's decimals;
//   T  text block: stored lines x line width characters (ui/edit.h).
// A field left with its text as it was shown keeps its stored bytes: the
// text is converted back only when the user changed it, so that a visit
// rounds no number, cuts no binary value and moves no date to another
// century. A binary value that does not fit its storage is refused.
//
// Pages. The data of a continuation page starts right behind the data of
// the page before it. A placement in a scroll region shows the occurrence
// (top line of the region + its row - the region's first row).
#pragma once

#include <cstdint>

#include "ui/form.h"

// form_show flags.
enum : unsigned {
  FSHOW_OUTPUT = 0x01,     // draw the output fields
  FSHOW_INPUT = 0x02,      // draw the input fields
  FSHOW_TEXT = 0x04,       // draw the text items
  FSHOW_FILL = 0x08,       // fill the record from the default texts first
  FSHOW_FILL_BLANK = 0x10, // fill with blanks
  FSHOW_FILL_EMPTY = 0x40, // fill only the empty fields
  FSHOW_SCROLL = 0x100,    // after drawing, Up and Down scroll the regions
  FSHOW_KEEP_TOP = 0x200,  // keep the regions' top lines
};

// form_edit flags (the other bits are passed on to the pages drawn).
enum : unsigned {
  FEDIT_STORED = 0x02,     // each field starts from its stored value
  FEDIT_BLANK = 0x10,      // each field starts blank
  FEDIT_HANDBACK = 0x20,   // unhandled keys outside 0-255 are handed back
  FEDIT_CALLER = 0x400,    // the caller manages pages and the start field
};

// The zoom state, shared with the dictionary facility's nested zoom: the
// zoomed field's name, a pointer to it (null when no zoom is pending), a
// number (the placement index at F4, or what the caller put there: with
// FEDIT_CALLER the placement to start at, else the occurrence to start on),
// the zoomed region's top line and the zoom line offset (top line x bytes
// per occurrence), both set at every F4 (0 outside regions). The page that
// a continuation page comes back to keeps its regions' top lines.
struct FORMZOOM {
  char name[FORM_NAME_LEN];
  const char *pending;
  int16_t number;
  int16_t topline;
  int16_t lineoff;
};
extern FORMZOOM form_zoom;

// Writes exactly `width` characters (no NUL) of the stored value for
// display. Returns 1.
int form_format_value(char *out, int width, const unsigned char *value, char type, int size,
                      int dec, const char *dpict);
// Stores `text` (at most `len` characters are read; a shorter text reads as
// blank-padded) into the value. 1; -2 when a binary value does not fit its
// storage (nothing is stored).
int form_convert_value(unsigned char *value, const char *text, int len, char type, int size,
                       int dec, const char *dpict);

// Draws the page: 0, or with FSHOW_SCROLL the key that ended the scrolling.
int form_show(FORMDEF *form, unsigned char *data, unsigned flags);
// Draws one field with the element data at `elem` (null: blanks). Hidden
// fields are skipped.
void form_show_field(const FORMPLACE *place, const FORMFIELD *def, const unsigned char *elem,
                     unsigned flags);
// Fills the form data of the page and of the pages after it not filled yet
// from the default texts (FSHOW_FILL, FSHOW_FILL_EMPTY, FSHOW_FILL_BLANK);
// sets each page's data-initialised flag.
void form_init_data(FORMDEF *form, unsigned char *data, unsigned flags);
// 1 when the placement's element (at `data` + its data offset + its
// occurrence) is empty, else 0; null data counts as empty.
int form_field_is_empty(const unsigned char *data, const FORMPLACE *place, const FORMFIELD *def);

// Edits the page and, through Tab and PgDn, its continuation pages. Returns
// the key that ended it: 26 ESC, 316 F3 (accepted), 317 F4 (zoom), 270 back
// to the previous page, 328 or 336 (FEDIT_CALLER), -2, or another key
// (FEDIT_HANDBACK).
int form_edit(FORMDEF *form, unsigned char *data, unsigned flags);
// Draws and edits the page that follows; "Next form could not be opened"
// and 270 when there is none.
int form_edit_next_page(FORMDEF *next, unsigned char *data, unsigned flags);
// Editing one line field (placement `index`, element at `elem`): the key
// that ended it.
int form_edit_line_field(FORMDEF *form, int index, unsigned char *elem, unsigned flags);
// The check made when a field is left: 1, or -2 (shown when `show`).
int form_field_check(FORMDEF *form, const FORMFIELD *def, const char *text, int show);
// For the zoom: bytes per occurrence x (row - region's first row) + the zoom
// line offset; -1 outside the regions.
int form_region_line_offset(int row, int col, const FORMDEF *form);

// ---- print lines -------------------------------------------------------------
// A page printed as 80-column lines, each with a line of underline marks:
// FORM_PRINT_LEN bytes, the text (80 characters) and a NUL, then the marks
// (80) and a NUL. Scroll regions and text blocks unfold to their full
// length: after the last screen row of a region come its further
// occurrences, after a text block's last screen row its further stored
// lines (when both end on one row the longer run decides). Further lines
// that print blank are left out; the page's own rows always print.
enum : int { FORM_PRINT_WIDTH = 80, FORM_PRINT_LEN = 2 * FORM_PRINT_WIDTH + 2 };
enum : unsigned {
  FPRINT_BLOCKS = 0x04,    // text blocks count as fields of their first row
  FPRINT_LAYOUT = 0x80,    // the layout: each field's area filled with "_"
                           // (input) or "~" (output), no data read
  FPRINT_GO_ON = 0x200,    // go on after the last line given (else line 1)
};
// The next print line of the page over its data (the page's own data start;
// null with FPRINT_LAYOUT): 1, or -1 when the page has no more lines.
int form_print_line(FORMDEF *page, const unsigned char *data, char *line, unsigned flags);

// Scrolls region r up (down) one line: the placement to go to.
int form_region_scroll_up(FORMDEF *form, unsigned char *data, int r);
int form_region_scroll_down(FORMDEF *form, unsigned char *data, int r);
// Inserts (insert 1) or deletes a region line at placement `index`: the
// placement to go on at.
int form_region_line(FORMDEF *form, unsigned char *data, int index, int insert);
