/*
 * Stores lists in a test dictionary and reads them back with a small reader of its own, so that a
 * wrong offset, link or length in the store shows up. The fixture supplies the write right and the
 * field positions through els_set_access. The reader uses the same offsets as els_field in plain
 * numbers, so the two have to be changed together.
 */
#include "anafac/output/els.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anafac/access/adict.h"
#include "anafac/access/ana_testing.h"
#include "dict/entity.h"
#include "vstore/vlist.h"
#include "vstore/vstore.h"

using namespace anatest;

namespace {

// The Entity List form's fields in the record (the suite's ELS form).
bool els_field(int16_t id, int16_t *offset, int16_t *length) {
  switch (id) {
    case ELS_FIELD_ALTNAME: *offset = 120, *length = 32; return true;
    case ELS_FIELD_DEFINITION: *offset = 152, *length = 60; return true;
    case ELS_FIELD_NEXT: *offset = 212, *length = 32; return true;
    // The length 3 has no effect on the slots, since the store ignores the length of this field.
    case ELS_FIELD_ITEMS: *offset = 244, *length = 3; return true;
    default: return false;
  }
}
// A global because ELSACCESS holds plain function pointers: the lambda that reads it can capture
// nothing.
int g_allowed = 1;

// Each test starts with the dictionary and the virtual volume open, an empty key list and the
// write right granted.
struct Els : AnaDictTest {
  VLIST *keys = nullptr;
  void SetUp() override {
    AnaDictTest::SetUp();
    install_dict(pcqdd(), "anafac/output", "els");
    ASSERT_EQ(adict_open(&ana_dict, "PCQDD", 1), 1);
    ASSERT_EQ(vm_store_open("virtual.vol", 0), 1);
    keys = vlist_create("Entity List ");
    g_allowed = 1;
    els_set_access({[] { return g_allowed; }, els_field});
  }
  void TearDown() override {
    vm_store_close(0);
    AnaDictTest::TearDown();
  }
  void add_keys(int n) {
    char k[40];
    for (int i = 0; i < n; i++) {
      // Three characters of type and a name padded to 32 make the full 35-character key. The
      // reader trims the blanks, so item 0 comes back as "RECITEM-0".
      std::snprintf(k, sizeof k, "REC%-32s", ("ITEM-" + std::to_string(i)).c_str());
      vlist_append(keys, k);
    }
  }
  // One ELS record read back: its name, its next name and its items (the
  // minimal reader of a chain: the record by name, then its slots).
  struct Rec {
    bool found = false;
    int length = 0;
    std::string next, definition, altname;
    std::vector<std::string> items;
  };
  Rec read(const std::string &name) {
    DICTCUR cur{};
    int reclen = 0;
    Rec r;
    EXPECT_EQ(typinit(&ana_dict, "ELS", &cur, &reclen), 1);
    std::string key = name;
    key.resize(ENT_NAME_LEN, ' ');
    // A buffer apart from RECBUF, so reading back does not disturb the store's record. It keeps
    // bytes of earlier reads, which is why the item loop stops at the length n.
    static unsigned char buf[RECBUF_LEN];
    int n = adict_read_key(&cur, buf, sizeof buf, key.c_str(), ENT_NAME_LEN, ADICT_EQ);
    if (n <= 0) return r;
    r.found = true;
    r.length = n;
    auto text = [&](int at, int len) {
      std::string s(reinterpret_cast<char *>(buf) + at, size_t(len));
      while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
      return s;
    };
    r.altname = text(120, 32);
    r.definition = text(152, 60);
    r.next = text(212, 32);
    // A record with one item is 244 + 36 = 280 bytes long: slot 0 starts at 244 and is read, slot
    // 1 would start at 280 and ends the loop.
    for (int k = 0; k < ELS_ITEMS_PER_RECORD && 244 + 36 * k < n; k++) {
      std::string item = text(244 + 36 * k, 35);
      if (!item.empty()) r.items.push_back(item);
    }
    return r;
  }
  // The items of the whole chain, following "Next in Chain".
  std::vector<std::string> chain(const std::string &name, int *records = nullptr) {
    std::vector<std::string> all;
    std::string at = name;
    int n = 0;
    // The limit of 100 records ends the walk if a faulty chain points back to itself.
    while (!at.empty() && n < 100) {
      Rec r = read(at);
      if (!r.found) break;
      all.insert(all.end(), r.items.begin(), r.items.end());
      at = r.next;
      n++;
    }
    if (records) *records = n;
    return all;
  }
};

TEST_F(Els, ListsOfEverySizeAreStoredAndReadBack) {
  // The sizes sit at the record limits: an empty list, a record exactly full, one item too many,
  // and two full records plus one item (2 * 134 + 1 = 269).
  struct Case {
    int keys, records;
  } cases[] = {{0, 1}, {134, 1}, {135, 2}, {269, 3}};
  for (const Case &c : cases) {
    vlist_clear(keys);
    add_keys(c.keys);
    EXPECT_GE(els_store("NEW LIST", "Produced by the test", keys), 1) << c.keys;
    int records = 0;
    std::vector<std::string> got = chain("NEW LIST", &records);
    EXPECT_EQ(records, c.records) << c.keys;
    ASSERT_EQ(int(got.size()), c.keys);
    for (int i = 0; i < c.keys; i++) EXPECT_EQ(got[size_t(i)], "REC" "ITEM-" + std::to_string(i));
    Rec first = read("NEW LIST");
    EXPECT_EQ(first.altname, "Produced by Extended Analysis");
    EXPECT_EQ(first.definition, "Produced by the test");
    EXPECT_EQ(first.next, c.records > 1 ? "NEW LIST 01" : "");
    if (c.records > 2) {
      EXPECT_EQ(read("NEW LIST 01").next, "NEW LIST 02");
    }
    // A rerun with fewer keys leaves no record of the longer list behind.
    EXPECT_FALSE(read("NEW LIST " + std::string(c.records == 3 ? "03" : "99")).found);
  }
  // The last case left three records. Storing a single key now has to remove both continuation
  // records as well as replace the first.
  vlist_clear(keys);
  add_keys(1);
  els_store("NEW LIST", "Again", keys);
  EXPECT_FALSE(read("NEW LIST 01").found);
  EXPECT_FALSE(read("NEW LIST 02").found);
  EXPECT_EQ(chain("NEW LIST").size(), 1u);
}

TEST_F(Els, RerunReplacesTheListAndSparesItsNeighbours) {
  add_keys(2);
  els_store("RESULT", "This run", keys);
  EXPECT_EQ(chain("RESULT"), (std::vector<std::string>{"RECITEM-0", "RECITEM-1"}));
  EXPECT_FALSE(read("RESULT 01").found);
  // Both neighbours begin with "RESULT", so the deleting scan meets them. They survive because
  // their lengths, 12 and 7, differ from the 9 of a continuation name. This test does not write
  // them; they come from the set-up.
  EXPECT_EQ(read("RESULT (old)").items, std::vector<std::string>{"RECKEEP-ME"});
  EXPECT_EQ(read("RESULTS").items, std::vector<std::string>{"RECOTHER"});
}

TEST_F(Els, LongNamesAndFullKeys) {
  // A key whose name fills its 32 characters is stored whole.
  std::string full = "REC" + std::string(32, 'N');
  // The full key and the 134 below make 135, just enough to force a continuation record whose name
  // can be checked.
  vlist_append(keys, full.c_str());
  add_keys(134);
  // 30 characters: continuation names from the first 29.
  std::string name30 = "LIST-WITH-A-NAME-OF-30-CHARSXY";
  ASSERT_EQ(name30.size(), 30u);
  els_store(name30.c_str(), "", keys);
  EXPECT_EQ(read(name30).items.front(), full);
  EXPECT_EQ(read(name30).next, name30.substr(0, 29) + " 01");
  EXPECT_TRUE(read(name30.substr(0, 29) + " 01").found);
  // Over 32: cut to 32.
  std::string name40 = std::string(40, 'L');
  vlist_clear(keys);
  add_keys(1);
  els_store(name40.c_str(), "", keys);
  EXPECT_TRUE(read(std::string(32, 'L')).found);
}

TEST_F(Els, NoWriteRightNoUnresolvedFieldChangesNothing) {
  add_keys(3);
  std::string before = data_bytes();
  g_allowed = 0;
  EXPECT_EQ(els_store("RESULT", "x", keys), 0);
  EXPECT_EQ(scrtest_line(24), "You are not authorized for this command in this project");
  g_allowed = 1;
  // Only the definition is refused, after the next and items fields have been resolved. The
  // unchanged data shows that the store looks up its fields before it deletes the old list.
  els_set_access({[] { return 1; }, [](int16_t id, int16_t *o, int16_t *l) {
                    return id != ELS_FIELD_DEFINITION && els_field(id, o, l);
                  }});
  EXPECT_EQ(els_store("RESULT", "x", keys), 0);
  EXPECT_EQ(data_bytes(), before);
}

}  // namespace
