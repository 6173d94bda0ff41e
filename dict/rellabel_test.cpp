// Labels of entities and the wide part of rows built from relationships held
// in forms, over a dictionary made by the store: a Data Flow whose "Label"
// (its third field) lies past record byte 255, a Data Store whose "Label" is
// not among its first three fields, and a Record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/relrow.h"
#include "dict/store_testlib.h"

namespace {

// Checks label lookup and the three row layouts against entities that SetUp stores in a newly made
// dictionary. The run directory and the store set must exist before open, and open must succeed
// before add can attach a type's cursor. add builds its record in the shared RECBUF, so nothing
// kept there survives it. The tests then build padded keys with key and compare trimmed columns
// through text.
class Labels : public ::testing::Test, protected StoreRunDir {
 protected:
  void SetUp() override {
    begin();
    store_make_set(set());
    ASSERT_EQ(open(), 1);
    add("DAF", "FLOW-A", 212, "Label of flow A");
    add("DAS", "STORE-B", 412, "Label of store B");
    add("REC", "THE-RECORD", 152, "What the record is");
  }
  void TearDown() override { end(); }
  static void add(const char *code, const char *name, int at, const char *text) {
    TYPEDESC *t = type_by_code_or_name(code, 3);
    ASSERT_EQ(dict_type_attach_cursor(t), 1);
    std::memset(RECBUF, 0, RECBUF_LEN);
    std::memcpy(RECBUF, t->code, 3);
    // Name and data are padded with spaces while the rest of the header stays zero; the text then
    // goes to an offset counted from the record's start, not from its data.
    ent_pad_name(RECBUF + 3, name, 32);
    std::memset(RECBUF + ENT_DATA_OFF, ' ', t->reclen - ENT_DATA_OFF);
    std::memcpy(RECBUF + at, text, std::strlen(text));
    ASSERT_EQ(dict_add_entity(t->cursor, RECBUF, t->reclen, 0), 1);
  }
  static std::vector<unsigned char> key(const char *code, const char *name) {
    std::vector<unsigned char> k(RELKEY_LEN, ' ');
    std::memcpy(k.data(), code, 3);
    std::memcpy(k.data() + 3, name, std::strlen(name));
    return k;
  }
  static std::string text(const unsigned char *p, int n) {
    std::string s(reinterpret_cast<const char *>(p), static_cast<size_t>(n));
    // An all-blank column gives npos, which wraps to 0, so the whole string is erased and compares
    // equal to "".
    return s.erase(s.find_last_not_of(' ') + 1);
  }
};

}  // namespace

TEST_F(Labels, TheLabelFieldAmongTheFirstThreeIsReadWhole) {
  RELLABEL cache;
  char out[REL_LABEL_LEN];
  EXPECT_EQ(rel_label_cached(&cache, key("DAF", "FLOW-A").data(), out), 1);
  EXPECT_EQ(text(reinterpret_cast<unsigned char *>(out), REL_LABEL_LEN), "Label of flow A");
  EXPECT_EQ(cache.offset, 212) << "bytes 212-271";
  // Same type code as before, so the cached offset 212 is reused and it is the read of the entity
  // that fails.
  EXPECT_EQ(rel_label_cached(&cache, key("DAF", "NOT-THERE").data(), out), -2);
  EXPECT_EQ(std::string(out, REL_LABEL_LEN), std::string(REL_LABEL_LEN, ' '));
  EXPECT_EQ(cache.type, nullptr) << "a missing entity clears the cache";
  // Fails before any record is read: the search stops after three fields and leaves the offset at
  // -1.
  EXPECT_EQ(rel_label_cached(&cache, key("DAS", "STORE-B").data(), out), -2) << "its Label is the fifth field";
  EXPECT_EQ(cache.offset, -1);
}

TEST_F(Labels, FormHeldRowsTakeTheShapeTheFlagsChoose) {
  std::vector<unsigned char> rec(RECBUF_LEN, 0);
  TYPEDESC *t = type_by_code_or_name("REC", 3);
  const auto own = key("REC", "THE-RECORD");
  ASSERT_EQ(dict_read_ge(t->cursor, rec.data(), RECBUF_LEN, reinterpret_cast<const char *>(own.data()) + 3, 32, 48), 1);
  RELTYPE e{};
  std::vector<unsigned char> row(RELROW_AUDIT_LEN + REL_FORM_WIDE_MAX, 0);
  const auto partner = key("DAF", "FLOW-A");
  ASSERT_EQ(rel_report_row(0, row.data(), nullptr, rec.data(), partner.data(), "Uses"), 1);
  unsigned char *w = row.data() + RELROW_AUDIT_LEN;
  // Shared by the calls below, as over the rows of a report; labels A, B and C use slots 0, 1 and
  // 2.
  RELLABEL caches[3];

  EXPECT_EQ(rel_form_row_shape(0, &e, row.data(), rec.data(), caches), RELROW_AUDIT_LEN + 120);
  EXPECT_EQ(text(w, 60), "What the record is");
  EXPECT_EQ(text(w + 60, 60), "") << "no label flag";
  EXPECT_EQ(rel_form_row_shape(REL_NAV_LABEL_C, &e, row.data(), rec.data(), caches), RELROW_AUDIT_LEN + 120);
  EXPECT_EQ(text(w + 60, 60), "Label of flow A") << "key B, the verb not Contained-In";
  // The label written by the call before must be gone: the wide part is blanked at each call, and
  // this shape asks for the A flag, which is not set.
  EXPECT_EQ(rel_form_row_shape(REL_NAV_SHAPE_CHOSEN | REL_NAV_LABEL_C, &e, row.data(), rec.data(), caches),
            RELROW_AUDIT_LEN + 120);
  EXPECT_EQ(text(w + 60, 60), "") << "shape 0x40 labels under 0x1000";

  EXPECT_EQ(rel_form_row_shape(REL_NAV_SHAPE_PAIR | REL_NAV_LABEL_B, &e, row.data(), rec.data(), caches),
            RELROW_AUDIT_LEN + 600);
  EXPECT_EQ(text(w + 108, 60), "Label of flow A");
  // The identity block starts at 504: 35 bytes of code and name, one blank, then the record's text
  // at 540.
  EXPECT_EQ(text(w + 504, 35), "RECTHE-RECORD");
  EXPECT_EQ(text(w + 540, 60), "What the record is");

  e.dir = 1;  // named by its inverse text: key B comes first
  // With dir 1 the keys change places, so the A flag now labels key B, FLOW-A, in the first
  // column. The identity block sits two bytes further on than in the pair shape.
  EXPECT_EQ(rel_form_row_shape(REL_NAV_SHAPE_GRAPH | REL_NAV_LABEL_A, &e, row.data(), rec.data(), caches),
            RELROW_AUDIT_LEN + 602);
  EXPECT_EQ(text(w, 60), "Label of flow A");
  EXPECT_EQ(text(w + 506, 35), "RECTHE-RECORD");
  EXPECT_EQ(text(w + 542, 60), "What the record is");
}
