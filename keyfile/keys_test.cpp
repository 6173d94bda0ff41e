// Keys: comparison by key type, segment modes, null keys, duplicates,
// serial numbers, and compressed nodes against hand-made fixtures.
#include <cstring>

#include "keyfile/kfcheck.h"
#include "keyfile/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the value in the machine's own byte order; the expected bytes in these tests assume
// little-endian.
Bytes f32(float v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
Bytes f64(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}

TEST(KfKeys, ComparisonByKeyType) {
  // `exact` is the full return value to check, and 0 means that the sign alone is tested.
  struct Case { const char *what; Bytes a, b; int kt; int sign; int exact; };
  Bytes ab = key34("AB"), aa = key34("AA");
  Bytes lo3 = f64(1.0), hi3 = f64(1.0);
  hi3[0] = 1;   // differs only in the real's lowest byte
  const Case cases[] = {
      {"front: result is the position of the difference", ab, aa, 0, 1, 2},
      {"front, reversed", aa, ab, 0, -1, -2},
      {"front with compression bits", ab, aa, 12, 1, 2},
      {"bit 0x10 ignored", ab, aa, 0x10, 1, 2},
      {"back: 255 below 256", {0xFF, 0, 0, 0}, {0, 1, 0, 0}, 1, -1, 0},
      {"back: equal", {1, 2, 3, 4}, {1, 2, 3, 4}, 1, 0, 0},
      {"real8: 1.5 below 2.0", f64(1.5), f64(2.0), 3, -1, -1},
      {"real8: -2.0 below -1.5", f64(-2.0), f64(-1.5), 3, -1, -1},
      {"real8: lowest bits decide", lo3, hi3, 3, -1, -1},
      {"real8: negative below positive", f64(-1e-300), f64(1e-300), 3, -1, -1},
      {"real4: -0 below +0", f32(-0.0f), f32(0.0f), 2, -1, -1},
      {"real4: 3.0 above 2.5", f32(3.0f), f32(2.5f), 2, 1, 1},
  };
  for (const Case &c : cases) {
    int r = isam_key_compare(c.a.data(), c.b.data(), (int)c.a.size(), c.kt);
    // Reduces the result to -1, 0 or 1, since its size has a different meaning from one key type
    // to the next.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.what;
    if (c.exact) {
      EXPECT_EQ(r, c.exact) << c.what;
    }
  }
  // Equal reals: the bytes behind them decide, as A's byte minus B's.
  Bytes a = f32(1.0f), b = f32(1.0f);
  a.push_back(7);
  b.push_back(3);
  // Type 2 compares four bytes as a real; these are equal, so the fifth byte gives 7 - 3 = 4.
  EXPECT_EQ(isam_key_compare(a.data(), b.data(), 5, 2), 4);
  EXPECT_EQ(isam_key_compare(f64(2.0).data(), f64(2.0).data(), 8, 3), 0);
}

TEST(KfKeys, UnknownComparisonIsFatal) {
  // The hook throws KfFatal, which gets control out of isam_fatal and lets the loop go on to the
  // next type. It is global state and is taken out again at the end.
  isam_set_fatal_hook(kf_test_fatal);
  Bytes a(4, 1), b(4, 2);
  for (int kt : {5, 6, 7, 9, 13}) {
    try {
      isam_key_compare(a.data(), b.data(), 4, kt);
      ADD_FAILURE() << kt;
    } catch (const KfFatal &f) {
      EXPECT_EQ(f.code, 210) << kt;
    }
  }
  isam_set_fatal_hook(nullptr);
}

TEST(KfKeys, SegmentModes) {
  // Runs one segment over a whole record and returns just the bytes produced. `fixed` is the
  // length of the fixed part and matters to modes 4 and 5 alone.
  auto seg = [](int16_t off, int16_t len, int16_t mode, const Bytes &rec, int fixed = 0) {
    uint8_t out[ISAM_MAXKEY];
    int n = isam_segment_bytes(SEGDEF{off, len, mode}, rec.data(), (int)rec.size(), fixed, out);
    return Bytes(out, out + n);
  };
  auto i16 = [](int16_t v) { return Bytes{(uint8_t)(v & 0xFF), (uint8_t)((uint16_t)v >> 8)}; };
  // These three results rise as byte strings, 7F FF, 80 00, 80 01, just as -1, 0 and 1 do as
  // numbers.
  EXPECT_EQ(seg(0, 2, 8, i16(-1)), (Bytes{0x7F, 0xFF}));
  EXPECT_EQ(seg(0, 2, 8, i16(0)), (Bytes{0x80, 0x00}));
  EXPECT_EQ(seg(0, 2, 8, i16(1)), (Bytes{0x80, 0x01}));
  // Mode 8 gives 80 01 first; bit 0x10 then inverts both bytes.
  EXPECT_EQ(seg(0, 2, 0x18, i16(1)), (Bytes{0x7F, 0xFE}));   // descending
  EXPECT_EQ(seg(0, 3, 1, Bytes{1, 2, 3}), (Bytes{3, 2, 1}));
  // Offset 1 leaves out the 'x'. '{' follows 'z' directly in ASCII, so it checks the upper end of
  // the range that is converted.
  EXPECT_EQ(seg(1, 4, 2, Bytes{'x', 'a', 'B', 'z', '{'}), (Bytes{'A', 'B', 'Z', '{'}));
  EXPECT_EQ(seg(0, 4, 3, Bytes{9, 8, 7, 6}), (Bytes{9, 8, 7, 6}));
  // Reals: a negative one is inverted; with 0x10 the two cancel.
  Bytes neg = f32(-2.0f), pos = f32(2.0f);   // 00 00 00 C0, 00 00 00 40
  EXPECT_EQ(seg(0, 4, 9, neg), (Bytes{0x3F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(seg(0, 4, 0x19, neg), (Bytes{0xC0, 0x00, 0x00, 0x00}));
  EXPECT_EQ(seg(0, 4, 9, pos), (Bytes{0xC0, 0x00, 0x00, 0x00}));
  EXPECT_EQ(seg(0, 4, 0x19, pos), (Bytes{0x3F, 0xFF, 0xFF, 0xFF}));
  // Vectors compare byte by byte from the front, which is the order an index of type 0 would use.
  // -3.0 becomes 3F BF FF FF, below 3F FF FF FF for -2.0.
  EXPECT_LT(seg(0, 4, 9, f32(-3.0f)), seg(0, 4, 9, f32(-2.0f)));
  EXPECT_LT(seg(0, 4, 9, f32(-2.0f)), seg(0, 4, 9, f32(0.5f)));
  // Text fields of the variable part: skip `offset` strings behind the fixed part.
  Bytes var = {'F', 'I', 'X', 'a', 'b', 0, 'h', 'e', 'l', 'l', 'o', 0, 'z'};
  // The scan starts at byte 3, passes "ab" and its zero, and stops at the 'h' at byte 6.
  EXPECT_EQ(seg(1, 4, 4, var, 3), (Bytes{'h', 'e', 'l', 'l'}));
  EXPECT_EQ(seg(0, 4, 5, var, 3), (Bytes{'A', 'B', ' ', ' '}));
  // The last string has no closing zero; the end of the record ends it, and blanks fill the rest.
  EXPECT_EQ(seg(2, 3, 4, var, 3), (Bytes{'z', ' ', ' '}));
  EXPECT_EQ(seg(5, 3, 4, var, 3), (Bytes{' ', ' ', ' '}));   // past the record: blanks
  // Bytes past the record's end read as zeros, never outside it.
  EXPECT_EQ(seg(2, 4, 0, Bytes{1, 2, 3}), (Bytes{3, 0, 0, 0}));
}

// Describes a data file with up to three indexes of one segment each. The definition points into
// the fixture's own arrays, so tests can change `segs` and `idx` between calls and the next create
// or open sees it.
class KfKeySet : public KfTest {
 protected:
  KEYSEG segs[3]{};
  INDEXDEF idx[3]{};
  FILEDEF def{};
  char name[8] = "keyset";
  // Resets `def` but sets just three fields of each index. Segments, key lengths and the flags for
  // duplicates and null keys are up to the test.
  void define(int nidx, int reclen) {
    def = FILEDEF{};
    def.name = name;
    def.reqfile = -1;
    def.reclen = (uint16_t)reclen;
    def.dgrowth = 320;
    def.nidx = (int16_t)nidx;
    def.igrowth = 1024;
    def.idx = idx;
    def.filenum = -1;
    for (int i = 0; i < nidx; i++) {
      idx[i].nsegs = 1;
      idx[i].segs = &segs[i];
      idx[i].emptych = ' ';
    }
  }
  // Holds -1 until the set has been created or opened. The indexes follow the data file: the first
  // is d() + 1, the second d() + 2.
  int d() const { return def.filenum; }
};

TEST_F(KfKeySet, NullKeysAreNotIndexed) {
  ASSERT_EQ(isam_init(3, 12, 8), 0);
  define(2, 20);
  segs[0] = KEYSEG{0, 4, 0};
  segs[1] = KEYSEG{4, 6, 0};
  idx[0].keylen = 4;
  idx[1].keylen = 6;
  // With emptych ' ' from define(), a second key of six blanks counts as null, and isam_build_key
  // returns 0 for it.
  idx[1].nullkey = 1;
  ASSERT_EQ(isam_create_set(&def), 0);
  Bytes r = {'A', 'A', 'A', 'A', ' ', ' ', ' ', ' ', ' ', ' '};
  r.resize(20, '.');
  ASSERT_EQ(isam_add(d(), r.data(), 20), 0);
  Bytes r2 = r;
  // Only the first key changes, so both records have the same blank second key.
  r2[0] = 'B';
  ASSERT_EQ(isam_add(d(), r2.data(), 20), 0);   // a second null key is no duplicate
  // Both records have an entry in the first index and neither has one in the second.
  EXPECT_EQ(isam.fcb[d() + 1].h32(H_ACTIVE), 2u);
  EXPECT_EQ(isam.fcb[d() + 2].h32(H_ACTIVE), 0u);
  uint8_t k[ISAM_MAXKEY] = {'A', 'A', 'A', 'A'};
  int err = 0;
  EXPECT_EQ(isam_find_equal(d() + 1, k, &err), 140u);
  uint8_t blank[ISAM_MAXKEY] = {' ', ' ', ' ', ' ', ' ', ' '};
  EXPECT_EQ(isam_find_equal(d() + 2, blank, &err), 0u);
  // isam_delete takes no position, so the record to remove is set as the current one; 140 is where
  // the lookup above found "AAAA".
  isam.set[d()].currec = 140;
  ASSERT_EQ(isam_delete(d()), 0);   // leaves the second index alone
  ASSERT_EQ(isam_close_set(&def), 0);
  KFCHECK c;
  EXPECT_EQ(kf_check_set(name, &def, false, c), KF_OK) << (c.problems.empty() ? "" : c.problems[0]);
  // One key remains in the first index, that of the "BAAA" record.
  EXPECT_EQ(c.keys, (std::vector<long>{1, 0}));
}

TEST_F(KfKeySet, DuplicatesOrderByPositionAndSerialFields) {
  ASSERT_EQ(isam_init(3, 12, 8), 0);
  define(2, 24);
  segs[0] = KEYSEG{0, 4, 0};
  segs[1] = KEYSEG{8, 4, 3};   // the serial number
  // Four bytes of content plus four for the record position that tells duplicates apart.
  idx[0].keylen = 8;
  idx[0].dups = 1;
  idx[1].keylen = 4;
  ASSERT_EQ(isam_create_set(&def), 0);
  // One more than the segment's offset of 8.
  EXPECT_EQ(isam.fcb[d()].serialfield, 9);
  Bytes r(24, '.');
  std::memcpy(r.data(), "SAME", 4);
  for (int i = 0; i < 3; i++) {
    // isam_add writes the serial number into the buffer it is given, so each round starts from a
    // fresh copy.
    Bytes c = r;
    ASSERT_EQ(isam_add(d(), c.data(), 24), 0);
    EXPECT_EQ(get32be(c.data() + 8), (uint32_t)i + 1);   // written into the record
  }
  uint8_t k[ISAM_MAXKEY] = {'S', 'A', 'M', 'E'}, found[ISAM_MAXKEY];
  int err = 0;
  // The last four bytes of `k` are zero, below any real position, so the search lands on the first
  // "SAME". The records lie 24 bytes apart, at 144, 168 and 192.
  EXPECT_EQ(isam_find_ge(d() + 1, k, found, &err), 144u);
  EXPECT_EQ(get32be(found + 4), 144u);
  EXPECT_EQ(isam_next_key(d() + 1, found, &err), 168u);
  EXPECT_EQ(isam_next_key(d() + 1, found, &err), 192u);
  // The serial index orders the records by their time of adding.
  uint8_t s[ISAM_MAXKEY] = {0, 0, 0, 2};
  // Serial 2, stored big-endian, belongs to the second record added.
  EXPECT_EQ(isam_find_equal(d() + 2, s, &err), 168u);
  // Equal keys and positions cannot go in twice.
  uint8_t dk[ISAM_MAXKEY] = {'S', 'A', 'M', 'E'};
  EXPECT_EQ(isam_insert_key(d() + 1, dk, 168), IE_DUPKEY);
  ASSERT_EQ(isam_close_set(&def), 0);
  KFCHECK c;
  EXPECT_EQ(kf_check_set(name, &def, false, c), KF_OK) << (c.problems.empty() ? "" : c.problems[0]);
}

TEST_F(KfKeySet, DefinitionsThatDoNotAddUpAreRefused) {
  ASSERT_EQ(isam_init(3, 12, 8), 0);
  define(1, 24);
  segs[0] = KEYSEG{0, 4, 0};
  idx[0].keylen = 8;   // 4 + 4 only with duplicates
  // The segment gives 4 bytes but the key length says 8. The refusal must come before either file
  // is created, which the next two checks confirm.
  EXPECT_EQ(isam_create_set(&def), IE_SEGLEN);
  EXPECT_FALSE(std::filesystem::exists("keyset.dat"));
  EXPECT_FALSE(std::filesystem::exists("keyset.idx"));
  idx[0].dups = 1;
  ASSERT_EQ(isam_create_set(&def), 0);
  ASSERT_EQ(isam_close_set(&def), 0);
  // The files are valid now, but the definition no longer adds up, so opening has to make the same
  // check as creating.
  idx[0].dups = 0;
  EXPECT_EQ(isam_open_set(&def), IE_SEGLEN);
  // A refused open must leave no file slot in use.
  for (int i = 0; i < isam.nfiles; i++) EXPECT_EQ(isam.fcb[i].status, 'n');
}

// A compressed leaf written by hand: prefix (0x04) and trailing-blank (0x08)
// compression, 8-byte keys, no duplicates.
//   "ABC     "  p 0 t 5 "ABC"
//   "ABD     "  p 2 t 5 "D"
//   "B       "  p 0 t 7 "B"      (shares "" with "ABD")
//   "BA  X   "  p 1 t 3 "A  X"   (at most 8 - 7 shared with "B       ")
Bytes compressed_leaf(int nodesize) {
  // The rest of the node stays zero, including the high key slot, which a caller has to fill
  // before the node is used.
  Bytes n((size_t)nodesize, 0);
  const Bytes entries[] = {
      {0xA0, 0, 0, 0, 0, 5, 'A', 'B', 'C'},
      {0xB0, 0, 0, 0, 2, 5, 'D'},
      {0xC0, 0, 0, 0, 0, 7, 'B'},
      {0xD0, 0, 0, 0, 1, 3, 'A', ' ', ' ', 'X'},
  };
  size_t off = 14;
  for (const Bytes &e : entries) {
    std::copy(e.begin(), e.end(), n.begin() + (long)off);
    off += e.size();
  }
  put16(n.data() + 8, 4);
  // The entries take 9 + 7 + 7 + 10 = 33 bytes; the 14 header bytes are not counted.
  put16(n.data() + 10, (uint16_t)(off - 14));
  n[12] = 1;
  n[13] = 0;
  return n;
}

TEST_F(KfTest, CompressedLeafIsReadAndWrittenAsStored) {
  ASSERT_EQ(isam_init(3, 12, 8), 0);
  ASSERT_EQ(isam_create_index(0, "comp.idx", 8, 12, 0, 0, 1024, 0), 0);
  GEOM g;
  isam_geometry(1024, 8, 12, false, g);
  // The handler writes the same bytes for these keys.
  const char *keys[] = {"B       ", "ABD     ", "BA  X   ", "ABC     "};
  const uint32_t ptrs[] = {0xC0, 0xB0, 0xD0, 0xA0};
  for (int i = 0; i < 4; i++) {
    uint8_t k[ISAM_MAXKEY] = {};
    std::memcpy(k, keys[i], 8);
    ASSERT_EQ(isam_insert_key(0, k, ptrs[i]), 0);
  }
  // Closing comes first so that the node can be read from the file. The leaf is the second
  // 1024-byte block.
  ASSERT_EQ(isam_close_file(0, 0), 0);
  Bytes x = file_bytes("comp.idx");
  ASSERT_EQ(x.size(), 2048u);
  Bytes fixture = compressed_leaf(1024);
  long used = 14 + le16(fixture, 10);
  EXPECT_EQ(used, 14 + 33);
  // Compares no further than the used bytes, since what lies between them and the high key is not
  // part of the entries.
  EXPECT_EQ(Bytes(x.begin() + 1024, x.begin() + 1024 + used), Bytes(fixture.begin(), fixture.begin() + used));
  // High key, uncompressed, in the last slot.
  EXPECT_EQ(Bytes(x.begin() + 1024 + 14 + g.leaflim, x.begin() + 1024 + 14 + g.leaflim + 8), Bytes(8, 0xFF));

  // And reads a node it did not write: the fixture with another high key.
  Bytes node = compressed_leaf(1024);
  std::memset(node.data() + 14 + g.leaflim, 0xFF, 8);
  patch("comp.idx", 1024, node);
  ASSERT_EQ(isam_open_file(0, "comp.idx", 0), 0);
  // `ge` is the pointer of the first key not below the probe, or 0 if there is none. "ABCA    "
  // falls between two stored keys and gives the later one, 0xB0.
  struct Probe { const char *key; uint32_t ge; const char *found; };
  const Probe probes[] = {
      {"A       ", 0xA0, "ABC     "}, {"ABC     ", 0xA0, "ABC     "}, {"ABCA    ", 0xB0, "ABD     "},
      {"AC      ", 0xC0, "B       "}, {"B       ", 0xC0, "B       "}, {"BA      ", 0xD0, "BA  X   "},
      {"BA  X   ", 0xD0, "BA  X   "}, {"BB      ", 0, ""},
  };
  for (const Probe &p : probes) {
    uint8_t k[ISAM_MAXKEY] = {}, found[ISAM_MAXKEY] = {};
    std::memcpy(k, p.key, 8);
    int err = 0;
    EXPECT_EQ(isam_find_ge(0, k, found, &err), p.ge) << p.key;
    if (p.ge) {
      EXPECT_EQ(std::string((char *)found, 8), p.found) << p.key;
    }
  }
  // Removing "B       " stores "BA  X   " again against "ABD     ".
  uint8_t k[ISAM_MAXKEY] = {};
  std::memcpy(k, "B       ", 8);
  ASSERT_EQ(isam_delete_key(0, k, 0xC0), 0);
  ASSERT_EQ(isam_close_file(0, 0), 0);
  x = file_bytes("comp.idx");
  // "ABD     " and "BA  X   " share nothing, so the prefix drops from 1 to 0 and the 'B' is
  // written out. The total is 9 + 7 + 11 = 27 bytes.
  const Bytes after = {0xA0, 0, 0, 0, 0, 5, 'A', 'B', 'C', 0xB0, 0, 0, 0, 2, 5, 'D',
                       0xD0, 0, 0, 0, 0, 3, 'B', 'A', ' ', ' ', 'X'};
  EXPECT_EQ(le16(x, 1024 + 8), 3);
  EXPECT_EQ(le16(x, 1024 + 10), after.size());
  EXPECT_EQ(Bytes(x.begin() + 1038, x.begin() + 1038 + (long)after.size()), after);
}

TEST_F(KfTest, DamagedCompressedCountsAreFatal) {
  ASSERT_EQ(isam_init(3, 12, 8), 0);
  ASSERT_EQ(isam_create_index(0, "bad.idx", 8, 12, 0, 0, 1024, 0), 0);
  // The key is 'A' and seven zeros, with no blanks to compress, so the single entry takes 4 + 2 +
  // 8 = 14 bytes.
  uint8_t k[ISAM_MAXKEY] = {'A'};
  ASSERT_EQ(isam_insert_key(0, k, 5), 0);
  ASSERT_EQ(isam_close_file(0, 0), 0);
  struct Case { size_t off; Bytes bytes; int fatal; };
  const Case cases[] = {
      {1024 + 18, {6, 5}, 233},          // p + t above the key length
      {1024 + 10, {0x40, 0}, 232},       // bytes used beyond the entries
      {1024 + 8, {9, 0}, 232},           // more entries than bytes
  };
  for (const Case &c : cases) {
    // A fatal error leaves the index open in the handler's state, so each round starts anew.
    isam_reset();
    ASSERT_EQ(isam_init(3, 12, 8), 0);
    Bytes orig = file_bytes("bad.idx");
    patch("bad.idx", (long)c.off, c.bytes);
    // Opening still succeeds; the damage shows when the search decodes the leaf.
    ASSERT_EQ(isam_open_file(0, "bad.idx", 0), 0);
    int err = 0;
    uint8_t found[ISAM_MAXKEY];
    try {
      isam_find_ge(0, k, found, &err);
      ADD_FAILURE() << c.off;
    } catch (const KfFatal &f) {
      EXPECT_EQ(f.code, c.fatal) << c.off;
    }
    // Puts the whole file back, so each case meets just its own damage.
    patch("bad.idx", 0, orig);
  }
}

}  // namespace
