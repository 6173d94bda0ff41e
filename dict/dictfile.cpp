// Dictionary files, cursors, reads and writes (layouts in dict/dictfile.h
// and dict/entity.h).
#include "dict/dictfile.h"

#include <cstdio>
#include <cstring>

#include "dict/dictsvc.h"
#include "dict/meta.h"
#include "keyfile/kf.h"
#include "keyfile/kfcheck.h"
#include "keyfile/recover.h"
#include "keyfile/setlock.h"
#include "platform/pfile.h"
#include "platform/status.h"

DICTFILE dict_files[2];
DICTFILETAB dictfiletab[2];
bool dict_intent_commits = true;
DICTHOOKS dict_hooks;

namespace {

// The keyed-file open's refusal of a set whose update flag is still set.
constexpr int IE_NOTCLOSED_SET = 14;

// ---- the entity-type descriptor as the store sees it --------------------
const char *td_code(const TYPEDESC *t) { return t->code; }
unsigned char td_number(const TYPEDESC *t) { return t->number; }
const char *td_formname(const TYPEDESC *t) { return t->form; }
FORMDEF *&td_form(TYPEDESC *t) { return t->formp; }
DICTCUR *&td_cursor(TYPEDESC *t) { return t->cursor; }
unsigned char *&td_recbuf(TYPEDESC *t) { return t->recbuf; }

// Depth of dictionary operations under way. The close-on-exit handler may
// run from a signal: while an operation is under way it leaves the files as
// they are (the next open recovers them) rather than re-entering the
// keyed-file layer in the middle of a change.
int busy;
struct Busy {
  Busy() { ++busy; }
  ~Busy() { --busy; }
  Busy(const Busy &) = delete;
  Busy &operator=(const Busy &) = delete;
};

// The cursor ring and the one loaded form.
DICTCUR ring[4];
int ring_next;
TYPEDESC *form_holder;

// Cursor of its own for id lookups on the project dictionary.
DICTCUR idcur;

int ret(int st) {
  dsvc_set_status(st);
  return st;
}

bool file_open(const DICTFILE *f) { return f && f->handle; }

int tabidx(const DICTFILE *f) { return f->filenum == 1 ? 1 : 0; }

void make_log_key(unsigned char *key) {
  std::memset(key, 0, ENT_KEY_LEN);
  ent_pad_name(key + 2, "LOG", 3);
}

// Key of a cursor search: class, type, the name blank-padded to namelen,
// zero bytes behind.
void make_key(unsigned char *key, int keysize, const DICTCUR *cur, const char *name,
              int namelen) {
  std::memset(key, 0, keysize);
  key[0] = cur->keyclass;
  key[1] = cur->typenum;
  int i = 0;
  for (; name && i < namelen && name[i]; ++i)
    key[2 + i] = static_cast<unsigned char>(name[i]);
  for (; i < namelen; ++i)
    key[2 + i] = ' ';
}

int clamp_namelen(int n) { return n < 0 ? 0 : (n > ENT_NAME_LEN ? ENT_NAME_LEN : n); }

// Makes cur its file's current cursor on the stored key at the front of rec.
void cursor_on_record(DICTCUR *cur, const unsigned char *rec) {
  std::memcpy(cur->name, rec + 2, ENT_NAME_LEN);
  cur->keylen = ENT_KEY_LEN;
  cur->file->current = cur;
}

// The OS lock on the set's data file (keyfile/setlock.h).
int lock_take(DICTFILE *f) {
  if (kf_hold_set(f->path, f->lockh) != KF_OK)
    return DICT_FAIL;
  return ST_OK;
}

void lock_drop(DICTFILE *f) { kf_release_set(f->lockh); }

// Highest entity id in index 1 (0 when the index is empty).
int32_t highest_id(DICTFILE *f) {
  unsigned char k[4] = {};
  if (kf_last_key(f->handle, k, 4, 1) != KF_OK)
    return 0;
  return ent_get32(k);
}

// The dictionary's name in a notice: its base name (the notice must leave
// room on the line for the key to press).
const char *notice_name(const char *name) {
  const char *b = name;
  for (const char *p = name; *p; ++p)
    if (*p == '\\' || *p == '/')
      b = p + 1;
  return b;
}

// A dictionary marked open that no live program holds: its last run died.
// The set is made durable as it stands and checked as the keyed-file
// recovery checks it; only a sound set gets its marks cleared. The id
// counter is raised past every id in use, since the "LOG" record only
// learns the counter at a close.
}  // namespace

int dict_log_recover(DICTFILE *f) {
  char text[160];
  const char *name = notice_name(dictfiletab[tabidx(f)].name);
  int st = dict_commit(f);
  if (st != KF_OK)
    return st;
  KFCHECK check;
  if (kf_check_set(f->path, nullptr, true, check) != ST_OK) {
    std::snprintf(text, sizeof text,
                  "Dictionary %.20s was left open and is damaged; run the recovery.", name);
    dsvc_notice(text);
    return DICT_FAIL;
  }
  unsigned char key[ENT_KEY_LEN];
  unsigned char rec[LOGREC_LEN] = {};
  make_log_key(key);
  f->current = nullptr;
  st = kf_read_key(f->handle, rec, LOGREC_LEN, key, ENT_KEY_LEN, 0, 0);
  if (st != KF_OK)
    return st;
  rec[LOG_STATUS_OFF] = LOG_BIT_OPEN;
  const int32_t top = highest_id(f);
  if (top > f->lastid)
    f->lastid = top;
  ent_put32(rec + LOG_ID_OFF, f->lastid);
  st = kf_rewrite(f->handle, rec, LOGREC_LEN, 0);
  if (st != KF_OK)
    return st;
  std::snprintf(text, sizeof text, "Dictionary %.12s was not closed properly; it has been recovered.",
                name);
  dsvc_notice(text);
  return KF_OK;
}

namespace {

// The end of a cursor read with the keyed-file status st: a record of
// another key class or type ends the type (102); else the cursor stands on
// the record, which is turned into memory form.
int read_done(DICTCUR *cur, unsigned char *buf, int st) {
  if (st != KF_OK && st != KF_ERR_CUT)
    return st;
  if (buf[0] != cur->keyclass || buf[1] != cur->typenum) {
    cur->file->current = nullptr;
    return DICT_END;
  }
  cursor_on_record(cur, buf);
  cur->cut = st == KF_ERR_CUT;
  ent_key_to_ref(buf, cur->type ? td_code(cur->type) : nullptr);
  return st == KF_ERR_CUT && cur->head_only ? ST_OK : st;
}

bool name_acceptable(const unsigned char *name) {
  if (name[0] <= ' ')
    return false;
  for (int i = 0; i < ENT_NAME_LEN; ++i)
    if (name[i] < ' ' || name[i] == '*')
      return false;
  return true;
}

bool exit_registered;

}  // namespace

// ---- files ---------------------------------------------------------------

int dict_file_init(DICTFILE *f, const char *name, int filenum, int w1, int w2) {
  const int n = filenum == 1 ? 1 : 0;
  // A longer name is refused, never cut (a cut name names another set).
  if (!name || std::strlen(name) > DICT_NAME_MAX)
    return DICT_FAIL;
  std::snprintf(dictfiletab[n].name, sizeof dictfiletab[n].name, "%s", name);
  dictfiletab[n].w1 = static_cast<int16_t>(w1);
  dictfiletab[n].w2 = static_cast<int16_t>(w2);
  f->filenum = static_cast<uint8_t>(n);
  f->current = nullptr;
  f->lockh = -1;
  if (kf_handle_new(&f->handle) != KF_OK) {
    f->handle = nullptr;
    return DICT_NOHANDLE;
  }
  return ST_OK;
}

int dict_file_open_path(DICTFILE *f) {
  const int n = tabidx(f);
  dictfiletab[n].updates = 0;
  char dir[64] = {};
  if (f->filenum == 1)
    dsvc_system_dir(dir, sizeof dir);
  const int len = std::snprintf(f->path, sizeof f->path, "%s%s", dir, dictfiletab[n].name);
  if (len < 0 || len >= static_cast<int>(sizeof f->path))
    return DICT_FAIL;
  if (lock_take(f) != ST_OK)
    return DICT_FAIL;  // a live program has it open
  int st = kf_open(f->handle, f->path, dictfiletab[n].w1, dictfiletab[n].w2, KF_KIND_VAR);
  if (st == IE_NOTCLOSED_SET && f->lockh >= 0) {
    // Left in the middle of a change by a program that is gone (we hold
    // its lock): the set is repaired first, when the repair is there.
    if (kf_recover(f->path) == KF_OK)
      st = kf_open(f->handle, f->path, dictfiletab[n].w1, dictfiletab[n].w2, KF_KIND_VAR);
    if (st != KF_OK) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "Dictionary %.20s was left open; run the recovery and retry.",
                    notice_name(dictfiletab[n].name));
      dsvc_notice(text);
    }
  }
  if (st != KF_OK)
    lock_drop(f);
  return st;
}

int dict_file_release(DICTFILE *f) {
  int st = 1;
  if (f->handle) {
    st = kf_close(f->handle);
    kf_handle_free(f->handle);
    f->handle = nullptr;
  }
  f->current = nullptr;
  lock_drop(f);
  return st;
}

int dict_open_file(DICTFILE *f, const char *name, int filenum, int w1, int w2) {
  const Busy guard;
  if (file_open(f))
    return ret(DICT_FAIL);  // already open: its handle is not given up
  int st = dict_file_init(f, name, filenum, w1, w2);
  if (st != ST_OK)
    return ret(st);
  st = dict_file_open_path(f);
  if (st != KF_OK) {
    kf_handle_free(f->handle);
    f->handle = nullptr;
    return ret(st);
  }
  unsigned char sb = 0;
  st = dict_log_record(f, DICT_LOG_OPEN, &sb);
  if (st == KF_OK && (sb & LOG_BIT_NOTCLOSED)) {
    // We hold the lock, so no live program has it open.
    st = dict_log_recover(f);
  }
  if (st != KF_OK) {
    dict_file_release(f);
    return ret(st);
  }
  dict_commit(f);
  return ret(ST_OK);
}

int dict_open(DICTFILE *f, const char *name, int filenum, int w1, int w2) {
  const Busy guard;
  int st = dict_open_file(f, name, filenum, w1, w2);
  if (st != ST_OK)
    return st;
  if ((f->filenum == 0 && meta_loaded == 0) || dsvc_load_mode() == 'T') {
    st = meta_load();
    if (st != ST_OK) {
      dict_close(f);
      return ret(st);
    }
    meta_loaded = 2;
  }
  st = dict_hooks.ops_build ? dict_hooks.ops_build(f) : 1;
  if (st != ST_OK) {
    dict_close(f);
    return ret(st);
  }
  if (f->filenum == 0)
    dsvc_plug_lookups();
  if (!exit_registered) {
    exit_registered = true;
    dsvc_register_exit(dict_close_all);
  }
  return ret(1);
}

int dict_close(DICTFILE *f) {
  const Busy guard;
  if (!file_open(f))
    return ret(DICT_FAIL);
  if (dsvc_mode_word() == 29 && dict_hooks.sysdef_stamp) {
    const int s = dict_hooks.sysdef_stamp();
    if (s != ST_OK)
      dsvc_system_error("QND", 24, s);
  }
  unsigned char sb = 0;
  int st = dict_log_record(f, DICT_LOG_CLOSE, &sb);
  if (st != KF_OK)
    return ret(st);
  if (f->filenum == 0)
    dsvc_unplug_lookups();
  st = kf_close(f->handle);
  kf_handle_free(f->handle);
  f->handle = nullptr;
  if ((f->filenum == 0 && meta_loaded != 0) || dsvc_load_mode() == 'T') {
    meta_free();
    meta_loaded = 0;
  }
  f->current = nullptr;
  lock_drop(f);
  return ret(st);
}

void dict_close_all() {
  if (busy)
    return;
  if (file_open(&dict_files[1]))
    dict_close(&dict_files[1]);
  if (file_open(&dict_files[0]))
    dict_close(&dict_files[0]);
}

int dict_commit(DICTFILE *f) {
  const Busy guard;
  if (!file_open(f))
    return ret(DICT_FAIL);
  int major = 0, minor = 0;
  pf_dos_version(major, minor);
  int st;
  if (major > 3 || (major == 3 && minor >= 30)) {
    st = kf_commit(f->handle);
  } else {
    const int n = tabidx(f);
    st = kf_close(f->handle);
    const int st2 = kf_open(f->handle, f->path, dictfiletab[n].w1, dictfiletab[n].w2, KF_KIND_VAR);
    if (st == KF_OK)
      st = st2;
    if (st2 == KF_OK && f->current) {
      DICTCUR *c = f->current;
      unsigned char key[64] = {};
      key[0] = c->keyclass;
      key[1] = c->typenum;
      std::memcpy(key + 2, c->name, ENT_NAME_LEN);
      kf_seek_key(f->handle, key, c->keylen > 2 ? c->keylen : 2, 0, 0);
    }
  }
  dictfiletab[tabidx(f)].updates = 0;
  return ret(st);
}

int dict_count_update(DICTFILE *f, int n) {
  auto &u = dictfiletab[tabidx(f)].updates;
  u = static_cast<int16_t>(u + n);
  return u;
}

int dict_log_record(DICTFILE *f, int flags, unsigned char *status_byte) {
  const Busy guard;
  unsigned char key[ENT_KEY_LEN];
  unsigned char rec[LOGREC_LEN] = {};
  unsigned char dummy = 0;
  if (!status_byte)
    status_byte = &dummy;
  if (!file_open(f))
    return ret(DICT_FAIL);
  make_log_key(key);
  f->current = nullptr;  // the handle moves off every cursor
  // The seek takes the first record at or after the key whose first byte
  // (the control class 0) matches: any control record may be found.
  int st = kf_read_key(f->handle, rec, LOGREC_LEN, key, ENT_KEY_LEN, 0, 0);
  if (st == KF_NOTFOUND) {
    *status_byte = LOG_BIT_NOTCLOSED;
    return ret(DICT_NOTFOUND);
  }
  if (st != KF_OK)
    return ret(st);  // KF_ERR_CUT included: a longer record is not ours
  *status_byte = rec[LOG_STATUS_OFF];
  if (std::memcmp(rec, key, ENT_KEY_LEN) != 0)
    return ret(DICT_FAIL);
  unsigned char s = rec[LOG_STATUS_OFF];
  if (flags & DICT_LOG_OPEN) {
    if (s & LOG_BIT_OPEN)
      s |= LOG_BIT_NOTCLOSED;
    s |= LOG_BIT_OPEN;
    f->lastid = ent_get32(rec + LOG_ID_OFF);
  } else if (flags & DICT_LOG_CLOSE) {
    if (!(s & LOG_BIT_OPEN))
      s |= LOG_BIT_NOTCLOSED;
    s = static_cast<unsigned char>(s & ~LOG_BIT_OPEN);
    ent_put32(rec + LOG_ID_OFF, f->lastid);
  }
  rec[LOG_STATUS_OFF] = s;
  *status_byte = s;
  st = kf_rewrite(f->handle, rec, LOGREC_LEN, 0);
  return ret(st);
}

int dict_intent_write(DICTFILE *f, int32_t id, const char *name, int op) {
  const Busy guard;
  if (!file_open(f))
    return ret(DICT_FAIL);
  unsigned char rec[INTENT_LEN] = {};
  ent_put16(rec, 1);
  ent_put32(rec + 2, id);
  ent_put16(rec + 6, static_cast<uint16_t>(op));
  if (op == INTENT_RENAME || op == INTENT_GRAPH_RENAME || op == INTENT_CONTENT_RENAME)
    ent_pad_name(rec + 8, name, ENT_NAME_LEN);
  // One transfer of the whole record: a torn flag-without-id cannot occur.
  int st = kf_raw_write(f->handle, INTENT_POS, rec, INTENT_LEN);
  if (st != KF_OK)
    return ret(st);
  if (dict_intent_commits) {
    // The intent record must be on disk before any record changes.
    st = dict_commit(f);
    if (st != KF_OK)
      return ret(st);
  }
  return ret(1);
}

int dict_intent_clear(DICTFILE *f) {
  const Busy guard;
  if (!file_open(f))
    return ret(DICT_FAIL);
  const unsigned char flag[2] = {0, 0};
  return ret(kf_raw_write(f->handle, INTENT_POS, flag, 2));
}

int32_t ent_next_id(TYPEDESC *, int32_t *out) {
  DICTFILE &f = dict_files[0];
  f.lastid += 1;
  if (out)
    *out = f.lastid;
  return f.lastid;
}

// ---- cursors ---------------------------------------------------------------

int dict_cursor_init(DICTFILE *f, DICTCUR *cur, TYPEDESC *type, int keyclass) {
  cur->file = f;
  cur->type = type;
  cur->keyclass = static_cast<uint8_t>(keyclass);
  cur->typenum = type ? td_number(type) : 0;
  std::memset(cur->name, ' ', ENT_NAME_LEN);
  cur->keylen = 2;
  cur->cut = false;
  f->current = cur;
  return ret(1);
}

int dict_cursor_set_current(DICTCUR *cur, const unsigned char *name, int namelen) {
  namelen = clamp_namelen(namelen);
  cur->file->current = cur;
  if (namelen > 0 && name) {
    std::memcpy(cur->name, name, namelen);
  }
  cur->keylen = static_cast<int16_t>(namelen + 2);
  return ST_OK;
}

int dict_cursor_clear(DICTCUR *cur) {
  cur->file->current = cur;
  cur->keylen = 2;
  return ST_OK;
}

int dict_cursor_reposition(DICTCUR *cur) {
  const Busy guard;
  DICTFILE *f = cur->file;
  if (!file_open(f))
    return ret(DICT_FAIL);
  if (f->current == cur)
    return ret(1);
  unsigned char key[64] = {};
  key[0] = cur->keyclass;
  key[1] = cur->typenum;
  const int n = clamp_namelen(cur->keylen - 2);
  std::memcpy(key + 2, cur->name, n);
  // Longer than the index key: an exact search of the 34 bytes.
  int st = kf_seek_key(f->handle, key, 40, 0, 0);
  if (st == DICT_BADLEN)
    st = 1;
  if (st == KF_OK)
    f->current = cur;
  return ret(st);
}

int dict_cursor_assign(DICTCUR **slot) {
  if (*slot)
    return ST_OK;
  DICTCUR *c = &ring[ring_next];
  if (c->type && td_cursor(c->type) == c)
    td_cursor(c->type) = nullptr;
  c->type = nullptr;
  *slot = c;
  ring_next = (ring_next + 1) % 4;
  return ST_OK;
}

int dict_type_attach_cursor(TYPEDESC *type) {
  dict_cursor_assign(&td_cursor(type));
  dict_cursor_init(&dict_files[0], td_cursor(type), type, KEY_ENTITY);
  td_recbuf(type) = RECBUF;
  return ret(1);
}

int dict_type_load_form(TYPEDESC *type) {
  if (form_holder && form_holder != type) {
    if (td_form(form_holder)) {
      dsvc_form_free(td_form(form_holder));
      td_form(form_holder) = nullptr;
    }
    form_holder = nullptr;
  }
  if (!td_form(type)) {
    FORMDEF *form = nullptr;
    const int st = dsvc_form_load(td_formname(type), &form);
    if (st != ST_OK) {
      dsvc_system_error("QND", 4, st);
      return ret(DICT_FAIL);
    }
    td_form(type) = form;
  }
  form_holder = type;
  return dict_type_attach_cursor(type);
}

int dict_release_all() {
  for (int i = 0; typetab[i]; ++i) {
    TYPEDESC *t = typetab[i];
    if (td_form(t)) {
      dsvc_form_free(td_form(t));
      td_form(t) = nullptr;
    }
    td_cursor(t) = nullptr;
  }
  form_holder = nullptr;
  for (auto &c : ring) {
    if (c.file && c.file->current == &c)
      c.file->current = nullptr;
    c = DICTCUR{};
  }
  ring_next = 0;
  return ret(1);
}

// ---- reads -------------------------------------------------------------------

int dict_seek_key(DICTCUR *cur, const char *name, int namelen, int flags) {
  const Busy guard;
  DICTFILE *f = cur->file;
  if (!file_open(f))
    return ret(DICT_FAIL);
  namelen = clamp_namelen(namelen);
  unsigned char key[64];
  make_key(key, sizeof key, cur, name, namelen);
  int st = kf_seek_key(f->handle, key, namelen + 2, 0, flags);
  if (st != KF_OK)
    return ret(st);
  const unsigned char *img = f->handle->keybuf;
  if (img[0] != cur->keyclass || img[1] != cur->typenum) {
    f->current = nullptr;
    return ret(DICT_END);
  }
  cursor_on_record(cur, img);
  return ret(1);
}

int dict_read_ge(DICTCUR *cur, unsigned char *buf, int buflen, const char *name, int namelen,
                 int flags) {
  const Busy guard;
  if (buflen <= 38)
    return ret(DICT_SMALLBUF);
  DICTFILE *f = cur->file;
  if (!file_open(f))
    return ret(DICT_FAIL);
  namelen = clamp_namelen(namelen);
  std::memset(buf, 0, buflen);
  unsigned char key[64];
  make_key(key, sizeof key, cur, name, namelen);
  int st = kf_read_key(f->handle, buf, buflen, key, namelen + 2, 0, flags);
  return ret(read_done(cur, buf, st));
}

int dict_read_next(DICTCUR *cur, unsigned char *buf, int buflen, int flags) {
  const Busy guard;
  if (buflen <= 38)
    return ret(DICT_SMALLBUF);
  DICTFILE *f = cur->file;
  if (!file_open(f))
    return ret(DICT_FAIL);
  if (f->current != cur)
    dict_cursor_reposition(cur);
  const unsigned char *img = f->handle->keybuf;
  std::memset(buf, 0, buflen);
  int st;
  if (img[0] != cur->keyclass || img[1] != cur->typenum ||
      std::memcmp(img + 2, cur->name, ENT_NAME_LEN) != 0) {
    // The file does not stand on the cursor's record (it was deleted, or
    // the cursor never read one): the next record is the first one above
    // the cursor's key, whatever the caller's flags. A seek on the key
    // itself followed by a step would skip that record or lose the place.
    unsigned char key[64] = {};
    key[0] = cur->keyclass;
    key[1] = cur->typenum;
    std::memcpy(key + 2, cur->name, ENT_NAME_LEN);
    st = kf_seek_key(f->handle, key, ENT_KEY_LEN, 0, 8);
    if (st == KF_NOTFOUND) {
      f->current = nullptr;
      return ret(DICT_END);
    }
    if (st == KF_OK)
      st = kf_read_current(f->handle, buf, buflen, 0);
  } else {
    st = kf_read_next(f->handle, buf, buflen, flags);
  }
  return ret(read_done(cur, buf, st));
}

namespace {
// Positions the project dictionary on an id through index 1 (exact search:
// the key given is longer than the index's 4 bytes).
int seek_id(int32_t id) {
  DICTFILE *f = &dict_files[0];
  if (!file_open(f))
    return DICT_FAIL;
  unsigned char key[8] = {};
  ent_put32(key, id);
  idcur.file = f;
  f->current = &idcur;
  return kf_seek_key(f->handle, key, 8, 1, 0);
}
}  // namespace

int dict_key_by_id(int32_t id, unsigned char *ref) {
  const Busy guard;
  const int st = seek_id(id);
  if (st != KF_OK)
    return ret(st);
  const unsigned char *img = dict_files[0].handle->keybuf;
  const TYPEDESC *t = type_by_number(img[1]);
  for (int i = 0; i < ENT_CODE_LEN; ++i)
    ref[i] = t ? static_cast<unsigned char>(td_code(t)[i]) : ' ';
  std::memcpy(ref + ENT_CODE_LEN, img + 2, ENT_NAME_LEN);
  return ret(1);
}

int dict_read_by_id(int32_t id, unsigned char *buf, int buflen) {
  const Busy guard;
  if (buflen <= 38)
    return ret(DICT_SMALLBUF);
  DICTFILE *f = &dict_files[0];
  if (!file_open(f))
    return ret(DICT_FAIL);
  std::memset(buf, 0, buflen);
  unsigned char key[8] = {};
  ent_put32(key, id);
  idcur.file = f;
  f->current = &idcur;
  const int st = kf_read_key(f->handle, buf, buflen, key, 8, 1, 0);
  if (st != KF_OK && st != KF_ERR_CUT)
    return ret(st);
  const TYPEDESC *t = type_by_number(buf[1]);
  ent_key_to_ref(buf, t ? td_code(t) : nullptr);
  return ret(st);
}

int dict_get_entity_id(const unsigned char *ref, int32_t *id) {
  const Busy guard;
  DICTFILE *f = &dict_files[0];
  if (!file_open(f))
    return ret(DICT_FAIL);
  const int num = type_number_by_code(reinterpret_cast<const char *>(ref));
  if (num < 0)
    return ret(DICT_END);
  unsigned char key[40] = {};
  key[0] = KEY_ENTITY;
  key[1] = static_cast<unsigned char>(num);
  std::memcpy(key + 2, ref + ENT_CODE_LEN, ENT_NAME_LEN);
  idcur.file = f;
  f->current = &idcur;
  const int st = kf_seek_key(f->handle, key, sizeof key, 0, 0);
  if (st != KF_OK)
    return ret(DICT_END);
  *id = ent_get32(f->handle->keybuf + ENT_ID_OFF);
  return ret(1);
}

// ---- writes ------------------------------------------------------------------

int dict_write_record(DICTCUR *cur, unsigned char *rec, int reclen, int flags, int add) {
  const Busy guard;
  if (reclen < ENT_HDR_LEN || reclen > 6138 || (rec == RECBUF && reclen > RECBUF_LEN))
    return ret(DICT_BADLEN);
  DICTFILE *f = cur->file;
  TYPEDESC *type = cur->type;
  if (!file_open(f) || !type)
    return ret(DICT_FAIL);
  if (type_code_known(reinterpret_cast<const char *>(rec)) != ST_OK)
    return ret(DICT_FAIL);
  // The shared record buffer is cleared behind the record, so that nothing
  // another caller left there is stored; any other buffer is taken as
  // exactly reclen bytes.
  const int cap = rec == RECBUF ? RECBUF_LEN : reclen;
  if (cap > reclen)
    std::memset(rec + reclen, 0, cap - reclen);
  int stored;
  if (cur->keyclass == KEY_ENTITY || cur->keyclass == KEY_RENAME) {
    FORMDEF *form = td_form(type);
    bool own = false;
    if (!form) {
      const int st = dsvc_form_load(td_formname(type), &form);
      if (st != ST_OK) {
        dsvc_system_error("QND", 4, st);
        return ret(DICT_FAIL);
      }
      own = true;
    }
    // Only the type's data counts: behind it (from the type's record length)
    // the form's audit page shows a copy of the audit fields, which are
    // stored at bytes 40-119 and must not lengthen the record past the
    // length its readers use. The scan runs over a copy bounded by both.
    int datalen = cap - ENT_DATA_OFF;
    if (type->reclen > ENT_DATA_OFF && type->reclen - ENT_DATA_OFF < datalen)
      datalen = type->reclen - ENT_DATA_OFF;
    static unsigned char scan[RECBUF_LEN];
    std::memset(scan, 0, sizeof scan);
    std::memcpy(scan, rec + ENT_DATA_OFF, static_cast<size_t>(datalen));
    const int end = dsvc_form_data_end(form, scan, RECBUF_LEN - ENT_DATA_OFF);
    if (own)
      dsvc_form_free(form);
    if (end < -1)
      return ret(DICT_BADLEN);
    stored = ent_stored_length(end);
  } else {
    stored = ent_rel_stored_length(rec);
  }
  if (reclen < stored)
    return ret(DICT_BADLEN);
  const int st = dict_put_record(cur, rec, stored, add);
  if (st == KF_OK && dsvc_mode_word() == 29 && dict_hooks.sysdef_note)
    dict_hooks.sysdef_note(type, 0);
  return ret(st);
}

int dict_put_record(DICTCUR *cur, unsigned char *rec, int stored, int add) {
  const Busy guard;
  DICTFILE *f = cur->file;
  TYPEDESC *type = cur->type;
  if (!file_open(f) || !type)
    return ret(DICT_FAIL);
  if (!add && cur->cut)
    return ret(KF_ERR_CUT);  // never write back what a cut read left
  const char *code = td_code(type);
  ent_ref_to_key(rec, cur->keyclass, cur->typenum);
  const int st = add ? kf_add(f->handle, rec, stored) : kf_rewrite(f->handle, rec, stored, 0);
  dict_cursor_set_current(cur, rec + 2, ENT_NAME_LEN);
  if (st == KF_OK)
    cur->cut = false;
  ent_key_to_ref(rec, code);
  return ret(st);
}

namespace {
int finish_update(DICTCUR *cur) {
  DICTFILE *f = cur->file;
  if (dict_count_update(f, 1) >= DICT_COMMIT_AFTER) {
    const int st = dict_commit(f);
    if (st != KF_OK)
      return ret(st);
  }
  return dict_intent_clear(f);
}

// Whether the file stands on the record that rec names (the cursor's key
// class and type, rec's name): a rewrite replaces the current record, and
// must never put one entity over another.
bool on_record_of(const DICTCUR *cur, const unsigned char *rec) {
  const unsigned char *img = cur->file->handle->keybuf;
  return img[0] == cur->keyclass && img[1] == cur->typenum &&
         std::memcmp(img + 2, rec + ENT_CODE_LEN, ENT_NAME_LEN) == 0;
}

int derive(DICTCUR *cur, unsigned char *rec, int flags, int op) {
  return dict_hooks.rel_derive ? dict_hooks.rel_derive(cur, rec, flags, op) : 1;
}
}  // namespace

int dict_add_entity(DICTCUR *cur, unsigned char *rec, int reclen, int flags) {
  const Busy guard;
  if (reclen < ENT_HDR_LEN)
    return ret(DICT_BADLEN);  // before the id is put into the record
  if (!cur->type || std::memcmp(rec, td_code(cur->type), ENT_CODE_LEN) != 0 ||
      !name_acceptable(rec + ENT_CODE_LEN))
    return ret(DICT_FAIL);
  if (!file_open(cur->file))
    return ret(DICT_FAIL);
  // A name in use is refused before anything is written: the keyed file
  // would refuse the record only after its relationships were derived.
  unsigned char key[KF_KEYBUF_LEN] = {};
  key[0] = cur->keyclass;
  key[1] = cur->typenum;
  std::memcpy(key + 2, rec + ENT_CODE_LEN, ENT_NAME_LEN);
  cur->file->current = nullptr;
  int st = kf_seek_key(cur->file->handle, key, sizeof key, 0, 0);
  if (st == KF_OK)
    return ret(KF_ERR_DUPKEY);
  if (st != KF_NOTFOUND && st != KF_END)
    return ret(st);
  int32_t id = 0;
  ent_next_id(cur->type, &id);
  ent_put32(rec + ENT_ID_OFF, id);
  st = dict_intent_write(cur->file, id, nullptr, INTENT_ADD);
  if (st == ST_OK) {
    st = derive(cur, rec, flags, 1);
    if (st == ST_OK) {
      dict_cursor_reposition(cur);  // an add needs no position; only the current cursor
      st = dict_write_record(cur, rec, reclen, flags, 1);
      if (st == KF_OK)
        return finish_update(cur);
    }
    // Nothing of the add may stay: the entries derived for it (some, when
    // the derivation itself failed) are removed again. Only when that
    // fails too does the intent record stay set, for the repair of the
    // entries that name an entity which is not there.
    if (derive(cur, rec, flags, 2) != ST_OK)
      return ret(st);
  }
  // A failed intent write may have left the flag set in part.
  dict_intent_clear(cur->file);
  return ret(st);
}

int dict_modify_entity(DICTCUR *cur, unsigned char *rec, int reclen, int flags) {
  const Busy guard;
  if (!file_open(cur->file))
    return ret(DICT_FAIL);
  if (reclen < ENT_HDR_LEN)
    return ret(DICT_BADLEN);
  if (cur->cut)
    return ret(KF_ERR_CUT);  // the record was read cut: never write it back
  int st = dict_cursor_reposition(cur);
  if (st != ST_OK)
    return ret(st);
  if (!on_record_of(cur, rec))
    return ret(DICT_NOTFOUND);
  std::memcpy(rec + ENT_ID_OFF, cur->file->handle->keybuf + ENT_ID_OFF, 4);
  st = dict_intent_write(cur->file, ent_get32(rec + ENT_ID_OFF), nullptr, INTENT_MODIFY);
  if (st != ST_OK)
    return ret(st);
  st = derive(cur, rec, flags, 3);
  if (st != ST_OK)
    return ret(st);
  st = dict_cursor_reposition(cur);
  if (st != ST_OK)
    return ret(st);
  if (!on_record_of(cur, rec))
    return ret(DICT_NOTFOUND);
  std::memcpy(rec + ENT_ID_OFF, cur->file->handle->keybuf + ENT_ID_OFF, 4);
  st = dict_write_record(cur, rec, reclen, flags, 0);
  if (st != KF_OK)
    return ret(st);
  return finish_update(cur);
}

int dict_delete_entity(DICTCUR *cur) {
  const Busy guard;
  if (!file_open(cur->file) || !cur->type)
    return ret(DICT_FAIL);
  unsigned char *rec = td_recbuf(cur->type) ? td_recbuf(cur->type) : RECBUF;
  int st = dict_intent_write(cur->file, ent_get32(rec + ENT_ID_OFF), nullptr, INTENT_DELETE);
  if (st != ST_OK)
    return ret(st);
  st = derive(cur, rec, 0, 2);
  if (st != ST_OK)
    return ret(st);
  st = dict_cursor_reposition(cur);
  if (st != ST_OK)
    return ret(st);
  st = kf_delete(cur->file->handle, 0);
  if (st != KF_OK)
    return ret(st);
  if (dsvc_mode_word() == 29 && dict_hooks.sysdef_note)
    dict_hooks.sysdef_note(cur->type, 1);
  return dict_intent_clear(cur->file);
}
