// Tests of the relationship records of a built dictionary: the sample's,
// derived through the store and written for its diagrams, and saves whose
// effects the dumper shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/relrec.h"
#include "dict/store_testlib.h"
#include "keyfile/isam.h"
#include "platform/pfile.h"
#include "platform/sys.h"
#include "tools/dictbuild/dbtestlib.h"
#include "tools/dictbuild/dictbuild.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace {

namespace fs = std::filesystem;

// The dump without its intent line (a save leaves its last id and
// operation there).
std::string body(const std::string &dump) { return dump.substr(dump.find('\n') + 1); }
std::string intent_line(const std::string &dump) { return dump.substr(0, dump.find('\n')); }

// A run directory whose set directory is the current one.
class DeriveTest : public ::testing::Test, protected StoreRunDir {
 protected:
  void SetUp() override { begin(); }
  void TearDown() override { end(); }

  std::string dump() const {
    std::string out, err;
    EXPECT_EQ(db_dump(set().c_str(), out, err), 1) << err;
    return out;
  }
  // Builds the set from a source, with its relationship records.
  void build(const std::string &source) {
    DBSOURCE src;
    std::string err;
    ASSERT_EQ(db_parse(source, src, err, sys.c_str()), 1) << err;
    ASSERT_EQ(db_write(src, set().c_str(), err), 1) << err;
    ASSERT_EQ(db_derive(src, set().c_str(), sys.c_str(), err), 1) << err;
  }
  void copy_sample() {
    for (const char *ext : {".dat", ".idx"}) fs::copy_file(db_built("sample/pcqdd") + ext, set() + ext);
  }

  static TYPEDESC *type(const char *code) { return type_by_code_or_name(code, 3); }
  // Reads the entity into RECBUF through its type's cursor.
  static int read(const char *code, const char *name) {
    TYPEDESC *t = type(code);
    dict_type_attach_cursor(t);
    char padded[32];
    ent_pad_name(reinterpret_cast<unsigned char *>(padded), name, 32);
    return dict_read_ge(t->cursor, RECBUF, RECBUF_LEN, padded, 32, 0);
  }
  static int modify(const char *code) {
    TYPEDESC *t = type(code);
    return dict_modify_entity(t->cursor, RECBUF, t->reclen, 0);
  }
};

// The sample holds the records its forms and diagrams imply; the ids and
// the "LOG" record's last id follow the new records.
TEST_F(DeriveTest, TheSampleHoldsWhatItsFormsAndDiagramsImply) {
  copy_sample();
  const std::string d = dump();
  auto r = db_records(d);
  auto id = [&](const std::string &key) {
    const std::string &v = r[key];
    return std::atoi(v.c_str() + 3);
  };
  const int cust = id("1 REC CUSTOMER"), order = id("1 REC ORDER");
  const auto form = [](int i, int t, int v) {
    return "    id " + std::to_string(i) + " type " + std::to_string(t) + ", id " + std::to_string(i) +
           " type " + std::to_string(t) + ", verb " + std::to_string(v) + " direction 1 origin 255\n";
  };
  const std::string number = r["2 ELE CUSTOMER-NUMBER"];
  EXPECT_NE(number.find("length 253\n    entries 2\n" + form(cust, 2, 1) + form(order, 2, 1)), std::string::npos)
      << number;
  EXPECT_NE(r["2 ELE ORDER-NUMBER"].find(form(id("1 DAS ORDERS"), 4, 5)), std::string::npos);
  EXPECT_EQ(r.count("2 ELE CUSTOMER-FAX"), 0u) << "no record names it";

  // The data model diagram draws PLACES from ORDER to CUSTOMER (its ends
  // reversed): ORDER's record holds the forward entry, CUSTOMER's the
  // inverse one, the graph's class 3 record both.
  const int dmd = id("1 DMD ORDER MODEL"), c = id("1 DAE CUSTOMER"), o = id("1 DAE ORDER");
  const auto diag = [](int a, int ta, int b, int tb, int v, int direction) {
    return "    id " + std::to_string(a) + " type " + std::to_string(ta) + ", id " + std::to_string(b) + " type " +
           std::to_string(tb) + ", verb " + std::to_string(v) + " direction " + std::to_string(direction) + " origin 0\n";
  };
  EXPECT_NE(r["2 DAE ORDER"].find(diag(dmd, 23, c, 5, 2, 0)), std::string::npos) << r["2 DAE ORDER"];
  EXPECT_NE(r["2 DAE CUSTOMER"].find(diag(dmd, 23, o, 5, 2, 1)), std::string::npos);
  EXPECT_NE(r["2 DAE CUSTOMER"].find(diag(dmd, 23, dmd, 23, 1, 1)), std::string::npos);
  EXPECT_NE(r["2 DMD ORDER MODEL"].find(diag(dmd, 23, c, 5, 1, 0)), std::string::npos);
  for (const std::string &e : {diag(o, 5, c, 5, 2, 0), diag(c, 5, o, 5, 2, 1)})
    EXPECT_NE(r["3 DMD ORDER MODEL"].find(e), std::string::npos) << r["3 DMD ORDER MODEL"];
  // A diagram without mapped connections shows its objects only.
  EXPECT_EQ(r.count("3 ERA ORDER ENTITIES"), 0u);
  EXPECT_NE(r["2 ERA ORDER ENTITIES"].find("entries 3\n"), std::string::npos);

  int highest = 0;
  for (auto &[k, v] : r)
    if (k[0] != '0') highest = std::max(highest, std::atoi(v.c_str() + 3));
  EXPECT_NE(d.find("status 0 last id " + std::to_string(highest) + "\n"), std::string::npos);
  EXPECT_GT(highest, id("1 DOF BILLING"));
}

// Saving every entity of the sample again changes none of its records.
TEST_F(DeriveTest, ResavingEverySampleEntityChangesNothing) {
  copy_sample();
  const std::string before = dump();
  ASSERT_EQ(open(), 1);
  int saved = 0;
  for (auto &[key, v] : db_records(before)) {
    if (key[0] != '1') continue;
    // "1 CODE NAME": the type by its number for codes the metamodel gives.
    const std::string code = key.substr(2, 3), name = key.substr(6);
    TYPEDESC *t = type(code.c_str());
    if (!t) t = type_by_number(20);
    ASSERT_NE(t, nullptr) << key;
    dict_type_attach_cursor(t);
    char padded[32];
    ent_pad_name(reinterpret_cast<unsigned char *>(padded), name.c_str(), 32);
    ASSERT_EQ(dict_read_ge(t->cursor, RECBUF, RECBUF_LEN, padded, 32, 0), 1) << key;
    ASSERT_EQ(dict_modify_entity(t->cursor, RECBUF, t->reclen, 0), 1) << key;
    ++saved;
  }
  EXPECT_GT(saved, 60);
  ASSERT_EQ(dict_close(&dict_files[0]), 1);
  const std::string after = dump();
  EXPECT_EQ(body(after), body(before));
  EXPECT_EQ(intent_line(after).rfind("intent flag 0 ", 0), 0u);
}

const char *const k_small =
    "stamp \"SUITE\" 261226\n"
    "entity DAE \"CUSTOMER\"\n"
    "entity DNR \"LINK\"\n"
    "field \"Explosion Type\" \"DAE\"\n"
    "field \"Explosion Name\" \"CUSTOMER\"\n"
    "entity REC \"R\"\n"
    "field \"ELE/REC Name\" 0 \"E1\"\n"
    "field \"E/R Flag\" 0 \"E\"\n";

// Moving a name to a field of another verb replaces its entry; the delete
// then leaves nothing behind.
TEST_F(DeriveTest, AVerbChangeInTheDump) {
  build(k_small);
  auto r = db_records(dump());
  EXPECT_NE(r["2 DAE CUSTOMER"].find("entries 1\n    id 2 type 8, id 2 type 8, verb 3 direction 1 origin 255\n"),
            std::string::npos)
      << r["2 DAE CUSTOMER"];

  ASSERT_EQ(open(), 1);
  ASSERT_EQ(read("DNR", "LINK"), 1);
  std::memset(RECBUF + ENT_DATA_OFF + 92, ' ', 35);   // the explosion
  std::memcpy(RECBUF + ENT_DATA_OFF + 127, "DAECUSTOMER", 11);  // participant 1
  ASSERT_EQ(modify("DNR"), 1);
  ASSERT_EQ(dict_close(&dict_files[0]), 1);
  r = db_records(dump());
  EXPECT_NE(r["2 DAE CUSTOMER"].find("entries 1\n    id 2 type 8, id 2 type 8, verb 2 direction 1 origin 255\n"),
            std::string::npos)
      << r["2 DAE CUSTOMER"];

  ASSERT_EQ(open(), 1);
  ASSERT_EQ(read("DNR", "LINK"), 1);
  ASSERT_EQ(dict_delete_entity(type("DNR")->cursor), 1);
  ASSERT_EQ(dict_close(&dict_files[0]), 1);
  EXPECT_EQ(db_records(dump()).count("2 DAE CUSTOMER"), 0u);
}

// The file layer fails each read of a modify in turn. A save that fails
// returns the read's status and the dump shows the intent record set on the
// modify, the Record as it was, and the relationship records as the removes
// and adds had got: a failed read of E2's record (which does not exist yet)
// ends the save instead of dropping its entry.
TEST_F(DeriveTest, AFailedReadInTheDump) {
  build(k_small);
  // A handler with three node buffers and no read windows, so that the
  // save's reads reach the files.
  isam_reset();
  ASSERT_EQ(isam_init(3, 12, 8), 0);
  for (const char *ext : {".dat", ".idx"}) fs::copy_file(set() + ext, dir + "/keep" + ext);
  int failed = 0, between = 0;
  bool done = false;
  for (long k = 1; k <= 60 && !done; ++k) {
    for (const char *ext : {".dat", ".idx"})
      fs::copy_file(dir + "/keep" + ext, set() + ext, fs::copy_options::overwrite_existing);
    ASSERT_EQ(open(), 1);
    ASSERT_EQ(read("REC", "R"), 1);
    std::memcpy(RECBUF + ENT_DATA_OFF + 92, "E2", 2);
    scrtest_keys("   ");
    pf_hook_fail(PF_CALL_READ, k, PF_FAULT_IO);
    const int st = modify("REC");
    done = pf_hook_armed();
    pf_hook_clear();
    dict_close_all();
    dict_release_all();
    const std::string d = dump();
    auto r = db_records(d);
    const bool e1 = r.count("2 ELE E1"), e2 = r.count("2 ELE E2");
    const bool r_new = d.find("    @212 \"E2\"") != std::string::npos;
    if (st == 1) {
      EXPECT_TRUE(!e1 && e2 && r_new) << "k=" << k << "\n" << d;
      continue;
    }
    ++failed;
    EXPECT_EQ(intent_line(d), "intent flag 1 id 3 operation 3 name \"\"") << "k=" << k;
    EXPECT_FALSE(e1 && e2) << "k=" << k << ": the adds follow the removes";
    if (!r_new) between += !e1 && !e2;
  }
  EXPECT_TRUE(done);
  EXPECT_GT(failed, 0);
  EXPECT_GT(between, 0) << "no read of E2's record was failed";
  isam_reset();
}

}  // namespace
