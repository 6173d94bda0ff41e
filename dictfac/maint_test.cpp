// Delete, Copy and Rename through the facility's dispatch with scripted keys
// over the fixture dictionary "maint" (dictfac/testdata/maint.dict): the
// questions and counts of Delete, locks, the files of diagram and data
// entry types, the queue entry of a copied diagram, the keyed steps of a
// rename and their failures, the rename in the Records' element lists, and
// where the cascades are asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

#include "dict/audit.h"
#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dict/relrec.h"
#include "dict/queue.h"
#include "dictfac/fac.h"
#include "dictfac/fac_testlib.h"
#include "dictfac/maint.h"
#include "keyfile/kf.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

// A count message as msg_show_count writes it.
std::string counted(long n, int m) { return (std::to_string(n) + "    ").substr(0, 4) + fac_message(m).substr(4); }

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
void spit(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
// Bytes that no two positions of a short file share by chance.
std::string chart_bytes() {
  std::string s;
  for (int i = 0; i < 1500; i++) s += static_cast<char>((i * 37 + i / 256) & 0xFF);
  return s;
}
// Seven characters of A-Z0-5 (a unique name), then the given tail.
bool unique_named(const std::string &name, const std::string &tail) {
  if (name.size() != 7 + tail.size() || name.compare(7, std::string::npos, tail) != 0) return false;
  for (int i = 0; i < 7; i++)
    if (!((name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= '0' && name[i] <= '5'))) return false;
  return true;
}
std::string queue_header() { return std::string(QUEUE_FILE, QUEUE_HDR_LEN); }

struct Intent {
  unsigned flag, op;
  int32_t id;
  std::string name;
};

class MaintRun : public ::testing::Test {
 protected:
  FacTestDir env;
  bool started = false;

  void SetUp() override {
    env.begin("maint");
    if (HasFatalFailure()) return;
    shared_blk.mode = 0;
    user(0);
    restart();
  }
  void TearDown() override {
    pf_hook_clear();
    if (started) fac_shutdown();
    dict_hooks.rel_derive = nullptr;
    shared_blk.mode = 0;
    env.end();
  }

  // A fresh copy of the fixture and no diagram files, opened by a new run.
  void restart() {
    if (started) fac_shutdown();
    started = false;
    for (const std::string &f : with_extension(".STC")) fs::remove(env.dir + "/" + f);
    FacTestDir::install(env.dir + "/pcqdd", "maint");
    FacTestDir::install(env.sys + "sld", "menus");
    fac = FACSTATE{};
    ent_sysdef_reset();
    ent_verb_code_reset();
    spit(QUEUE_FILE, queue_header());
    ASSERT_EQ(fac_init(), ST_OK);
    started = true;
  }
  // The bundled sample and its data flow diagram instead of the fixture.
  void restart_sample() {
    restart();
    fac_shutdown();
    started = false;
    const std::string from = std::string(std::getenv("SUITE_BINARY_DIR")) + "/sample/";
    for (const char *f : {"pcqdd.dat", "pcqdd.idx", "ORDFLOW.DFD"})
      fs::copy_file(from + f, env.dir + "/" + f, fs::copy_options::overwrite_existing);
    dict_hooks.rel_derive = rel_derive_from_record;  // as the program's start plugs it in
    ASSERT_EQ(fac_init(), ST_OK);
    started = true;
  }
  // The entries of an entity's class 2 record that name the id (as id A).
  static int entries_naming(const char *code, const char *name, int32_t id) {
    const std::vector<unsigned char> r = stored(code, name, KEY_RELFORM);
    int n = 0;
    for (int i = 0; !r.empty() && i < rel_entry_count(r.data()); i++)
      if (rel_entry_at(r.data(), i).ida == id) n++;
    return n;
  }
  static void user(int cls) {
    std::memset(shared_blk.user, 0, sizeof shared_blk.user);
    std::memcpy(shared_blk.user, "ANALYST", 7);
    shared_blk.user_class = static_cast<int16_t>(cls);
    shared_blk.insert_mode = 0;
  }
  // One action of the action menu on a type, the keys queued first.
  static int act(const char *code, ACTMASK action, const std::string &keys) {
    msg_show(nullptr);
    ph_keys_clear();
    EXPECT_TRUE(scrtest_keys(keys.c_str())) << keys;
    return fac_dispatch_action(type_by_code_or_name(code, ENT_CODE_LEN), action);
  }
  // A record as the project dictionary holds it under key class 1 or 9
  // (empty when there is none).
  static std::vector<unsigned char> stored(const char *code, const char *name, int keyclass = KEY_ENTITY) {
    std::vector<unsigned char> buf(RECBUF_LEN, 0);
    static DICTCUR cur;
    dict_cursor_init(&dict_files[0], &cur, type_by_code_or_name(code, ENT_CODE_LEN), keyclass);
    if (dict_read_ge(&cur, buf.data(), RECBUF_LEN, fac_padded(name).c_str(), ENT_NAME_LEN, 0) != ST_OK) buf.clear();
    dict_files[0].current = nullptr;
    return buf;
  }
  static bool exists(const char *code, const char *name) { return !stored(code, name).empty(); }
  static int32_t id_of(const std::vector<unsigned char> &r) { return r.empty() ? 0 : ent_get32(r.data() + ENT_ID_OFF); }
  static std::string text(const std::vector<unsigned char> &r, int at, int n) {
    return r.size() < static_cast<size_t>(at + n) ? "" : std::string(reinterpret_cast<const char *>(r.data()) + at, n);
  }
  static Intent intent() {
    unsigned char b[INTENT_LEN] = {};
    EXPECT_EQ(kf_raw_read(dict_files[0].handle, INTENT_POS, b, INTENT_LEN), KF_OK);
    return {ent_get16(b), ent_get16(b + 6), ent_get32(b + 2), fac_trimmed(std::string(reinterpret_cast<char *>(b + 8), 32))};
  }
  std::string files() const { return slurp(env.dir + "/pcqdd.dat") + slurp(env.dir + "/pcqdd.idx"); }
  // The files of the directory with that extension.
  std::set<std::string> with_extension(const std::string &ext) const {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(env.dir))
      if (e.path().extension() == ext) names.insert(e.path().filename().string());
    return names;
  }
};

// ---- Delete -------------------------------------------------------------------------

// The questions of Delete, answered every way, each on a fresh copy of the
// fixture. A pattern opens the selection list first (its first line keeps
// the pattern, the next picks one name).
TEST_F(MaintRun, DeleteAsksAndCounts) {
  struct Case {
    const char *keys;
    int status;
    std::vector<const char *> gone, kept;
    std::string line;   // row 24 afterwards
  } cases[] = {
      {"A{Enter}y", 1, {"A"}, {"KEYED"}, counted(1, 7)},
      {"A{Enter}n", 1, {}, {"A"}, counted(0, 7)},
      {"A{Enter}{Esc}", 1, {}, {"A"}, counted(0, 7)},
      {"NOSUCH{Enter}", -2, {}, {"A"}, fac_message(31)},
      {"OLD*{Enter}{Enter}{Esc}", 26, {}, {"OLD-1", "OLD-2", "OLD-3"}, counted(0, 7)},
      // N: every match unasked (class 0 does not look at locks).
      {"OLD*{Enter}{Enter}n", 1, {"OLD-1", "OLD-2", "OLD-3"}, {"A", "KEYED"}, counted(3, 7)},
      {"OLD*{Enter}{Enter}yyny", 1, {"OLD-1", "OLD-3"}, {"OLD-2"}, counted(2, 7)},
      {"OLD*{Enter}{Enter}yy{Esc}", 1, {"OLD-1"}, {"OLD-2", "OLD-3"}, counted(1, 7)},
      // One name picked from the list is a single name.
      {"OLD*{Enter}{Down}{Enter}y", 1, {"OLD-1"}, {"OLD-2", "OLD-3"}, counted(1, 7)},
  };
  for (const Case &c : cases) {
    restart();
    EXPECT_EQ(act("ELE", ACT_DELETE, c.keys), c.status) << c.keys;
    EXPECT_EQ(scrtest_keys_left(), 0u) << c.keys;
    for (const char *n : c.gone) EXPECT_FALSE(exists("ELE", n)) << c.keys << " " << n;
    for (const char *n : c.kept) EXPECT_TRUE(exists("ELE", n)) << c.keys << " " << n;
    EXPECT_TRUE(exists("REC", "OLD-9")) << c.keys << ": another type's match";
    EXPECT_EQ(fac_row24(), c.line) << c.keys;
    EXPECT_EQ(intent().flag, 0u) << c.keys;
  }
  // The question per entity carries the name from position 15.
  restart();
  EXPECT_EQ(act("ELE", ACT_DELETE, "A{Enter}{AltF1}Q4n"), 1);
  std::string question = fac_message(4);
  question.resize(80, ' ');
  question.replace(15, 32, fac_padded("A"));
  EXPECT_EQ(fac_trimmed(scrtest_snap_row("Q4", 24)), fac_trimmed(question));
  EXPECT_EQ(fac_trimmed(scrtest_snap_row("Q4", 24)).substr(0, 16), "Delete entity: A");
}

// A user of class 126 deleting "OLD*" unasked: the last match, the type's
// last Element, is locked by OTHER; the delete ends at the end of the type
// with the two others deleted, and the Record OLD-9 behind it stays.
TEST_F(MaintRun, APatternDeleteOfClass126EndsAtTheTypesEnd) {
  user(126);
  restart();
  EXPECT_EQ(act("ELE", ACT_DELETE, "OLD*{Enter}{Enter}n"), 1);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_FALSE(exists("ELE", "OLD-1"));
  EXPECT_FALSE(exists("ELE", "OLD-2"));
  EXPECT_TRUE(exists("ELE", "OLD-3"));
  EXPECT_TRUE(exists("REC", "OLD-9"));
  EXPECT_EQ(fac_row24(), counted(2, 7));
  // The locked one alone: refused with message 17, no count.
  EXPECT_EQ(act("ELE", ACT_DELETE, "OLD-3{Enter}"), -2);
  EXPECT_TRUE(exists("ELE", "OLD-3"));
  EXPECT_EQ(fac_row24().substr(0, 40), fac_padded("OLD-3", 33) + "; OTHER");
  user(0);
}

// The record goes first, then its files: a data entry type's data and
// index files, a diagram's file; a stored name not of the type's form is
// reported and its file left alone. Whenever the record delete fails (each
// write of it failed in turn), the file stays.
TEST_F(MaintRun, DeleteRemovesTheRecordThenItsFiles) {
  spit("CHART01.STC", chart_bytes());
  spit("ENTRY01.DAT", "data");
  spit("ENTRY01.IDX", "index");
  fs::create_directory(env.dir + "/SUB");
  spit(env.dir + "/SUB/XYZ.STC", "elsewhere");
  EXPECT_EQ(act("STC", ACT_DELETE, "CHART{Enter}y"), 1);
  EXPECT_FALSE(exists("STC", "CHART"));
  EXPECT_FALSE(fs::exists("CHART01.STC"));
  EXPECT_EQ(act("SDE", ACT_DELETE, "ENTRY{Enter}y"), 1);
  EXPECT_FALSE(exists("SDE", "ENTRY"));
  EXPECT_FALSE(fs::exists("ENTRY01.DAT"));
  EXPECT_FALSE(fs::exists("ENTRY01.IDX"));
  EXPECT_EQ(act("STC", ACT_DELETE, "BADFILE{Enter}y{AltF1}B1"), 1);
  EXPECT_FALSE(exists("STC", "BADFILE"));
  EXPECT_EQ(slurp(env.dir + "/SUB/XYZ.STC"), "elsewhere");
  EXPECT_EQ(fac_trimmed(scrtest_snap_row("B1", 24)).rfind("System Error QND  3.105.", 0), 0u)
      << scrtest_snap_row("B1", 24);

  int failed = 0;
  bool finished = false;
  for (int k = 1; k <= 60 && !finished; k++) {
    restart();
    spit("CHART01.STC", chart_bytes());
    pf_hook_fail(PF_CALL_WRITE, k, PF_FAULT_IO);
    const int st = act("STC", ACT_DELETE, "CHART{Enter}y");
    finished = pf_hook_armed();
    pf_hook_clear();
    const bool record = exists("STC", "CHART");
    EXPECT_EQ(record, fs::exists("CHART01.STC")) << "k=" << k << ": the file follows the record";
    if (record) {
      EXPECT_NE(st, 1) << "k=" << k;
      EXPECT_EQ(slurp("CHART01.STC"), chart_bytes()) << "k=" << k;
      failed++;
    }
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(failed, 0);
}

// The operations of the intent records that a failure injected at each
// write of the action leaves set, and whether the entity then stays under
// its name (for a rename: no entity under the new name either).
struct Interrupted {
  std::set<int> ops;
  bool kept = true;
};

// Diagrams and the entities drawn on them get their cascade before the
// record goes: a failure inside the cascade leaves its intent record (5 a
// graph delete, 6 a content delete) and the entity.
TEST_F(MaintRun, DeleteRunsTheCascadesFirst) {
  auto interrupt = [&](const char *code, const char *name) {
    Interrupted r;
    for (int k = 1; k < 40; k++) {
      restart();
      pf_hook_fail(PF_CALL_WRITE, k, PF_FAULT_IO);
      act(code, ACT_DELETE, std::string(name) + "{Enter}y");
      const bool finished = pf_hook_armed();
      pf_hook_clear();
      if (finished) break;
      const Intent i = intent();
      if (i.flag && (i.op == INTENT_GRAPH_DELETE || i.op == INTENT_CONTENT_DELETE)) {
        r.ops.insert(i.op);
        if (!exists(code, name)) r.kept = false;
      }
    }
    return r;
  };
  Interrupted r = interrupt("DFD", "FLOW");
  EXPECT_EQ(r.ops, std::set<int>{INTENT_GRAPH_DELETE});
  EXPECT_TRUE(r.kept);
  r = interrupt("PRC", "P1");
  EXPECT_EQ(r.ops, std::set<int>{INTENT_CONTENT_DELETE});
  EXPECT_TRUE(r.kept);
  r = interrupt("ELE", "A");
  EXPECT_TRUE(r.ops.empty()) << "an Element is drawn on no diagram";

  restart();
  EXPECT_EQ(act("DFD", ACT_DELETE, "FLOW{Enter}y"), 1);
  EXPECT_FALSE(exists("DFD", "FLOW"));
  EXPECT_EQ(intent().flag, 0u);
}

// Deleting the sample's DAS ORDERS: the diagram cascade blanks it on ORDER
// FLOW and takes the diagram's entries, and the delete that follows still
// finds the entity's own record to take its form entries from REC ORDER and
// ELE ORDER-NUMBER.
TEST_F(MaintRun, DeletingADrawnStoreTakesItsDiagramAndFormEntries) {
  restart_sample();
  const int32_t das = id_of(stored("DAS", "ORDERS"));
  ASSERT_NE(das, 0);
  EXPECT_EQ(entries_naming("REC", "ORDER", das), 1);
  EXPECT_EQ(entries_naming("ELE", "ORDER-NUMBER", das), 1);
  const std::string before = slurp(env.dir + "/ORDFLOW.DFD");
  ASSERT_NE(before.find(fac_padded("ORDERS") + "\r\n"), std::string::npos);
  EXPECT_EQ(act("DAS", ACT_DELETE, "ORDERS{Enter}y"), 1);
  EXPECT_FALSE(exists("DAS", "ORDERS"));
  EXPECT_EQ(entries_naming("REC", "ORDER", das), 0);
  EXPECT_EQ(entries_naming("ELE", "ORDER-NUMBER", das), 0);
  EXPECT_TRUE(stored("DAS", "ORDERS", KEY_RELFORM).empty());
  const std::string after = slurp(env.dir + "/ORDFLOW.DFD");
  EXPECT_EQ(after.find(fac_padded("ORDERS") + "\r\n"), std::string::npos);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(intent().flag, 0u);
}

// ---- Copy -----------------------------------------------------------------------------

// A Structure Chart copied with its diagram file: a new file name of seven
// characters of A-Z0-5 and ".STC", the same bytes, the queue entry {name,
// id, 1}, message 5. A failing file copy adds nothing and queues nothing;
// every write of the copy failed in turn leaves the new file exactly when
// the new record stands.
TEST_F(MaintRun, CopyingAStructureChartCopiesItsFileAndQueuesIt) {
  spit("CHART01.STC", chart_bytes());
  const std::string dict_before = files();
  EXPECT_EQ(act("STC", ACT_COPY, "CHART{Tab}CHART2{Enter}"), 1);
  EXPECT_EQ(fac_row24(), fac_message(5));
  const std::vector<unsigned char> copy = stored("STC", "CHART2");
  ASSERT_FALSE(copy.empty());
  const std::string name = fac_trimmed(text(copy, ENT_DATA_OFF, ENT_FILE_NAME_LEN));
  EXPECT_TRUE(unique_named(name, ".STC")) << name;
  EXPECT_NE(name, "CHART01.STC");
  EXPECT_EQ(slurp(name), chart_bytes());
  EXPECT_EQ(slurp("CHART01.STC"), chart_bytes());
  EXPECT_EQ(fac_trimmed(text(stored("STC", "CHART"), ENT_DATA_OFF, 12)), "CHART01.STC");
  const int32_t id = id_of(copy);
  EXPECT_GT(id, id_of(stored("STC", "CHART")));
  std::string entry = name.substr(0, 11);
  for (int i = 0; i < 4; i++) entry += static_cast<char>((id >> (8 * i)) & 0xFF);
  entry += '\x01';
  EXPECT_EQ(slurp(QUEUE_FILE), queue_header() + entry);
  EXPECT_EQ(text(copy, ENT_ADDBY_OFF, 7), "ANALYST");
  EXPECT_EQ(ent_get32(copy.data() + ENT_ADDDATE_OFF), 870305);
  EXPECT_NE(files(), dict_before);

  // The file copy fails: nothing is added, queued or left on disk.
  restart();
  spit("CHART01.STC", chart_bytes());
  const std::string untouched = files();
  pf_hook_fail(PF_CALL_WRITE, 1, PF_FAULT_NOSPACE);
  EXPECT_EQ(act("STC", ACT_COPY, "CHART{Tab}CHART2{Enter}{AltF1}C1"), ST_FAIL);
  pf_hook_clear();
  EXPECT_EQ(fac_trimmed(scrtest_snap_row("C1", 24)).rfind("System Error QND  2.", 0), 0u) << scrtest_snap_row("C1", 24);
  EXPECT_FALSE(exists("STC", "CHART2"));
  EXPECT_EQ(slurp(QUEUE_FILE), queue_header());
  EXPECT_EQ(with_extension(".STC"), std::set<std::string>{"CHART01.STC"});
  EXPECT_EQ(files(), untouched);

  int failed = 0;
  bool finished = false;
  for (int k = 2; k <= 80 && !finished; k++) {
    restart();
    spit("CHART01.STC", chart_bytes());
    pf_hook_fail(PF_CALL_WRITE, k, PF_FAULT_IO);
    act("STC", ACT_COPY, "CHART{Tab}CHART2{Enter}");
    finished = pf_hook_armed();
    pf_hook_clear();
    const bool record = exists("STC", "CHART2");
    EXPECT_EQ(with_extension(".STC").size(), record ? 2u : 1u) << "k=" << k;
    if (!record) {
      EXPECT_EQ(slurp(QUEUE_FILE), queue_header()) << "k=" << k;
      failed++;
    }
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(failed, 0);
}

TEST_F(MaintRun, CopyCases) {
  spit("ENTRY01.DAT", "data part");
  spit("ENTRY01.IDX", "index part");
  // A plain copy: the same data under a new id, stamped as added.
  EXPECT_EQ(act("ELE", ACT_COPY, "A{Tab}A-COPY{Enter}"), 1);
  const std::vector<unsigned char> a = stored("ELE", "A"), copy = stored("ELE", "A-COPY");
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(text(copy, 216, 13), "The element A");
  EXPECT_NE(id_of(copy), id_of(a));
  EXPECT_EQ(ent_get16(copy.data() + ENT_MODCOUNT_OFF), 0);
  EXPECT_EQ(intent().flag, 0u);

  // Refusals write nothing.
  const std::string before = files();
  EXPECT_EQ(act("ELE", ACT_COPY, "A{Tab}KEYED{Enter}"), -2);
  EXPECT_EQ(fac_row24(), fac_message(9));
  EXPECT_EQ(act("ELE", ACT_COPY, "NOSUCH{Tab}OTHER{Enter}"), -2);
  EXPECT_EQ(fac_row24(), fac_message(31));
  EXPECT_EQ(act("STC", ACT_COPY, "BADFILE{Tab}BAD2{Enter}{AltF1}B2"), -2);
  EXPECT_EQ(fac_trimmed(scrtest_snap_row("B2", 24)).rfind("System Error QND  2.105.", 0), 0u);
  EXPECT_FALSE(exists("STC", "BAD2"));
  EXPECT_EQ(files(), before);
  EXPECT_EQ(slurp(QUEUE_FILE), queue_header());

  // A data entry's data and index files are copied under the new name.
  EXPECT_EQ(act("SDE", ACT_COPY, "ENTRY{Tab}ENTRY2{Enter}"), 1);
  const std::string name = fac_trimmed(text(stored("SDE", "ENTRY2"), ENT_DATA_OFF, ENT_FILE_NAME_LEN));
  EXPECT_TRUE(unique_named(name, "")) << name;
  EXPECT_EQ(slurp(name + ".DAT"), "data part");
  EXPECT_EQ(slurp(name + ".IDX"), "index part");
  EXPECT_EQ(slurp(QUEUE_FILE), queue_header()) << "only diagrams are queued";

  // A Relationship Verb gets the next code.
  EXPECT_EQ(act("RLV", ACT_COPY, "R-VERB{Tab}R-VERB2{Enter}"), 1);
  EXPECT_EQ(stored("RLV", "R-VERB2").at(RLV_CODE_OFF), 6);

  // Class 126 may copy what another user locked: the copy is not locked.
  user(126);
  EXPECT_EQ(act("ELE", ACT_COPY, "OLD-3{Tab}OLD-4{Enter}"), 1);
  const std::vector<unsigned char> unlocked = stored("ELE", "OLD-4");
  ASSERT_FALSE(unlocked.empty());
  EXPECT_EQ(unlocked[ENT_LOCKFLAG_OFF], 0);
  EXPECT_EQ(text(unlocked, ENT_LOCKBY_OFF, 16), std::string(16, '\0'));
  user(0);
}

// ---- Rename ---------------------------------------------------------------------------

TEST_F(MaintRun, RenameMovesTheEntityToItsNewKey) {
  const std::vector<unsigned char> a = stored("ELE", "A");
  EXPECT_EQ(act("ELE", ACT_RENAME, "A{Tab}B{Enter}{AltF1}R1n"), 1);
  EXPECT_EQ(fac_trimmed(scrtest_snap_row("R1", 24)), fac_message(34));
  const std::vector<unsigned char> b = stored("ELE", "B");
  ASSERT_FALSE(b.empty());
  EXPECT_FALSE(exists("ELE", "A"));
  EXPECT_TRUE(stored("ELE", "A", KEY_RENAME).empty()) << "the marker is gone";
  EXPECT_EQ(id_of(b), id_of(a));
  EXPECT_EQ(text(b, 216, 13), "The element A");
  EXPECT_EQ(ent_get16(b.data() + ENT_MODCOUNT_OFF), ent_get16(a.data() + ENT_MODCOUNT_OFF) + 1);
  EXPECT_EQ(text(b, ENT_MODBY_OFF, 7), "ANALYST");
  EXPECT_EQ(ent_get32(b.data() + ENT_MODDATE_OFF), 870305);
  const Intent in = intent();
  EXPECT_EQ(in.flag, 0u);
  EXPECT_EQ(in.op, static_cast<unsigned>(INTENT_RENAME));
  EXPECT_EQ(in.id, id_of(a));
  EXPECT_EQ(in.name, "B");
  EXPECT_EQ(dict_read_by_id(id_of(a), RECBUF, RECBUF_LEN), ST_OK) << "found by its id";
  EXPECT_EQ(std::string(reinterpret_cast<char *>(RECBUF + ENT_CODE_LEN), 1), "B");

  // Refusals and a type that is not offered the element lists.
  EXPECT_EQ(act("ELE", ACT_RENAME, "B{Tab}KEYED{Enter}"), -2);
  EXPECT_EQ(fac_row24(), fac_message(9));
  EXPECT_EQ(act("ELE", ACT_RENAME, "NOSUCH{Tab}C{Enter}"), -2);
  EXPECT_EQ(fac_row24(), fac_message(31));
  EXPECT_EQ(act("STC", ACT_RENAME, "CHART{Tab}CHART9{Enter}"), 1);
  EXPECT_EQ(fac_row24(), fac_message(32));
  EXPECT_TRUE(exists("STC", "CHART9"));

  // Class 127 breaks another user's lock after the question; the renamed
  // entity comes out unlocked.
  user(127);
  EXPECT_EQ(act("ELE", ACT_RENAME, "OLD-3{Tab}OLD-33{Enter}yn"), 1);
  const std::vector<unsigned char> broken = stored("ELE", "OLD-33");
  ASSERT_FALSE(broken.empty());
  EXPECT_EQ(broken[ENT_LOCKFLAG_OFF], 0);
  user(0);
}

// The element lists of all Records after the yes to message 34: an Element
// renames the items that are not Records, a Record the Record items; a
// Record locked by another user (class 126) is left after a key; in mode 29
// an Element's rename does not ask.
TEST_F(MaintRun, RenameInTheRecordsElementLists) {
  auto item = [](const char *rec, int i) {
    return fac_trimmed(text(stored("REC", rec), 212 + 42 * i, ENT_NAME_LEN));
  };
  const int r_count = ent_get16(stored("REC", "R").data() + ENT_MODCOUNT_OFF);
  const std::vector<unsigned char> s_before = stored("REC", "S");
  EXPECT_EQ(act("ELE", ACT_RENAME, "A{Tab}B{Enter}y"), 1);
  EXPECT_EQ(fac_row24(), counted(1, 33));
  EXPECT_EQ(item("R", 0), "B");
  EXPECT_EQ(item("R", 1), "OLD-1");
  EXPECT_EQ(ent_get16(stored("REC", "R").data() + ENT_MODCOUNT_OFF), r_count + 1);
  EXPECT_EQ(stored("REC", "S"), s_before) << "S lists the Record A";

  restart();
  EXPECT_EQ(act("REC", ACT_RENAME, "A{Tab}A2{Enter}y"), 1);
  EXPECT_EQ(fac_row24(), counted(1, 33));
  EXPECT_EQ(item("S", 0), "A2");
  EXPECT_EQ(item("R", 0), "A");

  restart();
  user(126);
  EXPECT_EQ(act("ELE", ACT_RENAME, "KEYED{Tab}KEYED2{Enter}y "), 1);
  EXPECT_EQ(scrtest_keys_left(), 0u) << "a key after the refusal";
  EXPECT_EQ(fac_row24(), counted(1, 33));
  EXPECT_EQ(item("R2", 0), "KEYED2");
  EXPECT_EQ(item("LOCKED-R", 0), "KEYED");
  user(0);

  restart();
  shared_blk.mode = MODE_SYSDEF;
  EXPECT_EQ(act("ELE", ACT_RENAME, "A{Tab}B{Enter}"), 1);
  EXPECT_EQ(fac_row24(), fac_message(32));
  EXPECT_EQ(item("R", 0), "A");
  shared_blk.mode = 0;
}

// A Process is drawn on diagrams: its rename needs an empty queue, or mode
// 29, and gets the content cascade; a diagram gets the graph cascade. A
// failing cascade ends the rename before anything is written.
TEST_F(MaintRun, RenamingAProcessNeedsAnEmptyQueue) {
  const int32_t p1 = id_of(stored("PRC", "P1"));
  const std::string two = queue_header() + std::string("ABCDEFG.DFD\x01\0\0\0\x01", 16) +
                          std::string("ABCDEFH.DFD\x02\0\0\0\x01", 16);
  struct Case {
    const char *queue;  // null: no queue file
    int mode;
    int message;        // refused with it (0: renamed)
  } cases[] = {
      {"two", 0, 55},
      {nullptr, 0, 60},
      {"two", MODE_SYSDEF, 0},
      {"empty", 0, 0},
  };
  for (const Case &c : cases) {
    restart();
    if (!c.queue) fs::remove(QUEUE_FILE);
    else if (std::string(c.queue) == "two") spit(QUEUE_FILE, two);
    shared_blk.mode = static_cast<int16_t>(c.mode);
    const std::string label = std::string(c.queue ? c.queue : "none") + " " + std::to_string(c.mode);
    const std::string before = files();
    EXPECT_EQ(act("PRC", ACT_RENAME, "P1{Tab}P2{Enter}"), 1) << label;
    if (c.message) {
      EXPECT_EQ(fac_row24(), fac_message(c.message)) << label;
      EXPECT_TRUE(exists("PRC", "P1")) << label;
      EXPECT_EQ(files(), before) << label;
    } else {
      EXPECT_EQ(fac_row24(), fac_message(32)) << label;
      EXPECT_TRUE(exists("PRC", "P2")) << label;
      EXPECT_EQ(id_of(stored("PRC", "P2")), p1) << label;
    }
    shared_blk.mode = 0;
  }

  restart();
  EXPECT_EQ(act("DFD", ACT_RENAME, "FLOW{Tab}FLOW2{Enter}"), 1);
  EXPECT_TRUE(exists("DFD", "FLOW2"));
  EXPECT_EQ(intent().flag, 0u);

  // A failure inside a cascade leaves its intent record (7 a graph rename,
  // 8 a content rename, with the new name) and the entity under its name.
  for (const auto &[code, from, to, op] : {std::tuple{"DFD", "FLOW", "FLOW2", INTENT_GRAPH_RENAME},
                                           std::tuple{"PRC", "P1", "P2", INTENT_CONTENT_RENAME}}) {
    bool seen = false;
    for (int k = 1; k < 40; k++) {
      restart();
      pf_hook_fail(PF_CALL_WRITE, k, PF_FAULT_IO);
      act(code, ACT_RENAME, std::string(from) + "{Tab}" + to + "{Enter}");
      const bool finished = pf_hook_armed();
      pf_hook_clear();
      if (finished) break;
      const Intent i = intent();
      if (!i.flag || i.op != static_cast<unsigned>(op)) continue;
      seen = true;
      EXPECT_EQ(i.name, to) << code << " " << k;
      EXPECT_TRUE(exists(code, from)) << code << " " << k;
      EXPECT_FALSE(exists(code, to)) << code << " " << k;
    }
    EXPECT_TRUE(seen) << code;
  }
}

// Each write of a rename failed in turn. The entity stays under one name:
// under the old one, in the marker (key class 9, the old name, the id
// negated) once that is added, under the new one once it is added; the
// intent record (operation 4, the id, the new name) stays set after every
// failure behind its own write. Every step is seen failing.
TEST_F(MaintRun, ARenameFailingAtEachKeyedStep) {
  const std::vector<unsigned char> a = stored("ELE", "A");
  const int32_t id = id_of(a);
  enum State { BEFORE, MARKER_ADDED, OLD_DELETED, NEW_ADDED, MARKER_DELETED, DONE };
  std::set<State> seen;
  bool finished = false;
  for (int k = 1; k <= 80 && !finished; k++) {
    restart();
    pf_hook_fail(PF_CALL_WRITE, k, PF_FAULT_IO);
    const int st = act("ELE", ACT_RENAME, "A{Tab}B{Enter}");
    finished = pf_hook_armed();
    pf_hook_clear();
    const std::string label = "k=" + std::to_string(k);
    const std::vector<unsigned char> old = stored("ELE", "A"), neu = stored("ELE", "B"),
                                     mark = stored("ELE", "A", KEY_RENAME);
    EXPECT_FALSE(!old.empty() && !neu.empty()) << label;
    EXPECT_FALSE(old.empty() && neu.empty() && mark.empty()) << label << ": the entity is lost";
    const std::vector<unsigned char> &held = !neu.empty() ? neu : !old.empty() ? old : mark;
    EXPECT_EQ(text(held, 216, 13), "The element A") << label;
    if (!mark.empty()) {
      EXPECT_EQ(id_of(mark), -id) << label;
    }
    const Intent in = intent();
    State s;
    if (!old.empty()) s = mark.empty() ? BEFORE : MARKER_ADDED;
    else if (neu.empty()) s = OLD_DELETED;
    else if (!mark.empty()) s = NEW_ADDED;
    else s = in.flag ? MARKER_DELETED : DONE;
    seen.insert(s);
    if (s == DONE) {
      EXPECT_EQ(st, 1) << label;
      continue;
    }
    EXPECT_EQ(st, ST_FAIL) << label;
    if (s != BEFORE || in.flag) {
      EXPECT_EQ(in.flag, 1u) << label;
      EXPECT_EQ(in.op, static_cast<unsigned>(INTENT_RENAME)) << label;
      EXPECT_EQ(in.id, id) << label;
      EXPECT_EQ(in.name, "B") << label;
    }
  }
  EXPECT_TRUE(finished) << "the sweep did not reach the end of the rename";
  EXPECT_EQ(seen, (std::set<State>{BEFORE, MARKER_ADDED, OLD_DELETED, NEW_ADDED, MARKER_DELETED, DONE}));
}

}  // namespace
