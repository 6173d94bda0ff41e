// The multi-level expansion and the reports built on it: the levels of a
// containment in tree order with repeats kept, where the levels stop, the
// definition put back, Where Used and Expanded Output to files, screens and
// their pauses, a stop in the middle, and no spill file left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dict/els.h"
#include "dict/meta.h"
#include "dict/relrow.h"
#include "dict/rlist.h"
#include "reports/builtin.h"
#include "reports/expand.h"
#include "reports/format.h"
#include "reports/rpt.h"
#include "reports/rpttest.h"
#include "ui/scrtest.h"

using namespace rpttest;

namespace {

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// A row as "level A-name verb B-name" (the type codes left out where the
// test's structure makes them plain).
std::string shown(const unsigned char *r) {
  const auto text = [](const unsigned char *p, int n) { return trim(std::string(reinterpret_cast<const char *>(p), n)); };
  return std::to_string(r[RPT_LEVEL_BYTE]) + " " + text(r + 3, 32) + " " + text(r + RELROW_VERB, RELROW_VERB_LEN) +
         " " + text(r + RELROW_KEYB + 3, 32);
}

struct Levels : ReportDir {
  Levels() { fixture = "exp"; }
  RPTDEF *def = nullptr;
  void TearDown() override {
    rpt_def_free(def);
    ReportDir::TearDown();
  }
  // The .TMP files of the run's directory (TMP names it).
  int spill_files() const {
    int n = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".TMP") n++;
    return n;
  }
  RPTDEF *builtin(const char *code, const std::string &pattern, unsigned format) {
    rpt_def_free(def);
    def = nullptr;
    EXPECT_EQ(rpt_def_alloc(&def), 1);
    EXPECT_EQ(rpt_def_builtin(type_by_code_or_name(code, 3), nullptr, name32(pattern).c_str(), format, def), 1);
    return def;
  }
  // The expansion of one entity: its status, rows and the levels reached.
  int expand(const std::string &key, int levels, std::vector<std::string> *rows, int *reached) {
    builtin(key.substr(0, 3).c_str(), key.substr(3), RPT_EXPANDED);
    int list = -1;
    EXPECT_EQ(rlist_create_alloc(ELSITEM_LEN, 400, &list), 1);
    unsigned char item[ELSITEM_LEN] = {};
    std::memset(item, ' ', ELSKEY_LEN);
    std::memcpy(item, key.data(), key.size());
    EXPECT_EQ(rlist_put(list, 0, item), 1);
    RPTRUN *ctx = nullptr;
    EXPECT_EQ(rpt_ctx_alloc(&ctx), 1);
    ctx->inlist = static_cast<int16_t>(list);
    const uint16_t flags = def->flags;
    const std::string domain(def->domain, RPT_DOMAIN_LEN);
    RPTSEL *sel = def->sel;
    RELEXPAND res;
    const int st = rel_expand_levels(ctx, levels, def, nullptr, &res, reached);
    EXPECT_EQ(def->flags, flags) << "the definition's flags are put back";
    EXPECT_EQ(std::string(def->domain, RPT_DOMAIN_LEN), domain);
    EXPECT_EQ(def->sel, sel);
    rows->clear();
    if (st == ST_OK && res.list >= 0) {
      EXPECT_EQ(res.k256, 256);
      EXPECT_EQ(res.levels, *reached);
      unsigned char r[RELROW_PAIRS_LEN];
      for (int32_t i = 0; i < res.count; i++) {
        EXPECT_EQ(rlist_get(res.list, i, r), 1);
        rows->push_back(shown(r));
      }
      rlist_close(res.list);
    }
    rpt_ctx_free(ctx);
    rlist_close(list);
    return st;
  }
  int run(const char *code, const std::string &pattern, unsigned format, const std::string &keys) {
    builtin(code, pattern, format);
    RPTRUN *ctx = nullptr;
    EXPECT_EQ(rpt_ctx_alloc(&ctx), 1);
    scrtest_keys(keys.c_str());
    const int st = rpt_execute(def, ctx);
    EXPECT_EQ(scrtest_keys_left(), 0u) << keys;
    rpt_ctx_free(ctx);
    return st;
  }
};

}  // namespace

TEST_F(Levels, EachRowIsFollowedByTheRowsItsEntityReachesAtTheNextLevel) {
  std::vector<std::string> rows;
  int reached = 0;
  ASSERT_EQ(expand("ELEROOT", RPT_EXPANDED_LEVELS, &rows, &reached), 1);
  EXPECT_EQ(reached, 4) << "LEAF reaches only SHARED, seen before";
  std::vector<std::string> want;
  for (int m = 0; m < 3; m++) {
    const std::string member = "MEMBER-" + std::to_string(m);
    const std::vector<std::string> under = {
        "0 ROOT Contained-In " + member,
        "1 " + member + " Contains ROOT",
        "1 " + member + " Contains SHARED",
        // SHARED's rows again under every member that holds it.
        "2 SHARED Contains LEAF",
        "3 LEAF Contained-In SHARED",
        "2 SHARED Contained-In MEMBER-0",
        "2 SHARED Contained-In MEMBER-1",
        "2 SHARED Contained-In MEMBER-2",
    };
    want.insert(want.end(), under.begin(), under.end());
  }
  EXPECT_EQ(rows, want);
  EXPECT_EQ(spill_files(), 0);

  ASSERT_EQ(expand("ELEROOT", 2, &rows, &reached), 1);
  EXPECT_EQ(reached, 2);
  EXPECT_EQ(rows.size(), 9u) << "three rows of ROOT, two of each member";
  ASSERT_EQ(expand("ELEROOT", 1, &rows, &reached), 1);
  EXPECT_EQ(rows, (std::vector<std::string>{"0 ROOT Contained-In MEMBER-0", "0 ROOT Contained-In MEMBER-1",
                                            "0 ROOT Contained-In MEMBER-2"}));
}

TEST_F(Levels, TheLevelsEndWhereNothingNewIsReached) {
  std::vector<std::string> rows;
  int reached = -1;
  // SELF's second level would start from SELF again: one level.
  ASSERT_EQ(expand("RECSELF", RPT_EXPANDED_LEVELS, &rows, &reached), 1);
  EXPECT_EQ(reached, 1);
  EXPECT_EQ(rows, (std::vector<std::string>{"0 SELF Contains SELF", "0 SELF Contained-In SELF"}));
  // Two Records holding each other: the second level finds the first.
  ASSERT_EQ(expand("RECPAIR-A", RPT_EXPANDED_LEVELS, &rows, &reached), 1);
  EXPECT_EQ(reached, 2);
  EXPECT_EQ(rows, (std::vector<std::string>{"0 PAIR-A Contains PAIR-B", "1 PAIR-B Contains PAIR-A",
                                            "1 PAIR-B Contained-In PAIR-A", "0 PAIR-A Contained-In PAIR-B",
                                            "1 PAIR-B Contains PAIR-A", "1 PAIR-B Contained-In PAIR-A"}));
  // Nothing related: no result list, no level.
  ASSERT_EQ(expand("ELELONELY", RPT_EXPANDED_LEVELS, &rows, &reached), 1);
  EXPECT_EQ(reached, 0);
  EXPECT_TRUE(rows.empty());
  // Sixty rows spill every working list to TMP; none is left.
  ASSERT_EQ(expand("ELEWIDE", RPT_EXPANDED_LEVELS, &rows, &reached), 1);
  EXPECT_EQ(rows.size(), 120u) << "each holder's two rows follow the row that reached it";
  EXPECT_EQ(rows[1], "1 HOLDER-01 Contains WIDE");
  EXPECT_EQ(spill_files(), 0);
}

TEST_F(Levels, WhereUsedAndExpandedOutputToAFile) {
  EXPECT_EQ(run("ELE", "*", RPT_WHERE_USED, file_keys("USED.TXT")), 1);
  golden("whereused-exp", file("USED.TXT"));
  const auto l = lines_of(file("USED.TXT"));
  int page = 0;
  for (const std::string &s : l) {
    if (s.find('\f') != std::string::npos) page = 0;
    EXPECT_LE(++page, 56) << s;
  }
  EXPECT_NE(file("USED.TXT").find('\f'), std::string::npos) << "WIDE's sixty rows need a second page";
  EXPECT_EQ(run("REC", "MEMBER-0", RPT_EXPANDED, file_keys("EXP.TXT")), 1);
  golden("expanded-exp", file("EXP.TXT"));
  EXPECT_EQ(spill_files(), 0);
}

TEST_F(Levels, TheScreenPausesAfter21RowsAndBeforeEachFurtherEntity) {
  // The keys wait behind the polls for a stop between rows.
  const std::string key = "{Idle 400}{Enter}";
  // WIDE's 60 rows: two pauses, then the end.
  EXPECT_EQ(run("ELE", "WIDE", RPT_WHERE_USED, "s" + key + key + key), 1);
  EXPECT_EQ(row24(), msg_text(msg_ref(29)));
  // LEAF then ROOT: the second entity waits for a key; ESC there stops.
  EXPECT_EQ(run("ELE", "*", RPT_WHERE_USED, "s{Idle 400}{Esc}"), ST_ESC);
  EXPECT_EQ(row24(), msg_text(msg_ref(28)));
}

TEST_F(Levels, AStopInTheMiddleLeavesNoSpillFile) {
  // The stop is asked for while WIDE's rows are read (after the destination
  // and a few polls) and answered yes.
  EXPECT_EQ(run("ELE", "WIDE", RPT_EXPANDED, file_keys("STOP.TXT") + "{Idle 30}xy"), ST_ESC);
  EXPECT_EQ(spill_files(), 0);
  // Answered no, the report goes on to its end.
  EXPECT_EQ(run("ELE", "WIDE", RPT_EXPANDED, file_keys("GO.TXT") + "{Idle 30}xn"), 1);
  EXPECT_NE(file("GO.TXT").find("HOLDER-60"), std::string::npos);
  EXPECT_EQ(spill_files(), 0);
}

// ---- the input list's domain check ------------------------------------------------

#include "dict/rel.h"
#include "reports/catalog.h"
#include "reports/elsdomain.h"

TEST_F(Levels, TheDomainCheckWantsAnItemOfTheDomainsType) {
  int list = -1;
  ASSERT_EQ(rlist_create_alloc(ELSITEM_LEN, 400, &list), 1);
  auto put = [&](const std::string &key) {
    unsigned char it[ELSITEM_LEN] = {};
    std::memset(it, ' ', ELSKEY_LEN);
    std::memcpy(it, key.data(), key.size());
    int32_t n = 0;
    rlist_count(list, &n);
    ASSERT_EQ(rlist_put(list, n, it), 1);
  };
  auto domain = [&](const char *name, uint16_t flags) {
    std::memset(def->domain, ' ', RPT_DOMAIN_LEN);
    std::memcpy(def->domain, name, std::strlen(name));
    def->flags = flags;
    msg_show(nullptr);
    return els_check_domain(def, list);
  };
  builtin("ELE", "*", RPT_WHERE_USED);
  EXPECT_EQ(domain("Element", 0), ST_FAIL);
  EXPECT_EQ(row24(), "No entities in this list");
  put("RECMEMBER-0");
  put("TABCODES");
  EXPECT_EQ(domain("Element", 0), ST_FAIL);
  EXPECT_EQ(row24(), "No entities of this type in this list");
  EXPECT_EQ(domain("Any Entity Type", 0), ST_OK);
  EXPECT_EQ(domain("Record", 0), ST_OK);
  // A relationship report: the from side of its type.
  EXPECT_EQ(domain("REC Contains ELE", RPT_DOM_REL), ST_OK);
  EXPECT_EQ(domain("ELE Contained-In REC", RPT_DOM_REL), ST_FAIL);
  EXPECT_EQ(row24(), "No entities of this type in this list");
  put("ELEROOT");
  EXPECT_EQ(domain("ELE Contained-In REC", RPT_DOM_REL), ST_OK);
  scrtest_keys(" ");
  EXPECT_EQ(domain("No Such Type", 0), ST_FAIL);
  EXPECT_EQ(row24().rfind("System Error DLF 23.", 0), 0u) << row24();
  rlist_close(list);
}

// ---- over the sample project -------------------------------------------------------

namespace {

struct SampleLevels : Levels {
  SampleLevels() { fixture = "sample"; }
};

}  // namespace

TEST_F(SampleLevels, WhereUsedOfTheCustomerElementsAndExpandedOutputOfARecordToFiles) {
  EXPECT_EQ(run("ELE", "CUSTOMER*", RPT_WHERE_USED, file_keys("USED.TXT")), 1);
  golden("whereused-sample", file("USED.TXT"));
  EXPECT_NE(file("USED.TXT").find("NAME CUSTOMER-CITY\r\n ELE CUSTOMER-CITY Contained-In REC CUSTOMER\r\n"), std::string::npos);
  // SHIP-TO holds CONTACT-DETAILS, which holds CUSTOMER-ADDRESS.
  EXPECT_EQ(run("REC", "SHIP-TO", RPT_EXPANDED, file_keys("EXP.TXT")), 1);
  const std::string text = file("EXP.TXT");
  golden("expanded-sample", text);
  const size_t sub = text.find(" REC SHIP-TO Contains REC CONTACT-DETAILS");
  const size_t subsub = text.find("    REC CONTACT-DETAILS Contains REC CUSTOMER-ADDRESS");
  const size_t leaf = text.find("       REC CUSTOMER-ADDRESS Contains ELE CUSTOMER-ADDRESS-1");
  EXPECT_NE(sub, std::string::npos);
  EXPECT_LT(sub, subsub) << "the sub-record's contents follow its row";
  EXPECT_LT(subsub, leaf);
  EXPECT_NE(leaf, std::string::npos);
  EXPECT_EQ(spill_files(), 0);
  // Stopped while the rows are read: no spill file either.
  EXPECT_EQ(run("ELE", "CUSTOMER*", RPT_EXPANDED, file_keys("STOP.TXT") + "{Idle 40}xy"), ST_ESC);
  EXPECT_EQ(spill_files(), 0);
}

TEST_F(SampleLevels, TheLongEntityListReadsAsOneChain) {
  int list = -1;
  ASSERT_EQ(rlist_create_alloc(ELSITEM_LEN, 1000, &list), 1);
  std::memset(RECBUF, 0, RECBUF_LEN);
  std::memcpy(RECBUF, "ELS", 3);
  ent_pad_name(RECBUF + 3, "LEGACY FIELDS", 32);
  ASSERT_EQ(els_read_chain(RECBUF, list), 1);
  int32_t n = 0;
  rlist_count(list, &n);
  ASSERT_EQ(n, 140);
  unsigned char it[ELSITEM_LEN];
  ASSERT_EQ(rlist_get(list, 139, it), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(it), 35), "ELE" + name32("LEGACY-FIELD-140"));
  // The list with gaps reads its three items.
  rlist_clear(list);
  ent_pad_name(RECBUF + 3, "ORDER ELEMENTS", 32);
  ASSERT_EQ(els_read_chain(RECBUF, list), 1);
  rlist_count(list, &n);
  EXPECT_EQ(n, 3);
  rlist_close(list);
}
