// The facility's tables (actions by type, report formats by action, the
// action menu) and the menus built from Menu entities of "sld" (layout in
// fac.h).
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dictfac/fac.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/util.h"

// Decides which actions an entity type offers, which report format an action runs, and how a Menu
// entity record becomes a drawable menu. fac_type_actions_init must run before lookups, since
// until then the table holds no types and each search gives -1. For a menu, fac_read_menu_entity
// leaves the record in the shared RECBUF, fac_menu_from_entity copies what it needs into allocated
// items and targets, fac_menu_layout places the items, and fac_menu_free releases them. Because
// the items hold copies, RECBUF can be reused for the next read once they are built.
TYPEACTS fac_type_actions[FAC_TYPEACTS + 1];

namespace {

// Holds the type number, not a descriptor pointer, because descriptors are looked up when the
// table is filled.
struct BUILTINACTS {
  uint8_t number;
  ACTMASK mask;
};

// The built-in types that offer actions, in table order.
constexpr BUILTINACTS builtin_acts[32] = {
    {1, MASK_FULL},  {2, MASK_RECORD}, {4, MASK_FULL},   {5, MASK_FULL},   {3, MASK_FULL},
    {6, MASK_FULL},  {8, MASK_FULL},   {10, MASK_FULL},  {13, MASK_FULL},  {17, MASK_FULL},
    {11, MASK_FULL}, {12, MASK_FULL},  {14, MASK_FULL},  {15, MASK_FULL},  {16, MASK_FULL},
    {43, MASK_FULL}, {44, MASK_FULL},  {7, MASK_FULL},   {20, MASK_GRAPH}, {21, MASK_GRAPH},
    {22, MASK_GRAPH}, {23, MASK_GRAPH}, {24, MASK_GRAPH}, {25, MASK_GRAPH}, {26, MASK_GRAPH},
    {30, MASK_NO_ADD_MODIFY}, {33, MASK_NO_ADD_MODIFY}, {40, MASK_NO_ADD_MODIFY},
    {32, MASK_SHOW_ONLY}, {31, MASK_SHOW_ONLY}, {41, MASK_SHOW_ONLY}, {42, MASK_SHOW_ONLY},
};

}  // namespace

// Rows are packed: a built-in number without a descriptor is skipped and the next type takes its
// row, so a row index must be found by search and not assumed from builtin_acts.
void fac_type_actions_init() {
  int n = 0;
  for (const BUILTINACTS &b : builtin_acts) {
    TYPEDESC *t = type_by_number(b.number);
    if (t) fac_type_actions[n++] = TYPEACTS{t, b.mask};
  }
  for (int i = 0; i < META_NUSER; i++)
    fac_type_actions[n++] = TYPEACTS{typetab[META_NBUILTIN + i], MASK_FULL};
  // Runs up to and including index FAC_TYPEACTS, which writes the null end row and also wipes rows
  // left from an earlier, longer fill.
  for (; n <= FAC_TYPEACTS; n++) fac_type_actions[n] = TYPEACTS{nullptr, 0};
}

// Compares descriptor addresses, not type numbers, and stops at the null end row. Gives -1 for a
// null type or one without a row.
int fac_type_actions_find(const TYPEDESC *type) {
  if (!type) return -1;
  for (int i = 0; fac_type_actions[i].type; i++)
    if (fac_type_actions[i].type == type) return i;
  return -1;
}

// Action bits are split into 16-bit halves, so a row uses either low or high. The search ends at
// format 0, so new rows go before the last one and need a nonzero format.
const ACTFORMAT fac_action_formats[] = {
    {ACT_LIST, 0, 0x800},
    {ACT_SUMMARY, 0, 0x10},
    {ACT_OUTPUT, 0, 0x2},
    {ACT_RECORD_OUTPUT, 0, 0x100},
    {ACT_REL_LIST, 0, 0x4},
    {ACT_REL_SUMMARY, 0, 0x20},
    {ACT_ENTITY_LIST, 0, 0x40},
    {0, ACT_MISSING >> 16, 0x3000},
    {0, ACT_EXPANDED >> 16, 0x4000},
    {0, ACT_WHERE_USED >> 16, 0x80},
    {0, ACT_AUDIT >> 16, 0x200},
    {0, 0, 0},
};

// Row order decides when several bits are set: ACT_LIST | ACT_AUDIT gives low 0x20 and high 0x1,
// and the List row comes first, so the result is 0x800. ACT_ADD matches no row and gives 0.
int fac_action_format(ACTMASK action) {
  const auto low = static_cast<uint16_t>(action & 0xFFFF);
  const auto high = static_cast<uint16_t>(action >> 16);
  for (int i = 0; fac_action_formats[i].format; i++)
    if ((fac_action_formats[i].low & low) || (fac_action_formats[i].high & high))
      return fac_action_formats[i].format;
  return 0;
}

// {lines}, width, lines, hot, help, row, column, flags
MENUITEM fac_action_items[FAC_ACTIONS + 1] = {
    {{" Modify", "", nullptr}, 8, 2, "M", "Revise an existing entity", 0, 36, 0},
    {{"  Add", "", nullptr}, 8, 2, "A", "Define a new entity", 0, 46, 0},
    {{" Delete", "", nullptr}, 8, 2, "D", "Remove an entity from this project", 0, 56, 0},
    {{"  Copy", "", nullptr}, 8, 2, "C", "Create a new entity that is the same as an existing one", 3, 36, 0},
    {{" Rename", "", nullptr}, 8, 2, "R", "Change an entity's name", 3, 46, 0},
    {{"  List", "", nullptr}, 8, 2, "L", "Display the names of selected entities", 3, 56, 0},
    {{"Inspect", "", nullptr}, 8, 2, "I", "Display an entity's attributes", 6, 36, 0},
    {{"Generate", "", nullptr}, 8, 2, "G",
     "Print the programming language data definition for a Record or Screen Design", 6, 46, 0},
    {{"Analysis", "Prep (P)", nullptr}, 8, 2, "P", "Prepare graphic relationships for analysis", 6, 56, 0},
    {{" Output", "", nullptr}, 8, 2, "O", "Print a list of the attributes for selected entities", 10, 36, 0},
    {{"Summary", "", nullptr}, 8, 2, "S", "Print a list of key attributes for selected entities", 10, 46, 0},
    {{" Audit", "  (U)", nullptr}, 8, 2, "U", "Print a list of the audit attributes of selected entities", 10, 56, 0},
    {{"Expanded", "  (N)", nullptr}, 8, 2, "N",
     "Trace forward relationships at all levels; list each related entity in context", 13, 36, 0},
    {{" Where", " Used ", nullptr}, 8, 2, "W", "List the entities that are directly related to selected entities",
     13, 46, 0},
    {{"Missing", "Entities", nullptr}, 8, 2, "M",
     "Print a list of relationships involving entities that have not been defined", 13, 56, 0},
    {{" Relationships", "      (T)", nullptr}, 15, 2, "T",
     "Selector list of relationships available for the selected entity type", 15, 2, 0},
    {{nullptr, nullptr, nullptr}, 0, 0, nullptr, nullptr, 0, 0, 0},
};

// Parallel to fac_action_items: the same index must mean the same action in both, so reorder them
// together. Index 15 must stay Relationships, as FAC_RELATIONSHIPS_ITEM names it.
const ACTMASK fac_action_bits[FAC_ACTIONS] = {
    ACT_MODIFY, ACT_ADD,     ACT_DELETE,  ACT_COPY,     ACT_RENAME,    ACT_LIST,
    ACT_INSPECT, ACT_GENERATE, ACT_PREP,  ACT_OUTPUT,   ACT_SUMMARY,   ACT_AUDIT,
    ACT_EXPANDED, ACT_WHERE_USED, ACT_MISSING, ACT_RELATIONSHIPS,
};

// ---- menus from Menu entities ---------------------------------------------

namespace {

// The cursor of the system dictionary reads (one of its own: the types'
// ring cursors belong to the project dictionary).
DICTCUR sld_cursor;

// Length without trailing blanks; NULs and control characters count as blanks too, and an
// all-blank field gives 0. The unsigned bytes keep characters above 127 from being cut.
int trimmed(const unsigned char *p, int n) {
  while (n > 0 && p[n - 1] <= ' ') n--;
  return n;
}

std::string_view name_of(const char *name) {
  return std::string_view(name, strnlen(name, ENT_NAME_LEN));
}

}  // namespace

int fac_read_menu_entity(TYPEDESC *type, const char *name, unsigned char **rec) {
  if (rec) *rec = nullptr;
  if (!type) return ST_FAIL;
  char key[ENT_NAME_LEN + 1];
  std::string_view nm = name_of(name ? name : "");
  // Names are compared blank-padded, so "Data" becomes four letters and 28 blanks.
  std::memset(key, ' ', ENT_NAME_LEN);
  std::memcpy(key, nm.data(), nm.size());
  key[ENT_NAME_LEN] = 0;
  // The caller gets a pointer to this buffer, not a copy, so the next menu read overwrites the
  // record.
  type->recbuf = RECBUF;
  dict_cursor_init(&dict_files[1], &sld_cursor, type, KEY_ENTITY);
  int len = RECBUF_LEN;
  // A record length outside 1 to RECBUF_LEN falls back to the whole buffer size, so a read is not
  // asked for more than the buffer holds.
  if (type->reclen > 0 && type->reclen <= RECBUF_LEN) len = type->reclen;
  int st = dict_read_ge(&sld_cursor, RECBUF, len, key, ENT_NAME_LEN, 0);
  if (st == DICT_NOTFOUND || st == DICT_END) {
    char line[120];
    const int n = trimmed(reinterpret_cast<const unsigned char *>(key), ENT_NAME_LEN);
    std::snprintf(line, sizeof line, "%s %.*s%s", type->name ? type->name : "", n, key,
                  msg_text(msg_ref(8)));
    msg_show(line);
    key_wait();
    // Both end statuses come back as the one "missing" status. The message is left on the line
    // after the key.
    return DICT_NOTFOUND;
  }
  // A keyed-file error is shown here and goes up as a reported failure:
  // the handler's 26 (file not open) must not read as ESC above.
  if (st != ST_OK) return msg_report_failure(st);
  if (rec) *rec = RECBUF;
  return ST_OK;
}

// Fills row by row. With 3 columns, colstep 10 and rowstep 3, item 4 gets column offset 10 and row
// offset 3. Offsets are stored in 8 bits, so they must stay below 256. End items beyond count are
// not touched.
void fac_menu_layout(int count, MENUITEM *items, int width, int lines, int colstep, int rowstep,
                     int columns) {
  if (!items || columns < 1) return;
  for (int i = 0; i < count; i++) {
    items[i].width = static_cast<int16_t>(width);
    items[i].lines = static_cast<int16_t>(lines);
    items[i].col_off = static_cast<uint8_t>(colstep * (i % columns));
    items[i].row_off = static_cast<uint8_t>(rowstep * (i / columns));
  }
}

// count is the number of real items, without the end items. text[0] must still point to the start
// of its block. The target array is separate and stays with the caller.
void fac_menu_free(MENUITEM **items, int count) {
  if (!items || !*items) return;
  for (int i = 0; i < count; i++) {
    // One block per item: the text, then the hot letter and the help.
    void *block = const_cast<char *>((*items)[i].text[0]);
    mem_free(&block);
  }
  mem_free(items);
}

// The first pass finds the highest usable item number, the second fills items by number, whatever
// their slot order. On success the caller owns the items and targets; on failure menu->items is
// unchanged. An older item array must be freed beforehand, as its pointer is overwritten.
int fac_menu_from_entity(const unsigned char *rec, int width, int lines, int max, MENU *menu,
                         unsigned char **targets, int *count) {
  if (count) *count = 0;
  if (targets) *targets = nullptr;
  if (!rec || !menu) return ST_FAIL;
  // A wider text would read past the slot's text field into its hot letter.
  if (width > MNU_TEXT_LEN) width = MNU_TEXT_LEN;
  if (width < 1) width = 1;
  int n = 0;
  for (int s = 0; s < MNU_SLOTS; s++) {
    // Numbers above max are ignored: 4, 1, 2, 5 and 9 with max 8 give n = 5. max must not exceed
    // MNU_SLOTS, because filled below is indexed by item number.
    const int k = rec[MNU_ITEM_OFF + s * MNU_ITEM_LEN];
    if (k <= max && k > n) n = k;
  }
  if (n == 0) {
    char line[120];
    std::snprintf(line, sizeof line, "%s %.*s", msg_text(msg_ref(20)),
                  trimmed(rec + ENT_CODE_LEN, ENT_NAME_LEN), reinterpret_cast<const char *>(rec + ENT_CODE_LEN));
    msg_show(line);
    key_wait();
    msg_show(nullptr);
    return ST_FAIL;
  }
  MENUITEM *items = nullptr;
  // The end items, and fields not set below, are never written here, so this relies on zeroed
  // memory from mem_alloc. The class menu puts its Exit item in the first end item.
  if (mem_alloc(&items, sizeof(MENUITEM) * static_cast<size_t>(n + 2), "QND", 13) != ST_OK) return ST_FAIL;
  unsigned char *tg = nullptr;
  if (mem_alloc(&tg, static_cast<size_t>(n) * FAC_TARGET_LEN, "QND", 13) != ST_OK) {
    mem_free(&items);
    return ST_FAIL;
  }
  // Each item's block: text (width + 1), hot letter (2), help (78).
  const size_t block = static_cast<size_t>(width) + 1 + 2 + MNU_HELP_TEXT_LEN + 1;
  for (int i = 0; i < n; i++) {
    char *b = nullptr;
    if (mem_alloc(&b, block, "QND", 13) != ST_OK) {
      // Only the i items before this one have a block yet.
      fac_menu_free(&items, i);
      mem_free(&tg);
      return ST_FAIL;
    }
    // An item no slot fills is hidden. Its text is a blank rather than
    // empty, so that it does not read as the end of the items.
    b[0] = ' ';
    items[i].text[0] = b;
    // With width 10 the text takes bytes 0-10, the hot letter 11-12 and the help 13-90.
    items[i].hot = b + width + 1;
    items[i].help = b + width + 3;
    items[i].lines = static_cast<int16_t>(lines);
    items[i].width = static_cast<int16_t>(width);
    items[i].flags = MI_NOSEL | MI_HIDDEN;
  }
  bool filled[MNU_SLOTS + 1] = {};
  for (int s = 0; s < MNU_SLOTS; s++) {
    const unsigned char *slot = rec + MNU_ITEM_OFF + s * MNU_ITEM_LEN;
    const int k = slot[0];
    // Skips unused slots and numbers beyond n; when a number occurs twice, the first slot wins.
    if (k < 1 || k > n || filled[k]) continue;
    filled[k] = true;
    MENUITEM &it = items[k - 1];
    char *text = const_cast<char *>(it.text[0]);
    // Cuts to the menu width before trimming, so "Fourth item" at width 10 becomes "Fourth ite".
    // Leading blanks stay.
    const int tl = trimmed(slot + MNU_TEXT_OFF, width);
    if (tl > 0) {
      std::memcpy(text, slot + MNU_TEXT_OFF, static_cast<size_t>(tl));
      text[tl] = 0;
    }
    char *hot = const_cast<char *>(it.hot);
    hot[0] = static_cast<char>(slot[MNU_HOT_OFF]);
    hot[1] = 0;
    // A blank hot letter keeps the item hidden and unselectable, though its text and target are
    // still filled.
    it.flags = slot[MNU_HOT_OFF] <= ' ' ? (MI_NOSEL | MI_HIDDEN) : 0;
    for (int h = 0; h < MNU_SLOTS; h++) {
      const unsigned char *hs = rec + MNU_HELP_OFF + h * MNU_HELP_LEN;
      // Help is matched by item number, not by slot position; the first match is used, and without
      // one the help stays empty.
      if (hs[0] != k) continue;
      const int hl = trimmed(hs + MNU_HELP_TEXT_OFF, MNU_HELP_TEXT_LEN);
      char *help = const_cast<char *>(it.help);
      std::memcpy(help, hs + MNU_HELP_TEXT_OFF, static_cast<size_t>(hl));
      help[hl] = 0;
      break;
    }
    // Stored at the item's own index, so the menu's current item also selects its target.
    std::memcpy(tg + (k - 1) * FAC_TARGET_LEN, slot + MNU_TARGET_OFF, ENTREF_LEN);
  }
  menu->items = items;
  if (targets) *targets = tg;
  else mem_free(&tg);
  if (count) *count = n;
  return ST_OK;
}
