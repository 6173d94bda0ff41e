// anafac in a real terminal: Record Content on the sample through the menu,
// started by ./run-anafac; Element Access & Derivation with an element
// picked from the selection list; Data Model Validation through the menu with its
// arrow question, and the Data Relationship it completes; Data
// Normalization through the menu, and ended during its Phase Four; a read-only user
// whose validations change nothing; a batch request that the shared block carries,
// started through the launcher; the refusal of a dictionary that a running
// dictfac holds; the error road of a request whose TMP names no directory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "anafac/access/ana_testing.h"
#include "dict/entity.h"
#include "platform/sys.h"
#include "tests/e2e/harness/tmux.h"
#include "tools/dictbuild/dictbuild.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

using anatest::all_records;
using anatest::entity_record;
using anatest::log_status;

std::string pad32(const std::string &s) { return s + std::string(32 - s.size(), ' '); }

// From an analysis's option menu: Exit and Y back to the EXTENDED ANALYSIS
// menu, then Exit there; the program ends with 0.
void leave_analysis_and_program(TmuxRun &t) {
  t.text("E");
  ASSERT_TRUE(t.wait_for("Matrices will not be saved. Are you sure you want to exit? (Y,N)"))
      << t.dump();
  t.text("Y");
  ASSERT_TRUE(t.wait_for("7 Entity-Relationship Validation")) << t.dump();
  t.text("E");
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0) << t.dump();
}

// The analysis ITEM of the EXTENDED ANALYSIS menu, from its description
// page (which shows TITLE) executed.
void run_analysis(TmuxRun &t, const char *item, const char *title) {
  t.text(item);
  ASSERT_TRUE(t.wait_for(title)) << t.dump();
  t.text("X");
}

// The report or matrix ITEM of a reports or matrices menu shown, to the
// screen, until TITLE.
void on_screen(TmuxRun &t, const char *item, const char *title) {
  t.text(item);
  ASSERT_TRUE(t.wait_for("Where should output go?")) << t.dump();
  t.text("S");
  ASSERT_TRUE(t.wait_for(title)) << t.dump();
}

// The first row of the screen that holds TEXT (empty when none does).
std::string screen_row(TmuxRun &t, const char *text) {
  for (const std::string &r : t.screen())
    if (r.find(text) != std::string::npos) return r;
  return {};
}

// From a report or matrix on the screen: back to the menu it was picked
// from (until MENU shows), and on to the analysis's option menu.
void back_from_output(TmuxRun &t, const char *menu) {
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for(menu)) << t.dump();
  t.keys({"Escape"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// From a matrix on the screen: back to the matrices menu, to the
// analysis's menu, and out of the analysis and the program.
void leave_matrix_and_program(TmuxRun &t) {
  ASSERT_NO_FATAL_FAILURE(back_from_output(t, "A  ALL MATRICES"));
  leave_analysis_and_program(t);
}

struct Anafac : ::testing::Test {
  std::string dir, sys;
  void SetUp() override {
    if (!e2e_have_tmux()) GTEST_SKIP() << "tmux is not installed";
    const E2EPROJECT p = e2e_sample_project("afe");
    dir = p.dir;
    sys = p.sys;
    ASSERT_LT(sys.size() + 1, sizeof(SHAREDBLK::sysdir));
    ::setenv("FORM", (sys + "/").c_str(), 1);
    ::setenv("DSP", "EGAC", 1);
    ::setenv("TMP", dir.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  std::string config(const std::string &extra) {
    const std::string path = dir + "/launch.cfg";
    std::ofstream(path) << "sysdir = " << sys << "/\n" << extra;
    return path;
  }
  // anafac started through the launcher (with the configuration lines
  // EXTRA), up to its EXTENDED ANALYSIS menu.
  void start_menu(TmuxRun &t, const std::string &extra = "") {
    ASSERT_TRUE(t.start_launched(e2e_binary("anafac/anafac"), {}, dir, config(extra))) << t.dump();
    ASSERT_TRUE(t.wait_for("7 Entity-Relationship Validation")) << t.dump();
  }
  // The dictionary was closed and the page file removed.
  void expect_closed() {
    EXPECT_EQ(log_status(dir + "/pcqdd"), 0);
    EXPECT_FALSE(fs::exists(dir + "/virtual.vol"));
  }
};

// The menu, Record Content's description page and Execute; all reports on
// the screen, scrolled; a matrix drawn with box characters; Exit and Y,
// then Exit. The dictionary is closed and the page file gone.
TEST_F(Anafac, RecordContentThroughTheMenu) {
  ::setenv("ANAFAC_NO_BUILD", "1", 1);
  ::setenv("SUITE_BUILD", e2e_binary("").c_str(), 1);
  ::setenv("ANAFAC_PROJECT", dir.c_str(), 1);
  ::setenv("ANAFAC_SYSDIR", (sys + "/").c_str(), 1);
  TmuxRun t;
  auto shown = [&] {
    std::string text;
    for (const std::string &r : t.screen()) text += r + "\n";
    return text;
  };
  ASSERT_TRUE(t.start({"/bin/sh", e2e_source("run-anafac")}, dir)) << t.dump();
  for (const char *v : {"ANAFAC_NO_BUILD", "SUITE_BUILD", "ANAFAC_PROJECT", "ANAFAC_SYSDIR"})
    ::unsetenv(v);
  ASSERT_TRUE(t.wait_for("7 Entity-Relationship Validation")) << t.dump();
  EXPECT_EQ(t.row(2).find("EXTENDED ANALYSIS"), 3u) << t.dump();
  t.text("1");
  ASSERT_TRUE(t.wait_for("RECORD CONTENT ANALYSIS")) << t.dump();
  EXPECT_NE(t.row(7).find("Record Content Analysis examines Elements and"), std::string::npos);
  t.text("X");
  ASSERT_TRUE(t.wait_for(" MATRICES")) << t.dump();
  t.text("R");
  ASSERT_TRUE(t.wait_for("A  ALL REPORTS")) << t.dump();
  t.text("A");
  ASSERT_TRUE(t.wait_for("Threshold percentage for Similar Record Report")) << t.dump();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Threshold percentage for Partial Subset Report")) << t.dump();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Where should output go?")) << t.dump();
  t.text("S");
  ASSERT_TRUE(t.wait_for("EMPTY RECORDS")) << t.dump();
  EXPECT_EQ(shown().find("CREDIT-VIEW"), std::string::npos) << t.dump();
  t.keys({"NPage", "NPage", "NPage"});
  ASSERT_TRUE(t.wait_for("|CREDIT-VIEW                     |CUSTOMER ")) << t.dump();
  ASSERT_NO_FATAL_FAILURE(back_from_output(t, "6  Partial Subset Records"));
  t.text("M");
  ASSERT_TRUE(t.wait_for("A  ALL MATRICES")) << t.dump();
  ASSERT_NO_FATAL_FAILURE(on_screen(t, "3", "Basic Contents (All Levels)"));
  ASSERT_TRUE(t.wait_for("┌")) << t.dump();
  EXPECT_NE(shown().find("│"), std::string::npos) << t.dump();
  ASSERT_NO_FATAL_FAILURE(back_from_output(t, "A  ALL MATRICES"));
  t.text("E");
  ASSERT_TRUE(t.wait_for("Matrices will not be saved. Are you sure you want to exit? (Y,N)"))
      << t.dump();
  t.text("Y");
  ASSERT_TRUE(t.wait_for("7 Entity-Relationship Validation")) << t.dump();
  EXPECT_FALSE(fs::exists(dir + "/virtual.vol"));
  t.text("E");
  // The script's exit code is tmux's to keep, which it does not always do
  // (the launcher's own runs above have theirs from its exit file).
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.pane("#{alternate_on}"), "0") << "the terminal was not restored";
  EXPECT_EQ(log_status(dir + "/pcqdd"), 0);
  EXPECT_FALSE(fs::exists(dir + "/virtual.vol"));
}

// Element Access & Derivation from the menu: Element Traceability on one
// element picked from the list that "ORDER*" opens (Up from its first line
// wraps to the last, ORDER-TOTAL), to the screen: the order's flows into
// and out of the processes; then Process Element Access drawn with its
// letters (U both, L leaves, E enters).
TEST_F(Anafac, ElementAccessThroughTheMenu) {
  TmuxRun t;
  ASSERT_NO_FATAL_FAILURE(start_menu(t));
  ASSERT_NO_FATAL_FAILURE(run_analysis(t, "6", "ELEMENT ACCESS & DERIVATION ANALYSIS"));
  ASSERT_TRUE(t.wait_for(" MATRICES")) << t.dump();
  t.text("R");
  ASSERT_TRUE(t.wait_for("6  Misused Derived Elements")) << t.dump();
  t.text("4");
  ASSERT_TRUE(t.wait_for("Element Traceability on: ")) << t.dump();
  ASSERT_TRUE(t.wait_for("Multiple Elements")) << t.dump();
  t.text("O");
  ASSERT_TRUE(t.wait_for("ELE Name: ")) << t.dump();
  t.text("ORDER*");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("ORDER-STATUS-FLAGS")) << t.dump();
  ASSERT_TRUE(t.wait_for("ORDER-TOTAL")) << t.dump();
  t.keys({"Up"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Where should output go?")) << t.dump();
  t.text("S");
  ASSERT_TRUE(t.wait_for("ELEMENT TRACEABILITY")) << t.dump();
  ASSERT_TRUE(t.wait_for("|ORDER-TOTAL ")) << t.dump();
  ASSERT_TRUE(t.wait_for(".           NEW ORDER ")) << t.dump();
  ASSERT_TRUE(t.wait_for(".           .           OUT:TAKE ORDER ")) << t.dump();
  ASSERT_TRUE(t.wait_for(".           .           IN :BILL CUSTOMER ")) << t.dump();
  ASSERT_NO_FATAL_FAILURE(back_from_output(t, "6  Misused Derived Elements"));
  t.text("M");
  ASSERT_TRUE(t.wait_for("A  ALL MATRICES")) << t.dump();
  ASSERT_NO_FATAL_FAILURE(on_screen(t, "5", "Process Element Access"));
  ASSERT_TRUE(t.wait_for("┌")) << t.dump();
  // The grid's rows lie below its captions.
  t.keys({"NPage"});
  ASSERT_TRUE(t.wait_for("PRC BILL CUSTOMER")) << t.dump();
  const std::string take = screen_row(t, "PRC TAKE ORDER"), bill = screen_row(t, "PRC BILL CUSTOMER");
  EXPECT_NE(take.find("│ U │"), std::string::npos) << t.dump();
  EXPECT_NE(bill.find("│ L │"), std::string::npos) << t.dump();
  EXPECT_NE(bill.find("│ E │"), std::string::npos) << t.dump();
  leave_matrix_and_program(t);
  if (HasFatalFailure()) return;
  expect_closed();
}

// Data Model Validation from the menu: the arrow question refuses "2" and
// takes "m"; the exceptions report on the screen (the sample's PLACES is
// drawn 1:1, described 1:M); the empty BUYS, drawn with an arrow at each
// end, is completed M:M and stamped.
TEST_F(Anafac, DataModelValidationThroughTheMenu) {
  {
    TmuxRun t;
    ASSERT_NO_FATAL_FAILURE(start_menu(t));
    ASSERT_NO_FATAL_FAILURE(run_analysis(t, "3", "DATA MODEL VALIDATION ANALYSIS"));
    ASSERT_TRUE(t.wait_for("Is a connection with one arrow at each end 1:1 or M:M ?")) << t.dump();
    // The field holds the answer M to start with.
    t.keys({"DC"});
    t.text("2");
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("Answer must be a '1' or an 'M'")) << t.dump();
    t.keys({"DC"});
    t.text("m");
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for(" MATRICES")) << t.dump();
    t.text("R");
    ASSERT_TRUE(t.wait_for("3  DMD/DAR Exceptions")) << t.dump();
    ASSERT_NO_FATAL_FAILURE(on_screen(t, "3", "DMD/DAR EXCEPTIONS"));
    ASSERT_TRUE(t.wait_for(" DAR:PLACES")) << t.dump();
    ASSERT_TRUE(t.wait_for("|FM:CUSTOMER                       |1|FM:CUSTOMER                       |1|"))
        << t.dump();
    ASSERT_TRUE(t.wait_for("|TO:ORDER                          |1|TO:ORDER                          |M|"))
        << t.dump();
    ASSERT_NO_FATAL_FAILURE(back_from_output(t, "3  DMD/DAR Exceptions"));
    leave_analysis_and_program(t);
    if (HasFatalFailure()) return;
    EXPECT_EQ(log_status(dir + "/pcqdd"), 0);
  }

  // BUYS: both data entities blank-padded, the quantities a letter and
  // three blanks, stored up to the last of them; stamped by the launcher's
  // user, once.
  const std::string buys = entity_record(dir + "/pcqdd", "DAR", "BUYS");
  const std::string tail = pad32("CUSTOMER") + pad32("ORDER LINE") + "M   M";
  ASSERT_GT(buys.size(), tail.size());
  EXPECT_EQ(buys.substr(buys.size() - tail.size()), tail);
  EXPECT_EQ(buys.substr(ENT_MODBY_OFF, 7), "ANALYST");
  EXPECT_EQ(ent_get16(reinterpret_cast<const unsigned char *>(buys.data()) + ENT_MODCOUNT_OFF), 1);
  EXPECT_NE(buys.find("A customer buys what order lines name"), std::string::npos);

  // The dictionary facility shows it: Data, Data Relationship, Inspect.
  TmuxRun d;
  ASSERT_TRUE(d.start_launched(e2e_binary("dictfac/dictfac"), {}, dir, config(""))) << d.dump();
  ASSERT_TRUE(d.wait_for("QNDICTIONARY")) << d.dump();
  d.keys({"Enter"});
  ASSERT_TRUE(d.wait_for("Data Relationship")) << d.dump();
  d.keys({"Down", "Down", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(d.wait_for("Inspect")) << d.dump();
  d.text("i");
  ASSERT_TRUE(d.wait_for("Name")) << d.dump();
  d.text("BUYS");
  d.keys({"Enter"});
  ASSERT_TRUE(d.wait_for("DATA RELATIONSHIP")) << d.dump();
  ASSERT_TRUE(d.wait_for("ORDER LINE")) << d.dump();
  EXPECT_NE(d.row(5).find("CUSTOMER"), std::string::npos) << d.dump();
  for (const char *back : {"Inspect", "Data Relationship", "Process"}) {
    d.keys({"Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)back;
  }
  d.text("e");
  ASSERT_TRUE(d.wait_dead()) << d.dump();
  EXPECT_EQ(d.exit_status(), 0) << d.dump();
}

// A project whose explosion takes seconds: a lattice of sub-records two
// wide and `depth` deep (every record of a level holds both of the next),
// under `tops` top-level records, so that a top-level record's paths double
// at every level. Its scan is over at once.
std::string lattice_source(int depth, int tops) {
  std::string src;
  auto rec = [&](const std::string &name, const std::vector<std::pair<std::string, char>> &m) {
    src += "entity REC \"" + name + "\"\n";
    for (size_t i = 0; i < m.size(); ++i) {
      src += "field \"ELE/REC Name\" " + std::to_string(i) + " \"" + m[i].first + "\"\n";
      src += "field \"E/R Flag\" " + std::to_string(i) + " \"" + m[i].second + "\"\n";
    }
  };
  auto level = [](int k, char side) {
    return "LEVEL-" + std::to_string(100 + k).substr(1) + side;
  };
  for (int k = 0; k < depth; ++k)
    for (char side : {'A', 'B'}) {
      std::vector<std::pair<std::string, char>> m{{level(k, side) + "-ID", k == 0 ? 'K' : 'E'}};
      if (k + 1 < depth) m.insert(m.end(), {{level(k + 1, 'A'), 'R'}, {level(k + 1, 'B'), 'R'}});
      rec(level(k, side), m);
    }
  for (int t = 0; t < tops; ++t) {
    const std::string name = "TOP-" + std::to_string(1000 + t).substr(1);
    rec(name, {{name + "-ID", 'K'}, {level(0, 'A'), 'R'}, {level(0, 'B'), 'R'}});
  }
  return src;
}

// Key Validation from the menu on a project whose explosion is long: ESC
// while it runs, and Y; the run goes on to the option dialog all the same,
// and report 4 on the screen finds no top-level records (the explosion had
// not got to them).
TEST_F(Anafac, KeyValidationEscapeDuringTheExplosion) {
  DBSOURCE src;
  std::string err;
  ASSERT_EQ(db_parse(lattice_source(17, 60), src, err, (sys + "/").c_str()), 1) << err;
  ASSERT_EQ(db_write(src, (dir + "/pcqdd").c_str(), err), 1) << err;
  TmuxRun t;
  ASSERT_NO_FATAL_FAILURE(start_menu(t));
  ASSERT_NO_FATAL_FAILURE(run_analysis(t, "2", "KEY VALIDATION ANALYSIS"));
  ASSERT_TRUE(t.wait_for("Generating Matrices: Phase Two", 60000)) << t.dump();
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for("Do you want to exit this analysis (Y,N)?", 60000)) << t.dump();
  t.text("Y");
  ASSERT_TRUE(t.wait_for(" MATRICES")) << t.dump();
  t.text("R");
  ASSERT_TRUE(t.wait_for("A  ALL REPORTS")) << t.dump();
  EXPECT_NE(t.row(13).find("8  Index Elements Exceptions"), std::string::npos) << t.dump();
  ASSERT_NO_FATAL_FAILURE(on_screen(t, "4", "FOREIGN KEYS (ALL LEVELS)"));
  ASSERT_TRUE(t.wait_for("***NO ITEMS FOUND FOR THIS REPORT***")) << t.dump();
  ASSERT_NO_FATAL_FAILURE(back_from_output(t, "4  Foreign Keys (All Levels)"));
  leave_analysis_and_program(t);
  if (HasFatalFailure()) return;
  EXPECT_EQ(log_status(dir + "/pcqdd"), 0);
  EXPECT_FALSE(fs::exists(dir + "/virtual.vol"));
}

// A read-only user: Data Model Validation from the menu says that it does
// not complete BUYS and waits for a key; Entity-Relationship Validation as
// a batch request leaves CONTACT. No record changes.
TEST_F(Anafac, ReadOnlyUserChangesNothing) {
  const std::vector<std::string> before = all_records(dir + "/pcqdd");
  ASSERT_FALSE(before.empty());
  {
    TmuxRun t;
    ASSERT_NO_FATAL_FAILURE(start_menu(t, "user_class = 64\n"));
    ASSERT_NO_FATAL_FAILURE(run_analysis(t, "3", "DATA MODEL VALIDATION ANALYSIS"));
    ASSERT_TRUE(t.wait_for("Is a connection with one arrow at each end 1:1 or M:M ?")) << t.dump();
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for(
        "DAR's not updated due to lack of authorization in this project (press any key)"))
        << t.dump();
    t.text("x");
    ASSERT_TRUE(t.wait_for(" MATRICES")) << t.dump();
    leave_analysis_and_program(t);
    if (HasFatalFailure()) return;
  }
  {
    TmuxRun t;
    const std::string cfg =
        config("user_class = 64\nmode = 20\nbatch_output = OUT.TXT\nbatch_code = EVA-RA\n");
    ASSERT_TRUE(t.start_launched(e2e_binary("anafac/anafac"), {}, dir, cfg)) << t.dump();
    ASSERT_TRUE(t.wait_dead()) << t.dump();
    EXPECT_EQ(t.exit_status(), 0) << t.dump();
    const std::string out = anatest::slurp(dir + "/OUT.TXT");
    EXPECT_NE(out.find("ERA/DNR EXCEPTIONS"), std::string::npos);
    EXPECT_EQ(out.find("|CUSTOMER ENTITIES "), std::string::npos) << "CONTACT is not completed";
  }
  EXPECT_EQ(log_status(dir + "/pcqdd"), 0);
  EXPECT_TRUE(all_records(dir + "/pcqdd") == before);
}

// Data Normalization from the menu on a fixture of related data entities
// (anafac/analyses/testdata/dnm-conflicts.dict): the Record Dependencies
// matrix on the screen, its records down the left and across, S-REC and
// T-REC each having many ST-LINK.
TEST_F(Anafac, DataNormalizationThroughTheMenu) {
  for (const char *ext : {".dat", ".idx"})
    fs::copy_file(e2e_binary("anafac/analyses/testdata/dnm-conflicts/pcqdd") + ext,
                  dir + "/pcqdd" + ext, fs::copy_options::overwrite_existing);
  TmuxRun t;
  ASSERT_NO_FATAL_FAILURE(start_menu(t));
  ASSERT_NO_FATAL_FAILURE(run_analysis(t, "4", "DATA NORMALIZATION ANALYSIS"));
  ASSERT_TRUE(t.wait_for(" MATRICES")) << t.dump();
  t.text("M");
  ASSERT_TRUE(t.wait_for("7  Data Entity Record Relationships")) << t.dump();
  ASSERT_NO_FATAL_FAILURE(on_screen(t, "4", "Record Dependencies"));
  ASSERT_TRUE(t.wait_for("│REC KEY-A                  │    │   │ 1 │   │")) << t.dump();
  t.keys({"NPage"});
  ASSERT_TRUE(t.wait_for("REC T-REC")) << t.dump();
  const std::string s_rec = screen_row(t, "REC S-REC "), t_rec = screen_row(t, "REC T-REC ");
  // Columns KEY-A KEY-B P-REC Q-REC S-REC ST-LINK T-REC U-REC V-REC.
  EXPECT_NE(s_rec.find("│   │   │   │   │   │ M │   │   │   │"), std::string::npos) << t.dump();
  EXPECT_NE(t_rec.find("│   │   │   │   │   │ M │   │   │   │"), std::string::npos) << t.dump();
  leave_matrix_and_program(t);
  if (HasFatalFailure()) return;
  expect_closed();
}

// ESC and Y while Phase Four compares the records: the run does not look
// at the abort after the phases, so the option dialog comes all the same.
// The project's 10,000 normalized records, each with a key of its own, make
// 50 million pairs for Phase Four (seconds of work; the scan and the
// explosion before it take a fraction of that), whose title and counter
// the screen shows while it runs.
TEST_F(Anafac, DataNormalizationEndedDuringPhaseFour) {
  std::string source = "stamp \"T\" 261226\n";
  char line[160];
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(line, sizeof line,
                  "entity REC \"R-%05d\"\nfield \"Normalized\" \"Y\"\n"
                  "field \"ELE/REC Name\" 0 \"K-%05d\"\nfield \"E/R Flag\" 0 \"K\"\n",
                  i, i);
    source += line;
  }
  DBSOURCE src;
  std::string err;
  ASSERT_EQ(db_parse(source, src, err, (sys + "/").c_str()), 1) << err;
  ASSERT_EQ(db_write(src, (dir + "/pcqdd").c_str(), err), 1) << err;
  TmuxRun t;
  ASSERT_NO_FATAL_FAILURE(start_menu(t));
  ASSERT_NO_FATAL_FAILURE(run_analysis(t, "4", "DATA NORMALIZATION ANALYSIS"));
  ASSERT_TRUE(t.wait_for("Generating Matrices: Phase Four", 120000)) << t.dump();
  t.keys({"Escape"});
  ASSERT_TRUE(t.wait_for("Do you want to exit this analysis (Y,N)?", 60000)) << t.dump();
  EXPECT_NE(t.row(24).find("Generating Matrices: Phase Four"), std::string::npos) << t.dump();
  t.text("Y");
  ASSERT_TRUE(t.wait_for(" MATRICES", 60000)) << t.dump();
  EXPECT_EQ(t.screen_with_attributes().find("7 Entity-Relationship Validation"),
            std::string::npos)
      << t.dump();
  leave_analysis_and_program(t);
  if (HasFatalFailure()) return;
  expect_closed();
}

TEST_F(Anafac, BatchRequestFromTheBlock) {
  TmuxRun t;
  const std::string cfg = config("mode = 20\nbatch_output = OUT.TXT\nbatch_code = DVA?X1\n"
                                 "batch_parameter = 1\n");
  ASSERT_TRUE(t.start_launched(e2e_binary("anafac/anafac"), {}, dir, cfg)) << t.dump();
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0) << t.dump();
  EXPECT_EQ(t.pane("#{alternate_on}"), "0") << "the terminal was not restored";
  EXPECT_EQ(log_status(dir + "/pcqdd"), 0);
  EXPECT_FALSE(fs::exists(dir + "/virtual.vol"));
}

TEST_F(Anafac, DictionaryHeldByARunningDictfac) {
  TmuxRun d;
  const std::string cfg = config("");
  ASSERT_TRUE(d.start_launched(e2e_binary("dictfac/dictfac"), {}, dir, cfg)) << d.dump();
  ASSERT_TRUE(d.wait_for("QNDICTIONARY")) << d.dump();
  // anafac from a directory of its own (a terminal session of its own) on
  // the same dictionary files.
  const std::string other = dir + "/a";
  fs::create_directories(other);
  for (const char *f : {"pcqdd.dat", "pcqdd.idx"}) fs::create_symlink(dir + "/" + f, other + "/" + f);
  TmuxRun a;
  ASSERT_TRUE(a.start_launched(e2e_binary("anafac/anafac"), {}, other, cfg)) << a.dump();
  ASSERT_TRUE(a.wait_for("Problem opening QNDictionary. Run Corvane if NOT using a Network."))
      << a.dump();
  EXPECT_EQ(a.row(24).find("Problem opening"), 1u) << a.dump();  // from column 2
  a.text("x");
  ASSERT_TRUE(a.wait_dead()) << a.dump();
  EXPECT_EQ(a.exit_status(), 3);
  // Leaving dictfac closes it.
  d.keys({"Escape"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  d.text("e");
  ASSERT_TRUE(d.wait_dead()) << d.dump();
  EXPECT_EQ(d.exit_status(), 0);
  EXPECT_EQ(log_status(dir + "/pcqdd"), 0);
}

TEST_F(Anafac, ErrorRoadOfABatchRequest) {
  ::setenv("TMP", (dir + "/missing").c_str(), 1);
  TmuxRun t;
  const std::string cfg = config("mode = 20\nbatch_output = OUT.TXT\nbatch_code = RCA-RA\n");
  ASSERT_TRUE(t.start_launched(e2e_binary("anafac/anafac"), {}, dir, cfg)) << t.dump();
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.exit_status(), 5);
  // The text stays on the terminal once the screen is closed.
  EXPECT_NE(t.history().find("Problem writing file. May be insufficient disk space."),
            std::string::npos)
      << t.dump();
  EXPECT_EQ(log_status(dir + "/pcqdd"), 0);
}

// A signal while the dictionary is open (at the key wait after a field
// that did not resolve: the forms file holds none of the types' forms)
// closes it as the program ends.
TEST_F(Anafac, SignalClosesTheDictionary) {
  for (const char *ext : {".dat", ".idx"})
    fs::copy_file(e2e_binary("anafac/access/tf/formsys") + ext, sys + "/formsys" + ext,
                  fs::copy_options::overwrite_existing);
  TmuxRun t;
  ASSERT_TRUE(t.start_launched(e2e_binary("anafac/anafac"), {}, dir, config(""))) << t.dump();
  ASSERT_TRUE(t.wait_for("Status 101 for REC Normalized")) << t.dump();
  EXPECT_EQ(log_status(dir + "/pcqdd"), -1) << "open: the set refuses a second open";
  const std::string pane = t.pane("#{pane_pid}");
  std::ifstream kids("/proc/" + pane + "/task/" + pane + "/children");
  int pid = 0;
  kids >> pid;
  ASSERT_GT(pid, 1);
  ASSERT_EQ(pp_terminate(pid), 0);
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(log_status(dir + "/pcqdd"), 0);
  EXPECT_EQ(log_status(sys + "/sld"), 0);
}

}  // namespace
