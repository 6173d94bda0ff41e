// Key Validation: the meanings of "key" of each report, the multiple-key
// test, and what the reports select on the fixture testdata/kva.dict, seen
// through the entity keys they hand to an entity list (the report files
// themselves are golden files of the program's batch requests).
#include "anafac/analyses/kva.h"

#include <gtest/gtest.h>

#include <string>

#include "anafac/analyses/ana_testing.h"
#include "anafac/analyses/scan.h"
#include "anafac/output/dev.h"
#include "anafac/output/out_testing.h"
#include "anafac/output/rpage.h"
#include "ui/shared.h"

namespace {

using namespace anatest;

// A row of marks, one element each, in column order.
std::vector<ROWCELL> row_of(const char *marks) {
  std::vector<ROWCELL> row;
  for (int i = 0; marks[i]; ++i) row.push_back({i, static_cast<uint8_t>(marks[i])});
  return row;
}

std::string flags(const KVAMULTI &m) {
  std::string s;
  if (m.whole) s += " K";
  if (m.concatenated) s += " 1-9";
  if (m.both) s += " BOTH";
  return s.empty() ? " none" : s;
}

TEST(KvaKeys, MultipleKeyTest) {
  const struct {
    const char *marks, *want;
  } cases[] = {
      {"KK", " K"},          {"11", " 1-9"},          {"K2", " BOTH"},
      {"12", " none"},       {"K11", " 1-9 BOTH"},    {"KEKE", " K"},
      {"kK", " K"},          {"K", " none"},          {"1E1R", " 1-9"},
      {"KK1", " K BOTH"},    {" E R", " none"},       {"", " none"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(flags(kva_multiple_key_test(row_of(c.marks))), c.want) << '"' << c.marks << '"';
}

// Which marks each report takes for a key: none (0), whole, a digit, a
// plain element, a sub-record, a blank flag, a mark of no meaning.
TEST(KvaKeys, EachReportsMeaningOfKey) {
  const struct {
    int mark;
    bool key, key_elements, foreign, data_store;
  } cases[] = {
      {0, false, false, false, false},   {'K', true, true, true, true},
      {'1', true, true, true, true},     {'9', true, true, true, true},
      {'E', false, false, false, false}, {'R', false, false, true, false},
      {' ', false, true, true, true},    {'X', false, true, true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mark);
    EXPECT_EQ(kva_key_mark(c.mark), c.key);
    EXPECT_EQ(kva_key_elements_key(c.mark), c.key_elements);
    EXPECT_EQ(kva_foreign_keys_key(c.mark), c.foreign);
    EXPECT_EQ(kva_data_store_key(c.mark), c.data_store);
  }
  // Inherited: a report-3 key at all levels that the record's own mark
  // does not already give.
  EXPECT_TRUE(kva_inherited_key(0, 'K'));
  EXPECT_TRUE(kva_inherited_key('K', '1'));
  EXPECT_TRUE(kva_inherited_key('E', ' '));
  EXPECT_FALSE(kva_inherited_key('K', 'K'));
  EXPECT_FALSE(kva_inherited_key(0, 'E'));
  EXPECT_FALSE(kva_inherited_key(0, 'R'));
}

// What the last report handed to the entity-list store: its name, then its
// keys (type code and name), as the lines gave them.
std::string g_stored;
int store(const char *name, const char *, VLIST *keys) {
  g_stored = std::string(name) + ":";
  for (int i = 0; i < vlist_count(keys); ++i) g_stored += std::string(" ") + vlist_item(keys, i);
  return 1;
}

class Kva : public ScanDictTest {
 protected:
  const char *fixture() const override { return "kva"; }
  void SetUp() override {
    ScanDictTest::SetUp();
    ana_setup("KVA");
    ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
    ASSERT_EQ(ana_read_element_flags(), 1);
    ASSERT_GT(ana_explode_contents(1), 0);
    rpage_set_els_store(store);
  }
  std::string keys(int k) {
    g_stored.clear();
    ana_kva_report(k, RPAGE_ELS);
    return g_stored;
  }
  std::string file(void (*report)(int)) {
    dev_open_output("report.txt");
    report(RPAGE_FILE);
    dev_close_output();
    return outtest::shown(slurp(dir / "report.txt"));
  }
};

// The keys of every line in its order; group separators and blank rows
// give none.
TEST_F(Kva, ReportsToAnEntityList) {
  // Report 3: (element, record).
  EXPECT_EQ(keys(3),
            "Key Elements (One Level): ELEBRANCH-ID RECBRANCH ELECONTACT-ID RECCONTACT "
            "ELECUST-NO RECCUSTOMER ELEINVOICE-NO RECINVOICE ELESHIP-NO RECSHIPMENT "
            "ELEORDER-NO RECORDER ELEORDER-NO RECORDER-LINE ELEORDER-NO RECSHIPMENT "
            "ELENOTE RECMEMO ELELINE-NO RECORDER-LINE ELEPART-NO RECPART ELEPART-NO "
            "RECPRICE-BREAK ELEPART-NO RECSTOCK ELEQTY RECPRICE-BREAK ELEPICK-NO RECPICK-LIST "
            "ELEWAREHOUSE RECSTOCK");
  // Report 4: (record, first holder), then (key element, holder), (-,
  // holder) once the keys are used up, (key element, -) for the keys left.
  EXPECT_EQ(keys(4),
            "Foreign Keys (All Levels): RECCUSTOMER RECINVOICE ELECUST-NO RECORDER "
            "RECMEMO RECLOG-ENTRY ELENOTE "
            "RECPART RECORDER ELEPART-NO RECPICK-LIST RECPRICE-BREAK RECSTOCK "
            "RECPRICE-BREAK RECORDER ELEPART-NO RECPICK-LIST ELEQTY RECSTOCK "
            "RECSHIPMENT RECINVOICE ELESHIP-NO ELEORDER-NO "
            "RECSTOCK RECPICK-LIST ELEPART-NO ELEWAREHOUSE");
  // Report 8: (store, index element); a store without index elements
  // (store, its record), or the store alone when it has none.
  EXPECT_EQ(keys(8),
            "Index Element Exceptions: DASHEAP RECLOG-ENTRY DASLINES ELELINE-NO DASLINES "
            "ELEPART-NO DASLOOSE-FILE ELENOTE DASLOOSE-FILE ELECITY DASMEMOS ELENOTE "
            "DASPARTS ELEPART-NAME DASPICKING ELECUST-NO DASPICKING ELELINE-NO DASPICKING "
            "ELEPART-NO DASPICKING ELENOTE DASPICKING ELECITY DASPICKING ELEORDER-NO "
            "DASPICKING ELEQTY DASPICKING ELEWAREHOUSE DASSPARE-SHELF RECPLACEHOLDER "
            "DASUNKNOWN ELECUST-NO");
  EXPECT_EQ(keys(1),
            "Unkeyed Records (One Level): RECADDRESS-BOOK RECLOG-ENTRY RECMEMO");
  EXPECT_EQ(keys(2),
            "Multiple Key Records (One Level): RECPRICE-BREAK RECSHIPMENT RECSTOCK");
  EXPECT_EQ(keys(5),
            "Inherited Keys: RECADDRESS-BOOK ELEBRANCH-ID RECADDRESS-BOOK ELECONTACT-ID "
            "RECORDER ELEORDER-NO RECORDER ELELINE-NO");
  EXPECT_EQ(keys(6), "Unkeyed Records (All Level): RECLOG-ENTRY RECMEMO");
  EXPECT_EQ(keys(7),
            "Data Store Exceptions: DASHEAP DASLINES DASLOOSE-FILE DASMEMOS DASORDERS "
            "DASPARTS DASPICKING DASSPARE-SHELF DASUNKNOWN");
  EXPECT_EQ(keys(9), "");
}

// A store without a record has no record key in report 8.
TEST_F(Kva, StoreWithoutRecordAndWithoutIndex) {
  vlist_append(anaset.das_stores, "DASBARE");
  vlist_append(anaset.stores_without_records, "DASBARE");
  const std::string k = keys(8);
  EXPECT_EQ(k.substr(k.size() - 8), " DASBARE") << k;
}

// The element flag table grows with the element list: report 3 prints the
// flag of an element past the table's first 5000 entries as it was set,
// and 'B' for one whose flag was never set.
TEST_F(Kva, FlagsOfElementsPastTheFirstFiveThousand) {
  while (vlist_count(anaset.elements) < 5002) {
    char name[40];
    std::snprintf(name, sizeof name, "ELEFILLER-%05d", vlist_count(anaset.elements));
    vlist_append(anaset.elements, name);
  }
  vlist_append(anaset.elements, "ELEFAR-DERIVED");
  vlist_append(anaset.elements, "ELEFAR-UNSET");
  const int stock = vlist_find(anaset.content_records, "RECSTOCK");
  mat_set_cell(anaset.rec_contains_ele, stock, 5002, 'K');
  mat_set_cell(anaset.rec_contains_ele, stock, 5003, '3');
  ana_element_flag_set(5002, 'D');
  const std::string text = file(kva_key_elements);
  EXPECT_NE(text.find("|FAR-DERIVED                     |  D   |STOCK                          |  K |"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("|FAR-UNSET                       |  B   |STOCK                          |  3 |"),
            std::string::npos)
      << text;
}

// Only reports 2 and 7 of the eight print a separator after every fifth
// line of a page; report 3 writes its own between elements only.
TEST_F(Kva, PeriodicSeparators) {
  for (int i = 0; i < 7; ++i) {
    const int r = vlist_append(anaset.content_records, ("RECTWO-KEYS-" + std::to_string(i)).c_str());
    mat_set_cell(anaset.rec_contains_ele, r, 4, 'K');
    mat_set_cell(anaset.rec_contains_ele, r, 5, 'K');
  }
  std::snprintf(shared_blk.project, sizeof shared_blk.project, "%s", "KEY VALIDATION TEST");
  expect_golden("anafac/analyses", "kva-multiple.txt", file(kva_multiple_keys));
  const std::string text = file(kva_key_elements);
  EXPECT_EQ(text.find("|                                |      |                               |    |"
                      "<0D><0A>\n|                                |  B   |TWO-KEYS-"),
            std::string::npos);
  EXPECT_NE(text.find("|                                |  B   |TWO-KEYS-6                     |  K |"),
            std::string::npos);
}

}  // namespace
