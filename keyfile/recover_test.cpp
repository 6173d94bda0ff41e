// Recovery of sets left marked open: what it finds, what it rebuilds, and
// that it drops no record of the data file.
#include <cstring>

#include "keyfile/kfcheck.h"
#include "keyfile/recover.h"
#include "keyfile/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

class KfRecover : public KfHandleTest {
 protected:
  static Bytes dict_rec(const std::string &name, uint32_t id, size_t len) {
    Bytes r(len, 'd');
    r[0] = 1;
    r[1] = 7;
    for (size_t i = 0; i < 32; i++) r[2 + i] = i < name.size() ? (uint8_t)name[i] : ' ';
    r[34] = r[35] = 0;
    put32(r.data() + 36, id);
    return r;
  }
  void open(const char *name, int kind) {
    if (!h) { ASSERT_EQ(kf_handle_new(&h), KF_OK); }
    ASSERT_EQ(kf_open(h, name, 15, 15, kind), KF_OK);
  }
  // A dictionary of `n` records, closed properly.
  void make_dict(int n) {
    ASSERT_EQ(kf_create("pcqdd", "DAT", 40, 0, 34, 0, KF_KIND_VAR), KF_OK);
    open("pcqdd", KF_KIND_VAR);
    for (int i = 0; i < n; i++) {
      char nm[16];
      snprintf(nm, sizeof nm, "E%04d", i);
      Bytes r = dict_rec(nm, (uint32_t)(100 + i), 80 + (size_t)i * 13 % 700);
      ASSERT_EQ(kf_add(h, r.data(), (int)r.size()), KF_OK);
    }
    ASSERT_EQ(kf_close(h), KF_OK);
  }
  // What a program that dies leaves: changes made, some on disk, no close.
  static void die() { isam_reset(); }
  long count_records(const char *name, int kind) {
    open(name, kind);
    long n = 0;
    Bytes buf(8000);
    int r = kf_seek_key(h, "", 0, 0, 4);
    while (r == KF_OK) {
      n++;
      r = kf_read_next(h, buf.data(), (int)buf.size(), 0);
      if (r == KF_ERR_CUT) r = KF_OK;
    }
    EXPECT_EQ(r, KF_END);
    EXPECT_EQ(kf_close(h), KF_OK);
    return n;
  }
};

TEST_F(KfRecover, SetClosedProperlyIsLeftAlone) {
  make_dict(40);
  Bytes dat = file_bytes("pcqdd.dat"), idx = file_bytes("pcqdd.idx");
  KFRECOVER r;
  EXPECT_EQ(kf_recover_set("pcqdd", nullptr, r), KF_OK);
  EXPECT_EQ(kf_recover("pcqdd"), KF_OK);
  EXPECT_FALSE(r.marked);
  EXPECT_FALSE(r.rebuilt);
  EXPECT_EQ(file_bytes("pcqdd.dat"), dat);
  EXPECT_EQ(file_bytes("pcqdd.idx"), idx);
}

// Changes after the last commit: records added behind the recorded end,
// nodes written by the cache but headers stale. Every record in the data
// file comes back, the set checks sound and opens again.
TEST_F(KfRecover, DeadProgramsChangesAreRebuiltFromTheDataFile) {
  for (int kind : {KF_KIND_VAR, KF_KIND_FIXED}) {
    isam_reset();
    const char *name = kind == KF_KIND_VAR ? "pcqdd" : "users";
    if (kind == KF_KIND_VAR) make_dict(60);
    else ASSERT_EQ(kf_create(name, "DAT", 100, 0, 34, 0, KF_KIND_FIXED), KF_OK);
    open(name, kind);
    if (kind == KF_KIND_FIXED)
      for (int i = 0; i < 60; i++) {
        Bytes r = key34("U" + std::to_string(1000 + i));
        r.resize(100, 'u');
        ASSERT_EQ(kf_add(h, r.data(), 100), KF_OK);
      }
    ASSERT_EQ(kf_commit(h), KF_OK);
    // More adds than the cache holds nodes for: some nodes reach the disk.
    for (int i = 0; i < 200; i++) {
      Bytes r = kind == KF_KIND_VAR ? dict_rec("X" + std::to_string(5000 + i), (uint32_t)(9000 + i), 300)
                                    : key34("X" + std::to_string(5000 + i));
      r.resize(kind == KF_KIND_VAR ? 300 : 100, 'x');
      ASSERT_EQ(kf_add(h, r.data(), (int)r.size()), KF_OK);
    }
    die();
    kf_handle_free(h);   // its set was forgotten with the handler
    h = nullptr;
    KFHANDLE *probe = nullptr;
    ASSERT_EQ(kf_handle_new(&probe), KF_OK);
    EXPECT_EQ(kf_open(probe, name, 15, 15, kind), IE_NOTCLOSED);
    kf_handle_free(probe);
    KFCHECK before;
    kf_check_set(name, nullptr, true, before);
    KFRECOVER r;
    ASSERT_EQ(kf_recover_set(name, nullptr, r), KF_OK) << (r.found.empty() ? "" : r.found[0]);
    EXPECT_TRUE(r.marked);
    EXPECT_TRUE(r.rebuilt);
    EXPECT_EQ(r.set_aside, 0);
    EXPECT_FALSE(r.done.empty());
    EXPECT_EQ(file_bytes(std::string(name) + ".dat")[16], 0);
    EXPECT_EQ(file_bytes(std::string(name) + ".idx")[16], 0);
    KFCHECK c;
    ASSERT_EQ(kf_check_set(name, nullptr, false, c), KF_OK) << (c.problems.empty() ? "" : c.problems[0]);
    // Nothing the data file held is lost.
    EXPECT_GE(c.records, before.records);
    EXPECT_EQ(count_records(name, kind), c.records);
    EXPECT_GT(c.records, 60);
  }
}

// Two records of one key (a rewrite that moved, cut short between writing
// the new block and freeing the old): the later one is set aside in the
// side file, byte for byte, and the set is sound.
TEST_F(KfRecover, RecordWithATakenKeyGoesToTheSideFile) {
  make_dict(3);
  Bytes dat = file_bytes("pcqdd.dat");
  // The third record (at 256 + 6 + 80 + 6 + 93 + 6) takes the second's name.
  size_t second = 256 + 6 + 80 + 6, third = second + 93 + 6;
  ASSERT_EQ(get16(&dat[second - 6]), VB_REC);
  ASSERT_EQ(get16(&dat[third - 6]), VB_REC);
  Bytes name(dat.begin() + (long)second, dat.begin() + (long)second + 34);
  patch("pcqdd.dat", (long)third, name);
  patch("pcqdd.dat", 16, {255});
  Bytes third_rec = file_bytes("pcqdd.dat");
  third_rec = Bytes(third_rec.begin() + (long)third, third_rec.begin() + (long)third + get16(&dat[third - 2]));
  KFRECOVER r;
  ASSERT_EQ(kf_recover_set("pcqdd", nullptr, r), KF_OK);
  EXPECT_EQ(r.set_aside, 1);
  EXPECT_EQ(r.records, 2);
  Bytes side = file_bytes("pcqdd.dup");
  ASSERT_EQ(side.size(), 6 + third_rec.size());
  EXPECT_EQ(get32(side.data()), third);
  EXPECT_EQ(get16(side.data() + 4), third_rec.size());
  EXPECT_EQ(Bytes(side.begin() + 6, side.end()), third_rec);
  KFCHECK c;
  EXPECT_EQ(kf_check_set("pcqdd", nullptr, false, c), KF_OK) << (c.problems.empty() ? "" : c.problems[0]);
  EXPECT_EQ(c.records, 2);
}

// Damage no crash can make: an index whose nodes are garbage and a data
// file with bytes no block describes. The indexes come back from the
// records; the unreadable bytes become free space.
TEST_F(KfRecover, GarbageIndexAndGapAreRebuilt) {
  make_dict(50);
  Bytes idx = file_bytes("pcqdd.idx");
  for (size_t i = 1024; i < idx.size(); i++) idx[i] = (uint8_t)(i * 7);
  idx[16] = 255;
  { std::ofstream("pcqdd.idx", std::ios::binary | std::ios::trunc).write((const char *)idx.data(), (long)idx.size()); }
  // The first record's block header spoiled.
  patch("pcqdd.dat", 256, {0x12, 0x34});
  KFRECOVER r;
  ASSERT_EQ(kf_recover_set("pcqdd", nullptr, r), KF_OK) << (r.found.empty() ? "" : r.found.back());
  EXPECT_EQ(r.records, 49);
  EXPECT_FALSE(r.found.empty());
  KFCHECK c;
  EXPECT_EQ(kf_check_set("pcqdd", nullptr, false, c), KF_OK) << (c.problems.empty() ? "" : c.problems[0]);
  EXPECT_EQ(count_records("pcqdd", KF_KIND_VAR), 49);
}

// A set closed properly but damaged is not changed: recovery is for sets
// left open.
TEST_F(KfRecover, DamagedClosedSetIsReportedNotChanged) {
  make_dict(10);
  patch("pcqdd.dat", 20, {9, 9});
  Bytes dat = file_bytes("pcqdd.dat");
  KFRECOVER r;
  EXPECT_EQ(kf_recover_set("pcqdd", nullptr, r), 2);
  EXPECT_FALSE(r.marked);
  EXPECT_FALSE(r.found.empty());
  EXPECT_EQ(file_bytes("pcqdd.dat"), dat);
  EXPECT_EQ(kf_recover_set("nosuch", nullptr, r), IE_OPEN);
  EXPECT_EQ(kf_recover("pcqdd"), 2);
}

// The check sees an index node that lies behind the index file's recorded
// end (nodes written, the header that would cover them not).
TEST_F(KfRecover, CheckFindsNodesBehindTheRecordedEnd) {
  make_dict(60);
  Bytes idx = file_bytes("pcqdd.idx");
  ASSERT_GT(idx.size(), 3u * 1024);
  patch("pcqdd.idx", H_LOGEND, {0xFF, 0x07, 0, 0});   // 2047: the first node only
  KFCHECK c;
  EXPECT_EQ(kf_check_set("pcqdd", nullptr, false, c), 2);
}

}  // namespace

namespace {

// A set whose second index is the serial number (a segment of mode 3): the
// records added after the last commit carry serial numbers above the
// recorded one, and after recovery the next add gets a new one.
TEST_F(KfRecover, SerialNumberPassesTheRecordsFound) {
  KEYSEG s0{0, 34, 0}, s1{36, 4, 3};
  INDEXDEF ix[2] = {{34, 0, 0, 0, ' ', 1, &s0, nullptr}, {4, 0, 0, 0, ' ', 1, &s1, nullptr}};
  char name[] = "serials";
  FILEDEF def{name, -1, 40, 24576, 4, 2, 1024, 0, ix, {nullptr, nullptr}, -1};
  ASSERT_EQ(kf_start(), KF_OK);
  ASSERT_EQ(isam_create_set(&def), 0);
  int d = def.filenum;
  Bytes img(40, 0);
  isam.set[d].image = img.data();
  isam.set[d].imagelen = 40;
  auto add = [&](int i) {
    Bytes r = key34("S" + std::to_string(i));
    r.resize(100, 's');
    return isam_add_var(d, r.data(), (int)r.size());
  };
  for (int i = 0; i < 5; i++) ASSERT_EQ(add(i), 0);
  ASSERT_EQ(isam_commit(d), 0);
  for (int i = 5; i < 60; i++) ASSERT_EQ(add(i), 0);
  isam_reset();   // the program dies
  KFRECOVER r;
  ASSERT_EQ(kf_recover_set("serials", &def, r), KF_OK) << (r.found.empty() ? "" : r.found.back());
  EXPECT_EQ(r.records, 60);
  ASSERT_TRUE(isam.started);
  def.filenum = -1;
  ASSERT_EQ(isam_open_set(&def), 0);
  d = def.filenum;
  EXPECT_EQ(isam.fcb[d].h32(H_SERIAL), 60u);
  isam.set[d].image = img.data();
  EXPECT_EQ(add(60), 0);   // serial 61: no clash in the serial index
  EXPECT_EQ(isam_close_set(&def), 0);
  KFCHECK c;
  EXPECT_EQ(kf_check_set("serials", &def, false, c), KF_OK) << (c.problems.empty() ? "" : c.problems[0]);
  EXPECT_EQ(c.records, 61);
}

// A close cut off between the data file and the index: the data file is
// clean on disk, the index still marked. The rebuild of the data file's
// space must reach its header too, or the delete stack on disk starts at
// the old top while the slots are linked anew.
TEST_F(KfRecover, CleanDataFileOfAMarkedSetGetsItsRebuiltHeader) {
  ASSERT_EQ(kf_create("users", "DAT", 100, 0, 34, 0, KF_KIND_FIXED), KF_OK);
  open("users", KF_KIND_FIXED);
  Bytes buf(100);
  for (int i = 0; i < 6; i++) {
    Bytes r = key34("U" + std::to_string(i));
    r.resize(100, 'u');
    ASSERT_EQ(kf_add(h, r.data(), (int)r.size()), KF_OK);
  }
  // Deleted higher first, so the stack's top is the lower slot.
  for (const char *k : {"U4", "U1"}) {
    ASSERT_EQ(kf_read_key(h, buf.data(), (int)buf.size(), key34(k).data(), 34, 0, 0), KF_OK);
    ASSERT_EQ(kf_delete(h, 0), KF_OK);
  }
  ASSERT_EQ(kf_close(h), KF_OK);
  patch("users.idx", 16, {255});
  KFRECOVER r;
  EXPECT_EQ(kf_recover_set("users", nullptr, r), KF_OK) << (r.found.empty() ? "" : r.found.back());
  KFCHECK c;
  EXPECT_EQ(kf_check_set("users", nullptr, false, c), KF_OK) << (c.problems.empty() ? "" : c.problems[0]);
  EXPECT_EQ(c.records, 4);
  EXPECT_EQ(c.free_blocks, 2);
}

}  // namespace
