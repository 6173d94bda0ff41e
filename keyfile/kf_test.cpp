// The access layer: what each call leaves in the key buffer, the search
// branches, reads bounded by the caller, and the checks of kf_create.
#include <cstring>
#include <map>

#include "keyfile/kfcheck.h"
#include "keyfile/testutil.h"

namespace {

class KfAccess : public KfTest {
 protected:
  KFHANDLE *h = nullptr;
  void TearDown() override {
    if (h) kf_handle_free(h);
    h = nullptr;
    KfTest::TearDown();
  }
  // A fixed-length user data file of 60-byte records keyed by their first
  // 34 bytes.
  void make_fixed(const char *name = "userdat") {
    ASSERT_EQ(kf_create(name, "DAT", 60, 0, 34, 0, KF_KIND_FIXED), KF_OK);
    ASSERT_EQ(kf_handle_new(&h), KF_OK);
    ASSERT_EQ(kf_open(h, name, 15, 15, KF_KIND_FIXED), KF_OK);
  }
  // A dictionary-shaped variable-length set: 34-byte key, 4-byte id at 36.
  void make_dict(const char *name = "pcqdd") {
    ASSERT_EQ(kf_create(name, "DAT", 40, 0, 34, 0, KF_KIND_VAR), KF_OK);
    ASSERT_EQ(kf_handle_new(&h), KF_OK);
    ASSERT_EQ(kf_open(h, name, 15, 15, KF_KIND_VAR), KF_OK);
  }
  static std::vector<uint8_t> fixed_rec(const std::string &key, char fill = 'x') {
    std::vector<uint8_t> r = key34(key);
    r.resize(60, (uint8_t)fill);
    return r;
  }
  static std::vector<uint8_t> dict_rec(uint8_t cls, uint8_t type, const std::string &name, uint32_t id,
                                       size_t len = 100) {
    std::vector<uint8_t> r(len, 'd');
    r[0] = cls;
    r[1] = type;
    for (size_t i = 0; i < 32; i++) r[2 + i] = i < name.size() ? (uint8_t)name[i] : ' ';
    r[34] = r[35] = 0;
    put32(r.data() + 36, id);
    return r;
  }
  std::vector<uint8_t> keybuf() const { return std::vector<uint8_t>(h->keybuf, h->keybuf + KF_KEYBUF_LEN); }
};

TEST_F(KfAccess, EmptySetOpensAndReportsEndAndNotFound) {
  make_fixed();
  EXPECT_EQ(keybuf(), std::vector<uint8_t>(40, 0));
  std::vector<uint8_t> buf(60);
  EXPECT_EQ(kf_read_next(h, buf.data(), 60, 0), KF_END);
  EXPECT_EQ(kf_last_key(h, buf.data(), 34, 0), KF_NOTFOUND);
  EXPECT_EQ(kf_seek_key(h, "A", 1, 0, 0), KF_NOTFOUND);
  EXPECT_EQ(kf_read_current(h, buf.data(), 60, 0), IE_NOCURRENT);
  EXPECT_EQ(kf_close(h), KF_OK);
}

TEST_F(KfAccess, FixedSetAddSeekNextLastRewriteDelete) {
  make_fixed();
  for (const char *k : {"CHARLIE", "ALPHA", "BRAVO", "DELTA"}) {
    auto r = fixed_rec(k, k[0]);
    ASSERT_EQ(kf_add(h, r.data(), 60), KF_OK) << k;
    EXPECT_EQ(std::memcmp(h->keybuf, r.data(), 40), 0);
  }
  auto dup = fixed_rec("BRAVO", 'z');
  EXPECT_EQ(kf_add(h, dup.data(), 60), IE_DUPKEY);

  std::vector<uint8_t> buf(60);
  ASSERT_EQ(kf_read_key(h, buf.data(), 60, "BR", 2, 0, 0), KF_OK);
  EXPECT_EQ(buf, fixed_rec("BRAVO", 'B'));
  ASSERT_EQ(kf_read_next(h, buf.data(), 60, 0), KF_OK);
  EXPECT_EQ(buf, fixed_rec("CHARLIE", 'C'));
  EXPECT_EQ(std::memcmp(h->keybuf, buf.data(), 40), 0);
  ASSERT_EQ(kf_read_next(h, buf.data(), 60, 0), KF_OK);
  EXPECT_EQ(buf[0], 'D');
  EXPECT_EQ(kf_read_next(h, buf.data(), 60, 0), KF_END);

  std::vector<uint8_t> last(34);
  ASSERT_EQ(kf_last_key(h, last.data(), 34, 0), KF_OK);
  EXPECT_EQ(last, key34("DELTA"));

  // Rewrite in place and delete, positioned by the primary index.
  ASSERT_EQ(kf_seek_key(h, key34("ALPHA").data(), 34, 0, 4), KF_OK);
  auto changed = fixed_rec("ALPHA", 'q');
  ASSERT_EQ(kf_rewrite(h, changed.data(), 60, 0), KF_OK);
  ASSERT_EQ(kf_read_key(h, buf.data(), 60, key34("ALPHA").data(), 34, 0, 0), KF_OK);
  EXPECT_EQ(buf, changed);
  ASSERT_EQ(kf_delete(h, 0), KF_OK);
  EXPECT_EQ(kf_seek_key(h, key34("ALPHA").data(), 34, 0, 0), KF_NOTFOUND);
  EXPECT_EQ(kf_close(h), KF_OK);

  // Everything is there after reopening; the open positions on the first.
  ASSERT_EQ(kf_open(h, "userdat", 15, 15, KF_KIND_FIXED), KF_OK);
  EXPECT_EQ(std::vector<uint8_t>(h->keybuf, h->keybuf + 34), key34("BRAVO"));
  ASSERT_EQ(kf_read_next(h, buf.data(), 60, 0), KF_OK);  // the second record
  EXPECT_EQ(buf[0], 'C');
}

TEST_F(KfAccess, VariableSetRecordsOfManyLengths) {
  make_dict();
  std::map<std::string, std::vector<uint8_t>> model;
  for (int i = 0; i < 200; i++) {
    std::string name = "ENT" + std::to_string(i * 7919 % 1000);
    auto r = dict_rec(1, (uint8_t)(1 + i % 5), name, (uint32_t)(1000 + i), 40 + (size_t)(i * 37 % 900));
    ASSERT_EQ(kf_add(h, r.data(), (int)r.size()), KF_OK) << i;
    model[std::string(r.begin(), r.begin() + 34)] = r;
  }
  // Walk the whole set in key order.
  std::vector<uint8_t> buf(2000);
  std::vector<uint8_t> first(40, 0);
  ASSERT_EQ(kf_seek_key(h, first.data(), 40, 0, 4), KF_OK);
  ASSERT_EQ(kf_read_current(h, buf.data(), 2000, 0), KF_OK);
  auto it = model.begin();
  int n = 0;
  for (;;) {
    int len = kf_current_length(h);
    ASSERT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + len), it->second);
    n++;
    ++it;
    int r = kf_read_next(h, buf.data(), 2000, 0);
    if (r == KF_END) break;
    ASSERT_EQ(r, KF_OK);
  }
  EXPECT_EQ(n, (int)model.size());
  EXPECT_EQ(it, model.end());

  // By id on index 1 (an exact search: key length above 4).
  uint8_t id[8] = {};
  put32(id, 1000 + 17);
  ASSERT_EQ(kf_seek_key(h, id, 8, 1, 0), KF_OK);
  EXPECT_EQ(get32(h->keybuf + 36), 1017u);

  // A cut read says so.
  std::vector<uint8_t> small(20);
  EXPECT_EQ(kf_read_current(h, small.data(), 20, 0), KF_ERR_CUT);
  EXPECT_EQ(std::memcmp(small.data(), h->keybuf, 20), 0);

  // Rewrite longer (moves) and shorter, then delete.
  std::vector<uint8_t> rec(buf.begin(), buf.begin() + kf_current_length(h));
  kf_read_current(h, buf.data(), 2000, 0);
  rec.assign(buf.begin(), buf.begin() + kf_current_length(h));
  rec.resize(1500, 'L');
  ASSERT_EQ(kf_rewrite(h, rec.data(), (int)rec.size(), 0), KF_OK);
  EXPECT_EQ(kf_current_length(h), 1500);
  ASSERT_EQ(kf_read_current(h, buf.data(), 2000, 0), KF_OK);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 1500), rec);
  rec.resize(50);
  ASSERT_EQ(kf_rewrite(h, rec.data(), 50, 0), KF_OK);
  EXPECT_EQ(kf_current_length(h), 50);
  ASSERT_EQ(kf_delete(h, 0), KF_OK);
  EXPECT_EQ(kf_seek_key(h, id, 8, 1, 0), KF_NOTFOUND);
  EXPECT_EQ(kf_close(h), KF_OK);
  KFCHECK c;
  EXPECT_EQ(kf_check_set("pcqdd", nullptr, false, c), KF_OK) << (c.problems.empty() ? "" : c.problems[0]);
  EXPECT_EQ(c.records, 199);
  EXPECT_EQ(c.keys, (std::vector<long>{199, 199}));
}

}  // namespace
