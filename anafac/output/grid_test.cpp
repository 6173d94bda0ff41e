#include "anafac/output/grid.h"

#include <gtest/gtest.h>

#include <string>

#include "anafac/output/out_testing.h"
#include "vstore/matrix.h"

using namespace outtest;

namespace {

// The mark table of the analyses: a blank, then each character its own code.
std::string mark_table() {
  std::string t(104, ' ');
  for (int v = 1; v < 104; v++) t[size_t(v)] = char(v);
  return t;
}

struct Grid : OutTest {
  VLIST *rows = nullptr, *cols = nullptr;
  MATRIX *m = nullptr;
  // A matrix of r rows and c columns of records; cell (i, j) marked 'X'
  // when (i + j) % 3 == 0, and the last cell 'Z' (past a table of 90).
  MATRIX *matrix(const char *name, int r, int c) {
    rows = vlist_create("Records");
    cols = vlist_create("Content Records");
    char t[64];
    for (int i = 0; i < r; i++) {
      std::snprintf(t, sizeof t, "RECROW-%02d", i);
      vlist_append(rows, t);
    }
    for (int j = 0; j < c; j++) {
      std::snprintf(t, sizeof t, j == 1 ? "ELE" : "RECCOLUMN %02d OF THE GRID", j);
      vlist_append(cols, t);
    }
    m = mat_create(name, rows, cols, 8);
    for (int i = 0; i < r; i++)
      for (int j = 0; j < c; j++)
        if ((i + j) % 3 == 0) mat_set_cell(m, i, j, 'X');
    return m;
  }
  std::string print_to(const char *name, const std::string &table, int width = 1) {
    std::snprintf(ana_output_name, sizeof ana_output_name, "%s", name);
    mprint_matrix(m, rows, nullptr, cols, nullptr, table.empty() ? nullptr : table.data(),
                  int(table.size()), width);
    return slurp(name);
  }
};

TEST_F(Grid, PlainGridsMatchTheirGoldenFiles) {
  rpage_set_destination(RPAGE_FILE);
  matrix("RECORD CONTAINS RECORD", 3, 12);
  std::string strips = print_to("grid-3x12.prn", mark_table());
  expect_golden("grid-3x12.prn", strips);
  // Two strips: 11 columns on 'A', the twelfth on 'B', each with the row
  // headings; the second strip follows the first's form feed.
  EXPECT_NE(strips.find("A-1"), std::string::npos);
  EXPECT_NE(strips.find("B-1"), std::string::npos);
  EXPECT_EQ(strips.find("Continued"), std::string::npos);
  matrix("A LONG MATRIX", 40, 3);
  std::string broken = print_to("grid-40x3.prn", mark_table());
  expect_golden("grid-40x3.prn", broken);
  EXPECT_NE(broken.find("A- 2\r\n"), std::string::npos);
}

TEST_F(Grid, ManyColumnsMakeContinuedStrips) {
  rpage_set_destination(RPAGE_FILE);
  matrix("WIDE", 2, 30);
  std::string s = print_to("wide.prn", mark_table());
  EXPECT_NE(s.find("C-1"), std::string::npos);
  EXPECT_NE(s.find("  ... Continued"), std::string::npos);
  EXPECT_EQ(s.find("D-1"), std::string::npos);
  // At 132 columns (wide paper) 24 columns a strip: two strips.
  shared_blk.prt[0].landscape = 1;
  dev_reset();
  s = print_to("wide132.prn", mark_table());
  EXPECT_NE(s.find("B-1"), std::string::npos);
  EXPECT_EQ(s.find("C-1"), std::string::npos);
}

TEST_F(Grid, ScreenListGetsBoxCharacters) {
  rpage_set_destination(RPAGE_SCREEN);
  matrix("ON THE SCREEN", 3, 4);
  print_to(".", mark_table());
  std::string shown_items = items(output_list);
  expect_golden("grid-screen.txt", shown_items);
  EXPECT_NE(shown_items.find('\xC5'), std::string::npos);
  EXPECT_NE(shown_items.find('\xDA'), std::string::npos);
}

TEST_F(Grid, EpsonCaptionsInFontS) {
  shared_blk.prt_kind = 3;
  rpage_set_destination(RPAGE_FILE);
  matrix("EPSON GRID", 2, 3);
  std::string s = print_to("epson.prn", mark_table());
  expect_golden("grid-epson.txt", shown(s));
  EXPECT_NE(s.find("\x1B%\x01\x00", 0, 4), std::string::npos);
}

TEST_F(Grid, CellTexts) {
  rpage_set_destination(RPAGE_SCREEN);
  matrix("COUNTS", 1, 3);
  m = mat_create("COUNTS", rows, cols, 8);
  mat_set_cell(m, 0, 1, 7);
  mat_set_cell(m, 0, 2, 123);
  print_to(".", "", 2);
  std::string s = items(output_list);
  // Width 2: 0 blank, 7 " 7", 123 cut to its box.
  EXPECT_NE(s.find("\xB3   \xB3 7 \xB3" "123\xB3"), std::string::npos) << s;
  // A value past the character table prints '?'; an empty name shows
  // "(not described)".
  vlist_clear(output_list);
  vlist_set(rows, 0, "REC");
  mat_set_cell(m, 0, 1, 200);
  print_to(".", mark_table(), 1);
  s = items(output_list);
  EXPECT_NE(s.find("\xB3 ? \xB3"), std::string::npos) << s;
  EXPECT_NE(s.find("REC (not described)"), std::string::npos);
}

TEST_F(Grid, EmptyMatrixNoticeIsAppended) {
  rpage_set_destination(RPAGE_FILE);
  matrix("FIRST", 2, 2);
  print_to("both.prn", mark_table());
  std::string before = slurp("both.prn");
  VLIST *none = vlist_create("Nothing");
  m = mat_create("EMPTY ONE", none, cols, 8);
  rows = none;
  std::string after = print_to("both.prn", mark_table());
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size() - 1), before.substr(0, before.size() - 1));
  EXPECT_EQ(after.substr(before.size() - 1),
            "Matrix row or column is empty for :\r\n\r\nEMPTY ONE\r\n\r\n\f\x1A");
}

TEST_F(Grid, EscCancelsAndSpacePausesOnlyThePrinterAndConsole) {
  rpage_set_destination(RPAGE_FILE);
  matrix("CANCELLED", 30, 30);
  scrtest_keys("{Esc}");
  std::string s = print_to("cancel.prn", mark_table());
  EXPECT_EQ(s.substr(s.size() - 23), "-- PRINT CANCELLED --\f\x1A");
  EXPECT_EQ(s.find("B-1"), std::string::npos);
  // SPACE on a file is read and lost: the next key stays for later.
  scrtest_keys(" q");
  print_to("space.prn", mark_table());
  EXPECT_EQ(scrtest_keys_left(), 0u);  // both read by the grid, no pause
  // SPACE on the printer and on the console waits for the next key, which
  // the pause takes.
  for (const char *name : {"PRN", "CON"}) {
    scrtest_keys(" q");
    std::snprintf(ana_output_name, sizeof ana_output_name, "%s", name);
    mprint_matrix(m, rows, nullptr, cols, nullptr, nullptr, 0, 1);
    EXPECT_EQ(scrtest_keys_left(), 0u) << name;
  }
  EXPECT_GT(slurp("lpt1.out").size(), 1000u);
}

TEST_F(Grid, NoRowsPrintNoData) {
  GRIDDESC g{"T", 0, 1, 1, [](int, int, char *o) { *o = 0; }, [](int, int, char *o) { *o = 0; }};
  rpage_set_destination(RPAGE_FILE);
  std::snprintf(ana_output_name, sizeof ana_output_name, "%s", "f.prn");
  grid_print(&g, "f.prn");
  EXPECT_NE(slurp("f.prn").find("** No data **"), std::string::npos);
}

}  // namespace
