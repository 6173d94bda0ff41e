/*
 * Checks the common helpers by exact bytes, return values, files and exit codes. Time-dependent
 * tests freeze the clock with pt_set and give it back with pt_real, so expected stamps and names
 * can be written as constants. File and path tests share one temporary-directory fixture under
 * several names and pass bare file names, so they rely on that directory being current. Where it
 * matters how far a helper writes, the buffer is first filled with a marker byte.
 */
#include "ui/util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/pfile.h"
#include "platform/sys.h"
#include "platform/testdir.h"
#include "ui/scrtest.h"

namespace fs = std::filesystem;

namespace {

TEST(TimeStamp, LaysOutDateAndTime) {
  pt_set(PTIME{1987, 3, 5, 14, 7, 9, 0});
  char out[22];
  std::memset(out, 'Z', sizeof out);
  time_stamp(out);
  EXPECT_EQ(std::string(out, 9), " 5-MAR-87");
  EXPECT_EQ(out[9], '\0');
  EXPECT_EQ(out[10], 'Z') << "byte 10 is not written";
  EXPECT_EQ(std::string(out + 11, 11), " 14:07:09  ");
  // A two-digit day takes the place of the leading blank, and the year keeps its zero: 2003 gives
  // 03.
  pt_set(PTIME{2003, 12, 25, 0, 0, 5, 0});
  time_stamp(out);
  EXPECT_EQ(std::string(out, 9), "25-DEC-03");
  pt_real();
}

struct TempDir : ::testing::Test {
  TestDir tmp_dir;
  fs::path dir;
  void SetUp() override {
    tmp_dir.make("utiltest", true);
    dir = tmp_dir.path();
  }
  // Restoring the clock here also covers a test that leaves early on a failed ASSERT after pt_set.
  void TearDown() override {
    tmp_dir.leave();
    pt_real();
  }
  // ASSERT_TRUE returns from the function it stands in, so this must be void; after a failure the
  // calling test still goes on.
  static void write(const fs::path &p, const std::string &s) {
    FILE *f = std::fopen(p.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
  }
  static std::string read(const fs::path &p) {
    std::string out;
    FILE *f = std::fopen(p.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
  }
};

using EnvPath = TempDir;

TEST_F(EnvPath, ValuesBlanksAndTheCurrentDirectory) {
  ::unsetenv("TMP");
  ::unsetenv("TMP ");
  EXPECT_EQ(env_path("TMP", "AB.TMP"), psys_cwd() + "\\AB.TMP");
  ::setenv("TMP", "  C:\\TEMP\\", 1);
  // The two leading blanks go and the backslash already there is not doubled; the next value has
  // none and gets one.
  EXPECT_EQ(env_path("TMP", "AB.TMP"), "C:\\TEMP\\AB.TMP");
  ::setenv("TMP", "/var/tmp", 1);
  EXPECT_EQ(env_path("TMP", "x"), "/var/tmp\\x");
  ::unsetenv("TMP");
  ::setenv("FORMTEST ", "D:\\SYS", 1);   // defined with a trailing blank
  // The lookup also finds a name defined with a blank behind it, which is why the first case
  // unsets both spellings of TMP.
  EXPECT_EQ(env_path("FORMTEST", "SLD.LST"), "D:\\SYS\\SLD.LST");
  ::unsetenv("FORMTEST ");
}

// EXPECT_EXIT runs its statement in a child process, so neither the exit nor the dup2 below
// touches the test program itself.
TEST(EnvPathDeath, AnUnsetVariableEndsTheProgram) {
  ::unsetenv("UTILTEST_UNSET");
  EXPECT_EXIT(env_path("UTILTEST_UNSET", "x"), ::testing::ExitedWithCode(254), "");
  // With the screen open the line still reaches standard output (here sent
  // to standard error, which the death test reads), not the screen that is
  // about to be closed.
  EXPECT_EXIT(
      {
        scrtest_begin();
        ::dup2(2, 1);
        env_path("UTILTEST_UNSET", "x");
      },
      ::testing::ExitedWithCode(254), "^environment vector is not set\n$");
}

TEST(UniqueName, BuiltFromDateAndTimeAndNeverRepeated) {
  // (2013&15)*2+(17&8)/8=26 '0'; (17&7)*4+(6&24)/8=4 'E'; (6&7)*4+(41&24)/8=25 'Z';
  // (41&7)*4+(9&48)/8=4 'E'; (9&15)*2+(10&32)/32=18 'S'; 10&31 'K'; 33&31=1 'B'
  pt_set(PTIME{2013, 6, 17, 9, 41, 33, 10});
  char a[8] = {}, b[8] = {}, c[8] = {};
  unique_name(a);
  unique_name(b);
  unique_name(c);
  EXPECT_EQ(std::string(a), "0EZESKB");
  EXPECT_EQ(std::string(b), "0EZESLB") << "same hundredth: the time word plus one";
  EXPECT_NE(std::string(c), std::string(a));
  EXPECT_NE(std::string(c), std::string(b));
  // High values show which bits drop out. Hundredths 99 is 64+32+3: the 3 becomes the sixth
  // character, the 32 adds one to the fifth, and the 64 appears nowhere.
  pt_set(PTIME{2026, 12, 31, 23, 59, 59, 99});
  unique_name(a);
  // year 2026&15=10 -> 20+(31&8)/8=21 'V'; (31&7)*4+(12&24)/8=28+1 '3';
  // (12&7)*4+(59&24)/8=16+3 'T'; (59&7)*4+(23&48)/8=12+2 'O';
  // (23&15)*2+(99&32)/32=14+1 'P'; 99&31=3 'D'; 59&31=27 '1'
  EXPECT_EQ(std::string(a, 7), "V3TOPD1");
  pt_real();
}

// The clock stands still, so 2100 calls use up the 2048 names of 23:59 and at least 52 must come
// from later minutes, past midnight and into the next day.
TEST(UniqueName, NeverRepeatedWhenAMinuteHasNoNamesLeft) {
  // A minute gives 2048 names (hundredths and seconds show 11 bits); more
  // are taken from the following minutes, never one handed out before.
  pt_set(PTIME{2005, 4, 9, 23, 59, 10, 0});
  std::set<std::string> seen;
  char n[8] = {};
  for (int i = 0; i < 2100; ++i) {
    unique_name(n);
    ASSERT_TRUE(seen.insert(std::string(n, 7)).second) << "name " << i << " " << n;
  }
  pt_real();
}

using UniqueCreate = TempDir;

TEST_F(UniqueCreate, SkipsANameWhoseFileExists) {
  pt_set(PTIME{1999, 7, 1, 8, 30, 0, 0});
  char first[8] = {};
  int h = -1;
  ASSERT_EQ(unique_create("", ".TMP", first, &h), 1);
  ASSERT_GE(h, 0);
  pf_close(h);
  write(dir / (std::string(first) + ".TMP"), "keep me");
  // A file that another run left under the next name is not reused.
  pt_set(PTIME{1999, 7, 1, 8, 30, 0, 50});
  char probe[8] = {};
  unique_name(probe);
  write(dir / (std::string(probe, 7) + ".PRN"), "older run");
  pt_set(PTIME{1999, 7, 1, 8, 30, 0, 50});
  char next[8] = {};
  ASSERT_EQ(unique_create("", ".PRN", next, nullptr), 1);
  EXPECT_NE(std::string(next), std::string(probe));
  EXPECT_EQ(read(dir / (std::string(probe, 7) + ".PRN")), "older run");
  EXPECT_EQ(read(dir / (std::string(next) + ".PRN")), "");
  EXPECT_EQ(read(dir / (std::string(first) + ".TMP")), "keep me");
  char none[8] = {};
  // The directory does not exist, so no other name can help and the call has to give up.
  EXPECT_EQ(unique_create("nosuchdir\\", ".TMP", none, nullptr), -2);
}

using FileCopy = TempDir;

TEST_F(FileCopy, CopiesWholeFilesAndRefusesWhatWouldLoseData) {
  write(dir / "empty", "");
  EXPECT_EQ(filecopy("empty", "empty2"), 1);
  EXPECT_EQ(read(dir / "empty2"), "");
  std::string big;
  // Since 7 is odd, i * 7 runs through all 256 byte values, NUL included, so a copy that treated
  // one of them specially would differ.
  for (int i = 0; i < 1300; ++i) big += static_cast<char>(i * 7);
  write(dir / "big", big);
  // The old target is longer than the 1300 new bytes; without truncation 1700 x bytes would remain
  // behind them.
  write(dir / "target", std::string(3000, 'x'));
  EXPECT_EQ(filecopy("big", "TARGET"), 1) << "the target is found in any case and truncated";
  EXPECT_EQ(read(dir / "target"), big);
  EXPECT_EQ(filecopy("missing", "t2"), -2);
  EXPECT_FALSE(fs::exists(dir / "t2"));
  // Both names mean one file, so truncating the target would wipe the source; the next line checks
  // that the content survives.
  EXPECT_EQ(filecopy("big", "BIG"), -2) << "a file onto itself";
  EXPECT_EQ(read(dir / "big"), big);
  pf_hook_fail(PF_CALL_WRITE, 2, PF_FAULT_SHORT);
  EXPECT_EQ(filecopy("big", "t3"), -2);
  pf_hook_clear();
}

TEST(QsortIndex, SortsThroughTheCallbacksOnly) {
  int calls = 0;
  auto cmp0 = [&](int, int) { ++calls; return 0; };
  auto swp0 = [&](int, int) { ++calls; };
  // With fewer than two elements there is nothing to compare, so neither callback may run.
  qsort_index(0, cmp0, swp0);
  qsort_index(1, cmp0, swp0);
  EXPECT_EQ(calls, 0);

  std::mt19937 rng(7);
  for (int n : {2, 3, 10, 97, 500}) {
    for (int kind = 0; kind < 4; ++kind) {
      std::vector<int> v(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        switch (kind) {
          case 0: v[static_cast<size_t>(i)] = static_cast<int>(rng() % 1000); break;
          case 1: v[static_cast<size_t>(i)] = i; break;
          case 2: v[static_cast<size_t>(i)] = n - i; break;
          default: v[static_cast<size_t>(i)] = static_cast<int>(rng() % 3); break;
        }
      }
      std::vector<int> want = v;
      std::sort(want.begin(), want.end());
      // The sort knows only indices; these callbacks own the data. Values stay between 0 and 1000,
      // so the difference cannot overflow.
      qsort_index(
          n, [&](int i, int j) { return v[static_cast<size_t>(i)] - v[static_cast<size_t>(j)]; },
          [&](int i, int j) { std::swap(v[static_cast<size_t>(i)], v[static_cast<size_t>(j)]); });
      EXPECT_EQ(v, want) << "n " << n << " kind " << kind;
    }
  }
}

// Each segment behind a star is taken at the first place it fits, with no second try: *AB on ABAB
// takes the first AB, two letters are left over, and the match fails.
TEST(Wildmatch, FirstFitSegments) {
  struct Case {
    const char *text, *pattern;
    bool match;
  } cases[] = {
      {"AB", "AB*", true},     {"ABXYZ", "AB*", true},  {"XAB", "AB*", false},
      {"ABAB", "*AB", false},  {"XAB", "*AB", true},    {"", "*", true},
      {"", "", true},          {"A", "", false},        {"ABC", "A*C", true},
      {"ABCBC", "A*C", false}, {"AXBYC", "A*B*C", true}, {"ABC", "ABC", true},
      {"ABCD", "ABC", false},  {"AB", "ABC", false},    {"DATA STORE", "DATA*", true},
      {"anything", "**", true},
      // The text ends before a segment behind a star: nothing is read past it.
      {"AB", "AB*C", false},   {"", "*A", false},       {"XY", "*XY*Z", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(string_wildmatch(c.text, c.pattern) == 0, c.match) << c.text << " ~ " << c.pattern;
  EXPECT_EQ(string_wildmatch("ABX", "AB"), 'X');
}

TEST(StringHelpers, CopiesPadsAndTrims) {
  char b[16];
  std::memset(b, '#', sizeof b);
  // The return is n, not the three characters copied. One NUL is written and byte 4 keeps its
  // filler, where strncpy would have zeroed it.
  EXPECT_EQ(string_ncopy_fn(b, "abc", 5), 5);
  EXPECT_EQ(std::string(b, 5), std::string("abc\0#", 5)) << "a NUL when shorter";
  std::memset(b, '#', sizeof b);
  string_ncopy_fn(b, "abcdef", 3);
  EXPECT_EQ(std::string(b, 4), "abc#") << "no NUL when the source is longer";

  std::memset(b, '#', sizeof b);
  EXPECT_EQ(string_pad(b, "ab", 5), b);
  EXPECT_EQ(std::string(b, 6), "ab   #");
  EXPECT_EQ(string_pad(nullptr, "ab", 5), nullptr);
  std::memset(b, '#', sizeof b);
  string_padz(b, "abcdefg", 4);
  EXPECT_EQ(std::string(b, 6), std::string("abcd\0#", 6));

  std::memset(b, '#', sizeof b);
  // The start counts from zero, so 6 is the w. A full count gets no NUL; text that ends sooner
  // does, as the next case shows.
  string_mid(b, "hello world", 6, 3);
  EXPECT_EQ(std::string(b, 4), "wor#");
  string_mid(b, "hello", 3, 9);
  EXPECT_STREQ(b, "lo");
  string_mid(b, "hi", 10, 4);
  EXPECT_STREQ(b, "") << "a start past the end gives an empty text";
  const char field[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};   // no NUL
  std::memset(b, '#', sizeof b);
  string_mid(b, field, 2, 3);
  EXPECT_EQ(std::string(b, 4), "CDE#") << "a fixed-width field is read no further than asked";

  char t[11] = "          ";
  EXPECT_EQ(string_trim(t, 10), 0);
  EXPECT_EQ(t[0], '\0');
  char full[11] = "ABCDEFGHIJ";
  // With no trailing blank to drop, the tenth character gives way to the NUL, so the text stays
  // within n bytes.
  EXPECT_EQ(string_trim(full, 10), 9);
  EXPECT_EQ(full[9], '\0');
  EXPECT_EQ(string_trimlen("ab \t\0\0", 6), 2);
  EXPECT_EQ(string_trim(full, 0), 0);

  char c[8] = "a\tb\x01\xE9 ";
  // The tab and byte 1 become blanks, but 0xE9 must stay, even where char is signed and holds it
  // as a negative number.
  EXPECT_EQ(string_blank_ctrl(c, 6), 6);
  EXPECT_EQ(std::string(c), "a b \xE9 ");

  char u[] = "abc\x82xyz";
  string_upper(u);
  EXPECT_EQ(std::string(u), "ABC\x82xyz") << "stops at the first byte of 0x80 or above";
  EXPECT_EQ(string_nicmp("abc", "ABD", 3), 'C' - 'D');
  const char x[] = {'a', '\0', 'b'}, y[] = {'A', '\0', 'c'};
  EXPECT_EQ(string_nicmp(x, y, 3), 'B' - 'C') << "a NUL does not stop the comparison";
  EXPECT_EQ(string_ncmp_nf("abc", "abd", 2), 0);
  EXPECT_LT(string_ncmp_nf("abc", "abd", 3), 0);
  // Equal gives -1 and different gives 0, the opposite sense of memcmp, so the result reads as a
  // truth value.
  EXPECT_EQ(mem_equal("abc", "abc", 3), -1);
  EXPECT_EQ(mem_equal("abc", "abd", 3), 0);
  EXPECT_EQ(imin(-3, 2), -3);
  EXPECT_EQ(imax(-3, 2), 2);
}

TEST(NumberTexts, SignedDecimal) {
  char b[12];
  EXPECT_STREQ(num_itoa(-5, b), "-5");
  EXPECT_STREQ(num_itoa(0, b), "0");
  EXPECT_STREQ(num_itoa(-32768, b), "-32768");
  // Eleven characters and the NUL fill all 12 bytes. This value is the hard one, since its
  // positive counterpart does not fit in 32 bits.
  EXPECT_STREQ(num_ltoa(-2147483647 - 1, b), "-2147483648");
  EXPECT_STREQ(num_ltoa(1234567, b), "1234567");
}

TEST(MemAlloc, FailureWaitsForAKeyAndNullsThePointer) {
  scrtest_begin("k");
  // A non-null start value makes the nulling visible; the allocation below asks for a terabyte so
  // that it fails.
  char *p = reinterpret_cast<char *>(1);
  EXPECT_EQ(mem_alloc(&p, size_t{1} << 40, "QND", 13), -2);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(scrtest_keys_left(), 0u) << "the key was waited for";
  ASSERT_EQ(mem_alloc(&p, 100, "QND", 14), 1);
  EXPECT_EQ(p[99], 0) << "the block is zero-filled";
  EXPECT_EQ(mem_free(&p), 1);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mem_free(&p), 1) << "a null pointer is left alone";
  scrtest_end();
}

TEST(DelaySeconds, EndsAtTheNextChangeOfTheSecondsAcrossMidnight) {
  // From 59.90 seconds the wait ends when the second changes, about ten hundredths later and not a
  // full second, and the date carries into 1 February.
  pt_set(PTIME{2001, 1, 31, 23, 59, 59, 90}, 1);
  delay_seconds(1);
  PTIME t;
  pt_now(t);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.second, 0);
  EXPECT_LE(t.hundredths, 2);
  pt_real();
}

}  // namespace
