// The record and selection lists as the analysis program uses them: its
// statuses in place of messages.
#include "anafac/access/alist.h"

#include <gtest/gtest.h>

#include <string>

#include "anafac/access/ana_testing.h"
#include "dict/rlist.h"
#include "dictfac/sel.h"

namespace {

using namespace anatest;

class Alist : public AnaDictTest {
 protected:
  void TearDown() override {
    for (int i = 0; i < RL_SLOTS; ++i)
      if (alist_check(i) == 0) rlist_free(i);
    AnaDictTest::TearDown();
  }
};

TEST_F(Alist, SlotsAndNumbers) {
  int lists[RL_SLOTS];
  for (int &l : lists) ASSERT_EQ(alist_create(8, nullptr, 0, &l), 1);
  for (int i = 0; i < RL_SLOTS; ++i) {
    EXPECT_EQ(lists[i], i);
    EXPECT_EQ(rlist_put(lists[i], 0, "abcdefgh"), 1);
  }
  int twelfth = -1;
  EXPECT_EQ(alist_create(8, nullptr, 0, &twelfth), ST_FAIL);
  EXPECT_EQ(last_status, ST_FAIL);
  EXPECT_EQ(twelfth, -1);
  char rec[9] = {};
  for (int i = 0; i < RL_SLOTS; ++i) {
    ASSERT_EQ(alist_read(i, 0, rec), 1) << i;  // the others are untouched
    EXPECT_STREQ(rec, "abcdefgh");
  }
  for (int bad : {11, -1, 40}) {
    EXPECT_EQ(alist_check(bad), 1) << bad;
    EXPECT_EQ(alist_read(bad, 0, rec), ST_FAIL) << bad;
  }
  EXPECT_EQ(alist_check(3), 0);
  rlist_free(3);
  EXPECT_EQ(alist_check(3), 1);
  EXPECT_EQ(last_status, ST_FAIL);
  EXPECT_EQ(alist_read(4, -1, rec), ST_FAIL);
  EXPECT_EQ(alist_read(4, 1, rec), ST_NOTFOUND);
  int len = 0;
  EXPECT_EQ(alist_record_length(4, &len), 1);
  EXPECT_EQ(len, 8);
  // Nothing was shown and no key was waited for.
  EXPECT_EQ(scrtest_text(24), "");
}

TEST_F(Alist, MergeWithoutMemoryAppendsNothing) {
  int a = -1, b = -1, r = -1;
  ASSERT_EQ(alist_create(4, nullptr, 0, &a), 1);
  ASSERT_EQ(alist_create(4, nullptr, 0, &b), 1);
  ASSERT_EQ(alist_create(4, nullptr, 0, &r), 1);
  rlist_put(a, 0, "aaaa");
  rlist_put(b, 0, "bbbb");
  ASSERT_EQ(alist_merge(a, b, RL_UNION, r, 4), 1);
  int32_t n = 0;
  rlist_count(r, &n);
  EXPECT_EQ(n, 2);
  // A key so long that the work buffers cannot be had.
  EXPECT_EQ(alist_merge(a, b, RL_UNION, r, 1 << 30), ALIST_NOMEM);
  EXPECT_EQ(last_status, ALIST_NOMEM);
  rlist_count(r, &n);
  EXPECT_EQ(n, 2);
}

TEST_F(Alist, SelectionPieces) {
  install_dict(pcqdd(), "anafac/access", "adict");
  ASSERT_EQ(adict_open(&ana_dict, "PCQDD", 1), 1);
  TYPEDESC *ele = type_by_code_or_name("ELE", 3);
  dict_type_attach_cursor(ele);
  char lines[SEL_PAGE * SEL_LINE] = {};
  int count = 0;
  char pattern[33];
  ent_pad_name(reinterpret_cast<unsigned char *>(pattern), "A", 32);
  pattern[32] = 0;
  EXPECT_EQ(alist_fill_page(pattern, ele, 1, 1, &count, lines, SEL_PICK), ST_END);
  EXPECT_EQ(count, 2);  // A and AB
  EXPECT_EQ(std::string(lines + 1, 2), "A ");
  EXPECT_EQ(std::string(lines + SEL_LINE + 1, 2), "AB");
  // A pattern that matches nothing ends with 102, showing nothing.
  ent_pad_name(reinterpret_cast<unsigned char *>(pattern), "Z", 32);
  count = 0;
  EXPECT_EQ(alist_fill_page(pattern, ele, 1, 1, &count, lines, SEL_PICK), ST_END);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(scrtest_text(24), "");
  // The paging key.
  scrtest_keys("x{Esc}y");
  EXPECT_EQ(alist_page_key(1), SEL_ACCEPT);
  EXPECT_EQ(alist_page_key(0), ST_ESC);
  EXPECT_EQ(alist_page_key(0), K_PGDN);
  // The open empties the selection result.
  std::snprintf(sel_result, sizeof sel_result, "LEFT OVER");
  adict_close(&ana_dict);
  ASSERT_EQ(adict_open(&ana_dict, "PCQDD", 1), 1);
  EXPECT_STREQ(sel_result, "");
}

}  // namespace
