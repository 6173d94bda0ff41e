// Record lists with spill files (the layout of the spill file is in
// dict/rlist.h).
#include "dict/rlist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "dict/dictsvc.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "ui/msg.h"
#include "ui/util.h"

int rlist_fault = RL_FAULT_NONE;
RLSTATS rlist_stats;

namespace {

// The header of one list.
struct RLIST {
  uint8_t closed = 0;             // 0 in use, 1 closed
  uint16_t reclen = 0;
  unsigned char *buf = nullptr;   // the memory part (may be null)
  unsigned bufsize = 0;
  int32_t capacity = 0;           // records held in memory
  int32_t count = 0;
  char spillname[8] = {};         // the 7-character unique name
  int spillh = -1;                // file-layer handle, -1 while there is none
  std::string spillpath;          // host path of the spill file
  bool owned = false;             // buf was allocated by rlist_create_alloc
};

std::unique_ptr<RLIST> slots[RL_SLOTS];

int no_memory() {
  rlist_fault = RL_FAULT_MEMORY;
  dsvc_system_error("QND", 13, 0);
  return ST_FAIL;
}
bool exit_registered = false;

int fail(int n1, int n2) {
  dsvc_system_error("DLF", n1, n2);
  return ST_FAIL;
}

// The list behind a number, or null after DLF 8.
RLIST *check(int list) {
  if (list < 0 || list >= RL_SLOTS || !slots[list] || slots[list]->closed) {
    fail(8, list);
    return nullptr;
  }
  return slots[list].get();
}

// Run on every road out of the program: spill files never stay behind.
void remove_all_spills() {
  for (auto &s : slots) {
    if (!s || s->spillh < 0) continue;
    pf_close(s->spillh);
    s->spillh = -1;
    pf_remove(s->spillpath.c_str());
  }
}

int64_t spill_pos(const RLIST &l, int32_t index) {
  return static_cast<int64_t>(index - l.capacity) * l.reclen;
}

int create_spill(RLIST &l) {
  const std::string dir = env_path("TMP", "");
  int h = -1;
  if (unique_create(dir.c_str(), ".TMP", l.spillname, &h) != ST_OK) return fail(2, 0);
  l.spillname[7] = 0;
  l.spillh = h;
  l.spillpath = dir + l.spillname + ".TMP";
  if (!exit_registered) {
    dsvc_register_exit(remove_all_spills);
    exit_registered = true;
  }
  return ST_OK;
}

// Closes and deletes the spill file: the delete first, so that a list
// whose file cannot be deleted stays whole and usable.
int drop_spill(RLIST &l) {
  if (l.spillh < 0) return ST_OK;
  if (pf_remove(l.spillpath.c_str()) != 0) return fail(11, 0);
  const int st = pf_close(l.spillh);
  l.spillh = -1;
  l.spillpath.clear();
  if (st != 0) return fail(10, st);
  return ST_OK;
}

}  // namespace

// ---- creation and closing ----------------------------------------------------

int rlist_alloc_buffer(unsigned char **buffer, unsigned *size, unsigned wanted) {
  *buffer = nullptr;
  *size = 0;
  for (unsigned n = wanted; n > 0;) {
    auto *p = static_cast<unsigned char *>(std::calloc(1, n));
    if (p) {
      *buffer = p;
      *size = n;
      return ST_OK;
    }
    n /= 2;
    if (n < RL_MIN_BUFFER) break;
  }
  return ST_OK;
}

int rlist_create(int reclen, unsigned char *buffer, unsigned bufsize, int *list) {
  rlist_fault = RL_FAULT_NONE;
  if (reclen < 1 || reclen > RL_MAX_RECLEN) return fail(12, reclen);
  int slot = 0;
  while (slot < RL_SLOTS && slots[slot]) slot++;
  if (slot == RL_SLOTS) return fail(8, RL_SLOTS);
  auto *l = new (std::nothrow) RLIST;
  if (!l) return no_memory();
  l->reclen = static_cast<uint16_t>(reclen);
  l->buf = buffer;
  l->bufsize = buffer ? bufsize : 0;
  l->capacity = static_cast<int32_t>(l->bufsize / static_cast<unsigned>(reclen));
  slots[slot].reset(l);
  *list = slot;
  return ST_OK;
}

int rlist_create_alloc(int reclen, unsigned wanted, int *list) {
  unsigned char *buf = nullptr;
  unsigned size = 0;
  if (wanted > 0) rlist_alloc_buffer(&buf, &size, wanted);
  const int st = rlist_create(reclen, buf, size, list);
  if (st != ST_OK) {
    std::free(buf);
    return st;
  }
  slots[*list]->owned = buf != nullptr;
  return ST_OK;
}

int rlist_close(int list) {
  RLIST *l = check(list);
  if (!l) return ST_FAIL;
  int st = drop_spill(*l);
  // A file that could not be deleted keeps the list in its slot.
  if (l->spillh >= 0) return st;
  l->closed = 1;
  if (l->owned) std::free(l->buf);
  slots[list].reset();
  return st;
}

int rlist_free(int list) { return rlist_close(list); }

// ---- records -------------------------------------------------------------------

int rlist_put(int list, int32_t index, const void *record) {
  RLIST *l = check(list);
  if (!l) return ST_FAIL;
  if (index < 0) return fail(9, 0);
  if (index < l->capacity) {
    std::memcpy(l->buf + static_cast<size_t>(index) * l->reclen, record, l->reclen);
  } else {
    if (l->spillh < 0 && create_spill(*l) != ST_OK) return ST_FAIL;
    const long n = pf_write_at(l->spillh, spill_pos(*l, index), record, l->reclen);
    rlist_stats.spill_writes++;
    rlist_stats.spill_bytes += l->reclen;
    if (n != l->reclen) {
      // A full disk must not look like the end of a short list.
      msg_show(msg_ref(11));
      return ST_FAIL;
    }
  }
  l->count = std::max(l->count, index + 1);
  return ST_OK;
}

int rlist_get(int list, int32_t index, void *record) {
  RLIST *l = check(list);
  if (!l) return ST_FAIL;
  if (index < 0) return fail(9, 0);
  if (index >= l->count) return ST_NOTFOUND;
  if (index < l->capacity) {
    std::memcpy(record, l->buf + static_cast<size_t>(index) * l->reclen, l->reclen);
    return ST_OK;
  }
  if (l->spillh < 0) return ST_END;
  const long n = pf_read_at(l->spillh, spill_pos(*l, index), record, l->reclen);
  rlist_stats.spill_reads++;
  if (n == 0) return ST_END;
  if (n != l->reclen) {
    fail(4, static_cast<int>(n));
    dsvc_set_status(static_cast<int>(n));  // the bytes the short read gave
    return ST_FAIL;
  }
  return ST_OK;
}

int rlist_count(int list, int32_t *n) {
  RLIST *l = check(list);
  if (!l) return ST_FAIL;
  *n = l->count;
  return ST_OK;
}

int rlist_record_length(int list, int *length) {
  RLIST *l = check(list);
  if (!l) return ST_FAIL;
  *length = l->reclen;
  return ST_OK;
}

int rlist_set_count(int list, int32_t n) {
  RLIST *l = check(list);
  if (!l) return ST_FAIL;
  if (n < 0) return fail(9, 0);
  const int32_t from = std::min(l->count, l->capacity), to = std::min(n, l->capacity);
  if (to > from)
    std::memset(l->buf + static_cast<size_t>(from) * l->reclen, 0,
                static_cast<size_t>(to - from) * l->reclen);
  l->count = n;
  return ST_OK;
}

int rlist_clear(int list) { return rlist_set_count(list, 0); }

// ---- search --------------------------------------------------------------------

namespace {

// A record buffer of a list's record length, freed on every road out.
struct RecBuf {
  unsigned char *p = nullptr;
  int alloc(size_t n) {
    const int st = mem_alloc(&p, n, "QND", 13);
    if (st != ST_OK) rlist_fault = RL_FAULT_MEMORY;
    return st;
  }
  ~RecBuf() { mem_free(&p); }
};

}  // namespace

int rlist_find(int list, int offset, int length, const void *key, int32_t *index) {
  rlist_fault = RL_FAULT_NONE;
  RLIST *l = check(list);
  if (!l) return ST_FAIL;
  if (offset < 0 || length < 0 || offset + length > l->reclen) return 0;
  RecBuf rec;
  if (rec.alloc(l->reclen) != ST_OK) return ST_FAIL;
  for (int32_t i = 0, n = l->count; i < n; i++) {
    const int st = rlist_get(list, i, rec.p);
    if (st == ST_END) break;
    if (st != ST_OK) return st;
    if (std::memcmp(rec.p + offset, key, static_cast<size_t>(length)) == 0) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

int rlist_contains(int list, const void *record, int length, void *work) {
  rlist_fault = RL_FAULT_NONE;
  RLIST *l = check(list);
  if (!l) return ST_FAIL;
  length = std::clamp(length, 0, static_cast<int>(l->reclen));
  for (int32_t i = 0, n = l->count; i < n; i++) {
    const int st = rlist_get(list, i, work);
    if (st == ST_END) break;
    if (st != ST_OK) return st;
    if (std::memcmp(work, record, static_cast<size_t>(length)) == 0) return 1;
  }
  return 0;
}

// ---- sorting -------------------------------------------------------------------

namespace {

// The two records read last, so that the quicksort's comparisons against
// its pivot and the exchange after a comparison read nothing twice.
struct SortCache {
  int list;
  int reclen;
  unsigned char *buf[2] = {};
  int32_t idx[2] = {-1, -1};
  int recent = 0;               // the slot used last
  int status = ST_OK;

  // The slot holding record i; another slot than `keep` is refilled.
  int fetch(int32_t i, int keep) {
    for (int s = 0; s < 2; s++)
      if (idx[s] == i) {
        recent = s;
        return s;
      }
    const int s = keep >= 0 ? 1 - keep : 1 - recent;
    idx[s] = -1;
    const int st = rlist_get(list, i, buf[s]);
    if (st != ST_OK) {
      if (status == ST_OK) status = st == ST_END || st == ST_NOTFOUND ? ST_FAIL : st;
      return s;
    }
    idx[s] = i;
    recent = s;
    return s;
  }
};

int compare_keys(const RLSORTSPEC &spec, int reclen, const unsigned char *a, const unsigned char *b) {
  const int len = spec.length;
  // A key that does not lie inside the record orders nothing.
  if (len <= 0 || spec.offset + len > reclen) return 0;
  a += spec.offset;
  b += spec.offset;
  int r;
  if (spec.kind == 'B' || spec.kind == 'b') {
    if (len == 1) {
      r = static_cast<int>(a[0]) - static_cast<int>(b[0]);
    } else if (len == 2 || len == 4) {
      const int16_t wa = static_cast<int16_t>(a[0] | a[1] << 8);
      const int16_t wb = static_cast<int16_t>(b[0] | b[1] << 8);
      r = (wa > wb) - (wa < wb);
    } else {
      r = 0;
    }
  } else {
    r = std::strncmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b),
                     static_cast<size_t>(len));
  }
  return spec.ascending ? r : -r;
}

}  // namespace

int rlist_sort(int list, const RLSORTSPEC *spec) {
  rlist_fault = RL_FAULT_NONE;
  RLIST *l = check(list);
  if (!l) return ST_FAIL;
  const int32_t n = l->count;
  if (n < 2) return ST_OK;
  RecBuf b0, b1;
  if (b0.alloc(l->reclen) != ST_OK || b1.alloc(l->reclen) != ST_OK) return ST_FAIL;
  SortCache c{list, l->reclen, {b0.p, b1.p}};
  auto compare = [&](int x, int y) {
    if (c.status != ST_OK) return 0;
    const int sx = c.fetch(x, -1);
    const int sy = c.fetch(y, sx);
    if (c.status != ST_OK) return 0;
    return compare_keys(*spec, c.reclen, c.buf[sx], c.buf[sy]);
  };
  bool sorted = true;
  for (int32_t i = 0; sorted && i + 1 < n; i++) sorted = compare(i, i + 1) <= 0;
  if (c.status != ST_OK) return c.status;
  if (sorted) return ST_OK;

  auto exchange = [&](int x, int y) {
    if (x == y || c.status != ST_OK) return;
    const int sx = c.fetch(x, -1);
    const int sy = c.fetch(y, sx);
    if (c.status != ST_OK) return;
    int st = rlist_put(list, x, c.buf[sy]);
    if (st == ST_OK) st = rlist_put(list, y, c.buf[sx]);
    if (st != ST_OK) {
      c.status = st;
      return;
    }
    // The buffers now hold the records at each other's index.
    c.idx[sx] = y;
    c.idx[sy] = x;
  };
  qsort_index(static_cast<int>(n), compare, exchange);
  return c.status;
}

// ---- set operations ------------------------------------------------------------

namespace {

// Reads a sorted list in order, skipping records equal to the one returned
// before. Once exhausted it stands above every key.
struct MergeCursor {
  int list;
  int32_t next = 0;
  int32_t count = 0;            // taken at the start: appends to R never feed back
  int reclen = 0;
  unsigned char *cur = nullptr; // the record returned last
  unsigned char *tmp = nullptr;
  bool have = false;
  bool exhausted = false;

  int advance() {
    while (next < count) {
      const int st = rlist_get(list, next++, tmp);
      if (st == ST_END) break;
      if (st != ST_OK) return st;
      if (have && std::memcmp(tmp, cur, static_cast<size_t>(reclen)) == 0) continue;
      std::swap(tmp, cur);
      have = true;
      return ST_OK;
    }
    exhausted = true;
    return ST_OK;
  }
};

}  // namespace

int rlist_merge(int a, int b, int op, int r, int keylen) {
  rlist_fault = RL_FAULT_NONE;
  RLIST *la = check(a);
  RLIST *lb = la ? check(b) : nullptr;
  RLIST *lr = lb ? check(r) : nullptr;
  if (!lr) return ST_FAIL;
  // Every buffer is long enough for any of the three lists and the key, and
  // zero behind a shorter record, so that no compare or append reads past it.
  const size_t width =
      static_cast<size_t>(std::max({int{la->reclen}, int{lb->reclen}, int{lr->reclen}, keylen, 0})) + 1;
  RecBuf bufs[4];
  for (RecBuf &x : bufs)
    if (x.alloc(width) != ST_OK) return ST_FAIL;
  MergeCursor ca{a, 0, la->count, la->reclen, bufs[0].p, bufs[1].p};
  MergeCursor cb{b, 0, lb->count, lb->reclen, bufs[2].p, bufs[3].p};
  const size_t klen = static_cast<size_t>(std::max(keylen, 0));

  int last = 0;
  bool start = true;
  for (;;) {
    int st = ST_OK;
    if ((start || last <= 0) && !ca.exhausted) st = ca.advance();
    if (st == ST_OK && (start || last >= 0) && !cb.exhausted) st = cb.advance();
    if (st != ST_OK) return st;
    start = false;
    if (ca.exhausted && cb.exhausted) return ST_OK;
    if (ca.exhausted) last = 1;
    else if (cb.exhausted) last = -1;
    else last = std::strncmp(reinterpret_cast<const char *>(ca.cur), reinterpret_cast<const char *>(cb.cur), klen);

    const unsigned char *take = nullptr;
    switch (op) {
      case RL_UNION: take = last < 0 ? ca.cur : cb.cur; break;
      case RL_INTERSECT: take = last == 0 ? ca.cur : nullptr; break;
      case RL_SYMDIFF: take = last < 0 ? ca.cur : last > 0 ? cb.cur : nullptr; break;
      case RL_DIFF: take = last < 0 ? ca.cur : nullptr; break;
      default: break;
    }
    if (take) {
      st = rlist_put(r, lr->count, take);
      if (st != ST_OK) return st;
    }
  }
}
