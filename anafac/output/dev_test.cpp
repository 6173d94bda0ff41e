#include "anafac/output/dev.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anafac/output/out_testing.h"
#include "platform/input.h"
#include "platform/pfile.h"

using namespace outtest;

namespace {

struct Dev : OutTest {};

// An event script for the device, one event a line:
//   o NAME    dev_open_output      O NAME   dev_request D and O (no delete)
//   c         dev_close_output
//   t TEXT    dev_write_text       l TEXT   a piece    L TEXT   a piece, line end
//   k X N     dev_control(X, N)    (N a number, or 'c' for a character)
// Texts know \n, \t, \f and \xHH.
std::string unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'f') out += '\f';
    else if (c == 'x' && i + 2 < s.size() + 1) {
      out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else out += c;
  }
  return out;
}

void run_script(const std::string &script) {
  size_t p = 0;
  while (p < script.size()) {
    size_t e = script.find('\n', p);
    if (e == std::string::npos) e = script.size();
    std::string ev = script.substr(p, e - p);
    p = e + 1;
    if (ev.empty()) continue;
    std::string arg = ev.size() > 2 ? unescape(ev.substr(2)) : "";
    switch (ev[0]) {
      case 'o': dev_open_output(arg.c_str()); break;
      case 'O': dev_request("D", arg.c_str()); dev_request("O"); break;
      case 'c': dev_close_output(); break;
      case 't': dev_write_text(arg.c_str()); break;
      case 'l': dev_write_line(arg.c_str(), 0); break;
      case 'L': dev_write_line(arg.c_str(), 1); break;
      case 'k': {
        int v = arg.size() > 2 && arg[2] == '\'' ? arg[3] : std::stoi(arg.substr(2));
        dev_control(arg[0], v);
        break;
      }
      default: FAIL() << "unknown event " << ev;
    }
  }
}

const char kBoxes[] = "\\xDA\\xC2\\xBF\\xC3\\xC5\\xB4\\xC0\\xC1\\xD9\\xB3\\xC4";

// A report piece with every box character, a TAB and 0x14.
std::string sample_text() {
  return std::string("t A\\tB\\x14C ") + kBoxes + "  \\n\n";
}

void set_printer(int kind, int type, int port = 0, int landscape = 0) {
  shared_blk.prt_kind = int16_t(kind);
  shared_blk.prt[0] = PRTCFG{int16_t(type), int16_t(port), 0, int16_t(landscape), 0};
  shared_blk.prt_select = 0;
}

TEST_F(Dev, FamiliesGiveTheirGoldenBytes) {
  struct Case {
    const char *golden;
    int kind, type, landscape;
    std::string script;
  } cases[] = {
      {"plain.dev", 0, 8, 0, "o out.prn\n" + sample_text() + "L ABC  \nl ABC  \nc\n"},
      {"epson-two-opens.dev", 3, 8, 0,
       "o out.prn\n" + sample_text() + "k C 170\nk E 1\nk C 85\nk _ 1\nk P 6\nc\nO out.prn\nt X\\n\nc\n"},
      {"type12.dev", 12, 12, 0, "o out.prn\nt X\\n\nc\n"},
      {"type9-narrow.dev", 0, 9, 0, "o out.prn\nt X\\n\nc\n"},
      {"type9-wide.dev", 0, 9, 1, "o out.prn\nt X\\n\nk I 0\nc\n"},
      {"type10-wide.dev", 0, 10, 1, "o out.prn\nt X\\n\nc\n"},
      {"laserjet-nofont.dev", 4, 4, 0, "o out.prn\n" + sample_text() + "c\n"},
      {"laserjet5-landscape.dev", 5, 5, 1, "o out.prn\nt X\\n\nc\n"},
      {"toshiba.dev", 2, 8, 0,
       "o out.prn\n" + sample_text() + "k C 170\n" + sample_text() + "k S 0\nk L 9\nk F 120\nk I 0\nk E 1\nt BOLD\\n\nc\n"},
  };
  for (const Case &c : cases) {
    dev_reset();
    set_printer(c.kind, c.type, 0, c.landscape);
    run_script(c.script);
    expect_golden(c.golden, shown(slurp("out.prn")));
    fs::remove("out.prn");
  }
}

TEST_F(Dev, LaserJetFontIsEscapedOnlyOnTheSpoolerPath) {
  // A font holding TAB and ^Z; the spooler turns the escapes back.
  spit("LJXXPRTN.FNT", std::string("F\tO\x1AN") + "T");
  for (int spooler : {0, 1}) {
    dev_reset();
    set_printer(4, 4);
    shared_blk.spooler = int16_t(spooler);
    run_script("o out.prn\nt X\\n\nc\n");
    std::string got = slurp("out.prn");
    std::string font = spooler ? "F#*!&O#*!@NT" : "F\tO\x1AN" "T";
    EXPECT_EQ(got.substr(0, 2 + font.size()), "\x1B" "E" + font) << spooler;
    expect_golden(spooler ? "laserjet-font-spooler.dev" : "laserjet-font.dev", shown(got));
    fs::remove("out.prn");
  }
  // The printer's own file wins over the XX one; wide paper takes W.FNT.
  spit("LJLTLNDW.FNT", "WIDE");
  dev_reset();
  set_printer(4, 4, 0, 1);
  run_script("o out.prn\nc\n");
  EXPECT_EQ(slurp("out.prn").substr(0, 6), "\x1B" "EWIDE");
}

TEST_F(Dev, ToshibaFontSelectorsComeFromQtf) {
  struct Case {
    const char *qtf;
    const char *golden;
  } cases[] = {{"57", "toshiba-qtf57.dev"}, {"5", "toshiba-qtf5.dev"}};
  spit("QTOSH.FNT", "<TOSHIBA FONT>");
  setenv("SYS", dir.c_str(), 1);
  for (const Case &c : cases) {
    dev_reset();
    set_printer(2, 8);
    setenv("QTF", c.qtf, 1);
    run_script("o out.prn\nt ab\\n\nk C 170\n" + sample_text() + "k S 'S\nt cd\\n\nc\n");
    EXPECT_EQ(dev_state.font_chars[0], c.qtf[1] ? '5' : '1') << c.qtf;
    EXPECT_EQ(dev_state.font_chars[1], c.qtf[1] ? '7' : '0') << c.qtf;
    // Font '4' (the boxes at pitch 170 with "57", font 'S' with both) needs
    // the font file, sent once.
    EXPECT_EQ(dev_state.tosh_file, 'Y') << c.qtf;
    EXPECT_EQ(slurp("out.prn").find("<TOSHIBA FONT>"), slurp("out.prn").rfind("<TOSHIBA FONT>"));
    expect_golden(c.golden, shown(slurp("out.prn")));
    fs::remove("out.prn");
  }
  unsetenv("QTF");
}

TEST_F(Dev, ToshibaFontFileMissingOrCountedAsSent) {
  setenv("SYS", dir.c_str(), 1);
  setenv("QTF", "57", 1);
  set_printer(2, 8);
  run_script("o out.prn\nk C 170\nt \\xC5\\n\nc\n");
  EXPECT_EQ(dev_state.tosh_file, 'E');
  EXPECT_NE(slurp("out.prn").find("\x1B*4\xA4"), std::string::npos);
  dev_reset();
  setenv("TFL", "Yes", 1);
  spit("QTOSH.FNT", "<FONT>");
  run_script("o out2.prn\nk C 170\nt \\xC5\\n\nc\n");
  EXPECT_EQ(slurp("out2.prn").find("<FONT>"), std::string::npos);
  unsetenv("TFL");
  unsetenv("QTF");
}

TEST_F(Dev, ToshibaTranslationIsNotCutShort) {
  set_printer(2, 8);
  std::string text;
  for (int i = 0; i < 200; i++) text += i % 2 ? 'x' : char(0xC4);
  dev_open_output("out.prn");
  dev_write_line(text.c_str(), 0);
  dev_close_output();
  std::string got = slurp("out.prn");
  EXPECT_GT(got.size(), 800u);
  size_t xs = 0, lines = 0;
  for (char c : got) xs += c == 'x', lines += c == char(0xF1);
  EXPECT_EQ(xs, 100u);
  EXPECT_EQ(lines, 100u);
}

TEST_F(Dev, EpsonFontFile) {
  setenv("SYS", dir.c_str(), 1);
  set_printer(3, 8);
  // Missing: nothing downloaded, the output goes on.
  run_script("o out.prn\nk S 'S\nt a\\n\nc\n");
  EXPECT_NE(slurp("out.prn").find("a\r\n"), std::string::npos);
  // Records 1 and 3 define characters 1 and 3; record 2 (first byte 0) none.
  std::string font(36, '\x01');
  font[12] = 0;
  spit("QEPSON.FNT", font);
  dev_reset();
  run_script("o out2.prn\nk S 'S\nk S 'S\nc\n");
  std::string got = slurp("out2.prn");
  EXPECT_NE(got.find(std::string("\x1B&\0\x01\x01", 5) + std::string(12, '\x01')), std::string::npos);
  EXPECT_EQ(got.find(std::string("\x1B&\0\x02\x02", 5)), std::string::npos);
  EXPECT_NE(got.find(std::string("\x1B&\0\x03\x03", 5)), std::string::npos);
  // Loaded once for both selects.
  EXPECT_EQ(got.find(std::string("\x1B&\0\x01\x01", 5)), got.rfind(std::string("\x1B&\0\x01\x01", 5)));
}

TEST_F(Dev, PrinterNamesAndPorts) {
  // "PRN" (any case) with port word 2 opens COM1; no ^Z on a device.
  set_printer(0, 8, 2);
  spit("prn", "KEEP");
  run_script("o prn\nt X\\n\nc\n");
  EXPECT_EQ(slurp("com1.out"), "X\r\n");
  EXPECT_EQ(slurp("prn"), "KEEP");
  // Port words 0 and unknown open LPT1; a device name is appended to.
  dev_reset();
  set_printer(0, 8, 7);
  run_script("o\nt A\\n\nc\no LPT1\nt B\\n\nc\n");
  EXPECT_EQ(slurp("lpt1.out"), "A\r\nB\r\n");
  // "." and "CON" delete nothing; "." with the page writer on a file does
  // not loop.
  dev_reset();
  run_script("o .\nt X\\n\nc\no con\nc\n");
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(items(output_list), "");
}

TEST_F(Dev, AFileWrittenTwiceEndsInOneCtrlZ) {
  run_script("o out.prn\nt ONE\\n\nc\nO out.prn\nt TWO\\n\nc\n");
  EXPECT_EQ(slurp("out.prn"), "ONE\r\nTWO\r\n\x1A");
  // Only a final ^Z is written over; a fresh open deletes the old file.
  spit("b.prn", "DATA");
  run_script("O b.prn\nt X\\n\nc\n");
  EXPECT_EQ(slurp("b.prn"), "DATAX\r\n\x1A");
  run_script("o b.prn\nt Y\\n\nc\n");
  EXPECT_EQ(slurp("b.prn"), "Y\r\n\x1A");
}

TEST_F(Dev, PiecesAndLineEnds) {
  run_script("o out.prn\nl abc  \nL abc  \nL \\tx\\xC5\\xDA\\xC4\nc\n");
  EXPECT_EQ(slurp("out.prn"), "abc  abc\r\n x+ -\r\n\x1A");
  EXPECT_EQ(dev_state.line_ended, 1);
}

TEST_F(Dev, InternalOutputGoesToTheScreenList) {
  rpage_set_destination(RPAGE_SCREEN);
  run_script("o .\nL A\\tB\\xC5  \nL second\nc\n");
  EXPECT_EQ(items(output_list), "A B\xC5 \nsecond \n");
  EXPECT_EQ(dev_state.state, 'U');  // restored after the close
}

TEST_F(Dev, FailuresAreFatal) {
  EXPECT_TRUE(fatal([] { dev_request("X"); }));
  EXPECT_TRUE(fatal([] { dev_control('Q', 1); }));
  EXPECT_TRUE(fatal([] { dev_open_output("no/such/dir/out.prn"); }));
  dev_reset();
  set_printer(0, 8, 1);  // LPT2 has no path
  EXPECT_TRUE(fatal([] { dev_open_output("PRN"); }));
  dev_reset();
  set_printer(2, 8);
  run_script("o out.prn\nk C 110\n");
  EXPECT_TRUE(fatal([] { dev_write_line("x", 0); }));
  dev_reset();
  set_printer(0, 8);
  run_script("o out.prn\n");
  // The text is written in pieces: a full disk is found by the write of
  // the piece that holds it, at the latest at the close.
  pf_hook_fail(PF_CALL_WRITE, 1, PF_FAULT_NOSPACE);
  EXPECT_TRUE(fatal([] {
    dev_write_line("x", 1);
    dev_close_output();
  }));
  pf_hook_clear();
}

TEST_F(Dev, SpacePausesUntilTheNextKey) {
  run_script("o out.prn\n");
  scrtest_keys(" x");
  dev_write_line("a", 0);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  scrtest_keys("yz");
  dev_write_line("b", 0);
  EXPECT_EQ(scrtest_keys_left(), 1u);  // one key read and lost, no pause
  dev_close_output();
  EXPECT_EQ(slurp("out.prn"), "ab\x1A");
}

TEST_F(Dev, LineWidths) {
  struct Case {
    int kind, type, landscape, pitch, width;
    const char *qtf;
  } cases[] = {
      {0, 8, 0, 170, 80, nullptr},  {0, 8, 1, 85, 132, nullptr}, {0, 9, 1, 100, 105, nullptr},
      {3, 8, 0, 170, 132, nullptr}, {3, 8, 0, 85, 66, nullptr},  {3, 8, 1, 120, 158, nullptr},
      {2, 8, 0, 170, 133, nullptr}, {2, 8, 0, 170, 136, "57"},  {4, 4, 1, 100, 132, nullptr},
  };
  for (const Case &c : cases) {
    dev_reset();
    set_printer(c.kind, c.type, 0, c.landscape);
    if (c.qtf) setenv("QTF", c.qtf, 1);
    run_script("o out.prn\n");
    EXPECT_EQ(dev_line_width(c.pitch), c.width) << c.kind << " " << c.type << " " << c.pitch;
    dev_close_output();
    unsetenv("QTF");
  }
  dev_reset();
  run_script("o .\n");
  EXPECT_EQ(dev_line_width(100), 78);
  char kind[2];
  dev_printer_kind(kind);
  EXPECT_EQ(std::string(kind, 2), "R ");
}

TEST_F(Dev, KeyPoll) {
  EXPECT_EQ(kbd_poll(), 0);
  scrtest_keys("a{Up}");
  EXPECT_EQ(kbd_poll(), 'a');
  EXPECT_EQ(kbd_poll(), -SC_UP);
  EXPECT_EQ(kbd_poll(), 0);
}

}  // namespace
