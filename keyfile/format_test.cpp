// File formats byte by byte: node geometry, the headers of new files, the
// layout of a split, and the checks an open makes of a header.
#include <cstring>
#include <limits>

#include "keyfile/kfcheck.h"
#include "keyfile/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(KfGeometry, WorkedValues) {
  struct Case { int ns, k, kt; bool dups; int m, n, leaflim, intlim; };
  const Case cases[] = {
      {1024, 34, 0, false, 26, 26, 954, 1010},   // dictionary index 0, user data files
      {1024, 4, 1, false, 126, 126, 1004, 1010}, // dictionary index 1
      {1024, 17, 0, false, 48, 48, 991, 1010},   // forms files
      {256, 6, 0, true, 24, 40, 234, 242},       // free-space index
      {1024, 34, 0x0C, false, 25, 25, 964, 1010},// both compression bytes: k' = 36
  };
  for (const Case &c : cases) {
    GEOM g;
    ASSERT_TRUE(isam_geometry(c.ns, c.k, c.kt, c.dups, g));
    EXPECT_EQ(g.intents, c.m) << c.k;
    EXPECT_EQ(g.leafslots, c.n) << c.k;
    EXPECT_EQ(g.leaflim, c.leaflim) << c.k;
    EXPECT_EQ(g.intlim, c.intlim) << c.k;
  }
  GEOM g;
  EXPECT_FALSE(isam_geometry(128, 35, 0, false, g));  // fewer than 3 interior entries
}

class KfFormat : public KfTest {};

struct Field { int off, width; uint32_t value; };

void expect_fields(const Bytes &b, size_t base, std::initializer_list<Field> fields, const char *what) {
  for (const Field &f : fields) {
    uint32_t v = f.width == 1 ? b[base + f.off]
               : f.width == 2 ? (uint32_t)(b[base + f.off] | b[base + f.off + 1] << 8)
                              : (uint32_t)b[base + f.off] | (uint32_t)b[base + f.off + 1] << 8 |
                                    (uint32_t)b[base + f.off + 2] << 16 | (uint32_t)b[base + f.off + 3] << 24;
    EXPECT_EQ(v, f.value) << what << " offset " << f.off;
  }
}

TEST_F(KfFormat, NewFixedLengthSetHeaders) {
  ASSERT_EQ(kf_create("custfile", "DAT", 40, 0, 34, 0, KF_KIND_FIXED), KF_OK);
  Bytes d = file_bytes("custfile.dat");
  ASSERT_EQ(d.size(), 160u);   // the header area up to the first record at 160
  expect_fields(d, 0, {{0, 2, 97}, {2, 2, 0}, {4, 2, 40}, {6, 2, 320}, {8, 2, 0}, {10, 2, 0},
                       {16, 1, 0}, {17, 1, 0}, {18, 1, 1}, {20, 4, 0}, {24, 4, 0}, {28, 4, 159},
                       {32, 4, 159}, {36, 4, 0}, {40, 4, 0}, {44, 4, 0}, {58, 2, 0}, {60, 2, 0},
                       {62, 2, 0}}, "data");
  Bytes x = file_bytes("custfile.idx");
  ASSERT_EQ(x.size(), 1024u);
  expect_fields(x, 0, {{0, 2, 97}, {2, 2, 1024}, {6, 2, 1024}, {8, 2, 0}, {10, 2, 1}, {16, 1, 0},
                       {17, 1, 0}, {18, 1, 0}, {20, 4, 0}, {28, 4, 1023}, {32, 4, 1023}, {36, 4, 0},
                       {40, 4, 0}, {50, 2, 954}, {52, 2, 1010}, {54, 2, 26}, {56, 2, 26},
                       {58, 2, 34}, {60, 2, 0}, {62, 2, 0}}, "index");
}

TEST_F(KfFormat, NewVariableLengthSetWithTwoIndexes) {
  ASSERT_EQ(kf_create("pcqdd", "DAT", 40, 0, 34, 0, KF_KIND_VAR), KF_OK);
  Bytes d = file_bytes("pcqdd.dat");
  ASSERT_EQ(d.size(), 256u);
  expect_fields(d, 0, {{0, 2, 97}, {2, 2, 256}, {4, 2, 40}, {6, 2, 24576}, {8, 2, 4}, {10, 2, 2},
                       {16, 1, 0}, {18, 1, 1}, {28, 4, 255}, {32, 4, 255}, {40, 4, 0}, {50, 2, 234},
                       {52, 2, 242}, {54, 2, 40}, {56, 2, 24}, {58, 2, 6}}, "data");
  Bytes x = file_bytes("pcqdd.idx");
  ASSERT_EQ(x.size(), 1024u);
  expect_fields(x, 0, {{58, 2, 34}, {60, 2, 1}, {62, 2, 0}, {17, 1, 0}}, "host");
  expect_fields(x, 64, {{0, 2, 97}, {2, 2, 1024}, {6, 2, 0xFFFF}, {8, 2, 0xFFFF}, {10, 2, 1},
                        {17, 1, 1}, {18, 1, 0}, {28, 4, 0xFFFFFFFF}, {32, 4, 0xFFFFFFFF},
                        {50, 2, 1004}, {52, 2, 1010}, {54, 2, 126}, {56, 2, 126}, {58, 2, 4},
                        {60, 2, 0xFFFF}, {62, 2, 1}}, "member 1");
}

TEST_F(KfFormat, FirstRecordPositionAndIndexHeaderArea) {
  ASSERT_EQ(isam_init(3, 40, 8), 0);
  struct Case { int reclen; int32_t first; };
  for (const Case &c : {Case{5, 130}, Case{128, 128}, Case{200, 200}, Case{2000, 2000}, Case{40, 160}}) {
    std::string name = "r" + std::to_string(c.reclen) + ".dat";
    ASSERT_EQ(isam_create_data(0, name.c_str(), c.reclen, 320, 0), 0);
    EXPECT_EQ((int32_t)isam.fcb[0].h32(H_LOGEND) + 1, c.first) << c.reclen;
    ASSERT_EQ(isam_close_file(0, 0), 0);
    // At most the three node buffers' worth of the area is written.
    EXPECT_EQ(file_bytes(name).size(), (size_t)std::min(c.first, 3 * 1024)) << c.reclen;
  }
  ASSERT_EQ(isam_create_index(0, "wide.idx", 10, 0, 0, 31, 1024, 0), 0);
  EXPECT_EQ(isam.fcb[0].h32(H_LOGEND), 2047u);
  for (int m = 1; m <= 31; m++) ASSERT_EQ(isam_add_member(0, 10, 0, 0, m), 0) << m;
  ASSERT_EQ(isam_close_file(0, 0), 0);
  Bytes x = file_bytes("wide.idx");
  ASSERT_EQ(x.size(), 2048u);
  expect_fields(x, 64 * 31, {{62, 2, 31}, {58, 2, 10}}, "member 31");
  EXPECT_EQ(isam_create_index(0, "toomany.idx", 10, 0, 0, 32, 1024, 0), IE_MEMBERS);
}

// Ascending 34-byte keys into a new index: 25 fit a leaf, the 26th splits
// it at the middle and makes an interior root over the two leaves.
TEST_F(KfFormat, AscendingKeysSplitAtTheMiddle) {
  ASSERT_EQ(kf_create("split", "DAT", 40, 0, 34, 0, KF_KIND_FIXED), KF_OK);
  KFHANDLE *h = nullptr;
  ASSERT_EQ(kf_handle_new(&h), KF_OK);
  ASSERT_EQ(kf_open(h, "split", 15, 15, KF_KIND_FIXED), KF_OK);
  auto key = [](int i) {
    char b[8];
    snprintf(b, sizeof b, "K%03d", i);
    return key34(b);
  };
  auto rec = [&](int i) {
    Bytes r = key(i);
    r.resize(40, 'r');
    return r;
  };
  for (int i = 1; i <= 26; i++) ASSERT_EQ(kf_add(h, rec(i).data(), 40), KF_OK) << i;
  ASSERT_EQ(kf_close(h), KF_OK);
  Bytes x = file_bytes("split.idx");
  ASSERT_EQ(x.size(), 4096u);
  EXPECT_EQ(le32(x, 40), 3072u);   // root
  EXPECT_EQ(le32(x, 20), 26u);     // key count
  Bytes inf(34, 0xFF);
  auto node_key = [&](size_t node, size_t off) { return Bytes(x.begin() + (long)(node + off), x.begin() + (long)(node + off + 34)); };
  // Left leaf at 1024: keys 1..13, its high key the separator (key 13).
  EXPECT_EQ(le32(x, 1024 + 0), 2048u);
  EXPECT_EQ(le32(x, 1024 + 4), 0u);
  EXPECT_EQ(le16(x, 1024 + 8), 13);
  EXPECT_EQ(le16(x, 1024 + 10), 13 * 38);
  EXPECT_EQ(x[1024 + 12], 1);
  EXPECT_EQ(x[1024 + 13], 0);
  for (int i = 1; i <= 13; i++) {
    size_t e = 1024 + 14 + (size_t)(i - 1) * 38;
    EXPECT_EQ(le32(x, e), 160u + 40u * (uint32_t)(i - 1)) << i;
    EXPECT_EQ(node_key(e, 4), key(i)) << i;
  }
  EXPECT_EQ(node_key(1024, 968), key(13));
  // Right leaf at 2048: keys 14..26, high key the infinite key.
  EXPECT_EQ(le32(x, 2048 + 0), 0u);
  EXPECT_EQ(le32(x, 2048 + 4), 1024u);
  EXPECT_EQ(le16(x, 2048 + 8), 13);
  EXPECT_EQ(node_key(2048, 14 + 4), key(14));
  EXPECT_EQ(node_key(2048, 14 + 12 * 38 + 4), key(26));
  EXPECT_EQ(node_key(2048, 968), inf);
  // Interior root at 3072: (key 13 -> 1024), (infinite -> 2048).
  EXPECT_EQ(le16(x, 3072 + 8), 2);
  EXPECT_EQ(le16(x, 3072 + 10), 76);
  EXPECT_EQ(x[3072 + 12], 0);
  EXPECT_EQ(le32(x, 3072 + 14), 1024u);
  EXPECT_EQ(node_key(3072, 18), key(13));
  EXPECT_EQ(le32(x, 3072 + 52), 2048u);
  EXPECT_EQ(node_key(3072, 56), inf);

  // Thirteen more keys split the right leaf again at its middle; the root
  // gets the new separator in front of the infinite entry.
  ASSERT_EQ(kf_open(h, "split", 15, 15, KF_KIND_FIXED), KF_OK);
  for (int i = 27; i <= 39; i++) ASSERT_EQ(kf_add(h, rec(i).data(), 40), KF_OK) << i;
  ASSERT_EQ(kf_close(h), KF_OK);
  x = file_bytes("split.idx");
  EXPECT_EQ(le16(x, 2048 + 8), 13);
  EXPECT_EQ(le32(x, 2048 + 0), 4096u);
  EXPECT_EQ(node_key(2048, 968), key(26));
  EXPECT_EQ(le16(x, 4096 + 8), 13);
  EXPECT_EQ(le32(x, 4096 + 4), 2048u);
  EXPECT_EQ(node_key(4096, 968), inf);
  EXPECT_EQ(le16(x, 3072 + 8), 3);
  EXPECT_EQ(node_key(3072, 18), key(13));
  EXPECT_EQ(le32(x, 3072 + 52), 2048u);
  EXPECT_EQ(node_key(3072, 56), key(26));
  EXPECT_EQ(le32(x, 3072 + 90), 4096u);
  EXPECT_EQ(node_key(3072, 94), inf);
  KFCHECK c;
  EXPECT_EQ(kf_check_set("split", nullptr, false, c), KF_OK);
  kf_handle_free(h);

  // The dump shows the same tree.
  char *text = nullptr;
  size_t size = 0;
  FILE *mem = open_memstream(&text, &size);
  ASSERT_EQ(kf_dump_set("split", mem, true), KF_OK);
  fclose(mem);
  std::string dump(text, size);
  free(text);
  for (const char *want : {"node 3072 interior: 3 entries, right 0, left 0", "node 1024 leaf: 13 entries, right 2048, left 0",
                           "node 4096 leaf: 13 entries, right 0, left 2048", "high key \"K026\"", "160 \"K001\""})
    EXPECT_NE(dump.find(want), std::string::npos) << want << "\n" << dump.substr(0, 2000);
}

// The rightmost leaf of any index carries the infinite key of its type.
TEST_F(KfFormat, InfiniteKeyByKeyType) {
  struct Case { int kt; Bytes key; };
  const Case cases[] = {
      {0, Bytes(8, 0xFF)},
      {1, Bytes(8, 0xFF)},
      {2, Bytes{0xFF, 0xFF, 0xFF, 0x7E, 0xFF, 0xFF, 0xFF, 0xFF}},
      {3, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0x7F}},
  };
  for (const Case &c : cases) {
    Bytes k(8);
    isam_infinite_key(k.data(), 8, c.kt);
    EXPECT_EQ(k, c.key) << c.kt;
  }
  uint8_t inf[8];
  isam_infinite_key(inf, 8, 3);
  double d;
  std::memcpy(&d, inf, 8);
  EXPECT_EQ(d, std::numeric_limits<double>::max());
}

// Each damaged header is refused with its error, in the order the checks
// are made; the file numbers stay free afterwards.
TEST_F(KfFormat, OpenChecksInOrder) {
  struct Case { const char *what; const char *file; std::vector<std::pair<int, Bytes>> patches; int error; };
  const Case cases[] = {
      {"file type 3", "dat", {{10, {3, 0}}}, IE_FILETYPE},
      {"file type before format", "dat", {{10, {3, 0}}, {0, {98, 0}}}, IE_FILETYPE},
      {"node size above 1024", "idx", {{2, {0x00, 0x08}}}, IE_NODESIZE},
      {"node size before format", "idx", {{2, {0x00, 0x08}}, {0, {98, 0}}}, IE_NODESIZE},
      {"format 98", "dat", {{0, {98, 0}}}, IE_FORMAT},
      {"format before key length", "idx", {{0, {98, 0}}, {58, {65, 0}}}, IE_FORMAT},
      {"key length 65", "idx", {{58, {65, 0}}}, IE_KEYLEN},
      {"key length before flag 0x63", "idx", {{58, {65, 0}}, {16, {0x63}}}, IE_KEYLEN},
      {"update flag 0x63", "dat", {{16, {0x63}}}, IE_FLAG63},
      {"flag 0x63 before members", "idx", {{16, {0x63}}, {60, {32, 0}}}, IE_FLAG63},
      {"32 extra members", "idx", {{60, {32, 0}}}, IE_MEMBERS},
      {"host with member number 1", "idx", {{62, {1, 0}}}, IE_MEMBERS},
      {"members before the open flag", "idx", {{60, {32, 0}}, {16, {255}}}, IE_MEMBERS},
      {"left open (255)", "dat", {{16, {255}}}, IE_NOTCLOSED},
      {"index left open", "idx", {{16, {255}}}, IE_NOTCLOSED},
      {"extra member without its header", "idx", {{60, {1, 0}}}, IE_MEMBERS},
      {"leaf byte limit beyond the node", "idx", {{50, {0x00, 0x10}}}, IE_NODESIZE},
      {"header cut short", "trunc", {}, IE_READ},
  };
  for (const Case &c : cases) {
    isam_reset();
    std::filesystem::remove("set.dat");
    std::filesystem::remove("set.idx");
    ASSERT_EQ(kf_create("set", "DAT", 40, 0, 34, 0, KF_KIND_FIXED), KF_OK);
    std::string file = std::string("set.") + (std::strcmp(c.file, "idx") == 0 ? "idx" : "dat");
    if (std::strcmp(c.file, "trunc") == 0) std::filesystem::resize_file("set.dat", 40);
    for (const auto &p : c.patches) patch(file, p.first, p.second);
    KFHANDLE *h = nullptr;
    ASSERT_EQ(kf_handle_new(&h), KF_OK);
    EXPECT_EQ(kf_open(h, "set", 15, 15, KF_KIND_FIXED), c.error) << c.what;
    for (int i = 0; i < isam.nfiles; i++) EXPECT_EQ(isam.fcb[i].status, 'n') << c.what << " file " << i;
    EXPECT_EQ(isam.handles, 0) << c.what;
    kf_handle_free(h);
  }
}

TEST_F(KfFormat, CloseWritesNodesThenHeadersWithTheFlagCleared) {
  ASSERT_EQ(kf_create("flag", "DAT", 40, 0, 34, 0, KF_KIND_FIXED), KF_OK);
  KFHANDLE *h = nullptr;
  ASSERT_EQ(kf_handle_new(&h), KF_OK);
  ASSERT_EQ(kf_open(h, "flag", 15, 15, KF_KIND_FIXED), KF_OK);
  // Opening changes nothing on disk.
  EXPECT_EQ(file_bytes("flag.dat")[16], 0);
  Bytes r = key34("ONE");
  r.resize(40, 'x');
  ASSERT_EQ(kf_add(h, r.data(), 40), KF_OK);
  // The first change put the flag on disk, synced, before anything else.
  EXPECT_EQ(file_bytes("flag.dat")[16], 255);
  EXPECT_EQ(file_bytes("flag.idx")[16], 255);
  // The node is still in the cache: the index file has only its header area.
  EXPECT_EQ(file_bytes("flag.idx").size(), 1024u);
  // A commit writes the node and headers; the flag stays until the close.
  ASSERT_EQ(kf_commit(h), KF_OK);
  Bytes x = file_bytes("flag.idx");
  ASSERT_EQ(x.size(), 2048u);
  EXPECT_EQ(le32(x, 40), 1024u);
  EXPECT_EQ(le32(x, 20), 1u);
  EXPECT_EQ(x[16], 255);
  r[0] = 'T';
  ASSERT_EQ(kf_add(h, r.data(), 40), KF_OK);
  pf_stats_reset();
  ASSERT_EQ(kf_close(h), KF_OK);
  EXPECT_GE(pf_stats().syncs, 4);   // each file: before and after its flag is cleared
  x = file_bytes("flag.idx");
  EXPECT_EQ(x[16], 0);
  EXPECT_EQ(le32(x, 20), 2u);
  EXPECT_EQ(le16(x, 1024 + 8), 2);
  Bytes d = file_bytes("flag.dat");
  EXPECT_EQ(d[16], 0);
  EXPECT_EQ(le32(d, 20), 2u);
  kf_handle_free(h);
}

}  // namespace
