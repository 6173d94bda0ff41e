// Keyed-file handler: file numbers and their control blocks, the node cache,
// keys, B-trees and records. Only the keyed-file folder uses this header;
// programs go through kf.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "keyfile/kf.h"

// ---- error numbers -------------------------------------------------------
enum : int {
  IE_DUPKEY = 2, IE_DELOTHER = 3, IE_DELMISSING = 4, IE_NOMEM = 10, IE_BADINIT = 11,
  IE_OPEN = 12, IE_FILETYPE = 13, IE_NOTCLOSED = 14, IE_FLAG63 = 15, IE_CRIDX = 16,
  IE_CRDAT = 17, IE_IDXEXISTS = 18, IE_DATEXISTS = 19, IE_FEWENTRIES = 20,
  IE_RECLEN = 21, IE_FILENUM = 22, IE_MEMBERS = 23, IE_CLOSE = 24, IE_NOTOPEN = 26,
  IE_POS0KEY = 28, IE_POS0 = 29, IE_BEYOND = 30, IE_STACKTOP = 31, IE_STACKDUP = 32,
  IE_NOBUF = 33, IE_SEEK = 35, IE_READ = 36, IE_WRITE = 37, IE_REOPEN = 38,
  IE_4GB = 39, IE_NODESIZE = 40, IE_FORMAT = 43, IE_SERIAL = 44, IE_KEYLEN = 45,
  IE_BUSY = 46, IE_NOTSTARTED = 47, IE_FILEKIND = 48, IE_REGROW = 49, IE_RDONLY = 54,
  IE_NOCURRENT = 100, IE_NIDX = 107, IE_KEYOFF = 108, IE_NSEGS = 109, IE_SEGLEN = 115,
  IE_BLOCKMARK = 123, IE_NMEMBERS = 124, IE_STARTED = 125, IE_VARLONG = 140,
  IE_FREEIDX = 146, IE_NOTFREE = 147, IE_BLOCKSHORT = 148, IE_VARSHORT = 149,
  IE_DELMARK = KF_ERR_DELMARK, IE_UNDOFAIL = KF_ERR_UNDO, IE_KEYRANGE = KF_ERR_KEYRANGE,
  IE_DAMAGED = KF_ERR_DAMAGED,
  IE_USED0 = 154, IE_NOTREC = 158, IE_BLOCK0 = 159,
};

// Header fields (64-byte FILEHDR, offsets).
enum : int {
  H_FORMAT = 0, H_NODESIZE = 2, H_RECLEN = 4, H_GROWTH = 6, H_MODE = 8, H_TYPE = 10,
  H_UPDATE = 16, H_KEYTYPE = 17, H_DUPS = 18, H_ACTIVE = 20, H_DELSTACK = 24,
  H_LOGEND = 28, H_PHYSEND = 32, H_SERIAL = 36, H_ROOT = 40, H_RES44 = 44,
  H_LEAFLIM = 50, H_INTLIM = 52, H_LEAFSLOTS = 54, H_INTENTS = 56, H_KEYLEN = 58,
  H_EXTRA = 60, H_MEMBER = 62,
};

enum : unsigned { M_SHARED = 0x01, M_PERM = 0x02, M_VAR = 0x04, M_RDONLY = 0x08 };
enum : int { FT_FIXED = 0, FT_INDEX = 1, FT_VAR = 2 };

constexpr int ISAM_MAXKEY = 64;
constexpr int ISAM_MAXIDX = 10;
constexpr int ISAM_MAXFILES_LIMIT = 64;
constexpr uint16_t VB_REC = 0xFAFA, VB_FREE = 0xFDFD, VB_NODE = 0xFBFB;

// Little-endian byte-image helpers.
inline uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void put16(uint8_t *p, uint16_t v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }
inline void put32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); p[2] = (uint8_t)(v >> 16); p[3] = (uint8_t)(v >> 24);
}
inline uint32_t get32be(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}
inline void put32be(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24); p[1] = (uint8_t)(v >> 16); p[2] = (uint8_t)(v >> 8); p[3] = (uint8_t)v;
}

// Room for a host file name with its extension and terminator: as long a
// path as Linux takes in one call. The name lives only in memory; no file
// stores it.
constexpr size_t ISAM_NAMESIZE = 4096;

// Control block of one file number.
struct FCB {
  uint8_t hdr[64];        // header image
  char name[ISAM_NAMESIZE];  // host name as opened, with extension
  int32_t lastpos;        // last file position reached, -1 after a failed transfer
  int32_t curnode;        // index: node of the last key found
  int16_t filenum;
  uint16_t stamp;         // use stamp (handle economy)
  int16_t lockword;
  int16_t curentry;       // index: entry number (1-based) of the last key found
  int16_t serialfield;    // data: 1 + offset of the serial segment, 0 none
  char status;            // 'n' free, 'y' open, 'm' member reserved, 'v' closed to save a handle
  int dos;                // host handle, -1 for members
  bool failed;            // an undo failed: no further change until closed
  bool hdr_stale;         // a header write failed: the headers on disk may be torn
  bool disk_ok;           // `disk` holds the header as it is on disk
  bool unsynced;          // host: written since its last sync
  uint8_t disk[64];       // the header as last read or written
  int64_t ra_next;        // data host: where the last read window ended
  int ra_len;             //   and its length (sequential reads read ahead more)
  int64_t fsize;          // host: the file's size, -1 not known

  uint16_t h16(int off) const { return get16(hdr + off); }
  uint32_t h32(int off) const { return get32(hdr + off); }
  uint8_t h8(int off) const { return hdr[off]; }
  void s16(int off, uint16_t v) { put16(hdr + off, v); }
  void s32(int off, uint32_t v) { put32(hdr + off, v); }
  void s8(int off, uint8_t v) { hdr[off] = v; }
};

struct SEGDEF { int16_t offset, length, mode; };

// Set tables of one file number.
struct SETTAB {
  // data file
  int16_t idx[ISAM_MAXIDX + 1];    // index file numbers, ended by -1
  int32_t currec;                  // current record position, 0 none
  unsigned char *image;            // caller's record image (the key buffer)
  int imagelen;
  // index
  int16_t datafile;
  SEGDEF segs[4];                  // ended by offset -1
  uint8_t emptych;
  bool nullkey;
  bool fieldflag;
  uint8_t installed;               // 3 while a set uses the number
};

// One buffer of the node cache.
struct NODEBUF {
  int32_t pos;
  int16_t file;          // file number of the owning member, -1 free
  uint16_t stamp;
  int16_t keylen;
  int16_t slots;         // leaf slots n or interior entries m
  int16_t bytelim;
  uint8_t comp;          // compression bits 0x04, 0x08
  int16_t cur_entry;     // cursor: entry last located
  char status;           // 'n' unchanged, 'y' changed
  uint8_t fmt;           // bit 1: entries carry a pointer
  int pins;              // in use by the running operation: never evicted
  int lru_prev, lru_next; // the cache's order of use, least recently used first
  int hash_next;          // the next buffer in the same bucket of (file, position)
  std::vector<uint8_t> area;  // node header (14 bytes) + entries; node size + 68
};

// A read window of a data file: bytes read ahead of the records asked for,
// kept while the file is open. Writes go through to the file and into every
// window they touch.
struct WINDOW {
  int file = -1;           // file number, -1 empty
  int64_t at = 0;          // file position of the first byte
  int len = 0;             // bytes held
  uint32_t used = 0;       // use clock
  std::vector<uint8_t> b;
};

// Geometry of a B-tree (an index member or a free-space index).
struct TREEINFO {
  int file;         // file number of the member (or the variable data file)
  int host;         // file number of the host
  int k;            // key length
  int keytype;      // comparison bits and compression bits
  bool dups;
  int comp;         // compression bits
  int kp;           // k' = k + compression bytes
  int c;            // key bytes without the duplicate suffix
  int nodesize;
  int leafslots, leaflim, intlim, intents;
  int member;
  bool freespace;   // the free-space index of a variable-length data file
  bool plain;       // keys compare as bytes in order (no numeric or reversed type)
  bool word;        // keys of at most 8 bytes compared from the last byte: one number
};

// One entry of a node, expanded.
struct NENT {
  uint32_t ptr;
  uint8_t key[ISAM_MAXKEY];
};

// ---- handler state -------------------------------------------------------
struct ISAMSTATE {
  bool started = false;
  int nfiles = 0;
  int nodesectors = 0;
  int nodesize = 0;          // 128 x sectors
  std::vector<FCB> fcb;
  std::vector<SETTAB> set;
  std::vector<NODEBUF> node;
  std::vector<int> node_hash;  // buffers by (file, position): bucket heads
  int lru_first = -1, lru_last = -1;
  std::vector<WINDOW> win;     // the data files' read windows
  uint32_t win_clock = 0;
  uint16_t file_clock = 0;
  uint16_t node_clock = 0;
  int handles = 0;           // open non-permanent host handles
  int handle_limit = 255;
  int last_error = 0;
  int last_set_error = 0, last_set_file = -1;
  int fatal = 0;             // a fatal error was met: nothing more is written
  bool accept_marked = false; // recovery: open files whose update flag is set
  bool cursor_steps = true;  // kf_read_next steps from the cursor (tests compare with the search)
  long node_reads = 0;       // nodes read from their files (benchmarks)
  long node_writes = 0;      // nodes written back
  long window_reads = 0;     // read windows filled from data files
};

// The cache the programs start the handler with (kf_start): about 2 MB, of
// which 4 read windows of 64 KB for the data files and the rest node
// buffers (1,587 of 1024 + 68 bytes and their control with the programs'
// 1024-byte nodes).
constexpr long KF_CACHE_BYTES = 2048L * 1024;
constexpr int ISAM_WINDOW = 64 * 1024;
// Starts the handler with a cache of about `bytes`: node buffers and read
// windows. 0 or the error of isam_init.
int isam_start(long bytes, int nfiles, int sectors);
extern ISAMSTATE isam;

// ---- core (isam.cpp) -----------------------------------------------------
// Starts the handler with `nodebufs` node buffers and no read windows.
int isam_init(int nodebufs, int nfiles, int sectors);
void isam_reset();                         // tests: forget everything, close hosts
FCB *isam_fcb(int file, int *err);
int isam_dos_open(FCB *f, unsigned mode);
int isam_dos_create(FCB *f);
void isam_dos_close(FCB *f);
int isam_close_lru();
int isam_io(bool write, FCB *f, int64_t pos, void *buf, int count);
// A read that passes the data files' read windows (nodes, which the node
// cache keeps).
int isam_read_direct(FCB *f, int64_t pos, void *buf, int count);
int isam_read_headers(FCB *f);
int isam_write_headers(FCB *f);
int isam_write_header(FCB *f);
int isam_open_file(int file, const char *name, unsigned mode);
// The checks isam_open_file makes of a file's headers (the update flag
// accepted), without opening it into the table and without writing:
// 0 or the error. *members: the indexes of an index file (host included).
int isam_check_file(const char *name, int *members);
// How far a file's recorded logical end may lie behind its real end: the
// space of one change whose writes failed (a block or a record of at most
// 65535 bytes and its header) is handed out before it is written.
constexpr int64_t ISAM_END_SLACK = 65542;
// The recorded logical end of a data file or index host (header `hdr`)
// against the file's `size`: behind the header area, on a record boundary
// (fixed-length), and not beyond the file by more than the slack. 0 or IE_DAMAGED: a header no change could
// have left, which an add would otherwise follow far beyond the file.
int isam_check_ends(const uint8_t *hdr, int64_t size);
int isam_close_file(int file, unsigned mode);
int isam_check_writable(FCB *f);
int isam_mark_updating(FCB *f);
int isam_commit(int datafile);
int isam_flush_host(int host);
NODEBUF *isam_get_node(int32_t pos, FCB *member, int *err);
// The buffer of the node at `pos` of member `file` when the cache holds it
// (no transfer), else null.
NODEBUF *isam_cached_node(int32_t pos, int file);
NODEBUF *isam_new_node(int32_t pos, FCB *member, bool leaf);
// Gives a node buffer back to the cache, empty.
void isam_node_release(NODEBUF *b);
int isam_write_node(NODEBUF *b);
void isam_node_touch(NODEBUF *b, int count);
int isam_open_set(FILEDEF *def);
int isam_close_set(FILEDEF *def);
int isam_install_index(int datafile, int ifile, const INDEXDEF *d);
int isam_set_error(int n);
int isam_set_file_error(int n, int file);
[[noreturn]] void isam_fatal(int n);
void isam_set_fatal_hook(void (*hook)(int));
FCB *isam_host(FCB *f);
int isam_host_of(int file);
// Empties a file table entry for file number `num`.
void isam_fcb_clear(FCB &f, int num);
bool isam_dos_commits_handles(int major, int minor);
// "<name><ext>" into a name field of ISAM_NAMESIZE bytes; false when it
// does not fit.
bool isam_set_name(const char *name, const char *ext, char *out);

// RAII pin of a node buffer.
struct NodePin {
  NODEBUF *b;
  explicit NodePin(NODEBUF *x) : b(x) { if (b) b->pins++; }
  ~NodePin() { release(); }
  void release() {
    if (b) b->pins--;
    b = nullptr;
  }
  NodePin(const NodePin &) = delete;
  NodePin &operator=(const NodePin &) = delete;
};

// ---- keys (keys.cpp) -----------------------------------------------------
int isam_key_compare(const uint8_t *a, const uint8_t *b, int k, int keytype);
// The sign of isam_key_compare for keys of at most 8 bytes compared from
// their last byte (key type 1): little-endian numbers.
inline int isam_word_compare(const uint8_t *a, const uint8_t *b, int k) {
  uint64_t x = 0, y = 0;
  std::memcpy(&x, a, (size_t)k);
  std::memcpy(&y, b, (size_t)k);
  return x < y ? -1 : x > y ? 1 : 0;
}
// Whether keys of the type compare as bytes in order.
inline bool isam_plain_keys(int keytype) { return (keytype & 0xE3) == 0; }
// Whether keys of the type and length compare as isam_word_compare does.
inline bool isam_word_keys(int keytype, int k) { return (keytype & 0xEF) == 1 && k <= 8; }
// The sign of isam_key_compare for such keys: eight bytes at a time, read
// as big-endian words.
inline int isam_plain_compare(const uint8_t *a, const uint8_t *b, int k) {
  int j = 0;
  for (; j + 8 <= k; j += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + j, 8);
    std::memcpy(&y, b + j, 8);
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
  }
  for (; j < k; j++)
    if (a[j] != b[j]) return a[j] < b[j] ? -1 : 1;
  return 0;
}
int isam_build_key(int ifile, const uint8_t *rec, int reclen, uint32_t pos, uint8_t *key);
void isam_infinite_key(uint8_t *key, int k, int keytype);
int isam_segment_bytes(const SEGDEF &s, const uint8_t *rec, int reclen, int fixedlen, uint8_t *out);
// Node entries: decode every entry of a node (expanding compressed ones);
// encode a list of entries into a node area. Bytes used or -1.
int isam_node_decode(const TREEINFO &t, const NODEBUF *b, std::vector<NENT> &out);
int isam_node_encode(const TREEINFO &t, const std::vector<NENT> &ents, size_t from, size_t to,
                     bool leaf, uint8_t *area, int cap);
int isam_entry_bytes(const TREEINFO &t, const NENT *prev, const NENT &e, bool leaf);

// ---- B-tree (btree.cpp) --------------------------------------------------
int isam_tree_info(int file, TREEINFO &t);
int isam_high_key_offset(const TREEINFO &t);
uint32_t isam_find_equal(int file, const uint8_t *key, int *err);
uint32_t isam_find_ge(int file, const uint8_t *key, uint8_t *found, int *err);
uint32_t isam_find_gt(int file, const uint8_t *key, uint8_t *found, int *err);
uint32_t isam_next_key(int file, uint8_t *found, int *err);
// The first key above `key`, stepped from the member's cursor when the
// cursor still stands on an entry holding exactly that key (what the search
// of isam_find_gt finds, without the descent). *stepped false: the cursor
// has moved on, nothing was done, and the caller searches.
uint32_t isam_step_after(int file, const uint8_t *key, uint8_t *found, int *err, bool *stepped);
uint32_t isam_last_key(int file, uint8_t *found, int *err);
int isam_insert_key(int file, uint8_t *key, uint32_t pos);
int isam_delete_key(int file, uint8_t *key, uint32_t pos);

// ---- records (records.cpp) -----------------------------------------------
// Moves the logical end `size` bytes on: the first new byte, or -1 with
// *err. New physical space is pre-filled with 0xFF (growth steps); with
// `fill_to` it is not, and *fill_to says where it ends (0: nothing to
// fill), for the caller to write with its own bytes (isam_write_filled);
// the physical end moves only once they are written.
int64_t isam_extend(FCB *f, int64_t size, int *err, int64_t *fill_to = nullptr);
// `count` bytes at `pos` and, behind them, 0xFF bytes through `fill_to`, in
// one transfer; the physical end then moves to `fill_to`. A failed transfer
// leaves it where it was, and the caller gives the new space back.
int isam_write_filled(FCB *f, int64_t pos, const void *buf, int count, int64_t fill_to);
int isam_new_record(int file, uint32_t *pos, int64_t *fill_to = nullptr);
int isam_free_record(int file, uint32_t pos);
int isam_check_pos(FCB *f, uint32_t pos);
int isam_read_record(int file, uint32_t pos, void *buf, int len);
int isam_write_record(int file, uint32_t pos, const void *buf);
// A block for a record of `len` bytes: a free one, or new space at the end.
// With `fresh`, new space is left without its header (*fresh says so) for
// the caller to write with the record.
// With `fresh`, `fill_to` (optional) leaves the growth fill to that write
// (see isam_extend).
int isam_var_alloc(int file, int len, uint32_t *pos, bool *fresh, int64_t *fill_to = nullptr);
int isam_var_write(int file, uint32_t pos, const void *rec, int len);
int isam_var_free(int file, uint32_t pos);
int isam_var_header(FCB *f, uint32_t pos, uint16_t &mark, uint16_t &area, uint16_t &used);
int isam_read_var(int file, void *buf, int len, int *stored);
int isam_add(int file, uint8_t *rec, int len);
int isam_add_var(int file, uint8_t *rec, int len);
int isam_rewrite(int file, const uint8_t *rec, int len);
int isam_rewrite_var(int file, const uint8_t *rec, int len);
int isam_delete(int file);
int isam_delete_var(int file);
int isam_read_current(int file, void *buf, int len, int *stored);

// ---- creation (create.cpp) -----------------------------------------------
int isam_create_set(FILEDEF *def);
int isam_create_data(int file, const char *name, int reclen, int growth, unsigned mode);
int isam_create_index(int file, const char *name, int keylen, int keytype, int dups, int extra,
                      int growth, unsigned mode);
int isam_add_member(int host, int keylen, int keytype, int dups, int member);
// The header area of an index file with `extra` members: whole nodes.
int64_t isam_index_area(int ns, int extra);
// The 64-byte header a new index member gets (member 0: the host, with its
// growth, mode and `extra` further members; an empty tree in the area).
void isam_index_header(uint8_t *hdr, int ns, int keylen, int keytype, int dups, int member, int extra, int growth,
                       unsigned mode);

// Node geometry for a key of length k with key type kt (compression bits) and
// duplicates flag, nodes of `nodesize` bytes. False when fewer than 3
// interior entries fit.
struct GEOM { int kp, intlim, intents, leafslots, leaflim; };
bool isam_geometry(int nodesize, int k, int kt, bool dups, GEOM &g);
