// Stepping from the cursor against the search from the root: kf_read_next
// steps from the index entry the last key was found in when that entry
// still holds the key buffer's key, and must then give exactly what a
// search for the first key above it gives, whatever was inserted or
// deleted in between (under the cursor too, splits included).
#include <map>
#include <random>
#include <set>

#include "keyfile/kfcheck.h"
#include "keyfile/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string key_text(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "K%07u", v);
  std::string k = b;
  k.resize(34, ' ');
  return k;
}

// In the B-tree itself, with three buffers and 128-byte nodes (two keys a
// leaf, trees many levels deep): after random inserts and deletes, the step
// from the cursor and the search agree with each other and with a model.
TEST_F(KfTest, CursorStepEqualsSearchInTheTree) {
  ASSERT_EQ(isam_init(3, 12, 1), 0);
  ASSERT_EQ(kf_create("steps", "DAT", 40, 0, 34, 0, KF_KIND_FIXED), KF_OK);
  KFHANDLE *h = nullptr;
  ASSERT_EQ(kf_handle_new(&h), KF_OK);
  ASSERT_EQ(kf_open(h, "steps", 15, 15, KF_KIND_FIXED), KF_OK);
  int ix = h->datafile + 1;
  std::mt19937 rng(5);
  std::set<std::string> model;
  std::string walk;   // the key the walk stands on
  long stepped = 0, compared = 0;
  auto pos_of = [](const std::string &k) { return (uint32_t)(std::hash<std::string>{}(k) | 1); };
  for (int i = 0; i < 6000; i++) {
    int pick = (int)(rng() % 100);
    std::string k = key_text(rng() % 3000);
    if (pick < 45) {
      Bytes kb(k.begin(), k.end());
      kb.resize(ISAM_MAXKEY, 0);
      int e = isam_insert_key(ix, kb.data(), pos_of(k));
      ASSERT_EQ(e, model.count(k) ? (int)IE_DUPKEY : 0) << i;
      model.insert(k);
    } else if (pick < 60 && !model.empty()) {
      auto it = model.lower_bound(k);
      if (it == model.end()) it = model.begin();
      Bytes kb(it->begin(), it->end());
      kb.resize(ISAM_MAXKEY, 0);
      ASSERT_EQ(isam_delete_key(ix, kb.data(), pos_of(*it)), 0) << i;
      model.erase(it);
    } else if (pick < 70) {
      // A new place for the walk.
      Bytes kb(k.begin(), k.end());
      kb.resize(ISAM_MAXKEY, 0);
      uint8_t found[ISAM_MAXKEY];
      int err = 0;
      uint32_t p = isam_find_ge(ix, kb.data(), found, &err);
      ASSERT_EQ(err, 0);
      auto it = model.lower_bound(k);
      ASSERT_EQ(p != 0, it != model.end()) << i;
      walk = p ? std::string(found, found + 34) : "";
      if (p) { ASSERT_EQ(walk, *it); }
    } else if (!walk.empty()) {
      // One step on: from the cursor (when it still stands on the key),
      // then by the search; both must name the model's next key.
      Bytes kb(walk.begin(), walk.end());
      kb.resize(ISAM_MAXKEY, 0);
      uint8_t a[ISAM_MAXKEY] = {}, b[ISAM_MAXKEY] = {};
      int err = 0;
      bool did = false;
      uint32_t pa = isam_step_after(ix, kb.data(), a, &err, &did);
      ASSERT_EQ(err, 0);
      uint32_t pb = isam_find_gt(ix, kb.data(), b, &err);
      ASSERT_EQ(err, 0);
      auto it = model.upper_bound(walk);
      ASSERT_EQ(pb != 0, it != model.end()) << i;
      if (pb) {
        ASSERT_EQ(std::string(b, b + 34), *it) << i;
        ASSERT_EQ(pb, pos_of(*it));
      }
      if (did) {
        stepped++;
        ASSERT_EQ(pa, pb) << i;
        if (pa) { ASSERT_EQ(std::string(a, a + 34), std::string(b, b + 34)) << i; }
      }
      compared++;
      walk = pb ? std::string(b, b + 34) : "";
    }
  }
  EXPECT_GT(stepped, 300);
  EXPECT_GT(compared, stepped);
  // The keys only, no records: the index holds them all, in order.
  uint8_t found[ISAM_MAXKEY];
  int err = 0;
  Bytes none(ISAM_MAXKEY, 0);
  uint32_t p = isam_find_ge(ix, none.data(), found, &err);
  for (const std::string &k : model) {
    ASSERT_NE(p, 0u);
    ASSERT_EQ(std::string(found, found + 34), k);
    p = isam_next_key(ix, found, &err);
  }
  EXPECT_EQ(p, 0u);
  isam_reset();
  kf_handle_free(h);
}

// Through the access layer, a random workload of adds, deletes, rewrites
// that move keys, seeks and steps, run twice: stepping from the cursor (and
// deleting a key just sought from the leaf under the cursor) and always
// searching. Each step's status and record are the same in both runs and
// are the model's first record above the key buffer's key, and both runs
// leave the same bytes in both files.
TEST_F(KfTest, ReadNextFromTheCursorEqualsTheSearch) {
  for (bool var : {true, false}) {
    std::vector<std::string> trace[2];
    Bytes files[2][2];
    for (int run = 0; run < 2; run++) {
      isam_reset();
      isam_set_fatal_hook(kf_test_fatal);
      isam.cursor_steps = run == 0;
      std::string name = var ? "walkvar" : "walkfix";
      std::filesystem::remove(name + ".dat");
      std::filesystem::remove(name + ".idx");
      int kind = var ? KF_KIND_VAR : KF_KIND_FIXED;
      ASSERT_EQ(kf_create(name.c_str(), "DAT", var ? 40 : 100, 0, 34, 0, kind), KF_OK);
      KFHANDLE *h = nullptr;
      ASSERT_EQ(kf_handle_new(&h), KF_OK);
      ASSERT_EQ(kf_open(h, name.c_str(), 15, 15, kind), KF_OK);
      std::mt19937 rng(11);
      std::map<std::string, Bytes> model;
      std::string kb(34, '\0');   // the key buffer's key
      Bytes buf(4000);
      auto make = [&](const std::string &k) {
        Bytes r(var ? 40 + rng() % 900 : 100, (uint8_t)('a' + rng() % 26));
        std::memcpy(r.data(), k.data(), 34);
        return r;
      };
      for (int i = 0; i < 3000; i++) {
        int pick = (int)(rng() % 100);
        std::string k = key_text(rng() % 2000);
        std::string line = std::to_string(i) + ":";
        if (pick < 30) {
          Bytes r = make(k);
          int e = kf_add(h, r.data(), (int)r.size());
          ASSERT_EQ(e, model.count(k) ? (int)IE_DUPKEY : (int)KF_OK) << i;
          if (e == KF_OK) {
            model[k] = r;
            kb = k;
          }
        } else if (pick < 55) {
          // Seek a record, then delete it or give it a new key.
          auto it = model.lower_bound(k);
          if (it == model.end()) continue;
          ASSERT_EQ(kf_seek_key(h, it->first.data(), 34, 0, 0), KF_OK) << i;
          kb = it->first;
          if (pick < 45) {
            ASSERT_EQ(kf_delete(h, 0), KF_OK) << i;
            model.erase(it);
          } else {
            std::string nk = key_text(rng() % 2000);
            if (model.count(nk)) continue;
            Bytes r = make(nk);
            ASSERT_EQ(kf_rewrite(h, r.data(), (int)r.size(), 0), KF_OK) << i;
            model.erase(it);
            model[nk] = r;
          }
        } else if (pick < 62) {
          int r = kf_seek_key(h, k.data(), 34, 0, 4);
          auto it = model.lower_bound(k);
          ASSERT_EQ(r, it == model.end() ? (int)KF_NOTFOUND : (int)KF_OK) << i;
          if (r == KF_OK) kb = it->first;
        } else {
          int r = kf_read_next(h, buf.data(), (int)buf.size(), 0);
          auto it = model.upper_bound(kb);
          if (it == model.end()) {
            ASSERT_EQ(r, KF_END) << i;
          } else {
            ASSERT_EQ(r, KF_OK) << i;
            ASSERT_EQ(Bytes(buf.begin(), buf.begin() + (long)it->second.size()), it->second) << i;
            kb = it->first;
          }
          line += std::to_string(r) + " " + kb;
        }
        trace[run].push_back(line);
      }
      ASSERT_EQ(kf_close(h), KF_OK);
      kf_handle_free(h);
      KFCHECK c;
      EXPECT_EQ(kf_check_set(name.c_str(), nullptr, false, c), KF_OK);
      EXPECT_EQ(c.records, (long)model.size());
      files[run][0] = file_bytes(name + ".dat");
      files[run][1] = file_bytes(name + ".idx");
    }
    isam.cursor_steps = true;
    EXPECT_EQ(trace[0], trace[1]);
    EXPECT_TRUE(files[0][0] == files[1][0]) << "data file, var " << var;
    EXPECT_TRUE(files[0][1] == files[1][1]) << "index file, var " << var;
  }
}

}  // namespace
