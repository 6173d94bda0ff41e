// The roads of the engine that no menu action takes, through definitions
// the tests make: sorted runs, the output list, the walk over every type,
// Entity List files, the start of a keyed walk, the channel limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dict/meta.h"
#include "dict/rlist.h"
#include "platform/pfile.h"
#include "reports/builtin.h"
#include "reports/catalog.h"
#include "reports/channel.h"
#include "reports/format.h"
#include "reports/rpt.h"
#include "reports/rpttest.h"
#include "ui/form.h"

using namespace rpttest;

namespace {

struct Engine : ReportDir {
  RPTDEF *def = nullptr;
  RPTRUN *ctx = nullptr;
  void SetUp() override {
    ReportDir::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(rpt_def_alloc(&def), 1);
    ASSERT_EQ(rpt_ctx_alloc(&ctx), 1);
  }
  void TearDown() override {
    rpt_ctx_free(ctx);
    rpt_def_free(def);
    ReportDir::TearDown();
  }
  // A definition on the domain with the short catalogue and the format.
  void define(const char *domain, unsigned format) {
    std::memset(def->domain, ' ', RPT_DOMAIN_LEN);
    std::memcpy(def->domain, domain, std::strlen(domain));
    ASSERT_EQ(rpt_catalog_build(def), 1);
    def->fmt.format = static_cast<uint16_t>(format);
  }
  void select(int i, int field, const char *rule0, const char *rule1 = "") {
    def->sel[i].field = static_cast<int16_t>(field);
    std::memset(def->sel[i].rule, 0, sizeof def->sel[i].rule);
    std::memcpy(def->sel[i].rule[0], rule0, std::strlen(rule0));
    std::memcpy(def->sel[i].rule[1], rule1, std::strlen(rule1));
  }
  // Runs the definition to a file; the file's text.
  std::string run_to_file(const std::string &name, int expect = 1) {
    scrtest_keys(file_keys(name).c_str());
    EXPECT_EQ(rpt_execute(def, ctx), expect);
    return file(name);
  }
  // The entity names of a Summary's lines, in order.
  static std::vector<std::string> names(const std::string &text) {
    std::vector<std::string> out;
    size_t p = 0;
    while (p < text.size()) {
      size_t e = text.find("\r\n", p);
      if (e == std::string::npos) e = text.size();
      const std::string l = text.substr(p, e - p);
      p = e + 2;
      if (l.empty() || l == "\f" || l.compare(0, 5, "DATE:") == 0 || l.compare(0, 5, "TIME:") == 0 ||
          l[0] == '-' || l.find(" NAME") != std::string::npos)
        continue;
      std::string n = l.substr(0, 32);
      while (!n.empty() && n.back() == ' ') n.pop_back();
      out.push_back(n);
    }
    return out;
  }
};

using Names = std::vector<std::string>;

// A catalogue field.
FORMCAT field(const char *name, char type, int offset, int dlen, int size) {
  FORMCAT f{};
  f.dlen = static_cast<int16_t>(dlen);
  f.size = static_cast<int16_t>(size);
  f.dataoff = static_cast<int16_t>(offset);
  f.type = type;
  f.occurs = 1;
  std::memset(f.name, ' ', FORM_NAME_LEN);
  std::memcpy(f.name, name, std::strlen(name));
  return f;
}

}  // namespace

TEST_F(Engine, SortsBinaryFieldsByValueAndTextFieldsAsText) {
  define("Element", RPT_SUMMARY);
  // The short catalogue and two more fields: Storage Length (binary) and
  // Initial Value (text).
  FORMCAT *cat = new FORMCAT[4];
  cat[0] = def->cat[0];
  cat[1] = def->cat[1];
  cat[2] = field("Storage Length", 'B', 388, 6, 2);
  cat[3] = field("Initial Value", 'C', 391, 32, 32);
  delete[] def->cat;
  def->cat = cat;
  def->catcount = 4;
  select(0, 1, "VALUES \"A05\" THRU \"A07\"");
  def->sort[0] = 2;
  EXPECT_EQ(names(run_to_file("BIN.TXT")), (Names{"A05", "A06", "A07"})) << "9, 10, 100";
  def->sort[0] = 3;
  EXPECT_EQ(names(run_to_file("TXT.TXT")), (Names{"A06", "A07", "A05"})) << "\"10\", \"100\", \"9\"";
  EXPECT_EQ(row24(), msg_text(msg_ref(26)));

  // A sort row is the key, then each field in its display width.
  char row[35 + 6 + 32];
  unsigned char rec[RECBUF_LEN] = {};
  std::memcpy(rec, "ELE", 3);
  std::memcpy(rec + 3, name32("A06").c_str(), 32);
  rec[388] = 10;
  std::memcpy(rec + 391, "10", 2);
  def->sort[0] = 2;
  def->sort[1] = 3;
  ASSERT_EQ(rpt_build_sort_row(def, sizeof row, 0, -1, rec, row), 1);
  EXPECT_EQ(std::string(row, sizeof row), "ELE" + name32("A06") + "    10" + name32("10"));
  EXPECT_EQ(rpt_build_sort_row(def, sizeof row - 1, 0, -1, rec, row), -2);
  EXPECT_EQ(row24().rfind("System Error DLF 17.", 0), 0u) << row24();
}

TEST_F(Engine, OutputListThatIsTheInputListIsEmptiedBeforeTheSortedWalk) {
  define("Element", RPT_SUMMARY);
  select(0, 1, "\"B0*\"");
  def->sort[0] = 1;
  int list = -1;
  ASSERT_EQ(rlist_create(36, nullptr, 0, &list), 1);
  unsigned char item[36] = {};
  ASSERT_EQ(rlist_put(list, 0, item), 1);
  ctx->inlist = static_cast<int16_t>(list);
  ctx->outlist = static_cast<int16_t>(list);
  EXPECT_EQ(names(run_to_file("OUT.TXT")).size(), 9u);
  int32_t n = -1;
  ASSERT_EQ(rlist_count(list, &n), 1);
  EXPECT_EQ(n, 0);
  // Another output list is left alone.
  ASSERT_EQ(rlist_put(list, 0, item), 1);
  ctx->outlist = -1;
  run_to_file("OUT2.TXT");
  ASSERT_EQ(rlist_count(list, &n), 1);
  EXPECT_EQ(n, 1);
  rlist_close(list);
}

TEST_F(Engine, AnyEntityTypeWalksEveryTypeButTheSystemTypes) {
  define("Any Entity Type", RPT_SUMMARY);
  select(1, 1, "\"*\"");
  const std::string all = run_to_file("ANY.TXT");
  golden("anytype", all);
  const Names got = names(all);
  EXPECT_EQ(got.size(), 60u + 2u + 4u) << "Elements, Records and Processes";
  EXPECT_EQ(std::count(got.begin(), got.end(), "XTYPE"), 0) << "Entity Type is a system type";
  // A heading at every change of type.
  EXPECT_NE(all.find("\r\nELEMENT NAME "), std::string::npos);
  EXPECT_NE(all.find("\r\nRECORD NAME "), std::string::npos);
  EXPECT_NE(all.find("\r\nOLDPROCESS NAME "), std::string::npos);
  // With the switch of the shared block the system types are walked too.
  shared_blk.sys_types = 1;
  const Names with = names(run_to_file("SYS.TXT"));
  shared_blk.sys_types = 0;
  EXPECT_EQ(std::count(with.begin(), with.end(), "XTYPE"), 1);
  EXPECT_EQ(std::count(with.begin(), with.end(), "Holds"), 1);

  // A type selection by code or by full name: Elements only.
  for (const char *sel : {"= \"ELE\"", "= \"Element\"", "\"El*\""}) {
    select(0, 0, sel);
    const Names e = names(run_to_file("ELE.TXT"));
    EXPECT_EQ(e.size(), 60u) << sel;
    EXPECT_EQ(e.front(), "A01") << sel;
  }
  // An exact name: at most one entity of each type.
  select(0, 1, "= \"ORDER\"");
  def->sel[1].field = RPT_NONE;
  EXPECT_EQ(names(run_to_file("ORD.TXT")), (Names{"ORDER", "ORDER"}));
}

TEST_F(Engine, EntityListRowsOfTheDomainsType) {
  auto row = [](const std::string &code, const std::string &name, const std::string &data) {
    char len[8];
    std::snprintf(len, sizeof len, "%04zu", 35 + data.size());
    return std::string(len) + code + name32(name) + data;
  };
  const std::string good = row("ELE", "B03", "xx") + row("PRC", "ORDER", "") + row("ELE", "A10", "");
  std::ofstream(dir + "/LIST.ELS", std::ios::binary) << good;
  define("Element", RPT_SUMMARY);
  def->flags |= RPT_DOM_LIST;
  std::memcpy(def->file, "LIST.ELS    ", RPT_FILE_LEN);
  EXPECT_EQ(names(run_to_file("ELS.TXT")), (Names{"B03", "A10"}));

  // The row comes without the five bytes the reader puts behind the key.
  RPTSRC *src = nullptr;
  ASSERT_EQ(rpt_source_open(def, -1, RECBUF, RECBUF_LEN, &src), 1);
  ASSERT_EQ(rpt_source_next(src, RECBUF), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(RECBUF), 37), "ELE" + name32("B03") + "xx");
  rpt_source_close(src);

  // With an input list only the rows it holds, its patterns trimmed.
  int in = -1;
  ASSERT_EQ(rlist_create_alloc(36, 400, &in), 1);
  std::string key = "ELE" + name32("A1*") + '\0';
  ASSERT_EQ(rlist_put(in, 0, key.data()), 1);
  def->flags |= RPT_DOM_INLIST;
  ASSERT_EQ(rpt_source_open(def, in, RECBUF, RECBUF_LEN, &src), 1);
  ASSERT_EQ(rpt_source_next(src, RECBUF), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(RECBUF), 6), "ELEA10");
  EXPECT_EQ(rpt_source_next(src, RECBUF), ST_END);
  rpt_source_close(src);
  rlist_close(in);
  def->flags &= static_cast<uint16_t>(~RPT_DOM_INLIST);

  // Damaged files: a length that is no number or out of range, a cut row
  // (14), a row that names no type (23).
  struct {
    std::string text;
    int status;
  } bad[] = {
      {"00x1", 14},
      {"0034" + std::string(34, 'A'), 14},
      {"5945", 14},
      {"0040ELE", 14},
      {row("QQQ", "B03", ""), 23},
      {row("ELE", "", ""), 23},
  };
  for (const auto &b : bad) {
    std::ofstream(dir + "/LIST.ELS", std::ios::binary | std::ios::trunc) << b.text;
    ASSERT_EQ(rpt_source_open(def, -1, RECBUF, RECBUF_LEN, &src), 1);
    scrtest_keys(" ");
    EXPECT_EQ(rpt_source_next(src, RECBUF), b.status) << b.text;
    rpt_source_close(src);
  }
}

TEST_F(Engine, AnEqualsLiteralOnTheNameStartsTheKeyedWalk) {
  define("Element", RPT_LIST);
  struct {
    const char *rule;
    const char *pattern;
    int prefix;
    size_t records;
  } cases[] = {
      {"= \"B1*\"", "B1", 2, 10},
      {"= \"B07\"", "B07", 32, 1},
      {"\"B1*\"", "", 0, 10},          // no "=": the walk reads every Element
      {"= \"B1*\" OPTIONAL", "", 0, 10},
  };
  for (const auto &c : cases) {
    select(1, 1, c.rule);
    RPTSRC *src = nullptr;
    ASSERT_EQ(rpt_source_open(def, -1, RECBUF, RECBUF_LEN, &src), 1);
    EXPECT_EQ(std::string(src->pattern, strnlen(src->pattern, 32)).substr(0, std::strlen(c.pattern)), c.pattern) << c.rule;
    EXPECT_EQ(src->prefix, c.prefix) << c.rule;
    size_t n = 0;
    int st;
    while ((st = rpt_source_next(src, RECBUF)) == 1) n++;
    EXPECT_EQ(st, ST_END);
    EXPECT_EQ(n, c.records) << c.rule;
    EXPECT_EQ(rpt_source_next(src, RECBUF), ST_END) << "the end stays";
    rpt_source_close(src);
  }
}

TEST_F(Engine, TwoChannelsOfEachKind) {
  define("Element", RPT_LIST);
  RPTSRC *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(rpt_source_open(def, -1, RECBUF, RECBUF_LEN, &a), 1);
  ASSERT_EQ(rpt_source_open(def, -1, RECBUF, RECBUF_LEN, &b), 1);
  scrtest_keys(" ");
  EXPECT_EQ(rpt_source_open(def, -1, RECBUF, RECBUF_LEN, &c), -2);
  EXPECT_EQ(row24().rfind("System Error DLF  8.", 0), 0u) << row24();
  rpt_source_close(a);
  rpt_source_close(b);
  RPTOUT *o1 = nullptr, *o2 = nullptr, *o3 = nullptr;
  ASSERT_EQ(rpt_output_open(def, def->cat, -1, &def->fmt, nullptr, &o1), 1);
  ASSERT_EQ(rpt_output_open(def, def->cat, -1, &def->fmt, nullptr, &o2), 1);
  scrtest_keys(" ");
  EXPECT_EQ(rpt_output_open(def, def->cat, -1, &def->fmt, nullptr, &o3), -2);
  EXPECT_EQ(row24().rfind("System Error DLF  8.", 0), 0u) << row24();
  rpt_output_close(o1, &def->fmt);
  rpt_output_close(o2, &def->fmt);

  // A domain that is no type, a format that does not take the domain.
  std::memcpy(def->domain, "Nothing", 7);
  scrtest_keys(" ");
  EXPECT_EQ(rpt_source_open(def, -1, RECBUF, RECBUF_LEN, &a), -2);
  EXPECT_EQ(row24().rfind("System Error DLF 19.", 0), 0u) << row24();
  define("Element", RPT_REL_SUMMARY);
  scrtest_keys(" ");
  EXPECT_EQ(rpt_output_open(def, def->cat, -1, &def->fmt, nullptr, &o1), -2);
  EXPECT_EQ(row24().rfind("System Error DLF 21.", 0), 0u) << row24();
}

TEST_F(Engine, SelectionsOnFieldsPastTheCatalogueAreNone) {
  define("Element", RPT_SUMMARY);
  select(0, 15, "\"NOTHING\"");
  select(1, 16, "\"NOTHING\"");
  select(2, 1, "\"B2*\"");
  EXPECT_EQ(names(run_to_file("SEL.TXT")).size(), 10u);
  // Both rule lines of a selection must hold.
  select(2, 1, "\"B2*\"", "> \"B25\"");
  EXPECT_EQ(names(run_to_file("SEL2.TXT")), (Names{"B26", "B27", "B28", "B29"}));
}

TEST_F(Engine, ListHeadingThatWouldBeTheTwentySecondLineComesAfterThePause) {
  // 41 Elements fill the second screen to its 21st line; the Record's
  // heading then opens the third screen, and the Process's follows it.
  define("Any Entity Type", RPT_LIST);
  select(0, 1, "VALUES \"A01\" THRU \"B11\", \"ORDER\"");
  scrtest_keys("{Idle 50}{Enter}{Idle 50}{Enter}{Idle 50}{Enter}");
  EXPECT_EQ(rpt_execute(def, ctx), 1);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(scrtest_text(2).substr(0, 15), "   Record Name ");
  EXPECT_EQ(scrtest_text(3).substr(0, 8), "   ORDER");
  EXPECT_EQ(scrtest_text(4).substr(0, 19), "   OLDProcess Name ");
  EXPECT_EQ(scrtest_text(5).substr(0, 8), "   ORDER");
  EXPECT_EQ(row24(), msg_text(msg_ref(29)));
  EXPECT_EQ(def->fmt.pages, 3) << "the page number moved on at each screen";
}

TEST_F(Engine, InspectShowsEachRecordsFormPagesWithAPauseBetween) {
  define("Element", RPT_INSPECT);
  select(0, 1, "VALUES \"B07\", \"B08\"");
  // {Idle 1} keeps each key from the stop question; Alt-F1 and two letters
  // keep the screen in the middle of the run.
  scrtest_keys("{Idle 1}{AltF1}PA{Enter}{AltF1}PB{Enter}"
               "{Idle 1}{AltF1}PC{Enter}{AltF1}PD{Enter}{Enter}"
               "{Idle 1}{Enter}");
  EXPECT_EQ(rpt_execute(def, ctx), 1);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  auto has = [](const char *snap, const char *text) {
    for (int r = 1; r <= 25; r++)
      if (scrtest_snap_row(snap, r).find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("PA", "alternate B07"));
  EXPECT_TRUE(has("PA", msg_text(msg_ref(28))));
  EXPECT_TRUE(has("PB", "ANALYST")) << "the audit page shows the audit copy";
  EXPECT_TRUE(has("PC", msg_text(msg_ref(28)))) << "the pause before the next record";
  EXPECT_TRUE(has("PD", "alternate B08"));
  EXPECT_EQ(row24(), msg_text(msg_ref(29)));
  // ESC on a page stops the report.
  scrtest_keys("{Idle 1}{Esc}");
  EXPECT_EQ(rpt_execute(def, ctx), ST_ESC);
  EXPECT_EQ(scrtest_keys_left(), 0u);
}
