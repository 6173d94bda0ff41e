// The analysis program's dictionary access beside the store it shares with
// the dictionary facility: lengths, the "LOG" record, refusals, the open's
// roads, reads and writes.
#include "anafac/access/adict.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "anafac/access/ana_testing.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "keyfile/kf.h"

namespace {

using namespace anatest;


class Adict : public AnaDictTest {
 protected:
  // The "LOG" status byte of the open project dictionary, read through its
  // own handle.
  int open_log_status() {
    unsigned char key[ENT_KEY_LEN] = {};
    ent_pad_name(key + 2, "LOG", 3);
    unsigned char rec[LOGREC_LEN] = {};
    ana_dict.current = nullptr;
    if (kf_read_key(ana_dict.handle, rec, LOGREC_LEN, key, ENT_KEY_LEN, 0, 0) != KF_OK) return -1;
    return rec[LOG_STATUS_OFF];
  }
  // A record of the type in RECBUF: its ENTREF, all data bytes `fill`.
  int blank_record(const char *code, const char *name, int fill = ' ') {
    const TYPEDESC *t = type_by_code_or_name(code, 3);
    std::memset(RECBUF, 0, RECBUF_LEN);
    std::memcpy(RECBUF, code, 3);
    ent_pad_name(RECBUF + 3, name, ENT_NAME_LEN);
    std::memset(RECBUF + ENT_DATA_OFF, fill, t->reclen - ENT_DATA_OFF);
    return t->reclen;
  }
  // The intent record's bytes in the data file (40 from byte 64).
  std::string intent_bytes() const { return data_bytes().substr(INTENT_POS, INTENT_LEN); }
};

// The façade's rules beside the store's own, on the same fixture: what
// dictfac's road through dict/ does, and what anafac's does.
TEST_F(Adict, FacadeBesideTheStore) {
  struct Row {
    const char *what;
    int anafac, dictfac;
  };
  std::vector<Row> got;

  // anafac's road.
  install_dict(pcqdd(), "anafac/access", "adict");
  ::unsetenv("FORM");
  const std::string before = data_bytes();
  const int noform = adict_open(&ana_dict, "PCQDD", 1);
  const bool untouched = data_bytes() == before;
  ::setenv("FORM", sys.c_str(), 1);
  ASSERT_EQ(adict_open(&ana_dict, "PCQDD", 1), 1);
  const int log_open_a = open_log_status();
  DICTCUR cur;
  int reclen = 0;
  ASSERT_EQ(typinit(&ana_dict, "ELE", &cur, &reclen), 1);
  const int exists_a = adict_add(&cur, RECBUF, blank_record("ELE", "A"), 0);
  const int blank_a = adict_add(&cur, RECBUF, blank_record("ELE", "BLANK", 0), 0);
  unsigned char buf[RECBUF_LEN];
  const int high_a = adict_read_key(&cur, buf, sizeof buf, "HIGH", 4, ADICT_EQ);
  ASSERT_EQ(adict_close(&ana_dict), 1);
  const std::string intent_a = intent_bytes();
  const int stored_blank_a = stored_length(pcqdd(), "ELE", "BLANK");
  const int log_closed_a = log_status(pcqdd());
  meta_free();
  adict_meta_mark = 0;

  // dictfac's road: the store's own open, add and stored lengths.
  install_dict(pcqdd(), "anafac/access", "adict");
  std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
  ASSERT_LT(sys.size(), sizeof shared_blk.sysdir);
  std::memcpy(shared_blk.sysdir, sys.data(), sys.size());
  // Without FORM the store's open ends the program (the metamodel's label
  // file is named from it).
  int noform_d = -1;
  if (pid_t pid = fork(); pid == 0) {
    ::unsetenv("FORM");
    dict_open(&dict_files[0], "pcqdd", 0, 15, 1);
    _exit(0);
  } else {
    int ws = 0;
    waitpid(pid, &ws, 0);
    noform_d = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
  ASSERT_EQ(dict_open(&dict_files[0], "pcqdd", 0, 15, 1), 1);
  const int log_open_d = open_log_status();
  TYPEDESC *ele = type_by_code_or_name("ELE", 3);
  ASSERT_EQ(dict_type_attach_cursor(ele), 1);
  const int exists_d = dict_add_entity(ele->cursor, RECBUF, blank_record("ELE", "A"), 0);
  const int blank_d = dict_add_entity(ele->cursor, RECBUF, blank_record("ELE", "BLANK", 0), 0);
  ASSERT_EQ(dict_close(&dict_files[0]), 1);
  const std::string intent_d = intent_bytes();
  const int stored_blank_d = stored_length(pcqdd(), "ELE", "BLANK");
  const int stored_high = stored_length(pcqdd(), "ELE", "HIGH");
  const int log_closed_d = log_status(pcqdd());

  got = {
      {"FORM unset: the open (dictfac: exit code)", noform, noform_d},
      {"LOG status while open", log_open_a, log_open_d},
      {"LOG status after the close", log_closed_a, log_closed_d},
      {"add of a record whose data bytes are all 0", blank_a, blank_d},
      {"its stored length", stored_blank_a, stored_blank_d},
      {"add of an existing name", exists_a, exists_d},
      {"length of a record ending in 0x85 (read / stored)", high_a, stored_high},
      {"intent record flag and operation after an add", intent_a[0] + 256 * intent_a[6],
       intent_d[0] + 256 * intent_d[6]},
  };
  const std::vector<Row> want = {
      {"FORM unset: the open (dictfac: exit code)", ADICT_NOFORM, 254},
      {"LOG status while open", LOG_BIT_OPEN, LOG_BIT_OPEN},
      {"LOG status after the close", 0, 0},
      {"add of a record whose data bytes are all 0", 121, 1},
      {"its stored length", 121, 120},
      // The keyed file refuses the duplicate key for the store.
      {"add of an existing name", ADICT_EXISTS, exists_d > 1 ? exists_d : -1},
      {"length of a record ending in 0x85 (read / stored)", 123, 300},
      {"intent record flag and operation after an add", 0, 256 * INTENT_ADD},
  };
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].anafac, want[i].anafac) << "anafac: " << got[i].what;
    EXPECT_EQ(got[i].dictfac, want[i].dictfac) << "dictfac: " << got[i].what;
  }
  EXPECT_TRUE(untouched) << "the open without FORM touched the dictionary";
  EXPECT_EQ(intent_a, std::string(INTENT_LEN, '\0'));
}

TEST_F(Adict, StoredAndUsedLengths) {
  struct Case {
    int len;
    int last;          // offset of the one non-blank data byte, -1 none
    unsigned char byte;
    int stored;
  } cases[] = {
      {35, -1, 0, ADICT_BADARG},  {36, -1, 0, ADICT_SHORT}, {119, -1, 0, ADICT_SHORT},
      {120, -1, 0, 120},          {121, -1, 0, 121},        {500, -1, 0, 121},
      {500, 120, 'x', 121},       {500, 299, 'x', 300},     {500, 499, 'x', 500},
      {500, 299, 0x85, 300},      {500, 299, 0x1F, 121},
  };
  for (const Case &c : cases) {
    unsigned char rec[600];
    std::memset(rec, 0, sizeof rec);
    std::memset(rec + ENT_DATA_OFF, ' ', sizeof rec - ENT_DATA_OFF);
    if (c.last >= 0) rec[c.last] = c.byte;
    EXPECT_EQ(adict_stored_length(rec, c.len), c.stored) << c.len << " " << c.last;
  }
  struct Used {
    int last;
    unsigned char byte;
    int used;
  } used[] = {{-1, 0, 120}, {119, 'x', 120}, {120, 'x', 121}, {299, 'x', 300},
              {299, 0x85, 120}, {299, 0x7F, 300}, {299, 0x01, 300}};
  for (const Used &u : used) {
    unsigned char rec[600] = {};
    if (u.last >= 0) rec[u.last] = u.byte;
    EXPECT_EQ(adict_used_length(rec, sizeof rec), u.used) << u.last << " " << int(u.byte);
  }
}

TEST_F(Adict, WritesReadsAndRefusals) {
  install_dict(pcqdd(), "anafac/access", "adict");
  ASSERT_EQ(adict_open(&ana_dict, "pcqdd", 0), 1);
  DICTCUR cur;
  int reclen = 0;
  EXPECT_EQ(typinit(&ana_dict, "XYZ", &cur, &reclen), ADICT_BADTYPE);
  ASSERT_EQ(typinit(&ana_dict, "ELE", &cur, &reclen), 1);
  EXPECT_EQ(reclen, type_by_code_or_name("ELE", 3)->reclen);
  unsigned char buf[RECBUF_LEN];
  EXPECT_EQ(adict_read_key(&cur, buf, sizeof buf, "A", 1, 2), ADICT_BADARG);
  EXPECT_EQ(adict_read_next(&cur, buf, 127, 0), ADICT_BADARG);

  // Add: refusals first, each writing nothing.
  int n = blank_record("ELE", "NEW");
  RECBUF[ENT_CODE_LEN + 1] = 0x07;
  EXPECT_EQ(adict_add(&cur, RECBUF, n, 0), ADICT_BADNAME);
  n = blank_record("ELE", "N*W");
  EXPECT_EQ(adict_add(&cur, RECBUF, n, 0), ADICT_BADNAME);
  n = blank_record("REC", "NEW");
  EXPECT_EQ(adict_add(&cur, RECBUF, n, 0), ADICT_BADTYPE);
  EXPECT_EQ(adict_add(&cur, RECBUF, 35, 0), ADICT_BADARG);
  EXPECT_EQ(adict_add(&cur, RECBUF, 100, 0), ADICT_SHORT);
  n = blank_record("ELE", "NEW");
  std::memcpy(RECBUF + 216, "made here", 9);
  EXPECT_EQ(adict_add(&cur, RECBUF, n, 0), 225);
  const int32_t id = ent_get32(RECBUF + ENT_ID_OFF);
  EXPECT_GT(id, 3);

  // Replace keeps the id, stores the new length.
  n = blank_record("ELE", "NEW");
  std::memcpy(RECBUF + 130, "shorter", 7);
  EXPECT_EQ(adict_replace(&cur, RECBUF, n, 0), 137);
  EXPECT_EQ(ent_get32(RECBUF + ENT_ID_OFF), id);
  n = blank_record("ELE", "MISSING");
  EXPECT_EQ(adict_replace(&cur, RECBUF, n, 0), -DICT_NOTFOUND);

  // Reads: equal, at or after, after; in key order; the whole name or a
  // prefix by the key length.
  struct Read {
    const char *key;
    int keylen, mode;
    const char *name;  // null: not found
  } reads[] = {
      {"A", 1, ADICT_EQ, "A"},     {"HIGH", 4, ADICT_EQ, "HIGH"}, {"HI", 2, ADICT_EQ, "HIGH"},
      {"A                               ", 32, ADICT_EQ, "A"},
      {"HI                              ", 32, ADICT_EQ, nullptr},
      {"B", 1, ADICT_GE, "HIGH"},  {"A                               ", 32, ADICT_GT, "AB"},        {"Z", 1, ADICT_GE, nullptr},
  };
  for (const Read &r : reads) {
    const int len = adict_read_key(&cur, buf, sizeof buf, r.key, r.keylen, r.mode);
    if (!r.name) {
      EXPECT_LT(len, 0) << r.key;
      continue;
    }
    ASSERT_GE(len, 120) << r.key;
    char name[ENT_NAME_LEN + 1] = {};
    ent_pad_name(reinterpret_cast<unsigned char *>(name), r.name, ENT_NAME_LEN);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf) + 3, 32), name) << r.key;
  }
  std::string order;
  for (int len = adict_read_key(&cur, buf, sizeof buf, "", 1, ADICT_GE); len > 0;
       len = adict_read_next(&cur, buf, sizeof buf, 0))
    order += std::string(reinterpret_cast<char *>(buf) + 3, strnlen(reinterpret_cast<char *>(buf) + 3, 32))
                 .substr(0, 4) + "|";
  EXPECT_EQ(order, "A   |AB  |HIGH|NEW |");
  // A record longer than the buffer is read cut to it, by key and in order.
  unsigned char small[ADICT_MIN_READ];
  EXPECT_EQ(adict_read_key(&cur, small, sizeof small, "NEW", 3, ADICT_EQ), ADICT_MIN_READ);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(small) + 3, 3), "NEW");
  ASSERT_GT(adict_read_key(&cur, buf, sizeof buf, "HIGH", 4, ADICT_EQ), 0);
  EXPECT_EQ(adict_read_next(&cur, small, sizeof small, 0), ADICT_MIN_READ);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(small) + 3, 3), "NEW");

  // Delete the current record.
  ASSERT_GT(adict_read_key(&cur, RECBUF, RECBUF_LEN, "NEW", 3, ADICT_EQ), 0);
  cur.type->recbuf = RECBUF;
  EXPECT_EQ(adict_delete_current(&cur), 1);
  EXPECT_LT(adict_read_key(&cur, buf, sizeof buf, "NEW", 3, ADICT_EQ), 0);
  EXPECT_EQ(adict_close(&ana_dict), 1);
  EXPECT_EQ(stored_length(pcqdd(), "ELE", "NEW"), -1);
  EXPECT_EQ(log_status(pcqdd()), 0);
}

TEST_F(Adict, DirectoryPaths) {
  char buf[ADICT_DIR_MAX + 1];
  static const std::string n60(60, 'n');
  struct Case {
    const char *form;  // null: unset
    const char *name;
    int size;
    int st;
    const char *out;
  } cases[] = {
      {nullptr, "", sizeof buf, ADICT_NOFORM, nullptr},
      {"   ", "", sizeof buf, ADICT_NOFORM, nullptr},
      {"  /x/sys", "", sizeof buf, 1, "/x/sys\\"},
      {"/x/sys\\", "", sizeof buf, 1, "/x/sys\\"},
      {"/x/sys", "sub", sizeof buf, 1, "/x/sys\\sub\\"},
      {"/x/sys", "C:\\other", sizeof buf, 1, "C:\\other\\"},
      {"/x/sys", "\\abs\\", sizeof buf, 1, "\\abs\\"},
      {"/x/sys", "", 7, ADICT_TOOLONG, nullptr},
      {"/x/sys", "", 8, 1, "/x/sys\\"},
      {"/x/sys", n60.c_str(), sizeof buf, ADICT_TOOLONG, nullptr},
  };
  for (const Case &c : cases) {
    if (c.form) ::setenv("FORM", c.form, 1);
    else ::unsetenv("FORM");
    const int st = c.name[0] ? adict_dir_path(buf, c.size, c.name) : adict_form_dir(buf, c.size);
    EXPECT_EQ(st, c.st) << (c.form ? c.form : "unset") << " " << c.name;
    if (c.out && st == 1) {
      EXPECT_STREQ(buf, c.out);
    }
  }
  EXPECT_EQ(adict_form_dir(nullptr, 10), ADICT_NULL);
  // A directory of 60 characters is the longest the program takes.
  const std::string d60 = "/" + std::string(58, 'd') + "\\";
  ::setenv("FORM", d60.c_str(), 1);
  EXPECT_EQ(adict_form_dir(buf, sizeof buf), 1);
  ::setenv("FORM", ("/" + d60).c_str(), 1);
  EXPECT_EQ(adict_form_dir(buf, sizeof buf), ADICT_TOOLONG);
}

// The roads of the open: a missing "LOG" record is made, a dictionary a
// dead program left open is recovered, one a live program holds is refused
// untouched, and a failed "sld" leaves the project dictionary closed.
TEST_F(Adict, OpenRoads) {
  // No "LOG" record: a new one with the highest id in use.
  install_dict(pcqdd(), "anafac/access", "adict");
  {
    KFHANDLE *h = nullptr;
    ASSERT_EQ(kf_handle_new(&h), KF_OK);
    ASSERT_EQ(kf_open(h, pcqdd().string().c_str(), 15, 15, KF_KIND_VAR), KF_OK);
    unsigned char key[ENT_KEY_LEN] = {};
    ent_pad_name(key + 2, "LOG", 3);
    ASSERT_EQ(kf_seek_key(h, key, ENT_KEY_LEN, 0, 0), KF_OK);
    ASSERT_EQ(kf_delete(h, 0), KF_OK);
    kf_close(h);
    kf_handle_free(h);
  }
  ASSERT_EQ(log_status(pcqdd()), -1);
  ASSERT_EQ(adict_open(&ana_dict, "PCQDD", 1), 1);
  EXPECT_EQ(ana_dict.lastid, 3);
  ASSERT_EQ(adict_close(&ana_dict), 1);
  EXPECT_EQ(log_status(pcqdd()), 0);

  // Left open by a program that is gone: recovered and opened.
  {
    pid_t pid = fork();
    if (pid == 0) {
      ::setenv("FORM", sys.c_str(), 1);
      int st = adict_open(&ana_dict, "PCQDD", 1);
      _exit(st == 1 ? 0 : 1);  // dies holding it
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
  }
  EXPECT_EQ(raw_log_status(pcqdd()), LOG_BIT_OPEN);
  ASSERT_EQ(adict_open(&ana_dict, "PCQDD", 1), 1);
  ASSERT_EQ(adict_close(&ana_dict), 1);
  EXPECT_EQ(log_status(pcqdd()), 0);

  // Held by a live program (the store's own open, as dictfac opens it).
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  pid_t pid = fork();
  if (pid == 0) {
    std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
    std::memcpy(shared_blk.sysdir, sys.data(), sys.size());
    char c = dict_open(&dict_files[0], "pcqdd", 0, 15, 1) == 1 ? 'y' : 'n';
    if (write(to_parent[1], &c, 1) != 1) _exit(2);
    if (read(to_child[0], &c, 1) != 1) _exit(3);
    dict_close(&dict_files[0]);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  const std::string held = data_bytes();
  EXPECT_NE(adict_open(&ana_dict, "PCQDD", 1), 1);
  EXPECT_EQ(ana_dict.handle, nullptr);
  EXPECT_EQ(data_bytes(), held) << "a refused open changed the dictionary";
  EXPECT_EQ(raw_log_status(pcqdd()), LOG_BIT_OPEN);
  ASSERT_EQ(write(to_child[1], "x", 1), 1);
  int ws = 0;
  waitpid(pid, &ws, 0);
  EXPECT_EQ(log_status(pcqdd()), 0);

  // "sld" missing: its status, and the project dictionary closed again.
  fs::remove(dir / "s" / "sld.dat");
  EXPECT_NE(adict_open(&ana_dict, "PCQDD", 1), 1);
  EXPECT_EQ(ana_dict.handle, nullptr);
  EXPECT_EQ(log_status(pcqdd()), 0);
  EXPECT_EQ(adict_open(nullptr, "PCQDD", 1), ADICT_NULL);
  EXPECT_EQ(adict_open(&ana_dict, "PCQDD", 2), ADICT_BADTYPE);
}

}  // namespace

namespace {

// The store's audit stamp with the program's silent refusals: what each
// user class may stamp, and another user's lock.
TEST(AdictStamp, ClassesFlagsAndLocks) {
  scrtest_begin("");
  msg_line_off = true;
  const SHAREDBLK saved = shared_blk;
  std::memcpy(shared_blk.user, "ANALYST         ", 16);
  unsigned char rec[ENT_HDR_LEN + 8] = {};
  auto lock = [&](const char *by) {
    std::memset(rec + ENT_LOCKBY_OFF, ' ', 16);
    std::memcpy(rec + ENT_LOCKBY_OFF, by, std::strlen(by));
    rec[ENT_LOCKFLAG_OFF] = 'L';
  };
  struct Case {
    int16_t cls;
    int flags;
    const char *locked_by;  // null: no lock
    const char *keys;
    int result;
    bool lock_after;
  } cases[] = {
      {0, 1 | 2, nullptr, "", -2, false},
      {0, 4 | 8, nullptr, "", -2, false},
      {64, 2, nullptr, "", -2, false},
      {64, 8, nullptr, "", 1, false},
      {0, 2, nullptr, "", 1, false},
      {0, 2, "OTHER", "", 1, true},       // the lock does not count
      {126, 2, "OTHER", "", -2, true},    // refused without a word
      {126, 2, "ANALYST", "", 1, true},   // the user's own
      {127, 2, "OTHER", "y", 1, false},   // broken after Y
      {127, 2, "OTHER", "n", -2, true},
  };
  for (const Case &c : cases) {
    std::memset(rec, 0, sizeof rec);
    if (c.locked_by) lock(c.locked_by);
    shared_blk.user_class = c.cls;
    scrtest_keys(c.keys);
    const std::string what = std::to_string(c.cls) + " " + std::to_string(c.flags);
    EXPECT_EQ(adict_stamp(rec, c.flags), c.result) << what;
    EXPECT_EQ(rec[ENT_LOCKFLAG_OFF] == 'L', c.lock_after) << what;
    EXPECT_EQ(scrtest_keys_left(), 0u) << what;
    if (c.result == 1 && (c.flags & 2)) {
      EXPECT_EQ(std::string(reinterpret_cast<char *>(rec) + ENT_MODBY_OFF, 7), "ANALYST") << what;
      EXPECT_EQ(ent_get16(rec + ENT_MODCOUNT_OFF), 1) << what;
      EXPECT_EQ(ent_get32(rec + ENT_MODDATE_OFF), 870305) << what;  // the fixed clock
    }
  }
  // Nothing shown anywhere.
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(scrtest_text(r), "") << r;
  shared_blk = saved;
  scrtest_end();
}

}  // namespace
