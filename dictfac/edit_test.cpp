// Entity maintenance on the headless screen: Add, Modify and Inspect through
// the facility's dispatch with scripted keys over the fixture dictionary
// "edits" (dictfac/testdata/edits.dict): the rights and locks of the user
// classes, the audit stamps on a fixed clock, the System Definition stamp of
// mode 29, the nested zoom, the Record and Entity Type saves and the verb
// codes. Screens in the middle of a script are kept by {AltF1} and two
// letters (ui/scrtest.h).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dict/audit.h"
#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dict/relrec.h"
#include "dictfac/fac.h"
#include "dictfac/fac_testlib.h"
#include "dictfac/maint.h"
#include "dictfac/ops.h"
#include "dict/els.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "ui/date.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

std::string snap(const char *name, int row) { return fac_trimmed(scrtest_snap_row(name, row)); }

std::string bytes(const std::vector<unsigned char> &r, int at, int n) {
  return std::string(reinterpret_cast<const char *>(r.data()) + at, static_cast<size_t>(n));
}

class EditRun : public ::testing::Test {
 protected:
  FacTestDir env;
  bool started = false;

  void SetUp() override {
    env.begin("edit");
    if (HasFatalFailure()) return;
    fresh();
    fac = FACSTATE{};
    ent_sysdef_reset();
    ent_verb_code_reset();
    user(0);
  }
  void TearDown() override {
    if (started) fac_shutdown();
    shared_blk.mode = 0;
    env.end();
  }

  void fresh(const char *pcqdd = "edits") {
    FacTestDir::install(env.dir + "/pcqdd", pcqdd);
    FacTestDir::install(env.sys + "sld", "menus");
  }
  static void user(int cls) {
    std::memset(shared_blk.user, 0, sizeof shared_blk.user);
    std::memcpy(shared_blk.user, "ANALYST", 7);
    std::memset(shared_blk.project, 0, sizeof shared_blk.project);
    std::memcpy(shared_blk.project, "PROJ", 4);
    shared_blk.user_class = static_cast<int16_t>(cls);
    shared_blk.insert_mode = 0;
  }
  void start() {
    ASSERT_EQ(fac_init(), ST_OK);
    started = true;
  }
  void stop() {
    fac_shutdown();
    started = false;
  }
  // One action of the action menu on a type, the keys queued first.
  static int act(const char *code, ACTMASK action, const std::string &keys) {
    msg_show(nullptr);
    EXPECT_TRUE(scrtest_keys(keys.c_str())) << keys;
    return fac_dispatch_action(type_by_code_or_name(code, ENT_CODE_LEN), action);
  }
  // The entity as the project dictionary holds it (empty when there is none).
  static std::vector<unsigned char> stored(const char *code, const char *name) {
    std::vector<unsigned char> buf(RECBUF_LEN, 0);
    DICTCUR cur;
    dict_cursor_init(&dict_files[0], &cur, type_by_code_or_name(code, ENT_CODE_LEN), KEY_ENTITY);
    if (dict_read_ge(&cur, buf.data(), RECBUF_LEN, fac_padded(name).c_str(), ENT_NAME_LEN, 0) != ST_OK) buf.clear();
    return buf;
  }
  // The bytes of the project dictionary's files.
  std::string files() const {
    std::string all;
    for (const char *ext : {".dat", ".idx"}) {
      std::ifstream in(env.dir + "/pcqdd" + ext, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      all += s.str();
    }
    return all;
  }
};

int mod_count(const std::vector<unsigned char> &r) { return static_cast<int16_t>(ent_get16(r.data() + ENT_MODCOUNT_OFF)); }

// ---- rights and locks ---------------------------------------------------------------

// Every user class against the actions and the three lock states of the
// fixture's Elements: FREE-EL (no lock), OWN-EL (locked by this user,
// ANALYST) and OTHER-EL (locked by OTHER). An action runs or is refused with
// message 16 (read-only user), 17 (another user's lock, class 126) or 18
// (class 127's question, answered N); a refusal leaves the files as they were.
TEST_F(EditRun, UserClassesActionsAndLocks) {
  enum Outcome { RUNS, WRITES, REFUSED };
  struct Case {
    int cls;
    ACTMASK action;
    const char *name;
    const char *keys;   // after the name prompt
    int status;
    Outcome outcome;
    int message;        // on row 24 afterwards (0: not looked at)
  } cases[] = {
      // Class 0 does not look at locks.
      {0, ACT_ADD, "NEW-ONE", "{F3}", 1, WRITES, 0},
      {0, ACT_MODIFY, "FREE-EL", "{F3}", 1, WRITES, 0},
      {0, ACT_MODIFY, "OWN-EL", "{F3}", 1, WRITES, 0},
      {0, ACT_MODIFY, "OTHER-EL", "{F3}", 1, WRITES, 0},
      {0, ACT_INSPECT, "OTHER-EL", "{Esc}", 26, RUNS, 0},
      // Read-only: only looking.
      {64, ACT_ADD, "NEW-ONE", "{F3}", -2, REFUSED, 16},
      {64, ACT_MODIFY, "FREE-EL", "{F3}", -2, REFUSED, 16},
      {64, ACT_MODIFY, "OWN-EL", "{F3}", -2, REFUSED, 16},
      {64, ACT_MODIFY, "OTHER-EL", "{F3}", -2, REFUSED, 16},
      {64, ACT_DELETE, "FREE-EL", "", -2, REFUSED, 16},
      {64, ACT_COPY, "FREE-EL", "", -2, REFUSED, 16},
      {64, ACT_RENAME, "FREE-EL", "", -2, REFUSED, 16},
      {64, ACT_INSPECT, "FREE-EL", "{Esc}", 26, RUNS, 0},
      {64, ACT_INSPECT, "OWN-EL", "{Esc}", 26, RUNS, 0},
      {64, ACT_INSPECT, "OTHER-EL", "{Esc}", 26, RUNS, 0},
      // Another user's lock refuses changes; the user's own lock counts as none.
      {126, ACT_ADD, "NEW-ONE", "{F3}", 1, WRITES, 0},
      {126, ACT_MODIFY, "FREE-EL", "{F3}", 1, WRITES, 0},
      {126, ACT_MODIFY, "OWN-EL", "{F3}", 1, WRITES, 0},
      {126, ACT_MODIFY, "OTHER-EL", "{F3}", 2, REFUSED, 17},
      {126, ACT_INSPECT, "OTHER-EL", "{Esc}", 26, RUNS, 0},
      // Another user's lock is broken after the question.
      {127, ACT_ADD, "NEW-ONE", "{F3}", 1, WRITES, 0},
      {127, ACT_MODIFY, "FREE-EL", "{F3}", 1, WRITES, 0},
      {127, ACT_MODIFY, "OWN-EL", "{F3}", 1, WRITES, 0},
      {127, ACT_MODIFY, "OTHER-EL", "n", 2, REFUSED, 18},
      {127, ACT_MODIFY, "OTHER-EL", "y{F3}", 1, WRITES, 0},
      {127, ACT_INSPECT, "OTHER-EL", "{Esc}", 26, RUNS, 0},
  };
  for (const Case &c : cases) {
    const std::string label = std::to_string(c.cls) + " " + std::to_string(c.action) + " " + c.name;
    fresh();
    user(c.cls);
    start();
    const std::vector<unsigned char> before = stored("ELE", c.name);
    const std::string files_before = files();
    const int st = act("ELE", c.action, std::string(c.name) + "{Enter}" + c.keys);
    EXPECT_EQ(st, c.status) << label;
    const std::vector<unsigned char> after = stored("ELE", c.name);
    if (c.outcome == WRITES) {
      ASSERT_FALSE(after.empty()) << label;
      EXPECT_EQ(scrtest_keys_left(), 0u) << label;
      if (c.action == ACT_MODIFY) {
        EXPECT_EQ(mod_count(after), mod_count(before) + 1) << label;
        const bool other = std::strcmp(c.name, "OTHER-EL") == 0;
        EXPECT_EQ(after[ENT_LOCKFLAG_OFF], other && c.cls == 127 ? 0 : before[ENT_LOCKFLAG_OFF]) << label;
        if (other && c.cls == 127) {
          EXPECT_EQ(bytes(after, ENT_LOCKBY_OFF, 16), std::string(16, '\0')) << label;
        }
      }
    } else {
      EXPECT_EQ(files(), files_before) << label << ": the files are untouched";
    }
    if (c.outcome == RUNS) {
      EXPECT_EQ(scrtest_keys_left(), 0u) << label;
    }
    const std::string shown = fac_row24();
    if (c.message == 16) {
      EXPECT_EQ(shown, fac_message(16)) << label;
    } else if (c.message == 17 || c.message == 18) {
      ASSERT_GE(shown.size(), 40u) << label;
      EXPECT_EQ(shown.substr(0, 33), fac_padded(c.name, 33)) << label;
      EXPECT_EQ(shown.substr(33, 2), "; ") << label;
      if (c.message == 17) {
        EXPECT_EQ(shown.substr(35), "OTHER" + fac_message(17).substr(5)) << label;
      } else {
        EXPECT_EQ(shown.substr(35), fac_message(18)) << label;
      }
    } else if (c.outcome != REFUSED) {
      EXPECT_TRUE(shown.empty() || shown == fac_message(0)) << label << ": " << shown;
    }
    ph_keys_clear();
    stop();
  }
}

TEST_F(EditRun, AnalysisPrepIsRefusedToAReadOnlyUser) {
  user(64);
  start();
  EXPECT_EQ(act("ELE", ACT_PREP, " "), ST_FAIL);
  EXPECT_EQ(fac_row24(), fac_message(16));
  EXPECT_EQ(shared_blk.command, 0);
  EXPECT_EQ(scrtest_keys_left(), 1u) << "no question was asked";
  ph_keys_clear();
}

// The name prompt of each action: its labels, and the boxes that take a
// pattern.
TEST_F(EditRun, TheNamePromptFitsTheAction) {
  start();
  struct Case {
    ACTMASK action;
    const char *label1;
    const char *label2;
  } cases[] = {
      {ACT_ADD, "Name ", nullptr},
      {ACT_MODIFY, "Name ", nullptr},
      {ACT_INSPECT, "Name ", nullptr},
      {ACT_AUDIT, "Name Range ", nullptr},
      {ACT_COPY, "From ", "  To "},
      {ACT_RENAME, "From ", "  To "},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(act("ELE", c.action, "{AltF1}N1{Esc}"), ST_ESC) << c.action;
    const std::string l1 = c.label1;
    EXPECT_EQ(scrtest_snap_row("N1", 21).substr(46 - l1.size(), l1.size()), l1) << c.action;
    if (c.label2) {
      EXPECT_EQ(scrtest_snap_row("N1", 22).substr(46 - l1.size(), l1.size()), c.label2) << c.action;
    } else {
      EXPECT_EQ(fac_trimmed(scrtest_snap_row("N1", 22)), "") << c.action;
    }
    EXPECT_EQ(fac_trimmed(scrtest_row(21).substr(33)), "") << "ESC clears the prompt lines";
  }
  // Add takes no pattern; Modify opens the selection list with one.
  EXPECT_EQ(act("ELE", ACT_ADD, "A*{Enter}{AltF1}N2{Esc}"), ST_ESC);
  EXPECT_EQ(snap("N2", 24), "Name cannot begin with a blank or contain a *");
  EXPECT_EQ(act("ELE", ACT_MODIFY, "CUST*{Enter}{AltF1}N3{Esc}"), ST_ESC);
  EXPECT_EQ(snap("N3", 6).substr(3, 7), "CUST-A.");
}

// ---- audit stamps --------------------------------------------------------------------

TEST_F(EditRun, StampsOnTheFixedClock) {
  start();  // 5 March 1987
  ASSERT_EQ(act("ELE", ACT_ADD, "STAMPED{Enter}{F3}"), ST_OK);
  std::vector<unsigned char> r = stored("ELE", "STAMPED");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(bytes(r, ENT_ADDDATE_OFF, 4), std::string("\xA1\x47\x0D\x00", 4)) << "870305";
  EXPECT_EQ(bytes(r, ENT_MODDATE_OFF, 4), std::string("\xA1\x47\x0D\x00", 4));
  EXPECT_EQ(mod_count(r), 0);
  EXPECT_EQ(bytes(r, ENT_ADDBY_OFF, 16), fac_padded("ANALYST", 7) + std::string(9, '\0'));
  EXPECT_EQ(bytes(r, ENT_MODBY_OFF, 16), bytes(r, ENT_ADDBY_OFF, 16));
  EXPECT_EQ(bytes(r, ENT_PROJECT_OFF, 16), "PROJ" + std::string(12, '\0'));
  EXPECT_EQ(r[ENT_LOCKFLAG_OFF], 0);
  EXPECT_GT(ent_get32(r.data() + ENT_ID_OFF), 0);

  pt_set(PTIME{1987, 3, 9, 9, 0, 0, 0}, 1);
  ASSERT_EQ(act("ELE", ACT_MODIFY, "STAMPED{Enter}{F3}"), ST_OK);
  r = stored("ELE", "STAMPED");
  EXPECT_EQ(mod_count(r), 1);
  EXPECT_EQ(ent_get32(r.data() + ENT_MODDATE_OFF), 870309);
  EXPECT_EQ(ent_get32(r.data() + ENT_ADDDATE_OFF), 870305);

  pt_set(PTIME{2025, 3, 5, 9, 0, 0, 0}, 1);
  ASSERT_EQ(act("ELE", ACT_ADD, "STAMPED-25{Enter}{F3}"), ST_OK);
  r = stored("ELE", "STAMPED-25");
  EXPECT_EQ(bytes(r, ENT_ADDDATE_OFF, 4), std::string("\xC1\xD1\x03\x00", 4)) << "250305";
}

// In mode 29 a changed Menu, and not a changed Element, has the System
// Definition stamped when the dictionaries close: the date of the change as a
// packed date (of 2025, not 1925) and its time. Both dictionaries close, and
// the System Definition is stamped once.
TEST_F(EditRun, SystemDefinitionIsStampedAtCloseInMode29) {
  struct Case {
    const char *code, *name;
    bool stamps;
  } cases[] = {{"MNU", "M1", true}, {"ELE", "FREE-EL", false}};
  for (const Case &c : cases) {
    fresh();
    ent_sysdef_reset();
    shared_blk.mode = MODE_SYSDEF;
    pt_set(PTIME{2025, 3, 5, 10, 20, 30, 0}, 0);
    start();
    ASSERT_EQ(act(c.code, ACT_MODIFY, std::string(c.name) + "{Enter}{F3}"), ST_OK) << c.code;
    stop();
    shared_blk.mode = 0;
    ASSERT_EQ(dict_open(&dict_files[0], "pcqdd", 0, 15, 15), ST_OK);
    const std::vector<unsigned char> syd = stored("SYD", "SYSTEM");
    ASSERT_FALSE(syd.empty());
    if (c.stamps) {
      EXPECT_EQ(ent_get16(syd.data() + SYD_DATE_OFF), date_pack(2025, 3, 5)) << c.code;
      EXPECT_EQ(bytes(syd, SYD_TIME_OFF, 8), "10:20:30") << c.code;
      EXPECT_EQ(mod_count(syd), 1) << c.code;
      DATE16 d = 0;
      EXPECT_EQ(ent_sysdef_date(&d), ST_OK);
      EXPECT_EQ(date_year(d), 2025);
    } else {
      EXPECT_EQ(bytes(syd, SYD_DATE_OFF, 10), std::string(10, '\0')) << c.code;
      EXPECT_EQ(mod_count(syd), 0) << c.code;
    }
    dict_close(&dict_files[0]);
  }
}

// ---- the zoom --------------------------------------------------------------------------

// Record R names the missing Element NEW-EL on its first line. R's
// Definition is changed, F4 on that line adds NEW-EL, F3 saves it and comes
// back to R with the change; leaving R without saving keeps R as it was.
TEST_F(EditRun, ZoomAddsAMissingElementAndKeepsTheOuterEdits) {
  start();
  const std::vector<unsigned char> r_before = stored("REC", "R");
  const int st = act("REC", ACT_MODIFY, "R{Enter}{Tab}{Tab}X{Tab}{F4}{AltF1}E1{F3}{AltF1}R1{Esc}y");
  EXPECT_EQ(st, ST_ESC);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(scrtest_snap_row("E1", 2).substr(45, 7), "NEW-EL ") << "the Element form in Add mode";
  EXPECT_EQ(scrtest_snap_row("E1", 2).substr(2, 7), "Element");
  EXPECT_EQ(fac_trimmed(scrtest_snap_row("E1", 3).substr(16)), "") << "a new entity";
  EXPECT_EQ(scrtest_snap_row("R1", 2).substr(45, 2), "R ");
  EXPECT_EQ(fac_trimmed(scrtest_snap_row("R1", 4).substr(12)), "XOld definition") << "the outer edit is kept";
  EXPECT_EQ(stored("REC", "R"), r_before) << "R left without saving";
  const std::vector<unsigned char> el = stored("ELE", "NEW-EL");
  ASSERT_FALSE(el.empty()) << "NEW-EL is stored";
  EXPECT_EQ(ent_get32(el.data() + ENT_ADDDATE_OFF), 870305);
  EXPECT_EQ(bytes(el, ENT_ADDBY_OFF, 7), "ANALYST");
}

// A chain of seven entities of six types (more than the four cursors of
// the ring): six zooms go down from the System Definition Z-SYD to the
// Record CHAIN-REC2, the seventh is refused with message 46; six ESCs come
// back to Z-SYD with its edit, which is then saved alone.
TEST_F(EditRun, SixZoomsWorkAndTheSeventhIsRefused) {
  start();
  const struct {
    const char *code, *name;
    int tabs;  // Tabs from the form's first field to the related name
  } chain[] = {{"SYD", "Z-SYD", 4},     {"CON", "CHAIN-CON", 3}, {"ENT", "CHAIN-ENT", 8},  {"GRC", "CHAIN-GRC", 3},
               {"SBR", "CHAIN-SBR", 3}, {"REC", "CHAIN-REC", 3}, {"REC", "CHAIN-REC2", 3}};
  std::vector<std::vector<unsigned char>> before;
  for (const auto &e : chain) before.push_back(stored(e.code, e.name));
  std::string keys = "Z-SYD{Enter}A";
  for (const auto &e : chain) {
    for (int i = 0; i < e.tabs; i++) keys += "{Tab}";
    keys += "{F4}";
  }
  keys += "{AltF1}Z6";
  for (int i = 0; i < 6; i++) keys += "{Esc}y";
  keys += "{AltF1}Z0{F3}";
  EXPECT_EQ(act("SYD", ACT_MODIFY, keys), ST_OK);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(scrtest_snap_row("Z6", 2).substr(45, 11), "CHAIN-REC2 ");
  EXPECT_EQ(snap("Z6", 24), fac_message(46));
  EXPECT_EQ(scrtest_snap_row("Z0", 2).substr(45, 6), "Z-SYD ");
  EXPECT_EQ(scrtest_snap_row("Z0", 3).substr(12, 2), "A ") << "the outer edit came back";
  const std::vector<unsigned char> top = stored("SYD", "Z-SYD");
  EXPECT_EQ(bytes(top, ENT_DATA_OFF, 2), "A ");
  EXPECT_EQ(mod_count(top), 1);
  for (size_t i = 1; i < std::size(chain); i++)
    EXPECT_EQ(stored(chain[i].code, chain[i].name), before[i]) << chain[i].name;
  EXPECT_TRUE(stored("REC", "CHAIN-END").empty()) << "the seventh zoom entered nothing";
  const unsigned char key[ENTREF_LEN + 1] = "SYDZ-SYD                           ";
  EXPECT_EQ(ent_zoom_on_stack(key, ENT_MAX_DEPTH), 0) << "the zoom stack is gone";
}

TEST_F(EditRun, ZoomingBackIntoAnEntityBeingEditedIsRefused) {
  start();
  EXPECT_EQ(act("REC", ACT_MODIFY, "LOOP-A{Enter}{Tab}{Tab}{Tab}{F4}{Tab}{Tab}{Tab}{F4}{AltF1}L1{Esc}y{Esc}y"), ST_ESC);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(snap("L1", 24), fac_message(44));
  EXPECT_EQ(scrtest_snap_row("L1", 2).substr(45, 7), "LOOP-B ");
}

// A pattern in the zoomed field lists the matching entities of the target
// type; the name picked goes into the field and nothing is edited.
TEST_F(EditRun, APatternInTheFieldIsPickedFromTheList) {
  start();
  EXPECT_EQ(act("REC", ACT_MODIFY, "PICKER{Enter}{Tab}{Tab}{Tab}{F4}{AltF1}S1{Enter}{AltF1}P1{F3}"), ST_OK);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(snap("S1", 6).substr(3, 7), "CUST-A.");
  EXPECT_EQ(snap("S1", 7).substr(3, 7), "CUST-B.");
  EXPECT_EQ(scrtest_snap_row("P1", 7).substr(0, 7), "CUST-A ");
  const std::vector<unsigned char> r = stored("REC", "PICKER");
  EXPECT_EQ(bytes(r, REC_ITEMS_OFF, ENT_NAME_LEN), fac_padded("CUST-A"));
  EXPECT_EQ(r[REC_ITEMS_OFF + REC_ITEM_KIND], 'E');
  EXPECT_EQ(mod_count(stored("ELE", "CUST-A")), 0) << "the pick edits nothing";
}

// A field that holds no relationship: message 49; one whose related type
// cannot be told (a System Definition's related line without its type):
// message 48. Editing goes on.
TEST_F(EditRun, FieldsWithoutARelationshipAreNotZoomed) {
  start();
  EXPECT_EQ(act("REC", ACT_MODIFY, "R{Enter}{F4}{AltF1}N1 Q{F3}"), ST_OK);
  EXPECT_EQ(snap("N1", 24), fac_message(49));
  EXPECT_EQ(bytes(stored("REC", "R"), ENT_DATA_OFF, 2), "Q ") << "the editing went on in the same field";
  EXPECT_EQ(act("SYD", ACT_MODIFY, "SYSTEM{Enter}{Tab}{Tab}{Tab}{Tab}{F4}{AltF1}N2 {Esc}y"), ST_ESC);
  EXPECT_EQ(snap("N2", 24), fac_message(48));
  EXPECT_EQ(scrtest_keys_left(), 0u);
}

// DEEP names NEW-EL2 on its 16th line: the list is scrolled to show it, the
// zoom adds it, and the return shows the same lines with the cursor on the
// same line's field.
TEST_F(EditRun, ZoomFromAScrolledLineComesBackToIt) {
  start();
  std::string keys = "DEEP{Enter}{Tab}{Tab}{Tab}";
  for (int i = 0; i < 15; i++) keys += "{Down}";
  keys += "{F4}{F3}{AltF1}D1Q{F3}";
  EXPECT_EQ(act("REC", ACT_MODIFY, keys), ST_OK);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(scrtest_snap_row("D1", 20).substr(0, 8), "NEW-EL2 ") << "line 16 on the last row again";
  EXPECT_FALSE(stored("ELE", "NEW-EL2").empty());
  // Saved, the list is packed: the line is the first item now.
  const std::vector<unsigned char> deep = stored("REC", "DEEP");
  EXPECT_EQ(bytes(deep, REC_ITEMS_OFF, 8), "QNEW-EL2");
  EXPECT_LE(deep[REC_ITEMS_OFF + 8], ' ');
}

// The User type of the fixture metamodel "pages" has its related names on
// the second page of its form: a zoom from there comes back to that page and
// that field.
TEST_F(EditRun, ZoomFromTheSecondPageComesBackToIt) {
  fs::copy_file(std::string(std::getenv("SUITE_BINARY_DIR")) + "/dictfac/testdata/pages.cmp", env.sys + "sld.cmp",
                fs::copy_options::overwrite_existing);
  fresh("pages");
  ent_ops_install();
  ASSERT_EQ(dict_open(&dict_files[0], "pcqdd", 0, 15, 15), ST_OK);
  EXPECT_EQ(act("USR", ACT_MODIFY, "P1{Enter}{PgDn}{Down}{Tab}{F4}{AltF1}E1{Esc}y{AltF1}B1Q{F3}"), ST_OK);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(scrtest_snap_row("E1", 2).substr(45, 7), "LINKED ");
  EXPECT_EQ(snap("B1", 1).substr(34), "PAGES TWO");
  EXPECT_EQ(scrtest_snap_row("B1", 5).substr(4, 7), "LINKED ") << "the second line as it was";
  const std::vector<unsigned char> p1 = stored("USR", "P1");
  EXPECT_EQ(bytes(p1, 168, 7), "QLINKED") << "typed into the field the zoom left";
  EXPECT_LE(p1[175], ' ');
}

// ---- the save operations ---------------------------------------------------------------

// Lines 1, 3 and 6 with the sequences 30, 10 and 20 and the kinds e, E, r
// are stored packed, in sequence order, with their kinds in upper case.
TEST_F(EditRun, RecordSavePacksAndSortsTheElementList) {
  start();
  ASSERT_EQ(act("REC", ACT_MODIFY, "SAVER{Enter}{F3}"), ST_OK);
  const std::vector<unsigned char> r = stored("REC", "SAVER");
  const struct {
    const char *name;
    int seq;
    char kind;
  } want[] = {{"S-TEN", 10, 'E'}, {"S-TWENTY", 20, 'R'}, {"S-THIRTY", 30, 'E'}};
  for (int i = 0; i < 3; i++) {
    const int at = REC_ITEMS_OFF + i * REC_ITEM_LEN;
    EXPECT_EQ(bytes(r, at, ENT_NAME_LEN), fac_padded(want[i].name)) << i;
    EXPECT_EQ(ent_get16(r.data() + at + REC_ITEM_SEQ), want[i].seq) << i;
    EXPECT_EQ(r[static_cast<size_t>(at + REC_ITEM_KIND)], want[i].kind) << i;
  }
  const int rest = REC_ITEMS_OFF + 3 * REC_ITEM_LEN;
  EXPECT_EQ(bytes(r, rest, (REC_ITEMS - 3) * REC_ITEM_LEN), std::string((REC_ITEMS - 3) * REC_ITEM_LEN, '\0'));
}

// A valid item in slot 0, "PART*" in slot 3 and the code "ele" in slot 5:
// from byte 244 the first item, then the fifth as "ELE", the rest zero.
TEST_F(EditRun, EntityListSaveStoresTheValidItemsFirst) {
  start();
  ASSERT_EQ(act("ELS", ACT_MODIFY, "SAVELIST{Enter}{F3}"), ST_OK);
  const std::vector<unsigned char> r = stored("ELS", "SAVELIST");
  ASSERT_GE(r.size(), 316u);
  EXPECT_EQ(bytes(r, 244, 35), "ELE" + fac_padded("FIRST"));
  EXPECT_EQ(bytes(r, 280, 8), "ELELOWER");
  // The store keeps no trailing blanks: the rest reads as zero.
  EXPECT_EQ(bytes(r, 288, ELSREC_LEN - 288), std::string(ELSREC_LEN - 288, '\0'));
}

TEST_F(EditRun, EntityTypeSaveTakesEffectAtOnce) {
  start();
  std::vector<unsigned char> rec(RECBUF_LEN, 0);
  auto entity = [&](const char *name, const char *code, int number, const char *form) {
    std::fill(rec.begin(), rec.end(), 0);
    std::memcpy(rec.data(), "ENT", 3);
    std::memcpy(rec.data() + ENT_CODE_LEN, fac_padded(name).data(), ENT_NAME_LEN);
    std::memcpy(rec.data() + ETY_CODE_OFF, code, 3);
    rec[ETY_NUMBER_OFF] = static_cast<unsigned char>(number);
    std::memcpy(rec.data() + ETY_FORM_OFF, fac_padded(form).data(), ENT_NAME_LEN);
  };
  entity("WIDGET", "wid", 50, "Q.ELE.1");
  ASSERT_EQ(ent_save_entity_type(rec.data()), ST_OK);
  const TYPEDESC *t = type_by_number(50);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->code, "WID");
  EXPECT_STREQ(t->name, "WIDGET");
  EXPECT_STREQ(t->form, "Q.ELE.1");
  EXPECT_EQ(t->reclen, 4890) << "the form's data and 40";
  EXPECT_EQ(ent_get32(rec.data() + ETY_RECLEN_OFF), 4890);
  EXPECT_EQ(type_by_code_or_name("WID", 3), t);

  scrtest_keys(" ");
  entity("WIDGET", "ELE", 50, "Q.ELE.1");
  EXPECT_EQ(ent_save_entity_type(rec.data()), ST_FAIL);
  EXPECT_EQ(fac_row24(), fac_message(6));
  scrtest_keys(" ");
  entity("WIDGET", "WID", 50, "NO.SUCH");
  EXPECT_EQ(ent_save_entity_type(rec.data()), ST_FAIL);
  EXPECT_EQ(fac_row24(), "NO.SUCH" + fac_message(12) + " WIDGET");
}

// A relationship record that cannot be written while a Record is saved:
// the save fails with that one system error and one key wait, and the
// Record is not stored.
TEST_F(EditRun, AFailedRelationshipWriteIsReportedOnce) {
  start();
  dict_hooks.rel_derive = [](DICTCUR *cur, unsigned char *rec, int flags, int op) {
    pf_hook_fail(PF_CALL_WRITE, 1, PF_FAULT_IO);
    const int st = rel_derive_from_record(cur, rec, flags, op);
    pf_hook_clear();
    return st;
  };
  const int st = act("REC", ACT_ADD, "RELFAIL{Enter}{Tab}{Tab}{Tab}FREE-EL{Tab}10{Tab}E{F3}{AltF1}S1xy");
  dict_hooks.rel_derive = rel_derive_from_record;
  EXPECT_EQ(st, ST_FAIL);
  EXPECT_EQ(snap("S1", 24).rfind("System Error QND", 0), 0u) << snap("S1", 24);
  EXPECT_EQ(scrtest_keys_left(), 1u) << "one key wait";
  EXPECT_TRUE(stored("REC", "RELFAIL").empty());
}

// A failing edit operation is a failure: nothing is saved.
TEST_F(EditRun, AFailingEditIsNeverSaved) {
  start();
  TYPEOPS *ops = nullptr;
  ASSERT_EQ(ent_find_ops(1, &ops), ST_OK);
  const ENTEDITOP kept = ops->edit;
  ops->edit = [](TYPEDESC *, char *, ZOOMSTATE *, int, int) -> int { return ST_FAIL; };
  const std::string before = files();
  EXPECT_EQ(act("ELE", ACT_MODIFY, "FREE-EL{Enter}"), ST_FAIL);
  EXPECT_EQ(files(), before);
  ops->edit = kept;
}

// ---- verb codes ----------------------------------------------------------------------------

// The first new verb takes the highest stored code plus 1, the next the one
// after; above 253 none is left (message 54).
TEST_F(EditRun, NewRelationshipVerbsTakeTheNextCode) {
  start();
  ASSERT_EQ(act("RLV", ACT_ADD, "VERB-SIX{Enter}{F3}"), ST_OK);
  ASSERT_EQ(act("RLV", ACT_ADD, "VERB-SEVEN{Enter}{F3}"), ST_OK);
  EXPECT_EQ(stored("RLV", "VERB-SIX")[RLV_CODE_OFF], 6);
  EXPECT_EQ(stored("RLV", "VERB-SEVEN")[RLV_CODE_OFF], 7);

  // A stored code of 254: no code is left.
  TYPEDESC *rlv = type_by_code_or_name("RLV", 3);
  ASSERT_EQ(dict_type_load_form(rlv), ST_OK);
  ASSERT_EQ(dict_read_ge(rlv->cursor, RECBUF, RECBUF_LEN, fac_padded("VERB-FIVE").c_str(), ENT_NAME_LEN, 0), ST_OK);
  RECBUF[RLV_CODE_OFF] = 254;
  ASSERT_EQ(dict_modify_entity(rlv->cursor, RECBUF, rlv->reclen, 0), ST_OK);
  dict_release_all();
  ent_verb_code_reset();
  EXPECT_EQ(ent_verb_code_scan(rlv), VERB_CODE_NONE);
  EXPECT_EQ(act("RLV", ACT_ADD, "VERB-MORE{Enter}"), ST_FAIL);
  EXPECT_EQ(fac_row24(), fac_message(54));
  EXPECT_TRUE(stored("RLV", "VERB-MORE").empty());
}

}  // namespace
