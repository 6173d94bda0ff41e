// The record-definition generator over the fixture dictionary
// testdata/gen.dict: the definitions in each language with input and output
// pictures against golden files in dictfac/golden (rewritten when
// SUITE_UPDATE_GOLDEN is set), the C compiled by the system's C compiler,
// the COBOL columns, the form and destination road on the headless screen,
// and the failures on the way.
#include "dictfac/gen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dictfac/fac.h"
#include "dictfac/fac_testlib.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "reports/rpttest.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/outdest.h"
#include "ui/scr.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

using rpttest::lines_of;
using rpttest::slurp;

void golden(const std::string &name, const std::string &got) {
  const std::string path = std::string(std::getenv("SUITE_SOURCE_DIR")) + "/dictfac/golden/" + name + ".txt";
  if (std::getenv("SUITE_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << got;
    return;
  }
  EXPECT_EQ(got, slurp(path)) << name;
}

// Keys that fill the form (each field blanked first, then typed) and accept
// it with F3.
std::string form_keys(const std::string &name, const std::string &prefix, const std::string &lang,
                      const std::string &format) {
  return "{F1}{End}" + name + "{Tab}{F1}{End}" + prefix + "{Tab}{F1}{End}" + lang + "{Tab}{F1}{End}" + format +
         "{F3}";
}
using rpttest::file_keys;

// Runs the C compiler over a file, syntax only: its exit code (-1 when no
// compiler could be started).
int compile_c(const std::string &path) {
  const char *argv[] = {"cc", "-std=c99", "-fsyntax-only", path.c_str(), nullptr};
  return pp_spawn("cc", argv);
}

// The allocation of the item list's buffer, as the program has it.
void *(*const real_alloc)(size_t) = gen_alloc;

struct Gen : ::testing::Test {
  FacTestDir env;
  std::string &dir = env.dir;
  TYPEDESC *rec = nullptr;

  void SetUp() override {
    env.begin("gen");
    if (HasFatalFailure()) return;
    open_dictionary("gen");
    pt_set(PTIME{1987, 3, 5, 14, 7, 9, 0}, 0);
    outdest = OUTDEST{OUT_NONE, ""};
    for (const char *v : {"LPT1", "PRINT", "SPOOL"}) unsetenv(v);
    msg_show(nullptr);
  }
  void TearDown() override {
    gen_alloc = real_alloc;
    pf_hook_clear();
    unsetenv("LPT1");
    env.end();
  }

  // The fixture (dictfac/testdata) or, with `sample`, the bundled sample
  // project as the project dictionary.
  void open_dictionary(const std::string &name, bool sample = false) {
    dict_close_all();
    dict_release_all();
    if (sample) {
      const std::string from = std::string(std::getenv("SUITE_BINARY_DIR")) + "/sample/pcqdd";
      for (const char *ext : {".dat", ".idx"})
        fs::copy_file(from + ext, dir + "/pcqdd" + ext, fs::copy_options::overwrite_existing);
    } else {
      FacTestDir::install(dir + "/pcqdd", name);
    }
    ASSERT_EQ(dict_open(&dict_files[0], "pcqdd", 0, 15, 15), 1);
    rec = type_by_code_or_name("REC", 3);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(dict_type_attach_cursor(rec), 1);
  }

  // Generate on the Record with the keys; every key must be taken.
  int run(const std::string &record, const std::string &keys) {
    scrtest_keys(keys.c_str());
    char name[65];
    std::memset(name, ' ', 64);
    name[64] = 0;
    std::memcpy(name, record.data(), record.size());
    const int st = fac_generate(name, rec);
    EXPECT_EQ(scrtest_keys_left(), 0u) << keys;
    return st;
  }
  // The definition of the Record in a file.
  std::string definition(const std::string &record, const std::string &prefix, const std::string &lang,
                         const std::string &format, const std::string &structure = "") {
    const std::string file = "OUT.TXT";
    pf_remove(file.c_str());
    EXPECT_EQ(run(record, form_keys(structure.empty() ? record : structure, prefix, lang, format) + file_keys(file)), 1)
        << record << " " << lang;
    EXPECT_EQ(scrtest_line(24), "Report completed");
    return slurp(dir + "/" + file);
  }
  std::string file(const std::string &name) const { return slurp(dir + "/" + name); }
};

// Every COBOL line within 72 columns; comments with "*" and continuation
// lines with "-" in column 7, every other line blank there.
void expect_cobol_columns(const std::string &text, const std::string &label) {
  int continued = 0;
  for (const std::string &l : lines_of(text)) {
    EXPECT_LE(l.size(), 72u) << label << ": " << l;
    if (l.empty()) continue;
    ASSERT_GE(l.size(), 8u) << label << ": " << l;
    EXPECT_EQ(l.substr(0, 6), "      ") << label << ": " << l;
    const char ind = l[6];
    EXPECT_TRUE(ind == ' ' || ind == '*' || ind == '-') << label << ": " << l;
    if (ind == '-') {
      continued++;
      EXPECT_EQ(l.substr(7, 4), "    ") << "continued in area B: " << l;
    }
  }
  EXPECT_GT(continued, 0) << label << " continues a long name and a long value";
}

}  // namespace

// ---- the language field -------------------------------------------------------

TEST(GenLanguage, FieldsAndTheirLanguages) {
  struct Case {
    const char *field;
    int lang;
  } cases[] = {
      {"C    ", GEN_C},     {"c    ", GEN_C},     {"CX   ", 0},         {"C   X", 0},
      {"B    ", GEN_BASIC}, {"BASIC", GEN_BASIC}, {"basic", GEN_BASIC}, {"BA   ", GEN_BASIC},
      {"B S C", GEN_BASIC}, {"BASIX", 0},         {"BSA  ", 0},         {"P    ", GEN_PLI},
      {"PL1  ", GEN_PLI},   {"PL/I ", GEN_PLI},   {"pl/i ", GEN_PLI},   {"PLI  ", GEN_PLI},
      {"PL/1x", GEN_PLI},   {"P  1 ", GEN_PLI},   {"PA   ", 0},         {"PL/X ", 0},
      {"CO   ", GEN_COBOL}, {"COBOL", GEN_COBOL}, {"cobol", GEN_COBOL}, {"COB  ", GEN_COBOL},
      {"CO OL", GEN_COBOL}, {"COBAL", 0},         {"COX  ", 0},         {"     ", 0},
      {"FORTR", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(gen_language(c.field), c.lang) << '"' << c.field << '"';
  const char nuls[5] = {'C', 0, 0, 0, 0};
  EXPECT_EQ(gen_language(nuls), GEN_C) << "NULs count as blanks";
}

// ---- definitions against golden files -----------------------------------------

TEST_F(Gen, EachLanguageWithInputAndOutputPictures) {
  // Input pictures without a prefix, output pictures with the prefix "-p-".
  struct Case {
    const char *lang;
    const char *golden;
  } cases[] = {{"C", "gen_c"}, {"BASIC", "gen_basic"}, {"PL/I", "gen_pli"}, {"COBOL", "gen_cobol"}};
  for (const Case &c : cases) {
    for (const bool output : {false, true}) {
      const std::string text = definition("ALL-CASES", output ? "-p-" : "", c.lang, output ? "OUTPUT" : "INPUT");
      const std::string name = std::string(c.golden) + (output ? "_output" : "_input");
      golden(name, text);
      if (std::strcmp(c.lang, "COBOL") == 0) expect_cobol_columns(text, name);
      if (std::strcmp(c.lang, "C") == 0) {
        const std::string path = dir + "/" + name + ".c";
        std::ofstream(path, std::ios::binary) << text;
        EXPECT_EQ(compile_c(path), 0) << name;
      }
    }
  }
}

TEST_F(Gen, ATwoByteBinaryAndAMissingElement) {
  // C: 9 blanks, "short" padded to 9, prefix and name run together.
  auto l = lines_of(definition("SMALL", "X", "C", "INPUT"));
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[0], "/* Record SMALL Generated:  5-MAR-87 */");
  EXPECT_EQ(l[1], "typedef struct {");
  EXPECT_EQ(l[2], "         short    XSHORT_NUM;");
  EXPECT_EQ(l[3], "         char     XNOT_IN_DICT[10];");
  EXPECT_EQ(l[4], "     /* The item above has not been defined to the QNDictionary */");
  EXPECT_EQ(l[5], "        } SMALL;");

  // COBOL: level 05, PIC S9999 at column 46, COMP on a line of its own;
  // kind 1 follows the line, the missing Element's comment comes before its
  // own line.
  l = lines_of(definition("SMALL", "X", "COBOL", "INPUT"));
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[0], "      *Record SMALL Generated:  5-MAR-87");
  EXPECT_EQ(l[1], "       01  SMALL.");
  const std::string item = "           05  XSHORT-NUM ";
  EXPECT_EQ(l[2], item + std::string(46 - item.size(), ' ') + "PIC S9999");
  EXPECT_EQ(l[3], std::string(28, ' ') + "COMP.");
  EXPECT_EQ(l[4], "      * The format you selected is undefined for the above item");
  EXPECT_EQ(l[5], "      * The item below has not been defined to the QNDictionary");
  const std::string missing = "           05  XNOT-IN-DICT ";
  EXPECT_EQ(l[6], missing + std::string(46 - missing.size(), ' ') + "PIC X(10).");
  EXPECT_EQ(l[7], "      * The format you selected is undefined for the above item");
}

TEST_F(Gen, TheCOfEveryFixtureRecordCompiles) {
  for (const char *record : {"ALL-CASES", "SMALL", "POSTAL-ADDRESS", "DEEP-1", "DEEP-8", "DEEP-10"}) {
    for (const char *prefix : {"", "-p-", "9"}) {
      const std::string text = definition(record, prefix, "C", "INPUT");
      const std::string path = dir + "/" + record + ".c";
      std::ofstream(path, std::ios::binary) << text;
      EXPECT_EQ(compile_c(path), 0) << record << " with the prefix \"" << prefix << '"';
    }
  }
}

// The names of the Records of the open project dictionary.
std::vector<std::string> record_names() {
  std::vector<std::string> names;
  DICTCUR cur;
  dict_cursor_init(&dict_files[0], &cur, type_by_code_or_name("REC", 3), KEY_ENTITY);
  static unsigned char buf[RECBUF_LEN];
  for (int st = dict_read_ge(&cur, buf, sizeof buf, "", 0, 4); st == ST_OK;
       st = dict_read_next(&cur, buf, sizeof buf, 8)) {
    std::string n(reinterpret_cast<const char *>(buf + ENT_CODE_LEN), ENT_NAME_LEN);
    names.push_back(n.substr(0, n.find_last_not_of(' ') + 1));
  }
  return names;
}

// Runs the COBOL compiler, syntax only, over the definition inside a
// program: its exit code, or -1 when there is no COBOL compiler.
int compile_cobol(const std::string &dir, const std::string &name, const std::string &definition) {
  const std::string path = dir + "/" + name + ".cob";
  std::ofstream(path, std::ios::binary) << "       IDENTIFICATION DIVISION.\r\n       PROGRAM-ID. GENTEST.\r\n"
                                           "       DATA DIVISION.\r\n       WORKING-STORAGE SECTION.\r\n"
                                        << definition << "       PROCEDURE DIVISION.\r\n           STOP RUN.\r\n";
  const char *argv[] = {"cobc", "-fsyntax-only", "-w", path.c_str(), nullptr};
  return pp_spawn("cobc", argv);
}

TEST_F(Gen, TheSampleRecordsInCAndCobol) {
  open_dictionary("", true);
  const std::vector<std::string> names = record_names();
  EXPECT_GE(names.size(), 3u);
  bool cobol = true;
  for (const std::string &record : names) {
    const std::string c = definition(record, "", "C", "INPUT");
    const std::string path = dir + "/" + record + ".c";
    std::ofstream(path, std::ios::binary) << c;
    EXPECT_EQ(compile_c(path), 0) << record;
    // The input pictures (output pictures are edited ones, for display);
    // "ORDER" is a word of COBOL.
    const std::string text = definition(record, "", "COBOL", "INPUT", record + "-DATA");
    for (const std::string &l : lines_of(text)) EXPECT_LE(l.size(), 72u) << record << ": " << l;
    const int rc = cobol ? compile_cobol(dir, record, text) : -1;
    if (rc == -1) cobol = false;  // no COBOL compiler on this machine
    else EXPECT_EQ(rc, 0) << record << "\n" << text;
  }
  // The nested Record comes inside its Record.
  const auto l = lines_of(definition("ORDER", "", "C", "INPUT"));
  EXPECT_NE(std::find(l.begin(), l.end(), "        struct {"), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), "                } ORDER_LINE[10];"), l.end());
}

// ---- the form and the destinations ---------------------------------------------

TEST(GenForm, NameAndLanguageAreChecked) {
  DictTestDir env;
  env.begin("genform");
  if (::testing::Test::HasFatalFailure()) return;
  struct Case {
    const char *name, *lang;
    int result;
    const char *message;
  } cases[] = {
      {"REC", "PL1  ", GEN_PLI, nullptr},
      {"REC", "PA   ", 0, "Illegal language; reenter"},
      {"", "C    ", 0, "Structure/map name is required"},
      {"", "PA   ", 0, "Structure/map name is required"},
      {" R", "CO   ", GEN_COBOL, nullptr},
  };
  for (const Case &c : cases) {
    unsigned char data[GEN_FORM_LEN];
    std::memset(data, ' ', sizeof data);
    std::memcpy(data + GEN_FORM_NAME, c.name, std::strlen(c.name));
    std::memcpy(data + GEN_FORM_LANG, c.lang, GEN_LANG_LEN);
    msg_show(nullptr);
    EXPECT_EQ(gen_form_check(data), c.result) << c.name << c.lang;
    EXPECT_EQ(scrtest_line(24), c.message ? c.message : "") << c.name << c.lang;
  }
  env.end();
}

TEST_F(Gen, TheFormRoad) {
  // A refused language or a blank name keeps the form; mended, it goes on.
  EXPECT_EQ(run("SMALL", form_keys("SMALL", "", "PA", "INPUT") + "{Tab}{Tab}{F1}{End}PL1{F3}" + file_keys("PLI.TXT")), 1);
  EXPECT_EQ(scrtest_line(24), "Report completed");
  auto l = lines_of(file("PLI.TXT"));
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[1], "dcl 01  SMALL,");
  EXPECT_EQ(run("SMALL", "{F1}{End}{F3}NEW-NAME{Tab}{Tab}C{F3}" + file_keys("NAMED.TXT")), 1);
  l = lines_of(file("NAMED.TXT"));
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0], "/* Record NEW_NAME Generated:  5-MAR-87 */");

  // The form comes preset with the Record's name and INPUT.
  EXPECT_EQ(run("SMALL", "{Esc}y"), ST_ESC);
  EXPECT_EQ(scrtest_row(3).substr(20, 6), "SMALL ");
  EXPECT_EQ(scrtest_row(6).substr(8, 6), "INPUT ");
  EXPECT_EQ(scrtest_line(24), "Action canceled");
  // ESC at the destination too; neither leaves a file.
  EXPECT_EQ(run("SMALL", form_keys("SMALL", "", "C", "") + "{Esc}"), ST_ESC);
  EXPECT_EQ(scrtest_line(24), "Action canceled");
  int files = 0;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() != ".dat" && e.path().extension() != ".idx") files++;
  EXPECT_EQ(files, 2) << "PLI.TXT and NAMED.TXT";

  // A Record without elements: message 24, no form.
  EXPECT_EQ(run("EMPTY-REC", ""), ST_OK);
  EXPECT_EQ(scrtest_line(24), msg_text(msg_ref(24)));
  EXPECT_EQ(run("NO-SUCH-RECORD", ""), ST_FAIL);
  EXPECT_EQ(scrtest_line(24), msg_text(msg_ref(31)));
}

TEST_F(Gen, OnTheScreenAndOnThePrinter) {
  const uint16_t fill = scr.fill;
  EXPECT_EQ(run("SMALL", form_keys("SMALL", "", "BASIC", "") + "s{Enter}"), 1);
  // The definition follows a first empty line; the last line asks for a key.
  EXPECT_EQ(scrtest_text(2), "        ! Record SMALL Generated:  5-MAR-87");
  EXPECT_EQ(scrtest_text(3), "        RECORD SMALL");
  EXPECT_EQ(scrtest_text(4), "        WORD    SHORT-NUM");
  EXPECT_EQ(scrtest_text(5), "        STRING  NOT-IN-DICT = 10");
  EXPECT_EQ(scrtest_text(7), "        END RECORD SMALL");
  EXPECT_EQ(scrtest_text(8) + scrtest_text(9), "");
  EXPECT_EQ(scrtest_text(10), "Type any key when ready to proceed") << scrtest_dump();
  EXPECT_EQ(scrtest_attr(2, 9), 0x07) << "the plain attribute";
  EXPECT_EQ(scr.fill, fill) << "the fill from before is back";

  // A printer file (a LaserJet on LPT1, the file lpt1.out here): reset and
  // set-up first, ESC "E" last; the printer file goes once printed.
  shared_blk.prt[0] = PRTCFG{4, 0, 0, 0, 0};
  shared_blk.prt_select = 0;
  setenv("LPT1", (dir + "/lpt1.out").c_str(), 1);
  EXPECT_EQ(run("SMALL", form_keys("SMALL", "", "C", "") + "p"), 1);
  EXPECT_EQ(scrtest_line(24), "Report completed");
  const std::string lpt = file("lpt1.out");
  EXPECT_NE(lpt.find("/* Record SMALL Generated:  5-MAR-87 */\r\ntypedef struct {\r\n"), std::string::npos) << lpt;
  EXPECT_EQ(lpt.substr(lpt.size() - 3), "\x1b" "E\f");
  for (const auto &e : fs::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".PRN");
}

// ---- failures on the way ----------------------------------------------------------

// The sizes the item list asked for.
std::vector<size_t> asked;

TEST_F(Gen, TheItemListShrinksToNothingAndSpills) {
  // The buffer shrinks by 100 bytes while it cannot be had.
  asked.clear();
  gen_alloc = [](size_t n) -> void * {
    asked.push_back(n);
    return n <= 1000 ? std::calloc(1, n) : nullptr;
  };
  const std::string want = definition("ALL-CASES", "", "COBOL", "INPUT");
  ASSERT_EQ(asked.size(), 46u);
  EXPECT_EQ(asked.front(), 5405u);
  EXPECT_EQ(asked[1], 5305u);
  EXPECT_EQ(asked.back(), 905u);

  // None at all: every item goes through the spill file, which goes.
  asked.clear();
  gen_alloc = [](size_t n) -> void * {
    asked.push_back(n);
    return nullptr;
  };
  EXPECT_EQ(definition("ALL-CASES", "", "COBOL", "INPUT"), want);
  EXPECT_EQ(asked.size(), 55u);
  EXPECT_EQ(asked.back(), 5u);
  for (const auto &e : fs::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".TMP");
}

TEST_F(Gen, AWriteThatFailsIsNoCompletedReport) {
  for (int n : {1, 2}) {
    pf_remove("FULL.TXT");
    pf_hook_fail(PF_CALL_WRITE, n, PF_FAULT_NOSPACE);
    EXPECT_EQ(run("ALL-CASES", form_keys("ALL-CASES", "", "C", "") + file_keys("FULL.TXT")), ST_FAIL) << n;
    pf_hook_clear();
    EXPECT_EQ(scrtest_line(24), msg_text(msg_ref(11))) << n;
  }
}

TEST_F(Gen, WithoutItsFormNothingIsWritten) {
  form_files_close();
  for (const char *ext : {".dat", ".idx"}) fs::remove(env.sys + "formsys" + ext);
  EXPECT_EQ(run("SMALL", ""), ST_FAIL);
  EXPECT_EQ(scrtest_line(24), "Could not open screen DD.GENER");
}
