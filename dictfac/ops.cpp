// The operations table, the edit loop of one entity and the nested zoom.
#include "dictfac/ops.h"

#include <cstring>

#include "dict/audit.h"
#include "dict/dictfile.h"
#include "dict/els.h"
#include "dict/meta.h"
#include "dict/rlist.h"
#include "dictfac/fac.h"
#include "dictfac/maint.h"
#include "dictfac/sel.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"

namespace {

// Values compared with TYPEDESC::number. A type not listed here gets the default entry in
// ent_build_ops_table.
enum : int {
  TYPE_RECORD = 2,
  TYPE_DCG = 26,
  TYPE_SDE = 30,
  TYPE_SCD = 31,
  TYPE_RED = 32,
  TYPE_SDR = 33,
  TYPE_REP = 40,
  TYPE_DOC = 41,
  TYPE_DOF = 42,
  TYPE_ELS = 43,
  TYPE_ENT = 62,
};

// One slot more than there are types, for the -1 entry that ends each search. Until the table is
// built that entry stands first, so every lookup fails cleanly.
TYPEOPS ops[META_NTYPES + 1] = {{-1, 0, nullptr, nullptr, nullptr}};

// The zoom stack's two lists, -1 while there is none.
int zoom_records = -1;
// Runs parallel to zoom_records: slot d of both lists belongs to the entity left at depth d, here
// only its type code and name.
int zoom_keys = -1;

// Targets that a zoom only shows.
bool shown_only(int n) {
  switch (n) {
    case TYPE_DCG: case TYPE_SDE: case TYPE_SCD: case TYPE_RED:
    case TYPE_SDR: case TYPE_REP: case TYPE_DOC: case TYPE_DOF:
      return true;
    default:
      return false;
  }
}

int ops_build_hook(DICTFILE *) { return ent_build_ops_table(); }

// Types without a buffer of their own share RECBUF, so a nested edit can overwrite the outer
// record. That is why zoom_into pushes the record first and pops it afterwards.
unsigned char *recbuf_of(TYPEDESC *type) { return type->recbuf ? type->recbuf : RECBUF; }

void zoom_close() {
  if (zoom_records >= 0) rlist_close(zoom_records);
  if (zoom_keys >= 0) rlist_close(zoom_keys);
  zoom_records = zoom_keys = -1;
}

// The name of the zoom state block is empty: nothing to put into the field.
void empty_name(ZOOMSTATE *zs) { std::memset(zs->name, 0, sizeof zs->name); }

// Leaves the outer entity for the zoom target and comes back: 1, or the
// status of a nested edit that failed.
int zoom_into(TYPEDESC *outer, ZOOMSTATE *zs, int mode, int high, int depth) {
  // Must come before the target's form is loaded or its record is touched, while the outer buffer
  // is still intact.
  if (ent_zoom_push(outer, depth) != ST_OK) {
    empty_name(zs);  // not entered; editing goes on
    return ST_OK;
  }
  int result = ST_OK;
  TYPEDESC *target = type_by_number(zs->type);
  if (target && dict_type_load_form(target) == ST_OK) {
    char name[ENT_NAME_LEN + 1];
    std::memcpy(name, zs->name, ENT_NAME_LEN);
    name[ENT_NAME_LEN] = 0;
    // A wildcard only selects: the chosen name is left in the zoom state for the next round of the
    // outer edit, and no nested edit starts.
    if (type_name_wildcard(name)) {
      const int st = sel_entity_list(name, target, target->number == TYPE_ENT ? SEL_PICK_STORED : SEL_PICK);
      if (st == ST_OK) std::memcpy(zs->name, sel_result, ENT_NAME_LEN);
      else empty_name(zs);
    } else {
      empty_name(zs);
      const bool exists = dict_seek_key(target->cursor, name, ENT_NAME_LEN, 0) == ST_OK;
      int submode = exists ? ENT_MODE_MODIFY : ENT_MODE_ADD;
      unsigned char key[ENTREF_LEN];
      // Code followed by name, the same layout as the start of a record, so it can be compared
      // with the stacked keys.
      std::memcpy(key, target->code, ENT_CODE_LEN);
      std::memcpy(key + ENT_CODE_LEN, name, ENT_NAME_LEN);
      bool enter = true;
      if (shown_only(target->number)) {
        submode = ENT_MODE_INSPECT;
        if (!exists) {
          msg_show(msg_ref(31));
          enter = false;
        }
      }
      // The outer entity was pushed above, so a zoom to itself is refused too. With A at depth 0
      // and B at depth 1, a zoom from B back to A matches slot 0.
      if (enter && ent_zoom_on_stack(key, depth)) {
        msg_show(msg_ref(44));
        enter = false;
      }
      if (enter) {
        const int st = ent_edit(target, name, depth + 1, submode, high);
        // A locked entity, a refused edit and an escape are ordinary ends of a zoom; any other
        // status goes up to the caller.
        if (st != ST_OK && st != ENT_LOCKED && st != ENT_EDIT_AGAIN && st != ST_ESC) result = st;
      }
    }
  }
  // Back to the outer entity: its form again, and its record as it was left
  // (never read again); the file only positioned on it.
  dict_type_load_form(outer);
  if (ent_zoom_pop(outer, depth) != ST_OK && result == ST_OK) result = ST_FAIL;
  // Needs the pop first, since the name is taken from the restored buffer. A failed seek counts
  // only in modify mode: an entity being added may not be in the file yet.
  const int st = dict_seek_key(outer->cursor, reinterpret_cast<const char *>(recbuf_of(outer) + ENT_CODE_LEN),
                               ENT_NAME_LEN, 0);
  if (st != ST_OK && mode == ENT_MODE_MODIFY && result == ST_OK) result = msg_report_failure(st);
  return result;
}

}  // namespace

void ent_zoom_start(ZOOMSTATE *zs) {
  zs->page = zs->field = zs->unused = zs->region = -1;
  zs->occline = zs->pagedata = zs->pageflag = zs->type = -1;
  empty_name(zs);
}

// Gives each type the form editor, no save function and permission to be added from a zoom, then
// lets the switch take away or add what differs.
int ent_build_ops_table() {
  int n = 0;
  for (int i = 0; typetab[i] && n < META_NTYPES; i++) {
    const TYPEDESC *t = typetab[i];
    TYPEOPS &e = ops[n++];
    e = TYPEOPS{static_cast<int16_t>(t->number), 1, nullptr, ent_form_edit, nullptr};
    switch (t->number) {
      case TYPE_RECORD: e.save = ent_save_record; break;
      case TYPE_SDR:
      case TYPE_REP:
        e.addzoom = 0;
        // Without an edit function ent_call_edit_op refuses the type, except for the plain
        // inspection it handles before the table is consulted.
        e.edit = nullptr;
        break;
      case TYPE_ELS: e.save = els_compact; break;
      case TYPE_ENT:
        e.addzoom = 0;
        e.save = ent_save_entity_type;
        break;
      case TYPE_DCG: case TYPE_SDE: case TYPE_SCD: case TYPE_RED: case TYPE_DOC: case TYPE_DOF:
        e.addzoom = 0;
        break;
      default:
        break;
    }
    // Comes after the switch so that it overrides the choice made there.
    if (t->kind == 'S') e.addzoom = 0;
  }
  ops[n] = TYPEOPS{-1, 0, nullptr, nullptr, nullptr};
  return ST_OK;
}

// Hands out a pointer into the table itself, which a rebuild overwrites; on failure *out is left
// alone.
int ent_find_ops(int type, TYPEOPS **out) {
  for (TYPEOPS *e = ops; e->type != -1; e++)
    if (e->type == type) {
      *out = e;
      return ST_OK;
    }
  return ST_FAIL;
}

void ent_ops_install() {
  dict_hooks.ops_build = ops_build_hook;
  dict_hooks.sysdef_note = ent_note_sysdef_change;
  dict_hooks.sysdef_stamp = ent_stamp_sysdef;
}

// The status tells whether an editor ran; the key that ended it comes back in *key, which is not
// set on a refusal or failure.
int ent_call_edit_op(TYPEDESC *type, char *name, int depth, ZOOMSTATE *zs, int mode, int high, int *key) {
  if (type && mode == ENT_MODE_INSPECT && high == 0 && (type->number == TYPE_REP || type->number == TYPE_SDR)) {
    *key = ent_inspect(name, type);
    return ST_OK;
  }
  TYPEOPS *e = nullptr;
  if (!type || ent_find_ops(type->number, &e) != ST_OK) {
    msg_system_error("QND", 34, type ? type->number : -1);
    key_wait();
    return ST_FAIL;
  }
  // addzoom matters only below the top level: with addzoom 0 an entity can be added at depth 0 but
  // not at depth 1.
  if ((mode == ENT_MODE_ADD && depth >= 1 && e->addzoom == 0) || !e->edit) {
    msg_show(msg_ref(47));
    return ENT_EDIT_AGAIN;
  }
  *key = e->edit(type, name, zs, mode, high);
  return ST_OK;
}

// A type without a save function counts as saved. The data comes from the type's buffer, not from
// the record given to ent_edit_loop.
int ent_call_save_op(TYPEDESC *type) {
  TYPEOPS *e = nullptr;
  if (!type || ent_find_ops(type->number, &e) != ST_OK) {
    msg_system_error("QND", 34, type ? type->number : -1);
    key_wait();
    return ST_FAIL;
  }
  return e->save ? e->save(recbuf_of(type)) : ST_OK;
}

// Repeats the edit until a key or failure ends it. The zoom state outlives each round, which is
// how a name picked in a zoom reaches the editor again.
int ent_edit_loop(unsigned char *record, int mode, int high, int depth, int *key) {
  ZOOMSTATE zs;
  ent_zoom_start(&zs);
  *key = 0;
  fac.redraw = false;
  TYPEDESC *type = type_by_code_or_name(reinterpret_cast<const char *>(record), ENT_CODE_LEN);
  if (!type) {
    msg_system_error("QND", 34, -1);
    key_wait();
    return ST_FAIL;
  }
  char name[ENT_NAME_LEN + 1];
  // A private copy, because the buffer behind record may be reused during a zoom.
  std::memcpy(name, record + ENT_CODE_LEN, ENT_NAME_LEN);
  name[ENT_NAME_LEN] = 0;
  for (;;) {
    int k = 0;
    int st = ent_call_edit_op(type, name, depth, &zs, mode, high, &k);
    if (st != ST_OK) return st;
    *key = k;
    if (k == ST_ESC) return ST_ESC;
    if (k == K_F3) {
      st = ent_call_save_op(type);
      // The save asked for more editing, so the form is entered again with the same zoom state.
      if (st == ENT_EDIT_AGAIN) continue;
      return st;
    }
    // A failure of the editing is a failure, never an acceptance.
    if (k != K_F4) return k < 0 ? k : ST_OK;
    // Refused before anything is pushed: at depth ENT_MAX_DEPTH editing still works, but no deeper
    // zoom starts.
    if (depth + 1 > ENT_MAX_DEPTH) {
      msg_show(msg_ref(46));
      empty_name(&zs);
      continue;
    }
    st = zoom_into(type, &zs, mode, high, depth);
    if (st != ST_OK) return st;
  }
}

// Depth 0 starts a fresh stack and drops any left over; deeper pushes need that stack to exist.
int ent_zoom_push(TYPEDESC *type, int depth) {
  if (depth < 0 || depth > ENT_MAX_DEPTH) return ST_FAIL;
  if (depth == 0) {
    zoom_close();
    if (rlist_create_alloc(RECBUF_LEN, RECBUF_LEN * (ENT_MAX_DEPTH + 1), &zoom_records) != ST_OK) {
      zoom_records = -1;
      return ST_FAIL;
    }
    if (rlist_create_alloc(ENTREF_LEN, ENTREF_LEN * (ENT_MAX_DEPTH + 1), &zoom_keys) != ST_OK) {
      zoom_keys = -1;
      zoom_close();
      return ST_FAIL;
    }
  }
  if (zoom_records < 0 || zoom_keys < 0) return ST_FAIL;
  const unsigned char *rec = recbuf_of(type);
  if (rlist_put(zoom_records, depth, rec) != ST_OK || rlist_put(zoom_keys, depth, rec) != ST_OK) {
    // Only the outermost level discards the lists. On a deeper failure they stay, as the outer
    // levels still need their records.
    if (depth == 0) zoom_close();
    return ST_FAIL;
  }
  return ST_OK;
}

// Copies the saved record back into the type's buffer. Deeper slots are not removed but
// overwritten by the next push at that depth; leaving depth 0 closes both lists, even when the
// read failed.
int ent_zoom_pop(TYPEDESC *type, int depth) {
  if (zoom_records < 0) return ST_FAIL;
  const int st = rlist_get(zoom_records, depth, recbuf_of(type));
  if (depth == 0) zoom_close();
  return st == ST_OK ? ST_OK : ST_FAIL;
}

int ent_zoom_on_stack(const unsigned char *key, int depth) {
  if (zoom_keys < 0) return 0;
  unsigned char k[ENTREF_LEN];
  // Stops at depth, inclusive, because higher slots may still hold keys from zooms already
  // finished.
  for (int d = 0; d <= depth; d++)
    if (rlist_get(zoom_keys, d, k) == ST_OK && std::memcmp(k, key, ENTREF_LEN) == 0) return 1;
  return 0;
}
