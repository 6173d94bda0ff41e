// The report channels: two source channels that deliver a definition's
// records one by one, and two output channels that hand each record to the
// format's handler and keep the page. Two of each, so that one report can
// feed another (a multi-level report opens a second source while the first
// is open).
#pragma once

#include <cstdint>

#include "reports/format.h"
#include "reports/rpt.h"
#include "reports/sumcols.h"
#include "dict/dictfile.h"

struct RELTYPE;
struct RPTNAV;
struct TYPEDESC;

enum : int { RPT_CHANNELS = 2 };

// A source channel.
struct RPTSRC {
  bool busy = false;
  int reclen = 0;                 // record length the readers read
  unsigned char *rec = nullptr;   // the record buffer and its size
  int recsize = 0;
  RPTDEF *def = nullptr;
  FORMCAT *cat = nullptr;
  int inlist = -1;                // input record list
  RPTSEL *sel = nullptr;
  DICTCUR *cur = nullptr;         // the channel's own cursor (none for lists)
  int mode = RPT_MODE_KEY48;      // read mode
  TYPEDESC *type = nullptr;       // the domain's type
  RELTYPE *reltype = nullptr;     // the domain's relationship type
  char pattern[ENT_NAME_LEN + 1] = {};  // name the keyed reads start at
  int prefix = 0;                 // its significant length
  bool first = true;              // the next read is the first of a type
  int typeidx = 0;                // type table index of the "Any Entity Type" walk
  bool end = false;
  int fh = -1;                    // the Entity List file of a list domain
  int rowlen = 0;                 // length of the last list row read (with the 5 bytes)
  unsigned char *walk = nullptr;  // the walk buffer (the record buffer of
  int walksize = 0;               // entity domains) and its size
  int32_t listpos = 0;            // next item of the input list
  RPTNAV *nav = nullptr;          // the relationship walk's state
};

// An output channel.
struct RPTOUT {
  bool busy = false;
  int reclen = 0;
  FORMDEF *forms = nullptr;       // form chain and its companion
  int16_t forms2 = -1;
  RPTDEF *def = nullptr;
  FORMCAT *cat = nullptr;
  int outlist = -1;
  RPTFMTBLK *fmt = nullptr;       // the format block (page number in and out)
  uint16_t rowflags = 0;          // RPT_ROW_* of the format's row
  const RPTFMTROW *row = nullptr;
  TYPEDESC *type = nullptr;       // type of the current record
  RELTYPE *reltype = nullptr;
  uint16_t saved_fill = 0;        // the screen's fill word and attribute at open
  uint8_t saved_attr = 0;
  RPTDEST dest;                   // where the lines go
  int width = 0;                  // page width
  bool underline = false;
  unsigned char lastkey[ENTREF_LEN] = {};
  bool typechanged = true;
  bool first = true;              // no record handed to the handler yet
  bool top = false;               // a page header was just written
  int page = 1;
  int lines = 0;                  // lines used on this page (screen)
  bool stop = false;
  uint8_t reldir = 0;             // the relationship's direction when opened
  SUMCOLS cols{};                 // list columns of the current type
  char label1[33] = {}, label2[33] = {};
};

// Opens a source channel on the definition: its domain's type (or the
// relationship type), the channel's own dictionary cursor, the read mode,
// and the name the keyed reads start at, from an "=" literal of the name
// selection. 1, or -2 (DLF 8 both channels busy, DLF 19 a domain that is no
// type, DLF 6 no memory). The record buffer is `walk` of `walksize` bytes.
int rpt_source_open(RPTDEF *def, int inlist, unsigned char *walk, int walksize,
                    RPTSRC **out);
// The next record that passes the selections, into `record` (the channel's
// buffer): 1 or 34 (read with a warning), 102 at the end, another status
// after it was reported.
int rpt_source_next(RPTSRC *src, unsigned char *record);
void rpt_source_rewind(RPTSRC *src);
void rpt_source_close(RPTSRC *src);

// Opens an output channel: finds the format's row, checks that it takes the
// domain and that the domain's type exists (DLF 21 with -1, -3 or -4),
// chooses the destination for rows that ask for one. 1, 26 (ESC), or -2.
int rpt_output_open(RPTDEF *def, FORMCAT *cat, int outlist, RPTFMTBLK *fmt,
                    FORMDEF *forms, RPTOUT **out);
// The output's start at its first record: the screen taken (cleared, in
// the plain attribute for rows that ask for a destination).
void rpt_output_begin(RPTOUT *out);
// After a failed write to a file or printer: message 11, the stop flag set,
// true.
bool rpt_output_failed(RPTOUT *out);
// Prints one record: screen set-up at the first record, page headers and
// screen pauses, the type change, the handler. Its status; 26 when the user
// left a screen pause; 5 after a write error (message 11).
int rpt_output_record(RPTOUT *out, unsigned char *record);
// A screen list's pause: message 28 and a key; ESC sets the stop flag and
// gives 26, any other key starts the next screen (page number + 1).
int rpt_screen_pause(RPTOUT *out);
// The end of the output: message 29 and a key on the screen, 27 or 26 for
// printer and file, the destination closed (and printed). 1 or -2.
int rpt_output_close(RPTOUT *out, RPTFMTBLK *fmt);

// Entity readers behind rpt_source_next (1 with a record, 34, 102 at the
// end, another status after it was reported).
int rpt_read_entities(RPTSRC *src, int mode, unsigned char *record);
// The entities of one type (every type for the "Any Entity Type" pseudo
// type) through the channel's cursor, `len` bytes each: as
// rpt_read_entities, but the end of the type (102) leaves the channel's end
// flag alone.
int rpt_read_type_entities(RPTSRC *src, TYPEDESC *type, int mode, unsigned char *record, int len);
// The entities the input Entity List names (each once), of the types of the
// channel's domain: the key only with definition flag 0x800, else the
// entity read by its name (entities not in the dictionary are passed over).
int rpt_read_input_list(RPTSRC *src, int mode, unsigned char *record);
// The relationship rows of the domain's relationship type (reports/relwalk.cpp).
int rpt_read_relationships(RPTSRC *src, unsigned char *record);
// The relationship walk's state: made when the channel opens (1, or -2 after
// DLF 6), back to its start, freed.
int rpt_nav_open(RPTSRC *src);
void rpt_nav_rewind(RPTSRC *src);
void rpt_nav_free(RPTSRC *src);
int rpt_read_list_rows(RPTSRC *src, unsigned char *record, int *rowlen);
// 1 when a record of the type belongs to the channel's domain.
int rpt_type_matches(const RPTSRC *src, const TYPEDESC *type);
// 1 when the type passes the definition's type selection (the first
// selection on field 0), else 0.
int rpt_type_selected(const TYPEDESC *type, const RPTSEL *sel);
