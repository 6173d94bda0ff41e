// The option dialog and Record Content's output driver through key scripts
// on the Record Content fixture (anafac/analyses/testdata/rca.dict): the
// thresholds, re-entry, the screen, file, printer and entity-list roads,
// and the element steps of Element Access & Derivation; Data
// Normalization's entity list and matrices on its own fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anafac/access/ana_testing.h"
#include "anafac/amenu.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/floc.h"
#include "anafac/analyses/options.h"
#include "anafac/analyses/output_drivers.h"
#include "anafac/output/dev.h"
#include "anafac/output/rpage.h"
#include "anafac/screen_testing.h"

namespace {

using namespace anatest;

// The keys that wait for a run's phases (or an output) to be over: the
// phases poll the keyboard and would use up keys typed ahead.
#define LATER "{Idle 1000000}"


class Dialog : public AnaDictTest {
 protected:
  // The fixture of anafac/analyses/testdata the tests run on.
  virtual const char *project() const { return "rca"; }
  void SetUp() override {
    AnaDictTest::SetUp();
    open_project(project());
    ana_screens_install();
    shared_blk.scr_colour = 7;
    ana_batch = 0;
    ANAREQ[0] = 0;
    ana_dca_threshold5 = ana_dca_threshold6 = 75;
    std::snprintf(ana_output_name, sizeof ana_output_name, "qnoutput.prn");
    for (const char *v : {"LPT1", "LPT2", "COM1", "COM2", "PRINT", "SPOOL", "LP"}) ::unsetenv(v);
  }
  void TearDown() override {
    ana_dca_threshold5 = ana_dca_threshold6 = 75;
    AnaDictTest::TearDown();
  }
  // The fixture `name` of anafac/analyses/testdata as the analysis
  // dictionary, its field locations resolved.
  void open_project(const char *name) {
    install_dict(pcqdd(), "anafac/analyses", name);
    ASSERT_EQ(adict_open(&ana_dict, "PCQDD", 1), 1);
    floc_resolve(&ana_dict);
  }
  // An analysis (Record Content unless another is named) run on the keys;
  // they must all be used.
  void run_on_keys(const std::string &keys, const char *code = "DCA") {
    scrtest_keys(keys.c_str());
    EXPECT_EQ(ana_run(code), 1);
    EXPECT_EQ(scrtest_keys_left(), 0u);
    EXPECT_FALSE(fs::exists(dir / "virtual.vol"));
  }
  // The items of the Entity List `name` read back from its record (","
  // between them), and its definition.
  std::string stored_entity_list(const char *name, std::string &definition) {
    DICTCUR cur{};
    int reclen = 0;
    EXPECT_EQ(typinit(&ana_dict, "ELS", &cur, &reclen), 1);
    char key[ENT_NAME_LEN + 1];
    std::snprintf(key, sizeof key, "%-32.32s", name);
    static unsigned char rec[RECBUF_LEN];
    const int n = adict_read_key(&cur, rec, sizeof rec, key, ENT_NAME_LEN, ADICT_EQ);
    EXPECT_GT(n, 244);
    std::string items;
    // The used length ends at the last item's last character.
    for (int k = 0; 244 + 36 * k < n; ++k) {
      std::string it(reinterpret_cast<char *>(rec) + 244 + 36 * k,
                     static_cast<size_t>(std::min(35, n - 244 - 36 * k)));
      while (!it.empty() && (it.back() == ' ' || it.back() == 0)) it.pop_back();
      if (!it.empty()) items += (items.empty() ? "" : ",") + it;
    }
    definition.assign(reinterpret_cast<char *>(rec) + 152, 60);
    return items;
  }
  // The titles found in a file, in this order.
  void expect_in_order(const std::string &text, std::initializer_list<const char *> titles) {
    size_t at = 0;
    for (const char *title : titles) {
      const size_t next = text.find(title, at);
      EXPECT_NE(next, std::string::npos) << title;
      at = next == std::string::npos ? at : next;
    }
  }
};

// Out of the dialog: Exit, and Y to "Matrices will not be saved...".
const std::string k_leave = LATER "{Esc}EY";

// The thresholds: -5, 0 and 101 are refused and the field starts again
// from "75 "; a number after a blank, or before letters, is taken.
TEST_F(Dialog, Thresholds) {
  run_on_keys(LATER "R5-5 {Enter}0  {Enter}101{Enter} 42{Enter}FT42.TXT    {Enter}" + k_leave);
  EXPECT_EQ(ana_dca_threshold5, 42);
  EXPECT_EQ(ana_dca_threshold6, 75);
  const std::string t42 = slurp(dir / "T42.TXT");
  EXPECT_NE(t42.find("SIMILAR RECORDS"), std::string::npos);
  EXPECT_NE(t42.find("THRESHOLD PERCENTAGE: 42%\r\n"), std::string::npos);
  run_on_keys(LATER "R642a{Enter}FT6.TXT     {Enter}" + k_leave);
  EXPECT_EQ(ana_dca_threshold6, 42);
  EXPECT_NE(slurp(dir / "T6.TXT").find("PARTIAL SUBSET RECORDS"), std::string::npos);
  // All reports ask both.
  run_on_keys(LATER "RA60{Enter}70{Enter}FTA.TXT     {Enter}" + k_leave);
  EXPECT_EQ(ana_dca_threshold5, 60);
  EXPECT_EQ(ana_dca_threshold6, 70);

  std::string screen = screen_when_keys_end(dir, LATER "R5-5 {Enter}", [] { ana_run("DCA"); });
  EXPECT_EQ(dump_row(screen, 24).rfind(
                "Please enter a number between 1 and 100 for the threshold percentage", 0),
            0u)
      << screen;
  EXPECT_EQ(dump_row(screen, 17).find("Percentage (1-100) :"), 32u * 3) << screen;
  EXPECT_NE(dump_row(screen, 17).find(":░75 "), std::string::npos) << screen;
  screen = screen_when_keys_end(dir, LATER "R6101{Enter}", [] { ana_run("DCA"); });
  EXPECT_EQ(dump_row(screen, 24).rfind("Please enter a number for the threshold percentage", 0),
            0u)
      << screen;
  EXPECT_NE(dump_row(screen, 21).find(":░75 "), std::string::npos) << screen;
  // ESC in the field goes back to the reports menu; the threshold keeps
  // its last value.
  run_on_keys(LATER "R5{Esc}3FEQ.TXT     {Enter}" + k_leave);
  EXPECT_EQ(ana_dca_threshold5, 60);
  EXPECT_NE(slurp(dir / "EQ.TXT").find("EQUIVALENT RECORDS"), std::string::npos);
}

// After an output the dialog comes back on the sub-menu used last, at the
// item last chosen: Enter takes the same report again.
TEST_F(Dialog, ReentryOnTheLastItem) {
  run_on_keys(LATER "R3S" LATER "{Esc}{Enter}FRE.TXT     {Enter}" + k_leave);
  const std::string re = slurp(dir / "RE.TXT");
  EXPECT_NE(re.find("EQUIVALENT RECORDS"), std::string::npos);
  EXPECT_EQ(re.find("SUBSET RECORDS"), std::string::npos);
  EXPECT_NE(re.find("|EQ-DIRECT                       |EQ-GROUPED"), std::string::npos);
}

// Reports on the screen go to the viewer after the last one; a matrix goes
// there through "Generating matrix" with its grid.
TEST_F(Dialog, ScreenRoads) {
  std::string screen = screen_when_keys_end(dir, LATER "R2S", [] { ana_run("DCA"); });
  EXPECT_NE(screen.find("|LOOP-A "), std::string::npos) << screen;
  screen = screen_when_keys_end(dir, LATER "M4S", [] { ana_run("DCA"); });
  EXPECT_NE(screen.find("Shared Elements Count"), std::string::npos) << screen;
  EXPECT_NE(screen.find("┌"), std::string::npos) << screen;
  // The matrices' destination menu has no Entity List.
  screen = screen_when_keys_end(dir, LATER "M4", [] { ana_run("DCA"); });
  EXPECT_EQ(dump_row(screen, 22).find("Entity List"), std::string::npos) << screen;
  EXPECT_NE(dump_row(screen, 22).find("Printer"), std::string::npos) << screen;
  run_on_keys(LATER "M4S" LATER "{Esc}" + k_leave);
}

// "A  ALL MATRICES" prints all five matrices (a batch request's 'A' only 1,
// 4 and 5).
TEST_F(Dialog, AllMatricesToAFile) {
  run_on_keys(LATER "MAFALL.TXT    {Enter}" + k_leave);
  expect_in_order(slurp(dir / "ALL.TXT"),
                  {"Record Contains Record (One Level)", "Record Contains Element (One Level)",
                   "Basic Contents (All Levels)", "Shared Elements Count", "Percentage Overlap"});
}

// The printer: a fresh file of a unique name and ".PRN" (no older file is
// taken over), handed to the printer once the output is complete, and
// deleted when printed.
TEST_F(Dialog, Printer) {
  ::setenv("LPT1", (dir / "lpt1.out").c_str(), 1);
  spit(dir / "qnoutput.prn", "an older output");
  run_on_keys(LATER "R1P" + k_leave);
  const std::string name = ana_output_name;
  EXPECT_EQ(name.size(), 11u);
  EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"), 7u) << name;
  EXPECT_EQ(name.substr(7), ".PRN");
  EXPECT_FALSE(fs::exists(dir / ana_output_name)) << "printed and deleted";
  const std::string printed = slurp(dir / "lpt1.out");
  EXPECT_NE(printed.find("EMPTY RECORDS"), std::string::npos);
  EXPECT_NE(printed.find("|GHOST "), std::string::npos);
  EXPECT_EQ(slurp(dir / "qnoutput.prn"), "an older output");
  ::unsetenv("LPT1");
}

// Entity List without write authorization (user class 0x40): refused, the
// destination menu stays; ESC there is "Action cancelled", and the dialog
// comes back.
TEST_F(Dialog, EntityListRefused) {
  shared_blk.user_class = 0x40;
  const std::string screen = screen_when_keys_end(dir, LATER "R1E{Esc}", [] { ana_run("DCA"); });
  EXPECT_EQ(dump_row(screen, 24).rfind("░░░Action cancelled", 0), 0u) << screen;
  EXPECT_NE(dump_row(screen, 6).find("1  Empty Records"), std::string::npos) << screen;
}

// The Subset report as an Entity List: stored as "Subset Records", read back
// from its record.
TEST_F(Dialog, SubsetReportAsAnEntityList) {
  run_on_keys(LATER "R4E" + k_leave);
  std::string definition;
  EXPECT_EQ(stored_entity_list("Subset Records", definition),
            "RECSUB-X,RECEQ-DIRECT,RECSUB-X,RECEQ-GROUPED");
  EXPECT_EQ(definition.rfind("RECs whose contents are a subset of another REC", 0), 0u);
}

// Data Normalization on its fixture of related data entities
// (anafac/analyses/testdata/dnm-conflicts.dict): report 4 as an Entity
// List holds each pair's record B before its record A, whichever way the
// pair was stored; "A  ALL MATRICES" prints all seven.
TEST_F(Dialog, DataNormalization) {
  adict_close(&ana_dict);
  open_project("dnm-conflicts");
  run_on_keys(LATER "R4E" + k_leave, "DNM");
  std::string definition;
  EXPECT_EQ(stored_entity_list("Record Dependencies", definition),
            "RECST-LINK,RECS-REC,RECST-LINK,RECT-REC");
  EXPECT_EQ(definition.rfind("Records with one-to-many relationships based on their keys", 0), 0u);
  run_on_keys(LATER "MAFALL.TXT    {Enter}" + k_leave, "DNM");
  expect_in_order(slurp(dir / "ALL.TXT"),
                  {"Record Contains Record (One Level)", "Record Contains Element (One Level)",
                   "Normalized Record Contents (All Levels)", "Record Dependencies",
                   "Data Relationships", "Data Entity Records",
                   "Data Entity Record Relationships"});
}

// Element Access & Derivation's element steps, on the dialog alone.
class Elements : public Dialog {
 protected:
  int16_t choice = -1, destination = -1;
  int ask(const char *keys, int reentry = 0) {
    scrtest_keys(keys);
    const int r = ana_option_menu(ANA_EPA, &choice, &destination, reentry);
    EXPECT_EQ(scrtest_keys_left(), 0u) << keys;
    return r;
  }
};

TEST_F(Elements, Steps) {
  // Element Processing on all elements.
  ASSERT_EQ(ask("R3AS"), 1);
  EXPECT_EQ(choice, 2);
  EXPECT_EQ(destination, 1);
  EXPECT_STREQ(ana_epa_processing_element, "*");
  EXPECT_STREQ(ana_output_name, "CON");
  // All reports: a range for the processing step, then one element for the
  // traceability step (its menu starts at One again).
  ASSERT_EQ(ask("RAMX*{Enter}{Enter}X1{Enter}S"), 1);
  EXPECT_EQ(choice, 6);
  EXPECT_STREQ(ana_epa_processing_element, "X*");
  EXPECT_STREQ(ana_epa_trace_element, "X1");
  // A bad range is refused and the field stays; ESC there brings the step
  // back; "*" alone is a range.
  ASSERT_EQ(ask("R3MA*B{Enter}{Esc}M*{Enter}S"), 1);
  EXPECT_STREQ(ana_epa_processing_element, "*");
  std::string screen =
      screen_when_keys_end(dir, "R3MA*B{Enter}", [&] { ana_option_menu(ANA_EPA, &choice, &destination, 0); });
  EXPECT_EQ(dump_row(screen, 24).rfind("ELE Name range must be in form of ABC*", 0), 0u) << screen;
  EXPECT_NE(dump_row(screen, 22).find("ELE Name Range: A*B"), std::string::npos) << screen;
  // Element Traceability alone; ESC in the element menu brings the reports
  // menu back.
  ASSERT_EQ(ask("R4{Esc}4OX3{Enter}S"), 1);
  EXPECT_EQ(choice, 3);
  EXPECT_STREQ(ana_epa_trace_element, "X3");
  screen = screen_when_keys_end(dir, "R4", [&] { ana_option_menu(ANA_EPA, &choice, &destination, 0); });
  EXPECT_NE(dump_row(screen, 15).find("Element Traceability on: "), std::string::npos) << screen;
  // A pattern opens the selection list of the elements.
  ASSERT_EQ(ask("R3OX*{Enter}{Enter}S"), 1);
  EXPECT_EQ(std::string(ana_epa_processing_element).rfind("X", 0), 0u);
  EXPECT_EQ(std::strlen(ana_epa_processing_element), 2u);
  // Other reports have no element step.
  ASSERT_EQ(ask("R1S"), 1);
  EXPECT_EQ(choice, 0);
  // A refused range is typed over in its field.
  ASSERT_EQ(ask("R3MA*B{Enter}{End}{BS}{BS}{BS}AB*{Enter}S"), 1);
  EXPECT_STREQ(ana_epa_processing_element, "AB*");
}

// Element Access & Derivation's element steps in a whole run on the
// generated project of 3,000 elements (anafac/analyses/testdata/
// epa3000.cmake): One Element through the selection list, a name range,
// each into a report file.
class ElementRuns : public Dialog {
 protected:
  const char *project() const override { return "epa3000"; }
  void SetUp() override {
    Dialog::SetUp();
    fs::copy_file(fs::path(binary_dir()) / "anafac/analyses/testdata/epa3000/BIG.DFD", dir / "BIG.DFD");
  }
  void run_epa(const std::string &keys) {
    scrtest_keys(keys.c_str());
    EXPECT_EQ(ana_run("EPA"), 1);
    EXPECT_EQ(scrtest_keys_left(), 0u);
  }
  // The elements of the project in byte order (as the generator names them).
  static std::vector<std::string> sorted_names() {
    static const char *const prefixes[] = {"EL-", "EL.", "EL_", "el-"};
    std::vector<std::string> names;
    for (int k = 0; k < 3000; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "%s%04d", prefixes[k % 4], k);
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// "*" opens the list of the elements; PgDn shows the second page (a "-"
// line, the 18th to 33rd element, a "+" line), the cursor on its last
// line; two lines up is the 32nd element, and Enter picks it. Element
// Traceability then traces that element alone.
TEST_F(ElementRuns, OneElementPickedFromTheList) {
  const std::string picked = sorted_names()[31];
  std::string screen = screen_when_keys_end(dir, LATER "R4O*{Enter}{PgDn}{Up}{Up}",
                                            [] { ana_run("EPA"); });
  EXPECT_NE(dump_row(screen, 6).find(".............  -  ."), std::string::npos) << screen;
  EXPECT_NE(dump_row(screen, 7).find(sorted_names()[17]), std::string::npos) << screen;
  EXPECT_NE(dump_row(screen, 21).find(picked), std::string::npos) << screen;
  EXPECT_NE(dump_row(screen, 23).find(".............  +  ."), std::string::npos) << screen;
  run_epa(LATER "R4O*{Enter}{PgDn}{Up}{Up}{Enter}FT4.TXT     {Enter}" + k_leave);
  EXPECT_STREQ(ana_epa_trace_element, picked.c_str());
  const std::string t4 = slurp(dir / "T4.TXT");
  EXPECT_NE(t4.find("|" + picked + " "), std::string::npos);
  EXPECT_EQ(t4.find("|EL", t4.find("|" + picked + " ") + 1), std::string::npos)
      << "one element only";
}

// A range: Element Processing on every element whose name begins "EL-1".
TEST_F(ElementRuns, NameRange) {
  run_epa(LATER "R3MEL-1*{Enter}FT3.TXT     {Enter}" + k_leave);
  EXPECT_STREQ(ana_epa_processing_element, "EL-1*");
  const std::string t3 = slurp(dir / "T3.TXT");
  size_t lines = 0;
  for (size_t at = 0; (at = t3.find("\n|EL", at)) != std::string::npos; ++at) {
    EXPECT_EQ(t3.compare(at + 2, 4, "EL-1"), 0) << t3.substr(at + 1, 40);
    ++lines;
  }
  EXPECT_EQ(lines, 250u);
}

// The element prompt: a type that cannot be bound ends it without a read;
// a project without elements says so.
TEST_F(Elements, Prompt) {
  char name[33] = "";
  scrtest_keys("*{Enter}x");
  EXPECT_EQ(ana_ask_element(name, "ZZZ", "ELE Name: ", 22, 35, 32), 0);
  EXPECT_EQ(scrtest_text(24).rfind("Unable to open entity type - severe error", 0), 0u);
  scrtest_keys("NAME-1{Enter}");
  EXPECT_EQ(ana_ask_element(name, "ELE", "ELE Name: ", 22, 35, 32), 1);
  EXPECT_STREQ(name, "NAME-1");
  scrtest_keys("{Esc}");
  EXPECT_EQ(ana_ask_element(name, "ELE", "ELE Name: ", 22, 35, 32), 0);

  adict_close(&ana_dict);
  install_dict(pcqdd(), "anafac/access", "empty");
  ASSERT_EQ(adict_open(&ana_dict, "PCQDD", 1), 1);
  scrtest_keys("{Enter}x");
  EXPECT_EQ(ana_ask_element(name, "ELE", "ELE Name: ", 22, 35, 32), 0);
  EXPECT_EQ(scrtest_text(24).rfind(
                "No Elements described in the QNDictionary.  Selector List not available.", 0),
            0u);
  EXPECT_EQ(scrtest_keys_left(), 0u);
}

}  // namespace
