// Rename: an entity moved to a new key with its id, through a marker record
// that holds it under the old name until the record under the new name is
// stored; and the renamed Element or Record in the element lists of every
// Record.
//
// The rename runs inside the intent record (operation 4, the id and the new
// name). Each step on the keyed file runs only when the one before it
// succeeded, so that an interrupted rename leaves the entity under one of
// its names and, from the marker's add on, its copy in the marker:
//   1. add the marker: key class 9, the type, the old name, id negated;
//   2. delete the record under the old name;
//   3. add the record under the new name (stamped, lock cleared, id as it was);
//   4. delete the marker.
// A failure leaves the intent record set and the marker (once added).
#include <cstring>

#include "dict/audit.h"
#include "dict/cascade.h"
#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dict/queue.h"
#include "dictfac/fac.h"
#include "dictfac/maint.h"
#include "dictfac/ops.h"
#include "keyfile/kf.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/shared.h"

namespace {

constexpr int TYPE_ELEMENT = 1;
constexpr int TYPE_RECORD = 2;

// The stored key {class, type, name} in a 40-byte search key (zero behind:
// longer than the index's key, an exact search of its 34 bytes).
void make_key(unsigned char *key, unsigned char keyclass, unsigned char typenum, const char *name) {
  std::memset(key, 0, KF_KEYBUF_LEN);
  key[0] = keyclass;
  key[1] = typenum;
  ent_pad_name(key + 2, name, ENT_NAME_LEN);
}

int seek_and_delete(KFHANDLE *h, unsigned char keyclass, unsigned char typenum, const char *name) {
  unsigned char key[KF_KEYBUF_LEN];
  make_key(key, keyclass, typenum, name);
  const int st = kf_seek_key(h, key, KF_KEYBUF_LEN, 0, 0);
  return st == KF_OK ? kf_delete(h, 0) : st;
}

// The four steps on the keyed file, on the entity just read into rec under
// the old name (stored length `stored`). rec holds the stored form while
// they run and its ENTREF under the name it ends with afterwards.
int move_record(DICTCUR *cur, unsigned char *rec, int stored, const char *oldname, const char *newname) {
  KFHANDLE *h = cur->file->handle;
  const int32_t id = ent_get32(rec + ENT_ID_OFF);
  const char *ends = oldname;
  // The file leaves every cursor's record.
  cur->file->current = nullptr;
  ent_ref_to_key(rec, KEY_RENAME, cur->typenum);
  ent_put32(rec + ENT_ID_OFF, -id);
  int st = kf_add(h, rec, stored);
  if (st == KF_OK) st = seek_and_delete(h, KEY_ENTITY, cur->typenum, oldname);
  if (st == KF_OK) st = ent_audit_stamp(rec, AUD_MODIFY | AUD_CLEAR_LOCK);
  if (st == KF_OK) {
    rec[0] = KEY_ENTITY;
    ent_pad_name(rec + 2, newname, ENT_NAME_LEN);
    ent_put32(rec + ENT_ID_OFF, id);
    st = kf_add(h, rec, stored);
    if (st == KF_OK) ends = newname;
  }
  if (st == KF_OK) st = seek_and_delete(h, KEY_RENAME, cur->typenum, oldname);
  cur->file->current = nullptr;
  ent_pad_name(rec + 2, ends, ENT_NAME_LEN);
  ent_put32(rec + ENT_ID_OFF, id);
  ent_key_to_ref(rec, cur->type->code);
  dict_cursor_set_current(cur, rec + ENT_CODE_LEN, ENT_NAME_LEN);
  cur->file->current = nullptr;
  return st;
}

// The content rename may run: the queue holds no diagram waiting for
// Analysis Prep, or the system definition is being kept (mode 29).
bool content_rename_allowed() {
  if (shared_blk.mode == MODE_SYSDEF) return true;
  const int n = queue_count();
  if (n == 0) return true;
  msg_show(msg_ref(n < 0 ? 60 : 55));
  return false;
}

bool item_names(const unsigned char *item, const unsigned char *name) {
  for (int i = 0; i < ENT_NAME_LEN; i++)
    if ((item[i] ? item[i] : ' ') != name[i]) return false;
  return true;
}

}  // namespace

int ent_rename(char *name, char *name2, TYPEDESC *type) {
  if (!type || ent_check_access(ACT_RENAME, 0) != ST_OK) return ST_FAIL;
  int st = ent_read_exact(type, name);
  if (st != ST_OK) return st;
  unsigned char *rec = ent_record(type);
  if (ent_check_lock(ACT_RENAME, 0, rec) != ST_OK) return ST_FAIL;
  if (ent_name_free(type, name2) != ST_OK) return ST_FAIL;

  const int32_t id = ent_get32(rec + ENT_ID_OFF);
  st = ST_OK;
  if (type_is_graph(type->number) == ST_OK)
    st = rel_cascade_graph_rename(type->code, name, id, name2, ENT_PROGRESS);
  if (st == ST_OK && type_is_graph_content(type->number) == ST_OK) {
    if (!content_rename_allowed()) return ST_OK;
    st = rel_cascade_content_rename(type->code, name, id, name2, ENT_PROGRESS);
  }
  // A cascade that failed has reported why (message 9 for a graph whose
  // diagram entries the new name cannot take); the entity stays.
  if (st != ST_OK) return ST_FAIL;

  // The cascades work through the record buffer (and cursors of their
  // own): the entity is read again. The length stored is the one the record
  // keeps under its new key.
  if (!type->cursor) dict_type_attach_cursor(type);
  DICTCUR *cur = type->cursor;
  st = dict_intent_write(cur->file, id, name2, INTENT_RENAME);
  if (st != ST_OK) return msg_report_failure(st);
  st = dict_read_ge(cur, rec, RECBUF_LEN, name, ENT_NAME_LEN, 0);
  if (st == ST_OK && cur->cut) st = KF_ERR_CUT;
  if (st != ST_OK) return msg_report_failure(st);
  st = move_record(cur, rec, kf_current_length(cur->file->handle), name, name2);
  if (st != ST_OK) return msg_report_failure(st);
  st = dict_intent_clear(cur->file);
  if (st != ST_OK) return msg_report_failure(st);
  msg_show(msg_ref(32));
  if (shared_blk.mode == MODE_SYSDEF) ent_note_sysdef_change(type, 1);
  if (type->number == TYPE_RECORD || (type->number == TYPE_ELEMENT && shared_blk.mode != MODE_SYSDEF))
    return ent_rename_in_records(name, name2, type);
  return ST_OK;
}

int ent_rename_in_records(const char *name, const char *name2, TYPEDESC *type) {
  msg_show(msg_ref(34));
  int k = key_wait();
  if (k != 'Y' && k != 'y') return ST_OK;
  TYPEDESC *records = type_by_number(TYPE_RECORD);
  if (!records) return ST_FAIL;
  dict_type_attach_cursor(records);
  unsigned char *rec = ent_record(records);
  const bool of_records = type->number == TYPE_RECORD;
  unsigned char oldname[ENT_NAME_LEN], newname[ENT_NAME_LEN];
  ent_pad_name(oldname, name, ENT_NAME_LEN);
  ent_pad_name(newname, name2, ENT_NAME_LEN);

  long count = 0;
  int st = dict_read_ge(records->cursor, rec, RECBUF_LEN, "", 0, 0);
  while (st == ST_OK) {
    bool changed = false;
    // The element list (dictfac/ops.h): the item's name, its kind ('R' a
    // Record, anything else an Element).
    for (int i = 0; i < REC_ITEMS; i++) {
      unsigned char *item = rec + REC_ITEMS_OFF + i * REC_ITEM_LEN;
      int kind = item[REC_ITEM_KIND];
      if (kind >= 'a' && kind <= 'z') kind -= 32;
      if ((kind == 'R') == of_records && item_names(item, oldname)) {
        std::memcpy(item, newname, ENT_NAME_LEN);
        changed = true;
      }
    }
    if (changed) {
      if (ent_check_lock(ACT_MODIFY, 0, rec) != ST_OK) {
        key_wait();
      } else if (ent_audit_stamp(rec, AUD_MODIFY) == ST_OK) {
        st = dict_modify_entity(records->cursor, rec, records->reclen, 0);
        if (st != ST_OK) return msg_report_failure(st);
        ++count;
      }
    }
    if (!records->cursor) dict_type_attach_cursor(records);
    st = dict_read_next(records->cursor, rec, RECBUF_LEN, 0);
  }
  if (st != ST_NOTFOUND && st != ST_END) return msg_report_failure(st);
  msg_show_count(count, msg_ref(33));
  return ST_OK;
}
