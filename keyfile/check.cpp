// Inspection of keyed file sets: reads the files in bounded pieces and
// checks every invariant without going through the handler.
#include <algorithm>
#include <cinttypes>
#include <map>
#include <set>

#include "keyfile/isam.h"
#include "keyfile/kfcheck.h"
#include "keyfile/kfimage.h"
#include "platform/pfile.h"

namespace {

// What the walk needs to know about one tree, read from its header by tree_of. The key has k bytes
// in all; c of them are the key proper, and in a tree with duplicates the other four hold the
// record position.
struct Tree {
  KfImage *img;
  int64_t hdr;          // header offset of the member (or the data file's)
  int k, keytype, comp, kp, c, ns, leaflim, intlim;
  bool dups;
  int member;
  bool freespace;
  int64_t logend;       // the host's logical end: no node lies behind it
  std::string label;
};

struct Leafent {
  std::vector<uint8_t> key;
  uint32_t rec;
};

std::string hex(const uint8_t *p, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; i++) {
    snprintf(b, sizeof b, "%02X", p[i]);
    s += b;
  }
  return s;
}

// Keys of printable bytes come out as quoted text, others as hex. The first two bytes may also be
// control values, shown as dots, so 00 05 41 42 20 prints as "..AB" with the trailing blank
// dropped.
std::string show_key(const uint8_t *p, int n) {
  bool text = true;
  for (int i = 0; i < n; i++)
    if ((p[i] < 0x20 || p[i] > 0x7E) && !(i < 2 && p[i] < 0x40)) text = false;
  if (!text) return hex(p, n);
  std::string s;
  for (int i = 0; i < n; i++) s += (p[i] >= 0x20 && p[i] <= 0x7E) ? (char)p[i] : '.';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return "\"" + s + "\"";
}

// Decodes the entries of a node; false with a problem when damaged.
bool decode(const Tree &t, const uint8_t *n, std::vector<NENT> &out, std::string &why) {
  out.clear();
  bool leaf = n[12] != 0;
  // The counts are read as signed 16-bit values, so a damaged field of 0x8000 or more turns
  // negative and is refused. The entries begin at byte 14, behind the links, these counts, the
  // leaf flag and the member number.
  int count = (int16_t)get16(n + 8), used = (int16_t)get16(n + 10);
  int limit = leaf ? t.leaflim : t.intlim;
  if (count < 0 || used < 0 || used > limit) {
    why = "count " + std::to_string(count) + " / bytes used " + std::to_string(used) + " out of range";
    return false;
  }
  // A leaf in a tree with duplicates stores no separate pointer, because the record position
  // already ends its key. Interior nodes still carry one for the child.
  bool ptr = !leaf || !t.dups;
  int off = 14, end = 14 + used;
  for (int i = 0; i < count; i++) {
    NENT e{};
    if (ptr) {
      if (off + 4 > end) { why = "entry " + std::to_string(i + 1) + " beyond bytes used"; return false; }
      e.ptr = get32(n + off);
      off += 4;
    }
    // p counts the leading bytes shared with the previous key, tb the trailing blanks left out.
    // With c = 10, "SMYTHE    " after "SMITH     " is stored as p = 2, tb = 4 and the four bytes
    // "YTHE".
    int p = 0, tb = 0;
    if (t.comp & 4) p = off < end ? n[off++] : 0;
    if (t.comp & 8) tb = off < end ? n[off++] : 0;
    // The first entry has no predecessor, so a shared count there is damage; letting it pass would
    // make the copy below read the back of an empty vector. The sum test keeps rest from going
    // negative.
    if (p + tb > t.c || (i == 0 && p)) { why = "entry " + std::to_string(i + 1) + " has bad counts"; return false; }
    int rest = t.c - p - tb;
    if (off + rest + (t.dups ? 4 : 0) > end) { why = "entry " + std::to_string(i + 1) + " beyond bytes used"; return false; }
    if (p) std::memcpy(e.key, out.back().key, (size_t)p);
    std::memcpy(e.key + p, n + off, (size_t)rest);
    off += rest;
    std::memset(e.key + p + rest, ' ', (size_t)tb);
    if (t.dups) {
      // The position suffix is stored whole, outside the compression, and is appended so that the
      // entry's key has its k bytes again.
      std::memcpy(e.key + t.c, n + off, 4);
      off += 4;
      if (!ptr) e.ptr = get32be(e.key + t.c);
    }
    out.push_back(e);
  }
  if (off != end) { why = "bytes used " + std::to_string(used) + " but entries take " + std::to_string(off - 14); return false; }
  return true;
}

// The full length k is passed, so in a tree with duplicates the position suffix takes part in the
// comparison.
int keycmp(const Tree &t, const uint8_t *a, const uint8_t *b) { return isam_key_compare(a, b, t.k, t.keytype); }

bool known_keytype(int kt) {
  // Bit 0x10 is ignored. The compression bits 4 and 8 are accepted with base type 0 alone: 0x14
  // masks to 4 and passes, 5 does not.
  int t = kt & 0xEF;
  return t == 0 || t == 4 || t == 8 || t == 12 || t == 1 || t == 2 || t == 3;
}

// Checks one tree and collects its leaf entries in order.
void check_tree(const Tree &t, std::vector<Leafent> &leaves, KFCHECK &out, FILE *dump) {
  // The tree is walked level by level from the root. Damage that makes further reading pointless
  // ends the walk; other mismatches are noted and the walk goes on. After an early return, leaves
  // is incomplete.
  auto bad = [&](const std::string &s) { out.problems.push_back(t.label + ": " + s); };
  KfImage &im = *t.img;
  uint32_t root = im.u32(t.hdr + H_ROOT);
  uint32_t active = im.u32(t.hdr + H_ACTIVE);
  if (!known_keytype(t.keytype)) {
    bad("unknown key type " + std::to_string(t.keytype));
    return;
  }
  if (root == 0) {
    if (active != 0) bad("empty tree but key count " + std::to_string(active));
    return;
  }
  uint8_t inf[ISAM_MAXKEY];
  isam_infinite_key(inf, t.k, t.keytype);
  // A node still to be visited, with the range its parent allows: keys above lo, up to and
  // including hi. On the left edge of the tree there is no lower bound and has_lo is false.
  struct Slot { uint32_t pos; std::vector<uint8_t> lo, hi; bool has_lo; };
  // The root has no parent key, so the key type's infinite key serves as its upper bound. The last
  // key along the right edge must then equal it byte for byte.
  std::vector<Slot> level{{root, {}, std::vector<uint8_t>(inf, inf + t.k), false}};
  std::set<uint32_t> seen;
  int depth = 0;
  // Index nodes lie at multiples of ns, from ns on. In a variable-length data file a node stands
  // behind a six-byte block header, so with ns = 128 the first can be at 134.
  int64_t first = t.freespace ? t.ns + 6 : t.ns;
  std::vector<NENT> ents;
  while (!level.empty()) {
    if (++depth > 11) { bad("deeper than 10 levels"); return; }
    std::vector<Slot> next;
    int leafflag = -1;
    for (size_t i = 0; i < level.size(); i++) {
      const Slot &s = level[i];
      std::string at = "node " + std::to_string(s.pos);
      // The position comes from the file, so it is tested before its bytes are fetched. Alignment
      // is asked of index files only.
      if (s.pos < first || !im.has(s.pos, t.ns) || (!t.freespace && s.pos % (uint32_t)t.ns) ||
          (int64_t)s.pos + t.ns - 1 > t.logend) {
        bad(at + ": position outside the file's node space");
        return;
      }
      // A second arrival means a cycle or a child with two parents. Stopping here keeps the walk
      // finite and the node count limited to distinct nodes.
      if (!seen.insert(s.pos).second) { bad(at + ": reached twice"); return; }
      if (t.freespace && im.u16(s.pos - 6) != VB_NODE) bad(at + ": block mark is not a node's");
      std::vector<uint8_t> node = im.bytes(s.pos, t.ns);
      const uint8_t *n = node.data();
      out.nodes++;
      if (n[13] != t.member % 256) bad(at + ": member number " + std::to_string(n[13]));
      bool leaf = n[12] != 0;
      if (n[12] > 1) bad(at + ": leaf flag " + std::to_string(n[12]));
      // The first node sets the kind for its level. Leaves at differing depths would break the
      // left-to-right order in which they are collected.
      if (leafflag < 0) leafflag = leaf;
      else if (leafflag != (int)leaf) { bad(at + ": leaves and interior nodes on one level"); return; }
      std::string why;
      if (!decode(t, n, ents, why)) { bad(at + ": " + why); return; }
      uint32_t right = get32(n), left = get32(n + 4);
      // A level is held left to right across parents, so the next slot is the right neighbour.
      // Interior nodes must have a left link of 0. Of leaves at 512, 1024 and 1536, the middle one
      // needs right 1536 and left 512.
      uint32_t want_right = i + 1 < level.size() ? level[i + 1].pos : 0;
      if (right != want_right) bad(at + ": right link " + std::to_string(right) + ", expected " + std::to_string(want_right));
      uint32_t want_left = leaf && i > 0 ? level[i - 1].pos : 0;
      if (left != want_left) bad(at + ": left link " + std::to_string(left) + ", expected " + std::to_string(want_left));
      if (dump) {
        fprintf(dump, "  %s %s: %d entries, right %u, left %u\n", at.c_str(), leaf ? "leaf" : "interior",
                (int)ents.size(), right, left);
        for (const NENT &e : ents) fprintf(dump, "    %10u %s\n", e.ptr, show_key(e.key, t.k).c_str());
        if (leaf) fprintf(dump, "    high key %s\n", show_key(n + 14 + t.leaflim, t.k).c_str());
      }
      for (size_t j = 0; j < ents.size(); j++) {
        const uint8_t *key = ents[j].key;
        // Keys must rise strictly, so equal neighbours count as damage too. The next two tests
        // hold the key to the range passed down by the parent, where the upper bound itself is
        // allowed.
        if (j > 0 && keycmp(t, ents[j - 1].key, key) >= 0) bad(at + ": entry " + std::to_string(j + 1) + " not above its predecessor");
        if (s.has_lo && keycmp(t, key, s.lo.data()) <= 0) bad(at + ": entry " + std::to_string(j + 1) + " not above the left neighbour's high key");
        if (keycmp(t, key, s.hi.data()) > 0) bad(at + ": entry " + std::to_string(j + 1) + " above the parent's key");
      }
      if (leaf) {
        // The high key has a fixed place behind the entry area. It is compared by bytes and not
        // with keycmp, so a key that merely ranks as equal does not pass.
        if (std::memcmp(n + 14 + t.leaflim, s.hi.data(), (size_t)t.k) != 0) bad(at + ": high key differs from the parent's key");
        for (const NENT &e : ents) {
          Leafent le{std::vector<uint8_t>(e.key, e.key + t.k), t.dups ? get32be(e.key + t.k - 4) : e.ptr};
          leaves.push_back(le);
        }
      } else {
        // The next test reads the last entry, so an interior node without one ends the walk.
        if (ents.empty()) { bad(at + ": empty interior node"); return; }
        if (std::memcmp(ents.back().key, s.hi.data(), (size_t)t.k) != 0) bad(at + ": last key differs from the parent's key");
        // Each child gets the range between the preceding key and its own. A node with range (5,
        // 20] and keys 10 and 20 passes on (5, 10] and (10, 20]; the first child inherits the
        // lower bound, or the lack of one.
        for (size_t j = 0; j < ents.size(); j++) {
          Slot c;
          c.pos = ents[j].ptr;
          c.hi.assign(ents[j].key, ents[j].key + t.k);
          c.has_lo = j > 0 || s.has_lo;
          c.lo = j > 0 ? std::vector<uint8_t>(ents[j - 1].key, ents[j - 1].key + t.k) : s.lo;
          next.push_back(c);
        }
      }
    }
    level.swap(next);
  }
  // Reached after a complete walk only; a partial collection would not be comparable with the
  // count.
  if (leaves.size() != active) bad("key count " + std::to_string(active) + " but " + std::to_string(leaves.size()) + " keys in the leaves");
}

// Key length and node limits are taken over without tests, so check_header has to accept the
// header before this is called.
Tree tree_of(KfImage &im, int64_t hdr, const std::string &label, bool freespace) {
  Tree t;
  t.img = &im;
  t.hdr = hdr;
  t.k = im.u16(hdr + H_KEYLEN);
  t.keytype = im.u8(hdr + H_KEYTYPE);
  t.comp = t.keytype & 0x0C;
  t.kp = t.k + ((t.comp & 4) ? 1 : 0) + ((t.comp & 8) ? 1 : 0);
  t.dups = im.u8(hdr + H_DUPS) != 0;
  // With duplicates the last four bytes hold the position: a header key length of 14 leaves 10
  // bytes for the key proper.
  t.c = t.dups ? t.k - 4 : t.k;
  t.ns = im.u16(hdr + H_NODESIZE);
  t.leaflim = im.u16(hdr + H_LEAFLIM);
  t.intlim = im.u16(hdr + H_INTLIM);
  t.member = im.u16(hdr + H_MEMBER);
  t.freespace = freespace;
  t.logend = (int32_t)im.u32(H_LOGEND);   // the host's header is at 0
  t.label = label;
  return t;
}

// Header checks shared by every file: the open checks and the geometry.
bool check_header(KfImage &im, int64_t off, const std::string &label, bool allow_open, KFCHECK &out) {
  auto bad = [&](const std::string &s) { out.problems.push_back(label + ": " + s); };
  if (!im.has(off, 64)) { bad("header missing"); return false; }
  // The result says whether the caller can go on, not whether the header is without problems: a
  // set update flag is reported and still gives true. A wrong format gives false but lets the
  // other fields be examined.
  bool ok = true;
  if (im.u16(off + H_FORMAT) != 97) { bad("format " + std::to_string(im.u16(off + H_FORMAT))); ok = false; }
  int type = im.u16(off + H_TYPE);
  if (type > 2) { bad("file type " + std::to_string(type)); return false; }
  uint8_t flag = im.u8(off + H_UPDATE);
  if (flag && !allow_open) bad("update flag " + std::to_string(flag) + ": not closed properly");
  int k = im.u16(off + H_KEYLEN);
  if (k > ISAM_MAXKEY) { bad("key length " + std::to_string(k)); return false; }
  // Variable-length data files pass through here as well, since their header also describes the
  // free-space tree.
  if (type != FT_FIXED) {
    GEOM g;
    int ns = im.u16(off + H_NODESIZE);
    if (ns < 128 || k < 1 || !isam_geometry(ns, k, im.u8(off + H_KEYTYPE), im.u8(off + H_DUPS), g)) {
      bad("node size " + std::to_string(ns) + " / key length " + std::to_string(k) + " unusable");
      return false;
    }
    // The stored limits must equal the ones computed afresh, because decode and the place of the
    // high key depend on them.
    if (im.u16(off + H_INTLIM) != g.intlim || im.u16(off + H_INTENTS) != g.intents ||
        im.u16(off + H_LEAFSLOTS) != g.leafslots || im.u16(off + H_LEAFLIM) != g.leaflim) {
      bad("node geometry fields differ from node size and key length");
      return false;
    }
  } else if (im.u16(off + H_RECLEN) < 5) {
    // A deleted slot holds a mark byte and a four-byte link, so a fixed record cannot be shorter
    // than five bytes.
    bad("record length " + std::to_string(im.u16(off + H_RECLEN)));
    return false;
  }
  return ok;
}

// On success def points to the definition held by h, so the caller has to keep h until it is
// finished with def. On failure def stays as it was, while h may still need freeing.
void describe_default(const char *name, int kind, FILEDEF *&def, KFHANDLE *&h) {
  kf_handle_new(&h);
  if (h && kf_describe(h, name, 0, kind) == KF_OK) def = h->def;
}

// The keys of each index as its leaves hold them, key -> record.
using IndexKeys = std::vector<std::map<std::string, uint32_t>>;
// The keys the records want in each index, with the record's position.
using WantedKeys = std::vector<std::vector<std::pair<std::vector<uint8_t>, uint32_t>>>;

// The index file: its headers, every member's tree and its key length
// against the definition. 0, 2 when the file cannot be checked further, or
// the error of loading it.
int check_indexes(const char *iname, KfImage &idx, const FILEDEF *def, bool allow_open, IndexKeys &keys,
                  KFCHECK &out) {
  const int nidx = def->nidx;
  if (int e = idx.open(iname)) return e;
  if (!check_header(idx, 0, "index file", allow_open, out)) return 2;
  int extra = idx.u16(H_EXTRA);
  if (idx.u16(H_TYPE) != FT_INDEX) out.problems.push_back("index file: file type is not an index's");
  // H_EXTRA counts the members beyond the first, so a file with three indexes holds 2. A different
  // count ends the check, as the result vectors are sized by the definition.
  if (extra + 1 != nidx) {
    out.problems.push_back("index file: " + std::to_string(extra + 1) + " indexes, the definition has " + std::to_string(nidx));
    return 2;
  }
  for (int m = 0; m <= extra; m++) {
    std::string label = "index " + std::to_string(m);
    if (m > 0) {
      // A member with a bad header is skipped and the others are still checked. Its key map stays
      // empty, so match_index_keys reports the records that want a key there. The update flag is
      // judged on the host's header alone, hence the true.
      if (!check_header(idx, 64 * m, label, true, out)) continue;
      if (idx.u16(64 * m + H_MEMBER) != m) out.problems.push_back(label + ": member number " + std::to_string(idx.u16(64 * m + H_MEMBER)));
    }
    std::vector<Leafent> leaves;
    Tree t = tree_of(idx, 64 * m, label, false);
    check_tree(t, leaves, out, nullptr);
    out.keys[(size_t)m] = (long)leaves.size();
    // Keys are gathered by their raw bytes, including any position suffix, which is the form
    // KeyWanter builds. If a damaged tree repeats a key, the later record stays.
    for (const Leafent &l : leaves) keys[(size_t)m][std::string(l.key.begin(), l.key.end())] = l.rec;
    if (t.k != def->idx[m].keylen) out.problems.push_back(label + ": key length differs from the definition");
  }
  return 0;
}

// The keys a record at `pos` wants in every index of the definition.
struct KeyWanter {
  const FILEDEF *def;
  KfImage &idx;
  int fixedlen;
  WantedKeys &want;
  void operator()(const uint8_t *rec, int len, uint32_t pos) const {
    const int nidx = def->nidx;
    for (int m = 0; m < nidx; m++) {
      const INDEXDEF &x = def->idx[m];
      // Length and duplicates come from the index header, so the key built here has the layout of
      // those found in the leaves even if the definition differs.
      int k = nidx > 0 ? idx.u16(64 * m + H_KEYLEN) : 0;
      bool dups = idx.u8(64 * m + H_DUPS) != 0;
      int c = dups ? k - 4 : k;
      std::vector<uint8_t> key((size_t)std::max(k, 0), 0);
      int n = 0;
      for (int s = 0; s < x.nsegs && s < 3; s++) {
        SEGDEF sg{x.segs[s].offset, x.segs[s].length, x.segs[s].mode};
        int base = sg.mode & 0x0F;
        if (base > 5 && base != 8 && base != 9) continue;
        uint8_t b[ISAM_MAXKEY];
        int l = isam_segment_bytes(sg, rec, len, fixedlen, b);
        // Segments are joined without gaps and cut off at c, which leaves the suffix bytes to the
        // position. If they yield less, zeros remain.
        for (int j = 0; j < l && n < c; j++) key[(size_t)n++] = b[j];
      }
      // With nullkey 1, a record whose key proper consists of the empty character throughout wants
      // no entry. The suffix plays no part in this test and is filled in afterwards.
      if (x.nullkey == 1 && std::all_of(key.begin(), key.begin() + std::max(c, 0), [&](uint8_t v) { return v == (uint8_t)x.emptych; }))
        continue;
      // The position goes in big-endian, as check_tree reads it back: 300 becomes 00 00 01 2C.
      if (dups && k >= 4) put32be(key.data() + k - 4, pos);
      want[(size_t)m].push_back({key, pos});
    }
  }
};

// A fixed-length data file: its slots up to the logical end, the active
// count and the delete stack.
void check_fixed_records(KfImage &dat, int64_t le, const KeyWanter &wants, KFCHECK &out) {
  int rl = dat.u16(H_RECLEN);
  // Records start at the first multiple of the record length at or above 128. For 50 bytes that is
  // (128 + 49) / 50 = 3, so 150.
  int64_t first = ((128 + rl - 1) / rl) * rl;
  std::set<uint32_t> deleted;
  long slots = 0;
  for (int64_t p = first; p + rl - 1 <= le; p += rl) {
    slots++;
    if (!dat.has(p, rl)) {
      out.problems.push_back("data file: record " + std::to_string(p) + " beyond the file's end");
      break;
    }
    std::vector<uint8_t> rec = dat.bytes(p, rl);
    if (rec[0] == 0xFF) {
      deleted.insert((uint32_t)p);
      continue;
    }
    out.records++;
    wants(rec.data(), rl, (uint32_t)p);
  }
  out.free_blocks = (long)deleted.size();
  if (dat.u32(H_ACTIVE) != (uint32_t)out.records)
    out.problems.push_back("data file: active count " + std::to_string(dat.u32(H_ACTIVE)) + " but " + std::to_string(out.records) + " live records");
  // The delete stack holds exactly the deleted records.
  std::set<uint32_t> onstack;
  // Each stack entry is looked up among the deleted slots before its link is read, which confines
  // the reads to known slots. The set of visited positions stops a circular chain.
  uint32_t p = dat.u32(H_DELSTACK);
  while (p) {
    if (!deleted.count(p)) {
      out.problems.push_back("data file: delete stack holds " + std::to_string(p) + ", not a deleted record");
      break;
    }
    if (!onstack.insert(p).second) {
      out.problems.push_back("data file: delete stack loops at " + std::to_string(p));
      break;
    }
    p = dat.u32((int64_t)p + 1);
  }
  // Compared only while nothing else is wrong, since a walk cut short would make the sizes differ
  // for a reason already reported.
  if (onstack.size() != deleted.size() && out.problems.empty())
    out.problems.push_back("data file: " + std::to_string(deleted.size()) + " deleted records but " + std::to_string(onstack.size()) + " on the stack");
}

// A variable-length data file: its blocks up to the logical end, and its
// free blocks against the free-space index.
void check_var_records(KfImage &dat, int64_t le, const KeyWanter &wants, KFCHECK &out) {
  int fixedlen = dat.u16(H_RECLEN);
  int ns = dat.u16(H_NODESIZE);
  std::set<std::pair<uint16_t, uint32_t>> freeblocks;
  std::set<uint32_t> nodeblocks;
  int64_t p = ns;
  while (p <= le) {
    if (!dat.has(p, 6)) {
      out.problems.push_back("data file: block header at " + std::to_string(p) + " beyond the file");
      break;
    }
    // Six bytes precede a block: mark, area, bytes used. Keys and links name a block by the
    // position behind them, which is pos.
    uint16_t mark = dat.u16(p), area = dat.u16(p + 2), used = dat.u16(p + 4);
    uint32_t pos = (uint32_t)(p + 6);
    if (p + 6 + area - 1 > le || !dat.has(p + 6, area)) {
      out.problems.push_back("data file: block at " + std::to_string(pos) + " runs past the logical end");
      break;
    }
    if (mark == VB_REC) {
      // A bad used length is reported without stopping, because the step to the next block rests
      // on the area alone.
      if (used == 0 || used > area) out.problems.push_back("data file: record " + std::to_string(pos) + " used length " + std::to_string(used));
      else if (used < fixedlen) out.problems.push_back("data file: record " + std::to_string(pos) + " shorter than the fixed part");
      else {
        out.records++;
        wants(dat.bytes(pos, used).data(), used, pos);
      }
    } else if (mark == VB_FREE) {
      freeblocks.insert({area, pos});
    } else if (mark == VB_NODE) {
      if (area != ns || used != ns) out.problems.push_back("data file: node block " + std::to_string(pos) + " of another size");
      nodeblocks.insert(pos);
    } else {
      out.problems.push_back("data file: unknown block mark at " + std::to_string(pos));
      break;
    }
    // A block header at 128 with an area of 40 puts the next one at 128 + 6 + 40 = 174. Even an
    // area of 0 moves on by six bytes, so the loop ends.
    p += 6 + area;
  }
  out.free_blocks = (long)freeblocks.size();
  std::vector<Leafent> leaves;
  Tree t = tree_of(dat, 0, "free-space index", true);
  long before = out.nodes;
  check_tree(t, leaves, out, nullptr);
  // check_tree adds to a running node count, so the difference is this tree's share. Surplus
  // blocks are nodes the walk did not reach.
  if (out.nodes - before != (long)nodeblocks.size())
    out.problems.push_back("free-space index: " + std::to_string(nodeblocks.size()) + " node blocks but " + std::to_string(out.nodes - before) + " nodes in the tree");
  std::set<std::pair<uint16_t, uint32_t>> indexed;
  for (const Leafent &l : leaves) {
    // The key is the area in two bytes and the position in four, high byte first: 40 bytes at 134
    // give 00 28 00 00 00 86.
    uint16_t a = (uint16_t)(l.key[0] << 8 | l.key[1]);
    uint32_t at = get32be(l.key.data() + 2);
    indexed.insert({a, at});
    if (!freeblocks.count({a, at})) out.problems.push_back("free-space index: key (" + std::to_string(a) + ", " + std::to_string(at) + ") names no free block");
  }
  for (const auto &fb : freeblocks)
    if (!indexed.count(fb)) out.problems.push_back("data file: free block " + std::to_string(fb.second) + " missing from the free-space index");
}

// Every live record reachable by its key in every index, and no key in an
// index without its record.
void match_index_keys(const IndexKeys &index_keys, const WantedKeys &want, KFCHECK &out) {
  for (size_t m = 0; m < want.size(); m++) {
    std::string label = "index " + std::to_string(m);
    auto &have = index_keys[m];
    std::set<std::string> wanted;
    for (const auto &w : want[m]) {
      std::string wk(w.first.begin(), w.first.end());
      wanted.insert(wk);
      auto it = have.find(wk);
      // In an index with duplicates the position is part of the key, so a wrong one shows up as a
      // missing key. The second case concerns indexes without duplicates.
      if (it == have.end()) out.problems.push_back(label + ": record " + std::to_string(w.second) + " not reachable (key " + show_key(w.first.data(), (int)w.first.size()) + ")");
      else if (it->second != w.second) out.problems.push_back(label + ": key " + show_key(w.first.data(), (int)w.first.size()) + " points at " + std::to_string(it->second) + ", the record is at " + std::to_string(w.second));
    }
    for (const auto &kv : have)
      if (!wanted.count(kv.first))
        out.problems.push_back(label + ": key " + show_key((const uint8_t *)kv.first.data(), (int)kv.first.size()) +
                               " names no record of that key");
  }
}

}  // namespace

int kf_check_set(const char *name, const FILEDEF *def, bool allow_open, KFCHECK &out) {
  out = KFCHECK{};
  if (!name) return IE_NOBUF;
  char dname[ISAM_NAMESIZE], iname[ISAM_NAMESIZE];
  if (!isam_set_name(name, ".dat", dname) || !isam_set_name(name, ".idx", iname)) return IE_OPEN;
  KfImage dat, idx;
  if (int e = dat.open(dname)) return e;
  // A failed read can look like a bad header, so the image's failure state decides between IE_READ
  // and 2.
  if (!check_header(dat, 0, "data file", allow_open, out)) return dat.failed() ? IE_READ : 2;
  int type = dat.u16(H_TYPE);
  if (type == FT_INDEX) {
    out.problems.push_back("data file: is an index file");
    return 2;
  }
  KFHANDLE *tmp = nullptr;
  FILEDEF *own = nullptr;
  if (!def) {
    describe_default(name, type == FT_VAR ? KF_KIND_VAR : KF_KIND_FIXED, own, tmp);
    def = own;
  }
  // Once the temporary handle may exist, the function leaves through done, which frees it and lets
  // a read error override the result.
  auto done = [&](int r) {
    if (tmp) kf_handle_free(tmp);
    return dat.failed() || idx.failed() ? IE_READ : r;
  };
  if (!def) return done(KF_NOMEM);
  const int nidx = def->nidx;
  IndexKeys index_keys((size_t)nidx);
  // check_indexes stores into out.keys by index number, so the vector needs its size before the
  // call.
  out.keys.assign((size_t)nidx, 0);
  if (nidx > 0)
    if (int e = check_indexes(iname, idx, def, allow_open, index_keys, out)) return done(e);
  // Records: every live record has its key in every index, pointing at it.
  WantedKeys want((size_t)nidx);
  const KeyWanter wants{def, idx, dat.u16(H_RECLEN), want};
  int64_t le = (int32_t)dat.u32(H_LOGEND);
  uint8_t hdr[64];
  dat.read(0, hdr, 64);
  if (isam_check_ends(hdr, dat.size()))
    out.problems.push_back("data file: logical end " + std::to_string(le) + " does not fit the file (" +
                           std::to_string(dat.size()) + " bytes)");
  if ((int64_t)(int32_t)dat.u32(H_PHYSEND) < le) out.problems.push_back("data file: physical end below the logical end");
  if (type == FT_FIXED) check_fixed_records(dat, le, wants, out);
  else check_var_records(dat, le, wants, out);
  // Needs both sides complete: the leaves' keys from check_indexes and the wanted keys from the
  // record pass.
  match_index_keys(index_keys, want, out);
  // The cut comes after the checks and leaves a non-empty list non-empty, so it does not alter the
  // result.
  if (out.problems.size() > 200) out.problems.resize(200);
  return done(out.problems.empty() ? KF_OK : 2);
}

namespace {

void dump_header(FILE *out, KfImage &im, int64_t off, const char *what) {
  fprintf(out, "%s header at %" PRId64 ":\n", what, off);
  fprintf(out, "  format %u  node size %u  record length %u  growth %u  mode %#x  type %u\n",
          im.u16(off + H_FORMAT), im.u16(off + H_NODESIZE), im.u16(off + H_RECLEN), im.u16(off + H_GROWTH),
          im.u16(off + H_MODE), im.u16(off + H_TYPE));
  fprintf(out, "  update flag %u  key type %u  duplicates %u  active %u  delete stack %u\n", im.u8(off + H_UPDATE),
          im.u8(off + H_KEYTYPE), im.u8(off + H_DUPS), im.u32(off + H_ACTIVE), im.u32(off + H_DELSTACK));
  // The ends are printed as signed numbers, so a member's filler of 0xFFFFFFFF appears as -1.
  fprintf(out, "  logical end %d  physical end %d  serial %u  root %u\n", (int32_t)im.u32(off + H_LOGEND),
          (int32_t)im.u32(off + H_PHYSEND), im.u32(off + H_SERIAL), im.u32(off + H_ROOT));
  fprintf(out, "  leaf byte limit %u  interior byte limit %u  leaf slots %u  interior entries %u\n",
          im.u16(off + H_LEAFLIM), im.u16(off + H_INTLIM), im.u16(off + H_LEAFSLOTS), im.u16(off + H_INTENTS));
  fprintf(out, "  key length %u  extra members %u  member %u\n", im.u16(off + H_KEYLEN), im.u16(off + H_EXTRA),
          im.u16(off + H_MEMBER));
}

}  // namespace

int kf_dump_set(const char *name, FILE *out, bool with_nodes) {
  char dname[ISAM_NAMESIZE], iname[ISAM_NAMESIZE];
  if (!name || !isam_set_name(name, ".dat", dname) || !isam_set_name(name, ".idx", iname)) return IE_OPEN;
  KfImage dat, idx;
  if (int e = dat.open(dname)) return e;
  // Problems found on the way are gathered here and not printed; the header checks just decide how
  // far the dump goes.
  KFCHECK scratch;
  dump_header(out, dat, 0, dname);
  // The walk divides by the record length or steps by header fields, so the header has to pass
  // first. The true accepts a set that is still open.
  if (with_nodes && check_header(dat, 0, "data", true, scratch)) {
    int64_t le = (int32_t)dat.u32(H_LOGEND);
    if (dat.u16(H_TYPE) == FT_VAR) {
      fprintf(out, " blocks:\n");
      for (int64_t p = dat.u16(H_NODESIZE); p <= le && dat.has(p, 6);) {
        uint16_t mark = dat.u16(p), area = dat.u16(p + 2), used = dat.u16(p + 4);
        const char *what = mark == VB_REC ? "record" : mark == VB_FREE ? "free" : mark == VB_NODE ? "node" : "?";
        fprintf(out, "  %10" PRId64 " %-6s area %5u used %5u", p + 6, what, area, used);
        if (mark == VB_REC && dat.has(p + 6, std::min<int>(used, 34)))
          fprintf(out, "  %s", show_key(dat.bytes(p + 6, std::min<int>(used, 34)).data(), std::min<int>(used, 34)).c_str());
        fprintf(out, "\n");
        if (mark != VB_REC && mark != VB_FREE && mark != VB_NODE) break;
        p += 6 + area;
      }
    } else {
      int rl = dat.u16(H_RECLEN);
      fprintf(out, " records:\n");
      for (int64_t p = ((128 + rl - 1) / rl) * rl; p + rl - 1 <= le && dat.has(p, rl); p += rl) {
        if (dat.u8(p) == 0xFF)
          fprintf(out, "  %10" PRId64 " deleted, next %u\n", p, dat.u32(p + 1));
        else
          fprintf(out, "  %10" PRId64 " %s\n", p, show_key(dat.bytes(p, std::min(rl, 34)).data(), std::min(rl, 34)).c_str());
      }
    }
  }
  if (dat.u16(H_TYPE) == FT_VAR && with_nodes && check_header(dat, 0, "data", true, scratch)) {
    std::vector<Leafent> leaves;
    fprintf(out, " free-space index:\n");
    // check_tree prints nodes as it visits them, so a damaged tree is shown up to the point where
    // the walk ends.
    check_tree(tree_of(dat, 0, "free-space index", true), leaves, scratch, out);
  }
  // An index file that cannot be opened is left out of the dump, and the result stays KF_OK.
  if (idx.open(iname) == 0) {
    int extra = idx.u16(H_EXTRA);
    // The bound of 31 equals the most extra members isam_create_index accepts and keeps a damaged
    // count from running on.
    for (int m = 0; m <= extra && m <= 31; m++) {
      std::string label = std::string(iname) + " member " + std::to_string(m);
      dump_header(out, idx, 64 * m, label.c_str());
      if (with_nodes && check_header(idx, 64 * m, label, true, scratch)) {
        std::vector<Leafent> leaves;
        check_tree(tree_of(idx, 64 * m, label, false), leaves, scratch, out);
      }
    }
  }
  return KF_OK;
}
