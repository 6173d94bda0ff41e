// Damaged sets: every walk ends, a damaged header is refused before it can
// make the file grow, recovery rebuilds what the data file still holds,
// and programs that only read never write.
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "keyfile/kfcheck.h"
#include "keyfile/recover.h"
#include "keyfile/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

class KfDamage : public KfHandleTest {
 protected:
  static std::string name(int i) {
    char b[16];
    snprintf(b, sizeof b, "E%04d", i);
    return b;
  }
  static Bytes record(bool var, int i) {
    Bytes r(var ? 60 + (size_t)(i * 37) % 500 : 100, 'd');
    std::string n = name(i);
    r[0] = 1;
    r[1] = 7;
    for (size_t k = 0; k < 32; k++) r[2 + k] = k < n.size() ? (uint8_t)n[k] : ' ';
    if (var) {
      r[34] = r[35] = 0;
      put32(r.data() + 36, (uint32_t)(100 + i));
    }
    return r;
  }
  static const char *set(bool var) { return var ? "pcqdd" : "users"; }
  static int kind(bool var) { return var ? KF_KIND_VAR : KF_KIND_FIXED; }
  void open(bool var) {
    if (!h) { ASSERT_EQ(kf_handle_new(&h), KF_OK); }
    ASSERT_EQ(kf_open(h, set(var), 15, 15, kind(var)), KF_OK);
  }
  // A set of n records, closed properly.
  void make(bool var, int n) {
    ASSERT_EQ(kf_create(set(var), "DAT", var ? 40 : 100, 0, 34, 0, kind(var)), KF_OK);
    open(var);
    for (int i = 0; i < n; i++) ASSERT_EQ(kf_add(h, record(var, i).data(), (int)record(var, i).size()), KF_OK);
    ASSERT_EQ(kf_close(h), KF_OK);
  }
  // Where record i lies in the data file.
  uint32_t position(bool var, int i) {
    open(var);
    Bytes buf(8000);
    EXPECT_EQ(kf_seek_key(h, record(var, i).data(), 34, 0, 0), KF_OK);
    uint32_t p = (uint32_t)isam.set[h->datafile].currec;
    EXPECT_EQ(kf_close(h), KF_OK);
    return p;
  }
  // Walks the whole set by kf_read_next; the records read and the status
  // the walk ended with. More steps than records would be a walk going
  // round, which is a failure of its own.
  int walk(bool var, int limit, long *count) {
    Bytes buf(8000);
    *count = 0;
    int r = kf_seek_key(h, "", 0, 0, 4);
    while (r == KF_OK || r == KF_ERR_CUT) {
      if (++*count > limit) {
        ADD_FAILURE() << "the walk goes round";
        return -1;
      }
      r = kf_read_next(h, buf.data(), (int)buf.size(), 0);
    }
    return r;
  }
  // The dictionary layer's way: each step a search for the first key above
  // the key of the record read last.
  int walk_by_search(int limit, long *count) {
    Bytes buf(8000);
    *count = 0;
    int r = kf_seek_key(h, "", 0, 0, 4);
    while (r == KF_OK) {
      if (++*count > limit) {
        ADD_FAILURE() << "the walk goes round";
        return -1;
      }
      Bytes key(h->keybuf, h->keybuf + 34);
      r = kf_seek_key(h, key.data(), 34, 0, 8);
    }
    return r;
  }
  static long mtime_ns(const char *f) {
    struct stat st {};
    stat(f, &st);
    return st.st_mtim.tv_sec * 1000000000L + st.st_mtim.tv_nsec;
  }
};

// A refused open leaves nothing behind: once the set is closed properly
// again on disk, the same file number opens it (no bytes read before are
// taken for the file's).
TEST_F(KfDamage, RefusedOpenLeavesNothingBehind) {
  make(true, 30);
  patch("pcqdd.dat", H_UPDATE, {255});
  if (!h) { ASSERT_EQ(kf_handle_new(&h), KF_OK); }
  EXPECT_EQ(kf_open(h, "pcqdd", 15, 15, KF_KIND_VAR), IE_NOTCLOSED);
  patch("pcqdd.dat", H_UPDATE, {0});
  ASSERT_EQ(kf_open(h, "pcqdd", 15, 15, KF_KIND_VAR), KF_OK);
  long n = 0;
  EXPECT_EQ(walk(true, 100, &n), KF_END);
  EXPECT_EQ(n, 30);
}

// One byte of a record's name changed on disk, so that its stored key is
// no longer the key of its index entry: below it (the next search would
// find the same entry again) or above it (the walk would skip records).
// Every kind of walk ends at that record with the damage error.
TEST_F(KfDamage, RecordWhoseKeyDisagreesWithItsEntryEndsTheWalk) {
  for (bool var : {true, false})
    for (uint8_t flip : {(uint8_t)'0' - 1, (uint8_t)'9' + 1}) {
      SCOPED_TRACE(std::string(var ? "variable" : "fixed") + (flip < '0' ? ", below" : ", above"));
      isam_reset();
      std::filesystem::remove(std::string(set(var)) + ".dat");
      std::filesystem::remove(std::string(set(var)) + ".idx");
      make(var, 300);
      uint32_t at = position(var, 150);
      patch(std::string(set(var)) + ".dat", at + 6, {flip});   // "E0150" -> "E01?0"
      open(var);
      long n = 0;
      EXPECT_EQ(walk(var, 400, &n), KF_ERR_DAMAGED);
      EXPECT_EQ(n, 150);
      if (var) {
        // A search that lands on it says the same (the dictionary's steps).
        EXPECT_EQ(walk_by_search(400, &n), KF_ERR_DAMAGED);
        EXPECT_EQ(n, 150);
      }
      EXPECT_EQ(kf_close(h), KF_OK);
    }
}

// A record block whose used length says fewer bytes than its key: the
// record cannot hold its entry's key, and the walk ends there.
TEST_F(KfDamage, RecordShorterThanItsKeyEndsTheWalk) {
  make(true, 300);
  uint32_t at = position(true, 150);
  patch("pcqdd.dat", at - 2, {4, 0});
  open(true);
  long n = 0;
  EXPECT_EQ(walk(true, 400, &n), KF_ERR_DAMAGED);
  EXPECT_EQ(n, 150);
}

// The leaves' chain turned into a ring: the last leaf's right link leads
// back to the first. Stepping from the cursor would go round; the walk
// ends with the damage error instead (or a fatal error of the search).
TEST_F(KfDamage, IndexWhoseKeysDoNotRiseEndsTheWalk) {
  make(false, 200);
  Bytes x = file_bytes("users.idx");
  // The leaves, from the first one (left link 0) along the right links.
  uint32_t first = 0;
  for (uint32_t p = 1024; p + 1024 <= x.size(); p += 1024)
    if (x[p + 12] == 1 && le32(x, p + 4) == 0) first = p;
  ASSERT_NE(first, 0u);
  uint32_t last = first;
  while (le32(x, last) != 0) last = le32(x, last);
  ASSERT_NE(last, first);
  patch("users.idx", last, {(uint8_t)first, (uint8_t)(first >> 8), 0, 0});
  for (bool steps : {true, false}) {
    isam.cursor_steps = steps;
    open(false);
    long n = 0;
    int r = 0;
    try {
      r = walk(false, 400, &n);
    } catch (const KfFatal &) {
      r = -2;
    }
    EXPECT_TRUE(r == KF_ERR_DAMAGED || (!steps && r == -2)) << r;
    EXPECT_LE(n, 200);
    isam_reset();
    isam_set_fatal_hook(kf_test_fatal);
  }
  isam.cursor_steps = true;
}

// A buffer shorter than the key: the walk goes on from the record itself.
TEST_F(KfDamage, ShortBufferWalksOfFixedSetsMoveOn) {
  make(false, 60);
  open(false);
  Bytes buf(10);
  long n = 0;
  int r = kf_seek_key(h, "", 0, 0, 4);
  while ((r == KF_OK || r == KF_ERR_CUT) && n <= 60) {
    n++;
    r = kf_read_next(h, buf.data(), (int)buf.size(), 0);
  }
  EXPECT_EQ(r, KF_END);
  EXPECT_EQ(n, 60);
}

// A logical end far beyond the data file (one header byte damaged) is
// refused at the open: no add can follow it and grow the file, the files
// stay as they are, the check says why, and recovery, when asked, brings
// the set back with every record.
TEST_F(KfDamage, LogicalEndBeyondTheFileIsRefusedBeforeAnyGrowth) {
  for (bool var : {true, false}) {
    SCOPED_TRACE(var ? "variable" : "fixed");
    isam_reset();
    make(var, 120);
    std::string dat = std::string(set(var)) + ".dat", idx = std::string(set(var)) + ".idx";
    Bytes before = file_bytes(dat);
    patch(dat, H_LOGEND + 3, {0x55});   // 1.43 GB
    Bytes damaged = file_bytes(dat), idxbytes = file_bytes(idx);
    if (!h) { ASSERT_EQ(kf_handle_new(&h), KF_OK); }
    EXPECT_EQ(kf_open(h, set(var), 15, 15, kind(var)), KF_ERR_DAMAGED);
    Bytes rec = record(var, 500);
    EXPECT_EQ(kf_add(h, rec.data(), (int)rec.size()), IE_NOTOPEN);
    EXPECT_EQ(file_bytes(dat), damaged);
    EXPECT_EQ(file_bytes(idx), idxbytes);
    KFCHECK c;
    EXPECT_EQ(kf_check_set(set(var), nullptr, false, c), 2);
    bool named = false;
    for (const std::string &p : c.problems) named |= p.find("logical end") != std::string::npos;
    EXPECT_TRUE(named);
    // Closed properly: recovery only rebuilds it when asked.
    KFRECOVER r;
    EXPECT_EQ(kf_recover_set(set(var), nullptr, r), 2);
    EXPECT_EQ(file_bytes(dat), damaged);
    ASSERT_EQ(kf_recover_set(set(var), nullptr, r, true), KF_OK) << (r.found.empty() ? "" : r.found.back());
    EXPECT_EQ(r.records, 120);
    EXPECT_EQ(file_bytes(dat).size(), before.size());
    open(var);
    long n = 0;
    EXPECT_EQ(walk(var, 200, &n), KF_END);
    EXPECT_EQ(n, 120);
    EXPECT_EQ(kf_add(h, rec.data(), (int)rec.size()), KF_OK);
    EXPECT_EQ(kf_close(h), KF_OK);
    EXPECT_LT(file_bytes(dat).size(), before.size() + 65536);
    // A fixed-length end that is not on a record boundary is damage too.
    if (!var) {
      Bytes now = file_bytes(dat);
      patch(dat, H_LOGEND, {(uint8_t)(now[H_LOGEND] - 1)});
      EXPECT_EQ(kf_open(h, set(var), 15, 15, kind(var)), KF_ERR_DAMAGED);
    }
  }
}

// The index file's headers overwritten (their geometry lost) while the
// data file is whole: recovery makes the headers again from the set's
// definition and rebuilds every index, keeping every record. So it does
// for a missing index file, and for a closed set when asked.
TEST_F(KfDamage, RecoveryRebuildsAnIndexWhoseHeadersAreLost) {
  struct Case {
    const char *what;
    bool marked;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"headers overwritten", true,
       [] {
         Bytes junk(200);
         for (size_t i = 0; i < junk.size(); i++) junk[i] = (uint8_t)(i * 29 + 3);
         patch("pcqdd.idx", 0, junk);
       }},
      {"geometry fields changed", true, [] { patch("pcqdd.idx", 64 + H_LEAFSLOTS, {9, 0}); }},
      {"index file missing", true, [] { std::filesystem::remove("pcqdd.idx"); }},
      {"closed set, headers overwritten", false, [] { patch("pcqdd.idx", 0, Bytes(64, 0x5A)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    isam_reset();
    std::filesystem::remove("pcqdd.dat");
    std::filesystem::remove("pcqdd.idx");
    make(true, 400);
    if (c.marked) patch("pcqdd.dat", H_UPDATE, {255});
    c.spoil();
    KFRECOVER r;
    if (!c.marked) {
      EXPECT_EQ(kf_recover_set("pcqdd", nullptr, r), 2);
      EXPECT_FALSE(r.rebuilt);
    }
    ASSERT_EQ(kf_recover_set("pcqdd", nullptr, r, !c.marked), KF_OK) << (r.found.empty() ? "" : r.found.back());
    EXPECT_TRUE(r.rebuilt);
    EXPECT_EQ(r.records, 400);
    EXPECT_EQ(r.set_aside, 0);
    KFCHECK k;
    ASSERT_EQ(kf_check_set("pcqdd", nullptr, false, k), KF_OK) << (k.problems.empty() ? "" : k.problems[0]);
    EXPECT_EQ(k.keys, (std::vector<long>{400, 400}));
    open(true);
    long n = 0;
    EXPECT_EQ(walk(true, 500, &n), KF_END);
    EXPECT_EQ(n, 400);
    Bytes buf(8000);
    uint8_t id[5] = {};
    put32(id, 100 + 321);
    EXPECT_EQ(kf_read_key(h, buf.data(), (int)buf.size(), id, 5, 1, 0), KF_OK);
    Bytes want = record(true, 321);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 34), Bytes(want.begin(), want.begin() + 34));
    EXPECT_EQ(kf_close(h), KF_OK);
  }
}

// A data file that does not open (its header spoiled) is not the truth any
// more: recovery gives up and leaves both files as they were.
TEST_F(KfDamage, FailedRecoveryLeavesTheFilesAsTheyWere) {
  make(true, 50);
  patch("pcqdd.dat", H_UPDATE, {255});
  patch("pcqdd.dat", H_FORMAT, {0x11});
  patch("pcqdd.idx", 0, Bytes(64, 0x5A));
  Bytes dat = file_bytes("pcqdd.dat"), idx = file_bytes("pcqdd.idx");
  KFRECOVER r;
  EXPECT_EQ(kf_recover_set("pcqdd", nullptr, r, true), IE_FORMAT);
  EXPECT_EQ(file_bytes("pcqdd.dat"), dat);
  EXPECT_EQ(file_bytes("pcqdd.idx"), idx);
}

// Opened read-only, a set refuses every change and is never written, not
// even when its stored mode differs from the one asked (which an ordinary
// open writes back); the check and the dump only read.
TEST_F(KfDamage, ReadOnlyOpenAndTheCheckNeverWrite) {
  make(true, 80);
  patch("pcqdd.dat", H_MODE, {0x24});
  patch("pcqdd.idx", H_MODE, {0x20});
  Bytes dat = file_bytes("pcqdd.dat"), idx = file_bytes("pcqdd.idx");
  long t_dat = mtime_ns("pcqdd.dat"), t_idx = mtime_ns("pcqdd.idx");
  if (!h) { ASSERT_EQ(kf_handle_new(&h), KF_OK); }
  pf_stats_reset();
  ASSERT_EQ(kf_open_readonly(h, "pcqdd", KF_KIND_VAR), KF_OK);
  long n = 0;
  EXPECT_EQ(walk(true, 100, &n), KF_END);
  EXPECT_EQ(n, 80);
  Bytes rec = record(true, 900), buf(8000);
  EXPECT_EQ(kf_add(h, rec.data(), (int)rec.size()), IE_RDONLY);
  ASSERT_EQ(kf_seek_key(h, record(true, 5).data(), 34, 0, 0), KF_OK);
  EXPECT_EQ(kf_rewrite(h, rec.data(), (int)rec.size(), 0), IE_RDONLY);
  EXPECT_EQ(kf_delete(h, 0), IE_RDONLY);
  EXPECT_EQ(kf_raw_write(h, 64, buf.data(), 8), IE_RDONLY);
  EXPECT_EQ(kf_commit(h), KF_OK);
  EXPECT_EQ(kf_close(h), KF_OK);
  KFCHECK c;
  EXPECT_EQ(kf_check_set("pcqdd", nullptr, false, c), KF_OK);
  FILE *null = fopen("/dev/null", "w");
  EXPECT_EQ(kf_dump_set("pcqdd", null, true), KF_OK);
  fclose(null);
  EXPECT_EQ(pf_stats().writes, 0);
  EXPECT_EQ(pf_stats().syncs, 0);
  EXPECT_EQ(file_bytes("pcqdd.dat"), dat);
  EXPECT_EQ(file_bytes("pcqdd.idx"), idx);
  EXPECT_EQ(mtime_ns("pcqdd.dat"), t_dat);
  EXPECT_EQ(mtime_ns("pcqdd.idx"), t_idx);
  // An ordinary open does write the mode back.
  ASSERT_EQ(kf_open(h, "pcqdd", 15, 15, KF_KIND_VAR), KF_OK);
  EXPECT_EQ(kf_close(h), KF_OK);
  EXPECT_NE(file_bytes("pcqdd.dat"), dat);
}

}  // namespace
