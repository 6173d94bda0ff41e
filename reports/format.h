// The standard report formats: the format table, the page header of printed
// reports, the destinations (screen, printer, file) and the handlers that
// write each record.
//
// Report text: the handlers build each line in a buffer, with control
// characters turned into blanks, and write it through the destination. In a
// file or printer file every line feed is written as CR LF (a carriage
// return of the text itself stays as it is); the screen gets the same text
// through the console stream (CR back to the margin, LF one row down).
//
// A page header (titled formats) is two lines built 132 characters wide,
// blank-filled, and written cut at the page width W:
//   line 1: "DATE:" at 0, the date (dd-mmm-yy) at 6, title line 1 (40
//           characters) at (W - 40) / 2, "PAGE" at W - 12, the page number
//           ("%d") from W - 3;
//   line 2: "TIME:" at 0, the time (hh:mm) at 6, title line 2 at the title's
//           column, the shared block's report title trimmed and ending at
//           column W - 2.
// It is written as "\n" line 1 "\n" line 2 "\n" (three lines: the page's
// line count is 3 after it); before every page but the first a file or
// printer gets a form feed, the screen is cleared.
#pragma once

#include <cstdint>

#include "reports/rpt.h"

struct RPTOUT;

// Format bits.
enum : uint16_t {
  RPT_INSPECT = 0x1,
  RPT_OUTPUT = 0x2,
  RPT_REL_LIST = 0x4,
  RPT_SUMMARY = 0x10,
  RPT_REL_SUMMARY = 0x20,
  RPT_ELIST = 0x40,
  RPT_WHERE_USED = 0x80,
  RPT_EXPLOSION = 0x100,
  RPT_AUDIT = 0x200,
  RPT_LIST = 0x800,
  RPT_MISSING = 0x3000,
  RPT_EXPANDED = 0x4000,
};

// Flags of a format row.
enum : uint16_t {
  RPT_ROW_DEST = 0x1,     // asks for a destination
  RPT_ROW_TITLED = 0x2,   // printed pages with a page header
  RPT_ROW_SCREEN = 0x4,   // screen list, pausing every 22 lines
  RPT_ROW_REL = 0x10,     // takes relationship domains
  RPT_ROW_ENTITY = 0x20,  // takes entity-type domains
};

enum : int {
  RPT_PAGE_LINES = 54,    // a titled page breaks when more lines are used
  RPT_SCREEN_LINES = 22,  // a screen list pauses when this many are used
  RPT_HEADER_LINES = 3,   // lines of a page header
};

using RPTHANDLER = int (*)(RPTOUT *out, unsigned char *record);

struct RPTFMTROW {
  uint16_t format;
  RPTHANDLER handler;
  uint16_t reclen;
  uint16_t width;
  uint16_t extra;
  uint16_t flags;
};
// The rows in table order, ended by a row with format 0.
extern const RPTFMTROW rpt_format_table[];
// The row of a format, or null.
const RPTFMTROW *rpt_format_row(unsigned format);
// The 16-character name of a format ("Summary Output"), or "" (Inspect).
const char *rpt_format_name(unsigned format);

// A destination: a file of the file layer, or the screen's console stream.
struct RPTDEST {
  int fh = -1;
  bool screen = false;
  bool error = false;     // a write failed
  bool printer = false;   // a printer file, printed when it is closed
  char name[25] = {};     // the file's name
  int used = 0;           // bytes waiting in buf
  char buf[4096];
};
// Writes text (n bytes), line feeds as CR LF to a file; through the console
// on the screen. A failed write sets the error flag.
void rpt_write(RPTDEST *d, const char *text, int n);
void rpt_puts(RPTDEST *d, const char *text);
// Writes what waits; false when this write failed (the error flag stays
// set from any failed write).
bool rpt_flush(RPTDEST *d);

// Asks "Where should output go?" and opens the destination for a page
// width: a printer file starts with the printer's reset, soft font and
// set-up string; the screen calls the width hook. 1, 26 (ESC, message 0),
// or -2.
int rpt_dest_open(RPTDEST *d, int width);
// Ends and closes the destination; a printer file (OUTDEST printer bit set)
// is printed, one whose printer bit was cleared is removed unprinted.
// 1, or -2 after its message.
int rpt_dest_close(RPTDEST *d);

// Writes the page header (see above) and moves the page number on.
void rpt_page_header(RPTDEST *d, const char title[2][RPT_TITLE_LEN], int width, int *page);

// What the handlers share: the start of a screen list's screen (rows 2 to
// 23 blanked; true when no line of the screen is used yet); the record's
// type's form loaded and the audit fields copied behind its data (1, or the
// load's status).
bool rpt_list_start(RPTOUT *out);
int rpt_type_form(RPTOUT *out, unsigned char *record);

// The handlers.
int rpt_fmt_list(RPTOUT *out, unsigned char *record);
int rpt_fmt_summary(RPTOUT *out, unsigned char *record);
int rpt_fmt_audit(RPTOUT *out, unsigned char *record);
int rpt_fmt_inspect(RPTOUT *out, unsigned char *record);
int rpt_fmt_output(RPTOUT *out, unsigned char *record);
int rpt_fmt_explosion(RPTOUT *out, unsigned char *record);
int rpt_fmt_rel_list(RPTOUT *out, unsigned char *record);
int rpt_fmt_rel_summary(RPTOUT *out, unsigned char *record);
// The handler of the Where Used and Expanded Output rows as a record
// handler: rpt_fmt_where_used with no row before it.
int rpt_fmt_expanded_record(RPTOUT *out, unsigned char *record);
