// sdfac, the screen data facility: Data Files (dictionary entities of type
// SDE) and the records of their user data files, entered and shown through
// user screens.
//
// A Data File entity names, in its data from record byte 120:
//   120  file name (12 characters): the keyed file set NAME.dat / NAME.idx
//        in the current directory; the text up to its first blank or control
//        character, a plain name (letters, digits, "-", "_", at most 12)
//   132  screen name (16): the form of the records, from `formuser` in the
//        current directory
//   148  record length (int16): 0 until the first Execute fixes it at the
//        screen's data length; else 5..2047 and at least that length
//   150  key size (int16): 1..the screen's data length
//   152  key offset (int16): 0 (a file cannot be created with another)
//
// User data file: fixed-length records of the record length, one index on
// the record's first 34 bytes without duplicates. A record's key is its
// first key-size characters; the program keeps keys unique in that prefix
// itself. The bytes from the record length up to 34 are zero in every
// record the program writes (they count in the index key of a short record).
//
// The main menu (13 items) works on Data File entities; Execute runs the
// records sub-facility on one, through the same menu with other item flags
// (the records form): Copy offered, Execute and its neighbours hidden.
#pragma once

#include <cstdint>

#include "dictfac/fac.h"
#include "ui/menu.h"

struct FORMDEF;
struct KFHANDLE;
struct TYPEDESC;

enum : int {
  SDF_ITEMS = 13,
  SDF_COPY_ITEM = 3,
  SDF_EXECUTE_ITEM = 10,
  SDF_EXIT_ITEM = 12,
  SDF_NAME_LEN = 32,           // a name box, the current name
  SDF_LIST_KEY_LEN = 64,       // a key of the record list
  SDF_INDEX_LEN = 34,          // the user data file's index key
  SDF_REC_MIN = 5,
  SDF_REC_MAX = 2047,
  SDF_ENTITY_COPY = 650,       // the Data File record kept while its records run
  SDF_EXIT_START_FAILED = -2,  // the exit status of a start that failed
  SDE_TYPE = 30,
  SDE_FILE_OFF = 120,
  SDE_FILE_LEN = 12,
  SDE_SCREEN_OFF = 132,
  SDE_SCREEN_LEN = 16,
  SDE_RECLEN_OFF = 148,
  SDE_KEYSIZE_OFF = 150,
  SDE_KEYOFF_OFF = 152,
};

// The menu items (and the end item), their action bits and the two flag
// sets of the items: the Data File form and the records form.
extern MENUITEM sdf_menu_items[SDF_ITEMS + 1];
extern const ACTMASK sdf_action_bits[SDF_ITEMS];
extern const uint16_t sdf_main_flags[SDF_ITEMS];
extern const uint16_t sdf_records_flags[SDF_ITEMS];

// The state of the run.
struct SDFSTATE {
  MENU menu;
  KFHANDLE *records;           // the open user data file, or null
  FORMDEF *form;               // its screen
  unsigned char *entity;       // the Data File record while its records run
  int reclen, keysize;         // of the open Data File
  char name[SDF_NAME_LEN + 1]; // the current name
  char filename[SDE_FILE_LEN + 1];
  // The current key (key-size characters) and the record buffer; the
  // record buffer reaches past the longest record by the index length, so
  // that a short record's index key is made of bytes the program set.
  char key[SDF_REC_MAX + 1];
  unsigned char rec[SDF_REC_MAX + SDF_INDEX_LEN + 1];
  int restored;                // 0: the screen is redrawn before the next choice
};
extern SDFSTATE sdf;

// The program: 0 after a normal end, 254 (-2) when the start failed.
int sdf_main(int argc, char **argv);
// 1, or -2 after its message (the project dictionary closed again).
int sdf_start();
// Clears the screen and closes the project dictionary.
void sdf_stop();
// One main-menu action on Data File entities: 1, 26 (ESC) or the status of
// a failure.
int sdf_data_file_action(ACTMASK action);
// Checks the Data File, opens (first creates) its keyed file set and runs
// the records sub-facility: 1, or the status of the failing step after its
// message.
int sdf_open_records(char *name);
// Its pieces: the checks, the file opened and the menu in its records form
// (1 with the title of the records menu, or the status after its message),
// and everything given back again.
int sdf_records_open(char *name, char *title, int size);
void sdf_records_close();
// The file name of the Data File record (its 12-character field) into
// sdf.filename: 1 for a plain name; 105 for another (sdf.filename empty).
int sdf_file_name(const unsigned char *rec);

// The menu in its records form and back in its Data File form.
void sdf_menu_records();
void sdf_menu_main();
// The Data File type of the metamodel.
TYPEDESC *sdf_type();

// ---- the records sub-facility (records.cpp) -------------------------------
// The loop of the sub-facility on the open file, under the title.
void sdf_records_menu(const char *title);
// One action by its letter on the keys typed: 1, 0 (not found), 2
// (cancelled), 26, or -2 after a system error.
int sdf_record_action(int letter, char *key, char *key2, const char *title);
// The paged list of the keys matching the pattern; select 1 lets the user
// pick one into sdf.key. 1, 26, 101 (nothing matches) or -2.
int sdf_record_list(const char *pattern, const char *title, int select);
// Prints a record through its screen, page by page, as text lines.
int sdf_print_record(FORMDEF *form, const unsigned char *record, struct RPTDEST *dest, unsigned flags);
// The rows of the title (the name and " RECORDS ").
void sdf_records_title(const char *name, char *title, int size);
