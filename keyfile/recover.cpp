// Recovery of a set left marked open: check, rebuild from the data file,
// check again, and only then clear the marks.
#include "keyfile/recover.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "keyfile/isam.h"
#include "keyfile/kfcheck.h"
#include "keyfile/kfimage.h"
#include "platform/pfile.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string num(int64_t v) { return std::to_string(v); }

// A live record found in the data file.
struct Found {
  uint32_t pos;
  uint32_t len;
};

// The set opened by the recovery, closed (marks kept) on every early way out.
struct Opened {
  FILEDEF *def = nullptr;
  bool open = false;
  void keep_marks() {
    if (!open) return;
    int d = def->filenum;
    isam.fcb[d].failed = true;
    if (def->nidx > 0) isam.fcb[d + 1].failed = true;
  }
  ~Opened() {
    if (!open) return;
    keep_marks();
    isam_close_set(def);
  }
};

int set_aside(const char *dupname, uint32_t pos, const uint8_t *rec, uint32_t len) {
  int h = pf_open(dupname, PF_WRITE | PF_CREATE | PF_APPEND);
  if (h < 0) return IE_CRDAT;
  uint8_t head[6];
  put32(head, pos);
  put16(head + 4, (uint16_t)len);
  bool ok = pf_write(h, head, 6) == 6 && pf_write(h, rec, len) == (long)len && pf_sync(h) == 0;
  if (pf_close(h) != 0) ok = false;
  return ok ? 0 : IE_WRITE;
}

// Whether bytes [from, to] of the file are all 0xFF: space the file grew
// by and never handed out.
bool growth_space(KfImage &dat, int64_t from, int64_t to) {
  Bytes b(4096);
  for (int64_t p = from; p <= to; p += (int64_t)b.size()) {
    int64_t n = std::min<int64_t>((int64_t)b.size(), to - p + 1);
    if (!dat.read(p, b.data(), n)) return false;
    if (!std::all_of(b.begin(), b.begin() + n, [](uint8_t c) { return c == 0xFF; })) return false;
  }
  return true;
}

// Fixed-length data file: the slots from the first record position. A slot
// whose first byte is not 0xFF is a live record; one that starts with 0xFF
// is deleted, unless it lies behind the last slot in use and is all 0xFF
// (space the file grew by and never handed out).
int rebuild_fixed(int d, KfImage &dat, std::vector<Found> &live, KFRECOVER &out) {
  FCB &f = isam.fcb[d];
  int rl = f.h16(H_RECLEN);
  int64_t first = ((128 + rl - 1) / rl) * rl;
  // A recorded end behind the file's own end is damage, not space: the
  // records are then those up to the last slot in use.
  int64_t oldend = (int32_t)f.h32(H_LOGEND);
  if (oldend > dat.size() - 1) oldend = first - 1;
  oldend = first - 1 + std::max<int64_t>(0, (oldend - first + 1) / rl) * rl;
  int64_t end = oldend;
  std::vector<uint32_t> deleted;
  Bytes rec((size_t)rl);
  for (int64_t p = first; p + rl <= dat.size(); p += rl) {
    dat.read(p, rec.data(), rl);
    bool all_ff = std::all_of(rec.begin(), rec.end(), [](uint8_t c) { return c == 0xFF; });
    if (!all_ff) end = std::max(end, p + rl - 1);
  }
  for (int64_t p = first; p + rl - 1 <= end && p + rl <= dat.size(); p += rl) {
    if (dat.u8(p) != 0xFF) live.push_back(Found{(uint32_t)p, (uint32_t)rl});
    else deleted.push_back((uint32_t)p);
  }
  if (end > oldend)
    out.found.push_back("data file: records behind its recorded end (" + num(oldend) + "), up to " + num(end));
  // The delete stack again, lowest position at the bottom.
  uint32_t top = 0;
  for (uint32_t p : deleted) {
    uint8_t b[5];
    b[0] = 0xFF;
    put32(b + 1, top);
    if (int e = isam_io(true, &f, p, b, 5)) return e;
    top = p;
  }
  f.s32(H_DELSTACK, top);
  f.s32(H_ACTIVE, (uint32_t)live.size());
  f.s32(H_LOGEND, (uint32_t)end);
  f.s32(H_PHYSEND, (uint32_t)std::max<int64_t>(end, dat.size() - 1));
  out.done.push_back("data file: " + num((int64_t)live.size()) + " records, " + num((int64_t)deleted.size()) +
                     " deleted slots on the delete stack, end at " + num(end));
  return 0;
}

// Variable-length data file: the blocks from the header area on. A block
// marked as a record with a used length is a live record; free blocks, the
// nodes of the old free-space index and records never written become free
// blocks (neighbours merged) and enter a new free-space index. Bytes that
// no block header describes before the recorded end become free blocks.
int rebuild_var(int d, KfImage &dat, std::vector<Found> &live, KFRECOVER &out) {
  FCB &f = isam.fcb[d];
  int ns = f.h16(H_NODESIZE);
  // A recorded end behind the file's own end is damage: the blocks then end
  // where the file's growth space (0xFF bytes) begins.
  int64_t oldend = (int32_t)f.h32(H_LOGEND);
  bool trusted = oldend <= dat.size() - 1;
  if (!trusted) oldend = dat.size() - 1;
  struct Blk { int64_t pos; uint32_t area; bool rec; uint16_t used; };
  std::vector<Blk> blocks;
  auto header_at = [&](int64_t at) {
    if (at + 6 > dat.size()) return false;
    uint16_t mark = dat.u16(at), area = dat.u16(at + 2);
    return (mark == VB_REC || mark == VB_FREE || mark == VB_NODE) && at + 6 + area <= dat.size();
  };
  int64_t p = ns;
  for (;;) {
    while (header_at(p)) {
      uint16_t mark = dat.u16(p), area = dat.u16(p + 2), used = dat.u16(p + 4);
      bool rec = mark == VB_REC && used > 0 && used <= area;
      blocks.push_back(Blk{p + 6, area, rec, used});
      p += 6 + area;
    }
    if (p > oldend) break;
    if (!trusted && growth_space(dat, p, oldend)) break;
    // Bytes that no block header describes, before the recorded end: the
    // next block header behind them is looked for, and the gap becomes
    // free blocks.
    int64_t q = p + 6;
    while (q <= oldend && !header_at(q)) q++;
    if (q > oldend) q = oldend + 1;
    out.found.push_back("data file: no block at " + num(p) + "; bytes up to " + num(q - 1) + " become free space");
    while (q - p >= 6) {
      int64_t area = std::min<int64_t>(q - p - 6, 0xFFF0);
      if (q - p - 6 - area > 0 && q - p - 6 - area < 6) area -= 6;
      blocks.push_back(Blk{p + 6, (uint32_t)area, false, 0});
      p += 6 + area;
    }
    if (p != q) break;   // fewer than 6 bytes: left as they are
  }
  int64_t end = p - 1;
  if (end > oldend) {
    out.found.push_back("data file: blocks behind its recorded end (" + num(oldend) + "), up to " + num(end));
  }
  // Free blocks, merged forward within the 16-bit limit.
  std::vector<Blk> frees;
  for (const Blk &b : blocks) {
    if (b.rec) {
      live.push_back(Found{(uint32_t)b.pos, b.used});
      continue;
    }
    if (!frees.empty() && frees.back().pos + frees.back().area + 6 == b.pos &&
        frees.back().area + b.area + 6 <= 0xFFFF) {
      frees.back().area += b.area + 6;
      continue;
    }
    frees.push_back(b);
  }
  f.s32(H_ROOT, 0);
  f.s32(H_ACTIVE, 0);
  f.s32(H_LOGEND, (uint32_t)end);
  f.s32(H_PHYSEND, (uint32_t)std::max<int64_t>(end, dat.size() - 1));
  for (const Blk &b : frees) {
    uint8_t h[6];
    put16(h, VB_FREE);
    put16(h + 2, (uint16_t)b.area);
    put16(h + 4, 0);
    if (int e = isam_io(true, &f, b.pos - 6, h, 6)) return e;
    uint8_t key[ISAM_MAXKEY] = {};
    key[0] = (uint8_t)(b.area >> 8);
    key[1] = (uint8_t)b.area;
    put32be(key + 2, (uint32_t)b.pos);
    if (int e = isam_insert_key(d, key, (uint32_t)b.pos)) return e;
  }
  out.done.push_back("data file: " + num((int64_t)live.size()) + " records, " + num((int64_t)frees.size()) +
                     " free blocks in a new free-space index, end at " + num(end));
  return 0;
}

// Empties every index of the set (the old nodes' space is reused).
void empty_indexes(FILEDEF *def, int64_t idxsize) {
  if (def->nidx <= 0) return;
  int host = def->filenum + 1;
  FCB &h = isam.fcb[host];
  int ns = h.h16(H_NODESIZE);
  int extra = h.h16(H_EXTRA);
  int64_t area = isam_index_area(ns, extra);
  int64_t phys = std::max<int64_t>(idxsize - 1, area - 1);
  for (int k = 0; k <= extra; k++) {
    FCB &m = isam.fcb[host + k];
    m.s32(H_ROOT, 0);
    m.s32(H_ACTIVE, 0);
  }
  h.s32(H_LOGEND, (uint32_t)(area - 1));
  h.s32(H_PHYSEND, (uint32_t)phys);
}

// Enters the keys of every live record; a record whose key is taken is
// set aside and freed. 0 or the error.
int fill_indexes(FILEDEF *def, KfImage &dat, const std::vector<Found> &live, const char *dupname,
                 const std::vector<long> &keys_before, KFRECOVER &out) {
  int d = def->filenum;
  bool var = isam.fcb[d].h16(H_TYPE) == FT_VAR;
  long kept = 0;
  Bytes buf;
  for (const Found &r : live) {
    buf.resize(r.len);
    if (!dat.read(r.pos, buf.data(), r.len)) return IE_READ;
    const uint8_t *rec = buf.data();
    int bad = -1, e = 0;
    uint8_t key[ISAM_MAXKEY];
    for (int i = 0; i < def->nidx; i++) {
      int ifile = d + 1 + i;
      if (isam_build_key(ifile, rec, (int)r.len, r.pos, key) == 0) continue;
      e = isam_insert_key(ifile, key, r.pos);
      if (e == IE_DUPKEY || e == IE_KEYRANGE) {
        bad = i;
        break;
      }
      if (e) return e;
    }
    if (bad < 0) {
      kept++;
      continue;
    }
    bool range = e == IE_KEYRANGE;
    for (int i = 0; i < bad; i++) {
      int ifile = d + 1 + i;
      if (isam_build_key(ifile, rec, (int)r.len, r.pos, key) == 0) continue;
      if ((e = isam_delete_key(ifile, key, r.pos))) return e;
    }
    if ((e = set_aside(dupname, r.pos, rec, r.len))) return e;
    e = var ? isam_var_free(d, r.pos) : isam_free_record(d, r.pos);
    if (e) return e;
    out.set_aside++;
    out.found.push_back("record at " + num(r.pos) + ": its key in index " + num(bad) +
                        (range ? " is out of range" : " is held by an earlier record"));
  }
  out.records = kept;
  // Records added after the header was last written carry serial numbers
  // above the recorded one: the next serial number must pass them all.
  FCB &df = isam.fcb[d];
  if (int sf = df.serialfield; sf > 0) {
    uint32_t top = df.h32(H_SERIAL);
    for (const Found &r : live) {
      uint8_t b[4];
      if ((uint32_t)sf - 1 + 4 <= r.len && dat.read(r.pos + sf - 1, b, 4)) top = std::max(top, get32be(b));
    }
    if (top != df.h32(H_SERIAL)) {
      out.found.push_back("data file: serial numbers up to " + num(top) + " above the recorded " + num(df.h32(H_SERIAL)));
      df.s32(H_SERIAL, top);
    }
  }
  for (int i = 0; i < def->nidx; i++) {
    long before = i < (int)keys_before.size() ? keys_before[(size_t)i] : 0;
    long now = (long)isam.fcb[d + 1 + i].h32(H_ACTIVE);
    out.done.push_back("index " + num(i) + ": rebuilt, " + num(now) + " keys" +
                       (before == now ? " (as before)" : " (" + num(before) + " reachable before)"));
  }
  if (out.set_aside)
    out.done.push_back(num(out.set_aside) + " records set aside in " + std::string(dupname) + " and freed");
  return 0;
}

// Whether the index file can be opened as the set's: its headers pass the
// open checks and it has one index for each of the definition's.
int index_usable(const char *iname, const FILEDEF *def) {
  int members = 0;
  int e = isam_check_file(iname, &members);
  if (!e && members != def->nidx) e = IE_NMEMBERS;
  return e;
}

// Writes the index file's header area anew from the definition (nodes of
// the handler's size, empty trees, marked as being changed), creating the
// file when it is missing: the index is rebuilt from the records anyway.
int new_index_headers(const char *iname, const FILEDEF *def) {
  int ns = isam.nodesize;
  int64_t area = isam_index_area(ns, def->nidx - 1);
  Bytes b((size_t)area, 0);
  for (int m = 0; m < def->nidx; m++) {
    const INDEXDEF &x = def->idx[m];
    GEOM g;
    if (x.keylen < 1 || x.keylen > ISAM_MAXKEY || !isam_geometry(ns, x.keylen, x.keytype, x.dups != 0, g))
      return IE_KEYLEN;
    isam_index_header(&b[(size_t)m * 64], ns, x.keylen, x.keytype, x.dups, m, def->nidx - 1, def->igrowth,
                      (unsigned)def->imode & ~(M_SHARED | M_RDONLY));
  }
  b[H_UPDATE] = 255;
  int h = pf_open(iname, PF_RDWR | PF_CREATE);
  if (h < 0) return IE_CRIDX;
  int64_t size = pf_size(h);
  put32(&b[H_PHYSEND], (uint32_t)std::max<int64_t>(area - 1, size - 1));
  bool ok = pf_write_at(h, 0, b.data(), b.size()) == (long)b.size() && pf_sync(h) == 0;
  if (pf_close(h) != 0) ok = false;
  return ok ? 0 : IE_WRITE;
}

}  // namespace

int kf_recover_set(const char *name, const FILEDEF *def, KFRECOVER &out, bool force) {
  out = KFRECOVER{};
  char dname[ISAM_NAMESIZE], iname[ISAM_NAMESIZE], dupname[ISAM_NAMESIZE];
  if (!name || !isam_set_name(name, ".dat", dname) || !isam_set_name(name, ".idx", iname) ||
      !isam_set_name(name, ".dup", dupname))
    return IE_OPEN;
  if (!isam.started) {
    int r = kf_start();
    if (r != KF_OK) return r;
  }
  KfImage dat;
  if (int e = dat.open(dname)) return e;
  if (dat.size() < 64) return IE_READ;
  int type = dat.u16(H_TYPE);

  // The definition: the caller's, or the access layer's for the name.
  KFHANDLE *tmp = nullptr;
  if (!def) {
    if (kf_handle_new(&tmp) != KF_OK) return KF_NOMEM;
    int r = kf_describe(tmp, name, 0, type == FT_VAR ? KF_KIND_VAR : KF_KIND_FIXED);
    if (r != KF_OK) {
      kf_handle_free(tmp);
      return r;
    }
    def = tmp->def;
  }
  struct FreeTmp {
    KFHANDLE *h;
    ~FreeTmp() { kf_handle_free(h); }
  } free_tmp{tmp};
  // The data file is the truth: a set whose data file does not open is
  // left as it is.
  int members = 0;
  if (int e = isam_check_file(dname, &members)) return e;
  int bad_index = def->nidx > 0 ? index_usable(iname, def) : 0;
  KfImage idx;
  if (def->nidx > 0 && !bad_index && idx.open(iname)) bad_index = IE_OPEN;
  out.marked = dat.u8(H_UPDATE) != 0 || (def->nidx > 0 && !bad_index && idx.u8(H_UPDATE) != 0);

  KFCHECK c;
  int r = kf_check_set(name, def, true, c);
  if (r != KF_OK && r != 2 && !bad_index) return r;
  for (const std::string &p : c.problems) out.found.push_back(p);
  if (bad_index) out.found.push_back("index file: cannot be opened as the set's (error " + num(bad_index) + ")");
  bool sound = r == KF_OK && !bad_index;
  if (!out.marked && (!force || sound)) {
    out.done.push_back(sound ? "closed properly and sound: nothing to do"
                             : "closed properly: not changed (only a set left open is recovered, unless asked)");
    out.records = c.records;
    return sound ? KF_OK : 2;
  }
  if (!out.marked) out.done.push_back("closed properly but damaged: repaired as asked");

  // An index whose headers are lost is made again from the definition.
  if (bad_index) {
    if (int e = new_index_headers(iname, def)) return e;
    out.done.push_back("index file: headers made again from the set's definition");
  }

  // Open the set as it is, marks and all.
  FILEDEF work = *def;
  work.filenum = -1;
  work.reqfile = -1;
  isam.accept_marked = true;
  int e = isam_open_set(&work);
  isam.accept_marked = false;
  if (e) return e;
  Opened opened{&work, true};
  int d = work.filenum;

  // The counters on disk are stale while a set is marked, so the check
  // above cannot tell a sound set from one whose last changes were cut
  // short: the data file's space and every index are always rebuilt.
  std::vector<Found> live;
  // Rebuild: the data file's space, then every index from the records.
  // Each file is marked first, also one that a cut-off close had left clean
  // on disk, so that its rebuilt header is written.
  if ((e = isam_mark_updating(&isam.fcb[d]))) return e;
  if (work.nidx > 0 && (e = isam_mark_updating(&isam.fcb[d + 1]))) return e;
  out.rebuilt = true;
  e = isam.fcb[d].h16(H_TYPE) == FT_VAR ? rebuild_var(d, dat, live, out) : rebuild_fixed(d, dat, live, out);
  if (e) return e;
  empty_indexes(&work, work.nidx > 0 && !bad_index ? idx.size() : 0);
  if ((e = fill_indexes(&work, dat, live, dupname, c.keys, out))) return e;
  if ((e = isam_commit(d))) return e;
  KFCHECK after;
  r = kf_check_set(name, def, true, after);
  if (r != KF_OK) {
    for (const std::string &p : after.problems) out.found.push_back("after the rebuild: " + p);
    out.done.push_back("problems remain: the set stays marked not closed");
    return r == 2 ? 2 : r;
  }
  opened.open = false;
  if ((e = isam_close_set(&work))) return e;
  out.records = after.records;
  out.done.push_back("sound: marks cleared");
  return KF_OK;
}

int kf_recover(const char *name) {
  KFRECOVER r;
  return kf_recover_set(name, nullptr, r);
}
