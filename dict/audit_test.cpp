// Audit stamps, access rights and locks on records in memory: the dates of
// the stamps, the flags a stamp refuses, whose lock a record has, what each
// user class may do with another user's lock, the audit copy behind the
// data, and which types count as a change of the system definition.
#include "dict/audit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dict/entity.h"
#include "dict/meta.h"
#include "platform/status.h"
#include "platform/testdir.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace {

// Builds a whole record buffer in memory, so no dictionary is needed. The name is blank-padded to
// its full width, while the lock holder stays zero-padded. Without lockedby the lock flag stays 0,
// which is what makes the record unlocked.
std::vector<unsigned char> record(const char *name, const char *lockedby = nullptr) {
  std::vector<unsigned char> r(RECBUF_LEN, 0);
  std::memcpy(r.data(), "ELE", 3);
  std::memset(r.data() + ENT_CODE_LEN, ' ', ENT_NAME_LEN);
  std::memcpy(r.data() + ENT_CODE_LEN, name, std::strlen(name));
  if (lockedby) {
    std::memcpy(r.data() + ENT_LOCKBY_OFF, lockedby, std::strlen(lockedby));
    r[ENT_LOCKFLAG_OFF] = 'L';
  }
  return r;
}

// Both fields are zeroed before the copy, so a short identifier keeps no tail of a longer one from
// an earlier case. The project text fills 29 bytes, more than the 16 a record stores, so the stamp
// has to cut it.
void user(const char *id, int cls) {
  std::memset(shared_blk.user, 0, sizeof shared_blk.user);
  std::memcpy(shared_blk.user, id, std::strlen(id));
  std::memset(shared_blk.project, 0, sizeof shared_blk.project);
  std::memcpy(shared_blk.project, "A PROJECT NAME LONGER THAN 16", 29);
  shared_blk.user_class = static_cast<int16_t>(cls);
}

// The length is passed explicitly because audit fields contain NUL bytes, which would end an
// ordinary C string too early.
std::string field(const std::vector<unsigned char> &r, int at, int n) {
  return std::string(reinterpret_cast<const char *>(r.data()) + at, static_cast<size_t>(n));
}

std::string line24() { return scrtest_line(24); }

// The headless screen, the message file of the build in a system directory
// of the test's own, the user ANALYST of class 0.
struct Audit : ::testing::Test {
  TestDir sys;
  void SetUp() override {
    sys.make("audit");
    const std::string d = sys.path().string() + "/";
    // The comparison is strict, so at least one zero byte is left behind the path in the shared
    // block.
    ASSERT_LT(d.size(), sizeof shared_blk.sysdir);
    std::filesystem::copy_file(std::string(std::getenv("SUITE_BINARY_DIR")) + "/sys/qdd190.msg",
                               d + "qdd190.msg");
    std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
    std::memcpy(shared_blk.sysdir, d.data(), d.size());
    scrtest_begin();  // the clock: 5 March 1987
    msg_line_off = false;
    ASSERT_EQ(msg_file_open(), 1);
    user("ANALYST", 0);
  }
  void TearDown() override {
    // The message line is emptied while the message file and the screen still exist; after that,
    // the setup is undone in reverse order.
    msg_show(nullptr);
    msg_file_close();
    scrtest_end();
    sys.leave();
  }
};

// The expected numbers follow YY x 10000 + MM x 100 + DD: " 5-MAR-87" gives 870000 + 300 + 5 =
// 870305, the leading blank counting as no tens. " 1-JAN-00" gives 0 + 100 + 1 = 101, so a date of
// the year 00 has fewer than six digits.
TEST(AuditDates, DateTextsBecomeYymmdd) {
  struct Case {
    const char *text;
    int32_t date;
  } cases[] = {
      {" 5-MAR-87", 870305}, {"05-MAR-25", 250305}, {"31-DEC-99", 991231},
      {" 1-JAN-00", 101},    {"12-XYZ-87", 870012},  // a name that is no month's: month 0
  };
  for (const Case &c : cases) EXPECT_EQ(ent_date_long(c.text), c.date) << c.text;
}

// Action bit 0x20 and the Analysis Prep bit in the high word both give class 0. Prep therefore
// can't be recognised as a writing action by its class alone; an access check must look at the
// high word separately.
TEST(AuditClasses, ActionClassesAndTheReadOnlyUser) {
  struct Case {
    uint16_t low, high;
    int cls;
  } cases[] = {
      {AUD_ACT_ADD, 0, 1},    {AUD_ACT_COPY, 0, 1},   {AUD_ACT_DELETE, 0, 2}, {AUD_ACT_MODIFY, 0, 2},
      {AUD_ACT_RENAME, 0, 2}, {AUD_ACT_INSPECT, 0, 0}, {0x20, 0, 0},         {0, AUD_ACT_PREP_HIGH, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(ent_action_class(c.low, c.high), c.cls) << c.low << " " << c.high;
}

// One record is taken through an add and then two modifies, so each step also checks what the
// previous one left. It begins with a foreign lock and a count of 7 to show that an add resets
// both instead of keeping them.
TEST_F(Audit, AStampFillsTheAuditFields) {
  std::vector<unsigned char> r = record("E", "SOMEONE");
  ent_put16(r.data() + ENT_MODCOUNT_OFF, 7);
  ASSERT_EQ(ent_audit_stamp(r.data(), AUD_ADD), ST_OK);
  // 870305 is hexadecimal 0D47A1, stored low byte first as A1 47 0D 00. The bytes are compared
  // directly here, so the check does not depend on ent_get32 reading them back the same way.
  EXPECT_EQ(field(r, ENT_ADDDATE_OFF, 4), std::string("\xA1\x47\x0D\x00", 4));
  EXPECT_EQ(field(r, ENT_MODDATE_OFF, 4), std::string("\xA1\x47\x0D\x00", 4));
  EXPECT_EQ(ent_get16(r.data() + ENT_MODCOUNT_OFF), 0);
  EXPECT_EQ(field(r, ENT_ADDBY_OFF, 16), "ANALYST" + std::string(9, '\0'));
  EXPECT_EQ(field(r, ENT_MODBY_OFF, 16), "ANALYST" + std::string(9, '\0'));
  EXPECT_EQ(field(r, ENT_PROJECT_OFF, 16), "A PROJECT NAME L") << "the project's first 16 characters";
  // The 21 bytes are the whole lock: 16 for the holder, 4 for the date and 1 for the flag.
  EXPECT_EQ(field(r, ENT_LOCKBY_OFF, 21), std::string(21, '\0')) << "an add clears the lock";

  // Moving the clock on and changing the user lets the test tell fields that a modify rewrites
  // from those that keep the values of the add.
  pt_set(PTIME{2025, 3, 6, 8, 0, 0, 0}, 1);
  user("SECOND", 0);
  ASSERT_EQ(ent_audit_stamp(r.data(), AUD_MODIFY), ST_OK);
  EXPECT_EQ(ent_get16(r.data() + ENT_MODCOUNT_OFF), 1);
  EXPECT_EQ(ent_get32(r.data() + ENT_MODDATE_OFF), 250306);
  EXPECT_EQ(field(r, ENT_MODBY_OFF, 6), "SECOND");
  EXPECT_EQ(ent_get32(r.data() + ENT_ADDDATE_OFF), 870305) << "the add stays";
  EXPECT_EQ(field(r, ENT_PROJECT_OFF, 1), "A") << "a modify keeps the project without flag 0x10";
  ASSERT_EQ(ent_audit_stamp(r.data(), AUD_MODIFY | AUD_PROJECT), ST_OK);
  EXPECT_EQ(ent_get16(r.data() + ENT_MODCOUNT_OFF), 2);

  // The count is a signed 16-bit number: it wraps as one.
  ent_put16(r.data() + ENT_MODCOUNT_OFF, 32767);
  // 32767 + 1 does not fit a signed 16-bit count, so the stored bits read back as -32768. The
  // stamp itself still succeeds.
  ASSERT_EQ(ent_audit_stamp(r.data(), AUD_MODIFY), ST_OK);
  EXPECT_EQ(static_cast<int16_t>(ent_get16(r.data() + ENT_MODCOUNT_OFF)), -32768);
}

// An add together with a modify, or setting together with clearing a lock, is refused for class 0
// too. Class 64 is refused only the add and modify stamps; clearing a lock and setting the project
// still work for it.
TEST_F(Audit, ContradictoryFlagsAndReadOnlyStampsAreRefused) {
  struct Case {
    int cls, flags, status;
  } cases[] = {
      {0, AUD_ADD | AUD_MODIFY, ST_FAIL},
      {0, AUD_SET_LOCK | AUD_CLEAR_LOCK, ST_FAIL},
      {64, AUD_MODIFY, ST_FAIL},
      {64, AUD_ADD, ST_FAIL},
      {64, AUD_CLEAR_LOCK | AUD_PROJECT, ST_OK},
      {0, AUD_SET_LOCK, ST_OK},
  };
  for (const Case &c : cases) {
    user("ANALYST", c.cls);
    std::vector<unsigned char> r = record("E");
    const std::vector<unsigned char> before = r;
    // The system error waits for a key. Without this queued blank a refused stamp would have none
    // to read, and the check below that no key is left proves that it did wait.
    scrtest_keys(" ");
    EXPECT_EQ(ent_audit_stamp(r.data(), c.flags), c.status) << c.cls << " " << c.flags;
    if (c.status == ST_FAIL) {
      EXPECT_EQ(r, before) << "a refused stamp changes nothing";
      EXPECT_EQ(line24().rfind("System Error QND 21.", 0), 0u) << line24();
      EXPECT_EQ(scrtest_keys_left(), 0u) << "and waits for a key";
    }
    msg_show(nullptr);
  }
  // The lock this user sets.
  user("ANALYST", 0);
  std::vector<unsigned char> r = record("E");
  ASSERT_EQ(ent_audit_stamp(r.data(), AUD_SET_LOCK), ST_OK);
  EXPECT_EQ(r[ENT_LOCKFLAG_OFF], 'L');
  EXPECT_EQ(ent_get32(r.data() + ENT_LOCKDATE_OFF), 870305);
  // The lock just set has to be recognised as this user's own, which ties the name the stamp
  // writes to the comparison ent_lock_owner makes.
  EXPECT_EQ(ent_lock_owner(r.data()), 1);
}

// Names match when they differ only in trailing padding, but a shorter name is not a match: ANALYS
// is another user to ANALYST. An empty user identifier doesn't match a holder either, so the lock
// counts as another user's.
TEST_F(Audit, WhoseLockARecordHas) {
  struct Case {
    const char *user;
    const char *lockedby;  // null: no lock flag
    int owner;
  } cases[] = {
      {"ANALYST", nullptr, 0},
      {"ANALYST", "ANALYST", 1},
      {"ANALYST", "ANALYST   ", 1},  // blank padded against zero padded
      {"ANALYST", "ANALYS", 2},
      {"ANALYST", "OTHER", 2},
      {"", "OTHER", 2},
  };
  for (const Case &c : cases) {
    user(c.user, 126);
    const std::vector<unsigned char> r = record("E", c.lockedby);
    EXPECT_EQ(ent_lock_owner(r.data()), c.owner) << c.user << " / " << (c.lockedby ? c.lockedby : "-");
  }
}

// Only a changing action on another user's lock is looked at: class 126
// refuses it with message 17, class 127 asks with message 18 and breaks the
// lock on Y, in memory.
TEST_F(Audit, AnotherUsersLockByClass) {
  struct Case {
    int cls;
    uint16_t action;
    const char *lockedby;
    const char *key;
    int status;
    int message;
  } cases[] = {
      {126, AUD_ACT_MODIFY, "OTHER", "", ST_FAIL, 17},
      {126, AUD_ACT_DELETE, "OTHER", "", ST_FAIL, 17},
      {126, AUD_ACT_RENAME, "OTHER", "", ST_FAIL, 17},
      {126, AUD_ACT_COPY, "OTHER", "", ST_OK, 0},
      {126, AUD_ACT_INSPECT, "OTHER", "", ST_OK, 0},
      {126, AUD_ACT_MODIFY, "ANALYST", "", ST_OK, 0},
      {127, AUD_ACT_MODIFY, "OTHER", "n", ST_FAIL, 18},
      {127, AUD_ACT_MODIFY, "OTHER", "y", ST_OK, 18},
      {0, AUD_ACT_MODIFY, "OTHER", "", ST_OK, 0},
      {64, AUD_ACT_MODIFY, nullptr, "", ST_FAIL, 16},
  };
  // The same steps run for every case: fresh record, empty message line, queued keys, then the
  // status, the keys used, the text shown and the record afterwards.
  for (const Case &c : cases) {
    const std::string label = std::to_string(c.cls) + " " + std::to_string(c.action) + " " + c.key;
    user("ANALYST", c.cls);
    std::vector<unsigned char> r = record("LOCKED-ONE", c.lockedby);
    const std::vector<unsigned char> before = r;
    msg_show(nullptr);
    scrtest_keys(c.key);
    EXPECT_EQ(ent_check_lock(c.action, 0, r.data()), c.status) << label;
    // No key may be left over, so a class 127 case has to have read its answer.
    EXPECT_EQ(scrtest_keys_left(), 0u) << label;
    const std::string shown = line24();
    if (c.message == 17 || c.message == 18) {
      // Guards the substr calls below. The line holds the 32-character name and a blank (33
      // characters), then "; " at 33 and 34, and the message text from 35 on.
      ASSERT_GE(shown.size(), 36u) << label;
      EXPECT_EQ(shown.substr(0, 33), "LOCKED-ONE" + std::string(23, ' ')) << label;
      EXPECT_EQ(shown.substr(33, 2), "; ") << label;
      const std::string text = msg_text(msg_ref(c.message));
      // For message 17 the expected text has the lock holder OTHER in place of the first five
      // characters of the message; message 18 is compared unchanged.
      EXPECT_EQ(shown.substr(35), c.message == 17 ? "OTHER" + text.substr(5) : text) << label;
    } else if (c.message == 16) {
      EXPECT_EQ(shown, msg_text(msg_ref(16))) << label;
    } else {
      EXPECT_EQ(shown, "") << label;
    }
    // Only the broken lock may alter the record. Every other outcome, a declined question
    // included, must leave it byte for byte as it was.
    if (c.cls == 127 && c.status == ST_OK) {
      EXPECT_EQ(r[ENT_LOCKFLAG_OFF], 0) << label;
      EXPECT_EQ(field(r, ENT_LOCKBY_OFF, 16), std::string(16, '\0')) << label;
    } else {
      EXPECT_EQ(r, before) << label;
    }
  }
}

// The stamp looks at another user's lock on its own, even when ent_check_lock was not called
// first. The same record is used twice: class 126 is refused, then class 127 answers y, the lock
// goes and the count rises from 0 to 1. A count of 2 would mean the refused stamp had counted too.
TEST_F(Audit, AModifyStampOnAnotherUsersLock) {
  user("ANALYST", 126);
  std::vector<unsigned char> r = record("E", "OTHER");
  scrtest_keys(" ");
  EXPECT_EQ(ent_audit_stamp(r.data(), AUD_MODIFY), ST_FAIL);
  EXPECT_EQ(line24().rfind("System Error QND 21.", 0), 0u);
  user("ANALYST", 127);
  scrtest_keys("y");
  EXPECT_EQ(ent_audit_stamp(r.data(), AUD_MODIFY), ST_OK);
  EXPECT_EQ(r[ENT_LOCKFLAG_OFF], 0);
  EXPECT_EQ(ent_get16(r.data() + ENT_MODCOUNT_OFF), 1);
}

TEST(AuditCopy, TheAuditFieldsGoBehindTheTypesData) {
  TYPEDESC *ele = type_by_number(1);
  ASSERT_NE(ele, nullptr);
  std::vector<unsigned char> r = record("E");
  // Fills the 80 bytes with 1 to 80, all different and none zero, so a copy that is shifted or cut
  // short can't compare equal.
  for (int i = 0; i < AUD_LEN; i++) r[static_cast<size_t>(ENT_MODBY_OFF + i)] = static_cast<unsigned char>(i + 1);
  ent_copy_audit(r.data(), ele);
  EXPECT_EQ(field(r, ele->reclen, AUD_LEN), field(r, ENT_MODBY_OFF, AUD_LEN));
  // The byte just behind the copy and the last byte of the type's data were zero before, so a copy
  // that is one byte too long or starts one byte too early shows up.
  EXPECT_EQ(r[static_cast<size_t>(ele->reclen + AUD_LEN)], 0) << "nothing beyond the 80 bytes";
  EXPECT_EQ(r[static_cast<size_t>(ele->reclen - 1)], 0) << "nothing before them";
}

// Types 61 and 66 count only when deleted, while the first six types count on a write. Type 1
// counts in neither case, and a write of type 65, the System Definition itself, is not noted as a
// change.
TEST(AuditSysdef, TypesThatChangeTheSystemDefinition) {
  struct Case {
    int type;
    int on_delete;
    bool change;
  } cases[] = {
      {63, 0, true}, {60, 0, true}, {62, 0, true}, {67, 0, true}, {68, 0, true}, {31, 0, true},
      {61, 0, false}, {61, 1, true}, {66, 0, false}, {66, 1, true}, {1, 0, false}, {1, 1, false},
      {65, 0, false},
  };
  for (const Case &c : cases) {
    // A noted change stays until it is reset, so without this a case that expects no change would
    // see the one before it.
    ent_sysdef_reset();
    ent_note_sysdef_change(type_by_number(c.type), c.on_delete);
    DATE16 d = 0;
    EXPECT_EQ(ent_sysdef_date(&d) == ST_OK, c.change) << c.type << " " << c.on_delete;
  }
  // Leaves no noted change behind for tests that run later in the same process.
  ent_sysdef_reset();
}

}  // namespace
