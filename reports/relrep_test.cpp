// The relationship reports: rows of a relationship held in a form (a
// Record's element list) in occurrence order with their counts, the List on
// the screen, Missing Entities, a relationship name of 40 characters, the
// queue's refusal of drawn relationships, the stored relationship records of
// the sample walked as "ANY Related-With ANY".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/relrec.h"
#include "dict/relrow.h"
#include "reports/builtin.h"
#include "reports/catalog.h"
#include "reports/channel.h"
#include "reports/expand.h"
#include "reports/format.h"
#include "reports/rpt.h"
#include "reports/rpttest.h"
#include "ui/scrtest.h"

using namespace rpttest;

namespace {

struct Rel : ReportDir {
  Rel() { fixture = "out"; }
  TYPEDESC *rec = nullptr;
  void SetUp() override {
    ReportDir::SetUp();
    if (HasFatalFailure()) return;
    rec = type_by_code_or_name("REC", 3);
  }
  int run(RELTYPE *rt, unsigned format, const std::string &pattern, const std::string &keys) {
    scrtest_keys(keys.c_str());
    const int st = rpt_run_builtin(rec, rt, format, name32(pattern).c_str(), nullptr, 0);
    EXPECT_EQ(scrtest_keys_left(), 0u) << keys;
    return st;
  }
  static RELTYPE *rel(const char *name) { return rel_parse_type_name(name32(name).c_str()); }
  // The report lines below the page header.
  std::vector<std::string> body(const std::string &name) const {
    auto l = lines_of(file(name));
    return l.size() > 3 ? std::vector<std::string>(l.begin() + 3, l.end()) : std::vector<std::string>{};
  }
};

std::string at(const std::string &line, size_t col, size_t n) { return line.size() > col ? line.substr(col, n) : ""; }

}  // namespace

TEST_F(Rel, FormHeldRowsComeInOccurrenceOrderWithTheirCounts) {
  EXPECT_EQ(run(rel("REC Contains ELE"), RPT_REL_SUMMARY, "REL", file_keys("RS.TXT")), 1);
  const std::string text = file("RS.TXT");
  golden("relsummary", text);
  const auto b = body("RS.TXT");
  ASSERT_EQ(b.size(), 5u) << text;
  EXPECT_EQ(b[0], "REC Contains ELE" + std::string(55, ' ') + "Occ  Seq");
  EXPECT_EQ(b[1].substr(0, 16), std::string(16, '-'));
  EXPECT_EQ(b[2], name32("REL") + " " + name32("X-DEFINED") + std::string(6, ' ') + "002  010");
  EXPECT_EQ(at(b[3], 0, 33), std::string(33, ' ')) << "the from side once";
  EXPECT_EQ(at(b[3], 33, 9), "Y-MISSING");
  EXPECT_EQ(at(b[3], 71, 8), "005  020");
  EXPECT_EQ(at(b[4], 33, 7), "CUST-NO");
  EXPECT_EQ(at(b[4], 71, 8), "007  040");
}

TEST_F(Rel, ListShowsTheRowsOnTheScreen) {
  EXPECT_EQ(run(rel("REC Contains ELE"), RPT_REL_LIST, "REL", " "), 1);
  // The screen's end line has scrolled the report up two rows.
  int head = -1;
  for (int r = 1; r <= 23; r++)
    if (scrtest_row(r).find("REC Contains ELE") != std::string::npos) head = r;
  ASSERT_GT(head, 0);
  EXPECT_EQ(scrtest_row(head).substr(3, 16), "REC Contains ELE");
  EXPECT_EQ(scrtest_row(head).substr(71, 5), " Occ ");
  EXPECT_EQ(scrtest_row(head + 2).substr(3, 3), "REL");
  EXPECT_EQ(scrtest_row(head + 2).substr(40, 9), "X-DEFINED");
  EXPECT_EQ(scrtest_row(head + 2).substr(73, 3), "002");
  EXPECT_EQ(scrtest_row(head + 3).substr(3, 3), "   ") << "the from side once";
  EXPECT_EQ(scrtest_row(head + 4).substr(40, 7), "CUST-NO");
  EXPECT_EQ(row24(), msg_text(msg_ref(29)));
}

TEST_F(Rel, MissingEntitiesListsOnlyWhatIsNotDefined) {
  EXPECT_EQ(run(rel("REC Contains ELE"), RPT_MISSING, "*", file_keys("MISS.TXT")), 1);
  const std::string text = file("MISS.TXT");
  golden("missing", text);
  const auto b = body("MISS.TXT");
  ASSERT_EQ(b.size(), 3u) << text;
  EXPECT_EQ(b[0], "Record Contains Missing Element" + std::string(40, ' ') + "Occ  Seq");
  EXPECT_EQ(b[2].substr(0, 3), "REL");
  EXPECT_EQ(at(b[2], 33, 9), "Y-MISSING");

  EXPECT_EQ(run(rel("REC Contains ELE"), RPT_MISSING, "FULL", file_keys("NONE.TXT")), 1);
  EXPECT_EQ(row24(), "No records found for this report execution");
  EXPECT_EQ(body("NONE.TXT").size(), 0u);
}

TEST_F(Rel, ARelationshipNameOfFortyCharactersIsHeldWhole) {
  RELVERB *v = rel_verb_by_code(rel("REC Contains ELE")->verb);
  ASSERT_NE(v, nullptr);
  const char *was = v->fwd;
  static const char kLong[] = "Contains-As-Its-Members-In-Order";  // 32 characters
  v->fwd = kLong;
  const std::string name = std::string("REC ") + kLong + " ELE";
  ASSERT_EQ(name.size(), 40u);
  RELTYPE *rt = rel_parse_type_name(name.c_str());
  ASSERT_NE(rt, nullptr);
  const int st = run(rt, RPT_REL_SUMMARY, "REL", file_keys("LONG.TXT"));
  v->fwd = was;
  EXPECT_EQ(st, 1) << row24();
  const auto b = body("LONG.TXT");
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[0].substr(0, 40), name);
}

TEST_F(Rel, WaitingDiagramsRefuseOnlyDrawnRelationships) {
  write_queue(2);
  EXPECT_EQ(run(rel("REC Contains ELE"), RPT_REL_LIST, "REL", " "), 1);
  EXPECT_EQ(row24(), msg_text(msg_ref(29))) << "the List ran to its end";
  EXPECT_EQ(run(rel("PRC Flows-To PRC"), RPT_REL_LIST, "*", ""), ST_ESC);
  EXPECT_EQ(row24(), msg_text(msg_ref(55)));
  // With the queue empty the drawn one runs; its rows come from the
  // diagrams, which give none here.
  write_queue(0);
  EXPECT_EQ(run(rel("PRC Flows-To PRC"), RPT_REL_LIST, "*", ""), 1);
  EXPECT_EQ(row24(), "No records found for this report execution");
}

// ---- the sample's relationship records -------------------------------------

struct SampleRel : ReportDir {
  SampleRel() { fixture = "sample"; }
};

TEST_F(SampleRel, AnyRelatedWithAnyGivesEachStoredEntryOnceWithItsVerbText) {
  // Every entry of every relationship record of the sample, read record by
  // record: owner, other entity, verb text of its direction.
  std::multiset<std::string> want;
  int undefined = 0;
  std::vector<unsigned char> buf(RECBUF_LEN);
  for (int i = 0; typetab[i]; i++) {
    TYPEDESC *t = typetab[i];
    if (!t->name || t->number == 0) continue;
    DICTCUR cur;
    dict_cursor_init(&dict_files[0], &cur, t, KEY_RELFORM);
    for (int st = dict_read_ge(&cur, buf.data(), RECBUF_LEN, "", 0, 48); st == 1;
         st = dict_read_next(&cur, buf.data(), RECBUF_LEN, 48)) {
      // The records of entities named in forms but not defined (the
      // sample's SHIPMENT names two) have no entity the walk starts from.
      int32_t id = 0;
      if (dict_get_entity_id(buf.data(), &id) != 1) {
        undefined++;
        continue;
      }
      for (int k = 0; k < rel_entry_count(buf.data()); k++) {
        const RELENT e = rel_entry_at(buf.data(), k);
        unsigned char other[RELKEY_LEN];
        ASSERT_EQ(dict_key_by_id(e.idb, other), 1);
        const RELVERB *v = rel_verb_by_code(e.verb);
        ASSERT_NE(v, nullptr);
        want.insert(std::string(reinterpret_cast<char *>(buf.data()), 35) + "|" +
                    std::string(reinterpret_cast<char *>(other), 35) + "|" + (e.dir ? v->inv : v->fwd));
      }
    }
    if (dict_files[0].current == &cur) dict_files[0].current = nullptr;
  }
  ASSERT_GT(want.size(), 40u);
  EXPECT_GE(undefined, 2) << "SHIPMENT's two Elements";

  RPTDEF *def = nullptr;
  ASSERT_EQ(rpt_def_alloc(&def), 1);
  std::memset(def->domain, ' ', RPT_DOMAIN_LEN);
  std::memcpy(def->domain, "ANY Related-With ANY", 20);
  ASSERT_EQ(rpt_catalog_build(def), 1);
  def->flags |= RPT_DOM_EITHER;  // either direction, any verb
  RPTSRC *src = nullptr;
  ASSERT_EQ(rpt_source_open(def, -1, RECBUF, RECBUF_LEN, &src), 1);
  std::vector<unsigned char> row(def->reclen);
  src->rec = row.data();
  std::multiset<std::string> got;
  int st;
  while ((st = rpt_source_next(src, row.data())) == 1) {
    std::string verb(reinterpret_cast<char *>(row.data()) + RELROW_VERB, RELROW_VERB_LEN);
    verb.erase(verb.find_last_not_of(' ') + 1);
    got.insert(std::string(reinterpret_cast<char *>(row.data()), 35) + "|" +
               std::string(reinterpret_cast<char *>(row.data()) + RELROW_KEYB, 35) + "|" + verb);
  }
  EXPECT_EQ(st, ST_END);
  rpt_source_close(src);
  rpt_def_free(def);
  EXPECT_EQ(got, want);
  const std::string order_line = "REC" + name32("ORDER-LINE") + "|REC" + name32("ORDER") + "|Contained-In";
  EXPECT_EQ(got.count(order_line), 1u) << "a sub-record named in a Record's element list";
}

// ---- the walk's three levels ---------------------------------------------------

namespace {

// The rows of a relationship domain read straight from a source channel;
// `between` runs after each row.
std::vector<std::string> walk_rows(const char *domain, const std::function<void()> &between = {}) {
  RPTDEF *def = nullptr;
  EXPECT_EQ(rpt_def_alloc(&def), 1);
  std::memset(def->domain, ' ', RPT_DOMAIN_LEN);
  std::memcpy(def->domain, domain, std::strlen(domain));
  EXPECT_EQ(rpt_catalog_build(def), 1);
  RPTSRC *src = nullptr;
  EXPECT_EQ(rpt_source_open(def, -1, RECBUF, RECBUF_LEN, &src), 1);
  std::vector<unsigned char> row(def->reclen);
  src->rec = row.data();
  std::vector<std::string> out;
  while (rpt_source_next(src, row.data()) == 1) {
    out.push_back(std::string(reinterpret_cast<char *>(row.data()) + 3, 12) + ">" +
                  std::string(reinterpret_cast<char *>(row.data()) + RELROW_KEYB + 3, 12) + " " +
                  std::string(reinterpret_cast<char *>(row.data()) + RELROW_VERB, 12));
    if (between) between();
  }
  rpt_source_close(src);
  rpt_def_free(def);
  return out;
}

}  // namespace

TEST_F(Rel, TheWalkKeepsItsPlaceWhateverHappensBetweenRows) {
  const auto plain = walk_rows("REC Contains ELE");
  ASSERT_EQ(plain.size(), 13u);
  EXPECT_EQ(plain[0], "BLANKS      >CUST-NO      Contains    ");
  EXPECT_EQ(plain[7], "REL         >X-DEFINED    Contains    ");
  // Between rows: the walk buffer overwritten, the Element type's own
  // cursor moved, and the table's direction byte of the relationship set by
  // a look-up of its inverse name.
  TYPEDESC *ele = type_by_code_or_name("ELE", 3);
  const auto disturbed = walk_rows("REC Contains ELE", [ele] {
    std::memset(RECBUF, 0, RECBUF_LEN);
    dict_type_attach_cursor(ele);
    std::vector<unsigned char> buf(RECBUF_LEN);
    dict_read_ge(ele->cursor, buf.data(), RECBUF_LEN, name32("BALANCE").c_str(), ENT_NAME_LEN, 48);
    rel_parse_type_name(name32("ELE Contained-In REC").c_str());
  });
  EXPECT_EQ(disturbed, plain);
}

TEST_F(Rel, ARelationshipNamedByItsInverseTextExchangesTheKeys) {
  const auto rows = walk_rows("ELE Contained-In REC");
  ASSERT_EQ(rows.size(), 13u) << "the same rows, from the Records' element lists";
  EXPECT_EQ(rows[0], "CUST-NO     >BLANKS       Contained-In");
  EXPECT_EQ(rows[7], "X-DEFINED   >REL          Contained-In");
}
