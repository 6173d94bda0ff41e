// The queue file: counting, adding, the corrupt and missing cases, and the
// confirmation asked before analysis preparation.
#include "dict/queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/testdir.h"
#include "platform/video.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

std::string row24() { return scrtest_line(24); }

// Gives each test a queue file of its own, a screen without a terminal whose rows can be read
// back, and scripted keys in place of a user.
class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_dir_.make("qq", true);
    dir_ = tmp_dir_.path();
    // The suite's compiled message file, in a system directory of our own.
    const char *bin = std::getenv("SUITE_BINARY_DIR");
    // A null pointer must stop the set-up here, before a path is built from it.
    ASSERT_NE(bin, nullptr);
    fs::copy_file(fs::path(bin) / "sys" / "qdd190.msg", dir_ / "qdd190.msg");
    std::string d = dir_.string() + "/";
    // Strictly less, so that at least one zero byte of the cleared field stays behind the
    // directory as its terminator.
    ASSERT_LT(d.size(), sizeof shared_blk.sysdir);
    std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
    std::memcpy(shared_blk.sysdir, d.data(), d.size());
    pv_open_headless();
    ph_keys_clear();
    // Comes after the system directory is set, since the message file is looked for there.
    ASSERT_EQ(msg_file_open(), 1);
  }
  void TearDown() override {
    msg_file_close();
    ph_keys_clear();
    pv_close();
    tmp_dir_.leave();
  }
  static void write_file(const std::string &bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the queue code opens it.
    std::ofstream(QUEUE_FILE, std::ios::binary) << bytes;
  }
  static std::string read_file() {
    std::ifstream in(QUEUE_FILE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The name must have at least 11 characters, because exactly 11 are copied, without a
  // terminator.
  static QUEUEENT entry(const char *name, int32_t id, uint8_t status) {
    QUEUEENT e{};
    std::memcpy(e.name, name, 11);
    e.id = id;
    e.status = status;
    return e;
  }
  TestDir tmp_dir_;
  fs::path dir_;
};

TEST_F(QueueTest, CountFollowsTheFileLength) {
  // 10 is one byte short of the header, 27 is 11 + 16 and 43 is 11 + 32; the odd byte of 28 is not
  // counted.
  struct { size_t len; int count; } cases[] = {
      {0, -2}, {10, -2}, {11, 0}, {27, 1}, {28, 1}, {43, 2}};
  for (auto c : cases) {
    std::string bytes = "apqueue.bin";
    bytes.resize(c.len, 'x');
    write_file(bytes);
    EXPECT_EQ(queue_count(), c.count) << "length " << c.len;
  }
  fs::remove(QUEUE_FILE);
  EXPECT_EQ(queue_count(), -2);
}

TEST_F(QueueTest, AddAppendsSixteenBytesBehindTheHeader) {
  write_file("apqueue.bin");
  ASSERT_EQ(queue_add(entry("DFD0001.DFD", 0x01020304, 1), 1), 1);
  ASSERT_EQ(queue_add(entry("ERA0002.ERA", -2, 2), 1), 1);
  std::string f = read_file();
  ASSERT_EQ(f.size(), 11u + 32u);
  EXPECT_EQ(f.substr(0, 11), "apqueue.bin");
  EXPECT_EQ(f.substr(11, 11), "DFD0001.DFD");
  // The id 0x01020304 lies low byte first, followed by the status byte 1.
  EXPECT_EQ(f.substr(22, 5), std::string("\x04\x03\x02\x01\x01", 5));
  EXPECT_EQ(f.substr(27, 11), "ERA0002.ERA");
  EXPECT_EQ(f.substr(38, 5), std::string("\xfe\xff\xff\xff\x02", 5));
  EXPECT_EQ(queue_count(), 2);

  QUEUEENT back{};
  // The second entry starts at 11 + 16 = 27.
  queue_unpack(reinterpret_cast<const uint8_t *>(f.data() + 27), back);
  EXPECT_EQ(back.id, -2);
  EXPECT_TRUE(queue_entry_ok(back));
}

TEST_F(QueueTest, CorruptAndMissingFilesAreShownAndLeftAlone) {
  // 28 bytes: counted as one entry, but refused as corrupt when added to.
  write_file(std::string("apqueue.bin") + std::string(17, 'y'));
  // queue_message waits for a key after showing the text, so one must be ready.
  ph_keys(" ");
  EXPECT_EQ(queue_add(entry("DFD0001.DFD", 1, 1), 1), QUEUE_ERR_CORRUPT);
  EXPECT_EQ(row24(),
            "Queue file is corrupt, run queue file recovery utility.  Hit any key.");
  EXPECT_EQ(read_file().size(), 28u);

  fs::remove(QUEUE_FILE);
  ph_keys(" ");
  EXPECT_EQ(queue_add(entry("DFD0001.DFD", 1, 1), 1), QUEUE_ERR_OPEN);
  EXPECT_EQ(row24(), "Error opening queue file.  Hit any key.");
  // A failed add must not create the file.
  EXPECT_FALSE(fs::exists(QUEUE_FILE));

  // Mode 2 shows nothing and waits for nothing.
  EXPECT_EQ(queue_add(entry("DFD0001.DFD", 1, 1), 2), QUEUE_ERR_OPEN);
  // The two blanks were used up by the two messages shown; the mode 2 call had none to take.
  EXPECT_EQ(ph_keys_left(), 0u);
}

TEST_F(QueueTest, EntryCheck) {
  // Status 4 alone is enough, while 8 lies outside the tested bits 0 to 2.
  EXPECT_TRUE(queue_entry_ok(entry("ABC1234.DFD", 1, 4)));
  EXPECT_FALSE(queue_entry_ok(entry("ABC-234.DFD", 1, 1)));
  EXPECT_FALSE(queue_entry_ok(entry("ABC1234XDFD", 1, 1)));
  EXPECT_FALSE(queue_entry_ok(entry("ABC1234.DFD", 1, 8)));
}

TEST_F(QueueTest, ConfirmationAnswers) {
  // 48 bytes behind the header make three entries, the 3 that row 24 shows.
  write_file("apqueue.bin" + std::string(48, 'z'));
  ph_keys("y");
  EXPECT_EQ(queue_confirm_prep(), 1);
  EXPECT_EQ(row24().substr(0, 4), "3   ");
  ph_keys("n");
  EXPECT_EQ(queue_confirm_prep(), 0);
  EXPECT_EQ(row24(), "");
  EXPECT_EQ(ph_keys_left(), 0u);
  write_file("apqueue.bin");
  // With an empty queue the key only dismisses the notice, so even "y" gives 0. A missing file
  // behaves the same way.
  ph_keys("y");
  EXPECT_EQ(queue_confirm_prep(), 0);
  fs::remove(QUEUE_FILE);
  ph_keys("y");
  EXPECT_EQ(queue_confirm_prep(), 0);
}

}  // namespace
