// Test fixture: the headless screen on a colour display whose normal and
// highlight attributes differ (so that attribute checks can fail), insert
// mode off and the message line on. The shared block is put back after.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ui/msg.h"
#include "ui/scr.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

struct ColourScreen : ::testing::Test {
  SHAREDBLK saved_blk{};
  void SetUp() override {
    saved_blk = shared_blk;
    scrtest_begin();
    shared_blk.mono = 0;
    shared_blk.display = 0x2001;
    shared_blk.norm_bg = 1;
    shared_blk.hl_bg = 3;
    shared_blk.fg = 15;
    ASSERT_NE(scr_attr_of(SA_NORMAL), scr_attr_of(SA_HIGH));
    shared_blk.insert_mode = 0;
    msg_line_off = false;
  }
  void TearDown() override {
    msg_show(nullptr);
    scrtest_end();
    shared_blk = saved_blk;
  }
  // n characters of a row from a column (both 1-based).
  std::string at(int row, int col, int n) { return scrtest_row(row).substr((size_t)col - 1, (size_t)n); }
};
