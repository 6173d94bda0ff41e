// Tests of the facility's main program and menus: the action tables, menus
// built from Menu entities, the class, type and action screens on the
// headless screen, the walk by keys, the dispatch of actions and the start
// and end of a run over small purpose-made dictionaries.
#include "dictfac/fac.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dict/metafile.h"
#include "dict/queue.h"
#include "dict/rel.h"
#include "dictfac/fac_testlib.h"
#include "keyfile/kf.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "ui/msg.h"
#include "ui/prompt.h"
#include "ui/util.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

std::string binary_dir() { return std::getenv("SUITE_BINARY_DIR"); }

// ---- tables ----------------------------------------------------------------

TEST(FacTables, EachTypeHasItsMask) {
  fac_type_actions_init();
  int rows = 0;
  while (fac_type_actions[rows].type) rows++;
  EXPECT_EQ(rows, 72);
  struct Case {
    int number;
    ACTMASK mask;  // 0: no row
  } cases[] = {
      {1, MASK_FULL},          {2, MASK_RECORD},        {3, MASK_FULL},         {7, MASK_FULL},
      {17, MASK_FULL},         {43, MASK_FULL},         {44, MASK_FULL},        {20, MASK_GRAPH},
      {23, MASK_GRAPH},        {26, MASK_GRAPH},        {30, MASK_NO_ADD_MODIFY},
      {33, MASK_NO_ADD_MODIFY}, {40, MASK_NO_ADD_MODIFY}, {31, MASK_SHOW_ONLY}, {32, MASK_SHOW_ONLY},
      {41, MASK_SHOW_ONLY},    {42, MASK_SHOW_ONLY},    {50, MASK_FULL},        {100, MASK_FULL},
      {36, 0},                 {37, 0},                 {60, 0},                {62, 0},
      {63, 0},                 {68, 0},
  };
  for (const Case &c : cases) {
    const int row = fac_type_actions_find(type_by_number(c.number));
    if (c.mask == 0) {
      EXPECT_EQ(row, -1) << "type " << c.number;
      continue;
    }
    ASSERT_GE(row, 0) << "type " << c.number;
    EXPECT_EQ(fac_type_actions[row].mask, c.mask) << "type " << c.number;
  }
  for (int i = 0; i < rows; i++) {
    const ACTMASK m = fac_type_actions[i].mask;
    EXPECT_EQ(m & 0x20000u, 0x20000u);
    EXPECT_EQ(m & 0x2000u, 0x2000u);
    EXPECT_EQ(m & ACT_MISSING, 0u) << "Missing Entities is offered only after the Relationships selector";
    EXPECT_EQ((m & ACT_GENERATE) != 0, fac_type_actions[i].type->number == 2) << "Generate only for Record";
  }
  EXPECT_EQ(fac_type_actions_find(nullptr), -1);
}

TEST(FacTables, ActionsRunTheirReportFormats) {
  struct Case {
    ACTMASK action;
    int format;
  } cases[] = {
      {ACT_LIST, 0x800},         {ACT_SUMMARY, 0x10},   {ACT_OUTPUT, 0x2},      {ACT_RECORD_OUTPUT, 0x100},
      {ACT_REL_LIST, 0x4},       {ACT_REL_SUMMARY, 0x20}, {ACT_ENTITY_LIST, 0x40}, {ACT_MISSING, 0x3000},
      {ACT_EXPANDED, 0x4000},    {ACT_WHERE_USED, 0x80}, {ACT_AUDIT, 0x200},     {ACT_ADD, 0},
      {ACT_PREP, 0},             {ACT_LIST | ACT_AUDIT, 0x800},
  };
  for (const Case &c : cases) EXPECT_EQ(fac_action_format(c.action), c.format) << std::hex << c.action;
}

// ---- the fixture: a project and a system dictionary of its own ----------------

class FacRun : public ::testing::Test {
 protected:
  FacTestDir env;
  std::string &dir = env.dir, &sys = env.sys;

  void SetUp() override {
    env.begin("fac");
    if (HasFatalFailure()) return;
    install(dir + "/pcqdd", "empty");
    install(sys + "sld", "menus");
    fac = FACSTATE{};
    msg_show(nullptr);
  }
  void TearDown() override { env.end(); }

  static void install(const std::string &set, const std::string &name) { FacTestDir::install(set, name); }

  // Status byte of the "LOG" record of a closed set.
  static int log_status(const std::string &set) { return dict_log_status(set); }


  static void write_queue(int entries) {
    pf_remove(QUEUE_FILE);
    int h = pf_open(QUEUE_FILE, PF_WRITE | PF_CREATE | PF_TRUNC);
    ASSERT_GE(h, 0);
    pf_write(h, QUEUE_FILE, QUEUE_HDR_LEN);
    for (int i = 0; i < entries; i++) {
      QUEUEENT e{};
      std::memcpy(e.name, "ABCDEFG.STC", 11);
      e.id = i + 1;
      e.status = 1;
      uint8_t b[QUEUE_ENT_LEN];
      queue_pack(e, b);
      pf_write(h, b, sizeof b);
    }
    pf_close(h);
  }

  // The text of a screen cell range, the fill character read as a blank.
  static std::string cells(int row, int col, int n) {
    std::string s = scrtest_row(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(n));
    for (char &c : s)
      if (static_cast<unsigned char>(c) == 0xB0) c = ' ';
    return s;
  }
  static std::string row24() {
    std::string s = cells(24, 1, 80);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  // The menus as far as the type's action menu: class item, type item.
  void open_actions(int cls, int type) {
    ASSERT_EQ(fac_menu_setup(0), 1);
    fac.menus[0].current = static_cast<uint8_t>(cls);
    ASSERT_EQ(fac_menu_setup(1), 1);
    fac.menus[1].current = static_cast<uint8_t>(type);
    ASSERT_EQ(fac_menu_setup(2), 1);
  }
};

// ---- menus from Menu entities -----------------------------------------------

void put_item(unsigned char *rec, int slot, int number, const char *text, char hot, const char *code,
              const char *name) {
  unsigned char *s = rec + MNU_ITEM_OFF + slot * MNU_ITEM_LEN;
  s[0] = static_cast<unsigned char>(number);
  std::memset(s + 1, ' ', MNU_TEXT_LEN);
  std::memcpy(s + 1, text, std::strlen(text));
  s[1 + MNU_TEXT_LEN] = static_cast<unsigned char>(hot);
  std::memset(s + MNU_TARGET_OFF, ' ', ENTREF_LEN);
  std::memcpy(s + MNU_TARGET_OFF, code, 3);
  std::memcpy(s + MNU_TARGET_OFF + 3, name, std::strlen(name));
}

void put_help(unsigned char *rec, int slot, int number, const char *text) {
  unsigned char *s = rec + MNU_HELP_OFF + slot * MNU_HELP_LEN;
  s[0] = static_cast<unsigned char>(number);
  std::memset(s + 1, ' ', MNU_HELP_TEXT_LEN);
  std::memcpy(s + 1, text, std::strlen(text));
}

TEST_F(FacRun, MenuEntityItemsGapsHotLettersHelpAndTargets) {
  std::vector<unsigned char> rec(4680, 0);
  std::memcpy(rec.data(), "MNUSome Menu", 12);
  // Slots out of order; item 3 is missing, item 5 has a blank hot letter.
  put_item(rec.data(), 0, 4, "Fourth item with a long text", 'F', "ENT", "DAF");
  put_item(rec.data(), 1, 1, "First", 'a', "ENT", "ELE");
  put_item(rec.data(), 2, 2, "  Second  ", 'S', "ENT", "Record");
  put_item(rec.data(), 5, 5, "Fifth", ' ', "ENT", "TAB");
  put_item(rec.data(), 6, 9, "Beyond the maximum", 'B', "ENT", "USR");
  put_help(rec.data(), 3, 2, "Help of the second   ");
  put_help(rec.data(), 0, 4, "Help of the fourth");

  MENU m{};
  unsigned char *targets = nullptr;
  int count = 0;
  ASSERT_EQ(fac_menu_from_entity(rec.data(), 10, 1, 8, &m, &targets, &count), 1);
  EXPECT_EQ(count, 5) << "the highest number not above the maximum";
  struct Want {
    const char *text, *hot, *help;
    uint16_t flags;
    const char *target;
  } want[] = {
      {"First", "a", "", 0, "ENTELE"},
      {"  Second", "S", "Help of the second", 0, "ENTRecord"},
      {" ", "", "", MI_NOSEL | MI_HIDDEN, ""},
      {"Fourth ite", "F", "Help of the fourth", 0, "ENTDAF"},
      {"Fifth", " ", "", MI_NOSEL | MI_HIDDEN, "ENTTAB"},
  };
  for (int i = 0; i < 5; i++) {
    const MENUITEM &it = m.items[i];
    EXPECT_STREQ(it.text[0], want[i].text) << i;
    EXPECT_STREQ(it.hot, want[i].hot) << i;
    EXPECT_STREQ(it.help, want[i].help) << i;
    EXPECT_EQ(it.flags, want[i].flags) << i;
    std::string t(reinterpret_cast<const char *>(targets + i * FAC_TARGET_LEN), ENTREF_LEN);
    t.erase(t.find_last_not_of(std::string(" \0", 2)) + 1);
    EXPECT_EQ(t, want[i].target) << i;
  }
  for (int i = 5; i < 7; i++) EXPECT_TRUE(!m.items[i].text[0] && !m.items[i].text[1]) << "end item " << i;

  // Drawn: the missing item is not shown, and the arrows step over it.
  fac_menu_layout(count, m.items, 10, 1, 0, 1, 1);
  m.col = 15;
  m.row = 5;
  menu_draw(&m, 0);
  EXPECT_EQ(cells(7, 15, 10), "          ");
  EXPECT_EQ(cells(8, 15, 10), "Fourth ite");
  scrtest_keys("{Down}{Down}{Enter}");
  MENU *stack[2] = {&m, nullptr};
  int idx = -1;
  EXPECT_EQ(menu_choose_stack(stack, MENU_ESC, &idx), 1);
  EXPECT_EQ(m.current, 3);
  fac_menu_free(&m.items, count);
  EXPECT_EQ(m.items, nullptr);
  mem_free(&targets);
}

TEST_F(FacRun, MenuEntityWithoutItemsIsRefused) {
  std::vector<unsigned char> rec(4680, 0);
  std::memcpy(rec.data(), "MNUEmpty                          ", 35);
  put_item(rec.data(), 0, 12, "Too far", 'T', "ENT", "ELE");
  scrtest_keys("x");
  MENU m{};
  unsigned char *targets = nullptr;
  int count = -1;
  EXPECT_EQ(fac_menu_from_entity(rec.data(), 34, 1, 11, &m, &targets, &count), -2);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(m.items, nullptr);
  EXPECT_EQ(targets, nullptr);
  EXPECT_EQ(scrtest_keys_left(), 0u) << "the message waits for a key";
  EXPECT_EQ(msg_current, nullptr) << "and the line is cleared after it";
}

// ---- screens -----------------------------------------------------------------

TEST_F(FacRun, ClassTypeAndActionScreens) {
  ASSERT_EQ(fac_init(), 1);
  EXPECT_EQ(fac.class_count, 4);
  ASSERT_EQ(fac_menu_setup(0), 1);
  EXPECT_EQ(cells(5, 3, 10), "Data      ");
  EXPECT_EQ(cells(7, 3, 10), "Gaps      ");
  EXPECT_EQ(cells(11, 3, 10), "Odd       ");
  EXPECT_EQ(cells(21, 4, 8), "        ");
  EXPECT_EQ(cells(22, 4, 8), "  Exit  ");
  EXPECT_EQ(scrtest_attr(22, 4), scr_attr_of(SA_HIGH)) << "items other than the current one are highlighted";
  EXPECT_EQ(scrtest_attr(5, 3), scr_attr_of(SA_NORMAL));

  ASSERT_EQ(fac_menu_setup(1), 1);
  EXPECT_EQ(fac.type_count, 5);
  EXPECT_EQ(cells(5, 15, 34), "Element" + std::string(27, ' '));
  EXPECT_EQ(cells(6, 15, 8), "Record  ");
  EXPECT_EQ(cells(9, 15, 11), "Data Entity");

  // Record: the full set and Generate; Missing Entities is not offered.
  fac.menus[1].current = 1;
  ASSERT_EQ(fac_menu_setup(2), 1);
  struct Cell {
    int row, col;
    const char *text;
  } rec_cells[] = {
      {5, 51, " Modify "}, {5, 61, "  Add   "}, {5, 71, " Delete "}, {8, 51, "  Copy  "},
      {8, 61, " Rename "}, {8, 71, "  List  "}, {11, 51, "Inspect "}, {11, 61, "Generate"},
      {11, 71, "Analysis"}, {12, 71, "Prep (P)"}, {15, 51, " Output "}, {15, 61, "Summary "},
      {15, 71, " Audit  "}, {16, 71, "  (U)   "}, {18, 51, "Expanded"}, {19, 51, "  (N)   "},
      {18, 61, " Where  "}, {19, 61, " Used   "}, {18, 71, "        "}, {19, 71, "        "},
      {20, 17, " Relationships "}, {21, 17, "      (T)      "},
  };
  for (const Cell &c : rec_cells) EXPECT_EQ(cells(c.row, c.col, 8 + (c.col == 17 ? 7 : 0)), c.text) << c.row << "," << c.col;
  EXPECT_EQ(fac_action_items[14].flags, MI_BLANK) << "Missing Entities is drawn blank, not grey";
  EXPECT_EQ(scrtest_attr(18, 71), scr_attr_of(SA_HIGH));
  EXPECT_EQ(fac.menus[2].current, 0);

  // Element: no Generate.
  fac_menu_leave(2);
  EXPECT_EQ(cells(11, 61, 8), "        ") << "the action grid is cleared";
  EXPECT_EQ(cells(20, 17, 15), std::string(15, ' '));
  fac.menus[1].current = 0;
  ASSERT_EQ(fac_menu_setup(2), 1);
  EXPECT_EQ(cells(11, 61, 8), "        ");
  EXPECT_EQ(cells(5, 61, 8), "  Add   ");

  // A metamodel type (Menu) has no actions: all blank and message 25.
  fac_menu_leave(2);
  fac.menus[1].current = 2;
  ASSERT_EQ(fac_menu_setup(2), 1);
  for (int i = 0; i < FAC_ACTIONS; i++) EXPECT_EQ(fac_action_items[i].flags, MI_BLANK) << i;
  EXPECT_EQ(row24(), msg_text(msg_ref(25)));
  EXPECT_EQ(cells(5, 51, 8), "        ");
  fac_menu_leave(2);
  fac_menu_leave(1);
  EXPECT_EQ(cells(5, 15, 34), std::string(34, ' ')) << "the type menu's area is cleared";
  EXPECT_EQ(cells(5, 3, 4), "Data") << "the class menu stays";

  // Another class: its Menu entity numbers its items 1, 2 and 4.
  fac.menus[0].current = 1;
  ASSERT_EQ(fac_menu_setup(1), 1);
  EXPECT_EQ(fac.type_from, 1);
  ASSERT_EQ(fac.type_count, 4);
  EXPECT_EQ(fac.type_items[2].flags, MI_NOSEL | MI_HIDDEN);
  EXPECT_EQ(cells(7, 15, 9), "         ");
  EXPECT_EQ(cells(8, 15, 9), "Data Flow");
  scrtest_keys("{Down}{Down}{Enter}");
  int idx = -1;
  EXPECT_EQ(menu_choose_stack(fac.stack, MENU_ESC, &idx), 1);
  EXPECT_EQ(fac.menus[1].current, 3) << "the arrows step over the hidden item";
  fac_menu_leave(1);
  fac_menu_leave(0);
  EXPECT_EQ(fac.type_items, nullptr);
  fac_shutdown();
}

TEST_F(FacRun, MissingMenusAndTypesAreReported) {
  ASSERT_EQ(fac_init(), 1);
  ASSERT_EQ(fac_menu_setup(0), 1);
  struct Case {
    int cls;
    const char *line;
  } cases[] = {
      {2, "Menu No Such Menu is missing."},
      {3, "There are no items in the menu Odd"},
  };
  for (const Case &c : cases) {
    fac.menus[0].current = static_cast<uint8_t>(c.cls);
    scrtest_keys("x");
    EXPECT_EQ(fac_menu_setup(1), 26) << c.line;
    EXPECT_EQ(fac.type_from, -1);
    EXPECT_EQ(fac.stack[1], nullptr);
    EXPECT_EQ(scrtest_keys_left(), 0u);
  }
  // The first read back: the message of a missing menu stays after its key.
  fac.menus[0].current = 2;
  scrtest_keys("x");
  fac_menu_setup(1);
  EXPECT_EQ(row24(), "Menu No Such Menu is missing.");

  fac.menus[0].current = 0;
  ASSERT_EQ(fac_menu_setup(1), 1);
  fac.menus[1].current = 3;  // "XYZ" is no type
  scrtest_keys("x");
  EXPECT_EQ(fac_menu_setup(2), 26);
  EXPECT_EQ(row24(), "Entity Type XYZ is missing.");
  fac.menus[1].current = 4;  // a type named by its full name
  EXPECT_EQ(fac_menu_setup(2), 1);
  EXPECT_EQ(fac_action_items[1].flags, 0) << "Data Entity offers Add";
  fac_menu_leave(2);
  fac_menu_leave(1);
  fac_menu_leave(0);
  fac_shutdown();
}

TEST_F(FacRun, ClassMenuTakesAtMostEightItems) {
  install(sys + "sld", "tenclasses");
  ASSERT_EQ(fac_init(), 1);
  EXPECT_EQ(fac.class_count, 8);
  EXPECT_STREQ(fac.class_items[7].text[0], "Class8");
  EXPECT_STREQ(fac.class_items[8].text[1], "  Exit");
  EXPECT_EQ(fac.class_items[8].row_off, 16);
  EXPECT_EQ(fac.class_items[7].row_off, 14);
  EXPECT_TRUE(!fac.class_items[9].text[0] && !fac.class_items[9].text[1]);
  fac_shutdown();
}

// ---- the walk by keys ------------------------------------------------------------

TEST_F(FacRun, WalkByKeys) {
  // Screens are kept by {AltF1} and two letters: P1 at the name prompt, P2
  // in the menus after the action. The name "NOSUCH" names nothing in the
  // empty project dictionary.
  struct Case {
    const char *keys;
    int status;
    const char *prompt;   // the name prompt's label in P1, or null
    int message;          // message in P2 (0: none looked at)
  } cases[] = {
      // Escape is ignored on the class menu, leaves the type menu.
      {"{Esc}{Esc}{Enter}{Esc}e", 102, nullptr, 0},
      // 'M' on Element is Modify (item 0), not Missing Entities: the name is
      // looked up, no report runs.
      {"{Enter}{Enter}m{AltF1}P1NOSUCH{Enter}{AltF1}P2{Esc}{Esc}e", 102, "Name ", 31},
      {"{Enter}{Down}{Enter}g{AltF1}P1NOSUCH{Enter}{AltF1}P2{Esc}{Esc}e", 102, "Name ", 31},
      // Generate is not offered for Element: 'g' is not a known command.
      {"{Enter}{Enter}gi{AltF1}P1NOSUCH{Enter}{AltF1}P2{Esc}{Esc}e", 102, "Name ", 31},
      // Delete looks the name up.
      {"{Enter}{Enter}d{AltF1}P1NOSUCH{Enter}{AltF1}P2{Esc}{Esc}e", 102, "Name ", 31},
      // Escape at the name prompt goes back to the action menu.
      {"{Enter}{Enter}l{AltF1}P1{Esc}{Esc}{Esc}e", 102, "Name Range ", 0},
      // A missing type menu keeps the class menu active.
      {"nxe", 102, nullptr, 0},
      // Chosen in the class menu by the mouse while the action menu is open.
      {"{Enter}{Enter}{Click 22 6}", 102, nullptr, 0},
  };
  for (const Case &c : cases) {
    scrtest_begin(c.keys);
    ASSERT_EQ(fac_init(), 1) << c.keys;
    scr_title("QNDICTIONARY");
    int level = 0;
    EXPECT_EQ(fac_menu_level(&level), c.status) << c.keys;
    EXPECT_EQ(scrtest_keys_left(), 0u) << c.keys;
    if (c.prompt) {
      const std::string label = c.prompt;
      EXPECT_EQ(scrtest_snap_row("P1", 21).substr(46 - label.size(), label.size()), label) << c.keys;
    }
    if (c.message) {
      std::string line = scrtest_snap_row("P2", 24);
      while (!line.empty() && (line.back() == ' ' || static_cast<unsigned char>(line.back()) == 0xB0)) line.pop_back();
      EXPECT_EQ(line, msg_text(msg_ref(c.message))) << c.keys;
    }
    EXPECT_EQ(fac.type_items, nullptr) << "leaving the class level frees the type menu";
    fac_shutdown();
  }
}

TEST_F(FacRun, HotLetterMIsMissingEntitiesWhenModifyIsNotOffered) {
  ASSERT_EQ(fac_init(), 1);
  open_actions(0, 0);
  // As after picking a form-held relationship type.
  for (int i = 0; i < 15; i++)
    fac_action_items[i].flags = (fac_action_bits[i] & (ACT_LIST | ACT_SUMMARY | ACT_MISSING | ACT_PREP)) ? 0 : MI_BLANK;
  scrtest_keys("m");
  int idx = -1;
  EXPECT_EQ(menu_choose_stack(fac.stack, MENU_ESC, &idx), 1);
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(fac.menus[2].current, 14);
  fac_menu_leave(2);
  fac_menu_leave(1);
  fac_menu_leave(0);
  fac_shutdown();
}

TEST_F(FacRun, RelationshipsSelectorOffersTheRelationshipActions) {
  ASSERT_EQ(fac_init(), 1);
  auto offered = [] {
    ACTMASK m = 0;
    for (int i = 0; i < FAC_ACTIONS; i++)
      if (fac_action_items[i].flags == 0) m |= fac_action_bits[i];
    return m;
  };
  struct Case {
    int type;            // in the Data class: 1 Record, 4 Data Entity
    const char *keys;    // in the list of the type's relationship types
    const char *name;    // picked
    bool chosen;
    ACTMASK offered;     // 0: the type's own actions stay
  } cases[] = {
      // Sorted: "REC Contains ELE" is the first line, "REC Contains REC" the
      // second; both are held in the Record's element list.
      {1, "{Enter}", "REC Contains ELE", true, ACT_LIST | ACT_SUMMARY | ACT_MISSING | ACT_PREP | ACT_RELATIONSHIPS},
      {1, "{Down}{Enter}", "REC Contains REC", true, ACT_LIST | ACT_SUMMARY | ACT_MISSING | ACT_PREP | ACT_RELATIONSHIPS},
      {1, "{Esc}", "", false, 0},
      // "DAE Explodes-To REC", then "DAE Related-With DAE", drawn in diagrams.
      {4, "{Down}{Enter}", "DAE Related-With DAE", true, ACT_LIST | ACT_SUMMARY | ACT_PREP | ACT_RELATIONSHIPS},
  };
  for (const Case &c : cases) {
    open_actions(0, c.type);
    fac.reltype = nullptr;
    ASSERT_EQ(fac_menu_setup(2), 1);
    const ACTMASK own = offered();
    fac.menus[2].current = FAC_RELATIONSHIPS_ITEM;
    msg_show(nullptr);
    scrtest_keys(c.keys);
    EXPECT_EQ(fac_action_item(2), 1) << c.keys;
    EXPECT_EQ(scrtest_keys_left(), 0u) << c.keys;
    EXPECT_EQ(fac.rel_chosen, c.chosen) << c.keys;
    EXPECT_EQ(fac.reltype != nullptr, c.chosen) << c.keys;
    EXPECT_EQ(offered(), c.offered ? c.offered : own) << c.keys;
    if (c.chosen) {
      EXPECT_EQ(cells(23, 17, static_cast<int>(std::strlen(c.name))), c.name) << "shown under the action menu";
      EXPECT_EQ(cells(18, 71, 8), (c.offered & ACT_MISSING) ? "Missing " : "        ");
      EXPECT_EQ(cells(5, 51, 8), "        ") << "Modify is not offered";
    }
    EXPECT_EQ(msg_current, nullptr) << c.keys;
    fac_menu_leave(2);
    EXPECT_EQ(fac.reltype, nullptr) << "forgotten when the action level ends";
  }
  // Element has no relationship type of its own: message 53, nothing chosen.
  fac_menu_leave(1);
  fac.menus[1].current = 0;
  ASSERT_EQ(fac_menu_setup(2), 1);
  fac.menus[2].current = FAC_RELATIONSHIPS_ITEM;
  EXPECT_EQ(fac_action_item(2), 1);
  EXPECT_FALSE(fac.rel_chosen);
  EXPECT_EQ(row24(), msg_text(msg_ref(53)));
  fac_menu_leave(2);
  fac_menu_leave(1);
  fac_menu_leave(0);
  fac_shutdown();
}

TEST_F(FacRun, CommandWordAtTheStartOfALevel) {
  ASSERT_EQ(fac_init(), 1);
  for (int word : {1, 5}) {
    shared_blk.command = static_cast<int16_t>(word);
    scrtest_keys("e");
    int level = 0;
    EXPECT_EQ(fac_menu_level(&level), 102);
    EXPECT_EQ(shared_blk.command, 0) << word;
  }
  // Word 2 ends the level before anything is chosen.
  shared_blk.command = 2;
  scrtest_keys("e");
  int level = 0;
  EXPECT_EQ(fac_menu_level(&level), 1);
  EXPECT_EQ(scrtest_keys_left(), 1u);
  fac_shutdown();
}

TEST_F(FacRun, AnalysisPrepAnsweredYesEndsEveryLevel) {
  write_queue(2);
  ASSERT_EQ(fac_init(), 1);
  scrtest_keys("{Enter}{Enter}py");
  int level = 0;
  EXPECT_EQ(fac_menu_level(&level), 1);
  EXPECT_EQ(shared_blk.command, 2);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  // Answered no: back to the action menu.
  shared_blk.command = 0;
  scrtest_keys("{Enter}{Enter}pn{Esc}{Esc}e");
  level = 0;
  EXPECT_EQ(fac_menu_level(&level), 102);
  EXPECT_EQ(shared_blk.command, 0);
  fac_shutdown();
}

// ---- dispatch ------------------------------------------------------------------

TEST_F(FacRun, DispatchTurnsActionsIntoWork) {
  install(dir + "/pcqdd", "alphas");
  ASSERT_EQ(fac_init(), 1);
  RELTYPE form_rel{}, graph_rel{};
  form_rel.flags = REL_FLAG_FORM;
  struct Case {
    const char *type;
    ACTMASK action;
    RELTYPE *rel;
    int queue;          // -1 no queue file, else its entries
    const char *name;   // typed at the stand-in prompt
    int status;
    int message;        // message shown on row 24 (0 none; -n system error DLF n)
  } cases[] = {
      // The Explosion and the Output run and find no entity of that name.
      {"REC", ACT_OUTPUT, nullptr, 0, "CUSTOMER", 101, 31},
      {"ELE", ACT_OUTPUT, nullptr, 0, "CUSTOMER", 101, 31},
      {"ELE", ACT_MODIFY, nullptr, 0, "NOSUCH", -2, 31},
      {"ELE", ACT_DELETE, nullptr, 0, "NOSUCH", -2, 31},
      {"ELE", ACT_EXPANDED, nullptr, -1, "A", 1, 60},
      {"ELE", ACT_WHERE_USED, nullptr, 3, "A", 1, 55},
      {"ELE", ACT_EXPANDED, nullptr, 0, "CUSTOMER", 101, 31},
      {"ELE", ACT_WHERE_USED, nullptr, 0, "ORDER", 101, 31},
      // List has its report: it runs (and leaves at the script's end).
      {"ELE", ACT_LIST, nullptr, -1, "A", 26, 0},
      // The relationship reports reach the built-in definition, which
      // refuses the test's nameless relationship types (DLF 22); its own
      // queue check still refuses without a queue file.
      {"ELE", ACT_LIST, &form_rel, -1, "A", 26, 60},
      {"ELE", ACT_SUMMARY, &form_rel, 4, "A", -2, -22},
      {"ELE", ACT_MISSING, &form_rel, 0, "A", -2, -22},
      {"ELE", ACT_LIST, &graph_rel, -1, "A", 1, 60},
      {"ELE", ACT_SUMMARY, &graph_rel, 1, "A", 1, 55},
      {"ELE", ACT_LIST, &graph_rel, 0, "A", -2, -22},
      {"ELE", ACT_MODIFY, &form_rel, 0, "A", -2, 0},
      {"REC", ACT_GENERATE, nullptr, 0, "NOSUCH", -2, 31},
  };
  for (const Case &c : cases) {
    std::string label = std::string(c.type) + " " + std::to_string(c.action) + " " + c.name;
    if (c.queue < 0) pf_remove(QUEUE_FILE);
    else write_queue(c.queue);
    fac.reltype = c.rel;
    msg_show(nullptr);
    scrtest_keys((std::string(c.name) + "{Enter}").c_str());
    const int st = fac_dispatch_action(type_by_code_or_name(c.type, 3), c.action);
    ph_keys_clear();
    EXPECT_EQ(st, c.status) << label;
    if (c.message > 0) {
      EXPECT_EQ(row24(), msg_text(msg_ref(c.message))) << label;
    } else if (c.message < 0) {
      EXPECT_EQ(row24().rfind("System Error DLF " + std::to_string(-c.message) + ".", 0), 0u) << label << row24();
    }
  }
  // An action that does not apply to a relationship type: system error 19.
  fac.reltype = &form_rel;
  scrtest_keys(" ");
  EXPECT_EQ(fac_dispatch_action(type_by_code_or_name("ELE", 3), ACT_COPY), -2);
  EXPECT_EQ(row24().rfind("System Error QND 19.0.", 0), 0u) << row24();
  fac.reltype = nullptr;

  // A name with a wildcard goes through the selection list in mode 3: its
  // first line keeps the pattern, the others pick one entity. The report
  // runs to a file; the fixture's Elements are related to nothing.
  fac.reltype = nullptr;
  struct Pick {
    const char *typed;
    const char *keys;
    int status;
    bool ran;           // the report reached its end
  } picks[] = {
      // A blank name becomes the wildcard "*".
      {"", "{Enter}f{F1}{End}X.TXT{Enter}", 1, true},
      {"AL*", "{Down}{Enter}f{F1}{End}X.TXT{Enter}", 1, true},
      {"AL*", "{Esc}", 26, false},
      {"ZZ*", "", 102, false},
  };
  for (const Pick &p : picks) {
    msg_show(nullptr);
    scrtest_keys((std::string(p.typed) + "{Enter}" + p.keys).c_str());
    EXPECT_EQ(fac_dispatch_action(type_by_code_or_name("ELE", 3), ACT_EXPANDED), p.status) << p.typed << p.keys;
    EXPECT_EQ(scrtest_keys_left(), 0u) << p.typed << p.keys;
    EXPECT_EQ(row24() == "No records found for this report execution", p.ran) << p.typed << p.keys << row24();
  }
  EXPECT_EQ(row24(), msg_text(msg_ref(23))) << "nothing matches ZZ*";
  fac_shutdown();
}

// ---- start and end of a run ------------------------------------------------

TEST_F(FacRun, SystemDictionaryFailingToOpenClosesTheProjectDictionary) {
  fs::remove(sys + "sld.dat");
  fs::remove(sys + "sld.idx");
  scrtest_keys(" ");
  EXPECT_EQ(fac_init(), -2);
  EXPECT_EQ(row24().rfind("System Error QND  1.", 0), 0u) << row24();
  EXPECT_EQ(dict_files[0].handle, nullptr) << "pcqdd is closed again";
  EXPECT_EQ(log_status(dir + "/pcqdd"), 0) << "and its LOG record is not left open";
  EXPECT_EQ(meta_loaded, 0);

  // The project dictionary missing: the same error, nothing open.
  install(sys + "sld", "menus");
  fs::remove(dir + "/pcqdd.dat");
  scrtest_keys(" ");
  EXPECT_EQ(fac_init(), -2);
  EXPECT_EQ(row24().rfind("System Error QND  1.", 0), 0u) << row24();
  EXPECT_EQ(dict_files[1].handle, nullptr);
  EXPECT_EQ(log_status(sys + "sld"), 0);
}

// A keyed-file error while a menu is read is reported and comes up as a
// reported failure: the handler's 26 (file not open) is not taken for ESC.
TEST_F(FacRun, KeyedFileErrorReadingAMenuIsNotTakenForEsc) {
  ASSERT_EQ(fac_init(), ST_OK);
  // The system dictionary's set closed behind the dictionary's back: every
  // read through it answers 26.
  ASSERT_EQ(kf_close(dict_files[1].handle), KF_OK);
  unsigned char key[ENT_KEY_LEN] = {};
  ASSERT_EQ(kf_seek_key(dict_files[1].handle, key, ENT_KEY_LEN, 0, 0), 26);
  scrtest_keys(" ");
  unsigned char *rec = nullptr;
  EXPECT_EQ(fac_read_menu_entity(type_by_number(63), "Data", &rec), ST_FAIL);
  EXPECT_EQ(rec, nullptr);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(row24().rfind("System Error QND 10.26.", 0), 0u) << row24();
  ASSERT_EQ(kf_open(dict_files[1].handle, dict_files[1].path, 15, 15, KF_KIND_VAR), KF_OK);
  fac_shutdown();
}

TEST_F(FacRun, MissingClassMenuClosesBoth) {
  install(sys + "sld", "noclasses");
  scrtest_keys(" ");
  EXPECT_EQ(fac_init(), -2);
  EXPECT_EQ(row24(), "Menu Dictionary Classes is missing.");
  EXPECT_EQ(dict_files[0].handle, nullptr);
  EXPECT_EQ(dict_files[1].handle, nullptr);
  EXPECT_EQ(log_status(dir + "/pcqdd"), 0);
  EXPECT_EQ(log_status(sys + "sld"), 0);
}

TEST_F(FacRun, MainProgramHandsTheExitStatusBack) {
  struct Case {
    const char *keys;
    bool sld;
    int status;
    int code;   // the exit code: a failure is none to the shell either
  } cases[] = {
      {"{Esc}e", true, 102, 0},
      {" ", false, -2, 1},
  };
  for (const Case &c : cases) {
    if (!c.sld) {
      fs::remove(sys + "sld.dat");
      fs::remove(sys + "sld.idx");
    }
    uint8_t image[SHAREDBLK_SIZE];
    sb_encode(shared_blk, image);
    PSBADDR a{};
    ASSERT_EQ(psb_create(image, sizeof image, 0, a), 1);
    std::string seg = std::to_string(a.fd), off = std::to_string(a.offset);
    char prog[] = "dictfac";
    char *argv[] = {prog, seg.data(), off.data(), nullptr};
    msg_file_close();
    scrtest_begin(c.keys);
    EXPECT_EQ(fac_main(3, argv), c.code) << c.keys;
    EXPECT_EQ(scrtest_keys_left(), 0u);
    uint8_t back[SHAREDBLK_SIZE];
    ASSERT_EQ(psb_read(a, back, sizeof back), 1);
    psb_close(a);
    EXPECT_EQ(static_cast<int16_t>(back[286] | back[287] << 8), c.status) << c.keys;
    // Only the exit status changed.
    back[286] = image[286];
    back[287] = image[287];
    EXPECT_EQ(std::memcmp(back, image, sizeof back), 0);
    EXPECT_EQ(dict_files[0].handle, nullptr);
    EXPECT_EQ(dict_files[1].handle, nullptr);
    EXPECT_EQ(log_status(dir + "/pcqdd"), 0);
    if (c.sld) {
      EXPECT_EQ(log_status(sys + "sld"), 0);
    }
    EXPECT_EQ(msg_handle, -1) << "the message file is closed";
    ASSERT_EQ(msg_file_open(), 1);
  }
}

TEST_F(FacRun, UserGraphTypesGetTheGraphMask) {
  // The suite's metamodel with two user types, a graph type and another,
  // in a further section of entity types.
  MFTYPE graph, other;
  graph.number = 50;
  graph.code = "USG";
  graph.name = "User Graph";
  graph.form = "D.GRA.1";
  graph.reclen = 4892;
  graph.kind = 'S';
  graph.ext = "USG";
  graph.fnoff = 120;
  other.number = 71;
  other.code = "USX";
  other.name = "User Thing";
  other.form = "D.ELE.1";
  other.reclen = 4890;
  std::vector<uint8_t> img;
  ASSERT_TRUE(fs::exists(binary_dir() + "/sys/sld.cmp"));
  {
    const auto n = static_cast<size_t>(fs::file_size(binary_dir() + "/sys/sld.cmp"));
    img.resize(n);
    const int in = pf_open((binary_dir() + "/sys/sld.cmp").c_str(), PF_READ);
    ASSERT_GE(in, 0);
    ASSERT_EQ(pf_read_at(in, 0, img.data(), n), static_cast<long>(n));
    pf_close(in);
  }
  mf_put_section(img, 'E', 2);
  mf_put_type(img, graph);
  mf_put_type(img, other);
  int h = pf_open((sys + "sld.cmp").c_str(), PF_WRITE | PF_CREATE | PF_TRUNC);
  ASSERT_GE(h, 0);
  pf_write(h, img.data(), img.size());
  pf_close(h);

  ASSERT_EQ(fac_init(), 1);
  struct Case {
    int number;
    ACTMASK mask;
  } cases[] = {{50, MASK_GRAPH}, {71, MASK_FULL}, {51, MASK_FULL}, {21, MASK_GRAPH}};
  for (const Case &c : cases) {
    const int row = fac_type_actions_find(type_by_number(c.number));
    ASSERT_GE(row, 0) << c.number;
    EXPECT_EQ(fac_type_actions[row].mask, c.mask) << c.number;
  }
  fac_shutdown();
}

}  // namespace
