// The dictionary facility's main program and its three menus: the entity
// classes, the entity types of the chosen class and the 16 actions.
//
// The class menu and the type menus are built from Menu entities (type MNU)
// of the system dictionary "sld". Menu entity data after the 120-byte
// entity header:
//   120-179   not read here
//   180-2339  30 item slots of 72 bytes: item number (1 byte, 1-based, 0 an
//             unused slot), item text (35, blank-padded), hot letter (1),
//             target (35: type code 3 and name 32)
//   2340-4679 30 help slots of 78 bytes: item number (1), help text (77)
// "Dictionary Classes" is the class menu; each class item's target names
// the Menu entity of its class, whose items name entity types (by code or
// full name).
//
// ACTMASK, the 32-bit action set of an entity type; an action is offered
// only when its bit is in the chosen type's mask.
#pragma once

#include <cstdint>

#include "ui/menu.h"

struct TYPEDESC;
struct RELTYPE;

using ACTMASK = uint32_t;

enum : ACTMASK {
  ACT_ADD = 0x1,
  ACT_DELETE = 0x2,
  ACT_MODIFY = 0x4,
  ACT_INSPECT = 0x8,
  ACT_OUTPUT = 0x10,
  ACT_LIST = 0x20,
  ACT_REL_LIST = 0x40,        // internal: List on a chosen relationship type
  ACT_GENERATE = 0x80,
  ACT_COPY = 0x100,
  ACT_RENAME = 0x200,
  ACT_SUMMARY = 0x400,
  ACT_REL_SUMMARY = 0x800,    // internal: Summary on a chosen relationship type
  ACT_ENTITY_LIST = 0x1000,   // internal; no menu item gives it
  ACT_RECORD_OUTPUT = 0x8000, // internal: Output on a Record
  ACT_AUDIT = 0x10000,
  ACT_MISSING = 0x40000,
  ACT_EXPANDED = 0x400000,
  ACT_WHERE_USED = 0x800000,
  ACT_RELATIONSHIPS = 0x1000000,
  ACT_PREP = 0x2000000,
};

// The five masks of the type table.
enum : ACTMASK {
  MASK_FULL = 0x03C3273F,
  MASK_RECORD = 0x03C327BF,   // the full set and Generate
  MASK_GRAPH = 0x03C3273E,    // the full set without Add
  MASK_NO_ADD_MODIFY = 0x03C3273A,
  MASK_SHOW_ONLY = 0x03C32438,
};

// One row of the per-type action table: a type and its mask.
struct TYPEACTS {
  TYPEDESC *type;
  ACTMASK mask;
};
enum : int { FAC_TYPEACTS = 72, FAC_ACTIONS = 16, FAC_RELATIONSHIPS_ITEM = 15 };
// 32 built-in types, then the 40 user-definable slots; ended by a null type.
extern TYPEACTS fac_type_actions[FAC_TYPEACTS + 1];
// Fills the table with the descriptors of the type table and their start
// masks (done by fac_init, again on each run).
void fac_type_actions_init();
int fac_type_actions_find(const TYPEDESC *type);

// Action bit -> report format bit of the built-in report it runs.
struct ACTFORMAT {
  uint16_t low, high;
  uint16_t format;
};
extern const ACTFORMAT fac_action_formats[];
// The format of the first row sharing a bit with the action; 0 when none.
int fac_action_format(ACTMASK action);

// The action menu: 16 items (and the end item) and each item's action bit.
extern MENUITEM fac_action_items[FAC_ACTIONS + 1];
extern const ACTMASK fac_action_bits[FAC_ACTIONS];

// Layout of the menu screens.
enum : int {
  FAC_CLASS_COL = 3, FAC_CLASS_ROW = 5,
  FAC_TYPE_COL = 15, FAC_TYPE_ROW = 5,
  FAC_ACTION_COL = 15, FAC_ACTION_ROW = 5,
  FAC_CLASS_MAX = 8, FAC_CLASS_WIDTH = 10,
  FAC_TYPE_MAX = 11, FAC_TYPE_WIDTH = 34,
  FAC_TARGET_LEN = 36,
  FAC_RELNAME_ROW = 23, FAC_RELNAME_COL = 17,
};

// Menu entity layout (see the top of this header); offsets in a slot count
// from its item number byte.
enum : int {
  MNU_ITEM_OFF = 180, MNU_ITEM_LEN = 72, MNU_HELP_OFF = 2340, MNU_HELP_LEN = 78,
  MNU_SLOTS = 30, MNU_TEXT_LEN = 35, MNU_HELP_TEXT_LEN = 77,
  MNU_TEXT_OFF = 1, MNU_HOT_OFF = 36, MNU_TARGET_OFF = 37, MNU_HELP_TEXT_OFF = 1,
};

// The menu state of the run.
struct FACSTATE {
  MENU menus[3];            // classes, types, actions
  MENU *stack[4];           // null-terminated
  MENUITEM *class_items;
  unsigned char *class_targets;
  int class_count;
  MENUITEM *type_items;
  unsigned char *type_targets;
  int type_count;
  int type_from;            // class item the type menu was built from, -1 none
  RELTYPE *reltype;         // chosen through the Relationships item, or null
  bool rel_chosen;          // a relationship entity was picked
  char rel_name[33];        // its name
  bool redraw;              // set: an action only clears the prompt lines
};
extern FACSTATE fac;

int fac_main(int argc, char **argv);
// The screen's fill word from the shared block's display (0x07B1
// monochrome), and the normal attribute.
void fac_set_fill();
int fac_init();
void fac_shutdown();
int fac_menu_level(int *level);
int fac_menu_setup(int level);
void fac_menu_leave(int level);
int fac_action_item(int level);
int fac_dispatch_action(TYPEDESC *type, ACTMASK action);
void fac_redraw();
int fac_generate(char *name, TYPEDESC *type);

// Reads the entity of the type named `name` (at most 32 characters, NUL-
// ended or blank-padded) from "sld" into the type's record buffer. 1, 101
// (shown as missing, after a key) or -2 after any other read status has
// been reported (never a keyed-file number, which could read as ESC).
int fac_read_menu_entity(TYPEDESC *type, const char *name, unsigned char **rec);
// Builds the items (count + 2, the last two empty end items) and the target
// array (count x 36) of a Menu entity. 1 or -2.
int fac_menu_from_entity(const unsigned char *rec, int width, int lines, int max, MENU *menu,
                         unsigned char **targets, int *count);
void fac_menu_free(MENUITEM **items, int count);
void fac_menu_layout(int count, MENUITEM *items, int width, int lines, int colstep, int rowstep,
                     int columns);
