// The message line, numbered messages from the message file and the
// system-error line, on the headless screen.
#include "ui/msg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/testdir.h"
#include "ui/scrtest.h"

namespace fs = std::filesystem;

namespace {

std::string row24() { return scrtest_row(24); }
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || (unsigned char)s.back() == 0xB0)) s.pop_back();
  return s;
}

bool write_file(const std::string &path, const std::string &bytes) {
  int h = pf_open(path.c_str(), PF_RDWR | PF_CREATE | PF_TRUNC);
  if (h < 0) return false;
  bool ok = pf_write_at(h, 0, bytes.data(), bytes.size()) == (long)bytes.size();
  return pf_close(h) == 0 && ok;
}

// A system directory of the test's own, with the message file made from
// the given records (or the suite's compiled file).
struct MsgDir : ::testing::Test {
  TestDir tmp_dir;
  fs::path dir;
  void SetUp() override {
    tmp_dir.make("qm");
    dir = tmp_dir.path();
    std::string d = dir.string() + "/";
    ASSERT_LT(d.size(), sizeof shared_blk.sysdir);
    memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
    memcpy(shared_blk.sysdir, d.data(), d.size());
    msg_line_off = false;
    last_status = 1;
    scrtest_begin();
  }
  void TearDown() override {
    msg_file_close();
    msg_show(nullptr);
    scrtest_end();
    tmp_dir.leave();
  }
  void use_suite_file() {
    // The build's system directory.
    fs::path src = fs::path(getenv("SUITE_BINARY_DIR")) / "sys" / "qdd190.msg";
    ASSERT_TRUE(fs::exists(src)) << src << " is made by the suite_messages target";
    fs::copy_file(src, dir / "qdd190.msg", fs::copy_options::overwrite_existing);
  }
  // Head of 16 bytes, then 96-byte records: 80 characters and 16 more.
  void use_records(std::initializer_list<std::string> texts, size_t cut = 0) {
    std::string img(16, 'H');
    for (const std::string &t : texts) {
      std::string rec = t + std::string(80 - t.size(), ' ') + std::string(16, '#');
      img += rec;
    }
    if (cut) img.resize(img.size() - cut);
    ASSERT_TRUE(write_file((dir / "qdd190.msg").string(), img));
  }
};

using MsgFile = MsgDir;

}  // namespace

TEST_F(MsgFile, SuiteMessageAppearsOnRow24InIntensity) {
  use_suite_file();
  ASSERT_EQ(msg_file_open(), 1);
  msg_show(msg_ref(31));
  EXPECT_EQ(trimmed(row24()), "Entity not found");
  EXPECT_EQ(scrtest_attr(24, 1), scr_attr_of(SA_BRIGHT));
  EXPECT_EQ(scrtest_attr(24, 16), scr_attr_of(SA_BRIGHT));
  // The rest of the line is the fill word.
  EXPECT_EQ(scrtest_char(24, 17), scr.fill & 0xFF);
  EXPECT_EQ(scrtest_attr(24, 17), scr.fill >> 8);
  ASSERT_NE(msg_current, nullptr);
  EXPECT_STREQ(msg_current, "Entity not found");
  // The reference itself stays a reference.
  EXPECT_EQ(msg_ref(31)[0], 1);
  EXPECT_EQ(msg_ref(31)[1], 31);
  EXPECT_EQ(msg_ref(31)[2], 0);
}

TEST_F(MsgFile, RecordsLieAt16Plus96N) {
  use_records({"ZERO", "ONE", "TWO    x"});
  ASSERT_EQ(msg_file_open(), 1);
  EXPECT_STREQ(msg_text(msg_ref(0)), "ZERO");
  EXPECT_STREQ(msg_text(msg_ref(2)), "TWO    x");
  // The buffer stays blank to its 80th character behind the text's end.
  const char *t = msg_text(msg_ref(1));
  EXPECT_STREQ(t, "ONE");
  EXPECT_EQ(std::string(t + 4, 76), std::string(76, ' '));
  // A text that is not a reference is its own text.
  EXPECT_STREQ(msg_text("plain"), "plain");
  EXPECT_STREQ(msg_text(msg_ref(99)), "");
}

TEST_F(MsgFile, MissingFileReportsAtOpenAndAtEachMessage) {
  scrtest_keys("xy");
  EXPECT_EQ(msg_file_open(), -2);
  EXPECT_EQ(last_status, -2);
  EXPECT_EQ(trimmed(row24()).substr(0, 24), "System Error QND 25.-3. ");
  EXPECT_EQ(msg_current, nullptr);
  EXPECT_EQ(scrtest_keys_left(), 1u);
  // Every numbered message then reports 27 and leaves an empty line.
  msg_show(msg_ref(5));
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(last_status, -2);
  EXPECT_EQ(trimmed(row24()), "");
  EXPECT_STREQ(msg_current, "");
}

TEST_F(MsgFile, ShortRecordIsAReadFailure) {
  use_records({"ZERO", "ONE"}, 20);  // record 1 has only 76 of its 80 bytes
  ASSERT_EQ(msg_file_open(), 1);
  scrtest_keys("x");
  EXPECT_STREQ(msg_text(msg_ref(1)), "");
  EXPECT_EQ(last_status, -2);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_STREQ(msg_text(msg_ref(0)), "ZERO");
}

TEST_F(MsgFile, ShowCountWritesIntoACopy) {
  use_suite_file();
  ASSERT_EQ(msg_file_open(), 1);
  struct {
    long count;
    const char *shown;
  } cases[] = {
      {7, "7    Records Selected"},
      {-5, " 5   Records Selected"},
      {0, "0    Records Selected"},
      {123456, "1234 Records Selected"},
      {-12345, " 123 Records Selected"},
  };
  static const char text[] = "     Records Selected";
  for (const auto &c : cases) {
    msg_show_count(c.count, text);
    EXPECT_EQ(trimmed(row24()), c.shown) << c.count;
  }
  EXPECT_STREQ(text, "     Records Selected");
  // From the message file: the reference is left as it is.
  msg_show_count(3, msg_ref(7));
  EXPECT_EQ(trimmed(row24()), "3    Entities deleted");
  EXPECT_EQ(msg_ref(7)[0], 1);
  EXPECT_EQ(msg_ref(7)[1], 7);
  // A text shorter than the count's four places.
  msg_show_count(42, "ab");
  EXPECT_EQ(trimmed(row24()), "42");
}

TEST_F(MsgDir, ShowCutsAt80AndNullClears) {
  std::string t85(85, 'x');
  t85[79] = 'E';
  msg_show(t85.c_str());
  EXPECT_EQ(row24(), std::string(79, 'x') + "E");
  ASSERT_NE(msg_current, nullptr);
  EXPECT_EQ(strlen(msg_current), 80u);
  // The current message shown again.
  msg_show(msg_current);
  EXPECT_EQ(row24(), std::string(79, 'x') + "E");
  msg_show(nullptr);
  EXPECT_EQ(msg_current, nullptr);
  EXPECT_EQ(trimmed(row24()), "");
  // Without a message line nothing is drawn.
  msg_line_off = true;
  msg_show("hidden");
  EXPECT_EQ(trimmed(row24()), "");
  msg_line_off = false;
}

TEST_F(MsgDir, WithoutAMessageLineReferencesAreNotRead) {
  // The analysis program has neither message line nor message file: a
  // numbered message must not end in a hidden system error and a key wait.
  msg_line_off = true;
  scrtest_keys("x");
  msg_show(msg_ref(5));
  msg_show_count(3, msg_ref(7));
  EXPECT_EQ(msg_show_with_text("Entity", msg_ref(8)), 1);
  EXPECT_EQ(scrtest_keys_left(), 1u);
  EXPECT_EQ(last_status, 1);
  EXPECT_EQ(msg_current, nullptr);
  EXPECT_EQ(trimmed(row24()), "");
  msg_line_off = false;
}

TEST_F(MsgDir, SystemErrorLine) {
  msg_system_error("QND", 27, -2);
  EXPECT_EQ(trimmed(row24()),
            "System Error QND 27.-2. See Reference Guide Appendix, \"System Error Messages\"");
  EXPECT_EQ(msg_current, nullptr);
  EXPECT_EQ(scrtest_attr(24, 1), scr_attr_of(SA_BRIGHT));
  msg_system_error("SDF", 7, 21);
  EXPECT_EQ(trimmed(row24()).substr(0, 24), "System Error SDF  7.21. ");
  // Long numbers and a long module code: cut to 3 letters and 80 columns.
  msg_system_error("DLFX", -32768, -2147483647);
  std::string full =
      "System Error DLF -32768.-2147483647. See Reference Guide Appendix, \"System Error Messages\"";
  EXPECT_EQ(row24(), full.substr(0, 80));
}

TEST_F(MsgDir, StatusCategoriesAndReports) {
  struct {
    int status, category;
  } cats[] = {{2, 5}, {101, 6}, {999, 7}, {15, 15}, {16, 16}, {17, 17}, {3, 10}, {-2, 10}, {0, 10}};
  for (auto c : cats) {
    last_status = c.status;
    EXPECT_EQ(msg_status_category(), c.category) << c.status;
  }
  EXPECT_EQ(msg_report_status(1), 1);
  EXPECT_EQ(trimmed(row24()), "");
  scrtest_keys("x");
  EXPECT_EQ(msg_report_status(101), 101);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(trimmed(row24()).substr(0, 25), "System Error QND  6.101. ");
}

// A keyed-file status that travels up to code testing for ESC is reported
// and becomes a reported failure: the handler's 26 (file not open) never
// comes back as 26.
TEST_F(MsgDir, ReportedFailureIsNeverEsc) {
  EXPECT_EQ(msg_report_failure(ST_OK), ST_OK);
  EXPECT_EQ(trimmed(row24()), "");
  for (int st : {26, 101, 14, -2}) {
    scrtest_keys("x");
    EXPECT_EQ(msg_report_failure(st), ST_FAIL) << st;
    EXPECT_EQ(scrtest_keys_left(), 0u) << "a key is waited for";
    EXPECT_EQ(trimmed(row24()).substr(0, 16), "System Error QND") << st;
  }
}

TEST_F(MsgFile, Status34ShowsMessage30) {
  use_suite_file();
  ASSERT_EQ(msg_file_open(), 1);
  EXPECT_EQ(msg_report_status(34), 34);
  EXPECT_EQ(trimmed(row24()), msg_text(msg_ref(30)));
}

TEST_F(MsgDir, TwoTextLine) {
  msg_show_with_text("ENTITY-NAME", "has locked this entity");
  std::string r = row24();
  EXPECT_EQ(trimmed(r.substr(0, 33)), "ENTITY-NAME");
  EXPECT_EQ(r.substr(11, 22), std::string(22, ' '));
  EXPECT_EQ(r.substr(33, 2), "; ");
  EXPECT_EQ(trimmed(r.substr(35)), "has locked this entity");
  // A first text of more than 33 characters and a long second text are cut.
  msg_show_with_text(std::string(40, 'a').c_str(), std::string(60, 'b').c_str());
  r = row24();
  EXPECT_EQ(r, std::string(33, 'a') + "; " + std::string(45, 'b'));
  // Missing texts show as blanks.
  msg_show_with_text(nullptr, nullptr);
  EXPECT_EQ(trimmed(row24()), std::string(33, ' ') + ";");
  msg_show_count(7, nullptr);
  EXPECT_EQ(trimmed(row24()), "7");
}

TEST_F(MsgDir, YesNoQuestion) {
  struct {
    const char *keys;
    int yes;
  } cases[] = {{"y", 1}, {"Y", 1}, {"n", 0}, {"{Esc}", 0}, {"{Enter}", 0}};
  for (auto c : cases) {
    scrtest_keys(c.keys);
    EXPECT_EQ(msg_ask_yes("Really? (Y/N)"), c.yes) << c.keys;
    EXPECT_EQ(msg_current, nullptr);
    EXPECT_EQ(trimmed(row24()), "");
  }
}
