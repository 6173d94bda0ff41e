// The diagram passes over the diagram fixture (testdata/diag.dict and its
// diagrams): what each pass lists and enters, what it writes back to the
// dictionary and when it writes nothing; the label parser and the quantity
// rules as tables.
#include "anafac/analyses/graphpass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anafac/access/adict.h"
#include "anafac/access/ana_testing.h"
#include "anafac/access/vq.h"
#include "anafac/analyses/afield.h"
#include "anafac/analyses/ana_testing.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/floc.h"
#include "anafac/analyses/scan.h"
#include "dict/graphfile.h"
#include "keyfile/kf.h"
#include "platform/pfile.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

namespace {

using namespace anatest;

TEST(EraLabel, CardinalitiesAndRole) {
  struct Case {
    const char *label, *min, *max, *role;
  } cases[] = {
      {"1,M", "1", "M", ""},
      {"M", "1", "M", ""},
      {"0,1 role", "0", "1", "role"},
      // Delimiters after the first cardinality are dropped: words join.
      {"0,M two words", "0", "M", "twowords"},
      {"", "1", "1", ""},
      {"0", "0", "1", ""},
      {"5", "1", "5", ""},
      {"m", "1", "m", ""},
      {"n:N", "n", "N", ""},
      // More than four digits read as M.
      {"12345", "1", "M", ""},
      {"0,123456", "0", "M", ""},
      {"1234", "1", "1234", ""},
      // Before the first cardinality the delimiters stay in the role.
      {"owner 1,M", "1", "M", "owner "},
      {"(0,M)", "0", "M", "("},
      // A third cardinality joins the role; a mixed token is no count.
      {"1 2 3 x", "1", "2", "3x"},
      {"1M", "1", "1", "1M"},
      {"Mx-2", "1", "2", "Mx-"},
  };
  for (const Case &c : cases) {
    std::string min = "?", max = "?", role = "?";
    era_parse_label(c.label, min, max, role);
    EXPECT_EQ(min, c.min) << '"' << c.label << '"';
    EXPECT_EQ(max, c.max) << '"' << c.label << '"';
    EXPECT_EQ(role, c.role) << '"' << c.label << '"';
  }
  for (const char *yes : {"M", "m", "N", "n", "0", "42", "123456"})
    EXPECT_EQ(era_is_count(yes), 1) << yes;
  for (const char *no : {"", "MM", "x", "1M", "-1", " 1"}) EXPECT_EQ(era_is_count(no), 0) << no;
}

TEST(QuantityLetter, BlanksAndOnesAreOne) {
  struct Case {
    const char *text;
    char letter;
  } cases[] = {{"1   ", '1'}, {"    ", '1'}, {" 1 1", '1'}, {"", '1'}, {"1", '1'},
               {"M   ", 'M'}, {"0   ", 'M'}, {"  2 ", 'M'}, {"1111x", '1'}, {"11 n", 'M'}};
  for (const Case &c : cases) EXPECT_EQ(ana_quantity_letter(c.text), c.letter) << c.text;
  EXPECT_EQ(ana_quantity_letter(nullptr), '1');
}

// Writes a diagram file into the current directory.
void write_diagram(const char *file, const GRDOC &doc) {
  std::vector<uint8_t> bytes;
  std::string why;
  ASSERT_EQ(graph_encode(doc, GRWRITE{}, bytes, why), 1) << why;
  spit(file, std::string(bytes.begin(), bytes.end()));
}

GROBJ object(int id, int symbol, const char *name) {
  GROBJ o;
  o.num[2] = static_cast<int16_t>(id);
  o.num[3] = static_cast<int16_t>(symbol);
  o.name = name;
  return o;
}

GRCONN connection(int id, int from, int to, int dir, const char *name, const char *label) {
  GRCONN c;
  c.num[0] = static_cast<int16_t>(id);
  c.num[1] = static_cast<int16_t>(from);
  c.num[2] = static_cast<int16_t>(to);
  c.num[3] = static_cast<int16_t>(dir);
  c.label = label;
  c.named = *name != 0;
  c.name = name;
  return c;
}

GRFREC end_mark(int counts, int conn, int end) {
  GRFREC f;
  f.num[1] = static_cast<int16_t>(counts);
  f.num[2] = static_cast<int16_t>(conn);
  f.num[5] = static_cast<int16_t>(end);
  return f;
}

class Passes : public DiagDictTest {
 protected:
  // A text somewhere on the screen (the console writes at the cursor).
  static bool on_screen(const std::string &text) {
    for (int r = 1; r <= 25; ++r)
      if (scrtest_text(r).find(text) != std::string::npos) return true;
    return false;
  }
  // The analysis set after the scan and the passes of one analysis.
  void run(const char *code, int diagrams) {
    ana_setup(code);
    ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
    EXPECT_EQ(ana_graph_passes(), diagrams);
  }
  std::string lists(const char *a, VLIST *la, const char *b = nullptr, VLIST *lb = nullptr,
                    const char *c = nullptr, VLIST *lc = nullptr) {
    std::string d;
    dump_list(d, a, la);
    if (b) dump_list(d, b, lb);
    if (c) dump_list(d, c, lc);
    return d;
  }
  // Ends the run and closes the dictionary, to look at its records.
  void close_all() {
    if (vm_handle != -1) vm_store_close(0);
    adict_close(&ana_dict);
  }
  void reopen() { ASSERT_EQ(adict_open(&ana_dict, "PCQDD", 1), 1); }
  std::string record(const char *code, const char *name) {
    return entity_record(pcqdd(), code, name);
  }
  // The stamp of a record modified once, by ANALYST, on the test clock's
  // day; the add stamp kept.
  static void expect_modified_stamp(const std::string &rec) {
    ASSERT_GE(rec.size(), static_cast<size_t>(ENT_HDR_LEN));
    const auto *r = reinterpret_cast<const unsigned char *>(rec.data());
    EXPECT_EQ(rec.substr(ENT_MODBY_OFF, 16), "ANALYST         ");
    EXPECT_EQ(ent_get32(r + ENT_MODDATE_OFF), 870305);
    EXPECT_EQ(ent_get16(r + ENT_MODCOUNT_OFF), 1);
    EXPECT_EQ(ent_get32(r + ENT_ADDDATE_OFF), 261226);
  }
  // A field of a record read back, trimmed.
  static std::string field(std::string rec, int id, int k = 0) {
    rec.resize(RECBUF_LEN);
    return afield_text(reinterpret_cast<const unsigned char *>(rec.data()), RECBUF_LEN, id, k, 64);
  }
};

// Direction code × arrow answer × end marks → the two quantity letters of
// the drawing ('1' at both ends to start with; direction 0 gives the second
// end the answer, 2 both, 1 neither; a counting end mark makes a remaining
// '1' an 'M'). Cell (first, second) holds the second's letter.
TEST_F(Passes, DataModelQuantities) {
  struct Case {
    int dir;
    char answer;
    const char *marks;  // "0", "1": counting marks on that end; "x": one that does not count
    char q1, q2;
  } cases[] = {
      {0, 'M', "", '1', 'M'},  {0, '1', "", '1', '1'},  {1, 'M', "", '1', '1'},
      {1, '1', "", '1', '1'},  {2, 'M', "", 'M', 'M'},  {2, '1', "", '1', '1'},
      {0, 'M', "0", 'M', 'M'}, {0, '1', "1", '1', 'M'}, {1, 'M', "0", 'M', '1'},
      {1, 'M', "1", '1', 'M'}, {1, '1', "01", 'M', 'M'}, {2, '1', "0", 'M', '1'},
      {2, 'M', "01", 'M', 'M'}, {1, 'M', "x", '1', '1'}, {0, '1', "x0", 'M', '1'},
  };
  for (const Case &c : cases) {
    GRDOC doc;
    doc.line1 = "IDMD";
    doc.objs = {object(7, 0, "CUSTOMER"), object(9, 0, "ORDER")};
    doc.conns = {connection(3, 7, 9, c.dir, "", ""), connection(4, 9, 7, 1, "", "")};
    for (const char *m = c.marks; *m; ++m)
      doc.fs.push_back(*m == 'x' ? end_mark(0, 3, 0) : end_mark(1, 3, *m - '0'));
    doc.fs.push_back(end_mark(1, 4, 0));  // another connection's mark
    // The second connection, drawn the other way, comes first in the file.
    std::swap(doc.conns[0], doc.conns[1]);
    write_diagram("Q.DMD", doc);
    ana_setup("DMV");
    ana_dmv_arrow_answer[0] = c.answer;
    ASSERT_EQ(ana_dmd_pass("Q.DMD", "DMDQ"), 1);
    const int cust = vlist_find(anaset.dar_list, "DAECUSTOMER");
    const int order = vlist_find(anaset.dar_list, "DAEORDER");
    const std::string what = std::to_string(c.dir) + " " + c.answer + " [" + c.marks + "]";
    EXPECT_EQ(char(mat_get_cell(anaset.data_relationships, cust, order)), c.q2) << what;
    EXPECT_EQ(char(mat_get_cell(anaset.data_relationships, order, cust)), c.q1) << what;
    vm_store_close(0);
  }
}

TEST_F(Passes, DataModelDiagrams) {
  ana_dmv_arrow_answer[0] = 'M';
  std::memcpy(shared_blk.user, "ANALYST         ", 16);
  run("DMV", 3);
  EXPECT_EQ(lists("dmd_undescribed", anaset.dmd_lists[0], "dmd_modified", anaset.dmd_lists[1],
                  "dmd_exceptions", anaset.dmd_lists[2]),
            "list dmd_undescribed \"\" 9\n"
            "  0 \"DMDMODEL\"\n  1 \"CUSTOMER\"\n  2 \"PRODUCT\"\n"
            // A name that only begins a DAR's name: no DAR.
            "  3 \"DMDMODEL\"\n  4 \"SUPPLIER\"\n  5 \"PRODUCT\"\n"
            "  6 \"DMDSTOCK MODEL\"\n  7 \"STOCK\"\n  8 \"PRODUCT\"\n"
            "list dmd_modified \"\" 4\n"
            "  0 \"DMDMODEL\"\n  1 \"LISTS\"\n  2 \"DMDSTOCK MODEL\"\n  3 \"KEEPS\"\n"
            // PLACES agrees; HOLDS agrees reversed; CONFLICT starts at GHOST.
            "list dmd_exceptions \"\" 8\n"
            "  0 \"DMDMODEL\"\n  1 \"CONFLICT\"\n  2 \"CUSTOMER\"\n  3 \"\"\n  4 \"11   \"\n"
            "  5 \"ORDER\"\n  6 \"ORDER\"\n  7 \"M   1\"\n");
  std::string d;
  dump_list(d, "dar_list", anaset.dar_list);
  dump_matrix(d, "data_relationships", anaset.data_relationships, anaset.dar_list,
              anaset.dar_list);
  EXPECT_EQ(d,
            "list dar_list \"\" 7\n  0 \"DAECUSTOMER\"\n  1 \"DAEORDER\"\n  2 \"DAELINE\"\n"
            "  3 \"DAEPRODUCT\"\n  4 \"DAE\"\n  5 \"DAESUPPLIER\"\n  6 \"DAESTOCK\"\n"
            "matrix data_relationships \"Data Relationships\" 8\n"
            "  (0,1) 'M'\n  (0,3) '1'\n  (1,0) '1'\n  (1,2) 'M'\n  (1,4) '1'\n  (2,1) '1'\n"
            "  (2,3) 'M'\n  (3,0) '1'\n  (3,2) 'M'\n  (3,5) 'M'\n  (3,6) '1'\n  (4,1) 'M'\n"
            "  (5,3) '1'\n  (5,6) '1'\n  (6,3) 'M'\n  (6,5) '1'\n");
  close_all();

  // The completed DARs: both entities blank-padded, the quantities as a
  // letter and three blanks, stored up to the last byte above blank.
  const int q2 = floc_find(FLD_DAR_QTY2)->offset, q1 = floc_find(FLD_DAR_QTY1)->offset;
  const int first = floc_find(FLD_DAR_FIRST)->offset;
  const int second = floc_find(FLD_DAR_SECOND)->offset;
  ASSERT_LT(q1, q2);
  const std::string lists_dar = record("DAR", "LISTS");
  EXPECT_EQ(lists_dar.substr(static_cast<size_t>(first), 32), "PRODUCT" + std::string(25, ' '));
  EXPECT_EQ(lists_dar.substr(static_cast<size_t>(second), 32), "LINE" + std::string(28, ' '));
  EXPECT_EQ(lists_dar.substr(static_cast<size_t>(q1)), "M   M");
  EXPECT_EQ(stored_length(pcqdd(), "DAR", "LISTS"), q2 + 1);
  // Its definition is kept; it is stamped as modified.
  EXPECT_NE(lists_dar.find("A product is listed on order lines"), std::string::npos);
  expect_modified_stamp(lists_dar);
  const std::string keeps = record("DAR", "KEEPS");
  EXPECT_EQ(keeps.substr(static_cast<size_t>(first), 32), "SUPPLIER" + std::string(24, ' '));
  EXPECT_EQ(keeps.substr(static_cast<size_t>(second), 32), "STOCK" + std::string(27, ' '));
  EXPECT_EQ(keeps.substr(static_cast<size_t>(q1)), "1   1");

  // A second run finds both complete and agreeing: it writes nothing.
  const std::vector<std::string> before = all_records(pcqdd());
  reopen();
  run("DMV", 3);
  EXPECT_EQ(vlist_count(anaset.dmd_lists[1]), 0);
  EXPECT_EQ(vlist_count(anaset.dmd_lists[2]), 8);  // CONFLICT again
  close_all();
  EXPECT_TRUE(all_records(pcqdd()) == before);
}

// The answer 1: PLACES (1:M in the dictionary) now conflicts, LISTS is
// completed 1:1.
TEST_F(Passes, DataModelAnswerOne) {
  ana_dmv_arrow_answer[0] = '1';
  run("DMV", 3);
  std::string d;
  dump_list(d, "dmd_exceptions", anaset.dmd_lists[2]);
  EXPECT_EQ(d.substr(0, d.find("  8 ")),
            "list dmd_exceptions \"\" 16\n"
            "  0 \"DMDMODEL\"\n  1 \"PLACES\"\n  2 \"CUSTOMER\"\n  3 \"CUSTOMER\"\n  4 \"11   \"\n"
            "  5 \"ORDER\"\n  6 \"ORDER\"\n  7 \"1   M\"\n");
  close_all();
  const std::string lists_dar = record("DAR", "LISTS");
  EXPECT_EQ(field(lists_dar, FLD_DAR_QTY1), "1");
  EXPECT_EQ(field(lists_dar, FLD_DAR_QTY2), "1");
}

// Without write authorization nothing is completed nor listed as modified,
// and the message says so (in a batch request on standard error).
TEST_F(Passes, DataModelWithoutAuthorization) {
  close_all();
  const std::vector<std::string> before = all_records(pcqdd());
  reopen();
  shared_blk.user_class = 0x40;
  ana_dmv_arrow_answer[0] = 'M';
  ana_setup("DMV");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  EXPECT_EQ(ana_write_allowed, 0);
  // Outside a batch request the message waits for a key and leaves it.
  ana_batch = 0;
  scrtest_keys("ab");
  EXPECT_EQ(ana_dmd_pass("MODEL.DMD", "DMDMODEL"), 1);
  EXPECT_EQ(scrtest_text(24).substr(0, 78),
            "DAR's not updated due to lack of authorization in this project (press any key)");
  EXPECT_EQ(scrtest_keys_left(), 2u) << "the key is waited for, not read";
  // Nothing completed nor listed as modified; LISTS is no exception either.
  EXPECT_EQ(vlist_count(anaset.dmd_lists[1]), 0);
  EXPECT_EQ(vlist_count(anaset.dmd_lists[2]), 8);
  close_all();
  EXPECT_TRUE(all_records(pcqdd()) == before);
}

// A DAR whose rewrite fails is not listed as modified.
TEST_F(Passes, FailedRewritesAreNotModified) {
  ana_dmv_arrow_answer[0] = 'M';
  ana_setup("DMV");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  pf_hook_fail(PF_CALL_WRITE, 1, PF_FAULT_NOSPACE);
  EXPECT_EQ(ana_dmd_pass("MODEL.DMD", "DMDMODEL"), 1);
  pf_hook_clear();
  EXPECT_TRUE(on_screen("XXXXXx DARLISTS "));
  EXPECT_EQ(vlist_count(anaset.dmd_lists[1]), 0);
  close_all();
  EXPECT_EQ(field(record("DAR", "LISTS"), FLD_DAR_FIRST), "");
  reopen();

  ana_setup("ERA");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  pf_hook_fail(PF_CALL_WRITE, 1, PF_FAULT_NOSPACE);
  EXPECT_EQ(ana_era_pass("MORE.ERA", "ERAMORE ENTITIES"), 1);
  pf_hook_clear();
  EXPECT_TRUE(on_screen("XXXXXx DNREMPTY TOO"));
  EXPECT_EQ(vlist_count(anaset.era_lists[0]), 0);
  close_all();
  EXPECT_EQ(field(record("DNR", "EMPTY TOO"), FLD_DNR_PART_RELATED), "");
}

TEST_F(Passes, EntityRelationshipDiagrams) {
  run("ERA", 2);
  EXPECT_EQ(lists("era_modified", anaset.era_lists[0], "era_exceptions", anaset.era_lists[1]),
            "list era_modified \"\" 4\n"
            "  0 \"ERAENTITIES\"\n  1 \"EMPTY\"\n  2 \"ERAMORE ENTITIES\"\n  3 \"EMPTY TOO\"\n"
            "list era_exceptions \"\" 40\n"
            // SALE: ORDER drawn 1..M, listed 1..1.
            "  0 \"3\"\n  1 \"ERAENTITIES\"\n  2 \"SALE\"\n  3 \"DAEORDER\"\n"
            "  4 \"1\"\n  5 \"M\"\n  6 \"1\"\n  7 \"1\"\n"
            // ITEMS drawn, not listed.
            "  8 \"3\"\n  9 \"ERAENTITIES\"\n  10 \"SALE\"\n  11 \"DNRITEMS\"\n"
            "  12 \"0\"\n  13 \"1\"\n  14 \"\"\n  15 \"\"\n"
            // PRODUCT listed, not drawn.
            "  16 \"3\"\n  17 \"ERAENTITIES\"\n  18 \"SALE\"\n  19 \"DAEPRODUCT\"\n"
            "  20 \"\"\n  21 \"\"\n  22 \"0\"\n  23 \"M\"\n"
            // The symbol without a name, and the one without a DNR.
            "  24 \"7\"\n  25 \"ERAENTITIES\"\n  26 \"** not described **\"\n  27 \"DAEORDER\"\n"
            "  28 \"1\"\n  29 \"1\"\n  30 \"\"\n  31 \"\"\n"
            "  32 \"8\"\n  33 \"ERAENTITIES\"\n  34 \"UNKNOWN\"\n  35 \"DAECUSTOMER\"\n"
            "  36 \"0\"\n  37 \"1\"\n  38 \"\"\n  39 \"\"\n");
  vm_store_close(0);
}

}  // namespace

namespace {

// The completed DNRs: each participant's fields blank-padded in its own
// occurrence, "Required?" from the minimum; the role's words joined.
TEST_F(Passes, EntityRelationshipCompletion) {
  std::memcpy(shared_blk.user, "ANALYST         ", 16);
  run("ERA", 2);
  close_all();
  const std::string empty = record("DNR", "EMPTY");
  struct Want {
    int k;
    const char *type, *name, *min, *max, *role, *required;
  } wants[] = {{0, "DAE", "CUSTOMER", "0", "1", "role", "N"},
               {1, "DAE", "PRODUCT", "0", "M", "twowords", "N"},
               {2, "", "", "", "", "", ""}};
  for (const Want &w : wants) {
    EXPECT_EQ(field(empty, FLD_DNR_PART_TYPE, w.k), w.type) << w.k;
    EXPECT_EQ(field(empty, FLD_DNR_PART_RELATED, w.k), w.name) << w.k;
    EXPECT_EQ(field(empty, FLD_DNR_PART_DNRS, w.k), w.min) << w.k;
    EXPECT_EQ(field(empty, FLD_DNR_PART_DAES, w.k), w.max) << w.k;
    EXPECT_EQ(field(empty, FLD_DNR_PART_ROLE, w.k), w.role) << w.k;
    EXPECT_EQ(field(empty, FLD_DNR_PART_REQUIRED, w.k), w.required) << w.k;
  }
  // Blank-padded, never a NUL inside a field.
  const int related = floc_find(FLD_DNR_PART_RELATED)->offset;
  const int stride = floc_find(FLD_DNR_PART_RELATED)->stride;
  EXPECT_EQ(empty.substr(static_cast<size_t>(related), 32), "CUSTOMER" + std::string(24, ' '));
  const int role = floc_find(FLD_DNR_PART_ROLE)->offset + stride;
  EXPECT_EQ(empty.substr(static_cast<size_t>(role), 23), "twowords" + std::string(15, ' '));
  // Stored up to the last filled byte: occurrence 1's "Required?".
  const int required = floc_find(FLD_DNR_PART_REQUIRED)->offset + stride;
  EXPECT_EQ(static_cast<int>(empty.size()), required + 1);
  EXPECT_EQ(stored_length(pcqdd(), "DNR", "EMPTY"), required + 1);
  EXPECT_NE(empty.find("Filled in from ENTS.ERA"), std::string::npos);
  expect_modified_stamp(empty);
  // More than four digits read as M; one cardinality not beginning with 0
  // is the maximum.
  const std::string too = record("DNR", "EMPTY TOO");
  EXPECT_EQ(field(too, FLD_DNR_PART_RELATED), "ORDER");
  EXPECT_EQ(field(too, FLD_DNR_PART_DNRS), "1");
  EXPECT_EQ(field(too, FLD_DNR_PART_DAES), "M");
  EXPECT_EQ(field(too, FLD_DNR_PART_REQUIRED), "Y");
  // NOEXPL, whose only connection leads to a DNR that explodes to nothing,
  // gets nothing and is not written.
  EXPECT_EQ(field(record("DNR", "NOEXPL"), FLD_DNR_PART_RELATED), "");

  // A second run: everything is complete, nothing is written.
  const std::vector<std::string> before = all_records(pcqdd());
  reopen();
  run("ERA", 2);
  EXPECT_EQ(vlist_count(anaset.era_lists[0]), 0);
  EXPECT_EQ(vlist_count(anaset.era_lists[1]), 40);
  close_all();
  EXPECT_TRUE(all_records(pcqdd()) == before);
}

TEST_F(Passes, EntityRelationshipWithoutAuthorization) {
  close_all();
  const std::vector<std::string> before = all_records(pcqdd());
  reopen();
  shared_blk.user_class = 0x7E;
  run("ERA", 2);
  EXPECT_EQ(vlist_count(anaset.era_lists[0]), 0);
  EXPECT_EQ(vlist_count(anaset.era_lists[1]), 40);
  close_all();
  EXPECT_TRUE(all_records(pcqdd()) == before);
}

// At most ten connections of a relationship symbol are looked at; a symbol
// whose name only begins a DNR's name is not that DNR.
TEST_F(Passes, EntityRelationshipLimits) {
  GRDOC doc;
  doc.line1 = "IERA";
  doc.objs = {object(1, 44, "EMPTY"), object(2, 42, "SAL"), object(3, 0, "ORDER")};
  for (int m = 1; m <= 12; ++m) {
    const std::string label = std::to_string(m);
    doc.conns.push_back(connection(m, m % 2 ? 1 : 3, m % 2 ? 3 : 1, 0, "", label.c_str()));
  }
  doc.conns.push_back(connection(13, 2, 3, 0, "", "0,M"));
  write_diagram("LIMIT.ERA", doc);
  ana_setup("ERA");
  ASSERT_EQ(ana_era_pass("LIMIT.ERA", "ERALIMIT"), 1);
  // EMPTY: ten connections to ORDER fill occurrences 0 to 9 ("1" to "10").
  EXPECT_EQ(vlist_count(anaset.era_lists[0]), 2);
  std::string d;
  dump_list(d, "era_exceptions", anaset.era_lists[1]);
  EXPECT_EQ(d,
            "list era_exceptions \"\" 8\n  0 \"1\"\n  1 \"ERALIMIT\"\n  2 \"SAL\"\n"
            "  3 \"DAEORDER\"\n  4 \"0\"\n  5 \"M\"\n  6 \"\"\n  7 \"\"\n");
  close_all();
  const std::string empty = record("DNR", "EMPTY");
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(field(empty, FLD_DNR_PART_RELATED, k), "ORDER") << k;
    EXPECT_EQ(field(empty, FLD_DNR_PART_DAES, k), std::to_string(k + 1)) << k;
  }
}

// The related relationship's "Explosion Name" is looked at only inside the
// bytes its read brought in: beyond them it counts as empty, so ITEMS is
// no participant of SALE.
TEST_F(Passes, RelatedExplosionNameInsideTheRead) {
  FLOCENTRY *x = const_cast<FLOCENTRY *>(floc_find(FLD_DNR_EXPL_NAME));
  ASSERT_NE(x, nullptr);
  x->offset = 280;
  run("ERA", 2);
  for (int i = 0; i < vlist_count(anaset.era_lists[1]); ++i)
    EXPECT_NE(aitem(anaset.era_lists[1], i), "DNRITEMS");
  EXPECT_EQ(vlist_count(anaset.era_lists[1]), 32);
}

// The data flow pass: which flows enter (1) and leave (2) each process,
// both (3) for a flow that does both; direction code 1 turns the ends
// round, 2 makes both 3; a flow between two processes counts for both.
TEST_F(Passes, DataFlowAccess) {
  run("EPA", 1);
  std::string d;
  dump_list(d, "epa_processes", anaset.epa_processes);
  dump_list(d, "epa_flows", anaset.epa_flows);
  dump_matrix(d, "process_flows", anaset.process_flows, anaset.epa_processes, anaset.epa_flows);
  EXPECT_EQ(d,
            "list epa_processes \"\" 2\n  0 \"PRCTAKE\"\n  1 \"PRCBILL\"\n"
            "list epa_flows \"\" 6\n  0 \"DAFORDER IN\"\n  1 \"DAFTO BILL\"\n  2 \"DAFFILED\"\n"
            "  3 \"DAFINVOICE\"\n  4 \"DAFSTOCK\"\n  5 \"DAF** not described **\"\n"
            "matrix process_flows \"Process Data Flows\" 8\n"
            "  (0,0) 1\n  (0,1) 2\n  (0,2) 3\n  (0,5) 2\n"
            "  (1,1) 1\n  (1,3) 1\n  (1,4) 3\n  (1,5) 1\n");
}

// ESC and Y between two diagrams end the passes with what they found.
TEST_F(Passes, EndedBetweenDiagrams) {
  ana_dmv_arrow_answer[0] = 'M';
  ana_setup("DMV");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  scrtest_keys("{Esc}Y");
  EXPECT_EQ(ana_graph_passes(), 0);
  EXPECT_EQ(ana_abort, 1);
  EXPECT_EQ(vlist_count(anaset.dmd_lists[0]), 0);
  // Outside a batch request each diagram is named as it is read.
  ana_batch = 0;
  ana_abort = 0;
  EXPECT_EQ(ana_graph_passes(), 3);
  // The file name right-aligned in 12 columns.
  EXPECT_EQ(scrtest_text(24).substr(22, 38), "Processing DMD graph file    STOCK.DMD");
}

}  // namespace

namespace {

// A list of the store holds 32768 items: a finding goes in whole or not at
// all, and the passes say how many were left out.
TEST_F(Passes, FullListsLeaveWholeFindingsOut) {
  // What earlier batch runs of this program left for standard error.
  testing::internal::CaptureStderr();
  ana_batch_flush();
  testing::internal::GetCapturedStderr();
  // With the answer 1 there are two exceptions: PLACES, then CONFLICT.
  ana_dmv_arrow_answer[0] = '1';
  ana_setup("DMV");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  VLIST *l = anaset.dmd_lists[DMD_EXCEPTIONS];
  for (int i = 0; i < VLIST_MAXITEMS - 12; ++i) vlist_append(l, "x");
  ASSERT_EQ(ana_graph_passes(), 3);
  EXPECT_EQ(vlist_count(l), VLIST_MAXITEMS - 4) << "no part of a finding";
  EXPECT_EQ(aitem(l, VLIST_MAXITEMS - 11), "PLACES");
  // A batch request says so on standard error.
  testing::internal::CaptureStderr();
  ana_batch_flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "1 findings are not listed: their list is full (press any key)\n");
}

}  // namespace
