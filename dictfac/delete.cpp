// Delete: one entity or every match of a pattern, each after the cascades
// that keep the diagrams' entries in step, its record first and then its
// files.
#include <cstring>

#include "dict/audit.h"
#include "dict/cascade.h"
#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dictfac/fac.h"
#include "dictfac/maint.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"

namespace {

constexpr int QUESTION_NAME_POS = 15;   // message 4: the name from here

int upper_key() {
  int k = key_wait();
  if (k >= 'a' && k <= 'z') k -= 32;
  return k;
}

// Message 4 with the entity's name in it, and the answer.
int ask_each(const unsigned char *rec) {
  char text[81];
  std::snprintf(text, sizeof text, "%-80.80s", msg_text(msg_ref(4)));
  std::memcpy(text + QUESTION_NAME_POS, rec + ENT_CODE_LEN, ENT_NAME_LEN);
  msg_show(text);
  return upper_key();
}

int report(const char *module, int first, int status, int flag) {
  if (flag) {
    msg_system_error(module, first, status);
    key_wait();
  }
  return status;
}

// One file: closed after the open that finds it, then deleted.
int remove_one(const char *name, int flag) {
  const int h = pf_open(name, PF_READ);
  if (h == PF_ERR_NOTFOUND) return ST_OK;
  if (h < 0) return report("QND", 3, h, flag);
  const int st = pf_close(h);
  if (st != 0) return report("QND", 12, st, flag);
  const int rm = pf_remove(name);
  return rm == 0 ? ST_OK : report("QND", 3, rm, flag);
}

// The entity in the type's record buffer goes: cascades, record, files. 1,
// or the failing status after its report.
int delete_current(TYPEDESC *type) {
  unsigned char *rec = ent_record(type);
  char name[ENT_NAME_LEN + 1];
  std::memcpy(name, rec + ENT_CODE_LEN, ENT_NAME_LEN);
  name[ENT_NAME_LEN] = 0;
  const int32_t id = ent_get32(rec + ENT_ID_OFF);
  const bool file = ent_has_file(type);
  char filename[ENT_FILE_NAME_LEN + 1] = {};
  if (file) std::memcpy(filename, rec + type->fnoff, ENT_FILE_NAME_LEN);

  int st = ST_OK;
  if (type_is_graph(type->number) == ST_OK) st = rel_cascade_graph_delete(type->code, name, id, ENT_PROGRESS);
  if (st == ST_OK && type_is_graph_content(type->number) == ST_OK)
    st = rel_cascade_content_delete(type->code, name, id, ENT_PROGRESS);
  // A cascade that failed has reported why; the entity stays.
  if (st != ST_OK) return ST_FAIL;
  // The relationship removes are derived from the record buffer, which the
  // cascades work through: the entity is read into it again, which also
  // positions on it.
  if (!type->cursor) dict_type_attach_cursor(type);
  st = dict_read_ge(type->cursor, rec, RECBUF_LEN, name, ENT_NAME_LEN, 0);
  if (st == ST_OK) st = dict_delete_entity(type->cursor);
  // Only a deleted record loses its files (a record left pointing at
  // deleted files would be worse than files left behind); a delete that
  // failed after the record went (the intent record's clear) takes them.
  const bool gone = st == ST_OK || !ent_stored(type, name);
  if (st != ST_OK) msg_report_failure(st);
  if (file && gone) ent_remove_files(type, filename, 1);
  return st == ST_OK ? ST_OK : ST_FAIL;
}

}  // namespace

int ent_delete(char *name, TYPEDESC *type, int ask) {
  if (!type) return ST_FAIL;
  if (ask && ent_check_access(ACT_DELETE, 0) != ST_OK) return ST_FAIL;
  if (!type->cursor) dict_type_attach_cursor(type);
  unsigned char *rec = ent_record(type);
  const void *star = std::memchr(name, '*', ENT_NAME_LEN);
  const bool pattern = star != nullptr;
  const int prefix = pattern ? static_cast<int>(static_cast<const char *>(star) - name) : ENT_NAME_LEN;

  int st = dict_read_ge(type->cursor, rec, RECBUF_LEN, name, prefix, 0);
  if (st == ST_NOTFOUND || st == ST_END) {
    msg_show(msg_ref(31));
    return ST_FAIL;
  }
  if (st != ST_OK) return msg_report_failure(st);
  bool each = ask != 0;
  if (pattern && ask) {
    msg_show(msg_ref(1));
    const int k = upper_key();
    if (k == K_ESC) {
      msg_show_count(0, msg_ref(7));
      return ST_ESC;
    }
    if (k == 'N') each = false;
  }

  long count = 0;
  while (st == ST_OK && std::memcmp(rec + ENT_CODE_LEN, name, static_cast<size_t>(prefix)) == 0) {
    bool skip = false;
    if (ent_check_lock(ACT_DELETE, 0, rec) != ST_OK) {
      if (!pattern) return ST_FAIL;
      skip = true;
    } else if (each) {
      const int k = ask_each(rec);
      if (k != 'Y') {
        if (!pattern || k == K_ESC) break;
        skip = true;
      }
    }
    if (!skip) {
      const int done = delete_current(type);
      if (done != ST_OK) return done;
      ++count;
      if (!pattern) break;
    }
    // The next match, or the end of the matches or of the type.
    if (!type->cursor) dict_type_attach_cursor(type);
    st = dict_read_next(type->cursor, rec, RECBUF_LEN, 0);
  }
  if (st != ST_OK && st != ST_NOTFOUND && st != ST_END) return msg_report_failure(st);
  msg_show_count(count, msg_ref(7));
  return ST_OK;
}

int ent_remove_files(TYPEDESC *type, const char *filename, int flag) {
  char name[ENT_FILE_NAME_LEN + 1];
  const int form = ent_file_name(type, reinterpret_cast<const unsigned char *>(filename), name);
  if (form == 0) return ST_OK;
  if (form != ST_OK) return report("QND", 3, form, flag);
  if (type->kind != 'I') return remove_one(name, flag);
  char part[ENT_FILE_NAME_LEN + 5];
  std::snprintf(part, sizeof part, "%s.DAT", name);
  const int st = remove_one(part, flag);
  std::snprintf(part, sizeof part, "%s.IDX", name);
  const int st2 = remove_one(part, flag);
  return st != ST_OK ? st : st2;
}
