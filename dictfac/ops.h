// The per-type operations of entity editing and the nested zoom.
//
// Every entity type is edited through an edit operation and may have a save
// operation that runs just before its record is written. TYPEOPS holds them
// per type, in the order of the entity-type table, and is built again at
// every dictionary open. Most types use the default edit operation
// (ent_form_edit): the type's form pages, edited one after the other, with
// the zoom key F4, which leaves the entity for the one named in the field
// under the cursor, nested up to six levels deep, and comes back to the same
// place in the outer entity with its unsaved edits.
//
// The zoom stack: while a zoom away from depth 0 is under way two record
// lists hold, at index d, the whole record buffer being edited at depth d
// (6024 bytes) and its type code and name (35 bytes). The first push (at
// depth 0) creates them and the last pop (at depth 0) closes them.
#pragma once

#include <cstdint>

#include "dict/entity.h"

struct TYPEDESC;

// Modes of ent_edit and of the edit operations.
enum : int {
  ENT_MODE_ADD = 1,
  ENT_MODE_MODIFY = 4,
  ENT_MODE_INSPECT = 8,
  ENT_MAX_DEPTH = 6,
};

// Results of the operations besides 1 and -2.
enum : int {
  ENT_EDIT_AGAIN = 3,       // a save operation asks for the form again; an
                            // edit that could not run here (message 47)
  ENT_LOCKED = 2,           // ent_prepare: refused by the lock check
};

// The zoom state block: filled by the edit operation when it returns the
// zoom key, and read by it when it is entered again.
struct ZOOMSTATE {
  int16_t page;             // page index, -1 none
  int16_t field;            // placement index within the page, -1 none
  int16_t unused;
  int16_t region;           // scroll region of the field
  int16_t occline;          // the region's top line at the zoom
  int16_t pagedata;         // data offset of the page within the form data
  int16_t pageflag;         // the page was entered from the page before
  int16_t type;             // type number of the zoom target
  // On return with the zoom key the value of the field under the cursor; on
  // entry again a name picked in the zoom's selection list (empty: none).
  char name[ENT_NAME_LEN];
};
void ent_zoom_start(ZOOMSTATE *zs);

using ENTEDITOP = int (*)(TYPEDESC *type, char *name, ZOOMSTATE *zs, int mode, int high);
using ENTSAVEOP = int (*)(unsigned char *record);

// One entry per entity type; the table ends with type number -1.
struct TYPEOPS {
  int16_t type;
  int16_t addzoom;          // 1: an entity of the type may be added from a zoom
  void *reserved;           // always null
  ENTEDITOP edit;
  ENTSAVEOP save;
};

// Builds the table from the entity-type table. 1.
int ent_build_ops_table();
// 1 with the type's entry, -2 when it has none.
int ent_find_ops(int type, TYPEOPS **out);
// Sets the dictionary's hooks: the table is built at every open, and the
// System Definition is kept in mode word 29.
void ent_ops_install();

// 1 (the key the operation ended with in *key: 26, 316, 317 or a status),
// 3 (message 47: not here), -2 (system error QND 34: no entry).
int ent_call_edit_op(TYPEDESC *type, char *name, int depth, ZOOMSTATE *zs, int mode, int high,
                     int *key);
// The type's save operation on its record buffer: its result (3: edit
// again), 1 without one, -2 without an entry.
int ent_call_save_op(TYPEDESC *type);
// Edits the entity whose record (its first 35 bytes name type and entity)
// lies in the record buffer, following zooms. The status, and the key that
// ended it in *key (316 when it was accepted and may be saved).
int ent_edit_loop(unsigned char *record, int mode, int high, int depth, int *key);

int ent_zoom_push(TYPEDESC *type, int depth);
int ent_zoom_pop(TYPEDESC *type, int depth);
// 1 when the type code and name (35 bytes) lie on the stack at depth 0 to
// depth, else 0.
int ent_zoom_on_stack(const unsigned char *key, int depth);

// The default edit operation: the key that ended it (26, 316, 317), 1 or 26
// from the read-only display in Inspect mode, or -2.
int ent_form_edit(TYPEDESC *type, char *name, ZOOMSTATE *zs, int mode, int high);

// Save operations. The Record's element list (115 items of 42 bytes from
// record byte 212: name 32, occurrence count int16 at 32, sequence int16 at
// 34, kind at 36, note 5) is packed and sorted by sequence.
int ent_save_record(unsigned char *record);
// An Entity Type entity (code at record byte 180, type number 184, form name
// 188 (32), record length int32 220) takes effect in the type table at once.
int ent_save_entity_type(unsigned char *record);

enum : int {
  REC_ITEMS_OFF = 212,
  REC_ITEM_LEN = 42,
  REC_ITEMS = 115,
  REC_ITEM_SEQ = 34,
  REC_ITEM_KIND = 36,
  ETY_CODE_OFF = 180,
  ETY_NUMBER_OFF = 184,
  ETY_FORM_OFF = 188,
  ETY_RECLEN_OFF = 220,
  ETY_MAX_RECLEN = 5944,
};
