/*
 * Drives the printing functions of ui/print.h through their public calls and compares results and
 * bytes with expected ones. Each fixture test starts from a cleared shared block and a printer in
 * the second configuration; it then changes shared-block fields, environment variables or wait
 * limits to choose the route: direct to a file acting as the port, to a pseudo-terminal acting as
 * a serial printer, or to a helper program acting as the spooler. That state is global to the
 * process, so the set-up and tear-down steps matter to the tests that follow.
 */
#include "ui/print.h"

#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <poll.h>
#include <sys/ioctl.h>

#include "platform/pfile.h"
#include "platform/printer.h"
#include "platform/sys.h"
#include "ui/printtest.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

using printtest::slurp;
using printtest::spit;

// ESC is added as a separate character because a literal such as "\x1bA" would take the "A" as
// another hex digit.
std::string esc(const char *s) { return std::string(1, '\x1b') + s; }

// A printer set up in the shared block; the test runs in its own directory.
struct Print : printtest::PrintDir {
  void SetUp() override {
    PrintDir::SetUp();
    // The shared block is global, so a spooler flag or printer kind set by one test would
    // otherwise reroute the next one.
    shared_blk = SHAREDBLK{};
    fs::create_directories(dir / "sys");
    // Five bytes copy the four characters and the NUL. The trailing backslash is needed, since
    // prt_download_font puts the font file's name directly after this text.
    std::memcpy(shared_blk.sysdir, "sys\\", 5);
    printer(8, 0, 0, 0);
  }
  void TearDown() override {
    // Some tests call prt_port_init themselves and leave the port open, so it is closed here,
    // before the base class tears down.
    pport_close();
    // Serial tests shorten these limits. The values must stay equal to the initial ones in
    // ui/print.cpp, or results would depend on the order of the tests.
    prt_waits = PRTWAITS{60000, 10000, 2000, 5};
    PrintDir::TearDown();
  }
  // Selects the second configuration, so that the first must not be read.
  void printer(int type, int port, int baud, int landscape) {
    // Values that no test expects from the printer in use: type 99, for instance, gives an empty
    // set-up string, and port 9 never goes to the spooler.
    shared_blk.prt[0] = PRTCFG{99, 9, 9, 9, 0};
    // The casts are required because braces do not allow an int variable to be narrowed to
    // int16_t.
    shared_blk.prt[1] = PRTCFG{static_cast<int16_t>(type), static_cast<int16_t>(port), static_cast<int16_t>(baud),
                               static_cast<int16_t>(landscape), 0};
    shared_blk.prt_select = 1;
  }
  static std::string argrec() { return printtest::bin("platform/argrec"); }
};

// ---- set-up strings ----------------------------------------------------------

TEST_F(Print, SetupStringsByTypeOrientationAndWidth) {
  const std::string head4 = esc("&l02A") + esc("&l0L") + esc("(8U") + esc("(s0P") + esc("(s0S") + esc("(s0B") + esc("(s3T");
  // Only the paper-size sequence differs between the types. It is ESC and five characters long, so
  // substr(6) drops it from the type 4 head and keeps the rest.
  const std::string head5 = esc("&l26A") + head4.substr(6);
  // Width matters from 81 up: type 8 gets byte 15 for 81 and byte 18 for 80. In landscape, types 4
  // and 5 get the same string for both widths.
  struct Case {
    int type, landscape, width;
    std::string bytes;
  } cases[] = {
      {5, 0, 132, head5 + esc("&l0O") + esc("&l3E") + esc("&l8.3C") + esc("&a5L") + esc("&a0R") + esc("(s7.2V") + esc("(s20H")},
      {5, 0, 80, head5 + esc("&l0O") + esc("&l3E") + esc("&l8.3C") + esc("&a5L") + esc("&a0R") + esc("(s10V") + esc("(s12H")},
      {4, 0, 80, head4 + esc("&l0O") + esc("&l3E") + esc("&l006D") + esc("&a5L") + esc("&a0R") + esc("(s10V") + esc("(s12H")},
      {4, 1, 80, head4 + esc("&l1O") + esc("&l3E") + esc("&l5.9C") + esc("&a6L") + esc("(s7.2V") + esc("(s16H") + esc("&a0R")},
      {4, 1, 132, head4 + esc("&l1O") + esc("&l3E") + esc("&l5.9C") + esc("&a6L") + esc("(s7.2V") + esc("(s16H") + esc("&a0R")},
      {5, 1, 80, head5 + esc("&l1O") + esc("&l3E") + esc("&l5.7C") + esc("&a6L") + esc("(s7.2V") + esc("(s16H") + esc("&a0R")},
      {8, 0, 80, "\x12"},
      {8, 1, 81, "\x0f"},
      {8, 0, 132, "\x0f"},
      {10, 0, 80, ""},
      {10, 0, 132, "^PY^-\n^IOL^-^PN^-"},
      {12, 0, 80, esc("A") + "\x0c" + esc("2")},
      {12, 1, 132, esc("A") + "\x0c" + esc("2")},
      {9, 0, 132, ""},
      {11, 1, 80, ""},
      {0, 0, 80, ""},
  };
  for (const Case &c : cases) {
    printer(c.type, 0, 0, c.landscape);
    char out[76];
    // With a buffer full of 'Z', the check of out[n] passes only if prt_setup_string wrote the NUL
    // itself.
    std::memset(out, 'Z', sizeof out);
    int n = prt_setup_string(c.width, out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.bytes) << c.type << " " << c.landscape << " " << c.width;
    EXPECT_EQ(out[n], '\0');
  }
  printer(4, 0, 0, 1);
  char out[76];
  // The head has 35 bytes (6+5+4+5+5+5+5) and the landscape part 40 (5+5+7+5+7+6+5). That makes
  // 75, and the NUL takes the last byte of the buffer. A longer sequence in the code needs larger
  // buffers in its callers.
  EXPECT_EQ(prt_setup_string(80, out), 75) << "the longest string fills the 76-byte buffer";
}

TEST_F(Print, LineParametersAndTheConfigurationInUse) {
  struct Case {
    // The expected byte is the format of the type joined with the baud bits: type 8, index 0 is
    // 0x07 | 0xE0 = 0xE7, and type 9, index 7 is 0x1A | 0x00 = 0x1A. Indexes 8 and -1 lie outside
    // the table and fall back to 0xE0.
    int type, baud, line;
  } cases[] = {{8, 0, 0xE7}, {9, 0, 0xFA}, {9, 7, 0x1A}, {10, 3, 0x87}, {4, 1, 0xC7},
               {11, 2, 0xA7}, {12, 6, 0x27}, {0, 5, 0x47}, {8, 8, 0xE7}, {8, -1, 0xE7}};
  for (const Case &c : cases) {
    PRTCFG cfg{static_cast<int16_t>(c.type), 2, static_cast<int16_t>(c.baud), 0, 0};
    EXPECT_EQ(prt_line_params(cfg), c.line) << c.type << " " << c.baud;
  }
  shared_blk.prt_select = 0;
  EXPECT_EQ(prt_config().type, 99);
  // Any selector other than 0 means the second configuration, negative ones included; its type 8
  // comes from SetUp.
  shared_blk.prt_select = -3;
  EXPECT_EQ(prt_config().type, 8);
}

// ---- soft fonts --------------------------------------------------------------

TEST_F(Print, SoftFontsByNameWithTheirFallback) {
  const std::string font("\x1b)s64W\tAB\x1a\x00#*!&\xff", 13);
  spit(dir / "sys" / "LJXXLNDN.FNT", font);
  // Returns everything written to the file-layer handle. PF_TRUNC empties the file first, so no
  // bytes of an earlier download remain in the comparison.
  auto download = [&](int width) {
    int h = pf_open("out.prn", PF_RDWR | PF_CREATE | PF_TRUNC);
    EXPECT_GE(h, 0);
    EXPECT_EQ(prt_download_font(width, h), 1);
    pf_close(h);
    return slurp("out.prn");
  };
  // Type 4 in landscape at width 80 asks for LJLTLNDN.FNT and, as that is missing, opens
  // LJXXLNDN.FNT. Port 2 is no spooler port, so the TAB and the byte 26 must arrive unchanged.
  printer(4, 2, 0, 1);
  EXPECT_EQ(download(80), esc("E") + font) << "only the fallback is there";
  spit(dir / "sys" / "LJLTLNDN.FNT", "LETTER");
  EXPECT_EQ(download(80), esc("E") + "LETTER") << "the printer's own font wins";
  // Width 132 asks for the "W.FNT" names, and neither exists for landscape. The reset is written
  // before the font is looked for, and a missing font still returns 1.
  EXPECT_EQ(download(132), esc("E")) << "no wide font: the reset alone";
  spit(dir / "sys" / "LJXXPRTW.FNT", "WIDE");
  // Type 5 in portrait at width 81, the first wide one, tries LJA4PRTW.FNT and then falls back to
  // LJXXPRTW.FNT.
  printer(5, 2, 0, 0);
  EXPECT_EQ(download(81), esc("E") + "WIDE");
  printer(8, 0, 0, 0);
  EXPECT_EQ(download(80), "") << "other printers get no font";
  // A long font goes in blocks, whole.
  std::string big;
  // The font is read 100 bytes at a time, so 1000 bytes make ten full blocks. Steps of 7 run
  // through all 256 byte values, and neighbouring blocks differ, so a lost or repeated block
  // shows.
  for (int i = 0; i < 1000; ++i) big += static_cast<char>(i * 7);
  spit(dir / "sys" / "LJLTPRTN.FNT", big);
  printer(4, 3, 0, 0);
  EXPECT_EQ(download(80), esc("E") + big);
}

TEST_F(Print, FontBytesAreEscapedOnlyOnTheirWayToTheSpooler) {
  // The literal is split after \x1a because the "C" would otherwise be read as a hex digit of the
  // escape.
  const std::string font("A\tB\x1a" "C\t", 6);
  spit(dir / "sys" / "LJXXLNDN.FNT", font);
  auto download = [&] {
    int h = pf_open("out.prn", PF_RDWR | PF_CREATE | PF_TRUNC);
    EXPECT_EQ(prt_download_font(80, h), 1);
    pf_close(h);
    return slurp("out.prn");
  };
  shared_blk.spooler = 1;
  // Ports 0 and 1 are the ones prt_uses_spooler accepts, and only together with the spooler flag.
  // The two checks after the loop take away one condition each.
  for (int port : {0, 1}) {
    printer(4, port, 0, 1);
    EXPECT_EQ(download(), esc("E") + "A#*!&B#*!@C#*!&") << "LPT" << port + 1 << " through the spooler";
  }
  printer(4, 2, 0, 1);
  EXPECT_EQ(download(), esc("E") + font) << "COM1 with the spooler flag set: sent unchanged";
  shared_blk.spooler = 0;
  printer(4, 0, 0, 1);
  EXPECT_EQ(download(), esc("E") + font) << "LPT1 without the spooler";
}

TEST_F(Print, AFailedFontWriteIsReported) {
  spit(dir / "sys" / "LJXXLNDN.FNT", std::string(500, 'f'));
  printer(4, 0, 0, 1);
  int h = pf_open("out.prn", PF_RDWR | PF_CREATE | PF_TRUNC);
  // The reset is the first write and the first block of the font the second, so the fault strikes
  // after the reset has gone out.
  pf_hook_fail(PF_CALL_WRITE, 2, PF_FAULT_NOSPACE);
  EXPECT_EQ(prt_download_font(80, h), -2);
  pf_hook_clear();
  pf_close(h);
}

// ---- PostScript ----------------------------------------------------------------

fs::path golden(const char *name) { return fs::path(std::getenv("SUITE_SOURCE_DIR")) / "ui" / "testdata" / "print" / name; }

// The letters depend only on their position, so a shorter line is a prefix of a longer one. Tests
// can therefore write the continuation of a split line as long_line(100).substr(81).
std::string long_line(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

TEST_F(Print, PostScriptFilesMatchTheirGoldenFiles) {
  struct Case {
    const char *golden;
    std::string text;
  } cases[] = {
      {"hello.psp", "HELLO (X)\r\n"},
      {"landscape.psp", "FIRST LINE\r\nSECOND LINE\r\nTHIRD LINE\r\n" + long_line(90) + "\r\nFIFTH LINE\r\n"},
      {"overprint.psp", "BOLD WORD\rBOLD\r\nUNDERLINED\r__________\r\nPLAIN \\ TEXT\r\n"},
      {"formfeed.psp", "PAGE ONE\r\nSTILL ONE\r\n\f\r\nPAGE TWO\r\n\fPAGE THREE"},
  };
  for (const Case &c : cases) {
    spit("REPORT.PRN", c.text);
    std::string ps;
    ASSERT_EQ(prt_to_postscript("REPORT.PRN", 0, ps), PRT_DONE) << c.golden;
    EXPECT_EQ(ps, "REPORT.PSP");
    // SUITE_WRITE_GOLDEN=1 writes the golden files anew (to be read over).
    if (std::getenv("SUITE_WRITE_GOLDEN")) spit(golden(c.golden), slurp("REPORT.PSP"));
    EXPECT_EQ(slurp("REPORT.PSP"), slurp(golden(c.golden))) << c.golden;
  }
}

TEST_F(Print, OrientationComesFromTheFirstLines) {
  auto font = [&](const std::string &text, int flags) {
    spit("R.PRN", text);
    std::string ps;
    EXPECT_EQ(prt_to_postscript("R.PRN", flags, ps), PRT_DONE);
    std::string out = slurp("R.PSP");
    // The font size tells the layouts apart: 8 for landscape, 11 for portrait. The line end in
    // front makes the number match as a whole line, and '?' matches neither expectation.
    return out.find("\r\n8 scalefont\r\n") != std::string::npos ? 'L' : out.find("\r\n11 scalefont\r\n") != std::string::npos ? 'P' : '?';
  };
  std::string lines19;
  for (int i = 0; i < 19; ++i) lines19 += "LINE\r\n";
  // The limit applies to the part between carriage returns: 82 characters stay portrait and 83
  // turn the page. Parts of 60 and 82 in one line stay portrait, because the CR sets the count
  // back to 0.
  struct Case {
    std::string text;
    int flags;
    char orientation;
  } cases[] = {
      {"A\r\nB\r\nC\r\n" + long_line(90) + "\r\n", 0, 'L'},
      {long_line(82) + "\r\n", 0, 'P'},
      {long_line(83) + "\r\n", 0, 'L'},
      {long_line(60) + "\r" + long_line(82) + "\r\n", 0, 'P'},
      {long_line(60) + "\r" + long_line(83) + "\r\n", 0, 'L'},
      {lines19 + long_line(100) + "\r\n", 0, 'P'},
      {lines19 + long_line(100) + "\r\n", PRT_WIDE, 'L'},
      {long_line(100), 0, 'L'},
      {"", 0, 'P'},
  };
  for (const Case &c : cases) EXPECT_EQ(font(c.text, c.flags), c.orientation) << c.text.size() << " " << c.flags;
}

// The lines shown, in order, from a PostScript file.
std::vector<std::string> shown_lines(const std::string &ps) {
  std::vector<std::string> out;
  std::istringstream in(ps);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // "(" and ") show" add 7 characters to the text: "(A) show" has 8, and substr(1, 1) gives "A".
    // The length test keeps the compare position valid and still admits an empty line, "() show".
    // Escaping backslashes stay in the result.
    if (l.size() >= 7 && l.front() == '(' && l.compare(l.size() - 6, 6, ") show") == 0) out.push_back(l.substr(1, l.size() - 7));
    if (l == "showpage") out.push_back("<page>");
  }
  return out;
}

TEST_F(Print, LongLinesGoOnAndPagesEndByCountOrFormFeed) {
  struct Case {
    std::string text;
    std::vector<std::string> shown;
  } cases[] = {
      // Portrait holds 81 characters; the rest goes on in the next line.
      {"A\r\n" + long_line(100) + "\r\n", {"A", long_line(81), long_line(100).substr(81), "<page>"}},
      // A line of exactly 81 characters keeps its own line end.
      {long_line(81) + "\r\nNEXT\r\n", {long_line(81), "NEXT", "<page>"}},
      {long_line(81) + "\fNEXT", {long_line(81), "<page>", "NEXT", "<page>"}},
      // No line end at the end of the text.
      {"ONE\r\nTWO", {"ONE", "TWO", "<page>"}},
      // A lone LF ends a line too; a form feed mid-line ends it and the page.
      {"ONE\nTW\fO\r\n", {"ONE", "TW", "<page>", "O", "<page>"}},
      {"(A)\\B", {"\\(A\\)\\\\B", "<page>"}},
  };
  // Fifteen short lines first keep the page portrait.
  std::string head;
  std::vector<std::string> head_shown;
  // Fifteen line ends use up the orientation scan, so the 100-character case behind them cannot
  // turn the page. The 15 lines and the few of a case stay below 63, so no page ends by count
  // here.
  for (int i = 0; i < 15; ++i) head += "-\r\n", head_shown.push_back("-");
  for (const Case &c : cases) {
    spit("R.PRN", head + c.text);
    std::string ps;
    ASSERT_EQ(prt_to_postscript("R.PRN", 0, ps), PRT_DONE);
    std::vector<std::string> want = head_shown;
    want.insert(want.end(), c.shown.begin(), c.shown.end());
    if (c.shown.empty()) want.push_back("<page>");
    EXPECT_EQ(shown_lines(slurp("R.PSP")), want) << c.text;
  }
  // Landscape holds 133.
  spit("R.PRN", long_line(140));
  std::string ps;
  ASSERT_EQ(prt_to_postscript("R.PRN", 0, ps), PRT_DONE);
  // A part of 140 characters makes the page landscape, so the line splits after 133 and the last 7
  // go on in the next.
  EXPECT_EQ(shown_lines(slurp("R.PSP")), (std::vector<std::string>{long_line(133), long_line(140).substr(133), "<page>"}));
  spit("R.PRN", "");
  ASSERT_EQ(prt_to_postscript("R.PRN", 0, ps), PRT_DONE);
  // The page loop of convert does not run without a first byte; the file then holds only the
  // definitions and the font choice, and the call still succeeds.
  EXPECT_EQ(shown_lines(slurp("R.PSP")), std::vector<std::string>{}) << "no text, no page";
  // 63 lines a portrait page; the 64th starts the next.
  std::string text;
  for (int i = 1; i <= 64; ++i) text.append("L").append(std::to_string(i)).append("\r\n");
  spit("R.PRN", text);
  ASSERT_EQ(prt_to_postscript("R.PRN", 0, ps), PRT_DONE);
  std::vector<std::string> s = shown_lines(slurp("R.PSP"));
  // 64 lines and two page marks make 66 entries. The assertion ends the test on any other size,
  // which keeps the indexes below within the vector.
  ASSERT_EQ(s.size(), 66u);
  EXPECT_EQ(s[62], "L63");
  EXPECT_EQ(s[63], "<page>");
  EXPECT_EQ(s[64], "L64");
  // Bytes other than the three escaped ones are kept.
  spit("R.PRN", std::string("\x1b\x12\t\xb3\x00Z", 6));
  ASSERT_EQ(prt_to_postscript("R.PRN", 0, ps), PRT_DONE);
  EXPECT_EQ(shown_lines(slurp("R.PSP")), (std::vector<std::string>{std::string("\x1b\x12\t\xb3\x00Z", 6), "<page>"}));
}

TEST_F(Print, PostScriptNamesAndFailures) {
  // The stem ends at the first "." or after 8 characters: LONGERNAME is cut to LONGERNA, and
  // AB.C.PRN gives AB. The directory is kept with whichever separator it was written.
  struct Case {
    const char *text, *ps;
  } cases[] = {{"REPORT.PRN", "REPORT.PSP"}, {"LONGERNAME.PRN", "LONGERNA.PSP"}, {"AB.C.PRN", "AB.PSP"},
               {"NODOT", "NODOT.PSP"}, {"sub\\X.PRN", "sub\\X.PSP"}, {"sub/Y.PRN", "sub/Y.PSP"}};
  fs::create_directories("sub");
  for (const Case &c : cases) {
    // The helpers work on host paths while the printing code takes file-layer names, so names such
    // as "sub\X.PRN" are translated before the file is made or looked up.
    std::string host;
    ASSERT_TRUE(pf_host_name(c.text, host));
    spit(host, "TEXT\r\n");
    std::string ps;
    EXPECT_EQ(prt_to_postscript(c.text, 0, ps), PRT_DONE) << c.text;
    EXPECT_EQ(ps, c.ps);
    ASSERT_TRUE(pf_host_name(c.ps, host));
    EXPECT_TRUE(fs::exists(host)) << c.ps;
  }
  std::string ps;
  EXPECT_EQ(prt_to_postscript("MISSING.PRN", 0, ps), PRT_NOFILE);
  spit("SELF.PSP", "TEXT\r\n");
  // Both names lead to the same host file, and this is noticed before the output is opened with
  // PF_TRUNC, so the text survives.
  EXPECT_EQ(prt_to_postscript("SELF.PSP", 0, ps), PRT_NOPS) << "the text would be overwritten";
  EXPECT_EQ(slurp("SELF.PSP"), "TEXT\r\n");
  spit("FULL.PRN", std::string(3000, 'x'));
  // Each line of PostScript is one write, so the third falls among the definitions at the head.
  // The writer then stops writing, and the partly written file is removed after its close.
  pf_hook_fail(PF_CALL_WRITE, 3, PF_FAULT_NOSPACE);
  EXPECT_EQ(prt_to_postscript("FULL.PRN", 0, ps), PRT_NOPS);
  pf_hook_clear();
  EXPECT_FALSE(fs::exists("FULL.PSP")) << "a cut PostScript file is not left behind";
}

// ---- the printer port ------------------------------------------------------------

TEST_F(Print, AFilePortReceivesCarriageReturnBytesAndFormFeed) {
  setenv("LPT2", "lpt2.out", 1);
  printer(8, 1, 0, 0);
  spit("REPORT.PRN", "LINE 1\r\nLINE 2\r\n");
  EXPECT_EQ(prt_print_file("REPORT.PRN", 0), PRT_DONE);
  EXPECT_EQ(slurp("lpt2.out"), "\rLINE 1\r\nLINE 2\r\n\f");
  EXPECT_TRUE(fs::exists("REPORT.PRN"));
  EXPECT_EQ(prt_print_file("REPORT.PRN", PRT_DELETE), PRT_DONE);
  EXPECT_EQ(slurp("lpt2.out"), "\rLINE 1\r\nLINE 2\r\n\f\rLINE 1\r\nLINE 2\r\n\f") << "the port's file is appended to";
  EXPECT_FALSE(fs::exists("REPORT.PRN")) << "deleted once printed";
  EXPECT_EQ(prt_print_file("REPORT.PRN", 0), PRT_NOFILE);
}

TEST_F(Print, AnUnwritablePortGivesNotReadyAndSendsNothing) {
  spit("REPORT.PRN", "TEXT\r\n");
  // The directory does not exist, so the port's file cannot be made; prt_ready fails before the
  // leading carriage return is sent.
  setenv("LPT1", "no-such-dir/lpt1.out", 1);
  printer(8, 0, 0, 0);
  EXPECT_EQ(prt_print_file("REPORT.PRN", PRT_DELETE), PRT_NOTREADY);
  EXPECT_TRUE(fs::exists("REPORT.PRN")) << "not printed, so not deleted";
  EXPECT_FALSE(fs::exists("no-such-dir"));
  unsetenv("LPT1");
  EXPECT_EQ(prt_print_file("REPORT.PRN", 0), PRT_NOTREADY) << "a port that is not configured";
  prt_port_init(0, 0);
  EXPECT_EQ(prt_ready(), -2);
  setenv("LPT1", "lpt1.out", 1);
  prt_port_init(0, 0);
  EXPECT_EQ(prt_ready(), 1);
  EXPECT_EQ(prt_port_status(), 0x90);
}

TEST_F(Print, AFailedWriteToThePortIsNoSuccess) {
  // Opening /dev/full works, but writes to it fail for lack of space. With buffering the error may
  // show only when the port is closed, so the result of pport_close has to count before the report
  // is deleted.
  setenv("LPT1", "/dev/full", 1);
  spit("REPORT.PRN", std::string(10000, 'x'));
  printer(8, 0, 0, 0);
  EXPECT_EQ(prt_print_file("REPORT.PRN", PRT_DELETE), PRT_NOTREADY) << "the full device took nothing";
  EXPECT_TRUE(fs::exists("REPORT.PRN"));
}

TEST_F(Print, PostScriptPrintersGetThePostScriptFile) {
  setenv("LPT1", "lpt1.out", 1);
  printer(8, 0, 0, 0);
  // Conversion depends on prt_kind, not on the configuration's type, which stays 8 here. The
  // converted file is removed after a direct print in any case, the report only because of
  // PRT_DELETE.
  shared_blk.prt_kind = 11;
  spit("REPORT.PRN", "HELLO (X)\r\n");
  EXPECT_EQ(prt_print_file("REPORT.PRN", PRT_DELETE), PRT_DONE);
  EXPECT_EQ(slurp("lpt1.out"), "\r" + slurp(golden("hello.psp")) + "\f");
  EXPECT_FALSE(fs::exists("REPORT.PSP"));
  EXPECT_FALSE(fs::exists("REPORT.PRN"));
  EXPECT_EQ(prt_print_file("REPORT.PRN", 0), PRT_NOFILE);
}

// A serial printer on a pseudo-terminal: the test is the printer.
struct SerialPrinter {
  // The master side is the printer's end; held is an extra handle on the side the program opens.
  int master = -1, held = -1;
  std::string slave;
  SerialPrinter() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // A constructor cannot use the fatal assertions, so a failure leaves slave empty, and each
    // test checks that before going on.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = ptsname(master);
    // Raw from the start, so that an XOFF sent before the port is set up
    // waits in the line as a byte; held open, so that the line stays up
    // between the program's opens.
    held = open(slave.c_str(), O_RDWR | O_NOCTTY);
    struct termios t;
    tcgetattr(held, &t);
    // Raw mode also switches off the terminal's own XON/XOFF handling, echo and line-end
    // translation, so both directions carry plain bytes.
    cfmakeraw(&t);
    tcsetattr(held, TCSANOW, &t);
  }
  ~SerialPrinter() {
    if (held >= 0) close(held);
    if (master >= 0) close(master);
  }
  void send(char c) { ASSERT_EQ(write(master, &c, 1), 1); }
  // Sends bytes before the program prints, and waits until its side of the
  // line has them (the line hands bytes over a little later).
  void queue(const std::string &s) {
    int n = 0;
    for (char c : s) send(c);
    for (int i = 0; i < 1000 && n < static_cast<int>(s.size()); ++i) {
      struct pollfd p{held, POLLIN, 0};
      poll(&p, 1, 10);
      // FIONREAD counts the waiting bytes without reading them, so the XOFF is still there for
      // prt_port_out to find. The count must match exactly, so bytes left over from an earlier
      // print would fail the check.
      ioctl(held, FIONREAD, &n);
    }
    ASSERT_EQ(n, static_cast<int>(s.size()));
  }
  // What arrives within the time (stops early after the form feed).
  std::string take(int ms) {
    std::string got;
    for (;;) {
      struct pollfd p{master, POLLIN, 0};
      // The time limit starts anew for each chunk, so it bounds the silence between chunks and not
      // the whole transfer.
      if (poll(&p, 1, ms) != 1) break;
      char buf[256];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      if (got.back() == '\f') break;
    }
    return got;
  }
};

TEST_F(Print, XoffHoldsTheBytesUntilXon) {
  SerialPrinter p;
  ASSERT_FALSE(p.slave.empty());
  setenv("COM1", p.slave.c_str(), 1);
  printer(8, 2, 1, 0);
  spit("REPORT.PRN", "SERIAL TEXT\r\n");
  p.queue("\x13");  // XOFF before anything is sent
  int result = 0;
  // The print blocks in wait_xon until this thread sends XON, so it needs a thread of its own.
  // Checks before the join must not leave the test early, because destroying a thread that is
  // still joinable ends the process.
  std::thread t([&] { result = prt_print_file("REPORT.PRN", 0); });
  EXPECT_EQ(p.take(300), "") << "nothing while XOFF holds";
  p.send(17);
  std::string got = p.take(30000);
  // The join must come before result is read, since the other thread writes it.
  t.join();
  EXPECT_EQ(result, PRT_DONE);
  EXPECT_EQ(got, "\rSERIAL TEXT\r\n\f");
}

TEST_F(Print, NoXonEndsWithNotReadyWithinTheLimit) {
  SerialPrinter p;
  ASSERT_FALSE(p.slave.empty());
  setenv("COM2", p.slave.c_str(), 1);
  printer(9, 3, 0, 0);
  // wait_xon adds 100 ms for each silent receive, so it gives up after three of them.
  prt_waits.xon_ms = 300;
  spit("REPORT.PRN", "NEVER SENT\r\n");
  p.queue("\x13");
  EXPECT_EQ(prt_print_file("REPORT.PRN", PRT_DELETE), PRT_NOTREADY);
  EXPECT_TRUE(fs::exists("REPORT.PRN"));
  // The XOFF is noticed before the leading carriage return goes out, so not even that byte
  // arrives.
  EXPECT_EQ(p.take(100), "");
  // Characters other than XON while waiting do not release the printer.
  p.queue("\x13" "abc");
  EXPECT_EQ(prt_print_file("REPORT.PRN", 0), PRT_NOTREADY);
}

TEST_F(Print, APrinterThatTakesNothingEndsWithNotReady) {
  SerialPrinter p;
  ASSERT_FALSE(p.slave.empty());
  setenv("COM1", p.slave.c_str(), 1);
  printer(8, 2, 0, 0);
  // One byte gets at most three tries of 50 ms, the first and two resends, after up to 300 ms for
  // the transmitter to empty. Either limit ends the print with the same result.
  prt_waits = PRTWAITS{300, 300, 50, 2};
  // Nobody reads the printer's side: once the line's buffers are full, no
  // byte is taken, and the resends end.
  spit("REPORT.PRN", std::string(1 << 20, 'x'));
  EXPECT_EQ(prt_print_file("REPORT.PRN", 0), PRT_NOTREADY);
}

// ---- the spooler ----------------------------------------------------------------

TEST_F(Print, TheSpoolersFirstLineGivesTheResult) {
  setenv("PRINT", argrec().c_str(), 1);
  shared_blk.spooler = 1;
  printer(8, 0, 0, 0);
  spit("REPORT.PRN", "TEXT\r\n");
  // An empty first line means success, but an empty answer does not. A letter and a colon at the
  // start are taken as a file name in an error message, so "1:" and a single blank count as
  // unknown answers.
  struct Case {
    const char *answer;
    int result;
  } cases[] = {
      {"\r\n    A:REPORT.PRN is currently being printed\r\n", PRT_DONE},
      {"\n", PRT_DONE},
      {"Errors on list device indicate that it\r\n    may be off-line. Please check it.\r\n", PRT_NOTREADY},
      {"PRINT queue is full\r\n", PRT_QFULL},
      {"PRINT queue is empty\r\n", PRT_QEMPTY},
      {"C:\\Q\\REPORT.PRN File not found\r\n", PRT_NOFILE},
      {"a:REPORT.PRN File not found\r\n", PRT_NOFILE},
      {"Invalid parameter\r\n", PRT_NOPS},
      {"", PRT_NOPS},
      {" \r\n", PRT_NOPS},
      {"1:\r\n", PRT_NOPS},
  };
  for (const Case &c : cases) {
    setenv("ARGREC_ANSWER", c.answer, 1);
    EXPECT_EQ(prt_print_file("REPORT.PRN", 0), c.result) << c.answer;
  }
  // Only the first 80 characters of the first line are read.
  setenv("ARGREC_ANSWER", (std::string(80, 'x') + "\r\n").c_str(), 1);
  EXPECT_EQ(prt_print_file("REPORT.PRN", 0), PRT_NOPS);
  setenv("ARGREC_ANSWER", (std::string(79, ' ') + "PRINT queue is full\r\n").c_str(), 1);
  // The queue message starts at character 80, and answers are compared only from the start of the
  // line, so it is not recognised.
  EXPECT_EQ(prt_print_file("REPORT.PRN", 0), PRT_NOPS);
  // No answer file at all.
  fs::remove("outfile");
  // A directory of that name keeps "outfile" from being opened as a file, which gives PRT_NOFILE
  // and not PRT_NOPS.
  fs::create_directory("outfile");
  EXPECT_EQ(prt_print_file("REPORT.PRN", 0), PRT_NOFILE);
  fs::remove("outfile");
  // No spooler to start.
  setenv("PRINT", "no-such-spooler", 1);
  EXPECT_EQ(prt_print_file("REPORT.PRN", 0), PRT_NOPS);
  unsetenv("PRINT");
  spit("outfile", "\r\n");
  // The "outfile" left here has an empty first line, which would read as PRT_DONE if it were used.
  EXPECT_EQ(prt_print_file("REPORT.PRN", 0), PRT_NOPS) << "an old answer is not taken for a new one";
}

TEST_F(Print, TheSpoolerGetsTheNameAsOneArgument) {
  setenv("PRINT", argrec().c_str(), 1);
  setenv("ARGREC_ANSWER", "\r\n", 1);
  shared_blk.spooler = 1;
  printer(8, 1, 0, 0);
  // The name holds characters a shell would act on. Had it passed through a shell, the files
  // looked for below would appear, and the recorded arguments would differ.
  const std::string hostile = "A B;touch pwned $(touch pwned2) `touch pwned3` > x.PRN";
  spit(hostile, "TEXT\r\n");
  EXPECT_EQ(prt_print_file(hostile.c_str(), PRT_DELETE), PRT_DONE);
  EXPECT_EQ(args(), (std::vector<std::string>{argrec(), hostile}));
  for (const char *f : {"pwned", "pwned2", "pwned3", "x.PRN"}) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_EQ(slurp("kill.lst"), hostile + "\r\n");
  EXPECT_TRUE(fs::exists(hostile)) << "the spooler deletes it, not the program";
  // PostScript: the converted file goes, and is listed for deletion too.
  shared_blk.prt_kind = 11;
  spit("R.PRN", "TEXT\r\n");
  EXPECT_EQ(prt_print_file("R.PRN", PRT_DELETE), PRT_DONE);
  EXPECT_EQ(args(), (std::vector<std::string>{argrec(), "R.PSP"}));
  // print_spooled lists the report first, because of PRT_DELETE, and then the converted file,
  // which is listed on each run. Nothing is removed by the program itself, so R.PRN can be printed
  // again below.
  EXPECT_EQ(slurp("kill.lst"), hostile + "\r\nR.PRN\r\nR.PSP\r\n");
  EXPECT_EQ(prt_print_file("R.PRN", 0), PRT_DONE);
  EXPECT_EQ(slurp("kill.lst"), hostile + "\r\nR.PRN\r\nR.PSP\r\nR.PSP\r\n") << "without flag 1 only the PostScript file";
  // A name that would break a line of "kill.lst" is refused.
  EXPECT_EQ(prt_print_file("R.PRN\r\nsecret", PRT_DELETE), PRT_NOFILE);
  // Serial ports never use the spooler.
  printer(8, 2, 0, 0);
  // The old record must go first, so that its absence afterwards shows that the spooler was not
  // started.
  fs::remove("args");
  shared_blk.prt_kind = 0;
  // The spooler's answer is still an empty line, which would give PRT_DONE, so PRT_NOTREADY can
  // only come from the direct route to the serial port.
  EXPECT_EQ(prt_print_file("R.PRN", 0), PRT_NOTREADY);
  EXPECT_FALSE(fs::exists("args"));
}

}  // namespace
