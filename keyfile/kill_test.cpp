// Kill tests: a random workload runs in a child process that dies at a
// chosen point (after some operation, or at its k-th write or sync through
// the file layer). Each time, the set it leaves is refused as not closed,
// recovery makes it sound, and every change acknowledged by a commit before
// the death is there. The recovered set is the start of the next round.
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <map>
#include <random>
#include <set>

#include "keyfile/kfcheck.h"
#include "keyfile/recover.h"
#include "keyfile/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Model = std::map<std::string, Bytes>;

enum OpKind { ADD, REWRITE, GROW, RENAME, DELETE, COMMIT };
struct Step {
  OpKind kind;
  std::string key;     // the record changed (or added)
  Bytes rec;           // the new record
};

// The workload: a deterministic sequence of steps from a seed and the
// model it is applied to (it depends on nothing the files answer).
class Workload {
 public:
  Workload(uint32_t seed, bool var, Model start) : rng_(seed), var_(var), m_(std::move(start)) {}
  Step next() {
    Step s;
    if (++n_ % 7 == 0) {
      s.kind = COMMIT;
      return s;
    }
    int pick = (int)(rng_() % 100);
    if (m_.size() < 20 || pick < 35) {
      std::string name;
      do {
        char nb[16];
        snprintf(nb, sizeof nb, "N%u", (unsigned)(rng_() % 5000));
        name = nb;
      } while (m_.count(key_of(record(name, 40))));
      s.kind = ADD;
      s.rec = record(name, size());
    } else {
      auto it = m_.begin();
      std::advance(it, (long)(rng_() % m_.size()));
      s.key = it->first;
      if (pick < 55) {
        s.kind = REWRITE;
        s.rec = it->second;
        s.rec[40 % s.rec.size()] ^= 1;
        if (var_ && s.rec.size() > 60) s.rec.resize(s.rec.size() - 10);
      } else if (pick < 70 && var_) {
        s.kind = GROW;
        s.rec = it->second;
        s.rec.resize(s.rec.size() + 200 + rng_() % 1500, 'g');
      } else if (pick < 82) {
        std::string name;
        do {
          char nb[16];
          snprintf(nb, sizeof nb, "R%u", (unsigned)(rng_() % 5000));
          name = nb;
        } while (m_.count(key_of(record(name, 40))));
        s.kind = RENAME;
        s.rec = record(name, it->second.size());
      } else {
        s.kind = DELETE;
      }
    }
    apply(s);
    return s;
  }
  const Model &model() const { return m_; }
  static std::string key_of(const Bytes &r) { return std::string(r.begin(), r.begin() + 34); }

 private:
  size_t size() { return var_ ? 60 + rng_() % 1400 : 100; }
  Bytes record(const std::string &name, size_t len) {
    Bytes r = key34(name);
    r.resize(len, (uint8_t)('a' + rng_() % 26));
    if (var_) put32(r.data() + 36, (uint32_t)rng_());
    return r;
  }
  void apply(const Step &s) {
    if (s.kind != ADD) m_.erase(s.key);
    if (s.kind != DELETE) m_[key_of(s.rec)] = s.rec;
  }
  std::mt19937 rng_;
  bool var_;
  Model m_;
  long n_ = 0;
};

class KfKill : public KfTest {
 protected:
  // The dictionary's shape for variable-length sets (two indexes), the
  // user data file's for fixed-length ones.
  static const char *set_name(bool var) { return var ? "pcqdd" : "users"; }

  static Model snapshot(KFHANDLE *h, bool var) {
    Model m;
    Bytes buf(8000);
    int r = kf_seek_key(h, "", 0, 0, 4);
    while (r == KF_OK) {
      int n = var ? kf_current_length(h) : 100;
      if (n <= 0 || kf_read_current(h, buf.data(), (int)buf.size(), 0) != KF_OK) break;
      Bytes rec(buf.begin(), buf.begin() + n);
      m[Workload::key_of(rec)] = rec;
      r = kf_read_next(h, buf.data(), (int)buf.size(), 0);
    }
    if (r != KF_END) ADD_FAILURE() << "walk ended with " << r << " after " << m.size();
    return m;
  }

  // The child: runs the workload on the set and reports, on `fd`, the
  // number of each step whose commit came back. Never returns.
  [[noreturn]] static void child(bool var, uint32_t seed, const Model &start, int fd, PfCall kill_call, long kill_at,
                                 long stop_after, bool small_cache) {
    isam_reset();
    isam_set_fatal_hook(nullptr);
    // Three node buffers and no read windows, or the programs' cache.
    if (small_cache && isam_init(3, 12, 8) != 0) _exit(7);
    KFHANDLE *h = nullptr;
    if (kf_handle_new(&h) != KF_OK || kf_open(h, set_name(var), 15, 15, var ? KF_KIND_VAR : KF_KIND_FIXED) != KF_OK)
      _exit(4);
    if (kill_at > 0) pf_hook_fail(kill_call, kill_at, PF_FAULT_KILL);
    Workload w(seed, var, start);
    Bytes buf(8000);
    for (long i = 1; i <= 400; i++) {
      if (i == stop_after) raise(SIGKILL);
      Step s = w.next();
      int r = KF_OK;
      if (s.kind == COMMIT) {
        r = kf_commit(h);
        if (r == KF_OK && write(fd, &i, sizeof i) != (ssize_t)sizeof i) _exit(5);
      } else if (s.kind == ADD) {
        r = kf_add(h, s.rec.data(), (int)s.rec.size());
      } else {
        r = kf_read_key(h, buf.data(), (int)buf.size(), s.key.data(), 34, 0, 0);
        if (r == KF_OK)
          r = s.kind == DELETE ? kf_delete(h, 0) : kf_rewrite(h, s.rec.data(), (int)s.rec.size(), 0);
      }
      if (r != KF_OK) _exit(6);
    }
    _exit(3);   // the workload ran out: the set is left as a crash leaves it
  }

  void rounds(bool var, int count) {
    ASSERT_EQ(kf_create(set_name(var), "DAT", var ? 40 : 100, 0, 34, 0, var ? KF_KIND_VAR : KF_KIND_FIXED), KF_OK);
    Model base;
    std::mt19937 pick(var ? 11 : 12);
    long set_aside = 0;
    for (int round = 0; round < count; round++) {
      uint32_t seed = 1000 + (uint32_t)round;
      // Where the child dies: after some step, or at its k-th write or sync.
      PfCall call = PF_CALL_WRITE;
      long kill_at = 0, stop_after = 0;
      switch (round % 3) {
        case 0: stop_after = 2 + (long)(pick() % 120); break;
        case 1: kill_at = 2 + (long)(pick() % 400); break;
        default: call = PF_CALL_SYNC; kill_at = 1 + (long)(pick() % 12); break;
      }
      std::string ctx = "round " + std::to_string(round);
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      fflush(nullptr);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(fds[0]);
        child(var, seed, base, fds[1], call, kill_at, stop_after, round % 2 == 1);
      }
      close(fds[1]);
      long acked = 0, v = 0;
      while (read(fds[0], &v, sizeof v) == (ssize_t)sizeof v) acked = v;
      close(fds[0]);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      bool killed = (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                    (WIFEXITED(status) && (WEXITSTATUS(status) == 137 || WEXITSTATUS(status) == 3));
      ASSERT_TRUE(killed) << ctx << ": status " << status;

      // The model as of the last acknowledged commit, and what changed after.
      Workload w(seed, var, base);
      std::set<std::string> touched;
      Model committed = base;
      for (long i = 1; i <= 400; i++) {
        Step s = w.next();
        if (i <= acked) {
          committed = w.model();
          continue;
        }
        if (s.kind == ADD || s.kind == RENAME) touched.insert(Workload::key_of(s.rec));
        if (s.kind != ADD && s.kind != COMMIT) touched.insert(s.key);
      }

      isam_reset();
      KFHANDLE *h = nullptr;
      ASSERT_EQ(kf_handle_new(&h), KF_OK);
      EXPECT_EQ(kf_open(h, set_name(var), 15, 15, var ? KF_KIND_VAR : KF_KIND_FIXED), IE_NOTCLOSED) << ctx;
      KFRECOVER rec;
      int r = kf_recover_set(set_name(var), nullptr, rec);
      ASSERT_EQ(r, KF_OK) << ctx << ": " << (rec.found.empty() ? "" : rec.found.back());
      EXPECT_TRUE(rec.marked) << ctx;
      set_aside += rec.set_aside;
      KFCHECK c;
      ASSERT_EQ(kf_check_set(set_name(var), nullptr, false, c), KF_OK)
          << ctx << ": " << (c.problems.empty() ? "" : c.problems[0]);
      ASSERT_EQ(kf_open(h, set_name(var), 15, 15, var ? KF_KIND_VAR : KF_KIND_FIXED), KF_OK) << ctx;
      Model now = snapshot(h, var);
      ASSERT_EQ(kf_close(h), KF_OK);
      kf_handle_free(h);
      for (const auto &[k, rv] : committed) {
        if (touched.count(k)) continue;
        ASSERT_TRUE(now.count(k)) << ctx << ": committed record lost: " << k << " (last commit at step " << acked
                                  << ", " << c.records << " records found)";
        EXPECT_EQ(now.at(k), rv) << ctx;
      }
      for (const auto &[k, rv] : now) {
        if (!committed.count(k)) { EXPECT_TRUE(touched.count(k)) << ctx << ": a record from nowhere"; }
      }
      EXPECT_EQ((long)c.records, (long)now.size()) << ctx;
      base = now;
    }
    // Every record set aside went to the side file.
    if (set_aside) { EXPECT_TRUE(std::filesystem::exists(std::string(set_name(var)) + ".dup")); }
  }
};

TEST_F(KfKill, VariableLengthSetSurvivesEveryDeath) { rounds(true, 90); }

TEST_F(KfKill, FixedLengthSetSurvivesEveryDeath) { rounds(false, 60); }

}  // namespace
