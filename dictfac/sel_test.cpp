// Selection lists on the headless screen, over a project dictionary of 25
// Elements CUST-01 to CUST-25 and a few others (testdata/custs.dict): the pages and their
// markers, the keys, the mouse, the modes, and the type and relationship
// lists. Screens are compared with golden files in dictfac/golden (rewritten
// when SUITE_UPDATE_GOLDEN is set).
#include "dictfac/sel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dict/rlist.h"
#include "dictfac/fac_testlib.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

std::string binary_dir() { return std::getenv("SUITE_BINARY_DIR"); }
std::string source_dir() { return std::getenv("SUITE_SOURCE_DIR"); }

class SelTest : public ::testing::Test {
 protected:
  FacTestDir env;
  std::string &dir = env.dir;
  TYPEDESC *ele = nullptr;

  void SetUp() override {
    env.begin("sel");
    if (HasFatalFailure()) return;
    scr.fill = SCR_FILL_BLANK;
    FacTestDir::install(dir + "/pcqdd", "custs");
    ASSERT_EQ(dict_open(&dict_files[0], "pcqdd", 0, 15, 15), 1);
    ele = type_by_code_or_name("ELE", 3);
    sel_clear();
    msg_show(nullptr);
  }
  void TearDown() override { env.end(); }

  // Runs the list with a key script; every key must be taken.
  int run(const char *pattern, TYPEDESC *type, int mode, const char *keys) {
    scrtest_keys(keys);
    const int st = sel_entity_list(pattern, type, mode);
    EXPECT_EQ(scrtest_keys_left(), 0u) << keys;
    return st;
  }
  static std::string result() {
    std::string r(sel_result, strnlen(sel_result, 32));
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
  }
  static std::string row(int r) { return scrtest_text(r); }

  // The screen as text, each row marked by the attribute of its column 3:
  // 'n' normal (the cursor line), 'h' highlighted.
  static std::string screen() {
    const int normal = scr_attr_of(SA_NORMAL), high = scr_attr_of(SA_HIGH);
    std::string s;
    for (int r = 1; r <= 25; r++) {
      const int a = scrtest_attr(r, 3);
      s += a == normal ? 'n' : a == high ? 'h' : ' ';
      s += '|';
      s += scrtest_text(r);
      s += '\n';
    }
    return s;
  }
  // The screen against dictfac/golden/<name>.txt.
  static void golden(const std::string &name) {
    const std::string path = source_dir() + "/dictfac/golden/" + name + ".txt";
    const std::string got = screen();
    if (std::getenv("SUITE_UPDATE_GOLDEN")) {
      std::ofstream(path, std::ios::binary) << got;
      return;
    }
    std::ifstream f(path, std::ios::binary);
    ASSERT_TRUE(f.good()) << path;
    std::ostringstream want;
    want << f.rdbuf();
    EXPECT_EQ(got, want.str()) << name;
  }
  // The screen after the keys of a run that is then left with ESC.
  void golden_after(const char *pattern, TYPEDESC *type, int mode, const char *keys, const char *name) {
    // ESC leaves the screen as the keys before it made it.
    const std::string script = std::string(keys) + "{Esc}";
    scrtest_keys(script.c_str());
    EXPECT_EQ(sel_entity_list(pattern, type, mode), ST_ESC) << keys;
    EXPECT_EQ(scrtest_keys_left(), 0u) << keys;
    golden(name);
  }
};

// ---- stored entities ---------------------------------------------------------

TEST_F(SelTest, FirstPageEndsWithThePlusMarker) {
  golden_after("CUST-*", ele, SEL_PICK, "", "page1");
  EXPECT_EQ(row(6).substr(0, 12), "   CUST-01 .") << "the lines from row 6, column 3";
  EXPECT_NE(row(23).find("+"), std::string::npos) << "the marker on row 23";
  EXPECT_EQ(row(22).substr(0, 10), "   CUST-17");
}

TEST_F(SelTest, EnterOnThePlusMarkerShowsPageTwo) {
  golden_after("CUST-*", ele, SEL_PICK, "{Enter}", "page2");
  EXPECT_NE(row(6).find("-"), std::string::npos);
  EXPECT_EQ(row(7).substr(0, 10), "   CUST-18") << "the entity the marker displaced";
  // Back with PgUp: page 1 comes from the page list, the cursor on its "+".
  golden_after("CUST-*", ele, SEL_PICK, "{Enter}{PgUp}", "page1");
}

TEST_F(SelTest, Keys) {
  struct Case {
    const char *keys;
    int status;
    const char *result;
    const char *message;   // on row 24 after the last key but ESC
  } cases[] = {
      // The cursor starts on the "+" of a page that is not the last.
      {"{Up}{Enter}", ST_OK, "CUST-17", nullptr},
      // Down wraps from the "+" to the first line.
      {"{Down}{Enter}", ST_OK, "CUST-01", nullptr},
      {"{Tab}{Tab} {Enter}", ST_OK, "CUST-03", nullptr},
      {"{Left}{ShiftTab}{F3}", ST_OK, "CUST-16", nullptr},
      // On the last page the cursor starts on line 0 (the "-" marker).
      {"{PgDn}{Down}{Enter}", ST_OK, "CUST-18", nullptr},
      {"+{Up}{Enter}", ST_OK, "CUST-25", nullptr},
      {"+{Up}{Up}{Up}{Enter}", ST_OK, "CUST-23", nullptr},
      // Enter on the "-" marker goes back.
      {"{PgDn}{Enter}{Up}{Enter}", ST_OK, "CUST-17", nullptr},
      {"{PgDn}-{Down}{Enter}", ST_OK, "CUST-01", nullptr},
      {"{PgUp}{Esc}", ST_ESC, "", "You cannot page up from the first page"},
      {"-{Esc}", ST_ESC, "", "You cannot page up from the first page"},
      {"{PgDn}{PgDn}{Esc}", ST_ESC, "", "\x01\x16"},
      {"x{Esc}", ST_ESC, "", "\x01\x0f"},
      {"{Home}{Esc}", ST_ESC, "", "\x01\x0f"},
      {"{Esc}", ST_ESC, "", nullptr},
      {"{RClick 10 10}", ST_ESC, "", nullptr},
      // A mouse click on a line picks it; one beside the lines does nothing.
      {"{Click 8 20}", ST_OK, "CUST-03", nullptr},
      {"{Click 3 20}{Up}{Click 8 2}{Up}{Both 9 9}", ST_OK, "CUST-16", nullptr},
      // A click on the "+" marker pages down.
      {"{Click 23 5}{Down}{Click 7 30}", ST_OK, "CUST-18", nullptr},
  };
  for (const Case &c : cases) {
    sel_clear();
    msg_show(nullptr);
    EXPECT_EQ(run("CUST*", ele, SEL_PICK, c.keys), c.status) << c.keys;
    EXPECT_EQ(result(), c.result) << c.keys;
    if (c.message) {
      std::string want = c.message[0] == 1 ? std::string(msg_text(c.message)) : c.message;
      EXPECT_EQ(scrtest_line(24), want) << c.keys;
    }
  }
}

TEST_F(SelTest, PatternsAndModes) {
  // Nothing matches: message 23 and 102, no list drawn.
  EXPECT_EQ(run("NOSUCH*", ele, SEL_PICK, ""), ST_END);
  EXPECT_EQ(scrtest_line(24), msg_text(msg_ref(23)));
  // A pattern of blanks lists every Element; the prefix stops at the star.
  EXPECT_EQ(run("    ", ele, SEL_PICK, "{Down}{Down}{Enter}"), ST_OK);
  EXPECT_EQ(result(), "CUST-01") << "CUSS comes first, then CUST-01";
  EXPECT_EQ(run("CUSU*", ele, SEL_PICK, "{Enter}"), ST_OK);
  EXPECT_EQ(result(), "CUSU");
  EXPECT_EQ(run("CUST-2*", ele, SEL_PICK, "{Up}{Enter}"), ST_OK);
  EXPECT_EQ(result(), "CUST-25") << "a short last page: the cursor starts on line 0";

  // Mode 3: the first line stands for the whole pattern.
  golden_after("CUST-*", ele, SEL_PICK_OR_ALL, "", "mode3");
  EXPECT_EQ(run("CUST-*", ele, SEL_PICK_OR_ALL, "{Down}{Enter}"), ST_OK);
  EXPECT_EQ(result(), "CUST-*");
  EXPECT_EQ(run("CUST-*", ele, SEL_PICK_OR_ALL, "{Down}{Down}{Enter}"), ST_OK);
  EXPECT_EQ(result(), "CUST-01");
  EXPECT_EQ(run("CUST-*", ele, SEL_PICK_OR_ALL, "{Enter}{Down}{Enter}"), ST_OK);
  EXPECT_EQ(result(), "CUST-17") << "16 on the first page, behind the pattern's line";

  // sel_pick_one: a wildcard opens the list, a name is taken as it is.
  char name[65];
  std::memset(name, ' ', 64);
  name[64] = 0;
  std::memcpy(name, "CUST-1*", 7);
  scrtest_keys("{Down}{Enter}");
  EXPECT_EQ(sel_pick_one(name, ele), ST_OK);
  EXPECT_EQ(std::string(name, 8), "CUST-11 ");
  std::memcpy(name, "ANY NAME", 8);
  EXPECT_EQ(sel_pick_one(name, ele), ST_OK);
  EXPECT_EQ(result(), "ANY NAME") << "the name as it stands";
  EXPECT_EQ(scrtest_keys_left(), 0u);
  // Every list closed its page list: all slots are free.
  int lists[RL_SLOTS];
  for (int &l : lists) ASSERT_EQ(rlist_create(8, nullptr, 0, &l), ST_OK);
  for (int l : lists) rlist_close(l);
}

// The bundled sample: one prefix of its Elements fills more than a page.
TEST_F(SelTest, SamplePrefixFillsMoreThanAPage) {
  dict_close_all();
  dict_release_all();
  for (const auto &e : fs::directory_iterator(binary_dir() + "/sample"))
    fs::copy_file(e.path(), dir + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing);
  ASSERT_EQ(dict_open(&dict_files[0], "pcqdd", 0, 15, 15), 1);
  EXPECT_EQ(run("CUSTOMER-*", ele, SEL_PICK, "{Esc}"), ST_ESC);
  EXPECT_NE(row(23).find("+"), std::string::npos) << scrtest_dump();
  EXPECT_EQ(run("CUSTOMER-*", ele, SEL_PICK, "{Enter}{Down}{Enter}"), ST_OK);
  EXPECT_EQ(result().rfind("CUSTOMER-", 0), 0u) << result();
}

// ---- type and relationship lists ------------------------------------------------

TEST_F(SelTest, TypeListPagesOf17And16) {
  TYPEDESC *ent = type_by_number(62);
  golden_after("*", ent, SEL_PICK, "", "types1");
  golden_after("*", ent, SEL_PICK, "{Enter}", "types2");
  // Case-insensitive prefix; sorted by name; no system type.
  EXPECT_EQ(run("data*", ent, SEL_PICK, "{Down}{Enter}"), ST_OK);
  EXPECT_EQ(result(), "Data Flow Diagram");
  EXPECT_EQ(run("Menu*", ent, SEL_PICK, ""), ST_FAIL) << "Menu is a system type";
  EXPECT_EQ(scrtest_line(24), msg_text(msg_ref(23)));
  // Mode 2 lists the stored Entity Type entities instead: there are none.
  EXPECT_EQ(run("*", ent, SEL_PICK_STORED, ""), ST_END);
}

TEST_F(SelTest, RelationshipLists) {
  TYPEDESC *qdr = type_by_number(36), *dls = type_by_number(37);
  golden_after("REC *", qdr, SEL_PICK, "", "rel_record");
  EXPECT_EQ(run("rec *", qdr, SEL_PICK, "{Down}{Enter}"), ST_OK);
  EXPECT_EQ(result(), "REC Contains REC");
  EXPECT_EQ(run("ELE *", qdr, SEL_PICK, ""), ST_FAIL) << "no relationship type starts at Element";
  // The prefix goes on past the type code; the selector list holds the
  // relationship types of every type, and the types.
  EXPECT_EQ(run("DAS U*", qdr, SEL_PICK, "{Enter}"), ST_OK);
  EXPECT_EQ(result(), "DAS Uses ELE");
  EXPECT_EQ(run("DAS*", dls, SEL_PICK, "{Enter}"), ST_OK);
  EXPECT_EQ(result(), "DAS Explodes-To REC");
  EXPECT_EQ(run("Elem*", dls, SEL_PICK, "{Enter}"), ST_OK);
  EXPECT_EQ(result(), "Element");
}

}  // namespace
