// The title line, the name prompt and the output destination choice on the
// headless screen.
#include "ui/prompt.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ui/util.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/pfile.h"
#include "platform/testdir.h"
#include "ui/msg.h"
#include "ui/outdest.h"
#include "ui/scrtest.h"
#include "ui/scrtest_colour.h"

namespace fs = std::filesystem;

namespace {

using Prompts = ColourScreen;

using NamePrompt = Prompts;
using TitleLine = Prompts;

}  // namespace

// The fill word holds a character in its low byte (0xB0) and an attribute in its high byte (0x1F).
// Under it, the title rows must still come out as blanks with attribute 0x07, and the word must be
// unchanged afterwards.
TEST_F(TitleLine, PlainBlanksAndTheFillWordBack) {
  scr.fill = 0x1FB0;
  scr_puts("old title text", 2, 1, 0);
  scr_puts("row three", 3, 1, 0);
  scr_title("QNDICTIONARY");
  EXPECT_EQ(at(2, 1, 20), "   QNDICTIONARY     ");
  EXPECT_EQ(at(3, 1, 10), std::string(10, ' '));
  EXPECT_EQ(scrtest_attr(3, 1), 0x07);
  EXPECT_EQ(scr.fill, 0x1FB0);
  scr_puts("left part of the row and more", 21, 1, 0);
  scr_puts("left part of the row and more", 22, 1, 0);
  scr_clear_prompt();
  // "more" stands in columns 26 to 29 and blanks follow to 33, so the ninth character read is
  // column 34, the first one cleared. It shows the fill character, since scr_clear_prompt, unlike
  // scr_title, keeps the current fill.
  EXPECT_EQ(at(21, 26, 9), "more    \xB0");
  EXPECT_EQ(at(22, 26, 9), "more    \xB0");
}

// The whole 32 bytes are compared, so the padding after the name must still be blanks, with no NUL
// put in.
TEST_F(NamePrompt, OneBoxAcceptsAName) {
  char answer[32];
  memset(answer, ' ', sizeof answer);
  scrtest_keys("ABC{Enter}");
  EXPECT_EQ(prompt_names(answer, "Name ", nullptr, 0, 32), 1);
  std::string want(32, ' ');
  want.replace(0, 3, "ABC");
  EXPECT_EQ(std::string(answer, 32), want);
  // The box ends at column 79 and starts at 80 - 32; the label stands left.
  EXPECT_EQ(at(21, 42, 9), "Name  ABC");
  EXPECT_EQ(scrtest_attr(21, 48), scr_attr_of(SA_HIGH));
  EXPECT_EQ(scrtest_attr(21, 79), scr_attr_of(SA_HIGH));
  EXPECT_EQ(scrtest_attr(21, 47), scr_attr_of(SA_NORMAL));
}

// A refused Enter does not end the prompt: the keys after it go on editing the same text. Each row
// therefore holds the refusal and the repair in one key string, and the result is that of the last
// key.
TEST_F(NamePrompt, WildcardsAndLeadingBlanks) {
  struct {
    int flags;
    const char *keys;
    int result;
    const char *box1;  // first characters of box 1 afterwards
  } cases[] = {
      {0, "AB*{Enter}{End}{BS}{Enter}", 1, "AB  "},        // * refused, then accepted
      {0, "{Enter}X{F3}", 1, "X   "},                      // blank refused
      {0, "{Right} A{Enter}{Del}{Del}{Enter}", 1, "A   "},      // leading blank refused
      {PROMPT_WILD1, "ABC*{Enter}", 1, "ABC*"},
      {PROMPT_WILD1, "{Enter}", 1, "    "},
      {0, "AB{Esc}", 26, "AB  "},
      {0, "{RClick 1 1}", 26, "    "},
      {0, "AB{F2}{Tab}{Down}{Up}{ShiftTab}{PgDn}{Enter}", 1, "AB  "},
  };
  // Each row starts from a blank 16-byte answer. No keys may be left over, which shows that the
  // prompt ended on the last key and not on an earlier one; clearing the queue keeps a failed row
  // from feeding the next.
  for (const auto &c : cases) {
    char answer[16];
    memset(answer, ' ', sizeof answer);
    scrtest_keys(c.keys);
    EXPECT_EQ(prompt_names(answer, "Name ", nullptr, c.flags, 16), c.result) << c.keys;
    EXPECT_EQ(std::string(answer, 4), c.box1) << c.keys;
    EXPECT_EQ(scrtest_keys_left(), 0u) << c.keys;
    ph_keys_clear();
  }
}

// With width 32 the second name starts at answer + 32. The answer is blanked before each run, as
// the prompt edits what it finds there.
TEST_F(NamePrompt, TwoBoxes) {
  char answer[64];
  memset(answer, ' ', sizeof answer);
  scrtest_keys("FROM{Tab}TO{Enter}");
  EXPECT_EQ(prompt_names(answer, "From ", "  To ", PROMPT_TWO, 32), 1);
  EXPECT_EQ(std::string(answer, 4), "FROM");
  EXPECT_EQ(std::string(answer + 32, 4), "TO  ");
  EXPECT_EQ(at(21, 42, 10), "From  FROM");
  EXPECT_EQ(at(22, 42, 8), "  To  TO");
  // A box the editor never entered is shown highlighted too, its label not.
  memset(answer, ' ', sizeof answer);
  scrtest_keys("FROM{Enter}");
  // PROMPT_WILD2 is needed for this Enter to be accepted: box 2 is still blank and would otherwise
  // be refused.
  EXPECT_EQ(prompt_names(answer, "From ", "  To ", PROMPT_TWO | PROMPT_WILD2, 32), 1);
  EXPECT_EQ(scrtest_attr(22, 48), scr_attr_of(SA_HIGH));
  EXPECT_EQ(scrtest_attr(22, 79), scr_attr_of(SA_HIGH));
  EXPECT_EQ(scrtest_attr(22, 42), scr_attr_of(SA_NORMAL));
  // Box 2 takes no wildcard without flag 4: the editing goes back to it.
  memset(answer, ' ', sizeof answer);
  // The first Enter is refused for the * in box 2 and editing resumes there, so End and BS take
  // that * away and leave the one in box 1.
  scrtest_keys("A*{Down}B*{Enter}{End}{BS}{Enter}");
  EXPECT_EQ(prompt_names(answer, "From ", "  To ", PROMPT_TWO | PROMPT_WILD1, 32), 1);
  EXPECT_EQ(std::string(answer, 2), "A*");
  EXPECT_EQ(std::string(answer + 32, 2), "B ");
  memset(answer, ' ', sizeof answer);
  scrtest_keys("A*{Down}B*{Enter}");
  EXPECT_EQ(prompt_names(answer, "From ", "  To ", PROMPT_TWO | PROMPT_WILD1 | PROMPT_WILD2, 32), 1);
  // Up goes back to box 1.
  memset(answer, ' ', sizeof answer);
  scrtest_keys("A{Tab}B{Up}{End}C{Enter}");
  EXPECT_EQ(prompt_names(answer, "From ", "  To ", PROMPT_TWO, 32), 1);
  EXPECT_EQ(std::string(answer, 2), "AC");
}

// A box of 8 starts at column 72 and the two extra letters are dropped. The label is cut to 14
// characters and starts at 72 - 14 = 58, touching the box; column 80 stays blank.
TEST_F(NamePrompt, NarrowBoxAndLongLabel) {
  char answer[8];
  memset(answer, ' ', sizeof answer);
  scrtest_keys("ABCDEFGHIJ{Enter}");
  EXPECT_EQ(prompt_names(answer, "A label longer than fourteen", nullptr, 0, 8), 1);
  EXPECT_EQ(std::string(answer, 8), "ABCDEFGH");
  EXPECT_EQ(at(21, 72, 8), "ABCDEFGH");
  EXPECT_EQ(at(21, 58, 14), "A label longer");
  EXPECT_EQ(at(21, 80, 1), " ");
}

// ---- the output destination choice ---------------------------------------

namespace {

// Runs each destination test in a temporary directory, where the bare file names used by the tests
// are found again under dir. The screen is set up first and taken down last.
struct OutDest : Prompts {
  TestDir tmp_dir;
  fs::path dir;
  void SetUp() override {
    Prompts::SetUp();
    tmp_dir.make("qo", true);
    dir = tmp_dir.path();
  }
  void TearDown() override {
    tmp_dir.leave();
    Prompts::TearDown();
  }
};

}  // namespace

// Screen makes no file: the name is CON and the handle is the fixed OUT_STDOUT.
TEST_F(OutDest, Screen) {
  int h = 0;
  scrtest_keys("s");
  EXPECT_EQ(out_choose_dest(&h), 1);
  EXPECT_EQ(outdest.kind, OUT_SCREEN);
  EXPECT_STREQ(outdest.name, "CON");
  EXPECT_EQ(h, OUT_STDOUT);
  EXPECT_EQ(msg_current, nullptr);
}

// Two Downs move from item 0 past Screen to Printer. The handle returned is an open file that the
// caller must close.
TEST_F(OutDest, MenuOnRow23AndPrinterFile) {
  int h = -1;
  scrtest_keys("{Down}{Down}{Enter}");
  EXPECT_EQ(out_choose_dest(&h), 1);
  // Item 0 is the default name (7 letters and ".PRN"), then Screen, Printer.
  std::string row = scrtest_row(23);
  EXPECT_EQ(row.substr(54, 4), ".PRN");
  EXPECT_EQ(row.substr(61, 8), " Screen ");
  EXPECT_EQ(row.substr(71, 8), " Printer");
  EXPECT_EQ(scrtest_attr(23, 72), scr_attr_of(SA_NORMAL));  // chosen, current
  EXPECT_EQ(scrtest_attr(23, 62), scr_attr_of(SA_HIGH));
  EXPECT_EQ(outdest.kind, OUT_PRINTER);
  EXPECT_EQ(strlen(outdest.name), 11u);
  // The file made for the printer bears the same seven letters that the menu offered as item 0;
  // with ".PRN" that gives the length of 11.
  EXPECT_EQ(std::string(outdest.name).substr(0, 7), row.substr(47, 7));
  EXPECT_STREQ(outdest.name + 7, ".PRN");
  EXPECT_GE(h, 0);
  EXPECT_EQ(pf_close(h), 0);
  EXPECT_TRUE(fs::exists(dir / outdest.name));
}

// Rows run in order on the one global outdest. The rows that end in 26 expect an empty name, so
// leaving the choice must also wipe the name set by an earlier row. Trailing blanks are cut from a
// name, while leading or embedded ones are refused and edited again.
TEST_F(OutDest, FileNamesTable) {
  struct {
    const char *keys;
    int result;
    const char *name;
  } cases[] = {
      {"f{F1}{End}OUT.TXT{Enter}", 1, "OUT.TXT"},
      {"{Click 23 50}{F1}{End}A B{Enter}{Del}{Del}{Enter}", 1, "B"},   // embedded blank
      {"f{F1}{End} AB{Enter}{Del}{Enter}", 1, "AB"},                    // leading blank
      {"f{F1}{End}{Enter}{Tab}XY   {Enter}", 1, "XY"},                  // all blank, then trailing
      {"f{F1}{End}R.LST{Esc}", 26, ""},
      {"{Esc}", 26, ""},
      {"{RClick 5 5}", 26, ""},
      {"f{F1}{End}NODIR\\X{Enter}s", 1, "CON"},                                 // cannot open: again
  };
  for (const auto &c : cases) {
    int h = -1;
    scrtest_keys(c.keys);
    EXPECT_EQ(out_choose_dest(&h), c.result) << c.keys;
    EXPECT_STREQ(outdest.name, c.name) << c.keys;
    EXPECT_EQ(scrtest_keys_left(), 0u) << c.keys;
    if (h >= 0) pf_close(h);
    ph_keys_clear();
  }
  // Holds because the last row falls back to Screen after its file cannot be opened; a row added
  // behind it may change this.
  EXPECT_EQ(outdest.kind, OUT_SCREEN);
}

// Esc after a refusal leaves the reason on row 24, while the prompt on row 23 is wiped and no
// destination is set.
TEST_F(OutDest, RefusedNameKeepsItsMessage) {
  int h = -1;
  scrtest_keys("f{F1}{End}A B{Enter}{Esc}");
  EXPECT_EQ(out_choose_dest(&h), 26);
  EXPECT_EQ(outdest.kind, OUT_NONE);
  std::string r24 = scrtest_row(24);
  EXPECT_EQ(r24.substr(0, 53), "File name cannot have embedded blanks; choose another");
  // The prompt line is cleared from column 48.
  EXPECT_EQ(scrtest_char(23, 48), scr.fill & 0xFF);
}

TEST_F(OutDest, PrinterFileNeverReplacesAFileThatIsThere) {
  // A child in the same state learns the name the printer choice will get;
  // a file of that name is made, then the printer is chosen here.
  pid_t pid = fork();
  // Calling unique_name in the parent would use up the name. The child works on its own copy of
  // the state and hands the name back through next.nam.
  if (pid == 0) {
    char n[7];
    unique_name(n);
    int h = pf_open("next.nam", PF_RDWR | PF_CREATE | PF_TRUNC);
    // _exit ends the child without running the test framework's cleanup; status 0 means that all 7
    // bytes were written and the file closed.
    _exit(h >= 0 && pf_write_at(h, 0, n, 7) == 7 && pf_close(h) == 0 ? 0 : 1);
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  // The file holds 7 letters without a NUL; the zeroed eighth byte ends the string.
  char n[8] = {};
  int nh = pf_open("next.nam", PF_READ);
  ASSERT_EQ(pf_read_at(nh, 0, n, 7), 7);
  pf_close(nh);
  std::string taken = std::string(n) + ".PRN";
  {
    int h = pf_open(taken.c_str(), PF_RDWR | PF_CREATE);
    ASSERT_GE(h, 0);
    ASSERT_EQ(pf_write_at(h, 0, "keep", 4), 4);
    pf_close(h);
  }
  int h = -1;
  scrtest_keys("p");
  ASSERT_EQ(out_choose_dest(&h), 1);
  EXPECT_EQ(outdest.kind, OUT_PRINTER);
  // The printer choice must move on to another name, and the 4 bytes of "keep" must still be
  // there.
  EXPECT_NE(std::string(outdest.name), taken);
  EXPECT_EQ(strlen(outdest.name), 11u);
  EXPECT_STREQ(outdest.name + 7, ".PRN");
  EXPECT_EQ(fs::file_size(dir / taken), 4u);
  EXPECT_TRUE(fs::exists(dir / outdest.name));
  pf_close(h);
}

// The 12 old bytes must be gone as soon as the choice returns. Writing a byte and reading it back
// shows that the handle is open both ways.
TEST_F(OutDest, FileIsTruncated) {
  {
    int h = pf_open("OLD.TXT", PF_RDWR | PF_CREATE);
    ASSERT_GE(h, 0);
    ASSERT_EQ(pf_write_at(h, 0, "old contents", 12), 12);
    pf_close(h);
  }
  int h = -1;
  scrtest_keys("f{F1}{End}OLD.TXT{Enter}");
  ASSERT_EQ(out_choose_dest(&h), 1);
  EXPECT_EQ(outdest.kind, OUT_FILE);
  EXPECT_EQ(pf_size(h), 0);
  EXPECT_EQ(pf_write_at(h, 0, "x", 1), 1);
  char c = 0;
  EXPECT_EQ(pf_read_at(h, 0, &c, 1), 1);
  pf_close(h);
}

TEST_F(OutDest, FileTheProgramHoldsOpenIsRefused) {
  // The program holds "pcqdd.dat" open (here through another name that
  // differs in case); choosing it as the report file is refused, and the
  // file keeps its bytes.
  int held = pf_open("pcqdd.dat", PF_RDWR | PF_CREATE);
  ASSERT_GE(held, 0);
  ASSERT_EQ(pf_write_at(held, 0, "dictionary", 10), 10);
  int h = -1;
  // The refusal keeps the choice open, so Esc is needed to leave it. h must keep its -1, and the
  // size of 10 shows that the file was not truncated before being refused.
  scrtest_keys("f{F1}{End}PCQDD.DAT{Enter}{Esc}");
  EXPECT_EQ(out_choose_dest(&h), 26);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(pf_size(held), 10);
  pf_close(held);
  // Once closed it can be chosen (and is truncated).
  scrtest_keys("f{F1}{End}PCQDD.DAT{Enter}");
  // The same name is accepted now, so the refusal depended on the open handle and not on the name.
  ASSERT_EQ(out_choose_dest(&h), 1);
  EXPECT_EQ(pf_size(h), 0);
  pf_close(h);
}
