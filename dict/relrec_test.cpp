// Tests of the relationship records: entry order, the upkeep on add, modify
// and delete, the limit of 447 entries and "rels.log", the form scan, and a
// process killed between a save's relationship writes.
#include "dict/relrec.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/relrow.h"
#include "dict/store_testlib.h"
#include "keyfile/kf.h"
#include "keyfile/kfcheck.h"
#include "platform/pfile.h"
#include "platform/sys.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace {

namespace fs = std::filesystem;

RELENT ent(int32_t ida, int ta, int32_t idb, int tb, int verb, int dir, int origin = 0xFF) {
  RELENT e;
  e.ida = ida;
  e.typea = static_cast<uint8_t>(ta);
  e.idb = idb;
  e.typeb = static_cast<uint8_t>(tb);
  e.verb = static_cast<uint8_t>(verb);
  e.dir = static_cast<uint8_t>(dir);
  e.origin = static_cast<uint8_t>(origin);
  return e;
}

std::string text(const RELENT &e) {
  char b[80];
  std::snprintf(b, sizeof b, "%d,%02X,%d,%02X,%02X,%02X,%02X", e.ida, e.typea, e.idb, e.typeb, e.verb,
                e.dir, e.origin);
  return b;
}

std::vector<std::string> entries_of(const unsigned char *rec) {
  std::vector<std::string> v;
  for (int i = 0; i < rel_entry_count(rec); ++i) v.push_back(text(rel_entry_at(rec, i)));
  return v;
}

// ---- entries in memory ------------------------------------------------------

TEST(RelEntries, ThirteenBytesFieldByField) {
  unsigned char b[REL_ENTRY_LEN] = {};
  rel_entry_put(b, ent(-2, 0x12, 0x01020304, 0x34, 5, 1, 0xFF));
  const unsigned char want[REL_ENTRY_LEN] = {0xFE, 0xFF, 0xFF, 0xFF, 0x12, 0x04, 0x03,
                                             0x02, 0x01, 0x34, 0x05, 0x01, 0xFF};
  EXPECT_EQ(std::memcmp(b, want, sizeof b), 0);
  EXPECT_EQ(text(rel_entry_get(b)), "-2,12,16909060,34,05,01,FF");
}

// Entries go in order of direction, verb, type B, id A, id B; the duplicate
// test looks at ids, direction and verb; a remove also needs type B.
TEST(RelEntries, InsertionsAndRemovals) {
  struct Case {
    const char *what;
    std::vector<RELENT> inserts;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"ids out of order", {ent(30, 2, 30, 2, 1, 1), ent(10, 2, 10, 2, 1, 1), ent(20, 2, 20, 2, 1, 1)},
       {"10,02,10,02,01,01,FF", "20,02,20,02,01,01,FF", "30,02,30,02,01,01,FF"}},
      {"a duplicate is not added", {ent(10, 2, 10, 2, 1, 1), ent(10, 2, 10, 2, 1, 1)}, {"10,02,10,02,01,01,FF"}},
      {"a duplicate of another type B is not added either",
       {ent(10, 2, 10, 2, 1, 1), ent(10, 5, 10, 5, 1, 1)},
       {"10,02,10,02,01,01,FF"}},
      {"directions, then verbs, then type B",
       {ent(5, 2, 5, 2, 3, 1), ent(5, 2, 5, 2, 1, 1), ent(9, 20, 9, 20, 1, 0, 0), ent(7, 5, 7, 5, 1, 1),
        ent(4, 2, 4, 2, 3, 0, 0)},
       {"9,14,9,14,01,00,00", "4,02,4,02,03,00,00", "5,02,5,02,01,01,FF", "7,05,7,05,01,01,FF",
        "5,02,5,02,03,01,FF"}},
      {"ids are signed; id B orders equal ids A",
       {ent(3, 2, 3, 2, 1, 1), ent(-5, 2, -5, 2, 1, 1), ent(3, 2, -1, 2, 1, 1)},
       {"-5,02,-5,02,01,01,FF", "3,02,-1,02,01,01,FF", "3,02,3,02,01,01,FF"}},
  };
  for (const Case &c : cases) {
    std::vector<unsigned char> rec(RECBUF_LEN, 0);
    for (const RELENT &e : c.inserts) EXPECT_EQ(rel_insert_entry(&e, rec.data()), 1);
    EXPECT_EQ(entries_of(rec.data()), c.want) << c.what;
  }

  std::vector<unsigned char> rec(RECBUF_LEN, 0);
  for (int id : {1, 2, 3}) {
    const RELENT e = ent(id, 2, id, 2, 1, 1);
    rel_insert_entry(&e, rec.data());
  }
  const RELENT other_type = ent(2, 5, 2, 5, 1, 1);
  rel_remove_entry(&other_type, rec.data());
  EXPECT_EQ(rel_entry_count(rec.data()), 3) << "a remove matches type B too";
  const RELENT two = ent(2, 2, 2, 2, 1, 1);
  rel_remove_entry(&two, rec.data());
  EXPECT_EQ(entries_of(rec.data()), (std::vector<std::string>{"1,02,1,02,01,01,FF", "3,02,3,02,01,01,FF"}));
  for (int i = REL_ENTRIES_OFF + 2 * REL_ENTRY_LEN; i < RECBUF_LEN; ++i)
    ASSERT_EQ(rec[size_t(i)], 0) << "the freed slot is zeroed, byte " << i;
  rel_remove_entry(&two, rec.data());
  EXPECT_EQ(rel_entry_count(rec.data()), 2) << "nothing to remove changes nothing";
}

TEST(RelEntries, AFullRecordTakesNoMore) {
  std::vector<unsigned char> rec(RECBUF_LEN, 0);
  for (int i = 0; i < REL_MAX; ++i) {
    const RELENT e = ent(i + 1, 2, i + 1, 2, 1, 1);
    rel_insert_entry(&e, rec.data());
  }
  ASSERT_EQ(rel_entry_count(rec.data()), REL_MAX);
  const std::vector<unsigned char> before = rec;
  const RELENT e = ent(0, 2, 0, 2, 1, 1);
  EXPECT_EQ(rel_insert_entry(&e, rec.data()), 1);
  EXPECT_EQ(rec, before);
}

// ---- a project dictionary with the bundled metamodel and forms --------------

class RelTest : public ::testing::Test, protected StoreRunDir {
 protected:
  void SetUp() override {
    begin();
    make_set();
    ASSERT_EQ(open(), 1);
  }
  void TearDown() override { end(); }

  // An empty project dictionary: its "LOG" record alone.
  void make_set() { store_make_set(set()); }

  static TYPEDESC *type(const char *code) { return type_by_code_or_name(code, 3); }
  static DICTCUR *cursor(TYPEDESC *t) {
    EXPECT_EQ(dict_type_attach_cursor(t), 1);
    return t->cursor;
  }

  // RECBUF as a fresh entity of the type.
  static void fresh(TYPEDESC *t, const char *name) {
    std::memset(RECBUF, 0, RECBUF_LEN);
    std::memcpy(RECBUF, t->code, 3);
    ent_pad_name(RECBUF + 3, name, 32);
    std::memset(RECBUF + ENT_DATA_OFF, ' ', t->reclen - ENT_DATA_OFF);
  }
  // A Record's element list: names in the 42-byte items from data byte 92,
  // with the E/R flag 36 bytes into each.
  static void set_elements(const std::vector<std::string> &names) {
    for (int i = 0; i < 115; ++i) {
      unsigned char *item = RECBUF + ENT_DATA_OFF + 92 + i * 42;
      std::memset(item, ' ', 42);
      if (i < static_cast<int>(names.size())) {
        std::memcpy(item, names[size_t(i)].data(), names[size_t(i)].size());
        item[36] = 'E';
      }
    }
  }
  static int add_record(const char *name, const std::vector<std::string> &elements) {
    TYPEDESC *rec = type("REC");
    DICTCUR *cur = cursor(rec);
    fresh(rec, name);
    set_elements(elements);
    return dict_add_entity(cur, RECBUF, rec->reclen, 0);
  }
  static int add_plain(const char *code, const char *name) {
    TYPEDESC *t = type(code);
    DICTCUR *cur = cursor(t);
    fresh(t, name);
    return dict_add_entity(cur, RECBUF, t->reclen, 0);
  }
  // Reads an entity into RECBUF through its type's cursor.
  static int read_entity(const char *code, const char *name) {
    TYPEDESC *t = type(code);
    char padded[32];
    ent_pad_name(reinterpret_cast<unsigned char *>(padded), name, 32);
    return dict_read_ge(cursor(t), RECBUF, RECBUF_LEN, padded, 32, 0);
  }
  static int modify_record(const char *name, const std::vector<std::string> &elements) {
    EXPECT_EQ(read_entity("REC", name), 1);
    set_elements(elements);
    TYPEDESC *rec = type("REC");
    return dict_modify_entity(rec->cursor, RECBUF, rec->reclen, 0);
  }
  static int delete_entity(const char *code, const char *name) {
    EXPECT_EQ(read_entity(code, name), 1);
    return dict_delete_entity(type(code)->cursor);
  }

  // The stored bytes of a relationship record (empty when there is none).
  static std::vector<unsigned char> stored(const char *code, const char *name, int keyclass = KEY_RELFORM) {
    unsigned char key[40] = {};
    key[0] = static_cast<unsigned char>(keyclass);
    key[1] = type(code)->number;
    ent_pad_name(key + 2, name, 32);
    std::vector<unsigned char> buf(RECBUF_LEN, 0);
    dict_files[0].current = nullptr;
    const int st = kf_read_key(dict_files[0].handle, buf.data(), RECBUF_LEN, key, sizeof key, 0, 0);
    buf.resize(st == KF_OK ? size_t(kf_current_length(dict_files[0].handle)) : 0);
    return buf;
  }
  static std::vector<std::string> entries(const char *code, const char *name) {
    std::vector<unsigned char> r = stored(code, name);
    if (r.empty()) return {};
    r.resize(RECBUF_LEN, 0);
    return entries_of(r.data());
  }
  static int32_t id_of(const char *code, const char *name) {
    EXPECT_EQ(read_entity(code, name), 1);
    return ent_get32(RECBUF + ENT_ID_OFF);
  }
  static std::string form_entry(int32_t id, int type) {
    return text(ent(id, type, id, type, 1, 1));
  }
  std::string log_text() const {
    std::string s;
    const int h = pf_open("rels.log", PF_READ);
    if (h < 0) return s;
    s.resize(size_t(pf_size(h)));
    if (!s.empty()) pf_read_at(h, 0, s.data(), s.size());
    pf_close(h);
    return s;
  }
};

// A saved Record naming an element twice lists it once in the element's
// record: a new record with an id of its own and add stamps, whether or not
// the element exists.
TEST_F(RelTest, AddingARecordMakesTheElementsRecord) {
  for (bool element_exists : {false, true}) {
    SCOPED_TRACE(element_exists ? "E1 defined" : "E1 not defined");
    make_set();
    dict_close_all();
    ASSERT_EQ(open(), 1);
    if (element_exists) {
      ASSERT_EQ(add_plain("ELE", "E1"), 1);
    }
    ASSERT_EQ(add_record("R", {"E1", "E1"}), 1);
    const int32_t i = id_of("REC", "R");
    const std::vector<unsigned char> r = stored("ELE", "E1");
    ASSERT_EQ(r.size(), 253u);
    EXPECT_EQ(r[0], KEY_RELFORM);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(ent_get16(r.data() + REL_COUNT_OFF), 1);
    EXPECT_EQ(text(rel_entry_get(r.data() + REL_ENTRIES_OFF)), form_entry(i, 2));
    EXPECT_EQ(ent_get32(r.data() + ENT_ID_OFF), i + 1);
    EXPECT_EQ(dict_files[0].lastid, i + 1) << "the id counter moves with the new record";
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.data() + ENT_ADDBY_OFF), 6), "TESTER");
    EXPECT_EQ(ent_get32(r.data() + ENT_ADDDATE_OFF), 870305);
    for (size_t k = size_t{REL_ENTRIES_OFF} + REL_ENTRY_LEN; k < r.size(); ++k) ASSERT_EQ(r[k], 0) << k;
    EXPECT_EQ(read_entity("REC", "R"), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(RECBUF + 3), 1), "R")
        << "the buffer holds the record again";
  }
}

TEST_F(RelTest, ModifyAndDeleteMoveTheEntries) {
  ASSERT_EQ(add_record("R2", {"E2"}), 1);
  ASSERT_EQ(add_record("R", {"E1", "E3"}), 1);
  ASSERT_EQ(add_record("R3", {"E2"}), 1);
  const int32_t r = id_of("REC", "R"), r2 = id_of("REC", "R2"), r3 = id_of("REC", "R3");
  ASSERT_FALSE(stored("ELE", "E1").empty());

  ASSERT_EQ(modify_record("R", {"E2", "E3"}), 1);
  EXPECT_TRUE(stored("ELE", "E1").empty()) << "E1's record goes with its last entry";
  EXPECT_EQ(entries("ELE", "E2"), (std::vector<std::string>{form_entry(r2, 2), form_entry(r, 2),
                                                             form_entry(r3, 2)}));
  EXPECT_EQ(entries("ELE", "E3"), (std::vector<std::string>{form_entry(r, 2)}));
  EXPECT_EQ(read_entity("REC", "R"), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(RECBUF + ENT_DATA_OFF + 92), 2), "E2")
      << "the modify stored the new record";

  ASSERT_EQ(delete_entity("REC", "R"), 1);
  EXPECT_TRUE(stored("ELE", "E3").empty());
  EXPECT_EQ(entries("ELE", "E2"), (std::vector<std::string>{form_entry(r2, 2), form_entry(r3, 2)}));
  EXPECT_EQ(read_entity("REC", "R"), ST_NOTFOUND);
}

// A sub-record in the element list ('R' as its flag) is named as a Record;
// a modify that changes nothing the form names writes no relationship
// record; a remove from an entity without a record changes nothing.
TEST_F(RelTest, SubRecordsAndUnchangedSaves) {
  TYPEDESC *rec = type("REC");
  DICTCUR *cur = cursor(rec);
  fresh(rec, "OUTER");
  set_elements({"E1", "INNER"});
  RECBUF[ENT_DATA_OFF + 92 + 42 + 36] = 'R';
  ASSERT_EQ(dict_add_entity(cur, RECBUF, rec->reclen, 0), 1);
  const int32_t outer = id_of("REC", "OUTER");
  EXPECT_EQ(entries("REC", "INNER"), (std::vector<std::string>{form_entry(outer, 2)}));
  EXPECT_TRUE(stored("ELE", "INNER").empty());

  const std::vector<unsigned char> e1 = stored("ELE", "E1");
  ASSERT_EQ(read_entity("REC", "OUTER"), 1);
  RECBUF[ENT_DATA_OFF + 92 + 32] = '7';  // the occurrence count changes, not the names
  pf_stats_reset();
  ASSERT_EQ(dict_modify_entity(rec->cursor, RECBUF, rec->reclen, 0), 1);
  EXPECT_EQ(stored("ELE", "E1"), e1);

  const RELENT none = ent(99, 2, 99, 2, 1, 1);
  unsigned char key[ENTREF_LEN];
  std::memcpy(key, "ELE", 3);
  ent_pad_name(key + 3, "NOBODY", 32);
  EXPECT_EQ(rel_update_entry(key, &none, 0, REL_OP_REMOVE), 1);
  EXPECT_TRUE(stored("ELE", "NOBODY").empty());
}

// The verb under which an entity is named counts: a modify that only moves
// it to a field of another verb replaces the entry, and the delete leaves
// nothing behind.
TEST_F(RelTest, AVerbChangeReplacesTheEntry) {
  TYPEDESC *dnr = type("DNR");
  DICTCUR *cur = cursor(dnr);
  fresh(dnr, "LINK");
  // Explosion: type code and name from data byte 92; participants: items
  // of 67 bytes from data byte 127.
  std::memcpy(RECBUF + ENT_DATA_OFF + 92, "DAECUSTOMER", 11);
  ASSERT_EQ(dict_add_entity(cur, RECBUF, dnr->reclen, 0), 1);
  const int32_t link = id_of("DNR", "LINK");
  EXPECT_EQ(entries("DAE", "CUSTOMER"), (std::vector<std::string>{text(ent(link, 8, link, 8, 3, 1))}));

  ASSERT_EQ(read_entity("DNR", "LINK"), 1);
  std::memset(RECBUF + ENT_DATA_OFF + 92, ' ', 35);
  std::memcpy(RECBUF + ENT_DATA_OFF + 127, "DAECUSTOMER", 11);
  ASSERT_EQ(dict_modify_entity(dnr->cursor, RECBUF, dnr->reclen, 0), 1);
  EXPECT_EQ(entries("DAE", "CUSTOMER"), (std::vector<std::string>{text(ent(link, 8, link, 8, 2, 1))}));

  ASSERT_EQ(delete_entity("DNR", "LINK"), 1);
  EXPECT_TRUE(stored("DAE", "CUSTOMER").empty());
}

// A relationship record that cannot be read ends the save with the read's
// status: nothing else is written and the intent record stays set.
TEST_F(RelTest, AFailedReadEndsTheSave) {
  ASSERT_EQ(add_record("R", {"E1"}), 1);
  // A relationship record that claims more entries than a record holds.
  unsigned char key[40] = {};
  key[0] = KEY_RELFORM;
  key[1] = type("ELE")->number;
  ent_pad_name(key + 2, "E1", 32);
  std::vector<unsigned char> buf(RECBUF_LEN, 0);
  dict_files[0].current = nullptr;
  ASSERT_EQ(kf_read_key(dict_files[0].handle, buf.data(), RECBUF_LEN, key, 40, 0, 0), KF_OK);
  ent_put16(buf.data() + REL_COUNT_OFF, 500);
  ASSERT_EQ(kf_rewrite(dict_files[0].handle, buf.data(), kf_current_length(dict_files[0].handle), 0), KF_OK);

  scrtest_keys(" ");
  EXPECT_EQ(modify_record("R", {"E2"}), DICT_BADLEN);
  EXPECT_EQ(scrtest_line(24).rfind("System Error QND  7.999.", 0), 0u) << scrtest_line(24);
  unsigned char intent[INTENT_LEN];
  ASSERT_EQ(kf_raw_read(dict_files[0].handle, INTENT_POS, intent, INTENT_LEN), KF_OK);
  EXPECT_EQ(ent_get16(intent), 1);
  EXPECT_EQ(ent_get16(intent + 6), INTENT_MODIFY);
  EXPECT_EQ(ent_get32(intent + 2), id_of("REC", "R"));
  EXPECT_TRUE(stored("ELE", "E2").empty());
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(RECBUF + ENT_DATA_OFF + 92), 2), "E1")
      << "the Record itself is not rewritten";
}

// ---- the limit of 447 entries ----------------------------------------------------

TEST_F(RelTest, EntriesBeyondTheLimitGoToTheLog) {
  dict_intent_commits = false;  // 449 saves: their commits are not under test here
  for (int i = 1; i <= REL_MAX; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "R%d", i);
    ASSERT_EQ(add_record(name, {"E1"}), 1) << i;
  }
  const std::vector<unsigned char> full = stored("ELE", "E1");
  ASSERT_EQ(full.size(), 5973u);
  EXPECT_EQ(ent_get16(full.data() + REL_COUNT_OFF), REL_MAX);

  auto group = [](const std::string &r) {
    return "Relationship limit reached for ELE E1,\r\n"
           "when processing REC " + r + ".\r\n"
           "Overflow relationship:\r\n"
           "ELE E1 Contained-In REC " + r + ".\r\n"
           "\r\n";
  };
  scrtest_keys("x");
  ASSERT_EQ(add_record("R448", {"E1"}), 1);
  EXPECT_EQ(scrtest_keys_left(), 0u) << "the notice waits for a key";
  EXPECT_EQ(scrtest_line(24), "") << "and clears the line";
  EXPECT_EQ(stored("ELE", "E1"), full);
  EXPECT_EQ(log_text(), group("R448"));

  scrtest_keys("x");
  ASSERT_EQ(add_record("R449", {"E1"}), 1);
  EXPECT_EQ(scrtest_keys_left(), 1u) << "the notice is shown once in a run";
  EXPECT_EQ(log_text(), group("R448") + group("R449"));
  EXPECT_EQ(stored("ELE", "E1"), full);
}

// Fills E1's record to the limit directly.
void fill_to_the_limit() {
  unsigned char rec[RECBUF_LEN] = {};
  unsigned char name[32];
  ent_pad_name(name, "E1", 32);
  ASSERT_EQ(rel_new_record("ELE", reinterpret_cast<char *>(name), rec), 1);
  for (int i = 0; i < REL_MAX; ++i) {
    const RELENT e = ent(1000 + i, 2, 1000 + i, 2, 1, 1);
    rel_insert_entry(&e, rec);
  }
  ASSERT_EQ(rel_write_record(1, "ELE", reinterpret_cast<char *>(name), KEY_RELFORM, rec, 1), 1);
}

TEST_F(RelTest, TheLimitNoticeOnTheMessageLine) {
  fill_to_the_limit();
  // The key wait meets an empty script: the run stops there with the screen.
  ph_set_exhaust_limit(0);
  EXPECT_DEATH(add_record("R448", {"E1"}),
               "24\\|Relationship limit reached\\. Read rels\\.log for details\\. Hit any key\\.");
}

TEST_F(RelTest, ALogThatCannotBeOpened) {
  fill_to_the_limit();
  ASSERT_EQ(pf_mkdir("rels.log"), 0);
  rel_limit_noticed = true;
  scrtest_keys("x");
  ASSERT_EQ(add_record("R448", {"E1"}), 1);
  EXPECT_EQ(scrtest_line(24), "Could not open rels.log.  Error messages will not be saved.  Hit any key");
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(ent_get16(stored("ELE", "E1").data() + REL_COUNT_OFF), REL_MAX);
}

// ---- the form scan ------------------------------------------------------------------

// Occurrences that name nothing are passed over; the rows hold the record's
// key, the named key, the verb and the record's id, then the occurrence's
// own bytes; a wanted row picks one.
TEST_F(RelTest, TheFormScan) {
  TYPEDESC *rec = type("REC");
  fresh(rec, "R");
  ent_put32(RECBUF + ENT_ID_OFF, 77);
  set_elements({"E1", "", "E2"});
  std::memcpy(RECBUF + ENT_DATA_OFF + 92 + 84 + 32, "0102E", 5);
  // The last element's name as the store gives it back: trailing zeros.
  std::memset(RECBUF + ENT_DATA_OFF + 92 + 84 + 2, 0, 30);
  const int k = rel_find_type(2, 1, 1, 0);
  ASSERT_GE(k, 0);
  const RELTYPE *e = &reltypetab[k];
  unsigned char row[RELROW_SCAN_MAX];
  int occ = 0;
  std::vector<std::string> names;
  while (rpt_next_form_rel(RPT_FILTER_ALL | RPT_PAIRS_ONLY, e, RECBUF, nullptr, &occ, row) == 1) {
    names.push_back(std::string(reinterpret_cast<char *>(row + RELROW_KEYB), 35) + "|" + std::to_string(occ));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(row), 36), "REC" + std::string("R") + std::string(32, ' '));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(row + RELROW_VERB), 32), "Contains" + std::string(24, ' '));
    EXPECT_EQ(ent_get32(row + RELROW_ID), 77);
    EXPECT_EQ(row[RELROW_MARK], 0xFF);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ELEE1" + std::string(30, ' ') + "|1",
                                             "ELEE2" + std::string(30, ' ') + "|3"}));
  EXPECT_EQ(occ, 115);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(row + RELROW_PAIRS_LEN), 5), "0102E")
      << "the bytes after the name follow the row";

  // Without pairs-only: the audit fields follow the key pair.
  std::memcpy(RECBUF + ENT_MODBY_OFF, "WHO", 3);
  occ = 0;
  ASSERT_EQ(rpt_next_form_rel(RPT_FILTER_ALL, e, RECBUF, nullptr, &occ, row), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(row + RELROW_ID), 3), "WHO");

  // A wanted row: its second key in relationship order.
  unsigned char wanted[RELROW_LEN] = {};
  unsigned char a[RELKEY_LEN], b[RELKEY_LEN];
  std::memset(a, ' ', sizeof a);
  std::memset(b, ' ', sizeof b);
  std::memcpy(a, "RECR", 4);
  std::memcpy(b, "ELEE2", 5);
  rel_row_make(a, b, "Contains", wanted);
  occ = 0;
  ASSERT_EQ(rpt_next_form_rel(0, e, RECBUF, wanted, &occ, row), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(row + RELROW_KEYB), 5), "ELEE2");
  EXPECT_EQ(rpt_next_form_rel(0, e, RECBUF, wanted, &occ, row), -1);
}

// ---- a process killed between a save's relationship writes --------------------------

TEST_F(RelTest, KilledBetweenTheRelationshipWrites) {
  dict_close_all();
  int kills = 0, between = 0;
  bool finished = false;
  for (int k = 1; k <= 60 && !finished; ++k) {
    make_set();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (open() != 1) _exit(2);
      if (add_record("R0", {"E2"}) != 1 || add_record("R", {"E1", "E3"}) != 1) _exit(3);
      if (dict_commit(&dict_files[0]) != 1) _exit(4);
      EXPECT_EQ(read_entity("REC", "R"), 1);
      set_elements({"E2", "E4"});
      pf_hook_fail(PF_CALL_WRITE, k, PF_FAULT_KILL);
      dict_modify_entity(type("REC")->cursor, RECBUF, type("REC")->reclen, 0);
      pf_hook_clear();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == 137 || code == 0) << "k=" << k << " exit " << code;
    kills += code == 137;
    finished = code == 0;

    scrtest_keys(" ");  // the notice of the recovery
    ASSERT_EQ(open(), 1) << "k=" << k;
    KFCHECK check;
    EXPECT_EQ(kf_check_set((dir + "/pcqdd").c_str(), nullptr, true, check), ST_OK) << "k=" << k;
    unsigned char intent[INTENT_LEN];
    ASSERT_EQ(kf_raw_read(dict_files[0].handle, INTENT_POS, intent, INTENT_LEN), KF_OK);
    const int32_t r = id_of("REC", "R"), r0 = id_of("REC", "R0");
    // Every relationship record is whole: its stored length follows its
    // count, and each entry names R0 or R.
    std::string state;
    for (const char *e : {"E1", "E2", "E3", "E4"}) {
      std::vector<unsigned char> s = stored("ELE", e);
      state += std::string(" ") + e + ":";
      if (s.empty()) continue;
      const int n = ent_get16(s.data() + REL_COUNT_OFF);
      ASSERT_EQ(int(s.size()), (n / 10 + 1) * 130 + 123) << "k=" << k << " " << e;
      s.resize(RECBUF_LEN, 0);
      for (int i = 0; i < n; ++i) {
        const RELENT x = rel_entry_at(s.data(), i);
        EXPECT_TRUE(x.ida == r || x.ida == r0) << "k=" << k << " " << e;
        state += x.ida == r ? "R" : "R0";
      }
    }
    // Until the intent record is written nothing has changed; from then on
    // it names the modify of R until the save is complete.
    const std::string before = " E1:R E2:R0 E3:R E4:", after = " E1: E2:R0R E3: E4:R";
    if (ent_get16(intent) == 0) {
      EXPECT_TRUE(state == before || (state == after && finished)) << "k=" << k << state;
    } else {
      EXPECT_EQ(ent_get16(intent + 6), INTENT_MODIFY) << "k=" << k;
      EXPECT_EQ(ent_get32(intent + 2), r) << "k=" << k;
      between += state != before && state != after;
    }
    dict_close_all();
    dict_release_all();
  }
  EXPECT_GT(kills, 2);
  EXPECT_GT(between, 0) << "the sweep killed between the relationship writes";
  EXPECT_TRUE(finished);
}

}  // namespace
