// The virtual matrix store of anafac: one page file "virtual.vol" of
// 512-byte pages, reached through a pool of 80 page buffers, with a
// free-space allocator by size class. Lists (vlist.h) and sparse matrices
// (matrix.h) sit on top.
//
// The page file layout is described at the top of vpage.cpp, the free-chunk
// header at the top of vspace.cpp.
//
// Failures: every failure of the store goes through vs_fail(), which hands
// the four codes to the handler the program installs (anafac installs its
// write-failure routine). A fatal report never returns: when the handler
// returns anyway (or none is installed) vs_fail throws VS_FATAL, which the
// program's error point catches.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- failure reporting -------------------------------------------------
using VS_FAILFN = int (*)(int16_t module, int16_t func, int16_t code, int16_t nonfatal);
struct VS_FATAL {
  int module, func, code;
};
// Install the failure handler (null: none). Returns the previous one.
VS_FAILFN vs_set_fail(VS_FAILFN fn);
// Report a failure; returns 0 for a non-fatal one, never returns otherwise.
int vs_fail(int module, int func, int code, int nonfatal);
[[noreturn]] void vs_fatal(int module, int func, int code);
// The store's diagnostics go to the console: standard output, or the screen
// at the cursor while a screen is open.
void vs_print(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- arena: headers of lists, matrices and cell trees -------------------
// One block of 35000 bytes filled by bumping `used`; nothing is freed before
// the next arena_reset. Sizes are the declared header sizes.
enum : uint32_t { ARENA_SIZE = 35000 };
int arena_reset();
uint8_t *arena_alloc(uint16_t size);
uint32_t arena_used();
// Called by arena_reset: the store drops the header objects of the last run.
void vs_objects_reset();

// ---- page file and buffer cache ----------------------------------------
enum : int {
  VS_PAGE = 512,
  VS_NBUF = 80,            // the pool of the page file's own layout
  VS_NVOL = 1,
  VS_HINTS = 3000,
  VS_DESC = 240,
  VS_NCLASS = 32,
  // The pool a run starts with (vm_start): 4096 buffers of 512 bytes, 2 MB.
  VS_CACHE_PAGES = 4096,
  VS_MAXBUF = 16384,
};

struct VOLDESC {
  char name[32];
  uint32_t total;        // pages in the file, page 0 included
  uint32_t one;          // 1 at creation, never read
  int handle;            // file handle (in memory; written as 16 bits)
  uint32_t head_page[VS_NCLASS];
  uint16_t head_off[VS_NCLASS];
  uint32_t free_pages;   // whole-page count, never read
  int16_t changed;       // set by every GET_SPACE, never read
};

struct PAGEBUF {
  uint8_t data[VS_PAGE];
  uint8_t dirty;
  uint8_t volume;
  uint16_t age;
  uint32_t page;
  uint8_t locks;
};

// Counters of the cache (since vol_pool_init or vol_stats_reset).
struct VSTATS {
  long lookups;     // vol_get_buffer calls
  long hits;        // found in the pool
  long loads;       // pages read from the file
  long writebacks;  // dirty images written back
};

// The store handle of the run (volume-table index), -1 before vm_start.
extern int vm_handle;
// The buffers vm_start gives the pool: VS_CACHE_PAGES (tests of the pool
// under pressure give it the page file's own VS_NBUF).
extern int vm_pool_buffers;

int vm_start(const char *filename);
int vm_stop(int keep);
// Clears the pool and gives it `buffers` buffers (1 to VS_MAXBUF; VS_NBUF
// when out of that range) for the one volume.
int vol_pool_init(int volumes, int buffers);
int vol_create(const char *path, const char *volname, uint32_t pages);
int vol_open(const char *path, const char *volname);
int vol_close(const char *volname);
int vol_find(const char *volname);
int vol_get_buffer(int vol, uint32_t page);
int vol_flush_buffer(int slot);
uint8_t *vol_lock_page(int vol, uint32_t page);
void vol_unlock_page(int vol, uint32_t page, int dirty);
int vol_any_locked();
int V_READ(int vol, uint32_t page, int offset, void *dst, int len);
int V_WRITE(int vol, uint32_t page, int offset, const void *src, int len);

// Free-space allocator.
int GET_SPACE(int vol, int size, uint32_t &page, uint16_t &offset);
int vol_grow(VOLDESC &d);

// Packing of the 240-byte descriptor.
void vd_pack(const VOLDESC &d, uint8_t out[VS_DESC]);
void vd_unpack(const uint8_t in[VS_DESC], VOLDESC &d);

// Inspection (tests, benchmark).
VOLDESC *vol_desc(int vol);
const PAGEBUF &vol_slot(int slot);
int vol_hint(uint32_t page);
const char *vm_path();
VSTATS vol_stats();
void vol_stats_reset();
int vol_locks_held();   // sum of all lock counts

// Bounded text copy: at most size-1 characters and a NUL.
inline void vs_copy(char *dst, size_t size, const char *src) {
  if (!size) return;
  size_t n = 0;
  if (src)
    while (n + 1 < size && src[n]) {
      dst[n] = src[n];
      n++;
    }
  dst[n] = 0;
}

// Little-endian field access.
inline uint16_t vs_get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t vs_get32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void vs_put16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void vs_put32(uint8_t *p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
