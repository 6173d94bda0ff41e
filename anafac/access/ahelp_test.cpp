// General helpers, the write-failure report and the error road.
#include "anafac/access/ahelp.h"

#include <cstdio>
#include <string>

#include "ui/scrtest.h"
#include "vstore/vlist.h"
#include "vstore/vs_testing.h"

namespace {

const std::string k_msg = "Problem writing file. May be insufficient disk space. Contact Customer Support.";

class AnaFailure : public VsTest {
 protected:
  void SetUp() override {
    VsTest::SetUp();
    scrtest_begin("");
  }
  void TearDown() override {
    scrtest_end();
    VsTest::TearDown();
  }
};

TEST_F(AnaFailure, StoreOpenResetsTheArenaAndRoutesFailures) {
  arena_alloc(100);
  ASSERT_EQ(vm_store_open("virtual.vol", 0), 1);
  EXPECT_EQ(arena_used(), 0u);
  // A non-fatal report shows the line and returns.
  EXPECT_EQ(err_write_failure(1000, 1004, 1, 1), 0);
  EXPECT_EQ(scrtest_text(24), k_msg);
  // A fatal store failure is a jump to the error point with -1.
  scrtest_begin("");
  uint8_t b[10];
  int value = 0;
  try {
    V_READ(vm_handle, 1, 503, b, 10);
  } catch (const ANA_JUMP &j) {
    value = j.value;
  }
  // The diagnostic is console output: on the screen at the cursor.
  EXPECT_EQ(scrtest_text(1), "V_READ 0 1 503 10");
  EXPECT_EQ(value, -1);
  EXPECT_EQ(scrtest_text(24), k_msg);
  EXPECT_EQ(vm_store_close(0), 0);
  EXPECT_FALSE(pf_exists(file().c_str()));
}

void close_dictionary() {
  // The key that ended the wait is still there for the next reader.
  std::fprintf(stderr, "dictionary closed, key %s\n", key_ready() ? "left" : "taken");
}

TEST_F(AnaFailure, ErrorRoadLeavesThePageFile) {
  EXPECT_EXIT(
      {
        scrtest_begin("x");
        ana_set_dict_close(close_dictionary);
        ana_with_error_point([] {
          vm_store_open("virtual.vol", 0);
          VLIST *l = vlist_create("L");
          vlist_append(l, "a");
          uint8_t b[4];
          V_WRITE(vm_handle, 0, 0, b, 4);  // a page the store never hands out
          return 0;
        });
      },
      testing::ExitedWithCode(ANA_EXIT_FATAL), "dictionary closed, key left");
  EXPECT_TRUE(pf_exists(file().c_str()));
  // A jump with another value leaves the dictionary alone.
  EXPECT_EXIT(
      {
        scrtest_begin("x");
        ana_set_dict_close(close_dictionary);
        ana_with_error_point([] {
          ana_jump(-2);
          return 0;
        });
      },
      testing::ExitedWithCode(ANA_EXIT_FATAL), "^$");
}

// Run without a screen (no terminal, no headless screen) the error road
// shows its line and ends: nobody could type the key it would wait for.
TEST_F(AnaFailure, ErrorRoadWithoutAScreenDoesNotWait) {
  EXPECT_EXIT(
      {
        pv_close();
        ana_set_dict_close(close_dictionary);
        ana_with_error_point([] {
          ana_jump(-1);
          return 0;
        });
      },
      testing::ExitedWithCode(ANA_EXIT_FATAL), "dictionary closed");
}

TEST_F(AnaFailure, SortDisplay) {
  ASSERT_EQ(vm_store_open("virtual.vol", 0), 1);
  VLIST *l = vlist_create("L");
  for (const char *t : {"c", "a", "b"}) vlist_append(l, t);
  struct Case {
    int8_t mono;
    int16_t colour;
    int ch, attr;
  } cases[] = {{0, 1, 0xB0, 0x10}, {1, 1, 0xB1, 0x07}};
  for (const Case &c : cases) {
    scrtest_begin("");
    shared_blk.mono = c.mono;
    shared_blk.scr_colour = c.colour;
    // Seen from inside the sort: the text ends in column 80.
    static std::string during;
    vlist_set_sort_show([](int n, int on) {
      if (!on) during = scrtest_text(24);
      ana_sort_show(n, on);
    });
    uint8_t rec[64];
    EXPECT_EQ(vlist_sort(l, rec, sizeof rec), 3);
    EXPECT_EQ(during, std::string(71, ' ') + "SORTING 3");
    EXPECT_EQ(vs_get16(rec), 1);
    for (int col = 72; col <= 80; col++) {
      EXPECT_EQ(scrtest_char(24, col), c.ch);
      EXPECT_EQ(scrtest_attr(24, col), c.attr);
    }
    EXPECT_EQ(scrtest_char(24, 71), ' ');
  }
  ana_batch = 1;
  scrtest_begin("");
  vlist_set_sort_show(ana_sort_show);
  uint8_t rec[64];
  vlist_sort(l, rec, sizeof rec);
  EXPECT_EQ(scrtest_text(24), "");
  ana_batch = 0;
  vm_store_close(0);
}

TEST(AnaHelpers, NumberTexts) {
  struct Case {
    const char *in, *zeros, *zeros_first;
  } cases[] = {{"0000", "   0", "    "}, {"0120", " 120", " 120"}, {"5", "5", "5"}, {"", "", ""}};
  for (const Case &c : cases) {
    char a[8], b[8];
    std::snprintf(a, sizeof a, "%s", c.in);
    std::snprintf(b, sizeof b, "%s", c.in);
    util_blank_zeros(a);
    util_blank_zeros_first(b);
    EXPECT_STREQ(a, c.zeros) << c.in;
    EXPECT_STREQ(b, c.zeros_first) << c.in;
  }
  EXPECT_STREQ(hdr_page_number(7), "   7");
  EXPECT_STREQ(hdr_page_number(12345), "12345");
  EXPECT_STREQ(hdr_page_number(0), "   0");
}

TEST(AnaHelpers, PrefixMatch) {
  struct Case {
    const char *pattern, *text;
    int want;
  } cases[] = {{"AB*", "ABC", 1}, {"AB*", "AB", 1}, {"AB", "AB", 1},  {"AB", "ABC", 0},
               {"AB", "A", 0},    {"AB*", "XAB", 0}, {"*", "", 1},    {"", "", 1}};
  for (const Case &c : cases) EXPECT_EQ(util_match_prefix(c.pattern, c.text), c.want) << c.pattern << " " << c.text;
}

TEST(AnaHelpers, StaticCopyIsBounded) {
  std::string big(400, 'q');
  EXPECT_EQ(std::string(util_static_copy(big.c_str())), std::string(255, 'q'));
}

std::string g_line;
TEST(AnaHelpers, OutputLineTurnsCarriageReturnsIntoBlanks) {
  util_set_line_output([](const char *l) { g_line = l; });
  util_output_line("ab\rcd\rXYZ", 6);
  EXPECT_EQ(g_line, "ab cd ");
  util_set_line_output(nullptr);
}

TEST(AnaHelpers, HeaderDateAndTime) {
  pt_set(PTIME{1987, 3, 5, 14, 7, 9, 0});
  EXPECT_STREQ(hdr_date(), " 5-MAR-87");
  EXPECT_STREQ(hdr_time(), "14:07");
  pt_set(PTIME{2003, 12, 25, 9, 5, 0, 0});
  EXPECT_STREQ(hdr_date(), "25-DEC-03");
  EXPECT_STREQ(hdr_time(), "09:05");
  pt_real();
}

TEST(AnaHelpers, AllocationWithoutMessages) {
  void *p = nullptr;
  EXPECT_EQ(mem_alloc_nomsg(&p, 100, 0, 0), 1);
  ASSERT_NE(p, nullptr);
  mem_free_nomsg(&p);
  EXPECT_EQ(p, nullptr);
}

}  // namespace
