// Handler core: start-up, file numbers, the handle economy, commit, and
// set creation that leaves nothing behind when it fails.
#include <cstring>
#include <functional>
#include <random>

#include "keyfile/kfcheck.h"
#include "keyfile/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST_F(KfTest, StartArguments) {
  EXPECT_EQ(isam_init(2, 12, 8), IE_BADINIT);
  EXPECT_EQ(isam_init(3, -1, 8), IE_BADINIT);
  EXPECT_EQ(isam_init(3, 12, 0), IE_BADINIT);
  EXPECT_FALSE(isam.started);
  EXPECT_EQ(kf_start(), KF_OK);
  // The programs' cache: node buffers and read windows within its budget.
  long bytes = (long)isam.node.size() * (1024 + 68) + (long)isam.win.size() * ISAM_WINDOW;
  EXPECT_GE(isam.node.size(), 3u);
  EXPECT_LE(bytes, KF_CACHE_BYTES);
  EXPECT_GE(bytes, KF_CACHE_BYTES * 9 / 10);
  EXPECT_EQ(isam.nfiles, 12);
  EXPECT_EQ(isam.nodesize, 1024);
  EXPECT_EQ(isam_init(3, 12, 8), IE_STARTED);
  EXPECT_EQ(kf_start(), IE_STARTED);
  int err = 0;
  EXPECT_EQ(isam_fcb(12, &err), nullptr);
  EXPECT_EQ(err, IE_FILENUM);
  EXPECT_EQ(isam_fcb(0, &err), nullptr);
  EXPECT_EQ(err, IE_NOTOPEN);
  isam_reset();
  EXPECT_EQ(isam_fcb(0, &err), nullptr);
  EXPECT_EQ(err, IE_NOTSTARTED);
}

TEST(KfCommit, HandleCommitFromDos330) {
  struct Case { int major, minor; bool handles; };
  for (const Case &c : {Case{3, 30, true}, Case{4, 0, true}, Case{6, 22, true}, Case{3, 20, false}, Case{2, 11, false}})
    EXPECT_EQ(isam_dos_commits_handles(c.major, c.minor), c.handles) << c.major << "." << c.minor;
}

Bytes rec40(const std::string &k) {
  Bytes r = key34(k);
  r.resize(40, '-');
  return r;
}

// A commit writes what changed and syncs only the files written since
// their last sync: nothing at all when nothing changed, the data file alone
// after a rewrite in place; then both files after a change of keys.
TEST_F(KfTest, CommitWritesAndSyncsOnlyWhatChanged) {
  ASSERT_EQ(kf_create("commit", "DAT", 40, 0, 34, 0, KF_KIND_VAR), KF_OK);
  KFHANDLE *h = nullptr;
  ASSERT_EQ(kf_handle_new(&h), KF_OK);
  ASSERT_EQ(kf_open(h, "commit", 15, 15, KF_KIND_VAR), KF_OK);
  for (int i = 0; i < 50; i++) {
    Bytes r = key34("C" + std::to_string(100 + i));
    r.resize(300, 'c');
    ASSERT_EQ(kf_add(h, r.data(), (int)r.size()), KF_OK);
  }
  ASSERT_EQ(kf_commit(h), KF_OK);
  pf_stats_reset();
  ASSERT_EQ(kf_commit(h), KF_OK);
  EXPECT_EQ(pf_stats().writes, 0);
  EXPECT_EQ(pf_stats().syncs, 0);
  Bytes r = key34("C120");
  r.resize(300, 'r');
  ASSERT_EQ(kf_seek_key(h, r.data(), 34, 0, 0), KF_OK);
  ASSERT_EQ(kf_rewrite(h, r.data(), (int)r.size(), 0), KF_OK);
  long writes = pf_stats().writes;
  ASSERT_EQ(kf_commit(h), KF_OK);
  EXPECT_EQ(pf_stats().writes, writes);   // the record went out with the rewrite
  EXPECT_EQ(pf_stats().syncs, 1);
  Bytes n = key34("C999");
  n.resize(300, 'n');
  ASSERT_EQ(kf_add(h, n.data(), (int)n.size()), KF_OK);
  pf_stats_reset();
  ASSERT_EQ(kf_commit(h), KF_OK);
  EXPECT_GE(pf_stats().writes, 2);        // nodes and headers
  EXPECT_EQ(pf_stats().syncs, 2);
  ASSERT_EQ(kf_close(h), KF_OK);
  KFCHECK c;
  EXPECT_EQ(kf_check_set("commit", nullptr, false, c), KF_OK);
  EXPECT_EQ(c.records, 51);
  kf_handle_free(h);
}

// Tests over fixed-length sets of 40-byte records keyed by their first 34
// bytes, through up to two handles of their own.
class KfTwoSets : public KfTest {
 protected:
  KFHANDLE *a = nullptr, *b = nullptr;
  void TearDown() override {
    for (KFHANDLE *x : {a, b})
      if (x) kf_handle_free(x);
    a = b = nullptr;
    KfTest::TearDown();
  }
  static void create(const char *name) { ASSERT_EQ(kf_create(name, "DAT", 40, 0, 34, 0, 0), KF_OK); }
  static void open(KFHANDLE *&h, const char *name) {
    ASSERT_EQ(kf_handle_new(&h), KF_OK);
    ASSERT_EQ(kf_open(h, name, 15, 15, 0), KF_OK);
  }
};

// With every handle in use, the least recently used file is closed (clean
// on disk) and reopened silently when it is used again.
TEST_F(KfTwoSets, HandleEconomyClosesAndReopensSilently) {
  create("seta");
  create("setb");
  isam.handle_limit = 3;
  open(a, "seta");
  for (const char *k : {"A1", "A2", "A3"}) ASSERT_EQ(kf_add(a, rec40(k).data(), 40), KF_OK);
  EXPECT_EQ(isam.handles, 2);
  open(b, "setb");
  EXPECT_LE(isam.handles, 3);
  int parked = 0;
  for (int i = 0; i < isam.nfiles; i++) parked += isam.fcb[i].status == 'v';
  EXPECT_GE(parked, 1);
  // The parked file was written back and closed properly.
  Bytes da = file_bytes("seta.dat");
  EXPECT_EQ(da[16], 0);
  for (const char *k : {"B1", "B2"}) ASSERT_EQ(kf_add(b, rec40(k).data(), 40), KF_OK);
  // Using the first set again reopens what was parked.
  Bytes buf(40);
  ASSERT_EQ(kf_read_key(a, buf.data(), 40, key34("A2").data(), 34, 0, 0), KF_OK);
  EXPECT_EQ(buf, rec40("A2"));
  ASSERT_EQ(kf_add(a, rec40("A4").data(), 40), KF_OK);
  ASSERT_EQ(kf_read_key(b, buf.data(), 40, key34("B1").data(), 34, 0, 0), KF_OK);
  EXPECT_LE(isam.handles, 3);
  EXPECT_EQ(kf_close(a), KF_OK);
  EXPECT_EQ(kf_close(b), KF_OK);
  EXPECT_EQ(isam.handles, 0);
  KFCHECK c;
  EXPECT_EQ(kf_check_set("seta", nullptr, false, c), KF_OK) << (c.problems.empty() ? "" : c.problems[0]);
  EXPECT_EQ(c.records, 4);
  EXPECT_EQ(kf_check_set("setb", nullptr, false, c), KF_OK);
  EXPECT_EQ(c.records, 2);
}

// Set creation: what exists is never touched, what fails leaves no file.
class KfCreate : public KfTest {
 public:
  KEYSEG segs[4] = {{0, 4, 0}, {4, 4, 0}, {8, 4, 0}, {12, 4, 0}};
  INDEXDEF idx[2]{};
  FILEDEF def{};
  char name[8] = "cset";
  void SetUp() override {
    KfTest::SetUp();
    init();
  }
  void init() {
    isam_reset();
    std::filesystem::remove("cset.dat");
    std::filesystem::remove("cset.idx");
    ASSERT_EQ(isam_init(3, 12, 8), 0);
    for (INDEXDEF &x : idx) {
      x = INDEXDEF{};
      x.keylen = 4;
      x.nsegs = 1;
      x.emptych = ' ';
    }
    idx[0].segs = &segs[0];
    idx[1].segs = &segs[1];
    def = FILEDEF{};
    def.name = name;
    def.reqfile = -1;
    def.reclen = 40;
    def.dgrowth = 320;
    def.nidx = 2;
    def.igrowth = 1024;
    def.idx = idx;
    def.filenum = -1;
  }
  bool any_open() {
    for (int i = 0; i < isam.nfiles; i++)
      if (isam.fcb[i].status != 'n') return true;
    return false;
  }
};

TEST_F(KfCreate, TwoIndexesShareOneHeaderNode) {
  def.reqfile = 3;
  ASSERT_EQ(isam_create_set(&def), 0);
  EXPECT_EQ(def.filenum, 3);
  for (int i = 3; i <= 5; i++) EXPECT_EQ(isam.fcb[i].status, 'y') << i;
  EXPECT_EQ(isam.fcb[5].h16(H_MEMBER), 1);
  Bytes x = file_bytes("cset.idx");
  ASSERT_EQ(x.size(), 1024u);
  EXPECT_EQ(le16(x, 64 + 62), 1);
  EXPECT_EQ(le16(x, 64 + 60), 0xFFFF);
  EXPECT_EQ(le16(x, 60), 1);
  ASSERT_EQ(isam_close_set(&def), 0);
  EXPECT_FALSE(any_open());
  ASSERT_EQ(isam_open_set(&def), 0);
  EXPECT_EQ(def.filenum, 3);
  ASSERT_EQ(isam_close_set(&def), 0);
  def.reqfile = 11;   // no room for three numbers
  EXPECT_EQ(isam_open_set(&def), IE_BUSY);
}

TEST_F(KfCreate, FailuresLeaveNoFileBehind) {
  struct Case { const char *what; std::function<void(KfCreate &)> spoil; int error; };
  const Case cases[] = {
      {"four segments", [](KfCreate &t) { t.idx[1].nsegs = 4; t.idx[1].keylen = 16; t.idx[1].segs = t.segs; }, IE_NSEGS},
      {"segments short of the key", [](KfCreate &t) { t.idx[0].keylen = 6; }, IE_SEGLEN},
      {"key of 65 bytes", [](KfCreate &t) { t.idx[1].keylen = 65; }, IE_KEYLEN},
      {"eleven indexes", [](KfCreate &t) { t.def.nidx = 11; }, IE_NIDX},
      {"fixed record of 4 bytes", [](KfCreate &t) { t.def.reclen = 4; }, IE_RECLEN},
      {"no run of free numbers", [](KfCreate &t) { t.def.reqfile = 10; }, IE_BUSY},
  };
  for (const Case &c : cases) {
    init();
    c.spoil(*this);
    EXPECT_EQ(isam_create_set(&def), c.error) << c.what;
    EXPECT_FALSE(std::filesystem::exists("cset.dat")) << c.what;
    EXPECT_FALSE(std::filesystem::exists("cset.idx")) << c.what;
    EXPECT_EQ(def.filenum, -1) << c.what;
    EXPECT_FALSE(any_open()) << c.what;
  }
}

TEST_F(KfCreate, ExistingFilesAreNeverTouched) {
  { std::ofstream("cset.dat") << "precious"; }
  EXPECT_EQ(isam_create_set(&def), IE_DATEXISTS);
  EXPECT_FALSE(std::filesystem::exists("cset.idx"));
  EXPECT_EQ(file_bytes("cset.dat"), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  std::filesystem::rename("cset.dat", "CSET.IDX");   // another case: the same name
  EXPECT_EQ(isam_create_set(&def), IE_IDXEXISTS);
  EXPECT_FALSE(std::filesystem::exists("cset.dat"));
  EXPECT_EQ(file_bytes("CSET.IDX").size(), 8u);
  EXPECT_FALSE(any_open());
}

TEST_F(KfCreate, FailedCreateWritesAreUndone) {
  // Each write of the create fails in turn: an error, and no file left.
  for (int n = 1;; n++) {
    init();
    pf_hook_fail(PF_CALL_WRITE, n, PF_FAULT_NOSPACE);
    int r = isam_create_set(&def);
    bool fired = !pf_hook_armed();
    pf_hook_clear();
    if (!fired) {
      EXPECT_EQ(r, 0);
      break;
    }
    EXPECT_EQ(r, IE_WRITE) << "write " << n;
    EXPECT_FALSE(std::filesystem::exists("cset.dat")) << "write " << n;
    EXPECT_FALSE(std::filesystem::exists("cset.idx")) << "write " << n;
    EXPECT_FALSE(any_open()) << "write " << n;
    ASSERT_LT(n, 50);
  }
}

}  // namespace

namespace {

// Damaged files: random bytes of a set's files are spoiled, then the set is
// opened, searched, stepped and changed. Every outcome is an error status or
// a fatal error (here an exception), never a crash, a read outside a buffer
// or an endless walk.
TEST_F(KfTest, DamagedFilesNeverCrash) {
  ASSERT_EQ(kf_create("pcqdd", "DAT", 40, 0, 34, 0, KF_KIND_VAR), KF_OK);
  KFHANDLE *h = nullptr;
  ASSERT_EQ(kf_handle_new(&h), KF_OK);
  ASSERT_EQ(kf_open(h, "pcqdd", 15, 15, KF_KIND_VAR), KF_OK);
  for (int i = 0; i < 120; i++) {
    Bytes r(60 + (size_t)(i * 13 % 200), 'v');
    r[0] = 1;
    r[1] = (uint8_t)(i % 7);
    snprintf(reinterpret_cast<char *>(r.data()) + 2, 20, "NAME%04d", i * 37 % 500);
    put32(r.data() + 36, (uint32_t)i + 1);
    ASSERT_EQ(kf_add(h, r.data(), (int)r.size()), KF_OK);
    if (i % 3 == 0) {
      ASSERT_EQ(kf_delete(h, 0), KF_OK);
    }
  }
  ASSERT_EQ(kf_close(h), KF_OK);
  const Bytes dat = file_bytes("pcqdd.dat"), idx = file_bytes("pcqdd.idx");
  std::mt19937 rng(777);
  int fatals = 0, errors = 0;
  for (int round = 0; round < 400; round++) {
    Bytes d = dat, x = idx;
    Bytes &target = round % 3 == 0 ? d : x;
    int flips = 1 + (int)(rng() % 6);
    for (int f = 0; f < flips; f++) {
      size_t at = rng() % 2 == 0 ? rng() % std::min<size_t>(target.size(), 2048) : rng() % target.size();
      target[at] = rng() % 4 == 0 ? 0xFF : (uint8_t)rng();
    }
    {
      std::ofstream("pcqdd.dat", std::ios::binary).write((const char *)d.data(), (long)d.size());
      std::ofstream("pcqdd.idx", std::ios::binary).write((const char *)x.data(), (long)x.size());
    }
    isam_reset();
    try {
      int r = kf_open(h, "pcqdd", 15, 15, KF_KIND_VAR);
      if (r != KF_OK) {
        errors++;
        continue;
      }
      Bytes buf(300);
      for (int s = 0; s < 30 && kf_read_next(h, buf.data(), 300, 0) == KF_OK; s++) {
      }
      uint8_t id[8] = {};
      put32(id, (uint32_t)(rng() % 130));
      kf_seek_key(h, id, 8, 1, 0);
      kf_last_key(h, buf.data(), 34, 0);
      kf_last_key(h, buf.data(), 4, 1);
      kf_seek_key(h, "\x01\x03", 2, 0, 0);
      kf_read_current(h, buf.data(), 300, 0);
      Bytes n(100, 'n');
      n[0] = 1;
      n[1] = 9;
      put32(n.data() + 36, 999);
      kf_add(h, n.data(), 100);
      kf_rewrite(h, n.data(), 90, 0);
      kf_delete(h, 0);
      kf_close(h);
    } catch (const KfFatal &) {
      fatals++;
      try {
        kf_close(h);
      } catch (const KfFatal &) {
        kf_close(h);   // the definition is gone now: frees the rest
      }
    }
  }
  EXPECT_GT(errors + fatals, 0);
  kf_handle_free(h);
}

}  // namespace

namespace {

// The 16-bit use stamps wrap round: they are renumbered in their order and
// the cache and the handle economy go on working.
TEST_F(KfTwoSets, UseStampsWrapRound) {
  create("wrap");
  open(a, "wrap");
  char name[8];
  for (int i = 0; i < 300; i++) {
    if (i % 50 == 0) {
      isam.node_clock = 65530;
      isam.file_clock = 65533;
    }
    snprintf(name, sizeof name, "W%04d", (i * 7919) % 1000);
    ASSERT_EQ(kf_add(a, rec40(name).data(), 40), KF_OK) << i;
    for (const NODEBUF &n : isam.node) EXPECT_LE(n.stamp, isam.node_clock);
  }
  EXPECT_LT(isam.node_clock, 1000);
  ASSERT_EQ(kf_close(a), KF_OK);
  KFCHECK c;
  EXPECT_EQ(kf_check_set("wrap", nullptr, false, c), KF_OK);
  EXPECT_EQ(c.records, 300);
}

}  // namespace

namespace {

TEST_F(KfTest, ReadOnlyFilesRefuseChanges) {
  ASSERT_EQ(kf_create("ro", "DAT", 40, 0, 34, 0, 0), KF_OK);
  Bytes before = file_bytes("ro.idx");
  ASSERT_EQ(isam_open_file(0, "ro.idx", M_RDONLY | M_SHARED), 0);
  EXPECT_EQ(isam.fcb[0].h16(H_MODE), M_RDONLY);   // 0x01 dropped with 0x08
  uint8_t k[ISAM_MAXKEY] = {'K'};
  EXPECT_EQ(isam_insert_key(0, k, 160), IE_RDONLY);
  EXPECT_EQ(isam_delete_key(0, k, 160), IE_RDONLY);
  ASSERT_EQ(isam_close_file(0, 0), 0);
  EXPECT_EQ(file_bytes("ro.idx"), before);   // the mode is not written back
}

}  // namespace

namespace {

TEST_F(KfTest, IndexFileMustMatchTheDefinition) {
  ASSERT_EQ(kf_create("pcqdd", "DAT", 40, 0, 34, 0, KF_KIND_VAR), KF_OK);
  std::filesystem::rename("pcqdd.dat", "other.dat");
  std::filesystem::rename("pcqdd.idx", "other.idx");
  KFHANDLE *h = nullptr;
  ASSERT_EQ(kf_handle_new(&h), KF_OK);
  EXPECT_EQ(kf_open(h, "other", 15, 15, KF_KIND_VAR), IE_NMEMBERS);
  for (int i = 0; i < isam.nfiles; i++) EXPECT_EQ(isam.fcb[i].status, 'n');
  EXPECT_EQ(kf_open(h, "missing", 15, 15, KF_KIND_VAR), IE_OPEN);
  kf_handle_free(h);
}

TEST_F(KfTwoSets, ParkedFileThatCannotBeReopened) {
  create("seta");
  create("setb");
  isam.handle_limit = 2;
  open(a, "seta");
  open(b, "setb");
  int parked = -1;
  for (int i = 0; i < isam.nfiles; i++)
    if (isam.fcb[i].status == 'v' && isam.fcb[i].h16(H_MEMBER) == 0) parked = i;
  ASSERT_GE(parked, 0);
  std::string file = isam.fcb[parked].name;
  std::filesystem::rename(file, file + ".away");
  int err = 0;
  EXPECT_EQ(isam_fcb(parked, &err), nullptr);
  EXPECT_EQ(err, IE_REOPEN);
  std::filesystem::rename(file + ".away", file);
  EXPECT_NE(isam_fcb(parked, &err), nullptr);
  EXPECT_EQ(kf_close(a), KF_OK);
  EXPECT_EQ(kf_close(b), KF_OK);
  EXPECT_EQ(isam.handles, 0);
}

}  // namespace

namespace {

// After a fatal error an exit path that closes everything writes nothing:
// a set changed before it keeps its update flag for recovery.
TEST_F(KfTwoSets, NothingIsWrittenAfterAFatalError) {
  create("fat");
  open(a, "fat");
  Bytes r = rec40("X");
  ASSERT_EQ(kf_add(a, r.data(), 40), KF_OK);
  Bytes idx = file_bytes("fat.idx");
  EXPECT_THROW(isam_fatal(214), KfFatal);
  r[0] = 'Y';
  EXPECT_EQ(kf_add(a, r.data(), 40), IE_UNDOFAIL);
  EXPECT_EQ(kf_close_all(), KF_OK);
  EXPECT_EQ(file_bytes("fat.idx"), idx);
  EXPECT_EQ(file_bytes("fat.dat")[16], 255);
  EXPECT_EQ(isam.handles, 0);
}

}  // namespace
