// The list columns of the entity types: the built-in entry, the compiled
// label file, and a file that is missing, short or damaged.
#include "reports/sumcols.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "dict/meta.h"
#include "dict/metafile.h"

namespace fs = std::filesystem;

namespace {

struct Cols {
  int type;   // -1: no type
  std::string label1;
  int off1, width1;
  std::string label2;
  int off2, width2;
};

Cols cols_of(const char *code) {
  const SUMCOLS *c = rpt_summary_columns(type_by_code_or_name(code, 3));
  return Cols{c->type ? c->type->number : -1, c->label1, c->off1, c->width1, c->label2, c->off2, c->width2};
}

void expect_cols(const Cols &got, const Cols &want, const char *what) {
  EXPECT_EQ(got.type, want.type) << what;
  EXPECT_EQ(got.label1, want.label1) << what;
  EXPECT_EQ(got.off1, want.off1) << what;
  EXPECT_EQ(got.width1, want.width1) << what;
  EXPECT_EQ(got.label2, want.label2) << what;
  EXPECT_EQ(got.off2, want.off2) << what;
  EXPECT_EQ(got.width2, want.width2) << what;
}

const Cols kAny{0, "Alternate Name", 0, 32, "Definition", 32, 60};

class SumcolsTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/scXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    fs::copy_file(std::string(std::getenv("SUITE_BINARY_DIR")) + "/sys/SLD.LST", dir + "/SLD.LST");
    use(dir + "/SLD.LST");
  }
  void TearDown() override {
    meta_lst_path[0] = 0;
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static void use(const std::string &path) {
    ASSERT_LT(path.size(), sizeof meta_lst_path);
    std::memcpy(meta_lst_path, path.c_str(), path.size() + 1);
  }
};

TEST_F(SumcolsTest, FromTheLabelFile) {
  struct Case {
    const char *code;
    Cols want;
  } cases[] = {
      {"ELE", {1, "Alternate Name", 0, 32, "Definition", 96, 60}},
      {"ENT", {62, "Type Code", 60, 3, "Definition", 0, 60}},
      {"MNU", {63, "Definition", 0, 60, "Item Text", 61, 35}},
      {"ANY", kAny},
      // A type without a record: the zero bytes of the file's gap.
      {"QDR", {0, "", 0, 0, "", 0, 0}},
  };
  for (const Case &c : cases) expect_cols(cols_of(c.code), c.want, c.code);
  // Beyond the end of the file: "Any Entity Type".
  const SUMCOLS *c = rpt_summary_columns(type_by_number(100));
  ASSERT_NE(c->type, nullptr);
  EXPECT_EQ(c->type->number, 0);
  EXPECT_STREQ(c->label1, "Alternate Name");
}

TEST_F(SumcolsTest, WithoutALabelFile) {
  meta_lst_path[0] = 0;
  expect_cols(cols_of("ANY"), kAny, "the built-in entry");
  expect_cols(cols_of("ELE"), {-1, "", 0, 0, "", 0, 0}, "no entry");
  // A path that names no file: "Any Entity Type".
  use(dir + "/NOSUCH.LST");
  expect_cols(cols_of("ELE"), kAny, "missing file");
}

TEST_F(SumcolsTest, ColumnsPastTheRecordAreCut) {
  // Type 1's record: offset 5900 width 60, offset 7000 width 5; labels of
  // 16 characters without blanks.
  unsigned char rec[MF_LABEL_LEN] = {1, 0x0C, 0x17, 60, 0};
  std::memcpy(rec + 5, "ABCDEFGHIJKLMNOP", 16);
  rec[21] = 0x58;
  rec[22] = 0x1B;
  rec[23] = 5;
  std::memcpy(rec + 25, "Second label    ", 16);
  {
    std::fstream f(dir + "/SLD.LST", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(MF_LABEL_LEN);
    f.write(reinterpret_cast<const char *>(rec), sizeof rec);
  }
  expect_cols(cols_of("ELE"), {1, "ABCDEFGHIJKLMNOP", 5900, 4, "Second label", 7000, 0}, "cut");
}

}  // namespace
