// The delete and rename cascades over the sample: what they leave in the
// relationship records (the records a cascade changed, as the dumper shows
// them, against golden files in tools/dictbuild/golden/, rewritten when
// SUITE_UPDATE_GOLDEN is set) and in the diagram files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "dict/cascade.h"
#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/graph.h"
#include "dict/meta.h"
#include "dict/relrec.h"
#include "dict/store_testlib.h"
#include "platform/pfile.h"
#include "tools/dictbuild/dbtestlib.h"
#include "tools/dictbuild/dictbuild.h"
#include "ui/msg.h"
#include "ui/scrtest.h"

namespace {

namespace fs = std::filesystem;


// What changed from one dump to the other: "- key" for a record gone, "+ key"
// and its lines for one new or changed.
std::string changes(const std::string &before, const std::string &after) {
  const auto a = db_records(before), b = db_records(after);
  std::string out;
  for (const auto &[k, v] : a)
    if (!b.count(k)) out += "- " + k + "\n";
  for (const auto &[k, v] : b) {
    auto it = a.find(k);
    if (it == a.end() || it->second != v) out += "+ " + k + " " + v;
  }
  return out;
}

const char *const k_diagrams[] = {"CUSTENT.ERA", "ORDCHRT.PRG", "ORDDOCS.DCG", "ORDENTS.ERA",
                                  "ORDFLOW.DFD", "ORDFUNC.STD", "ORDMODL.DMD", "ORDPROG.STC"};

class CascadeTest : public ::testing::Test, protected StoreRunDir {
 protected:
  void SetUp() override {
    begin();
    for (const char *ext : {".dat", ".idx"}) fs::copy_file(db_built("sample/pcqdd") + ext, set() + ext);
    for (const char *f : k_diagrams) fs::copy_file(db_built(std::string("sample/") + f), dir + "/" + f);
    sample = dump();
  }
  void TearDown() override { end(); }

  std::string dump() {
    std::string out, err;
    EXPECT_EQ(db_dump(set().c_str(), out, err), 1) << err;
    return out;
  }
  // The dump of the dictionary as a cascade left it (closed first).
  std::string after() {
    EXPECT_EQ(dict_close(&dict_files[0]), 1);
    return dump();
  }
  int32_t id_of(const char *code, const char *name) {
    unsigned char ref[ENTREF_LEN];
    std::memcpy(ref, code, 3);
    ent_pad_name(ref + 3, name, ENT_NAME_LEN);
    int32_t id = 0;
    EXPECT_EQ(dict_get_entity_id(ref, &id), 1) << code << " " << name;
    return id;
  }
  static std::string padded(const char *name) {
    std::string s(name);
    s.resize(ENT_NAME_LEN, ' ');
    return s;
  }
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> m;
    for (const char *f : k_diagrams) m[f] = db_slurp(dir + "/" + f);
    return m;
  }

  std::string sample;
};

// No entry of the dump names the id (as id A or id B).
bool names_id(const std::string &dump, int32_t id) {
  const std::string a = "    id " + std::to_string(id) + " type", b = ", id " + std::to_string(id) + " type";
  return dump.find(a) != std::string::npos || dump.find(b) != std::string::npos;
}

// The byte positions at which two files differ (both of one length).
std::vector<size_t> differing(const std::string &a, const std::string &b) {
  std::vector<size_t> at;
  EXPECT_EQ(a.size(), b.size());
  for (size_t i = 0; i < std::min(a.size(), b.size()); i++)
    if (a[i] != b[i]) at.push_back(i);
  return at;
}

// A graph delete leaves no class 2 or 3 record of the graph and no entry
// naming it; records it leaves empty are gone; the diagram files stay.
TEST_F(CascadeTest, AGraphDeleteTakesEveryEntryOfTheGraph) {
  ASSERT_EQ(open(), 1);
  const int32_t g = id_of("DMD", "ORDER MODEL");
  const auto before = files();
  EXPECT_EQ(rel_cascade_graph_delete("DMD", padded("ORDER MODEL").c_str(), g, 0), 1);
  const std::string d = after();
  const auto r = db_records(d);
  EXPECT_EQ(r.count("2 DMD ORDER MODEL"), 0u);
  EXPECT_EQ(r.count("3 DMD ORDER MODEL"), 0u);
  EXPECT_TRUE(r.count("1 DMD ORDER MODEL")) << "the record is the maintenance's to delete";
  EXPECT_FALSE(names_id(d, g));
  EXPECT_EQ(d.find("entries 0\n"), std::string::npos);
  EXPECT_EQ(d.rfind("intent flag 0 ", 0), 0u);
  EXPECT_EQ(files(), before);
  db_golden("graph_delete", changes(sample, d));
}

// Deleting the DAE CUSTOMER that three diagrams show blanks its name in each
// (the 32 bytes of its name line, nothing else) and takes the diagrams'
// entries about it; its form-derived entries stay.
TEST_F(CascadeTest, AContentDeleteBlanksTheNameInEveryDiagram) {
  ASSERT_EQ(open(), 1);
  const int32_t c = id_of("DAE", "CUSTOMER");
  const auto before = files();
  EXPECT_EQ(rel_cascade_content_delete("DAE", padded("CUSTOMER").c_str(), c, 0), 1);
  const auto now = files();
  const std::set<std::string> showing = {"CUSTENT.ERA", "ORDENTS.ERA", "ORDMODL.DMD"};
  for (const char *f : k_diagrams) {
    const std::vector<size_t> at = differing(before.at(f), now.at(f));
    if (!showing.count(f)) {
      EXPECT_TRUE(at.empty()) << f;
      continue;
    }
    ASSERT_FALSE(at.empty()) << f;
    const size_t start = now.at(f).rfind('\n', at.front()) + 1;
    EXPECT_LE(at.back(), start + 31) << f;
    EXPECT_EQ(now.at(f).substr(start, 34), std::string(32, ' ') + "\r\n") << f;
    EXPECT_EQ(before.at(f).substr(start, 8), "CUSTOMER") << f;
  }
  const std::string d = after();
  for (const char *graph : {"2 DMD ORDER MODEL", "2 ERA ORDER ENTITIES", "2 ERA CUSTOMER ENTITIES"})
    EXPECT_EQ(db_records(d)[graph].find(", id " + std::to_string(c) + " type"), std::string::npos) << graph;
  EXPECT_EQ(d.rfind("intent flag 0 ", 0), 0u);
  db_golden("content_delete", changes(sample, d));
}

// A content rename renames in the graphs only the records drawn with the
// symbol the graph's type uses for the entity's type: TAKE ORDER (symbol
// 0) is renamed, BILL CUSTOMER (drawn with 37) keeps its name in the file;
// the entries of both follow the new name.
TEST_F(CascadeTest, AContentRenameSparesAnotherSymbol) {
  ASSERT_EQ(open(), 1);
  const auto before = files();
  const int32_t take = id_of("PRC", "TAKE ORDER"), bill = id_of("PRC", "BILL CUSTOMER");
  EXPECT_EQ(rel_cascade_content_rename("PRC", padded("TAKE ORDER").c_str(), take, padded("ACCEPT ORDER").c_str(), 0), 1);
  EXPECT_EQ(rel_cascade_content_rename("PRC", padded("BILL CUSTOMER").c_str(), bill, padded("INVOICE CUSTOMER").c_str(), 0), 1);
  const auto now = files();
  for (const char *f : k_diagrams) {
    if (std::string(f) != "ORDFLOW.DFD") {
      EXPECT_EQ(now.at(f), before.at(f)) << f;
    }
  }
  const std::string flow = now.at("ORDFLOW.DFD");
  EXPECT_NE(flow.find(padded("ACCEPT ORDER") + "\r\n"), std::string::npos);
  EXPECT_EQ(flow.find(padded("TAKE ORDER") + "\r\n"), std::string::npos);
  EXPECT_NE(flow.find(padded("BILL CUSTOMER") + "\r\n"), std::string::npos);
  EXPECT_EQ(flow.find("INVOICE CUSTOMER"), std::string::npos);
  const std::string d = after();
  const auto r = db_records(d);
  // What the forms hold stays under the old name.
  EXPECT_NE(r.at("2 PRC TAKE ORDER").find("entries 1\n"), std::string::npos) << r.at("2 PRC TAKE ORDER");
  EXPECT_TRUE(r.count("2 PRC ACCEPT ORDER"));
  EXPECT_TRUE(r.count("2 PRC INVOICE CUSTOMER"));
  EXPECT_EQ(d.rfind("intent flag 0 id " + std::to_string(bill) + " operation 8", 0), 0u) << d.substr(0, 80);
  db_golden("content_rename", changes(sample, d));
}

// Row 24 at every file read of a run.
std::set<std::string> g_row24;
void note_row24() {
  g_row24.insert(scrtest_row(24).substr(0, 30));
  pf_hook_at(PF_CALL_READ, 1, note_row24);
}

// With progress on, a cascade shows message 65 with the rows to process and
// message 66 with the running count as it removes them.
TEST_F(CascadeTest, ProgressCountsTheRows) {
  ASSERT_EQ(open(), 1);
  const int32_t c = id_of("DAE", "CUSTOMER");
  g_row24.clear();
  pf_hook_at(PF_CALL_READ, 1, note_row24);
  EXPECT_EQ(rel_cascade_content_delete("DAE", padded("CUSTOMER").c_str(), c, 1), 1);
  pf_hook_clear();
  note_row24();
  pf_hook_clear();
  // Groups 1 and 2: the three graphs that show it and the two ends it is
  // drawn with (mirrors), its own five entries; then both sides of its two
  // pairs in the graph's pairs record.
  for (const char *shown : {"10   relationship rows to update", "1    relationship rows updated",
                            "10   relationship rows updated", "4    relationship rows to update",
                            "4    relationship rows updated"})
    EXPECT_TRUE(g_row24.count(std::string(shown).substr(0, 30))) << shown;
}

// A graph rename moves the graph's entries and its class 3 record; one that
// collects no entry still moves the class 3 record and clears its intent.
TEST_F(CascadeTest, AGraphRenameMovesBothRecords) {
  ASSERT_EQ(open(), 1);
  const int32_t g = id_of("DMD", "ORDER MODEL");
  EXPECT_EQ(rel_cascade_graph_rename("DMD", padded("ORDER MODEL").c_str(), g, padded("DATA MODEL").c_str(), 1), 1);
  // Progress: the entries added, then the rows removed, counted.
  EXPECT_EQ(scrtest_row(24).substr(0, 30), "6    relationship rows updated");
  std::string d = after();
  auto r = db_records(d);
  EXPECT_EQ(r.count("2 DMD ORDER MODEL"), 0u);
  EXPECT_EQ(r.count("3 DMD ORDER MODEL"), 0u);
  EXPECT_EQ(db_records(sample)["2 DMD ORDER MODEL"].substr(r["2 DMD DATA MODEL"].find(" length")),
            r["2 DMD DATA MODEL"].substr(r["2 DMD DATA MODEL"].find(" length")));
  EXPECT_TRUE(r.count("3 DMD DATA MODEL"));
  EXPECT_EQ(d.rfind("intent flag 0 ", 0), 0u);
  db_golden("graph_rename", changes(sample, d));

  // Without class 2 entries (the record deleted by hand).
  ASSERT_EQ(open(), 1);
  ASSERT_EQ(rel_delete_record(255, "DMD", padded("DATA MODEL").c_str(), KEY_RELFORM), 1);
  EXPECT_EQ(rel_cascade_graph_rename("DMD", padded("DATA MODEL").c_str(), g, padded("MODEL").c_str(), 0), 1);
  d = after();
  r = db_records(d);
  EXPECT_EQ(r.count("3 DMD DATA MODEL"), 0u);
  EXPECT_TRUE(r.count("3 DMD MODEL"));
  EXPECT_EQ(d.rfind("intent flag 0 ", 0), 0u);
}

// An entity deleted without its entries (its record taken out below the
// store's upkeep): the rows naming it are passed over and the graph delete
// finishes.
TEST_F(CascadeTest, RowsOfAnEntityNoLongerThereArePassedOver) {
  ASSERT_EQ(open(), 1);
  const int32_t g = id_of("DMD", "ORDER MODEL");
  TYPEDESC *dae = type_by_code_or_name("DAE", 3);
  dict_type_attach_cursor(dae);
  ASSERT_EQ(dict_read_ge(dae->cursor, RECBUF, RECBUF_LEN, padded("ORDER LINE").c_str(), ENT_NAME_LEN, 0), 1);
  dict_hooks.rel_derive = nullptr;
  ASSERT_EQ(dict_delete_entity(dae->cursor), 1);
  dict_hooks.rel_derive = rel_derive_from_record;
  EXPECT_EQ(rel_cascade_graph_delete("DMD", padded("ORDER MODEL").c_str(), g, 0), 1);
  const std::string d = after();
  const auto r = db_records(d);
  EXPECT_EQ(r.count("2 DMD ORDER MODEL"), 0u);
  EXPECT_EQ(d.rfind("intent flag 0 ", 0), 0u);
  // What the gone entity's own record held stays as it was.
  EXPECT_EQ(r.at("2 DAE ORDER LINE"), db_records(sample).at("2 DAE ORDER LINE"));
}

// A class 3 record already stored under the new name stops a graph rename
// with message 9 before anything is written.
TEST_F(CascadeTest, AGraphRenameToATakenClass3NameChangesNothing) {
  ASSERT_EQ(open(), 1);
  unsigned char rec[RECBUF_LEN];
  ASSERT_EQ(rel_new_record("DMD", padded("DATA MODEL").c_str(), rec), 1);
  RELENT e;
  e.ida = 1;
  e.typea = 1;
  e.idb = 2;
  e.typeb = 1;
  e.verb = 2;
  rel_apply_entry(rec, &e, REL_OP_ADD);
  ASSERT_EQ(rel_write_record(255, "DMD", padded("DATA MODEL").c_str(), KEY_RELGRAPH, rec, 1), 1);
  ASSERT_EQ(dict_close(&dict_files[0]), 1);
  const std::string seeded = db_slurp(set() + ".dat") + db_slurp(set() + ".idx");
  ASSERT_EQ(open(), 1);
  const int32_t g = id_of("DMD", "ORDER MODEL");
  EXPECT_EQ(rel_cascade_graph_rename("DMD", padded("ORDER MODEL").c_str(), g, padded("DATA MODEL").c_str(), 1), ST_FAIL);
  EXPECT_EQ(scrtest_row(24).rfind("An entity of that name already exists", 0), 0u) << scrtest_row(24);
  ASSERT_EQ(dict_close(&dict_files[0]), 1);
  EXPECT_EQ(db_slurp(set() + ".dat") + db_slurp(set() + ".idx"), seeded);
}

// A failure at each write of a cascade: -2, the intent record set, every
// record readable and whole; the cascade done again afterwards finishes
// the work.
TEST_F(CascadeTest, AFailureAtEachWriteLeavesTheIntentRecordSet) {
  struct Case {
    const char *what;
    int op;
    std::function<int(int32_t)> run;
    const char *code, *name;
  };
  const Case cases[] = {
      {"graph delete", INTENT_GRAPH_DELETE,
       [&](int32_t id) { return rel_cascade_graph_delete("DMD", padded("ORDER MODEL").c_str(), id, 0); }, "DMD", "ORDER MODEL"},
      {"content delete", INTENT_CONTENT_DELETE,
       [&](int32_t id) { return rel_cascade_content_delete("DAE", padded("CUSTOMER").c_str(), id, 0); }, "DAE", "CUSTOMER"},
      {"graph rename", INTENT_GRAPH_RENAME,
       [&](int32_t id) { return rel_cascade_graph_rename("DMD", padded("ORDER MODEL").c_str(), id, padded("DATA MODEL").c_str(), 0); },
       "DMD", "ORDER MODEL"},
      {"content rename", INTENT_CONTENT_RENAME,
       [&](int32_t id) { return rel_cascade_content_rename("PRC", padded("TAKE ORDER").c_str(), id, padded("ACCEPT ORDER").c_str(), 0); },
       "PRC", "TAKE ORDER"},
  };
  for (const Case &c : cases) {
    int failed = 0;
    bool finished = false;
    for (int k = 1; k < 200 && !finished; k++) {
      for (const char *ext : {".dat", ".idx"}) {
        fs::remove(set() + ext);
        fs::copy_file(db_built("sample/pcqdd") + ext, set() + ext);
      }
      for (const char *f : k_diagrams) fs::copy_file(db_built(std::string("sample/") + f), dir + "/" + f, fs::copy_options::overwrite_existing);
      ASSERT_EQ(open(), 1);
      const int32_t id = id_of(c.code, c.name);
      pf_hook_fail(PF_CALL_WRITE, k, PF_FAULT_IO);
      scrtest_keys("{Enter}{Enter}{Enter}{Enter}");
      const int st = c.run(id);
      finished = pf_hook_armed();
      pf_hook_clear();
      dict_close(&dict_files[0]);
      const std::string d = dump();
      if (finished) {
        EXPECT_EQ(st, 1) << c.what;
        break;
      }
      ++failed;
      const std::string label = std::string(c.what) + " write " + std::to_string(k);
      EXPECT_EQ(st, ST_FAIL) << label;
      if (d.rfind("intent flag 0 ", 0) == 0) {
        // The intent record's own write failed: nothing else was written.
        EXPECT_EQ(changes(sample, d), "") << label;
        continue;
      }
      EXPECT_EQ(d.rfind("intent flag 1 id " + std::to_string(id) + " operation " + std::to_string(c.op), 0), 0u)
          << label << ": " << d.substr(0, 60);
      EXPECT_EQ(d.find("entries 0\n"), std::string::npos) << label;
    }
    EXPECT_TRUE(finished) << c.what;
    EXPECT_GT(failed, 0) << c.what;
  }
}

}  // namespace
