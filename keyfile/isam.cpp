// Keyed-file handler core: file numbers, control blocks, host files, the
// node cache, the update flag, commit, and sets opened from a definition.
//
// File formats. Every keyed file set is a data file "<name>.dat" and, when
// the set has indexes, an index file "<name>.idx". All numbers are
// little-endian unless said otherwise.
//
// FILEHDR, 64 bytes, at 0 in a data file and at 64*k for member k of an
// index file:
//    0 u16 format (97)            2 u16 node size          4 u16 record length
//    6 u16 growth size            8 u16 mode (1 shared, 2 permanent, 4 variable, 8 read-only)
//   10 u16 file type (0 fixed data, 1 index, 2 variable data)
//   12 4 bytes reserved          16 u8 update flag (0 closed properly, 255 changing)
//   17 u8 key type (bits 0-1 comparison, 0x04 prefix, 0x08 trailing-blank compression)
//   18 u8 duplicates             19 u8 reserved
//   20 i32 active count (live records / keys / free-space keys)
//   24 i32 delete-stack head     28 i32 logical end       32 i32 physical end
//   36 i32 serial number         40 i32 root node         44 i32 reserved
//   48 u16 reserved              50 u16 leaf byte limit   52 u16 interior byte limit
//   54 u16 leaf slots n          56 u16 interior entries m
//   58 u16 key length k          60 u16 extra members     62 u16 member number
// Members of an index file carry 0xFFFF in growth, mode and extra members and
// -1 in both ends; they share the host's node space.
//
// Node geometry, k' = k + one byte per compression bit:
//   interior byte limit = node size - 14;  m = (node size - 14) / (k' + 4) >= 3
//   duplicates:    n = (node size - 14) / k',  leaf byte limit = k' (n - 1)
//   no duplicates: n = m,                      leaf byte limit = (k' + 4) n - k'
// The leaf's last slot (at 14 + leaf byte limit) holds its high key.
//
// IDXNODE (node size bytes): 0 i32 right sibling, 4 i32 left sibling (leaves),
// 8 i16 entry count, 10 i16 bytes used, 12 u8 leaf flag, 13 u8 member number,
// 14 entries. Interior entry: [child i32][key]; leaf without duplicates:
// [record i32][key]; leaf with duplicates: [key], whose last 4 bytes are the
// record position, big-endian. Compressed entries: [pointer][p][t][c-p-t
// bytes][suffix], p the bytes shared with the previous entry, t the trailing
// blanks dropped, c the key length without the suffix.
//
// Fixed-length data files: records from the first multiple of the record
// length that is at least 128; a deleted record is 0xFF followed by the
// previous stack top (i32). Variable-length data files: a header area of one
// node (256 bytes), then blocks of a 6-byte header (u16 mark 0xFAFA record,
// 0xFDFD free, 0xFBFB free-space index node; u16 area; u16 used) and their
// area. The free-space index is a B-tree described by the data file's own
// header, keyed by (area u16 big-endian, position u32 big-endian) with
// duplicates.
//
// Durability: the update flag reaches the disk (written and synced) before
// the first other byte of a file changes; a close or a commit writes every
// changed node and the member headers, syncs, and only a close then writes
// the host header with the flag back at 0 and syncs again.
#include "keyfile/isam.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/pfile.h"
#include "platform/sys.h"

ISAMSTATE isam;

namespace {

void (*fatal_hook)(int) = nullptr;

// Next value of a 16-bit use-stamp clock. When it would pass 65535 the
// stamps in use are renumbered from 1 in their order.
template <typename GetSet>
uint16_t next_stamp(uint16_t &clock, size_t count, GetSet stamp_ref) {
  if (clock == 65535) {
    std::vector<uint16_t> used;
    for (size_t i = 0; i < count; i++)
      if (uint16_t *s = stamp_ref(i); s && *s) used.push_back(*s);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (size_t i = 0; i < count; i++)
      if (uint16_t *s = stamp_ref(i); s && *s)
        *s = (uint16_t)(std::lower_bound(used.begin(), used.end(), *s) - used.begin() + 1);
    clock = (uint16_t)used.size();
  }
  return ++clock;
}

uint16_t file_stamp() {
  return next_stamp(isam.file_clock, isam.fcb.size(), [](size_t i) -> uint16_t * {
    FCB &f = isam.fcb[i];
    return (f.status == 'y' || f.status == 'v') && f.h16(H_MEMBER) == 0 ? &f.stamp : nullptr;
  });
}

uint16_t node_stamp() {
  return next_stamp(isam.node_clock, isam.node.size(),
                    [](size_t i) -> uint16_t * { return &isam.node[i].stamp; });
}

void windows_drop(int file) {
  for (WINDOW &w : isam.win)
    if (w.file == file) w.file = -1;
}

void fcb_clear(FCB &f, int num) {
  // The read windows of the file number go with what it held.
  windows_drop(num);
  std::memset(f.hdr, 0, sizeof f.hdr);
  std::memset(f.name, 0, sizeof f.name);
  f.lastpos = 0;
  f.curnode = 0;
  f.filenum = (int16_t)num;
  f.stamp = 0;
  f.lockword = 0;
  f.curentry = 0;
  f.serialfield = 0;
  f.status = 'n';
  f.dos = -1;
  f.failed = false;
  f.hdr_stale = false;
  f.disk_ok = false;
  f.unsynced = false;
  std::memset(f.disk, 0, sizeof f.disk);
  f.ra_next = -1;
  f.ra_len = 0;
  f.fsize = -1;
}

void set_clear(SETTAB &s) {
  for (auto &i : s.idx) i = -1;
  s.currec = 0;
  s.image = nullptr;
  s.imagelen = 0;
  s.datafile = -1;
  for (auto &g : s.segs) g = SEGDEF{-1, 0, 0};
  s.emptych = ' ';
  s.nullkey = false;
  s.fieldflag = false;
  s.installed = 0;
}

bool valid_num(int file) { return file >= 0 && file < isam.nfiles; }

int extra_members(const FCB &f) {
  return f.h16(H_TYPE) == FT_INDEX && f.h16(H_MEMBER) == 0 ? f.h16(H_EXTRA) : 0;
}

// ---- the node cache: buffers found by (file, position) through a hash,
// and chosen for reuse from the front of a list kept in order of use
// (what the smallest use stamp names: empty buffers first, lowest first).

int node_index(const NODEBUF &b) { return (int)(&b - isam.node.data()); }

size_t node_bucket(int file, int32_t pos) {
  uint32_t h = (uint32_t)pos * 2654435761u ^ (uint32_t)(file + 1) * 0x9E3779B9u;
  return (h ^ h >> 15) & (isam.node_hash.size() - 1);
}

void hash_unlink(NODEBUF &b) {
  if (b.file < 0) return;
  int i = node_index(b);
  int *p = &isam.node_hash[node_bucket(b.file, b.pos)];
  while (*p != -1 && *p != i) p = &isam.node[(size_t)*p].hash_next;
  if (*p == i) *p = b.hash_next;
  b.hash_next = -1;
}

void node_bind(NODEBUF &b, int file, int32_t pos) {
  hash_unlink(b);
  b.file = (int16_t)file;
  b.pos = pos;
  size_t k = node_bucket(file, pos);
  b.hash_next = isam.node_hash[k];
  isam.node_hash[k] = node_index(b);
}

NODEBUF *node_find(int file, int32_t pos) {
  for (int i = isam.node_hash[node_bucket(file, pos)]; i != -1; i = isam.node[(size_t)i].hash_next) {
    NODEBUF &b = isam.node[(size_t)i];
    if (b.file == file && b.pos == pos) return &b;
  }
  return nullptr;
}

void lru_unlink(NODEBUF &b) {
  if (b.lru_prev >= 0) isam.node[(size_t)b.lru_prev].lru_next = b.lru_next;
  else isam.lru_first = b.lru_next;
  if (b.lru_next >= 0) isam.node[(size_t)b.lru_next].lru_prev = b.lru_prev;
  else isam.lru_last = b.lru_prev;
  b.lru_prev = b.lru_next = -1;
}

void lru_insert_before(NODEBUF &b, int next) {
  int i = node_index(b);
  b.lru_next = next;
  b.lru_prev = next >= 0 ? isam.node[(size_t)next].lru_prev : isam.lru_last;
  if (b.lru_prev >= 0) isam.node[(size_t)b.lru_prev].lru_next = i;
  else isam.lru_first = i;
  if (next >= 0) isam.node[(size_t)next].lru_prev = i;
  else isam.lru_last = i;
}

// A buffer just used: the most recent.
void node_used(NODEBUF &b) {
  b.stamp = node_stamp();
  lru_unlink(b);
  lru_insert_before(b, -1);
}

// Writes dirty buffers of one host that follow each other in its file with
// one transfer. The buffers (sorted by position) become unchanged; those of
// a failed transfer stay changed. 0 or the first error.
int write_nodes(std::vector<NODEBUF *> &dirty) {
  std::sort(dirty.begin(), dirty.end(), [](const NODEBUF *a, const NODEBUF *b) { return a->pos < b->pos; });
  int rc = 0;
  std::vector<uint8_t> run;
  for (size_t i = 0; i < dirty.size();) {
    FCB &m = isam.fcb[dirty[i]->file];
    int ns = m.h16(H_NODESIZE);
    size_t j = i + 1;
    while (j < dirty.size() && j - i < 64 && dirty[j]->pos == dirty[j - 1]->pos + ns &&
           isam_host_of(dirty[j]->file) == isam_host_of(dirty[i]->file))
      j++;
    int e = 0;
    if (j == i + 1) {
      e = isam_write_node(dirty[i]);
    } else {
      run.resize((j - i) * (size_t)ns);
      for (size_t k = i; k < j; k++) {
        NODEBUF *b = dirty[k];
        if (b->area[13] != isam.fcb[b->file].h16(H_MEMBER) % 256) isam_fatal(230);
        std::memcpy(run.data() + (k - i) * (size_t)ns, b->area.data(), (size_t)ns);
      }
      isam.node_writes += (long)(j - i);
      e = isam_io(true, &m, dirty[i]->pos, run.data(), (int)run.size());
      if (!e)
        for (size_t k = i; k < j; k++) dirty[k]->status = 'n';
    }
    if (e && !rc) rc = e;
    i = j;
  }
  return rc;
}

// Writes back (and with `release` frees) every node buffer of a host and
// its members.
int flush_nodes(int host, bool release) {
  int extra = extra_members(isam.fcb[host]);
  std::vector<NODEBUF *> dirty;
  for (NODEBUF &b : isam.node)
    if (b.file >= host && b.file <= host + extra && b.status == 'y') dirty.push_back(&b);
  if (!dirty.empty() && isam.fcb[host].h8(H_UPDATE) == 0) isam_fatal(206);
  int rc = write_nodes(dirty);
  if (release)
    for (NODEBUF &b : isam.node)
      // A buffer that could not be written is kept.
      if (b.file >= host && b.file <= host + extra && b.pins == 0 && b.status != 'y') isam_node_release(&b);
  return rc;
}

// Whether a control block's header is on disk as it stands in memory.
bool header_on_disk(const FCB &f) { return f.disk_ok && std::memcmp(f.hdr, f.disk, sizeof f.hdr) == 0; }

// Writes a header image at its place in the host's file, noting what the
// disk then holds.
int write_header_at(FCB *host, FCB &f, int member) {
  int e = isam_io(true, host, 64 * member, f.hdr, 64);
  // A header write that failed may have left anything on disk.
  f.disk_ok = !e;
  if (!e) std::memcpy(f.disk, f.hdr, sizeof f.disk);
  return e;
}

int write_member_headers(FCB *host) {
  int extra = extra_members(*host);
  for (int k = 1; k <= extra; k++) {
    FCB &m = isam.fcb[host->filenum + k];
    if (header_on_disk(m)) continue;
    if (int e = write_header_at(host, m, k)) return e;
  }
  return 0;
}

int sync_host(FCB *host) {
  if (host->dos < 0) return 0;
  if (pf_sync(host->dos) != 0) return IE_WRITE;
  host->unsynced = false;
  return 0;
}

// Writes what a host holds in memory: nodes, member headers, then the host
// header (which carries the update flag), and syncs. Headers that are on
// disk as they stand are not written again, and a file written to since its
// last sync is synced (only such a file). With `clear` the flag goes back to
// 0, and only after a sync has put everything else on disk.
int flush_host(FCB *host, bool release, bool clear) {
  // After a fatal error the files are left as they are on disk: a file
  // changed since its open keeps its update flag for recovery, even when an
  // exit path closes everything.
  if (isam.fatal) return 0;
  int rc = flush_nodes(host->filenum, release);
  if (rc) return rc;
  // A failed write of the flag may have left torn headers on disk even
  // though nothing changed: they are written again (their disk images are
  // then unknown).
  if (host->h8(H_UPDATE) == 0 && !host->hdr_stale) return 0;
  if ((rc = write_member_headers(host))) return rc;
  uint8_t old = host->h8(H_UPDATE);
  // A set whose undo failed is not consistent: it stays marked for recovery.
  const bool clearing = clear && !host->failed && old != 0;
  if (clearing) {
    // Everything else is on disk before the flag goes back to 0. A commit
    // keeps the flag, so its host header goes out with the rest and one
    // sync serves.
    if (host->unsynced && (rc = sync_host(host))) return rc;
    host->s8(H_UPDATE, 0);
  }
  if (!header_on_disk(*host) && (rc = isam_write_header(host))) {
    host->s8(H_UPDATE, old);
    return rc;
  }
  if (host->unsynced && (rc = sync_host(host))) return rc;
  host->hdr_stale = false;
  return 0;
}

}  // namespace

bool isam_geometry(int nodesize, int k, int kt, bool dups, GEOM &g) {
  g.kp = k + ((kt & 0x04) ? 1 : 0) + ((kt & 0x08) ? 1 : 0);
  g.intlim = nodesize - 14;
  g.intents = g.intlim / (g.kp + 4);
  if (dups) {
    g.leafslots = g.intlim / g.kp;
    g.leaflim = g.kp * (g.leafslots - 1);
  } else {
    g.leafslots = g.intents;
    g.leaflim = (g.kp + 4) * g.leafslots - g.kp;
  }
  return g.intents >= 3;
}

int isam_set_error(int n) {
  isam.last_error = n;
  return n;
}

int isam_set_file_error(int n, int file) {
  isam.last_set_error = n;
  isam.last_set_file = file;
  isam.last_error = n;
  return n;
}

void isam_set_fatal_hook(void (*hook)(int)) { fatal_hook = hook; }

void isam_fatal(int n) {
  isam.fatal = n;
  if (fatal_hook) fatal_hook(n);
  // The program ends with a failure, the message shown once the screen is
  // given back; the exit path writes nothing more to any set.
  char text[48];
  snprintf(text, sizeof text, "\nKestrix fatal error #%d.", n);
  px_fatal(text, PX_EXIT_FATAL);
}

int isam_init(int nodebufs, int nfiles, int sectors) {
  if (nodebufs < 3 || nfiles < 0 || sectors < 1) return isam_set_error(IE_BADINIT);
  if (isam.started) return isam_set_error(IE_STARTED);
  if (nfiles > ISAM_MAXFILES_LIMIT || sectors > 64 || nodebufs > 16384) return isam_set_error(IE_NOMEM);
  try {
    isam.fcb.assign((size_t)nfiles, FCB{});
    isam.set.assign((size_t)nfiles, SETTAB{});
    isam.node.assign((size_t)nodebufs, NODEBUF{});
    size_t buckets = 1;
    while (buckets < 2 * (size_t)nodebufs) buckets *= 2;
    isam.node_hash.assign(buckets, -1);
    for (NODEBUF &b : isam.node) {
      b.area.assign((size_t)(128 * sectors + 68), 0);
      b.file = -1;
      b.pos = 0;
      b.stamp = 0;
      b.status = 'n';
      b.pins = 0;
      b.cur_entry = 0;
      b.hash_next = -1;
      lru_insert_before(b, -1);
    }
  } catch (const std::bad_alloc &) {
    isam = ISAMSTATE{};
    return isam_set_error(IE_NOMEM);
  }
  for (int i = 0; i < nfiles; i++) {
    fcb_clear(isam.fcb[i], i);
    set_clear(isam.set[i]);
  }
  isam.nfiles = nfiles;
  isam.nodesectors = sectors;
  isam.nodesize = 128 * sectors;
  isam.file_clock = isam.node_clock = 0;
  isam.handles = 0;
  isam.last_error = isam.last_set_error = 0;
  isam.last_set_file = -1;
  isam.started = true;
  return 0;
}

int isam_start(long bytes, int nfiles, int sectors) {
  long windows = std::clamp<long>(bytes / 8 / ISAM_WINDOW, 2, 64);
  long per_node = 128L * sectors + 68 + (long)sizeof(NODEBUF);
  long nodes = std::clamp<long>((bytes - windows * ISAM_WINDOW) / per_node, 3, 16384);
  int e = isam_init((int)nodes, nfiles, sectors);
  if (e) return e;
  try {
    isam.win.assign((size_t)windows, WINDOW{});
    for (WINDOW &w : isam.win) w.b.assign(ISAM_WINDOW, 0);
  } catch (const std::bad_alloc &) {
    isam.win.clear();
  }
  return 0;
}

void isam_reset() {
  for (FCB &f : isam.fcb)
    if (f.dos >= 0) pf_close(f.dos);
  isam = ISAMSTATE{};
}

int isam_host_of(int file) {
  if (!valid_num(file)) return file;
  return file - isam.fcb[file].h16(H_MEMBER) * (isam.fcb[file].h16(H_TYPE) == FT_INDEX ? 1 : 0);
}

FCB *isam_host(FCB *f) { return &isam.fcb[isam_host_of(f->filenum)]; }

FCB *isam_fcb(int file, int *err) {
  *err = 0;
  if (!isam.started) { *err = IE_NOTSTARTED; return nullptr; }
  if (!valid_num(file)) { *err = IE_FILENUM; return nullptr; }
  FCB &f = isam.fcb[file];
  if (f.status == 'n') { *err = IE_NOTOPEN; return nullptr; }
  if (f.status != 'y' && f.status != 'v') isam_fatal(222);
  FCB *host = isam_host(&f);
  if (host->status == 'v') {
    int h = isam_dos_open(host, host->h16(H_MODE));
    if (h < 0) { *err = IE_REOPEN; return nullptr; }
    host->dos = h;
    int extra = extra_members(*host);
    for (int k = 0; k <= extra; k++) isam.fcb[host->filenum + k].status = 'y';
  }
  if (!(host->h16(H_MODE) & M_PERM)) host->stamp = file_stamp();
  return &f;
}

int isam_dos_open(FCB *f, unsigned mode) {
  f->lastpos = 0;
  bool perm = mode & M_PERM;
  if (!perm && isam.handles >= isam.handle_limit) isam_close_lru();
  unsigned fl = (mode & M_RDONLY) ? PF_READ : PF_RDWR;
  int h = pf_open(f->name, fl);
  if (h < 0 && h != PF_ERR_NOTFOUND && h != PF_ERR_NAME && !perm && isam_close_lru())
    h = pf_open(f->name, fl);
  if (h >= 0 && !perm) isam.handles++;
  return h;
}

int isam_dos_create(FCB *f) {
  f->lastpos = 0;
  bool perm = f->h16(H_MODE) & M_PERM;
  if (!perm && isam.handles >= isam.handle_limit) isam_close_lru();
  // Never truncate: a file that exists already is refused.
  int h = pf_open(f->name, PF_RDWR | PF_CREATE | PF_EXCL);
  if (h >= 0 && !perm) isam.handles++;
  return h;
}

void isam_dos_close(FCB *f) {
  if (f->dos < 0) return;
  pf_close(f->dos);
  f->dos = -1;
  if (!(f->h16(H_MODE) & M_PERM) && isam.handles > 0) isam.handles--;
}

int isam_close_lru() {
  int best = -1;
  for (int i = 0; i < isam.nfiles; i++) {
    FCB &f = isam.fcb[i];
    if (f.status != 'y' || f.h16(H_MEMBER) != 0 || (f.h16(H_MODE) & M_PERM) || f.lockword || !f.stamp)
      continue;
    if (f.dos < 0) continue;
    bool pinned = false;
    int extra = extra_members(f);
    for (const NODEBUF &b : isam.node)
      if (b.pins && b.file >= i && b.file <= i + extra) pinned = true;
    if (pinned) continue;
    if (best < 0 || f.stamp <= isam.fcb[best].stamp) best = i;
  }
  if (best < 0) return 0;
  FCB *host = &isam.fcb[best];
  if (flush_host(host, true, true)) return 0;
  isam_dos_close(host);
  host->stamp = 0;
  int extra = extra_members(*host);
  for (int k = 0; k <= extra; k++) isam.fcb[best + k].status = 'v';
  return 1;
}

namespace {

// ---- read windows of the data files.

bool windowed(const FCB *host) { return !isam.win.empty() && host->h16(H_TYPE) != FT_INDEX; }

// A window at `pos`, read from the file: 2 KB (variable-length: a record
// header with its record, mostly) or 256 bytes, twice as much as the last
// window of the file when the read goes on just behind it (a walk through
// the file), up to 64 KB. Null when nothing could be read there.
WINDOW *window_fill(FCB *host, int64_t pos, int count) {
  int want = host->h16(H_TYPE) == FT_VAR ? 2048 : 256;
  if (host->ra_next >= 0 && pos >= host->ra_next && pos - host->ra_next < host->ra_len)
    want = std::max(want, std::min(2 * host->ra_len, (int)ISAM_WINDOW));
  want = std::min(std::max(want, count), (int)ISAM_WINDOW);
  // Up to the file's end: less than that is a transfer that failed.
  if (host->fsize >= 0) want = (int)std::min<int64_t>(want, host->fsize - pos);
  if (want <= 0) return nullptr;
  WINDOW *v = &isam.win[0];
  for (WINDOW &w : isam.win)
    if (w.used < v->used) v = &w;
  v->file = -1;
  isam.window_reads++;
  long r = pf_read_at(host->dos, pos, v->b.data(), (size_t)want);
  if (r <= 0 || (host->fsize >= 0 && r != want)) return nullptr;
  v->file = host->filenum;
  v->at = pos;
  v->len = (int)r;
  host->ra_next = pos + r;
  host->ra_len = want;
  return v;
}

// Reads through the windows; a window filled short ends the read (the
// file's end, or a failed transfer).
int window_read(FCB *host, int64_t pos, uint8_t *out, int count) {
  while (count > 0) {
    WINDOW *w = nullptr;
    for (WINDOW &x : isam.win)
      if (x.file == host->filenum && pos >= x.at && pos < x.at + x.len) {
        w = &x;
        break;
      }
    if (!w && !(w = window_fill(host, pos, count))) return IE_READ;
    int n = (int)std::min<int64_t>(count, w->at + w->len - pos);
    std::memcpy(out, w->b.data() + (pos - w->at), (size_t)n);
    w->used = ++isam.win_clock;
    out += n;
    pos += n;
    count -= n;
  }
  return 0;
}

// A write has gone to the file: the windows it touches take its bytes, or
// are given up when it failed (the file's bytes are then not known).
void windows_written(const FCB *host, int64_t pos, const uint8_t *in, int count, bool ok) {
  for (WINDOW &w : isam.win) {
    if (w.file != host->filenum || pos >= w.at + w.len || pos + count <= w.at) continue;
    if (!ok) {
      w.file = -1;
      continue;
    }
    int64_t a = std::max(pos, w.at), b = std::min(pos + count, w.at + w.len);
    std::memcpy(w.b.data() + (a - w.at), in + (a - pos), (size_t)(b - a));
  }
}

}  // namespace

int isam_io(bool write, FCB *f, int64_t pos, void *buf, int count) {
  FCB *host = isam_host(f);
  if (count == 0) count = host->h16(H_RECLEN);
  if (pos < 0 || host->dos < 0) {
    host->lastpos = -1;
    return isam_set_error(IE_SEEK);
  }
  if (count < 0) return isam_set_error(write ? IE_WRITE : IE_READ);
  uint8_t *b = static_cast<uint8_t *>(buf);
  bool ok;
  if (write) {
    host->unsynced = true;
    ok = pf_write_at(host->dos, pos, buf, (size_t)count) == count;
    if (windowed(host)) windows_written(host, pos, b, count, ok);
    // After a failed write the file's size is not known.
    host->fsize = ok && host->fsize >= 0 ? std::max<int64_t>(host->fsize, pos + count) : -1;
  } else if (windowed(host)) {
    ok = window_read(host, pos, b, count) == 0;
  } else {
    ok = pf_read_at(host->dos, pos, buf, (size_t)count) == count;
  }
  if (!ok) {
    host->lastpos = -1;
    return isam_set_error(write ? IE_WRITE : IE_READ);
  }
  host->lastpos = (int32_t)(pos + count);
  return 0;
}

int isam_read_direct(FCB *f, int64_t pos, void *buf, int count) {
  FCB *host = isam_host(f);
  if (pos < 0 || host->dos < 0 || count < 0) {
    host->lastpos = -1;
    return isam_set_error(IE_SEEK);
  }
  if (pf_read_at(host->dos, pos, buf, (size_t)count) != count) {
    host->lastpos = -1;
    return isam_set_error(IE_READ);
  }
  host->lastpos = (int32_t)(pos + count);
  return 0;
}

int isam_read_headers(FCB *f) {
  int e = isam_io(false, f, 0, f->hdr, 64);
  if (e) return e;
  int extra = extra_members(*f);
  for (int k = 1; k <= extra; k++)
    if ((e = isam_io(false, f, 64 * k, isam.fcb[f->filenum + k].hdr, 64))) return e;
  return 0;
}

int isam_write_header(FCB *f) {
  FCB *host = isam_host(f);
  return write_header_at(host, *f, f == host ? 0 : f->h16(H_MEMBER));
}

int isam_write_headers(FCB *f) {
  FCB *host = isam_host(f);
  int e = write_member_headers(host);
  return e ? e : isam_write_header(host);
}

namespace {

// The checks of a host header at open, in their order.
int check_host_header(const FCB &f) {
  if (f.h16(H_TYPE) > 2) return IE_FILETYPE;
  if (f.h16(H_NODESIZE) > isam.nodesize) return IE_NODESIZE;
  if (f.h16(H_FORMAT) != 97) return IE_FORMAT;
  if (f.h16(H_KEYLEN) > ISAM_MAXKEY) return IE_KEYLEN;
  if (f.h8(H_UPDATE) == 0x63) return IE_FLAG63;
  if (f.h16(H_EXTRA) > 31 || f.h16(H_MEMBER) != 0) return IE_MEMBERS;
  if (f.h8(H_UPDATE) != 0 && !isam.accept_marked) return IE_NOTCLOSED;
  return 0;
}

// A tree header whose geometry is not the one its node size and key give
// would let nodes be read outside their buffers: refused as a bad node size.
int check_geometry(const FCB &f) {
  int type = f.h16(H_TYPE);
  if (type == FT_FIXED) return f.h16(H_RECLEN) < 5 ? IE_RECLEN : 0;
  int ns = f.h16(H_NODESIZE);
  int k = f.h16(H_KEYLEN);
  if (ns < 128 || k < 1) return IE_NODESIZE;
  if (type == FT_VAR && (k != 6 || !f.h8(H_DUPS))) return IE_KEYLEN;
  GEOM g;
  if (!isam_geometry(ns, k, f.h8(H_KEYTYPE), f.h8(H_DUPS) != 0, g)) return IE_FEWENTRIES;
  if (f.h16(H_INTLIM) != g.intlim || f.h16(H_INTENTS) != g.intents ||
      f.h16(H_LEAFSLOTS) != g.leafslots || f.h16(H_LEAFLIM) != g.leaflim)
    return IE_NODESIZE;
  if (type == FT_INDEX && f.h16(H_MEMBER) == 0) {
    int64_t area = (int64_t)ns * ((64 * (f.h16(H_EXTRA) + 1) + ns - 1) / ns);
    if ((int32_t)f.h32(H_LOGEND) < area - 1) return IE_NODESIZE;
  }
  return 0;
}

}  // namespace

int isam_check_ends(const uint8_t *hdr, int64_t size) {
  int type = get16(hdr + H_TYPE);
  int64_t le = (int32_t)get32(hdr + H_LOGEND);
  int64_t first = 0;   // the first byte behind the header area
  if (type == FT_FIXED) {
    int rl = get16(hdr + H_RECLEN);
    if (rl <= 0) return IE_DAMAGED;
    first = ((128 + rl - 1) / rl) * rl;
    if ((le + 1 - first) % rl != 0) return IE_DAMAGED;
  } else if (type == FT_VAR) {
    first = get16(hdr + H_NODESIZE);
  }
  if (le < first - 1 || le >= size + ISAM_END_SLACK) return IE_DAMAGED;
  return 0;
}

namespace {

// The checks of member k's header against its host's.
int check_member(const FCB &f, const FCB &m, int k) {
  if (m.h16(H_MEMBER) != k || m.h16(H_TYPE) != FT_INDEX || m.h16(H_FORMAT) != 97) return IE_MEMBERS;
  if (m.h16(H_KEYLEN) > ISAM_MAXKEY) return IE_KEYLEN;
  if (m.h16(H_NODESIZE) != f.h16(H_NODESIZE)) return IE_NODESIZE;
  return check_geometry(m);
}

}  // namespace

int isam_open_file(int file, const char *name, unsigned mode) {
  if (!isam.started) return isam_set_error(IE_NOTSTARTED);
  if (!valid_num(file)) return isam_set_error(IE_FILENUM);
  if (isam.fcb[file].status != 'n') return isam_set_error(IE_BUSY);
  if ((mode & M_SHARED) && (mode & M_RDONLY)) mode &= ~M_SHARED;
  if (!name || std::strlen(name) >= sizeof(FCB{}.name)) return isam_set_error(IE_OPEN);
  FCB &f = isam.fcb[file];
  fcb_clear(f, file);
  std::strcpy(f.name, name);
  f.s16(H_MODE, (uint16_t)mode);
  int h = isam_dos_open(&f, mode);
  if (h < 0) return isam_set_error(IE_OPEN);
  f.dos = h;
  auto fail = [&](int e) {
    isam_dos_close(&f);
    fcb_clear(f, file);
    return isam_set_file_error(e, file);
  };
  int e = isam_io(false, &f, 0, f.hdr, 64);
  if (e) return fail(e);
  std::memcpy(f.disk, f.hdr, sizeof f.disk);
  f.disk_ok = true;
  if ((e = check_host_header(f))) return fail(e);
  if ((e = check_geometry(f))) return fail(e);
  f.fsize = pf_size(f.dos);
  // Recovery opens a set whatever its ends say: it works them out anew.
  if (!isam.accept_marked) {
    if (f.fsize < 0) return fail(IE_READ);
    if ((e = isam_check_ends(f.hdr, f.fsize))) return fail(e);
  }
  int extra = extra_members(f);
  for (int k = 1; k <= extra; k++)
    if (!valid_num(file + k) || isam.fcb[file + k].status != 'n') return fail(IE_BUSY);
  for (int k = 1; k <= extra; k++) {
    FCB &m = isam.fcb[file + k];
    fcb_clear(m, file + k);
    if ((e = isam_io(false, &f, 64 * k, m.hdr, 64))) return fail(e);
    std::memcpy(m.disk, m.hdr, sizeof m.disk);
    m.disk_ok = true;
    if ((e = check_member(f, m, k))) return fail(e);
  }
  if (f.h16(H_TYPE) == FT_VAR) mode |= M_VAR;
  uint16_t stored = f.h16(H_MODE);
  std::memcpy(isam.fcb[file].name, name, std::strlen(name) + 1);
  if (stored != mode) {
    f.s16(H_MODE, (uint16_t)mode);
    if (!(mode & M_RDONLY) && (e = isam_write_headers(&f))) return fail(e);
  }
  f.filenum = (int16_t)file;
  f.status = 'y';
  f.stamp = (mode & M_PERM) ? 0 : file_stamp();
  for (int k = 1; k <= extra; k++) {
    FCB &m = isam.fcb[file + k];
    std::strcpy(m.name, name);
    m.filenum = (int16_t)(file + k);
    m.dos = -1;
    m.curnode = 0;
    m.curentry = 0;
    m.status = 'y';
  }
  return 0;
}

int isam_check_file(const char *name, int *members) {
  *members = 0;
  int h = pf_open(name, PF_READ);
  if (h < 0) return IE_OPEN;
  FCB f, m;
  fcb_clear(f, 0);
  fcb_clear(m, 1);
  bool accept = isam.accept_marked;
  isam.accept_marked = true;
  int e = pf_read_at(h, 0, f.hdr, 64) == 64 ? 0 : IE_READ;
  if (!e) e = check_host_header(f);
  if (!e) e = check_geometry(f);
  int extra = e ? 0 : extra_members(f);
  for (int k = 1; k <= extra && !e; k++) {
    e = pf_read_at(h, 64 * k, m.hdr, 64) == 64 ? 0 : IE_READ;
    if (!e) e = check_member(f, m, k);
  }
  isam.accept_marked = accept;
  pf_close(h);
  if (!e) *members = f.h16(H_TYPE) == FT_INDEX ? extra + 1 : 0;
  return e;
}

void isam_fcb_clear(FCB &f, int num) { fcb_clear(f, num); }

int isam_flush_host(int host) { return flush_host(&isam.fcb[host], false, false); }

int isam_close_file(int file, unsigned mode) {
  if (!valid_num(file)) return isam_set_error(IE_FILENUM);
  FCB &f = isam.fcb[file];
  if (f.status == 'n') return isam_set_error(IE_NOTOPEN);
  if (f.h16(H_TYPE) == FT_INDEX && f.h16(H_MEMBER) != 0) return isam_set_error(IE_MEMBERS);
  int extra = extra_members(f);
  int rc = 0;
  if (f.status != 'v') {
    rc = flush_host(&f, true, true);
    // Whatever could not be written is given up with the file, whose update
    // flag then stays set on disk.
    for (NODEBUF &b : isam.node)
      if (b.file >= file && b.file <= file + extra) {
        b.pins = 0;
        isam_node_release(&b);
      }
    if (f.dos >= 0) {
      int h = f.dos;
      f.dos = -1;
      bool perm = f.h16(H_MODE) & M_PERM;
      if (pf_close(h) != 0 && !rc) rc = IE_CLOSE;
      if (!perm && isam.handles > 0) isam.handles--;
    }
  }
  for (int k = 0; k <= extra && valid_num(file + k); k++) {
    fcb_clear(isam.fcb[file + k], file + k);
    set_clear(isam.set[file + k]);
  }
  return rc ? isam_set_error(rc) : 0;
}

int isam_check_writable(FCB *f) {
  FCB *host = isam_host(f);
  if (host->h16(H_MODE) & M_RDONLY) return IE_RDONLY;
  if (host->failed || isam.fatal) return IE_UNDOFAIL;
  return 0;
}

int isam_mark_updating(FCB *f) {
  FCB *host = isam_host(f);
  if (host->h8(H_UPDATE) != 0) return 0;
  host->s8(H_UPDATE, 255);
  int e = isam_write_headers(host);
  if (!e) e = sync_host(host);
  if (e) {
    // Try again at the next change. The headers on disk may be torn or
    // carry the flag already: the next flush writes them again.
    host->s8(H_UPDATE, 0);
    host->hdr_stale = true;
    int extra = extra_members(*host);
    for (int k = 0; k <= extra; k++) isam.fcb[host->filenum + k].disk_ok = false;
  } else {
    host->hdr_stale = false;
  }
  return e;
}

bool isam_dos_commits_handles(int major, int minor) { return major > 3 || (major == 3 && minor >= 30); }

int isam_commit(int datafile) {
  int err = 0;
  FCB *d = isam_fcb(datafile, &err);
  if (!d) return isam_set_error(err);
  std::vector<int> hosts{datafile};
  for (int i : isam.set[datafile].idx) {
    if (i < 0) break;
    int h = isam_host_of(i);
    if (std::find(hosts.begin(), hosts.end(), h) == hosts.end()) hosts.push_back(h);
  }
  int rc = 0;
  for (int h : hosts) {
    if (isam.fcb[h].status == 'v') continue;   // parked files are clean on disk
    FCB *f = isam_fcb(h, &err);
    if (!f) { if (!rc) rc = err; continue; }
    int e = flush_host(f, false, false);
    if (e && !rc) rc = e;
  }
  int major = 0, minor = 0;
  pf_dos_version(major, minor);
  if (!isam_dos_commits_handles(major, minor)) {
    // Before DOS 3.30: a disk reset, every open file's buffers.
    for (FCB &f : isam.fcb)
      if (f.dos >= 0) pf_sync(f.dos);
  }
  return rc ? isam_set_error(rc) : 0;
}

namespace {

NODEBUF *take_buffer(int *err) {
  NODEBUF *v = nullptr;
  for (int i = isam.lru_first; i != -1; i = isam.node[(size_t)i].lru_next)
    if (!isam.node[(size_t)i].pins) {
      v = &isam.node[(size_t)i];
      break;
    }
  if (!v) isam_fatal(237);
  if (v->file >= 0 && v->status == 'y') {
    int e = isam_write_node(v);
    if (e) {
      *err = e;
      return nullptr;
    }
  }
  return v;
}

void fill_geometry(NODEBUF *b, const FCB *member, bool leaf) {
  b->keylen = (int16_t)member->h16(H_KEYLEN);
  b->comp = (uint8_t)(member->h8(H_KEYTYPE) & 0x0C);
  bool dups = member->h8(H_DUPS);
  b->slots = (int16_t)(leaf ? member->h16(H_LEAFSLOTS) : member->h16(H_INTENTS));
  b->bytelim = (int16_t)(leaf ? member->h16(H_LEAFLIM) : member->h16(H_INTLIM));
  b->fmt = leaf ? (dups ? 0 : 2) : (dups ? 3 : 2);
  b->cur_entry = 0;
}

}  // namespace

void isam_node_release(NODEBUF *b) {
  hash_unlink(*b);
  b->file = -1;
  b->pos = 0;
  b->stamp = 0;
  b->status = 'n';
  // Empty buffers come first, lowest first.
  lru_unlink(*b);
  int i = node_index(*b), next = isam.lru_first;
  while (next != -1 && isam.node[(size_t)next].file < 0 && isam.node[(size_t)next].stamp == 0 && next < i)
    next = isam.node[(size_t)next].lru_next;
  lru_insert_before(*b, next);
}

NODEBUF *isam_cached_node(int32_t pos, int file) {
  NODEBUF *b = pos ? node_find(file, pos) : nullptr;
  if (b) node_used(*b);
  return b;
}

NODEBUF *isam_get_node(int32_t pos, FCB *member, int *err) {
  *err = 0;
  if (pos == 0) isam_fatal(237);
  if (NODEBUF *b = node_find(member->filenum, pos)) {
    node_used(*b);
    return b;
  }
  FCB *host = isam_host(member);
  int ns = member->h16(H_NODESIZE);
  // A node must lie inside the file's space behind the header area.
  int64_t first = member->h16(H_TYPE) == FT_VAR ? ns + 6 : ns;
  if (pos < first || (int64_t)pos + ns - 1 > (int64_t)(int32_t)host->h32(H_LOGEND)) {
    *err = isam_set_error(IE_BEYOND);
    return nullptr;
  }
  NODEBUF *b = take_buffer(err);
  if (!b) return nullptr;
  isam_node_release(b);
  isam.node_reads++;
  int e = isam_read_direct(host, pos, b->area.data(), ns);
  if (e) {
    *err = e;
    return nullptr;
  }
  if (b->area[13] != member->h16(H_MEMBER) % 256) isam_fatal(231);
  bool leaf = b->area[12] != 0;
  fill_geometry(b, member, leaf);
  node_bind(*b, member->filenum, pos);
  node_used(*b);
  return b;
}

NODEBUF *isam_new_node(int32_t pos, FCB *member, bool leaf) {
  int err = 0;
  NODEBUF *b = take_buffer(&err);
  if (!b) return nullptr;
  std::fill(b->area.begin(), b->area.end(), 0);
  b->area[12] = leaf ? 1 : 0;
  b->area[13] = (uint8_t)member->h16(H_MEMBER);
  fill_geometry(b, member, leaf);
  node_bind(*b, member->filenum, pos);
  b->status = 'y';
  node_used(*b);
  return b;
}

int isam_write_node(NODEBUF *b) {
  FCB &m = isam.fcb[b->file];
  if (b->area[13] != m.h16(H_MEMBER) % 256) isam_fatal(230);
  isam.node_writes++;
  int e = isam_io(true, &m, b->pos, b->area.data(), m.h16(H_NODESIZE));
  if (e) return e;
  b->status = 'n';
  return 0;
}

void isam_node_touch(NODEBUF *b, int count) {
  if (count < 0) isam_fatal(216);
  put16(b->area.data() + 8, (uint16_t)count);
  b->status = 'y';
  node_used(*b);
}

int isam_install_index(int datafile, int ifile, const INDEXDEF *d) {
  if (!d || d->nsegs < 1 || d->nsegs > 3 || !d->segs) return IE_NSEGS;
  if (d->keylen > ISAM_MAXKEY || d->keylen < 1) return IE_KEYLEN;
  int sum = 0;
  SETTAB &s = isam.set[ifile];
  for (auto &g : s.segs) g = SEGDEF{-1, 0, 0};
  for (int i = 0; i < d->nsegs; i++) {
    const KEYSEG &g = d->segs[i];
    if (g.offset < 0 || g.length < 1) return IE_SEGLEN;
    sum += g.length;
    s.segs[i] = SEGDEF{g.offset, g.length, g.mode};
  }
  if (sum != d->keylen - (d->dups ? 4 : 0)) return IE_SEGLEN;
  s.datafile = (int16_t)datafile;
  s.emptych = (uint8_t)(d->emptych & 0xFF);
  s.nullkey = d->nullkey == 1;
  s.fieldflag = false;
  for (int i = 0; i < d->nsegs; i++) {
    int base = d->segs[i].mode & 0x0F;
    if (base == 3) isam.fcb[datafile].serialfield = (int16_t)(1 + d->segs[i].offset);
    if (base == 4 || base == 5) s.fieldflag = true;
  }
  s.installed = 3;
  return 0;
}

namespace {

// A free run of file numbers: from `req`, or the first from 0 when -1.
int free_run(int req, int count) {
  auto free_at = [&](int d) {
    if (d < 0 || d + count > isam.nfiles) return false;
    for (int i = d; i < d + count; i++)
      if (isam.fcb[i].status != 'n') return false;
    return true;
  };
  if (req >= 0) return free_at(req) ? req : -1;
  for (int d = 0; d + count <= isam.nfiles; d++)
    if (free_at(d)) return d;
  return -1;
}

}  // namespace

bool isam_set_name(const char *name, const char *ext, char *out) {
  if (!name) return false;
  size_t n = std::strlen(name);
  // The name field holds the extension and the terminator too: a longer
  // name is refused, never cut (a cut name names another set).
  if (n == 0 || n + std::strlen(ext) + 1 > ISAM_NAMESIZE) return false;
  std::memcpy(out, name, n);
  std::strcpy(out + n, ext);
  return true;
}

int isam_open_set(FILEDEF *def) {
  if (!isam.started) return isam_set_error(IE_NOTSTARTED);
  if (!def || !def->name) return isam_set_error(IE_NOBUF);
  if (def->nidx < 0 || def->nidx > ISAM_MAXIDX) return isam_set_error(IE_NIDX);
  if (def->nidx > 0 && !def->idx) return isam_set_error(IE_NOBUF);
  int d = free_run(def->reqfile, 1 + def->nidx);
  if (d < 0) return isam_set_error(IE_BUSY);
  char dname[ISAM_NAMESIZE], iname[ISAM_NAMESIZE];
  if (!isam_set_name(def->name, ".dat", dname) || !isam_set_name(def->name, ".idx", iname))
    return isam_set_error(IE_OPEN);
  int e = isam_open_file(d, dname, (uint16_t)def->dmode);
  if (e) return e;
  auto fail = [&](int err) {
    if (def->nidx > 0 && isam.fcb[d + 1].status != 'n') isam_close_file(d + 1, 0);
    isam_close_file(d, 0);
    def->filenum = -1;
    return isam_set_file_error(err, d);
  };
  if (isam.fcb[d].h16(H_TYPE) == FT_INDEX) return fail(IE_FILEKIND);
  if (def->nidx > 0) {
    e = isam_open_file(d + 1, iname, (uint16_t)def->imode);
    if (e) {
      isam_close_file(d, 0);
      return e;
    }
    FCB &ih = isam.fcb[d + 1];
    if (ih.h16(H_TYPE) != FT_INDEX || ih.h16(H_EXTRA) + 1 != def->nidx) return fail(IE_NMEMBERS);
  }
  SETTAB &ds = isam.set[d];
  for (auto &i : ds.idx) i = -1;
  ds.installed = 3;
  if (def->nidx > 0) isam.set[d + 1].installed = 3;
  isam.fcb[d].serialfield = 0;
  for (int i = 0; i < def->nidx; i++) {
    if ((e = isam_install_index(d, d + 1 + i, &def->idx[i]))) return fail(e);
    ds.idx[i] = (int16_t)(d + 1 + i);
  }
  ds.currec = 0;
  def->filenum = (int16_t)d;
  return 0;
}

int isam_close_set(FILEDEF *def) {
  if (!def || def->filenum < 0) return 0;
  int d = def->filenum;
  def->filenum = -1;
  int rc = 0;
  if (def->nidx > 0 && valid_num(d + 1) && isam.fcb[d + 1].status != 'n') rc = isam_close_file(d + 1, 0);
  if (valid_num(d) && isam.fcb[d].status != 'n') {
    int e = isam_close_file(d, 0);
    if (e && !rc) rc = e;
  }
  def->filenum = -1;
  return rc;
}
