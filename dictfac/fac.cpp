// dictfac's main program: start and end of the run, the three menu levels
// and the turning of an action into work.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/prog.h"
#include "dict/queue.h"
#include "dict/rel.h"
#include "dict/audit.h"
#include "dictfac/fac.h"
#include "dictfac/gen.h"
#include "dictfac/maint.h"
#include "dictfac/ops.h"
#include "dictfac/sel.h"
#include "keyfile/kf.h"
#include "platform/status.h"
#include "reports/builtin.h"
#include "reports/rpt.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/prompt.h"
#include "ui/scr.h"
#include "ui/shared.h"
#include "ui/util.h"

// Runs the dictionary menus: classes, then the entity types of a class, then the actions on a
// type, each level a recursive call of fac_menu_level. fac_init must succeed before the menus run,
// and fac_shutdown then undoes it. The levels share this state: the stack of open menus, the
// target tables behind the items, the chosen relationship and the redraw flag. A third-level
// choice, the relationships item apart, goes to fac_dispatch_action, which asks for names and
// hands over to a report, the generator or the maintenance code. CMD_END in the shared block
// unwinds the levels.
FACSTATE fac;

namespace {

constexpr int TYPE_RECORD = 2;
constexpr int TYPE_RELLIST = 36;   // QDR, the relationship list

// Command word values of the shared block.
constexpr int CMD_PREP_DONE = 1;
constexpr int CMD_END = 2;
constexpr int CMD_PREP_FAILED = 5;

// The Exit item behind the class items: its text on the second of three
// lines.
const char exit_text[] = "  Exit";
const char exit_hot[] = "E";

TYPEDESC *mnu_type() { return type_by_number(63); }

// The entity type that a type item stands for (its target's name, by code
// or full name).
TYPEDESC *type_of_item(int item) {
  if (!fac.type_targets || item < 0 || item >= fac.type_count) return nullptr;
  // A target is a type code followed directly by a name. Item 2 starts at 2 * FAC_TARGET_LEN, and
  // its name ENT_CODE_LEN bytes further on.
  const unsigned char *t = fac.type_targets + item * FAC_TARGET_LEN;
  return type_by_code_or_name(reinterpret_cast<const char *>(t + ENT_CODE_LEN), ENT_NAME_LEN);
}

// menus[1].items points to the same array as type_items, so it is cleared too. With type_from at
// -1 no class matches, and the next entry to level 1 has to build the menu again.
void free_type_menu() {
  fac_menu_free(&fac.type_items, fac.type_count);
  mem_free(&fac.type_targets);
  fac.type_count = 0;
  fac.type_from = -1;
  fac.menus[1].items = nullptr;
}

// Offers the action items 0-14 whose bit is in `offer`.
void offer_actions(ACTMASK offer) {
  // The loop stops short of the relationships item, so its flags stay as they were and another
  // relationship can still be picked.
  for (int i = 0; i < FAC_RELATIONSHIPS_ITEM; i++)
    fac_action_items[i].flags = (fac_action_bits[i] & offer) ? 0 : MI_BLANK;
}

// dict_release_all runs while dict_files[0] is still open; fac_shutdown keeps the same order.
void close_both() {
  dict_close(&dict_files[1]);
  dict_release_all();
  dict_close(&dict_files[0]);
}

// Item 15: pick a relationship of the chosen type and offer the actions
// that work on a relationship type.
void relationships_item(TYPEDESC *type) {
  char pattern[ENT_NAME_LEN + 1];
  std::memset(pattern, ' ', ENT_NAME_LEN);
  pattern[ENT_NAME_LEN] = 0;
  if (type) std::memcpy(pattern, type->code, ENT_CODE_LEN);
  // Type code ELE gives the pattern "ELE *", filled with blanks to ENT_NAME_LEN. Without a type
  // the code part stays blank.
  pattern[3] = ' ';
  pattern[4] = '*';
  const int st = sel_entity_list(pattern, type_by_number(TYPE_RELLIST), SEL_PICK);
  if (st == ST_OK) {
    // sel_result is shared with the other selections, so the name is copied out for fac_redraw and
    // the parse below.
    std::memcpy(fac.rel_name, sel_result, ENT_NAME_LEN);
    fac.rel_name[ENT_NAME_LEN] = 0;
    fac.rel_chosen = true;
  } else {
    fac.rel_chosen = false;
  }
  fac_redraw();
  // Shown after the redraw, which would wipe it at once.
  if (!fac.rel_chosen && st != ST_ESC && st != -1 && st != ST_END) msg_show(msg_ref(53));
  if (st == ST_ESC || st == ST_END) return;
  fac.reltype = fac.rel_chosen ? rel_parse_type_name(fac.rel_name) : nullptr;
  if (!fac.reltype) return;
  // The actions offered here are ones fac_dispatch_action accepts while a relationship type is
  // set; most others end there in a system error. ACT_MISSING is added just for types with
  // REL_FLAG_FORM.
  if (fac.reltype->flags & REL_FLAG_FORM)
    offer_actions(ACT_LIST | ACT_SUMMARY | ACT_MISSING | ACT_PREP);
  else
    offer_actions(ACT_LIST | ACT_SUMMARY | ACT_PREP);
  menu_draw(&fac.menus[2], 0);
}

}  // namespace

void fac_set_fill() {
  // In colour, the low four bits of scr_colour move to the top of the fill word: 0x17 gives
  // 0x70B0. The upper four bits of scr_colour have no effect.
  scr.fill = shared_blk.mono > 0
                 ? SCR_FILL_MONO
                 : static_cast<uint16_t>(((shared_blk.scr_colour & 0x0F) << 12) | 0x00B0);
  scr_set_attr(SA_NORMAL);
}

// ---- start and end ---------------------------------------------------------

int fac_init() {
  fac_set_fill();
  scr_clear_eos(1, 1);
  fac.redraw = true;
  // A report that takes the screen has the menus drawn again after it.
  rpt_hooks.screen_taken = [] { fac.redraw = false; };
  sel_clear();
  // No menu item has index -1, so the first class chosen builds its type menu.
  fac.type_from = -1;
  fac.reltype = nullptr;
  fac.rel_chosen = false;
  fac.menus[0] = MENU{nullptr, 0, FAC_CLASS_COL, FAC_CLASS_ROW};
  fac.menus[1] = MENU{nullptr, 0, FAC_TYPE_COL, FAC_TYPE_ROW};
  fac.menus[2] = MENU{fac_action_items, 0, FAC_ACTION_COL, FAC_ACTION_ROW};
  std::memset(fac.stack, 0, sizeof fac.stack);
  ent_ops_install();

  int st = dict_open(&dict_files[0], "pcqdd", 0, 15, 15);
  if (st != ST_OK) {
    msg_system_error("QND", 1, st);
    key_wait();
    return ST_FAIL;
  }
  st = dict_open(&dict_files[1], "sld", 1, 15, 15);
  if (st != ST_OK) {
    msg_system_error("QND", 1, st);
    key_wait();
    // The project dictionary is open: close it again, so that it is not
    // left marked open.
    dict_release_all();
    dict_close(&dict_files[0]);
    return ST_FAIL;
  }

  // The action table has to be set up first, because the loop looks up rows in it. User types of
  // kind 'S' that have a row get MASK_GRAPH in place of the mask set before.
  fac_type_actions_init();
  for (int i = 0; i < META_NUSER; i++) {
    TYPEDESC *t = typetab[META_NBUILTIN + i];
    if (!t->name || t->kind != 'S') continue;
    const int row = fac_type_actions_find(t);
    if (row >= 0) fac_type_actions[row].mask = MASK_GRAPH;
  }

  unsigned char *rec = nullptr;
  st = fac_read_menu_entity(mnu_type(), "Dictionary Classes", &rec);
  if (st == ST_OK)
    st = fac_menu_from_entity(rec, FAC_CLASS_WIDTH, 1, FAC_CLASS_MAX, &fac.menus[0],
                              &fac.class_targets, &fac.class_count);
  if (st != ST_OK) {
    close_both();
    return ST_FAIL;
  }
  fac.class_items = fac.menus[0].items;
  fac_menu_layout(fac.class_count, fac.class_items, FAC_CLASS_WIDTH, 1, 0, 2, 1);
  // Exit goes into the slot after the loaded classes, so the array needs room for one item more
  // than class_count. It is not counted: with 5 classes it has index 5, which fac_action_item
  // recognises by current >= class_count.
  MENUITEM &ex = fac.class_items[fac.class_count];
  ex = MENUITEM{{"", exit_text, ""}, 8, 3, exit_hot, nullptr, 16, 1, 0};
  return ST_OK;
}

void fac_shutdown() {
  if (fac.type_items) free_type_menu();
  fac_menu_free(&fac.class_items, fac.class_count);
  mem_free(&fac.class_targets);
  fac.class_count = 0;
  // The menu entry shares its array with class_items, which has just been freed.
  fac.menus[0].items = nullptr;
  dict_close(&dict_files[1]);
  scr.fill = SCR_FILL_BLANK;
  scr_clear_eos(1, 1);
  scr_set_cursor(1, 1);
  dict_release_all();
  dict_close(&dict_files[0]);
}

int fac_main(int argc, char **argv) {
  if (prog_start(argc, argv, PROG_BLOCK | PROG_MESSAGES) != ST_OK) {
    con_puts("dictfac: no shared block; start it from the suite's menu program or with qlaunch\n");
    return 2;
  }
  // Stays ST_FAIL if the screen does not start. fac_shutdown runs only after a successful
  // fac_init, since a failing fac_init closes the dictionaries it opened itself.
  int st = ST_FAIL;
  if (scr_start() == ST_OK) {
    st = fac_init();
    if (st == ST_OK) {
      scr_title("QNDICTIONARY");
      int level = 0;
      st = fac_menu_level(&level);
      fac_shutdown();
    }
  }
  prog_end(st);
  scr_end();
  // A run that failed (no screen, a dictionary that would not open) is no
  // success to the shell either; the block says why.
  return st < 0 ? 1 : 0;
}

// ---- the menu levels ---------------------------------------------------------

int fac_menu_level(int *level) {
  // On entry *level is the level to run; on return it tells the caller in which level's menu the
  // last choice was made. Picking a class while the actions are open sets it to 0: level 2 ends,
  // level 1 sees 0 < 1 and ends too, and level 0 acts on the new class without asking again.
  const int lv = *level;
  int st = fac_menu_setup(lv);
  if (st == ST_OK) {
    if (shared_blk.command == CMD_PREP_DONE || shared_blk.command == CMD_PREP_FAILED) {
      msg_show(msg_ref(shared_blk.command == CMD_PREP_DONE ? 58 : 67));
      // Cleared once shown, so that the deeper levels, which run this same code, do not repeat the
      // message.
      shared_blk.command = 0;
    }
    bool leave = false;
    while (!leave && shared_blk.command != CMD_END) {
      int idx = lv;
      st = menu_choose_stack(fac.stack, lv == 0 ? 0 : MENU_ESC, &idx);
      *level = idx;
      // idx below lv means the choice fell in a menu further up. This level ends and leaves the
      // work to the caller, which reads *level.
      if (st == ST_ESC || idx < lv) break;
      for (;;) {
        st = fac_action_item(lv);
        if (st != ST_OK) {
          leave = true;
          break;
        }
        // The action level has nothing below it, so after an action it goes back to choosing in
        // its own menu.
        if (lv >= 2) break;
        *level = lv + 1;
        st = fac_menu_level(level);
        // ST_ESC also comes back when the deeper level could not be set up. Either way this level
        // stays open and asks again, unless the run is ending.
        if (st == ST_ESC || shared_blk.command == CMD_END) break;
        // Chosen in this level's menu while the deeper one was open: act on
        // it at once; chosen further up: leave this level too.
        if (*level < lv) {
          leave = true;
          break;
        }
      }
    }
  }
  fac_menu_leave(lv);
  return st;
}

// Puts the level's menu on the stack, fills it and draws it. On failure the stack entry is taken
// back and ST_ESC returned, which the caller treats like an Escape from that level.
int fac_menu_setup(int level) {
  if (level < 0 || level > 2) return ST_ESC;
  MENU &m = fac.menus[level];
  fac.stack[level] = &m;
  // The null ends the stack for fac_redraw. At level 2 this writes entry 3, so the stack needs at
  // least four entries.
  fac.stack[level + 1] = nullptr;
  m.current = 0;
  // The type menu is kept when level 1 is left, and is built again only if a different class is
  // now current.
  if (level == 1 && fac.menus[0].current != fac.type_from) {
    if (fac.type_items) free_type_menu();
    const int cls = fac.menus[0].current;
    unsigned char *rec = nullptr;
    int st = ST_ESC;
    if (fac.class_targets && cls < fac.class_count) {
      char name[ENT_NAME_LEN + 1] = {};
      std::memcpy(name, fac.class_targets + cls * FAC_TARGET_LEN + ENT_CODE_LEN, ENT_NAME_LEN);
      st = fac_read_menu_entity(mnu_type(), name, &rec);
      if (st == ST_OK)
        st = fac_menu_from_entity(rec, FAC_TYPE_WIDTH, 1, FAC_TYPE_MAX, &m, &fac.type_targets,
                                  &fac.type_count);
    }
    if (st != ST_OK) {
      fac.type_from = -1;
      fac.menus[1].items = nullptr;
      fac.stack[level] = nullptr;
      return ST_ESC;
    }
    fac.type_items = m.items;
    fac_menu_layout(fac.type_count, fac.type_items, FAC_TYPE_WIDTH, 1, 0, 1, 1);
    fac.type_from = cls;
  }
  if (level == 2) {
    TYPEDESC *t = type_of_item(fac.menus[1].current);
    if (!t) {
      char name[ENT_NAME_LEN + 1] = {};
      if (fac.type_targets && fac.menus[1].current < fac.type_count)
        std::memcpy(name, fac.type_targets + fac.menus[1].current * FAC_TARGET_LEN + ENT_CODE_LEN,
                    ENT_NAME_LEN);
      // The result is not looked at: without a type descriptor the level fails whatever this read
      // returns.
      fac_read_menu_entity(type_by_number(62), name, nullptr);
      fac.stack[level] = nullptr;
      return ST_ESC;
    }
    const int row = fac_type_actions_find(t);
    // A type without a row in the table gets mask 0. All items are then blank, first stays -1 and
    // message 25 is shown over a menu with nothing to choose.
    const ACTMASK mask = row >= 0 ? fac_type_actions[row].mask : 0;
    int first = -1;
    for (int i = 0; i < FAC_ACTIONS; i++) {
      fac_action_items[i].flags = (fac_action_bits[i] & mask) ? 0 : MI_BLANK;
      if (first < 0 && fac_action_items[i].flags == 0) first = i;
    }
    m.current = static_cast<uint8_t>(first >= 0 ? first : 0);
    if (first < 0) msg_show(msg_ref(25));
  }
  menu_draw(&m, 0);
  return ST_OK;
}

void fac_menu_leave(int level) {
  if (level < 0 || level > 2) return;
  if (level == 0) {
    // The type menu is freed here and not at level 1, so that going back into the same class can
    // reuse it.
    if (fac.type_items) free_type_menu();
  } else if (level == 1) {
    scr_clear_rect(FAC_TYPE_ROW, 25, FAC_TYPE_COL, 80);
  } else {
    scr_clear_rect(FAC_ACTION_ROW, 25, FAC_ACTION_COL + 36, 80);
    scr_clear_rect(FAC_ACTION_ROW + 11, 23, FAC_ACTION_COL, 80);
    // Forgetting the relationship makes the next actions apply to the entity type again, as
    // fac_dispatch_action decides by reltype.
    fac.reltype = nullptr;
    fac.rel_chosen = false;
  }
  fac.stack[level] = nullptr;
}

// ST_OK lets the caller go one level deeper or choose again; another status ends its level, as
// ST_END does for Exit.
int fac_action_item(int level) {
  if (level == 0) return fac.menus[0].current >= fac.class_count ? ST_END : ST_OK;
  if (level == 1) return ST_OK;
  const int item = fac.menus[2].current;
  TYPEDESC *type = type_of_item(fac.menus[1].current);
  if (item == FAC_RELATIONSHIPS_ITEM) {
    relationships_item(type);
    return ST_OK;
  }
  if (item < FAC_RELATIONSHIPS_ITEM && type) {
    // The result is dropped on purpose of the loop: a failed or cancelled action returns to the
    // action menu instead of closing it.
    fac_dispatch_action(type, fac_action_bits[item]);
    if (fac.redraw) {
      scr_clear_prompt();
    } else {
      // The action changed the screen: the menus come back, and the message
      // the action ended with stays.
      char message[81] = {};
      // Copied before fac_redraw, which clears the screen; at most 80 characters are kept.
      if (msg_current) std::snprintf(message, sizeof message, "%s", msg_current);
      fac_redraw();
      if (message[0]) msg_show(message);
      fac.redraw = true;
    }
  }
  return ST_OK;
}

void fac_redraw() {
  scr_clear_eos(1, 1);
  scr_title("QNDICTIONARY");
  // Drawn from the classes inward, stopping at the first level that is not open.
  for (int i = 0; i < 3 && fac.stack[i]; i++) menu_draw(fac.stack[i], 0);
  if (fac.rel_chosen) scr_puts(fac.rel_name, FAC_RELNAME_ROW, FAC_RELNAME_COL, SA_NORMAL);
}

// ---- actions -----------------------------------------------------------------

int fac_dispatch_action(TYPEDESC *type, ACTMASK action) {
  if (!type) return ST_FAIL;
  RELTYPE *rt = fac.reltype;
  if (!rt) {
    // The changed action is one of the reports below, so output of a record goes to
    // rpt_run_builtin and that of other types to fac_maint_action.
    if (action == ACT_OUTPUT && type->number == TYPE_RECORD) action = ACT_RECORD_OUTPUT;
  } else if (action == ACT_LIST) {
    action = ACT_REL_LIST;
  } else if (action == ACT_SUMMARY) {
    action = ACT_REL_SUMMARY;
  } else if (action != ACT_MISSING && action != ACT_PREP && !(action & ACT_RELATIONSHIPS)) {
    msg_system_error("QND", 19, 0);
    key_wait();
    return ST_FAIL;
  }

  if (action == ACT_PREP) {
    if (ent_check_access(0, static_cast<uint16_t>(ACT_PREP >> 16)) != ST_OK) return ST_FAIL;
    // A confirmed prep ends the program: the loops in fac_menu_level test CMD_END and return one
    // after the other. If it is declined the menus go on.
    if (queue_confirm_prep() == 1) shared_blk.command = CMD_END;
    return ST_OK;
  }

  // Relationship types without REL_FLAG_FORM, and the expanded and where-used reports, are refused
  // while the queue holds entries or cannot be counted. ACT_PREP has returned above, so a filled
  // queue does not block it.
  const bool derived = rt && !(rt->flags & REL_FLAG_FORM);
  if ((!rt && (action == ACT_EXPANDED || action == ACT_WHERE_USED)) || derived) {
    const int n = queue_count();
    if (n == ST_FAIL) {
      msg_show(msg_ref(60));
      return ST_OK;
    }
    if (n > 0) {
      msg_show(msg_ref(55));
      return ST_OK;
    }
  }

  char name[65] = {}, name2[65] = {};
  // Action bits are passed on as two 16-bit halves: 0x00040000 becomes 0 and 4.
  int st = fac_ask_names(type, static_cast<uint16_t>(action & 0xFFFF),
                          static_cast<uint16_t>(action >> 16), name, name2);
  if (st != ST_OK) return st;
  // Taken from the name as entered, before a selection below can replace it.
  const bool wild = type_name_wildcard(name) != 0;

  if (action == ACT_REL_LIST || action == ACT_REL_SUMMARY || action == ACT_GENERATE)
    dict_release_all();

  if (action == ACT_GENERATE && type->number == TYPE_RECORD) {
    // fac_generate reads through type->cursor and reports a missing cursor as not found, so it is
    // attached first.
    dict_type_attach_cursor(type);
    if (wild) {
      st = sel_pick_one(name, type);
      if (st != ST_OK) return st;
    }
    return fac_generate(name, type);
  }

  constexpr ACTMASK reports = ACT_RECORD_OUTPUT | ACT_REL_LIST | ACT_REL_SUMMARY | ACT_MISSING |
                              ACT_EXPANDED | ACT_WHERE_USED | ACT_RELATIONSHIPS;
  if (action & reports) {
    // These three need a name settled by a selection first. The other reports get the name as
    // entered, wildcards included.
    if (action == ACT_EXPANDED || action == ACT_WHERE_USED || action == ACT_RECORD_OUTPUT) {
      if (wild) {
        st = sel_entity_list(name, type, SEL_PICK_OR_ALL);
        if (st != ST_OK) return st;
        std::memcpy(name, sel_result, ENT_NAME_LEN);
      } else {
        st = sel_pick_one(name, type);
        if (st != ST_OK) return st;
      }
    }
    return rpt_run_builtin(type, rt, static_cast<unsigned>(fac_action_format(action)), name, nullptr, 0);
  }
  return fac_maint_action(type, static_cast<uint16_t>(action & 0xFFFF),
                           static_cast<uint16_t>(action >> 16), name, name2);
}

int fac_generate(char *name, TYPEDESC *type) {
  // The Record, then its element list as generator items.
  const int st = type && type->cursor ? dict_read_ge(type->cursor, RECBUF, RECBUF_LEN, name, ENT_NAME_LEN, 0)
                                      : ST_NOTFOUND;
  if (st == ST_NOTFOUND || st == ST_END) {
    msg_show(msg_ref(31));
    return ST_FAIL;
  }
  // KF_ERR_CUT is let through as well, and the work goes on with what RECBUF then holds.
  if (st != ST_OK && st != KF_ERR_CUT) return msg_report_failure(st);
  std::unique_ptr<unsigned char[]> entries(new (std::nothrow) unsigned char[GEN_ENTRIES_LEN]);
  if (!entries) {
    msg_system_error("QND", 13, 0);
    key_wait();
    return ST_FAIL;
  }
  const int count = gen_read_entries(RECBUF, entries.get());
  // A record without elements is no failure: message 24 is shown and the menus stay.
  if (count == 0) {
    msg_show(msg_ref(24));
    return ST_OK;
  }
  TYPEDESC *ele = type_by_code_or_name("ELE", ENT_CODE_LEN);
  if (ele && dict_type_attach_cursor(ele) != ST_OK) return msg_report_failure(ST_FAIL);
  // Set only now, so the earlier exits leave the menus standing. From here on fac_action_item
  // redraws them and puts the last message back.
  fac.redraw = false;
  return gen_record_definition(entries.get(), count, name, 1);
}
