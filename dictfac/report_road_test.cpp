// The built-in reports reached from the action menu: List on the screen,
// Summary and Audit to a file, over 25 Elements CUST-01 to CUST-25
// (testdata/custs.dict).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "dict/meta.h"
#include "dict/queue.h"
#include "dictfac/fac.h"
#include "dictfac/fac_testlib.h"
#include "ui/msg.h"
#include "ui/scrtest.h"

namespace {

// Drives report actions through the dispatcher with scripted keys, then checks the returned
// status, the screen rows and the text of the files written. SetUp puts the dictionary, the menus
// and the queue file in place before fac_init runs. The run helper queues the keys first, because
// the dispatched action reads them itself and returns when it is finished.
struct ReportRoad : ::testing::Test {
  FacTestDir env;
  void SetUp() override {
    env.begin("road");
    // A fatal failure inside begin returns from that helper alone, so it has to be tested here
    // before going on.
    if (HasFatalFailure()) return;
    FacTestDir::install(env.dir + "/pcqdd", "custs");
    FacTestDir::install(env.sys + "sld", "menus");
    std::ofstream(env.dir + "/" + QUEUE_FILE, std::ios::binary) << QUEUE_FILE;
    fac = FACSTATE{};
    ASSERT_EQ(fac_init(), 1);
  }
  void TearDown() override {
    fac_shutdown();
    env.end();
  }
  int run(ACTMASK action, const char *keys) {
    msg_show(nullptr);
    scrtest_keys(keys);
    const int st = fac_dispatch_action(type_by_code_or_name("ELE", 3), action);
    // Keys left over mean that the action ended earlier than the script expects.
    EXPECT_EQ(scrtest_keys_left(), 0u) << keys;
    return st;
  }
  std::string file(const char *name) const {
    std::ifstream f(env.dir + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static std::string row24() { return scrtest_line(24); }
};

}  // namespace

TEST_F(ReportRoad, ListSummaryAndAuditFromTheActionMenu) {
  // List: 21 lines, message 28; ESC ends it without message 29. The screen
  // was taken: the menus are drawn again afterwards.
  fac.redraw = true;
  EXPECT_EQ(run(ACT_LIST, "CUST*{Enter}{Idle 30}{Esc}"), 26);
  EXPECT_EQ(scrtest_text(2).substr(0, 16), "   Element Name ");
  EXPECT_EQ(scrtest_text(3).substr(0, 10), "   CUST-01");
  // The lines start at row 3, so the 21st falls on row 23.
  EXPECT_EQ(scrtest_text(23).substr(0, 10), "   CUST-21");
  EXPECT_EQ(row24(), msg_text(msg_ref(28)));
  EXPECT_FALSE(fac.redraw);

  // Summary and Audit to files.
  fac.redraw = true;
  // The pattern takes in CUST-10 to CUST-19. Finding CUST-19 without CUST-20 below shows that the
  // report stops at the end of the prefix.
  EXPECT_EQ(run(ACT_SUMMARY, "CUST-1*{Enter}f{F1}{End}S.TXT{Enter}"), 1);
  EXPECT_EQ(row24(), msg_text(msg_ref(26)));
  EXPECT_TRUE(fac.redraw) << "a file report leaves the menus on the screen";
  const std::string s = file("S.TXT");
  EXPECT_NE(s.find("ELEMENT - SUMMARY OUTPUT"), std::string::npos) << s;
  EXPECT_NE(s.find("\r\nCUST-10                               customer field 10\r\n"), std::string::npos) << s;
  EXPECT_NE(s.find("\r\nCUST-19 "), std::string::npos) << s;
  EXPECT_EQ(s.find("CUST-20"), std::string::npos) << s;
  EXPECT_EQ(run(ACT_AUDIT, "CUST-2*{Enter}f{F1}{End}A.TXT{Enter}"), 1);
  const std::string a = file("A.TXT");
  EXPECT_NE(a.find("ELEMENT - AUDIT OUTPUT"), std::string::npos) << a;
  EXPECT_NE(a.find("\r\nCUST-25                          T                12/26/26"), std::string::npos) << a;
}
