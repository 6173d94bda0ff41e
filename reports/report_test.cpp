// Reports run end to end over the fixture dictionary: page headers, the
// Summary, Audit and List formats, the destinations (file, printer file
// into the LPT1 file and the spooler stand-in, screen), the refusals, the
// stop question and write errors. Report files are compared with golden
// files byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dict/meta.h"
#include "platform/pfile.h"
#include "reports/builtin.h"
#include "reports/channel.h"
#include "reports/format.h"
#include "reports/rpt.h"
#include "reports/rpttest.h"
#include "ui/key.h"
#include "ui/print.h"
#include "ui/scrtest.h"

using namespace rpttest;

namespace {

struct Report : ReportDir {
  TYPEDESC *ele = nullptr;
  void SetUp() override {
    ReportDir::SetUp();
    if (HasFatalFailure()) return;
    ele = type_by_code_or_name("ELE", 3);
  }
  // Runs the built-in report with the keys; every key must be taken.
  int run(const char *code, unsigned format, const std::string &pattern, const std::string &keys) {
    scrtest_keys(keys.c_str());
    const int st = rpt_run_builtin(type_by_code_or_name(code, 3), nullptr, format, name32(pattern).c_str(), nullptr, 0);
    EXPECT_EQ(scrtest_keys_left(), 0u) << keys;
    return st;
  }
};

}  // namespace

TEST_F(Report, PageHeaderColumnsAtBothWidths) {
  char title[2][RPT_TITLE_LEN] = {};
  std::memcpy(title[0], "ELEMENT - SUMMARY OUTPUT", 24);
  std::memcpy(title[1], "NAME: *", 7);
  for (int width : {80, 132}) {
    RPTDEST d;
    d.fh = pf_open("head.txt", PF_RDWR | PF_CREATE | PF_TRUNC);
    ASSERT_GE(d.fh, 0);
    int page = 1;
    rpt_page_header(&d, title, width, &page);
    rpt_page_header(&d, title, width, &page);
    EXPECT_EQ(page, 3);
    ASSERT_TRUE(rpt_flush(&d));
    pf_close(d.fh);
    const std::string text = file("head.txt");
    const auto l = lines_of(text);
    ASSERT_EQ(l.size(), 6u) << text;
    const int tcol = width == 80 ? 20 : 46, pcol = width == 80 ? 68 : 120, ncol = width == 80 ? 77 : 129;
    EXPECT_EQ(l[0], "");
    EXPECT_EQ(l[1].size(), static_cast<size_t>(width));
    EXPECT_EQ(l[1].substr(0, 15), "DATE:  5-MAR-87");
    EXPECT_EQ(l[1].substr(static_cast<size_t>(tcol), 24), "ELEMENT - SUMMARY OUTPUT");
    EXPECT_EQ(l[1].substr(static_cast<size_t>(pcol), 4), "PAGE");
    EXPECT_EQ(l[1].substr(static_cast<size_t>(ncol), 1), "1");
    EXPECT_EQ(l[2].substr(0, 11), "TIME: 14:07");
    EXPECT_EQ(l[2].substr(static_cast<size_t>(tcol), 7), "NAME: *");
    EXPECT_EQ(l[2].substr(static_cast<size_t>(width - 13), 12), "TEST PROJECT") << "ends at width - 2";
    EXPECT_EQ(l[3], "\f") << "page 2 starts with a form feed";
    EXPECT_EQ(l[4].substr(static_cast<size_t>(ncol), 1), "2");
  }
}

TEST_F(Report, SummaryOfSixtyElementsToAFile) {
  EXPECT_EQ(run("ELE", RPT_SUMMARY, "*", file_keys("SUM.TXT")), 1);
  EXPECT_EQ(row24(), msg_text(msg_ref(26)));
  const std::string text = file("SUM.TXT");
  golden("summary60", text);
  const auto l = lines_of(text);
  ASSERT_GT(l.size(), 10u);
  EXPECT_EQ(l[3], "");
  EXPECT_EQ(l[4].substr(0, 12), "ELEMENT NAME");
  EXPECT_EQ(l[4].substr(38, 14), "ALTERNATE NAME");
  EXPECT_EQ(l[4].substr(71, 10), "DEFINITION");
  EXPECT_EQ(l[5].substr(0, 40), std::string(36, '-') + "  --");
  EXPECT_EQ(printer_files(), 0);
}

TEST_F(Report, AuditColumnsDatesAndBlanks) {
  EXPECT_EQ(run("ELE", RPT_AUDIT, "A0*", file_keys("AUD.TXT")), 1);
  const std::string text = file("AUD.TXT");
  golden("audit", text);
  const auto l = lines_of(text);
  ASSERT_GE(l.size(), 9u);
  EXPECT_EQ(l[4].substr(0, 32), name32("ELEMENT NAME"));
  EXPECT_EQ(l[4].substr(33, 14), "LAST-MODIFY-BY");
  EXPECT_EQ(l[4].substr(121, 10), "LOCK-DAT L");
  EXPECT_EQ(l[5].substr(0, 50), std::string(32, '-') + " " + std::string(16, '-') + " ");
  // A02: 12 modifications, a lock; A03: no modification date, 1234.
  const std::string a02 = l[7], a03 = l[8];
  EXPECT_EQ(a02.substr(0, 3), "A02");
  EXPECT_EQ(a02.substr(50, 8), "03/01/87");
  EXPECT_EQ(a02.substr(59, 3), " 12");
  EXPECT_EQ(a02.substr(89, 9), "PROJECT-X");
  EXPECT_EQ(a02.substr(104, 6), "LOCKER");
  EXPECT_EQ(a02.substr(121, 10), "03/02/87 L");
  EXPECT_EQ(a03.substr(50, 8), std::string(8, ' '));
  EXPECT_EQ(a03.substr(58, 4), "1234");
  EXPECT_EQ(a03.size(), 88u) << "no lock date, no lock flag: the line ends with the add date";
}

TEST_F(Report, ListOnTheScreenPausesAfterTwentyOneLines) {
  // 30 Elements: the heading and 21 lines, then message 28; ESC ends the
  // report there, without message 29.
  // (Keys typed at the start would be taken by the stop question: {Idle}
  // holds them back from the tests for a waiting key.)
  scrtest_keys("{Idle 30}{Esc}");
  EXPECT_EQ(rpt_run_builtin(ele, nullptr, RPT_LIST, name32("A*").c_str(), nullptr, 0), ST_ESC);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(scrtest_text(2).substr(0, 54), "   Element Name                         Alternate Name");
  EXPECT_EQ(scrtest_text(3).substr(0, 54), "   A01                                  alternate A01");
  EXPECT_EQ(scrtest_text(23).substr(0, 6), "   A21");
  EXPECT_EQ(row24(), msg_text(msg_ref(28)));
  EXPECT_EQ(scrtest_attr(3, 4), scr_attr_of(SA_HIGH));

  // Any other key shows the next screen; at the end message 29 and a key.
  scrtest_keys("{Idle 30}{Enter}{Idle 30}{Enter}");
  EXPECT_EQ(rpt_run_builtin(ele, nullptr, RPT_LIST, name32("A*").c_str(), nullptr, 0), ST_OK);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(scrtest_text(2).substr(0, 17), "   Element Name  ");
  EXPECT_EQ(scrtest_text(3).substr(0, 6), "   A22");
  EXPECT_EQ(scrtest_text(11).substr(0, 6), "   A30");
  EXPECT_EQ(scrtest_text(12), "");
  EXPECT_EQ(row24(), msg_text(msg_ref(29)));
}

TEST_F(Report, PrinterFileGoesToTheLpt1File) {
  // LaserJet (type 4): its reset and set-up string at the head, ESC "E" at
  // the tail; printed straight to the port, which is the file lpt1.out: a
  // carriage return, the file, a form feed. The printer file goes.
  EXPECT_EQ(run("ELE", RPT_SUMMARY, "B2*", "p"), 1);
  EXPECT_EQ(row24(), msg_text(msg_ref(27)));
  const std::string lpt = file("lpt1.out");
  golden("printer4", lpt);
  char setup[128] = {};
  prt_setup_string(132, setup);
  const std::string head = std::string("\r\x1b" "E\r\n") + setup + "\r\nDATE:";
  EXPECT_EQ(lpt.substr(0, head.size()), head);
  EXPECT_EQ(lpt.substr(lpt.size() - 3), "\x1b" "E\f");
  EXPECT_NE(lpt.find("B29                                   alternate B29"), std::string::npos);
  EXPECT_EQ(printer_files(), 0);
}

TEST_F(Report, PrinterFileGoesToTheSpoolerStandIn) {
  shared_blk.spooler = 1;
  setenv("PRINT", (std::string(std::getenv("SUITE_BINARY_DIR")) + "/tools/qprint/qprint").c_str(), 1);
  setenv("SPOOL", (dir + "/spool").c_str(), 1);
  EXPECT_EQ(run("ELE", RPT_SUMMARY, "B2*", "p"), 1);
  EXPECT_EQ(printer_files(), 0) << "deleted once handed over (kill.lst)";
  EXPECT_FALSE(fs::exists(dir + "/kill.lst"));
  int spooled = 0;
  for (const auto &e : fs::directory_iterator(dir + "/spool")) {
    EXPECT_EQ(e.path().extension(), ".PRN");
    const std::string text = slurp(e.path().string());
    EXPECT_EQ(text.substr(0, 2), "\x1b" "E");
    EXPECT_NE(text.find("B21                                   alternate B21"), std::string::npos);
    spooled++;
  }
  EXPECT_EQ(spooled, 1);
  EXPECT_FALSE(fs::exists(dir + "/lpt1.out"));
}

TEST_F(Report, SummaryOnTheScreen) {
  const uint16_t fill = scr.fill;
  EXPECT_EQ(run("ELE", RPT_SUMMARY, "B07", "s{Idle 100}{Enter}"), 1);
  EXPECT_EQ(row24(), msg_text(msg_ref(29)));
  // The 132-column lines wrap on the 80 columns; at the end the cursor goes
  // to row 25 and a new line and the blank end line move the text up two
  // rows, above the message.
  EXPECT_EQ(scrtest_text(2), "TIME: 14:07                                   NAME: B07");
  EXPECT_EQ(scrtest_text(5).substr(0, 14), "ELEMENT NAME  ");
  EXPECT_EQ(scrtest_text(9).substr(0, 51), "B07                                   alternate B07");
  EXPECT_EQ(scrtest_text(25), "");
  EXPECT_EQ(outdest.kind, OUT_SCREEN);
  EXPECT_EQ(scr.fill, fill) << "the fill from before is back";
}

TEST_F(Report, RefusedWithoutAQueueFileExceptInModeTwentyNine) {
  write_queue(-1);
  EXPECT_EQ(run("ELE", RPT_SUMMARY, "*", ""), ST_ESC);
  EXPECT_EQ(row24(), msg_text(msg_ref(60)));
  EXPECT_EQ(scrtest_line(23), "") << "no \"Where should output go?\"";
  shared_blk.mode = 29;
  EXPECT_EQ(run("ELE", RPT_SUMMARY, "B07", file_keys("M29.TXT")), 1);
  EXPECT_NE(file("M29.TXT").find("B07 "), std::string::npos);
  shared_blk.mode = 0;
  // No entity matches: message 31, and nothing is asked.
  write_queue(0);
  scr_clear_eos(1, 1);
  EXPECT_NE(run("ELE", RPT_SUMMARY, "ZZ*", ""), 1);
  EXPECT_EQ(row24(), msg_text(msg_ref(31)));
  EXPECT_EQ(scrtest_line(23), "");
}

TEST_F(Report, NoRecordFoundPrintsNothingAndLeavesNoPrinterFile) {
  RPTDEF *def = nullptr;
  RPTRUN *ctx = nullptr;
  ASSERT_EQ(rpt_def_alloc(&def), 1);
  ASSERT_EQ(rpt_ctx_alloc(&ctx), 1);
  ASSERT_EQ(rpt_def_builtin(ele, nullptr, name32("*").c_str(), RPT_SUMMARY, def), 1);
  std::memcpy(def->sel[1].rule[0], "\"NOPE*\"", 8);  // every record rejected
  const uint16_t reclen = def->reclen;
  scrtest_keys("p");
  EXPECT_EQ(rpt_execute(def, ctx), 1);
  EXPECT_EQ(row24(), "No records found for this report execution");
  EXPECT_FALSE(fs::exists(dir + "/lpt1.out"));
  EXPECT_EQ(printer_files(), 0);
  EXPECT_EQ(def->reclen, reclen) << "the record length is put back";
  rpt_ctx_free(ctx);
  rpt_def_free(def);
}

TEST_F(Report, StopQuestion) {
  // 'N': the whole report. 'Y' after ten records: the part printed so far
  // is printed (with its tail).
  EXPECT_EQ(run("ELE", RPT_SUMMARY, "B*", "p{Idle 10}xN"), 1);
  const std::string full = file("lpt1.out");
  EXPECT_NE(full.find("B30 "), std::string::npos);
  fs::remove(dir + "/lpt1.out");
  EXPECT_EQ(run("ELE", RPT_SUMMARY, "B*", "p"), 1);
  EXPECT_EQ(file("lpt1.out"), full) << "the answer N changes nothing";
  fs::remove(dir + "/lpt1.out");

  EXPECT_EQ(run("ELE", RPT_SUMMARY, "B*", "p{Idle 10}xY"), ST_ESC);
  const std::string part = file("lpt1.out");
  EXPECT_NE(part.find("B10 "), std::string::npos);
  EXPECT_EQ(part.find("B11 "), std::string::npos);
  EXPECT_EQ(part.substr(part.size() - 3), "\x1b" "E\f");
  EXPECT_EQ(printer_files(), 0);
  fs::remove(dir + "/lpt1.out");

  // Stopped before the first record: nothing printed, no printer file.
  EXPECT_EQ(run("ELE", RPT_SUMMARY, "B*", "pxY"), ST_ESC);
  EXPECT_FALSE(fs::exists(dir + "/lpt1.out"));
  EXPECT_EQ(printer_files(), 0);
}

TEST_F(Report, WriteErrorStopsTheReportWithMessageEleven) {
  // The first block written to the file fails (disk full).
  pf_hook_fail(PF_CALL_WRITE, 1, PF_FAULT_NOSPACE);
  EXPECT_EQ(run("ELE", RPT_SUMMARY, "*", file_keys("FULL.TXT")), 5);
  pf_hook_clear();
  EXPECT_EQ(row24(), msg_text(msg_ref(11)));
  // To a printer the part written is still printed.
  pf_hook_fail(PF_CALL_WRITE, 2, PF_FAULT_NOSPACE);
  EXPECT_EQ(run("ELE", RPT_SUMMARY, "*", "p"), 5);
  pf_hook_clear();
  EXPECT_TRUE(fs::exists(dir + "/lpt1.out"));
  EXPECT_EQ(printer_files(), 0);
}

TEST_F(Report, ANameWithAQuoteIsReportedByItsExactName) {
  EXPECT_EQ(run("PRC", RPT_SUMMARY, "SAY \"HELLO\"", file_keys("Q.TXT")), 1);
  const auto l = lines_of(file("Q.TXT"));
  ASSERT_EQ(l.size(), 7u);
  EXPECT_EQ(l[6].substr(0, 12), "SAY \"HELLO\" ");
  EXPECT_EQ(l[2].substr(46, 17), "NAME: SAY \"HELLO\"");
}
