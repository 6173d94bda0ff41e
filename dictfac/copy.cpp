// Copy: a new entity with the record of an existing one under a new name;
// a type with a file gets a copy of the file under a new name first, and a
// copied diagram is queued for Analysis Prep.
#include <cstdio>
#include <cstring>

#include "dict/audit.h"
#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dict/queue.h"
#include "dictfac/fac.h"
#include "dictfac/maint.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/util.h"

namespace {

// New names are drawn again while a file of the name is on disk already.
constexpr int NAME_TRIES = 16;

// The files behind one stored name: the name itself, or for a data entry
// type its data and index files.
struct FileSet {
  int n = 0;
  char names[2][ENT_FILE_NAME_LEN + 5] = {};
};

FileSet files_of(const TYPEDESC *type, const char *name) {
  FileSet s;
  if (type->kind == 'I') {
    std::snprintf(s.names[0], sizeof s.names[0], "%s.DAT", name);
    std::snprintf(s.names[1], sizeof s.names[1], "%s.IDX", name);
    s.n = 2;
  } else {
    std::snprintf(s.names[0], sizeof s.names[0], "%s", name);
    s.n = 1;
  }
  return s;
}

int copy_failed(int first, int status) {
  msg_system_error("QND", first, status);
  key_wait();
  return ST_FAIL;
}

// A new unique file name in the record none of whose files exists yet.
void store_free_file_name(const TYPEDESC *type, unsigned char *rec) {
  for (int i = 0; i < NAME_TRIES; i++) {
    ent_store_file_name(type, rec);
    char name[ENT_FILE_NAME_LEN + 1];
    if (ent_file_name(type, rec + type->fnoff, name) != ST_OK) return;
    const FileSet s = files_of(type, name);
    bool taken = false;
    for (int k = 0; k < s.n; k++) taken = taken || pf_exists(s.names[k]);
    if (!taken) return;
  }
}

// The entity's files copied under the record's new file name: 1 (copied, or
// there was no file to copy), or -2 after the report, with nothing of the
// copy left on disk. `made` says which targets were written.
int copy_files(const TYPEDESC *type, const unsigned char *oldfield, const unsigned char *newfield, bool made[2]) {
  char oldname[ENT_FILE_NAME_LEN + 1], newname[ENT_FILE_NAME_LEN + 1];
  const int form = ent_file_name(type, oldfield, oldname);
  if (form == 0) return ST_OK;
  if (form != ST_OK) return copy_failed(2, form);
  if (ent_file_name(type, newfield, newname) != ST_OK) return copy_failed(2, ENT_BAD_FILE_NAME);
  const FileSet from = files_of(type, oldname), to = files_of(type, newname);
  int st = ST_OK;
  for (int k = 0; k < from.n && st == ST_OK; k++) {
    const int h = pf_open(from.names[k], PF_READ);
    if (h == PF_ERR_NOTFOUND) continue;
    if (h < 0) {
      st = copy_failed(2, h);
    } else if (const int c = pf_close(h); c != 0) {
      st = copy_failed(12, c);
    } else {
      // The target is made here, exclusively: the copy never writes over a
      // file it did not make.
      const int t = pf_open(to.names[k], PF_RDWR | PF_CREATE | PF_EXCL | PF_NOFOLLOW);
      if (t < 0) {
        st = copy_failed(2, t);
        continue;
      }
      made[k] = true;
      pf_close(t);
      const int copied = filecopy(from.names[k], to.names[k]);
      if (copied != ST_OK) st = copy_failed(2, copied);
    }
  }
  if (st != ST_OK) {
    for (int k = 0; k < to.n; k++)
      if (made[k]) pf_remove(to.names[k]);
    made[0] = made[1] = false;
  }
  return st;
}

void remove_copies(const TYPEDESC *type, const unsigned char *newfield, const bool made[2]) {
  char newname[ENT_FILE_NAME_LEN + 1];
  if (ent_file_name(type, newfield, newname) != ST_OK) return;
  const FileSet to = files_of(type, newname);
  for (int k = 0; k < to.n; k++)
    if (made[k]) pf_remove(to.names[k]);
}

}  // namespace

int ent_copy(char *name, char *name2, TYPEDESC *type) {
  if (!type || ent_check_access(ACT_COPY, 0) != ST_OK) return ST_FAIL;
  int st = ent_read_exact(type, name);
  if (st != ST_OK) return st;
  unsigned char *rec = ent_record(type);
  if (ent_check_lock(ACT_COPY, 0, rec) != ST_OK) {
    key_wait();
    return ST_FAIL;
  }
  if (type->number == RLV_TYPE && ent_verb_code(type, rec) != ST_OK) return ST_FAIL;
  ent_pad_name(rec + ENT_CODE_LEN, name2, ENT_NAME_LEN);
  if (ent_audit_stamp(rec, AUD_ADD) != ST_OK) return ST_FAIL;
  const bool file = ent_has_file(type);
  unsigned char oldfield[ENT_FILE_NAME_LEN] = {};
  if (file) {
    std::memcpy(oldfield, rec + type->fnoff, ENT_FILE_NAME_LEN);
    store_free_file_name(type, rec);
  }
  if (ent_name_free(type, name2) != ST_OK) return ST_FAIL;

  // The file first: a copy whose file could not be made is not added.
  bool made[2] = {false, false};
  if (file && copy_files(type, oldfield, rec + type->fnoff, made) != ST_OK) return ST_FAIL;
  st = dict_add_entity(type->cursor, rec, type->reclen, 0);
  if (st != ST_OK) {
    // The files go with a record that was not added; one that stands (its
    // intent record's clear failed) keeps them.
    if (file && !ent_stored(type, name2)) remove_copies(type, rec + type->fnoff, made);
    return msg_report_failure(st);
  }
  if (type->kind == 'S' && file) {
    QUEUEENT q{};
    std::memcpy(q.name, rec + type->fnoff, sizeof q.name);
    st = dict_get_entity_id(rec, &q.id);
    if (st != ST_OK) return msg_report_failure(st);
    q.status = 1;
    queue_add(q, 1);
  }
  msg_show(msg_ref(5));
  return ST_OK;
}
