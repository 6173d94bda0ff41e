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

void fcb_clear(FCB &f, int num) {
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

// Writes back (and with `release` frees) every node buffer of a host and
// its members.
int flush_nodes(int host, bool release) {
  int extra = extra_members(isam.fcb[host]);
  int rc = 0;
  for (NODEBUF &b : isam.node) {
    if (b.file < host || b.file > host + extra) continue;
    if (b.status == 'y') {
      if (isam.fcb[host].h8(H_UPDATE) == 0) isam_fatal(206);
      int e = isam_write_node(&b);
      if (e && !rc) rc = e;
      if (e) continue;   // keep a buffer that could not be written
    }
    if (release && b.pins == 0) {
      b.file = -1;
      b.pos = 0;
      b.stamp = 0;
      b.status = 'n';
    }
  }
  return rc;
}

int write_member_headers(FCB *host) {
  int extra = extra_members(*host);
  for (int k = 1; k <= extra; k++) {
    FCB &m = isam.fcb[host->filenum + k];
    int e = isam_io(true, host, 64 * k, m.hdr, 64);
    if (e) return e;
  }
  return 0;
}

int sync_host(FCB *host) {
  if (host->dos < 0) return 0;
  return pf_sync(host->dos) == 0 ? 0 : IE_WRITE;
}

// Writes what a host holds in memory: nodes, member headers, then the host
// header (which carries the update flag), and syncs. With `clear` the flag
// goes back to 0, and only after a sync has put everything else on disk.
int flush_host(FCB *host, bool release, bool clear) {
  // After a fatal error the files are left as they are on disk: a file
  // changed since its open keeps its update flag for recovery, even when an
  // exit path closes everything.
  if (isam.fatal) return 0;
  int rc = flush_nodes(host->filenum, release);
  if (rc) return rc;
  // A failed write of the flag may have left torn headers on disk even
  // though nothing changed: they are written again.
  if (host->h8(H_UPDATE) == 0 && !host->hdr_stale) return 0;
  if ((rc = write_member_headers(host))) return rc;
  uint8_t old = host->h8(H_UPDATE);
  // A set whose undo failed is not consistent: it stays marked for recovery.
  const bool clearing = clear && !host->failed && old != 0;
  if (clearing) {
    // Everything else is on disk before the flag goes back to 0. A commit
    // keeps the flag, so its host header goes out with the rest and one
    // sync serves.
    if ((rc = sync_host(host))) return rc;
    host->s8(H_UPDATE, 0);
  }
  if ((rc = isam_write_header(host))) {
    host->s8(H_UPDATE, old);
    return rc;
  }
  if ((rc = sync_host(host))) return rc;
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
  if (nfiles > ISAM_MAXFILES_LIMIT || sectors > 64 || nodebufs > 1024) return isam_set_error(IE_NOMEM);
  try {
    isam.fcb.assign((size_t)nfiles, FCB{});
    isam.set.assign((size_t)nfiles, SETTAB{});
    isam.node.assign((size_t)nodebufs, NODEBUF{});
    for (NODEBUF &b : isam.node) {
      b.area.assign((size_t)(128 * sectors + 68), 0);
      b.file = -1;
      b.pos = 0;
      b.stamp = 0;
      b.status = 'n';
      b.pins = 0;
      b.cur_entry = 0;
    }
  } catch (const std::bad_alloc &) {
    isam.fcb.clear();
    isam.set.clear();
    isam.node.clear();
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

int isam_io(bool write, FCB *f, int64_t pos, void *buf, int count) {
  FCB *host = isam_host(f);
  if (count == 0) count = host->h16(H_RECLEN);
  if (pos < 0 || host->dos < 0) {
    host->lastpos = -1;
    return isam_set_error(IE_SEEK);
  }
  if (count < 0) return isam_set_error(write ? IE_WRITE : IE_READ);
  long r = write ? pf_write_at(host->dos, pos, buf, (size_t)count)
                 : pf_read_at(host->dos, pos, buf, (size_t)count);
  if (r != count) {
    host->lastpos = -1;
    return isam_set_error(write ? IE_WRITE : IE_READ);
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
  int member = f == host ? 0 : f->h16(H_MEMBER);
  return isam_io(true, host, 64 * member, f->hdr, 64);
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
  if ((e = check_host_header(f))) return fail(e);
  if ((e = check_geometry(f))) return fail(e);
  // Recovery opens a set whatever its ends say: it works them out anew.
  if (!isam.accept_marked) {
    int64_t size = pf_size(f.dos);
    if (size < 0) return fail(IE_READ);
    if ((e = isam_check_ends(f.hdr, size))) return fail(e);
  }
  int extra = extra_members(f);
  for (int k = 1; k <= extra; k++)
    if (!valid_num(file + k) || isam.fcb[file + k].status != 'n') return fail(IE_BUSY);
  for (int k = 1; k <= extra; k++) {
    FCB &m = isam.fcb[file + k];
    fcb_clear(m, file + k);
    if ((e = isam_io(false, &f, 64 * k, m.hdr, 64))) return fail(e);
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
        b.file = -1;
        b.pos = 0;
        b.stamp = 0;
        b.status = 'n';
        b.pins = 0;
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
  for (NODEBUF &b : isam.node) {
    if (b.pins) continue;
    if (!v || b.stamp < v->stamp) v = &b;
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

NODEBUF *isam_get_node(int32_t pos, FCB *member, int *err) {
  *err = 0;
  if (pos == 0) isam_fatal(237);
  for (NODEBUF &b : isam.node)
    if (b.file == member->filenum && b.pos == pos) {
      b.stamp = node_stamp();
      return &b;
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
  b->file = -1;
  b->status = 'n';
  b->stamp = 0;
  isam.node_reads++;
  int e = isam_io(false, host, pos, b->area.data(), ns);
  if (e) {
    *err = e;
    return nullptr;
  }
  if (b->area[13] != member->h16(H_MEMBER) % 256) isam_fatal(231);
  bool leaf = b->area[12] != 0;
  fill_geometry(b, member, leaf);
  b->pos = pos;
  b->file = member->filenum;
  b->stamp = node_stamp();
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
  b->pos = pos;
  b->file = member->filenum;
  b->status = 'y';
  b->stamp = node_stamp();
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
  b->stamp = node_stamp();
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
