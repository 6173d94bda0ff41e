// The report engine: report definitions, the run context and the run itself.
//
// A report definition (RPTDEF) names a domain (the entities of one type, the
// relationship rows of one relationship type, or the rows of an Entity List
// file), carries a field catalogue (the fields its selections and sorts can
// name, at their offsets in the record the source delivers), five
// selections of two rule lines each, up to nine sort fields and a format
// block. rpt_execute moves the records from a source channel through the
// selections and an optional sort to an output channel whose format handler
// prints them (reports/channel.h, reports/format.h). Between records it asks
// the keyboard whether the user wants to stop.
//
// Nothing here is stored on disk: the structures are the program's own.
#pragma once

#include <cstdint>

struct FORMCAT;
struct FORMDEF;

enum : int {
  RPT_NSEL = 5,           // selections per definition
  RPT_NSORT = 9,          // sort fields
  RPT_RULE_LEN = 48,      // one rule line
  RPT_TITLE_LEN = 40,     // one title line
  RPT_DOMAIN_LEN = 40,    // a type's full name (32) or a relationship name
                          // (code, verb text of up to 32, code)
  RPT_TYPENAME_LEN = 32,  // a type's full name in the domain field
  RPT_INLIST_LEN = 32,    // the input Entity List's name
  RPT_FILE_LEN = 12,      // form or data file name
  RPT_FORM_LEN = 16,      // form name of the format block
  RPT_VERBS_LEN = 320,    // verb block of the multi-level reports
  RPT_NONE = 127,         // no field (selection, sort)
  RPT_WORKLEN = 5944,     // record length of every format row
  RPT_RELROW_LEN = 112,   // a relationship row
  RPT_LINE_MAX = 160,     // a report line
};

// Domain flags (RPTDEF::flags).
enum : uint16_t {
  RPT_DOM_KEY32 = 0x1,      // keys read with mode 32 instead of 48
  RPT_DOM_LIST = 0x10,      // the rows of an Entity List file
  RPT_DOM_REL = 0x20,       // the rows of a relationship type
  RPT_DOM_INLIST = 0x40,    // the entities of the input Entity List
  RPT_DOM_NAV1 = 0x100,     // relationship navigation choices
  RPT_DOM_NAV2 = 0x200,
  RPT_DOM_MISSING = 0x400,  // the Missing Entity format on a relationship type
  RPT_DOM_KEYSONLY = 0x800, // sorts and selections use only the two keys
  RPT_DOM_ALLTYPES = 0x1000,// every type matches
  RPT_DOM_EITHER = 0x2000,  // rows of either direction; no last key kept
};

// Read modes of the entity readers (the keyed-file read flags).
enum : int { RPT_MODE_KEY48 = 48, RPT_MODE_KEY32 = 32 };

// A selection: the field it tests and two rule lines in the rule language
// (NUL-padded). With `direct` set, rule line 0 holds a name pattern (32
// characters, cut after a "*" or all 32 for an exact name) that is compared
// with the field as it stands instead of through a rule: a name holding a
// double quote cannot be written as a quoted literal of the rule language.
struct RPTSEL {
  int16_t field = RPT_NONE;
  char rule[2][RPT_RULE_LEN] = {};
  bool direct = false;
};

// The verb block of the multi-level relationship reports.
struct RPTVERBS {
  int16_t count = 0;
  char verbs[RPT_VERBS_LEN] = {};
  int16_t level = 1;
  char mode = 'T';
};

// The format block: the format bit (reports/format.h), the two title lines
// of titled formats, a form name and the next page number.
struct RPTFMTBLK {
  uint16_t format = 0;
  char title[2][RPT_TITLE_LEN] = {};
  char form[RPT_FORM_LEN] = {};
  int16_t pages = 1;
};

struct RPTDEF {
  uint16_t flags = 0;
  char domain[RPT_DOMAIN_LEN] = {};
  char file[RPT_FILE_LEN] = {};
  uint16_t reclen = 0;
  uint16_t keyoff = 0;
  uint16_t keylen = 0;
  uint16_t catcount = 0;
  uint16_t unused = 0;
  char inlist[RPT_INLIST_LEN] = {};
  FORMCAT *cat = nullptr;
  RPTSEL *sel = nullptr;          // RPT_NSEL selections
  RPTVERBS *verbs = nullptr;
  uint8_t zero = 0;
  int16_t sortcount = 0;
  int16_t sort[RPT_NSORT] = {};   // catalogue indexes; the first RPT_NONE ends
  RPTFMTBLK fmt;
};

// The run context: lists and buffers the caller lends a run.
struct RPTRUN {
  int16_t inlist = -1;            // input record list, -1 none
  unsigned char *work = nullptr;  // buffer of the sort list
  uint16_t worksize = 0;
  FORMDEF *forms = nullptr;       // form chain of the titled formats
  int16_t forms2 = -1;
  int16_t outlist = -1;           // output record list, -1 none
};

// State shared by the runs of the program: the dash line, the page count,
// the date and time ("dd-mmm-yy hh:mm ") taken when a definition was
// allocated, the blank line, and the interactive flag (always set here).
struct RPTSTATE {
  char dash[81];
  int16_t pages;
  char stamp[17];
  char blank[81];
  bool interactive;
};
extern RPTSTATE rpt_state;

// Calls into the program above: the screen was taken for a report, so the
// menus must be drawn again afterwards. Unset: nothing.
struct RPTHOOKS {
  void (*screen_taken)() = nullptr;
};
extern RPTHOOKS rpt_hooks;

// A definition with its five empty selections, verb block and format block
// at their starting values (no catalogue). 1, or -2 (QND 13 shown).
int rpt_def_alloc(RPTDEF **out);
// Frees the catalogue, the selections, the verb block and the definition.
void rpt_def_free(RPTDEF *def);
int rpt_ctx_alloc(RPTRUN **out);
void rpt_ctx_free(RPTRUN *ctx);

// Runs the report: 1, 26 (the user stopped it), 5 (a write error or a key
// during output stopped it) or -2 (reported).
int rpt_execute(RPTDEF *def, RPTRUN *ctx);
// 1 to go on, 26 when a key was pressed and the user answered Y to "Do you
// want to stop this report? (Y/N)".
int rpt_poll_stop();
// The sort row of a record: the key prefix (the record's key, or for Entity
// List and relationship domains the record number in `rowno` as 6 digits,
// the record itself going into `keylist` at that number), then each sort
// field formatted by its picture, binary fields right-aligned. 1, or -2
// (DLF 17 when the fields do not fit `rowlen`).
int rpt_build_sort_row(RPTDEF *def, int rowlen, int32_t rowno, int keylist,
                       const unsigned char *record, char *row);
// 1 when the record passes every selection in use (a field index at or past
// the catalogue count is no selection), else 0.
int rpt_select_match(const FORMCAT *cat, int catcount, const RPTSEL *sel,
                     const unsigned char *record);
