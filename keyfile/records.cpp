// Data records: file growth, fixed-length records with their delete stack,
// variable-length blocks with the free-space index, and the record-level
// add, rewrite and delete that keep every index of the set in step.
//
// Every record-level change completes in the data file and all indexes or
// is undone before its error returns. When an undo step itself fails, the
// set can no longer be trusted: the error IE_UNDOFAIL is returned and every
// further change is refused until the set is closed.
#include <algorithm>

#include "keyfile/isam.h"

namespace {

FCB *data_fcb(int file, int type, int *err) {
  FCB *f = isam_fcb(file, err);
  if (!f) return nullptr;
  if (f->h16(H_TYPE) != type) {
    *err = IE_FILEKIND;
    return nullptr;
  }
  return f;
}

int32_t first_record(const FCB *f) {
  int rl = f->h16(H_RECLEN);
  if (rl <= 0) return 128;
  return (int32_t)(((128 + rl - 1) / rl) * rl);
}

int raise_serial(FCB *f) {
  uint32_t s = f->h32(H_SERIAL) + 1;
  f->s32(H_SERIAL, s);
  return s == 0 ? IE_SERIAL : 0;
}

// Marks the set failed after an undo that could not be completed.
int undo_failed(int datafile) {
  FCB &d = isam.fcb[datafile];
  d.failed = true;
  for (int i : isam.set[datafile].idx) {
    if (i < 0) break;
    isam.fcb[isam_host_of(i)].failed = true;
  }
  return IE_UNDOFAIL;
}

void write_serial(int file, uint8_t *rec, int len) {
  int sf = isam.fcb[file].serialfield;
  if (sf <= 0) return;
  int off = sf - 1;
  if (off >= 0 && off + 4 <= len) put32be(rec + off, isam.fcb[file].h32(H_SERIAL));
}

struct KEYS {
  uint8_t key[ISAM_MAXIDX][ISAM_MAXKEY];
  int len[ISAM_MAXIDX];
};

int index_count(int datafile) {
  int n = 0;
  while (n < ISAM_MAXIDX && isam.set[datafile].idx[n] >= 0) n++;
  return n;
}

void build_keys(int datafile, const uint8_t *rec, int len, uint32_t pos, KEYS &k) {
  int n = index_count(datafile);
  for (int i = 0; i < n; i++) k.len[i] = isam_build_key(isam.set[datafile].idx[i], rec, len, pos, k.key[i]);
}

// Inserts the keys of indexes [0, n); on failure removes those inserted.
// 0, the error, or IE_UNDOFAIL.
int insert_keys(int datafile, KEYS &k, uint32_t pos, int *done) {
  int n = index_count(datafile);
  *done = 0;
  for (int i = 0; i < n; i++) {
    if (k.len[i] == 0) {
      (*done)++;
      continue;
    }
    uint8_t tmp[ISAM_MAXKEY];
    std::memcpy(tmp, k.key[i], sizeof tmp);
    int e = isam_insert_key(isam.set[datafile].idx[i], tmp, pos);
    if (e) {
      bool ok = true;
      for (int j = i - 1; j >= 0; j--) {
        if (k.len[j] == 0) continue;
        std::memcpy(tmp, k.key[j], sizeof tmp);
        if (isam_delete_key(isam.set[datafile].idx[j], tmp, pos)) ok = false;
      }
      return ok ? e : IE_UNDOFAIL;
    }
    (*done)++;
  }
  return 0;
}

int remove_keys(int datafile, KEYS &k, uint32_t pos) {
  int n = index_count(datafile);
  for (int i = 0; i < n; i++) {
    if (k.len[i] == 0) continue;
    uint8_t tmp[ISAM_MAXKEY];
    std::memcpy(tmp, k.key[i], sizeof tmp);
    int e = isam_delete_key(isam.set[datafile].idx[i], tmp, pos);
    if (e) {
      bool ok = true;
      for (int j = i - 1; j >= 0; j--) {
        if (k.len[j] == 0) continue;
        std::memcpy(tmp, k.key[j], sizeof tmp);
        if (isam_insert_key(isam.set[datafile].idx[j], tmp, pos)) ok = false;
      }
      return ok ? e : IE_UNDOFAIL;
    }
  }
  return 0;
}

// Puts back every key of a removal that had completed.
bool restore_keys(int datafile, KEYS &k, uint32_t pos) {
  int n = index_count(datafile);
  bool ok = true;
  for (int i = n - 1; i >= 0; i--) {
    if (k.len[i] == 0) continue;
    uint8_t tmp[ISAM_MAXKEY];
    std::memcpy(tmp, k.key[i], sizeof tmp);
    if (isam_insert_key(isam.set[datafile].idx[i], tmp, pos)) ok = false;
  }
  return ok;
}

// The image from which the current record's keys are rebuilt: the
// registered record image (the access layer's key buffer), or the record
// itself read from the file when none is registered.
int old_image(int file, FCB *f, uint32_t pos, std::vector<uint8_t> &img) {
  const SETTAB &s = isam.set[file];
  if (s.image) {
    img.assign(s.image, s.image + s.imagelen);
    return 0;
  }
  if (f->h16(H_TYPE) == FT_FIXED) {
    img.assign(f->h16(H_RECLEN), 0);
    return isam_io(false, f, pos, img.data(), (int)img.size());
  }
  uint16_t mark, area, used;
  int e = isam_var_header(f, pos, mark, area, used);
  if (e) return e;
  img.assign(used, 0);
  return used ? isam_io(false, f, pos, img.data(), used) : 0;
}

uint8_t key_free(uint8_t *key, uint16_t area, uint32_t pos) {
  key[0] = (uint8_t)(area >> 8);
  key[1] = (uint8_t)area;
  put32be(key + 2, pos);
  return 6;
}

int free_index_remove(int file, uint16_t area, uint32_t pos) {
  uint8_t key[ISAM_MAXKEY] = {};
  key_free(key, area, pos);
  return isam_delete_key(file, key, pos) ? IE_FREEIDX : 0;
}

int free_index_add(int file, uint16_t area, uint32_t pos) {
  uint8_t key[ISAM_MAXKEY] = {};
  key_free(key, area, pos);
  return isam_insert_key(file, key, pos) ? IE_FREEIDX : 0;
}

// The 6 bytes of a block header: mark, area, bytes used.
void var_header_bytes(uint8_t *h, uint16_t mark, uint16_t area, uint16_t used) {
  put16(h, mark);
  put16(h + 2, area);
  put16(h + 4, used);
}

int put_var_header(FCB *f, uint32_t pos, uint16_t mark, uint16_t area, uint16_t used) {
  uint8_t h[6];
  var_header_bytes(h, mark, area, used);
  return isam_io(true, f, (int64_t)pos - 6, h, 6);
}

// The data file's ends before an add: an add at the end whose write fails
// puts them back, giving its space back (nothing refers to it yet, and the
// file may not hold it).
struct ENDS {
  uint32_t log, phys;
};

ENDS ends_of(const FCB *f) { return {f->h32(H_LOGEND), f->h32(H_PHYSEND)}; }

void give_back(FCB *f, const ENDS &was) {
  f->s32(H_LOGEND, was.log);
  f->s32(H_PHYSEND, was.phys);
}

}  // namespace

int64_t isam_extend(FCB *f, int64_t size, int *err, int64_t *fill_to) {
  FCB *h = isam_host(f);
  *err = 0;
  if (fill_to) *fill_to = 0;
  int64_t le = (int32_t)h->h32(H_LOGEND);
  // A physical end below the logical one (a header torn by a failed write)
  // must not let the growth fill run over bytes in use.
  int64_t pe = std::max<int64_t>((int32_t)h->h32(H_PHYSEND), le);
  int64_t nle = le + size;
  if (size <= 0 || nle > 0x7FFFFFFF) {
    *err = IE_4GB;
    return -1;
  }
  if ((*err = isam_mark_updating(h))) return -1;
  int64_t pos = le + 1;
  h->s32(H_LOGEND, (uint32_t)nle);
  if (nle <= pe) return pos;
  int64_t g = h->h16(H_GROWTH);
  if (size < g) {
    int64_t npe = pe < g - 1 ? g - 1 : pe + g;
    if (npe >= nle && npe <= 0x7FFFFFFF) {
      if (fill_to) {
        // The caller writes the new space with its own bytes; the physical
        // end moves once they are written.
        *fill_to = npe;
        return pos;
      }
      // The new space, 0xFF bytes, in one write (the growth is below 64 KB).
      static const std::vector<uint8_t> ff(0x10000, 0xFF);
      bool ok = isam_io(true, h, pe + 1, const_cast<uint8_t *>(ff.data()), (int)(npe - pe)) == 0;
      if (ok) {
        h->s32(H_PHYSEND, (uint32_t)npe);
        return pos;
      }
    }
  }
  h->s32(H_PHYSEND, (uint32_t)nle);
  return pos;
}

int isam_write_filled(FCB *f, int64_t pos, const void *buf, int count, int64_t fill_to) {
  FCB *h = isam_host(f);
  if (fill_to < pos + count) return isam_io(true, h, pos, const_cast<void *>(buf), count);
  static std::vector<uint8_t> b;
  b.assign((size_t)(fill_to - pos + 1), 0xFF);
  std::memcpy(b.data(), buf, (size_t)count);
  int e = isam_io(true, h, pos, b.data(), (int)b.size());
  // A failed transfer leaves the physical end where it was: the caller
  // gives the new space back.
  if (!e) h->s32(H_PHYSEND, (uint32_t)fill_to);
  return e;
}

int isam_check_pos(FCB *f, uint32_t pos) {
  if (pos == 0) return IE_POS0;
  int rl = f->h16(H_RECLEN);
  int64_t le = (int32_t)f->h32(H_LOGEND);
  int64_t first = first_record(f);
  if ((int64_t)pos < first || (int64_t)pos + rl - 1 > le || ((int64_t)pos - first) % rl != 0) return IE_BEYOND;
  return 0;
}

int isam_new_record(int file, uint32_t *pos, int64_t *fill_to) {
  int err = 0;
  FCB *f = data_fcb(file, FT_FIXED, &err);
  if (!f) return err;
  if ((err = isam_check_writable(f))) return err;
  uint32_t active = f->h32(H_ACTIVE);
  f->s32(H_ACTIVE, active + 1);
  if ((err = raise_serial(f))) {
    f->s32(H_ACTIVE, active);
    return err;
  }
  uint32_t top = f->h32(H_DELSTACK);
  if (top == 0) {
    int64_t p = isam_extend(f, f->h16(H_RECLEN), &err, fill_to);
    if (p < 0) {
      f->s32(H_ACTIVE, active);
      return err;
    }
    *pos = (uint32_t)p;
  } else {
    uint8_t b[5];
    if (!(err = isam_check_pos(f, top))) err = isam_io(false, f, top, b, 5);
    if (!err && b[0] != 0xFF) err = IE_STACKTOP;
    if (err) {
      f->s32(H_ACTIVE, active);
      return err;
    }
    f->s32(H_DELSTACK, get32(b + 1));
    *pos = top;
  }
  if ((err = isam_mark_updating(f))) {
    f->s32(H_ACTIVE, active);
    if (top) f->s32(H_DELSTACK, top);
    // New space at the end is given back: nothing refers to it yet.
    else f->s32(H_LOGEND, *pos - 1);
    return err;
  }
  return 0;
}

int isam_free_record(int file, uint32_t pos) {
  int err = 0;
  FCB *f = data_fcb(file, FT_FIXED, &err);
  if (!f) return err;
  if ((err = isam_check_pos(f, pos))) return err;
  uint32_t top = f->h32(H_DELSTACK);
  if (pos == top) return IE_STACKDUP;
  if ((err = isam_mark_updating(f))) return err;
  uint8_t old[5], b[5];
  if ((err = isam_io(false, f, pos, old, 5))) return err;
  b[0] = 0xFF;
  put32(b + 1, top);
  if ((err = isam_io(true, f, pos, b, 5))) {
    // A write cut short would leave a record that looks deleted.
    return isam_io(true, f, pos, old, 5) ? IE_UNDOFAIL : err;
  }
  f->s32(H_DELSTACK, pos);
  f->s32(H_ACTIVE, f->h32(H_ACTIVE) - 1);
  return 0;
}

int isam_read_record(int file, uint32_t pos, void *buf, int len) {
  int err = 0;
  FCB *f = data_fcb(file, FT_FIXED, &err);
  if (!f) return err;
  if (!buf) return IE_NOBUF;
  if ((err = isam_check_pos(f, pos))) return err;
  int n = std::min<int>(len, f->h16(H_RECLEN));
  return n > 0 ? isam_io(false, f, pos, buf, n) : 0;
}

int isam_write_record(int file, uint32_t pos, const void *buf) {
  int err = 0;
  FCB *f = data_fcb(file, FT_FIXED, &err);
  if (!f) return err;
  if (!buf) return IE_NOBUF;
  if ((err = isam_check_pos(f, pos))) return err;
  if ((err = isam_mark_updating(f))) return err;
  return isam_io(true, f, pos, const_cast<void *>(buf), f->h16(H_RECLEN));
}

// ---- variable-length blocks ---------------------------------------------

int isam_var_header(FCB *f, uint32_t pos, uint16_t &mark, uint16_t &area, uint16_t &used) {
  if (pos == 0) return IE_BLOCK0;
  int64_t le = (int32_t)f->h32(H_LOGEND);
  if ((int64_t)pos < f->h16(H_NODESIZE) + 6 || (int64_t)pos > le + 1) return IE_BEYOND;
  uint8_t h[6];
  int e = isam_io(false, f, (int64_t)pos - 6, h, 6);
  if (e) return e;
  mark = get16(h);
  area = get16(h + 2);
  used = get16(h + 4);
  if (mark != VB_REC && mark != VB_FREE && mark != VB_NODE) return IE_BLOCKMARK;
  if ((int64_t)pos + area - 1 > le || used > area) return IE_BLOCKMARK;
  return 0;
}

int isam_var_alloc(int file, int len, uint32_t *pos, bool *fresh, int64_t *fill_to) {
  if (fresh) *fresh = false;
  if (fill_to) *fill_to = 0;
  int err = 0;
  FCB *f = data_fcb(file, FT_VAR, &err);
  if (!f) return err;
  if ((err = isam_check_writable(f))) return err;
  if (len < 0 || len + 6 > 0xFFFF) return IE_VARLONG;
  uint8_t key[ISAM_MAXKEY] = {}, found[ISAM_MAXKEY] = {};
  key_free(key, (uint16_t)len, 0);
  uint32_t p = isam_find_ge(file, key, found, &err);
  if (err) return err;
  if (p) {
    uint16_t mark, area, used;
    if ((err = isam_var_header(f, p, mark, area, used))) return err;
    if (mark != VB_FREE) return IE_NOTFREE;
    if ((err = isam_mark_updating(f))) return err;
    if (free_index_remove(file, area, p)) return IE_FREEIDX;
    if ((err = raise_serial(f))) {
      if (free_index_add(file, area, p)) return undo_failed(file);
      return err;
    }
    *pos = p;
    return 0;
  }
  if ((err = raise_serial(f))) return err;
  int64_t at = isam_extend(f, len + 6, &err, fresh ? fill_to : nullptr);
  if (at < 0) return err;
  if (fresh) {
    // The caller writes the header with the record.
    *fresh = true;
    *pos = (uint32_t)(at + 6);
    return 0;
  }
  if ((err = put_var_header(f, (uint32_t)(at + 6), VB_REC, (uint16_t)len, 0))) {
    // Space at the end is given back: nothing refers to it yet.
    f->s32(H_LOGEND, (uint32_t)(at - 1));
    return err;
  }
  *pos = (uint32_t)(at + 6);
  return 0;
}

// Writes a record into its block: its header, the record and (when the
// block is split) the tail's header in one transfer; a header that does not
// change is not written. A failure puts the block's header back, leaving
// the block as it was apart from the bytes of its area (the caller puts
// back a record it overwrote).
int isam_var_write(int file, uint32_t pos, const void *rec, int len) {
  int err = 0;
  FCB *f = data_fcb(file, FT_VAR, &err);
  if (!f) return err;
  if (pos == 0) return IE_BLOCK0;
  if (!rec) return IE_NOBUF;
  uint16_t mark, area, used;
  if ((err = isam_var_header(f, pos, mark, area, used))) return err;
  if (mark == VB_NODE) return IE_BLOCKMARK;
  if (len > area) return IE_BLOCKSHORT;
  if ((err = isam_mark_updating(f))) return err;
  int rest = area - len;
  int fixed = f->h16(H_RECLEN);
  bool split = rest > fixed + 6 && rest > 64;
  uint32_t tail = pos + (uint32_t)len + 6;
  if (!split && mark == VB_REC && used == len) return isam_io(true, f, pos, const_cast<void *>(rec), len);
  // Split: the tail becomes a block of its own, freed only once the
  // record's header is written, so that every failure can be put back.
  static std::vector<uint8_t> b;
  b.resize((size_t)len + (split ? 12 : 6));
  var_header_bytes(b.data(), VB_REC, split ? (uint16_t)len : area, (uint16_t)len);
  std::memcpy(b.data() + 6, rec, (size_t)len);
  if (split) var_header_bytes(b.data() + 6 + len, VB_FREE, (uint16_t)(rest - 6), 0);
  if ((err = isam_io(true, f, (int64_t)pos - 6, b.data(), (int)b.size())))
    return put_var_header(f, pos, mark, area, used) ? IE_UNDOFAIL : err;
  if (split && (err = isam_var_free(file, tail))) {
    if (err == IE_UNDOFAIL) return err;
    return put_var_header(f, pos, mark, area, used) ? IE_UNDOFAIL : err;
  }
  return 0;
}

int isam_var_free(int file, uint32_t pos) {
  int err = 0;
  FCB *f = data_fcb(file, FT_VAR, &err);
  if (!f) return err;
  uint16_t mark, area, used;
  if ((err = isam_var_header(f, pos, mark, area, used))) return err;
  if (mark == VB_NODE) return IE_BLOCKMARK;
  if ((err = isam_mark_updating(f))) return err;
  int64_t next = (int64_t)pos + area + 6;   // the next block's data
  int64_t le = (int32_t)f->h32(H_LOGEND);
  uint16_t newarea = area;
  bool merged = false;
  uint16_t nmark = 0, narea = 0, nused = 0;
  if (next - 1 <= le && next <= 0xFFFFFFFF &&
      isam_var_header(f, (uint32_t)next, nmark, narea, nused) == 0 && nmark == VB_FREE &&
      (int)area + narea + 6 <= 0xFFFF) {
    if (free_index_remove(file, narea, (uint32_t)next)) return IE_FREEIDX;
    newarea = (uint16_t)(area + narea + 6);
    merged = true;
  }
  // A header that is already the free block's (a split's tail) is not
  // written again.
  bool same = mark == VB_FREE && used == 0 && newarea == area;
  if ((!same && (err = put_var_header(f, pos, VB_FREE, newarea, 0))) || (err = free_index_add(file, newarea, pos))) {
    // Put back what was before.
    bool ok = put_var_header(f, pos, mark, area, used) == 0;
    if (merged && free_index_add(file, narea, (uint32_t)next)) ok = false;
    return ok ? err : undo_failed(file);
  }
  return 0;
}

int isam_read_var(int file, void *buf, int len, int *stored) {
  int err = 0;
  FCB *f = data_fcb(file, FT_VAR, &err);
  if (!f) return err;
  if (!buf) return IE_NOBUF;
  uint32_t cur = (uint32_t)isam.set[file].currec;
  if (cur == 0) return IE_NOCURRENT;
  uint16_t mark, area, used;
  if ((err = isam_var_header(f, cur, mark, area, used))) return err;
  if (mark != VB_REC) return IE_NOTREC;
  if (used == 0) return IE_USED0;
  if (stored) *stored = used;
  int n = std::min<int>(std::max(len, 0), used);
  return n ? isam_io(false, f, cur, buf, n) : 0;
}

int isam_read_current(int file, void *buf, int len, int *stored) {
  int err = 0;
  FCB *f = isam_fcb(file, &err);
  if (!f) return err;
  if (f->h16(H_TYPE) == FT_VAR) return isam_read_var(file, buf, len, stored);
  uint32_t cur = (uint32_t)isam.set[file].currec;
  if (cur == 0) return IE_NOCURRENT;
  if (stored) *stored = f->h16(H_RECLEN);
  return isam_read_record(file, cur, buf, len);
}

// ---- record-level operations ---------------------------------------------

int isam_add(int file, uint8_t *rec, int len) {
  int err = 0;
  FCB *f = data_fcb(file, FT_FIXED, &err);
  if (!f) return err;
  if ((err = isam_check_writable(f))) return err;
  if (!rec) return IE_NOBUF;
  int rl = f->h16(H_RECLEN);
  if (len < rl) return IE_RECLEN;
  // A live record never begins with the deleted mark.
  if (rec[0] == 0xFF) return IE_DELMARK;
  uint32_t pos = 0;
  int64_t fill_to = 0;
  const ENDS was = ends_of(f);
  if ((err = isam_new_record(file, &pos, &fill_to))) return err;
  write_serial(file, rec, rl);
  // New space at the end is written with the record, in one transfer.
  if ((err = fill_to ? isam_write_filled(f, pos, rec, rl, fill_to) : isam_write_record(file, pos, rec))) {
    if (pos == was.log + 1) {
      // A slot at the end is given back rather than marked deleted.
      give_back(f, was);
      f->s32(H_ACTIVE, f->h32(H_ACTIVE) - 1);
      return err;
    }
    if (isam_free_record(file, pos)) return undo_failed(file);
    return err;
  }
  KEYS k;
  build_keys(file, rec, rl, pos, k);
  int done = 0;
  if ((err = insert_keys(file, k, pos, &done))) {
    if (err == IE_UNDOFAIL) return undo_failed(file);
    if (isam_free_record(file, pos)) return undo_failed(file);
    return err;
  }
  isam.set[file].currec = (int32_t)pos;
  return 0;
}

namespace {

// A block at the end of the file that nothing refers to yet: its header
// (nothing used) and the record in one write, then the header with the
// record's length, so that a record cut short never counts as stored.
// When the first write fails the space is given back (the ends as `was`
// says); when the second does, the block is freed. 0, the error, or
// IE_UNDOFAIL.
int write_fresh(int file, FCB *f, uint32_t pos, const uint8_t *rec, int len, const ENDS &was, int64_t fill_to = 0) {
  static std::vector<uint8_t> b;
  b.resize((size_t)len + 6);
  var_header_bytes(b.data(), VB_REC, (uint16_t)len, 0);
  std::memcpy(b.data() + 6, rec, (size_t)len);
  int err = isam_write_filled(f, (int64_t)pos - 6, b.data(), len + 6, fill_to);
  if (err) {
    give_back(f, was);
    return err;
  }
  if ((err = put_var_header(f, pos, VB_REC, (uint16_t)len, (uint16_t)len))) {
    if (put_var_header(f, pos, VB_REC, (uint16_t)len, 0) || isam_var_free(file, pos)) return undo_failed(file);
    return err;
  }
  return 0;
}

}  // namespace

int isam_add_var(int file, uint8_t *rec, int len) {
  int err = 0;
  FCB *f = data_fcb(file, FT_VAR, &err);
  if (!f) return err;
  if ((err = isam_check_writable(f))) return err;
  if (!rec) return IE_NOBUF;
  if (len < f->h16(H_RECLEN)) return IE_VARSHORT;
  if (len + 6 > 0xFFFF) return IE_VARLONG;
  uint32_t pos = 0;
  bool fresh = false;
  int64_t fill_to = 0;
  const ENDS was = ends_of(f);
  if ((err = isam_var_alloc(file, len, &pos, &fresh, &fill_to))) return err;
  write_serial(file, rec, len);
  if (fresh) {
    if ((err = write_fresh(file, f, pos, rec, len, was, fill_to))) return err;
  } else if ((err = isam_var_write(file, pos, rec, len))) {
    if (err == IE_UNDOFAIL || isam_var_free(file, pos)) return undo_failed(file);
    return err;
  }
  KEYS k;
  build_keys(file, rec, len, pos, k);
  int done = 0;
  if ((err = insert_keys(file, k, pos, &done))) {
    if (err == IE_UNDOFAIL) return undo_failed(file);
    if (isam_var_free(file, pos)) return undo_failed(file);
    return err;
  }
  isam.set[file].currec = (int32_t)pos;
  return 0;
}

namespace {

// Whether index j's key moves in a rewrite: the record moved, or the key
// built from the old image differs from the new one.
bool key_moves(int file, int j, const KEYS &ok, uint32_t oldpos, const KEYS &nk, uint32_t newpos) {
  int ix = isam.set[file].idx[j];
  TREEINFO t;
  isam_tree_info(ix, t);
  return oldpos != newpos || ok.len[j] != nk.len[j] ||
         (ok.len[j] && isam_key_compare(ok.key[j], nk.key[j], t.k, t.keytype) != 0);
}

// Puts the moved keys of the first `upto` indexes back, last first.
bool unmove_keys(int file, const KEYS &ok, uint32_t oldpos, const KEYS &nk, uint32_t newpos, int upto) {
  bool good = true;
  for (int j = upto - 1; j >= 0; j--) {
    if (!key_moves(file, j, ok, oldpos, nk, newpos)) continue;
    int ix = isam.set[file].idx[j];
    uint8_t tmp[ISAM_MAXKEY];
    if (nk.len[j]) {
      std::memcpy(tmp, nk.key[j], sizeof tmp);
      if (isam_delete_key(ix, tmp, newpos)) good = false;
    }
    if (ok.len[j]) {
      std::memcpy(tmp, ok.key[j], sizeof tmp);
      if (isam_insert_key(ix, tmp, oldpos)) good = false;
    }
  }
  return good;
}

// Puts every moved key back (after a failure behind the key moves).
bool unmove_keys(int file, const KEYS &ok, uint32_t oldpos, const KEYS &nk, uint32_t newpos) {
  return unmove_keys(file, ok, oldpos, nk, newpos, index_count(file));
}

// Moves the keys of every index from (old image, old position) to (new
// record, new position). On failure everything moved is put back.
int move_keys(int file, const std::vector<uint8_t> &img, uint32_t oldpos, const uint8_t *rec, int len,
              uint32_t newpos, KEYS &ok, KEYS &nk, int *moved) {
  build_keys(file, img.data(), (int)img.size(), oldpos, ok);
  build_keys(file, rec, len, newpos, nk);
  int n = index_count(file);
  *moved = 0;
  for (int i = 0; i < n; i++) {
    if (!key_moves(file, i, ok, oldpos, nk, newpos)) continue;
    int ix = isam.set[file].idx[i];
    uint8_t tmp[ISAM_MAXKEY];
    int e = 0;
    if (ok.len[i]) {
      std::memcpy(tmp, ok.key[i], sizeof tmp);
      e = isam_delete_key(ix, tmp, oldpos);
    }
    if (!e && nk.len[i]) {
      std::memcpy(tmp, nk.key[i], sizeof tmp);
      e = isam_insert_key(ix, tmp, newpos);
      if (e && ok.len[i]) {
        std::memcpy(tmp, ok.key[i], sizeof tmp);
        if (isam_insert_key(ix, tmp, oldpos)) return IE_UNDOFAIL;
      }
    }
    if (e) return unmove_keys(file, ok, oldpos, nk, newpos, i) ? e : IE_UNDOFAIL;
  }
  *moved = n;
  return 0;
}

}  // namespace

int isam_rewrite(int file, const uint8_t *rec, int len) {
  int err = 0;
  FCB *f = data_fcb(file, FT_FIXED, &err);
  if (!f) return err;
  if ((err = isam_check_writable(f))) return err;
  if (!rec) return IE_NOBUF;
  uint32_t pos = (uint32_t)isam.set[file].currec;
  if (pos == 0) return IE_NOCURRENT;
  int rl = f->h16(H_RECLEN);
  if (len < rl) return IE_RECLEN;
  if (rec[0] == 0xFF) return IE_DELMARK;
  if ((err = isam_check_pos(f, pos))) return err;
  std::vector<uint8_t> img, oldrec((size_t)rl);
  if ((err = old_image(file, f, pos, img))) return err;
  if ((err = isam_io(false, f, pos, oldrec.data(), rl))) return err;
  KEYS ok, nk;
  int moved = 0;
  if ((err = move_keys(file, img, pos, rec, rl, pos, ok, nk, &moved)))
    return err == IE_UNDOFAIL ? undo_failed(file) : err;
  if ((err = isam_write_record(file, pos, rec))) {
    // A write cut short leaves part of the new record: put the old one back.
    if (isam_io(true, f, pos, oldrec.data(), rl) || !unmove_keys(file, ok, pos, nk, pos)) return undo_failed(file);
    return err;
  }
  isam.set[file].currec = (int32_t)pos;
  return 0;
}

int isam_rewrite_var(int file, const uint8_t *rec, int len) {
  int err = 0;
  FCB *f = data_fcb(file, FT_VAR, &err);
  if (!f) return err;
  if ((err = isam_check_writable(f))) return err;
  if (!rec) return IE_NOBUF;
  uint32_t pos = (uint32_t)isam.set[file].currec;
  if (pos == 0) return IE_NOCURRENT;
  if (len < f->h16(H_RECLEN)) return IE_VARSHORT;
  if (len + 6 > 0xFFFF) return IE_VARLONG;
  uint16_t mark, area, used;
  if ((err = isam_var_header(f, pos, mark, area, used))) return err;
  if (mark != VB_REC) return IE_NOTREC;
  std::vector<uint8_t> img, oldrec(used);
  if ((err = old_image(file, f, pos, img))) return err;
  if (used && (err = isam_io(false, f, pos, oldrec.data(), used))) return err;
  uint32_t newpos = pos;
  bool grown = false, fresh = false;
  uint16_t narea = 0;
  const ENDS was = ends_of(f);
  if (len > area) {
    int64_t next = (int64_t)pos + area + 6;
    uint16_t nmark = 0, nused = 0;
    int64_t le = (int32_t)f->h32(H_LOGEND);
    if (next - 1 <= le && isam_var_header(f, (uint32_t)next, nmark, narea, nused) == 0 &&
        nmark == VB_FREE && (int)area + narea + 6 >= len && (int)area + narea + 6 <= 0xFFFF) {
      if ((err = isam_mark_updating(f))) return err;
      if (free_index_remove(file, narea, (uint32_t)next)) return IE_FREEIDX;
      if ((err = put_var_header(f, pos, VB_REC, (uint16_t)(area + narea + 6), used))) {
        // A header write cut short leaves a torn area: the old one goes back.
        if (put_var_header(f, pos, VB_REC, area, used) || free_index_add(file, narea, (uint32_t)next))
          return undo_failed(file);
        return err;
      }
      grown = true;
    } else if ((err = isam_var_alloc(file, len, &newpos, &fresh))) {
      return err;
    }
  }
  // Undoes the space step: the grown block is cut back, a new block freed
  // (new space at the end, not written yet, given back).
  auto undo_space = [&]() {
    if (fresh) {
      if ((int64_t)(int32_t)f->h32(H_LOGEND) == (int64_t)newpos + len - 1) f->s32(H_LOGEND, newpos - 7);
      return true;
    }
    if (grown) {
      bool ok = put_var_header(f, (uint32_t)(pos + area + 6), VB_FREE, narea, 0) == 0 &&
                put_var_header(f, pos, VB_REC, area, used) == 0 &&
                free_index_add(file, narea, pos + area + 6) == 0;
      return ok;
    }
    if (newpos != pos) return isam_var_free(file, newpos) == 0;
    return true;
  };
  KEYS ok, nk;
  int moved = 0;
  if ((err = move_keys(file, img, pos, rec, len, newpos, ok, nk, &moved))) {
    if (err == IE_UNDOFAIL || !undo_space()) return undo_failed(file);
    return err;
  }
  if (fresh && (err = write_fresh(file, f, newpos, rec, len, was))) {
    // The new block's space is given back or freed already.
    if (err == IE_UNDOFAIL || !unmove_keys(file, ok, pos, nk, newpos)) return undo_failed(file);
    return err;
  }
  if (!fresh && (err = isam_var_write(file, newpos, rec, len))) {
    bool good = err != IE_UNDOFAIL;
    // Written in place: the old record goes back into its block.
    if (good && newpos == pos)
      good = isam_io(true, f, pos, oldrec.data(), used) == 0 &&
             put_var_header(f, pos, VB_REC, grown ? (uint16_t)(area + narea + 6) : area, used) == 0;
    if (!good || !unmove_keys(file, ok, pos, nk, newpos) || !undo_space()) return undo_failed(file);
    return err;
  }
  if (newpos != pos && (err = isam_var_free(file, pos))) {
    if (!unmove_keys(file, ok, pos, nk, newpos) || isam_var_free(file, newpos)) return undo_failed(file);
    return err;
  }
  isam.set[file].currec = (int32_t)newpos;
  return 0;
}

int isam_delete(int file) {
  int err = 0;
  FCB *f = data_fcb(file, FT_FIXED, &err);
  if (!f) return err;
  if ((err = isam_check_writable(f))) return err;
  uint32_t pos = (uint32_t)isam.set[file].currec;
  if (pos == 0) return IE_NOCURRENT;
  if ((err = isam_check_pos(f, pos))) return err;
  std::vector<uint8_t> img;
  if ((err = old_image(file, f, pos, img))) return err;
  KEYS k;
  build_keys(file, img.data(), (int)img.size(), pos, k);
  if ((err = remove_keys(file, k, pos))) return err == IE_UNDOFAIL ? undo_failed(file) : err;
  if ((err = isam_free_record(file, pos))) {
    if (err == IE_UNDOFAIL || !restore_keys(file, k, pos)) return undo_failed(file);
    return err;
  }
  return 0;
}

int isam_delete_var(int file) {
  int err = 0;
  FCB *f = data_fcb(file, FT_VAR, &err);
  if (!f) return err;
  if ((err = isam_check_writable(f))) return err;
  uint32_t pos = (uint32_t)isam.set[file].currec;
  if (pos == 0) return IE_NOCURRENT;
  uint16_t mark, area, used;
  if ((err = isam_var_header(f, pos, mark, area, used))) return err;
  if (mark != VB_REC) return IE_NOTREC;
  std::vector<uint8_t> img;
  if ((err = old_image(file, f, pos, img))) return err;
  KEYS k;
  build_keys(file, img.data(), (int)img.size(), pos, k);
  if ((err = remove_keys(file, k, pos))) return err == IE_UNDOFAIL ? undo_failed(file) : err;
  if ((err = isam_var_free(file, pos))) {
    if (err == IE_UNDOFAIL || !restore_keys(file, k, pos)) return undo_failed(file);
    return err;
  }
  return 0;
}
