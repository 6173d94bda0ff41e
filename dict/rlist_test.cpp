// Record lists: memory and spill file, the sort's comparisons, the set
// operations, the slot table and the spill file's failures and lifetime.
#include "dict/rlist.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

using Recs = std::vector<std::string>;

// Gives each test its own scratch directory, which also serves as TMP, plus an opened message file
// and a test screen. The list table in rlist.cpp is global to the process, so the helpers pass
// bare slot numbers and TearDown empties the table; a list left open by one test would otherwise
// shift the slots of the next.
class RlistTest : public ::testing::Test {
 protected:
  std::string dir, oldcwd;

  void SetUp() override {
    char tmpl[] = "/tmp/rlXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The environment variable SUITE_BINARY_DIR must name the directory that has sys/qdd190.msg
    // below it.
    fs::copy_file(std::string(std::getenv("SUITE_BINARY_DIR")) + "/sys/qdd190.msg", dir + "/qdd190.msg");
    shared_blk = SHAREDBLK{};
    const std::string sys = dir + "/";
    // Strictly less, because the copy below brings no terminator: at least one byte of the freshly
    // reset block has to remain behind the path.
    ASSERT_LT(sys.size(), sizeof shared_blk.sysdir);
    std::memcpy(shared_blk.sysdir, sys.data(), sys.size());
    scrtest_begin("");
    ASSERT_EQ(msg_file_open(), 1);
    msg_show(nullptr);
    // The spill code looks TMP up when a list first needs its file, not when the list is created,
    // so a test may still change it later.
    setenv("TMP", dir.c_str(), 1);
    oldcwd = psys_cwd();
  }
  void TearDown() override {
    // Faults go first, or one left armed by a test that stopped early would hit the closes below.
    pf_hook_clear();
    for (int i = 0; i < RL_SLOTS; i++) {
      int n = 0;
      scrtest_keys(" ");
      // The length query serves as a probe for a used slot. On an empty slot it raises DLF 8,
      // which waits for a key, hence the space supplied in every round.
      if (rlist_record_length(i, &n) == ST_OK) rlist_free(i);
    }
    msg_file_close();
    scrtest_end();
    // A test may have stopped inside a subdirectory of the scratch directory, so the old working
    // directory is restored before the tree is deleted.
    psys_chdir(oldcwd.c_str());
    unsetenv("TMP");
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The spill files in a directory.
  static std::vector<std::string> spills(const std::string &where) {
    // Seven of A-Z0-5, then ".TMP".
    auto spill_name = [](const std::string &n) {
      // 7 name characters and 4 for the suffix make 11. The copied qdd190.msg lies in the same
      // directory and must not be counted; with 10 characters it already fails here.
      if (n.size() != 11 || n.compare(7, 4, ".TMP") != 0) return false;
      // The 26 letters and the digits 0 to 5 give 32 possible characters, so a 6 to 9 marks a
      // foreign file.
      return std::all_of(n.begin(), n.begin() + 7, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '5'); });
    };
    std::vector<std::string> found;
    for (const auto &e : fs::directory_iterator(where))
      if (spill_name(e.path().filename().string())) found.push_back(e.path().string());
    return found;
  }

  // A list of records of `reclen` bytes (each text zero-padded) over a
  // buffer of `bufsize` bytes of its own.
  static int make(int reclen, unsigned bufsize, const Recs &recs) {
    int l = -1;
    // A size of 0 gives a list without memory, so that every record spills. Small sizes are
    // honoured as they are: the 400-byte minimum counts only after a failed allocation, so 8 bytes
    // with 4-byte records hold exactly two.
    EXPECT_EQ(rlist_create_alloc(reclen, bufsize, &l), ST_OK);
    std::string r(static_cast<size_t>(reclen), '\0');
    for (size_t i = 0; i < recs.size(); i++) {
      // Cleared for every record, otherwise the tail of a longer text would show behind a shorter
      // one.
      std::fill(r.begin(), r.end(), '\0');
      std::memcpy(r.data(), recs[i].data(), std::min(recs[i].size(), r.size()));
      EXPECT_EQ(rlist_put(l, static_cast<int32_t>(i), r.data()), ST_OK);
    }
    return l;
  }
  // Every record of a list, cut at its first zero byte.
  static Recs read(int l) {
    int32_t n = 0;
    int len = 0;
    EXPECT_EQ(rlist_count(l, &n), ST_OK);
    EXPECT_EQ(rlist_record_length(l, &len), ST_OK);
    Recs out;
    std::string r(static_cast<size_t>(len), '\0');
    for (int32_t i = 0; i < n; i++) {
      // Each index below the count must be readable, so a list extended past the end of its spill
      // file fails here.
      EXPECT_EQ(rlist_get(l, i, r.data()), ST_OK) << i;
      // A text as long as the record has no zero byte, so the search for one is bounded by the
      // record length.
      out.push_back(std::string(r.c_str(), strnlen(r.data(), r.size())));
    }
    return out;
  }
  static std::string row24() { return scrtest_line(24); }
};

// Low byte first, as compare_keys puts the word together: -300 is 0xFED4 and gives D4 FE. The
// brace list keeps zero bytes that a C string would end at.
std::string word16(int v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
// Goes through unsigned so that the shifts work on the plain bit pattern: 70000 is 0x00011170 and
// gives 70 11 01 00.
std::string word32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                     static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
}

// ---- memory and spill file ---------------------------------------------------------

// 10,000 records through a 400-byte buffer and through none: one spill file
// in TMP (or the current directory), the same records back, no file after
// the close.
TEST_F(RlistTest, TenThousandRecordsSpillAndComeBack) {
  for (bool with_tmp : {true, false}) {
    for (unsigned bufsize : {400u, 0u}) {
      const std::string where = dir + (with_tmp ? "" : "/cwd");
      fs::create_directories(where);
      if (with_tmp) {
        setenv("TMP", where.c_str(), 1);
      } else {
        unsetenv("TMP");
        ASSERT_EQ(psys_chdir(where.c_str()), 0);
      }
      // The list only borrows this buffer, so it has to be closed before the buffer goes out of
      // scope at the end of the round. 400 / 12 gives 33 records in memory, indexes 0 to 32.
      unsigned char buf[400];
      int l = -1;
      ASSERT_EQ(rlist_create(12, bufsize ? buf : nullptr, bufsize, &l), ST_OK);
      EXPECT_TRUE(spills(where).empty()) << "no file before a record needs it";
      char r[24];
      for (int i = 0; i < 10000; i++) {
        // 3 letters, 8 digits and the terminator fill the 12-byte record exactly.
        std::snprintf(r, sizeof r, "REC%08d", i);
        ASSERT_EQ(rlist_put(l, i, r), ST_OK) << i;
        if (bufsize && i == 32) {
          EXPECT_TRUE(spills(where).empty()) << "33 records fit the buffer";
        }
      }
      EXPECT_EQ(spills(where).size(), 1u) << where;
      int32_t n = 0;
      ASSERT_EQ(rlist_count(l, &n), ST_OK);
      EXPECT_EQ(n, 10000);
      // With the buffer, 0 and 32 are the ends of the memory part, 33 is the first spilled record
      // at byte 0, and 9999 lies at byte (9999 - 33) x 12 = 119592.
      for (int i : {0, 32, 33, 4711, 9999}) {
        char got[12] = {};
        ASSERT_EQ(rlist_get(l, i, got), ST_OK);
        std::snprintf(r, sizeof r, "REC%08d", i);
        EXPECT_EQ(std::string(got, 11), std::string(r, 11)) << i;
      }
      char got[12];
      // The index equals the count, so the answer comes from the count check before the file is
      // read.
      EXPECT_EQ(rlist_get(l, 10000, got), ST_NOTFOUND);
      ASSERT_EQ(rlist_close(l), ST_OK);
      EXPECT_TRUE(spills(where).empty()) << "deleted with the list";
      psys_chdir(oldcwd.c_str());
    }
  }
  // No round may have put an error or message on the bottom row.
  EXPECT_EQ(row24(), "");
}

TEST_F(RlistTest, PutBeyondTheCountAndSetCount) {
  // 8 / 4 gives room for two records in memory; index 2 and up belong to the spill file.
  int l = make(4, 8, {"aaa", "bbb"});
  // Beyond the count: the count follows, the record lands in the file.
  ASSERT_EQ(rlist_put(l, 5, "fff"), ST_OK);
  int32_t n = 0;
  rlist_count(l, &n);
  EXPECT_EQ(n, 6);
  char r[4];
  // Record 5 went to byte (5 - 2) x 4 = 12, which leaves bytes 0 to 11, records 2 to 4, as a hole.
  EXPECT_EQ(rlist_get(l, 3, r), ST_OK) << "a hole in the spill file reads as zeros";
  ASSERT_EQ(rlist_set_count(l, 1), ST_OK);
  EXPECT_EQ(read(l), (Recs{"aaa"}));
  // Extending again: the memory records read as zeros, the file keeps its bytes.
  ASSERT_EQ(rlist_set_count(l, 6), ST_OK);
  // Shrinking to 1 left "bbb" in the buffer; it is the extension that zeroes record 1. The spill
  // file is touched by neither, so "fff" returns.
  EXPECT_EQ(read(l), (Recs{"aaa", "", "", "", "", "fff"}));
  ASSERT_EQ(rlist_set_count(l, 9), ST_OK);
  // Record 8 would start at byte (8 - 2) x 4 = 24, but the file ends at 16. It is below the count,
  // so the result is the end status and not ST_NOTFOUND.
  EXPECT_EQ(rlist_get(l, 8, r), ST_END) << "nothing in the file there";
  ASSERT_EQ(rlist_clear(l), ST_OK);
  rlist_count(l, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(rlist_get(l, 0, r), ST_NOTFOUND);
}

TEST_F(RlistTest, FindAndContainsCompareBytesExactly) {
  // Two records fit in memory and two spill, so the searches cross from one part to the other.
  int l = make(6, 12, {"AB-x1", "ab-y2", "ab-x3", "ab\x80z4"});
  int32_t at = -1;
  EXPECT_EQ(rlist_find(l, 0, 4, "ab-x", &at), 1);
  EXPECT_EQ(at, 2) << "the first whose bytes are equal, case and all";
  EXPECT_EQ(rlist_find(l, 3, 1, "x", &at), 1);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(rlist_find(l, 2, 2, "\x80z", &at), 1);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(rlist_find(l, 0, 2, "aB", &at), 0);
  // 4 + 3 is 7, past the 6-byte record. The call answers 0 before reading a record and shows no
  // error.
  EXPECT_EQ(rlist_find(l, 4, 3, "x", &at), 0) << "a key running past the record finds nothing";
  char work[6];
  EXPECT_EQ(rlist_contains(l, "ab-y9", 4, work), 1);
  // The work buffer is left holding the record that matched, here "ab-y2".
  EXPECT_EQ(std::string(work, 4), "ab-y");
  EXPECT_EQ(rlist_contains(l, "ab-y9", 5, work), 0);
  EXPECT_EQ(rlist_contains(l, "AB-X", 4, work), 0);
}

// ---- errors ------------------------------------------------------------------------

TEST_F(RlistTest, SlotTableAndBadCalls) {
  int lists[RL_SLOTS];
  for (int &l : lists) ASSERT_EQ(rlist_create(8, nullptr, 0, &l), ST_OK);
  // The 12th list: DLF 8, a key wait, -2.
  scrtest_keys(" ");
  int twelfth = -1;
  EXPECT_EQ(rlist_create(8, nullptr, 0, &twelfth), ST_FAIL);
  // A result of 0 from rfind with position 0 means that the row starts with this text; what
  // follows is left open.
  EXPECT_EQ(row24().rfind("System Error DLF  8.", 0), 0u) << row24();
  EXPECT_EQ(scrtest_keys_left(), 0u) << "waited for a key";
  // The list number is stored only on success.
  EXPECT_EQ(twelfth, -1);
  // A closed slot is free again and taken first.
  ASSERT_EQ(rlist_close(lists[4]), ST_OK);
  int again = -1;
  ASSERT_EQ(rlist_create(8, nullptr, 0, &again), ST_OK);
  EXPECT_EQ(again, lists[4]);

  // The calls are lambdas without captures, so that they convert to plain function pointers; they
  // therefore name slot 0 directly, which is in use because the table is full again. The full
  // table also shows that the record length is checked before a slot is sought: length 0 gives DLF
  // 12, not DLF 8.
  struct Case {
    const char *what;
    int (*call)();
    const char *error;
  } cases[] = {
      {"unknown number", [] { int32_t n; return rlist_count(11, &n); }, "System Error DLF  8."},
      {"negative number", [] { return rlist_clear(-1); }, "System Error DLF  8."},
      {"negative index", [] { char r[8]; return rlist_get(0, -1, r); }, "System Error DLF  9."},
      {"negative put", [] { return rlist_put(0, -3, "12345678"); }, "System Error DLF  9."},
      {"record length 0", [] { int l; return rlist_create(0, nullptr, 0, &l); }, "System Error DLF 12."},
  };
  for (const Case &c : cases) {
    // The first two cases expect the same DLF 8 text, so a leftover from one must not pass for the
    // other.
    msg_show(nullptr);
    scrtest_keys(" ");
    EXPECT_EQ(c.call(), ST_FAIL) << c.what;
    EXPECT_EQ(row24().rfind(c.error, 0), 0u) << c.what << ": " << row24();
  }
  for (int l : lists) rlist_close(l);
  msg_show(nullptr);
  scrtest_keys(" ");
  EXPECT_EQ(rlist_close(lists[0]), ST_FAIL) << "closed twice";
  EXPECT_EQ(row24().rfind("System Error DLF  8.", 0), 0u);
}

// A spill write that fails (the disk full, a short write): message 11 and
// an error, never the "end" status, and the count does not grow.
TEST_F(RlistTest, FailedSpillWriteIsAnError) {
  for (PfFault f : {PF_FAULT_NOSPACE, PF_FAULT_SHORT, PF_FAULT_IO}) {
    // Two records stay in memory and "three" is already spilled, so the file exists and the armed
    // fault meets the write of record 3.
    int l = make(10, 20, {"one", "two", "three"});
    pf_hook_fail(PF_CALL_WRITE, 1, f);
    msg_show(nullptr);
    // Padded to 10 bytes, because rlist_put takes a full record length from the pointer whatever
    // the text's own length.
    EXPECT_EQ(rlist_put(l, 3, "four      "), ST_FAIL) << f;
    pf_hook_clear();
    EXPECT_EQ(row24(), msg_text(msg_ref(11))) << f;
    int32_t n = 0;
    rlist_count(l, &n);
    // rlist_put raises the count only after the whole record has been written.
    EXPECT_EQ(n, 3) << f;
    // A merge that appends to it stops with the error too.
    int a = make(10, 0, {"x", "y"});
    // Armed after list a is built, since a spills too and its own writes would use up the fault.
    // The merge only reads a, so the first write is the append to l.
    pf_hook_fail(PF_CALL_WRITE, 1, f);
    EXPECT_EQ(rlist_merge(a, a, RL_UNION, l, 10), ST_FAIL) << f;
    pf_hook_clear();
    rlist_free(a);
    rlist_free(l);
  }
  // The spill file cannot be created.
  setenv("TMP", (dir + "/no such directory").c_str(), 1);
  // One record fits in memory, so creation and the first put succeed even with an unusable TMP;
  // only record 1 asks for the file.
  int l = make(10, 10, {"one"});
  scrtest_keys(" ");
  EXPECT_EQ(rlist_put(l, 1, "two"), ST_FAIL);
  EXPECT_EQ(row24().rfind("System Error DLF  2.", 0), 0u) << row24();
  rlist_free(l);
}

TEST_F(RlistTest, ShortSpillReadIsReported) {
  int l = make(10, 0, {"one", "two"});
  pf_hook_fail(PF_CALL_READ, 1, PF_FAULT_SHORT);
  scrtest_keys(" ");
  char r[10];
  EXPECT_EQ(rlist_get(l, 1, r), ST_FAIL);
  // The second number is the count of bytes that arrived, 5 of the record's 10.
  EXPECT_EQ(row24().rfind("System Error DLF  4.5.", 0), 0u) << row24();
  rlist_free(l);
}

// A spill file that cannot be deleted keeps the list in its slot, buffer
// and records alive; a later close deletes it.
TEST_F(RlistTest, FailedDeleteKeepsTheList) {
  int l = make(10, 400, {});
  // 400 / 10 keeps 40 records in memory, and the other 20 go to the file.
  for (int i = 0; i < 60; i++) ASSERT_EQ(rlist_put(l, i, "0123456789"), ST_OK);
  ASSERT_EQ(spills(dir).size(), 1u);
  // drop_spill deletes before it closes, so this fault leaves the handle open, and rlist_close
  // returns before it frees the buffer or the slot.
  pf_hook_fail(PF_CALL_OTHER, 1, PF_FAULT_IO);
  scrtest_keys(" ");
  EXPECT_EQ(rlist_free(l), ST_FAIL);
  pf_hook_clear();
  EXPECT_EQ(row24().rfind("System Error DLF 11.", 0), 0u) << row24();
  EXPECT_EQ(spills(dir).size(), 1u);
  char r[10];
  EXPECT_EQ(rlist_get(l, 0, r), ST_OK) << "the buffer is alive";
  EXPECT_EQ(rlist_get(l, 59, r), ST_OK) << "so is the file";
  EXPECT_EQ(rlist_free(l), ST_OK);
  EXPECT_TRUE(spills(dir).empty());
}

// No spill file outlives the program: an ordinary exit and the signals
// from outside delete it.
TEST_F(RlistTest, SpillFilesGoOnEveryRoadOut) {
  // 0 stands for the ordinary exit, the others are signals the child raises against itself.
  for (int how : {0, SIGTERM, SIGINT, SIGHUP}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int l = -1;
      // Without a buffer the first record creates the spill file, and with it the exit routine is
      // registered. Failures leave by _exit with a code of their own, which skips exit handlers
      // and keeps the child out of the rest of the test run.
      if (rlist_create(10, nullptr, 0, &l) != ST_OK || rlist_put(l, 0, "0123456789") != ST_OK) _exit(3);
      if (spills(dir).size() != 1) _exit(4);
      if (how == 0) std::exit(0);
      raise(how);
      key_ready();  // the signal is taken at the next key poll
      _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (how == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      // The child must die of the very signal it raised; a cleanup that ended in a normal exit
      // would not pass.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == how) << status;
    }
    EXPECT_TRUE(spills(dir).empty()) << how;
  }
}

// ---- sorting -------------------------------------------------------------------------

TEST_F(RlistTest, SortCases) {
  // As 4-byte keys only the low words count: 70000 has 70000 - 65536 = 4464 and so sorts before
  // 5000, and -1 has the signed word -1.
  const std::string w5000 = word32(5000), w70000 = word32(70000), wm1 = word32(-1);
  struct Case {
    const char *what;
    RLSORTSPEC spec;
    Recs in, out;
  } cases[] = {
      {"text", {'T', 0, 4, 1}, {"pear", "Pear", "apple", "fig"}, {"Pear", "apple", "fig", "pear"}},
      {"text descending", {'T', 0, 4, 0}, {"b", "c", "a"}, {"c", "b", "a"}},
      {"shorter text first", {'T', 0, 4, 1}, {"ab", "a"}, {"a", "ab"}},
      {"text bytes above 0x7F sort high", {'T', 0, 2, 1}, {"\x80", "z", "a"}, {"a", "z", "\x80"}},
      {"key at an offset", {'T', 2, 1, 1}, {"xxc", "yya", "zzb"}, {"yya", "zzb", "xxc"}},
      {"binary 1 byte is unsigned", {'B', 0, 1, 1}, {"\xff", "\x01", "\x80"}, {"\x01", "\x80", "\xff"}},
      {"binary 2 bytes are a signed word", {'b', 0, 2, 1},
       {word16(5000), word16(-300), word16(300)}, {word16(-300), word16(300), word16(5000)}},
      {"binary 4 bytes compare their first word: 70000 before 5000", {'B', 0, 4, 1},
       {w5000, w70000}, {w70000, w5000}},
      {"binary 4 bytes descending", {'B', 0, 4, 0}, {wm1, w5000}, {w5000, wm1}},
      {"binary 3 bytes keep the order", {'B', 0, 3, 1}, {"ccc", "aaa", "bbb"}, {"ccc", "aaa", "bbb"}},
      {"a key past the record keeps the order", {'T', 3, 4, 1}, {"zzzz", "aaaa"}, {"zzzz", "aaaa"}},
      {"one record", {'T', 0, 4, 1}, {"only"}, {"only"}},
      {"no record", {'T', 0, 4, 1}, {}, {}},
  };
  for (const Case &c : cases) {
    // In memory and all in the spill file.
    for (unsigned bufsize : {64u, 0u}) {
      int l = make(6, bufsize, c.in);
      ASSERT_EQ(rlist_sort(l, &c.spec), ST_OK) << c.what;
      Recs got = read(l);
      Recs want;
      // Cut at the first zero byte just as read() does, since the binary words contain some: 5000
      // is 88 13 00 00 and shrinks to two bytes on both sides.
      for (const std::string &s : c.out) want.push_back(std::string(s.c_str(), strnlen(s.data(), s.size())));
      EXPECT_EQ(got, want) << c.what << " buffer " << bufsize;
      rlist_free(l);
    }
  }
}

// A large list mostly in its spill file sorts like std::sort; a list in
// order is read once and not written.
TEST_F(RlistTest, SortThroughTheSpillFile) {
  // The fixed seed makes every run sort the same input.
  std::mt19937 rng(7);
  Recs in;
  for (int i = 0; i < 3000; i++) {
    char r[16];
    // Zero padding to 8 digits makes text order equal numeric order, and with the terminator fills
    // the 9-byte record.
    std::snprintf(r, sizeof r, "%08u", static_cast<unsigned>(rng() % 1000000));
    in.push_back(r);
  }
  int l = make(9, 900, in);
  RLSORTSPEC spec{'T', 0, 8, 1};
  ASSERT_EQ(rlist_sort(l, &spec), ST_OK);
  Recs want = in;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(read(l), want);
  // Reset after read(l), whose own reads of the spill file would otherwise be counted.
  pf_stats_reset();
  ASSERT_EQ(rlist_sort(l, &spec), ST_OK);
  EXPECT_EQ(pf_stats().writes, 0) << "a sorted list is never rewritten";
  // 900 / 9 keeps 100 records in memory, which leaves 2900. The check for order compares
  // neighbours i and i + 1, and the two-record cache still holds i from the step before, so only i
  // + 1 is read.
  EXPECT_EQ(pf_stats().reads, 2900) << "each spilled record read once";
  rlist_free(l);
}

// ---- set operations ------------------------------------------------------------------

TEST_F(RlistTest, MergeCases) {
  struct Case {
    const char *what;
    Recs a, b;
    int keylen;
    Recs uni, inter, sym, diff;
  } cases[] = {
      {"A empty", {}, {"b", "c"}, 10, {"b", "c"}, {}, {"b", "c"}, {}},
      {"B empty", {"b", "c"}, {}, 10, {"b", "c"}, {}, {"b", "c"}, {"b", "c"}},
      {"both empty", {}, {}, 10, {}, {}, {}, {}},
      {"runs of equal records count once", {"a", "a", "b", "c", "c"}, {"b", "b", "c", "d", "d"}, 10,
       {"a", "b", "c", "d"}, {"b", "c"}, {"a", "d"}, {"a"}},
      {"keys above zzz and lower case", {"apple", "zzz", "zzzz", "\x80x"}, {"Zebra", "zzza", "\xff"}, 10,
       {"Zebra", "apple", "zzz", "zzza", "zzzz", "\x80x", "\xff"}, {}, 
       {"Zebra", "apple", "zzz", "zzza", "zzzz", "\x80x", "\xff"}, {"apple", "zzz", "zzzz", "\x80x"}},
      {"equal keys: union keeps B's, intersection A's", {"key-a", "key-b"}, {"key-b2", "key-c"}, 5,
       {"key-a", "key-b2", "key-c"}, {"key-b"}, {"key-a", "key-c"}, {"key-a"}},
      {"long tail of A", {"a", "m", "n", "o", "p"}, {"b"}, 10,
       {"a", "b", "m", "n", "o", "p"}, {}, {"a", "b", "m", "n", "o", "p"}, {"a", "m", "n", "o", "p"}},
  };
  for (const Case &c : cases) {
    // In the order of the operation codes, which run from 1 to 4, so that code op finds its result
    // at op - 1.
    const Recs *want[] = {&c.uni, &c.inter, &c.sym, &c.diff};
    for (int op = RL_UNION; op <= RL_DIFF; op++) {
      // 10-byte records: no sentinel of 35 bytes has room in them. A spills.
      int a = make(10, 20, c.a), b = make(10, 1000, c.b);
      int r = make(10, 0, {"before"});
      ASSERT_EQ(rlist_merge(a, b, op, r, c.keylen), ST_OK) << c.what << " op " << op;
      Recs got = read(r);
      // Stops here on an empty result, because front() and erase() need an element.
      ASSERT_FALSE(got.empty());
      EXPECT_EQ(got.front(), "before") << "appended behind what R holds";
      got.erase(got.begin());
      EXPECT_EQ(got, *want[op - 1]) << c.what << " op " << op;
      rlist_free(a);
      rlist_free(b);
      rlist_free(r);
    }
  }
  EXPECT_TRUE(spills(dir).empty());
}

// Lists of different record lengths: nothing is read past a record.
TEST_F(RlistTest, MergeOfDifferentRecordLengths) {
  // The 35-byte key is longer than A's 3-byte records. The merge reads into zeroed buffers of
  // max(3, 40, 40, 35) + 1 = 41 bytes, so a short record compares, and is appended to R, with
  // zeros behind it.
  int a = make(3, 30, {"ab", "cd"}), b = make(40, 400, {"bc", "de"}), r = make(40, 400, {});
  ASSERT_EQ(rlist_merge(a, b, RL_UNION, r, 35), ST_OK);
  EXPECT_EQ(read(r), (Recs{"ab", "bc", "cd", "de"}));
  // R as one of the inputs: the appended records are not read again.
  ASSERT_EQ(rlist_merge(r, b, RL_UNION, r, 35), ST_OK);
  // R held 4 records, and its union with "bc" and "de" gives the same 4 again, appended behind
  // them. The cursor's count, taken at the start, ends the reading at 4.
  EXPECT_EQ(read(r).size(), 8u);
}

}  // namespace
