// The field location table: on the suite's forms it gives the forms' own
// offsets; on fixture forms, run counts, regions, broken forms and a
// missing group.
#include "anafac/analyses/floc.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "anafac/access/alayout.h"
#include "anafac/access/ana_testing.h"
#include "dict/meta.h"
#include "ui/form.h"

namespace {

using namespace anatest;

class Floc : public AnaDictTest {};

// Every request resolves on the suite's forms, at the offset, length,
// occurrences and stride that the form's own field catalogue gives.
TEST_F(Floc, SuiteFormsGiveTheFormsOffsets) {
  install_dict(pcqdd(), "anafac/access", "empty");
  ASSERT_EQ(adict_open(&ana_dict, "PCQDD", 1), 1);
  ana_batch = 1;
  testing::internal::CaptureStderr();
  floc_resolve(&ana_dict);
  ana_batch_flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a field did not resolve";
  ana_batch = 0;
  int n = 0;
  for (const FLOCREQ *r = floc_requests; r->id; ++r, ++n) {
    SCOPED_TRACE(std::string(r->type) + " " + r->field);
    const FLOCENTRY *e = floc_find(r->id);
    ASSERT_NE(e, nullptr);
    TYPEDESC *t = type_by_code_or_name(r->type, 3);
    ASSERT_NE(t, nullptr);
    FORMDEF *f = nullptr;
    ASSERT_EQ(form_load(t->form, &f, FORM_LOAD_SYS), 1);
    std::vector<FORMCAT> cat(200);
    int count = 0;
    ASSERT_EQ(form_field_catalog(f, static_cast<int>(cat.size()), cat.data(), &count, 1), 1);
    form_free(f);
    const FORMCAT *c = nullptr;
    for (int i = 0; i < count && i < static_cast<int>(cat.size()); ++i) {
      std::string name(cat[i].name, strnlen(cat[i].name, 16));
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (name == r->field && !c) c = &cat[i];
    }
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(e->offset, ENT_DATA_OFF + c->dataoff);
    EXPECT_EQ(e->length, c->size);
    EXPECT_EQ(e->occurs, c->occurs);
    EXPECT_EQ(e->stride, c->stride);
    EXPECT_EQ(floc_offset(r->id), e->offset);
    EXPECT_EQ(floc_stride(r->id), e->stride);
  }
  EXPECT_EQ(n, 31);
  EXPECT_EQ(floc_find(0), nullptr);
  EXPECT_EQ(floc_offset(17), -2);
  EXPECT_EQ(floc_stride(17), -2);
}

// The requests of a type follow one another: each layout is built once.
TEST_F(Floc, RequestsAreGroupedByType) {
  std::set<std::string> done;
  std::string last;
  for (const FLOCREQ *r = floc_requests; r->id; ++r) {
    if (r->type == last) continue;
    EXPECT_TRUE(done.insert(r->type).second) << r->type << " comes back";
    last = r->type;
  }
}

class FlocFixture : public AnaDictTest {
 protected:
  void SetUp() override {
    AnaDictTest::SetUp();
    ::setenv("FORM", fixture_forms(dir / "f").c_str(), 1);
  }
  void form_of(const char *code, const char *form) { type_by_code_or_name(code, 3)->form = form; }
};

TEST_F(FlocFixture, RunsRegionsAndBrokenForms) {
  form_of("REC", "LAYT.REGION");
  form_of("ELE", "LAYT.RUN");
  form_of("DAS", "LAYT.LONGER");
  form_of("DAR", "LAYT.TEN");
  ASSERT_EQ(floc_init(&ana_dict), 1);
  struct Case {
    int id;
    const char *type, *group, *field;
    int st, offset = 0, length = 0, occurs = 0, stride = 0;
  } cases[] = {
      // A group member takes the group's occurrences and size.
      {2, "REC", "lines", "Name", 1, 128, 16, 5, 20},
      {3, "REC", "lines", "Qty", 1, 144, 4, 5, 20},
      // A single field has no occurrences and stride 0.
      {1, "REC", nullptr, "After", 1, 228, 3, 0, 0},
      {4, "REC", "", "Title", 1, 120, 8, 0, 0},
      {5, "REC", "members", "Name", LAY_NOGROUP},
      // A field placed three times: three occurrences, its length apart.
      {11, "ELE", nullptr, "X", 1, 124, 5, 3, 5},
      {13, "DAS", nullptr, "Code", LAY_LENGTH},
      {7, "DAR", nullptr, "P8", 1, 40 + 80 + 28, 4, 0, 0},
      {8, "DAR", nullptr, "P10", LAY_NOFIELD},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(floc_add(c.id, c.type, c.group, c.field), c.st) << c.type << " " << c.field;
    if (c.st != 1) continue;
    const FLOCENTRY *e = floc_find(c.id);
    ASSERT_NE(e, nullptr) << c.field;
    EXPECT_EQ(e->offset, c.offset) << c.field;
    EXPECT_EQ(e->length, c.length) << c.field;
    EXPECT_EQ(e->occurs, c.occurs) << c.field;
    EXPECT_EQ(e->stride, c.stride) << c.field;
  }
  EXPECT_EQ(floc_finish(), 1);
  EXPECT_EQ(floctab.layout, nullptr);
  EXPECT_EQ(floctab.count, 6);
}

// A type whose form lacks the group: each of its requests is reported with
// its status and the start goes on; the field has no entry.
TEST_F(FlocFixture, MissingGroupIsReported) {
  form_of("REC", "LAYT.RUN");
  ana_batch = 1;
  testing::internal::CaptureStderr();
  floc_resolve(&ana_dict);
  ana_batch_flush();
  const std::string err = testing::internal::GetCapturedStderr();
  ana_batch = 0;
  EXPECT_EQ(err.find("Status -22 for REC Normalized\nStatus -23 for REC ELE/REC Name\n"
                     "Status -23 for REC Occurs\nStatus -23 for REC E/R Flag\n"),
            0u)
      << err;
  // The other types' forms are not in the fixture's forms file.
  EXPECT_NE(err.find("Status 101 for SCD Element Name\n"), std::string::npos) << err;
  EXPECT_EQ(floc_find(FLD_REC_MEMBER), nullptr);
  EXPECT_EQ(floc_offset(FLD_REC_MEMBER), -2);
  // Outside a batch request each report waits for a key.
  scrtest_begin("abcdefghijklmnopqrstuvwxyz01234");
  floc_resolve(&ana_dict);
  EXPECT_EQ(scrtest_keys_left(), 0u);
}

}  // namespace
