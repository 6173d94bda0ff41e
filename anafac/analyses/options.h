// The option dialog that every analysis's output driver loops over: the
// REPORTS / MATRICES / Exit menu, each analysis's reports and matrices
// menus, the element steps of Element Access & Derivation, the threshold
// steps of Record Content and the choice of the destination.
//
// Choice values: 0..n-1 report k+1 of an analysis with n reports, n all
// reports; 256 * k matrix k, 256 * (m + 1) all m matrices (only analyses
// with more than one matrix offer it). Destination values: 0 none chosen,
// 1 a screen or file name (ana_output_name decides), 8 an entity list.
#pragma once

#include <cstdint>

struct MENU;
struct DICTCUR;

// ---- far menu descriptions --------------------------------------------------
// The option menus are kept as descriptions and turned into MENU records
// (ui/menu.h) each time a dialog starts. A description's items end with an
// item whose three lines are all empty.
struct FMITEM {
  const char *text[3];
  int16_t width;
  int16_t lines;
  const char *hot;
  const char *help;
  uint8_t row_off;
  uint8_t col_off;
  uint16_t flags;
};
struct FMENU {
  const FMITEM *items;
  uint8_t current;
  int16_t col;
  int16_t row;
};

// The reports and matrices menus of an analysis (by its bit); null for a
// bit that names none.
const FMENU *ana_reports_menu(int analysis_bit);
const FMENU *ana_matrices_menu(int analysis_bit);

// ---- the program's screens the dialog uses -----------------------------------
// The dialogs that belong to the program's own screens (the main program
// registers them). Unset, each behaves as if the user had left it with ESC.
struct ANASCREENS {
  // Empties the pools of converted menus; converts a description into a
  // MENU whose items and texts lie in them.
  void (*fmenu_reset)();
  void (*fmenu_load)(const FMENU *far_menu, MENU *out);
  // The one-line field: the ending key (26 ESC); the buffer (width + 1
  // bytes) holds the default and returns the text without trailing blanks.
  int (*prompt_field)(int row, int col, int width, char *buffer, int *length);
  // 0 File, 1 Screen, 2 Printer, 3 Entity List, 4 cancelled.
  int (*choose_destination)(int no_entity_list);
  // The selection list of the cursor's type on a pattern: 1 picked (the
  // 32-character name in out), 26 ESC, else an error status.
  int (*pick_entity)(DICTCUR *cursor, const char *pattern, char *out);
};
void ana_set_screens(const ANASCREENS &screens);
const ANASCREENS &ana_screens();

// The analysis whose description page was shown last (0 to 6, in the order
// of the EXTENDED ANALYSIS menu): the dialog's title.
extern int16_t ana_title_index;
const char *ana_title(int index);

// ---- the dialog ---------------------------------------------------------------
// 1 go on (choice and destination set), 0 leave (Exit answered Y, or a bit
// that names no analysis). reentry: 0 on a driver's first call, 1 after.
int ana_option_menu(int analysis_bit, int16_t *choice, int16_t *destination, int reentry);
int ana_option_dialog(const FMENU *reports, const FMENU *matrices, int16_t *choice,
                      int16_t *destination, int reentry);

// The element prompt: label at (row, column), a field of width characters
// after it. 1 with a name or pattern (a '*' in it) in buffer (width + 1
// bytes), 0 when none was given.
int ana_ask_element(char *buffer, const char *type, const char *label, int row, int column,
                    int width);

// A threshold answer: its leading decimal number (blanks skipped, an
// optional sign); 0 when it has none.
int ana_leading_number(const char *text);
