// B-tree indexes against an ordered map: long random runs of adds, deletes
// and searches with small nodes, for every key type with and without
// compression and duplicates; and the three-buffer node cache.
#include <cstring>
#include <map>
#include <random>

#include "keyfile/kfcheck.h"
#include "keyfile/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One row of the test matrix. The low two bits of `keytype` choose how gen_segment makes the
// bytes, and bits 4 and 8 turn on compression (isam_tree_info masks them with 0x0C).
struct Config {
  const char *name;
  int keytype;
  int segbytes;   // key bytes taken from the record (offset 1)
  bool dups;
};

// The index key of a record as the definition makes it (one mode-0
// segment at offset 1, then the position suffix with duplicates).
std::string model_key(const Config &c, const Bytes &rec, uint32_t pos) {
  // Starts at 1 because byte 0 of a record is the constant 'R'. The suffix must be big-endian, as
  // isam_insert_key writes it into the last four key bytes; without duplicates `pos` has no
  // effect.
  std::string k(rec.begin() + 1, rec.begin() + 1 + c.segbytes);
  if (c.dups) {
    uint8_t s[4];
    put32be(s, pos);
    k.append(reinterpret_cast<char *>(s), 4);
  }
  return k;
}

// Orders the map by the library's own key comparison, so keys the index holds equal are one entry
// in the map too. `k` is the full key length, position suffix included.
struct KeyLess {
  int k, kt;
  bool operator()(const std::string &a, const std::string &b) const {
    return isam_key_compare(reinterpret_cast<const uint8_t *>(a.data()), reinterpret_cast<const uint8_t *>(b.data()), k, kt) < 0;
  }
};

// `def` points to `idx` and `idx` to `seg`, all members of the fixture, so the definition stays
// valid for as long as a test uses the set.
class KfModel : public KfTest, public ::testing::WithParamInterface<Config> {
 protected:
  static constexpr int RECLEN = 24;
  // The seed is fixed and each test gets a new fixture, so a failing operation number comes up
  // again on the next run.
  std::mt19937 rng{12345};
  FILEDEF def{};
  INDEXDEF idx{};
  KEYSEG seg{};
  char name[16] = "model";

  // Gives 0 to n-1. `n` must be above zero, which is why callers that pass the model's size test
  // for an empty model first.
  int rnd(int n) { return (int)(rng() % (uint32_t)n); }

  // Segment bytes with many shared prefixes, trailing blanks and repeats.
  Bytes gen_segment(const Config &c) {
    Bytes s((size_t)c.segbytes, 0);
    int t = c.keytype & 3;
    if (t == 0) {
      static const char *const pre[] = {"", "A", "AB", "ABC", "B", "BA"};
      std::string v = pre[rnd(6)];
      int n = rnd(9);
      for (int i = 0; i < n; i++) v += (char)('a' + rnd(4));
      // At most 3 prefix letters and 8 more make 11, so a 16-byte segment ends in at least five
      // blanks.
      for (size_t i = 0; i < s.size(); i++) s[i] = i < v.size() ? (uint8_t)v[i] : ' ';
    } else if (t == 1) {
      // Multiples of 97 up to 2999 * 97 = 290903 vary in more than the lowest byte, so the order
      // in which bytes are compared matters.
      put32(s.data(), (uint32_t)rnd(3000) * 97u);
    } else {
      static const double vals[] = {0.0, -0.0, 1.0, -1.0, 1.5, -1.5, 2.0, -2.0, 1e-30, -1e-30, 3e20, -3e20, 0.1, 7.25};
      double d = vals[rnd(14)] * (1 + rnd(50));
      if (t == 2) {
        float f = (float)d;
        std::memcpy(s.data(), &f, 4);
        // The bytes behind the number vary as well, so equal numbers turn up with different tails.
        for (int i = 4; i < c.segbytes; i++) s[(size_t)i] = (uint8_t)rnd(3);
      } else {
        std::memcpy(s.data(), &d, 8);
        for (int i = 8; i < c.segbytes; i++) s[(size_t)i] = (uint8_t)rnd(3);
      }
    }
    return s;
  }

  Bytes gen_record(const Config &c) {
    Bytes r(RECLEN, 'f');
    r[0] = 'R';
    Bytes s = gen_segment(c);
    std::copy(s.begin(), s.end(), r.begin() + 1);
    // The varying last byte lies outside the key, so records with the same key bytes can still be
    // told apart when they are read back.
    r[RECLEN - 1] = (uint8_t)rnd(256);
    if (r[RECLEN - 1] == 0xFF) r[RECLEN - 1] = 0;
    return r;
  }

  void define(const Config &c) {
    seg = KEYSEG{1, (int16_t)c.segbytes, 0};
    idx = INDEXDEF{};
    // The key length counts the position suffix: 16 segment bytes make a 20-byte key with
    // duplicates.
    idx.keylen = (int16_t)(c.segbytes + (c.dups ? 4 : 0));
    idx.keytype = (int16_t)c.keytype;
    idx.dups = c.dups;
    idx.emptych = ' ';
    idx.nsegs = 1;
    idx.segs = &seg;
    def = FILEDEF{};
    def.name = name;
    def.reqfile = -1;
    def.reclen = RECLEN;
    def.dgrowth = 256;
    def.dmode = 0;
    def.nidx = 1;
    def.igrowth = 128;
    def.imode = 0;
    def.idx = &idx;
    def.filenum = -1;
  }

  // Compares the files with the model's key count. A failed ASSERT here leaves only this function,
  // so the caller's loops must look at HasFatalFailure themselves.
  void check(const char *when, size_t expect_keys) {
    ASSERT_EQ(isam_commit(def.filenum), 0) << when;
    KFCHECK c;
    int r = kf_check_set(name, &def, true, c);
    ASSERT_EQ(r, KF_OK) << when << ": " << (c.problems.empty() ? "" : c.problems[0]);
    ASSERT_EQ(c.keys.at(0), (long)expect_keys) << when;
  }
};

// Applies each operation to the index and to an ordered map and compares the answers. `model` maps
// a key to its record position, `recs` a position to the record's bytes; add and remove must keep
// the two in step.
TEST_P(KfModel, RandomRunsAgainstAnOrderedMap) {
  const Config c = GetParam();
  ASSERT_EQ(isam_init(3, 12, 1), 0);   // 128-byte nodes: deep trees
  define(c);
  ASSERT_EQ(isam_create_set(&def), 0);
  int d = def.filenum, ix = d + 1;
  int k = idx.keylen;
  std::map<std::string, uint32_t, KeyLess> model(KeyLess{k, c.keytype});
  std::map<uint32_t, Bytes> recs;
  int ops = 0;

  auto add = [&]() {
    Bytes r = gen_record(c);
    std::string probe = model_key(c, r, 0);
    // Only without duplicates can a key already be there; with them the position makes each key
    // distinct. A refused add leaves the model alone, so the next check also shows that the
    // refusal added no key.
    bool exists = !c.dups && model.count(probe);
    int e = isam_add(d, r.data(), RECLEN);
    if (exists) {
      ASSERT_EQ(e, IE_DUPKEY);
      return;
    }
    ASSERT_EQ(e, 0);
    // The position is known only after the add, and a key with duplicates needs it for its suffix.
    uint32_t pos = (uint32_t)isam.set[d].currec;
    model[model_key(c, r, pos)] = pos;
    recs[pos] = r;
  };
  auto remove = [&]() {
    if (model.empty()) return;
    auto it = model.begin();
    std::advance(it, rnd((int)model.size()));
    // The delete works on the set's current record, so that is set by hand to the chosen one.
    isam.set[d].currec = (int32_t)it->second;
    ASSERT_EQ(isam_delete(d), 0);
    recs.erase(it->second);
    model.erase(it);
  };
  auto probe_key = [&]() {
    std::string p;
    if (!model.empty() && rnd(2)) {
      auto it = model.begin();
      std::advance(it, rnd((int)model.size()));
      p = it->first;
      // One byte moved up or down by one gives a key close to a stored one, which tests the edges
      // of the searches better than a random key.
      if (rnd(3) == 0) p[(size_t)rnd(k)] += (char)(rnd(2) ? 1 : -1);
    } else {
      p = model_key(c, gen_record(c), (uint32_t)rnd(5000));
    }
    return p;
  };
  auto search = [&]() {
    std::string p = probe_key();
    uint8_t key[ISAM_MAXKEY] = {}, found[ISAM_MAXKEY] = {};
    std::memcpy(key, p.data(), p.size());
    int err = 0;
    // The searches pair with the map's own: equal with find, at-or-above with lower_bound, above
    // with upper_bound, last with rbegin. Position 0 stands for no entry, as isam_insert_key
    // refuses it.
    switch (rnd(4)) {
      case 0: {
        auto it = model.find(p);
        uint32_t pos = isam_find_equal(ix, key, &err);
        ASSERT_EQ(err, 0);
        ASSERT_EQ(pos, it == model.end() ? 0u : it->second);
        break;
      }
      case 1: {
        auto it = model.lower_bound(p);
        uint32_t pos = isam_find_ge(ix, key, found, &err);
        ASSERT_EQ(err, 0);
        ASSERT_EQ(pos, it == model.end() ? 0u : it->second);
        if (it == model.end()) break;
        ASSERT_EQ(std::string(found, found + k), it->first);
        // Stepping on from there.
        for (int s = 0; s < 3; s++) {
          // isam_next_key goes on from the cursor the last search or step left, so no other search
          // of this index may come in between. At the map's end the loop must stop, since `it`
          // cannot be moved further.
          ++it;
          pos = isam_next_key(ix, found, &err);
          ASSERT_EQ(err, 0);
          ASSERT_EQ(pos, it == model.end() ? 0u : it->second);
          if (it == model.end()) break;
          ASSERT_EQ(std::string(found, found + k), it->first);
        }
        break;
      }
      case 2: {
        auto it = model.upper_bound(p);
        uint32_t pos = isam_find_gt(ix, key, found, &err);
        ASSERT_EQ(err, 0);
        ASSERT_EQ(pos, it == model.end() ? 0u : it->second);
        if (it != model.end()) {
          ASSERT_EQ(std::string(found, found + k), it->first);
        }
        break;
      }
      default: {
        uint32_t pos = isam_last_key(ix, found, &err);
        ASSERT_EQ(err, 0);
        ASSERT_EQ(pos, model.empty() ? 0u : model.rbegin()->second);
        if (!model.empty()) {
          ASSERT_EQ(std::string(found, found + k), model.rbegin()->first);
        }
      }
    }
  };
  auto step = [&](int add_w, int del_w) {
    int r = rnd(100);
    // The weights are percentages, searches taking the rest: step(55, 20) gives 55 adds, 20
    // deletes and 25 searches in a hundred. `ops` runs on through all phases, so 4200 operations
    // make 14 full checks.
    if (r < add_w) add();
    else if (r < add_w + del_w) remove();
    else search();
    if (++ops % 300 == 0) check(("op " + std::to_string(ops)).c_str(), model.size());
  };

  for (int i = 0; i < 1800 && !HasFatalFailure(); i++) step(55, 20);
  // Empty most leaves: searches, stepping and the last key pass over them.
  for (int i = 0; i < 1200 && !HasFatalFailure(); i++) step(5, 80);
  // Searches only, on the thinned tree. Deletes never unlink a node, so emptied leaves are still
  // in the chain here and for the adds of the next phase.
  for (int i = 0; i < 400 && !HasFatalFailure(); i++) step(0, 0);
  for (int i = 0; i < 800 && !HasFatalFailure(); i++) step(60, 10);
  ASSERT_FALSE(HasFatalFailure());

  ASSERT_EQ(isam_close_set(&def), 0);
  KFCHECK chk;
  ASSERT_EQ(kf_check_set(name, &def, false, chk), KF_OK) << (chk.problems.empty() ? "" : chk.problems[0]);
  ASSERT_EQ(isam_open_set(&def), 0);
  // The file number is read again, as the set was closed and reopened; the index follows the data
  // file by one.
  d = def.filenum;
  ix = d + 1;
  // The whole index in order after reopening.
  uint8_t key[ISAM_MAXKEY] = {}, found[ISAM_MAXKEY] = {};
  // Starting from the smallest key, the walk must meet each entry of the model once and then
  // answer 0. An empty model leaves the key all zeros and expects 0 at once.
  if (!model.empty()) std::memcpy(key, model.begin()->first.data(), (size_t)k);
  int err = 0;
  uint32_t pos = isam_find_ge(ix, key, found, &err);
  for (auto it = model.begin(); it != model.end(); ++it) {
    ASSERT_EQ(pos, it->second);
    ASSERT_EQ(std::string(found, found + k), it->first);
    Bytes rec(RECLEN);
    isam.set[d].currec = (int32_t)pos;
    ASSERT_EQ(isam_read_current(d, rec.data(), RECLEN, nullptr), 0);
    ASSERT_EQ(rec, recs[pos]);
    pos = isam_next_key(ix, found, &err);
  }
  EXPECT_EQ(pos, 0u);
  ASSERT_EQ(isam_close_set(&def), 0);
}

// Rows without compression go through the in-place insert and delete; those with bit 4 or 8 have
// their nodes decoded and encoded again on each change. 0x10 touches neither mask, so that row
// behaves as plain bytes in gen_segment.
const Config configs[] = {
    {"bytes", 0, 16, false},          {"bytes_dups", 0, 16, true},
    {"prefix", 4, 16, false},         {"prefix_dups", 4, 16, true},
    {"blanks", 8, 16, false},         {"blanks_dups", 8, 16, true},
    {"prefix_blanks", 12, 16, false}, {"prefix_blanks_dups", 12, 16, true},
    {"bytes_ignored_bit", 0x10, 16, false},
    {"from_back", 1, 4, false},       {"from_back_dups", 1, 4, true},
    {"real4", 2, 8, false},           {"real4_dups", 2, 8, true},
    {"real8", 3, 10, false},          {"real8_dups", 3, 10, true},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(KeyTypes, KfModel, ::testing::ValuesIn(configs),
                         [](const ::testing::TestParamInfo<Config> &i) { return std::string(i.param.name); });

// Key-level rules on a bare index.
class KfTree : public KfTest {
 protected:
  void SetUp() override {
    KfTest::SetUp();
    ASSERT_EQ(isam_init(3, 12, 8), 0);
    // No data file stands behind this index, so the positions the tests pass are free numbers
    // other than 0.
    ASSERT_EQ(isam_create_index(0, "bare.idx", 34, 0, 0, 0, 1024, 0), 0);
  }
  int ins(const std::string &s, uint32_t pos) {
    Bytes k = key34(s);
    return isam_insert_key(0, k.data(), pos);
  }
  int del(const std::string &s, uint32_t pos) {
    Bytes k = key34(s);
    return isam_delete_key(0, k.data(), pos);
  }
};

TEST_F(KfTree, InsertAndDeleteErrors) {
  EXPECT_EQ(ins("A", 0), IE_POS0KEY);
  EXPECT_EQ(ins("A", 100), 0);
  EXPECT_EQ(isam.fcb[0].h32(H_ACTIVE), 1u);
  EXPECT_EQ(ins("A", 200), IE_DUPKEY);
  EXPECT_EQ(isam.fcb[0].h32(H_ACTIVE), 1u);
  // The key is there but with position 100, so the delete is refused and the entry stays for the
  // matching delete below.
  EXPECT_EQ(del("A", 200), IE_DELOTHER);
  EXPECT_EQ(del("B", 100), IE_DELMISSING);
  EXPECT_EQ(del("A", 100), 0);
  // The root is now a leaf without entries, not an absent root, and the search must cope with
  // that.
  EXPECT_EQ(del("A", 100), IE_DELMISSING);
  EXPECT_EQ(isam.fcb[0].h32(H_ACTIVE), 0u);
}

TEST_F(KfTree, EmptyLeavesArePassedOver) {
  char b[8];
  for (int i = 0; i < 60; i++) {
    snprintf(b, sizeof b, "K%03d", i);
    ASSERT_EQ(ins(b, 1000u + (uint32_t)i), 0);
  }
  // Three leaves of 13, 13 and the rest; empty the middle and the last.
  for (int i = 13; i < 60; i++) {
    snprintf(b, sizeof b, "K%03d", i);
    ASSERT_EQ(del(b, 1000u + (uint32_t)i), 0);
  }
  uint8_t found[ISAM_MAXKEY];
  int err = 0;
  EXPECT_EQ(isam_last_key(0, found, &err), 1012u);   // walked left
  EXPECT_EQ(Bytes(found, found + 34), key34("K012"));
  Bytes k = key34("K005");
  EXPECT_EQ(isam_find_ge(0, k.data(), found, &err), 1005u);
  for (int i = 6; i <= 12; i++) EXPECT_EQ(isam_next_key(0, found, &err), 1000u + (uint32_t)i);
  // Behind K012 the step passes through the emptied leaves to the end of the chain; `found` is
  // cleared on entry, so its first byte is 0.
  EXPECT_EQ(isam_next_key(0, found, &err), 0u);
  EXPECT_EQ(found[0], 0);
  k = key34("K030");
  // An empty leaf with a right neighbour sends an at-or-above search to the right, until the last
  // leaf answers that nothing follows.
  EXPECT_EQ(isam_find_ge(0, k.data(), found, &err), 0u);
  EXPECT_EQ(isam_find_equal(0, k.data(), &err), 0u);
  // A later insert refills an empty leaf.
  ASSERT_EQ(ins("K031", 77), 0);
  EXPECT_EQ(isam_find_ge(0, k.data(), found, &err), 77u);
  EXPECT_EQ(isam_last_key(0, found, &err), 77u);
  k = key34("ZZZ");
  EXPECT_EQ(isam_find_gt(0, k.data(), found, &err), 0u);
}

// The cache holds three buffers; splitting a leaf that has a right
// neighbour touches four nodes (old, new, neighbour, parent) and works.
TEST_F(KfTest, ThreeBufferCacheCarriesAFourNodeSplit) {
  ASSERT_EQ(isam_init(3, 12, 8), 0);
  ASSERT_EQ(kf_create("cache", "DAT", 40, 0, 34, 0, KF_KIND_FIXED), KF_OK);
  EXPECT_EQ(isam.node.size(), 3u);
  KFHANDLE *h = nullptr;
  ASSERT_EQ(kf_handle_new(&h), KF_OK);
  ASSERT_EQ(kf_open(h, "cache", 15, 15, KF_KIND_FIXED), KF_OK);
  auto rec = [](const std::string &s) {
    Bytes r = key34(s);
    r.resize(40, '.');
    return r;
  };
  char b[16];
  // A leaf takes 25 of these entries. The 26th add splits it 13 and 13 and makes the root, and the
  // 39th splits the right leaf again, so the nodes lie at 1024, 2048, 3072 (root) and 4096.
  for (int i = 0; i < 40; i++) {
    snprintf(b, sizeof b, "K%03d", i * 10);
    ASSERT_EQ(kf_add(h, rec(b).data(), 40), KF_OK);
  }
  // The first leaf (K000..K120) has a right neighbour; fill it until it splits.
  for (int j = 0; j < 13; j++) {
    // Twelve keys from K001 to K111 and then K002 all sort below K120, so they land in the first
    // leaf; the thirteenth brings it to 26 entries and splits it.
    snprintf(b, sizeof b, "K%03d", j < 12 ? j * 10 + 1 : 2);
    ASSERT_EQ(kf_add(h, rec(b).data(), 40), KF_OK) << b;
  }
  for (int i = 0; i < 40; i++) {
    snprintf(b, sizeof b, "K%03d", i * 10);
    EXPECT_EQ(kf_seek_key(h, key34(b).data(), 34, 0, 0), KF_OK) << b;
  }
  ASSERT_EQ(kf_close(h), KF_OK);
  Bytes x = file_bytes("cache.idx");
  // Leaves 1024 | new 5120 | 2048 | 4096, chained both ways.
  EXPECT_EQ(le32(x, 1024), 5120u);
  // A node holds its right link at offset 0 and its left link at offset 4.
  EXPECT_EQ(le32(x, 5120 + 4), 1024u);
  EXPECT_EQ(le32(x, 5120), 2048u);
  EXPECT_EQ(le32(x, 2048 + 4), 5120u);
  KFCHECK c;
  EXPECT_EQ(kf_check_set("cache", nullptr, false, c), KF_OK) << (c.problems.empty() ? "" : c.problems[0]);
  // 40 keys from the first loop and 13 from the second.
  EXPECT_EQ(c.keys[0], 53);
  kf_handle_free(h);
}

}  // namespace
