/*
 * Checks the terminal decoder, the headless key scripts, the code page 437 tables and the headless
 * screen through their public calls. Raw terminal bytes go into the decoder, and the DOS key bytes
 * that come out are compared, or the mouse state is read afterwards. Unfinished sequences and the
 * mouse state outlive a call, so the order of the calls within a test matters. The script and
 * screen tests open the headless backend before they queue keys or write cells.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/video.h"

namespace {

// With at_end left true, a pending lone ESC is settled as 27 at once; tests of split input pass
// false to keep it pending.
std::vector<int> decode(const std::string &bytes, bool at_end = true) {
  uint8_t out[64];
  size_t n = pk_decode_terminal(bytes.data(), bytes.size(), at_end, out, sizeof out);
  return std::vector<int>(out, out + n);
}

// Script and mouse state are global, so they are cleared on both sides of each test to keep one
// from colouring the next.
struct Decoder : ::testing::Test {
  void SetUp() override {
    pv_open_headless();
    ph_keys_clear();
  }
  void TearDown() override { ph_keys_clear(); }
};

TEST_F(Decoder, SequencesSplitAcrossReadsAndLoneEscape) {
  EXPECT_EQ(decode("\033[", false), std::vector<int>{});
  EXPECT_EQ(decode("1;5", false), std::vector<int>{});
  EXPECT_EQ(decode("C", false), (std::vector<int>{0, SC_CTRL_RIGHT}));
  EXPECT_EQ(decode("\033", false), std::vector<int>{}) << "held until more comes or time is up";
  EXPECT_EQ(decode("", true), std::vector<int>{27});
  EXPECT_EQ(decode("a\033"), (std::vector<int>{'a', 27}));
  EXPECT_EQ(decode("\033\033[A"), (std::vector<int>{0, SC_UP})) << "Alt with a cursor key";
  EXPECT_EQ(decode("\033\033OP"), (std::vector<int>{0, SC_ALT_F1}));
  EXPECT_EQ(decode("\033[99~x"), std::vector<int>{'x'}) << "unknown sequences are dropped";
  // A bare 0 would read as the prefix of an extended key, so a NUL byte arrives as the pair 0, 3.
  EXPECT_EQ(decode(std::string("\0", 1)), (std::vector<int>{0, 3}));
}

TEST_F(Decoder, BrokenAndOverlongSequencesTypeNothing) {
  // An ESC inside an unfinished sequence starts a new one; the broken one
  // is dropped rather than typed.
  EXPECT_EQ(decode("\033[\033[A"), (std::vector<int>{0, SC_UP}));
  EXPECT_EQ(decode("\033[1;\033OB"), (std::vector<int>{0, SC_DOWN}));
  // A sequence too long to keep is skipped up to its final byte: none of
  // its parameter bytes arrive as typed characters.
  EXPECT_EQ(decode("\033[" + std::string(40, '1') + ";2Ax"), std::vector<int>{'x'});
  EXPECT_EQ(decode("\033[" + std::string(40, '1'), false), std::vector<int>{});
  EXPECT_EQ(decode("1;5A\r"), std::vector<int>{13}) << "the rest of it in the next read";
  // Keypad and function keys in the SS3 form with a modifier.
  EXPECT_EQ(decode("\033O2P"), (std::vector<int>{0, SC_SHIFT_F1}));
  EXPECT_EQ(decode("\033O5C"), (std::vector<int>{0, SC_CTRL_RIGHT}));
}

TEST_F(Decoder, Utf8BecomesCodePage437) {
  EXPECT_EQ(decode("\xc3\xa9\xe2\x94\x80\xe2\x95\x94"), (std::vector<int>{0x82, 0xC4, 0xC9}));
  EXPECT_EQ(decode("\xe2\x82\xac!"), std::vector<int>{'!'}) << "no code page 437 form: dropped";
  EXPECT_EQ(decode("\xc3"), std::vector<int>{});
  // The lead byte 0xC3 from the call before is still held, although that call had at_end set;
  // together they make 0x82.
  EXPECT_EQ(decode("\xa9"), std::vector<int>{0x82}) << "a character split across reads";
  EXPECT_EQ(decode("\xc3z"), std::vector<int>{'z'}) << "a broken character is dropped";
  EXPECT_EQ(decode("\xa9z"), std::vector<int>{'z'}) << "so is a stray continuation byte";
  EXPECT_EQ(decode("\xe2\x96\033[A"), (std::vector<int>{0, SC_UP})) << "a key after a cut character";
}

TEST_F(Decoder, MouseReportsSetTheButtonState) {
  int b, x, y;
  // Reports count cells from 1: column 10 gives (10 - 1) * 8 = 72, row 5 gives (5 - 1) * 8 = 32.
  EXPECT_EQ(decode("\033[<0;10;5M"), std::vector<int>{});
  pm_read(b, x, y);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(x, 72);
  EXPECT_EQ(y, 32);
  // Left is still down, so right adds its bit: 1 + 2 = 3.
  decode("\033[<2;10;5M");
  pm_read(b, x, y);
  EXPECT_EQ(b, 3);
  decode("\033[<0;10;5m\033[<2;11;6m");
  pm_read(b, x, y);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(x, 80);
  // X10 form: ESC [ M, then button + 32, column + 33, row + 33.
  decode(std::string("\033[M") + char(32 + 2) + char(33 + 79) + char(33 + 24));
  pm_read(b, x, y);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(x, 79 * 8);
  EXPECT_EQ(y, 24 * 8);
  // Button value 3 in the X10 form is a release that names no button, so all bits clear.
  decode(std::string("\033[M") + char(32 + 3) + char(33) + char(33) + "k");
  pm_read(b, x, y);
  EXPECT_EQ(b, 0);
  // Press and release before any read: the press is seen once.
  decode("\033[<0;3;3M\033[<0;3;3m");
  pm_read(b, x, y);
  EXPECT_EQ(b, 1);
  pm_read(b, x, y);
  EXPECT_EQ(b, 0);
}

TEST_F(Decoder, ScriptsRefuseUnknownNames) {
  EXPECT_FALSE(ph_keys("{NoSuchKey}"));
  EXPECT_FALSE(ph_keys("{Click 26 1}"));
  EXPECT_FALSE(ph_keys("{Up"));
  EXPECT_EQ(ph_keys_left(), 0u);
  EXPECT_TRUE(ph_keys("{{{^C}\xe2\x96\x88"));
  EXPECT_EQ(pk_getch(), '{');
  EXPECT_EQ(pk_getch(), 3);
  EXPECT_EQ(pk_getch(), 0xDB);
}

TEST(HeadlessScript, IdleHidesTheKeysFromTheKeyTestForAWhile) {
  pv_open_headless();
  ph_keys_clear();
  ASSERT_TRUE(ph_keys("a{Idle 3}b"));
  EXPECT_FALSE(ph_keys("{Idle 0}"));
  // Two keys count, a and b; the idle entry is no key byte, and the refused script added nothing.
  EXPECT_EQ(ph_keys_left(), 2u);
  EXPECT_TRUE(pk_kbhit());
  EXPECT_EQ(pk_getch(), 'a');
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(pk_kbhit()) << i;
  EXPECT_TRUE(pk_kbhit());
  EXPECT_EQ(pk_getch(), 'b');
  // A read does not wait for the idle tests: it takes the key behind them.
  ASSERT_TRUE(ph_keys("{Idle 5}c"));
  EXPECT_EQ(pk_getch(), 'c');
  ph_keys_clear();
}

TEST(Cp437, EveryByteRoundTripsThroughUnicode) {
  for (int c = 1; c < 256; ++c) {
    if (c == 0x20) continue;
    EXPECT_EQ(cp437_from_unicode(cp437_to_unicode(static_cast<uint8_t>(c))), c) << c;
  }
  EXPECT_EQ(cp437_to_unicode(0xB0), U'\u2591');
  EXPECT_EQ(cp437_to_unicode(0xDB), U'\u2588');
  EXPECT_EQ(cp437_to_unicode(0xCD), U'\u2550');
  std::string s;
  utf8_append(s, cp437_to_unicode(0xC9));
  EXPECT_EQ(s, "\xe2\x95\x94");
}

TEST(HeadlessScreen, RowsAndDump) {
  pv_open_headless();
  uint8_t *m = pv_mem();
  // Each cell takes two bytes, character then attribute, so m[2] is the character of row 1, column
  // 2.
  m[0] = 0xC9;
  m[1] = 0x1E;
  m[2] = 'x';
  EXPECT_EQ(ph_char(1, 1), 0xC9);
  EXPECT_EQ(ph_attr(1, 1), 0x1E);
  EXPECT_EQ(ph_row_utf8(1), "\xe2\x95\x94x");
  EXPECT_EQ(ph_attr(0, 1), -1);
  // Seven bytes: three for the row label, three for the UTF-8 corner, one for x.
  EXPECT_EQ(ph_dump().substr(0, 7), " 1|\xe2\x95\x94x");
}

}  // namespace
