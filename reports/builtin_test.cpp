// The built-in definitions, their catalogue and the dash line, and the
// queue check.
#include "reports/builtin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dict/meta.h"
#include "dict/rel.h"
#include "reports/catalog.h"
#include "reports/format.h"
#include "reports/rpt.h"
#include "reports/rpttest.h"
#include "ui/form.h"

using namespace rpttest;

namespace {

// Field names are blank-padded and taken at full width; rules and titles end at a NUL or at the
// end of their array, whichever comes first.
std::string field_name(const FORMCAT &f) { return std::string(f.name, FORM_NAME_LEN); }
std::string rule(const RPTSEL &s, int k) { return std::string(s.rule[k], strnlen(s.rule[k], RPT_RULE_LEN)); }
std::string title(const RPTDEF *d, int k) { return std::string(d->fmt.title[k], strnlen(d->fmt.title[k], RPT_TITLE_LEN)); }

// Gives each test a fresh definition and the Element type. Tests that need a second definition
// free this one and allocate again into def, so that TearDown frees whichever is current.
struct Builtin : ReportDir {
  RPTDEF *def = nullptr;
  TYPEDESC *ele = nullptr;
  void SetUp() override {
    ReportDir::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // for here before the dictionary is used.
    if (HasFatalFailure()) return;
    ele = type_by_code_or_name("ELE", 3);
    ASSERT_EQ(rpt_def_alloc(&def), 1);
  }
  void TearDown() override {
    rpt_def_free(def);
    ReportDir::TearDown();
  }
  // Writes the name as the catalogue expects it, blank-padded and without a NUL; d must not be
  // longer than RPT_DOMAIN_LEN.
  void domain(const char *d) {
    std::memset(def->domain, ' ', RPT_DOMAIN_LEN);
    std::memcpy(def->domain, d, std::strlen(d));
  }
};

}  // namespace

TEST(DashLine, UnderlinesEachHeadingAndKeepsTheGapBeforeTheNext) {
  char line[133];
  std::memset(line, ' ', 132);
  line[132] = '\0';
  // Eleven characters without the NUL, so the blanks behind them stay part of the line.
  std::memcpy(line, "AAA     BBB", 11);
  rpt_dash_line(line);
  // Five blanks: three dashed, the two before the next heading blank; the
  // blanks behind the last heading are dashed to the end.
  EXPECT_EQ(std::string(line, 14), "------  ------");
  // The first 14 columns are checked above, which leaves 132 - 14 = 118.
  EXPECT_EQ(std::string(line + 14), std::string(118, '-'));
  std::memset(line, ' ', 132);
  // The blank at index 1 has a heading right behind it and is dashed; those at 3 and 4 form the
  // gap before "C" and stay.
  std::memcpy(line, "A B  C", 6);
  rpt_dash_line(line);
  EXPECT_EQ(std::string(line, 8), "---  ---") << "a single blank is dashed";
}

// An unused selection or sort key has to be RPT_NONE rather than 0, because 0 is a real field
// index: the type code's.
TEST_F(Builtin, DefaultsOfANewDefinition) {
  for (int i = 0; i < RPT_NSEL; i++) {
    EXPECT_EQ(def->sel[i].field, RPT_NONE);
    EXPECT_EQ(rule(def->sel[i], 0), "");
  }
  for (int16_t s : def->sort) EXPECT_EQ(s, RPT_NONE);
  EXPECT_EQ(def->fmt.format, 0);
  EXPECT_EQ(def->fmt.pages, 1);
  EXPECT_EQ(def->verbs->level, 1);
  EXPECT_EQ(def->verbs->mode, 'T');
  EXPECT_EQ(def->cat, nullptr);
  EXPECT_EQ(std::string(rpt_state.dash), std::string(80, '-'));
  EXPECT_EQ(std::string(rpt_state.stamp), " 5-MAR-87 14:07 ");
}

TEST_F(Builtin, CatalogueOfATypeAndOfRelationships) {
  domain("Element");
  ASSERT_EQ(rpt_catalog_build(def), 1);
  EXPECT_EQ(def->catcount, 2);
  // The key is the 3-character type code followed by the 32-character name.
  EXPECT_EQ(def->keylen, 35);
  EXPECT_EQ(def->reclen, ele->reclen);
  EXPECT_EQ(field_name(def->cat[0]), name32("Type").substr(0, 16));
  EXPECT_EQ(def->cat[0].dataoff, 0);
  EXPECT_EQ(def->cat[0].dlen, 3);
  EXPECT_EQ(field_name(def->cat[1]), name32("Name").substr(0, 16));
  EXPECT_EQ(def->cat[1].dataoff, 3);
  EXPECT_EQ(def->cat[1].dlen, 32);
  EXPECT_EQ(def->flags & RPT_DOM_REL, 0);

  struct {
    const char *domain;
    const char *names[4];
  } rels[] = {
      {"REC Contains ELE", {"REC Type", "REC Name", "ELE Type", "ELE Name"}},
      {"REC Contains REC", {"REC Type", "REC Name", "REC Type 2", "REC Name 2"}},
  };
  for (const auto &r : rels) {
    rpt_def_free(def);
    // A new definition for each domain: rpt_catalog_build keeps a catalogue that is already there,
    // and the first one was allocated at the size for a type.
    ASSERT_EQ(rpt_def_alloc(&def), 1);
    domain(r.domain);
    ASSERT_EQ(rpt_catalog_build(def), 1) << r.domain;
    EXPECT_TRUE(def->flags & RPT_DOM_REL);
    EXPECT_EQ(def->catcount, 4);
    // Each end takes 35 bytes and one more byte follows it: the second end starts at 36, its name
    // at 39, and the verb name at 39 + 32 + 1 = 72.
    const int offsets[] = {0, 3, 36, 39};
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(field_name(def->cat[i]), name32(r.names[i]).substr(0, 16)) << r.domain << i;
      EXPECT_EQ(def->cat[i].dataoff, offsets[i]) << r.domain << i;
    }
    // Entry 4 is filled although catcount is 4, so a loop over the counted fields does not meet
    // it.
    EXPECT_EQ(field_name(def->cat[4]), name32("Verb Name").substr(0, 16));
    EXPECT_EQ(def->cat[4].dataoff, 72);
    // The longest row: a Record's contents carry the occurrence's 10 bytes
    // behind the first part.
    EXPECT_EQ(def->reclen, 194) << r.domain;
  }
  rpt_def_free(def);
  ASSERT_EQ(rpt_def_alloc(&def), 1);
  domain("XYZ Holds ABC");
  // Neither a type nor a relationship: the build fails with its message on the bottom row.
  EXPECT_EQ(rpt_catalog_build(def), -2);
  EXPECT_EQ(row24(), "This is not a defined type.  Please retype or try selector list.");
}

TEST_F(Builtin, DefinitionOfASummaryOnATypeAndAPattern) {
  ASSERT_EQ(rpt_def_builtin(ele, nullptr, name32("A1*").c_str(), RPT_SUMMARY, def), 1);
  EXPECT_EQ(std::string(def->domain, 7), "Element");
  EXPECT_EQ(def->flags, 0);
  EXPECT_EQ(def->fmt.format, RPT_SUMMARY);
  EXPECT_EQ(def->sel[0].field, 0);
  EXPECT_EQ(rule(def->sel[0], 0), "\"ELE\"");
  EXPECT_EQ(def->sel[1].field, 1);
  // The 32-character pattern is cut behind the star, so the padding blanks do not get into the
  // rule.
  EXPECT_EQ(rule(def->sel[1], 0), "\"A1*\"");
  EXPECT_EQ(title(def, 0), "ELEMENT - SUMMARY OUTPUT");
  EXPECT_EQ(title(def, 1), "NAME: A1*");
  EXPECT_EQ(def->sort[0], RPT_NONE);

  // An exact name: all 32 characters; the List is not titled.
  rpt_def_free(def);
  ASSERT_EQ(rpt_def_alloc(&def), 1);
  ASSERT_EQ(rpt_def_builtin(ele, nullptr, name32("B07").c_str(), RPT_LIST, def), 1);
  std::string quoted = "\"";
  quoted.append(name32("B07")).append("\"");
  EXPECT_EQ(rule(def->sel[1], 0), quoted);
  EXPECT_EQ(title(def, 0), "");
}

TEST_F(Builtin, ANameWithAQuoteIsComparedAsItStands) {
  TYPEDESC *prc = type_by_code_or_name("PRC", 3);
  ASSERT_EQ(rpt_def_builtin(prc, nullptr, name32("SAY \"HELLO\"").c_str(), RPT_AUDIT, def), 1);
  // The inner quotes select the direct rule: all 32 characters, padding included, with no quotes
  // added. The title shows the trimmed name.
  EXPECT_TRUE(def->sel[1].direct);
  EXPECT_EQ(std::string(def->sel[1].rule[0], 32), name32("SAY \"HELLO\""));
  EXPECT_EQ(title(def, 1), "NAME: SAY \"HELLO\"");
}

TEST_F(Builtin, RefusalsOfTheDefinition) {
  // No entity matches the pattern: message 31 and the seek's status.
  EXPECT_NE(rpt_def_builtin(ele, nullptr, name32("ZZ*").c_str(), RPT_LIST, def), 1);
  EXPECT_EQ(row24(), msg_text(msg_ref(31)));
  // A relationship format on a type, and a type format on a relationship.
  scrtest_keys(" ");
  // The blank passed to scrtest_keys is for the key_wait in refuse.
  EXPECT_EQ(rpt_def_builtin(ele, nullptr, name32("*").c_str(), RPT_REL_LIST, def), -2);
  EXPECT_EQ(row24().rfind("System Error DLF 22.", 0), 0u) << row24();
  RELTYPE *rt = rel_parse_type_name("REC Contains ELE");
  ASSERT_NE(rt, nullptr);
  scrtest_keys(" ");
  EXPECT_EQ(rpt_def_builtin(type_by_code_or_name("REC", 3), rt, name32("*").c_str(), RPT_SUMMARY, def), -2);
  EXPECT_EQ(row24().rfind("System Error DLF 22.", 0), 0u) << row24();
  // A relationship Summary takes the relationship's name as its domain.
  rpt_def_free(def);
  ASSERT_EQ(rpt_def_alloc(&def), 1);
  ASSERT_EQ(rpt_def_builtin(type_by_code_or_name("REC", 3), rt, name32("*").c_str(), RPT_MISSING, def), 1);
  EXPECT_EQ(std::string(def->domain, 16), "REC Contains ELE");
  // The format used here is RPT_MISSING, which adds its own flag to the relationship flag; the
  // exact comparison also shows that no other flag is set.
  EXPECT_EQ(def->flags, RPT_DOM_REL | RPT_DOM_MISSING);
  EXPECT_EQ(title(def, 0), "REC CONTAINS ELE - MISSING ENTITY");
}

TEST_F(Builtin, QueueCheck) {
  // This relationship type carries REL_FLAG_FORM, so its reports go ahead while diagrams wait.
  RELTYPE *form_rel = rel_parse_type_name("REC Contains ELE");
  ASSERT_NE(form_rel, nullptr);
  ASSERT_TRUE(form_rel->flags & REL_FLAG_FORM);
  // A relationship type drawn in diagrams.
  RELTYPE *drawn = nullptr;
  char name[100];
  // The printed name must fit the 32-character domain, because the cases below copy it there and
  // the check parses it back.
  for (RELTYPE *e = reltypetab; !rel_is_end(*e); e++)
    if (!(e->flags & REL_FLAG_FORM) && rel_format_type(e, name, 3) == 1 && std::strlen(name) <= 32) {
      drawn = e;
      break;
    }
  ASSERT_NE(drawn, nullptr);
  // A queue of -1 makes the count fail, 0 is an empty queue and 2 means diagrams wait. The cases
  // pair each state with formats that do and do not need diagrams, and mode 29 turns both kinds of
  // refusal into 0.
  struct {
    int queue;
    int mode;
    unsigned format;
    RELTYPE *rel;
    int result;
  } cases[] = {
      {-1, 0, RPT_LIST, nullptr, -2},        {-1, 29, RPT_LIST, nullptr, 0},
      {0, 0, RPT_WHERE_USED, nullptr, 0},    {2, 0, RPT_WHERE_USED, nullptr, 1},
      {2, 0, RPT_EXPANDED, nullptr, 1},      {2, 0, RPT_SUMMARY, nullptr, 0},
      {2, 29, RPT_WHERE_USED, nullptr, 0},   {2, 0, RPT_REL_LIST, form_rel, 0},
      {2, 0, RPT_REL_LIST, drawn, 1},        {-1, 0, RPT_REL_LIST, form_rel, -2},
  };
  for (const auto &c : cases) {
    write_queue(c.queue);
    shared_blk.mode = static_cast<int16_t>(c.mode);
    // No catalogue or selections are needed: the check reads only the flags, the domain and the
    // format.
    RPTDEF d;
    std::memset(d.domain, ' ', RPT_DOMAIN_LEN);
    if (c.rel) {
      d.flags = RPT_DOM_REL;
      rel_format_type(c.rel, name, 3);
      std::memcpy(d.domain, name, std::strlen(name));
    }
    d.fmt.format = static_cast<uint16_t>(c.format);
    EXPECT_EQ(rpt_check_queue(&d), c.result) << c.queue << " " << c.mode << " " << c.format;
  }
  // shared_blk is global, so the mode is put back for the tests that follow.
  shared_blk.mode = 0;
}
