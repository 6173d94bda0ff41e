/*
 * Compiles message sources in memory through parse, check and image, and compares the stored
 * texts, the error wordings and the bytes made. Most sources derive from the suite's own message
 * file, found through SUITE_SOURCE_DIR, with one line exchanged or added, so a fault can be traced
 * to that line. The last test runs the built program on files in a folder of its own and compares
 * its output with the image made in memory. It is skipped when the program is not in the current
 * directory.
 */
#include "tools/msgc/msgc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pfile.h"
#include "platform/sys.h"

namespace {

// A file that cannot be opened, is empty or is read short gives an empty string, so a test that
// needs the contents has to check for that itself.
std::string read_all(const std::string &name) {
  int h = pf_open(name.c_str(), PF_READ);
  if (h < 0) return {};
  int64_t n = pf_size(h);
  std::string s((size_t)(n > 0 ? n : 0), '\0');
  if (n > 0 && pf_read_at(h, 0, s.data(), s.size()) != n) s.clear();
  pf_close(h);
  return s;
}

std::string suite_source() {
  const char *d = getenv("SUITE_SOURCE_DIR");
  return read_all(std::string(d ? d : ".") + "/suite/messages/qdd190.txt");
}

// The source with the line of message n replaced (or removed when empty).
std::string with_line(const std::string &src, int n, const std::string &line) {
  // The blank in the key keeps numbers apart: "5 " does not match the line of message 57. A match
  // needs the number in the first column.
  std::string out, key = std::to_string(n) + " ";
  size_t i = 0;
  while (i < src.size()) {
    size_t e = src.find('\n', i);
    // A last line without a newline ends at the end of the text; i then passes src.size() and the
    // loop stops.
    if (e == std::string::npos) e = src.size();
    std::string l = src.substr(i, e - i);
    // An empty replacement leaves an empty line behind, so the lines after it keep their numbers.
    if (l.compare(0, key.size(), key) == 0) l = line;
    out += l + "\n";
    i = e + 1;
  }
  return out;
}

std::vector<std::string> compile(const std::string &src, MSGSRC &m) {
  std::vector<std::string> errors;
  // The layout rules are checked only after a parse without errors, so a case with a syntax fault
  // yields parse errors alone.
  if (msgc_parse(src.data(), src.size(), m, errors)) msgc_check(m, errors);
  return errors;
}

}  // namespace

TEST(Msgc, SuiteSourceCompilesIntoRecordsOf96Bytes) {
  std::string src = suite_source();
  ASSERT_FALSE(src.empty());
  MSGSRC m;
  std::vector<std::string> errors = compile(src, m);
  for (const std::string &e : errors) ADD_FAILURE() << e;
  std::vector<uint8_t> img = msgc_image(m);
  // A header of 16 bytes and the records of messages 0 to 67, 96 bytes each, make 6544 bytes.
  ASSERT_EQ(img.size(), 16u + 96u * 68u);
  EXPECT_EQ(std::string(img.begin(), img.begin() + 8), "QDD190MS");
  // The count of records and their size are stored in two bytes each, the low byte first.
  EXPECT_EQ(img[8] | img[9] << 8, 68);
  EXPECT_EQ(img[10] | img[11] << 8, 96);
  // Message 0 is bytes 16-95; message 7 starts at 16 + 96 * 7 = 688.
  std::string t0(img.begin() + 16, img.begin() + 16 + 80);
  // A text shorter than 80 characters is filled up with blanks.
  EXPECT_EQ(t0, m.text[0] + std::string(80 - m.text[0].size(), ' '));
  std::string t7(img.begin() + 688, img.begin() + 688 + 80);
  EXPECT_EQ(t7.substr(0, 21), "     Entities deleted");
  // Record 6 takes bytes 592 to 687, so its closing CR LF stands at 686 and 687, just before
  // message 7.
  EXPECT_EQ(img[688 - 2], '\r');
  EXPECT_EQ(img[688 - 1], '\n');
  // A number the source leaves out is a blank record.
  EXPECT_EQ(std::string(img.begin() + 16 + 96 * 13, img.begin() + 16 + 96 * 13 + 80),
            std::string(80, ' '));
}

TEST(Msgc, ErrorsNameTheirLine) {
  std::string src = "# head\n\n  \r\n5 \"ok\"\r\n6 oops\n7 \"" + std::string(81, 'y') + "\"\n";
  MSGSRC m;
  std::vector<std::string> errors;
  EXPECT_EQ(msgc_parse(src.data(), src.size(), m, errors), 0);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "line 5: the text must be in double quotes");
  EXPECT_EQ(errors[1], "line 6: the text is longer than 80 characters");
  EXPECT_EQ(m.text[5], "ok");
  EXPECT_EQ(m.line[5], 4);
}

TEST(Msgc, QuotesEscapesAndHighNumbers) {
  std::string src = suite_source() + "\n200 \"say \\\"hi\\\" \\\\ \"  \n";
  MSGSRC m;
  EXPECT_TRUE(compile(src, m).empty());
  EXPECT_EQ(m.text[200], "say \"hi\" \\ ");
  // The highest number sets the size: 0 to 200 make 201 records, with the unused numbers between
  // taking their room too.
  EXPECT_EQ(msgc_image(m).size(), 16u + 96u * 201u);
}

// Each case spoils one line of the suite's source and looks for its error. The text for message 60
// has 70 characters and would fit a line of 80 alone; it fails only together with message 57. The
// last case renumbers message 5 to 6, which the source already holds.
TEST(Msgc, BrokenSourcesAreRefused) {
  struct Case {
    int num;
    std::string line;    // replaces the message's line ("" removes it)
    const char *expect;  // part of the error text
  } cases[] = {
      {7, "7 \"Entities deleted\"", "message 7 must begin with 5 blanks"},
      {59, "59 \"    diagrams waiting\"", "message 59 must begin with 5 blanks"},
      {66, "66 \"     \"", "message 66 is empty"},
      {4, "4 \"Delete entity: XXX\"", "message 4 must hold blanks where the name goes"},
      {4, "4 \"Delete entity:                                 \"",
       "message 4 must hold blanks"},
      {17, "17 \"Locked by                    someone else\"", "message 17 must hold blanks"},
      {17, "17 \"                 has locked this entity and will keep it so\"",
       "message 17 is too long"},
      {18, "18 \"This entity is locked by another user. Unlock it? (Y/N)\"",
       "message 18 is too long"},
      {2, "2 \"<All the entities that match the name range>\"", "message 2 is too long"},
      {8, "8 \"is missing.\"", "message 8 must begin with a blank"},
      {12, "12 \" cannot be found for\"", "message 12 is too long"},
      {57, "57 \"Hit any key.\"", "message 57 must begin with a blank"},
      {60, "60 \"The queue file apqueue.bin is missing, so nothing can be prepared now.\"",
       "messages 60 and 57 side by side exceed 80 characters"},
      {31, "", "message 31 is missing"},
      {0, "0 \"" + std::string(81, 'x') + "\"", "the text is longer than 80"},
      {5, "5 \"Entity copied", "closing double quote is missing"},
      {5, "5 \"Entity \\copied\"", "only \\\" and \\\\ may follow a backslash"},
      {5, "5 \"Entity\tcopied\"", "a control character"},
      {5, "5 \"Entity copied\" x", "text after the closing double quote"},
      {5, "5\"Entity copied\"", "a blank must follow the number"},
      {5, "5 Entity copied", "must be in double quotes"},
      {5, "256 \"Entity copied\"", "from 0 to 255"},
      {5, "x5 \"Entity copied\"", "starts with its number"},
      {5, "6 \"Entity copied\"", "message 6 is given twice"},
  };
  // Each case parses into a fresh MSGSRC, since messages left from the case before could count as
  // given twice. The errors are joined because one changed line may break several rules, and only
  // the expected one is looked for.
  for (const Case &c : cases) {
    MSGSRC m;
    std::vector<std::string> errors = compile(with_line(suite_source(), c.num, c.line), m);
    std::string all;
    for (const std::string &e : errors) all += e + "\n";
    EXPECT_NE(all.find(c.expect), std::string::npos)
        << "line: " << c.line << "\nerrors:\n" << all;
  }
}

// The compiler program as the build runs it: a broken source fails and
// writes nothing (an older file stays as it was); a sound one writes the
// image.
TEST(Msgc, ProgramFailsOnABrokenSourceAndWritesNothing) {
  namespace fs = std::filesystem;
  fs::path exe = fs::current_path() / "msgc";
  if (!fs::exists(exe)) GTEST_SKIP() << "msgc is run from its build folder";
  // The process number keeps runs at the same time apart; the folder is cleared first in case an
  // earlier process with that number left one.
  fs::path dir = fs::temp_directory_path() / ("msgc-" + std::to_string(psys_pid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string good = suite_source();
  std::string bad = with_line(good, 7, "7 \"Entities deleted\"");
  // A failed ASSERT inside the lambda leaves only the lambda, and the test goes on after the call.
  auto put = [](const fs::path &p, const std::string &s) {
    int h = pf_open(p.string().c_str(), PF_RDWR | PF_CREATE | PF_TRUNC);
    ASSERT_GE(h, 0);
    ASSERT_EQ(pf_write_at(h, 0, s.data(), s.size()), (long)s.size());
    pf_close(h);
  };
  put(dir / "bad.txt", bad);
  put(dir / "good.txt", good);
  std::string out = (dir / "qdd190.msg").string();
  // These strings own the characters that the argument vectors point to, so they must live until
  // the last spawn.
  std::string e = exe.string(), b = (dir / "bad.txt").string(), g = (dir / "good.txt").string();
  const char *bad_argv[] = {"msgc", b.c_str(), out.c_str(), nullptr};
  EXPECT_EQ(pp_spawn(e.c_str(), bad_argv), 1);
  EXPECT_FALSE(fs::exists(out));
  // A failed run may not leave a file under the output name with ".new" added either.
  EXPECT_FALSE(fs::exists(out + ".new"));

  const char *good_argv[] = {"msgc", g.c_str(), out.c_str(), nullptr};
  EXPECT_EQ(pp_spawn(e.c_str(), good_argv), 0);
  MSGSRC m;
  compile(good, m);
  std::vector<uint8_t> img = msgc_image(m);
  // The program's file must equal, byte for byte, the image compiled here from the same source.
  EXPECT_EQ(read_all(out), std::string(img.begin(), img.end()));
  // Compiled again over the old file, and a broken source leaves it alone.
  EXPECT_EQ(pp_spawn(e.c_str(), good_argv), 0);
  EXPECT_EQ(pp_spawn(e.c_str(), bad_argv), 1);
  EXPECT_EQ(read_all(out), std::string(img.begin(), img.end()));
  fs::remove_all(dir);
}
