// Random changes with failed file calls: a long run of adds, rewrites (in
// place, growing, shrinking, moving, with a new key or a new id) and
// deletes on a dictionary set with two indexes, where every few changes
// one file call fails at a random point. A change that fails leaves the
// set as it was; one that succeeds is there. The inspection check runs
// after every few changes and after the close.
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "keyfile/kfcheck.h"
#include "keyfile/recover.h"
#include "keyfile/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Model = std::map<std::string, Bytes>;   // 34-byte key -> record

class KfFaultRandom : public KfHandleTest {
 protected:
  // {1, type, 32-byte name, 0, 0, id, text}
  static Bytes record(int name, uint32_t id, size_t len, uint8_t fill) {
    char nm[40];
    snprintf(nm, sizeof nm, "N%05d", name);
    Bytes r(std::max<size_t>(len, 40), fill);
    r[0] = 1;
    r[1] = (uint8_t)(1 + name % 44);
    for (size_t k = 0; k < 32; k++) r[2 + k] = k < std::strlen(nm) ? (uint8_t)nm[k] : ' ';
    r[34] = r[35] = 0;
    put32(r.data() + 36, id);
    return r;
  }
  static std::string key_of(const Bytes &r) { return std::string(r.begin(), r.begin() + 34); }
  Model snapshot() {
    Model m;
    Bytes buf(8000);
    int r = kf_seek_key(h, "", 0, 0, 4);
    while (r == KF_OK) {
      int n = kf_current_length(h);
      EXPECT_GT(n, 0);
      if (n <= 0) break;
      EXPECT_EQ(kf_read_current(h, buf.data(), (int)buf.size(), 0), KF_OK);
      Bytes rec(buf.begin(), buf.begin() + n);
      m[key_of(rec)] = rec;
      r = kf_read_next(h, buf.data(), (int)buf.size(), 0);
    }
    return m;
  }
};

// The first difference between two models, readable; empty when equal.
std::string diff(const Model &got, const Model &want) {
  for (auto &[k, v] : want) {
    auto it = got.find(k);
    if (it == got.end()) return "missing " + k.substr(2, 6);
    if (it->second != v)
      return "changed " + k.substr(2, 6) + " length " + std::to_string(it->second.size()) + " want " +
             std::to_string(v.size());
  }
  for (auto &[k, v] : got)
    if (!want.count(k)) return "extra " + k.substr(2, 6);
  return "";
}

size_t random_length(std::mt19937 &rng) {
  int c = (int)(rng() % 10);
  if (c == 0) return 40 + rng() % 30;
  if (c == 1) return 2000 + rng() % 4000;
  return 60 + rng() % 1400;
}

TEST_F(KfFaultRandom, FailedChangesLeaveTheSetAsItWas) {
  const PfCall calls[] = {PF_CALL_WRITE, PF_CALL_WRITE, PF_CALL_READ, PF_CALL_SYNC};
  const PfFault faults[] = {PF_FAULT_IO, PF_FAULT_NOSPACE, PF_FAULT_SHORT};
  // Variable-length dictionary records with two indexes, and fixed-length
  // 100-byte user data records with one; in the second round commits and
  // the last close fail too, and a failed close is followed by recovery.
  // With the programs' cache (nodes written at the commit) and with three
  // node buffers and no read windows (nodes written in the middle of
  // changes, splits among them).
  for (bool small_cache : {false, true})
  for (bool commits_fail : {false, true})
  for (bool var : {true, false})
  for (unsigned seed : var ? std::vector<unsigned>{11, 29, 31, 93} : std::vector<unsigned>{363, 415}) {
    SCOPED_TRACE(std::string(var ? "variable" : "fixed") + ", seed " + std::to_string(seed) +
                 (commits_fail ? ", failing commits" : "") + (small_cache ? ", three buffers" : ""));
    std::mt19937 crng(seed + 1);
    const char *name = var ? "pcqdd" : "users";
    const int kind_of_set = var ? KF_KIND_VAR : KF_KIND_FIXED;
    isam_reset();
    if (small_cache) { ASSERT_EQ(isam_init(3, 12, 8), 0); }
    std::filesystem::remove(std::string(name) + ".dat");
    std::filesystem::remove(std::string(name) + ".idx");
    std::mt19937 rng(seed);
    ASSERT_EQ(kf_create(name, "DAT", var ? 40 : 100, 0, 34, 0, kind_of_set), KF_OK);
    if (!h) { ASSERT_EQ(kf_handle_new(&h), KF_OK); }
    ASSERT_EQ(kf_open(h, name, 15, 15, kind_of_set), KF_OK);
    Model m;
    std::map<uint32_t, std::string> ids;   // id -> key
    uint32_t next_id = 1;
    Bytes buf(8000);
    for (int step = 0; step < 700; step++) {
      std::string ctx = "step " + std::to_string(step);
      int kind = m.size() < 30 ? 0 : (int)(rng() % 4);   // 0 add, 1-2 rewrite, 3 delete
      bool arm = rng() % (var ? 3 : 2) == 0;
      long n = 1 + (long)(rng() % (var ? 30 : 80));
      PfCall call = calls[rng() % 4];
      PfFault fault = faults[rng() % 3];
      Bytes old, nr;
      if (kind != 0) {
        auto it = m.begin();
        std::advance(it, (long)(rng() % m.size()));
        old = it->second;
        ASSERT_EQ(kf_read_key(h, buf.data(), (int)buf.size(), old.data(), 34, 0, 0), KF_OK) << ctx;
      }
      if (kind == 0 || (kind <= 2 && rng() % 3 == 0)) {
        int nm;
        do nm = (int)(rng() % 5000);
        while (m.count(key_of(record(nm, 0, 40, 0))));
        uint32_t id = kind == 0 || rng() % 2 ? next_id++ : get32(old.data() + 36);
        nr = record(nm, id, random_length(rng), (uint8_t)('a' + step % 26));
      } else if (kind <= 2) {
        nr = old;
        nr.resize(rng() % 2 ? random_length(rng) : old.size() + rng() % 200, (uint8_t)('A' + step % 26));
        if (nr.size() < 40) nr.resize(40);
        for (size_t k = 40; k < nr.size() && k < 60; k++) nr[k] = (uint8_t)('A' + step % 26);
      }
      if (!var && kind != 3) nr.resize(100, (uint8_t)('a' + step % 26));
      if (arm) pf_hook_fail(call, n, fault);
      ctx += " fault " + std::to_string(arm) + " call " + std::to_string(call) + " n " + std::to_string(n) +
             " kind " + std::to_string(fault) + " old " + std::to_string(old.size()) + " new " +
             std::to_string(nr.size()) + (old.size() && nr.size() && key_of(old) != key_of(nr) ? " newkey" : "");
      int r = kind == 0 ? kf_add(h, nr.data(), (int)nr.size())
              : kind <= 2 ? kf_rewrite(h, nr.data(), (int)nr.size(), 0)
                          : kf_delete(h, 0);
      pf_hook_clear();
      if (r == IE_UNDOFAIL) {
        // The change could not be taken back (a split cut off half way): the
        // set refuses changes, stays marked at the close, and recovery gives
        // back every record, the new one of an add perhaps as well.
        Bytes again = record(4999, next_id++, var ? 40 : 100, 'x');
        EXPECT_EQ(kf_add(h, again.data(), (int)again.size()), IE_UNDOFAIL) << ctx;
        kf_close(h);
        EXPECT_NE(kf_open(h, name, 15, 15, kind_of_set), KF_OK) << ctx;
        isam_reset();
        if (small_cache) { ASSERT_EQ(isam_init(3, 12, 8), 0); }
        KFRECOVER rec;
        ASSERT_EQ(kf_recover_set(name, nullptr, rec), KF_OK) << ctx;
        ASSERT_EQ(kf_open(h, name, 15, 15, kind_of_set), KF_OK) << ctx;
        Model got = snapshot();
        if (kind == 0 && got.count(key_of(nr)) && got[key_of(nr)] == nr) {
          m[key_of(nr)] = nr;
          ids[get32(nr.data() + 36)] = key_of(nr);
        }
        ASSERT_EQ(diff(got, m), "") << ctx << " after recovery";
        continue;
      }
      if (r == KF_OK) {
        if (kind != 0) {
          m.erase(key_of(old));
          ids.erase(get32(old.data() + 36));
        }
        if (kind != 3) {
          m[key_of(nr)] = nr;
          ids[get32(nr.data() + 36)] = key_of(nr);
        }
      }
      if (step % 7 == 0 || r != KF_OK) {
        ASSERT_EQ(diff(snapshot(), m), "") << ctx << " kind " << kind << " status " << r;
        // Every id finds its record through the second index.
        for (auto &[id, key] : ids) {
          if (!var) break;
          uint8_t k4[5] = {};
          put32(k4, id);
          ASSERT_EQ(kf_read_key(h, buf.data(), (int)buf.size(), k4, 5, 1, 0), KF_OK) << ctx << " id " << id;
          ASSERT_EQ(std::string(buf.begin(), buf.begin() + 34), key) << ctx;
        }
      }
      if (commits_fail && step % 9 == 0) {
        pf_hook_fail(calls[crng() % 4], 1 + (long)(crng() % 6), faults[crng() % 3]);
        kf_commit(h);
        pf_hook_clear();
        ASSERT_EQ(diff(snapshot(), m), "") << ctx << " after a failed commit";
      }
      if (step % 50 == 0) {
        ASSERT_EQ(kf_commit(h), KF_OK) << ctx;
        KFCHECK c;
        ASSERT_EQ(kf_check_set(name, nullptr, true, c), KF_OK)
            << ctx << ": " << (c.problems.empty() ? "" : c.problems[0]);
      }
    }
    if (commits_fail) pf_hook_fail(calls[crng() % 4], 1 + (long)(crng() % 8), faults[crng() % 3]);
    int cr = kf_close(h);
    pf_hook_clear();
    if (cr != KF_OK) {
      ASSERT_TRUE(commits_fail);
      isam_reset();
      if (small_cache) { ASSERT_EQ(isam_init(3, 12, 8), 0); }
      KFRECOVER rec;
      ASSERT_EQ(kf_recover_set(name, nullptr, rec), KF_OK) << (rec.found.empty() ? "" : rec.found.back());
    }
    KFCHECK c;
    ASSERT_EQ(kf_check_set(name, nullptr, false, c), KF_OK) << (c.problems.empty() ? "" : c.problems[0]);
    EXPECT_EQ(c.records, (long)m.size());
    ASSERT_EQ(kf_open(h, name, 15, 15, kind_of_set), KF_OK);
    EXPECT_EQ(diff(snapshot(), m), "");
    ASSERT_EQ(kf_close(h), KF_OK);
  }
}

}  // namespace
