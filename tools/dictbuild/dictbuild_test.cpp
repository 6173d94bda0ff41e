// Tests of the dictionary builder and dumper, and of the built system and
// sample dictionaries.
#include "tools/dictbuild/dictbuild.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dictfac/fac.h"
#include "keyfile/kf.h"
#include "keyfile/recover.h"
#include "keyfile/testutil.h"
#include "platform/pfile.h"
#include "platform/sys.h"

namespace {

// Turns a path into the backslash form that most tests here give the builder and the file layer.
// Calls of std::filesystem and stdio in this file keep the '/' form of the same path.
std::string dos(std::string p) {
  for (char &c : p)
    if (c == '/')
      c = '\\';
  return p;
}

// Reads the bytes unchanged (binary mode). A file that cannot be opened gives an empty string, not
// an error.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each source must be refused with a message that begins with the given text. The limits are hit
// just outside: the long name has 33 characters, and 5 bytes at offset 4886 would end at 4890, one
// past the last byte 4889.
TEST(DictBuild, SourceErrorsNameTheirLine) {
  struct Case {
    const char *src;
    const char *err;
  } cases[] = {
      {"entity XYZ \"A\"", "line 1: unknown type code"},
      {"\nentity ELE \"A*B\"", "line 2: an entity name holds no '*'"},
      {"entity ELE \" LEADING\"", "line 1: an entity name is 1 to 32"},
      {"entity ELE \"A23456789012345678901234567890123\"", "line 1: an entity name is 1 to 32"},
      {"entity ELE \"A\"\nentity ELE \"A\"", "line 2: ELE \"A\" is defined twice"},
      {"entity ELE \"A\" id 3\nentity REC \"B\" id 3", "line 2: id 3 is given twice"},
      {"text 120 \"x\"", "line 1: \"text\" outside an entity"},
      {"entity ELE \"A\"\ntext 39 \"x\"", "line 2: offset 39 lies outside"},
      {"entity ELE \"A\"\ntext 4886 \"abcde\"", "line 2: offset 4886 lies outside bytes 40-4889"},
      // Found by fuzzing: an offset beyond what a number holds wrapped round.
      {"menu \"M\"\ntext 888888888888888888888 \"Cl\"", "line 2: text <offset> <value>"},
      {"entity ELE \"A\"\nint32 9223372036854775807 1", "line 2: offset 9223372036854775807 lies outside"},
      {"entity QDR \"A\"", "line 1: type QDR stores no records"},
      {"entity ELE \"A\"\ntext 120 \"open", "line 2: a text is not closed"},
      {"entity ELE \"A\"\nitem 1 \"x\" X ENT \"ELE\"", "line 2: item outside a menu"},
      {"menu \"M\"\nitem 31 \"x\" X ENT \"ELE\"", "line 2: item <1-30>"},
      {"menu \"M\"\nitem 1 \"x\" X ENT \"ELE\"\nitem 1 \"y\" Y ENT \"REC\"", "line 3: item 1 is given twice"},
      {"bogus", "line 1: unknown statement"},
  };
  for (const Case &c : cases) {
    DBSOURCE s;
    std::string err;
    EXPECT_EQ(db_parse(c.src, s, err), 0) << c.src;
    // A reverse search from position 0 can match at the start alone, so this is a test for a
    // prefix; the wording after it may change freely.
    EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.src << " gave " << err;
  }
}

TEST(DictBuild, MenuLayoutAndStoredLength) {
  DBSOURCE s;
  std::string err;
  ASSERT_EQ(db_parse("stamp \"SUITE\" 261226\n"
                     "menu \"Data\"   # a comment\n"
                     "item 2 \"Record\" R ENT \"REC\" \"help\"\n",
                     s, err),
            1)
      << err;
  ASSERT_EQ(s.recs.size(), 1u);
  const unsigned char *r = s.recs[0].img.data();
  // The built image carries the key as the file stores it: class in byte 0, type number in byte 1,
  // the name padded with blanks from byte 2.
  EXPECT_EQ(r[0], KEY_ENTITY);
  EXPECT_EQ(r[1], 63);  // MNU
  EXPECT_EQ(std::memcmp(r + 2, "Data    ", 8), 0);
  EXPECT_EQ(ent_get32(r + ENT_ID_OFF), 1);
  EXPECT_EQ(std::memcmp(r + ENT_ADDBY_OFF, "SUITE           ", 16), 0);
  EXPECT_EQ(ent_get32(r + ENT_ADDDATE_OFF), 261226);
  // Item 2 in slot 1: 180 + 72 = 252.
  EXPECT_EQ(r[180], 0);
  EXPECT_EQ(r[252], 2);
  EXPECT_EQ(std::memcmp(r + 253, "Record ", 7), 0);
  // A slot takes 72 bytes: number (1), text (35), hot letter (1), type code (3), target name (32).
  // From 252 the text therefore ends at 287, the letter is at 288, the code at 289-291 and the
  // name at 292-323.
  EXPECT_EQ(r[287], ' ');
  EXPECT_EQ(r[288], 'R');
  EXPECT_EQ(std::memcmp(r + 289, "ENTREC ", 7), 0);
  EXPECT_EQ(r[323], ' ');
  // Its help in help slot 1: 2340 + 78 = 2418.
  EXPECT_EQ(r[2418], 2);
  EXPECT_EQ(std::memcmp(r + 2419, "help ", 5), 0);
  // Stored up to the help's last letter at 2422: 121 + 2302.
  EXPECT_EQ(db_stored_length(s.recs[0]), 2423);
  EXPECT_EQ(s.lastid, 1);

  // A binary field of value 32 (a blank byte) still counts; a blank text does not.
  ASSERT_EQ(db_parse("entity ELE \"A\"\nbyte 130 32\ntext 140 \"   \"\n", s, err), 1) << err;
  // The byte at 130 is the last significant one, hence 131; the blanks at 140 add nothing.
  EXPECT_EQ(db_stored_length(s.recs[0]), 131);
  ASSERT_EQ(db_parse("entity ELE \"A\"\ntext 140 \"   \"\n", s, err), 1) << err;
  // With no significant form data the length does not drop below 120, the end of the audit fields.
  EXPECT_EQ(db_stored_length(s.recs[0]), 120);
}

TEST(DictBuild, WrittenSetDumpsByKey) {
  char tmpl[] = "/tmp/dbldXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string set = dos(std::string(tmpl) + "/pcqdd");
  DBSOURCE s;
  std::string err, out;
  // ORDER takes id 1, ZETA asks for 40, and ALPHA then gets 41, one above the highest so far, not
  // 3. The statements at 98, 114 and 118 fill ALPHA's lock: user, date and flag, 76 being the 4C
  // of the dump.
  ASSERT_EQ(db_parse("entity REC \"ORDER\"\n"
                     "entity ELE \"ZETA\" id 40\n"
                     "text 120 \"last\"\n"
                     "entity ELE \"ALPHA\"\n"
                     "text 98 \"OTHER\"\n"
                     "int32 114 261220\n"
                     "byte 118 76\n",
                     s, err),
            1)
      << err;
  ASSERT_EQ(db_write(s, set.c_str(), err), 1) << err;
  ASSERT_EQ(db_dump(set.c_str(), out, err), 1) << err;
  // Records come in key order, not source order: class, then type, then name, so ALPHA stands
  // before ZETA and both before the REC. ZETA's four letters at 120-123 make its length 124.
  const char *want =
      "intent flag 0 id 0 operation 0 name \"\"\n"
      "0 --- LOG                              id 0 length 126\n"
      "    status 0 last id 41\n"
      "1 ELE ALPHA                            id 41 length 120\n"
      "    added by \"SUITE\" 0, modified by \"SUITE\" 0, count 0\n"
      "    locked by \"OTHER\" 261220, flag 4C\n"
      "1 ELE ZETA                             id 40 length 124\n"
      "    added by \"SUITE\" 0, modified by \"SUITE\" 0, count 0\n"
      "    @120 \"last\"\n"
      "1 REC ORDER                            id 1 length 120\n"
      "    added by \"SUITE\" 0, modified by \"SUITE\" 0, count 0\n";
  EXPECT_EQ(out, want);

  // A relationship record written through the store dumps with its entries.
  meta_loaded = 2;
  ASSERT_EQ(dict_open(&dict_files[0], set.c_str(), 0, 15, 15), 1);
  // The types come from the built-in table here, as meta_loaded is 2 while the store is in use.
  TYPEDESC *ele = type_by_code_or_name("ELE", 3);
  DICTCUR c;
  ASSERT_EQ(dict_cursor_init(&dict_files[0], &c, ele, KEY_RELFORM), 1);
  // The store's form of a record differs from the file's at the front: a three-letter type code at
  // 0 and the name at 3, where the file has a type number at 1 and the name at 2. ENT_ID_OFF
  // serves both.
  std::vector<unsigned char> r(RECBUF_LEN, 0);
  std::memcpy(r.data(), "ELE", 3);
  ent_pad_name(r.data() + 3, "ALPHA", 32);
  ent_put32(r.data() + ENT_ID_OFF, 50);
  ent_put16(r.data() + REL_COUNT_OFF, 2);
  // An entry is 13 bytes: id A (4, low byte first), type A, id B (4), type B, verb, direction,
  // origin. Two of them from 123 on fill 123-148, and the count field has to agree with them.
  const unsigned char e1[13] = {1, 0, 0, 0, 2, 1, 0, 0, 0, 2, 7, 1, 0xFF};
  const unsigned char e2[13] = {40, 0, 0, 0, 1, 40, 0, 0, 0, 1, 7, 1, 0xFF};
  std::memcpy(r.data() + 123, e1, 13);
  std::memcpy(r.data() + 136, e2, 13);
  ASSERT_EQ(dict_write_record(&c, r.data(), RECBUF_LEN, 0, 1), 1);
  // The store must let go of the set before db_dump opens the same files.
  ASSERT_EQ(dict_close(&dict_files[0]), 1);
  // meta_loaded is global to the process, so it is put back for the tests that run after this one.
  meta_loaded = 0;
  out.clear();
  ASSERT_EQ(db_dump(set.c_str(), out, err), 1) << err;
  const char *rel =
      "2 ELE ALPHA                            id 50 length 253\n"
      "    entries 2\n"
      "    id 1 type 2, id 1 type 2, verb 7 direction 1 origin 255\n"
      "    id 40 type 1, id 40 type 1, verb 7 direction 1 origin 255\n";
  // A search and not a comparison of the whole output, since the entity records written earlier
  // are listed too.
  EXPECT_NE(out.find(rel), std::string::npos) << out;
  // Rebuilding replaces the set.
  ASSERT_EQ(db_write(s, set.c_str(), err), 1) << err;
  // A base name other than "pcqdd" or "sld" is refused.
  EXPECT_EQ(db_write(s, dos(std::string(tmpl) + "/other").c_str(), err), 0);
  pf_remove((set + ".dat").c_str());
  pf_remove((set + ".idx").c_str());
  rmdir(tmpl);
}

// An empty source is refused, and the dictionary it would have replaced
// stays.
TEST(DictBuild, EmptySourceIsRefused) {
  for (const char *src : {"", "\n\n", "# only a comment\n   \n"}) {
    DBSOURCE s;
    std::string err;
    EXPECT_EQ(db_parse(src, s, err), 0);
    EXPECT_EQ(err, "line 1: the source is empty; nothing is built");
  }
  DBSOURCE s;
  std::string err;
  // A stamp is a statement, so this source is accepted although it defines no entity.
  EXPECT_EQ(db_parse("stamp \"T\" 261226\n", s, err), 1) << "a stated empty dictionary";
}

// A rebuild over an existing dictionary killed at any of its file calls:
// what is left is the old dictionary or the new one, whole (after the
// recovery that every open of a set left marked runs), never a mix nor
// fewer records; nothing of the build is left beside it once it finished.
TEST(DictBuild, KilledRebuildLeavesTheOldOrTheNewDictionary) {
  char tmpl[] = "/tmp/dbkillXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string set = dos(std::string(tmpl) + "/pcqdd");
  // Every name is 8 characters long, such as "OLD-1000", so the reader below can cut it out by
  // length. The two sets differ in prefix and in size (300 and 120), which makes a mix or a
  // shortened set show up in the comparison.
  auto source = [](const char *prefix, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "entity ELE \"" + std::string(prefix) + std::to_string(1000 + i) + "\"\n";
    return t;
  };
  DBSOURCE olds, news;
  std::string err;
  ASSERT_EQ(db_parse(source("OLD-", 300), olds, err), 1) << err;
  ASSERT_EQ(db_parse(source("NEW-", 120), news, err), 1) << err;
  // The names of the set's records, read through the handler; after a
  // recovery when it was left marked open.
  auto names = [&](std::string &why) {
    std::set<std::string> got;
    KFHANDLE *h = nullptr;
    kf_handle_new(&h);
    int st = kf_open(h, set.c_str(), 15, 15, KF_KIND_VAR);
    if (st == 14) {   // left marked open: recovered as every open does
      why = "recovered";
      if (kf_recover(set.c_str()) == KF_OK) st = kf_open(h, set.c_str(), 15, 15, KF_KIND_VAR);
    }
    // The empty set returned here equals neither expected set, so a dictionary that cannot be
    // opened fails the test with the status in why.
    if (st != KF_OK) {
      why += " open " + std::to_string(st);
      kf_handle_free(h);
      return got;
    }
    std::vector<unsigned char> buf(RECBUF_LEN);
    // The one-byte key starts the walk at the first entity record, past the "LOG" record, whose
    // class is 0. The names begin at byte 2, after class and type.
    const unsigned char first[1] = {KEY_ENTITY};
    st = kf_read_key(h, buf.data(), RECBUF_LEN, first, 1, 0, 4);
    for (; st == KF_OK; st = kf_read_next(h, buf.data(), RECBUF_LEN, 0))
      got.insert(std::string(reinterpret_cast<char *>(buf.data()) + 2, 8));
    // A walk that stops for another reason than the end of the file is noted, so that a short list
    // can be told from a damaged one.
    if (st != KF_END && st != KF_NOTFOUND) why += " walk " + std::to_string(st);
    kf_close(h);
    kf_handle_free(h);
    return got;
  };
  auto want = [](const char *prefix, int n) {
    std::set<std::string> w;
    for (int i = 0; i < n; ++i) w.insert(std::string(prefix) + std::to_string(1000 + i));
    return w;
  };
  const std::set<std::string> old_names = want("OLD-", 300), new_names = want("NEW-", 120);
  // Every call of one whole rebuild, counted.
  ASSERT_EQ(db_write(olds, set.c_str(), err), 1) << err;
  // The count starts after the old set is in place, so it covers a rebuild over an existing
  // dictionary, the same work each child does below.
  pf_stats_reset();
  ASSERT_EQ(db_write(news, set.c_str(), err), 1) << err;
  const PfStats st = pf_stats();
  const long calls = st.opens + st.reads + st.writes + st.syncs + st.closes + st.others;
  // Every one of the last calls (the swap), and points spread over the rest.
  std::vector<long> points;
  // With 540 calls the step is 500 / 25 + 1 = 21 and gives 24 points from 1 to 484. The + 1 keeps
  // the step above zero when few calls remain; with 40 calls or fewer the loop adds no point.
  for (long k = 1; k < calls - 40; k += (calls - 40) / 25 + 1) points.push_back(k);
  // For 540 calls these are the points 500 to 541. The last lies one past the calls counted, for a
  // build that runs to its end.
  for (long k = calls > 40 ? calls - 40 : 1; k <= calls + 1; ++k) points.push_back(k);
  int killed = 0, olds_left = 0, news_left = 0;
  std::string left;   // the directory the last killed build left
  for (long k : points) {
    // Each round starts from the whole old dictionary again. This build also meets whatever
    // directory the last killed one left, which it must have removed by the next line.
    ASSERT_EQ(db_write(olds, set.c_str(), err), 1) << err;
    EXPECT_FALSE(!left.empty() && std::filesystem::exists(left)) << "the next build removes " << left;
    left.clear();
    // The fault is set in a child process, so the file calls of the test itself stay undisturbed.
    // The child leaves by _exit, which skips the test framework's clean-up and its report.
    const pid_t pid = fork();
    if (pid == 0) {
      pf_hook_fail(PF_CALL_OTHER, k, PF_FAULT_KILL, true);
      _exit(db_write(news, set.c_str(), err) == 1 ? 0 : 1);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    // A child stopped by the fault still counts as having exited, with code 137. Code 1, a build
    // that reported failure, is not accepted at any point.
    ASSERT_TRUE(WIFEXITED(ws));
    const int code = WEXITSTATUS(ws);
    ASSERT_TRUE(code == 0 || code == 137) << "at call " << k << ": " << code;
    killed += code == 137;
    std::string why;
    const std::set<std::string> got = names(why);
    // Both sets are compared whole, so a single missing or foreign record fails the round.
    ASSERT_TRUE(got == old_names || got == new_names)
        << "killed at call " << k << " of " << calls << ": " << got.size() << " records " << why;
    (got == old_names ? olds_left : news_left)++;
    // The build's directory carries the pid of its process, which ties a leftover to this child.
    // It may remain after a kill and is then remembered for the next round, but not after a build
    // that finished.
    const std::string own = std::string(tmpl) + "/.pcqdd.build-" + std::to_string(pid) + "-0";
    if (code == 0) {
      EXPECT_EQ(got, new_names);
      EXPECT_FALSE(std::filesystem::exists(own)) << "the build's directory is left behind";
    } else if (std::filesystem::exists(own)) {
      left = own;
    }
  }
  // The dense range alone has 41 points up to the last call, so more than 30 kills are expected.
  // The counts below demand outcomes on both sides of the swap; the round that finishes gives one
  // new dictionary, so at least one killed round must give another.
  EXPECT_GT(killed, 30);
  EXPECT_GT(olds_left, 10);
  EXPECT_GT(news_left, 1);
  std::filesystem::remove_all(tmpl);
}

// A build that takes SIGINT, SIGTERM or SIGHUP ends by it with the old
// dictionary as it was and its own directory removed.
TEST(DictBuild, SignalledRebuildRemovesItsDirectory) {
  char tmpl[] = "/tmp/dbsigXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string set = dos(std::string(tmpl) + "/pcqdd");
  std::string old_src, new_src, err;
  for (int i = 0; i < 200; ++i) old_src += "entity ELE \"OLD-" + std::to_string(1000 + i) + "\"\n";
  for (int i = 0; i < 200; ++i) new_src += "entity ELE \"NEW-" + std::to_string(1000 + i) + "\"\n";
  DBSOURCE olds, news;
  ASSERT_EQ(db_parse(old_src, olds, err), 1) << err;
  ASSERT_EQ(db_parse(new_src, news, err), 1) << err;
  ASSERT_EQ(db_write(olds, set.c_str(), err), 1) << err;
  // Taken once, before the loop: the old data file must come through all three signals byte for
  // byte, as no round rebuilds it.
  const std::string before = slurp(std::string(tmpl) + "/pcqdd.dat");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t pid = fork();
    if (pid == 0) {
      // A lambda without captures cannot reach the loop's sig, but it can read a static variable.
      static int g_sig;
      g_sig = sig;
      // The signal comes at a write in the middle of the build, when its directory exists and the
      // new set is not yet in place.
      pf_hook_at(PF_CALL_WRITE, 50, [] { ::raise(g_sig); });
      _exit(db_write(news, set.c_str(), err) == 1 ? 0 : 1);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    // The child must die by the signal itself. A handler that cleaned up and then exited with a
    // code, or a build that went on to the _exit above, would fail here.
    ASSERT_TRUE(WIFSIGNALED(ws) && WTERMSIG(ws) == sig) << "signal " << sig << ": " << ws;
    EXPECT_EQ(slurp(std::string(tmpl) + "/pcqdd.dat"), before) << "signal " << sig;
    // The name is searched for without a pid, so a directory left by any earlier round is found as
    // well.
    for (const auto &e : std::filesystem::directory_iterator(tmpl))
      EXPECT_EQ(e.path().filename().string().find(".pcqdd.build-"), std::string::npos)
          << "signal " << sig << ": " << e.path();
  }
  std::filesystem::remove_all(tmpl);
}

// A name byte damaged on disk, so that a record's key sorts below its index
// entry: the dump ends at once with the handler's damage status, having
// listed the records before it, and leaves the files as they were (it opens
// the set read-only).
TEST(DictBuild, DumpOfADamagedSetEndsWithAnError) {
  char tmpl[] = "/tmp/dbldXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string set = dos(std::string(tmpl) + "/pcqdd");
  DBSOURCE s;
  std::string err, out;
  std::string src;
  for (int i = 0; i < 200; ++i) src += "entity ELE \"ELEMENT-" + std::to_string(1000 + i) + "\"\n";
  ASSERT_EQ(db_parse(src, s, err), 1) << err;
  ASSERT_EQ(db_write(s, set.c_str(), err), 1) << err;
  const std::string dat = std::string(tmpl) + "/pcqdd.dat", idx = std::string(tmpl) + "/pcqdd.idx";
  auto bytes = [](const std::string &f) {
    std::string b;
    if (FILE *fp = std::fopen(f.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) b.append(buf, n);
      std::fclose(fp);
    }
    return b;
  };
  std::string d = bytes(dat);
  size_t at = d.find("ELEMENT-1100");
  ASSERT_NE(at, std::string::npos);
  d[at] = 'A';   // "ALEMENT-1100" sorts below its entry
  // Mode "r+b" changes the one byte in place; a mode that truncates would destroy the rest of the
  // file. The index is not touched and still holds the old key.
  if (FILE *fp = std::fopen(dat.c_str(), "r+b")) {
    std::fseek(fp, static_cast<long>(at), SEEK_SET);
    std::fputc('A', fp);
    std::fclose(fp);
  }
  // Both copies are taken after the damage, so the comparison at the end shows what the dump did
  // and nothing else.
  const std::string before = bytes(dat), ibefore = bytes(idx);
  EXPECT_EQ(db_dump(set.c_str(), out, err), 0);
  EXPECT_NE(err.find("is damaged"), std::string::npos) << err;
  EXPECT_NE(err.find("(error " + std::to_string(KF_ERR_DAMAGED) + ")"), std::string::npos) << err;
  // The names run from 1000 to 1199 in key order: 1099 is the last sound record before the damaged
  // one, and 1101 must not be reached.
  EXPECT_NE(out.find("ELEMENT-1099"), std::string::npos);
  EXPECT_EQ(out.find("ELEMENT-1101"), std::string::npos);
  // A listed entity takes two lines of together about 110 bytes, so the hundred before the damage
  // come to some 11,000. The bound of 40,000 catches a dump that goes round in circles.
  EXPECT_LT(out.size(), 200u * 200u);
  EXPECT_EQ(bytes(dat), before);
  EXPECT_EQ(bytes(idx), ibefore);
  pf_remove((set + ".dat").c_str());
  pf_remove((set + ".idx").c_str());
  rmdir(tmpl);
}

// A fatal error of the keyed-file handler (here an index node whose byte
// count is impossible) ends the tool with a failure code and its message,
// never with success.
TEST(DictBuild, AFatalErrorEndsTheDumpWithAFailure) {
  char tmpl[] = "/tmp/dbfatalXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string set = std::string(tmpl) + "/pcqdd";
  DBSOURCE s;
  std::string err, out;
  ASSERT_EQ(db_parse("entity ELE \"A\"\nentity ELE \"B\"\n", s, err), 1) << err;
  ASSERT_EQ(db_write(s, set.c_str(), err), 1) << err;
  kf_test_spoil_root(set + ".idx");
  // The dump runs as a program of its own, because a fatal error ends the process and would take
  // the tests with it. The environment must name the build directory in SUITE_BINARY_DIR.
  const std::string dump = std::string(std::getenv("SUITE_BINARY_DIR")) + "/tools/dictbuild/dictdump";
  const char *argv[] = {dump.c_str(), set.c_str(), nullptr};
  EXPECT_EQ(pp_run_capture(dump.c_str(), argv, out), PX_EXIT_FATAL);
  // The output is compared whole: the message stands alone, with no record listed before it.
  EXPECT_EQ(out, "\nKestrix fatal error #232.\n");
  std::filesystem::remove_all(tmpl);
}

// The build's directory.
std::string binary_dir() { return std::getenv("SUITE_BINARY_DIR"); }

// Field statements place values by the type's form in the compiled forms.
TEST(DictBuild, FieldsByFormName) {
  const std::string forms = dos(binary_dir() + "/sys/");
  DBSOURCE s;
  std::string err;
  ASSERT_EQ(db_parse("entity REC \"ORDER\"\n"
                     "field \"Definition\" \"An order\"\n"
                     "field \"ELE/REC Name\" 1 \"ORDER-DATE\"\n"
                     "field \"Occurs\" 1 258\n"
                     "field \"E/R Flag\" 1 \"K\"\n",
                     s, err, forms.c_str()),
            1)
      << err;
  const unsigned char *r = s.recs[0].img.data();
  // Definition at data offset 32; member 1 at 92 + 42, its Occurs 32 bytes
  // further, its flag 36 bytes further.
  EXPECT_EQ(std::memcmp(r + 152, "An order ", 9), 0);
  // Field positions count from the start of the form data at record offset 120. Occurrences count
  // from 0, so number 1 is the second member, 42 bytes after the first at 92: 120 + 92 + 42 = 254.
  EXPECT_EQ(std::memcmp(r + 120 + 134, "ORDER-DATE ", 11), 0);
  // 258 is 1 * 256 + 2, stored low byte first as 2, 1.
  EXPECT_EQ(r[120 + 166], 2);
  EXPECT_EQ(r[120 + 167], 1);
  EXPECT_EQ(r[120 + 170], 'K');
  // The flag at 120 + 170 = 290 is the last significant byte, so the length is 291.
  EXPECT_EQ(db_stored_length(s.recs[0]), 121 + 170);

  // Four refusals: a name the form lacks, an occurrence beyond the repeats, a text longer than its
  // field, and a text given to a binary field.
  struct Case {
    const char *src;
    const char *err;
  } cases[] = {
      {"entity REC \"R\"\nfield \"Nothing\" \"x\"", "line 2: form D.REC.1 has no field \"Nothing\""},
      {"entity REC \"R\"\nfield \"ELE/REC Name\" 115 \"X\"", "line 2: occurrence 115 of"},
      {"entity REC \"R\"\nfield \"Normalized\" \"YES\"", "line 2: \"Normalized\" takes a text of at most 1"},
      {"entity REC \"R\"\nfield \"Occurs\" 0 \"one\"", "line 2: \"Occurs\" (type B) takes"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(db_parse(c.src, s, err, forms.c_str()), 0) << c.src;
    EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.src << " gave " << err;
  }
  // The same statement is refused when no forms directory is given, since the field's place cannot
  // be looked up.
  EXPECT_EQ(db_parse("entity REC \"R\"\nfield \"Definition\" \"x\"", s, err), 0);
  EXPECT_NE(err.find("no --forms directory"), std::string::npos) << err;
}

// With the forms, the dump gives an entity's data as the field statements
// that built it: binary fields as numbers, even where their bytes read as
// text ("AB" is 16961), repeated fields with their occurrence; without them,
// as runs at record offsets.
TEST(DictBuild, DumpShowsFieldsByTheirFormsBinaryAsNumbers) {
  const std::string forms = dos(binary_dir() + "/sys/");
  char tmpl[] = "/tmp/dbformsXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string set = dos(std::string(tmpl) + "/pcqdd");
  const char *src =
      "entity REC \"ORDER\"\n"
      "field \"Definition\" \"An \\\"order\\\"\"\n"
      "field \"ELE/REC Name\" 1 \"ORDER-DATE\"\n"
      "field \"Occurs\" 1 16961\n"
      "field \"E/R Flag\" 1 \"K\"\n";
  DBSOURCE s;
  std::string err, out;
  ASSERT_EQ(db_parse(src, s, err, forms.c_str()), 1) << err;
  ASSERT_EQ(db_write(s, set.c_str(), err), 1) << err;
  ASSERT_EQ(db_dump(set.c_str(), out, err, forms.c_str()), 1) << err;
  // Apart from indentation the field lines repeat the source, with the quotes escaped again, so
  // they could be fed back to the parser.
  const char *want =
      "1 REC ORDER                            id 1 length 291\n"
      "    added by \"SUITE\" 0, modified by \"SUITE\" 0, count 0\n"
      "    field \"Definition\" \"An \\\"order\\\"\"\n"
      "    field \"ELE/REC Name\" 1 \"ORDER-DATE\"\n"
      "    field \"Occurs\" 1 16961\n"
      "    field \"E/R Flag\" 1 \"K\"\n";
  EXPECT_NE(out.find(want), std::string::npos) << out;
  out.clear();
  ASSERT_EQ(db_dump(set.c_str(), out, err), 1) << err;
  // Without forms the name at 254 (32 bytes with its blanks) and the number after it run together
  // as one text: 16961 is 66 * 256 + 65, stored as the bytes "A" and "B".
  EXPECT_NE(out.find("    @254 \"ORDER-DATE                      AB\"\n"), std::string::npos) << out;
  std::filesystem::remove_all(tmpl);
}

// ---- the built dictionaries --------------------------------------------------

struct Set {
  // Null when the set could not be opened; a test checks this before it asks for an entity.
  KFHANDLE *h = nullptr;
  // On failure the handle is freed at once and h set to null, so the destructor neither closes nor
  // frees it a second time.
  explicit Set(const std::string &path) {
    if (kf_handle_new(&h) != KF_OK || kf_open(h, path.c_str(), 15, 15, KF_KIND_VAR) != KF_OK) {
      kf_handle_free(h);
      h = nullptr;
    }
  }
  ~Set() {
    if (h) {
      kf_close(h);
      kf_handle_free(h);
    }
  }
  // An entity by type number and name; empty when missing.
  std::vector<unsigned char> entity(int typenum, const std::string &name) {
    std::vector<unsigned char> buf(RECBUF_LEN, 0);
    // An exact read takes the full 40-byte key: class, type, the name padded to 32 with blanks,
    // and six zero bytes.
    unsigned char key[40] = {};
    key[0] = KEY_ENTITY;
    key[1] = static_cast<unsigned char>(typenum);
    ent_pad_name(key + 2, name.c_str(), 32);
    if (kf_read_key(h, buf.data(), RECBUF_LEN, key, 40, 0, 0) != KF_OK)
      return {};
    return buf;
  }
};

// Cuts a fixed-length field, which has no terminator, to its text. Blanks and NULs go from the end
// alone; leading and inner ones stay.
std::string field(const unsigned char *p, int n) {
  std::string s(reinterpret_cast<const char *>(p), n);
  while (!s.empty() && (s.back() == ' ' || s.back() == 0))
    s.pop_back();
  return s;
}

// Type codes: the built-in table's and those the metamodel source gives.
std::set<std::string> metamodel_codes() {
  std::set<std::string> codes;
  const char *src = std::getenv("SUITE_SOURCE_DIR");
  std::string text;
  if (src && db_read_file(dos(std::string(src) + "/suite/meta/sld.meta").c_str(), text)) {
    size_t p = 0;
    // Finds lines that begin with "type ", steps over the next word and takes the three letters
    // after it: "type 40 XYZ" would give "XYZ". Without the environment variable or the file the
    // set stays empty and the built-in table alone decides.
    while ((p = text.find("\ntype ", p)) != std::string::npos) {
      p += 6;
      const size_t a = text.find(' ', p);
      if (a != std::string::npos && a + 4 <= text.size())
        codes.insert(text.substr(a + 1, 3));
    }
  }
  return codes;
}

// The system dictionary holds the class menu and one menu per class, read
// the way the dictionary facility reads them.
TEST(BuiltDictionaries, SystemMenusNameEveryClassAndType) {
  Set sld(dos(binary_dir() + "/sys/sld"));
  ASSERT_NE(sld.h, nullptr);
  const std::set<std::string> meta = metamodel_codes();
  auto classes = sld.entity(63, "Dictionary Classes");
  ASSERT_FALSE(classes.empty());
  int nclass = 0;
  for (int k = 0; k < MNU_SLOTS; ++k) {
    // A zero in the number byte marks an empty slot; a used slot k holds k + 1.
    const unsigned char *slot = classes.data() + MNU_ITEM_OFF + k * MNU_ITEM_LEN;
    if (slot[0] == 0)
      continue;
    ++nclass;
    EXPECT_EQ(slot[0], k + 1);
    EXPECT_LE(field(slot + 1, 35).size(), 10u);
    EXPECT_GT(slot[36], ' ');
    EXPECT_EQ(field(slot + 37, 3), "MNU");
    const std::string menu = field(slot + 40, 32);
    // A class item names another menu entity, which is looked up by that name; a missing one ends
    // the test, as there are no slots to walk.
    auto types = sld.entity(63, menu);
    ASSERT_FALSE(types.empty()) << "menu " << menu;
    std::set<char> hot;
    int ntypes = 0;
    for (int j = 0; j < MNU_SLOTS; ++j) {
      const unsigned char *t = types.data() + MNU_ITEM_OFF + j * MNU_ITEM_LEN;
      if (t[0] == 0)
        continue;
      ++ntypes;
      // The letters are compared in upper case, so 'r' and 'R' in one menu count as the same key.
      // insert reports false for a letter already present.
      EXPECT_TRUE(hot.insert(static_cast<char>(std::toupper(t[36]))).second)
          << menu << ": hot letter " << t[36] << " twice";
      // The type is taken from the target's name and not from its code field: an item for records
      // points to the entity named "REC".
      const std::string target = field(t + 40, 32);
      EXPECT_TRUE(type_by_code_or_name(target.c_str(), 3) || meta.count(target))
          << menu << ": " << target;
      // Help texts lie in an array of their own with the same slot index, and each repeats the
      // number of its item.
      const unsigned char *help = types.data() + MNU_HELP_OFF + j * MNU_HELP_LEN;
      EXPECT_EQ(help[0], t[0]);
    }
    EXPECT_GE(ntypes, 1) << menu;
    EXPECT_LE(ntypes, 11) << menu;
  }
  EXPECT_GE(nclass, 1);
  EXPECT_LE(nclass, 8);
}

// The sample project's diagram entities name well-formed diagram files.
TEST(BuiltDictionaries, SampleProjectHoldsEntitiesAndDiagrams) {
  const std::string set = dos(binary_dir() + "/sample/pcqdd");
  std::string out, err;
  ASSERT_EQ(db_dump(set.c_str(), out, err), 1) << err;
  EXPECT_NE(out.find("status 0"), std::string::npos);
  Set p(set);
  ASSERT_NE(p.h, nullptr);
  struct {
    const char *code, *name;
  } want[] = {{"ELE", "CUSTOMER-NAME"}, {"REC", "ORDER"}, {"PRC", "TAKE ORDER"},
              {"DAF", "INVOICE"},       {"DMD", "ORDER MODEL"}, {"ERA", "ORDER ENTITIES"},
              {"20", "ORDER FLOW"}};
  for (auto w : want) {
    // An entry that begins with a digit is a type number, any other a three-letter code; "20" is
    // therefore looked up by number.
    const TYPEDESC *t = std::isdigit(static_cast<unsigned char>(w.code[0]))
                            ? type_by_number(std::atoi(w.code))
                            : type_by_code_or_name(w.code, 3);
    ASSERT_NE(t, nullptr);
    auto r = p.entity(t->number, w.name);
    ASSERT_FALSE(r.empty()) << w.code << " " << w.name;
    if (t->kind == 'S') {
      // Types of kind 'S' keep the name of their diagram file in the record, at the type's own
      // offset. It must be seven letters or digits, a dot and three more characters, as
      // "ORDFLOW.DFD": 11 in all.
      const std::string fn = field(r.data() + t->fnoff, 12);
      ASSERT_EQ(fn.size(), 11u) << fn;
      for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(fn[i]))) << fn;
      EXPECT_EQ(fn[7], '.');
      // The ending is compared for types that prescribe one.
      if (t->ext[0]) {
        EXPECT_EQ(fn.substr(8), std::string(t->ext)) << fn;
      }
    }
  }
}

// The sample's diagrams, walked type by type the way the queue repair walks
// them: the first record at or after "*", then the next ones, through the
// store on a copy of the sample.
TEST(BuiltDictionaries, SampleDiagramsWalkByType) {
  char tmpl[] = "/tmp/dwlkXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = dos(std::string(tmpl) + "/");
  for (const char *ext : {".dat", ".idx"}) {
    std::string data;
    ASSERT_TRUE(db_read_file(dos(binary_dir() + "/sample/pcqdd" + ext).c_str(), data));
    // PF_EXCL makes the open fail if the file is already there, so the copy starts from nothing.
    const int h = pf_open((dir + "pcqdd" + ext).c_str(), PF_RDWR | PF_CREATE | PF_EXCL);
    ASSERT_GE(h, 0);
    ASSERT_EQ(pf_write_at(h, 0, data.data(), data.size()), static_cast<long>(data.size()));
    pf_close(h);
  }
  meta_loaded = 2;  // the built-in type table
  ASSERT_EQ(dict_open(&dict_files[0], (dir + "pcqdd").c_str(), 0, 15, 15), 1);
  std::vector<std::string> seen;
  std::vector<unsigned char> buf(RECBUF_LEN);
  for (int i = 0; typetab[i]; ++i) {
    TYPEDESC *t = typetab[i];
    if (t->kind != 'S')
      continue;
    DICTCUR c;
    ASSERT_EQ(dict_cursor_init(&dict_files[0], &c, t, KEY_ENTITY), 1);
    // The start key is '*' filled up to the 32 bytes of a name. No entity name may hold a '*', and
    // it sorts before digits and letters, so the read lands on the type's first diagram.
    std::string star = "*" + std::string(31, ' ');
    int st = dict_read_ge(&c, buf.data(), RECBUF_LEN, star.c_str(), 32, 4);
    while (st == 1) {
      // The store's record has the name at 3, while the file's own form read by Set has it at 2;
      // the offset of the file name is the same in both.
      seen.push_back(field(buf.data() + t->fnoff, 11) + " " + field(buf.data() + 3, 32));
      st = dict_read_next(&c, buf.data(), RECBUF_LEN, 8);
    }
    // A type with no diagrams may end with either status, and so may a finished walk. Any other
    // status is an error of the store.
    EXPECT_TRUE(st == DICT_END || st == DICT_NOTFOUND) << t->code << " " << st;
  }
  // The order is that of the type table, and by name within a type: CUSTOMER ENTITIES comes before
  // ORDER ENTITIES.
  EXPECT_EQ(seen, (std::vector<std::string>{"ORDFLOW.DFD ORDER FLOW", "ORDPROG.STC ORDER PROGRAM",
                                            "ORDFUNC.STD ORDER FUNCTIONS", "ORDMODL.DMD ORDER MODEL",
                                            "CUSTENT.ERA CUSTOMER ENTITIES",
                                            "ORDENTS.ERA ORDER ENTITIES", "ORDCHRT.PRG ORDER CHARTS",
                                            "ORDDOCS.DCG ORDER DOCUMENTS"}));
  EXPECT_EQ(dict_close(&dict_files[0]), 1);
  meta_loaded = 0;
  for (const char *ext : {".dat", ".idx"})
    pf_remove((dir + "pcqdd" + ext).c_str());
  rmdir(tmpl);
}

}  // namespace
