// The relationships drawn on the sample's diagrams as report rows: each row
// shape against golden files (tools/dictbuild/golden/, rewritten when
// SUITE_UPDATE_GOLDEN is set), annotations, the connections' directions,
// and defective diagram files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/graph.h"
#include "dict/graphrel.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/relrow.h"
#include "dict/store_testlib.h"
#include "platform/pfile.h"
#include "tools/dictbuild/dbtestlib.h"
#include "ui/msg.h"
#include "ui/scrtest.h"

namespace {

namespace fs = std::filesystem;


// A row as text: its length, then 60 bytes a line with their offset, bytes
// outside the printable range as '.'.
std::string shown(const std::string &row) {
  std::string out = "row of " + std::to_string(row.size()) + " bytes\n";
  for (size_t i = 0; i < row.size(); i += 60) {
    char head[24];
    std::snprintf(head, sizeof head, "%4zu ", i);
    out += head;
    for (size_t k = i; k < std::min(row.size(), i + 60); k++) {
      const unsigned char c = static_cast<unsigned char>(row[k]);
      out += c >= ' ' && c < 127 ? static_cast<char>(c) : '.';
    }
    out += "\n";
  }
  return out;
}

std::string padded(const std::string &s, size_t n) {
  std::string p = s;
  p.resize(n, ' ');
  return p;
}

std::string key(const char *code, const char *name) { return std::string(code) + padded(name, ENT_NAME_LEN); }

class GraphRelTest : public ::testing::Test, protected StoreRunDir {
 protected:
  void SetUp() override {
    begin();
    for (const char *ext : {".dat", ".idx"}) fs::copy_file(db_built("sample/pcqdd") + ext, set() + ext);
    for (const char *f : {"ORDFLOW.DFD", "ORDMODL.DMD", "ORDPROG.STC"}) fs::copy_file(db_built(std::string("sample/") + f), dir + "/" + f);
    ASSERT_EQ(open(), 1);
  }
  void TearDown() override { end(); }

  // The rows the diagram of the graph gives for the relationship type.
  std::vector<std::string> rows(const char *code, const char *graph, const char *rel, unsigned flags = GNAV_WIDE,
                                unsigned defflags = 0, const std::string &wanted = "", int *status = nullptr) {
    std::vector<std::string> out;
    TYPEDESC *t = type_by_code_or_name(code, 3);
    EXPECT_NE(t, nullptr);
    if (!t) return out;
    DICTCUR cur;
    dict_cursor_init(&dict_files[0], &cur, t, KEY_ENTITY);
    EXPECT_EQ(dict_read_ge(&cur, record, RECBUF_LEN, padded(graph, ENT_NAME_LEN).c_str(), ENT_NAME_LEN, 0), 1) << graph;
    if (dict_files[0].current == &cur) dict_files[0].current = nullptr;
    const RELTYPE *found = rel_parse_type_name(padded(rel, 40).c_str());
    EXPECT_NE(found, nullptr) << rel;
    if (!found) return out;
    const RELTYPE e = *found;
    GRAPHNAV nav;
    nav.flags = GNAV_DIAGRAM | flags;
    nav.defflags = defflags;
    graph_nav_begin(&nav, record);
    unsigned char row[RELROW_WIDE_MAX + 8];
    int len = 0, st;
    const unsigned char *want = wanted.empty() ? nullptr : reinterpret_cast<const unsigned char *>(wanted.data());
    while ((st = graph_next_related(&nav, want, &e, row, &len)) == 1) out.emplace_back(reinterpret_cast<char *>(row), len);
    if (status) *status = st;
    EXPECT_TRUE(st == -1 || status) << st;
    graph_nav_end(&nav);
    return out;
  }
  // Writes a diagram made here over one of the sample's.
  void write_diagram(const GRDOC &doc, const char *name) {
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_EQ(graph_encode(doc, GRWRITE{}, bytes, why), 1) << why;
    std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<char *>(bytes.data()), bytes.size());
  }
  // An object with its id, symbol and name.
  static GROBJ object(int id, int symbol, const char *name) {
    GROBJ o;
    o.num[2] = static_cast<int16_t>(id);
    o.num[3] = static_cast<int16_t>(symbol);
    o.name = name;
    return o;
  }
  static std::string keys(const std::string &row) {
    auto trim = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
    return trim(row.substr(0, 35)) + " | " + trim(row.substr(RELROW_VERB, RELROW_VERB_LEN)) + " | " +
           trim(row.substr(RELROW_KEYB, 35));
  }
  static std::vector<std::string> keys(const std::vector<std::string> &rows) {
    std::vector<std::string> k;
    for (const std::string &r : rows) k.push_back(keys(r));
    return k;
  }

  unsigned char record[RECBUF_LEN];
};

// Each shape from the sample: an object pair (a data flow between a process
// and a data store), a connection's entity and an end object (a data
// relationship describing what it joins), a shown object and a shown
// connection; pairs-only rows are 109 bytes.
TEST_F(GraphRelTest, RowsOfEachShape) {
  auto pair = rows("DFD", "ORDER FLOW", "PRC Flows-To DAS");
  ASSERT_EQ(pair.size(), 1u);
  EXPECT_EQ(pair[0].size(), 784u);
  EXPECT_EQ(keys(pair[0]), "PRCTAKE ORDER | Flows-To | DASORDERS");
  EXPECT_EQ(pair[0].substr(RELROW_AUDIT_LEN + 216, 35), key("DAF", "NEW ORDER"));
  EXPECT_EQ(pair[0].substr(RELROW_AUDIT_LEN + 504, 35), key("DFD", "ORDER FLOW"));

  auto conn = rows("DMD", "ORDER MODEL", "DAR Describes DAE");
  ASSERT_EQ(conn.size(), 3u);
  for (const std::string &r : conn) EXPECT_EQ(r.size(), 786u);

  auto shown_obj = rows("DFD", "ORDER FLOW", "DFD Contains PRC");
  ASSERT_EQ(shown_obj.size(), 2u);
  EXPECT_EQ(shown_obj[0].size(), 354u);
  // TAKE ORDER has three data flows: from the customer, to the store and to
  // BILL CUSTOMER.
  EXPECT_EQ(ent_get16(reinterpret_cast<const unsigned char *>(shown_obj[0].data()) + RELROW_AUDIT_LEN + 168), 3);

  auto shown_conn = rows("DFD", "ORDER FLOW", "DFD Contains DAF");
  ASSERT_EQ(shown_conn.size(), 5u);
  EXPECT_EQ(shown_conn[0].size(), 786u);
  EXPECT_EQ(shown_conn[0].substr(RELROW_AUDIT_LEN + 314, 35), key("EXT", "CUSTOMER"));
  EXPECT_EQ(shown_conn[0].substr(RELROW_AUDIT_LEN + 458, 35), key("PRC", "TAKE ORDER"));

  auto pairs_only = rows("DFD", "ORDER FLOW", "PRC Flows-To DAS", GNAV_WIDE, RPT_PAIRS_ONLY);
  ASSERT_EQ(pairs_only.size(), 1u);
  EXPECT_EQ(pairs_only[0].size(), 109u);
  EXPECT_EQ(static_cast<unsigned char>(pairs_only[0][108]), 0xFFu);

  std::string all;
  for (const auto *set : {&pair, &conn, &shown_obj, &shown_conn, &pairs_only})
    for (const std::string &r : *set) all += shown(r);
  db_golden("graph_rows", all);
}

// The data model draws PLACES reversed (its number 4 is 1) and BUYS
// undirected (2): PLACES is reported from ORDER to CUSTOMER, BUYS in either
// direction.
TEST_F(GraphRelTest, ReversedAndUndirectedConnections) {
  EXPECT_EQ(keys(rows("DMD", "ORDER MODEL", "DAE Related-With DAE", 0)),
            (std::vector<std::string>{"DAEORDER | Related-With | DAECUSTOMER", "DAEORDER LINE | Related-With | DAEORDER",
                                      "DAECUSTOMER | Related-With | DAEORDER LINE"}));
  // A wanted partner finds the undirected one from its other end.
  EXPECT_EQ(keys(rows("DMD", "ORDER MODEL", "DAE Related-With DAE", 0, 0, key("DAE", "CUSTOMER"))),
            (std::vector<std::string>{"DAEORDER | Related-With | DAECUSTOMER", "DAEORDER LINE | Related-With | DAECUSTOMER"}));
}

// Number 4 = 3 puts the ends in drawing order when the graph type's byte 1
// has bit 0: by descending number 2 (bit 1 clear) or ascending number 1
// (bit 1 set); without bit 0 the connection is undirected.
TEST_F(GraphRelTest, DrawingOrderUnderTwoGraphEntries) {
  GRDOC doc;
  doc.line1 = "ISTC";
  auto obj = [&](int id, const char *name, int n1, int n2) {
    GROBJ o = object(id, 0, name);
    o.num[0] = static_cast<int16_t>(n1);
    o.num[1] = static_cast<int16_t>(n2);
    doc.objs.push_back(o);
  };
  obj(1, "LEFT", 2, 3);
  obj(2, "RIGHT", 8, 9);
  GRCONN c;
  c.num[0] = 1;
  c.num[1] = 1;  // drawn from LEFT to RIGHT
  c.num[2] = 2;
  c.num[3] = 3;
  doc.conns.push_back(c);
  write_diagram(doc, "ORDPROG.STC");
  if (HasFatalFailure()) return;
  GRAPHENT *g = nullptr;
  ASSERT_EQ(graph_type_entry(type_number_by_code("STC"), &g), 1);
  const uint8_t was = g->b1;
  g->b1 = 1;
  const auto down = keys(rows("STC", "ORDER PROGRAM", "MOD Calls MOD", 0));
  g->b1 = 3;
  const auto across = keys(rows("STC", "ORDER PROGRAM", "MOD Calls MOD", 0));
  g->b1 = 0;
  const auto either = keys(rows("STC", "ORDER PROGRAM", "MOD Calls MOD", 0));
  g->b1 = was;
  EXPECT_EQ(down, std::vector<std::string>{"MODRIGHT | Calls | MODLEFT"});
  EXPECT_EQ(across, std::vector<std::string>{"MODLEFT | Calls | MODRIGHT"});
  EXPECT_EQ(either, std::vector<std::string>{"MODLEFT | Calls | MODRIGHT"});
}

// F records: an annotation of the connection whose table flag is 1 goes to
// slots 0-5 for group 0 and 6-11 for group 1 (group 2 is dropped), one whose
// flag is 0 to slots 12-23; an object's to its own 6 slots; an index past
// the table is none.
TEST_F(GraphRelTest, AnnotationSlots) {
  GRDOC doc;
  doc.line1 = "IDFD";
  doc.objs = {object(1, 0, "TAKE ORDER"), object(2, 1, "ORDERS")};
  GRCONN c;
  c.num[0] = 7;
  c.num[1] = 1;
  c.num[2] = 2;
  c.named = true;
  c.name = "NEW ORDER";
  doc.conns.push_back(c);
  auto f = [&](int index, int kind, int id, int group) {
    GRFREC r;
    r.num[0] = static_cast<int16_t>(index);
    r.num[1] = static_cast<int16_t>(kind);
    r.num[2] = static_cast<int16_t>(id);
    r.num[5] = static_cast<int16_t>(group);
    doc.fs.push_back(r);
  };
  f(6, 'B', 7, 0);   // MANY, marked, group 0
  f(2, 'B', 7, 0);   // CTRL UP, unmarked
  f(6, 'B', 7, 2);   // marked, group 2: dropped
  f(24, 'B', 7, 1);  // DCIRCLE, marked, group 1
  f(30, 'B', 7, 0);  // no annotation
  f(4, 'A', 1, 0);   // DATA UP on TAKE ORDER
  f(5, 'A', 9, 0);   // on no object of the pair
  write_diagram(doc, "ORDFLOW.DFD");
  if (HasFatalFailure()) return;
  auto r = rows("DFD", "ORDER FLOW", "PRC Flows-To DAS");
  ASSERT_EQ(r.size(), 1u);
  const std::string w = r[0].substr(RELROW_AUDIT_LEN);
  EXPECT_EQ(w.substr(60, 48), padded("DATA UP ", 48));
  EXPECT_EQ(w.substr(168, 48), std::string(48, ' '));
  const std::string slots = w.substr(312, 192);
  EXPECT_EQ(slots.substr(0, 48), padded("MANY    ", 48));
  EXPECT_EQ(slots.substr(48, 48), padded("DCIRCLE ", 48));
  EXPECT_EQ(slots.substr(96, 96), padded("CTRL UP ", 96));
}

// A connection drawn with a symbol whose map entry lacks the verb is passed
// over: the walk goes on to the next connection.
TEST_F(GraphRelTest, AConnectionWithoutTheVerbIsPassedOver) {
  GRDOC doc;
  doc.line1 = "IDFD";
  doc.objs = {object(1, 0, "TAKE ORDER"), object(2, 1, "ORDERS")};
  for (int id : {1, 2}) {
    GRCONN c;
    c.num[0] = static_cast<int16_t>(id);
    c.num[1] = 1;
    c.num[2] = 2;
    c.num[21] = static_cast<int16_t>(id == 1 ? 1 : 0);  // symbol 1 first, then the data flow
    c.named = true;
    c.name = id == 1 ? "CONTROL" : "NEW ORDER";
    doc.conns.push_back(c);
  }
  write_diagram(doc, "ORDFLOW.DFD");
  if (HasFatalFailure()) return;
  // Symbol 1 on data flow diagrams for a while: a map entry without the
  // data flows' verb (the structure charts' entry borrowed).
  CONNMAP *m = nullptr;
  ASSERT_EQ(conn_map_by_symbol(type_number_by_code("STC"), 0, &m), 1);
  const CONNMAP was = *m;
  m->graph = static_cast<uint8_t>(type_number_by_code("DFD"));
  m->symbol = 1;
  const auto r = rows("DFD", "ORDER FLOW", "PRC Flows-To DAS");
  *m = was;
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].substr(RELROW_AUDIT_LEN + 216, 35), key("DAF", "NEW ORDER"));
}

// A graph not drawn yet (a blank file name) has no rows and no error.
TEST_F(GraphRelTest, AGraphWithoutAFileHasNoRows) {
  ASSERT_EQ(rows("DFD", "ORDER FLOW", "PRC Flows-To DAS").size(), 1u);  // reads the record
  std::memset(record + type_by_code_or_name("DFD", 3)->fnoff, ' ', 12);
  GRAPHNAV nav;
  graph_nav_begin(&nav, record);
  nav.flags |= GNAV_DIAGRAM;
  unsigned char row[RELROW_WIDE_MAX];
  int len = 0;
  msg_show(nullptr);
  EXPECT_EQ(graph_next_related(&nav, nullptr, rel_parse_type_name(padded("PRC Flows-To DAS", 40).c_str()), row, &len), -1);
  EXPECT_EQ(scrtest_row(24).find("System Error"), std::string::npos);
  graph_nav_end(&nav);
}

// The diagram with its first offset table line damaged.
std::string broken_table(const std::string &good) {
  const size_t line3 = good.find('\n', good.find('\n') + 1) + 1;
  return good.substr(0, line3) + "   bad\r\n" + good.substr(good.find('\n', line3) + 1);
}

// A diagram file that is not one: line 1 without 'I' (DLF 16.102), a
// damaged offset table (DLF 6.125); the row request fails with -2.
TEST_F(GraphRelTest, DefectiveDiagramsAreSystemErrors) {
  const std::string good = db_slurp(db_built("sample/ORDFLOW.DFD"));
  struct Case {
    std::string bytes;
    const char *shown;
  } cases[] = {
      {"X" + good.substr(1), "System Error DLF 16.102."},
      {broken_table(good), "System Error DLF  6.125."},
  };
  for (const Case &c : cases) {
    std::ofstream(dir + "/ORDFLOW.DFD", std::ios::binary | std::ios::trunc) << c.bytes;
    scrtest_keys("{Enter}");
    int st = 0;
    EXPECT_TRUE(rows("DFD", "ORDER FLOW", "PRC Flows-To DAS", GNAV_WIDE, 0, "", &st).empty());
    EXPECT_EQ(st, -2);
    EXPECT_EQ(scrtest_row(24).substr(0, std::strlen(c.shown)), c.shown) << scrtest_row(24);
  }
}

}  // namespace
