#include "dict/rel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dict/meta.h"
#include "dict/meta_testlib.h"
#include "ui/form.h"

using metatest::MetaDir;

namespace {

// The metamodel of these tests is the fixture dict/testdata/rels.meta; the
// list at its top gives its relationship types by index.

std::string pad(const std::string &s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

class Rel : public MetaDir {
 protected:
  void SetUp() override {
    MetaDir::SetUp();
    ASSERT_EQ(load(metatest::fixture("rels")), 1) << metatest::row24();
  }
  // Every (index, direction) an iterator gives.
  static std::vector<std::pair<int, int>> walk(RELITER &it) {
    std::vector<std::pair<int, int>> out;
    int index = -1, dr = -1;
    for (int guard = 0; guard < 100 && rel_iter_next(&it, &index, &dr) == 1; guard++)
      out.emplace_back(index, dr);
    return out;
  }
};

using V = std::vector<std::pair<int, int>>;

}  // namespace

TEST_F(Rel, Verbs) {
  EXPECT_STREQ(rel_verb_by_code(5)->fwd, "Uses");
  EXPECT_EQ(rel_verb_by_code(3), nullptr);
  EXPECT_EQ(rel_verb_by_code(255), nullptr);
  int inv = -1;
  EXPECT_EQ(rel_verb_by_text(pad("contained-in", 32).c_str(), &inv)->code, 1);
  EXPECT_EQ(inv, 1);
  EXPECT_EQ(rel_verb_by_text(pad("CONTAINS", 32).c_str(), &inv)->code, 1);
  EXPECT_EQ(inv, 0);
  // The forward text wins where both texts are the same.
  EXPECT_EQ(rel_verb_by_text(pad("Related-With", 32).c_str(), &inv)->code, 2);
  EXPECT_EQ(inv, 0);
  EXPECT_EQ(rel_verb_by_text(pad("Contain", 32).c_str(), &inv), nullptr);
  EXPECT_EQ(rel_verb_by_text(pad("", 32).c_str(), &inv), nullptr);
  EXPECT_EQ(rel_verb_code(pad("Used-By", 32).c_str(), &inv), 5);
  EXPECT_EQ(inv, 1);
  EXPECT_EQ(rel_verb_code(pad("Holds", 32).c_str(), &inv), -2);
  // A shorter text ended by its NUL.
  EXPECT_EQ(rel_verb_code("Used-By", &inv), 5);
  EXPECT_NE(rel_parse_type_name("REC Contains ELE"), nullptr);
}

TEST_F(Rel, NamesParseAndFormat) {
  RELTYPE *e = rel_parse_type_name(pad("ELE Contained-In REC", 32).c_str());
  ASSERT_EQ(e, &reltypetab[0]);
  EXPECT_EQ(e->dir, 1);
  TYPEDESC *from = nullptr, *to = nullptr;
  EXPECT_EQ(rel_type_ends(e, &from, &to), 1);
  EXPECT_STREQ(from->code, "ELE");
  EXPECT_STREQ(to->code, "REC");
  char text[100];
  ASSERT_EQ(rel_format_type(e, text, 3), 1);
  EXPECT_STREQ(text, "ELE Contained-In REC");
  ASSERT_EQ(rel_format_type(e, text, 32), 1);
  EXPECT_STREQ(text, "Element Contained-In Record");

  // A look-up through the forward text sets the shared direction byte back.
  EXPECT_EQ(rel_parse_type_name(pad("rec contains ele", 32).c_str()), &reltypetab[0]);
  EXPECT_EQ(e->dir, 0);
  ASSERT_EQ(rel_format_type(e, text, 3), 1);
  EXPECT_STREQ(text, "REC Contains ELE");
  EXPECT_EQ(rel_parse_type_name(pad("ANY Related-With ANY", 32).c_str()), &reltypetab[7]);
  EXPECT_EQ(rel_parse_type_name(pad("SCD Used-By DAS", 32).c_str()), &reltypetab[6]);
  EXPECT_EQ(reltypetab[6].dir, 1);
  EXPECT_EQ(rel_parse_type_name(pad("DAS Used-By SCD", 32).c_str()), nullptr);  // no such entry
  EXPECT_STREQ(reltypetab[3].name, "screen fields");
  EXPECT_EQ(reltypetab[4].word, 77);

  for (const char *bad : {"REC Uses", "REC  ELE", "RECContains ELE", "REC ContainsELE",
                          "REC Contains TABLE", "XYZ Contains ELE", "REC Holds ELE",
                          "REC Contains TAB", "", "ELE Uses  TAB"}) {
    SCOPED_TRACE(bad);
    if (std::string(bad) == "ELE Uses  TAB") {
      // Blanks inside the verb part are trimmed from its end only.
      EXPECT_NE(rel_parse_type_name(pad(bad, 32).c_str()), nullptr);
    } else {
      EXPECT_EQ(rel_parse_type_name(pad(bad, 32).c_str()), nullptr);
    }
  }
}

TEST_F(Rel, FindAndRows) {
  EXPECT_EQ(rel_find_type(2, 1, 1, 0), 0);
  EXPECT_EQ(rel_find_type(1, 1, 2, 1), 0);  // the ends exchanged
  EXPECT_EQ(rel_find_type(1, 1, 2, 0), -1);
  EXPECT_EQ(rel_find_type(0, 2, 0, 0), 7);

  // A row: key A, key B, the verb text; keys of 36 bytes.
  std::string a = "ELE" + pad("CUST-NO", 32) + '\0', b = "REC" + pad("CUSTOMER", 32) + '\0';
  std::string row = a + b + pad("Contained-In", 32) + std::string(8, '\0');
  const unsigned char *r = reinterpret_cast<const unsigned char *>(row.data());
  unsigned char k1[36], k2[36];
  int verb = 0, inv = 0;
  ASSERT_EQ(rel_row_split(r, k1, k2, &verb, &inv), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(k1), 36), b);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(k2), 36), a);
  EXPECT_EQ(verb, 1);
  EXPECT_EQ(inv, 1);
  reltypetab[0].dir = 0;
  EXPECT_EQ(rel_row_type_index(r), 0);
  EXPECT_EQ(reltypetab[0].dir, 1);
  std::string fwd = b + a + pad("Contains", 32) + std::string(8, '\0');
  EXPECT_EQ(rel_row_type_index(reinterpret_cast<const unsigned char *>(fwd.data())), 0);
  EXPECT_EQ(reltypetab[0].dir, 0);
  std::string bad = a + b + pad("Holds", 32) + std::string(8, '\0');
  EXPECT_EQ(rel_row_split(reinterpret_cast<const unsigned char *>(bad.data()), k1, k2, &verb, &inv),
            -2);
  EXPECT_EQ(rel_row_type_index(reinterpret_cast<const unsigned char *>(bad.data())), -1);
}

TEST_F(Rel, IteratorModes) {
  struct CASE {
    const char *what;
    int from, to, verb, mode, skip_struct, only_form, skip_form;
    V expect;
  } cases[] = {
      {"from REC, one direction", 2, 255, 255, 0, 0, 0, 0, {{0, 0}, {1, 0}}},
      // The inverse pass runs to-scan over the entries to REC.
      {"from REC, both directions", 2, 255, 255, 1, 0, 0, 0, {{0, 0}, {1, 0}, {1, 2}, {4, 2}}},
      // Any to ELE: the entries from ELE first, then those to ELE.
      {"any to ELE, both directions", 255, 1, 255, 1, 0, 0, 0, {{2, 0}, {0, 2}, {3, 2}}},
      {"any to ELE, one direction", 255, 1, 255, 0, 0, 0, 0, {{0, 2}, {3, 2}}},
      {"from SCD to REC", 31, 2, 255, 0, 0, 0, 0, {{4, 0}}},
      // On the inverse pass the from-group stepping keeps direction 0.
      {"from REC to SCD, both", 2, 31, 255, 1, 0, 0, 0, {{4, 0}}},
      {"from SCD by verb", 31, 255, 5, 0, 0, 0, 0, {{3, 0}, {4, 0}}},
      {"any, no structure", 255, 255, 255, 0, 1, 0, 0, {{2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}},
      {"any, form fields only", 255, 255, 255, 0, 0, 1, 0, {{0, 0}, {5, 0}, {6, 0}}},
      {"any to REC, no form fields", 255, 2, 255, 0, 0, 0, 1, {{1, 0}, {4, 0}}},
      // Full scan with the inverse pass: the second pass reports 2.
      {"any to ELE by verb, both", 255, 1, 1, 1, 0, 0, 0, {{0, 2}}},
      {"from TAB", 7, 255, 255, 0, 0, 0, 0, {}},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.what);
    RELITER it;
    ASSERT_EQ(rel_iter_init(&it, c.from), 1);
    it.to = static_cast<uint8_t>(c.to);
    it.verb = static_cast<uint8_t>(c.verb);
    it.mode = static_cast<uint8_t>(c.mode);
    it.skip_struct = static_cast<uint8_t>(c.skip_struct);
    it.only_form = static_cast<uint8_t>(c.only_form);
    it.skip_form = static_cast<uint8_t>(c.skip_form);
    ASSERT_EQ(rel_iter_start(&it), 1);
    EXPECT_EQ(walk(it), c.expect);
    int index = 0, dr = 0;
    EXPECT_EQ(rel_iter_next(&it, &index, &dr), -1);  // stays exhausted
    EXPECT_EQ(it.status, -1);
  }
}

TEST_F(Rel, IteratorStartErrors) {
  RELITER it;
  EXPECT_EQ(rel_iter_init(nullptr, 2), -2);
  EXPECT_EQ(rel_iter_start(nullptr), 14);
  int index = 0, dr = 0;
  EXPECT_EQ(rel_iter_next(nullptr, &index, &dr), 14);
  struct CASE {
    int from, to, verb, mode, status;
  } cases[] = {{9, 255, 255, 1, 10}, {2, 9, 255, 1, 11}, {2, 255, 3, 1, 12}, {2, 255, 255, 2, 13}};
  for (const CASE &c : cases) {
    rel_iter_init(&it, c.from);
    it.to = static_cast<uint8_t>(c.to);
    it.verb = static_cast<uint8_t>(c.verb);
    it.mode = static_cast<uint8_t>(c.mode);
    EXPECT_EQ(rel_iter_start(&it), c.status);
    EXPECT_EQ(rel_iter_next(&it, &index, &dr), c.status);
  }
  rel_iter_init(&it, 2);
  ASSERT_EQ(rel_iter_start(&it), 1);
  EXPECT_EQ(rel_iter_next(&it, nullptr, &dr), 15);
  // The stepping operation itself checks its arguments too.
  EXPECT_EQ(it.next(nullptr, &dr, &it), 15);
  EXPECT_EQ(it.next(&index, &dr, nullptr), 14);
}

// The from-group stepping ends at the first entry of another from type,
// also when later entries of the table would match.
TEST(RelIterator, StopsAtTheEndOfTheGroup) {
  RELTYPE table[] = {{1, 2, 1, 0, nullptr, 0, 0, 255}, {1, 31, 1, 0, nullptr, 0, 0, 255},
                     {1, 2, 1, 0, nullptr, 0, 0, 255}, {0xFF, 0xFF, 0xFF, 0, nullptr, 0, 0, -1}};
  RELVERB verbs[] = {{1, 0, "Contains", "Contained-In"}, {0xFF, 0, nullptr, nullptr}};
  RELTYPE *saved = reltypetab;
  RELVERB *saved_verbs = relverbtab;
  reltypetab = table;
  relverbtab = verbs;
  meta_reset_types();
  type_by_number(2)->firstrel = 0;
  type_by_number(31)->firstrel = 1;
  RELITER it;
  rel_iter_init(&it, 2);
  it.mode = 0;
  ASSERT_EQ(rel_iter_start(&it), 1);
  int index = -1, dr = -1;
  EXPECT_EQ(rel_iter_next(&it, &index, &dr), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(rel_iter_next(&it, &index, &dr), -1);
  // A start index past the table (a built-in value) starts nothing.
  type_by_number(2)->firstrel = 12;
  rel_iter_init(&it, 2);
  ASSERT_EQ(rel_iter_start(&it), 1);
  EXPECT_EQ(rel_iter_next(&it, &index, &dr), -1);
  reltypetab = saved;
  relverbtab = saved_verbs;
  meta_reset_types();
}

TEST_F(Rel, FieldOccurrences) {
  // An element list item: name (32), sequence (2), flag byte at 36.
  std::vector<unsigned char> item(42, ' ');
  std::memcpy(item.data(), "CUST-NO", 7);
  char name[33] = {};
  ASSERT_EQ(rel_field_name(item.data(), &relfieldtab[0], name), 1);
  EXPECT_EQ(std::string(name, 32), pad("CUST-NO", 32));
  struct KIND {
    unsigned char flag;
    int type;
  } kinds[] = {{'R', 2}, {'r', 2}, {'E', 1}, {' ', 1}, {'K', 1}, {0, 1}};
  for (const KIND &k : kinds) {
    item[36] = k.flag;
    int type = -1;
    EXPECT_EQ(rel_field_type(item.data(), &reltypetab[0], &type), 1);
    EXPECT_EQ(type, k.type) << k.flag;
  }
  // A typed list: the type code at the start of each occurrence, the name
  // behind it (30 characters used, padded to 32).
  std::string occ = "ELE" + pad("AMOUNT-DUE", 37);
  int type = -1;
  EXPECT_EQ(rel_field_type(reinterpret_cast<const unsigned char *>(occ.data()), &reltypetab[5], &type), 1);
  EXPECT_EQ(type, 1);
  ASSERT_EQ(rel_field_name(reinterpret_cast<const unsigned char *>(occ.data()), &relfieldtab[1], name), 1);
  EXPECT_EQ(std::string(name, 32), pad("AMOUNT-DUE", 32));
  occ.replace(0, 3, "XYZ");
  EXPECT_EQ(rel_field_type(reinterpret_cast<const unsigned char *>(occ.data()), &reltypetab[5], &type), -2);
  EXPECT_EQ(type, 0);
  // Without a type code the to type decides.
  EXPECT_EQ(rel_field_type(reinterpret_cast<const unsigned char *>(occ.data()), &reltypetab[6], &type), 1);
  EXPECT_EQ(type, 31);
}

namespace {

// A one-page form: field 0 a plain field at data 50, field 1 a region field
// at data 200 shown on 4 lines (stride 40), field 2 without a placement.
struct FORMFIX {
  FORMDEF page{};
  FORMPLACE place[5]{};
  FORMREGION region{};
  FORMFIELD fields[3]{};
  int16_t top = 0;
  FORMFIX() {
    page.hdr.nplaces = 5;
    page.hdr.nregions = 1;
    page.hdr.nifields = 3;
    page.place = place;
    page.regions = &region;
    page.ifields = fields;
    page.toplines = &top;
    place[0] = {3, 10, 0, FORM_KIND_INPUT, 0};
    for (int i = 0; i < 4; i++)
      place[1 + i] = {static_cast<uint8_t>(10 + i), 5, 0, FORM_KIND_INPUT, FORM_IFIELD_LEN};
    region.row1 = 10;
    region.row2 = 13;
    region.col1 = 1;
    region.col2 = 80;
    region.occurs = 4;
    region.stride = 40;
    region.perline = 1;
    fields[0].dataoff = 50;
    fields[0].size = 32;
    fields[0].type = 'C';
    fields[1].dataoff = 203;
    fields[1].size = 30;
    fields[1].type = 'C';
    fields[2].dataoff = 400;
    fields[2].size = 10;
    fields[2].type = 'C';
  }
};

}  // namespace

TEST_F(Rel, FieldAtOffset) {
  FORMFIX f;
  int off = 0;
  ASSERT_EQ(rel_form_field_offset(&f.page, 0, &off), 1);
  EXPECT_EQ(off, -1);  // in no scroll region
  ASSERT_EQ(rel_form_field_offset(&f.page, 1, &off), 1);
  EXPECT_EQ(off, 120 + 203);
  ph_keys(" ");
  EXPECT_EQ(rel_form_field_offset(&f.page, 2, &off), -2);
  EXPECT_EQ(metatest::row24(), "The field is not on the form.  Hit any key.");

  std::vector<unsigned char> rec(6024, ' ');
  TYPEDESC *das = type_by_number(4);
  das->recbuf = rec.data();
  std::memcpy(&rec[120 + 200 + 2 * 40], "REC", 3);  // third occurrence
  std::memcpy(&rec[120 + 200 + 0 * 40], "ELE", 3);
  std::memcpy(&rec[120 + 200 + 1 * 40], "REC", 3);
  std::memcpy(&rec[120 + 200 + 3 * 40], "ELE", 3);
  struct CASE {
    int offset, position, status, type;
  } cases[] = {
      {203, 0, 1, 1},        // the list's first name, first line
      {203, 80, 1, 2},       // the cursor on the third line
      {243, 0, 1, 2},        // the second occurrence, named by its offset
      {50, 0, 1, 31},        // the single field: its to type
      {51, 0, -2, 0},        // not on a name
      {90, 0, -2, 0},        // a count of 1 matches only its first occurrence
      {204, 0, -2, 0},       // not a multiple of the stride
      {323, 0, 1, 1},        // the last occurrence
      {363, 0, -2, 0},       // past the last occurrence
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.offset);
    int type = -1;
    EXPECT_EQ(rel_field_at_offset(das, c.offset, c.position, &type, &f.page), c.status);
    if (c.status == 1) {
      EXPECT_EQ(type, c.type);
    }
  }
  int type = -1;
  // An unknown stored code: the type cannot be determined.
  std::memcpy(&rec[120 + 200], "XYZ", 3);
  EXPECT_EQ(rel_field_at_offset(das, 203, 0, &type, &f.page), 3);
  // A type without relationship fields.
  EXPECT_EQ(rel_field_at_offset(type_by_number(7), 0, 0, &type, &f.page), -2);
  das->recbuf = nullptr;
}

TEST_F(Rel, GraphMaps) {
  GRAPHENT *g = nullptr;
  ASSERT_EQ(graph_type_entry(24, &g), 1);
  EXPECT_EQ(g->b1, 1);
  EXPECT_EQ(g->b2, 44);
  EXPECT_EQ(graph_type_entry(5, &g), -2);
  CONNMAP *c = nullptr;
  ASSERT_EQ(conn_map_by_entity(6, &c), 1);
  EXPECT_EQ(c->graph, 23);  // the first entry with that entity
  ASSERT_EQ(conn_map_by_symbol(24, 3, &c), 1);
  EXPECT_EQ(c->entity, 6);
  EXPECT_EQ(conn_map_by_symbol(24, 0, &c), -2);
  OBJMAP *o = nullptr;
  ASSERT_EQ(obj_map_by_symbol(24, 42, &o), 1);
  EXPECT_EQ(o->entity, 8);
  ASSERT_EQ(obj_map_by_entity(8, &o), 1);
  EXPECT_EQ(o->symbol, 44);
  EXPECT_EQ(obj_map_by_entity(2, &o), -2);
  int symbol = -1;
  EXPECT_EQ(conn_symbol_for_entity(6, &symbol, 24), 1);
  EXPECT_EQ(symbol, 3);
  EXPECT_EQ(obj_symbol_for_entity(5, &symbol, 23), 1);
  EXPECT_EQ(symbol, 0);
  EXPECT_EQ(obj_symbol_for_entity(8, &symbol, 23), -2);
  int type = 0;
  EXPECT_EQ(graph_map_entity_type('A', o, &type), 1);
  EXPECT_EQ(type, 8);
  EXPECT_EQ(graph_map_entity_type('B', c, &type), 1);
  EXPECT_EQ(type, 6);
  EXPECT_EQ(graph_map_entity_type('C', c, &type), -2);
  EXPECT_EQ(type, 255);
}
