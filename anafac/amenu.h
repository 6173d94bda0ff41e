// The analysis program's own screens: the EXTENDED ANALYSIS menu with each
// analysis's description page and its Execute / Exit choice, the choice of
// where output goes, the one-line input field, the pick of an entity from
// the selection list, the arrow question of Data Model Validation, and the
// conversion of the option menus' descriptions into menus.
//
// Converted menus live in two pools of their own, emptied together: 56 menu
// items and 4000 bytes of texts. A dialog that would need more ends the run
// through the error point ("Bad load of far menu (xindex)" for items,
// "(index)" for texts).
#pragma once

struct DICTCUR;
struct MENU;
struct FMENU;

enum : int { AMENU_ITEMS = 56, AMENU_TEXTS = 4000 };

// 0 Exit, or 1 to 7: the analysis chosen, in the menu's order (Record
// Content, Key Validation, Data Model Validation, Data Normalization,
// Screen/Report Data Usage, Element Access & Derivation, Entity-
// Relationship Validation).
int ana_menu();
void ana_describe_analysis(int index);
// 0 File (its name in ana_output_name), 1 Screen, 2 Printer (ready), 3
// Entity List (write authorization), 4 cancelled. no_entity_list non-zero:
// the menu without Entity List.
int ana_choose_destination(int no_entity_list);
// The one-line field at (row, column): the key that ended it (26 ESC). The
// buffer (width + 1 bytes) holds the default and gets the text without
// trailing blanks, its length in *length (0 after ESC).
int ana_prompt_field(int row, int column, int width, char *buffer, int *length);
// The selection list of the cursor's type on the pattern (a name without a
// wildcard is taken as it stands): 1 with the 32-character name in out, 26
// ESC, else an error status; -3 for a null argument.
int ana_pick_entity(DICTCUR *cursor, const char *pattern, char *out);
// Whether a connection with one arrow at each end is 1:1 or M:M: 1 with
// ana_dmv_arrow_answer set, 0 ESC.
int ana_ask_dmv_arrows();

void ana_fmenu_reset();
void ana_fmenu_load(const FMENU *far_menu, MENU *out);

// Registers the dialogs above as the screens the option dialog uses.
void ana_screens_install();
