/*
 * Runs the spooler in a scratch print folder and checks its answers, the files it leaves and the
 * bytes it hands over. The environment selects the route: SPOOL names the folder, while LP names a
 * recording program that stands in for the host's and keeps its arguments and data for comparison.
 * Most tests call qp_print directly; the last goes through prt_print_file, which starts the built
 * spooler program. Two shared constants give a text with escapes and the same text after they are
 * turned back.
 */
#include "tools/qprint/qprint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pfile.h"
#include "platform/sys.h"
#include "ui/print.h"
#include "ui/printtest.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

using printtest::bin;
using printtest::slurp;
using printtest::spit;

struct Spooler : printtest::PrintDir {
  // The answer expected for a name given without a drive.
  std::string queued(const std::string &name) { return "\r\n    A:" + name + " is currently being printed\r\n"; }
};

// Holds both escapes, a lead that is broken off by a second one, a lead followed by another
// character, and a lead cut short by the end of the file.
const std::string kEscaped = "A#*!&B#*!@C#*!#*!&#*!x#*";
// The literal is split because the C after \x1a would be read as another hex digit.
const std::string kPlain = std::string("A\tB\x1a" "C#*!\t#*!x#*", 15);

TEST_F(Spooler, FilesGoToTheSpoolFolderWithTheEscapesTurnedBack) {
  setenv("SPOOL", "spool", 1);
  spit("REPORT.PRN", kEscaped);
  std::string answer;
  EXPECT_EQ(qp_print("REPORT.PRN", answer), 0);
  EXPECT_EQ(answer, queued("REPORT.PRN"));
  EXPECT_EQ(slurp("spool/REPORT.PRN"), kPlain);
  // The name is taken: the next copy gets a number.
  EXPECT_EQ(qp_print("REPORT.PRN", answer), 0);
  EXPECT_EQ(slurp("spool/REPORT~1.PRN"), kPlain);
  // PostScript goes byte for byte.
  spit("REPORT.PSP", kEscaped);
  // The file was written as "REPORT.PSP": the file layer finds it regardless of case, and the copy
  // takes the spelling of the request.
  EXPECT_EQ(qp_print("report.psp", answer), 0);
  EXPECT_EQ(slurp("spool/report.psp"), kEscaped) << "under the name as given";
  EXPECT_EQ(answer, queued("report.psp"));
  EXPECT_TRUE(fs::exists("REPORT.PRN")) << "the spooler deletes only what kill.lst names";
}

TEST_F(Spooler, AnswersForWhatCannotBeHandedOver) {
  std::string answer;
  setenv("SPOOL", "spool", 1);
  EXPECT_EQ(qp_print("MISSING.PRN", answer), 1);
  EXPECT_EQ(answer, "A:MISSING.PRN File not found\r\n");
  EXPECT_EQ(qp_print("C:\\Q\\MISSING.PRN", answer), 1);
  EXPECT_EQ(answer, "C:\\Q\\MISSING.PRN File not found\r\n");
  EXPECT_EQ(qp_print(nullptr, answer), 1);
  EXPECT_EQ(answer, "PRINT queue is empty\r\n");
  // 20000 bytes need five blocks of 4096, so the fault can strike when part of the copy is already
  // written.
  spit("R.PRN", std::string(20000, 'r'));
  pf_hook_fail(PF_CALL_WRITE, 2, PF_FAULT_NOSPACE);
  EXPECT_EQ(qp_print("R.PRN", answer), 1);
  pf_hook_clear();
  EXPECT_EQ(answer, "PRINT queue is full\r\n");
  EXPECT_FALSE(fs::exists("spool/R.PRN")) << "no cut copy is left";
  fs::remove_all("spool");
  // With a plain file in place of the folder no target can be created, which is answered as a list
  // device error and not as a full queue.
  spit("spool", "a file, not a folder");
  EXPECT_EQ(qp_print("R.PRN", answer), 1);
  EXPECT_EQ(answer.compare(0, 14, "Errors on list"), 0) << answer;
}

TEST_F(Spooler, KillListFilesGoOnceHandedOver) {
  setenv("SPOOL", "spool", 1);
  for (const char *f : {"A.PRN", "B.PSP", "C.PRN"}) spit(f, "x");
  // The list mixes CR LF and LF ends, an empty line, a name in other case, a missing file and a
  // last line without an end.
  spit("kill.lst", "A.PRN\r\nb.psp\n\r\nNOT.THERE\r\nC.PRN");
  std::string answer;
  // A failed hand-over deletes nothing.
  EXPECT_EQ(qp_print("MISSING.PRN", answer), 1);
  EXPECT_TRUE(fs::exists("A.PRN"));
  EXPECT_TRUE(fs::exists("kill.lst"));
  // B.PSP is both printed and listed: the original goes, its copy in the spool folder stays.
  EXPECT_EQ(qp_print("B.PSP", answer), 0);
  for (const char *f : {"A.PRN", "B.PSP", "C.PRN", "kill.lst"}) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_EQ(slurp("spool/B.PSP"), "x");
  EXPECT_EQ(qp_kill_listed(), 0) << "no list, nothing to do";
}

TEST_F(Spooler, TheHostPrintProgramGetsAnArgumentVector) {
  setenv("LP", bin("platform/argrec").c_str(), 1);
  // A shell would split this name or run its parts and leave the files looked for below. Passed as
  // one argument, it must arrive unchanged.
  const std::string hostile = "A B;touch pwned $(touch pwned2) `touch pwned3` >x.PRN";
  spit(hostile, "PLAIN TEXT\r\n");
  std::string answer;
  EXPECT_EQ(qp_print(hostile.c_str(), answer), 0);
  EXPECT_EQ(answer, queued(hostile));
  std::string abs = (fs::current_path() / hostile).string();
  EXPECT_EQ(args(), (std::vector<std::string>{bin("platform/argrec"), abs}));
  for (const char *f : {"pwned", "pwned2", "pwned3", "x.PRN"}) EXPECT_FALSE(fs::exists(f)) << f;
  // PostScript as raw bytes.
  spit("R.PSP", kEscaped);
  EXPECT_EQ(qp_print("R.PSP", answer), 0);
  EXPECT_EQ(args(), (std::vector<std::string>{bin("platform/argrec"), "-o", "raw", (fs::current_path() / "R.PSP").string()}));
  EXPECT_EQ(slurp(dir / "args.data"), kEscaped);
  // A printer file with escapes goes as a copy with them turned back; the
  // copy is removed afterwards.
  spit("F.PRN", kEscaped);
  EXPECT_EQ(qp_print("F.PRN", answer), 0);
  std::vector<std::string> a = args();
  ASSERT_EQ(a.size(), 2u);
  // The argument names the copy and not F.PRN itself.
  EXPECT_NE(a[1], (fs::current_path() / "F.PRN").string());
  EXPECT_EQ(slurp(dir / "args.data"), kPlain);
  EXPECT_FALSE(fs::exists(a[1]));
  // The host print program fails, or is not there.
  setenv("ARGREC_EXIT", "1", 1);
  // F.PRN is listed here, so its survival shows that a failed hand-over leaves the list unused.
  spit("kill.lst", "F.PRN\r\n");
  EXPECT_EQ(qp_print("F.PRN", answer), 1);
  EXPECT_EQ(answer.compare(0, 14, "Errors on list"), 0) << answer;
  EXPECT_TRUE(fs::exists("F.PRN"));
  // A program that cannot be started is answered like one that fails.
  setenv("LP", "no-such-lp-program", 1);
  EXPECT_EQ(qp_print("F.PRN", answer), 1);
  EXPECT_EQ(answer.compare(0, 14, "Errors on list"), 0) << answer;
  // Unset so that later tests in the same process do not inherit the failure.
  unsetenv("ARGREC_EXIT");
}

// The programs' printing through the spooler program itself.
TEST_F(Spooler, ProgramsPrintThroughTheSpooler) {
  setenv("PRINT", bin("tools/qprint/qprint").c_str(), 1);
  setenv("SPOOL", "spool", 1);
  shared_blk = SHAREDBLK{};
  shared_blk.prt[0] = PRTCFG{4, 0, 0, 1, 0};
  shared_blk.spooler = 1;
  const std::string hostile = "R B;$(touch pwned).PRN";
  spit(hostile, "REPORT\r\n");
  EXPECT_EQ(prt_print_file(hostile.c_str(), PRT_DELETE), PRT_DONE);
  EXPECT_EQ(slurp("spool/" + hostile), "REPORT\r\n");
  EXPECT_FALSE(fs::exists(hostile)) << "deleted through kill.lst";
  EXPECT_FALSE(fs::exists("kill.lst"));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_EQ(slurp("outfile"), queued(hostile));
  // PostScript: the converted file is handed over, and both go.
  shared_blk.prt_kind = 11;
  spit("P.PRN", "HELLO\r\n");
  EXPECT_EQ(prt_print_file("P.PRN", PRT_DELETE), PRT_DONE);
  EXPECT_NE(slurp("spool/P.PSP").find("(HELLO) show\r\n"), std::string::npos);
  EXPECT_FALSE(fs::exists("P.PRN"));
  EXPECT_FALSE(fs::exists("P.PSP"));
  // The print before deleted P.PRN, so the same name is now reported as missing.
  EXPECT_EQ(prt_print_file("P.PRN", 0), PRT_NOFILE);
  // A file the spooler cannot find.
  shared_blk.prt_kind = 0;
  EXPECT_EQ(prt_print_file("GONE.PRN", 0), PRT_NOFILE);
}

}  // namespace
