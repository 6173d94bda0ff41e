// Record layouts built from fixture forms: run counts, regions as groups,
// the audit fields rotated to the front, the checks, the nine-page walk, and
// the offsets of fields and group members.
#include "anafac/access/alayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anafac/access/ana_testing.h"

namespace {

using namespace anatest;

class Layout : public ::testing::Test {
 protected:
  LAYENTRY *lay = nullptr;
  fs::path dir;
  void SetUp() override {
    dir = test_dir("lay");
    ::setenv("FORM", fixture_forms(dir).c_str(), 1);
  }
  void TearDown() override {
    lay_free(lay);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The layout as lines "name kind type length occurs gsize".
  static std::string dump(const LAYENTRY *l) {
    std::string s;
    for (int i = 0; i < lay_count(l); ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "%s %d %c %d %d %d\n", l[i].name, l[i].kind,
                    l[i].type ? l[i].type : '-', l[i].length, l[i].occurs, l[i].gsize);
      s += line;
    }
    return s;
  }
  int offset(const char *group, const char *field, int gocc = 1, int focc = 1) {
    const LAYENTRY *e = nullptr;
    int off = 0;
    const int st = lay_locate_field(group, field, gocc, focc, lay, &e, &off);
    return st == 1 ? off : st;
  }
};

const char k_audit[] =
    "Modified By 10 C 16 1 0\nDate Modified 10 B 4 1 0\nTimes Modified 10 B 2 1 0\n"
    "Added By 10 C 16 1 0\nDate Added 10 B 4 1 0\nLast Project 10 C 16 1 0\n"
    "Locked By 10 C 16 1 0\nLock Date 10 B 4 1 0\nLock Flag 10 C 1 1 0\n"
    "Audit Reserved 10 C 1 1 0\n";

TEST_F(Layout, RunCountsAndAuditFieldsFirst) {
  ASSERT_EQ(lay_build_form("LAYT.RUN", &lay), 1);
  EXPECT_EQ(dump(lay), std::string("LAYT.RUN 9 - 0 0 0\n") + k_audit +
                           "A 10 C 4 1 0\nX 10 C 5 3 0\nB 10 C 6 1 0\n 13 - 0 0 0\n");
  // Offsets from record byte 40: the audit fields, then the form's data.
  EXPECT_EQ(offset(nullptr, "Modified By"), 0);
  EXPECT_EQ(offset("", "Lock Flag"), 78);
  EXPECT_EQ(offset(nullptr, "A"), 80);
  EXPECT_EQ(offset(nullptr, "X"), 84);
  EXPECT_EQ(offset(nullptr, "X", 1, 3), 94);
  EXPECT_EQ(offset(nullptr, "X", 1, 4), LAY_NOFIELD);
  EXPECT_EQ(offset(nullptr, "B"), 99);  // three occurrences of X further
  EXPECT_EQ(offset(nullptr, "Nowhere"), LAY_NOFIELD);
  EXPECT_EQ(offset("members", "X"), LAY_NOGROUP);
  EXPECT_EQ(offset(nullptr, ""), LAY_NONAME);
  EXPECT_EQ(offset(nullptr, "A", 1, 0), LAY_BADARG);
  EXPECT_EQ(offset(nullptr, "A", 1, 1025), LAY_BADARG);
}

TEST_F(Layout, RegionsAreGroups) {
  ASSERT_EQ(lay_build_form("LAYT.REGION", &lay), 1);
  EXPECT_EQ(dump(lay), std::string("LAYT.REGION 9 - 0 0 0\n") + k_audit +
                           "Title 10 C 8 1 0\nlines 11 - 2 5 20\nName 12 C 16 1 0\n"
                           "Qty 12 B 4 1 0\nAfter 10 C 3 1 0\n 13 - 0 0 0\n");
  EXPECT_EQ(offset("lines", "Name"), 88);
  EXPECT_EQ(offset("lines", "Qty"), 104);
  EXPECT_EQ(offset("lines", "Qty", 2), 124);   // one group size further
  EXPECT_EQ(offset("lines", "Name", 5), 168);
  EXPECT_EQ(offset("lines", "Name", 6), LAY_NOGROUP);
  EXPECT_EQ(offset(nullptr, "After"), 188);
  EXPECT_EQ(offset("lines", "After"), LAY_NOFIELD);  // not a member of the group
  const LAYENTRY *e = nullptr;
  int off = 0;
  ASSERT_EQ(lay_find("Qty", 2, lay, &e, &off, LAY_ANY), 1);
  EXPECT_EQ(off, 124);
  ASSERT_EQ(lay_find("lines", 1, lay, &e, &off, LAY_GROUP), 1);
  EXPECT_EQ(off, 88);
  EXPECT_EQ(lay_find("lines", 1, lay, &e, &off, 15), LAY_BADARG);

  // A group takes its region's whole count, past what a byte holds.
  lay_free(lay);
  lay = nullptr;
  ASSERT_EQ(lay_build_form("LAYT.MANY", &lay), 1);
  EXPECT_EQ(lay[11].occurs, 300);
  EXPECT_EQ(offset(nullptr, "Tail"), 80 + 1200);
}

TEST_F(Layout, RepeatedNamesAndBrokenForms) {
  struct Case {
    const char *form;
    int st;
  } cases[] = {
      {"LAYT.SAME", 1},           // equal kind, length and type: allowed
      {"LAYT.LONGER", LAY_LENGTH},
      {"LAYT.OTHER", LAY_TYPE},
      {"LAYT.TWICE", LAY_TWICE},
      {"LAYT.FEW", LAY_FEW},      // no room for the ten audit fields
      {"LAYT.LOOP", LAY_LOOP},    // the chain comes back to its first page
      {"LAYT.GAP", LAY_NOPAGE},   // the continuation page is missing
      {"LAYT.NONE", 101},         // no such form: the read's status
  };
  for (const Case &c : cases) {
    LAYENTRY *l = nullptr;
    EXPECT_EQ(lay_build_form(c.form, &l), c.st) << c.form;
    if (c.st != 1) {
      EXPECT_EQ(l, nullptr) << c.form;
    }
    lay_free(l);
  }
}

TEST_F(Layout, TheWalkReadsNinePages) {
  ASSERT_EQ(lay_build_form("LAYT.TEN", &lay), 1);
  std::string names;
  for (int i = 11; lay[i].kind != LAY_END; ++i) names += std::string(lay[i].name) + " ";
  EXPECT_EQ(names, "P1 P2 P3 P4 P5 P6 P7 P8 ");
  EXPECT_EQ(offset(nullptr, "P10"), LAY_NOFIELD);
}

TEST_F(Layout, TheCheck) {
  // Hand-made layouts for what no walk produces.
  auto entry = [](const char *n, int16_t kind, char type, int16_t len, int16_t occ) {
    LAYENTRY e{};
    std::snprintf(e.name, sizeof e.name, "%s", n);
    e.kind = kind;
    e.type = type;
    e.length = len;
    e.occurs = occ;
    return e;
  };
  std::vector<LAYENTRY> l = {entry("F", LAY_START, 0, 0, 0), entry("g", LAY_GROUP, 0, 2, 3),
                             entry("m", LAY_MEMBER, 'C', 4, 1), entry("n", LAY_MEMBER, 'C', 6, 1),
                             entry("", LAY_END, 0, 0, 0)};
  EXPECT_EQ(lay_validate(l.data(), nullptr), 1);
  EXPECT_EQ(l[1].gsize, 10);
  l[1].length = 3;  // three members said, two there
  EXPECT_EQ(lay_validate(l.data(), nullptr), LAY_NOSTART);
  l[1].length = 2;
  std::snprintf(l[3].name, sizeof l[3].name, "   ");
  const LAYENTRY *stop = nullptr;
  EXPECT_EQ(lay_validate(l.data(), &stop), LAY_NONAME);
  EXPECT_EQ(stop, &l[3]);
  l[0].kind = LAY_FIELD;
  EXPECT_EQ(lay_validate(l.data(), nullptr), LAY_NOSTART);
  // A group inside an open group.
  std::vector<LAYENTRY> nested = {entry("F", LAY_START, 0, 0, 0), entry("g", LAY_GROUP, 0, 2, 1),
                                  entry("h", LAY_GROUP, 0, 1, 1), entry("m", LAY_MEMBER, 'C', 4, 1),
                                  entry("", LAY_END, 0, 0, 0)};
  const LAYENTRY *e = nullptr;
  int off = 0;
  EXPECT_EQ(lay_find("m", 1, nested.data(), &e, &off, LAY_MEMBER), LAY_NESTED);
}

}  // namespace
