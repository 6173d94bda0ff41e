// Tests of the diagram file reader, its views and the renamer, over files
// laid out by the format's writer.
#include "dict/graph.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/sys.h"

namespace {

// Three objects (ORDER with symbol 5, ORDER with symbol 9, CUSTOMER), two
// connections (one named, one without a name), an F, a C and a Y record.
GRDOC sample_doc() {
  GRDOC d;
  d.line1 = "IDMD";
  auto obj = [](int id, int sym, const char *name, const char *desc) {
    GROBJ o;
    o.num[0] = static_cast<int16_t>(10 * id);
    o.num[1] = 4;
    o.num[2] = static_cast<int16_t>(id);
    o.num[3] = static_cast<int16_t>(sym);
    o.name = name;
    o.desc = desc;
    o.ent = GRENT{true, "DAE", name};
    return o;
  };
  d.objs.push_back(obj(1, 5, "ORDER", "An order as it is taken"));
  d.objs.push_back(obj(2, 9, "ORDER", "  The order's shadow"));
  d.objs.push_back(obj(3, 5, "CUSTOMER", "Who orders"));
  d.objs[1].num[4] = 3;
  d.objs[1].num[5] = 7;
  d.objs[1].list[0] = {0x01, 0x2a, 0xff};
  d.objs[2].ent = GRENT{};
  GRCONN c;
  for (int i = 0; i < GRAPH_CONN_NUMS; i++) c.num[i] = static_cast<int16_t>(i + 1);
  c.num[0] = 7;
  c.num[1] = 1;
  c.num[2] = 3;
  c.num[3] = 1;
  c.num[21] = 0;
  c.label = "places";
  c.named = true;
  c.name = "PLACES";
  c.ent = GRENT{true, "DAR", "PLACES"};
  d.conns.push_back(c);
  c.num[0] = 8;
  c.label = "unnamed";
  c.named = false;
  c.name.clear();
  c.ent = GRENT{};
  d.conns.push_back(c);
  GRFREC f;
  for (int i = 0; i < GRAPH_F_NUMS; i++) f.num[i] = static_cast<int16_t>(i);
  f.num[0] = -3;
  f.text = "mark";
  d.fs.push_back(f);
  GRCREC cr;
  cr.num[0] = 1;
  cr.num[1] = 2;
  cr.num[2] = 3;
  cr.text = "   ";
  d.cs.push_back(cr);
  GRYREC y;
  y.num[1] = 2;
  y.num[6] = 5;
  y.lines = {"first line", "second line"};
  d.ys.push_back(y);
  return d;
}

std::string encode(const GRDOC &d, GRWRITE how = {}) {
  std::vector<uint8_t> out;
  std::string why;
  EXPECT_EQ(graph_encode(d, how, out, why), 1) << why;
  return std::string(out.begin(), out.end());
}

// Offset of the first line of record i in a table of the file (the table's
// first line is line `first` of the file, from 0).
long table_entry(const std::string &file, int line) {
  size_t at = 0;
  for (int i = 0; i < line; i++) at = file.find('\n', at) + 1;
  return std::atol(file.c_str() + at);
}

class GraphTest : public ::testing::Test {
 protected:
  std::string dir;
  std::string cwd;
  int heap_before = 0;

  void SetUp() override {
    char tmpl[] = "/tmp/graphXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    heap_before = graph_heap_count();
  }
  void TearDown() override {
    if (!cwd.empty()) psys_chdir(cwd.c_str());
    for (const char *f : {"d.gph", "e.gph", "ORDFLOW.DFD"}) pf_remove((dir + "/" + f).c_str());
    rmdir(dir.c_str());
    EXPECT_EQ(graph_heap_count(), heap_before) << "view 1 parts left behind";
  }
  std::string path(const char *name = "d.gph") const { return dir + "/" + name; }
  void write(const std::string &bytes, const char *name = "d.gph") {
    int h = pf_open(path(name).c_str(), PF_RDWR | PF_CREATE | PF_TRUNC);
    ASSERT_GE(h, 0);
    if (!bytes.empty()) {
      ASSERT_EQ(pf_write_at(h, 0, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    }
    pf_close(h);
  }
  std::string read(const char *name = "d.gph") const {
    int h = pf_open(path(name).c_str(), PF_READ);
    std::string s(static_cast<size_t>(pf_size(h)), '\0');
    pf_read_at(h, 0, s.data(), s.size());
    pf_close(h);
    return s;
  }
};

// The open diagram of a test, closed and freed at the end.
struct Open {
  GRAPHHDR hdr;
  GRSTREAM *s = nullptr;
  Open(const std::string &path, int mode) { s = graph_open_path(path.c_str(), mode, &hdr); }
  ~Open() {
    if (s) {
      graph_free_tables(&hdr);
      graph_close(s);
    }
  }
};

}  // namespace

// ---- the writer's layout ------------------------------------------------------

// A list of 50 values fills its count line with 23 values, a second line
// with 24 and a third with 3; names and 126 lines are padded to 32; the
// offsets point at their records' first lines, CR LF counted.
TEST(GraphLayout, ListsNamesAndOffsets) {
  GRDOC d = sample_doc();
  for (int i = 0; i < 50; i++) d.objs[0].list[2].push_back(static_cast<uint8_t>(i));
  const std::string f = encode(d);
  size_t at = f.find("   50 ");
  ASSERT_NE(at, std::string::npos);
  std::vector<std::string> lines;
  for (int i = 0; i < 3; i++) {
    size_t end = f.find("\r\n", at);
    lines.push_back(f.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_EQ(lines[0].size(), 6u + 23 * 5);
  EXPECT_EQ(lines[0].substr(0, 16), "   50     0    1");
  EXPECT_EQ(lines[1].size(), 24u * 5);
  EXPECT_EQ(lines[1].substr(0, 10), "   17   18");
  EXPECT_EQ(lines[2], "   2f   30   31");
  EXPECT_NE(f.find("\r\nORDER                           \r\n"), std::string::npos);
  EXPECT_NE(f.find("\r\nPLACES                          \r\n"), std::string::npos);
  EXPECT_NE(f.find("\r\nORDER                            DAE\r\n"), std::string::npos);
  // Offset tables from line 2: A (3), 128 (3), B (2), 126 (2), 131 (2), F,
  // C, Y; the third object has no sub-record, nor the second connection.
  EXPECT_EQ(f.substr(static_cast<size_t>(table_entry(f, 2)), 10), "   10     ");
  EXPECT_EQ(table_entry(f, 2 + 5), 0);
  EXPECT_EQ(f.substr(static_cast<size_t>(table_entry(f, 2 + 6)), 10), "  7   1   ");
  EXPECT_EQ(table_entry(f, 2 + 9), 0);
  EXPECT_EQ(f.substr(static_cast<size_t>(table_entry(f, 2 + 10)), 8), "PLACES  ");
  EXPECT_EQ(f.substr(static_cast<size_t>(table_entry(f, 2 + 14)), 6), "  2   ");
  // Line 2: the last indexes at positions 1, 2, 3, 6, 21, -1 elsewhere.
  EXPECT_EQ(f.substr(6, 24), "  2   1   0  -1  -1   0 ");
  std::string why;
  std::vector<uint8_t> out;
  d.objs[0].desc = "two\r\nlines";
  EXPECT_EQ(graph_encode(d, GRWRITE{}, out, why), -2);
}

// ---- reader cases -------------------------------------------------------------

namespace {

// Every record of a diagram in views 2 and 4, as text, for comparisons.
std::string all_records(const std::string &path) {
  Open o(path, GRAPH_INDEXED);
  if (!o.s) return "open " + std::to_string(o.hdr.status);
  std::string out;
  GRVIEW v;
  const struct {
    int kind;
    int last;
  } kinds[] = {{GRAPH_KIND_A, o.hdr.last_a}, {GRAPH_KIND_B, o.hdr.last_b}, {GRAPH_KIND_F, o.hdr.last_f},
               {GRAPH_KIND_C, o.hdr.last_c}, {GRAPH_KIND_Y, o.hdr.last_y}};
  for (const auto &k : kinds) {
    for (int i = 0; i <= k.last; i++) {
      out += std::to_string(graph_read_kind(i, o.s, v, k.kind, &o.hdr, GRAPH_VIEW4));
      // The byte images of view 4 (zero-filled before each read).
      const char *b = reinterpret_cast<const char *>(&v.v4);
      out.append(b, sizeof v.v4);
      out += std::to_string(graph_read_kind(i, o.s, v, k.kind, &o.hdr, GRAPH_VIEW2));
      const GRVIEW2 &w = v.v2;
      for (const GRV2TEXT &t : w.obj.texts) out += t.text + "|";
      for (const auto &l : w.obj.list) out.append(l.begin(), l.end());
      out += w.conn.label + "|" + w.conn.name + "|" + w.f.text + "|" + w.c.text + "|";
      for (const std::string &l : w.y.lines) out += l + "|";
    }
  }
  return out;
}

}  // namespace


// One table of damaged and edge files: the status of the open, and what
// the reads then give.
TEST_F(GraphTest, ReaderCases) {
  const GRDOC doc = sample_doc();
  const std::string good = encode(doc);
  auto with = [](std::function<void(GRDOC &)> change, GRWRITE how = {}) {
    GRDOC d = sample_doc();
    change(d);
    return encode(d, how);
  };
  auto replaced = [&](const std::string &from, const std::string &to) {
    std::string s = good;
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  GRDOC fifty = sample_doc();
  for (int i = 0; i < 50; i++) fifty.objs[0].list[1].push_back(static_cast<uint8_t>(200 + i % 50));
  GRWRITE lf;
  lf.lf = true;
  const std::string lf_file = encode(doc, lf);
  ASSERT_EQ(lf_file.find('\r'), std::string::npos);
  write(good, "e.gph");
  const std::string label70(70, 'L');
  const std::string long_desc(200, 'D');

  // The open's status in both modes; the check runs in its mode.
  struct Case {
    const char *what;
    std::string file;
    int open;
    int mode;
    std::function<void(GRSTREAM *, GRAPHHDR &)> check;
  };
  const int SEQ = GRAPH_SEQUENTIAL, IDX = GRAPH_INDEXED;
  const Case cases[] = {
      {"first line not I", replaced("IDMD", "XDMD"), GRAPH_ERR_NOT_I, IDX, nullptr},
      {"no bytes", "", GRAPH_ERR_HEADER, IDX, nullptr},
      {"line 1 alone", "I\r\n", GRAPH_ERR_LINE2, IDX, nullptr},
      {"no records", encode(GRDOC{}), GRAPH_ERR_EMPTY, IDX, nullptr},
      {"a last index below -1", replaced("  2   1   0", " -2   1   0"), GRAPH_ERR_LINE2, IDX, nullptr},
      {"cut in the offset tables", good.substr(0, good.find("\r\n", 100) + 2), GRAPH_ERR_HEADER, IDX, nullptr},
      {"an offset past the end", replaced("\r\n   ", "\r\n99999"), GRAPH_ERR_SEEK, IDX, nullptr},
      {"an object line that is no numbers", replaced("   10     4   1", "   xx     4   1"), GRAPH_ERR_OBJ,
       IDX, nullptr},
      {"only kinds without records to read", with([](GRDOC &d) { d = GRDOC{}; d.last133 = 4; }), GRAPH_OK, SEQ,
       [](GRSTREAM *s, GRAPHHDR &h) {
         GRVIEW v;
         int kind = 0;
         EXPECT_EQ(h.kind, GRAPH_KIND_133);
         EXPECT_EQ(graph_read_next(s, v, &kind, &h, GRAPH_VIEW4), GRAPH_ERR_INDEX);
       }},
      {"a list of 50 values", encode(fifty), GRAPH_OK, IDX,
       [&](GRSTREAM *s, GRAPHHDR &h) {
         GRVIEW v;
         ASSERT_EQ(graph_read_kind(0, s, v, GRAPH_KIND_A, &h, GRAPH_VIEW2), GRAPH_OK);
         ASSERT_EQ(v.v2.obj.list[1].size(), 50u);
         EXPECT_EQ(v.v2.obj.list[1], fifty.objs[0].list[1]);
         ASSERT_EQ(graph_read_kind(0, s, v, GRAPH_KIND_A, &h, GRAPH_VIEW4), GRAPH_OK);
         EXPECT_STREQ(v.v4.obj.name, "ORDER");
       }},
      {"a bad byte-list count", replaced("    0 \r\n", "70000 \r\n"), GRAPH_OK, IDX,
       [](GRSTREAM *s, GRAPHHDR &h) {
         GRVIEW v;
         EXPECT_EQ(graph_read_kind(0, s, v, GRAPH_KIND_A, &h, GRAPH_VIEW4), GRAPH_ERR_LISTCOUNT);
       }},
      {"a list cut short", replaced("    3     1   2a   ff", "    9     1   2a   ff"), GRAPH_OK, IDX,
       [](GRSTREAM *s, GRAPHHDR &h) {
         GRVIEW v;
         EXPECT_EQ(graph_read_kind(1, s, v, GRAPH_KIND_A, &h, GRAPH_VIEW4), GRAPH_ERR_LISTLINE);
       }},
      {"an over-long description", with([&](GRDOC &d) { d.objs[0].desc = long_desc; }), GRAPH_OK, SEQ,
       [](GRSTREAM *s, GRAPHHDR &h) {
         GRVIEW v;
         int kind = 0;
         ASSERT_EQ(graph_read_next(s, v, &kind, &h, GRAPH_VIEW4), GRAPH_OK);
         EXPECT_EQ(std::string(v.v4.obj.desc), std::string(60, 'D'));
         EXPECT_STREQ(v.v4.obj.name, "ORDER");
         ASSERT_EQ(graph_read_next(s, v, &kind, &h, GRAPH_VIEW4), GRAPH_OK);
         EXPECT_EQ(v.v4.obj.id, 2);
       }},
      {"a 128 offset of 0", good, GRAPH_OK, SEQ,
       [](GRSTREAM *s, GRAPHHDR &h) {
         GRVIEW v;
         int kind = 0;
         ASSERT_EQ(graph_seek(s, GRAPH_KIND_A, 2, &h), GRAPH_OK);
         ASSERT_EQ(graph_read_next(s, v, &kind, &h, GRAPH_VIEW4), GRAPH_OK);
         EXPECT_EQ(v.v4.obj.id, 3);
         EXPECT_STREQ(v.v4.obj.ent_code, "");
         // The next sequential read is the first connection, as it follows.
         ASSERT_EQ(graph_read_next(s, v, &kind, &h, GRAPH_VIEW4), GRAPH_OK);
         EXPECT_EQ(kind, GRAPH_KIND_B);
         EXPECT_EQ(v.v4.conn.num[0], 7);
       }},
      {"a 70-character label", with([&](GRDOC &d) { d.conns[0].label = label70; }), GRAPH_OK, IDX,
       [&](GRSTREAM *s, GRAPHHDR &h) {
         GRVIEW v;
         EXPECT_EQ(graph_read_kind(0, s, v, GRAPH_KIND_B, &h, GRAPH_VIEW1), GRAPH_ERR_TEXT);
         EXPECT_EQ(graph_read_kind(0, s, v, GRAPH_KIND_B, &h, GRAPH_VIEW2), GRAPH_ERR_TEXT);
         ASSERT_EQ(graph_read_kind(0, s, v, GRAPH_KIND_B, &h, GRAPH_VIEW4), GRAPH_OK);
         EXPECT_EQ(std::string(v.v4.conn.label), label70.substr(0, 60));
       }},
      {"a missing id", good, GRAPH_OK, IDX,
       [](GRSTREAM *, GRAPHHDR &h) {
         int index = -1;
         EXPECT_EQ(graph_id_to_index(GRAPH_KIND_A, 3, &index, &h), GRAPH_OK);
         EXPECT_EQ(index, 2);
         EXPECT_EQ(graph_id_to_index(GRAPH_KIND_B, 8, &index, &h), GRAPH_OK);
         EXPECT_EQ(index, 1);
         EXPECT_EQ(graph_id_to_index(GRAPH_KIND_A, 4, &index, &h), ST_NOTFOUND);
         EXPECT_EQ(index, GRAPH_NOT_FOUND);
         EXPECT_EQ(graph_id_to_index(GRAPH_KIND_F, 1, &index, &h), GRAPH_ERR_KIND);
       }},
      {"an LF-only copy", lf_file, GRAPH_OK, IDX,
       [&](GRSTREAM *, GRAPHHDR &) {
         const std::string a = all_records(path()), b = all_records(path("e.gph"));
         EXPECT_GT(a.size(), 1000u);
         EXPECT_EQ(a, b) << "it reads record for record as the CR LF copy";
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    write(c.file);
    for (int mode : {GRAPH_SEQUENTIAL, GRAPH_INDEXED}) {
      Open o(path(), mode);
      EXPECT_EQ(o.s ? int{GRAPH_OK} : int{o.hdr.status}, c.open);
      if (o.s && c.check && mode == c.mode) c.check(o.s, o.hdr);
    }
  }
}

// Sequential access: A, B, F, C, Y, then 104; an empty next kind ends the
// walk at once; each mode refuses the other's operation; a seek makes the
// next sequential read that record.
TEST_F(GraphTest, SequentialOrderAndModes) {
  write(encode(sample_doc()));
  {
    Open o(path(), GRAPH_SEQUENTIAL);
    ASSERT_TRUE(o.s);
    GRVIEW v;
    int kind = 0;
    std::string kinds;
    int st;
    while ((st = graph_read_next(o.s, v, &kind, &o.hdr, GRAPH_VIEW4)) == GRAPH_OK) kinds += static_cast<char>(kind);
    EXPECT_EQ(kinds, "AAABBFCY");
    EXPECT_EQ(st, GRAPH_ERR_INDEX);
    EXPECT_EQ(graph_read_kind(0, o.s, v, GRAPH_KIND_A, &o.hdr, GRAPH_VIEW4), GRAPH_ERR_MODE);
    int count = 0;
    EXPECT_EQ(graph_rename_objects(o.s, &o.hdr, "ORDER", "X", &count, 5), GRAPH_ERR_MODE);
    // A seek back to the second connection; '~' and 128 seeks leave the
    // current record as it is.
    ASSERT_EQ(graph_seek(o.s, GRAPH_KIND_B, 1, &o.hdr), GRAPH_OK);
    ASSERT_EQ(graph_seek(o.s, GRAPH_KIND_NAME, 0, &o.hdr), GRAPH_OK);
    ASSERT_EQ(graph_seek(o.s, GRAPH_KIND_B, 1, &o.hdr), GRAPH_OK);
    ASSERT_EQ(graph_read_next(o.s, v, &kind, &o.hdr, GRAPH_VIEW4), GRAPH_OK);
    EXPECT_EQ(kind, GRAPH_KIND_B);
    EXPECT_EQ(v.v4.conn.num[0], 8);
    o.hdr.index = 5;
    EXPECT_EQ(graph_read_next(o.s, v, &kind, &o.hdr, GRAPH_VIEW4), GRAPH_ERR_SEQPOS);
    EXPECT_EQ(graph_seek(o.s, GRAPH_KIND_A, 3, &o.hdr), GRAPH_ERR_INDEX);
    EXPECT_EQ(graph_seek(o.s, 'Q', 0, &o.hdr), GRAPH_ERR_KIND);
  }
  {
    Open o(path(), GRAPH_INDEXED);
    ASSERT_TRUE(o.s);
    GRVIEW v;
    int kind = 0;
    EXPECT_EQ(graph_read_next(o.s, v, &kind, &o.hdr, GRAPH_VIEW4), GRAPH_ERR_MODE);
    EXPECT_EQ(graph_read_kind(0, o.s, v, 'Q', &o.hdr, GRAPH_VIEW4), GRAPH_ERR_KIND);
    EXPECT_EQ(graph_read_kind(3, o.s, v, GRAPH_KIND_A, &o.hdr, GRAPH_VIEW4), GRAPH_ERR_INDEX);
    ASSERT_EQ(graph_read_kind(0, o.s, v, GRAPH_KIND_NAME, &o.hdr, GRAPH_VIEW4), GRAPH_OK);
    EXPECT_STREQ(v.v4.conn.name, "PLACES");
    ASSERT_EQ(graph_read_kind(1, o.s, v, GRAPH_KIND_NAME, &o.hdr, GRAPH_VIEW4), GRAPH_OK);
    EXPECT_STREQ(v.v4.conn.name, "");
  }
  // Objects and F records, no connections: the walk ends after the objects.
  GRDOC d = sample_doc();
  d.conns.clear();
  write(encode(d));
  Open o(path(), GRAPH_SEQUENTIAL);
  ASSERT_TRUE(o.s);
  GRVIEW v;
  int kind = 0;
  for (int i = 0; i < 3; i++) ASSERT_EQ(graph_read_next(o.s, v, &kind, &o.hdr, GRAPH_VIEW4), GRAPH_OK);
  EXPECT_EQ(graph_read_next(o.s, v, &kind, &o.hdr, GRAPH_VIEW4), GRAPH_ERR_INDEX);
}

// The three views of one object, connection, F, C and Y record: view 1 in
// its byte layout with its heap parts (freed again), view 2 with its texts
// and lists, view 4 inline.
TEST_F(GraphTest, Views) {
  write(encode(sample_doc()));
  Open o(path(), GRAPH_INDEXED);
  ASSERT_TRUE(o.s);
  GRVIEW v;
  ASSERT_EQ(graph_read_object(1, o.s, v, &o.hdr, GRAPH_VIEW1), GRAPH_OK);
  {
    unsigned char b[105];
    std::memcpy(b, &v.v1.obj, sizeof b);
    EXPECT_EQ(b[0] | b[1] << 8, 2);   // id
    EXPECT_EQ(b[2], 9);               // symbol
    EXPECT_EQ(b[3] | b[4] << 8, 20);  // number 1
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b + 7), 32), "ORDER" + std::string(27, ' '));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b + 40), 60),
              "The order's shadow" + std::string(42, ' '));  // leading blanks dropped
    int n = 0;
    const int16_t *pair = graph_heap_words(v.v1.obj.pair, &n);
    ASSERT_TRUE(pair && n == 2);
    EXPECT_EQ(pair[0], 3);
    EXPECT_EQ(pair[1], 7);
    const int16_t *ent = graph_heap_words(v.v1.obj.ent, &n);
    ASSERT_TRUE(ent && n == 2);
    EXPECT_STREQ(graph_heap_text(static_cast<GRPTR>(ent[0])), "DAE");
    EXPECT_STREQ(graph_heap_text(static_cast<GRPTR>(ent[1])), "ORDER");
    EXPECT_EQ(graph_heap_count(), heap_before + 4);
    graph_view1_free(v.v1, GRAPH_KIND_A);
    graph_view1_free(v.v1, GRAPH_KIND_A);  // a second free is harmless
    EXPECT_EQ(+v.v1.obj.ent, 0);
    EXPECT_EQ(graph_heap_count(), heap_before);
  }
  // Without a pair (100 100) and an entity: no heap parts.
  ASSERT_EQ(graph_read_object(2, o.s, v, &o.hdr, GRAPH_VIEW1), GRAPH_OK);
  EXPECT_EQ(+v.v1.obj.pair, 0);
  EXPECT_EQ(+v.v1.obj.ent, 0);
  ASSERT_EQ(graph_read_connection(0, o.s, v, &o.hdr, GRAPH_VIEW1), GRAPH_OK);
  {
    const GRV1CONN &c = v.v1.conn;
    EXPECT_EQ(+c.id, 7);
    EXPECT_EQ(+c.from, 1);
    EXPECT_EQ(+c.to, 3);
    EXPECT_EQ(+c.dir, 1);
    EXPECT_EQ(+c.num14, 14);
    EXPECT_EQ(+c.num21, 21);
    EXPECT_STREQ(graph_heap_text(c.label), "places");
    EXPECT_STREQ(graph_heap_text(c.name), "PLACES");
    int n = 0;
    const int16_t *g = graph_heap_words(c.group, &n);
    ASSERT_TRUE(g && n == 4);
    EXPECT_EQ(g[0], 15);
    EXPECT_EQ(g[3], 18);
    graph_view1_free(v.v1, GRAPH_KIND_B);
  }
  ASSERT_EQ(graph_read_kind_f(0, o.s, v, &o.hdr, GRAPH_VIEW1), GRAPH_OK);
  EXPECT_EQ(+v.v1.f.num1, 127);  // a negative byte
  EXPECT_EQ(+v.v1.f.num3, 2);
  EXPECT_EQ(+v.v1.f.num10, 9);
  EXPECT_STREQ(graph_heap_text(v.v1.f.text), "mark");
  graph_view1_free(v.v1, GRAPH_KIND_F);
  ASSERT_EQ(graph_read_kind_c(0, o.s, v, &o.hdr, GRAPH_VIEW1), GRAPH_OK);
  EXPECT_EQ(+v.v1.c.text, 0);  // a blank text is none
  ASSERT_EQ(graph_read_kind_y(0, o.s, v, &o.hdr, GRAPH_VIEW1), GRAPH_OK);
  EXPECT_EQ(+v.v1.y.count, 2);
  EXPECT_EQ(+v.v1.y.flag, 1);
  EXPECT_STREQ(graph_heap_text(v.v1.y.lines[1]), "second line");
  graph_view1_free(v.v1, GRAPH_KIND_Y);

  ASSERT_EQ(graph_read_object(1, o.s, v, &o.hdr, GRAPH_VIEW2), GRAPH_OK);
  ASSERT_EQ(v.v2.obj.texts.size(), 2u);
  EXPECT_EQ(v.v2.obj.texts[0].kind, 1);
  EXPECT_EQ(v.v2.obj.texts[0].text, "ORDER");
  EXPECT_EQ(v.v2.obj.texts[1].kind, 6);
  EXPECT_EQ(v.v2.obj.list[0], (std::vector<uint8_t>{0x01, 0x2a, 0xff}));
  EXPECT_TRUE(v.v2.obj.has_pair);
  ASSERT_EQ(graph_read_connection(0, o.s, v, &o.hdr, GRAPH_VIEW2), GRAPH_OK);
  EXPECT_EQ(v.v2.conn.num[11], 12);  // numbers 12 and 13 in view 2 only
  EXPECT_EQ(v.v2.conn.num[18], 0);   // 19 and 20 in none
  EXPECT_EQ(v.v2.conn.ent_code, "DAR");

  ASSERT_EQ(graph_read_object(2, o.s, v, &o.hdr, GRAPH_VIEW4), GRAPH_OK);
  EXPECT_EQ(v.v4.obj.pair[0], 0);  // 100 100
  EXPECT_STREQ(v.v4.obj.desc, "Who orders");
  ASSERT_EQ(graph_read_connection(0, o.s, v, &o.hdr, GRAPH_VIEW4), GRAPH_OK);
  EXPECT_EQ(v.v4.conn.num[11], 0);
  EXPECT_EQ(v.v4.conn.num[13], 14);
  EXPECT_STREQ(v.v4.conn.ent_name, "PLACES");
}

// ---- renames --------------------------------------------------------------------

namespace {

// The file with `text` written at `at`.
std::string patched(std::string file, size_t at, const std::string &text) {
  return file.replace(at, text.size(), text);
}

}  // namespace

// Renaming ORDER with symbol 5 rewrites exactly the 32 bytes of the first
// object's name line; the ORDER of symbol 9 keeps its name. A connection
// rename rewrites its 126 line; one without a 126 line is never renamed.
TEST_F(GraphTest, GoldenRenames) {
  const std::string before = encode(sample_doc());
  write(before);
  const size_t name0 = before.find("\r\nORDER ") + 2;
  {
    Open o(path(), GRAPH_INDEXED);
    ASSERT_TRUE(o.s);
    int count = -1;
    EXPECT_EQ(graph_rename_objects(o.s, &o.hdr, "ORDER", "PURCHASE", &count, 5), GRAPH_OK);
    EXPECT_EQ(count, 1);
    // The reads after the rename see it.
    GRVIEW v;
    ASSERT_EQ(graph_read_object(0, o.s, v, &o.hdr, GRAPH_VIEW4), GRAPH_OK);
    EXPECT_STREQ(v.v4.obj.name, "PURCHASE");
  }
  EXPECT_EQ(read(), patched(before, name0, "PURCHASE" + std::string(24, ' ')));

  write(before);
  const size_t line126 = static_cast<size_t>(table_entry(before, 2 + 3 + 3 + 2));
  {
    Open o(path(), GRAPH_INDEXED);
    ASSERT_TRUE(o.s);
    int count = -1;
    EXPECT_EQ(graph_rename_connections(o.s, &o.hdr, "PLACES", "ORDERS OF", &count, 0), GRAPH_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(graph_rename_connections(o.s, &o.hdr, "", "ANY", &count, 0), GRAPH_OK);
    EXPECT_EQ(count, 0);
    // Wrong symbol: nothing.
    EXPECT_EQ(graph_rename_connections(o.s, &o.hdr, "ORDERS OF", "X", &count, 3), GRAPH_OK);
    EXPECT_EQ(count, 0);
    // The second connection has no 126 line (offset 0): the line that
    // follows its own, the F record's, is no name of it.
    const size_t f_line = static_cast<size_t>(table_entry(before, 2 + 3 + 3 + 2 + 2 + 2));
    const std::string f_name = graph_name_field(before.substr(f_line, before.find('\r', f_line) - f_line));
    ASSERT_FALSE(f_name.empty());
    EXPECT_EQ(graph_rename_connections(o.s, &o.hdr, f_name.c_str(), "X", &count, 0), GRAPH_OK);
    EXPECT_EQ(count, 0);
  }
  EXPECT_EQ(read(), patched(before, line126, "ORDERS OF" + std::string(23, ' ')));
}

// A name line too short to take 32 characters is left as it is and the
// status says so; a name that leading blanks pushed past column 32 is
// covered whole.
TEST_F(GraphTest, RenamesStayInsideTheirLines) {
  GRDOC d = sample_doc();
  d.objs[0].name = "ORDER";  // unpadded below: a 5-character line
  d.objs[2].name = std::string(20, ' ') + "CUSTOMER-WITH-A-LONG-NAME";
  GRWRITE how;
  how.unpadded = true;
  const std::string before = encode(d, how);
  write(before);
  {
    Open o(path(), GRAPH_INDEXED);
    ASSERT_TRUE(o.s);
    int count = -1;
    EXPECT_EQ(graph_rename_objects(o.s, &o.hdr, "ORDER", "PURCHASE", &count, 5), GRAPH_ERR_SHORTLINE);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(graph_rename_objects(o.s, &o.hdr, "CUSTOMER-WITH-A-LONG-NAME", "CLIENT", &count, 5), GRAPH_OK);
    EXPECT_EQ(count, 1);
    GRVIEW v;
    ASSERT_EQ(graph_read_object(2, o.s, v, &o.hdr, GRAPH_VIEW4), GRAPH_OK);
    EXPECT_STREQ(v.v4.obj.name, "CLIENT");
  }
  const size_t at = before.find(std::string(20, ' ') + "CUSTOMER-WITH");
  EXPECT_EQ(read(), patched(before, at, "CLIENT" + std::string(39, ' ')));
}

// ---- names from dictionary records ------------------------------------------------

// A diagram name opens only as a plain name in the current directory,
// found in any case.
TEST_F(GraphTest, DictionaryNamesArePlainNames) {
  write(encode(sample_doc()), "ORDFLOW.DFD");
  cwd = psys_cwd();
  ASSERT_EQ(psys_chdir(dir.c_str()), 0);
  {
    GRAPHHDR hdr;
    GRSTREAM *s = graph_open("ordflow.dfd", GRAPH_INDEXED, &hdr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(hdr.status, GRAPH_OK);
    EXPECT_EQ(hdr.last_a, 2);
    graph_free_tables(&hdr);
    graph_close(s);
  }
  const std::string full = dir + "/ORDFLOW.DFD";
  for (const char *name : {"", ".", "..", "../ORDFLOW.DFD", "sub/ORDFLOW.DFD", "sub\\ORDFLOW.DFD",
                           "C:ORDFLOW.DFD", "CON", "NUL", full.c_str(), "MISSING.DFD"}) {
    GRAPHHDR hdr;
    EXPECT_EQ(graph_open(name, GRAPH_INDEXED, &hdr), nullptr) << name;
    EXPECT_EQ(hdr.status, GRAPH_ERR_OPEN) << name;
  }
}
