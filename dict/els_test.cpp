// The walk over an entity list's distinct items.
#include "dict/els.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dict/rlist.h"
#include "platform/status.h"

// Neighbours are compared, not the whole list. The unsorted list ends in a second ELEA at index 6,
// which is given again because index 5 holds RECB.
TEST(EntityList, NextDistinctGivesEachRunOfEqualItemsOnceUpToTheLastIndex) {
  unsigned char buf[ELSITEM_LEN * 10];
  int list = -1;
  ASSERT_EQ(rlist_create(ELSITEM_LEN, buf, sizeof buf, &list), 1);
  const std::vector<std::string> items = {"ELEA", "ELEA", "ELEB", "RECB", "RECB", "RECB", "ELEA"};
  for (size_t i = 0; i < items.size(); i++) {
    unsigned char it[ELSITEM_LEN];
    std::memset(it, ' ', sizeof it);
    std::memcpy(it, items[i].data(), items[i].size());
    // Equal keys thus differ in byte 35, so a comparison of all 36 bytes would find no repeats and
    // the walks below would fail.
    it[ELSKEY_LEN] = static_cast<unsigned char>('0' + i);  // the byte behind the key does not count
    ASSERT_EQ(rlist_put(list, static_cast<int32_t>(i), it), 1);
  }
  // els_next_distinct moves pos itself, so the loop has no step of its own. The last status is
  // kept to tell a normal end (ST_END) from a failing list.
  auto walk = [&](int32_t from, int32_t last) {
    std::vector<std::string> got;
    int32_t pos = from;
    unsigned char it[ELSITEM_LEN];
    int st;
    while ((st = els_next_distinct(list, &pos, it, last)) == ST_OK) {
      EXPECT_EQ(it[ELSKEY_LEN], 0);
      got.emplace_back(reinterpret_cast<char *>(it), 4);
    }
    EXPECT_EQ(st, ST_END);
    return got;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(walk(0, 6), (V{"ELEA", "ELEB", "RECB", "ELEA"}));
  EXPECT_EQ(walk(0, 4), (V{"ELEA", "ELEB", "RECB"}));
  // Index 4 is compared with index 3 although the walk starts behind it, so the RECB at 4 and 5
  // are both passed over and only index 6 is left.
  EXPECT_EQ(walk(4, 6), (V{"ELEA"})) << "an item equal to the one before it is passed over";
  EXPECT_EQ(walk(0, 20), (V{"ELEA", "ELEB", "RECB", "ELEA"})) << "the list's end ends the walk";
  // A last index of -1 is what els_merge passes for an empty list (count 0 less 1); the loop is
  // then not entered and ST_END comes back.
  EXPECT_EQ(walk(0, -1), V{});
  rlist_close(list);
}

// ---- chains in a project dictionary -------------------------------------------

#include <filesystem>
#include <fstream>

#include "dict/audit.h"
#include "dict/store_testlib.h"
#include "ui/msg.h"
#include "ui/scrtest.h"

namespace {

// A 36-byte item of the type code and name (blank-padded, flag byte 0).
std::vector<unsigned char> item(const std::string &code, const std::string &name) {
  // The copies below are not bounded: the code may have at most 3 characters and the name at most
  // 32. A shorter name keeps its blank padding, as the 35-byte comparisons need.
  std::vector<unsigned char> it(ELSITEM_LEN, ' ');
  std::memcpy(it.data(), code.data(), code.size());
  std::memcpy(it.data() + ENT_CODE_LEN, name.data(), name.size());
  it[ELSKEY_LEN] = 0;
  return it;
}

// The name must not exceed 32 characters, as the unsigned subtraction would wrap round.
std::string pad32(const std::string &n) { return n + std::string(32 - n.size(), ' '); }

// The items of a list as text from byte `from` of their references,
// trimmed; with `merged` each item's byte 35 must be 0.
std::vector<std::string> texts(int l, int from, bool merged = false) {
  int32_t n = 0;
  rlist_count(l, &n);
  std::vector<std::string> out;
  unsigned char it[ELSITEM_LEN];
  for (int32_t i = 0; i < n; i++) {
    rlist_get(l, i, it);
    if (merged) {
      EXPECT_EQ(it[ELSKEY_LEN], 0);
    }
    std::string t(reinterpret_cast<char *>(it) + from, static_cast<size_t>(ELSKEY_LEN - from));
    // For an all-blank text find_last_not_of gives npos, and npos + 1 is 0, so the result is an
    // empty string.
    out.push_back(t.substr(0, t.find_last_not_of(' ') + 1));
  }
  return out;
}

// Runs the chain functions against a dictionary made anew for each test. RECBUF is shared by the
// helpers and the functions under test, and els_write_chain leaves the last record it stored in
// it, so named() has to come before each further write or read.
class Chains : public ::testing::Test, protected StoreRunDir {
 protected:
  int list = -1;
  void SetUp() override {
    begin();
    store_make_set(set());
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(rlist_create_alloc(ELSITEM_LEN, 4000, &list), 1);
  }
  void TearDown() override {
    rlist_close(list);
    end();
  }
  // The list holds n Elements E0001, E0002, ...
  void fill(int n) {
    // els_write_chain sizes the chain by the list's count, so items left from a longer fill or a
    // read_back must go first.
    rlist_clear(list);
    for (int i = 0; i < n; i++) {
      char name[16];
      std::snprintf(name, sizeof name, "E%04d", i + 1);
      ASSERT_EQ(rlist_put(list, i, item("ELE", name).data()), 1);
    }
  }
  // RECBUF as the list of that name (as a form leaves it before a save).
  static void named(const std::string &name) {
    // Zeros give a modification count of 0, which makes the store add the record, and a
    // continuation name that reads as blank. When the list is already stored, load_first replaces
    // all this with the stored record.
    std::memset(RECBUF, 0, RECBUF_LEN);
    std::memcpy(RECBUF, "ELS", 3);
    ent_pad_name(RECBUF + 3, name.c_str(), 32);
  }
  // The stored record of that name into a buffer (empty when none).
  static std::vector<unsigned char> stored(const std::string &name) {
    std::vector<unsigned char> buf(RECBUF_LEN);
    DICTCUR cur;
    dict_cursor_init(&dict_files[0], &cur, type_by_number(ELS_TYPE), KEY_ENTITY);
    const int st = dict_read_ge(&cur, buf.data(), RECBUF_LEN, pad32(name).c_str(), 32, 0);
    // The cursor lives on this function's stack, so the file must not keep pointing at it after
    // the return; ElsCursor does the same in its destructor.
    if (dict_files[0].current == &cur) dict_files[0].current = nullptr;
    // An empty vector stands for "not stored". The helpers filled, cont and slots_zero_from index
    // without a check and need a record that was found.
    if (st != 1) buf.clear();
    return buf;
  }
  // A list stored directly: its items and continuation name.
  static void add_list(const std::string &name, const std::vector<std::vector<unsigned char>> &items,
                       const std::string &next = "") {
    // Bypasses els_write_chain, so a test can store what that function would not produce, such as
    // two lists that continue each other. It overwrites RECBUF.
    named(name);
    ent_audit_stamp(RECBUF, AUD_ADD);
    ent_pad_name(RECBUF + ELSREC_CONT_OFF, next.c_str(), 32);
    for (size_t i = 0; i < items.size(); i++) std::memcpy(RECBUF + ELSREC_ITEMS_OFF + i * 36, items[i].data(), 36);
    DICTCUR cur;
    dict_cursor_init(&dict_files[0], &cur, type_by_number(ELS_TYPE), KEY_ENTITY);
    ASSERT_EQ(dict_add_entity(&cur, RECBUF, ELSREC_LEN, 0), 1);
    if (dict_files[0].current == &cur) dict_files[0].current = nullptr;
  }
  static int filled(const std::vector<unsigned char> &rec) {
    int n = 0;
    // A slot counts as filled when its first byte is not zero; unlike els_read_chain, this does
    // not ask whether the key is valid.
    for (int i = 0; i < ELSREC_SLOTS; i++) n += rec[ELSREC_ITEMS_OFF + i * 36] != 0 ? 1 : 0;
    return n;
  }
  static std::string cont(const std::vector<unsigned char> &rec) {
    return std::string(reinterpret_cast<const char *>(rec.data()) + ELSREC_CONT_OFF, 32);
  }
  static bool slots_zero_from(const std::vector<unsigned char> &rec, int slot) {
    for (int i = ELSREC_ITEMS_OFF + slot * 36; i < ELSREC_LEN; i++)
      if (rec[static_cast<size_t>(i)] != 0) return false;
    return true;
  }
  std::vector<std::string> read_back(const std::string &name) {
    named(name);
    // els_read_chain appends at the list's current count, so without the clear the old items would
    // stand in front.
    rlist_clear(list);
    EXPECT_EQ(els_read_chain(RECBUF, list), 1);
    return texts(list, 0);
  }
  // The raw bytes of the data file, compared before and after a refused save to show that nothing
  // was written.
  std::vector<unsigned char> dat() const {
    std::ifstream f(set() + ".dat", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
};

}  // namespace

// The name has 30 characters, so it is cut to 29 before ".1" is added. 135 items need (135 + 133)
// / 134 = 2 records, the second holding one item.
TEST_F(Chains, A135ItemListContinuesUnderTheAutomaticNameAndShorterWritesKeepTheOldRecordEmpty) {
  const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  const std::string next = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012.1";
  fill(135);
  named(name);
  ASSERT_EQ(els_write_chain(RECBUF, list, 0), 1);
  EXPECT_EQ(scrtest_line(24), "135  Entities in List");
  auto first = stored(name), second = stored(next);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(filled(first), 134);
  EXPECT_EQ(cont(first), pad32(next));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(first.data()) + ELSREC_ITEMS_OFF, 8), "ELEE0001");
  EXPECT_EQ(filled(second), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(second.data()) + ELSREC_ITEMS_OFF, 8), "ELEE0135");
  // fresh_record zeroed this field and nothing filled it. name_at reads NULs as blanks, so the
  // chain ends here just as with a blank name.
  EXPECT_EQ(cont(second), std::string(32, '\0')) << "not continued (the store keeps no trailing zeros)";
  // The first record was written twice, added and then rewritten with the continuation name, but
  // that rewrite sets no modify stamp, so the count stays 0.
  EXPECT_EQ(ent_get16(first.data() + ENT_MODCOUNT_OFF), 0) << "both added";
  EXPECT_EQ(ent_get16(second.data() + ENT_MODCOUNT_OFF), 0);
  EXPECT_EQ(read_back(name).size(), 135u);

  // Ten items: the continuation stays linked, emptied and stamped.
  fill(10);
  named(name);
  // One record is needed but the old chain has two, so the loop runs for both. The second is
  // reached through the first one's continuation name, stamped, cleared and stored with no slots,
  // at length 5068 - 134 x 36 = 244.
  ASSERT_EQ(els_write_chain(RECBUF, list, 0), 1);
  EXPECT_EQ(scrtest_line(24), "10   Entities in List");
  first = stored(name);
  second = stored(next);
  EXPECT_EQ(filled(first), 10);
  EXPECT_TRUE(slots_zero_from(first, 10));
  EXPECT_EQ(cont(first), pad32(next));
  EXPECT_EQ(filled(second), 0);
  EXPECT_TRUE(slots_zero_from(second, 0));
  EXPECT_EQ(ent_get16(first.data() + ENT_MODCOUNT_OFF), 1);
  EXPECT_EQ(ent_get16(second.data() + ENT_MODCOUNT_OFF), 1);
  const std::vector<std::string> back = read_back(name);
  ASSERT_EQ(back.size(), 10u);
  EXPECT_EQ(back[9], "ELEE0010");
  // The name is cut to 29 characters only from 30 on.
  unsigned char n[32];
  // A 29-character name is kept whole: 29 + 1 + 2 digits fill the 32 characters exactly, which is
  // why the numbers stop at 99.
  els_auto_name(reinterpret_cast<const unsigned char *>(pad32("ABCDEFGHIJKLMNOPQRSTUVWXYZ012").c_str()), 12, n);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(n), 32), pad32("ABCDEFGHIJKLMNOPQRSTUVWXYZ012.12"));
}

TEST_F(Chains, AChainThatLoopsBackIsReadOncePerRecord) {
  add_list("A", {item("ELE", "ONE"), item("ELE", "BAD*"), item("ELE", "TWO")}, "B");
  add_list("B", {item("REC", "THREE")}, "A");
  const auto b = stored("B");
  std::memcpy(RECBUF, b.data(), RECBUF_LEN);
  // From B the chain goes to A, whose continuation B has been met already, so the count stops at
  // 2.
  EXPECT_EQ(els_count_chain(RECBUF), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(RECBUF) + 3, 1), "B") << "the first record is in the buffer again";
  // BAD* is stored in A but is not a valid key, so els_read_chain skips its slot.
  EXPECT_EQ(read_back("A"), (std::vector<std::string>{"ELEONE", "ELETWO", "RECTHREE"})) << "valid items only";
  EXPECT_EQ(read_back("B"), (std::vector<std::string>{"RECTHREE", "ELEONE", "ELETWO"}));
  // A list not stored yet: a fresh record of that name with add stamps.
  named("NEW");
  // One letter followed by NULs is enough, since name_at turns the NULs into the blanks of the
  // stored key.
  std::memcpy(RECBUF + ELSREC_CONT_OFF, "A", 1);
  EXPECT_EQ(els_count_chain(RECBUF), 3) << "its continuation is counted before it is made fresh";
  EXPECT_EQ(std::string(reinterpret_cast<char *>(RECBUF) + ELSREC_CONT_OFF, 32), std::string(32, '\0'));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(RECBUF) + ENT_ADDBY_OFF, 6), "TESTER");
}

TEST_F(Chains, AskedForNamesLeaveWithEscOrAskAgainForANameThatExists) {
  add_list("TAKEN", {item("ELE", "X")});
  fill(135);
  named("ASKED");
  // The keys are queued before the call because the prompt reads them from inside els_write_chain.
  scrtest_keys("{Esc}");
  EXPECT_EQ(els_write_chain(RECBUF, list, 1), ST_ESC);
  EXPECT_EQ(scrtest_line(24), msg_text(msg_ref(0)));
  EXPECT_EQ(filled(stored("ASKED")), 134) << "the first record was stored before the question";

  // ASKED is stored by now, so this save rewrites its first record and takes the items from the
  // start of the list again.
  named("ASKED");
  // TAKEN exists, which brings message 9 and the question again. The screen is kept as M9 at that
  // moment, because the count shown at the end replaces row 24.
  scrtest_keys("TAKEN{Enter}{AltF1}M9NEWCONT{Enter}");
  ASSERT_EQ(els_write_chain(RECBUF, list, 1), 1);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(scrtest_snap_row("M9", 24).substr(0, std::strlen(msg_text(msg_ref(9)))), msg_text(msg_ref(9)));
  EXPECT_EQ(cont(stored("ASKED")), pad32("NEWCONT"));
  EXPECT_EQ(filled(stored("NEWCONT")), 1);
  EXPECT_EQ(filled(stored("TAKEN")), 1) << "the other list is left alone";
}

TEST_F(Chains, AnAutomaticNameAnotherListHoldsIsPassedOverAndTheNumbersEndAt99) {
  add_list("LIST.1", {item("ELE", "OTHER")});
  fill(135);
  named("LIST");
  ASSERT_EQ(els_write_chain(RECBUF, list, 0), 1);
  EXPECT_EQ(cont(stored("LIST")), pad32("LIST.2"));
  EXPECT_EQ(filled(stored("LIST.2")), 1);
  const auto other = stored("LIST.1");
  EXPECT_EQ(cont(other), pad32(""));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(other.data()) + ELSREC_ITEMS_OFF, 8), "ELEOTHER");

  // 100 continuations would be needed: refused before anything is written.
  fill(134 * 100 + 1);
  named("HUGE");
  const auto before = dat();
  // 13401 items need 101 records. plan_names looks for all 100 names before the first store and
  // gives up when the number passes 99.
  EXPECT_EQ(els_write_chain(RECBUF, list, 0), ST_FAIL);
  EXPECT_EQ(scrtest_line(24), "List too long - no continuation name is left; the list is not saved");
  EXPECT_TRUE(stored("HUGE").empty());
  EXPECT_EQ(dat(), before);
  // With LIST.1 taken, 99 continuations of LIST would need the number 100.
  fill(134 * 99 + 1);
  named("LIST");
  // 13267 items need 100 records. The chain already has LIST and LIST.2, so 98 names are missing,
  // but only the numbers 3 to 99 are free, which is 97.
  EXPECT_EQ(els_write_chain(RECBUF, list, 0), ST_FAIL);
}

// Slots 0, 3, 5 and 7 are used. PART* and the unknown type ZZZ are not valid keys and are zeroed,
// so LOWER moves from slot 5 to slot 1.
TEST_F(Chains, SavingMovesTheValidItemsToTheFrontWithTheirCodesInUpperCase) {
  named("SAVED");
  std::memcpy(RECBUF + ELSREC_ITEMS_OFF, item("ELE", "FIRST").data(), 36);
  std::memcpy(RECBUF + ELSREC_ITEMS_OFF + 3 * 36, item("ELE", "PART*").data(), 36);
  std::memcpy(RECBUF + ELSREC_ITEMS_OFF + 5 * 36, item("ele", "LOWER").data(), 36);
  std::memcpy(RECBUF + ELSREC_ITEMS_OFF + 7 * 36, item("ZZZ", "NO-TYPE").data(), 36);
  EXPECT_EQ(els_compact(RECBUF), 1);
  std::vector<unsigned char> want(ELSREC_LEN - ELSREC_ITEMS_OFF, 0);
  std::memcpy(want.data(), item("ELE", "FIRST").data(), 36);
  std::memcpy(want.data() + 36, item("ELE", "LOWER").data(), 36);
  // The whole slot area is compared, so leftovers behind the moved items would show. Only 35 bytes
  // of a slot are moved; the items' flag bytes are 0 here, so byte 35 agrees as well.
  EXPECT_EQ(std::vector<unsigned char>(RECBUF + ELSREC_ITEMS_OFF, RECBUF + ELSREC_LEN), want);
}

TEST(EntityList, ContainsMatchesItemsExactlyOrAsTrimmedPatterns) {
  int list = -1;
  ASSERT_EQ(rlist_create_alloc(ELSITEM_LEN, 400, &list), 1);
  const std::vector<std::string> items = {"ELEEXACT", "ELEABC*", "REC*-REC", "ELE*MID*"};
  for (size_t i = 0; i < items.size(); i++) {
    auto it = item(items[i].substr(0, 3), items[i].substr(3));
    ASSERT_EQ(rlist_put(list, static_cast<int32_t>(i), it.data()), 1);
  }
  // A '*' also matches nothing, so ELEABC fits ELEABC* and REC-REC fits REC*-REC. The type code is
  // part of the pattern, which keeps RECABCDEF out, and text after the last '*' must end the key,
  // which keeps RECX-RECY out.
  const struct {
    const char *key;
    int in;
  } cases[] = {
      {"ELEEXACT", 1}, {"ELEEXAC", 0}, {"ELEABCDEF", 1}, {"ELEABC", 1},   {"RECABCDEF", 0},
      {"RECX-REC", 1}, {"REC-REC", 1}, {"RECX-RECY", 0}, {"ELEAMIDB", 1}, {"ELEAMI", 0},
  };
  for (const auto &c : cases) {
    const auto key = item(std::string(c.key).substr(0, 3), std::string(c.key).substr(3));
    EXPECT_EQ(els_contains(list, key.data()), c.in) << c.key;
  }
  rlist_close(list);
}

TEST(EntityList, MergesTakeEachItemOnceInTextOrder) {
  auto make = [](const std::vector<std::string> &names) {
    int l = -1;
    EXPECT_EQ(rlist_create_alloc(ELSITEM_LEN, 400, &l), 1);
    for (size_t i = 0; i < names.size(); i++) {
      auto it = item("ELE", names[i]);
      // The merged lists must show 0 here, which proves that els_next_distinct cleared the byte
      // and did not pass on the 7.
      it[ELSKEY_LEN] = 7;
      EXPECT_EQ(rlist_put(l, static_cast<int32_t>(i), it.data()), 1);
    }
    // els_merge steps through both lists by text order and needs them sorted; the sort keeps
    // duplicates, which the merge then has to drop.
    EXPECT_EQ(els_sort(l), 1);
    return l;
  };
  auto names = [](int l, bool merged = true) { return texts(l, ENT_CODE_LEN, merged); };
  using V = std::vector<std::string>;
  const struct {
    int op;
    V want;
  } cases[] = {
      {RL_UNION, {"A", "B", "C", "D", "E"}},
      {RL_INTERSECT, {"B", "D"}},
      {RL_SYMDIFF, {"A", "C", "E"}},
      {RL_DIFF, {"A", "C"}},
  };
  for (const auto &c : cases) {
    // Sorted, a is A B B C D and b is B D D E. Both are built anew for each operation because the
    // second merge below lengthens a.
    const int a = make({"D", "A", "B", "C", "B"}), b = make({"E", "B", "D", "D"});
    int r = -1;
    ASSERT_EQ(rlist_create_alloc(ELSITEM_LEN, 400, &r), 1);
    EXPECT_EQ(els_merge(a, b, c.op, r), 1);
    EXPECT_EQ(names(r), c.want) << c.op;
    // Into one of its own inputs: appended behind what it held.
    EXPECT_EQ(els_merge(a, b, c.op, a), 1);
    // Only the 5 items counted at the start are read as input, so the appended ones are not merged
    // again: 10 items after a union, 7 after a difference.
    EXPECT_EQ(names(a, false).size(), 5 + c.want.size()) << c.op;
    for (int l : {a, b, r}) rlist_close(l);
  }
}
