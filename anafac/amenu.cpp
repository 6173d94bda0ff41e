// The analysis program's own screens (see amenu.h).
#include "anafac/amenu.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "anafac/access/ahelp.h"
#include "anafac/access/ascr.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/options.h"
#include "anafac/output/dev.h"
#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dictfac/sel.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "ui/edit.h"
#include "ui/key.h"
#include "ui/menu.h"
#include "ui/print.h"
#include "ui/scr.h"
#include "ui/shared.h"
#include "ui/util.h"

namespace {

// ---- the EXTENDED ANALYSIS menu and the execute menu -------------------------

const char k_exit_help[] = "Exit this menu";

// The order counts: an item's index also selects its description page and its title, and ana_menu
// returns it plus one. The row offsets rise by 2, which leaves a row between the analyses. The
// item of nulls ends the table.
MENUITEM g_main_items[] = {
    {{"1 Record Content", nullptr, nullptr},
     33,
     1,
     "1",
     "Examines Elements and Records contained in Records",
     0,
     1,
     0},
    {{"2 Key Validation", nullptr, nullptr},
     33,
     1,
     "2",
     "Identifies Records with missing, inconsistent, or multiple keys",
     2,
     1,
     0},
    {{"3 Data Model Validation", nullptr, nullptr},
     33,
     1,
     "3",
     "Compares Data Model Diagram connections to Data Relationship descriptions",
     4,
     1,
     0},
    {{"4 Data Normalization", nullptr, nullptr},
     33,
     1,
     "4",
     "Determines if Records are in 3rd Normal Form",
     6,
     1,
     0},
    {{"5 Screen/Report Data Usage", nullptr, nullptr},
     33,
     1,
     "5",
     "Examines Screen and Report Designs and their associated QNDictionary Elements",
     8,
     1,
     0},
    {{"6 Element Access & Derivation", nullptr, nullptr},
     33,
     1,
     "6",
     "Examines Elements used by Processes in Data Flow Diagrams",
     10,
     1,
     0},
    {{"7 Entity-Relationship Validation", nullptr, nullptr},
     33,
     1,
     "7",
     "Compares Entity Relationship Diagram connections to Entity Relationship descriptions",
     12,
     1,
     0},
    {{"", "  Exit  ", ""}, 8, 3, "E", k_exit_help, 15, 1, 0},
    {{nullptr, nullptr, nullptr}, 0, 0, nullptr, nullptr, 0, 0, 0},
};
MENU g_main_menu = {g_main_items, 0, 3, 6};
// The index of Exit, just behind the seven analyses; it has to move if an item is added before it.
enum : uint8_t { MAIN_EXIT = 7 };

// Execute must stay first, since ana_menu tests for item 0.
MENUITEM g_exec_items[] = {
    {{"", " Execute", "   (X)  "}, 8, 3, "X", "Execute this analysis", 20, 57, 0},
    {{"", "  Exit  ", ""}, 8, 3, "E", k_exit_help, 20, 4, 0},
    {{nullptr, nullptr, nullptr}, 0, 0, nullptr, nullptr, 0, 0, 0},
};
// Row and column are 0, so the items' offsets are themselves the screen positions: Execute stands
// at row 20, column 57.
MENU g_exec_menu = {g_exec_items, 0, 0, 0};

// One page for each analysis, in the order of the main menu, each ended by a null. The fourth page
// fills its 12 places with 11 lines and the null, so a longer page needs a larger bound. A line
// has room for 52 characters, columns 15 to 66.
const char *const k_descriptions[7][12] = {
    {" Record Content Analysis examines Elements and",
     " Records contained in Records through all levels",
     " of explosion. It identifies potential data", " redundancy in the system design by reporting",
     " on Records with shared contents.", nullptr},
    {" Key Validation Analysis identifies Record keys",
     " in a project and flags Records with missing,", " inconsistent, or multiple keys among their",
     " immediate or inherited contents. It also identifies",
     " inconsistencies between Data Store index Elements", " and Record keys.", nullptr},
    {" Data Model Validation Analysis compares", " connections on Data Model Diagrams to Data",
     " Relationships described in the QNDictionary.",
     " It reports on conflicts between the graph and",
     " the Data Relationship description.  If a Data ",
     " Relationship description screen is incomplete,",
     " the analysis fills in the names of endpoint Data", " Entities described on the graph.",
     nullptr},
    {" Data Normalization Analysis examines specified",
     " Records to determine if they are in 3rd Normal",
     " Form.  It also examines Record keys to determine",
     " relationships among Records, and verifies the",
     " findings against Data Relationship definitions", " in the QNDictionary.", " ",
     " Reports in this analysis are based on the", " assumption that you have run the Key ",
     " Validation and Data Model Validation Analyses",
     " and have resolved any problems they reveal.", nullptr},
    {" Screen/Report Data Usage Analysis identifies",
     " Elements used as fields in Screen and Report",
     " Designs. It flags Designs that use the same", " Elements", nullptr},
    {" Elements Access and Derivation Analysis", " examines the lowest-level Elements that enter",
     " or leave a Process on a Data Flow Diagram. It",
     " traces the use of Elements through Records,", " Data Flows, and Processes. It then flags",
     " Elements whose Base/Derived values are",
     " inconsistent with their use in Data Flow Diagrams.", nullptr},
    {" Entity-Relationship Validation Analysis compares",
     " connections on Entity-Relationship Diagrams to",
     " Data N-Ary Relationships described in the QNDictio-",
     " nary. It reports on conflicts between the graph and",
     " Data N-Ary Relationship descriptions. If a Data",
     " N-Ary Relationship description screen is",
     " incomplete, the analysis fills in the names of the",
     " endpoint Data Entities together with their minimum",
     " and maximum cardinality values and other relevant ", " information.", nullptr},
};

// ---- the destination menus ---------------------------------------------------------

char g_file_item[] = "QNOUTPU.PRN";

// The first item points at g_file_item, so a name written into that buffer shows in the menu
// without a change to the table.
MENUITEM g_dest_items[] = {
    {{g_file_item, nullptr, nullptr}, 12, 1, "F", "Write output to designated file", 0, 0, 0},
    {{" Screen ", nullptr, nullptr}, 8, 1, "S", "Display report on screen", 0, 14, 0},
    {{" Printer ", nullptr, nullptr}, 9, 1, "P", "Send output to printer", 0, 24, 0},
    {{" Entity List ", nullptr, nullptr}, 13, 1, "E", "Create Entity List", 0, 34, 0},
    {{nullptr, nullptr, nullptr}, 0, 0, nullptr, nullptr, 0, 0, 0},
};
// The same first three items in the same order, so the DEST_ numbers hold for both menus.
MENUITEM g_dest_items3[] = {
    g_dest_items[0],
    g_dest_items[1],
    g_dest_items[2],
    {{nullptr, nullptr, nullptr}, 0, 0, nullptr, nullptr, 0, 0, 0},
};
// The start columns make both menus end at column 79: here the last item starts at 33 + 34 = 67
// and is 13 wide; in the shorter menu it starts at 47 + 24 = 71 and is 9 wide.
MENU g_dest_menu4 = {g_dest_items, 0, 33, 22};
MENU g_dest_menu3 = {g_dest_items3, 0, 47, 22};
enum : uint8_t { DEST_FILE = 0, DEST_SCREEN = 1, DEST_PRINTER = 2, DEST_ELS = 3 };

void clear_row(int row, int from) { ascr_clear_eol(row, from, ana_fill_word()); }

// The row is cleared first, so a short message does not keep the tail of a longer one.
void message24(const char *text, int flags) {
  clear_row(24, 1);
  scr_puts(text, 24, 1, flags);
}

// The file name step: 0 chosen, 4 ESC. A refusal stays on row 24 while
// the name is edited again.
int file_name(const MENU &m) {
  // Eleven characters and the NUL, the width + 1 bytes that ana_prompt_field needs for a field of
  // 11.
  char name[12];
  std::snprintf(name, sizeof name, "%s", g_file_item);
  ana_clear_cols(22, 33, 80);
  scr_puts(g_file_item, m.row, m.col, 0);
  message24("Enter file name", SA_BRIGHT);
  for (;;) {
    int length = 0;
    const int key = ana_prompt_field(m.row, m.col, 11, name, &length);
    ana_clear_cols(22, 33, 80);
    if (key == K_ESC) {
      clear_row(24, 1);
      return 4;
    }
    // ana_prompt_field has already cut trailing blanks, so a blank found here lies before or
    // inside the name: "AB   " passes as "AB", while " AB" and "A B" are refused.
    if (std::strchr(name, ' ')) {
      message24("File name cannot have imbedded blanks; choose another", SA_BRIGHT);
      continue;
    }
    // A field of blanks comes back empty and is asked again, with row 24 left as it stands.
    if (!name[0]) continue;
    // Created when absent; an existing file keeps its contents here.
    const int h = pf_open(name, PF_READ | PF_CREATE);
    if (h < 0) {
      message24("Unable to open that file; choose another", SA_BRIGHT);
      continue;
    }
    // The open only proves that the name can be used; what is handed on is the name, not the
    // handle.
    pf_close(h);
    std::snprintf(ana_output_name, sizeof ana_output_name, "%s", name);
    return 0;
  }
}

// ---- the pools of converted menus ----------------------------------------------------

MENUITEM g_item_pool[AMENU_ITEMS];
// Both counts only grow while menus are loaded. After ana_fmenu_reset the next loads write over
// the same entries, so a MENU converted before the reset must not be used any more.
int g_items_used = 0;
char g_text_pool[AMENU_TEXTS];
int g_texts_used = 0;

// Never returns, so the callers carry on without a failure case of their own.
[[noreturn]] void bad_load(const char *what) {
  ana_say("Bad load of far menu (%s)\n", what);
  ana_jump(-1);
}

// Copies a text into the pool and returns its place there. A null becomes an empty text and still
// takes 1 byte, so converted items hold no null texts.
const char *pool_text(const char *text) {
  if (!text) text = "";
  const int n = static_cast<int>(std::strlen(text)) + 1;
  // The whole copy, NUL included, must lie in the pool.
  if (g_texts_used + n > AMENU_TEXTS) bad_load("index");
  // With 3996 bytes used, a text of 3 letters takes 4 and just fits; one of 4 letters would have
  // ended the run above.
  char *at = g_text_pool + g_texts_used;
  std::memcpy(at, text, static_cast<size_t>(n));
  g_texts_used += n;
  return at;
}

// An item ends the list when its three text lines are all null or empty, whatever its other fields
// hold.
bool end_item(const FMITEM &it) {
  for (const char *t : it.text)
    if (t && *t) return false;
  return true;
}

}  // namespace

// ---- the menu ----------------------------------------------------------------------------

int ana_menu() {
  for (;;) {
    // Each turn draws the screen anew, because a description page may have replaced it.
    ascr_set_fill(ana_fill_word());
    ascr_clear_rect(2, 3, 1, 80, ASCR_BLANK);
    scr_puts("EXTENDED ANALYSIS", 2, 4, 0);
    ana_menu_draw(&g_main_menu);
    // The choice is read from the menu's current field. That field is kept between turns, so after
    // Exit on a description page the same analysis is current again.
    ana_menu_choose(&g_main_menu);
    if (g_main_menu.current == MAIN_EXIT) return 0;
    ana_describe_analysis(g_main_menu.current);
    ana_menu_draw(&g_exec_menu);
    ana_menu_choose(&g_exec_menu);
    // Item 0 is Execute. The index goes out plus one because 0 means Exit: Key Validation, index
    // 1, returns 2. Any other choice goes round to the main menu.
    if (g_exec_menu.current == 0) return g_main_menu.current + 1;
  }
}

void ana_describe_analysis(int index) {
  // An index without a page leaves the screen and the current title as they are.
  if (index < 0 || index > 6) return;
  ana_title_index = static_cast<int16_t>(index);
  ascr_set_fill(ana_fill_word());
  ascr_clear_rect(2, 3, 1, 80, ASCR_BLANK);
  char line[96];
  // The heading takes 20 columns and the title is right-aligned in the next 57, so the line ends
  // at column 77; a longer title is cut to 57 characters.
  std::snprintf(line, sizeof line, "   EXTENDED ANALYSIS%57.57s", ana_title(index));
  scr_puts(line, 2, 1, 0);
  for (int i = 0; k_descriptions[index][i]; ++i) {
    const char *text = k_descriptions[index][i];
    scr_puts(text, 7 + i, 15, SA_HIGH);
    // Pads the line in highlight so that the page looks like one block. A text of 46 characters
    // gets blanks from column 61 to 66; one of 52 gets none.
    for (int c = 15 + static_cast<int>(std::strlen(text)); c <= 66; ++c)
      scr_puts(" ", 7 + i, c, SA_HIGH);
  }
}

// ---- the destination -------------------------------------------------------------------

int ana_choose_destination(int no_entity_list) {
  MENU &m = no_entity_list ? g_dest_menu3 : g_dest_menu4;
  // The menu is static and remembers its last choice; each call starts again on File.
  m.current = 0;
  char name7[8] = {};
  unique_name(name7);
  // Only the seven characters are copied, without a NUL, so the ".PRN" behind them stays.
  std::memcpy(g_file_item, name7, 7);
  // The shorter table holds its own copy of the item, and its text must be this same buffer for
  // the new name to show there too.
  g_dest_items3[0].text[0] = g_file_item;
  for (;;) {
    // Drawn again on each turn, so a refused printer or entity list brings back the menu and its
    // question.
    ana_menu_draw(&m);
    clear_row(24, 1);
    scr_puts("Where should output go?", 24, 1, 0);
    // A stack of one menu and the ending null is used because this form of choice lets ESC cancel.
    MENU *stack[2] = {&m, nullptr};
    int index = 0;
    if (ana_menu_choose_stack(stack, &index) != ST_OK) return 4;
    switch (m.current) {
      case DEST_FILE:
        // Its results, 0 and 4, are already those of this function.
        return file_name(m);
      case DEST_SCREEN:
        return 1;
      case DEST_PRINTER: {
        const PRTCFG &cfg = shared_blk.prt[shared_blk.prt_select != 0 ? 1 : 0];
        prt_port_init(cfg.port, prt_line_params(cfg));
        if (prt_ready() == ST_OK) return 2;
        message24("Printer not ready. Press any key to continue; ESC to abort", SA_BRIGHT);
        ana_wait_key_typed();
        break;
      }
      // Entity List, which only the four-item menu offers.
      default:
        if (ana_write_allowed) return 3;
        message24("You are not authorized for this command in this project", 0);
        ana_wait_key_typed();
        break;
    }
  }
}

// ---- the field, the pick, the arrow question ----------------------------------------

int ana_prompt_field(int row, int column, int width, char *buffer, int *length) {
  // Refused arguments look like ESC to the caller, and neither the buffer nor the length is
  // written.
  if (!buffer || !length || width < 1) return K_ESC;
  if (width > 80) width = 80;
  const std::string blanks(static_cast<size_t>(width), ' ');
  // The blanks show the whole width of the field in highlight before the default is written over
  // them.
  scr_puts(blanks.c_str(), row, column, SA_HIGH);
  if (buffer[0]) scr_puts(buffer, row, column, SA_HIGH);
  size_t n = strnlen(buffer, static_cast<size_t>(width));
  // Clears everything behind the default, the byte at index width included. With width 6 and "ab"
  // that is 5 bytes, indexes 2 to 6.
  std::memset(buffer + n, 0, static_cast<size_t>(width) + 1 - n);
  const int key = fld_edit(buffer, width, SA_HIGH, row, column, 0, 2);
  // Stays 0 after ESC, so the buffer then comes back empty and the default is lost. Otherwise it
  // ends behind the last character above a blank: "ab" and two blanks give 2. The unsigned
  // comparison lets characters above 127 count as text.
  int len = 0;
  if (key != K_ESC)
    for (int i = 0; i < width; ++i)
      if (static_cast<unsigned char>(buffer[i]) > ' ') len = i + 1;
  // A gap left in the middle of the text shows as a blank, and is one.
  for (int i = 0; i < len; ++i)
    if (buffer[i] == 0) buffer[i] = ' ';
  buffer[len] = 0;
  *length = len;
  return key;
}

int ana_pick_entity(DICTCUR *cursor, const char *pattern, char *out) {
  if (!cursor || !pattern || !out) return ASCR_NULL;
  // Emptied first, so a cancel or an error leaves an empty name and not an old one.
  out[0] = 0;
  char name[ENT_NAME_LEN + 1];
  // The selection gets a name of exactly 32 characters: "ORDER" is filled up with 27 blanks, and a
  // longer pattern is cut.
  std::snprintf(name, sizeof name, "%-32.32s", pattern);
  const int st = sel_pick_one(name, cursor->type);
  if (st == ST_OK) {
    std::memcpy(out, sel_result, ENT_NAME_LEN);
    // The result is copied at its fixed length, so the NUL is added here and out needs
    // ENT_NAME_LEN + 1 bytes.
    out[ENT_NAME_LEN] = 0;
  }
  return st;
}

int ana_ask_dmv_arrows() {
  // M is offered first; after a refusal the field starts with what was typed.
  char answer[2] = "M";
  for (;;) {
    scr_puts("Is a connection with one arrow at each end 1:1 or M:M ?", 18, 6, 0);
    int length = 0;
    if (ana_prompt_field(18, 63, 1, answer, &length) == K_ESC) return 0;
    if (answer[0] == 'm') answer[0] = 'M';
    // An empty answer has 0 here and is refused like any other wrong one.
    if (answer[0] == '1' || answer[0] == 'M') {
      ana_dmv_arrow_answer[0] = answer[0];
      ana_dmv_arrow_answer[1] = 0;
      // Removes the message that an earlier refusal may have left.
      clear_row(24, 1);
      return 1;
    }
    scr_puts("Answer must be a '1' or an 'M'", 24, 1, SA_BRIGHT);
  }
}

// ---- far menus ------------------------------------------------------------------------------

void ana_fmenu_reset() {
  g_items_used = 0;
  g_texts_used = 0;
}

void ana_fmenu_load(const FMENU *far_menu, MENU *out) {
  // Nothing is converted and out keeps its old value.
  if (!far_menu || !out || !far_menu->items) return;
  // The items of one menu lie side by side in the pool, so their first address serves as the
  // menu's item table.
  MENUITEM *first = g_item_pool + g_items_used;
  for (const FMITEM *it = far_menu->items;; ++it) {
    // Tested before a place is taken, and the end item takes one too: a menu of one item uses 2 of
    // the 56, so 28 such menus fill the pool.
    if (g_items_used >= AMENU_ITEMS) bad_load("xindex");
    MENUITEM &m = g_item_pool[g_items_used++];
    // The place may still hold an item from before a reset; the end item keeps these cleared
    // fields.
    m = MENUITEM{};
    // Copied before the test for the end, so the end item has empty texts and not nulls, and a
    // loop may stop on an empty first character.
    for (int l = 0; l < 3; ++l) m.text[l] = pool_text(it->text[l]);
    if (end_item(*it)) break;
    m.hot = pool_text(it->hot);
    m.help = pool_text(it->help);
    m.width = it->width;
    m.lines = it->lines;
    m.row_off = it->row_off;
    m.col_off = it->col_off;
    m.flags = it->flags;
  }
  *out = MENU{first, far_menu->current, far_menu->col, far_menu->row};
}

void ana_screens_install() {
  // The functions are passed by position, so their order here matters.
  ana_set_screens(
      {ana_fmenu_reset, ana_fmenu_load, ana_prompt_field, ana_choose_destination, ana_pick_entity});
}
