// The access layer: what each call leaves in the key buffer, the search
// branches, reads bounded by the caller, and the checks of kf_create.
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "keyfile/kfcheck.h"
#include "keyfile/testutil.h"

namespace {

// Base for the tests that start from a new, empty, open set. Each maker creates the set, allocates
// the fixture's handle `h` and opens it: kf_create works through a handle of its own and leaves
// the set closed, so the separate open is needed.
class KfAccess : public KfHandleTest {
 protected:
  // A fixed-length user data file of 60-byte records keyed by their first
  // 34 bytes.
  void make_fixed(const char *name = "userdat") {
    // kf_create does not use the extension, the key size or the word passed here. The key layout
    // comes from kf_describe, which goes by the base name: "userdat" is neither a dictionary nor a
    // forms name, so it gets one index with a 34-byte key at offset 0.
    ASSERT_EQ(kf_create(name, "DAT", 60, 0, 34, 0, KF_KIND_FIXED), KF_OK);
    ASSERT_EQ(kf_handle_new(&h), KF_OK);
    // The two 15s have no effect, since kf_open passes on only the name and the kind.
    ASSERT_EQ(kf_open(h, name, 15, 15, KF_KIND_FIXED), KF_OK);
  }
  // A dictionary-shaped variable-length set: 34-byte key, 4-byte id at 36.
  void make_dict(const char *name = "pcqdd") {
    // The name must be exactly "pcqdd" or "sld" for kf_describe to add the second index on the id.
    // For this kind the record length is set to 40 there, whatever the caller passes.
    ASSERT_EQ(kf_create(name, "DAT", 40, 0, 34, 0, KF_KIND_VAR), KF_OK);
    ASSERT_EQ(kf_handle_new(&h), KF_OK);
    ASSERT_EQ(kf_open(h, name, 15, 15, KF_KIND_VAR), KF_OK);
  }
  // The fill byte sits behind the 34 key bytes, so two records can share a key and still be told
  // apart by their contents.
  static std::vector<uint8_t> fixed_rec(const std::string &key, char fill = 'x') {
    std::vector<uint8_t> r = key34(key);
    r.resize(60, (uint8_t)fill);
    return r;
  }
  static std::vector<uint8_t> dict_rec(uint8_t cls, uint8_t type, const std::string &name, uint32_t id,
                                       size_t len = 100) {
    // Bytes 0 and 1 hold class and type, 2 to 33 the name padded with spaces (cut at 32
    // characters), 34 and 35 zeros, 36 to 39 the id. `len` must be at least 40, or writing the id
    // would run past the vector.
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
  // The open tries to position on the lowest key and ignores the result, so an empty set still
  // opens. Its key buffer keeps the zeros it was allocated with.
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
  // Only the first 34 bytes make the key, so this record is refused although its fill differs. The
  // read of BRAVO below expects the old fill 'B', which shows that the refused add left the stored
  // record alone.
  auto dup = fixed_rec("BRAVO", 'z');
  EXPECT_EQ(kf_add(h, dup.data(), 60), IE_DUPKEY);

  std::vector<uint8_t> buf(60);
  ASSERT_EQ(kf_read_key(h, buf.data(), 60, "BR", 2, 0, 0), KF_OK);
  EXPECT_EQ(buf, fixed_rec("BRAVO", 'B'));
  // The walk goes on from the key buffer, which the read by "BR" filled with the full key BRAVO,
  // not with the two bytes searched for. The first key above it is CHARLIE.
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
  // The open searches for the lowest key at or above all zeros. ALPHA was deleted, so that is
  // BRAVO. The record is already current: a caller who wants it uses kf_read_current, because
  // kf_read_next moves past it.
  EXPECT_EQ(std::vector<uint8_t>(h->keybuf, h->keybuf + 34), key34("BRAVO"));
  ASSERT_EQ(kf_read_next(h, buf.data(), 60, 0), KF_OK);  // the second record
  EXPECT_EQ(buf[0], 'C');
}

TEST_F(KfAccess, VariableSetRecordsOfManyLengths) {
  make_dict();
  std::map<std::string, std::vector<uint8_t>> model;
  for (int i = 0; i < 200; i++) {
    // 7919 and 1000 share no factor, so the 200 names are distinct and arrive out of key order:
    // ENT0, ENT919, ENT838 and so on. No add can therefore fail as a duplicate.
    std::string name = "ENT" + std::to_string(i * 7919 % 1000);
    // Lengths run from 40, the fixed part, to at most 939. For i = 17 the record has 40 + 629 =
    // 669 bytes.
    auto r = dict_rec(1, (uint8_t)(1 + i % 5), name, (uint32_t)(1000 + i), 40 + (size_t)(i * 37 % 900));
    ASSERT_EQ(kf_add(h, r.data(), (int)r.size()), KF_OK) << i;
    model[std::string(r.begin(), r.begin() + 34)] = r;
  }
  // Walk the whole set in key order.
  std::vector<uint8_t> buf(2000);
  std::vector<uint8_t> first(40, 0);
  // Flags 4 is tested before the key length, so these 40 zero bytes are not taken as an exact
  // search although the index key has only 34. The search lands on the lowest key.
  ASSERT_EQ(kf_seek_key(h, first.data(), 40, 0, 4), KF_OK);
  ASSERT_EQ(kf_read_current(h, buf.data(), 2000, 0), KF_OK);
  auto it = model.begin();
  int n = 0;
  for (;;) {
    // The length comes from the current position, which kf_read_next has just moved, so it belongs
    // to the record now in `buf`. It has to be taken before the next step.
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
  // `buf` still holds the last record of the walk. The record with id 1017 has to be read into it
  // before its bytes can serve as the base of the rewrite.
  kf_read_current(h, buf.data(), 2000, 0);
  rec.assign(buf.begin(), buf.begin() + kf_current_length(h));
  rec.resize(1500, 'L');
  ASSERT_EQ(kf_rewrite(h, rec.data(), (int)rec.size(), 0), KF_OK);
  // The length is looked up through the current position, so this also shows that the position
  // follows the record when the rewrite changes its length.
  EXPECT_EQ(kf_current_length(h), 1500);
  ASSERT_EQ(kf_read_current(h, buf.data(), 2000, 0), KF_OK);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 1500), rec);
  // 50 bytes still cover the 34-byte key and the id at 36, so neither key changes.
  rec.resize(50);
  ASSERT_EQ(kf_rewrite(h, rec.data(), 50, 0), KF_OK);
  EXPECT_EQ(kf_current_length(h), 50);
  ASSERT_EQ(kf_delete(h, 0), KF_OK);
  EXPECT_EQ(kf_seek_key(h, id, 8, 1, 0), KF_NOTFOUND);
  EXPECT_EQ(kf_close(h), KF_OK);
  KFCHECK c;
  EXPECT_EQ(kf_check_set("pcqdd", nullptr, false, c), KF_OK) << (c.problems.empty() ? "" : c.problems[0]);
  EXPECT_EQ(c.records, 199);
  // One of the 200 records was deleted, and both indexes must have lost its key: 199 entries each.
  EXPECT_EQ(c.keys, (std::vector<long>{199, 199}));
}

}  // namespace

namespace {

using Bytes = std::vector<uint8_t>;

// Starts each test with three records in key order ALPHA, BRAVO, CHARLIE (ids 10, 20, 30). CHARLIE
// sorts last by its type byte 2 as well as by its name. The set is closed and opened again after
// the adds, so position and key buffer are those an open leaves: on ALPHA, not on the record added
// last.
class KfTable : public KfAccess {
 protected:
  Bytes alpha, bravo, charlie;
  void SetUp() override {
    KfAccess::SetUp();
    make_dict();
    alpha = dict_rec(1, 1, "ALPHA", 10, 120);
    bravo = dict_rec(1, 1, "BRAVO", 20, 300);
    charlie = dict_rec(1, 2, "CHARLIE", 30, 80);
    for (Bytes *r : {&charlie, &alpha, &bravo}) ASSERT_EQ(kf_add(h, r->data(), (int)r->size()), KF_OK);
    ASSERT_EQ(kf_close(h), KF_OK);
    ASSERT_EQ(kf_open(h, "pcqdd", 15, 15, KF_KIND_VAR), KF_OK);
  }
  // Pads with zeros as image_from_record does, so that the result can be compared with the whole
  // key buffer.
  static Bytes first40(const Bytes &r) {
    Bytes b(r.begin(), r.begin() + (long)std::min<size_t>(40, r.size()));
    b.resize(40, 0);
    return b;
  }
  Bytes key_of(const Bytes &r) const { return Bytes(r.begin(), r.begin() + 34); }
  // Besides counting, this fails the test when the set is inconsistent. The checker gets the set's
  // name and not the handle, so the changes are committed first.
  int count() {
    KFCHECK c;
    kf_commit(h);
    EXPECT_EQ(kf_check_set("pcqdd", nullptr, true, c), KF_OK) << (c.problems.empty() ? "" : c.problems[0]);
    return (int)c.records;
  }
};

// What each call leaves in the key buffer of a variable-length set.
TEST_F(KfTable, KeyBufferAfterEachCall) {
  Bytes buf(400, 0);
  Bytes delta = dict_rec(1, 3, "DELTA", 40, 60);
  Bytes idkey(8, 0);
  put32(idkey.data(), 20);
  struct Step {
    const char *what;
    std::function<int()> op;
    int status;
    Bytes *expect;   // the key buffer afterwards; null: unchanged
  };
  // The order of the rows matters, because each call starts from the position and key buffer the
  // one before it left. For example, the rewrite and the delete act on DELTA, added three rows
  // before the delete's predecessor row, and the last read finds no key above DELTA because the
  // key buffer still holds it after the delete.
  const std::vector<Step> steps = {
      {"open: the first record's first 40 bytes", [&] { return KF_OK; }, KF_OK, &alpha},
      {"read next after open: the second record", [&] { return kf_read_next(h, buf.data(), 400, 0); }, KF_OK, &bravo},
      {"seek found by key", [&] { return kf_seek_key(h, key_of(charlie).data(), 34, 0, 0); }, KF_OK, &charlie},
      {"seek by id (index 1)", [&] { return kf_seek_key(h, idkey.data(), 8, 1, 0); }, KF_OK, &bravo},
      {"seek not found", [&] { return kf_seek_key(h, "\x01\x07", 2, 0, 0); }, KF_NOTFOUND, nullptr},
      {"read key found", [&] { return kf_read_key(h, buf.data(), 400, key_of(alpha).data(), 34, 0, 0); }, KF_OK, &alpha},
      {"last key", [&] { return kf_last_key(h, buf.data(), 34, 0); }, KF_OK, nullptr},
      {"seek and read: unchanged", [&] { return kf_seek_read_var(h, key_of(charlie).data(), 34, 0, 0, 10, buf.data()); }, KF_OK, nullptr},
      {"add: the added record", [&] { return kf_add(h, delta.data(), (int)delta.size()); }, KF_OK, &delta},
      {"add of an existing key: unchanged", [&] { return kf_add(h, alpha.data(), (int)alpha.size()); }, IE_DUPKEY, nullptr},
      {"rewrite: unchanged", [&] { Bytes d2 = delta; d2.resize(200, 'w'); return kf_rewrite(h, d2.data(), 200, 0); }, KF_OK, nullptr},
      {"error (bad index): unchanged", [&] { return kf_seek_key(h, "x", 1, 2, 0); }, IE_FILENUM, nullptr},
      {"delete: unchanged", [&] { return kf_delete(h, 0); }, KF_OK, nullptr},
      {"read next at the end", [&] { return kf_read_next(h, buf.data(), 400, 0); }, KF_END, nullptr},
  };
  // Carries the expected image from row to row. A row without an expectation is compared with what
  // the last row that had one left behind, so a call that should not touch the buffer is checked
  // too.
  Bytes kb = keybuf();
  for (const Step &s : steps) {
    EXPECT_EQ(s.op(), s.status) << s.what;
    if (s.expect) kb = first40(*s.expect);
    EXPECT_EQ(keybuf(), kb) << s.what;
  }
  EXPECT_EQ(count(), 3);
}

// A fixed-length set keeps the found key, zero-filled, in its key buffer.
TEST_F(KfAccess, FixedKeyBufferHoldsTheFoundKey) {
  make_fixed();
  Bytes a = fixed_rec("ALPHA", 'a'), b = fixed_rec("BRAVO", 'b');
  ASSERT_EQ(kf_add(h, a.data(), 60), KF_OK);
  // Bytes 34 to 39 are 'a' here, from the record. After the seek below they are zero, because for
  // a fixed-length set the buffer is filled from the index key and the record is not read.
  EXPECT_EQ(keybuf(), Bytes(a.begin(), a.begin() + 40));   // add: the record's first 40 bytes
  ASSERT_EQ(kf_add(h, b.data(), 60), KF_OK);
  Bytes want = key34("ALPHA");
  want.resize(40, 0);
  ASSERT_EQ(kf_seek_key(h, "AL", 2, 0, 0), KF_OK);
  EXPECT_EQ(keybuf(), want);
  // On a fixed-length set kf_seek_read_var only positions: it returns before it looks at the count
  // or the buffer, so a null buffer is accepted.
  ASSERT_EQ(kf_seek_read_var(h, "BR", 2, 0, 0, 0, nullptr), KF_OK);
  want = key34("BRAVO");
  want.resize(40, 0);
  EXPECT_EQ(keybuf(), want);
  ASSERT_EQ(kf_close(h), KF_OK);
  ASSERT_EQ(kf_open(h, "userdat", 1, 15, KF_KIND_FIXED), KF_OK);
  want = key34("ALPHA");
  want.resize(40, 0);
  EXPECT_EQ(keybuf(), want);
  // A buffer shorter than the record: read what fits, and say so.
  Bytes small(30);
  // The open has made ALPHA the current record, so it can be read without a seek.
  EXPECT_EQ(kf_read_current(h, small.data(), 30, 0), KF_ERR_CUT);
  EXPECT_EQ(small, Bytes(a.begin(), a.begin() + 30));
  EXPECT_EQ(kf_add(h, a.data(), 59), IE_RECLEN);
  EXPECT_EQ(kf_current_length(h), 60);
}

TEST_F(KfTable, SearchBranches) {
  Bytes buf(400);
  // A 2-byte key with no flags: the first record beginning with it.
  EXPECT_EQ(kf_read_key(h, buf.data(), 400, "\x01\x02", 2, 0, 0), KF_OK);
  EXPECT_EQ(buf[2], 'C');
  // CHARLIE with type 2 is the highest key so far, so the search for type 3 finds nothing at or
  // above it.
  EXPECT_EQ(kf_seek_key(h, "\x01\x03", 2, 0, 0), KF_NOTFOUND);
  // The compare stops at the found key's first zero byte.
  Bytes z = dict_rec(1, 4, "", 50, 60);
  z[2] = 'Z';
  z[3] = 0;
  ASSERT_EQ(kf_add(h, z.data(), 60), KF_OK);
  // The stored key goes on with a space (0x20) behind its zero byte, which is above the 0x10 asked
  // for, so the search reaches it. The compare then ends at the zero in byte 3 and never gets to
  // byte 4, where 0x20 and 0x10 differ.
  EXPECT_EQ(kf_seek_key(h, "\x01\x04Z\x00\x10", 5, 0, 0), KF_OK);   // byte 5 differs, behind the zero
  EXPECT_EQ(kf_seek_key(h, "\x01\x04Y", 3, 0, 0), KF_NOTFOUND);
  // 40 bytes on a 34-byte index: an exact search of 34 bytes.
  Bytes k40 = key_of(bravo);
  // The six 'q' bytes lie behind the 34 key bytes and do not take part in the search; they only
  // make the length exceed the key's and so choose the exact branch.
  k40.resize(40, 'q');
  EXPECT_EQ(kf_seek_key(h, k40.data(), 40, 0, 0), KF_OK);
  EXPECT_EQ(keybuf(), first40(bravo));
  Bytes k40b = key_of(bravo);
  k40b[33] = 'x';
  k40b.resize(40, 0);
  EXPECT_EQ(kf_seek_key(h, k40b.data(), 40, 0, 0), KF_NOTFOUND);
  // Flags 8 steps past an equal key; flags 4 stays on it.
  EXPECT_EQ(kf_seek_key(h, key_of(alpha).data(), 34, 0, 8), KF_OK);
  EXPECT_EQ(keybuf(), first40(bravo));
  EXPECT_EQ(kf_seek_key(h, key_of(alpha).data(), 34, 0, 4), KF_OK);
  EXPECT_EQ(keybuf(), first40(alpha));
  // Ids on index 1: a missing id with 4 bytes can land on another id whose
  // low byte is 0; the exact branch (more than 4 bytes) does not.
  Bytes r256 = dict_rec(1, 5, "ID256", 256, 60), r768 = dict_rec(1, 5, "ID768", 768, 60);
  ASSERT_EQ(kf_add(h, r256.data(), 60), KF_OK);
  ASSERT_EQ(kf_add(h, r768.data(), 60), KF_OK);
  uint8_t id[8] = {};
  put32(id, 512);
  // The search for 512 goes up to the next id, 768. Both keys begin with a zero byte, so the
  // compare ends there and accepts it. Callers that need one particular id must pass more than 4
  // bytes.
  EXPECT_EQ(kf_seek_key(h, id, 4, 1, 0), KF_OK);
  EXPECT_EQ(get32(h->keybuf + 36), 768u);
  EXPECT_EQ(kf_seek_key(h, id, 8, 1, 0), KF_NOTFOUND);
  put32(id, 15);
  // The next id above 15 is 20. Its low byte is not zero and differs from 15, so here the compare
  // does refuse the neighbour.
  EXPECT_EQ(kf_seek_key(h, id, 4, 1, 0), KF_NOTFOUND);
  // The highest key of each index.
  uint8_t last[40] = {};
  ASSERT_EQ(kf_last_key(h, last, 4, 1), KF_OK);
  EXPECT_EQ(get32(last), 768u);
  ASSERT_EQ(kf_last_key(h, last, 34, 0), KF_OK);
  EXPECT_EQ(last[1], 5);
  EXPECT_EQ(count(), 6);
}

TEST_F(KfTable, CallerValuesAreChecked) {
  Bytes buf(400);
  // The length is checked before the key is touched, so a length far beyond the one-byte string
  // reads nothing from it.
  EXPECT_EQ(kf_seek_key(h, "x", 65, 0, 0), IE_KEYLEN);
  EXPECT_EQ(kf_seek_key(h, "x", -1, 0, 0), IE_KEYLEN);
  // A null key is refused only together with a length above zero; with length 0 the search runs on
  // a key of zeros.
  EXPECT_EQ(kf_seek_key(h, nullptr, 4, 0, 0), IE_NOBUF);
  EXPECT_EQ(kf_seek_key(h, "x", 1, 2, 0), IE_FILENUM);
  EXPECT_EQ(kf_seek_key(h, "x", 1, -1, 0), IE_FILENUM);
  EXPECT_EQ(kf_last_key(h, buf.data(), -3, 0), IE_NOBUF);
  EXPECT_EQ(kf_read_current(h, nullptr, 10, 0), IE_NOBUF);
  EXPECT_EQ(kf_add(h, alpha.data(), 39), IE_VARSHORT);
  EXPECT_EQ(kf_add(h, nullptr, 100), IE_NOBUF);
  // Null handles.
  EXPECT_EQ(kf_seek_key(nullptr, "x", 1, 0, 0), KF_NOMEM);
  EXPECT_EQ(kf_read_next(nullptr, buf.data(), 1, 0), KF_NOMEM);
  EXPECT_EQ(kf_add(nullptr, buf.data(), 1), KF_NOMEM);
  EXPECT_EQ(kf_delete(nullptr, 0), KF_NOMEM);
  EXPECT_EQ(kf_close(nullptr), KF_NOMEM);
  EXPECT_EQ(kf_set_kind(nullptr, 0), KF_NOMEM);
  EXPECT_EQ(kf_handle_new(nullptr), KF_NOMEM);
  // kf_stop takes no handle and returns this value whatever the state of the handler.
  EXPECT_EQ(kf_stop(), KF_NOMEM);
  // A closed handle.
  KFHANDLE *other = nullptr;
  ASSERT_EQ(kf_handle_new(&other), KF_OK);
  EXPECT_EQ(kf_read_current(other, buf.data(), 10, 0), IE_NOTOPEN);
  // Closing a handle that was never opened succeeds, as there is no set to close. It leaves the
  // handle empty, and kf_handle_free then only releases its memory.
  EXPECT_EQ(kf_close(other), KF_OK);
  kf_handle_free(other);
  EXPECT_EQ(count(), 3);
}

TEST_F(KfTable, CutReadsAndBoundedReads) {
  Bytes buf(400, 0);
  ASSERT_EQ(kf_seek_key(h, key_of(bravo).data(), 34, 0, 0), KF_OK);
  EXPECT_EQ(kf_current_length(h), 300);
  EXPECT_EQ(kf_read_current(h, buf.data(), 100, 0), KF_ERR_CUT);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 100), Bytes(bravo.begin(), bravo.begin() + 100));
  // A cut read writes nothing behind the length the caller gave.
  EXPECT_EQ(buf[100], 0);
  EXPECT_EQ(kf_read_current(h, buf.data(), 300, 0), KF_OK);
  // The fixed part only.
  Bytes fixed(40);
  // kf_reread measures the buffer against the header's record length of 40, not against the 300
  // bytes stored, so this is a full read and not a cut one.
  EXPECT_EQ(kf_reread(h, fixed.data(), 40, 0), KF_OK);
  EXPECT_EQ(fixed, first40(bravo));
  // kf_seek_read_var reads no more than the record holds, and says when the
  // read fails.
  Bytes big(1000, 0xEE);
  EXPECT_EQ(kf_seek_read_var(h, key_of(charlie).data(), 34, 0, 0, 1000, big.data()), KF_OK);
  EXPECT_EQ(Bytes(big.begin(), big.begin() + 80), charlie);
  // The first byte behind the 80 bytes of CHARLIE keeps its filler although the caller asked for
  // 1000.
  EXPECT_EQ(big[80], 0xEE);
  // Reads that reach the file: the read windows forgotten.
  for (WINDOW &w : isam.win) w.file = -1;
  pf_hook_fail(PF_CALL_READ, 1, PF_FAULT_IO);
  EXPECT_EQ(kf_seek_read_var(h, key_of(alpha).data(), 34, 0, 0, 50, big.data()), IE_READ);
  pf_hook_clear();
  // Reads that fail report it.
  pf_hook_fail(PF_CALL_READ, 1, PF_FAULT_SHORT);
  // A file read that comes back short is a handler error. It must not be mistaken for KF_ERR_CUT,
  // which means that the caller's buffer was too small for a sound record.
  EXPECT_EQ(kf_read_current(h, buf.data(), 400, 0), IE_READ);
  pf_hook_clear();
}

TEST_F(KfTable, RewriteWithANewKeyNeedsAFreshRead) {
  ASSERT_EQ(kf_seek_key(h, key_of(bravo).data(), 34, 0, 0), KF_OK);
  Bytes renamed = dict_rec(1, 1, "BRAVISSIMO", 20, 310);
  // The id stays 20, so only the primary key changes. kf_rewrite does not refresh the key buffer,
  // and the open gave that same buffer to the handler as the set's current image; this is why the
  // next change still goes by BRAVO.
  ASSERT_EQ(kf_rewrite(h, renamed.data(), 310, 0), KF_OK);
  EXPECT_EQ(keybuf(), first40(bravo));   // still the old image
  // A second change without reading again names the old key: refused, and
  // nothing changes.
  Bytes again = dict_rec(1, 1, "BRAVISSIMO", 20, 500);
  EXPECT_EQ(kf_rewrite(h, again.data(), 500, 0), IE_DELMISSING);
  EXPECT_EQ(kf_delete(h, 0), IE_DELMISSING);
  Bytes buf(600);
  // Reading by the new key refreshes both the position and the key buffer, which makes the record
  // changeable again. The length of 310 below shows that the refused 500-byte rewrite left no
  // trace.
  ASSERT_EQ(kf_read_key(h, buf.data(), 600, key_of(renamed).data(), 34, 0, 0), KF_OK);
  EXPECT_EQ(kf_current_length(h), 310);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 310), renamed);
  EXPECT_EQ(kf_seek_key(h, key_of(bravo).data(), 34, 0, 0), KF_NOTFOUND);
  // Once read again, it can be changed.
  EXPECT_EQ(kf_rewrite(h, again.data(), 500, 0), KF_OK);
  EXPECT_EQ(count(), 3);
  ASSERT_EQ(kf_read_key(h, buf.data(), 600, key_of(renamed).data(), 34, 0, 0), KF_OK);
  EXPECT_EQ(kf_delete(h, 0), KF_OK);
  EXPECT_EQ(count(), 2);
}

TEST_F(KfTable, RawTransfersStayInTheHeaderArea) {
  uint8_t intent[20] = "intent record";
  EXPECT_EQ(kf_raw_write(h, 64, intent, 20), KF_OK);
  uint8_t back[20] = {};
  EXPECT_EQ(kf_raw_read(h, 64, back, 20), KF_OK);
  EXPECT_EQ(std::memcmp(back, intent, 20), 0);
  EXPECT_EQ(kf_raw_write(h, 60, intent, 20), IE_BEYOND);    // the handler's header
  // The whole range counts, not just its start: 250 + 20 = 270 lies past the end of the area.
  EXPECT_EQ(kf_raw_write(h, 250, intent, 20), IE_BEYOND);   // past the header area
  EXPECT_EQ(kf_raw_read(h, 64, nullptr, 20), IE_NOBUF);
  ASSERT_EQ(kf_close(h), KF_OK);
  // The bytes must outlast the close, when the handler finishes with its own header in front of
  // them.
  EXPECT_EQ(std::memcmp(file_bytes("pcqdd.dat").data() + 64, intent, 20), 0);
  KFCHECK c;
  EXPECT_EQ(kf_check_set("pcqdd", nullptr, false, c), KF_OK);
}

TEST_F(KfAccess, CreateChecksInOrder) {
  struct Case { const char *name; int reclen, keyoff; int status; };
  const Case cases[] = {
      {"u1", 60, 4, IE_KEYOFF},
      {nullptr, 60, 4, IE_KEYOFF},
      {nullptr, 0, 0, IE_CRIDX},
      {"u1", 0, 0, IE_RECLEN},
      {"u1", -5, 0, IE_RECLEN},
  };
  // Several rows break more than one rule, and the status shows which check comes first: a null
  // name with key offset 4 reports the offset, a null name with length 0 reports the name. All
  // these checks run before the handler is started or a file is made.
  for (const Case &c : cases) EXPECT_EQ(kf_create(c.name, "DAT", c.reclen, c.keyoff, 34, 0, 0), c.status);
  EXPECT_FALSE(std::filesystem::exists("u1.dat"));
  ASSERT_EQ(kf_create("u1", "DAT", 60, 0, 10, 0, 0), KF_OK);
  Bytes before = file_bytes("u1.dat");
  // The different record length would show in the file if the refused create had written to it,
  // hence the byte compare that follows.
  EXPECT_EQ(kf_create("u1", "DAT", 80, 0, 10, 0, 0), IE_DATEXISTS);
  EXPECT_EQ(file_bytes("u1.dat"), before);
  EXPECT_EQ(kf_create("U1", "DAT", 80, 0, 10, 0, 0), IE_DATEXISTS);   // whatever the letter case
  // The index file alone exists: 18, and the new data file is removed again.
  std::filesystem::rename("u1.idx", "u2.idx");
  Bytes idx = file_bytes("u2.idx");
  EXPECT_EQ(kf_create("u2", "DAT", 60, 0, 10, 0, 0), IE_IDXEXISTS);
  EXPECT_FALSE(std::filesystem::exists("u2.dat"));
  EXPECT_EQ(file_bytes("u2.idx"), idx);
}

// A set may lie as deep as Linux lets a path go; a name longer than the
// handler's name field is refused, never cut (a cut name names other files).
TEST_F(KfAccess, LongPathsWorkAndNamesLongerThanTheirFieldAreRefused) {
  std::string deep;
  // Each directory name has 200 characters, below the Linux limit of 255 for one name. Twelve of
  // them with their slashes give 2412, and "set" makes 2415.
  for (int i = 0; i < 12; ++i) deep += std::string(200, static_cast<char>('a' + i)) + "/";
  std::filesystem::create_directories(deep);
  const std::string fits = deep + "set";
  ASSERT_GT(fits.size(), 2400u);
  EXPECT_EQ(kf_create(fits.c_str(), "DAT", 60, 0, 34, 0, 0), KF_OK);
  ASSERT_EQ(kf_handle_new(&h), KF_OK);
  EXPECT_EQ(kf_open(h, fits.c_str(), 15, 15, 0), KF_OK);
  EXPECT_EQ(kf_add(h, std::string(60, 'r').c_str(), 60), KF_OK);
  EXPECT_EQ(kf_close(h), KF_OK);
  // The last part alone is as long as the name field, so the name cannot fit together with the 5
  // bytes kf_describe keeps for the extension and the end.
  const std::string too_long = deep + std::string(ISAM_NAMESIZE, 'n');
  EXPECT_EQ(kf_create(too_long.c_str(), "DAT", 60, 0, 34, 0, 0), IE_OPEN);
  EXPECT_EQ(kf_open(h, too_long.c_str(), 15, 15, 0), IE_OPEN);
  int n = 0;
  for (auto &e : std::filesystem::recursive_directory_iterator(".")) n += e.is_regular_file();
  // Just the two files of the set that fits. A shortened name would have left others behind.
  EXPECT_EQ(n, 2);
}

TEST_F(KfAccess, DescribeByBaseName) {
  ASSERT_EQ(kf_handle_new(&h), KF_OK);
  struct Case { const char *name; int kind; int nidx, k0, k1, dmode, reclen, dgrowth; };
  // Dictionary and forms names are compared exactly, with the path taken off at either kind of
  // slash. "sys" is compared without regard to letter case and against the whole name. The length
  // 99 passed in survives only in the rows that take the fixed values; the others get 40.
  const Case cases[] = {
      {"C:\\QUILLON\\pcqdd", 4, 2, 34, 4, 4, 40, 24576},
      {"sld", 4, 2, 34, 4, 4, 40, 24576},
      {"data\\formsys", 0, 1, 17, 0, 0, 99, 320},
      {"formuser", 0, 1, 17, 0, 0, 99, 320},
      {"custfile", 0, 1, 34, 0, 0, 99, 320},
      {"PCQDD", 4, 1, 34, 0, 4, 40, 24576},   // compared exactly
      {"SyS", 4, 1, 34, 0, 1, 99, 320},       // "sys": fixed values, mode 1
  };
  for (const Case &c : cases) {
    ASSERT_EQ(kf_describe(h, c.name, 99, c.kind), KF_OK) << c.name;
    // Valid only until the next kf_describe on this handle, which frees the old definition.
    FILEDEF *d = h->def;
    EXPECT_STREQ(d->name, c.name);
    EXPECT_EQ(d->nidx, c.nidx) << c.name;
    EXPECT_EQ(d->idx[0].keylen, c.k0) << c.name;
    EXPECT_EQ(d->idx[0].segs[0].offset, 0);
    EXPECT_EQ(d->idx[0].keytype, 0);
    if (c.nidx == 2) {
      EXPECT_EQ(d->idx[1].keylen, c.k1);
      EXPECT_EQ(d->idx[1].segs[0].offset, 36);
      EXPECT_EQ(d->idx[1].keytype, 1);
    }
    EXPECT_EQ(d->idx[0].emptych, 0x20);
    EXPECT_EQ(d->dmode, c.dmode) << c.name;
    EXPECT_EQ(d->reclen, c.reclen) << c.name;
    EXPECT_EQ(d->dgrowth, c.dgrowth) << c.name;
    EXPECT_EQ(d->igrowth, 1024);
    EXPECT_EQ(d->reqfile, -1);
    EXPECT_EQ(d->filenum, -1);
  }
  EXPECT_EQ(kf_close(h), KF_OK);
  EXPECT_EQ(h->def, nullptr);
}

}  // namespace

namespace {

// Variable-length records against a map: random adds, rewrites (longer,
// shorter, renamed) and deletes on a dictionary-shaped set, with the check
// every few hundred operations and after reopening.
TEST_F(KfAccess, VariableRecordsAgainstAMap) {
  make_dict();
  // A fixed seed repeats the same sequence of operations on every run, so a failure can be traced
  // by its operation number.
  std::mt19937 rng(4242);
  auto rnd = [&](int n) { return (int)(rng() % (uint32_t)n); };
  std::map<std::string, Bytes> model;   // by primary key
  uint32_t next_id = 1;
  auto key_of = [](const Bytes &r) { return std::string(r.begin(), r.begin() + 34); };
  // About one record in ten may reach 5039 bytes, the rest at most 639. None is below the fixed
  // part of 40, and all fit the 6000-byte buffer, so no read is cut.
  auto length = [&]() { return rnd(10) == 0 ? 40 + rnd(5000) : 40 + rnd(600); };
  auto pick = [&]() {
    auto it = model.begin();
    std::advance(it, rnd((int)model.size()));
    return it;
  };
  Bytes buf(6000);
  auto position = [&](const std::string &k) {
    ASSERT_EQ(kf_read_key(h, buf.data(), (int)buf.size(), k.data(), 34, 0, 0), KF_OK);
  };
  // An ASSERT inside the `position` lambda leaves only the lambda, so the loop has to ask for the
  // failure itself.
  for (int op = 1; op <= 2500 && !HasFatalFailure(); op++) {
    int r = rnd(100);
    // Adding while fewer than 5 records exist keeps the map from running empty, which `pick`
    // relies on.
    if (r < 45 || model.size() < 5) {
      Bytes rec = dict_rec(1, (uint8_t)(1 + rnd(5)), "N" + std::to_string(rnd(800)), next_id, (size_t)length());
      // Random bytes start at 40, behind both keys.
      for (size_t i = 40; i < rec.size(); i++) rec[i] = (uint8_t)rng();
      int e = kf_add(h, rec.data(), (int)rec.size());
      if (model.count(key_of(rec))) {
        ASSERT_EQ(e, IE_DUPKEY);
      } else {
        ASSERT_EQ(e, KF_OK);
        model[key_of(rec)] = rec;
        // An id is used up only by a successful add, so ids stay unique and a refused add can only
        // be due to the primary key.
        next_id++;
      }
    } else if (r < 75) {
      auto it = pick();
      position(it->first);
      Bytes rec = it->second;
      rec.resize((size_t)length(), (uint8_t)rnd(256));
      bool rename = rnd(4) == 0;
      if (rename) rec[2 + rnd(8)] = (uint8_t)('a' + rnd(26));
      int e = kf_rewrite(h, rec.data(), (int)rec.size(), 0);
      // The random letter may equal the one it replaces, and then the key has not changed and the
      // rewrite must succeed. A refusal is expected only when the new key belongs to another
      // record.
      if (rename && key_of(rec) != it->first && model.count(key_of(rec))) {
        ASSERT_EQ(e, IE_DUPKEY);
        continue;
      }
      ASSERT_EQ(e, KF_OK);
      model.erase(it);
      model[key_of(rec)] = rec;
    } else {
      auto it = pick();
      position(it->first);
      ASSERT_EQ(kf_delete(h, 0), KF_OK);
      model.erase(it);
    }
    if (op % 250 == 0) {
      ASSERT_EQ(kf_commit(h), KF_OK);
      KFCHECK c;
      ASSERT_EQ(kf_check_set("pcqdd", nullptr, true, c), KF_OK) << "op " << op << ": " << c.problems[0];
      ASSERT_EQ(c.records, (long)model.size());
    }
  }
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(kf_close(h), KF_OK);
  KFCHECK c;
  ASSERT_EQ(kf_check_set("pcqdd", nullptr, false, c), KF_OK) << c.problems[0];
  EXPECT_GT(c.free_blocks, 0);
  ASSERT_EQ(kf_open(h, "pcqdd", 15, 15, KF_KIND_VAR), KF_OK);
  int n = 0;
  // The open stands on the first record, so the walk begins with a read of the current one. `s`
  // then carries each step's status into the next round, and after the last record it must be
  // KF_END.
  int s = kf_read_current(h, buf.data(), (int)buf.size(), 0);
  for (auto &kv : model) {
    ASSERT_EQ(s, KF_OK);
    ASSERT_EQ(Bytes(buf.begin(), buf.begin() + kf_current_length(h)), kv.second);
    // And by id on the second index.
    n++;
    s = kf_read_next(h, buf.data(), (int)buf.size(), 0);
  }
  EXPECT_EQ(s, KF_END);
  EXPECT_EQ(n, (int)model.size());
  for (auto &kv : model) {
    uint8_t id[8] = {};
    std::memcpy(id, kv.second.data() + 36, 4);
    ASSERT_EQ(kf_seek_key(h, id, 8, 1, 0), KF_OK);
    ASSERT_EQ(keybuf(), Bytes(kv.second.begin(), kv.second.begin() + 40));
  }
}

}  // namespace

namespace {

// Stepping through a set with a buffer shorter than the key buffer still
// moves on: the next record, never the same one again.
TEST_F(KfTable, ReadNextWithAShortBufferMovesOn) {
  Bytes small(10);
  // The 10 bytes read are not enough for the key buffer, so its image is taken from the record
  // itself. Padded with zeros, they would sort below BRAVO's full key, whose name goes on with
  // spaces, and the next step would find BRAVO again.
  EXPECT_EQ(kf_read_next(h, small.data(), 10, 0), KF_ERR_CUT);
  EXPECT_EQ(keybuf(), first40(bravo));
  EXPECT_EQ(kf_read_next(h, small.data(), 10, 0), KF_ERR_CUT);
  EXPECT_EQ(keybuf(), first40(charlie));
  EXPECT_EQ(kf_read_next(h, small.data(), 10, 0), KF_END);
}

}  // namespace

namespace {

TEST_F(KfAccess, CloseAllLeavesEverySetClosedProperly) {
  make_fixed("one");
  KFHANDLE *two = nullptr;
  ASSERT_EQ(kf_create("two", "DAT", 60, 0, 34, 0, 0), KF_OK);
  ASSERT_EQ(kf_handle_new(&two), KF_OK);
  ASSERT_EQ(kf_open(two, "two", 15, 15, 0), KF_OK);
  Bytes r = fixed_rec("KEY");
  ASSERT_EQ(kf_add(h, r.data(), 60), KF_OK);
  ASSERT_EQ(kf_add(two, r.data(), 60), KF_OK);
  // Byte 16 of the file is 255 while the changed set is open and must be 0 in all four files once
  // they are closed.
  EXPECT_EQ(file_bytes("one.dat")[16], 255);
  EXPECT_EQ(kf_close_all(), KF_OK);
  for (const char *f : {"one.dat", "one.idx", "two.dat", "two.idx"}) EXPECT_EQ(file_bytes(f)[16], 0) << f;
  for (int i = 0; i < isam.nfiles; i++) EXPECT_EQ(isam.fcb[i].status, 'n');
  // The handles are still the callers' to close and free.
  EXPECT_EQ(kf_close(two), KF_OK);
  kf_handle_free(two);
  KFCHECK c;
  EXPECT_EQ(kf_check_set("one", nullptr, false, c), KF_OK);
  EXPECT_EQ(c.records, 1);
}

}  // namespace
