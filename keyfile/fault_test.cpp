// Fault sweep: every kind of change through the access layer, with each of
// its file calls failed in turn (an I/O error, a full disk, a short write, a
// failed sync, a failed read). After each: the change's error number, the set
// as it was (read back and checked), later changes working, and a close
// that leaves the set clean on disk.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "keyfile/kfcheck.h"
#include "keyfile/recover.h"
#include "keyfile/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Model = std::map<std::string, Bytes>;   // primary key -> record

struct Fault {
  const char *what;
  PfCall call;
  PfFault fault;
  int error;   // the error a change reports when this call fails
};

const Fault kFaults[] = {
    {"write error", PF_CALL_WRITE, PF_FAULT_IO, IE_WRITE},
    {"disk full", PF_CALL_WRITE, PF_FAULT_NOSPACE, IE_WRITE},
    {"short write", PF_CALL_WRITE, PF_FAULT_SHORT, IE_WRITE},
    {"sync error", PF_CALL_SYNC, PF_FAULT_IO, IE_WRITE},
    {"read error", PF_CALL_READ, PF_FAULT_IO, IE_READ},
    {"short read", PF_CALL_READ, PF_FAULT_SHORT, IE_READ},
};

enum OpKind { ADD, REWRITE_SAME, REWRITE_KEY, REWRITE_MOVE, DELETE };
// An add that begins new space: the data file's space used up to its last
// byte, or with less left than the record needs.
enum Grow { NO_GROW, GROW_FULL, GROW_PART };

struct Op {
  const char *what;
  bool var;
  OpKind kind;
  Grow grow = NO_GROW;   // no holes, and the file's space used up as said
};

const Op kOps[] = {
    {"fixed add", false, ADD},           {"fixed rewrite in place", false, REWRITE_SAME},
    {"fixed rewrite new key", false, REWRITE_KEY}, {"fixed delete", false, DELETE},
    {"var add", true, ADD},              {"var rewrite in place", true, REWRITE_SAME},
    {"var rewrite new key", true, REWRITE_KEY},    {"var rewrite that moves", true, REWRITE_MOVE},
    {"var delete", true, DELETE},
    {"fixed add into a full file", false, ADD, GROW_FULL},
    {"fixed add past the file's space", false, ADD, GROW_PART},
    {"var add past the file's space", true, ADD, GROW_PART},
};

class KfFault : public KfHandleTest {
 protected:
  const Fault *arm_ = nullptr;   // the fault to arm once the change is positioned
  long arm_n_ = 0;
  // Three node buffers and no read windows instead of the programs' cache:
  // nodes are then written in the middle of changes.
  bool small_cache_ = false;
  void start() {
    if (small_cache_) { ASSERT_EQ(isam_init(3, 12, 8), 0); }
  }
  static const char *set_name(bool var) { return var ? "pcqdd" : "users"; }
  // Fixed: 100-byte user data records keyed by their first 34 bytes.
  // Variable: dictionary records {1, type, 32-byte name, 0, 0, id, text}.
  static Bytes record(bool var, int i, size_t len, char fill) {
    char name[40];
    snprintf(name, sizeof name, "ENTRY%05d", i);
    if (!var) {
      Bytes r = key34(name);
      r.resize(100, (uint8_t)fill);
      return r;
    }
    Bytes r(std::max<size_t>(len, 40), (uint8_t)fill);
    r[0] = 1;
    r[1] = (uint8_t)(1 + i % 44);
    for (size_t k = 0; k < 32; k++) r[2 + k] = k < std::strlen(name) ? (uint8_t)name[k] : ' ';
    r[34] = r[35] = 0;
    put32(r.data() + 36, (uint32_t)(1000 + i));
    return r;
  }
  static std::string key_of(const Bytes &r) { return std::string(r.begin(), r.begin() + 34); }

  void open_set(bool var) {
    if (!h) { ASSERT_EQ(kf_handle_new(&h), KF_OK); }
    ASSERT_EQ(kf_open(h, set_name(var), 15, 15, var ? KF_KIND_VAR : KF_KIND_FIXED), KF_OK);
  }
  // Every record in key order, read through the access layer.
  Model snapshot(bool var) {
    Model m;
    Bytes buf(8000);
    int r = kf_seek_key(h, "", 0, 0, 4);
    while (r == KF_OK) {
      int n = var ? kf_current_length(h) : 100;
      EXPECT_GT(n, 0);
      if (n <= 0) break;
      EXPECT_EQ(kf_read_current(h, buf.data(), (int)buf.size(), 0), KF_OK);
      Bytes rec(buf.begin(), buf.begin() + n);
      m[key_of(rec)] = rec;
      r = kf_read_next(h, buf.data(), (int)buf.size(), 0);
    }
    EXPECT_EQ(r == KF_OK || r == KF_END || r == KF_NOTFOUND, true) << r;
    return m;
  }
  // The change under test on record `i`; updates `m` when it succeeds.
  int change(const Op &op, Model &m, int i, int variant) {
    Bytes buf(8000);
    Bytes old = record(op.var, i, 0, 'a');
    if (op.kind != ADD) {
      int r = kf_read_key(h, buf.data(), (int)buf.size(), old.data(), 34, 0, 0);
      if (r != KF_OK) return -1000 - r;
    }
    if (arm_) pf_hook_fail(arm_->call, arm_n_, arm_->fault);
    arm_ = nullptr;
    Bytes nr;
    int r = 0;
    switch (op.kind) {
      case ADD:
        nr = record(op.var, 1000 + i + variant, op.var ? 700 : 100, 'n');
        r = kf_add(h, nr.data(), (int)nr.size());
        break;
      case REWRITE_SAME:
        nr = m.at(key_of(old));
        std::fill(nr.begin() + 40, nr.end(), (uint8_t)('p' + variant));
        if (op.var && nr.size() > 60) nr.erase(nr.end() - 20, nr.end());
        r = kf_rewrite(h, nr.data(), (int)nr.size(), 0);
        break;
      case REWRITE_KEY:
        nr = record(op.var, 2000 + i + variant, op.var ? m.at(key_of(old)).size() : 100, 'k');
        r = kf_rewrite(h, nr.data(), (int)nr.size(), 0);
        break;
      case REWRITE_MOVE:
        nr = m.at(key_of(old));
        nr.resize(nr.size() + 2500, (uint8_t)('m' + variant));
        r = kf_rewrite(h, nr.data(), (int)nr.size(), 0);
        break;
      case DELETE:
        r = kf_delete(h, 0);
        break;
    }
    if (r == KF_OK) {
      if (op.kind != ADD) m.erase(key_of(old));
      if (op.kind != DELETE) m[key_of(nr)] = nr;
    }
    return r;
  }
  // A set of 80 records (two-level trees), closed properly, saved as bytes.
  // With `grow`, no holes, and records added until the data file's space is
  // used up as it says, so that the next add begins new space.
  void make_pristine(bool var, Model &m, Bytes &dat, Bytes &idx, Grow grow = NO_GROW) {
    ASSERT_EQ(kf_create(set_name(var), "DAT", var ? 40 : 100, 0, 34, 0, var ? KF_KIND_VAR : KF_KIND_FIXED), KF_OK);
    open_set(var);
    for (int i = 0; i < 80; i++) {
      Bytes r = record(var, i, 60 + (size_t)(i * 37) % 900, 'a');
      ASSERT_EQ(kf_add(h, r.data(), (int)r.size()), KF_OK);
      m[key_of(r)] = r;
    }
    const FCB &d = isam.fcb[h->datafile];
    auto left = [&] { return (int64_t)d.h32(H_PHYSEND) - d.h32(H_LOGEND); };
    for (int i = 200; grow && (grow == GROW_FULL ? left() != 0 : left() == 0 || left() >= (var ? 706 : 100)); i++) {
      ASSERT_LT(i, 400);
      Bytes r = record(var, i, 300, 'a');
      ASSERT_EQ(kf_add(h, r.data(), (int)r.size()), KF_OK);
      m[key_of(r)] = r;
    }
    // Two holes, so adds reuse space.
    for (int i : {11, 12}) {
      if (grow) continue;
      Bytes buf(8000);
      Bytes r = record(var, i, 0, 'a');
      ASSERT_EQ(kf_read_key(h, buf.data(), (int)buf.size(), r.data(), 34, 0, 0), KF_OK);
      ASSERT_EQ(kf_delete(h, 0), KF_OK);
      m.erase(key_of(r));
    }
    ASSERT_EQ(kf_close(h), KF_OK);
    dat = file_bytes(std::string(set_name(var)) + ".dat");
    idx = file_bytes(std::string(set_name(var)) + ".idx");
  }
  void restore(bool var, const Bytes &dat, const Bytes &idx) {
    isam_reset();
    start();
    for (auto [ext, bytes] : {std::pair{".dat", &dat}, std::pair{".idx", &idx}}) {
      std::ofstream out(std::string(set_name(var)) + ext, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char *>(bytes->data()), (std::streamsize)bytes->size());
    }
  }
  // `warm`: a committed change came first, so the update flag is already on
  // disk; otherwise the change under test is the first after the open and
  // its first write is the header with the flag.
  void sweep(const Op &op, bool warm);
  // Runs `f` with the n-th call of the fault's kind failed: its status, and
  // in *fired whether that call came.
  template <class F>
  static int with_fault(const Fault &fl, long n, bool *fired, F f) {
    pf_hook_fail(fl.call, n, fl.fault);
    int r = f();
    *fired = !pf_hook_armed();
    pf_hook_clear();
    return r;
  }
  // A new pristine set, opened, with `adds` records added since.
  void pristine_with_adds(bool var, int adds, Model &m) {
    isam_reset();
    std::filesystem::remove(std::string(set_name(var)) + ".dat");
    std::filesystem::remove(std::string(set_name(var)) + ".idx");
    Bytes dat, idx;
    make_pristine(var, m, dat, idx);
    open_set(var);
    for (int i = 0; i < adds; i++) {
      Op add{"add", var, ADD};
      ASSERT_EQ(change(add, m, 100 + i, 0), KF_OK) << i;
    }
  }
  void expect_sound(bool var, bool allow_open, const std::string &ctx) {
    KFCHECK c;
    EXPECT_EQ(kf_check_set(set_name(var), nullptr, allow_open, c), KF_OK)
        << ctx << ": " << (c.problems.empty() ? "" : c.problems[0]);
  }
};


TEST_F(KfFault, EveryFailedCallLeavesTheSetAsItWas) {
  for (bool small : {false, true}) {
    small_cache_ = small;
    SCOPED_TRACE(small ? "three node buffers" : "the programs' cache");
    for (const Op &op : kOps)
      for (bool warm : {false, true}) {
        sweep(op, warm);
        if (HasFatalFailure()) return;
      }
  }
}

void KfFault::sweep(const Op &op, bool warm) {
  KfFault &t = *this;
  Model pristine;
  Bytes dat, idx;
  isam_reset();
  t.start();
  std::filesystem::remove(std::string(t.set_name(op.var)) + ".dat");
  std::filesystem::remove(std::string(t.set_name(op.var)) + ".idx");
  t.make_pristine(op.var, pristine, dat, idx, op.grow);
  if (::testing::Test::HasFatalFailure()) return;
  int target = 40;
  for (const Fault &fl : kFaults) {
    for (long n = 1;; n++) {
      std::string ctx = std::string(op.what) + (warm ? " (warm)" : " (first change)") + ", " + fl.what +
                        " at call " + std::to_string(n);
      ASSERT_LT(n, 400) << ctx;
      t.restore(op.var, dat, idx);
      Model m = pristine;
      t.open_set(op.var);
      if (warm) {
        // Another record is rewritten and committed first.
        Op same{op.what, op.var, REWRITE_SAME};
        ASSERT_EQ(t.change(same, m, 60, 5), KF_OK) << ctx;
        ASSERT_EQ(kf_commit(t.h), KF_OK) << ctx;
      }
      Model before = m;
      t.arm_ = &fl;
      t.arm_n_ = n;
      int r = t.change(op, m, target, 0);
      bool fired = !pf_hook_armed();
      pf_hook_clear();
      if (!fired) {
        ASSERT_EQ(r, KF_OK) << ctx;
        EXPECT_EQ(t.snapshot(op.var), m) << ctx;
        ASSERT_EQ(kf_close(t.h), KF_OK) << ctx;
        t.expect_sound(op.var, false, ctx);
        if (op.grow) { EXPECT_GT(t.file_bytes(std::string(t.set_name(op.var)) + ".dat").size(), dat.size()) << ctx; }
        break;
      }
      if (r == KF_OK) {
        // Only the pre-filling of new space failed: given up quietly, and
        // the change stands.
        EXPECT_NE(m, before) << ctx;
      } else {
        // The free-space index reports its own failures as such.
        EXPECT_TRUE(r == fl.error || (op.var && r == IE_FREEIDX)) << ctx << ": " << r;
        EXPECT_EQ(m, before) << ctx;
      }
      EXPECT_EQ(t.snapshot(op.var), m) << ctx;
      ASSERT_EQ(kf_commit(t.h), KF_OK) << ctx;
      t.expect_sound(op.var, true, ctx);
      // Later changes work: the same change on another record.
      int r2 = t.change(op, m, target + 1, 1);
      EXPECT_EQ(r2, KF_OK) << ctx;
      EXPECT_EQ(t.snapshot(op.var), m) << ctx;
      ASSERT_EQ(kf_close(t.h), KF_OK) << ctx;
      EXPECT_EQ(t.file_bytes(std::string(t.set_name(op.var)) + ".dat")[16], 0) << ctx;
      EXPECT_EQ(t.file_bytes(std::string(t.set_name(op.var)) + ".idx")[16], 0) << ctx;
      t.expect_sound(op.var, false, ctx);
      t.open_set(op.var);
      EXPECT_EQ(t.snapshot(op.var), m) << ctx;
      ASSERT_EQ(kf_close(t.h), KF_OK) << ctx;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The first change after an open fails while the header with the update
// flag is being written (cut short, so the flag already stands at 255 on
// disk): the change reports the write error, and the close still leaves
// the set clean, so that it opens again.
TEST_F(KfFault, TornFlagHeaderOfAFailedFirstChangeIsCleanedAtClose) {
  for (PfCall call : {PF_CALL_WRITE, PF_CALL_SYNC}) {
    isam_reset();
    std::filesystem::remove("users.dat");
    std::filesystem::remove("users.idx");
    Model m;
    Bytes dat, idx;
    make_pristine(false, m, dat, idx);
    open_set(false);
    pf_hook_fail(call, 1, call == PF_CALL_WRITE ? PF_FAULT_SHORT : PF_FAULT_IO);
    Bytes r = record(false, 500, 100, 'z');
    EXPECT_EQ(kf_add(h, r.data(), 100), IE_WRITE);
    EXPECT_FALSE(pf_hook_armed());
    pf_hook_clear();
    if (call == PF_CALL_WRITE) { EXPECT_EQ(file_bytes("users.dat")[16], 255); }
    ASSERT_EQ(kf_close(h), KF_OK);
    EXPECT_EQ(file_bytes("users.dat")[16], 0);
    // Only the serial number stays raised.
    Bytes now = file_bytes("users.dat");
    ASSERT_EQ(now.size(), dat.size());
    EXPECT_EQ(le32(now, 36), le32(dat, 36) + 1);
    for (int i = 36; i < 40; i++) now[(size_t)i] = dat[(size_t)i];
    EXPECT_EQ(now, dat);
    open_set(false);
    EXPECT_EQ(snapshot(false), m);
    ASSERT_EQ(kf_close(h), KF_OK);
  }
}

// Set creation: each write, sync and open of kf_create fails in turn; the
// create reports an error and leaves no file, and the next create works.
TEST_F(KfFault, FailedCreateLeavesNoFile) {
  const Fault faults[] = {kFaults[0], kFaults[1], kFaults[2], kFaults[3],
                          {"open error", PF_CALL_OPEN, PF_FAULT_IO, 0}};
  for (bool var : {false, true})
    for (const Fault &fl : faults)
      for (long n = 1;; n++) {
        std::string ctx = std::string(var ? "var " : "fixed ") + fl.what + " at call " + std::to_string(n);
        ASSERT_LT(n, 100) << ctx;
        isam_reset();
        pf_hook_fail(fl.call, n, fl.fault);
        int r = kf_create(set_name(var), "DAT", var ? 40 : 100, 0, 34, 0, var ? KF_KIND_VAR : KF_KIND_FIXED);
        bool fired = !pf_hook_armed();
        pf_hook_clear();
        std::string dat = std::string(set_name(var)) + ".dat", ix = std::string(set_name(var)) + ".idx";
        if (!fired) {
          ASSERT_EQ(r, KF_OK) << ctx;
          std::filesystem::remove(dat);
          std::filesystem::remove(ix);
          break;
        }
        if (r == KF_OK) {
          // A failed sync or close after everything was written: the set
          // must then be whole.
          expect_sound(var, false, ctx);
          std::filesystem::remove(dat);
          std::filesystem::remove(ix);
          continue;
        }
        EXPECT_TRUE(r == IE_WRITE || r == IE_CRDAT || r == IE_CRIDX || r == IE_CLOSE) << ctx << ": " << r;
        EXPECT_FALSE(std::filesystem::exists(dat)) << ctx;
        EXPECT_FALSE(std::filesystem::exists(ix)) << ctx;
        ASSERT_EQ(kf_create(set_name(var), "DAT", var ? 40 : 100, 0, 34, 0, var ? KF_KIND_VAR : KF_KIND_FIXED),
                  KF_OK) << ctx;
        expect_sound(var, false, ctx);
        std::filesystem::remove(dat);
        std::filesystem::remove(ix);
      }
}

}  // namespace

namespace {

// Nodes and headers held in the cache reach the disk at the commit: when
// one of the commit's writes or syncs fails, the commit reports it, the set
// still reads back with every change, and the next commit writes them all,
// so that a program that dies after it loses nothing it committed.
TEST_F(KfFault, FailedCommitIsReportedAndTheNextOneWritesEverything) {
  for (bool var : {false, true})
    for (const Fault &fl : {kFaults[0], kFaults[2], kFaults[3]})
      for (long n = 1;; n++) {
        std::string ctx = std::string(var ? "var " : "fixed ") + fl.what + " at call " + std::to_string(n);
        ASSERT_LT(n, 200) << ctx;
        Model m;
        pristine_with_adds(var, 60, m);
        if (HasFatalFailure()) return;
        bool fired = false;
        int r = with_fault(fl, n, &fired, [&] { return kf_commit(h); });
        if (!fired) {
          ASSERT_EQ(r, KF_OK) << ctx;
          break;
        }
        EXPECT_EQ(r, IE_WRITE) << ctx;
        EXPECT_EQ(snapshot(var), m) << ctx;
        ASSERT_EQ(kf_commit(h), KF_OK) << ctx;
        expect_sound(var, true, ctx);
        // The program dies: recovery finds every committed record.
        isam_reset();
        KFRECOVER rv;
        ASSERT_EQ(kf_recover_set(set_name(var), nullptr, rv), KF_OK) << ctx;
        EXPECT_EQ(rv.set_aside, 0) << ctx;
        open_set(var);
        EXPECT_EQ(snapshot(var), m) << ctx;
        ASSERT_EQ(kf_close(h), KF_OK) << ctx;
      }
}

// The close itself fails at each of its writes and syncs: it reports the
// error, and the set is then either clean with every change, or refused as
// not closed until recovery brings back every record.
TEST_F(KfFault, FailedCloseLeavesTheSetForRecovery) {
  for (bool var : {false, true})
    for (const Fault &fl : {kFaults[0], kFaults[2], kFaults[3]})
      for (long n = 1;; n++) {
        std::string ctx = std::string(var ? "var " : "fixed ") + fl.what + " at call " + std::to_string(n);
        ASSERT_LT(n, 200) << ctx;
        Model m;
        pristine_with_adds(var, 30, m);
        if (HasFatalFailure()) return;
        bool fired = false;
        int r = with_fault(fl, n, &fired, [&] { return kf_close(h); });
        if (!fired) {
          ASSERT_EQ(r, KF_OK) << ctx;
          break;
        }
        EXPECT_NE(r, KF_OK) << ctx;
        isam_reset();
        int o = kf_open(h, set_name(var), 15, 15, var ? KF_KIND_VAR : KF_KIND_FIXED);
        if (o == KF_OK) {
          // Only the last sync failed: everything was on disk already.
          EXPECT_EQ(snapshot(var), m) << ctx;
          ASSERT_EQ(kf_close(h), KF_OK) << ctx;
          continue;
        }
        ASSERT_EQ(o, IE_NOTCLOSED) << ctx;
        KFRECOVER rv;
        ASSERT_EQ(kf_recover_set(set_name(var), nullptr, rv), KF_OK) << ctx;
        EXPECT_EQ(rv.set_aside, 0) << ctx;
        expect_sound(var, false, ctx);
        open_set(var);
        EXPECT_EQ(snapshot(var), m) << ctx;
        ASSERT_EQ(kf_close(h), KF_OK) << ctx;
      }
}

}  // namespace
