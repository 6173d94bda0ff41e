// Tests of the dictionary store: "LOG" and intent records, entity writes and
// reads, the commit rule, the cursor ring, refusals, recovery after a crash.
#include "dict/dictfile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/prog.h"
#include "dict/store_testlib.h"
#include "keyfile/kf.h"
#include "platform/input.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "platform/testdir.h"
#include "platform/video.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/rule.h"
#include "ui/shared.h"
#include "ui/tab.h"

namespace {

// ---- fixtures ---------------------------------------------------------------

// A one-page form "T.TEST.1": one character field of 300 bytes at data
// offset 0, so that a record's stored length follows its last non-blank
// byte.
std::vector<unsigned char> test_form_record() {
  std::vector<unsigned char> r(FORM_REC_LEN, 0);
  std::memset(r.data(), ' ', 16);
  std::memcpy(r.data(), "T.TEST.1", 8);
  r[20] = 1;  // window rows 1-25, columns 1-80
  r[21] = 25;
  r[22] = 1;
  r[23] = 80;
  r[26] = 1;  // placements
  r[28] = 1;  // input-field definitions
  std::memset(r.data() + 136, ' ', 16);
  unsigned char *p = r.data() + FORM_HDR_LEN;
  p[0] = 5;   // row
  p[1] = 10;  // column
  p[3] = FORM_KIND_INPUT;
  unsigned char *d = p + FORM_PLACE_LEN;
  d[1] = FORM_FLD_INPUT;
  d[2] = 60;                 // display length
  ent_put16(d + 10, 300);    // storage size
  d[13] = 'C';
  std::memset(d + 14, ' ', 20);
  std::memset(d + 34, ' ', 16);
  std::memcpy(d + 34, "DEFINITION", 10);
  std::memset(d + 54, ' ', 20);
  return r;
}

int src_first(void *ctx, const char *name16, unsigned char *rec) {
  auto *r = static_cast<std::vector<unsigned char> *>(ctx);
  if (std::memcmp(name16, r->data(), 16) != 0)
    return KF_NOTFOUND;
  std::memcpy(rec, r->data(), FORM_REC_LEN);
  return 1;
}
int src_next(void *, unsigned char *) { return KF_END; }

// A stored entity record of type ELE.
std::vector<unsigned char> stored_entity(int typenum, const char *name, int32_t id,
                                         const char *data) {
  std::vector<unsigned char> r(ENT_HDR_LEN + std::strlen(data) + 1, 0);
  r[0] = KEY_ENTITY;
  r[1] = static_cast<unsigned char>(typenum);
  ent_pad_name(r.data() + 2, name, 32);
  ent_put32(r.data() + ENT_ID_OFF, id);
  std::memcpy(r.data() + ENT_DATA_OFF, data, std::strlen(data));
  r.resize(ENT_DATA_OFF + std::strlen(data));
  if (r.size() < 120)
    r.resize(120);
  return r;
}

// Reads a set's record by its stored key: through the open dictionary's
// handle while it is open (the set cannot be opened twice then), else
// through a handle of its own.
std::vector<unsigned char> raw_record(const std::string &path, const unsigned char *key) {
  std::vector<unsigned char> buf(RECBUF_LEN, 0);
  KFHANDLE *h = dict_files[0].handle;
  const bool own = h == nullptr;
  if (own) {
    EXPECT_EQ(kf_handle_new(&h), KF_OK);
    EXPECT_EQ(kf_open(h, path.c_str(), 15, 15, KF_KIND_VAR), KF_OK);
  } else {
    dict_files[0].current = nullptr;  // the handle moves off every cursor
  }
  unsigned char k40[40] = {};  // longer than the index key: an exact search
  std::memcpy(k40, key, ENT_KEY_LEN);
  const int st = kf_read_key(h, buf.data(), RECBUF_LEN, k40, sizeof k40, 0, 0);
  const int len = st == KF_OK ? kf_current_length(h) : 0;
  if (own) {
    kf_close(h);
    kf_handle_free(h);
  }
  buf.resize(len > 0 ? len : 0);
  return buf;
}

std::vector<unsigned char> log_key() {
  std::vector<unsigned char> k(ENT_KEY_LEN, 0);
  ent_pad_name(k.data() + 2, "LOG", 3);
  return k;
}

// The intent record on disk.
struct Intent {
  unsigned flag, op;
  int32_t id;
};
Intent intent_of(DICTFILE &f) {
  unsigned char b[INTENT_LEN] = {};
  EXPECT_EQ(kf_raw_read(f.handle, INTENT_POS, b, INTENT_LEN), KF_OK);
  return {ent_get16(b), ent_get16(b + 6), ent_get32(b + 2)};
}

// What the relationship step saw: it runs between the intent write and the
// record's own write.
struct Seen {
  std::vector<Intent> intents;
  std::vector<int> ops;
  long syncs_before_record = 0;
} seen;

int spy_derive(DICTCUR *, unsigned char *, int, int op) {
  seen.ops.push_back(op);
  seen.intents.push_back(intent_of(dict_files[0]));
  seen.syncs_before_record = pf_stats().syncs;
  return 1;
}

class DictTest : public ::testing::Test {
 protected:
  TestDir tmp_dir;
  std::string dir;      // host path, with a trailing slash
  std::string dosdir;   // the same in DOS form
  std::string pcqdd;    // DOS path of the project dictionary set
  std::vector<unsigned char> formrec = test_form_record();
  FORMDEF *form = nullptr;
  TYPEDESC *ele = nullptr;
  TYPEDESC *rec = nullptr;

  void SetUp() override {
    tmp_dir.make("dict");
    dir = tmp_dir.slashed();
    dosdir = dir;
    for (char &c : dosdir)
      if (c == '/')
        c = '\\';
    pcqdd = dosdir + "pcqdd";
    setenv("FORM", dir.c_str(), 1);
    pv_open_headless();
    ph_keys_clear();
    msg_show(nullptr);
    std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
    std::memcpy(shared_blk.sysdir, dosdir.data(), dosdir.size());
    shared_blk.mode = 0;
    meta_loaded = 2;  // the store's tests run on the built-in type table
    dict_hooks = DICTHOOKS{};
    dict_intent_commits = true;
    seen = Seen{};
    ele = type_by_code_or_name("ELE", 3);
    rec = type_by_code_or_name("REC", 3);
    ASSERT_TRUE(ele && rec);
    FORMSRC src{src_first, src_next, &formrec};
    ASSERT_EQ(form_load_from(&src, "T.TEST.1", &form, 0), 1);
    ASSERT_EQ(form->cumlen, 300);
  }

  void TearDown() override {
    pf_hook_clear();
    dict_intent_commits = true;
    dict_hooks = DICTHOOKS{};
    for (TYPEDESC *t : {ele, rec})
      if (t && t->formp == form)
        t->formp = nullptr;
    form_free(form);
    dict_close_all();
    dict_release_all();
    tmp_dir.leave();
    std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
    meta_loaded = 0;
  }

  int open_pcqdd() {
    meta_loaded = 2;
    return dict_open(&dict_files[0], pcqdd.c_str(), 0, 15, 15);
  }

  // The type's cursor, with the test form attached to the type.
  DICTCUR *cursor_for(TYPEDESC *t) {
    t->formp = form;
    EXPECT_EQ(dict_type_attach_cursor(t), 1);
    return t->cursor;
  }

  // RECBUF prepared as an ELE entity with the given data.
  void fill(TYPEDESC *t, const char *name, const char *data) {
    std::memset(RECBUF, 0, RECBUF_LEN);
    std::memcpy(RECBUF, t->code, 3);
    ent_pad_name(RECBUF + 3, name, 32);
    std::memset(RECBUF + ENT_DATA_OFF, ' ', 300);
    std::memcpy(RECBUF + ENT_DATA_OFF, data, std::strlen(data));
  }

  std::vector<unsigned char> stored_key(int cls, TYPEDESC *t, const char *name) {
    std::vector<unsigned char> k(ENT_KEY_LEN, 0);
    k[0] = static_cast<unsigned char>(cls);
    k[1] = t->number;
    ent_pad_name(k.data() + 2, name, 32);
    return k;
  }
};

// ---- the "LOG" record ------------------------------------------------------------

TEST_F(DictTest, LogRecordBytesAfterOpenAndAfterClose) {
  store_make_set(pcqdd, 0, 41);
  ASSERT_EQ(open_pcqdd(), 1);
  EXPECT_EQ(dict_files[0].lastid, 41);
  // While open: bit 0 set, id untouched, every other byte zero.
  std::vector<unsigned char> want(LOGREC_LEN, 0);
  ent_pad_name(want.data() + 2, "LOG", 3);
  want[LOG_STATUS_OFF] = LOG_BIT_OPEN;
  ent_put32(want.data() + LOG_ID_OFF, 41);
  EXPECT_EQ(raw_record(pcqdd, log_key().data()), want);

  DICTCUR *cur = cursor_for(ele);
  fill(ele, "CUSTOMER-ID", "The customer's number");
  ASSERT_EQ(dict_add_entity(cur, RECBUF, ele->reclen, 0), 1);
  EXPECT_EQ(ent_get32(RECBUF + ENT_ID_OFF), 42);

  ASSERT_EQ(dict_close(&dict_files[0]), 1);
  EXPECT_EQ(dict_files[0].handle, nullptr);
  // After close: bit 0 clear, the last id written back.
  want[LOG_STATUS_OFF] = 0;
  ent_put32(want.data() + LOG_ID_OFF, 42);
  EXPECT_EQ(raw_record(pcqdd, log_key().data()), want);
  // Worked bytes: 0x2A at 122 is the id 42, byte 120 the status.
  EXPECT_EQ(want[122], 0x2A);
  EXPECT_EQ(want[2], 'L');
  EXPECT_EQ(want[5], ' ');
}

TEST_F(DictTest, LogRecordMissingOrForeign) {
  // No "LOG" record at all: 101, and the set is left closed.
  {
    ASSERT_EQ(kf_create(pcqdd.c_str(), "", 40, 0, ENT_KEY_LEN, 0, KF_KIND_VAR), KF_OK);
    EXPECT_EQ(open_pcqdd(), DICT_NOTFOUND);
    EXPECT_EQ(dict_files[0].handle, nullptr);
  }
  pf_remove((dosdir + "pcqdd.dat").c_str());
  pf_remove((dosdir + "pcqdd.idx").c_str());
  // Another control record found first by the prefix rule: -2.
  std::vector<unsigned char> other(LOGREC_LEN, 0);
  ent_pad_name(other.data() + 2, "LOGBOOK", 7);
  ASSERT_EQ(kf_create(pcqdd.c_str(), "", 40, 0, ENT_KEY_LEN, 0, KF_KIND_VAR), KF_OK);
  KFHANDLE *h = nullptr;
  ASSERT_EQ(kf_handle_new(&h), KF_OK);
  ASSERT_EQ(kf_open(h, pcqdd.c_str(), 15, 15, KF_KIND_VAR), KF_OK);
  ASSERT_EQ(kf_add(h, other.data(), LOGREC_LEN), KF_OK);
  kf_close(h);
  kf_handle_free(h);
  EXPECT_EQ(open_pcqdd(), DICT_FAIL);
  EXPECT_EQ(dict_files[0].handle, nullptr);
}

// ---- add, read, modify, delete under the intent record -------------------------

TEST_F(DictTest, EntityLifeUnderTheIntentRecord) {
  store_make_set(pcqdd, 0, 41);
  ASSERT_EQ(open_pcqdd(), 1);
  dict_hooks.rel_derive = spy_derive;
  DICTCUR *cur = cursor_for(ele);
  DICTFILE &f = dict_files[0];

  // Add: the intent record says "add 42" and is on disk (synced) before the
  // record is written; it is clear afterwards.
  fill(ele, "CUSTOMER-ID", "The customer's number");
  const long syncs0 = pf_stats().syncs;
  ASSERT_EQ(dict_add_entity(cur, RECBUF, ele->reclen, 0), 1);
  ASSERT_EQ(seen.intents.size(), 1u);
  EXPECT_EQ(seen.ops[0], 1);
  EXPECT_EQ(seen.intents[0].flag, 1u);
  EXPECT_EQ(seen.intents[0].op, static_cast<unsigned>(INTENT_ADD));
  EXPECT_EQ(seen.intents[0].id, 42);
  EXPECT_GT(seen.syncs_before_record, syncs0);
  EXPECT_EQ(intent_of(f).flag, 0u);
  EXPECT_EQ(dictfiletab[0].updates, 1);  // the intent write committed, then one update
  // The caller's buffer holds the ENTREF again.
  EXPECT_EQ(std::memcmp(RECBUF, "ELECUSTOMER-ID ", 15), 0);

  // Stored with 121 + the offset of the last non-blank byte (20).
  auto key = stored_key(1, ele, "CUSTOMER-ID");
  auto raw = raw_record(pcqdd, key.data());
  ASSERT_EQ(raw.size(), 141u);
  EXPECT_EQ(raw[34], 0);
  EXPECT_EQ(ent_get32(raw.data() + ENT_ID_OFF), 42);

  // Read back by key, by id, key by id, id by key.
  std::vector<unsigned char> buf(ele->reclen, 0xEE);
  ASSERT_EQ(dict_read_ge(cur, buf.data(), ele->reclen, "CUSTOMER-ID", 11, 0), 1);
  EXPECT_EQ(std::memcmp(buf.data(), "ELECUSTOMER-ID", 14), 0);
  EXPECT_EQ(ent_get32(buf.data() + ENT_ID_OFF), 42);
  EXPECT_EQ(std::memcmp(buf.data() + ENT_DATA_OFF, "The customer's number", 21), 0);
  EXPECT_EQ(buf[ENT_DATA_OFF + 21], 0);  // zero-filled behind the stored bytes
  std::vector<unsigned char> byid(RECBUF_LEN, 0xEE);
  ASSERT_EQ(dict_read_by_id(42, byid.data(), RECBUF_LEN), 1);
  EXPECT_EQ(std::memcmp(byid.data(), buf.data(), ele->reclen), 0);
  unsigned char ref[ENTREF_LEN];
  ASSERT_EQ(dict_key_by_id(42, ref), 1);
  EXPECT_EQ(std::memcmp(ref, buf.data(), ENTREF_LEN), 0);
  int32_t id = 0;
  ASSERT_EQ(dict_get_entity_id(ref, &id), 1);
  EXPECT_EQ(id, 42);
  EXPECT_EQ(dict_read_by_id(43, byid.data(), RECBUF_LEN), DICT_NOTFOUND);
  EXPECT_EQ(dict_key_by_id(41, ref), DICT_NOTFOUND);

  // Modify: the stored id wins over whatever the buffer holds.
  ASSERT_EQ(dict_read_ge(cur, RECBUF, ele->reclen, "CUSTOMER-ID", 11, 0), 1);
  std::memcpy(RECBUF + ENT_DATA_OFF, "Number", 6);
  std::memset(RECBUF + ENT_DATA_OFF + 6, ' ', 15);
  ent_put32(RECBUF + ENT_ID_OFF, 999);
  ASSERT_EQ(dict_modify_entity(cur, RECBUF, ele->reclen, 0), 1);
  ASSERT_EQ(seen.intents.size(), 2u);
  EXPECT_EQ(seen.ops[1], 3);
  EXPECT_EQ(seen.intents[1].flag, 1u);
  EXPECT_EQ(seen.intents[1].op, static_cast<unsigned>(INTENT_MODIFY));
  EXPECT_EQ(seen.intents[1].id, 42);
  EXPECT_EQ(intent_of(f).flag, 0u);
  EXPECT_EQ(dictfiletab[0].updates, 1);
  raw = raw_record(pcqdd, key.data());
  ASSERT_EQ(raw.size(), 126u);
  EXPECT_EQ(ent_get32(raw.data() + ENT_ID_OFF), 42);
  EXPECT_EQ(std::memcmp(raw.data() + ENT_DATA_OFF, "Number", 6), 0);

  // Delete: the record in the type's record buffer.
  ASSERT_EQ(dict_read_ge(cur, RECBUF, ele->reclen, "CUSTOMER-ID", 11, 0), 1);
  ASSERT_EQ(dict_delete_entity(cur), 1);
  ASSERT_EQ(seen.intents.size(), 3u);
  EXPECT_EQ(seen.ops[2], 2);
  EXPECT_EQ(seen.intents[2].op, static_cast<unsigned>(INTENT_DELETE));
  EXPECT_EQ(seen.intents[2].id, 42);
  EXPECT_EQ(intent_of(f).flag, 0u);
  EXPECT_EQ(dict_read_by_id(42, byid.data(), RECBUF_LEN), DICT_NOTFOUND);
  EXPECT_NE(dict_read_ge(cur, buf.data(), ele->reclen, "CUSTOMER-ID", 11, 0), 1);
}

TEST_F(DictTest, FailedStepsLeaveTheIntentRecordSet) {
  store_make_set(pcqdd, 0, 0);
  ASSERT_EQ(open_pcqdd(), 1);
  DICTCUR *cur = cursor_for(ele);
  // A failing relationship step stops the add; when removing what it
  // derived fails as well, the intent stays for repair.
  dict_hooks.rel_derive = [](DICTCUR *, unsigned char *, int, int) { return -2; };
  fill(ele, "A", "x");
  EXPECT_EQ(dict_add_entity(cur, RECBUF, ele->reclen, 0), -2);
  Intent in = intent_of(dict_files[0]);
  EXPECT_EQ(in.flag, 1u);
  EXPECT_EQ(in.op, static_cast<unsigned>(INTENT_ADD));
  EXPECT_EQ(in.id, 1);
  EXPECT_EQ(dict_read_by_id(1, RECBUF, RECBUF_LEN), DICT_NOTFOUND);

  // A failed intent write is an error: nothing else happens.
  dict_hooks.rel_derive = spy_derive;
  fill(ele, "B", "x");
  pf_hook_fail(PF_CALL_WRITE, 1, PF_FAULT_IO);
  EXPECT_NE(dict_add_entity(cur, RECBUF, ele->reclen, 0), 1);
  pf_hook_clear();
  EXPECT_TRUE(seen.ops.empty());
  EXPECT_EQ(dict_read_by_id(2, RECBUF, RECBUF_LEN), DICT_NOTFOUND);
}

// An add that fails leaves nothing of itself: a name in use is refused
// before the intent record is written, and a record write that fails takes
// back the relationship entries derived for it and clears the intent.
TEST_F(DictTest, AFailedAddLeavesNoIntentRecordSet) {
  store_make_set(pcqdd, 0, 0);
  ASSERT_EQ(open_pcqdd(), 1);
  dict_hooks.rel_derive = spy_derive;
  DICTCUR *cur = cursor_for(ele);
  fill(ele, "A", "first");
  ASSERT_EQ(dict_add_entity(cur, RECBUF, ele->reclen, 0), 1);
  const int32_t last = dict_files[0].lastid;
  seen = Seen{};
  const long writes = pf_stats().writes;
  fill(ele, "A", "second");
  EXPECT_EQ(dict_add_entity(cur, RECBUF, ele->reclen, 0), KF_ERR_DUPKEY);
  EXPECT_EQ(pf_stats().writes, writes) << "nothing is written for a name in use";
  EXPECT_TRUE(seen.ops.empty());
  EXPECT_EQ(intent_of(dict_files[0]).flag, 0u);
  EXPECT_EQ(dict_files[0].lastid, last) << "no id is spent on it";
  ASSERT_EQ(dict_read_ge(cur, RECBUF, ele->reclen, "A", 1, 0), 1);
  EXPECT_EQ(std::memcmp(RECBUF + ENT_DATA_OFF, "first", 5), 0);

  // Every write of an add failed in turn: the add is whole, or gone with
  // its intent record cleared (the clear itself excepted).
  bool finished = false;
  for (int k = 1; k <= 40 && !finished; ++k) {
    seen = Seen{};
    const std::string name = "B" + std::to_string(k);
    fill(ele, name.c_str(), "data");
    pf_hook_fail(PF_CALL_WRITE, k, PF_FAULT_IO);
    const int st = dict_add_entity(cur, RECBUF, ele->reclen, 0);
    const bool fired = !pf_hook_armed();
    pf_hook_clear();
    finished = !fired;
    const int32_t id = ent_get32(RECBUF + ENT_ID_OFF);
    std::vector<unsigned char> buf(RECBUF_LEN);
    const bool there = dict_read_by_id(id, buf.data(), RECBUF_LEN) == 1;
    if (st == 1) {
      EXPECT_TRUE(there) << "k=" << k;
      EXPECT_EQ(intent_of(dict_files[0]).flag, 0u) << "k=" << k;
      continue;
    }
    if (there) {
      // Only the clear of the intent record failed after the record stood.
      EXPECT_EQ(intent_of(dict_files[0]).flag, 1u) << "k=" << k;
      ASSERT_EQ(dict_intent_clear(&dict_files[0]), 1);
      continue;
    }
    EXPECT_EQ(intent_of(dict_files[0]).flag, 0u) << "k=" << k;
    if (!seen.ops.empty()) {
      EXPECT_EQ(seen.ops, (std::vector<int>{1, 2})) << "k=" << k << ": the derived entries are taken back";
    }
  }
  EXPECT_TRUE(finished) << "the sweep did not reach the end of the add";
}

TEST_F(DictTest, AddRefusesBadNamesBeforeWriting) {
  store_make_set(pcqdd, 0, 7);
  ASSERT_EQ(open_pcqdd(), 1);
  dict_hooks.rel_derive = spy_derive;
  DICTCUR *cur = cursor_for(ele);
  struct Case {
    const char *what;
    const char *code;
    int pos;             // byte of the name to set, -1 none
    unsigned char byte;
  } cases[] = {
      {"leading blank", "ELE", 0, ' '},
      {"star inside", "ELE", 4, '*'},
      {"control character in the last byte", "ELE", 31, 0x01},
      {"NUL in the padding", "ELE", 20, 0},
      {"type code of another type", "REC", -1, 0},
  };
  for (const Case &c : cases) {
    fill(ele, "GOODNAME", "data");
    std::memcpy(RECBUF, c.code, 3);
    if (c.pos >= 0)
      RECBUF[3 + c.pos] = c.byte;
    EXPECT_EQ(dict_add_entity(cur, RECBUF, ele->reclen, 0), DICT_FAIL) << c.what;
  }
  // A record shorter than the entity header: 999, before anything is written.
  fill(ele, "GOODNAME", "data");
  EXPECT_EQ(dict_add_entity(cur, RECBUF, 100, 0), DICT_BADLEN);
  EXPECT_EQ(dict_modify_entity(cur, RECBUF, 100, 0), DICT_BADLEN);
  EXPECT_TRUE(seen.ops.empty());
  EXPECT_EQ(dict_files[0].lastid, 7);
  EXPECT_EQ(intent_of(dict_files[0]).flag, 0u);
}

// ---- the commit rule ----------------------------------------------------------

TEST_F(DictTest, UpdateCounterCommitsAfterSixUpdatesWithoutIntentCommits) {
  store_make_set(pcqdd, 0, 0);
  ASSERT_EQ(open_pcqdd(), 1);
  DICTCUR *cur = cursor_for(ele);
  dict_intent_commits = false;
  std::vector<int> counts;
  std::vector<bool> synced;
  for (int i = 0; i < 8; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "E%d", i);
    fill(ele, name, "d");
    const long s0 = pf_stats().syncs;
    ASSERT_EQ(dict_add_entity(cur, RECBUF, ele->reclen, 0), 1);
    counts.push_back(dictfiletab[0].updates);
    synced.push_back(pf_stats().syncs > s0);
  }
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5, 0, 1, 2}));
  // The sixth add commits; the adds around it do not.
  EXPECT_FALSE(synced[1] || synced[2] || synced[3] || synced[4]);
  EXPECT_TRUE(synced[5]);
  EXPECT_FALSE(synced[6] || synced[7]);
  EXPECT_EQ(dict_count_update(&dict_files[0], 3), 5);
}

// ---- stored lengths ---------------------------------------------------------------

TEST_F(DictTest, StoredLengths) {
  struct {
    unsigned n;
    int len;
  } rel[] = {{0, 253}, {9, 253}, {10, 383}, {19, 383}, {447, 5973}};
  for (auto c : rel) {
    unsigned char r[130] = {};
    ent_put16(r + REL_COUNT_OFF, static_cast<uint16_t>(c.n));
    EXPECT_EQ(ent_rel_stored_length(r), c.len) << c.n;
  }
  EXPECT_EQ(ent_stored_length(-1), 120);
  EXPECT_EQ(ent_stored_length(0), 121);

  store_make_set(pcqdd, 0, 0);
  ASSERT_EQ(open_pcqdd(), 1);
  DICTCUR *cur = cursor_for(ele);
  // All-blank form data: 120 bytes.
  fill(ele, "BLANK", "");
  ASSERT_EQ(dict_add_entity(cur, RECBUF, ele->reclen, 0), 1);
  EXPECT_EQ(raw_record(pcqdd, stored_key(1, ele, "BLANK").data()).size(), 120u);
  // A relationship record of 10 entries: 383 bytes.
  DICTCUR relcur;
  ASSERT_EQ(dict_cursor_init(&dict_files[0], &relcur, ele, KEY_RELFORM), 1);
  fill(ele, "BLANK", "");
  std::memset(RECBUF + ENT_DATA_OFF, 0, RECBUF_LEN - ENT_DATA_OFF);
  ent_put16(RECBUF + REL_COUNT_OFF, 10);
  ent_put32(RECBUF + ENT_ID_OFF, 77);  // a relationship record has an id of its own
  ASSERT_EQ(dict_write_record(&relcur, RECBUF, RECBUF_LEN, 0, 1), 1);
  EXPECT_EQ(raw_record(pcqdd, stored_key(2, ele, "BLANK").data()).size(), 383u);
  // Lengths out of range or below the stored length: 999, nothing written.
  ent_put16(RECBUF + REL_COUNT_OFF, 447);
  EXPECT_EQ(dict_write_record(&relcur, RECBUF, 5934, 0, 0), DICT_BADLEN);
  EXPECT_EQ(dict_write_record(&relcur, RECBUF, 119, 0, 0), DICT_BADLEN);
  EXPECT_EQ(dict_write_record(&relcur, RECBUF, 6139, 0, 0), DICT_BADLEN);
  EXPECT_EQ(raw_record(pcqdd, stored_key(2, ele, "BLANK").data()).size(), 383u);
  // A form whose data lies beyond the caller's buffer: only the bytes the
  // buffer holds count, nothing is read outside it. In the shared buffer the
  // bytes behind the record length are cleared and do not count.
  fill(ele, "SMALL", "abc");
  std::vector<unsigned char> small(300);
  std::memcpy(small.data(), RECBUF, small.size());
  small[299] = 'q';
  ent_put32(small.data() + ENT_ID_OFF, 79);
  ASSERT_EQ(dict_write_record(cur, small.data(), 300, 0, 1), 1);
  EXPECT_EQ(raw_record(pcqdd, stored_key(1, ele, "SMALL").data()).size(), 300u);
  fill(ele, "SHORT", "abc");
  std::memset(RECBUF + 250, 'z', 100);
  ent_put32(RECBUF + ENT_ID_OFF, 78);
  ASSERT_EQ(dict_write_record(cur, RECBUF, 250, 0, 1), 1);
  EXPECT_EQ(raw_record(pcqdd, stored_key(1, ele, "SHORT").data()).size(), 123u);
}

// While the project dictionary is open the rule language finds its Tables
// of Codes (a prefix of the name finds the first table it begins) and
// checks IS TYPE and IS NAME against the type table; before the open and
// after the close both answer as without a dictionary.
TEST_F(DictTest, OpenProjectDictionaryServesTablesOfCodesAndRuleChecks) {
  std::string data(static_cast<size_t>(TAB_ENTRY_AT) - ENT_DATA_OFF, ' ');
  data += std::string("RED     ") + "The colour of danger" + std::string(19, ' ') + ' ';
  data += std::string("GREEN   ") + "Go" + std::string(37, ' ') + ' ';
  store_make_set(pcqdd, 0, 5, {stored_entity(7, "COLOURS", 5, data.c_str())});
  std::array<char, TAB_MEANING_BUF> m{};
  struct Case {
    const char *value, *table;
    int st;
    const char *meaning;
  };
  const Case open_cases[] = {
      {"RED", "COLOURS", 1, "The colour of danger                   "},
      {"GREEN", "COLOUR", 1, "Go                                     "},
      {"BLUE", "COLOURS", -2, ""},
      {"RED", "SHAPES", 101, ""},
  };
  EXPECT_EQ(codes_lookup("RED", "COLOURS", m), 101);
  EXPECT_EQ(rule_eval("ELE", "IS TYPE", "X"), -2);
  ASSERT_EQ(open_pcqdd(), 1);
  for (const Case &c : open_cases) {
    EXPECT_EQ(codes_lookup(c.value, c.table, m), c.st) << c.value << " in " << c.table;
    EXPECT_STREQ(m.data(), c.meaning) << c.value;
  }
  EXPECT_EQ(rule_eval("RED", "FROM \"COLOURS\"", "X"), 1);
  EXPECT_EQ(rule_eval("ELE", "IS TYPE", "X"), 1);
  EXPECT_EQ(rule_eval("XYZ", "IS TYPE", "X"), -2);
  EXPECT_EQ(rule_eval("ELEMENT", "IS TYPE", "X"), -2);  // a word that begins with a code
  EXPECT_EQ(rule_eval("CUSTOMER NUMBER", "IS NAME", "X"), 1);
  EXPECT_EQ(rule_eval("CUST*", "IS NAME", "X"), -2);
  ASSERT_EQ(dict_close(&dict_files[0]), 1);
  EXPECT_EQ(codes_lookup("RED", "COLOURS", m), 101);
  EXPECT_EQ(rule_eval("ELE", "IS TYPE", "X"), -2);
}

// ---- reads ----------------------------------------------------------------------

TEST_F(DictTest, ReadsStayWithinTheirTypeAndBuffer) {
  store_make_set(pcqdd, 0, 20,
           {stored_entity(1, "ALPHA", 11, "first"), stored_entity(1, "BETA", 12, "second"),
            stored_entity(2, "AARDVARK", 13, "a record")});
  ASSERT_EQ(open_pcqdd(), 1);
  DICTCUR *cur = cursor_for(ele);
  unsigned char small[38];
  EXPECT_EQ(dict_read_ge(cur, small, 38, "ALPHA", 5, 0), DICT_SMALLBUF);
  EXPECT_EQ(dict_read_next(cur, small, 38, 0), DICT_SMALLBUF);

  // A walk over the type ends with 102 at the next type's first record.
  std::vector<unsigned char> buf(RECBUF_LEN);
  std::vector<std::string> names;
  int st = dict_read_ge(cur, buf.data(), ele->reclen, "*", 0, 4);
  while (st == 1) {
    names.emplace_back(reinterpret_cast<char *>(buf.data()) + 3, 5);
    st = dict_read_next(cur, buf.data(), ele->reclen, 8);
  }
  EXPECT_EQ(st, DICT_END);
  EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "BETA "}));

  // Another type's cursor moving the file in between does not disturb the walk.
  DICTCUR *rcur = cursor_for(rec);
  ASSERT_EQ(dict_read_ge(cur, buf.data(), ele->reclen, "ALPHA", 5, 0), 1);
  ASSERT_EQ(dict_read_ge(rcur, buf.data(), rec->reclen, "AARDVARK", 8, 0), 1);
  EXPECT_EQ(std::memcmp(buf.data(), "RECAARDVARK", 11), 0);
  ASSERT_EQ(dict_read_next(cur, buf.data(), ele->reclen, 0), 1);
  EXPECT_EQ(std::memcmp(buf.data(), "ELEBETA", 7), 0);

  // Prefix and at-or-after positioning; a miss is 101, a hit in another type 102.
  EXPECT_EQ(dict_seek_key(cur, "BE", 2, 0), 1);
  EXPECT_EQ(dict_seek_key(cur, "GAMMA", 5, 0), DICT_NOTFOUND);
  EXPECT_EQ(dict_seek_key(cur, "GAMMA", 5, 4), DICT_END);
}

// A walk whose current record is deleted, while another cursor moves the
// file, goes on with the record after it, whatever flags the walk passes.
TEST_F(DictTest, WalkGoesOnAfterItsRecordIsDeleted) {
  for (int flags : {0, 4, 8}) {
    SCOPED_TRACE(flags);
    store_make_set(pcqdd, 0, 20,
             {stored_entity(1, "ALPHA", 11, "a"), stored_entity(1, "BETA", 12, "b"),
              stored_entity(1, "GAMMA", 13, "c"), stored_entity(1, "OMEGA", 14, "d")});
    ASSERT_EQ(open_pcqdd(), 1);
    DICTCUR *cur = cursor_for(ele);
    ASSERT_EQ(dict_read_ge(cur, RECBUF, ele->reclen, "ALPHA", 5, 0), 1);
    ASSERT_EQ(dict_delete_entity(cur), 1);
    unsigned char ref[ENTREF_LEN];
    ASSERT_EQ(dict_key_by_id(14, ref), 1);  // the file moves to OMEGA
    std::vector<std::string> names;
    std::vector<unsigned char> buf(RECBUF_LEN);
    int st = dict_read_next(cur, buf.data(), ele->reclen, flags);
    for (; st == 1; st = dict_read_next(cur, buf.data(), ele->reclen, flags))
      names.emplace_back(reinterpret_cast<char *>(buf.data()) + 3, 5);
    EXPECT_EQ(st, DICT_END);
    EXPECT_EQ(names, (std::vector<std::string>{"BETA ", "GAMMA", "OMEGA"}));
    // Before any read the walk starts at the type's first record.
    DICTCUR fresh;
    ASSERT_EQ(dict_cursor_init(&dict_files[0], &fresh, ele, KEY_ENTITY), 1);
    ASSERT_EQ(dict_read_next(&fresh, buf.data(), ele->reclen, flags), 1);
    EXPECT_EQ(std::memcmp(buf.data(), "ELEBETA ", 8), 0);
    ASSERT_EQ(dict_close(&dict_files[0]), 1);
    for (const char *f : {"pcqdd.dat", "pcqdd.idx"})
      pf_remove((dosdir + f).c_str());
  }
}

TEST_F(DictTest, CutReadIsReportedAndNeverWrittenBack) {
  std::string longdata(200, 'x');
  store_make_set(pcqdd, 0, 20, {stored_entity(1, "LONG", 11, longdata.c_str())});
  ASSERT_EQ(open_pcqdd(), 1);
  DICTCUR *cur = cursor_for(ele);
  std::vector<unsigned char> buf(200, 0);
  EXPECT_EQ(dict_read_ge(cur, buf.data(), 200, "LONG", 4, 0), KF_ERR_CUT);
  EXPECT_EQ(std::memcmp(buf.data(), "ELELONG", 7), 0);
  EXPECT_EQ(dict_read_by_id(11, buf.data(), 200), KF_ERR_CUT);
  // A modify from the cut buffer is refused and the record stays whole.
  ASSERT_EQ(dict_read_ge(cur, RECBUF, 200, "LONG", 4, 0), KF_ERR_CUT);
  EXPECT_EQ(dict_modify_entity(cur, RECBUF, ele->reclen, 0), KF_ERR_CUT);
  EXPECT_EQ(raw_record(pcqdd, stored_key(1, ele, "LONG").data()).size(), 320u);
  // A modify of a record the file does not stand on changes nothing.
  ASSERT_EQ(dict_read_ge(cur, RECBUF, ele->reclen, "LONG", 4, 0), 1);
  ent_pad_name(RECBUF + 3, "OTHER", 32);
  EXPECT_EQ(dict_modify_entity(cur, RECBUF, ele->reclen, 0), DICT_NOTFOUND);
  EXPECT_EQ(intent_of(dict_files[0]).flag, 0u);
  EXPECT_EQ(raw_record(pcqdd, stored_key(1, ele, "LONG").data()).size(), 320u);
  EXPECT_EQ(raw_record(pcqdd, stored_key(1, ele, "OTHER").data()).size(), 0u);
  // A full read lifts the refusal.
  ASSERT_EQ(dict_read_ge(cur, RECBUF, ele->reclen, "LONG", 4, 0), 1);
  EXPECT_EQ(dict_modify_entity(cur, RECBUF, ele->reclen, 0), 1);
}

// ---- the cursor ring ----------------------------------------------------------

TEST_F(DictTest, RingCursorIsTakenByTheFifthType) {
  store_make_set(pcqdd, 0, 0);
  ASSERT_EQ(open_pcqdd(), 1);
  const char *codes[] = {"ELE", "REC", "DAS", "DAF", "PRC"};
  std::vector<TYPEDESC *> t;
  for (const char *c : codes) {
    t.push_back(type_by_code_or_name(c, 3));
    ASSERT_EQ(dict_type_attach_cursor(t.back()), 1);
    EXPECT_EQ(t.back()->recbuf, RECBUF);
  }
  EXPECT_EQ(t[0]->cursor, nullptr);        // its cursor went to the fifth type
  EXPECT_NE(t[4]->cursor, nullptr);
  EXPECT_EQ(t[4]->cursor->type, t[4]);
  for (int i = 1; i < 4; ++i)
    EXPECT_EQ(t[i]->cursor->type, t[i]);
  // Attaching again keeps a held cursor.
  DICTCUR *held = t[2]->cursor;
  ASSERT_EQ(dict_type_attach_cursor(t[2]), 1);
  EXPECT_EQ(t[2]->cursor, held);
  ASSERT_EQ(dict_release_all(), 1);
  for (TYPEDESC *d : t)
    EXPECT_EQ(d->cursor, nullptr);
}

// ---- the system dictionary, mode 29, forms ----------------------------------

TEST_F(DictTest, SystemDictionaryOpensFromTheSystemDirectory) {
  TYPEDESC *mnu = type_by_code_or_name("MNU", 3);
  ASSERT_NE(mnu, nullptr);
  store_make_set(dosdir + "sld", 0, 3, {stored_entity(mnu->number, "Dictionary Classes", 2, "menu")});
  meta_loaded = 0;
  // Only the name is given: the system directory of the shared block is put
  // in front of it, and the metamodel is not loaded for the system file.
  ASSERT_EQ(dict_open(&dict_files[1], "sld", 1, 15, 15), 1);
  EXPECT_EQ(meta_loaded, 0);
  EXPECT_EQ(std::string(dict_files[1].path), dosdir + "sld");
  DICTCUR c;
  ASSERT_EQ(dict_cursor_init(&dict_files[1], &c, mnu, KEY_ENTITY), 1);
  std::vector<unsigned char> buf(RECBUF_LEN);
  ASSERT_EQ(dict_read_ge(&c, buf.data(), RECBUF_LEN, "Dictionary Classes", 18, 0), 1);
  EXPECT_EQ(std::memcmp(buf.data(), "MNUDictionary Classes ", 22), 0);
  EXPECT_EQ(std::memcmp(buf.data() + ENT_DATA_OFF, "menu", 4), 0);
  // A second open of an open file is refused and keeps the first.
  KFHANDLE *h = dict_files[1].handle;
  EXPECT_EQ(dict_open(&dict_files[1], "sld", 1, 15, 15), DICT_FAIL);
  EXPECT_EQ(dict_files[1].handle, h);
  ASSERT_EQ(dict_close(&dict_files[1]), 1);
  EXPECT_EQ(raw_record(dosdir + "sld", log_key().data())[LOG_STATUS_OFF], 0);
}

struct Mode29 {
  int notes = 0, deletes = 0, stamps = 0, stamp_status = 1;
} mode29;

TEST_F(DictTest, SystemDefinitionUpkeepInMode29) {
  store_make_set(pcqdd, 0, 0);
  ASSERT_EQ(open_pcqdd(), 1);
  mode29 = Mode29{};
  dict_hooks.sysdef_note = [](TYPEDESC *, int on_delete) {
    ++mode29.notes;
    mode29.deletes += on_delete;
  };
  dict_hooks.sysdef_stamp = [] {
    ++mode29.stamps;
    return mode29.stamp_status;
  };
  DICTCUR *cur = cursor_for(ele);
  fill(ele, "OUTSIDE", "d");
  ASSERT_EQ(dict_add_entity(cur, RECBUF, ele->reclen, 0), 1);
  EXPECT_EQ(mode29.notes, 0);  // only in mode 29
  shared_blk.mode = 29;
  fill(ele, "INSIDE", "d");
  ASSERT_EQ(dict_add_entity(cur, RECBUF, ele->reclen, 0), 1);
  ASSERT_EQ(dict_read_ge(cur, RECBUF, ele->reclen, "INSIDE", 6, 0), 1);
  ASSERT_EQ(dict_delete_entity(cur), 1);
  EXPECT_EQ(mode29.notes, 2);
  EXPECT_EQ(mode29.deletes, 1);
  // A failing stamp at close is shown as system error QND 24 and the close
  // goes on.
  mode29.stamp_status = -2;
  ASSERT_EQ(dict_close(&dict_files[0]), 1);
  EXPECT_EQ(mode29.stamps, 1);
  EXPECT_EQ(ph_row(24).rfind("System Error QND 24.-2.", 0), 0u) << ph_row(24);
  EXPECT_EQ(raw_record(pcqdd, log_key().data())[LOG_STATUS_OFF], 0);
}

TEST_F(DictTest, MissingFormIsReported) {
  store_make_set(pcqdd, 0, 0);
  ASSERT_EQ(open_pcqdd(), 1);
  // No forms file in the system directory: the type's form cannot be had.
  EXPECT_EQ(dict_type_load_form(rec), DICT_FAIL);
  EXPECT_EQ(ph_row(24).rfind("System Error QND  4.", 0), 0u) << ph_row(24);
  DICTCUR c;
  ASSERT_EQ(dict_cursor_init(&dict_files[0], &c, rec, KEY_ENTITY), 1);
  fill(rec, "ORDER", "d");
  msg_show(nullptr);
  EXPECT_EQ(dict_write_record(&c, RECBUF, rec->reclen, 0, 1), DICT_FAIL);
  EXPECT_EQ(ph_row(24).rfind("System Error QND  4.", 0), 0u) << ph_row(24);
  EXPECT_EQ(raw_record(pcqdd, stored_key(1, rec, "ORDER").data()).size(), 0u);
}

// ---- open refusals, recovery and crashes ----------------------------------------

TEST_F(DictTest, MarkedOpenByADeadProgramIsRecovered) {
  // Left marked open, with entities whose ids the "LOG" record never learnt.
  store_make_set(pcqdd, LOG_BIT_OPEN, 5, {stored_entity(1, "LATE", 9, "added after the last close")});
  ASSERT_EQ(open_pcqdd(), 1);
  EXPECT_EQ(ph_row(24).substr(0, 78),
            "Dictionary pcqdd was not closed properly; it has been recovered.  Hit any key.")
      << "the notice says which key to press";
  EXPECT_EQ(dict_files[0].lastid, 9);
  auto log = raw_record(pcqdd, log_key().data());
  ASSERT_EQ(log.size(), static_cast<size_t>(LOGREC_LEN));
  EXPECT_EQ(log[LOG_STATUS_OFF], LOG_BIT_OPEN);
  // The next id does not collide with the one already stored.
  DICTCUR *cur = cursor_for(ele);
  fill(ele, "NEW", "d");
  ASSERT_EQ(dict_add_entity(cur, RECBUF, ele->reclen, 0), 1);
  EXPECT_EQ(ent_get32(RECBUF + ENT_ID_OFF), 10);
  ASSERT_EQ(dict_close(&dict_files[0]), 1);
  log = raw_record(pcqdd, log_key().data());
  EXPECT_EQ(log[LOG_STATUS_OFF], 0);
  EXPECT_EQ(ent_get32(log.data() + LOG_ID_OFF), 10);
  // The persistent refusal of a "not closed properly" mark is gone too.
  ASSERT_EQ(open_pcqdd(), 1);
}

TEST_F(DictTest, HeldByALiveProgramIsRefused) {
  store_make_set(pcqdd, 0, 3);
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char c = 0;
    const int st = open_pcqdd();
    if (write(go[1], &c, 1) != 1)
      _exit(3);
    if (read(done[0], &c, 1) != 1)
      _exit(4);
    if (st == 1)
      dict_close(&dict_files[0]);
    _exit(st == 1 ? 0 : 2);
  }
  char c = 0;
  ASSERT_EQ(read(go[0], &c, 1), 1);
  EXPECT_EQ(open_pcqdd(), DICT_FAIL);
  EXPECT_EQ(dict_files[0].handle, nullptr);
  ASSERT_EQ(write(done[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {go[0], go[1], done[0], done[1]})
    close(fd);
  // Closed properly by its holder: opens, not marked as a crash.
  ASSERT_EQ(open_pcqdd(), 1);
  EXPECT_EQ(ph_row(24).find("not closed properly"), std::string::npos);
}

// A program ended by a signal closes its dictionaries: the "LOG" record is
// left closed and the last change is there.
TEST_F(DictTest, SignalsCloseTheDictionary) {
  const int how[] = {SIGINT, SIGTERM, SIGHUP};
  for (int sig : how) {
    pf_remove((dosdir + "pcqdd.dat").c_str());
    pf_remove((dosdir + "pcqdd.idx").c_str());
    store_make_set(pcqdd, 0, 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (open_pcqdd() != 1)
        _exit(2);
      DICTCUR *cur = cursor_for(ele);
      fill(ele, "LAST", "written before the end");
      if (dict_add_entity(cur, RECBUF, ele->reclen, 0) != 1)
        _exit(3);
      raise(sig);
      // A signal noted for the program's next key poll is taken there.
      key_ready();
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    auto log = raw_record(pcqdd, log_key().data());
    ASSERT_EQ(log.size(), static_cast<size_t>(LOGREC_LEN)) << sig;
    EXPECT_EQ(log[LOG_STATUS_OFF], 0) << sig;
    EXPECT_EQ(ent_get32(log.data() + LOG_ID_OFF), 1) << sig;
    EXPECT_EQ(raw_record(pcqdd, stored_key(1, ele, "LAST").data()).size(), 142u) << sig;
  }
}

// A process killed at the k-th write of a modify; the next open recovers a
// consistent dictionary holding every committed change.
TEST_F(DictTest, KilledInTheMiddleOfAModify) {
  int kills = 0;
  bool finished = false;  // k went past the modify's last write
  for (int k = 1; k <= 80 && !finished; ++k) {
    pf_remove((dosdir + "pcqdd.dat").c_str());
    pf_remove((dosdir + "pcqdd.idx").c_str());
    store_make_set(pcqdd, 0, 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (open_pcqdd() != 1)
        _exit(2);
      DICTCUR *cur = cursor_for(ele);
      for (const char *n : {"ONE", "TWO", "THREE"}) {
        fill(ele, n, "committed");
        if (dict_add_entity(cur, RECBUF, ele->reclen, 0) != 1)
          _exit(3);
      }
      // All three are committed before the modify begins.
      if (dict_commit(&dict_files[0]) != 1)
        _exit(5);
      if (dict_read_ge(cur, RECBUF, ele->reclen, "TWO", 3, 0) != 1)
        _exit(4);
      std::memset(RECBUF + ENT_DATA_OFF, 'm', 250);
      pf_hook_fail(PF_CALL_WRITE, k, PF_FAULT_KILL);
      dict_modify_entity(cur, RECBUF, ele->reclen, 0);
      pf_hook_clear();
      _exit(0);  // no close: as good as a kill after the modify
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << k;
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == 137 || code == 0) << "k=" << k << " exit " << code;
    kills += code == 137;
    finished = code == 0;

    ASSERT_EQ(open_pcqdd(), 1) << "k=" << k;
    // Every committed add is there; TWO holds its old or its new data.
    DICTCUR *cur = cursor_for(ele);
    for (const char *n : {"ONE", "TWO", "THREE"}) {
      ASSERT_EQ(dict_read_ge(cur, RECBUF, ele->reclen, n, static_cast<int>(std::strlen(n)), 0), 1)
          << "k=" << k << " " << n;
      const bool old = std::memcmp(RECBUF + ENT_DATA_OFF, "committed", 9) == 0;
      const bool mod = RECBUF[ENT_DATA_OFF] == 'm' && RECBUF[ENT_DATA_OFF + 249] == 'm';
      EXPECT_TRUE(old || (mod && std::strcmp(n, "TWO") == 0)) << "k=" << k << " " << n;
    }
    // Ids stay unique: a new entity gets a fresh one.
    fill(ele, "FOUR", "after");
    ASSERT_EQ(dict_add_entity(cur, RECBUF, ele->reclen, 0), 1) << "k=" << k;
    EXPECT_GT(ent_get32(RECBUF + ENT_ID_OFF), 3);
    ASSERT_EQ(dict_close(&dict_files[0]), 1);
    ele->formp = nullptr;
    dict_release_all();
  }
  EXPECT_GT(kills, 0);
  EXPECT_TRUE(finished) << "the sweep did not reach the end of the modify";
}

}  // namespace

// ---- the start and end of a program run ----------------------------------------

// A run takes the shared block and the message file at its start; its end
// closes what is still open, hands the status back in the block and closes
// the message file.
TEST_F(DictTest, ProgramRunStartsAndEnds) {
  const std::string msgs = std::string(std::getenv("SUITE_BINARY_DIR")) + "/sys/qdd190.msg";
  ASSERT_TRUE(std::filesystem::exists(msgs)) << "the message file is built with the suite";
  std::filesystem::copy_file(msgs, dir + "qdd190.msg");
  store_make_set(pcqdd, 0, 41);
  SHAREDBLK parent = shared_blk;
  parent.user_class = 7;
  uint8_t image[SHAREDBLK_SIZE];
  sb_encode(parent, image);
  PSBADDR a{};
  ASSERT_EQ(psb_create(image, sizeof image, 0, a), 1);
  std::string seg = std::to_string(a.fd), off = std::to_string(a.offset);
  char prog[] = "prog";
  char *argv[] = {prog, seg.data(), off.data(), nullptr};
  shared_blk.user_class = 0;

  ASSERT_EQ(prog_start(3, argv, PROG_BLOCK | PROG_MESSAGES), ST_OK);
  EXPECT_EQ(shared_blk.user_class, 7) << "the block is copied in";
  EXPECT_GE(msg_handle, 0) << "the message file is opened";
  ASSERT_EQ(open_pcqdd(), ST_OK);
  EXPECT_EQ(prog_end(ST_END), ST_OK);
  EXPECT_EQ(dict_files[0].handle, nullptr) << "the dictionary is closed";
  EXPECT_EQ(raw_record(pcqdd, log_key().data())[LOG_STATUS_OFF], 0) << "and its LOG record says so";
  EXPECT_EQ(msg_handle, -1) << "the message file is closed";
  EXPECT_EQ(last_status, ST_END);
  uint8_t back[SHAREDBLK_SIZE];
  ASSERT_EQ(psb_read(a, back, sizeof back), 1);
  EXPECT_EQ(static_cast<int16_t>(back[286] | back[287] << 8), ST_END) << "the exit status goes back";
  back[286] = image[286];
  back[287] = image[287];
  EXPECT_EQ(std::memcmp(back, image, sizeof back), 0) << "and nothing else changed";

  // Asked for a block that arguments 1 and 2 do not name: refused, nothing
  // opened. A run without a block leaves the parent's block alone.
  char *none[] = {prog, nullptr};
  EXPECT_EQ(prog_start(1, none, PROG_BLOCK | PROG_MESSAGES), ST_NOTFOUND);
  EXPECT_EQ(msg_handle, -1);
  ASSERT_EQ(prog_start(3, argv, PROG_MESSAGES), ST_OK);
  EXPECT_GE(msg_handle, 0);
  EXPECT_EQ(prog_end(5), ST_OK);
  ASSERT_EQ(psb_read(a, back, sizeof back), 1);
  EXPECT_EQ(static_cast<int16_t>(back[286] | back[287] << 8), ST_END);
  psb_close(a);
}
