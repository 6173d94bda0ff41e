#include "dict/meta.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "dict/meta_testlib.h"
#include "dict/metafile.h"
#include "dict/rel.h"

using metatest::MetaDir;
using metatest::row24;

namespace {

std::string pad32(const std::string &s) { return (s + std::string(32, ' ')).substr(0, 32); }

// The compiled fixture dict/testdata/small.meta: two user-defined types.
std::vector<uint8_t> small() { return metatest::fixture("small"); }

// Offset in an image of the first entry of the section with this tag.
size_t section_at(const std::vector<uint8_t> &img, char tag) {
  size_t p = 1;
  while (p + 5 <= img.size()) {
    size_t bytes = img[p + 3] | (img[p + 4] << 8);
    if (img[p] == tag) return p + 5;
    p += 5 + bytes;
  }
  ADD_FAILURE() << "no section " << tag;
  return 0;
}

}  // namespace

// The byte layout of one E entry and the label record, as the file holds
// them.
TEST_F(MetaDir, EntryLayouts) {
  std::vector<uint8_t> img = small();
  ASSERT_EQ(img[0], 'B');
  EXPECT_EQ(img[1], 'E');
  EXPECT_EQ(img[2] | (img[3] << 8), 6);       // count
  EXPECT_EQ(img[4] | (img[5] << 8), 6 * 63);  // size
  const uint8_t *e = &img[6 + 2 * 63];        // DFD
  EXPECT_EQ(e[0], 20);
  EXPECT_EQ(e[1] | (e[2] << 8), 4892);
  EXPECT_EQ(e[3] | (e[4] << 8), 120);
  EXPECT_EQ(std::string(e + 5, e + 8), "DFD");
  EXPECT_EQ(std::string(e + 8, e + 24), "D.GRA.1         ");
  EXPECT_EQ(e[24] | (e[25] << 8), 0xFFFF);    // no relationship types
  EXPECT_EQ(e[26], 'S');
  EXPECT_EQ(std::string(e + 27, e + 30), "DFD");
  EXPECT_EQ(std::string(e + 31, e + 63), pad32("Data Flow Diagram"));

  ASSERT_EQ(load(img), 1) << row24();
  std::string lst = metatest::read_file(dir + "/SLD.LST");
  ASSERT_EQ(lst.size(), 51u * 41);
  const char *w = lst.data() + 50 * 41;
  EXPECT_EQ(w[0], 50);
  EXPECT_EQ(w[1], 5);
  EXPECT_EQ(w[3], 10);
  EXPECT_EQ(std::string(w + 5, w + 21), "Colour          ");
  EXPECT_EQ(w[21], 15);
  EXPECT_EQ(w[23], 20);
  EXPECT_EQ(std::string(w + 25, w + 41), "Size            ");
  EXPECT_EQ(std::string(lst.data() + 41, 41), std::string(41, '\0'));  // no record for type 1
}

// A label file that already holds the labels is left as it is (programs
// that share a system directory do not rewrite it on every start); one
// that differs is replaced.
TEST_F(MetaDir, TheLabelFileIsWrittenOnlyWhenItDiffers) {
  std::vector<uint8_t> img = small();
  ASSERT_EQ(load(img), 1) << row24();
  meta_free();
  const std::string path = dir + "/SLD.LST", labels = metatest::read_file(path);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_EQ(load(img), 1) << row24();
  meta_free();
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten";
  for (const std::string &spoilt : {labels.substr(0, labels.size() - 1), labels + "x",
                                    std::string(labels.size(), 'x')}) {
    ASSERT_TRUE(metatest::write_file(path, std::vector<uint8_t>(spoilt.begin(), spoilt.end())));
    ASSERT_EQ(load(img), 1) << row24();
    meta_free();
    EXPECT_EQ(metatest::read_file(path), labels);
  }
}

TEST_F(MetaDir, LookupsByNumberCodeAndName) {
  ASSERT_EQ(load(small()), 1);
  struct CASE {
    const char *text;
    int length;
    int number;  // -1: none
  } cases[] = {
      {"REC", 3, 2},
      {"rec", 3, 2},                       // codes ignore case
      {"WID", 3, 50},                      // user-defined
      {"giz", 3, 100},
      {"ELE                             ", 32, 1},  // trimmed to 3: a code
      {"Record                          ", 32, 2},  // a name
      {"gizmo drawing                   ", 32, 100},
      {"Widget", 6, -1},                   // names only at length 32
      {"Widge                           ", 32, -1},
      {"Widgets                         ", 32, -1},
      {"ZZZ", 3, -1},
      {"                                ", 32, -1},  // not the blank-named type
      {"RE", 2, -1},
      {"DFD", 3, 20},                      // the code the metamodel gave 20
      {"000", 3, -1},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.text);
    TYPEDESC *d = type_by_code_or_name(c.text, c.length);
    if (c.number < 0) {
      EXPECT_EQ(d, nullptr);
    } else {
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->number, c.number);
    }
  }
  EXPECT_EQ(type_by_number(50)->reclen, 1000);
  EXPECT_STREQ(type_by_number(100)->ext, "GZD");
  EXPECT_EQ(type_by_number(9), nullptr);
  EXPECT_EQ(type_by_number(59), nullptr);
  EXPECT_EQ(type_user_slot(50), 0);
  EXPECT_EQ(type_user_slot(58), 8);
  EXPECT_EQ(type_user_slot(70), 9);
  EXPECT_EQ(type_user_slot(100), 39);
  EXPECT_EQ(type_user_slot(59), -1);
  EXPECT_EQ(type_user_slot(2), -1);
  EXPECT_EQ(type_number_by_code("wid"), 50);
  EXPECT_EQ(type_number_by_code("XYZ"), -2);
  EXPECT_EQ(type_code_known("REC"), 1);
  EXPECT_EQ(type_code_known("QQQ"), -2);
  // An empty user slot matches no code, not even an empty one.
  EXPECT_EQ(type_number_by_code("\0\0\0"), -2);
  EXPECT_EQ(type_is_graph(20), 1);
  EXPECT_EQ(type_is_graph(100), 1);
  EXPECT_EQ(type_is_graph(2), -2);
  EXPECT_EQ(type_is_graph_content(1), 1);   // connection map
  EXPECT_EQ(type_is_graph_content(50), 1);  // object map
  EXPECT_EQ(type_is_graph_content(2), -2);

  meta_free();
  EXPECT_EQ(type_by_code_or_name("WID", 3), nullptr);
  EXPECT_EQ(type_by_code_or_name("ELE", 3)->number, 1);  // built-in values
  EXPECT_EQ(type_is_graph(20), -2);
}

TEST(TypeNames, ValidityAndWildcards) {
  struct CASE {
    std::string name;
    int valid;
  } cases[] = {
      {pad32("CUSTOMER-NAME"), 1},
      {pad32(" CUSTOMER"), -2},             // first character blank
      {pad32("CUST*"), -2},
      {pad32("CU\tST"), -2},                // a control character
      {pad32("CUS\1TOMER"), -2},
      {pad32("CUSTOMER").replace(10, 3, "\1\2\3"), 1},  // control bytes after the end
      {std::string("CUSTOMER") + std::string(24, '\0'), 1},  // trailing bytes are not looked at
      {std::string(32, 'X'), 1},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(type_name_valid(c.name.c_str()), c.valid);
  }
  std::string ref = "REC" + pad32("ORDER");
  EXPECT_EQ(type_key_valid(ref.c_str()), 1);
  ref = "rec" + pad32("ORDER");
  EXPECT_EQ(type_key_valid(ref.c_str()), 1);
  ref = "XYZ" + pad32("ORDER");
  EXPECT_EQ(type_key_valid(ref.c_str()), -2);
  ref = "REC" + pad32("OR*DER");
  EXPECT_EQ(type_key_valid(ref.c_str()), -2);

  std::string n = pad32("");
  EXPECT_EQ(type_name_wildcard(n.data()), 1);
  EXPECT_EQ(n[0], '*');
  n = pad32("ORD*");
  EXPECT_EQ(type_name_wildcard(n.data()), 1);
  n = pad32("ORDER");
  EXPECT_EQ(type_name_wildcard(n.data()), 0);
  EXPECT_EQ(n, pad32("ORDER"));
  n = std::string(31, 'A') + "*";
  EXPECT_EQ(type_name_wildcard(n.data()), 1);
}

TEST(TypeTable, BuiltInValues) {
  meta_reset_types();
  int count = 0;
  while (typetab[count]) count++;
  EXPECT_EQ(count, 84);
  EXPECT_STREQ(typetab[0]->code, "ANY");
  EXPECT_STREQ(typetab[43]->code, "DLS");
  EXPECT_EQ(typetab[44]->number, 50);
  EXPECT_EQ(typetab[52]->number, 58);
  EXPECT_EQ(typetab[53]->number, 70);
  EXPECT_EQ(typetab[83]->number, 100);
  EXPECT_EQ(typetab[83]->name, nullptr);
  EXPECT_EQ(typetab[83]->firstrel, -1);
  TYPEDESC *scd = type_by_number(31);
  EXPECT_EQ(scd->kind, 'L');
  EXPECT_EQ(scd->fnoff, -1);
  EXPECT_STREQ(scd->ext, "SCD");
  EXPECT_EQ(scd->firstrel, 18);
  TYPEDESC *sde = type_by_number(30);
  EXPECT_EQ(sde->kind, 'I');
  EXPECT_EQ(sde->fnoff, 120);
  EXPECT_STREQ(sde->ext, "UDM");
  EXPECT_EQ(type_by_number(36)->reclen, 0);
  // Type numbers are unique.
  for (int i = 0; typetab[i]; i++)
    for (int k = 0; k < i; k++) EXPECT_NE(typetab[i]->number, typetab[k]->number);
}

// Mode T reads only the relationship types, fields and labels; the entity
// types keep their built-in values, and the bundled metamodel's groups
// agree with the built-in first relationship types.
TEST_F(MetaDir, ModeTReadsOnlyTheRelationshipTables) {
  std::vector<uint8_t> img = metatest::bundled();
  ASSERT_EQ(load(img, 'T'), 1);
  EXPECT_EQ(relverbtab, nullptr);
  EXPECT_EQ(graphtab, nullptr);
  ASSERT_NE(reltypetab, nullptr);
  ASSERT_NE(relfieldtab, nullptr);
  EXPECT_STREQ(type_by_number(20)->code, "000");
  for (int i = 0; typetab[i]; i++) {
    const TYPEDESC *d = typetab[i];
    if (d->firstrel >= 0) {
      EXPECT_EQ(reltypetab[d->firstrel].from, d->number) << d->code;
    }
  }
  EXPECT_FALSE(metatest::read_file(dir + "/SLD.LST").empty());
  // A second open in mode T loads again over the first.
  ASSERT_EQ(load(img, 'T'), 1);
  EXPECT_EQ(meta_free(), 1);
  EXPECT_EQ(reltypetab, nullptr);
  // Freeing again: the tables the mode loads are missing.
  EXPECT_EQ(meta_free(), -2);
}

// Without a hand-over of the parent's tables, the other load modes read
// the relationship tables themselves.
TEST_F(MetaDir, OtherModesReadEverything) {
  ASSERT_EQ(load(small(), 'X'), 1);
  EXPECT_NE(relverbtab, nullptr);
  EXPECT_NE(reltypetab, nullptr);
  EXPECT_NE(objtab, nullptr);
  EXPECT_STREQ(type_by_number(20)->code, "DFD");
  EXPECT_EQ(meta_free(), 1);
  EXPECT_EQ(reltypetab, nullptr);
}

// Sections with an unknown tag are skipped by their size in every mode;
// so is an E entry whose number has no descriptor, whole.
TEST_F(MetaDir, SkipsUnknownSectionsAndTypeNumbers) {
  std::vector<uint8_t> img = small();
  std::vector<uint8_t> unknown = {'X', 2, 0, 7, 0, 'E', 1, 2, 3, 4, 5, 6};
  img.insert(img.begin() + 1, unknown.begin(), unknown.end());
  // The first E entry (REC) gets the number 9, which no descriptor has.
  size_t e = section_at(img, 'E');
  img[e] = 9;
  for (char mode : {'A', 'T', 'Q'}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(load(img, mode), 1);
    if (mode != 'T') {
      EXPECT_STREQ(type_by_number(1)->form, "Q.ELE.1         ");
      EXPECT_STREQ(type_by_number(50)->code, "WID");
      EXPECT_EQ(type_by_number(2)->reclen, 5042);
      EXPECT_EQ(type_by_number(2)->firstrel, -1);  // the built-in value stayed
    }
    meta_free();
  }
  // Fewer than 5 bytes after the last section are ignored.
  img.insert(img.end(), {'R', 1, 0});
  EXPECT_EQ(load(img), 1);
}

TEST_F(MetaDir, AMetamodelWithoutRelationshipTypes) {
  ASSERT_EQ(load({'B'}), 1);
  EXPECT_EQ(reltypetab, nullptr);
  // Nothing the mode loads is there to free.
  EXPECT_EQ(meta_free(), -2);
}

TEST_F(MetaDir, LabelFileThatCannotBeWrittenFailsSilently) {
  std::vector<uint8_t> img = small();
  // A full disk while the labels are written.
  ASSERT_TRUE(metatest::write_file(cmp(), img));
  ph_keys_clear();
  ph_keys("    ");
  pf_hook_fail(PF_CALL_WRITE, 1, PF_FAULT_NOSPACE);
  EXPECT_EQ(meta_load(), -2);
  pf_hook_clear();
  EXPECT_EQ(row24(), "");
  EXPECT_EQ(ph_keys_left(), 4u);  // no key wait
  EXPECT_EQ(meta_loaded, 0);
  // A label directory that does not exist.
  setenv("FORM", (dir + "/missing/dir").c_str(), 1);
  EXPECT_EQ(load(img), -2);
  EXPECT_EQ(row24(), "");
  EXPECT_EQ(meta_loaded, 0);
  EXPECT_EQ(reltypetab, nullptr);
}

// Damaged metamodel files: each gives its message and fails the load
// without leaving any of it behind.
TEST_F(MetaDir, DamagedFiles) {
  const std::vector<uint8_t> good = small();
  const std::string sys22 = "System Error QND 22.3.";
  const std::string sys23 = "System Error QND 23.";
  // Message 52 waits for a key and clears the line again.
  const std::string msg52 = "";
  auto patch16 = [](std::vector<uint8_t> &b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  };
  struct CASE {
    const char *what;
    std::string shown;  // start of row 24
    std::vector<uint8_t> file;
  };
  std::vector<CASE> cases;
  cases.push_back({"no file", sys22, {}});
  cases.push_back({"empty file", sys23 + "0.", {}});
  {
    std::vector<uint8_t> b = good;
    b[0] = 'A';
    cases.push_back({"wrong signature", sys23 + "0.", b});
  }
  {
    std::vector<uint8_t> b = good;
    patch16(b, 4, 6 * 63 - 1);  // E size not count x 63
    cases.push_back({"section size", sys23 + "1.", b});
  }
  {
    std::vector<uint8_t> b = good;
    patch16(b, 2, 7);  // E count 7, size kept
    cases.push_back({"section count", sys23 + "1.", b});
  }
  {
    std::vector<uint8_t> b(good.begin(), good.begin() + 6 + 63 * 2 + 10);
    cases.push_back({"cut inside a section", msg52, b});
  }
  {
    std::vector<uint8_t> b = good;
    // An unknown section of 200 bytes that are not there.
    b.insert(b.end(), {'X', 1, 0, 200, 0, 1, 2, 3});
    cases.push_back({"skipped section past the end", msg52, b});
  }
  {
    std::vector<uint8_t> b = good;
    patch16(b, section_at(b, 'E') + 1, 7000);  // record length past the buffer
    cases.push_back({"record length", sys23 + "2.", b});
  }
  {
    std::vector<uint8_t> b = good;
    patch16(b, section_at(b, 'E') + 3, 6020);  // file name past the buffer
    cases.push_back({"file-name offset", sys23 + "2.", b});
  }
  {
    std::vector<uint8_t> b = good;
    patch16(b, section_at(b, 'F') + 6, 200);  // 200 occurrences of 42 bytes
    cases.push_back({"field occurrences", sys23 + "2.", b});
  }
  {
    std::vector<uint8_t> b = good;
    patch16(b, section_at(b, 'F') + 12 + 2, 5600);  // type code past the data
    cases.push_back({"field type code", sys23 + "2.", b});
  }
  {
    std::vector<uint8_t> b = good;
    b[section_at(b, 'V') + 64] = 0xFF;  // a verb code that ends the table
    cases.push_back({"verb code", sys23 + "2.", b});
  }
  {
    std::vector<uint8_t> b = good;
    patch16(b, section_at(b, 'L') + 21, 5900);  // label column past the data
    cases.push_back({"label column", sys23 + "2.", b});
  }
  {
    std::vector<uint8_t> b = good;
    patch16(b, section_at(b, 'R') + 22, 2);  // only fields 0 and 1 exist
    cases.push_back({"relationship-field index", sys23 + "3.", b});
  }
  {
    std::vector<uint8_t> b = good;
    patch16(b, section_at(b, 'E') + 24, 1);  // REC's group starts at 0
    cases.push_back({"first relationship type", sys23 + "4.", b});
  }
  {
    std::vector<uint8_t> b = good;
    patch16(b, section_at(b, 'E') + 63 + 24, 0);  // ELE has no group
    cases.push_back({"first relationship type of another type", sys23 + "4.", b});
  }
  {
    // Labels read whole, then the load fails on a later check: the labels
    // of this file never reach the label file.
    std::vector<uint8_t> b = good;
    b[section_at(b, 'L') + MF_LABEL_TEXT1] ^= 0x20;
    patch16(b, section_at(b, 'E') + 24, 1);
    cases.push_back({"labels of a load that fails", sys23 + "4.", b});
  }
  // The label file of the last good load, which no damaged load touches.
  ASSERT_EQ(load(good), 1);
  meta_free();
  const std::string labels = metatest::read_file(dir + "/SLD.LST");
  ASSERT_FALSE(labels.empty());
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.what);
    int st;
    if (std::string(c.what) == "no file") {
      pf_remove(cmp().c_str());
      ph_keys_clear();
      ph_keys("    ");
      st = meta_load();
    } else {
      st = load(c.file);
    }
    EXPECT_EQ(st, -2);
    if (c.shown.empty()) {
      EXPECT_EQ(row24(), "");
    } else {
      EXPECT_EQ(row24().substr(0, c.shown.size()), c.shown);
    }
    EXPECT_EQ(ph_keys_left(), 3u);  // one key wait
    EXPECT_EQ(meta_loaded, 0);
    EXPECT_EQ(relverbtab, nullptr);
    EXPECT_EQ(reltypetab, nullptr);
    EXPECT_EQ(relfieldtab, nullptr);
    EXPECT_EQ(objtab, nullptr);
    EXPECT_EQ(type_by_number(50)->name, nullptr);
    EXPECT_STREQ(type_by_number(20)->code, "000");
    EXPECT_EQ(metatest::read_file(dir + "/SLD.LST"), labels);
    // The good file still loads afterwards.
    ASSERT_EQ(load(good), 1);
    meta_free();
  }
}

// Damaged files at random (fixed seed): every load either succeeds or fails
// cleanly, never reading outside what it holds (run under the sanitizers).
TEST_F(MetaDir, RandomDamageIsCaught) {
  const std::vector<uint8_t> good = small();
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  int failed = 0;
  for (int round = 0; round < 300; round++) {
    std::vector<uint8_t> b = good;
    int kind = static_cast<int>(next() % 3);
    if (kind == 0) {
      for (int k = 0; k < 1 + static_cast<int>(next() % 4); k++)
        b[1 + next() % (b.size() - 1)] = static_cast<uint8_t>(next());
    } else if (kind == 1) {
      b.resize(1 + next() % (b.size() - 1));
    } else {
      b[1 + next() % (b.size() - 1)] ^= static_cast<uint8_t>(1u << (next() % 8));
    }
    char mode = "ATX"[next() % 3];
    int st = load(b, mode);
    ASSERT_TRUE(st == 1 || st == -2) << round;
    if (st == -2) {
      failed++;
      EXPECT_EQ(meta_loaded, 0);
      EXPECT_EQ(reltypetab, nullptr);
      EXPECT_EQ(relverbtab, nullptr);
    } else {
      // What loaded is usable.
      RELITER it;
      rel_iter_init(&it, 2);
      if (rel_iter_start(&it) == 1) {
        int index = 0, dr = 0, guard = 0;
        while (rel_iter_next(&it, &index, &dr) == 1 && guard++ < 1000) {
          ASSERT_GE(index, 0);
        }
      }
      meta_free();
    }
    meta_reset_types();
  }
  EXPECT_GT(failed, 50);
}
