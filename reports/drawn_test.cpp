// Relationship reports on relationships drawn in the sample's diagrams: the
// rows come from the diagrams of every graph that can hold them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dict/meta.h"
#include "dict/rel.h"
#include "reports/builtin.h"
#include "reports/format.h"
#include "reports/rpttest.h"
#include "ui/scrtest.h"

using namespace rpttest;

namespace {

struct Drawn : ReportDir {
  Drawn() { fixture = "sample"; }
  void SetUp() override {
    ReportDir::SetUp();
    if (HasFatalFailure()) return;
    const std::string from = std::string(std::getenv("SUITE_BINARY_DIR")) + "/sample/";
    for (const char *f : {"ORDFLOW.DFD", "ORDMODL.DMD", "ORDENTS.ERA", "CUSTENT.ERA", "ORDPROG.STC",
                          "ORDFUNC.STD", "ORDCHRT.PRG", "ORDDOCS.DCG"})
      fs::copy_file(from + f, dir + "/" + f, fs::copy_options::overwrite_existing);
  }
  int run(const char *rel, unsigned format, const std::string &keys, const char *range = "*") {
    scrtest_keys(keys.c_str());
    RELTYPE *rt = rel_parse_type_name(name32(rel).c_str());
    EXPECT_NE(rt, nullptr) << rel;
    // Run from the relationship's first type, as the Relationships action of
    // that type runs it.
    const int st = rpt_run_builtin(type_by_code_or_name(rel, 3), rt, format, name32(range).c_str(), nullptr, 0);
    EXPECT_EQ(scrtest_keys_left(), 0u) << keys;
    return st;
  }
  std::vector<std::string> body(const std::string &name) const {
    auto l = lines_of(file(name));
    return l.size() > 3 ? std::vector<std::string>(l.begin() + 3, l.end()) : std::vector<std::string>{};
  }
};

}  // namespace

// The data flows of ORDER FLOW from its processes to other processes,
// external entities and data stores, and the data model's relationships
// between its entities, as Relationship Summaries in files.
TEST_F(Drawn, RelationshipSummariesOfDrawnRelationships) {
  std::string all;
  for (const char *rel : {"PRC Flows-To PRC", "PRC Flows-To DAS", "PRC Flows-To EXT", "EXT Flows-To PRC",
                          "DAE Related-With DAE", "DFD Contains PRC"}) {
    EXPECT_EQ(run(rel, RPT_REL_SUMMARY, file_keys("DRAWN.TXT")), 1) << rel << ": " << row24();
    all += file("DRAWN.TXT");
  }
  golden("drawn", all);
  EXPECT_NE(all.find(name32("TAKE ORDER") + " BILL CUSTOMER\r\n"), std::string::npos) << "ORDER TO INVOICE";
  EXPECT_NE(all.find(name32("TAKE ORDER") + " ORDERS\r\n"), std::string::npos) << all;
  EXPECT_NE(all.find(name32("ORDER") + " CUSTOMER\r\n"), std::string::npos) << "PLACES, reversed";
}

// Only the processes in the name range are listed: BILL CUSTOMER passes no
// data flow to another process, so it has no rows.
TEST_F(Drawn, ADrawnRelationshipOfNoProcessInTheRangeHasNoRows) {
  EXPECT_EQ(run("PRC Flows-To PRC", RPT_REL_LIST, "", "BILL*"), 1);
  EXPECT_EQ(row24(), "No records found for this report execution");
}
