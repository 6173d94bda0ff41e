// Creation of data files, index files and whole file sets.
#include <algorithm>

#include "keyfile/isam.h"
#include "platform/pfile.h"

namespace {

// The range test comes first, as it guards the array access. Status 'n' marks a free number, 'y'
// an open file and 'm' a number reserved for an index member.
bool free_num(int file) { return file >= 0 && file < isam.nfiles && isam.fcb[file].status == 'n'; }

// Writes the header area (zeros, at most what the node buffers hold
// together) and then the header.
int write_area(FCB &f, int64_t area) {
  int64_t cap = (int64_t)isam.node.size() * isam.nodesize;
  int64_t n = std::min(area, cap);
  std::vector<uint8_t> zero((size_t)std::max<int64_t>(n, 64), 0);
  // The zeros go first because they cover the header's place too; the other order would wipe the
  // header just written.
  int e = isam_io(true, &f, 0, zero.data(), (int)n);
  return e ? e : isam_io(true, &f, 0, f.hdr, 64);
}

void set_geometry(FCB &f, const GEOM &g) {
  f.s16(H_LEAFLIM, (uint16_t)g.leaflim);
  f.s16(H_INTLIM, (uint16_t)g.intlim);
  f.s16(H_LEAFSLOTS, (uint16_t)g.leafslots);
  f.s16(H_INTENTS, (uint16_t)g.intents);
}

uint16_t new_stamp() {
  // File stamps are kept by the core; a created file starts as the most
  // recently used.
  uint16_t best = 0;
  for (const FCB &f : isam.fcb) best = std::max(best, f.stamp);
  // The stamp stays at 65535 instead of wrapping to 0, which would rank the new file lowest.
  return best == 65535 ? best : (uint16_t)(best + 1);
}

int remove_file(const char *name) { return pf_remove(name); }

}  // namespace

// Rounds the 64-byte headers up to whole nodes: with ns = 512, eight headers fill one node, while
// nine take 576 bytes and so an area of 1024.
int64_t isam_index_area(int ns, int extra) { return (int64_t)ns * ((64 * (extra + 1) + ns - 1) / ns); }

void isam_index_header(uint8_t *hdr, int ns, int keylen, int keytype, int dups, int member, int extra, int growth,
                       unsigned mode) {
  // Clearing first leaves root and key count at 0, the empty tree. The geometry result is not
  // tested below, so callers check node size and key length beforehand.
  std::memset(hdr, 0, 64);
  GEOM g{};
  isam_geometry(ns, keylen, keytype, dups != 0, g);
  put16(hdr + H_FORMAT, 97);
  put16(hdr + H_NODESIZE, (uint16_t)ns);
  put16(hdr + H_TYPE, FT_INDEX);
  hdr[H_KEYTYPE] = (uint8_t)keytype;
  hdr[H_DUPS] = dups ? 1 : 0;
  put16(hdr + H_LEAFLIM, (uint16_t)g.leaflim);
  put16(hdr + H_INTLIM, (uint16_t)g.intlim);
  put16(hdr + H_LEAFSLOTS, (uint16_t)g.leafslots);
  put16(hdr + H_INTENTS, (uint16_t)g.intents);
  put16(hdr + H_KEYLEN, (uint16_t)keylen);
  put16(hdr + H_MEMBER, (uint16_t)member);
  if (member == 0) {
    int64_t area = isam_index_area(ns, extra);
    put16(hdr + H_GROWTH, (uint16_t)growth);
    put16(hdr + H_MODE, (uint16_t)mode);
    // The ends are offsets of the last byte, hence the minus one: an area of 1024 gives 1023.
    put32(hdr + H_LOGEND, (uint32_t)(area - 1));
    put32(hdr + H_PHYSEND, (uint32_t)(area - 1));
    put16(hdr + H_EXTRA, (uint16_t)extra);
  } else {
    // Members share their host's space and settings.
    put16(hdr + H_GROWTH, 0xFFFF);
    put16(hdr + H_MODE, 0xFFFF);
    put32(hdr + H_LOGEND, 0xFFFFFFFF);
    put32(hdr + H_PHYSEND, 0xFFFFFFFF);
    put16(hdr + H_EXTRA, 0xFFFF);
  }
}

int isam_create_data(int file, const char *name, int reclen, int growth, unsigned mode) {
  if (!isam.started) return IE_NOTSTARTED;
  if (file < 0 || file >= isam.nfiles) return IE_FILENUM;
  if (!free_num(file)) return IE_BUSY;
  mode &= ~(M_SHARED | M_RDONLY);
  FCB &f = isam.fcb[file];
  isam_fcb_clear(f, file);
  GEOM g{};
  int ns = 0;
  if (mode & M_VAR) {
    // The free-space tree lives in the data file with small nodes of its own. Its key has six
    // bytes: the area in two, the block's position in four.
    ns = isam.nodesectors < 2 ? 128 : 256;
    if (!isam_geometry(ns, 6, 0, true, g)) return IE_FEWENTRIES;
    if (reclen < 0 || reclen > 0xFFFF - 6) return IE_RECLEN;
  } else if (reclen < 5 || reclen > 0xFFFF) {
    return IE_RECLEN;
  }
  if (!name || std::strlen(name) >= sizeof f.name) return IE_CRDAT;
  std::strcpy(f.name, name);
  f.s16(H_RECLEN, (uint16_t)reclen);
  f.s16(H_MODE, (uint16_t)mode);
  if (pf_exists(name)) {
    isam_fcb_clear(f, file);
    return IE_DATEXISTS;
  }
  // isam_dos_create is handed nothing but the FCB, so name and mode have to be in it by now. A
  // file that appeared since the pf_exists test still ends as IE_DATEXISTS.
  int h = isam_dos_create(&f);
  if (h < 0) {
    isam_fcb_clear(f, file);
    return h == PF_ERR_EXISTS ? IE_DATEXISTS : IE_CRDAT;
  }
  f.dos = h;
  f.fsize = 0;
  f.status = 'y';
  int32_t logend;
  if (mode & M_VAR) {
    logend = ns - 1;
    f.s16(H_TYPE, FT_VAR);
    f.s16(H_KEYLEN, 6);
    f.s16(H_NODESIZE, (uint16_t)ns);
    set_geometry(f, g);
  } else {
    // The first record goes to the first multiple of the record length from 128 on, where
    // check_fixed_records looks for it. For 50 bytes first is 150 and the logical end 149.
    int32_t first = ((128 + reclen - 1) / reclen) * reclen;
    logend = first - 1;
    f.s16(H_TYPE, FT_FIXED);
  }
  f.s16(H_FORMAT, 97);
  f.s16(H_GROWTH, (uint16_t)growth);
  f.s32(H_LOGEND, (uint32_t)logend);
  f.s32(H_PHYSEND, (uint32_t)logend);
  f.s8(H_DUPS, 1);
  int e = write_area(f, (int64_t)logend + 1);
  // Undoes the creation: close, delete, clear. The delete takes its name from the FCB, so the
  // clear comes last.
  if (e) {
    isam_dos_close(&f);
    remove_file(f.name);
    isam_fcb_clear(f, file);
    return e;
  }
  f.stamp = (mode & M_PERM) ? 0 : new_stamp();
  return 0;
}

int isam_create_index(int file, const char *name, int keylen, int keytype, int dups, int extra,
                      int growth, unsigned mode) {
  if (!isam.started) return IE_NOTSTARTED;
  if (extra < 0 || extra > 31) return IE_MEMBERS;
  if (file < 0 || file + extra >= isam.nfiles) return IE_FILENUM;
  // The members take the numbers right after the host's, so the whole run must be free before
  // anything is created.
  for (int k = 0; k <= extra; k++)
    if (!free_num(file + k)) return IE_BUSY;
  int ns = isam.nodesize;
  GEOM g{};
  if (keylen < 1 || !isam_geometry(ns, keylen, keytype, dups != 0, g)) return keylen < 1 ? IE_KEYLEN : IE_FEWENTRIES;
  // With duplicates four bytes of the key hold the record position, so at least five are needed to
  // leave one for the key proper.
  if (keylen > ISAM_MAXKEY || (dups && keylen <= 4)) return IE_KEYLEN;
  mode &= ~(M_SHARED | M_RDONLY);
  FCB &f = isam.fcb[file];
  isam_fcb_clear(f, file);
  if (!name || std::strlen(name) >= sizeof f.name) return IE_CRIDX;
  std::strcpy(f.name, name);
  f.s16(H_MODE, (uint16_t)mode);
  if (pf_exists(name)) {
    isam_fcb_clear(f, file);
    return IE_IDXEXISTS;
  }
  int h = isam_dos_create(&f);
  if (h < 0) {
    isam_fcb_clear(f, file);
    return h == PF_ERR_EXISTS ? IE_IDXEXISTS : IE_CRIDX;
  }
  f.dos = h;
  f.fsize = 0;
  f.status = 'y';
  int64_t area = isam_index_area(ns, extra);
  isam_index_header(f.hdr, ns, keylen, keytype, dups, 0, extra, growth, mode);
  int e = write_area(f, area);
  if (e) {
    isam_dos_close(&f);
    remove_file(f.name);
    isam_fcb_clear(f, file);
    return e;
  }
  // Members are reserved after the file is written, so a failure above leaves their numbers free.
  // isam_add_member later turns 'm' into 'y'.
  for (int k = 1; k <= extra; k++) {
    isam_fcb_clear(isam.fcb[file + k], file + k);
    isam.fcb[file + k].status = 'm';
  }
  f.stamp = (mode & M_PERM) ? 0 : new_stamp();
  return 0;
}

int isam_add_member(int host, int keylen, int keytype, int dups, int member) {
  if (host < 0 || host >= isam.nfiles) return IE_FILENUM;
  FCB &h = isam.fcb[host];
  if (h.status != 'y' || h.h16(H_TYPE) != FT_INDEX || h.h16(H_MEMBER) != 0) return IE_FILEKIND;
  if (member < 1 || member > h.h16(H_EXTRA)) return IE_MEMBERS;
  int num = host + member;
  if (num >= isam.nfiles || isam.fcb[num].status != 'm') return IE_BUSY;
  int ns = h.h16(H_NODESIZE);
  GEOM g{};
  if (keylen < 1) return IE_KEYLEN;
  if (!isam_geometry(ns, keylen, keytype, dups != 0, g)) return IE_FEWENTRIES;
  if (keylen > ISAM_MAXKEY || (dups && keylen <= 4)) return IE_KEYLEN;
  FCB &m = isam.fcb[num];
  isam_fcb_clear(m, num);
  std::strcpy(m.name, h.name);
  // The zeros for extra, growth and mode are not used, as a member number above 0 selects the
  // filler values.
  isam_index_header(m.hdr, ns, keylen, keytype, dups, member, 0, 0, 0);
  m.status = 'y';
  int e = isam_write_headers(&h);
  // The number goes back to 'm', so it stays reserved for this index file and the member can be
  // added again.
  if (e) {
    isam_fcb_clear(m, num);
    m.status = 'm';
    return e;
  }
  return 0;
}

int isam_create_set(FILEDEF *def) {
  if (!isam.started) return IE_NOTSTARTED;
  if (!def || !def->name) return IE_NOBUF;
  if (def->nidx < 0 || def->nidx > ISAM_MAXIDX) return IE_NIDX;
  if (def->nidx > 0 && !def->idx) return IE_NOBUF;
  // The set takes one run of numbers: the data file at d, the index file at d + 1 and its further
  // members behind.
  int count = 1 + def->nidx;
  int d = -1;
  if (def->reqfile >= 0) {
    d = def->reqfile;
    for (int i = d; i < d + count; i++)
      if (!free_num(i)) d = -1;
  } else {
    // Takes the lowest free run. With 0 and 2 in use and a count of 2, starts 0, 1 and 2 fail, and
    // 3 is chosen if 3 and 4 are free.
    for (int s = 0; s + count <= isam.nfiles && d < 0; s++) {
      d = s;
      for (int i = s; i < s + count; i++)
        if (!free_num(i)) d = -1;
    }
  }
  if (d < 0) return IE_BUSY;
  char dname[ISAM_NAMESIZE], iname[ISAM_NAMESIZE];
  if (!isam_set_name(def->name, ".dat", dname)) return IE_CRDAT;
  if (!isam_set_name(def->name, ".idx", iname)) return IE_CRIDX;
  int e = isam_create_data(d, dname, def->reclen, def->dgrowth, (uint16_t)def->dmode);
  if (e) return e;
  def->filenum = (int16_t)d;
  auto drop_data = [&]() {
    isam_close_file(d, 0);
    remove_file(dname);
    def->filenum = -1;
  };
  if (def->nidx > 0) {
    const INDEXDEF &x = def->idx[0];
    e = isam_create_index(d + 1, iname, x.keylen, x.keytype, x.dups, def->nidx - 1, def->igrowth,
                          (uint16_t)def->imode);
    if (e) {
      drop_data();
      return e;
    }
  }
  // Used once the set's files exist. The index file goes first, then the data file through
  // drop_data; the error is handed back so that the failing step can return it directly.
  auto drop_all = [&](int err) {
    if (def->nidx > 0) {
      isam_close_file(d + 1, 0);
      remove_file(iname);
    }
    for (int i = d; i < d + count; i++) isam.set[i].installed = 0;
    drop_data();
    return err;
  };
  SETTAB &ds = isam.set[d];
  for (auto &i : ds.idx) i = -1;
  ds.currec = 0;
  ds.image = nullptr;
  isam.fcb[d].serialfield = 0;
  if (def->nidx > 0) {
    if ((e = isam_install_index(d, d + 1, &def->idx[0]))) return drop_all(e);
    ds.installed = 3;
    isam.set[d + 1].installed = 3;
    ds.idx[0] = (int16_t)(d + 1);
    // A member has to be added, which gives its number a header and status 'y', before it is
    // installed. Its entry in ds.idx comes last and stays -1 if either step fails.
    for (int x = 1; x < def->nidx; x++) {
      const INDEXDEF &ix = def->idx[x];
      if ((e = isam_add_member(d + 1, ix.keylen, ix.keytype, ix.dups, x))) return drop_all(e);
      if ((e = isam_install_index(d, d + 1 + x, &ix))) return drop_all(e);
      ds.idx[x] = (int16_t)(d + 1 + x);
    }
  } else {
    ds.installed = 3;
  }
  return 0;
}
