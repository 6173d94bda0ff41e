// Page file and buffer cache of the virtual matrix store.
//
// The page file "virtual.vol" (in the directory named by TMP) is a sequence
// of 512-byte pages; page n lies at byte 512*n. Page 0 holds the volume
// descriptor and is never handed out, so page number 0 means "none".
//
// Page 0:
//   bytes 0-239   volume descriptor, little-endian:
//     0    name, char[32], NUL-padded ("virtual")
//     32   total pages, u32 (page 0 included)
//     36   u32, 1 at creation, never read
//     40   file handle, s16 (meaningful in memory only; 0 after creation)
//     42   32 free-chain heads of 6 bytes: page u32, offset u16; the head
//          of size class c at 42 + 6*c; page 0 is an empty chain
//     234  free whole-page count, u32 (never read)
//     238  changed flag, s16 (never read)
//   bytes 240-510 zero
//   byte 511      open mark: 0 after creation, 1 once opened
// Pages 1..: list pages, string cells and cell-tree nodes, or free space
// headed by a free-chunk header (vspace.cpp).
//
// The cache: a pool of buffers (VS_CACHE_PAGES for a run), one volume, and
// a map from every page to the slot holding it (the page hint map for
// pages below 3000 is kept as well: the slot that last loaded the page).
// Ages count page loads: a load makes every loaded slot one older and gives
// the loaded slot age 1; V_READ and V_WRITE reset the slot they touch to 1.
// The victim is the highest-numbered empty unlocked slot, else the unlocked
// slot of the greatest age (lowest number among equals). A dirty image
// reaches the file only when its slot is reused.
//
// Ages are kept as the load count of each slot's last load or touch, so a
// load does not pass over the pool, and the victim is the minimum of a
// tree over the slots' keys (empty slots first, highest first, then the
// oldest, lowest first). An age that reaches 65536 is 0 again, as a 16-bit
// age that is counted up would be: the slot then counts as empty until it
// is touched.
#include "vstore/vstore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pfile.h"

int vm_handle = -1;
int vm_pool_buffers = VS_CACHE_PAGES;

namespace {

int16_t g_hint[VS_HINTS];
VOLDESC g_vol[VS_NVOL];
std::vector<PAGEBUF> g_buf;
int g_nvol = 1;
int g_nbuf = 80;
std::string g_path;
VSTATS g_stats;

// ---- ages and the choice of the victim ---------------------------------
std::vector<uint64_t> g_touch;   // per slot: the load count at its last load or touch
uint64_t g_loads = 0;            // loads since the pool was cleared
std::vector<int32_t> g_where;    // page -> slot holding it, -1 none
int g_locked = 0;                // slots with a lock count
// Min-tree over the slots: leaf key of an empty slot (never loaded, or of
// age wrapped to 0) 0x4000... + VS_MAXBUF - slot, of a loaded slot
// 0x8000... + touch * 2^16 + slot, of a locked slot taken out all ones.
int g_leaves = 1;
std::vector<uint64_t> g_tree;
constexpr uint64_t kEmpty = 1ull << 62, kLoaded = 1ull << 63, kLocked = ~0ull;

// A slot that never held a page (or whose load failed): loaded slots have a
// load count of at least 1.
bool empty_slot(int s) { return g_touch[(size_t)s] == 0; }
bool wrapped(int s) { return g_loads - g_touch[(size_t)s] + 1 >= 65536; }

uint64_t slot_key(int s) {
  const PAGEBUF &b = g_buf[(size_t)s];
  if (b.locks) return kLocked;
  if (empty_slot(s) || wrapped(s)) return kEmpty + (uint64_t)(VS_MAXBUF - s);
  return kLoaded + (g_touch[(size_t)s] << 16) + (uint64_t)s;
}

// Locks are seen by the tree lazily: a locked slot keeps its key until the
// choice of a victim meets it, and only then is it taken out (`g_out`)
// until its last unlock; a hit and its locks so cost no pass over the tree.
std::vector<uint8_t> g_out;

void tree_set(int s) {
  size_t i = (size_t)(g_leaves + s);
  g_tree[i] = slot_key(s);
  if (g_tree[i] == kLocked) g_out[(size_t)s] = 1;
  for (i /= 2; i >= 1; i /= 2) g_tree[i] = std::min(g_tree[2 * i], g_tree[2 * i + 1]);
}

void pool_clear(int n) {
  g_nbuf = n;
  g_buf.assign((size_t)n, PAGEBUF{});
  g_touch.assign((size_t)n, 0);
  g_loads = 0;
  g_where.clear();
  g_locked = 0;
  g_leaves = 1;
  while (g_leaves < n) g_leaves *= 2;
  g_tree.assign((size_t)(2 * g_leaves), kLocked);
  g_out.assign((size_t)n, 0);
  for (int s = 0; s < n; s++) g_tree[(size_t)(g_leaves + s)] = slot_key(s);
  for (int i = g_leaves - 1; i >= 1; i--) g_tree[(size_t)i] = std::min(g_tree[(size_t)(2 * i)], g_tree[(size_t)(2 * i + 1)]);
}

// The slot to reuse, -1 when every slot is locked. A slot whose age has
// wrapped round counts as empty from then on.
int victim() {
  for (;;) {
    uint64_t k = g_tree[1];
    if (k == kLocked) return -1;
    int s = k < kLoaded ? VS_MAXBUF - (int)(k - kEmpty) : (int)(k & 0xFFFF);
    // A locked slot is taken out; a slot whose age wrapped joins the empty.
    if (g_buf[(size_t)s].locks || (k >= kLoaded && wrapped(s))) {
      tree_set(s);
      continue;
    }
    return s;
  }
}

// The slot's age as a 16-bit count of loads would give it.
uint16_t age_of(int s) {
  if (empty_slot(s) || wrapped(s)) return 0;
  return (uint16_t)(g_loads - g_touch[(size_t)s] + 1);
}

void touch(int s) {
  if (g_touch[(size_t)s] == g_loads) return;
  g_touch[(size_t)s] = g_loads;
  tree_set(s);
}

int &where(uint32_t page) {
  if (page >= g_where.size()) g_where.resize(std::max<size_t>(page + 1, g_where.size() * 2), -1);
  return g_where[page];
}

// Range check shared by the byte operations and the page locks: an open
// volume, a data page inside the file, and a span inside the page.
bool vs_ok(int vol, uint32_t page, int offset, int len) {
  if (vol < 0 || vol >= g_nvol || g_vol[vol].name[0] == 0) return false;
  if (page == 0 || page >= g_vol[vol].total) return false;
  if (offset < 0 || len < 0 || offset + len > VS_PAGE) return false;
  return true;
}

// Moves n bytes at pos, or closes the file and ends the run with the code.
void put_or_fatal(int h, int64_t pos, const void *src, long n, int func, int code) {
  if (pf_write_at(h, pos, src, size_t(n)) != n) {
    pf_close(h);
    vs_fatal(1000, func, code);
  }
}
void get_or_fatal(int h, int64_t pos, void *dst, long n, int func, int code) {
  if (pf_read_at(h, pos, dst, size_t(n)) != n) {
    pf_close(h);
    vs_fatal(1000, func, code);
  }
}

[[noreturn]] void vs_range(int module_fn, int vol, uint32_t page, int offset, int len) {
  vs_print("V_READ %d %ld %d %d\n", vol, long(page), offset, len);
  vs_fatal(1000, module_fn, 1);
}

}  // namespace

void vd_pack(const VOLDESC &d, uint8_t out[VS_DESC]) {
  std::memset(out, 0, VS_DESC);
  std::memcpy(out, d.name, 32);
  vs_put32(out + 32, d.total);
  vs_put32(out + 36, d.one);
  vs_put16(out + 40, uint16_t(int16_t(d.handle)));
  for (int c = 0; c < VS_NCLASS; c++) {
    vs_put32(out + 42 + 6 * c, d.head_page[c]);
    vs_put16(out + 46 + 6 * c, d.head_off[c]);
  }
  vs_put32(out + 234, d.free_pages);
  vs_put16(out + 238, uint16_t(d.changed));
}

void vd_unpack(const uint8_t in[VS_DESC], VOLDESC &d) {
  std::memcpy(d.name, in, 32);
  d.total = vs_get32(in + 32);
  d.one = vs_get32(in + 36);
  d.handle = int16_t(vs_get16(in + 40));
  for (int c = 0; c < VS_NCLASS; c++) {
    d.head_page[c] = vs_get32(in + 42 + 6 * c);
    d.head_off[c] = vs_get16(in + 46 + 6 * c);
  }
  d.free_pages = vs_get32(in + 234);
  d.changed = int16_t(vs_get16(in + 238));
}

int vol_pool_init(int, int buffers) {
  g_nvol = VS_NVOL;
  // The page file is always moved as raw bytes (the file layer never
  // translates), so there is no text mode to switch off here.
  std::memset(g_hint, 0, sizeof g_hint);
  std::memset(g_vol, 0, sizeof g_vol);
  for (auto &v : g_vol) v.handle = -1;
  pool_clear(buffers >= 1 && buffers <= VS_MAXBUF ? buffers : VS_NBUF);
  g_stats = VSTATS{};
  return 1;
}

int vm_start(const char *filename) {
  // TMP names the directory; unset or empty means the current directory.
  std::string path;
  if (const char *t = std::getenv("TMP"); t && *t) {
    path = t;
    if (path.back() != '\\') path += '\\';
  }
  path += filename ? filename : "";
  g_path = path;
  vol_pool_init(VS_NVOL, vm_pool_buffers);
  vm_handle = -1;
  int made = vol_create(path.c_str(), "virtual", 40);
  int h = made == 1 ? vol_open(path.c_str(), "virtual") : 0;
  if (h >= 1000) h -= 1000;  // a left-open mark is ignored
  vm_handle = h;
  // A page file that could not be created or opened is a failed start, not
  // a store that fails at its first allocation.
  if (made != 1 || vol_find("virtual") < 0) return 0;
  return vm_handle != -1 ? 1 : 0;
}

int vm_stop(int keep) {
  if (keep) return 16;
  vol_close("virtual");
  pf_remove(g_path.c_str());
  vm_handle = -1;
  return 0;
}

int vol_create(const char *path, const char *volname, uint32_t pages) {
  if (pages < 20) pages = 20;
  // Made anew, and never through a link planted under its name: what is
  // there is removed (a link itself, not what it points to), and the file
  // is created exclusively.
  pf_remove(path);
  int h = pf_open(path, PF_RDWR | PF_CREATE | PF_EXCL);
  if (h < 0) return vs_fail(1000, 1003, 1, 1);
  uint8_t pg[VS_PAGE];
  for (uint32_t p = 0; p < pages; p++) {
    std::memset(pg, 0, sizeof pg);
    pg[0] = 0xFF;
    pg[1] = 100;
    pg[2] = 100;
    pg[3] = 31;
    vs_put32(pg + 4, p + 1 < pages ? p + 1 : 0);
    vs_put32(pg + 10, p > 1 ? p - 1 : 0);
    put_or_fatal(h, int64_t(p) * VS_PAGE, pg, VS_PAGE, 1003, 2);
  }
  VOLDESC d{};
  std::strncpy(d.name, volname ? volname : "", sizeof d.name);
  d.total = pages;
  d.one = 1;
  d.handle = 0;
  d.head_page[31] = 1;
  d.head_off[31] = 0;
  d.free_pages = pages;
  d.changed = 0;
  uint8_t img[VS_DESC];
  vd_pack(d, img);
  put_or_fatal(h, 0, img, VS_DESC, 1003, 4);
  uint8_t mark = 0;
  put_or_fatal(h, VS_PAGE - 1, &mark, 1, 1003, 5);
  if (pf_close(h) != 0) vs_fatal(1000, 1003, 6);
  return 1;
}

int vol_find(const char *volname) {
  for (int i = 0; i < g_nvol; i++)
    if (g_vol[i].name[0] && std::strncmp(g_vol[i].name, volname, 32) == 0) return i;
  return -1;
}

int vol_open(const char *path, const char *volname) {
  if (vol_find(volname) >= 0) return vs_fail(1000, 1004, 1, 1);
  int h = pf_open(path, PF_RDWR | PF_NOFOLLOW);
  if (h < 0) return vs_fail(1000, 1004, 2, 1);
  uint8_t mark = 0;
  get_or_fatal(h, VS_PAGE - 1, &mark, 1, 1004, 4);
  uint8_t one = 1;
  put_or_fatal(h, VS_PAGE - 1, &one, 1, 1004, 6);
  if (pf_close(h) != 0) vs_fatal(1000, 1004, 7);
  h = pf_open(path, PF_RDWR | PF_NOFOLLOW);
  if (h < 0) return vs_fail(1000, 1004, 8, 1);
  int slot = -1;
  for (int i = 0; i < g_nvol; i++)
    if (g_vol[i].name[0] == 0) {
      slot = i;
      break;
    }
  if (slot < 0) {
    pf_close(h);
    return vs_fail(1000, 1004, 11, 1);
  }
  uint8_t img[VS_DESC];
  get_or_fatal(h, 0, img, VS_DESC, 1004, 12);
  vd_unpack(img, g_vol[slot]);
  if (std::strncmp(g_vol[slot].name, volname, 20) != 0) {
    g_vol[slot].name[0] = 0;
    pf_close(h);
    vs_fatal(1000, 1004, 14);
  }
  g_vol[slot].handle = h;
  g_vol[slot].changed = 0;
  return slot + (mark ? 1000 : 0);
}

int vol_close(const char *volname) {
  int v = vol_find(volname);
  if (v < 0) vs_fatal(1000, 1005, 1);
  int h = g_vol[v].handle;
  g_vol[v].handle = -1;
  if (pf_close(h) != 0) vs_fatal(1000, 1005, 6);
  return 1;
}

int vol_flush_buffer(int slot) {
  if (slot < 0 || slot >= g_nbuf) vs_fatal(1000, 1000, 1);
  PAGEBUF &b = g_buf[(size_t)slot];
  if (b.dirty) {
    long n = pf_write_at(g_vol[b.volume].handle, int64_t(b.page) * VS_PAGE, b.data, VS_PAGE);
    if (n < 0) vs_fatal(1000, 1000, 2);
    if (n != VS_PAGE) vs_fatal(1000, 1000, 3);
    g_stats.writebacks++;
    b.dirty = 0;
  }
  return 1;
}

int vol_get_buffer(int vol, uint32_t page) {
  g_stats.lookups++;
  if (int s = page < g_where.size() ? g_where[page] : -1; s >= 0 && g_buf[(size_t)s].volume == vol) {
    g_stats.hits++;
    return s;
  }
  int v = victim();
  if (v < 0) {
    vs_print("BUFFER %d has lock of %d\n", g_nbuf - 1, int(g_buf[(size_t)g_nbuf - 1].locks));
    vs_fatal(69, 69, 69);
  }
  vol_flush_buffer(v);
  PAGEBUF &b = g_buf[(size_t)v];
  if (!empty_slot(v) && where(b.page) == v) where(b.page) = -1;
  b.volume = uint8_t(vol);
  b.page = page;
  b.dirty = 0;
  where(page) = v;
  if (page < VS_HINTS) g_hint[page] = int16_t(v);
  // Every other loaded slot is now one load older.
  g_loads++;
  g_touch[(size_t)v] = g_loads;
  b.age = 1;
  tree_set(v);
  g_stats.loads++;
  long n = pf_read_at(g_vol[vol].handle, int64_t(page) * VS_PAGE, b.data, VS_PAGE);
  if (n != VS_PAGE) {
    // The slot holds nothing usable.
    where(page) = -1;
    b.age = 0;
    b.page = 0;
    g_touch[(size_t)v] = 0;
    tree_set(v);
    vs_fatal(1000, 1001, n < 0 ? 1 : 2);
  }
  return v;
}

uint8_t *vol_lock_page(int vol, uint32_t page) {
  if (!vs_ok(vol, page, 0, 0)) vs_range(1006, vol, page, 0, 0);
  int s = vol_get_buffer(vol, page);
  PAGEBUF &b = g_buf[(size_t)s];
  if (b.locks == 255) vs_fatal(69, 69, 69);  // the count is 8 bits
  if (b.locks++ == 0) g_locked++;
  if (b.locks > 1) {
    vs_print("Lock %d upped to %d\n", s, int(b.locks));
  }
  return b.data;
}

void vol_unlock_page(int vol, uint32_t page, int dirty) {
  if (!vs_ok(vol, page, 0, 0)) vs_range(1006, vol, page, 0, 0);
  int s = vol_get_buffer(vol, page);
  PAGEBUF &b = g_buf[(size_t)s];
  if (b.locks == 0) {
    vs_fail(70, 70, 70, 1);
    return;
  }
  if (dirty) b.dirty = 1;
  if (b.locks > 1) {
    vs_print("Lock %d lowered to %d\n", s, int(b.locks));
  }
  if (--b.locks == 0) {
    g_locked--;
    if (g_out[(size_t)s]) {
      g_out[(size_t)s] = 0;
      tree_set(s);
    }
  }
}

int vol_any_locked() { return g_locked > 0 ? 1 : 0; }

int V_READ(int vol, uint32_t page, int offset, void *dst, int len) {
  if (!vs_ok(vol, page, offset, len)) vs_range(1006, vol, page, offset, len);
  int s = vol_get_buffer(vol, page);
  std::memcpy(dst, g_buf[(size_t)s].data + offset, size_t(len));
  touch(s);
  return 1;
}

int V_WRITE(int vol, uint32_t page, int offset, const void *src, int len) {
  if (!vs_ok(vol, page, offset, len)) vs_range(1007, vol, page, offset, len);
  int s = vol_get_buffer(vol, page);
  std::memcpy(g_buf[(size_t)s].data + offset, src, size_t(len));
  touch(s);
  g_buf[(size_t)s].dirty = 1;
  return 1;
}

VOLDESC *vol_desc(int vol) {
  if (vol < 0 || vol >= g_nvol || g_vol[vol].name[0] == 0) return nullptr;
  return &g_vol[vol];
}
const PAGEBUF &vol_slot(int slot) {
  g_buf[(size_t)slot].age = age_of(slot);
  return g_buf[(size_t)slot];
}
int vol_hint(uint32_t page) { return page < VS_HINTS ? g_hint[page] : -1; }
const char *vm_path() { return g_path.c_str(); }
VSTATS vol_stats() { return g_stats; }
void vol_stats_reset() { g_stats = VSTATS{}; }
int vol_locks_held() {
  int n = 0;
  for (auto &b : g_buf) n += b.locks;
  return n;
}
