// Tests of the diagram compiler and dumper: the golden small data model
// diagram, sources that come back from their files, the checks, and the
// sample's diagrams.
#include "tools/graphc/graphsrc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dict/graph.h"
#include "platform/pfile.h"
#include "platform/sys.h"
#include "tools/metac/metac.h"

namespace {

// The variable must be set before the tests run: getenv gives null for an unset one, and a
// std::string cannot be built from null.
std::string source_dir() { return std::getenv("SUITE_SOURCE_DIR"); }
std::string binary_dir() { return std::getenv("SUITE_BINARY_DIR"); }

// Gives an empty string for a file that cannot be opened, one that is empty and one that is read
// short, so a caller that needs the contents has to test for empty itself.
std::string read_file(const std::string &name) {
  int h = pf_open(name.c_str(), PF_READ);
  if (h < 0) return {};
  std::string s(static_cast<size_t>(pf_size(h)), '\0');
  if (!s.empty() && pf_read_at(h, 0, s.data(), s.size()) != static_cast<long>(s.size())) s.clear();
  pf_close(h);
  return s;
}

// Truncates an existing file, which lets one test write its temporary path again and again. The
// ASSERT macros return from this helper only, so a caller carries on after a failure here.
void write_file(const std::string &name, const std::vector<uint8_t> &b) {
  int h = pf_open(name.c_str(), PF_RDWR | PF_CREATE | PF_TRUNC);
  ASSERT_GE(h, 0) << name;
  ASSERT_EQ(pf_write_at(h, 0, b.data(), b.size()), static_cast<long>(b.size()));
  pf_close(h);
}

// Parsed on the first call and then shared by all tests of the process. The lambda returns a
// value, which rules out the ASSERT macros; a failed parse is recorded against whichever test
// asked first.
const METASRC &metamodel() {
  static METASRC m = [] {
    METASRC out;
    std::vector<std::string> errors;
    std::string text = read_file(source_dir() + "/suite/meta/sld.meta");
    EXPECT_EQ(metac_parse(text.data(), text.size(), out, errors), 1);
    return out;
  }();
  return m;
}

// Parses and checks a source; the errors joined by newlines ("" when none).
std::string compile(const std::string &text, GRSOURCE &src) {
  std::vector<std::string> errors;
  // The metamodel check runs only on a source that parsed, so a source with a parse error never
  // shows its check errors as well.
  if (graphsrc_parse(text, src, errors) == 1) graphsrc_check(src, metamodel(), errors);
  std::string all;
  for (const std::string &e : errors) all += e + "\n";
  return all;
}

// A failure is recorded with the encoder's reason, but the test goes on with whatever bytes were
// produced.
std::vector<uint8_t> encode(const GRDOC &d) {
  std::vector<uint8_t> out;
  std::string why;
  EXPECT_EQ(graph_encode(d, GRWRITE{}, out, why), 1) << why;
  return out;
}

// The statements of a source: comment and empty lines dropped.
std::string statements(const std::string &text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a newline ends at the end of the text; it gets its newline below, as the
    // dump is expected to have. "# x\n\ngraph DMD" becomes "graph DMD\n".
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // Only a '#' in the first column counts here. An indented comment would stay and make the
    // comparison with a dump fail.
    if (line.empty() || line[0] == '#') continue;
    out += line + "\n";
  }
  return out;
}

class GraphSource : public ::testing::Test {
 protected:
  // The name holds the process id and the test's name, so tests running at the same time do not
  // overwrite each other's file.
  std::string tmp;
  void SetUp() override {
    tmp = (std::filesystem::temp_directory_path() /
           ("graphsrc" + std::to_string(psys_pid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".gph"))
              .string();
  }
  // Runs after a failed assertion too. The result is ignored because the golden file test never
  // creates the file.
  void TearDown() override { pf_remove(tmp.c_str()); }
  // Source -> file -> dump.
  std::string round_trip(const std::string &text) {
    // The dump is made from a second document, filled only by reading the file, so anything the
    // writer or reader loses shows up as a difference in the text.
    GRSOURCE src;
    std::string errors = compile(text, src);
    EXPECT_EQ(errors, "");
    write_file(tmp, encode(src.doc));
    GRDOC back;
    EXPECT_EQ(graph_read_doc(tmp.c_str(), back), GRAPH_OK);
    return graphsrc_dump(back);
  }
};

}  // namespace

// The small data model diagram compiles into the golden file (its bytes
// checked by hand against the format: header, offsets, record lines,
// sub-records behind the main records).
TEST_F(GraphSource, SmallDiagramEqualsItsGoldenFile) {
  const std::string dir = source_dir() + "/tools/graphc/testdata/";
  GRSOURCE src;
  ASSERT_EQ(compile(read_file(dir + "small.dmd.src"), src), "");
  const std::vector<uint8_t> bytes = encode(src.doc);
  const std::string golden = read_file(dir + "SMALL.DMD");
  // A missing golden file reads as empty; stopping here tells that apart from a real difference in
  // the bytes.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), golden);
}

// Source -> file -> dump gives the source back, for the small diagram, a
// source using every optional part, and every sample diagram.
TEST_F(GraphSource, SourcesComeBackFromTheirFiles) {
  // The dumper leaves defaults out, so each optional part holds a value it must write: "pair 0 0"
  // stays because the default is 100 100. Object 2's entity has no name of its own and must come
  // back without one, and conn 6 must come back with no optional parts. The 13 numbers after
  // "more" on conn 5 are numbers 5 to 14 and 19 to 21.
  const std::string every =
      "graph ERA\n"
      "counted 127 2\n"
      "counted 133 1\n"
      "object 1 44 \"PLACEMENT\" desc \" a \\\"quoted\\\" \\\\ text\" at -3 9999 pair 0 0 more 1 2 3 4 "
      "list 1 00,ff list 4 0a entity DNR \"OTHER NAME\" tail \"last\"\n"
      "object 2 0 \"CUSTOMER\" entity DAE\n"
      "conn 5 1 2 7 dir 2 name \"\" label \"x\" group 1 2 3 4 more 1 2 3 4 5 6 7 8 9 10 11 12 13\n"
      "conn 6 2 2 0\n"
      "F 1 2 3 4 5 6 7 8 9 10\n"
      "C -1 -2 -3\n"
      "Y 1 2 3 4 5 6 7 8 \"a\" \"b c\"\n";
  EXPECT_EQ(round_trip(every), every);
  const std::string small = read_file(source_dir() + "/tools/graphc/testdata/small.dmd.src");
  EXPECT_EQ(round_trip(small), statements(small));
  int sources = 0;
  for (const auto &e : std::filesystem::directory_iterator(source_dir() + "/suite/diagrams")) {
    if (e.path().extension() != ".src") continue;
    SCOPED_TRACE(e.path().filename().string());
    const std::string text = read_file(e.path().string());
    // The comparison is of text, so these sources must be written in the dumper's own order and
    // spacing, with defaults left out; only comment and empty lines may differ.
    EXPECT_EQ(round_trip(text), statements(text));
    // The sample's compiled file dumps to the same source.
    std::string name = e.path().stem().string();
    // The stem loses only ".src", so a source x.dmd.src belongs to the built file X.DMD. The cast
    // to unsigned char is needed because toupper is undefined for negative values.
    for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    GRDOC built;
    ASSERT_EQ(graph_read_doc((binary_dir() + "/sample/" + name).c_str(), built), GRAPH_OK);
    EXPECT_EQ(graphsrc_dump(built), statements(text));
    sources++;
  }
  // Guards against a directory scan that finds too little and passes without comparing anything.
  // The count has to change whenever a diagram source is added or removed.
  EXPECT_EQ(sources, 8);
}

// View 4 of every record of the small diagram holds what its source says.
TEST_F(GraphSource, ViewFourOfEveryRecordEqualsTheSource) {
  GRSOURCE src;
  ASSERT_EQ(compile(read_file(source_dir() + "/tools/graphc/testdata/small.dmd.src"), src), "");
  const GRDOC &d = src.doc;
  write_file(tmp, encode(d));
  GRAPHHDR hdr;
  // The open fills hdr, which every read below needs; its tables are freed separately from the
  // stream at the end.
  GRSTREAM *s = graph_open_path(tmp.c_str(), GRAPH_INDEXED, &hdr);
  ASSERT_NE(s, nullptr);
  GRVIEW v;
  for (size_t i = 0; i < d.objs.size(); i++) {
    const GROBJ &o = d.objs[i];
    // Records are addressed by their position within their own kind, counted from 0 in source
    // order.
    ASSERT_EQ(graph_read_kind(static_cast<int>(i), s, v, GRAPH_KIND_A, &hdr, GRAPH_VIEW4), GRAPH_OK);
    const GRV4OBJ &r = v.v4.obj;
    // The format counts numbers from 1 and the array from 0: the id is number 3, in num[2], and
    // the symbol number 4, in num[3].
    EXPECT_EQ(r.id, o.num[2]);
    EXPECT_EQ(r.symbol, o.num[3]);
    EXPECT_EQ(r.num1, o.num[0]);
    EXPECT_EQ(r.num2, o.num[1]);
    // The view shows an absent pair as 0 0, the same as a pair given as 0 0. Only both numbers at
    // the none value mean absent: 100 100 reads as 0 0, but 100 5 stays 100 5.
    const bool pair = o.num[4] != GRAPH_PAIR_NONE || o.num[5] != GRAPH_PAIR_NONE;
    EXPECT_EQ(r.pair[0], pair ? o.num[4] : 0);
    EXPECT_EQ(r.pair[1], pair ? o.num[5] : 0);
    EXPECT_EQ(r.name, o.name);
    EXPECT_EQ(r.desc, o.desc);
    EXPECT_EQ(r.ent_code, o.ent.code);
    EXPECT_EQ(r.ent_name, o.ent.name);
  }
  for (size_t i = 0; i < d.conns.size(); i++) {
    const GRCONN &c = d.conns[i];
    ASSERT_EQ(graph_read_kind(static_cast<int>(i), s, v, GRAPH_KIND_B, &hdr, GRAPH_VIEW4), GRAPH_OK);
    const GRV4CONN &r = v.v4.conn;
    // The indexes stand for numbers 1 to 4, 14, 21 and 22; numbers 15 to 18 are compared as the
    // group on the next line.
    for (int k : {0, 1, 2, 3, 13, 20, 21}) EXPECT_EQ(r.num[k], c.num[k]) << "number " << k + 1;
    for (int k = 0; k < 4; k++) EXPECT_EQ(r.group[k], c.num[14 + k]);
    EXPECT_EQ(r.label, c.label);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.ent_code, c.ent.code);
    EXPECT_EQ(r.ent_name, c.ent.name);
  }
  // Only the first F, C and Y record is read, so the small diagram must keep at least one of each,
  // and its first text block exactly one line.
  ASSERT_EQ(graph_read_kind(0, s, v, GRAPH_KIND_F, &hdr, GRAPH_VIEW4), GRAPH_OK);
  for (int k = 0; k < GRAPH_F_NUMS; k++) EXPECT_EQ(v.v4.f.num[k], d.fs[0].num[k]);
  ASSERT_EQ(graph_read_kind(0, s, v, GRAPH_KIND_C, &hdr, GRAPH_VIEW4), GRAPH_OK);
  EXPECT_EQ(v.v4.c.text, d.cs[0].text);
  ASSERT_EQ(graph_read_kind(0, s, v, GRAPH_KIND_Y, &hdr, GRAPH_VIEW4), GRAPH_OK);
  EXPECT_EQ(v.v4.y.nlines, 1);
  EXPECT_EQ(v.v4.y.lines[0], d.ys[0].lines[0]);
  graph_free_tables(&hdr);
  graph_close(s);
}

// Each fault of a source is named with its line.
TEST(GraphSourceChecks, FaultsAreNamed) {
  // Each error is the part of the message that must appear, so it may stop before the message
  // ends. Several sources sit just past a limit: the long name has 33 characters, the symbol is
  // 128 and the list holds 300, which no byte can.
  const struct {
    const char *source;
    const char *error;
  } cases[] = {
      {"object 1 0 \"A\"\n", "line 1: the graph statement comes first"},
      {"graph DMD\ngraph DMD\n", "line 2: a second graph statement"},
      {"graph REC\n", "line 1: REC is not a graph type"},
      {"graph DMD\nobject 1 0 \"A\"\nobject 1 0 \"B\"\n", "line 3: object id 1 given twice"},
      {"graph DMD\nobject 1 0 \"A\"\nconn 1 1 1 0\nconn 1 1 1 0\n", "line 4: connection id 1 given twice"},
      {"graph DMD\nobject 1 0 \"A\"\nconn 1 1 2 0\n", "line 3: no object with the id 2"},
      {"graph DMD\nobject 1 0 \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456\"\n", "line 2: the name longer than 32"},
      {"graph DMD\nobject 1 5 \"A\" entity DAE\n", "line 2: symbol 5 does not draw DAE"},
      {"graph DFD\nobject 1 0 \"A\" entity DAS\n", "line 2: symbol 0 does not draw DAS"},
      {"graph DMD\nobject 1 0 \"A\" entity XYZ\n", "line 2: unknown type code XYZ"},
      {"graph DMD\nobject 1 0 \"A\"\nconn 1 1 1 0 entity DAR\n", "line 3: an entity without a name"},
      {"graph DMD\nobject 1000 0 \"A\"\n", "line 2: object number 3 (1000) does not fit"},
      {"graph DMD\nobject 1 128 \"A\"\n", "line 2: symbol number outside 0-127"},
      {"graph DMD\nobject 1 0 \"A\"\nconn 1 1 1 0 dir 12\n", "line 3: connection number 4 (12)"},
      {"graph DMD\nobject 1 0 \"A\" list 2 1,2,300\n", "line 2: not a list of byte values"},
      {"graph DMD\nobject 1 0 \"A\" colour 3\n", "line 2: unknown word colour"},
      {"graph DMD\nobject 1 0 \"A\n", "line 2: a text without its closing quote"},
      {"graph DMD\nY 0 0 0 0 0 0 0 0 \"a\" \"\"\n", "line 2: an empty line would end the text block early"},
      {"graph DMD\nY 0 0 0 0 0 0 0 0\n", "line 2: a text block holds 1 to 20 lines"},
      {"graph DMD\ncounted 128 1\n", "line 2: only kinds 127 and 133 are counted"},
      {"graph DMD\nF 1 2 3\n", "line 2: expected ten numbers"},
  };
  for (const auto &c : cases) {
    // A new source for each case keeps ids and the graph type of one case from causing errors in
    // the next.
    GRSOURCE src;
    const std::string errors = compile(c.source, src);
    EXPECT_NE(errors.find(c.error), std::string::npos) << c.source << "gave: " << errors;
  }
  // The sample's DFD draws processes with both of its process symbols.
  GRSOURCE src;
  // Symbol 0 is refused for DAS above but accepted for PRC here: the check is on the pair of type
  // and symbol, and one type may have several symbols.
  EXPECT_EQ(compile("graph DFD\nobject 1 0 \"A\" entity PRC\nobject 2 37 \"B\" entity PRC\n", src), "");
}
