// The main program: each command line and environment with its exit code,
// its texts and what ran; the program itself run stand-alone and through
// the launcher; a dictionary that another program holds.
#include "anafac/anafac.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "anafac/access/ana_testing.h"
#include "anafac/analyses/anarun.h"
#include "anafac/output/out_testing.h"
#include "platform/sys.h"

extern char **environ;

namespace {

using namespace anatest;

// The environment of a run: variables set (a null value unsets).
using Env = std::map<std::string, const char *>;

struct Outcome {
  int code = -1;
  std::string out, err;
  std::string anareq, output, extra;
};

class Main : public ::testing::Test {
 protected:
  fs::path dir;
  std::string sys;
  bool fixed_clock = false;  // the run's clock stands at 26 Dec 2026 09:30
  void SetUp() override {
    dir = test_dir("main");
    sys = (dir / "s").string() + "/";
    copy_sys(dir / "s");
    install_dict(dir / "pcqdd", "anafac/analyses", "scan");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A shared block for the sample with a batch request in it.
  SHAREDBLK block(int mode, const char *output, const char *code, const char *parm) const {
    SHAREDBLK b{};
    std::memcpy(b.sysdir, sys.data(), sys.size());
    b.display = 0x2001;
    b.mode = static_cast<int16_t>(mode);
    const size_t n = std::strlen(output);
    std::memcpy(b.batch_req, output, n);
    std::memcpy(b.batch_req + n + 1, code, std::strlen(code));
    std::memcpy(b.batch_parm, parm, std::strlen(parm));
    return b;
  }

  // ana_main in a child of its own: its exit code, standard output and
  // error, and what the run left in the request and the stand-ins.
  Outcome run(std::vector<std::string> args, const Env &env,
              const std::optional<SHAREDBLK> &blk = std::nullopt) {
    const fs::path outp = dir / "out.txt", errp = dir / "err.txt", resp = dir / "res.txt";
    fs::remove(resp);
    pid_t pid = fork();
    if (pid == 0) {
      ::setenv("FORM", sys.c_str(), 1);
      ::setenv("TMP", dir.string().c_str(), 1);
      ::setenv("DSP", "EGAC", 1);
      ::unsetenv("SUITE_HEADLESS");
      ::unsetenv("SUITE_KEYS");
      for (const auto &[k, v] : env) {
        if (v) ::setenv(k.c_str(), v, 1);
        else ::unsetenv(k.c_str());
      }
      if (psys_chdir(dir.string().c_str()) != 0) _exit(200);
      if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(outp.c_str(), "w", stdout) ||
          !std::freopen(errp.c_str(), "w", stderr))
        _exit(201);
      std::vector<std::string> full{"anafac"};
      if (blk) {
        uint8_t image[SHAREDBLK_SIZE];
        sb_encode(*blk, image);
        PSBADDR a{};
        if (psb_create(image, sizeof image, 0, a) != 1) _exit(202);
        full.push_back(std::to_string(a.fd));
        full.push_back(std::to_string(a.offset));
      }
      for (auto &s : args) full.push_back(s);
      std::vector<char *> argv;
      for (auto &s : full) argv.push_back(s.data());
      argv.push_back(nullptr);
      if (fixed_clock) pt_set(PTIME{2026, 12, 26, 9, 30, 0, 0}, 0);
      const int code = ana_main(static_cast<int>(full.size()), argv.data());
      char extra[200];
      std::snprintf(extra, sizeof extra, "t5=%d t6=%d arrow=%s proc=%s trace=%s display=%04x mono=%d fixed=%d",
                    ana_dca_threshold5, ana_dca_threshold6, ana_dmv_arrow_answer,
                    ana_epa_processing_element, ana_epa_trace_element, shared_blk.display,
                    shared_blk.mono, shared_blk.display_fixed);
      spit(resp, std::string(ANAREQ) + "\n" + ana_batch_output + "\n" + extra + "\n");
      std::fflush(stdout);
      std::fflush(stderr);
      _exit(code);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    Outcome o;
    o.code = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    o.out = slurp(outp);
    o.err = slurp(errp);
    const std::string res = slurp(resp);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < res.size()) {
      size_t nl = res.find('\n', at);
      lines.push_back(res.substr(at, nl - at));
      at = nl + 1;
    }
    if (lines.size() == 3) {
      o.anareq = lines[0];
      o.output = lines[1];
      o.extra = lines[2];
    }
    return o;
  }

  // A batch request into output.dpf against its golden file under
  // anafac/testdata (the request in lower case, ".dpf", unless named): one
  // ^Z at the very end, no page file left, the dictionary closed.
  void expect_output_file(const char *request, const char *golden = nullptr) {
    SCOPED_TRACE(request);
    fs::remove(dir / "output.dpf");
    const Outcome o = run({request, "DPF"}, {});
    EXPECT_EQ(o.code, ANA_EXIT_DONE) << o.out << o.err;
    const std::string bytes = slurp(dir / "output.dpf");
    EXPECT_EQ(bytes.find('\x1a'), bytes.size() - 1);
    std::string name = golden ? golden : std::string(request + 1) + ".dpf";
    for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    expect_golden("anafac", name, outtest::shown(bytes));
    EXPECT_FALSE(fs::exists(dir / "virtual.vol"));
    EXPECT_EQ(log_status(dir / "pcqdd"), 0);
  }
};

// The reports a request left in output.dpf, by number in order ("1,3"):
// "none" when there is no file, "" when it holds no report.
std::string dpf_reports(const fs::path &file) {
  if (!fs::exists(file)) return "none";
  const std::string text = slurp(file);
  // The titles in the first header lines.
  static const char *const headings[] = {"  EMPTY RECORDS  ",    "  RECURSIVE RECORDS  ",
                                         "  EQUIVALENT RECORDS  ", "  SUBSET RECORDS  ",
                                         "  SIMILAR RECORDS  ",  "PARTIAL SUBSET RECORDS"};
  std::string found;
  for (int k = 0; k < 6; ++k)
    if (text.find(headings[k]) != std::string::npos)
      found += (found.empty() ? "" : ",") + std::to_string(k + 1);
  return found;
}

TEST_F(Main, CommandLinesAndEnvironments) {
  const char *none = nullptr;
  static const std::string cut32 =
      "proc=" + std::string(32, 'E') + " trace=" + std::string(32, 'E');
  struct Case {
    const char *what;
    std::vector<std::string> args;
    Env env;
    std::optional<SHAREDBLK> blk;
    int code;
    const char *anareq;    // null: not looked at
    const char *extra;     // a part of the extra line, or null
    const char *text;      // a part of standard output or error, or null
    const char *dpf = nullptr;  // the reports in output.dpf (dpf_reports), or null
  };
  std::vector<Case> cases = {
      {"ALONE with DSP EGAX: the menu, left at once", {"ALONE"},
       {{"DSP", "EGAX"}, {"SUITE_HEADLESS", "1"}, {"SUITE_KEYS", "E"}}, std::nullopt, ANA_EXIT_DONE, "",
       "display=2001 mono=1 fixed=1", nullptr},
      {"a request and DPF: Record Content into output.dpf", {"/RCA?R5", "DPF"}, {}, std::nullopt,
       ANA_EXIT_DONE, "/RCA?R5", "t5=75 t6=75", nullptr, "5"},
      {"both thresholds from one parameter", {"/RCA-RA 60", "DPF"}, {}, std::nullopt,
       ANA_EXIT_DONE, "/RCA-RA 60", "t5=60 t6=60", nullptr, "1,2,3,4,5,6"},
      {"no percentage from 1 to 100 leaves a threshold", {"/RCA-R5 0", "DPF"}, {}, std::nullopt,
       ANA_EXIT_DONE, nullptr, "t5=75 t6=75", nullptr, "5"},
      {"101 is no percentage", {"/RCA-R6 101", "DPF"}, {}, std::nullopt, ANA_EXIT_DONE, nullptr, "t5=75 t6=75", nullptr, "6"},
      {"a number before letters", {"/RCA-R6  42abc", "DPF"}, {}, std::nullopt, ANA_EXIT_DONE, nullptr, "t5=75 t6=42", nullptr, "6"},
      {"an item no report has", {"/RCA-R9", "DPF"}, {}, std::nullopt, ANA_EXIT_DONE, nullptr,
       nullptr, nullptr, ""},
      {"the command line keeps an X: nothing runs, no dialog", {"/RCA?X2", "DPF"}, {},
       std::nullopt, ANA_EXIT_DONE, "/RCA?X2", nullptr, nullptr, "none"},
      {"the block's X becomes M", {}, {}, block(20, "OUT.TXT", "RCA?X2", ""), ANA_EXIT_DONE, "/RCA?M2 ", nullptr, nullptr},
      {"the block's request: DVA?R1 with 1", {}, {}, block(20, "OUT.TXT", "DVA?R1", "1"),
       ANA_EXIT_DONE, "/DVA?R1 1", "arrow=1", nullptr},
      // The arrow answer as the question takes it; anything else leaves M.
      {"DVA: m is M", {"/DVA?R1 m", "DPF"}, {}, std::nullopt, ANA_EXIT_DONE, nullptr,
       "arrow=M", nullptr},
      {"DVA: 2 leaves M", {"/DVA?R1 2", "DPF"}, {}, std::nullopt, ANA_EXIT_DONE, nullptr,
       "arrow=M", nullptr},
      {"DVA without a parameter: M", {"/DVA-M1", "DPF"}, {}, std::nullopt, ANA_EXIT_DONE, nullptr, "arrow=M", nullptr},
      {"element texts are cut to 32", {"/EAA?RA " + std::string(40, 'E'), "DPF"}, {},
       std::nullopt, ANA_EXIT_DONE, nullptr,
       cut32.c_str(), nullptr},
      {"an unknown batch code runs nothing", {"/ZZZ?R1", "DPF"}, {}, std::nullopt,
       ANA_EXIT_NOTRUN, "/ZZZ?R1", nullptr, nullptr},
      {"a request with ALONE runs nothing", {"/RCA?R1", "ALONE"}, {{"SUITE_HEADLESS", "1"}},
       std::nullopt,
       ANA_EXIT_NOTRUN, "", nullptr, nullptr},
      {"DSP with blanks and ega: EGAM", {"ALONE"}, {{"DSP", "  ega"}, {"SUITE_HEADLESS", "1"}, {"SUITE_KEYS", "E"}},
       std::nullopt, ANA_EXIT_DONE, nullptr, "display=1000", nullptr},
      {"DSP not set", {"ALONE"}, {{"DSP", none}}, std::nullopt, ANA_EXIT_SETUP, nullptr,
       nullptr, "Display type not set\n"},
      {"an unknown display type", {"ALONE"}, {{"DSP", "XYZ"}}, std::nullopt, ANA_EXIT_SETUP,
       nullptr, nullptr, "DSP names no display type"},
      {"FORM not set", {"ALONE"}, {{"FORM", none}}, std::nullopt, ANA_EXIT_SETUP, nullptr, nullptr, "environment vector is not set\n"},
      {"an address no block stands at", {"12", "34"}, {}, std::nullopt, ANA_EXIT_NOBLOCK, nullptr, nullptr, "no shared block at the address given"},
      {"a request that is not stand-alone is no address", {"/RCA?R1", "X"}, {}, std::nullopt,
       ANA_EXIT_NOBLOCK, nullptr, nullptr, "no shared block"},
      {"no arguments", {}, {}, std::nullopt, ANA_EXIT_NOBLOCK, nullptr, nullptr,
       "no shared block"},
      {"ESC then Y in the scan", {"/RCA?R1", "DPF"},
       {{"SUITE_HEADLESS", "1"}, {"SUITE_KEYS", "{Esc}Y"}}, std::nullopt, ANA_EXIT_NOTRUN, nullptr, nullptr, nullptr},
      {"TMP names no directory", {"/RCA?R1", "DPF"}, {{"TMP", "/nonexistent/anafac"}},
       std::nullopt, ANA_EXIT_FATAL, nullptr, nullptr,
       "Problem writing file. May be insufficient disk space. Contact Customer Support.\n"},
      {"the menu without a terminal", {"ALONE"}, {}, std::nullopt, ANA_EXIT_NOSCREEN, nullptr, nullptr, "needs a terminal"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir / "output.dpf");
    const Outcome o = run(c.args, c.env, c.blk);
    EXPECT_EQ(o.code, c.code) << o.out << o.err;
    if (c.anareq) {
      EXPECT_EQ(o.anareq, c.anareq);
    }
    if (c.extra) {
      EXPECT_NE(o.extra.find(c.extra), std::string::npos) << o.extra;
    }
    if (c.text) {
      EXPECT_NE((o.out + o.err).find(c.text), std::string::npos) << o.out << o.err;
    }
    if (c.dpf) {
      EXPECT_EQ(dpf_reports(dir / "output.dpf"), c.dpf);
    }
    EXPECT_EQ(log_status(dir / "pcqdd"), 0) << "the dictionary was left open";
    EXPECT_EQ(fs::exists(dir / "virtual.vol"), false);
  }
}

TEST_F(Main, BatchOutputName) {
  Outcome o = run({"/KVA?R1", "DPF"}, {});
  EXPECT_EQ(o.output, "output.dpf");
  o = run({}, {}, block(20, "FROMBLOCK.TXT", "SRA?RA", "x"));
  EXPECT_EQ(o.output, "FROMBLOCK.TXT");
  // A short block request: an empty parameter.
  o = run({}, {}, block(20, "O", "EVA", ""));
  EXPECT_EQ(o.anareq, "/EVA ");
}

// Record Content's batch requests on the fixture anafac/analyses/testdata/
// rca.dict: every report at the thresholds 75 and 60, all matrices (the
// batch set: 1, 4 and 5), the all-level contents.
TEST_F(Main, RecordContentOutputFiles) {
  install_dict(dir / "pcqdd", "anafac/analyses", "rca");
  fixed_clock = true;
  for (const char *request : {"/RCA-RA-75", "/RCA-RA-60", "/RCA-MA", "/RCA-M3"})
    expect_output_file(request);
}

// The batch requests of Data Model Validation (both arrow answers),
// Entity-Relationship Validation and Screen/Report Data Usage on the diagram
// fixture anafac/analyses/testdata/diag.dict with its diagrams, each on a
// fresh copy of it (the validations complete what is empty).
TEST_F(Main, DiagramAnalysesOutputFiles) {
  fixed_clock = true;
  const fs::path built = fs::path(binary_dir()) / "anafac/analyses/testdata/diag";
  for (const auto &e : fs::directory_iterator(built))
    if (e.path().stem() != "pcqdd") fs::copy_file(e.path(), dir / e.path().filename());
  for (const char *request :
       {"/DVA-RA-M", "/DVA-RA-1", "/DVA-M1", "/EVA-RA", "/EVA-M1", "/SRA-RA", "/SRA-MA"}) {
    install_dict(dir / "pcqdd", "anafac/analyses", "diag");
    expect_output_file(request);
  }
  // A second Data Model Validation finds the DARs it completed complete:
  // nothing is modified, no record changes.
  install_dict(dir / "pcqdd", "anafac/analyses", "diag");
  ASSERT_EQ(run({"/DVA-R2-M", "DPF"}, {}).code, ANA_EXIT_DONE);
  EXPECT_NE(slurp(dir / "output.dpf").find("|MODEL "), std::string::npos);
  const std::vector<std::string> once = all_records(dir / "pcqdd");
  ASSERT_EQ(run({"/DVA-R2-M", "DPF"}, {}).code, ANA_EXIT_DONE);
  EXPECT_NE(slurp(dir / "output.dpf").find("NO ITEMS FOUND"), std::string::npos);
  EXPECT_TRUE(all_records(dir / "pcqdd") == once);
}

// Key Validation's batch requests on the fixture anafac/analyses/testdata/
// kva.dict: each report alone, all eight (the eight single files one after
// the other, one ^Z at the end), all matrices and the fifth.
TEST_F(Main, KeyValidationOutputFiles) {
  install_dict(dir / "pcqdd", "anafac/analyses", "kva");
  fixed_clock = true;
  auto request = [&](const std::string &r, bool golden = true) {
    SCOPED_TRACE(r);
    fs::remove(dir / "output.dpf");
    const Outcome o = run({r.c_str(), "DPF"}, {});
    EXPECT_EQ(o.code, ANA_EXIT_DONE) << o.out << o.err;
    const std::string bytes = slurp(dir / "output.dpf");
    EXPECT_EQ(bytes.find('\x1a'), bytes.size() - 1);
    std::string name = r.substr(1) + ".dpf";
    for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (golden) expect_golden("anafac", name, outtest::shown(bytes));
    return bytes;
  };
  std::string singles;
  for (char k = '1'; k <= '8'; ++k) {
    const std::string b = request(std::string("/KVA-R") + k);
    singles += b.substr(0, b.size() - 1);
  }
  EXPECT_EQ(request("/KVA-RA"), singles + '\x1a');
  request("/KVA-MA");
  request("/KVA-M5");
  // Outside the reports and the matrices: an empty file.
  EXPECT_EQ(request("/KVA-R9", false), "\x1a");
  EXPECT_EQ(request("/KVA-M6", false), "\x1a");
}

// Element Access & Derivation's batch requests on the fixture anafac/
// analyses/testdata/epa.dict with its data flow diagram: all reports on
// every element, Element Processing on one element, Element Traceability
// on a prefix, all matrices and Process Element Access.
TEST_F(Main, ElementAccessOutputFiles) {
  fixed_clock = true;
  const fs::path built = fs::path(binary_dir()) / "anafac/analyses/testdata/epa";
  for (const auto &e : fs::directory_iterator(built))
    if (e.path().stem() != "pcqdd") fs::copy_file(e.path(), dir / e.path().filename());
  install_dict(dir / "pcqdd", "anafac/analyses", "epa");
  const struct {
    const char *request, *golden;
  } requests[] = {{"/EAA-RA-*", "eaa-ra-all.dpf"},
                  {"/EAA-R3-CUST-ID", nullptr},
                  {"/EAA-R4-CUST*", "eaa-r4-cust.dpf"},
                  {"/EAA-MA", nullptr},
                  {"/EAA-M5", nullptr}};
  for (const auto &r : requests) expect_output_file(r.request, r.golden);
}

// Data Normalization's batch requests on the fixtures anafac/analyses/
// testdata/dnm-*.dict, each of which pins one rule (its source says which):
// the report or matrix that shows the rule, all reports on the fixture of
// related data entities, all matrices on the one with an undescribed data
// entity. A request of another output kind writes no file.
TEST_F(Main, DataNormalizationOutputFiles) {
  fixed_clock = true;
  const struct {
    const char *fixture, *request;
  } cases[] = {
      {"keys-both", "/DNA-M4"},    {"keys-both", "/DNA-R3"},    {"keys-one", "/DNA-M4"},
      {"keys-one", "/DNA-R4"},     {"keys-neither", "/DNA-M4"}, {"keys-none", "/DNA-M4"},
      {"groups", "/DNA-R1"},       {"access", "/DNA-R2"},       {"exceptions", "/DNA-R5"},
      {"exceptions", "/DNA-M6"},   {"diagonal", "/DNA-R6"},     {"diagonal", "/DNA-M7"},
      {"conflicts", "/DNA-R7"},    {"conflicts", "/DNA-RA"},    {"undescribed", "/DNA-MA"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.request);
    install_dict(dir / "pcqdd", "anafac/analyses", ("dnm-" + std::string(c.fixture)).c_str());
    fs::remove(dir / "output.dpf");
    const Outcome o = run({c.request, "DPF"}, {});
    EXPECT_EQ(o.code, ANA_EXIT_DONE) << o.out << o.err;
    std::string name = "dnm-" + std::string(c.fixture) + "-" + (c.request + 5) + ".dpf";
    for (char &ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    expect_golden("anafac", name, outtest::shown(slurp(dir / "output.dpf")));
    EXPECT_FALSE(fs::exists(dir / "virtual.vol"));
  }
  fs::remove(dir / "output.dpf");
  EXPECT_EQ(run({"/DNA-X1", "DPF"}, {}).code, ANA_EXIT_DONE);
  EXPECT_FALSE(fs::exists(dir / "output.dpf"));
}

// ESC during the run from the menu: N goes on, and all reports written to a
// file are byte for byte those of the batch request; Y ends the analysis,
// back to the menu without output and without the page file.
TEST_F(Main, EscapeDuringARunFromTheMenu) {
  install_dict(dir / "pcqdd", "anafac/analyses", "rca");
  fixed_clock = true;
  const std::string later = "{Idle 1000000}";
  const std::string keys = "1X{Esc}N" + later + "RA{Enter}{Enter}FOUT.TXT    {Enter}" + later +
                           "{Esc}EY" + later + "E";
  Outcome o = run({"ALONE"}, {{"SUITE_HEADLESS", "1"}, {"SUITE_KEYS", keys.c_str()}});
  EXPECT_EQ(o.code, ANA_EXIT_DONE) << o.out << o.err;
  EXPECT_EQ(outtest::shown(slurp(dir / "OUT.TXT")),
            slurp(fs::path(source_dir()) / "anafac/testdata/rca-ra-75.dpf"));
  EXPECT_FALSE(fs::exists(dir / "virtual.vol"));

  fs::remove(dir / "OUT.TXT");
  o = run({"ALONE"}, {{"SUITE_HEADLESS", "1"}, {"SUITE_KEYS", ("1X{Esc}Y" + later + "E").c_str()}});
  EXPECT_EQ(o.code, ANA_EXIT_DONE) << o.out << o.err;
  EXPECT_FALSE(fs::exists(dir / "OUT.TXT"));
  EXPECT_FALSE(fs::exists(dir / "virtual.vol"));
  EXPECT_EQ(log_status(dir / "pcqdd"), 0);
}

// Key Validation's run looks at ESC and Y after the scan and the element
// flags, not after the explosion: Y there still brings the option dialog,
// with the records met so far and no top-level records. The keyboard is
// polled once per record (15) and data store (11), per element (18), then
// per record in each phase of the explosion (14): an ESC after 43 polls is
// seen at the last element (the run ends, no dialog), after 61 at the
// third record of the explosion's second phase.
TEST_F(Main, EscapeAndYDuringKeyValidationsExplosion) {
  install_dict(dir / "pcqdd", "anafac/analyses", "kva");
  fixed_clock = true;
  const std::string later = "{Idle 1000000}";
  auto run_with = [&](int polls) {
    const std::string keys = "2X{Idle " + std::to_string(polls) + "}{Esc}Y" + later +
                             "RAFOUT.TXT    {Enter}" + later + "{Esc}EY" + later + "E";
    return run({"ALONE"}, {{"SUITE_HEADLESS", "1"}, {"SUITE_KEYS", keys.c_str()}});
  };
  Outcome o = run_with(43);
  EXPECT_EQ(o.code, ANA_EXIT_DONE) << o.out << o.err;
  EXPECT_FALSE(fs::exists(dir / "OUT.TXT"));
  o = run_with(61);
  EXPECT_EQ(o.code, ANA_EXIT_DONE) << o.out << o.err;
  const std::string text = outtest::shown(slurp(dir / "OUT.TXT"));
  const std::string none = "***NO ITEMS FOUND FOR THIS REPORT***";
  auto report = [&](const char *title) {
    const size_t at = text.find(title);
    return at == std::string::npos ? std::string() : text.substr(at, text.find("<0C>", at) - at);
  };
  // The one-level reports as in a whole run; those on top-level records
  // (here 4 and 6) find none.
  EXPECT_NE(report("UNKEYED RECORDS (ONE LEVEL)").find("|ADDRESS-BOOK "), std::string::npos)
      << text;
  EXPECT_NE(report("KEY ELEMENTS (ONE LEVEL)").find("|BRANCH-ID "), std::string::npos);
  EXPECT_NE(report("FOREIGN KEYS (ALL LEVELS)").find(none), std::string::npos);
  EXPECT_NE(report("UNKEYED RECORDS (ALL LEVELS)").find(none), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "virtual.vol"));
  EXPECT_EQ(log_status(dir / "pcqdd"), 0);
}

// Record Content from the menu and left at its dialog, then Data Model
// Validation after its arrow question (the default answer), left at its
// dialog too, then Exit. The keys after a run wait until the run has polled
// the keyboard.
TEST_F(Main, MenuLoop) {
  const Outcome o = run({"ALONE"}, {{"SUITE_HEADLESS", "1"},
                                    {"SUITE_KEYS", "1X{Idle 1000000}EY3X{Enter}{Idle 1000000}EYE"}});
  EXPECT_EQ(o.code, ANA_EXIT_DONE);
  EXPECT_NE(o.extra.find("arrow=M"), std::string::npos);
}

TEST_F(Main, DictionaryProblems) {
  // Missing.
  fs::remove(dir / "pcqdd.dat");
  Outcome o = run({"/RCA?R1", "DPF"}, {});
  EXPECT_EQ(o.code, ANA_EXIT_NODICT);
  EXPECT_NE(o.err.find("Problem opening QNDictionary. Run Corvane if NOT using a Network."),
            std::string::npos);
  install_dict(dir / "pcqdd", "anafac/access", "empty");

  // Held by a program that runs: refused, its marks left as they are.
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  pid_t holder = fork();
  if (holder == 0) {
    ::setenv("FORM", sys.c_str(), 1);
    psys_chdir(dir.string().c_str());
    std::memcpy(shared_blk.sysdir, sys.data(), sys.size());
    char c = dict_open(&dict_files[0], "pcqdd", 0, 15, 1) == 1 ? 'y' : 'n';
    if (write(to_parent[1], &c, 1) != 1 || read(to_child[0], &c, 1) != 1) _exit(3);
    dict_close(&dict_files[0]);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  o = run({"/RCA?R1", "DPF"}, {});
  EXPECT_EQ(o.code, ANA_EXIT_NODICT);
  EXPECT_EQ(raw_log_status(dir / "pcqdd"), LOG_BIT_OPEN);
  ASSERT_EQ(write(to_child[1], "x", 1), 1);
  int ws = 0;
  waitpid(holder, &ws, 0);
  o = run({"/RCA?R1", "DPF"}, {});
  EXPECT_EQ(o.code, ANA_EXIT_DONE);
  EXPECT_EQ(log_status(dir / "pcqdd"), 0);
}

// ---- the program itself ---------------------------------------------------

// Runs a program in dir with an environment of its own; standard input is
// /dev/null. The exit code, standard output and standard error.
Outcome spawn(const fs::path &dir, const std::vector<std::string> &args, const Env &env) {
  Outcome o;
  const fs::path outp = dir / "p_out.txt", errp = dir / "p_err.txt";
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto &[k, v] : env) {
      if (v) ::setenv(k.c_str(), v, 1);
      else ::unsetenv(k.c_str());
    }
    if (chdir(dir.c_str()) != 0) _exit(200);
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen(outp.c_str(), "w", stdout) ||
        !std::freopen(errp.c_str(), "w", stderr))
      _exit(201);
    std::vector<char *> argv;
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(202);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  o.code = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  o.out = slurp(outp);
  o.err = slurp(errp);
  return o;
}

TEST_F(Main, TheProgramStandAloneAndThroughTheLauncher) {
  const Env env = {{"FORM", sys.c_str()}, {"TMP", dir.c_str()}, {"DSP", "EGAC"},
                   {"SUITE_HEADLESS", nullptr}};
  Outcome o = spawn(dir, {ANAFAC_BIN, "/RCA-RA", "DPF"}, env);
  EXPECT_EQ(o.code, ANA_EXIT_DONE) << o.out << o.err;
  EXPECT_EQ(o.out + o.err, "");  // every field resolved: no Status line
  EXPECT_EQ(log_status(dir / "pcqdd"), 0);
  EXPECT_FALSE(fs::exists(dir / "virtual.vol"));

  // From the launcher: mode 20 with the request in the block.
  spit(dir / "batch.cfg", "sysdir = " + sys + "\nmode = 20\nbatch_output = OUT.TXT\n"
                          "batch_code = DVA?X1\nbatch_parameter = 1\n");
  o = spawn(dir, {QLAUNCH_BIN, "-c", (dir / "batch.cfg").string(), ANAFAC_BIN},
            {{"FORM", nullptr}, {"TMP", dir.c_str()}, {"SUITE_HEADLESS", nullptr}});
  EXPECT_EQ(o.code, ANA_EXIT_DONE) << o.out << o.err;
  EXPECT_EQ(log_status(dir / "pcqdd"), 0);
  // A refused address.
  o = spawn(dir, {ANAFAC_BIN, "7", "0"}, env);
  EXPECT_EQ(o.code, ANA_EXIT_NOBLOCK);
  EXPECT_NE(o.err.find("no shared block"), std::string::npos);
}

}  // namespace
