// The analysis program's dictionary access (see adict.h).
#include "anafac/access/adict.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "anafac/access/ahelp.h"
#include "dict/audit.h"
#include "dict/dictsvc.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dictfac/sel.h"
#include "keyfile/kf.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/shared.h"

// Opens the project dictionary and "sld" and reads, adds, replaces and deletes entity records
// through cursors on them. adict_open comes first, since it finds the FORM directory, loads the
// metamodel and leaves both files open until adict_close; typinit or adict_activate_type then ties
// a type to a cursor. adict_add and adict_replace trim and check a record, stamp it where asked,
// and pass it to adict_add_entity or adict_modify_entity, which both write through adict_write.
// Results that go through ret are also left in adict_last_status.
DICTFILE &ana_dict = dict_files[0];
char adict_sysdir[ADICT_DIR_MAX + 1];
int16_t adict_open_count = 0;
// Stays ST_OK while "sld" is open, which makes a further adict_open leave that file alone. A
// failed status is kept too, but the next adict_open tries again.
int16_t adict_sld_status = -1;
// While this is 0, opening file number 0 loads the metamodel. A successful adict_open puts it back
// to 0, so the next one loads again after its meta_free.
int16_t adict_meta_mark = 0;
int16_t adict_last_status = 0;

namespace {

// The share switch: 0 opens the project dictionary with the parameters 15
// and 1 and "sld" with 1 and 15 (the other setting is never chosen).
constexpr int16_t k_share = 0;

// Nested calls record their own status here as well, so the outermost ret decides what stays in
// adict_last_status.
int ret(int st) {
  adict_last_status = static_cast<int16_t>(st);
  return st;
}

// Lengths are positive, so a positive status has to change sign where a length could be the
// answer: 5 becomes -5, while -2 stays -2.
int neg(int st) { return st < 0 ? st : -st; }

// The first two bytes stay 0; in an entity's key they hold the key class and the type number.
void log_key(unsigned char *key) {
  std::memset(key, 0, ENT_KEY_LEN);
  ent_pad_name(key + 2, "LOG", 3);
}

// The set of the project dictionary opened bare (lock, keyed-file open; no
// "LOG" step), its "LOG" record reset, and the set closed again: for a
// dictionary whose "LOG" record is missing.
int log_reset_bare(DICTFILE *f, const char *name, int w1, int w2) {
  int st = dict_file_init(f, name, 0, w1, w2);
  if (st != ST_OK)
    return st;
  st = dict_file_open_path(f);
  if (st != KF_OK) {
    // Nothing else frees the handle after a failed open. The null pointer tells the other methods
    // that the set is closed.
    kf_handle_free(f->handle);
    f->handle = nullptr;
    return st;
  }
  unsigned char sb = 0;
  st = adict_log_record(f, ADICT_LOG_RESET, &sb);
  // The set is released even when the "LOG" step failed, and that failure is the status handed
  // back.
  const int cst = dict_file_release(f);
  return st == KF_OK ? cst : st;
}

// n characters of a directory into buf with a backslash behind them when
// they have none: 1, or -6 when that does not fit in size - 1.
int put_dir(char *buf, int size, const char *dir, size_t n) {
  const bool slash = n > 0 && dir[n - 1] == '\\';
  // Room is needed for the added backslash and the closing zero. "/x/sys" has 6 characters and
  // becomes 7, so size 7 is refused and size 8 is enough.
  if (n + (slash ? 0 : 1) >= static_cast<size_t>(size))
    return ADICT_TOOLONG;
  std::memcpy(buf, dir, n);
  size_t m = n;
  if (!slash)
    buf[m++] = '\\';
  buf[m] = 0;
  return ST_OK;
}

// The bytes are unsigned, so those from 0x80 up pass. A zero byte does not, so a name must be
// padded with blanks to its full length. An entity's name must also start above blank and hold no
// '*'.
bool name_chars_ok(const unsigned char *name, bool entity) {
  if (entity && name[0] <= ' ')
    return false;
  for (int i = 0; i < ENT_NAME_LEN; ++i)
    if (name[i] < ' ' || (entity && name[i] == '*'))
      return false;
  return true;
}

}  // namespace

// ---- files -------------------------------------------------------------------

int adict_form_dir(char *buf, int size) {
  if (!buf || size <= 0)
    return ret(ADICT_NULL);
  // The second name is tried only when the first is not set at all; a FORM that is set but blank
  // ends in ADICT_NOFORM.
  const char *v = std::getenv("FORM");
  if (!v)
    v = std::getenv("FORM ");
  if (!v)
    return ret(ADICT_NOFORM);
  while (*v == ' ')
    ++v;
  const size_t n = std::strlen(v);
  if (n == 0)
    return ret(ADICT_NOFORM);
  return ret(put_dir(buf, size, v, n));
}

int adict_dir_path(char *buf, int size, const char *name) {
  if (!buf || size <= 0 || !name)
    return ret(ADICT_NULL);
  const size_t n = std::strlen(name);
  // Such a name works without FORM, and only size limits it, not ADICT_DIR_MAX.
  if (std::strchr(name, ':') || name[0] == '\\')
    return ret(put_dir(buf, size, name, n));
  char dir[ADICT_DIR_MAX + 1];
  const int st = adict_form_dir(dir, sizeof dir);
  if (st != ST_OK)
    return st;
  const size_t d = std::strlen(dir);
  // The name's own backslash only when it has a name.
  const size_t total = d + n + (n ? 1 : 0);
  // "/x/sys\" with "sub" gives 7 + 3 + 1 = 11 characters and needs a buffer of 12. The limit of 60
  // holds even when the buffer is larger.
  if (total > ADICT_DIR_MAX || total >= static_cast<size_t>(size))
    return ret(ADICT_TOOLONG);
  std::memcpy(buf, dir, d);
  std::memcpy(buf + d, name, n);
  size_t m = d + n;
  if (n)
    buf[m++] = '\\';
  buf[m] = 0;
  return ret(ST_OK);
}

int akf_start() { return ret(kf_start()); }

// The count is not a status, so it does not go through ret.
int adict_count_update(DICTFILE *f, int n) { return dict_count_update(f, n); }

int adict_log_record(DICTFILE *f, int flags, unsigned char *status_byte) {
  unsigned char dummy = 0;
  if (!status_byte)
    status_byte = &dummy;
  // Without flag 4 or 8 the store does the whole step. With either of them the record is handled
  // here, and flags 1 and 2 are not looked at.
  if (!(flags & (ADICT_LOG_CREATE | ADICT_LOG_RESET)))
    return ret(dict_log_record(f, flags, status_byte));
  if (!f || !f->handle)
    return ret(DICT_FAIL);
  unsigned char key[ENT_KEY_LEN];
  unsigned char rec[LOGREC_LEN] = {};
  log_key(key);
  // The keyed calls below go past the cursors, so none may still count as the file's current one.
  f->current = nullptr;
  // The highest id in use, so that no id is ever given twice.
  unsigned char top[4] = {};
  const int32_t highest = kf_last_key(f->handle, top, 4, 1) == KF_OK ? ent_get32(top) : 0;
  int st = kf_read_key(f->handle, rec, LOGREC_LEN, key, ENT_KEY_LEN, 0, 0);
  if (st == KF_OK && std::memcmp(rec, key, ENT_KEY_LEN) == 0) {
    // With ADICT_LOG_CREATE alone an existing record is left as it is and only its status byte is
    // reported.
    if (flags & ADICT_LOG_RESET) {
      rec[LOG_STATUS_OFF] = 0;
      ent_put32(rec + LOG_ID_OFF, highest);
      st = kf_rewrite(f->handle, rec, LOGREC_LEN, 0);
    }
    *status_byte = rec[LOG_STATUS_OFF];
    return ret(st);
  }
  // KF_OK can get here when the record read was not "LOG"; that counts as missing. Other statuses
  // are real failures, and adding a record after one could make a second "LOG".
  if (st != KF_NOTFOUND && st != KF_END && st != KF_OK) {
    *status_byte = LOG_BIT_NOTCLOSED;
    return ret(st);
  }
  // Missing (or another control record found first): a new one.
  std::memset(rec, 0, sizeof rec);
  // The record begins with its own key, which is what the comparison above recognises it by next
  // time.
  std::memcpy(rec, key, ENT_KEY_LEN);
  ent_put32(rec + LOG_ID_OFF, highest);
  st = kf_add(f->handle, rec, LOGREC_LEN);
  *status_byte = st == KF_OK ? 0 : LOG_BIT_NOTCLOSED;
  return ret(st);
}

int adict_file_open(DICTFILE *f, const char *name, int filenum, int w1, int w2) {
  if (!f || !name)
    return ret(ADICT_NULL);
  int st = dict_open_file(f, name, filenum, w1, w2);
  if (st != ST_OK)
    return ret(st);
  // File number 0 needs the metamodel once per adict_open; load mode 'T' loads it at each file
  // opened.
  if ((f->filenum == 0 && adict_meta_mark == 0) || dsvc_load_mode() == 'T') {
    st = ameta_load();
    if (st != ST_OK) {
      // The close undoes the open, "LOG" step included. It overwrites adict_last_status, so the
      // load's status is recorded again after it.
      adict_file_close(f);
      return ret(st);
    }
    adict_meta_mark = 2;
  }
  return ret(ST_OK);
}

int adict_file_close(DICTFILE *f) {
  if (!f || !f->handle)
    return ret(DICT_FAIL);
  unsigned char sb = 0;
  // The "LOG" step needs the open handle, so it comes before the release. When it fails the file
  // stays open, and adict_close then releases it directly.
  int st = adict_log_record(f, DICT_LOG_CLOSE, &sb);
  if (st != KF_OK)
    return ret(st);
  return ret(dict_file_release(f));
}

int adict_open(DICTFILE *d, const char *base, int mode) {
  if (!d || !base)
    return ret(ADICT_NULL);
  if (mode != 0 && mode != 1)
    return ret(ADICT_BADTYPE);
  int st = adict_form_dir(adict_sysdir, sizeof adict_sysdir);
  if (st != ST_OK)
    return st;
  // The block's field holds it when it fits; the store reads ours.
  std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
  // The strict comparison leaves room for a closing zero. A longer directory leaves the field all
  // zeros.
  if (std::strlen(adict_sysdir) < sizeof shared_blk.sysdir)
    std::memcpy(shared_blk.sysdir, adict_sysdir, std::strlen(adict_sysdir));
  dsvc_set_system_dir(adict_sysdir);
  sel_clear();  // the selection result of an earlier run
  // Only successful opens are counted, so the first one has no metamodel to free.
  if (adict_open_count != 0)
    meta_free();
  shared_blk.mode = 0;
  shared_blk.sys_types = 1;

  // The zeroed array ends the name even when base is cut at DICT_NAME_MAX. The cast matters
  // because tolower is undefined for negative char values.
  char name[DICT_NAME_MAX + 1] = {};
  for (size_t i = 0; i < DICT_NAME_MAX && base[i]; ++i)
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(base[i])));
  const int w1 = k_share == 0 ? 15 : 1, w2 = k_share == 0 ? 1 : 15;
  st = adict_file_open(d, name, 0, w1, w2);
  if (st == DICT_NOTFOUND) {
    // No "LOG" record: it gets one, and the open is tried once more. Any
    // other refusal stands (a live program holds it, it is damaged, ...).
    if (log_reset_bare(d, name, w1, w2) == KF_OK)
      st = adict_file_open(d, name, 0, w1, w2);
  }
  if (st != ST_OK)
    return ret(st);
  if (adict_sld_status != ST_OK) {
    adict_sld_status = static_cast<int16_t>(adict_file_open(&dict_files[1], "sld", 1, w2, w1));
    if (adict_sld_status != ST_OK) {
      // The close below records its own status, so the one from "sld" is recorded again afterwards
      // as the answer.
      const int sst = adict_sld_status;
      adict_file_close(d);
      return ret(sst);
    }
  }
  ++adict_open_count;
  adict_meta_mark = 0;
  return ret(ST_OK);
}

int adict_close(DICTFILE *d) {
  if (!d)
    return ret(ADICT_NULL);
  dict_release_all();
  int st = ST_OK;
  if (d->handle) {
    st = adict_file_close(d);
    // A handle still there means the "LOG" step failed before the release. The set is then
    // released without it, and the release's status replaces the earlier one.
    if (st != KF_OK && d->handle)
      st = dict_file_release(d);
  }
  DICTFILE *s = &dict_files[1];
  if (adict_sld_status == ST_OK && s->handle) {
    int sst = adict_file_close(s);
    if (sst != KF_OK && s->handle)
      sst = dict_file_release(s);
    // A failure of the project dictionary outranks one of "sld".
    if (st == KF_OK)
      st = sst;
  }
  adict_sld_status = -1;
  dsvc_set_system_dir(nullptr);
  return ret(st);
}

// ---- types and reads ---------------------------------------------------------

int typinit(DICTFILE *d, const char *code, DICTCUR *cur, int *reclen) {
  if (!d || !code || !cur || !reclen)
    return ret(ADICT_NULL);
  TYPEDESC *t = type_by_code_or_name(code, 3);
  if (!t)
    return ret(ADICT_BADTYPE);
  *reclen = t->reclen;
  // The type keeps a pointer to the caller's cursor, so the cursor must live as long as the type
  // is used through it.
  t->cursor = cur;
  if (dict_cursor_init(d, cur, t, KEY_ENTITY) != ST_OK)
    return ret(DICT_FAIL);
  return ret(ST_OK);
}

int adict_activate_type(TYPEDESC *type) {
  if (!type)
    return ret(ADICT_NULL);
  dict_cursor_assign(&type->cursor);
  const int st = dict_cursor_init(&ana_dict, type->cursor, type, KEY_ENTITY);
  // DICT_NOTFOUND still counts as bound here, whereas typinit refuses it.
  if (st != ST_OK && st != DICT_NOTFOUND)
    return ret(DICT_FAIL);
  type->recbuf = RECBUF;
  return ret(ST_OK);
}

// Scans back from the end of the buffer, so the bytes behind the record must be zero. The signed
// comparison skips bytes from 0x80 up: a lone 0x7F at offset 299 gives 300, a lone 0x85 there
// gives 120.
int adict_used_length(const unsigned char *buf, int size) {
  for (int i = size - 1; i >= ENT_HDR_LEN - 1; --i) {
    const auto c = static_cast<signed char>(buf[i]);
    if (c >= 1)
      return i + 1;
  }
  return ENT_HDR_LEN;
}

// Counted just before the store is asked, so reads that find nothing count and calls refused for
// their arguments do not.
long adict_read_count = 0;

int adict_read_key(DICTCUR *cur, unsigned char *buf, int size, const char *key, int keylen,
                   int mode) {
  if (!cur || !buf || !key)
    return ret(ADICT_NULL);
  if (mode != ADICT_EQ && mode != ADICT_GE && mode != ADICT_GT)
    return ret(ADICT_BADARG);
  if (size < ENT_HDR_LEN)
    return ret(ADICT_BADARG);
  // A shorter record would otherwise leave bytes of an earlier one behind it, and
  // adict_used_length would count them.
  std::memset(buf, 0, static_cast<size_t>(size));
  ++adict_read_count;
  const int st = dict_read_ge(cur, buf, size, key, keylen, mode);
  // A record longer than the buffer is read cut to it: that is a read.
  if (st != KF_OK && st != KF_ERR_CUT)
    return ret(neg(st));
  return ret(adict_used_length(buf, size));
}

// Goes on from where the cursor stands, usually after adict_read_key. Past the last record the
// answer is negative, so a loop can run while the length is above 0.
int adict_read_next(DICTCUR *cur, unsigned char *buf, int size, int) {
  if (!cur || !buf)
    return ret(ADICT_NULL);
  if (size < ADICT_MIN_READ)
    return ret(ADICT_BADARG);
  std::memset(buf, 0, static_cast<size_t>(size));
  ++adict_read_count;
  const int st = dict_read_next(cur, buf, size, 0);
  if (st != KF_OK && st != KF_ERR_CUT)
    return ret(neg(st));
  return ret(adict_used_length(buf, size));
}

// ---- writes ----------------------------------------------------------------------

int adict_stored_length(const unsigned char *rec, int len) {
  if (len <= ENTREF_LEN)
    return ADICT_BADARG;
  if (len < ENT_HDR_LEN)
    return ADICT_SHORT;
  if (len == ENT_HDR_LEN)
    return ENT_HDR_LEN;
  // The bytes are unsigned here, unlike in adict_used_length, so 0x85 at offset 299 is stored with
  // length 300. With 0x1F there and blanks elsewhere the length is 121.
  for (int n = len; n > ENT_HDR_LEN; --n)
    if (rec[n - 1] > ' ')
      return n;
  return ENT_HDR_LEN + 1;
}

int adict_write(DICTCUR *cur, unsigned char *rec, int len, int, int add) {
  if (!cur || !rec)
    return ret(ADICT_NULL);
  if (len < ENT_HDR_LEN || len > ADICT_MAX_WRITE)
    return ret(ADICT_WRITELEN);
  if (type_code_known(reinterpret_cast<const char *>(rec)) != ST_OK)
    return ret(DICT_FAIL);
  // An entity is stored with the length the caller gives; for other key classes the record itself
  // determines it.
  const int stored = cur->keyclass == KEY_ENTITY ? len : ent_rel_stored_length(rec);
  // A relationship record's count must not name more bytes than it has.
  if (stored > len)
    return ret(ADICT_WRITELEN);
  return ret(dict_put_record(cur, rec, stored, add));
}

namespace {

// Runs the store's hook before a write, with op 1 for an add, 2 for a delete and 3 for a modify.
// Any answer but ST_OK stops the write; with no hook set the write goes on.
int derive(DICTCUR *cur, unsigned char *rec, int flags, int op) {
  return dict_hooks.rel_derive ? dict_hooks.rel_derive(cur, rec, flags, op) : ST_OK;
}

// Called after a successful write. Once the count reaches DICT_COMMIT_AFTER the commit's status
// replaces the write's, so a failure reported here can follow a record already written.
int count_and_commit(DICTCUR *cur, int st) {
  if (adict_count_update(cur->file, 1) >= DICT_COMMIT_AFTER)
    st = dict_commit(cur->file);
  return st;
}

}  // namespace

int adict_add_entity(DICTCUR *cur, unsigned char *rec, int len, int flags) {
  if (!cur || !rec || !cur->type)
    return ret(ADICT_NULL);
  // This check and the next stand before ent_next_id, so a wrong type or name uses up no id.
  if (std::memcmp(rec, cur->type->code, ENT_CODE_LEN) != 0)
    return ret(ADICT_BADTYPE);
  if (!name_chars_ok(rec + ENT_CODE_LEN, true))
    return ret(ADICT_BADNAME);
  int32_t id = 0;
  ent_next_id(cur->type, &id);
  // The id goes into the caller's record before the hook and the write, so both see it and the
  // caller can read it afterwards.
  ent_put32(rec + ENT_ID_OFF, id);
  int st = derive(cur, rec, flags, 1);
  if (st != ST_OK)
    return ret(st);
  dict_cursor_reposition(cur);
  st = adict_write(cur, rec, len, flags, 1);
  if (st != KF_OK)
    return ret(st);
  return ret(count_and_commit(cur, st));
}

int adict_modify_entity(DICTCUR *cur, unsigned char *rec, int len, int flags) {
  if (!cur || !rec || !cur->file || !cur->file->handle)
    return ret(ADICT_NULL);
  int st = derive(cur, rec, flags, 3);
  if (st != ST_OK)
    return ret(st);
  // Done after the hook, so that only checks and the id copy stand between finding the record and
  // rewriting it.
  st = dict_cursor_reposition(cur);
  if (st != ST_OK)
    return ret(st);
  // A rewrite replaces the current record: never one entity over another.
  const unsigned char *img = cur->file->handle->keybuf;
  if (img[0] != cur->keyclass || img[1] != cur->typenum ||
      std::memcmp(img + 2, rec + ENT_CODE_LEN, ENT_NAME_LEN) != 0)
    return ret(DICT_NOTFOUND);
  // The file stands on the record the name gives: keep its id.
  std::memcpy(rec + ENT_ID_OFF, cur->file->handle->keybuf + ENT_ID_OFF, 4);
  st = adict_write(cur, rec, len, flags, 0);
  if (st != KF_OK)
    return ret(st);
  return ret(count_and_commit(cur, st));
}

int adict_add(DICTCUR *cur, unsigned char *rec, int len, int flags) {
  if (!cur || !rec)
    return ret(ADICT_NULL);
  const int stored = adict_stored_length(rec, len);
  if (stored == ADICT_BADARG || stored == ADICT_SHORT)
    return ret(stored);
  // The looser check: '*' or a leading blank passes here and is refused later by adict_add_entity.
  if (!name_chars_ok(rec + ENT_CODE_LEN, false))
    return ret(ADICT_BADNAME);
  if (dict_seek_key(cur, reinterpret_cast<const char *>(rec + ENT_CODE_LEN), ENT_NAME_LEN, 0) ==
      1)
    return ret(ADICT_EXISTS);
  dict_cursor_reposition(cur);
  // The stamp changes the record itself, so it must come before the write.
  int st = adict_stamp(rec, 1);
  if (st != ST_OK)
    return ret(st);
  st = adict_add_entity(cur, rec, stored, flags);
  // Nine bytes of text at offset 216 with blanks after them give 225.
  return ret(st == KF_OK ? stored : neg(st));
}

int adict_replace(DICTCUR *cur, unsigned char *rec, int len, int flags) {
  if (!cur || !rec)
    return ret(ADICT_NULL);
  const int stored = adict_stored_length(rec, len);
  if (stored == ADICT_BADARG || stored == ADICT_SHORT)
    return ret(stored);
  // Places the cursor on the record to be replaced; a missing name ends here as minus
  // DICT_NOTFOUND, before the record is stamped.
  int st = dict_seek_key(cur, reinterpret_cast<const char *>(rec + ENT_CODE_LEN), ENT_NAME_LEN, 0);
  if (st != ST_OK)
    return ret(neg(st));
  if (flags & ADICT_STAMP_MODIFY) {
    st = adict_stamp(rec, 2);
    if (st != ST_OK)
      return ret(st);
  }
  st = adict_modify_entity(cur, rec, stored, flags);
  return ret(st == KF_OK ? stored : neg(st));
}

int adict_delete_current(DICTCUR *cur) {
  if (!cur || !cur->type || !cur->file || !cur->file->handle)
    return ret(ADICT_NULL);
  // The hook works from this buffer and nothing is read into it here, so the caller must have read
  // the current record there first.
  unsigned char *rec = cur->type->recbuf ? cur->type->recbuf : RECBUF;
  int st = derive(cur, rec, 0, 2);
  if (st != ST_OK)
    return ret(st);
  st = dict_cursor_reposition(cur);
  if (st != ST_OK)
    return ret(st);
  return ret(kf_delete(cur->file->handle, 0));
}

// Its answers do not go through ret; adict_add and adict_replace record them. A refusal leaves the
// record unstamped.
int adict_stamp(unsigned char *rec, int flags) {
  if (!rec)
    return ADICT_NULL;
  // The store's stamp with the program's silent refusals: contradictory
  // flags, a read-only user, another user's lock that class 126 may not
  // break; class 127 breaks one when the user types Y.
  const int cls = shared_blk.user_class;
  // For a read-only user, flag 2 leaves a bit outside the two allowed ones and is refused, while
  // flag 8 alone passes.
  if (((flags & AUD_ADD) && (flags & AUD_MODIFY)) ||
      ((flags & AUD_SET_LOCK) && (flags & AUD_CLEAR_LOCK)) ||
      (cls == USER_READONLY && (flags & ~(AUD_CLEAR_LOCK | AUD_PROJECT))))
    return DICT_FAIL;
  // Another user's lock matters only to a modify. Classes other than these two stamp the record
  // and leave the lock in place.
  if ((flags & AUD_MODIFY) && ent_lock_owner(rec) == 2) {
    if (cls == USER_LOCK_REFUSES)
      return DICT_FAIL;
    if (cls == USER_LOCK_ASKS) {
      if (!adict_lock_confirm(rec))
        return DICT_FAIL;
      // The lock goes in the same stamp that marks the change: flags 2 become 2 + 8 = 10.
      flags |= AUD_CLEAR_LOCK;
    }
  }
  return ent_audit_stamp(rec, flags) == ST_OK ? ST_OK : ST_FAIL;
}

int adict_lock_confirm(unsigned char *) {
  if (ana_batch)
    return 0;  // nobody to answer in a batch request
  const KEYCODE k = key_read();
  return k == 'Y' || k == 'y' ? 1 : 0;
}

int adict_report_status(int status) {
  if (status == ST_OK || status == 34)
    return ret(status);
  // A batch request has nobody to press a key, so waiting would hold it up.
  if (!ana_batch)
    key_wait();
  return ret(status);
}

// ---- metamodel -----------------------------------------------------------------

int ameta_load() {
  const int st = meta_load();
  if (st == ST_OK)
    return ret(ST_OK);
  // meta_fault is looked at only after a failed load, to tell lack of memory from other faults.
  return ret(meta_fault == META_FAULT_MEMORY ? int{ADICT_NOMEM} : int{DICT_FAIL});
}
