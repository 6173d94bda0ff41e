// The forms compiler and dumper over the bundled form sources, and the
// loaded forms as the dictionary, the analyses and the metamodel use them.
#include "tools/formc/formsrc.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "keyfile/kf.h"
#include "ui/date.h"
#include "ui/fedit.h"
#include "ui/form.h"
#include "ui/form_env.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

// SUITE_SOURCE_DIR must be set before the tests run: its value goes straight into a std::string,
// with no fallback. The result is the directory that holds the form sources, in the subdirectories
// sys, user and fixtures, and relfields.txt.
std::string source_dir() {
  return std::string(std::getenv("SUITE_SOURCE_DIR")) + "/suite/forms";
}

// Binary mode keeps the bytes as stored, which matters because the dump test compares whole
// sources byte for byte.
std::string read_text(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Brings a source to the form that fs_print can reproduce, since a loaded form carries no
// comments. Lines with '#' in column 1 are dropped and blank lines are kept. Every kept line gets
// a newline, so a last line without one gains it.
std::string drop_comments(const std::string &s) {
  std::istringstream in(s);
  std::string line, out;
  while (std::getline(in, line))
    if (line.empty() || line[0] != '#') out += line + "\n";
  return out;
}

std::vector<fs::path> sources(const std::string &sub) {
  std::vector<fs::path> v;
  for (const auto &e : fs::directory_iterator(source_dir() + "/" + sub))
    if (e.path().extension() == ".frm") v.push_back(e.path());
  // A directory is iterated in no specified order. Sorting makes the order of the compiled
  // records, and the first error reported, the same on every run.
  std::sort(v.begin(), v.end());
  return v;
}

// Runs the compiler's three stages on one source and stops at the first that fails, with the
// reason in err. Records are appended to recs, not assigned: the bundled sources gather into one
// set this way, and a caller that wants only this source's records clears recs first. When a later
// page fails to encode, the records of the earlier pages stay in recs.
bool compile(const std::string &text, std::vector<FSREC> &recs, std::string &err) {
  std::vector<FSPAGE> pages;
  if (!fs_parse(text, pages, err) || !fs_check(pages, err)) return false;
  for (const FSPAGE &p : pages)
    if (!fs_encode(p, recs, err)) return false;
  return true;
}

// Takes the name from the first line that begins with "form ". A match found through the preceding
// newline is moved on by one, while a source that opens with the line starts at 0. For "form
// T.GOOD\nwindow ..." at is 0 and e is 11, so the 6 characters from 5 on give T.GOOD. The text
// must contain such a line, ended by a newline.
std::string first_name(const std::string &text) {
  size_t at = text.find("\nform ");
  if (text.compare(0, 5, "form ") == 0) at = 0; else at += 1;
  size_t e = text.find('\n', at);
  return text.substr(at + 5, e - at - 5);
}

// Compiles the bundled sources once into a private directory, which is
// also the working directory (where formuser is looked for).
class Bundled : public ::testing::Test {
 protected:
  // The fixture's state is static: it is built once for the suite and shared by its tests, which
  // therefore must leave the directory and the maps as they found them.
  static std::string dir;
  static fs::path old;
  static std::map<std::string, std::string> texts;  // first page name -> source
  static std::map<std::string, std::string> set_of;  // first page name -> set
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/formsrc_test_XXXXXX";
    // mkdtemp writes the final name over the X's, so the template has to be a writable array and
    // not a string literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The old working directory is remembered because the new one is deleted at the end, and later
    // tests need a directory that exists.
    old = fs::current_path();
    fs::current_path(dir);
    // The system forms file is looked for under sysdir, which is used as a prefix: the trailing
    // slash belongs to it.
    std::snprintf(shared_blk.sysdir, sizeof shared_blk.sysdir, "%s/", dir.c_str());
    for (const char *set : {"formsys", "formuser"}) {
      std::vector<FSREC> recs;
      std::vector<fs::path> srcs = sources(std::string(set) == "formsys" ? "sys" : "user");
      // The fixture forms go into formsys beside the system forms, so the tests load them with
      // FORM_LOAD_SYS.
      if (std::string(set) == "formsys")
        for (const fs::path &p : sources("fixtures")) srcs.push_back(p);
      for (const fs::path &p : srcs) {
        std::string text = read_text(p), err;
        ASSERT_TRUE(compile(text, recs, err)) << p << ": " << err;
        // The name is read without the comments, but the map keeps the source as written. The
        // tests strip the comments where they compare.
        std::string nm = first_name(drop_comments(text));
        texts[nm] = text;
        set_of[nm] = set;
      }
      std::string err;
      // All sources of a set are collected before this one call, because fs_write_set replaces an
      // existing set: a call for each source would leave only the last one.
      ASSERT_EQ(fs_write_set((dir + "/" + set).c_str(), recs, err), 1) << err;
    }
  }
  static void TearDownTestSuite() {
    // The order counts: the forms files are closed before they are deleted, and the process leaves
    // the directory before it is removed.
    form_files_close();
    fs::current_path(old);
    fs::remove_all(dir);
  }
  // Loads by name through form_load, as the programs do. The caller owns the form and releases it
  // with form_free. A bad status is only recorded here, since a gtest ASSERT cannot be used in a
  // function that returns a value; callers check the pointer where they go on to use it.
  static FORMDEF *load(const std::string &name, unsigned flags = FORM_LOAD_SYS) {
    FORMDEF *f = nullptr;
    int st = form_load(name.c_str(), &f, flags);
    EXPECT_EQ(st, 1) << name;
    return f;
  }
};
std::string Bundled::dir;
fs::path Bundled::old;
std::map<std::string, std::string> Bundled::texts;
std::map<std::string, std::string> Bundled::set_of;

TEST_F(Bundled, DumpOfEveryCompiledFormMatchesItsSource) {
  // Guards against an empty or wrong source directory, with which the loops below would pass
  // without comparing anything.
  ASSERT_GT(texts.size(), 40u);
  for (const auto &kv : texts) {
    FORMDEF *f = nullptr;
    // Loads from the set's path and not through form_load, so the result depends neither on sysdir
    // nor on the working directory.
    ASSERT_EQ(fs_load_from_set((dir + "/" + set_of[kv.first]).c_str(), kv.first.c_str(), &f, 0), 1) << kv.first;
    // The comparison is exact, which binds the bundled sources to the printer's own layout: its
    // order of lines, its spacing and its omission of default options. A source that compiles but
    // is written differently fails here.
    EXPECT_EQ(fs_print(f), drop_comments(kv.second)) << kv.first;
    form_free(f);
  }
  // The build's own forms files, written by formc, hold the same forms.
  if (const char *b = std::getenv("SUITE_BINARY_DIR")) {
    for (const auto &kv : texts) {
      // In the build tree formsys lies under sys and formuser under sample, unlike the test's own
      // directory, where both lie side by side.
      std::string set = std::string(b) + "/" + (set_of[kv.first] == "formsys" ? "sys" : "sample") + "/" +
                        set_of[kv.first];
      FORMDEF *f = nullptr;
      ASSERT_EQ(fs_load_from_set(set.c_str(), kv.first.c_str(), &f, 0), 1) << set << " " << kv.first;
      EXPECT_EQ(fs_print(f), drop_comments(kv.second)) << set << " " << kv.first;
      form_free(f);
    }
  }
  std::vector<std::string> names;
  ASSERT_EQ(fs_set_names((dir + "/formsys").c_str(), names), 1);
  EXPECT_NE(std::find(names.begin(), names.end(), "Q.ELE.2"), names.end());
}

// The entity types and their record lengths, as the type table gives them.
struct TypeForm {
  // The record length counts from byte 0 of the stored record, so it includes the 120-byte head
  // that is no part of the form's data.
  const char *code, *form;
  int reclen;
};
// The longest type is ANY with 5944 bytes. Its form has 5944 - 40 = 5904 data bytes, exactly the
// limit the compiler names when it refuses a larger form, so this table has no room for a longer
// record.
const TypeForm type_forms[] = {
    {"ANY", "D.AUD.1", 5944}, {"CON", "Q.CON.1", 4884}, {"ELE", "Q.ELE.1", 4890}, {"ELS", "Q.ELS.1", 5068},
    {"ENT", "Q.ENT.1", 5184}, {"FAC", "Q.FAC.1", 4644}, {"GRC", "Q.GRC.1", 2550}, {"MNU", "Q.MNU.1", 4680},
    {"RLV", "Q.RLV.1", 248},  {"REP", "Q.REP.1", 3504}, {"SCD", "Q.SCD.1", 4728}, {"SBR", "Q.SBR.1", 752},
    {"SHP", "Q.SHP.1", 868},  {"SYD", "Q.SYD.1", 4260}, {"REC", "D.REC.1", 5042}, {"DAS", "D.DAS.1", 4922},
    {"DAE", "D.DAE.1", 4596}, {"DAF", "D.DAF.1", 4628}, {"TAB", "D.TAB.1", 5048}, {"DAR", "D.DAR.1", 4574},
    {"SDV", "D.SDV.1", 2488}, {"DNR", "D.DNR.1", 4517}, {"PRC", "D.PRC.1", 4694}, {"FUN", "D.FUN.1", 4660},
    {"EXT", "D.EXT.1", 4500}, {"MOD", "D.MOD.1", 4834}, {"PGO", "D.PGO.1", 4536}, {"SGC", "D.SGC.1", 2048},
    {"PGC", "D.PGC.1", 4608}, {"USR", "D.USR.1", 4996}, {"STC", "D.GRA.1", 4892}, {"RED", "D.RED.1", 4932},
    {"SDE", "D.SDE.1", 4474}, {"SDR", "D.SDR.1", 3504}, {"DOC", "D.DOC.1", 4508}, {"DOF", "D.DOF.1", 4586},
};

// Ties three things together for each type: the table's record length, the data length of the
// compiled form, and the place of the audit fields. A changed field size in an entity form shows
// up here before it shifts stored data.
TEST_F(Bundled, EntityFormsGiveTheStoredRecordLength) {
  // The audit fields, last in every entity form: record bytes 40-119.
  const struct {
    // In display order. The sizes add up to 80, the length of the audit block, so the running
    // offset below ends exactly at the end of the form's data.
    const char *name;
    int size;
  } audit[10] = {{"Modified By", 16}, {"Date Modified", 4}, {"Times Modified", 2}, {"Added By", 16},
                 {"Date Added", 4},   {"Last Project", 16}, {"Locked By", 16},     {"Lock Date", 4},
                 {"Lock Flag", 1},    {"Audit Reserved", 1}};
  for (const TypeForm &t : type_forms) {
    FORMDEF *f = load(t.form);
    ASSERT_NE(f, nullptr);
    // The form's data is the type's data (from record byte 120) and the 80
    // audit bytes that are copied behind it for display.
    EXPECT_EQ(f->cumlen, t.reclen - 40) << t.form;
    FORMCAT cat[400];
    int n = 0;
    ASSERT_EQ(form_field_catalog(f, 400, cat, &n, 1), 1);
    // Both bounds are needed before the last ten entries are read: the count must fit the array,
    // and n - 10 must not become negative.
    ASSERT_LE(n, 400);
    ASSERT_GE(n, 10);
    // The audit block starts where the type's own data ends. For Q.RLV.1 with 248 bytes that is
    // 128, and 128 + 80 gives the form's 208 bytes.
    int off = t.reclen - 120;
    for (int i = 0; i < 10; i++) {
      const FORMCAT &c = cat[n - 10 + i];
      // Catalog names are 16 bytes padded with blanks and carry no terminator, so they are copied
      // by length and then trimmed.
      std::string nm(c.name, 16);
      nm.erase(nm.find_last_not_of(' ') + 1);
      EXPECT_EQ(nm, audit[i].name) << t.form;
      EXPECT_EQ(c.size, audit[i].size) << t.form << " " << nm;
      EXPECT_EQ(c.dataoff, off) << t.form << " " << nm;
      off += audit[i].size;
    }
    // Stored length = 121 + the data end: a record filled to the end of its
    // form stores the whole form data, an empty one its 120-byte head.
    std::vector<unsigned char> data(f->cumlen, 'X');
    // The result is the offset of the last byte in use, not a length, hence 121 and not 120 in the
    // sums below. For Q.RLV.1 it is 207, and 121 + 207 = 328 = 248 + 80.
    int end = form_data_end(f, data.data());
    EXPECT_EQ(end, f->cumlen - 1) << t.form;
    EXPECT_EQ(121 + end, t.reclen + 80) << t.form;
    EXPECT_LE(121 + end, 6024) << t.form;
    data.assign(f->cumlen, 0);
    // With -1 for empty data the same sum gives 121 - 1 = 120, the bare head, so an empty record
    // needs no special case.
    EXPECT_EQ(form_data_end(f, data.data()), -1) << t.form;
    // A record whose own data ends with its first field: the stored length
    // covers exactly that field.
    data[cat[0].dataoff + cat[0].size - 1] = 'z';
    EXPECT_EQ(form_data_end(f, data.data()), cat[0].dataoff + cat[0].size - 1) << t.form;
    form_free(f);
  }
}

// Finds a field by name over the pages; its offset in the form data and the
// name of the region it stands in.
struct Found {
  // Points into the loaded form, so it must not be used after form_free. The region name is a copy
  // and stays usable.
  const FORMFIELD *def = nullptr;
  // Stays -1 when the name is not found. A field outside any region leaves the region name empty
  // and the counts 0.
  int offset = -1;
  std::string region;
  int occurs = 0, stride = 0;
};

// Searches the placements page by page and returns the first match. A field's own offset counts
// from its page, so base adds the lengths of the pages before it: "Last" on the third page of
// FIX.KINDS is at 711 + 166 = 877. For a region field the first match is its first row, so the
// offset is that of occurrence 0.
Found find(FORMDEF *form, const std::string &name) {
  Found r;
  int base = 0;
  // Stored names are padded to 16 bytes, and the comparison covers all of them, so a shorter name
  // does not match a longer one that begins with it. The name asked for may have at most 16
  // characters; beyond that the subtraction would wrap.
  std::string n16 = name + std::string(16 - name.size(), ' ');
  for (FORMDEF *f = form; f; base += f->pagelen, f = f->next) {
    for (int i = 0; i < f->hdr.nplaces; i++) {
      FORMFIELD *d = form_place_field(f, i);
      // The placement table also holds text items, so a placement may have no field behind it.
      if (!d || std::memcmp(d->name, n16.data(), 16) != 0) continue;
      r.def = d;
      r.offset = base + d->dataoff;
      // The region is found by the placement's screen position on its own page; a negative index
      // means that it stands in none.
      int g = form_region_at(f->place[i].row, f->place[i].col, f);
      if (g >= 0) {
        r.region.assign(f->regions[g].name, 16);
        r.region.erase(r.region.find_last_not_of(' ') + 1);
        r.occurs = f->regions[g].occurs;
        r.stride = f->regions[g].stride;
      }
      return r;
    }
  }
  return r;
}

// The offsets are a contract with code that reads records by byte position, so moving a field in a
// form source means changing its readers too. The numbers support each other: the 30 menu items of
// 72 bytes that start at 60 end at 2220, where "Help Item" begins.
TEST_F(Bundled, FieldsAtTheOffsetsTheirReadersUse) {
  // Offsets in the form data (record byte - 120).
  const struct {
    const char *form, *field;
    int offset, size;
    char type;
  } cases[] = {
      {"D.AUD.1", "Alternate Name", 0, 32, 'C'},  {"D.AUD.1", "Definition", 32, 60, 'C'},
      {"Q.ELE.1", "Definition", 96, 60, 'C'},     {"Q.ELE.1", "Input Picture", 156, 25, 'C'},
      {"Q.ELE.1", "Output Picture", 181, 25, 'C'}, {"Q.ELE.1", "Storage Type", 266, 1, 'C'},
      {"Q.ELE.1", "Storage Length", 268, 2, 'B'}, {"Q.ELE.1", "Decimals", 270, 1, 'B'},
      {"Q.ELE.1", "Initial Value", 271, 32, 'C'}, {"D.REC.1", "Definition", 32, 60, 'C'},
      {"D.REC.1", "ELE/REC Name", 92, 32, 'C'},   {"D.REC.1", "Occurs", 124, 2, 'B'},
      {"D.REC.1", "E/R Flag", 128, 1, 'C'},       {"Q.ELS.1", "Next in Chain", 92, 32, 'C'},
      {"Q.ELS.1", "Type 1", 124, 3, 'C'},         {"Q.ENT.1", "Type Code", 60, 3, 'C'},
      {"Q.ENT.1", "Type Number", 64, 1, 'B'},     {"Q.ENT.1", "Form Name", 68, 32, 'C'},
      {"Q.ENT.1", "Record Length", 100, 4, 'B'},  {"Q.SYD.1", "Change Date", 60, 2, 'D'},
      {"Q.SYD.1", "Change Time", 62, 8, 'C'},     {"Q.MNU.1", "Item Number", 60, 1, 'B'},
      {"Q.MNU.1", "Item Text", 61, 35, 'C'},      {"Q.MNU.1", "Target Type", 97, 3, 'C'},
      {"Q.MNU.1", "Help Item", 2220, 1, 'B'},     {"Q.MNU.1", "Help Text", 2221, 77, 'C'},
      {"D.TAB.1", "Code", 128, 8, 'C'},           {"D.TAB.1", "Meaning", 136, 39, 'C'},
      {"D.GRA.1", "File", 0, 12, 'C'},            {"D.GRA.1", "Definition", 32, 60, 'C'},
      {"D.SDE.1", "File Name", 0, 12, 'C'},       {"D.SDE.1", "Screen Name", 12, 16, 'C'},
      {"D.SDE.1", "Record Length", 28, 2, 'B'},   {"D.SDE.1", "Key Size", 30, 2, 'B'},
      {"D.SDE.1", "Key Offset", 32, 2, 'B'},      {"DD.GENER", "Structure Name", 0, 32, 'C'},
      {"DD.GENER", "Prefix", 32, 16, 'C'},        {"DD.GENER", "Language", 48, 5, 'C'},
      {"DD.GENER", "Format", 56, 6, 'C'},         {"D.DNR.1", "Explosion Name", 95, 32, 'C'},
  };
  for (const auto &c : cases) {
    FORMDEF *f = load(c.form);
    ASSERT_NE(f, nullptr);
    Found r = find(f, c.field);
    // The checks below follow this pointer, so a missing field has to end the test here.
    ASSERT_NE(r.def, nullptr) << c.form << " " << c.field;
    EXPECT_EQ(r.offset, c.offset) << c.form << " " << c.field;
    EXPECT_EQ(r.def->size, c.size) << c.form << " " << c.field;
    EXPECT_EQ(r.def->type, c.type) << c.form << " " << c.field;
    form_free(f);
  }
  // Repeated groups with the counts their readers walk.
  const struct {
    // Occurrences and stride together fix where a group ends. In D.REC.1 the members start at 92,
    // and 92 + 115 * 42 = 4922, which is the record length 5042 less the 120-byte head. Changing
    // one number alone breaks that fit.
    const char *form, *field, *region;
    int occurs, stride;
  } groups[] = {
      {"D.REC.1", "ELE/REC Name", "members", 115, 42},  {"Q.ELS.1", "Type 1", "entity list", 134, 36},
      {"Q.MNU.1", "Item Text", "items", 30, 72},        {"Q.MNU.1", "Help Text", "help", 30, 78},
      {"D.TAB.1", "Code", "codes", 100, 48},            {"D.DNR.1", "Related DAE/DNR", "Participants", 10, 67},
      {"D.DAS.1", "Index Elements", "Index Elements", 9, 32},
  };
  for (const auto &g : groups) {
    FORMDEF *f = load(g.form);
    Found r = find(f, g.field);
    EXPECT_EQ(r.region, g.region) << g.form;
    EXPECT_EQ(r.occurs, g.occurs) << g.form;
    EXPECT_EQ(r.stride, g.stride) << g.form;
    form_free(f);
  }
}

TEST_F(Bundled, FieldsTheAnalysesLookUp) {
  const struct {
    // An empty group requires the field to stand outside every region; it does not mean that the
    // region is ignored.
    const char *form, *group, *field;
  } reqs[] = {
      {"D.REC.1", "", "Normalized"},          {"D.REC.1", "members", "ELE/REC Name"},
      {"D.REC.1", "members", "Occurs"},       {"D.REC.1", "members", "E/R Flag"},
      {"Q.SCD.1", "Element List", "Element Name"}, {"D.DAR.1", "", "First Element"},
      {"D.DAR.1", "", "2nd DAE Quantity"},    {"D.DAR.1", "", "1st DAE Quantity"},
      {"D.DAR.1", "", "Second Element"},      {"D.DAF.1", "", "Label"},
      {"D.DAF.1", "", "Explosion Type"},      {"D.DAF.1", "", "Explosion Name"},
      {"Q.ELE.1", "", "Base or Derived"},     {"D.DAS.1", "", "Record"},
      {"D.DAS.1", "Index Elements", "Index Elements"}, {"D.DAS.1", "Label Display", "Label"},
      {"D.RED.1", "Element List", "Element Name"}, {"D.DNR.1", "", "Explosion Type"},
      {"D.DNR.1", "", "Explosion Name"},      {"D.DNR.1", "Participants", "DAE or DNR Type"},
      {"D.DNR.1", "Participants", "Related DAE/DNR"}, {"D.DNR.1", "Participants", "How many DNR's?"},
      {"D.DNR.1", "Participants", "How many DAE's?"}, {"D.DNR.1", "Participants", "DAE Role"},
      {"D.DNR.1", "Participants", "Required?"}, {"D.DAE.1", "", "Record"},
      {"Q.ELS.1", "", "Next in Chain"},       {"Q.ELS.1", "entity list", "Type 1"},
      {"Q.ELS.1", "", "Definition"},          {"Q.ELS.1", "", "Alternate Name"},
      {"D.GRA.1", "", "File"},
  };
  for (const auto &q : reqs) {
    FORMDEF *f = load(q.form);
    Found r = find(f, q.field);
    // This check is needed beside the next one: a field that is missing also gives an empty region
    // name and would pass as one outside the regions.
    EXPECT_NE(r.def, nullptr) << q.form << " " << q.field;
    EXPECT_EQ(r.region, q.group) << q.form << " " << q.field;
    form_free(f);
  }
  // A related DNR is read into 291 bytes: its explosion name lies there.
  FORMDEF *f = load("D.DNR.1");
  Found r = find(f, "Explosion Name");
  // With the offset 95 asserted above, the name ends at 120 + 95 + 32 = 247, within the 291 bytes.
  // The 120 is the record head, which the form's offsets leave out.
  EXPECT_LE(120 + r.offset + 32, 291);
  form_free(f);
}

// Checks each line of relfields.txt against the form it names. The type code and the name are
// given relative to the start of the group, and a negative type code position means that there is
// none.
TEST_F(Bundled, RelationshipFieldTableAgreesWithTheForms) {
  std::istringstream in(read_text(source_dir() + "/relfields.txt"));
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string code, form;
    int first, tcode, name, count, stride, namelen;
    // All eight values must be present; a line cut short ends the test and is shown in the
    // message.
    ASSERT_TRUE(ls >> code >> form >> first >> tcode >> name >> count >> stride >> namelen) << line;
    lines++;
    FORMDEF *f = load(form);
    ASSERT_NE(f, nullptr) << line;
    FORMCAT cat[400];
    int n = 0;
    form_field_catalog(f, 400, cat, &n, 0);
    // Looks a field up by its data offset, since the table knows positions and no field names. The
    // loop is bounded by the array as well as by n. Null means that no field starts at that byte.
    auto field_at = [&](int off) -> const FORMCAT * {
      for (int i = 0; i < n && i < 400; i++)
        if (cat[i].dataoff == off) return &cat[i];
      return nullptr;
    };
    const FORMCAT *nm = field_at(first + name);
    ASSERT_NE(nm, nullptr) << line;
    // The field may be wider than the name length in the table, but not narrower, or a reader
    // would run into the next field.
    EXPECT_GE(nm->size, namelen) << line;
    // The catalog gives 0 occurrences for a field outside a region, where the table says 1; the
    // two are made equal before comparing.
    EXPECT_EQ(nm->occurs > 0 ? nm->occurs : 1, count) << line;
    // With a single occurrence no step to a next one is taken, so the table's stride is not
    // compared.
    if (count > 1) {
      EXPECT_EQ(nm->stride, stride) << line;
    }
    if (tcode >= 0) {
      const FORMCAT *tc = field_at(first + tcode);
      ASSERT_NE(tc, nullptr) << line;
      EXPECT_EQ(tc->size, 3) << line;
    }
    form_free(f);
  }
  // Without this a table left empty or holding only comments would pass.
  EXPECT_GT(lines, 10);
}

// Covers what one-record, one-page forms cannot show: a page spread over several records, offsets
// that run on over a chain, the one-page flag, and the choice between the two forms files.
TEST_F(Bundled, FixtureSpansRecordsAndPages) {
  // FIX.KINDS: its first page needs three records or more.
  std::vector<FSREC> recs;
  std::string err;
  std::vector<FSPAGE> pages;
  ASSERT_TRUE(fs_parse(texts["FIX.KINDS"], pages, err)) << err;
  ASSERT_EQ(pages.size(), 3u);
  ASSERT_TRUE(fs_encode(pages[0], recs, err)) << err;
  EXPECT_GE(recs.size(), 3u);
  for (size_t i = 0; i < recs.size(); i++) EXPECT_EQ(recs[i][16], i);  // sequence bytes
  FORMDEF *f = load("FIX.KINDS");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->next, nullptr);
  ASSERT_NE(f->next->next, nullptr);
  EXPECT_EQ(f->pagelen, 711);
  EXPECT_EQ(f->next->pagelen, 30 + 4 * 34);
  EXPECT_EQ(f->next->next->pagelen, 8);
  // On the first page cumlen covers the whole chain, 885 bytes, while pagelen covers the page
  // alone.
  EXPECT_EQ(f->cumlen, 711 + 166 + 8);
  Found last = find(f, "Last");
  EXPECT_EQ(last.offset, 711 + 166);  // the third page's data starts after the first two
  FORMCAT cat[40];
  int n = 0;
  form_field_catalog(f, 40, cat, &n, 0);
  ASSERT_EQ(n, 19);  // 15 on the first page (the hidden field left out), 3, 1
  // Catalog offsets are already counted over the chain, so the field on the third page appears at
  // 877 and not at its page offset of 0.
  EXPECT_EQ(cat[n - 1].dataoff, 877);
  form_free(f);
  // Flag 4: the first page only.
  f = load("FIX.KINDS", FORM_LOAD_SYS | FORM_LOAD_ONE_PAGE);
  EXPECT_EQ(f->next, nullptr);
  // With one page loaded cumlen shrinks to that page, so a buffer sized by it is too small for the
  // whole form.
  EXPECT_EQ(f->cumlen, 711);
  form_free(f);
  // The user forms file lies in the current directory.
  f = load("CUSTOMER", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->cumlen, 323);
  form_free(f);
  // 101 is the status for a name that the opened file does not hold. The next line shows that the
  // flag selects one file and that the other is not searched as well.
  EXPECT_EQ(form_load("NO.SUCH.FORM", &f, FORM_LOAD_SYS), 101);
  EXPECT_EQ(form_load("FIX.KINDS", &f, 0), 101);  // not in formuser
}

TEST_F(Bundled, ADateTypedOnTheCustomerScreenIsStoredPackedAndShownByItsPicture) {
  // "Customer Since": DD-MM-YY in eight cells, the packed date at byte 113.
  const struct {
    const char *typed;
    DATE16 stored;
    const char *shown;
  } cases[] = {
      {"05-03-87", date_pack(1987, 3, 5), "05-03-87"},
      {"29-02-24", date_pack(2024, 2, 29), "29-02-24"},
      {"1-1-99", date_pack(1999, 1, 1), "01-01-99"},
  };
  FORMDEF *f = load("CUSTOMER", 0);
  ASSERT_NE(f, nullptr);
  for (const auto &c : cases) {
    // Each case starts from zeroed data, so the date shown before typing is the zero date and
    // nothing remains from the case before.
    std::vector<unsigned char> data(static_cast<size_t>(f->cumlen), 0);
    scrtest_begin();
    scr.fill = SCR_FILL_BLANK;
    shared_blk.insert_mode = 1;  // overstrike: typing replaces the shown zero date
    form_show(f, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
    EXPECT_EQ(scrtest_row(6).substr(0, 24), "Customer Since: 00-00-00");
    // The five tabs lead from the first field to the date. F3 ends the edit, and form_edit then
    // returns 316.
    const std::string keys = std::string("C001{Tab}{Tab}{Tab}{Tab}{Tab}") + c.typed + "{F3}";
    ASSERT_TRUE(scrtest_keys(keys.c_str()));
    EXPECT_EQ(form_edit(f, data.data(), FEDIT_STORED), 316) << c.typed;
    // The packed date is stored in two bytes with the low byte first.
    EXPECT_EQ(data[113] | data[114] << 8, c.stored) << c.typed;
    // The screen is read after the edit, so this is the date rewritten by its picture: "1-1-99"
    // comes back as "01-01-99". The four blanks behind it show that no typed character was left
    // standing.
    EXPECT_EQ(scrtest_row(6).substr(0, 28), std::string("Customer Since: ") + c.shown + "    ") << c.typed;
    scrtest_end();
  }
  // An impossible date is refused, the field keeps the cursor until mended.
  std::vector<unsigned char> data(static_cast<size_t>(f->cumlen), 0);
  scrtest_begin();
  shared_blk.insert_mode = 1;
  form_show(f, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
  // The tab after 31-02-87 is refused and raises the message. AltF1 with R1 captures the screen at
  // that moment. Home then returns to the start of the same field, where 28 overwrites 31 in
  // overstrike mode, and F3 accepts 28-02-87.
  ASSERT_TRUE(scrtest_keys("C001{Tab}{Tab}{Tab}{Tab}{Tab}31-02-87{Tab}{AltF1}R1{Home}28{F3}"));
  EXPECT_EQ(form_edit(f, data.data(), FEDIT_STORED), 316);
  // The message is looked up in the captured screen, because the keys typed after it may have
  // changed the bottom row by the time form_edit returns.
  EXPECT_EQ(scrtest_snap_row("R1", 24).substr(0, 53), "Entry is inconsistent with the input format: DD-MM-YY");
  EXPECT_EQ(data[113] | data[114] << 8, date_pack(1987, 2, 28));
  scrtest_end();
  form_free(f);
}

// ---- the compiler's checks ------------------------------------------------
const char *good = R"(form T.GOOD
window 1 23 1 80
screen
TITLE

Name: __________   Count: ______
Code Text
____ ~~~~~~~~
____ ~~~~~~~~
end
region "rows" 5 6 1 13 5 12
field in 3 7 0 "Name" C 10 10 0 0
field in 3 27 0 "Count" B 6 2 0 10
field in 5 1 0 "Code" C 4 4 0 12
field out 5 6 0 "Text" C 8 8 0 16
)";

// Each case makes one change to the good form and expects the message of the check it breaks. That
// form has Name at 0 to 9, Count at 10 and 11, and a region of 5 occurrences of 4 + 8 bytes from
// 12 on.
TEST(FormCompiler, RefusesBrokenForms) {
  std::vector<FSREC> recs;
  std::string err;
  // The unchanged form must compile, or a refusal below could have a cause other than the change.
  ASSERT_TRUE(compile(good, recs, err)) << err;
  const struct {
    // Only the first occurrence of the "from" text is replaced. The patterns that end in "\nend"
    // therefore hit the region's last screen row and not the identical one above it.
    const char *what, *from, *to, *message;
  } cases[] = {
      {"data not contiguous", "\"Count\" B 6 2 0 10", "\"Count\" B 6 2 0 11", "expected 10"},
      {"region fields not filling the stride", "5 6 1 13 5 12", "5 6 1 13 5 14", "the stride is 14"},
      {"region row without its copies", "____ ~~~~~~~~\nend", "\nend", "shows ' '"},
      {"screen cell without a field", "TITLE", "TITLE ___", "shows '_'"},
      {"binary of three bytes", "B 6 2 0 10", "B 6 3 0 10", "does not suit type B"},
      {"date of four bytes", "\"Name\" C 10 10 0 0", "\"Name\" D 10 4 0 0", "does not suit type D"},
      {"float of four bytes", "\"Name\" C 10 10 0 0", "\"Name\" F 10 4 0 0", "does not suit type F"},
      {"text block showing more lines than it stores", "\"Name\" C 10 10 0 0", "\"Name\" T 10 1 2 0",
       "does not suit type T"},
      {"field outside the window", "window 1 23 1 80", "window 1 23 1 30", "outside the window"},
      {"region with fewer lines than rows", "5 6 1 13 5 12", "5 6 1 13 1 12", "fewer occurrences"},
      {"text inside a region", "____ ~~~~~~~~\nend", "____x~~~~~~~~\nend", "text inside"},
      {"a field named twice", "\"Count\"", "\"Name\"", "named twice"},
      {"a region field listed below its first row", "field in 5 1 0 \"Code\"", "field in 6 1 0 \"Code\"",
       "first row"},
      {"continuation that is not the next page", "window 1 23 1 80", "window 1 23 1 80\nnext T.MORE",
       "must continue"},
      {"output field with help", "\"Text\" C 8 8 0 16", "\"Text\" C 8 8 0 16 help=\"x\"", "output field"},
      {"unknown option", "\"Name\" C 10 10 0 0", "\"Name\" C 10 10 0 0 colour=3", "unknown field option"},
      {"unknown type", "\"Name\" C 10 10 0 0", "\"Name\" X 10 10 0 0", "unknown type"},
      {"a picture of 21 characters", "\"Name\" C 10 10 0 0", "\"Name\" C 10 10 0 0 ipict=\"XXXXXXXXXXXXXXXXXXXXX\"",
       "picture longer"},
      {"an unterminated text", "\"Name\" C 10 10 0 0", "\"Name\" C 10 10 0 0 help=\"x", "unterminated"},
      {"screen without end", "\nend\n", "\n", "screen without end"},
      {"data beyond the record buffer", "\"Name\" C 10 10 0 0", "\"Name\" T 10 600 1 0", "more than 5904"},
      {"a region of 256 lines", "5 6 1 13 5 12", "5 6 1 13 256 12", "more than 255 occurrences"},
  };
  for (const auto &c : cases) {
    std::string src = good;
    size_t at = src.find(c.from);
    // A pattern that no longer occurs would leave the form as it was, so a change to the good form
    // is caught here.
    ASSERT_NE(at, std::string::npos) << c.what;
    src.replace(at, std::strlen(c.from), c.to);
    // The block stores 10 * 600 = 6000 bytes, so Count moves to 6000, Code to 6002 and Text to
    // 6006. Left at their old offsets, the fields would be refused for not being contiguous before
    // the size limit was tested.
    if (std::string(c.what) == "data beyond the record buffer") {
      // Shift the fields behind the grown text block.
      for (auto [a, b] : {std::pair{"B 6 2 0 10", "B 6 2 0 6000"}, {"C 4 4 0 12", "C 4 4 0 6002"},
                          {"C 8 8 0 16", "C 8 8 0 6006"}})
        src.replace(src.find(a), std::strlen(a), b);
    }
    // compile appends to recs, and an old text in err could match the wrong case, so both are
    // emptied for each case.
    recs.clear();
    err.clear();
    EXPECT_FALSE(compile(src, recs, err)) << c.what;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
  }
}

TEST(FormCompiler, RefusesADatePictureTheScreensCannotUse) {
  // A date field of the good form with each picture: refused with the
  // picture check's own text, or compiled.
  const struct {
    const char *pict, *message;  // message null: the picture is good
  } cases[] = {
      {"DD-MM-YY", nullptr},
      {"MM/DD/YYYY", nullptr},
      {"dd.mm.yy", nullptr},
      {"MM DD", nullptr},
      {"", nullptr},
      {"DD-MMM-YY", "Month must be specified by \"MM\", not \"M\""},
      {"YY-MM-DD", "First character in picture specification must be \"M\" or \"D\""},
      {"D-MM-YY", "Day must be specified by \"DD\", not \"D\""},
      {"DD-MM-Y", "Year must be specified by \"YY\" or \"YYYY\""},
      {"DD-MM-DD", "Day cannot appear more than once in a picture specification"},
      {"MM-DD-YY-MM", "Month cannot appear more than once in a picture specification"},
      {"DD-MM-YYYY-YY", "Year cannot appear more than once in a picture specification"},
      {"DD_MM_YY", "Invalid date picture character"},
      {"DD-MM-", "\"/\", \".\", \"-\", or \" \" characters must be followed by \"M\", \"D\", or \"Y\""},
  };
  for (const auto &c : cases) {
    std::string src = good;
    const std::string from = "\"Name\" C 10 10 0 0";
    // A date takes 2 bytes where the name took 10, while its display length stays 10. The fields
    // behind it have to follow, or the offset check would refuse the form whatever its picture.
    src.replace(src.find(from), from.size(), std::string("\"Name\" D 10 2 0 0 dpict=\"") + c.pict + "\"");
    // The fields behind the date move up by 8 bytes.
    for (auto [a, b] : {std::pair{"B 6 2 0 10", "B 6 2 0 2"}, {"C 4 4 0 12", "C 4 4 0 4"},
                        {"C 8 8 0 16", "C 8 8 0 8"}})
      src.replace(src.find(a), std::strlen(a), b);
    std::vector<FSREC> recs;
    std::string err;
    const bool ok = compile(src, recs, err);
    if (!c.message) {
      EXPECT_TRUE(ok) << c.pict << ": " << err;
      continue;
    }
    EXPECT_FALSE(ok) << c.pict;
    // The compiler puts the field's name in front of the picture check's message, so the author of
    // a form can find the field.
    EXPECT_NE(err.find(std::string("field \"Name\": ") + c.message), std::string::npos) << c.pict << ": " << err;
  }
}

// A field placed twice is stored twice: Phone takes 2 * 10 bytes and Count therefore starts at 20.
// The further placements must directly follow their field and count up from occurrence 0.
TEST(FormCompiler, RepeatedPlacementsFollowTheirField) {
  const char *twice = R"(form T.TWICE
window 1 23 1 80
screen
Phones: __________ __________   Count: ______
end
field in 1 9 0 "Phone" C 10 10 0 0
field in 1 20 1 "Phone"
field in 1 40 0 "Count" B 6 2 0 20
)";
  std::vector<FSREC> recs;
  std::string err;
  ASSERT_TRUE(compile(twice, recs, err)) << err;
  const struct {
    const char *what, *from, *to, *message;
  } cases[] = {
      {"occurrences out of order", "field in 1 20 1", "field in 1 20 2", "placement 1 of \"Phone\" expected"},
      {"the first placement not occurrence 0", "field in 1 9 0 \"Phone\"", "field in 1 9 1 \"Phone\"",
       "shows occurrence 0"},
      {"data after the placements not contiguous", "B 6 2 0 20", "B 6 2 0 10", "expected 20"},
  };
  for (const auto &c : cases) {
    std::string src = twice;
    src.replace(src.find(c.from), std::strlen(c.from), c.to);
    recs.clear();
    EXPECT_FALSE(compile(src, recs, err)) << c.what;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
  }
  // A placement of Phone placed after Count reads as one of Count.
  std::string away = twice;
  away.replace(away.find("field in 1 20 1 \"Phone\"\n"), 23, "");
  // One Phone is left in front of Count, so Count moves to 10. The offsets then fit, and only the
  // misplaced line at the end can be refused.
  away.replace(away.find("B 6 2 0 20"), 10, "B 6 2 0 10");
  away += "field in 1 20 1 \"Phone\"\n";
  EXPECT_FALSE(compile(away, recs, err));
  EXPECT_NE(err.find("placement 1 of \"Count\" expected"), std::string::npos) << err;
}

TEST(FormCompiler, AtMostNinePages) {
  // Builds a valid chain of n pages: each page but the last names its successor, and a blank line
  // separates the pages.
  auto chain = [](int n) {
    std::string src;
    for (int i = 1; i <= n; i++) {
      src += "form T.P" + std::to_string(i) + "\nwindow 1 23 1 80\n";
      if (i < n) src += "next T.P" + std::to_string(i + 1) + "\n";
      src += "screen\nPAGE\nend\n\n";
    }
    return src;
  };
  std::vector<FSREC> recs;
  std::string err;
  EXPECT_TRUE(compile(chain(9), recs, err)) << err;
  // Each of these small pages fits into one record, so nine pages give nine records.
  EXPECT_EQ(recs.size(), 9u);
  EXPECT_FALSE(compile(chain(10), recs, err));
  EXPECT_NE(err.find("at most 9"), std::string::npos) << err;
}

// Pins the record layout byte by byte, as the loader reads it. Two-byte numbers are stored low
// byte first. The tables follow each other from byte 152: 10 placements of 6 bytes end at 212, one
// region of 24 bytes ends at 236, and there the field definitions of 78 bytes each begin.
TEST(FormCompiler, RecordBytesAtTheirOffsets) {
  std::vector<FSREC> recs;
  std::string err;
  ASSERT_TRUE(compile(good, recs, err)) << err;
  ASSERT_EQ(recs.size(), 1u);
  const FSREC &r = recs[0];
  EXPECT_EQ(std::string(r.begin(), r.begin() + 16), "T.GOOD          ");
  EXPECT_EQ(r[16], 0);
  EXPECT_EQ(r[20], 1);
  EXPECT_EQ(r[21], 23);
  EXPECT_EQ(r[24] | r[25] << 8, 1);   // regions
  // Placements: texts TITLE, Name:, Count:, Code Text (4) + fields 2 + 2 x 2.
  EXPECT_EQ(r[26] | r[27] << 8, 10);
  // Name, Count and Code. A definition is counted once however many rows show it, while the
  // placements are counted for each row.
  EXPECT_EQ(r[28] | r[29] << 8, 3);   // input definitions
  EXPECT_EQ(r[30] | r[31] << 8, 1);   // output definitions
  EXPECT_EQ(r[32] | r[33] << 8, 4);   // text items
  EXPECT_EQ(r[136], 0);  // no continuation
  // The first field placement follows the four text placements: Name at
  // row 3 column 7, kind 2, definition offset 0.
  const unsigned char *p = &r[152 + 4 * 6];
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(p[1], 7);
  EXPECT_EQ(p[3], FORM_KIND_INPUT);
  EXPECT_EQ(p[4] | p[5] << 8, 0);
  // The region copies: Code and Text on rows 5 and 6, Text's definition at
  // offset 0 of the output array.
  p = &r[152 + 6 * 6];
  EXPECT_EQ(p[0], 5);
  EXPECT_EQ(p[3], FORM_KIND_INPUT);
  // The definition reference is a byte offset into the input definitions, not an index: Code is
  // the third one, so 2 * 78 = 156.
  EXPECT_EQ(p[4] | p[5] << 8, 2 * 78);
  // Placements 6 to 9 are Code and Text on row 5, then Code and Text on row 6, so the last one is
  // Text on row 6.
  p = &r[152 + 9 * 6];
  EXPECT_EQ(p[0], 6);
  EXPECT_EQ(p[1], 6);
  EXPECT_EQ(p[3], FORM_KIND_OUTPUT);
  // The region at 152 + 60: name, rows 5-6, 5 occurrences, stride 12, 2 per line.
  const unsigned char *g = &r[152 + 60];
  EXPECT_EQ(std::string(g, g + 4), "rows");
  EXPECT_EQ(g[16], 5);
  EXPECT_EQ(g[17], 6);
  EXPECT_EQ(g[20] | g[21] << 8, 5);
  EXPECT_EQ(g[22], 12);
  EXPECT_EQ(g[23], 2);
  // The input definitions at 236: Count's data offset 10, size 2, type B.
  const unsigned char *d = &r[236 + 78];
  EXPECT_EQ(d[8] | d[9] << 8, 10);
  EXPECT_EQ(d[10] | d[11] << 8, 2);
  EXPECT_EQ(d[13], 'B');
  EXPECT_EQ(std::string(d + 34, d + 50), "Count           ");
}

TEST(FormCompiler, SetNamesAndDuplicates) {
  char tmpl[] = "/tmp/formc_set_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::vector<FSREC> recs;
  std::string err;
  ASSERT_TRUE(compile(good, recs, err));
  EXPECT_EQ(fs_write_set((dir + "/forms").c_str(), recs, err), -2);  // not a forms file name
  // This second call appends the same page to recs, which now holds two records with the same name
  // and sequence byte.
  ASSERT_TRUE(compile(good, recs, err));  // the same page twice
  EXPECT_EQ(fs_write_set((dir + "/formuser").c_str(), recs, err), 2);
  EXPECT_NE(err.find("a page of that name exists"), std::string::npos) << err;
  // Dropping the copy leaves one valid page. The write that follows must succeed although the
  // refused one used the same set name.
  recs.pop_back();
  EXPECT_EQ(fs_write_set((dir + "/formuser").c_str(), recs, err), 1) << err;  // replaces the old set
  FORMDEF *f = nullptr;
  ASSERT_EQ(fs_load_from_set((dir + "/formuser").c_str(), "T.GOOD", &f, 0), 1);
  // All 5 occurrences count towards the length, not just the two rows on the screen: 12 + 60 = 72
  // bytes.
  EXPECT_EQ(f->pagelen, 12 + 5 * 12);
  form_free(f);
  fs::remove_all(dir);
}

}  // namespace

namespace {

// Follows the system forms file through three states in one directory: missing, valid, and present
// with the wrong record length. The first gives a status without a message, the last a reported
// system error.
TEST(FormFiles, OpenedOnFirstUseAndRetriedAfterAFailure) {
  // A forms file opened by an earlier test would otherwise stay in use and hide that this
  // directory is empty.
  form_files_close();
  char tmpl[] = "/tmp/formfiles_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::snprintf(shared_blk.sysdir, sizeof shared_blk.sysdir, "%s/", dir.c_str());
  FORMDEF *f = nullptr;
  form_env_last_error();
  int st = form_load("T.GOOD", &f, FORM_LOAD_SYS);
  EXPECT_NE(st, 1);  // no formsys there: the open's status, no message
  EXPECT_NE(st, -2);
  EXPECT_EQ(form_env_last_error(), 0);
  std::vector<FSREC> recs;
  std::string err;
  ASSERT_TRUE(compile(good, recs, err)) << err;
  ASSERT_EQ(fs_write_set((dir + "/formsys").c_str(), recs, err), 1) << err;
  // No form_files_close stands between the failed load and this one, which shows that a failed
  // open is tried again and not remembered.
  ASSERT_EQ(form_load("T.GOOD", &f, FORM_LOAD_SYS), 1);  // the next load opens it
  EXPECT_EQ(f->cumlen, 72);
  form_free(f);
  // The files are replaced next, so the open ones must be released first; the following load then
  // has to open the new set.
  form_files_close();
  // A set of the forms file's name whose records are not 2000 bytes.
  fs::remove(dir + "/formsys.dat");
  fs::remove(dir + "/formsys.idx");
  ASSERT_EQ(kf_create((dir + "/formsys").c_str(), ".dat", 100, 0, 17, 0, KF_KIND_FIXED), 1);
  KFHANDLE *h = nullptr;
  ASSERT_EQ(kf_handle_new(&h), 1);
  ASSERT_EQ(kf_open(h, (dir + "/formsys").c_str(), 15, 15, KF_KIND_FIXED), 1);
  unsigned char rec[100];
  // The blanks pad the name to its full width as in a real record, so the refusal below is due to
  // the record length and not to a missing page, which would give 101.
  std::memset(rec, ' ', sizeof rec);
  std::memcpy(rec, "T.GOOD", 6);
  ASSERT_EQ(kf_add(h, rec, 100), 1);
  ASSERT_EQ(kf_close(h), 1);
  kf_handle_free(h);
  // This failure writes to the screen, so the test screen must be active before the load. The
  // message on row 24 ends in the same number, 14, that form_env_last_error returns.
  scrtest_begin("x");
  EXPECT_EQ(form_load("T.GOOD", &f, FORM_LOAD_SYS), -2);
  EXPECT_EQ(form_env_last_error(), 14);
  EXPECT_EQ(scrtest_row(24).substr(0, 23), "System Error SDF  7.14.");
  scrtest_end();
  // f held a form earlier in this test; a failed load must not leave the caller with a pointer to
  // it.
  EXPECT_EQ(f, nullptr);
  form_files_close();
  // sysdir is shared by the whole process and names a directory that is about to be deleted, so it
  // is cleared for whatever runs next.
  std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
  fs::remove_all(dir);
}

}  // namespace
