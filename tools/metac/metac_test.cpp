/*
 * Compiles metamodel sources in memory and checks the results at three levels: the parsed entries,
 * the bytes of the two images, and the tables the dictionary's loader builds from them. Most
 * sources are a small accepted base text with lines added or replaced, so a test shows only what
 * it changes; the bundled source is read from the source tree. One helper returns the errors of a
 * source that may be broken, another demands a source without errors and returns its entries. The
 * loader test goes through global tables, which it fills by loading an image and releases at its
 * end.
 */
#include "tools/metac/metac.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dict/meta.h"
#include "dict/meta_testlib.h"
#include "dict/rel.h"
#include "platform/pfile.h"

using metatest::MetaDir;

namespace {

// The smallest metamodel the compiler accepts.
const std::string k_base = R"(# comment
type 0 ANY "Any Entity Type" D.AUD.1 5944
type 1 ELE "Element" Q.ELE.1 4890
type 2 REC "Record" D.REC.1 5042
type 23 DMD "Data Model Diagram" D.GRA.1 4892 kind=S ext=DMD fileoff=120
verb 1 1 "Contains" "Contained-In"
verb 2 0 "Related-With" "Related-With"
field REC.ELEMENTS 92 -1 0 115 42 32
rel REC "Contains" ELE field=REC.ELEMENTS
rel ANY "Related-With" ANY
graph DMD 0 0
label REC 0 31 "Alternate Name" 32 60 "Definition"
)";

// Runs the two stages as the program does: the check is reached only when parsing succeeded, so
// the list holds either parse errors or check errors, not both. An empty list means the source was
// accepted.
std::vector<std::string> errors_of(const std::string &src) {
  METASRC m;
  std::vector<std::string> errors;
  if (metac_parse(src.data(), src.size(), m, errors) == 1) metac_check(m, errors);
  return errors;
}

// For sources that must compile. The expectations do not stop the test, so each error text is
// still reported and the entries are returned even after a failure.
METASRC parsed(const std::string &src) {
  METASRC m;
  std::vector<std::string> errors;
  EXPECT_EQ(metac_parse(src.data(), src.size(), m, errors), 1);
  EXPECT_EQ(metac_check(m, errors), 1);
  for (const std::string &e : errors) ADD_FAILURE() << e;
  return m;
}

// The source with every line that starts with `from` replaced by `to`
// (removed when `to` is empty).
std::string edit(const std::string &src, const std::string &from, const std::string &to) {
  // `to` goes in whole with one newline behind it, so it may itself hold several lines; that is
  // how tests add statements in the middle of the base. Every line with the prefix is replaced,
  // and empty lines are dropped, so line numbers can shift.
  std::string out;
  size_t i = 0;
  while (i < src.size()) {
    size_t e = src.find('\n', i);
    // A last line without a newline ends at the end of the text; i then becomes size + 1 and the
    // loop stops.
    if (e == std::string::npos) e = src.size();
    std::string l = src.substr(i, e - i);
    if (l.compare(0, from.size(), from) == 0) l = to;
    if (!l.empty()) out += l + "\n";
    i = e + 1;
  }
  return out;
}

// Reads two bytes, low byte first: FF 00 gives 255. The caller must make sure that at + 1 is
// inside the vector.
int u16(const std::vector<uint8_t> &b, size_t at) { return b[at] | (b[at + 1] << 8); }

std::string bundled_source() {
  return metatest::read_file(metatest::source_dir() + "/suite/meta/sld.meta");
}

}  // namespace

TEST(Metac, BundledSourceCompiles) {
  std::vector<std::string> errors = errors_of(bundled_source());
  for (const std::string &e : errors) ADD_FAILURE() << e;
}

// The tables the dictionary's loader builds are the compiled source, entry by
// entry.
TEST_F(MetaDir, BundledMetamodelLoadsAsItsSource) {
  METASRC m = parsed(bundled_source());
  std::vector<uint8_t> img = metac_image(m);
  // The build's sld.cmp is the bundled source compiled.
  std::string built = metatest::read_file(metatest::binary_dir() + "/sys/sld.cmp");
  // Comparing whole files makes this fail when the build's copy is stale, before anything is said
  // about the loader.
  EXPECT_EQ(built, std::string(img.begin(), img.end()));

  // Everything below reads the global tables, so a failed load must end the test here.
  ASSERT_EQ(load(img), 1);
  EXPECT_EQ(meta_loaded, 2);
  for (const MCTYPE &t : m.types) {
    SCOPED_TRACE(t.code);
    TYPEDESC *d = type_by_number(t.number);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->code), t.code);
    EXPECT_EQ(std::string(d->name), t.name);
    // The table holds the form name filled with blanks to 16 characters: "Q.ELE.1" has 7 and gets
    // 9 blanks.
    EXPECT_EQ(std::string(d->form), (t.form + std::string(16, ' ')).substr(0, 16));
    EXPECT_EQ(d->reclen, t.reclen);
    EXPECT_EQ(d->fnoff, t.fnoff);
    EXPECT_EQ(d->firstrel, t.firstrel);
    EXPECT_EQ(d->kind, t.kind);
    // An extension is expected only for a type with a kind; for the others the table must hold an
    // empty text whatever the source entry has.
    EXPECT_EQ(std::string(d->ext), t.kind ? t.ext : "");
  }
  // The index outlives the loop on purpose: afterwards it stands on the entry behind the last
  // verb, which must be the end mark. The tables below are checked the same way, so an extra entry
  // is noticed as well as a missing one.
  size_t i = 0;
  for (; i < m.verbs.size(); i++) {
    EXPECT_EQ(relverbtab[i].code, m.verbs[i].code);
    EXPECT_EQ(relverbtab[i].flags, m.verbs[i].flags);
    EXPECT_STREQ(relverbtab[i].fwd, m.verbs[i].fwd.c_str());
    EXPECT_STREQ(relverbtab[i].inv, m.verbs[i].inv.c_str());
  }
  EXPECT_EQ(relverbtab[i].code, 0xFF);
  for (i = 0; i < m.rels.size(); i++) {
    const RELTYPE &e = reltypetab[i];
    const MCREL &r = m.rels[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(e.verb, r.verb);
    EXPECT_EQ(e.from, r.from);
    EXPECT_EQ(e.to, r.to);
    EXPECT_EQ(e.flags, r.flags);
    EXPECT_EQ(e.word, r.word);
    EXPECT_EQ(e.field, r.field);
    EXPECT_EQ(e.dir, 0);
    // The table may hold a null pointer for a relationship type without a name, which must not
    // reach std::string; it counts as the empty name of the source.
    EXPECT_EQ(e.name ? std::string(e.name) : std::string(), r.name);
  }
  EXPECT_TRUE(rel_is_end(reltypetab[i]));
  for (i = 0; i < m.fields.size(); i++) {
    const RELFIELD &f = relfieldtab[i];
    const MCFIELD &s = m.fields[i];
    // The six numbers are compared as one vector, so a mismatch shows the whole entry.
    EXPECT_EQ(std::vector<int>({f.first, f.typeoff, f.nameoff, f.count, f.stride, f.namelen}),
              std::vector<int>({s.first, s.typeoff, s.nameoff, s.count, s.stride, s.namelen}));
  }
  EXPECT_EQ(relfieldtab[i].count, -1);
  // Compares a map table as raw bytes, entry by entry, so one function serves three struct types.
  // It needs each struct's size to equal the length of the source entry's bytes, or the vectors
  // differ. The first byte behind the last entry must be FF.
  auto same_map = [](const uint8_t *tab, size_t size, const std::vector<MCMAP> &src) {
    size_t k = 0;
    for (; k < src.size(); k++)
      EXPECT_EQ(std::vector<uint8_t>(tab + k * size, tab + (k + 1) * size), src[k].bytes);
    EXPECT_EQ(tab[k * size], 0xFF);
  };
  same_map(reinterpret_cast<uint8_t *>(graphtab), sizeof(GRAPHENT), m.graphs);
  same_map(reinterpret_cast<uint8_t *>(conntab), sizeof(CONNMAP), m.conns);
  same_map(reinterpret_cast<uint8_t *>(objtab), sizeof(OBJMAP), m.objs);
  std::vector<uint8_t> lst = metac_labels(m);
  EXPECT_EQ(metatest::read_file(dir + "/SLD.LST"), std::string(lst.begin(), lst.end()));
  EXPECT_EQ(metatest::read_file(metatest::binary_dir() + "/sys/SLD.LST"),
            std::string(lst.begin(), lst.end()));
  EXPECT_NE(meta_label1, nullptr);
  EXPECT_EQ(std::string(meta_lst_path), dir + "\\SLD.LST");

  // Freeing must also clear the global pointers, so that nothing keeps pointing at released
  // tables.
  EXPECT_EQ(meta_free(), 1);
  EXPECT_EQ(relverbtab, nullptr);
  EXPECT_EQ(reltypetab, nullptr);
  EXPECT_EQ(meta_label1, nullptr);
  // The table is back to its built-in values.
  EXPECT_STREQ(type_by_number(20)->code, "000");
  EXPECT_STREQ(type_by_number(20)->name, " ");
  EXPECT_EQ(type_by_number(62)->firstrel, 1);
}

// Sections in the order the loader needs, each with its count and size.
TEST(Metac, ImageSections) {
  // The base has no conn or obj statement; these two give the C and O sections an entry each, so
  // no section is empty.
  METASRC m = parsed(k_base + "conn DMD 0 ELE 2 0 0 0 0\nobj DMD 3 REC\n");
  std::vector<uint8_t> img = metac_image(m);
  ASSERT_EQ(img[0], 'B');
  std::string tags;
  size_t p = 1;
  // The size is that of one entry in bytes.
  struct SEC {
    char tag;
    int size;
  } sizes[] = {{'E', 63}, {'V', 66}, {'G', 3}, {'C', 8}, {'O', 11}, {'R', 24}, {'F', 12}, {'L', 41}};
  int counts[] = {4, 2, 1, 1, 1, 2, 1, 1};
  // Walks the sections by their 5-byte headers: tag, entry count, byte size. The E section starts
  // at 1 with 4 x 63 = 252 bytes, so V must start at 1 + 5 + 252 = 258. A wrong size makes the
  // next tag fail too.
  for (int k = 0; k < 8; k++) {
    ASSERT_LT(p + 5, img.size());
    EXPECT_EQ(img[p], sizes[k].tag);
    EXPECT_EQ(u16(img, p + 1), counts[k]) << sizes[k].tag;
    EXPECT_EQ(u16(img, p + 3), counts[k] * sizes[k].size) << sizes[k].tag;
    p += 5 + static_cast<size_t>(u16(img, p + 3));
  }
  // Nothing may follow the last section.
  EXPECT_EQ(p, img.size());
  // The R entry of REC Contains ELE.
  size_t r = img.size() - (41 + 5) - (12 + 5) - 2 * 24;
  EXPECT_EQ(std::string(img.begin() + static_cast<long>(r), img.begin() + static_cast<long>(r) + 16),
            std::string(16, ' '));
  EXPECT_EQ(img[r + 16], 1);  // verb
  EXPECT_EQ(img[r + 17], 2);  // from REC
  EXPECT_EQ(img[r + 18], 1);  // to ELE
  EXPECT_EQ(img[r + 19], 1);  // held in a form field
  // Index 0 is the first field statement, REC.ELEMENTS.
  EXPECT_EQ(u16(img, r + 22), 0);
  EXPECT_EQ(u16(img, r + 24 + 22), 255);  // ANY Related-With ANY: no field
  // The connection map entry: graph, symbol, entity, verbs.
  size_t c = 1 + 5 + 4 * 63 + 5 + 2 * 66 + 5 + 3 + 5;
  EXPECT_EQ(std::vector<uint8_t>(img.begin() + static_cast<long>(c), img.begin() + static_cast<long>(c) + 8),
            std::vector<uint8_t>({23, 0, 1, 2, 0, 0, 0, 0}));
  // SLD.LST: the record of type 2 at byte 82.
  std::vector<uint8_t> lst = metac_labels(m);
  // The file ends with the highest labelled type, 2, not with the highest type, 23: records 0 to 2
  // make 123 bytes.
  ASSERT_EQ(lst.size(), 3u * 41);
  EXPECT_EQ(lst[82], 2);
  EXPECT_EQ(u16(lst, 83), 0);
  EXPECT_EQ(u16(lst, 85), 31);
  // The label has 14 characters and is filled with blanks to 16, so the second label's offset
  // starts at 87 + 16 = 103.
  EXPECT_EQ(std::string(lst.begin() + 87, lst.begin() + 103), "Alternate Name  ");
  EXPECT_EQ(u16(lst, 103), 32);
  EXPECT_EQ(u16(lst, 105), 60);
  // Type 0 has no label statement, so its record stays zero.
  EXPECT_EQ(lst[0], 0);
}

// Relationship types are grouped by from type, in the order each from type
// first appears; an inverse text writes the relationship from its other end.
TEST(Metac, GroupsAndFirstRelationshipTypes) {
  // Puts four relationships where the base had one. In source order the from types are REC, ANY,
  // REC, DMD and, once the inverse text is turned round, DMD again.
  std::string src = edit(k_base, "rel ANY", "rel ANY \"Related-With\" ANY\nrel REC \"Related-With\" ELE\n"
                                             "rel DMD \"Contains\" REC\nrel ELE \"Contained-In\" DMD");
  METASRC m = parsed(src);
  ASSERT_EQ(m.rels.size(), 5u);
  std::vector<int> froms;
  for (const MCREL &r : m.rels) froms.push_back(r.from);
  EXPECT_EQ(froms, std::vector<int>({2, 2, 0, 23, 23}));
  EXPECT_EQ(m.rels[4].to, 1);  // DMD Contains ELE
  for (const MCTYPE &t : m.types) {
    // REC takes entries 0 and 1, ANY 2, DMD 3 and 4. ELE appears only at the "to" end once
    // "Contained-In" is turned round, so it has no first relationship type and gets -1.
    int expect = t.code == "REC" ? 0 : t.code == "ANY" ? 2 : t.code == "DMD" ? 3 : -1;
    EXPECT_EQ(t.firstrel, expect) << t.code;
  }
}

TEST(Metac, RefusesBrokenSources) {
  // Each source differs from the accepted base in one place, and `error` is a part of the message
  // expected for it. Several cases sit close to a limit: 115 elements of 42 bytes from offset 92
  // end at 4922 and are accepted in the base, while 116 end at 4964 and are refused.
  struct CASE {
    const char *what;
    std::string src;
    const char *error;
  } cases[] = {
      {"unknown statement", k_base + "relation REC \"Contains\" ELE\n", "unknown statement"},
      {"unterminated text", k_base + "label ELE 0 32 \"Alternate 0 0 \"x\"\n", "unterminated"},
      {"bad number", edit(k_base, "type 1 ", "type x ELE \"Element\" Q.ELE.1 4890"), "bad type number"},
      {"long code", k_base + "type 50 WIDG \"W\" U.W 100\n", "3 characters"},
      {"long name", k_base + "type 50 WID \"" + std::string(33, 'N') + "\" U.W 100\n", "at most 32"},
      {"number twice", k_base + "type 1 EL2 \"E2\" U.W 100\n", "number used twice"},
      {"code twice", k_base + "type 50 ele \"E2\" U.W 100\n", "code used twice"},
      {"record length", k_base + "type 50 WID \"W\" U.W 7000\n", "record buffer"},
      {"no descriptor", k_base + "type 9 NIN \"Nine\" U.W 100\n", "neither a built-in type nor a user slot"},
      {"file-name offset", k_base + "type 50 WID \"W\" U.W 100 fileoff=6020\n", "file-name offset"},
      {"kind", k_base + "type 50 WID \"W\" U.W 100 kind=X\n", "kind"},
      {"unknown type", k_base + "rel REC \"Contains\" XYZ\n", "unknown type XYZ"},
      {"unknown verb", k_base + "rel REC \"Holds\" ELE\n", "unknown verb"},
      {"unknown field", k_base + "rel ELE \"Contains\" ELE field=NOPE\n", "unknown field"},
      {"member walk on a drawn verb", k_base + "rel ELE \"Related-With\" ELE name=\"Q.GRA.OBJ\"\n", "shown on the diagram"},
      {"connection walk on a shown verb", k_base + "rel ELE \"Contains\" ELE name=\"Q.OBJ.OBJ\"\n", "drawn as a connection"},
      {"connection entity on a shown verb", k_base + "rel ELE \"Contains\" ELE name=\"Q.OBJ.CON\"\n", "drawn as a connection"},
      {"verb twice", k_base + "verb 1 0 \"Has\" \"Had-By\"\n", "verb code used twice"},
      {"field past the buffer", k_base + "field BIG 0 -1 0 200 42 32\n", "past the record buffer"},
      {"field past the record", edit(k_base, "field", "field REC.ELEMENTS 92 -1 0 116 42 32"),
       "past the from type's record length"},
      {"no Contains", edit(k_base, "verb 1", "verb 1 1 \"Contains\" \"Inside\""), "Contains\"/\"Contained-In\""},
      {"no element list", edit(k_base, "rel REC", "rel REC \"Contains\" ELE"), "element list"},
      {"no ANY Related-With ANY", edit(k_base, "rel ANY", ""), "ANY Related-With ANY"},
      {"no graph", edit(k_base, "graph", ""), "no graph types"},
      {"graph of another kind", edit(k_base, "graph", "graph REC 0 0"), "kind S"},
      {"map of no graph", k_base + "obj REC 0 ELE\n", "no graph type"},
      {"map entity", k_base + "conn DMD 0 QQQ\n", "unknown type QQQ"},
      {"map too long", k_base + "obj DMD 0 ELE 1 2 3 4 5 6 7 8 9\n", "wrong number"},
      {"section too large", [] {
         std::string s = k_base;
         // 5958 entries of 11 bytes make 65538, the first count whose byte size no longer fits the
         // header's 16 bits; 5957 would make 65527.
         for (int i = 0; i < 5958; i++) s += "obj DMD 0 ELE\n";
         return s;
       }(), "too many map or label entries"},
      {"no labels", edit(k_base, "label", ""), "no label entries"},
      {"label column", edit(k_base, "label", "label REC 5900 32 \"A\" 0 1 \"B\""), "outside the record"},
      {"long label", edit(k_base, "label", "label REC 0 32 \"" + std::string(17, 'L') + "\" 0 1 \"B\""),
       "at most 16"},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> errors = errors_of(c.src);
    // Stops before errors[0] is used below.
    ASSERT_FALSE(errors.empty());
    bool found = false;
    // One break can raise several errors, so the expected text may stand in any of them.
    for (const std::string &e : errors) found = found || e.find(c.error) != std::string::npos;
    EXPECT_TRUE(found) << errors[0];
  }
  // Errors name their line.
  std::vector<std::string> errors = errors_of(k_base + "rel REC \"Holds\" ELE\n");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].substr(0, 8), "line 13:");
}
