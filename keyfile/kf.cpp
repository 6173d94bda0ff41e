// Keyed-file access layer: handles, set definitions by base name, and the
// positioning, read and change operations the programs use.
#include "keyfile/kf.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "keyfile/isam.h"

namespace {

int status(int e) { return e == 0 ? KF_OK : e; }

// Handles with an open set, for kf_close_all.
std::vector<KFHANDLE *> open_handles;

void forget(KFHANDLE *h) { open_handles.erase(std::remove(open_handles.begin(), open_handles.end(), h), open_handles.end()); }

int start_once() { return isam.started ? KF_OK : kf_start(); }

bool is_open(const KFHANDLE *h) { return h && h->def && h->def->filenum >= 0 && h->keybuf; }

int index_file(const KFHANDLE *h, int index, int *file) {
  if (index < 0 || index >= h->def->nidx) return IE_FILENUM;
  *file = h->datafile + 1 + index;
  return 0;
}

int key_length(int file) { return isam.fcb[file].h16(H_KEYLEN); }

bool variable(const KFHANDLE *h) { return isam.fcb[h->datafile].h16(H_TYPE) == FT_VAR; }

// Fills the key buffer from the record at `pos`: its first 40 bytes, zeros
// behind a shorter record. *n: the record's length.
int image_from_record(KFHANDLE *h, uint32_t pos, uint8_t *img, int *n) {
  FCB *f = &isam.fcb[h->datafile];
  std::memset(img, 0, KF_KEYBUF_LEN);
  if (!variable(h)) {
    *n = f->h16(H_RECLEN);
    return isam_read_record(h->datafile, pos, img, std::min<int>(*n, KF_KEYBUF_LEN));
  }
  uint16_t mark, area, used;
  int e = isam_var_header(f, pos, mark, area, used);
  if (e) return e;
  if (mark != VB_REC) return IE_NOTREC;
  *n = used;
  return used ? isam_io(false, f, pos, img, std::min<int>(used, KF_KEYBUF_LEN)) : 0;
}

// A record reached through an entry of index `index` must hold that
// entry's key, or a walk that goes on from the record's key would find the
// same entry again (or skip entries): the set is damaged. `img` holds the
// first 40 bytes of the record of `len` bytes; a key with bytes behind them
// is not compared.
int check_record_key(KFHANDLE *h, int index, const uint8_t *found, const uint8_t *img, int len, uint32_t pos) {
  int file = h->datafile + 1 + index;
  const SETTAB &s = isam.set[file];
  if (s.fieldflag) return 0;
  int n = std::min(len, (int)KF_KEYBUF_LEN);
  const FCB &m = isam.fcb[file];
  // The usual key: one plain segment, no duplicates, no null keys.
  const SEGDEF &g = s.segs[0];
  if (s.segs[1].offset == -1 && g.mode == 0 && !s.nullkey && !m.h8(H_DUPS) && g.length == m.h16(H_KEYLEN) &&
      g.offset + g.length <= n)
    return std::memcmp(img + g.offset, found, (size_t)g.length) == 0 ? 0 : IE_DAMAGED;
  for (int i = 0; i < 3 && s.segs[i].offset != -1; i++)
    if (s.segs[i].offset + s.segs[i].length > n && len > n) return 0;
  uint8_t key[ISAM_MAXKEY];
  if (isam_build_key(file, img, n, pos, key) == 0) return IE_DAMAGED;
  return std::memcmp(key, found, (size_t)key_length(file)) == 0 ? 0 : IE_DAMAGED;
}

int key_compare(int file, const uint8_t *a, const uint8_t *b) {
  const FCB &m = isam.fcb[file];
  return isam_key_compare(a, b, m.h16(H_KEYLEN), m.h8(H_KEYTYPE));
}

// The search of kf_seek_key. Returns 1 with the found position and key, 101,
// or a handler error.
int locate(KFHANDLE *h, const void *key, int len, int index, int flags, uint32_t *pos, uint8_t *found) {
  if (!h) return KF_NOMEM;
  if (!is_open(h)) return IE_NOTOPEN;
  if (len < 0 || len > ISAM_MAXKEY) return IE_KEYLEN;
  if (len > 0 && !key) return IE_NOBUF;
  int file = 0;
  int e = index_file(h, index, &file);
  if (e) return e;
  uint8_t sk[ISAM_MAXKEY] = {};
  if (len) std::memcpy(sk, key, (size_t)len);
  int k = key_length(file);
  uint32_t p = 0;
  std::memset(found, 0, ISAM_MAXKEY);
  if (flags & 8) {
    p = isam_find_gt(file, sk, found, &e);
  } else if (flags & 4) {
    p = isam_find_ge(file, sk, found, &e);
  } else if (len > k) {
    p = isam_find_equal(file, sk, &e);
    if (p) std::memcpy(found, sk, (size_t)k);
  } else {
    p = isam_find_ge(file, sk, found, &e);
    if (p) {
      // Compared up to and including the found key's first zero byte.
      for (int j = 0; j < len; j++) {
        if (found[j] != sk[j]) {
          p = 0;
          break;
        }
        if (found[j] == 0) break;
      }
    }
  }
  if (e) return e;
  if (!p) return KF_NOTFOUND;
  // A sound index answers a search with a key on the asked side of the
  // search key; one that does not would send a walk round in circles.
  int c = key_compare(file, found, sk);
  if ((flags & 8) ? c <= 0 : c < 0) return IE_DAMAGED;
  *pos = p;
  return KF_OK;
}

void image_from_key(KFHANDLE *h, int index, const uint8_t *found, uint8_t *img) {
  int file = h->datafile + 1 + index;
  std::memset(img, 0, KF_KEYBUF_LEN);
  std::memcpy(img, found, (size_t)std::min(key_length(file), (int)KF_KEYBUF_LEN));
}

void free_def(FILEDEF *d) {
  if (!d) return;
  std::free(d->name);
  if (d->idx) {
    for (int i = 0; i < d->nidx; i++) std::free(d->idx[i].segs);
    std::free(d->idx);
  }
  std::free(d->reserved[0]);
  std::free(d->reserved[1]);
  std::free(d);
}

const char *base_name(const char *name) {
  const char *b = name;
  for (const char *p = name; *p; p++)
    if (*p == '\\' || *p == '/') b = p + 1;
  return b;
}

bool equal_nocase(const char *a, const char *b) {
  for (; *a && *b; a++, b++) {
    char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a;
    if (x != *b) return false;
  }
  return *a == *b;
}

}  // namespace

int kf_handle_new(KFHANDLE **slot) {
  if (!slot) return KF_NOMEM;
  KFHANDLE *h = new (std::nothrow) KFHANDLE{};
  if (!h) return KF_NOMEM;
  h->datafile = -1;
  h->keybuf = nullptr;
  h->def = nullptr;
  *slot = h;
  return KF_OK;
}

void kf_handle_free(KFHANDLE *h) {
  if (!h) return;
  if (h->def || h->keybuf) kf_close(h);
  delete h;
}

// The programs' handler: 12 file numbers, 1024-byte nodes, and the cache
// of KF_CACHE_BYTES (about 2 MB) in node buffers and read windows.
int kf_start() {
  int e = isam_start(KF_CACHE_BYTES, 12, 8);
  return e ? e : KF_OK;
}

int kf_stop() { return KF_NOMEM; }

int kf_set_kind(KFHANDLE *h, int kind) {
  if (!h) return KF_NOMEM;
  if (kind == KF_KIND_FIXED) h->varlen = 0;
  else if (kind == KF_KIND_VAR) h->varlen = 1;
  return KF_OK;
}

int kf_describe(KFHANDLE *h, const char *name, int reclen, int kind) {
  if (!h) return KF_NOMEM;
  if (!name) return IE_NOBUF;
  // The name field holds the set's name with its extension; a longer name is
  // refused, not cut.
  if (std::strlen(name) + 5 > ISAM_NAMESIZE) return IE_OPEN;
  FILEDEF *d = static_cast<FILEDEF *>(std::calloc(1, sizeof(FILEDEF)));
  if (!d) return KF_NOMEM;
  d->name = static_cast<char *>(std::calloc(ISAM_NAMESIZE, 1));
  const char *base = base_name(name);
  bool dict = std::strcmp(base, "pcqdd") == 0 || std::strcmp(base, "sld") == 0;
  bool forms = std::strcmp(base, "formsys") == 0 || std::strcmp(base, "formuser") == 0;
  d->nidx = dict ? 2 : 1;
  d->idx = static_cast<INDEXDEF *>(std::calloc((size_t)d->nidx, sizeof(INDEXDEF)));
  bool ok = d->name && d->idx;
  for (int i = 0; ok && i < d->nidx; i++) {
    INDEXDEF &x = d->idx[i];
    x.segs = static_cast<KEYSEG *>(std::calloc(1, sizeof(KEYSEG)));
    if (!x.segs) {
      ok = false;
      break;
    }
    x.dups = 0;
    x.nullkey = 0;
    x.emptych = 0x20;
    x.nsegs = 1;
    x.keytype = 0;
    x.keylen = forms ? 17 : 34;
    x.segs[0] = KEYSEG{0, x.keylen, 0};
    if (dict && i == 1) {
      x.keylen = 4;
      x.keytype = 1;
      x.segs[0] = KEYSEG{36, 4, 0};
    }
  }
  if (!ok) {
    free_def(d);
    return KF_NOMEM;
  }
  std::strcpy(d->name, name);
  d->reqfile = -1;
  d->igrowth = 1024;
  d->imode = 0;
  d->filenum = -1;
  if (kind == KF_KIND_VAR && !equal_nocase(name, "sys")) {
    d->reclen = 40;
    d->dgrowth = 24576;
    d->dmode = 4;
  } else {
    d->reclen = (uint16_t)std::clamp(reclen, 0, 0xFFFF);
    d->dgrowth = 320;
    d->dmode = equal_nocase(name, "sys") ? 1 : 0;
  }
  if (h->def) free_def(h->def);
  h->def = d;
  return KF_OK;
}

namespace {

int open_set(KFHANDLE *h, const char *name, int kind, bool readonly) {
  if (!h) return KF_NOMEM;
  int r = start_once();
  if (r != KF_OK) return r;
  if (is_open(h)) kf_close(h);
  kf_set_kind(h, kind);
  if ((r = kf_describe(h, name, 0, kind)) != KF_OK) return r;
  if (readonly) {
    h->def->dmode = (int16_t)(h->def->dmode | M_RDONLY);
    h->def->imode = (int16_t)(h->def->imode | M_RDONLY);
  }
  int e = isam_open_set(h->def);
  if (e) {
    kf_close(h);
    return e;
  }
  h->datafile = h->def->filenum;
  h->reserved1 = 0;
  h->keybuf = static_cast<unsigned char *>(std::calloc(KF_KEYBUF_LEN, 1));
  if (!h->keybuf) {
    kf_close(h);
    return KF_NOMEM;
  }
  isam.set[h->datafile].image = h->keybuf;
  isam.set[h->datafile].imagelen = KF_KEYBUF_LEN;
  if (h->def->nidx > 0) kf_seek_key(h, h->keybuf, KF_KEYBUF_LEN, 0, 4);
  open_handles.push_back(h);
  return KF_OK;
}

}  // namespace

int kf_open(KFHANDLE *h, const char *name, int w1, int w2, int kind) { return open_set(h, name, kind, false); }

int kf_open_readonly(KFHANDLE *h, const char *name, int kind) { return open_set(h, name, kind, true); }

int kf_seek_key(KFHANDLE *h, const void *key, int len, int index, int flags) {
  uint32_t pos = 0;
  uint8_t found[ISAM_MAXKEY];
  int r = locate(h, key, len, index, flags, &pos, found);
  if (r != KF_OK) return r;
  uint8_t img[KF_KEYBUF_LEN];
  if (variable(h)) {
    int n = 0;
    int e = image_from_record(h, pos, img, &n);
    if (!e) e = check_record_key(h, index, found, img, n, pos);
    if (e) return e;
  } else {
    image_from_key(h, index, found, img);
  }
  isam.set[h->datafile].currec = (int32_t)pos;
  std::memcpy(h->keybuf, img, KF_KEYBUF_LEN);
  return KF_OK;
}

int kf_read_current(KFHANDLE *h, void *buf, int len, int flags) {
  if (!h) return KF_NOMEM;
  if (!is_open(h)) return IE_NOTOPEN;
  if (!buf || len < 0) return IE_NOBUF;
  int stored = 0;
  int e = isam_read_current(h->datafile, buf, len, &stored);
  if (e) return e;
  return stored > len ? KF_ERR_CUT : KF_OK;
}

int kf_read_key(KFHANDLE *h, void *buf, int len, const void *key, int keylen, int index, int flags) {
  int r = kf_seek_key(h, key, keylen, index, flags);
  if (r != KF_OK) return r;
  return kf_read_current(h, buf, len, flags);
}

int kf_read_next(KFHANDLE *h, void *buf, int len, int flags) {
  if (!h) return KF_NOMEM;
  if (!is_open(h)) return IE_NOTOPEN;
  if (!buf || len < 0) return IE_NOBUF;
  if (h->def->nidx < 1) return KF_END;
  int file = h->datafile + 1;
  int k = key_length(file);
  uint8_t sk[ISAM_MAXKEY] = {}, found[ISAM_MAXKEY] = {};
  std::memcpy(sk, h->keybuf, (size_t)std::min(k, (int)KF_KEYBUF_LEN));
  // From the cursor when it still stands on the key buffer's key, else by
  // a search: both find the first key above it.
  int e = 0;
  bool stepped = false;
  uint32_t pos = k <= KF_KEYBUF_LEN ? isam_step_after(file, sk, found, &e, &stepped) : 0;
  if (!stepped && !e) pos = isam_find_gt(file, sk, found, &e);
  if (e) return e;
  if (!pos) return KF_END;
  // Every step moves up, or the walk could go on for ever.
  if (key_compare(file, found, sk) <= 0) return IE_DAMAGED;
  SETTAB &set = isam.set[h->datafile];
  int32_t before = set.currec;
  set.currec = (int32_t)pos;
  int stored = 0;
  e = isam_read_current(h->datafile, buf, len, &stored);
  if (e) return e;
  // The key buffer gets the buffer's first 40 bytes; a buffer that holds
  // fewer of the record's bytes is not enough to go on from, and the image
  // then comes from the record itself.
  uint8_t img[KF_KEYBUF_LEN] = {};
  int have = std::min({len, stored, (int)KF_KEYBUF_LEN});
  if (have < std::min(stored, (int)KF_KEYBUF_LEN)) {
    if ((e = image_from_record(h, pos, img, &stored))) return e;
  } else {
    std::memcpy(img, buf, (size_t)have);
  }
  if ((e = check_record_key(h, 0, found, img, stored, pos))) {
    set.currec = before;
    return e;
  }
  std::memcpy(h->keybuf, img, KF_KEYBUF_LEN);
  return stored > len ? KF_ERR_CUT : KF_OK;
}

int kf_last_key(KFHANDLE *h, void *buf, int len, int flag) {
  if (!h) return KF_NOMEM;
  if (!is_open(h)) return IE_NOTOPEN;
  if (!buf || len < 0) return IE_NOBUF;
  int file = 0;
  int e = index_file(h, flag ? 1 : 0, &file);
  if (e) return e;
  uint8_t found[ISAM_MAXKEY] = {};
  uint32_t pos = isam_last_key(file, found, &e);
  if (e) return e;
  if (!pos) return KF_NOTFOUND;
  // The key, zero-padded, as far as the caller's length goes.
  std::memcpy(buf, found, (size_t)std::min(len, (int)ISAM_MAXKEY));
  return KF_OK;
}

int kf_reread(KFHANDLE *h, void *buf, int len, int flags) {
  if (!h) return KF_NOMEM;
  if (!is_open(h)) return IE_NOTOPEN;
  if (!buf || len < 0) return IE_NOBUF;
  int fixed = isam.fcb[h->datafile].h16(H_RECLEN);
  int stored = 0;
  int e = isam_read_current(h->datafile, buf, std::min(len, fixed), &stored);
  if (e) return e;
  return len < fixed ? KF_ERR_CUT : KF_OK;
}

int kf_seek_read_var(KFHANDLE *h, const void *key, int len, int index, int flags, int count, void *buf) {
  uint32_t pos = 0;
  uint8_t found[ISAM_MAXKEY];
  int r = locate(h, key, len, index, flags, &pos, found);
  if (r != KF_OK) return r;
  isam.set[h->datafile].currec = (int32_t)pos;
  if (!variable(h)) {
    image_from_key(h, index, found, h->keybuf);
    return KF_OK;
  }
  if (count <= 0) return KF_OK;
  if (!buf) return IE_NOBUF;
  // Bounded by the record: never more than its stored length.
  int e = isam_read_var(h->datafile, buf, count, nullptr);
  return e ? e : KF_OK;
}

int kf_add(KFHANDLE *h, const void *rec, int len) {
  if (!h) return KF_NOMEM;
  if (!is_open(h)) return IE_NOTOPEN;
  if (!rec || len < 0) return IE_NOBUF;
  bool var = variable(h);
  int rl = isam.fcb[h->datafile].h16(H_RECLEN);
  if (!var && len < rl) return IE_RECLEN;
  int n = var ? len : rl;
  // The handler writes a serial field into the record it adds: work on a copy.
  std::vector<uint8_t> copy(static_cast<const uint8_t *>(rec), static_cast<const uint8_t *>(rec) + n);
  if (copy.empty()) copy.push_back(0);
  int e = var ? isam_add_var(h->datafile, copy.data(), n) : isam_add(h->datafile, copy.data(), n);
  if (e) return e;
  std::memset(h->keybuf, 0, KF_KEYBUF_LEN);
  std::memcpy(h->keybuf, copy.data(), (size_t)std::min(n, (int)KF_KEYBUF_LEN));
  return KF_OK;
}

int kf_rewrite(KFHANDLE *h, const void *rec, int len, int word) {
  if (!h) return KF_NOMEM;
  if (!is_open(h)) return IE_NOTOPEN;
  if (!rec || len < 0) return IE_NOBUF;
  const uint8_t *r = static_cast<const uint8_t *>(rec);
  int e = variable(h) ? isam_rewrite_var(h->datafile, r, len) : isam_rewrite(h->datafile, r, len);
  return status(e);
}

int kf_delete(KFHANDLE *h, int word) {
  if (!h) return KF_NOMEM;
  if (!is_open(h)) return IE_NOTOPEN;
  int e = variable(h) ? isam_delete_var(h->datafile) : isam_delete(h->datafile);
  return status(e);
}

int kf_close(KFHANDLE *h) {
  if (!h) return KF_NOMEM;
  forget(h);
  int e = 0;
  if (h->def && h->def->filenum >= 0) {
    int d = h->def->filenum;
    if (d >= 0 && d < isam.nfiles) isam.set[d].image = nullptr;
    e = isam_close_set(h->def);
  }
  std::free(h->keybuf);
  h->keybuf = nullptr;
  free_def(h->def);
  h->def = nullptr;
  h->datafile = -1;
  return status(e);
}

int kf_create(const char *name, const char *ext, int reclen, int keyoff, int keysize, int word, int kind) {
  if (keyoff != 0) return IE_KEYOFF;
  if (!name) return IE_CRIDX;
  if (reclen <= 0) return IE_RECLEN;
  int r = start_once();
  if (r != KF_OK) return r;
  KFHANDLE *h = nullptr;
  if ((r = kf_handle_new(&h)) != KF_OK) return r;
  kf_set_kind(h, kind);
  r = kf_describe(h, name, reclen, kind);
  if (r == KF_OK) {
    int e = isam_create_set(h->def);
    r = status(e);
    if (!e) isam_close_set(h->def);
  }
  kf_close(h);
  delete h;
  return r;
}

int kf_commit(KFHANDLE *h) {
  if (!h) return KF_NOMEM;
  if (!is_open(h)) return IE_NOTOPEN;
  return status(isam_commit(h->datafile));
}

int kf_current_length(KFHANDLE *h) {
  if (!is_open(h)) return -1;
  FCB *f = &isam.fcb[h->datafile];
  uint32_t cur = (uint32_t)isam.set[h->datafile].currec;
  if (cur == 0) return -1;
  if (f->h16(H_TYPE) != FT_VAR) return f->h16(H_RECLEN);
  uint16_t mark, area, used;
  if (isam_var_header(f, cur, mark, area, used) || mark != VB_REC) return -1;
  return used;
}

namespace {

// The header area behind the handler's own 64 bytes.
int raw_check(KFHANDLE *h, long pos, const void *buf, int len, FCB **f) {
  if (!h) return KF_NOMEM;
  if (!is_open(h)) return IE_NOTOPEN;
  if (!buf || len < 0) return IE_NOBUF;
  int err = 0;
  *f = isam_fcb(h->datafile, &err);
  if (!*f) return err;
  int64_t area = (*f)->h16(H_TYPE) == FT_VAR ? (*f)->h16(H_NODESIZE)
                                             : (int64_t)(*f)->h32(H_LOGEND) + 1;
  if ((*f)->h16(H_TYPE) == FT_FIXED) {
    int rl = (*f)->h16(H_RECLEN);
    area = ((128 + rl - 1) / rl) * rl;
  }
  if (pos < 64 || (int64_t)pos + len > area) return IE_BEYOND;
  return 0;
}

}  // namespace

int kf_raw_write(KFHANDLE *h, long pos, const void *buf, int len) {
  FCB *f = nullptr;
  int e = raw_check(h, pos, buf, len, &f);
  if (e) return e;
  if ((e = isam_check_writable(f))) return e;
  if ((e = isam_mark_updating(f))) return e;
  return status(isam_io(true, f, pos, const_cast<void *>(buf), len));
}

int kf_raw_read(KFHANDLE *h, long pos, void *buf, int len) {
  FCB *f = nullptr;
  int e = raw_check(h, pos, buf, len, &f);
  if (e) return e;
  return status(isam_io(false, f, pos, buf, len));
}

int kf_close_all() {
  int rc = KF_OK;
  std::vector<KFHANDLE *> hs = open_handles;
  for (KFHANDLE *h : hs) {
    if (!h->def || h->def->filenum < 0) continue;
    int d = h->def->filenum;
    if (d >= 0 && d < isam.nfiles) isam.set[d].image = nullptr;
    int e = isam_close_set(h->def);
    if (e && rc == KF_OK) rc = e;
  }
  open_handles.clear();
  return rc;
}
