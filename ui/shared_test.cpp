/*
 * Pins the 307-byte block image from three sides: the conversion alone, the trip through a real
 * memory block, and the naming of the system directory. The conversion tests encode known values
 * and check them at literal offsets, then push random images through decode and encode. The link
 * tests play the parent: a fixture builds an image, publishes it with psb_create and passes
 * descriptor and offset as decimal arguments. Those tests share the global shared_blk, so it is
 * cleared in each set-up, and shared_block_in runs before shared_block_out.
 */
#include "ui/shared.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/sys.h"
#include "ui/msg.h"
#include "ui/scrtest.h"

namespace {

// Builds the word from single bytes, low byte first, so the odd offsets of the image need no
// alignment. The result is unsigned: a field of -2 reads back as 0xFFFE, not -2.
int get16(const uint8_t *p, int off) { return p[off] | (p[off + 1] << 8); }

TEST(SharedBlock, FieldsSitAtTheirOffsets) {
  SHAREDBLK b{};
  std::strcpy(b.sysdir, "C:\\QUILLON\\");
  std::memcpy(b.title, "PROJECT TITLE     ", 18);
  b.alone_mark = 3;
  b.display = 0x2001;
  b.display_fixed = 1;
  // Even the unused fifth word gets a value, since it must be carried through like the others.
  b.prt[0] = PRTCFG{4, 0, 2, 1, 0x1234};
  b.prt[1] = PRTCFG{9, 3, 7, 0, 0};
  b.prt_kind = 11;
  b.prt_select = 1;
  b.spooler = 1;
  std::memcpy(b.user, "ANNA", 4);
  std::strcpy(b.project, "SAMPLE");
  b.user_class = 126;
  b.scr_colour = 1;
  b.hl_bg = 3;
  b.fg = 15;
  b.colour213 = 0x0D0C;
  b.colour215 = 0x0F0E;
  b.norm_bg = 2;
  b.mono = -1;
  b.mode = 29;
  // The NUL in the middle shows that the field is copied at its full width; a string copy would
  // stop after OUT and lose KV1.
  std::memcpy(b.batch_req, "OUT\0KV1", 8);
  std::strcpy(b.batch_parm, "PARM");
  b.exit_status = -2;
  b.sys_types = 1;
  b.insert_mode = 1;
  b.command = 5;
  uint8_t img[SHAREDBLK_SIZE];
  // The fill marks bytes the encoder skips. It works only while no field value above contains a
  // byte 0xEE, so keep that in mind when changing them.
  std::memset(img, 0xEE, sizeof img);
  sb_encode(b, img);

  EXPECT_EQ(get16(img, 2), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(img + 8)), "C:\\QUILLON\\");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(img + 72), 18), "PROJECT TITLE     ");
  // Checked byte by byte, without get16, to fix the order itself: 0x2001 is stored as 0x01, then
  // 0x20.
  EXPECT_EQ(img[103], 0x01);
  EXPECT_EQ(img[104], 0x20);
  EXPECT_EQ(get16(img, 105), 1);
  EXPECT_EQ(get16(img, 117), 4);
  EXPECT_EQ(get16(img, 119), 0);
  EXPECT_EQ(get16(img, 121), 2);
  EXPECT_EQ(get16(img, 123), 1);
  EXPECT_EQ(get16(img, 125), 0x1234);
  EXPECT_EQ(get16(img, 127), 9);
  EXPECT_EQ(get16(img, 129), 3);
  EXPECT_EQ(get16(img, 131), 7);
  EXPECT_EQ(get16(img, 139), 11);
  EXPECT_EQ(get16(img, 141), 1);
  EXPECT_EQ(get16(img, 147), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(img + 149), 4), "ANNA");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(img + 171)), "SAMPLE");
  EXPECT_EQ(get16(img, 203), 126);
  EXPECT_EQ(get16(img, 207), 1);
  EXPECT_EQ(get16(img, 209), 3);
  EXPECT_EQ(get16(img, 211), 15);
  EXPECT_EQ(get16(img, 213), 0x0D0C);
  EXPECT_EQ(get16(img, 215), 0x0F0E);
  EXPECT_EQ(get16(img, 217), 2);
  EXPECT_EQ(img[219], 0xFF);
  EXPECT_EQ(get16(img, 220), 29);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(img + 222), 7), std::string("OUT\0KV1", 7));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(img + 254)), "PARM");
  EXPECT_EQ(get16(img, 286), 0xFFFE);
  EXPECT_EQ(img[303], 1);
  EXPECT_EQ(img[304], 1);
  EXPECT_EQ(get16(img, 305), 5);
  // Every byte is written: nothing of the 0xEE fill is left.
  for (int i = 0; i < SHAREDBLK_SIZE; ++i) EXPECT_NE(img[i], 0xEE) << "offset " << i;
}

// Random bytes also land in the reserved areas and behind the NULs of text fields, so a conversion
// that cleans up either of them fails here. The fixed seed makes a failing round repeatable.
TEST(SharedBlock, ImageSurvivesDecodeAndEncodeByteForByte) {
  std::mt19937 rng(307);
  for (int round = 0; round < 20; ++round) {
    uint8_t in[SHAREDBLK_SIZE], out[SHAREDBLK_SIZE];
    for (uint8_t &c : in) c = static_cast<uint8_t>(rng());
    SHAREDBLK b{};
    sb_decode(in, b);
    sb_encode(b, out);
    ASSERT_EQ(std::memcmp(in, out, SHAREDBLK_SIZE), 0) << "round " << round;
  }
}

// Stands in for the parent program: owns the memory block, the image it was made from and a
// temporary system directory. The process number in the directory name keeps parallel runs apart.
struct SharedLink : ::testing::Test {
  PSBADDR a{-1, 0};
  uint8_t image[SHAREDBLK_SIZE];
  std::string seg, off;
  std::filesystem::path dir;
  void SetUp() override {
    scrtest_begin();
    std::mt19937 rng(42);
    for (uint8_t &c : image) c = static_cast<uint8_t>(rng());
    // A system directory holding a message file; the other bytes random.
    dir = std::filesystem::temp_directory_path() / ("sharedlink-" + std::to_string(psys_pid()));
    std::filesystem::create_directories(dir);
    if (FILE *f = std::fopen((dir / "qdd190.msg").c_str(), "wb")) {
      std::string body(16 + 96 * 4, ' ');
      std::fwrite(body.data(), 1, body.size(), f);
      std::fclose(f);
    }
    std::string sys = dir.string() + "\\";
    // At most 39 characters, so that the 40-byte field still has room for the terminator.
    ASSERT_LT(sys.size(), 40u);
    // Clears the random bytes first; otherwise they would follow the directory name and become
    // part of it.
    std::memset(image + 8, 0, 40);
    std::memcpy(image + 8, sys.data(), sys.size());
    ASSERT_EQ(psb_create(image, sizeof image, 100, a), 1);
    seg = std::to_string(a.fd);
    off = std::to_string(a.offset);
    // The global outlives each test. Clearing it means that values seen later come from this
    // test's shared_block_in.
    shared_blk = SHAREDBLK{};
  }
  void TearDown() override {
    psb_close(a);
    // The message file lies in the temporary directory, so it is closed before the directory is
    // removed.
    if (msg_handle >= 0) msg_file_close();
    std::filesystem::remove_all(dir);
    scrtest_end();
  }
};

TEST_F(SharedLink, InAndOutKeepEveryByteAndCarryTheChanges) {
  char *argv[] = {const_cast<char *>("dictfac"), seg.data(), off.data(), nullptr};
  ASSERT_EQ(shared_block_in(3, argv), 1);
  SHAREDBLK expect{};
  sb_decode(image, expect);
  EXPECT_EQ(shared_blk.user_class, expect.user_class);
  EXPECT_EQ(std::memcmp(shared_blk.sysdir, expect.sysdir, 40), 0);
  // Two different bytes, so that a swapped order shows: 0x02 must arrive at offset 286 and 0x01 at
  // 287.
  shared_blk.exit_status = 0x0102;
  ASSERT_EQ(shared_block_out(3, argv), 1);
  uint8_t back[SHAREDBLK_SIZE];
  // Reads through the fixture's own address, as the parent would, and not through the child's
  // copy.
  ASSERT_EQ(psb_read(a, back, sizeof back), 1);
  for (int i = 0; i < SHAREDBLK_SIZE; ++i) {
    if (i == 286) EXPECT_EQ(back[i], 0x02);
    else if (i == 287) EXPECT_EQ(back[i], 0x01);
    else EXPECT_EQ(back[i], image[i]) << "offset " << i;
  }
}

TEST_F(SharedLink, SixArgumentFormGivesTheTablesAndLoadMode) {
  // The first address is the largest 32-bit value, which a signed conversion could not hold. Of
  // the last argument just the first letter is kept, so "Tables" gives 'T'.
  char a3[] = "4294967295", a4[] = "123456", a5[] = "Tables";
  char *argv[] = {const_cast<char *>("dictfac"), seg.data(), off.data(), a3, a4, a5, nullptr};
  ASSERT_EQ(shared_block_in(6, argv), 1);
  EXPECT_EQ(sb_reltype_addr, 4294967295u);
  EXPECT_EQ(sb_relfield_addr, 123456u);
  EXPECT_EQ(sb_load_mode, 'T');
}

TEST_F(SharedLink, AddressesThatNameNoBlockAreRefused) {
  std::string bad_off = std::to_string(4096);   // past the memory file's end
  // Covers both ways to fail: text that is no plain decimal number, and numbers that lead to no
  // block. Descriptor 0 is a well-formed number too, yet must not be taken for the parent's block.
  struct Case {
    const char *what;
    std::string s, o;
  } cases[] = {
      {"not a number", "x" + seg, off},
      {"sign", "-" + seg, off},
      {"no such descriptor", "999", off},
      {"standard input", "0", "0"},
      {"offset beyond the block", seg, bad_off},
  };
  for (Case &c : cases) {
    char *argv[] = {const_cast<char *>("p"), c.s.data(), c.o.data(), nullptr};
    EXPECT_EQ(shared_block_in(3, argv), 101) << c.what;
  }
  char *argv1[] = {const_cast<char *>("p"), nullptr};
  EXPECT_EQ(shared_block_in(1, argv1), 101);
}

}  // namespace

// A system directory too long for the block's 40 bytes is named from the
// current directory instead; one that does not fit even so is refused and
// the field left alone.
TEST(SharedBlock, LongSystemDirectoriesAreNamedRelatively) {
  namespace fs = std::filesystem;
  // The current directory belongs to the whole process, so it is saved here and put back at the
  // end for the tests that follow.
  const fs::path old = fs::current_path();
  const fs::path top = fs::temp_directory_path() / ("sbdir" + std::to_string(psys_pid()));
  // The 60-character level makes the absolute path too long for the field, while from its sibling
  // `run` the same directory is just "../sys".
  const fs::path sys = top / std::string(60, 's') / "sys";
  const fs::path run = top / std::string(60, 's') / "run";
  fs::create_directories(sys);
  fs::create_directories(run);
  fs::current_path(run);
  SHAREDBLK b{};
  std::string tried;
  EXPECT_EQ(sb_set_sysdir(b, "/opt/q/sys/", tried), 1);
  EXPECT_STREQ(b.sysdir, "/opt/q/sys\\");
  EXPECT_EQ(sb_set_sysdir(b, sys.string(), tried), 1);
  EXPECT_STREQ(b.sysdir, "../sys\\");
  fs::current_path(top);
  // Seen from `top` the relative form has 60 + 5 + 40 characters and the closing "\", 106 in all,
  // so it cannot fit either.
  const fs::path deep = sys / std::string(40, 'd');
  fs::create_directories(deep);
  EXPECT_EQ(sb_set_sysdir(b, deep.string(), tried), -2);
  EXPECT_EQ(tried, std::string(60, 's') + "/sys/" + std::string(40, 'd') + "\\");
  EXPECT_STREQ(b.sysdir, "../sys\\");
  // This directory was never created, so `tried` must come back empty although the call before
  // left a path in it.
  EXPECT_EQ(sb_set_sysdir(b, (top / std::string(50, 'm')).string(), tried), -2);
  EXPECT_EQ(tried, "");
  fs::current_path(old);
  fs::remove_all(top);
}
