// Keys: building from record segments, comparison by key type, the
// infinite key, and the (optionally compressed) entries of B-tree nodes.
#include <algorithm>

#include "keyfile/isam.h"

// The sign gives the order. For types 0, 4, 8 and 12 the size of the result is the 1-based
// position of the first difference, so "AB" against "AA" gives 2. The other types don't report a
// position. Bit 0x10 is masked off and has no effect on the order.
int isam_key_compare(const uint8_t *a, const uint8_t *b, int k, int keytype) {
  int t = keytype & 0xEF & 0xFF;
  if (t == 0 || t == 4 || t == 8 || t == 12) {
    // Eight bytes at a time: the lowest differing byte of the little-endian
    // words is the first differing byte of the keys.
    int j = 0;
    for (; j + 8 <= k; j += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + j, 8);
      std::memcpy(&y, b + j, 8);
      if (x != y) {
        // Trailing zero bits divided by 8 give the byte index: a first difference in byte 3 puts
        // the lowest set bit at 24 to 31. The builtin is undefined for zero, hence the x != y test
        // around it.
        int i = j + __builtin_ctzll(x ^ y) / 8;
        return a[i] > b[i] ? i + 1 : -(i + 1);
      }
    }
    for (; j < k; j++)
      if (a[j] != b[j]) return a[j] > b[j] ? j + 1 : -(j + 1);
    return 0;
  }
  if (t == 1) {
    // The last byte weighs most, so the scan runs backwards: FF 00 00 00 against 00 01 00 00 is
    // decided at index 1 and gives -1.
    for (int j = k - 1; j >= 0; j--)
      if (a[j] != b[j]) return (int)a[j] - (int)b[j];
    return 0;
  }
  if (t == 2 || t == 3) {
    int n = std::min(t == 2 ? 4 : 8, k);
    // In a little-endian real the sign is the top bit of the last byte. Differing signs settle the
    // order at once, which also puts -0 below +0.
    bool na = n > 0 && (a[n - 1] & 0x80), nb = n > 0 && (b[n - 1] & 0x80);
    if (na != nb) return na ? -1 : 1;
    for (int j = n - 1; j >= 0; j--)
      if (a[j] != b[j]) {
        int r = a[j] > b[j] ? 1 : -1;
        // For two negatives the larger magnitude is the smaller value. -2.0 ends in C0 and -1.5 in
        // BF, so r is 1 and the result -1.
        return na ? -r : r;
      }
    for (int j = n; j < k; j++)
      if (a[j] != b[j]) return (int)a[j] - (int)b[j];
    return 0;
  }
  // No value is returned after this call, so isam_fatal must not come back.
  isam_fatal(210);
}

void isam_infinite_key(uint8_t *key, int k, int keytype) {
  std::memset(key, 0xFF, (size_t)k);
  // All FF is the highest key for unsigned bytes, but as a real it has the sign bit set and would
  // sort below the positive values. Types 2 and 3 therefore get a top byte with that bit clear.
  int t = keytype & 0xEF & 0x03;
  if (t == 2 && k > 3) key[3] = 0x7E;
  if (t == 3 && k > 7) {
    key[6] = 0xEF;
    key[7] = 0x7F;
  }
}

namespace {

uint8_t rec_byte(const uint8_t *rec, int reclen, int at) {
  return at >= 0 && at < reclen ? rec[at] : 0;
}

uint8_t upcase(uint8_t c) { return c >= 'a' && c <= 'z' ? (uint8_t)(c - 32) : c; }

}  // namespace

// The bytes of one segment; every read is bounded by the record length.
int isam_segment_bytes(const SEGDEF &s, const uint8_t *rec, int reclen, int fixedlen, uint8_t *out) {
  // Callers supply ISAM_MAXKEY bytes for `out`; the clamp keeps longer segments inside it and
  // turns a negative length into an empty segment.
  int len = std::clamp<int>(s.length, 0, ISAM_MAXKEY);
  int base = s.mode & 0x0F;
  switch (base) {
    case 0: case 3:
      for (int i = 0; i < len; i++) out[i] = rec_byte(rec, reclen, s.offset + i);
      break;
    case 1: case 8: case 9:
      for (int i = 0; i < len; i++) out[i] = rec_byte(rec, reclen, s.offset + len - 1 - i);
      // Flipping the sign bit after the reversal makes signed integers sort as plain bytes: -1
      // becomes 7F FF, below 0 at 80 00.
      if (base == 8 && len) out[0] ^= 0x80;
      if (base == 9 && len) {
        // Negative reals are inverted whole so that larger magnitudes sort lower; the others just
        // get the top bit set, which places them above.
        if (out[0] & 0x80)
          for (int i = 0; i < len; i++) out[i] = (uint8_t)~out[i];
        else
          out[0] |= 0x80;
      }
      break;
    case 2:
      for (int i = 0; i < len; i++) out[i] = upcase(rec_byte(rec, reclen, s.offset + i));
      break;
    case 4: case 5: {
      int at = fixedlen;
      // `s.offset` counts zero-terminated strings here, not bytes. If the record ends first,
      // nothing is copied and the segment becomes all blanks.
      for (int skip = 0; skip < s.offset && at < reclen; at++)
        if (rec[at] == 0) skip++;
      int i = 0;
      for (; i < len && at < reclen && rec[at]; i++, at++) out[i] = base == 5 ? upcase(rec[at]) : rec[at];
      for (; i < len; i++) out[i] = ' ';
      break;
    }
    default:
      isam_fatal(226);
  }
  // 0x20: the alternative collating table; none is installed, so it is the
  // identity. 0x10: descending.
  if (s.mode & 0x10)
    for (int i = 0; i < len; i++) out[i] = (uint8_t)~out[i];
  return len;
}

// Returns the key length, or 0 when the record has a null key for this index. The whole
// ISAM_MAXKEY buffer is cleared first, so `key` must be that large.
int isam_build_key(int ifile, const uint8_t *rec, int reclen, uint32_t pos, uint8_t *key) {
  const SETTAB &s = isam.set[ifile];
  const FCB &m = isam.fcb[ifile];
  int k = m.h16(H_KEYLEN);
  bool dups = m.h8(H_DUPS) != 0;
  int c = dups ? k - 4 : k;
  std::memset(key, 0, ISAM_MAXKEY);
  int fixedlen = s.datafile >= 0 ? isam.fcb[s.datafile].h16(H_RECLEN) : 0;
  int n = 0;
  for (int i = 0; i < 3 && s.segs[i].offset != -1; i++) {
    uint8_t tmp[ISAM_MAXKEY];
    int len = isam_segment_bytes(s.segs[i], rec, reclen, fixedlen, tmp);
    // Segment bytes beyond c are cut off, which keeps the last four bytes free for the position
    // when duplicates are allowed.
    for (int j = 0; j < len && n < c; j++) key[n++] = tmp[j];
  }
  if (s.nullkey) {
    bool empty = true;
    for (int j = 0; j < c; j++)
      if (key[j] != s.emptych) empty = false;
    if (empty) return 0;
  }
  // Big-endian, so that a bytewise comparison puts equal keys in ascending order of position.
  if (dups && k >= 4) put32be(key + k - 4, pos);
  return k;
}

namespace {

int trailing_blanks(const uint8_t *key, int c) {
  int t = 0;
  while (t < c && key[c - 1 - t] == ' ') t++;
  return t;
}

int shared_prefix(const uint8_t *a, const uint8_t *b, int c) {
  int p = 0;
  while (p < c && a[p] == b[p]) p++;
  return p;
}

// How an entry is stored after `prev` (none for a node's first entry).
void entry_counts(const TREEINFO &t, const NENT *prev, const NENT &e, int &p, int &tb) {
  tb = (t.comp & 0x08) ? trailing_blanks(e.key, t.c) : 0;
  p = 0;
  if ((t.comp & 0x04) && prev) {
    int tprev = (t.comp & 0x08) ? trailing_blanks(prev->key, t.c) : 0;
    // The prefix may reach neither into this key's counted blanks nor into those of `prev`. After
    // "ABC     ", "ABC  X  " shares 5 bytes but stores p = min(5, 6, 3) = 3.
    p = std::min({shared_prefix(prev->key, e.key, t.c), t.c - tb, t.c - tprev});
  }
}

// A leaf entry with duplicates carries its position in the key's tail, so no separate pointer is
// stored.
bool has_ptr(const TREEINFO &t, bool leaf) { return !leaf || !t.dups; }

}  // namespace

// Must agree with what isam_node_encode writes. With 8-byte keys, both compressions and no
// duplicates, "ABD     " after "ABC     " takes 4 + 1 + 1 + (8 - 2 - 5) = 7 bytes.
int isam_entry_bytes(const TREEINFO &t, const NENT *prev, const NENT &e, bool leaf) {
  int n = has_ptr(t, leaf) ? 4 : 0;
  if (!t.comp) return n + t.k;
  int p, tb;
  entry_counts(t, prev, e, p, tb);
  return n + ((t.comp & 0x04) ? 1 : 0) + ((t.comp & 0x08) ? 1 : 0) + (t.c - p - tb) + (t.dups ? 4 : 0);
}

int isam_node_decode(const TREEINFO &t, const NODEBUF *b, std::vector<NENT> &out) {
  out.clear();
  const uint8_t *a = b->area.data();
  bool leaf = a[12] != 0;
  // The counts are read as signed, so values above 32767 turn negative and fail the check below.
  int count = (int16_t)get16(a + 8);
  int used = (int16_t)get16(a + 10);
  int limit = leaf ? t.leaflim : t.intlim;
  if (count < 0 || used < 0 || used > limit) isam_fatal(232);
  bool ptr = has_ptr(t, leaf);
  if (!t.comp) {
    int esz = (ptr ? 4 : 0) + t.k;
    if (count * esz != used) isam_fatal(232);
    out.resize((size_t)count);
    for (int i = 0; i < count; i++) {
      const uint8_t *e = a + 14 + i * esz;
      NENT &n = out[(size_t)i];
      n.ptr = ptr ? get32(e) : 0;
      std::memcpy(n.key, e + (ptr ? 4 : 0), (size_t)t.k);
      std::memset(n.key + t.k, 0, (size_t)(ISAM_MAXKEY - t.k));
      if (!ptr) n.ptr = get32be(n.key + t.k - 4);
    }
    return 0;
  }
  out.resize((size_t)count);
  int off = 14, end = 14 + used;
  for (int i = 0; i < count; i++) {
    NENT &n = out[(size_t)i];
    std::memset(n.key, 0, sizeof n.key);
    int need = (ptr ? 4 : 0) + ((t.comp & 0x04) ? 1 : 0) + ((t.comp & 0x08) ? 1 : 0);
    if (off + need > end) isam_fatal(232);
    n.ptr = ptr ? get32(a + off) : 0;
    off += ptr ? 4 : 0;
    int p = (t.comp & 0x04) ? a[off++] : 0;
    int tb = (t.comp & 0x08) ? a[off++] : 0;
    // A sum above t.c would make `rest` negative, and the first entry has no predecessor to take a
    // prefix from.
    if (p + tb > t.c || (i == 0 && p != 0)) isam_fatal(233);
    int rest = t.c - p - tb;
    if (off + rest + (t.dups ? 4 : 0) > end) isam_fatal(232);
    // The prefix comes from the key just rebuilt, so entries can be decoded only in order from the
    // start of the node.
    if (p) std::memcpy(n.key, out[(size_t)i - 1].key, (size_t)p);
    std::memcpy(n.key + p, a + off, (size_t)rest);
    off += rest;
    std::memset(n.key + p + rest, ' ', (size_t)tb);
    if (t.dups) {
      std::memcpy(n.key + t.c, a + off, 4);
      off += 4;
      if (!ptr) n.ptr = get32be(n.key + t.c);
    }
  }
  if (off != end) isam_fatal(232);
  return 0;
}

// Writes entries [from, to) behind the 14-byte header, which is left to the caller. `cap` includes
// that header. Returns the entry bytes used, or -1 when they don't fit, by which time earlier
// entries are already in `area`.
int isam_node_encode(const TREEINFO &t, const std::vector<NENT> &ents, size_t from, size_t to,
                     bool leaf, uint8_t *area, int cap) {
  bool ptr = has_ptr(t, leaf);
  int off = 14;
  for (size_t i = from; i < to; i++) {
    const NENT &e = ents[i];
    // The first entry of the range gets no predecessor, even when `from` is not 0, so the node can
    // be decoded by itself.
    const NENT *prev = i > from ? &ents[i - 1] : nullptr;
    int need = isam_entry_bytes(t, prev, e, leaf);
    if (off + need > cap) return -1;
    if (ptr) {
      put32(area + off, e.ptr);
      off += 4;
    }
    if (!t.comp) {
      std::memcpy(area + off, e.key, (size_t)t.k);
      off += t.k;
      continue;
    }
    int p, tb;
    entry_counts(t, prev, e, p, tb);
    if (t.comp & 0x04) area[off++] = (uint8_t)p;
    if (t.comp & 0x08) area[off++] = (uint8_t)tb;
    std::memcpy(area + off, e.key + p, (size_t)(t.c - p - tb));
    off += t.c - p - tb;
    if (t.dups) {
      std::memcpy(area + off, e.key + t.c, 4);
      off += 4;
    }
  }
  return off - 14;
}
