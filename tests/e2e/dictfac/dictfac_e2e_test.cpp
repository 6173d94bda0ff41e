// dictfac in a real terminal: started through the launcher on a copy of the
// sample project and a copy of the system directory, walked from the class
// menu to a type's actions by keys (and through Generate) and left; then
// both dictionaries must be closed cleanly and the returned shared block
// must hold the exit status. Entities are added and modified through their
// forms on the launcher's fixed clock, and the dictionary dumper shows them
// stamped.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "keyfile/kf.h"
#include "keyfile/testutil.h"
#include "platform/sys.h"
#include "tests/e2e/harness/tmux.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::string s;
  char buf[512];
  while (f.read(buf, sizeof buf) || f.gcount() > 0) s.append(buf, static_cast<size_t>(f.gcount()));
  return s;
}

// The dictionary's "LOG" status byte (bit 0 open, bit 1 not closed
// properly), or -1 when it cannot be read.
int log_status(const std::string &set) {
  KFHANDLE *h = nullptr;
  if (kf_handle_new(&h) != KF_OK) return -1;
  int result = -1;
  if (kf_open(h, set.c_str(), 15, 15, KF_KIND_VAR) == KF_OK) {
    unsigned char key[40] = {}, buf[6024] = {};
    std::memset(key + 2, ' ', 32);
    std::memcpy(key + 2, "LOG", 3);
    if (kf_read_key(h, buf, sizeof buf, key, sizeof key, 0, 0) == KF_OK) result = buf[120];
    kf_close(h);
  }
  kf_handle_free(h);
  return result;
}

// The update flag (header byte 16) of a keyed file.
int update_flag(const std::string &file) {
  std::string s = slurp(file);
  return s.size() >= 64 ? static_cast<unsigned char>(s[16]) : -1;
}

struct Dictfac : ::testing::Test {
  std::string dir, sys, config, saved;
  TmuxRun t;
  void SetUp() override {
    if (!e2e_have_tmux()) GTEST_SKIP() << "tmux is not installed";
    const E2EPROJECT p = e2e_sample_project("dfe");
    dir = p.dir;
    sys = p.sys;
    config = p.config;
    ASSERT_LT(sys.size() + 1, sizeof(SHAREDBLK::sysdir)) << "the system directory must fit the block";
    saved = dir + "/block.out";
  }
  void TearDown() override {
    t.stop();
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  bool start() {
    return t.start_launched(e2e_binary("dictfac/dictfac"), {}, dir, config, saved) &&
           t.wait_for("QNDICTIONARY");
  }
  void expect_closed() {
    for (const std::string &set : {dir + "/pcqdd", sys + "/sld"}) {
      EXPECT_EQ(log_status(set), 0) << set << ": LOG record left open";
      EXPECT_EQ(update_flag(set + ".dat"), 0) << set;
      EXPECT_EQ(update_flag(set + ".idx"), 0) << set;
    }
  }
  // ESC alone is told from the start of a key sequence by the pause after
  // it: give it one before the next key.
  void escape() {
    t.keys({"Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // From the action menu (while `shown` stands in it) back to the class
  // menu, then "Exit": the program ends with exit code 0.
  void leave_from_actions(const std::string &shown) {
    escape();  // back to the types
    ASSERT_TRUE(t.wait_gone(shown)) << t.dump();
    escape();  // back to the classes
    ASSERT_TRUE(t.wait_gone("Element")) << t.dump();
    t.text("e");
    ASSERT_TRUE(t.wait_dead()) << t.dump();
    EXPECT_EQ(t.exit_status(), 0);
  }
  // From the type menu of the class Data: Modify on the Record `name`, whose
  // form then shows `shown`.
  void modify_record(const std::string &name, const std::string &shown) {
    t.keys({"Down", "Enter"});  // Record
    ASSERT_TRUE(t.wait_for("Generate")) << t.dump();
    t.text("m");                // Modify
    ASSERT_TRUE(t.wait_for("Name ")) << t.dump();
    t.text(name);
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for(shown)) << t.dump();
  }
  // From the class menu to the Element's action menu.
  void open_element() {
    t.keys({"Enter"});  // Data
    ASSERT_TRUE(t.wait_for("Element")) << t.dump();
    t.keys({"Enter"});  // Element
    ASSERT_TRUE(t.wait_for("Rename")) << t.dump();
  }
  // From the class menu to the Record's action menu.
  void open_record() {
    t.keys({"Enter"});          // Data
    ASSERT_TRUE(t.wait_for("Element")) << t.dump();
    t.keys({"Down", "Enter"});  // Record
    ASSERT_TRUE(t.wait_for("Generate")) << t.dump();
  }
  // At "Where should output go?": the file of that name, until the report
  // says the output is in it; the file's text.
  std::string to_file(const std::string &name) {
    t.text("f");
    EXPECT_TRUE(t.wait_for("Enter file name")) << t.dump();
    t.keys({"F1", "End"});
    t.text(name);
    t.keys({"Enter"});
    EXPECT_TRUE(t.wait_for("Output is in the file")) << t.dump();
    return slurp(dir + "/" + name);
  }
  // The launcher runs in the pane; dictfac is its child.
  int dictfac_pid() {
    std::string pane = t.pane("#{pane_pid}");
    std::string kids = slurp("/proc/" + pane + "/task/" + pane + "/children");
    return std::atoi(kids.c_str());
  }
};

TEST_F(Dictfac, WalkClassesTypesAndActionsThenExit) {
  ASSERT_TRUE(start()) << t.dump();
  EXPECT_NE(t.row(5).find("Data"), std::string::npos) << t.dump();
  EXPECT_TRUE(t.wait_for("Exit")) << t.dump();
  escape();             // ignored on the class menu
  t.keys({"Enter"});    // Data
  ASSERT_TRUE(t.wait_for("Element")) << t.dump();
  t.keys({"Down", "Enter"});  // Record
  ASSERT_TRUE(t.wait_for("Generate")) << t.dump();
  EXPECT_NE(t.row(5).find("Modify"), std::string::npos) << t.dump();
  EXPECT_EQ(t.row(18).find("Missing"), std::string::npos) << "not offered: drawn blank\n" << t.dump();
  t.text("x");  // no such action
  ASSERT_TRUE(t.wait_for("This is not a known command")) << t.dump();
  leave_from_actions("Generate");
  if (HasFatalFailure()) return;

  std::string back = slurp(saved);
  ASSERT_EQ(back.size(), 307u);
  EXPECT_EQ(static_cast<int16_t>(static_cast<unsigned char>(back[286]) | static_cast<unsigned char>(back[287]) << 8),
            102);
  expect_closed();
}

TEST_F(Dictfac, RelationshipsOfRecordArePickedFromTheirList) {
  ASSERT_TRUE(start()) << t.dump();
  open_record();
  if (HasFatalFailure()) return;
  t.text("t");                // Relationships
  ASSERT_TRUE(t.wait_for("QND Relationship List")) << t.dump();
  EXPECT_NE(t.row(6).find("REC Contains ELE"), std::string::npos) << t.dump();
  EXPECT_NE(t.row(7).find("REC Contains REC"), std::string::npos) << t.dump();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_gone("QND Relationship List")) << t.dump();
  ASSERT_TRUE(t.wait_for("Entities")) << t.dump();
  EXPECT_NE(t.row(23).find("REC Contains ELE"), std::string::npos) << t.dump();
  EXPECT_TRUE(t.wait_gone("Generate")) << "not offered\n" << t.dump();
  EXPECT_NE(t.row(18).find("Missing"), std::string::npos) << "offered for a form-held relationship\n" << t.dump();
  EXPECT_EQ(t.row(5).find("Modify"), std::string::npos) << "not offered\n" << t.dump();
  leave_from_actions("Entities");
  if (HasFatalFailure()) return;
  expect_closed();
}

// Add an Element; then modify the Record ORDER-NOTE, whose first line names
// the Element NOTE-TEXT that is not defined yet: F4 on the line adds it,
// F3 saves it and comes back to the Record, F3 saves the Record. The
// launcher's fixed clock stands at 5 March 1987.
TEST_F(Dictfac, AddAnElementAndAnotherFromARecordsZoom) {
  std::ofstream(config, std::ios::app) << "clock = 1987-03-05 10:00:00\n";
  ASSERT_TRUE(start()) << t.dump();
  open_element();
  if (HasFatalFailure()) return;
  t.text("a");        // Add
  ASSERT_TRUE(t.wait_for("Name ")) << t.dump();
  t.text("TMUX-EL");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("ELEMENT")) << t.dump();
  EXPECT_NE(t.row(2).find("TMUX-EL"), std::string::npos) << t.dump();
  t.keys({"F3"});
  ASSERT_TRUE(t.wait_gone("ELEMENT")) << t.dump();
  ASSERT_TRUE(t.wait_for("Rename")) << t.dump();

  escape();           // back to the types
  ASSERT_TRUE(t.wait_gone("Rename")) << t.dump();
  modify_record("ORDER-NOTE", "NOTE-TEXT");
  if (HasFatalFailure()) return;
  t.keys({"Tab", "Tab", "Tab", "F4"});  // to the first line, and zoom
  ASSERT_TRUE(t.wait_for("ELEMENT")) << t.dump();
  EXPECT_NE(t.row(2).find("NOTE-TEXT"), std::string::npos) << "the Element form in Add mode\n" << t.dump();
  t.keys({"F3"});
  ASSERT_TRUE(t.wait_for("RECORD")) << t.dump();
  EXPECT_NE(t.row(2).find("ORDER-NOTE"), std::string::npos) << t.dump();
  t.keys({"F3"});
  ASSERT_TRUE(t.wait_gone("RECORD")) << t.dump();
  ASSERT_TRUE(t.wait_for("Generate")) << t.dump();
  leave_from_actions("Generate");
  if (HasFatalFailure()) return;
  expect_closed();

  std::string dump;
  const std::string dumper = e2e_binary("tools/dictbuild/dictdump"), set = dir + "/pcqdd";
  const char *argv[] = {dumper.c_str(), set.c_str(), nullptr};
  ASSERT_EQ(pp_run_capture(dumper.c_str(), argv, dump), 0) << dump;
  auto audit_of = [&](const std::string &head) {
    const size_t at = dump.find(head);
    if (at == std::string::npos) return std::string("(missing)");
    const size_t from = dump.find('\n', at) + 1;
    return dump.substr(from, dump.find('\n', from) - from);
  };
  const std::string added = "    added by \"ANALYST\" 870305, modified by \"ANALYST\" 870305, count 0";
  EXPECT_EQ(audit_of("1 ELE TMUX-EL "), added) << dump;
  EXPECT_EQ(audit_of("1 ELE NOTE-TEXT "), added) << dump;
  EXPECT_EQ(audit_of("1 REC ORDER-NOTE "), "    added by \"SUITE\" 261226, modified by \"ANALYST\" 870305, count 1")
      << dump;
}

TEST_F(Dictfac, GenerateWritesARecordInCToAFileThatCompiles) {
  ASSERT_TRUE(start()) << t.dump();
  open_record();
  if (HasFatalFailure()) return;
  t.text("g");
  ASSERT_TRUE(t.wait_for("Name")) << t.dump();
  t.text("ORDER");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("RECORD DEFINITION GENERATOR")) << t.dump();
  EXPECT_NE(t.row(3).find("ORDER"), std::string::npos) << "preset with the Record's name\n" << t.dump();
  t.keys({"Tab", "Tab"});     // to the language
  t.text("C");
  t.keys({"F3"});
  ASSERT_TRUE(t.wait_for("Where should output go?")) << t.dump();
  t.text("f");
  t.keys({"F1", "End"});
  t.text("order.h");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Report completed")) << t.dump();
  ASSERT_TRUE(t.wait_for("Generate")) << "back at the action menu\n" << t.dump();

  const std::string header = dir + "/order.h";
  const std::string text = slurp(header);
  EXPECT_EQ(text.rfind("/* Record ORDER Generated: ", 0), 0u) << text;
  EXPECT_NE(text.find("} ORDER_LINE[10];"), std::string::npos) << text;
  const char *argv[] = {"cc", "-std=c99", "-fsyntax-only", "-x", "c", header.c_str(), nullptr};
  EXPECT_EQ(pp_spawn("cc", argv), 0) << text;

  leave_from_actions("Generate");
  if (HasFatalFailure()) return;
  expect_closed();
}

TEST_F(Dictfac, TerminatedInTheActionMenuClosesTheDictionaries) {
  ASSERT_TRUE(start()) << t.dump();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Element")) << t.dump();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Rename")) << t.dump();
  int pid = dictfac_pid();
  ASSERT_GT(pid, 1);
  ASSERT_EQ(pp_terminate(pid), 0);
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  expect_closed();
}

// The project dictionary as the dumper lists it.
std::string dictdump(const std::string &set) {
  const std::string prog = e2e_binary("tools/dictbuild/dictdump");
  const char *argv[] = {prog.c_str(), set.c_str(), nullptr};
  std::string out;
  EXPECT_EQ(pp_run_capture(prog.c_str(), argv, out), 0) << out;
  return out;
}

// The lines of a dumped record, from its head line "class code name".
std::string dumped(const std::string &dump, const std::string &head) {
  const size_t at = dump.find("\n" + head + " ");
  if (at == std::string::npos) return "";
  size_t end = dump.find('\n', at + 1);
  while (end != std::string::npos && end + 1 < dump.size() && dump[end + 1] == ' ') end = dump.find('\n', end + 1);
  return dump.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
}

// The first line where two dumps differ, with its number, as "got" and
// "want"; empty when they are equal.
std::string first_difference(const std::string &got, const std::string &want) {
  std::istringstream g(got), w(want);
  std::string a, b;
  for (int n = 1;; n++) {
    const bool more_a = static_cast<bool>(std::getline(g, a)), more_b = static_cast<bool>(std::getline(w, b));
    if (!more_a && !more_b) return "";
    if (!more_a || !more_b || a != b)
      return "line " + std::to_string(n) + ": got \"" + (more_a ? a : "(end)") + "\", want \"" +
             (more_b ? b : "(end)") + "\"";
  }
}

// Modify the sample's Record ORDER, putting ORDER-AMOUNT in place of
// ORDER-TOTAL, and leave: ORDER's entry has left ORDER-TOTAL's relationship
// record (gone with it) for a new one of ORDER-AMOUNT's.
TEST_F(Dictfac, ReplacingAnElementMovesItsRelationshipEntry) {
  const std::string before = dictdump(dir + "/pcqdd");
  const std::string order = dumped(before, "1 REC ORDER");
  ASSERT_FALSE(order.empty()) << before;
  const int id = std::atoi(order.c_str() + order.find(" id ") + 4);
  const std::string entry = "    id " + std::to_string(id) + " type 2, id " + std::to_string(id) +
                            " type 2, verb 1 direction 1 origin 255\n";
  ASSERT_NE(dumped(before, "2 ELE ORDER-TOTAL").find("entries 1\n" + entry), std::string::npos) << before;

  ASSERT_TRUE(start()) << t.dump();
  t.keys({"Enter"});          // Data
  ASSERT_TRUE(t.wait_for("Element")) << t.dump();
  modify_record("ORDER", "ORDER-TOTAL");
  if (HasFatalFailure()) return;
  // From Alternate Name over Definition and three members to the fourth.
  t.keys({"Down", "Down", "Down", "Down", "Down", "Home"});
  for (int i = 0; i < 11; i++) t.keys({"DC"});
  t.text("ORDER-AMOUNT");
  ASSERT_TRUE(t.wait_for("ORDER-AMOUNT")) << t.dump();
  t.keys({"F3"});             // accept: the Record is saved
  ASSERT_TRUE(t.wait_gone("ORDER-AMOUNT")) << t.dump();
  ASSERT_TRUE(t.wait_for("Generate")) << t.dump();
  leave_from_actions("Generate");
  if (HasFatalFailure()) return;
  expect_closed();

  const std::string after = dictdump(dir + "/pcqdd");
  EXPECT_NE(dumped(after, "1 REC ORDER").find("count 1"), std::string::npos) << after;
  EXPECT_EQ(dumped(after, "2 ELE ORDER-TOTAL"), "") << after;
  EXPECT_NE(dumped(after, "2 ELE ORDER-AMOUNT").find("length 253\n    entries 1\n" + entry), std::string::npos)
      << after;
  EXPECT_EQ(dumped(after, "2 ELE ORDER-DATE"), dumped(before, "2 ELE ORDER-DATE"));
}

// The maintenance actions on one Element, on the launcher's fixed clock:
// Add E2E-ID, Modify it picked from the list of "E2E*", Copy it to
// E2E-COPY, Rename that to E2E-NEW (yes to the element lists), Inspect
// E2E-ID, Delete "E2E*" without a question per entity, leave. The project
// dictionary is then the sample's again but for the ids spent and the
// intent record of the last delete: its dump equals the golden one
// (tests/e2e/dictfac/golden/maintenance.dump, rewritten when
// SUITE_UPDATE_GOLDEN is set), with no rename marker left.
TEST_F(Dictfac, AddModifyCopyRenameInspectAndDeleteAnElement) {
  std::ofstream(config, std::ios::app) << "clock = 1987-03-05 10:00:00\n";
  ASSERT_TRUE(start()) << t.dump();
  open_element();
  if (HasFatalFailure()) return;
  // The name prompt of an action, its names typed and accepted.
  auto names = [this](const char *action, const std::string &name, const std::string &name2) {
    t.text(action);
    ASSERT_TRUE(t.wait_for(name2.empty() ? "Name " : "  To ")) << t.dump();
    t.text(name);
    if (!name2.empty()) {
      t.keys({"Tab"});
      t.text(name2);
    }
    t.keys({"Enter"});
  };
  auto back_at_actions = [this](const std::string &form) {
    ASSERT_TRUE(t.wait_gone(form)) << t.dump();
    ASSERT_TRUE(t.wait_for("Rename")) << t.dump();
  };

  names("a", "E2E-ID", "");
  ASSERT_TRUE(t.wait_for("ELEMENT")) << t.dump();
  t.keys({"F3"});
  back_at_actions("ELEMENT");
  if (HasFatalFailure()) return;

  names("m", "E2E*", "");
  ASSERT_TRUE(t.wait_for("E2E-ID")) << "the list of the pattern\n" << t.dump();
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("ELEMENT")) << t.dump();
  EXPECT_NE(t.row(2).find("E2E-ID"), std::string::npos) << t.dump();
  t.keys({"F3"});
  back_at_actions("ELEMENT");
  if (HasFatalFailure()) return;

  names("c", "E2E-ID", "E2E-COPY");
  ASSERT_TRUE(t.wait_for("Entity copied")) << t.dump();

  names("r", "E2E-COPY", "E2E-NEW");
  ASSERT_TRUE(t.wait_for("Change the name in the element lists of all Records as well?")) << t.dump();
  t.text("y");
  ASSERT_TRUE(t.wait_for("Records changed")) << t.dump();
  EXPECT_EQ(t.row(24).rfind("0    Records changed", 0), 0u) << t.dump();

  names("i", "E2E-ID", "");
  ASSERT_TRUE(t.wait_for("ELEMENT")) << t.dump();
  escape();
  back_at_actions("ELEMENT");
  if (HasFatalFailure()) return;

  names("d", "E2E*", "");
  ASSERT_TRUE(t.wait_for("<All matching entities>")) << t.dump();
  EXPECT_TRUE(t.wait_for("E2E-NEW")) << t.dump();
  t.keys({"Enter"});  // the first line: the whole pattern
  ASSERT_TRUE(t.wait_for("Confirm each delete?")) << t.dump();
  t.text("n");
  ASSERT_TRUE(t.wait_for("Entities deleted")) << t.dump();
  EXPECT_EQ(t.row(24).rfind("2    Entities deleted", 0), 0u) << t.dump();
  leave_from_actions("Rename");
  if (HasFatalFailure()) return;
  expect_closed();

  const std::string dump = dictdump(dir + "/pcqdd");
  EXPECT_EQ(dump.find("\n9 "), std::string::npos) << "no rename marker is left\n" << dump;
  const std::string golden = e2e_source("tests/e2e/dictfac/golden/maintenance.dump");
  if (std::getenv("SUITE_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << dump;
    return;
  }
  EXPECT_EQ(first_difference(dump, slurp(golden)), "")
      << "the dump against " << golden
      << " (a changed sample: rewrite it with SUITE_UPDATE_GOLDEN=1 and check the difference)";
}

// Rename the process TAKE ORDER that ORDER FLOW shows: the diagram file
// shows the new name and its diagram entries are under the new key; then
// delete it: its name is blanked in the diagram and no record holds an entry
// about it any more.
TEST_F(Dictfac, RenameAndDeleteAProcessShownOnADiagram) {
  // "id N" of a dumped record's head line.
  auto id_of = [](const std::string &rec) {
    const size_t a = rec.find(" id "), b = rec.find(" length");
    return a == std::string::npos || b == std::string::npos ? std::string() : rec.substr(a + 1, b - a - 1);
  };
  const std::string id = id_of(dumped(dictdump(dir + "/pcqdd"), "1 PRC TAKE ORDER"));
  ASSERT_FALSE(id.empty());
  auto open_process = [this]() {
    ASSERT_TRUE(start()) << t.dump();
    t.keys({"Down", "Enter"});  // Process
    ASSERT_TRUE(t.wait_for("External")) << t.dump();
    t.keys({"Enter"});          // Process
    ASSERT_TRUE(t.wait_for("Rename")) << t.dump();
  };

  open_process();
  if (HasFatalFailure()) return;
  t.text("r");
  ASSERT_TRUE(t.wait_for("  To ")) << t.dump();
  t.text("TAKE ORDER");
  t.keys({"Tab"});
  t.text("ACCEPT ORDER");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Entity renamed")) << t.dump();
  leave_from_actions("Rename");
  if (HasFatalFailure()) return;
  expect_closed();
  const std::string flow = slurp(dir + "/ORDFLOW.DFD");
  EXPECT_NE(flow.find("ACCEPT ORDER" + std::string(20, ' ') + "\r\n"), std::string::npos) << flow;
  EXPECT_EQ(flow.find("TAKE ORDER" + std::string(22, ' ') + "\r\n"), std::string::npos) << flow;
  std::string dump = dictdump(dir + "/pcqdd");
  const std::string moved = dumped(dump, "2 PRC ACCEPT ORDER");
  EXPECT_NE(moved.find("verb 8 direction 0 origin 0"), std::string::npos) << dump;
  EXPECT_NE(moved.find("verb 1 direction 1 origin 0"), std::string::npos) << dump;
  EXPECT_EQ(id_of(dumped(dump, "1 PRC ACCEPT ORDER")), id);

  t.stop();
  open_process();
  if (HasFatalFailure()) return;
  t.text("d");
  ASSERT_TRUE(t.wait_for("Name ")) << t.dump();
  t.text("ACCEPT ORDER");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Delete entity:")) << t.dump();
  t.text("y");
  ASSERT_TRUE(t.wait_for("Entities deleted")) << t.dump();
  leave_from_actions("Rename");
  if (HasFatalFailure()) return;
  expect_closed();
  EXPECT_EQ(slurp(dir + "/ORDFLOW.DFD").find("ACCEPT ORDER"), std::string::npos);
  EXPECT_EQ(slurp(dir + "/ORDFLOW.DFD").size(), flow.size());
  dump = dictdump(dir + "/pcqdd");
  EXPECT_EQ(dumped(dump, "1 PRC ACCEPT ORDER"), "");
  EXPECT_EQ(dumped(dump, "2 PRC ACCEPT ORDER"), "");
  EXPECT_EQ(dump.find(", " + id + " type 10,"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("    " + id + " type 10,"), std::string::npos) << dump;
}

TEST_F(Dictfac, AnalysisPrepEndsTheRunAndTheLauncherTakesTheQueue) {
  std::string two = std::string("apqueue.bin") + "ORDMODL.DMD" + std::string("\x03\0\0\0\x01", 5) +
                    "ORDENTS.ERA" + std::string("\x05\0\0\0\x01", 5);
  std::ofstream(dir + "/apqueue.bin", std::ios::binary) << two;
  ASSERT_TRUE(start()) << t.dump();
  open_element();
  if (HasFatalFailure()) return;
  t.text("p");        // Analysis Prep
  ASSERT_TRUE(t.wait_for("2   ")) << t.dump();
  t.text("y");
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);

  std::string back = slurp(saved);
  ASSERT_EQ(back.size(), 307u);
  auto word = [&](size_t at) {
    return static_cast<int16_t>(static_cast<unsigned char>(back[at]) | static_cast<unsigned char>(back[at + 1]) << 8);
  };
  EXPECT_EQ(word(305), 2) << "command word: analysis preparation asked";
  EXPECT_EQ(word(286), 1) << "exit status";
  EXPECT_EQ(slurp(dir + "/apqueue.bin"), "apqueue.bin");
  EXPECT_NE(t.history().find("qlaunch: analysis preparation: 2 diagrams taken off the queue apqueue.bin"),
            std::string::npos)
      << "the launcher says what it did\n" << t.history();
  expect_closed();
}

// Killed outright, dictfac cannot put the terminal back: the launcher does
// once it sees its child ended by a signal, and says so.
TEST_F(Dictfac, KilledTheTerminalIsPutBackByTheLauncher) {
  ASSERT_TRUE(start()) << t.dump();
  ASSERT_TRUE(t.wait_for("Exit")) << t.dump();
  EXPECT_EQ(t.pane("#{alternate_on}"), "1");
  EXPECT_EQ(t.pane("#{mouse_sgr_flag}"), "1");
  const int pid = dictfac_pid();
  ASSERT_GT(pid, 1);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.pane("#{alternate_on}"), "0") << "back from the full-screen mode";
  EXPECT_EQ(t.pane("#{mouse_any_flag}"), "0") << "mouse reports off";
  EXPECT_EQ(t.pane("#{mouse_sgr_flag}"), "0");
  EXPECT_EQ(t.exit_status(), 128 + SIGKILL);
  EXPECT_NE(t.history().find("qlaunch: dictfac was ended by signal 9 (Killed)"), std::string::npos)
      << t.history();
  for (const std::string &r : t.screen()) EXPECT_EQ(r.find("QNDICTIONARY"), std::string::npos) << t.dump();
}

// A terminal that is too small is refused: a failure for the shell, not a
// success.
TEST_F(Dictfac, ASmallTerminalIsRefusedWithAFailure) {
  t.size(70, 20);
  ASSERT_TRUE(t.start_launched(e2e_binary("dictfac/dictfac"), {}, dir, config, saved));
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.exit_status(), 1);
  std::string h = t.history();
  std::erase(h, '\n');   // lines wrapped at 70 columns
  EXPECT_NE(h.find("The terminal is 70x20; 80 columns and 25 rows are needed."), std::string::npos) << h;
  EXPECT_NE(h.find("qlaunch: dictfac reported a failure (exit status -2 in the shared block)"), std::string::npos)
      << h;
}

// A terminal without an alternate screen (vt100) is cleared on the way
// out, so that the last screen does not stay.
TEST_F(Dictfac, ATerminalWithoutAnAlternateScreenIsClearedAtTheEnd) {
  ASSERT_TRUE(t.start({"/usr/bin/env", "TERM=vt100", e2e_binary("tools/launcher/qlaunch"), "-c", config,
                       e2e_binary("dictfac/dictfac")},
                      dir));
  ASSERT_TRUE(t.wait_for("QNDICTIONARY")) << t.dump();
  ASSERT_TRUE(t.wait_for("Exit")) << t.dump();
  t.text("e");
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  for (const std::string &r : t.screen()) {
    if (r.rfind("Pane is dead", 0) == 0) continue;
    EXPECT_EQ(r.find_first_not_of(' '), std::string::npos) << t.dump();
  }
  expect_closed();
}

// A fatal error of the keyed-file handler (a damaged index node of the
// project dictionary): the message stands on the terminal once the screen
// is gone, and the run ends with a failure code.
TEST_F(Dictfac, AFatalErrorIsShownAfterTheScreenAndFails) {
  kf_test_spoil_root(dir + "/pcqdd.idx");
  ASSERT_TRUE(t.start_launched(e2e_binary("dictfac/dictfac"), {}, dir, config, saved));
  ASSERT_TRUE(t.wait_dead()) << t.dump();
  EXPECT_EQ(t.exit_status(), PX_EXIT_FATAL);
  EXPECT_EQ(t.pane("#{alternate_on}"), "0");
  EXPECT_NE(t.history().find("Kestrix fatal error #232."), std::string::npos) << t.history();
}

TEST_F(Dictfac, SummaryOfElementsToAFileAndToThePrinter) {
  std::ofstream(config, std::ios::app) << "title = TEST PROJECT\nprinter1 = 4 0 0 0\n";
  ASSERT_TRUE(start()) << t.dump();
  open_element();
  if (HasFatalFailure()) return;

  // Summary from the action menu up to the choice of its destination.
  auto summary = [this](const char *pattern) {
    t.text("s");
    ASSERT_TRUE(t.wait_for("Name Range")) << t.dump();
    t.text(pattern);
    t.keys({"Enter"});
    ASSERT_TRUE(t.wait_for("Where should output go?")) << t.dump();
  };

  // Summary to a file.
  summary("CUSTOMER*");
  if (HasFatalFailure()) return;
  const std::string sum = to_file("SUM.TXT");
  if (HasFailure()) return;
  EXPECT_EQ(sum.substr(0, 8), "\r\nDATE: ") << sum;
  EXPECT_NE(sum.find("ELEMENT - SUMMARY OUTPUT"), std::string::npos) << sum;
  EXPECT_NE(sum.find("NAME: CUSTOMER*"), std::string::npos) << sum;
  EXPECT_NE(sum.find("TEST PROJECT \r\n"), std::string::npos) << sum;
  EXPECT_NE(sum.find("\r\nELEMENT NAME                          ALTERNATE NAME"), std::string::npos) << sum;
  EXPECT_NE(sum.find("\r\nCUSTOMER-NAME                         "), std::string::npos) << sum;
  EXPECT_EQ(sum.find("ORDER-DATE"), std::string::npos) << sum;

  // Summary to the printer: a LaserJet's file, printed into the LPT1 file.
  summary("CUSTOMER-N*");
  if (HasFatalFailure()) return;
  t.text("p");
  ASSERT_TRUE(t.wait_for("Output has been sent to the printer")) << t.dump();
  const std::string lpt = slurp(dir + "/lpt1.out");
  EXPECT_EQ(lpt.substr(0, 11), "\r\x1b" "E\r\n\x1b&l02A") << lpt;
  EXPECT_NE(lpt.find("\r\nCUSTOMER-NAME "), std::string::npos) << lpt;
  EXPECT_NE(lpt.find("\r\nCUSTOMER-NUMBER "), std::string::npos) << lpt;
  EXPECT_EQ(lpt.find("CUSTOMER-CITY"), std::string::npos) << lpt;
  ASSERT_GE(lpt.size(), 3u);
  EXPECT_EQ(lpt.substr(lpt.size() - 3), "\x1b" "E\f");
  for (const auto &e : fs::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".PRN") << e.path();

  leave_from_actions("Rename");
  if (HasFatalFailure()) return;
  expect_closed();
}

// Missing Entities of the Record's contents over the sample: only the
// Elements SHIPMENT names and nobody defined.
TEST_F(Dictfac, MissingEntitiesOfTheSampleToAFile) {
  ASSERT_TRUE(start()) << t.dump();
  open_record();
  if (HasFatalFailure()) return;
  t.text("t");                // Relationships
  ASSERT_TRUE(t.wait_for("QND Relationship List")) << t.dump();
  t.keys({"Enter"});          // REC Contains ELE
  ASSERT_TRUE(t.wait_for("Entities")) << t.dump();
  ASSERT_TRUE(t.wait_gone("Generate")) << t.dump();
  t.text("m");                // Missing Entities
  ASSERT_TRUE(t.wait_for("Name Range")) << t.dump();
  t.text("*");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Where should output go?")) << t.dump();
  const std::string text = to_file("MISS.TXT");
  if (HasFailure()) return;
  EXPECT_NE(text.find("REC CONTAINS ELE - MISSING ENTITY"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nRecord Contains Missing Element"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nSHIPMENT                         SHIP-DATE"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n                                 CARRIER-CODE"), std::string::npos) << text;
  EXPECT_EQ(text.find("ORDER-NUMBER"), std::string::npos) << "defined: not listed\n" << text;
  leave_from_actions("Entities");
  if (HasFatalFailure()) return;
  expect_closed();
}

TEST_F(Dictfac, OutputOfARecordIsItsExplosionInAFile) {
  ASSERT_TRUE(start()) << t.dump();
  open_record();
  if (HasFatalFailure()) return;
  t.text("o");                // Output
  ASSERT_TRUE(t.wait_for("Name Range")) << t.dump();
  t.text("ORDER");
  t.keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Where should output go?")) << t.dump();
  const std::string text = to_file("ORDER.TXT");
  if (HasFailure()) return;
  EXPECT_NE(text.find("RECORD - EXPLOSION"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nELEMENT/RECORD                                    OFF  OCC  TYPE  LEN  DEFINITION"),
            std::string::npos) << text;
  // ORDER holds ten ORDER-LINE Records, whose members stand indented below.
  EXPECT_NE(text.find("\r\nORDER-LINE                        "), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n  ORDER-LINE-NUMBER"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n\r\nRecord length is "), std::string::npos) << text;
  leave_from_actions("Generate");
  if (HasFatalFailure()) return;
  expect_closed();
}

}  // namespace

// Where Used on the CUSTOMER* Elements to the screen: the first Element's
// rows, then message 28 before the second; ESC there leaves the report,
// and no spill file is left in TMP.
TEST_F(Dictfac, WhereUsedOfTheCustomerElementsOnTheScreen) {
  const std::string tmp = dir + "/tmp";
  fs::create_directories(tmp);
  ::setenv("TMP", tmp.c_str(), 1);
  ASSERT_TRUE(start()) << t.dump();
  open_element();
  if (HasFatalFailure()) return;
  t.text("w");                // Where Used
  ASSERT_TRUE(t.wait_for("Name Range")) << t.dump();
  t.text("CUSTOMER*");
  t.keys({"Enter"});
  // The pattern's first line stands for every Element it matches; on a
  // page that others follow the cursor starts on the "+" line.
  ASSERT_TRUE(t.wait_for("<All matching entities>")) << t.dump();
  t.keys({"Down", "Enter"});
  ASSERT_TRUE(t.wait_for("Where should output go?")) << t.dump();
  t.text("s");
  ASSERT_TRUE(t.wait_for("Press any key to continue, ESC to stop")) << t.dump();
  const std::vector<std::string> shown = t.screen();
  bool header = false, row = false, second = false;
  for (const std::string &r : shown) {
    header = header || r.find("NAME CUSTOMER-ADDRESS-1") != std::string::npos;
    row = row || r.find(" ELE CUSTOMER-ADDRESS-1 Contained-In REC CUSTOMER") != std::string::npos;
    second = second || r.find("CUSTOMER-ADDRESS-2") != std::string::npos;
  }
  EXPECT_TRUE(header) << t.dump();
  EXPECT_TRUE(row) << t.dump();
  EXPECT_FALSE(second) << "the second Element waits for the key\n" << t.dump();
  t.keys({"Space"});
  ASSERT_TRUE(t.wait_for("NAME CUSTOMER-ADDRESS-2")) << t.dump();
  ASSERT_TRUE(t.wait_for("Press any key to continue, ESC to stop")) << t.dump();
  escape();
  ASSERT_TRUE(t.wait_for("Rename")) << "back at the action menu\n" << t.dump();
  leave_from_actions("Rename");
  if (HasFatalFailure()) return;
  expect_closed();
  for (const auto &e : fs::directory_iterator(tmp)) ADD_FAILURE() << "left in TMP: " << e.path();
  ::unsetenv("TMP");
}
