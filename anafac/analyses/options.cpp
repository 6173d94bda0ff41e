// The option dialog of the output drivers (see options.h).
#include "anafac/analyses/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "anafac/access/ascr.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/output_drivers.h"
#include "anafac/output/dev.h"
#include "dict/dictfile.h"
#include "dict/entity.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/menu.h"
#include "ui/scr.h"
#include "ui/shared.h"
#include "ui/util.h"

// Runs the option dialog of an analysis: the user picks a report or matrix, answers the questions
// that pick calls for, and picks where the output goes. The menus are built on first use from a
// text table, one pair per analysis, and are loaded through the function pointers in g_screens,
// which ana_set_screens can replace. ana_option_dialog loops over steps; it hands back the pick
// through its pointers and the other answers in globals such as ana_output_name and the element
// names. The current items of the top menu and g_last_item outlive a call, which lets a re-entry
// open on the last pick. Because of this shared state, two dialogs can't run at once.
int16_t ana_title_index = 0;

namespace {

// ---- the reports and matrices menus ---------------------------------------------

struct OPTTEXT {
  const char *text, *help;
};

// A far menu description built from its texts: one-line items at row
// offsets 0, 1, 2, ..., hot letter the text's first character.
class OPTMENU {
 public:
  // The items keep pointers to the caller's text and help, not copies, so those strings must live
  // as long as the menu. The string literals in option_texts do.
  OPTMENU(const std::vector<OPTTEXT> &texts, int width) {
    for (const OPTTEXT &t : texts) {
      hots_.push_back(std::string(1, t.text[0]));
      // The row offset is items_.size() before the push, so the first item gets 0 and the seventh
      // gets 6.
      items_.push_back(FMITEM{{t.text, "", ""},
                              static_cast<int16_t>(width),
                              1,
                              hots_.back().c_str(),
                              t.help,
                              static_cast<uint8_t>(items_.size()),
                              0,
                              0});
    }
    // The item of width and height 0 with empty texts ends the list, since FMENU holds no item
    // count. It must stay last.
    items_.push_back(FMITEM{{"", "", ""}, 0, 0, "", "", 0, 0, 0});
    // Taken after the last push_back, because a growing vector moves its items. The pointer leads
    // into this object's own items_, so a copied OPTMENU would still point at the items of the one
    // it was copied from.
    menu_ = FMENU{items_.data(), 0, 25, 6};
  }
  const FMENU *menu() const { return &menu_; }

 private:
  // A deque, because push_back leaves the strings already in it where they are. In a vector,
  // growth would move them and the c_str() pointers held by items_ would dangle.
  std::deque<std::string> hots_;
  std::vector<FMITEM> items_;
  FMENU menu_{};
};

// The reports and matrices menus of each analysis: item text and help.
struct OPTMENUS {
  int16_t bit;
  // Item width for both menus of the analysis. ANA_DNM has 43 rather than 40 because its matrix
  // item 3 is 42 characters long.
  int width;
  std::vector<OPTTEXT> reports, matrices;
};

// The position of an item is its choice number, counted from 0, and ana_option_dialog tests some
// positions directly: 2, 3 and 6 in the ANA_EPA reports, and 4, 5 and 6 in the ANA_DCA reports.
// Moving or inserting items there means changing those tests as well. The digit in the text is one
// higher than the position, and the "A" item comes last.
const std::vector<OPTMENUS> &option_texts() {
  static const std::vector<OPTMENUS> t = {
      {ANA_DCA,
       40,
       {{"1  Empty Records", "List of Records not containing Elements or Records"},
        {"2  Recursive Records", "List of Records that contain themselves"},
        {"3  Equivalent Records", "List of Record pairs with equivalent contents"},
        {"4  Subset Records", "List of Records whose contents are a subset of another Record"},
        {"5  Similar Records",
         "List of Record pairs, each REC having a high % of ELEs in common with the other"},
        {"6  Partial Subset Records",
         "List of Record pairs, one with a high % of Elements in common with the other"},
        {"A  ALL REPORTS", "Produces in sequence each of the 6 Reports listed above"}},
       {{"1  Record Contains Record (One Level)",
         "Matrix of all Records and the Records they contain"},
        {"2  Record Contains Element (One Level)",
         "Matrix of all Records and the Elements they contain"},
        {"3  Basic Contents (All Levels)",
         "Matrix of top-level Records and their lowest-level Elements"},
        {"4  Shared Elements Count", "Matrix of number of Elements in common among Records"},
        {"5  Percentage Overlap", "Matrix of % of Elements in common among Records"},
        {"A  ALL MATRICES", "Produces in sequence each of the 5 Matrices listed above"}}},
      {ANA_EPA,
       40,
       {{"1  Unexploded Data Flows", "Lists Data Flows that do not explode to Records"},
        {"2  Unprocessed Elements",
         "Lists Elements not contained in Records that explode from Data Flows"},
        {"3  Element Processing", "Lists selected Elements and the Processes that use them"},
        {"4  Element Traceability", "Lists entire path from ELE to REC to DAF to PRC"},
        {"5  Misused Base Elements", "Lists Elements labeled Base but derived by a Process"},
        {"6  Misused Derived Elements",
         "Lists Elements labeled Derived that are not the output of any Process"},
        {"A  ALL REPORTS", "Produces in sequence each of the 6 Reports listed above"}},
       {{"1  Basic Contents (All Levels)",
         "Matrix of top-level Records and their lowest-level Elements"},
        {"2  Data Flow Contents (One Level)",
         "Matrix of Data Flows and the Records they explode to"},
        {"3  Data Flow Contents (All Levels)",
         "Matrix of Data Flows and their lowest-level Elements"},
        {"4  Process Data Flows", "Matrix of Processes and their incoming and outgoing Data Flows"},
        {"5  Process Element Access",
         "Matrix of Processes and the Elements that enter and leave them via Data Flows"},
        {"A  ALL MATRICES", "Produces in sequence each of the 5 Matrices listed above"}}},
      {ANA_SCR,
       40,
       {{"1  Elements in Screen/Report Designs",
         "Lists Elements and the Screen or Report Designs that use them"},
        {"2  Equivalent Screen/Report Designs",
         "Lists Screen and/or Report Designs using the same Elements"},
        {"3  Subset Screen/Report Designs",
         "Lists Screens/Reports whose Elements are all used in another Screen/Report"},
        {"A  ALL REPORTS", "Produces in sequence each of the 3 Reports listed above"}},
       {{"1  Screen/Report Design Contents",
         "Matrix of Screen and Report Designs and the Elements they use"},
        {"2  Screen/Report Design Shared Elements",
         "Matrix of number of Elements shared among Screen and Report Designs"},
        {"A  ALL MATRICES", "Produces in sequence each of the 2 Matrices listed above"}}},
      {ANA_KVA,
       40,
       {{"1  Unkeyed Records (One Level)",
         "Lists Records with no key Elements among their immediate contents"},
        {"2  Multiple Key Records (One Level)",
         "Lists Records with more than one key among their immediate contents"},
        {"3  Key Elements (One Level)", "Lists Elements and the Records for which they are keys"},
        {"4  Foreign Keys (All Levels)",
         "Lists key Elements and Records in which they are foreign keys"},
        {"5  Inherited Keys", "Lists Records and the keys found in Records they contain"},
        {"6  Unkeyed Records (All Levels)",
         "Lists Records with no keys in their immediate or inherited contents"},
        {"7  Data Store Exceptions", "Lists Data Stores with conflicts among Record key Elements"},
        {"8  Index Elements Exceptions",
         "Lists Data Stores with missing or undefined index Elements"},
        {"A  ALL REPORTS", "Produces in sequence each of the 8 Reports listed above"}},
       {{"1  Record Contains Record (One Level)",
         "Matrix of all Records and the Records they contain"},
        {"2  Record Contains Element (One Level)",
         "Matrix of all Records and the Elements they contain"},
        {"3  Basic Contents (All Levels)",
         "Matrix of top-level Records and their lowest-level Elements"},
        {"4  Records in Data Stores", "Matrix of Data Stores and the Records they explode to"},
        {"5  Index Elements of Data Stores", "Matrix of Data Stores and their Index Elements"},
        {"A  ALL MATRICES", "Produces in sequence each of the 5 Matrices listed above"}}},
      {ANA_DMV,
       40,
       {{"1  Undescribed Data Relationships",
         "Lists connections shown on Data Model Diagrams but not described in the QND"},
        {"2  Modified Data Relationships",
         "Lists DARs whose descriptions have been completed based on a DMD connection"},
        {"3  DMD/DAR Exceptions",
         "Shows conflicting values between DARs drawn on DMDs and described in the QND"},
        {"A  ALL REPORTS", "Produces in sequence each of the 3 Reports listed above"}},
       {{"1  Data Relationships", "Matrix of all Data Entities and the relationships among them"}}},
      {ANA_DNM,
       43,
       {{"1  Repeating Groups",
         "Lists Records and Elements that occur more than once in the same Record"},
        {"2  Element Access Conflicts",
         "Lists Elements accessible by different keys in different Records"},
        {"3  Matching Key Records", "Lists Records with a one-to-one data dependency"},
        {"4  Record Dependencies", "Lists Records whose key is contained in another Record"},
        {"5  Data Entity Exceptions", "Lists DAEs that don't explode to normalized top-level RECs"},
        {"6  Data Model Relationships",
         "Lists Records used in 1-1, 1-M, and M-M Data Relationships"},
        {"7  DAR/Record Conflicts",
         "Lists Records whose keys conflict with Data Relationships in the QND"},
        {"A  ALL REPORTS", "Produces in sequence each of the 7 Reports listed above"}},
       {{"1  Record Contains Record (One Level)",
         "Matrix of all Records and the Records they contain"},
        {"2  Record Contains Element (One Level)",
         "Matrix of all Records and the Elements they contain"},
        {"3  Normalized Record Contents (All Levels)",
         "Matrix of top-level Records and their lowest-level Elements"},
        {"4  Record Dependencies", "Matrix of one-to-many data dependencies based on Record keys"},
        {"5  Data Relationships", "Matrix of Data Entities connected by Data Relationships"},
        {"6  Data Entity Records", "Matrix of Data Entities and the Records they explode to"},
        {"7  Data Entity Record Relationships",
         "Matrix of Records (exploded from Data Entities) and their Data Relationships"},
        {"A  ALL MATRICES", "Produces in sequence each of the 7 Matrices listed above"}}},
      {ANA_ERA,
       40,
       {{"1  Modified Data N-Ary Relationships",
         "Lists DNRs whose descriptions have been completed based on an ERA connection"},
        {"2  ERA/DNR Exceptions",
         "Shows conflicting values between DNRs drawn on ERAs and described in the QND"},
        {"A  ALL REPORTS", "Produces in sequence each of the 2 Reports listed above"}},
       {{"1  DNR/Record Relationships", "Matrix of all DNRs and the Records they explode to"}}},
  };
  return t;
}

// The far menus, built once from the texts, in the table's order.
const OPTMENU *menu_of(int bit, bool matrices) {
  // A deque filled once, so the addresses given out by menu_of stay valid and the same analysis
  // gets the same pointer each time. ana_option_dialog relies on that when it compares menu
  // pointers.
  static std::deque<OPTMENU> menus;
  if (menus.empty())
    for (const OPTMENUS &m : option_texts()) {
      menus.emplace_back(m.reports, m.width);
      menus.emplace_back(m.matrices, m.width);
    }
  const std::vector<OPTMENUS> &t = option_texts();
  // Each table entry has two menus side by side, reports first. For ANA_EPA, at i = 1, the reports
  // are menus[2] and the matrices menus[3]. A bit that isn't in the table gives nullptr.
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].bit == bit) return &menus[2 * i + (matrices ? 1 : 0)];
  return nullptr;
}

// ---- the option menu and the element menu --------------------------------------

enum : uint8_t { OPT_REPORTS = 0, OPT_MATRICES = 1, OPT_EXIT = 2 };

// The order must match OPT_REPORTS, OPT_MATRICES and OPT_EXIT, because the dialog compares the
// menu's current item with those values.
MENUITEM g_option_items[] = {
    {{" REPORTS", nullptr, nullptr}, 10, 1, "R", "Examine the reports from this analysis", 0, 1, 0},
    {{" MATRICES", nullptr, nullptr},
     10,
     1,
     "M",
     "Examine the matrices from this analysis",
     2,
     1,
     0},
    {{"", "  Exit  ", ""}, 8, 3, "E", "Exit this analysis", 14, 1, 0},
    {{nullptr, nullptr, nullptr}, 0, 0, nullptr, nullptr, 0, 0, 0},
};
MENU g_option_menu = {g_option_items, 0, 3, 6};

enum : uint8_t { ELEM_ONE = 0, ELEM_MULTIPLE = 1, ELEM_ALL = 2 };

// Same order as ELEM_ONE, ELEM_MULTIPLE and ELEM_ALL. The menu's column is changed at run time,
// depending on which element question is being asked.
MENUITEM g_element_items[] = {
    {{"   One Element", nullptr, nullptr}, 19, 1, "O", "Select One Element", 0, 0, 0},
    {{" Multiple Elements", nullptr, nullptr}, 19, 1, "M", "Select Multiple Elements", 1, 0, 0},
    {{"   All Elements", nullptr, nullptr}, 19, 1, "A", "Select All Elements", 2, 0, 0},
    {{nullptr, nullptr, nullptr}, 0, 0, nullptr, nullptr, 0, 0, 0},
};
MENU g_element_menu = {g_element_items, 0, 42, 15};

// The sub-menu item last chosen, given back on re-entry.
uint8_t g_last_item = 0;

// ---- the program's screens -------------------------------------------------------

ANASCREENS g_screens{};

void no_reset() {}
// Stands in when no loader is set: the result is a menu holding just an all-zero end item, static
// so that the pointer outlives the call.
void no_load(const FMENU *, MENU *out) {
  static MENUITEM end[1] = {};
  if (out) *out = MENU{end, 0, 0, 0};
}
// Answers as if the user had pressed ESC, so callers take their cancel path and leave the stored
// values alone.
int no_prompt(int, int, int, char *, int *length) {
  if (length) *length = 0;
  return K_ESC;
}
// 4 is the answer that the destination step treats as a cancel.
int no_destination(int) { return 4; }
int no_pick(DICTCUR *, const char *, char *) { return ST_ESC; }

// ---- screen pieces ---------------------------------------------------------------

void clear_rect(int top, int bottom, int left, int right) {
  ascr_clear_rect(top, bottom, left, right, ana_fill_word());
}

void clear_row24() { ana_clear_cols(24, 1, 80); }

void redraw_screen() {
  ascr_set_fill(ana_fill_word());
  ascr_clear_rect(2, 3, 1, 80, ASCR_BLANK);
  scr.fill = ana_fill_word();
  char line[96];
  // The prefix takes 20 columns and the title is right-aligned in 57, so the line is 77 characters
  // wide. An index outside the titles gives an empty string, and that part stays blank.
  std::snprintf(line, sizeof line, "   EXTENDED ANALYSIS%57.57s", ana_title(ana_title_index));
  scr_puts(line, 2, 1, 0);
  ana_menu_draw(&g_option_menu);
}

// The text trimmed of blanks at both ends into out (size bytes).
void trim_into(const char *text, char *out, size_t size) {
  while (*text == ' ') ++text;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  // Text that is too long is cut to leave room for the terminator, so size must be at least 1.
  // Text of blanks only ends up as an empty string.
  if (n >= size) n = size - 1;
  std::memcpy(out, text, n);
  out[n] = 0;
}

// A name range: a '*' whose first occurrence is the last character.
bool valid_range(const char *text) {
  // "ABC*" and "*" pass. "A*B*" fails, because its first '*' is followed by 'B', and so does text
  // with no '*' at all.
  const char *star = std::strchr(text, '*');
  return star && star[1] == 0;
}

// The element steps' state between passes of the dialog.
enum class ELEMSTATE { NONE, CANCELLED, COMPLETED };

// One threshold step: 1 stored, 0 ESC.
int ask_threshold(const char *title, int row, const char *refusal, int16_t *threshold) {
  // Reads through g_screens directly, so its function pointers must be set by then.
  // ana_option_dialog sees to that by calling ana_screens first.
  clear_row24();
  scr_puts(title, 24, 1, SA_BRIGHT);
  scr_puts("Percentage (1-100) :", row, 33, 0);
  for (;;) {
    // Declared inside the loop, so after a refused entry the field starts again at 75.
    char text[4] = "75 ";
    int length = 0;
    const int key = g_screens.prompt_field(row, 54, 3, text, &length);
    if (key == K_ESC) {
      clear_row24();
      ana_clear_cols(row, 33, 80);
      return 0;
    }
    const int v = ana_leading_number(text);
    // Blank or non-numeric input reads as 0 and is refused here too. The refusal takes the place
    // of the title on row 24, and the threshold keeps its old value until a valid number arrives.
    if (v < 1 || v > 100) {
      clear_row24();
      scr_puts(refusal, 24, 1, SA_BRIGHT);
      continue;
    }
    clear_row24();
    ana_clear_cols(row, 33, 80);
    *threshold = static_cast<int16_t>(v);
    return 1;
  }
}

// The name of a fresh printer file: a unique name and ".PRN", made here
// so that no file of that name can be there already. False when none
// could be made.
bool fresh_printer_name() {
  char name7[8] = {};
  // On failure ana_output_name is left as it was, and the destination step goes back to the menu
  // as for a cancel.
  if (unique_create("", ".PRN", name7, nullptr) != ST_OK) return false;
  std::snprintf(ana_output_name, sizeof ana_output_name, "%.7s.PRN", name7);
  return true;
}

// Matrices are printed upright on the printers that would turn them.
void matrices_upright() {
  // Only the selected printer's type is tested, but landscape is then cleared for both printers.
  // The setting isn't put back here, so it stays off after the dialog ends.
  const PRTCFG &cfg = shared_blk.prt[shared_blk.prt_select != 0 ? 1 : 0];
  if (cfg.type == 4 || cfg.type == 5 || cfg.type == 11) {
    shared_blk.prt[0].landscape = 0;
    shared_blk.prt[1].landscape = 0;
  }
}

}  // namespace

// ---- menus by analysis ------------------------------------------------------------

const FMENU *ana_reports_menu(int bit) {
  // Repeated calls with the same bit give the same address, and ana_option_dialog uses that to
  // recognise the analyses that have extra questions.
  const OPTMENU *m = menu_of(bit, false);
  return m ? m->menu() : nullptr;
}

const FMENU *ana_matrices_menu(int bit) {
  const OPTMENU *m = menu_of(bit, true);
  return m ? m->menu() : nullptr;
}

// The order differs from that of option_texts: index 1 here is key validation, while the second
// entry there is ANA_EPA. An index from one can't be used in the other.
const char *ana_title(int index) {
  static const char *const titles[] = {"RECORD CONTENT ANALYSIS",
                                       "KEY VALIDATION ANALYSIS",
                                       "DATA MODEL VALIDATION ANALYSIS",
                                       "DATA NORMALIZATION ANALYSIS",
                                       "SCREEN/REPORT DATA USAGE ANALYSIS",
                                       "ELEMENT ACCESS & DERIVATION ANALYSIS",
                                       "ENTITY RELATIONSHIP VALIDATION ANALYSIS"};
  return index >= 0 && index < 7 ? titles[index] : "";
}

void ana_set_screens(const ANASCREENS &s) {
  g_screens = s;
  if (!g_screens.fmenu_reset) g_screens.fmenu_reset = no_reset;
  if (!g_screens.fmenu_load) g_screens.fmenu_load = no_load;
  if (!g_screens.prompt_field) g_screens.prompt_field = no_prompt;
  if (!g_screens.choose_destination) g_screens.choose_destination = no_destination;
  if (!g_screens.pick_entity) g_screens.pick_entity = no_pick;
}

const ANASCREENS &ana_screens() {
  // Testing one pointer is enough, because ana_set_screens fills in all five together.
  if (!g_screens.fmenu_reset) ana_set_screens({});
  return g_screens;
}

// Reads the number at the start and ignores what follows: "75 " gives 75 and "12AB" gives 12.
// Null, empty or non-numeric text gives 0, so a caller can't tell those from a real zero.
int ana_leading_number(const char *text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  const long v = std::strtol(text, nullptr, 10);
  // Clamped to the 16-bit range, so 99999 becomes 32767 and a later cast to int16_t keeps the
  // value.
  return v < -32768 ? -32768 : v > 32767 ? 32767 : static_cast<int>(v);
}

// ---- the element prompt -------------------------------------------------------------

int ana_ask_element(char *buffer, const char *type, const char *label, int row, int column,
                    int width) {
  const ANASCREENS &ui = ana_screens();
  // buffer must hold width + 1 bytes. The upper limit of 80 matches text[81] below. A return of 0
  // means nothing was chosen, and buffer is then unchanged.
  if (!buffer || !type || !label || width < 1 || width > 80) return 0;
  scr_puts(label, row, column, 0);
  std::vector<char> field(static_cast<size_t>(width) + 1, ' ');
  field[static_cast<size_t>(width)] = 0;
  int length = 0;
  // The field starts two columns after the label's end: the dialog's 10-character "ELE Name: " at
  // column 35 puts it at column 47.
  if (ui.prompt_field(row, column + static_cast<int>(std::strlen(label)) + 2, width, field.data(),
                      &length) == K_ESC)
    return 0;
  char text[81];
  trim_into(field.data(), text, sizeof text);
  // A name without '*' is taken as typed, with no lookup in the dictionary. Text with a '*'
  // anywhere, or an empty field, leads to the selection list.
  if (text[0] && !std::strchr(text, '*')) {
    std::snprintf(buffer, static_cast<size_t>(width) + 1, "%s", text);
    return 1;
  }
  // A pattern, or nothing: the selection list of the type's entities.
  static DICTCUR cur;
  int reclen = 0;
  if (typinit(&ana_dict, type, &cur, &reclen) != ST_OK) {
    scr_puts("Unable to open entity type - severe error", 24, 1, 0);
    key_wait();
    return 0;
  }
  char first[ENT_NAME_LEN + 1];
  // The key is padded with blanks to 32 characters. The read then asks for the first entry at or
  // after it, and a result of 0 or less means there is nothing to list.
  std::snprintf(first, sizeof first, "%-32.32s", "*.*");
  if (adict_read_key(&cur, RECBUF, RECBUF_LEN, first, ENT_NAME_LEN, ADICT_GE) <= 0) {
    scr_puts("No Elements described in the QNDictionary.  Selector List not available.", 24, 1,
             SA_BRIGHT);
    key_wait();
    return 0;
  }
  ascr_set_fill(ana_fill_word());
  char picked[ENT_NAME_LEN + 1] = {};
  // An empty field lists with the pattern "*". If the user leaves the list without picking, buffer
  // keeps its old content.
  if (ui.pick_entity(&cur, text[0] ? text : "*", picked) != ST_OK) return 0;
  trim_into(picked, text, sizeof text);
  std::snprintf(buffer, static_cast<size_t>(width) + 1, "%s", text);
  return 1;
}

// ---- the dialog ----------------------------------------------------------------------

int ana_option_menu(int analysis_bit, int16_t *choice, int16_t *destination, int reentry) {
  const FMENU *reports = ana_reports_menu(analysis_bit);
  const FMENU *matrices = ana_matrices_menu(analysis_bit);
  // An analysis that isn't in the table ends with 0, the same result as when the user confirms the
  // exit.
  if (!reports || !matrices) return 0;
  return ana_option_dialog(reports, matrices, choice, destination, reentry);
}

// Returns 1 once a destination is picked, or 0 on a confirmed exit or a null argument. *choice is
// the item's position for a report and 256 * (position + 1) for a matrix, so the third matrix
// gives 768 and can't be mistaken for a report.
int ana_option_dialog(const FMENU *reports_far, const FMENU *matrices_far, int16_t *choice,
                      int16_t *destination, int reentry) {
  const ANASCREENS &ui = ana_screens();
  if (!reports_far || !matrices_far || !choice || !destination) return 0;
  ui.fmenu_reset();
  MENU reports{}, matrices{};
  ui.fmenu_load(reports_far, &reports);
  ui.fmenu_load(matrices_far, &matrices);
  // The top menu is global and still has its item from the last call. The sub-menus are fresh
  // local copies, so their item has to be restored from g_last_item.
  if (reentry) {
    (g_option_menu.current == OPT_REPORTS ? reports : matrices).current = g_last_item;
  } else {
    g_option_menu.current = OPT_REPORTS;
  }
  // These compare addresses, not contents: a caller that passes its own copy of the same menu gets
  // no element or threshold questions.
  const bool element_steps = reports_far == ana_reports_menu(ANA_EPA);
  const bool threshold_steps = reports_far == ana_reports_menu(ANA_DCA);

  // Set when an element prompt ends. The screen is redrawn after it, and DISPATCH uses this state
  // to carry on with the element steps instead of asking for a report again.
  ELEMSTATE state = ELEMSTATE::NONE;
  bool trace_owed = false;       // choice 6: the traceability step still to come
  bool processing_used = false;  // the processing step chose in this pass
  int pending_step = 5;          // the step a pending state belongs to
  bool cancelled_note = false;   // "Action cancelled" after the redraw
  *destination = 0;

  // The pieces of the dialog, as the states it moves between.
  enum class STEP { REDRAW, DISPATCH, PROCESSING, TRACE, ELEMENTS_DONE, THRESHOLDS, DESTINATION };
  STEP step = STEP::REDRAW;
  for (;;) {
    switch (step) {
      case STEP::REDRAW: {
        // Each step sets the next one before its break, which leaves only the switch. The loop
        // itself ends by a return.
        redraw_screen();
        if (cancelled_note) {
          scr_puts("Action cancelled", 24, 4, SA_BRIGHT);
          cancelled_note = false;
        }
        // The top menu is asked only on a fresh start. When reentry is set or an element step is
        // pending, the current top item stands and the dialog goes straight on to its sub-menu.
        if (state == ELEMSTATE::NONE && !reentry) {
          g_element_menu.current = 0;
          ana_menu_choose(&g_option_menu);
        }
        reentry = 0;
        // A pending element step gets its question and menu back on the redrawn screen.
        // pending_step tells which of the two it was.
        if (state != ELEMSTATE::NONE) {
          clear_rect(14, 17, 15, 80);
          if (pending_step == 5) {
            scr_puts("Element Processing on: ", 15, 18, 0);
            g_element_menu.col = 42;
          } else {
            scr_puts("Element Traceability on: ", 15, 28, 0);
            g_element_menu.col = 54;
          }
          ana_menu_draw(&g_element_menu);
        }
        step = STEP::DISPATCH;
        break;
      }

      case STEP::DISPATCH: {
        clear_rect(6, 14, 20, 80);
        if (g_option_menu.current == OPT_EXIT) {
          clear_row24();
          scr_puts("Matrices will not be saved. Are you sure you want to exit? (Y,N)", 24, 1, 0);
          const int k = key_read();
          // toupper is defined only for EOF and values of an unsigned char, so key codes outside 0
          // to 255 are ruled out first. Any key but Y goes back to the menus.
          if (k >= 0 && k < 256 && std::toupper(k) == 'Y') return 0;
          step = STEP::REDRAW;
          break;
        }
        MENU *sub = g_option_menu.current == OPT_REPORTS ? &reports : &matrices;
        // Done as soon as the matrices menu is about to be shown, before a matrix is picked.
        if (sub == &matrices) matrices_upright();
        ana_menu_draw(sub);
        // A cancelled element prompt asks again from the processing step, using the *choice
        // already stored. For choice 6 this means that cancelling the traceability prompt brings
        // both questions back.
        if (sub == &reports && state == ELEMSTATE::CANCELLED) {
          step = STEP::PROCESSING;
          break;
        }
        if (sub == &reports && state == ELEMSTATE::COMPLETED) {
          step = STEP::ELEMENTS_DONE;
          break;
        }
        MENU *stack[3] = {&g_option_menu, sub, nullptr};
        int index = 0;
        if (ana_menu_choose_stack(stack, &index) != ST_OK) {
          step = STEP::REDRAW;
          break;
        }
        // Index 0 means the choice was made in the top menu, not the sub-menu. step is still
        // DISPATCH, so the next pass opens the newly chosen item, or asks about leaving if that is
        // Exit.
        if (index == 0) break;  // another top item: dispatch again
        // Saved before the further questions, so that a later call with reentry opens on this
        // item.
        g_last_item = sub->current;
        *choice = static_cast<int16_t>(sub == &reports ? sub->current : 256 * (sub->current + 1));
        // Matrices need no element or threshold answers and go straight to the destination.
        step = sub == &reports ? STEP::PROCESSING : STEP::DESTINATION;
        break;
      }

      case STEP::PROCESSING:
      case STEP::TRACE: {
        const bool processing = step == STEP::PROCESSING;
        // Both element questions share this code. Choice 2 gets the processing question, 3 the
        // traceability question and 6 both; other choices and other analyses pass through. Choice
        // 3, for instance, goes from PROCESSING to TRACE unasked and is asked there.
        if (!element_steps ||
            (processing ? (*choice != 2 && *choice != 6) : (*choice != 3 && *choice != 6))) {
          step = processing ? STEP::TRACE : STEP::ELEMENTS_DONE;
          break;
        }
        // Remembers the second question while the first is answered, as that may involve a redraw.
        // ELEMENTS_DONE collects it.
        if (processing && *choice == 6) trace_owed = true;
        // After a processing answer in the same pass, the traceability menu starts on its first
        // item instead of the one just used.
        if (!processing && processing_used) g_element_menu.current = 0;
        // The column follows the label's length: 23 characters from column 18 end at 40, so the
        // menu starts at 42, and 25 characters from column 28 end at 52, so it starts at 54.
        g_element_menu.col = static_cast<int16_t>(processing ? 42 : 54);
        clear_rect(14, 17, 15, 80);
        if (processing)
          scr_puts("Element Processing on: ", 15, 18, 0);
        else
          scr_puts("Element Traceability on: ", 15, 28, 0);
        ana_menu_draw(&g_element_menu);
        MENU *stack[3] = {&g_option_menu, &g_element_menu, nullptr};
        int index = 0;
        if (ana_menu_choose_stack(stack, &index) != ST_OK) {
          // ESC drops both element questions and returns to the report menu. Setting reentry keeps
          // the top menu from being asked first.
          reentry = 1;
          state = ELEMSTATE::NONE;
          trace_owed = false;
          processing_used = false;
          step = STEP::REDRAW;
          break;
        }
        // The user moved to another top item, so the pending element state is dropped before that
        // item is opened.
        if (index == 0) {
          state = ELEMSTATE::NONE;
          trace_owed = false;
          processing_used = false;
          step = STEP::DISPATCH;
          break;
        }
        if (processing) processing_used = true;
        pending_step = processing ? 5 : 6;
        char *element = processing ? ana_epa_processing_element : ana_epa_trace_element;
        // "*" stands for all elements and needs no prompt, so this goes on without a redraw.
        if (g_element_menu.current == ELEM_ALL) {
          std::snprintf(element, ANA_ELEMENT_LEN, "*");
          step = STEP::ELEMENTS_DONE;
          break;
        }
        if (g_element_menu.current == ELEM_ONE) {
          // Both outcomes redraw, since the prompt or selection list has used the screen. The
          // state set below then decides whether DISPATCH goes on or asks again.
          const int got = ana_ask_element(element, "ELE", "ELE Name: ", 22, 35, 32);
          ascr_set_fill(ana_fill_word());
          reentry = 1;
          state = got ? ELEMSTATE::COMPLETED : ELEMSTATE::CANCELLED;
          step = STEP::REDRAW;
          break;
        }
        scr_puts("ELE Name Range: ", 22, 30, 0);
        char range[33];
        std::memset(range, ' ', 31);
        range[31] = 0;
        // The buffer is set up before the loop, so a refused range isn't blanked for the next try.
        // The element is stored only once the form is valid, and ESC leaves the earlier value.
        for (;;) {
          int length = 0;
          if (ui.prompt_field(22, 46, 32, range, &length) == K_ESC) {
            reentry = 1;
            state = ELEMSTATE::CANCELLED;
            break;
          }
          char text[33];
          trim_into(range, text, sizeof text);
          if (!valid_range(text)) {
            scr_puts("ELE Name range must be in form of ABC*", 24, 1, SA_BRIGHT);
            continue;
          }
          std::snprintf(element, ANA_ELEMENT_LEN, "%s", text);
          ascr_set_fill(ana_fill_word());
          reentry = 1;
          state = ELEMSTATE::COMPLETED;
          break;
        }
        step = STEP::REDRAW;
        break;
      }

      case STEP::ELEMENTS_DONE:
        // For choice 6 this is reached twice: after the processing answer it leads to TRACE, and
        // after the traceability answer, with the flag now cleared, it goes on. The flag must be
        // cleared before TRACE or the question would repeat.
        if (trace_owed) {
          trace_owed = false;
          step = STEP::TRACE;
          break;
        }
        // The element steps are over, so their state is cleared. Otherwise a later redraw would
        // show the element menu again and DISPATCH would skip the report menu.
        state = ELEMSTATE::NONE;
        processing_used = false;
        reentry = 0;
        step = STEP::THRESHOLDS;
        break;

      case STEP::THRESHOLDS:
        // Set first, so the breaks below lead to the destination unless a cancelled threshold
        // overrides it.
        step = STEP::DESTINATION;
        if (!threshold_steps) break;
        // Choice 4 asks for the first threshold, 5 for the second and 6 for both, one after the
        // other. ESC at either returns to the report menu; if it comes at the second, the first
        // value has already been stored.
        if ((*choice == 4 || *choice == 6) &&
            !ask_threshold("Threshold percentage for Similar Record Report", 17,
                           "Please enter a number between 1 and 100 for the threshold percentage",
                           &ana_dca_threshold5)) {
          step = STEP::DISPATCH;
          break;
        }
        if ((*choice == 5 || *choice == 6) &&
            !ask_threshold("Threshold percentage for Partial Subset Report", 21,
                           "Please enter a number for the threshold percentage",
                           &ana_dca_threshold6)) {
          step = STEP::DISPATCH;
          break;
        }
        break;

      case STEP::DESTINATION: {
        *destination = 1;
        // Cleared on each pass, so a printer pick from an earlier run doesn't carry over to
        // another destination.
        ana_print_flag = 0;
        switch (ui.choose_destination(g_option_menu.current == OPT_MATRICES ? 1 : 0)) {
          case 1:
            std::snprintf(ana_output_name, sizeof ana_output_name, "CON");
            return 1;
          case 2:
            // This break leaves only the inner switch, so a failure to make a name is handled like
            // answer 4: back to the menu with the cancel note.
            if (!fresh_printer_name()) break;
            ana_print_flag = 1;
            return 1;
          case 3:
            *destination = 8;
            return 1;
          case 4:
            break;
          // Other answers are accepted with *destination at 1, and ana_output_name is not set
          // here.
          default:
            return 1;
        }
        *destination = 0;
        // The note has to wait for the redraw, which shows it once. With reentry set, the same top
        // item opens again without being asked for.
        cancelled_note = true;
        reentry = 1;
        step = STEP::REDRAW;
        break;
      }
    }
  }
}
