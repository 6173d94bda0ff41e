// Tests of the records sub-facility: the actions on the records of an open
// user data file with key scripts, the paged record list, and records
// printed through their screens against golden files (sdfac/golden,
// rewritten when SUITE_UPDATE_GOLDEN is set).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sdfac/sdf.h"
#include "sdfac/sdf_testlib.h"

namespace {

using namespace sdftest;

class Records : public SdfRun {
 protected:
  char title[64] = {};
  bool open = false;

  void TearDown() override {
    if (open) sdf_records_close();
    SdfRun::TearDown();
  }

  void open_file(const char *name) {
    char n[ENT_NAME_LEN + 1];
    std::memset(n, ' ', ENT_NAME_LEN);
    std::memcpy(n, name, std::strlen(name));
    n[ENT_NAME_LEN] = 0;
    scrtest_begin("");
    ASSERT_EQ(sdf_records_open(n, title, sizeof title), ST_OK) << name;
    open = true;
  }
  // An action as the records menu runs it: the letter and the two boxes.
  int act(char letter, const std::string &key, const std::string &key2, const char *keys) {
    std::string box(64, ' ');
    box.replace(0, key.size(), key);
    box.replace(32, key2.size(), key2);
    scrtest_keys(keys);
    const int st = sdf_record_action(letter, box.data(), box.data() + 32, title);
    EXPECT_EQ(scrtest_keys_left(), 0u) << letter << " " << key;
    return st;
  }
  // A record written directly: the key, then the rest from `rest`.
  void put(const std::string &key, const std::string &rest = "") {
    unsigned char rec[SDF_REC_MAX + SDF_INDEX_LEN] = {};
    std::memset(rec, ' ', static_cast<size_t>(sdf.reclen));
    std::memcpy(rec, key.data(), key.size());
    std::memcpy(rec + sdf.keysize, rest.data(), rest.size());
    ASSERT_EQ(kf_add(sdf.records, rec, sdf.reclen), KF_OK) << key;
  }
  // The stored records' keys in order (key-size characters, trimmed).
  std::vector<std::string> keys() {
    std::vector<std::string> out;
    unsigned char rec[SDF_REC_MAX + 1];
    const unsigned char zero = 0;
    int st = kf_read_key(sdf.records, rec, sdf.reclen, &zero, 1, 0, 52);
    while (st == KF_OK) {
      out.push_back(trimmed(std::string(reinterpret_cast<char *>(rec), static_cast<size_t>(sdf.keysize))));
      st = kf_read_next(sdf.records, rec, sdf.reclen, 48);
    }
    return out;
  }
  std::string stored(const std::string &key) {
    unsigned char rec[SDF_REC_MAX + 1];
    std::string k = key;
    k.resize(static_cast<size_t>(sdf.keysize), ' ');
    if (kf_read_key(sdf.records, rec, sdf.reclen, k.data(), sdf.keysize < 34 ? sdf.keysize : 34, 0, 48) != KF_OK)
      return "";
    return std::string(reinterpret_cast<char *>(rec), static_cast<size_t>(sdf.reclen));
  }
  std::string files() {
    kf_commit(sdf.records);
    return slurp(env.dir + "/" + sdf.filename + ".dat") + slurp(env.dir + "/" + sdf.filename + ".idx");
  }
};

const std::string k_exists = "A record by that name exists - choose another name or use Modify action";
const std::string k_not_found = "Could not find record(s) - check type case";

TEST_F(Records, AddTakesTheScreenAndRefusesATakenKey) {
  open_file("F120");
  EXPECT_EQ(act('A', "K1", "", "{Tab}ACME{F3}"), ST_OK);
  const std::string r = stored("K1");
  ASSERT_EQ(r.size(), 120u);
  EXPECT_EQ(r.substr(0, 10), "K1        ");
  EXPECT_EQ(trimmed(r.substr(10, 60)), "ACMENO NAME") << "typed in front of the default";
  EXPECT_EQ(act('a', "K2", "", "{F3}"), ST_OK) << "lower case letters act too";
  EXPECT_EQ(trimmed(stored("K2").substr(10, 60)), "NO NAME") << "the screen's defaults";
  // Again under K1: refused before the screen.
  EXPECT_EQ(act('A', "K1", "", ""), 0);
  EXPECT_EQ(row(24), k_exists);
  // A key changed on the screen to one that is taken: refused after it.
  EXPECT_EQ(act('A', "K3", "", "{Del}{Del}K2{F3}"), 0);
  EXPECT_EQ(row(24), k_exists);
  EXPECT_EQ(keys(), (std::vector<std::string>{"K1", "K2"}));
  // ESC leaves the screen without adding.
  EXPECT_EQ(act('A', "K4", "", "{Esc}y"), ST_ESC);
  EXPECT_EQ(keys().size(), 2u);
  EXPECT_EQ(row(2), "   F120 RECORDS") << "the records menu is back";
}

TEST_F(Records, KeysAreTheirFirstKeySizeCharacters) {
  open_file("KEY2");
  EXPECT_EQ(act('A', "A1", "", "{F3}"), ST_OK);
  EXPECT_EQ(act('A', "A1X", "", ""), 0) << "the index keys differ, the first two characters do not";
  EXPECT_EQ(row(24), k_exists);
  EXPECT_EQ(act('A', "B1", "", "{F3}"), ST_OK);
  // Modify that turns B1 into A1 is refused; one that keeps its key writes.
  EXPECT_EQ(act('M', "B1", "", "{Del}{Del}A1{F3}"), 0);
  EXPECT_EQ(row(24), k_exists);
  EXPECT_EQ(act('M', "B1", "", "{Tab}CHANGED{F3}"), ST_OK);
  EXPECT_EQ(trimmed(stored("B1").substr(10, 60)), "CHANGEDNO NAME");
  // Modify to a free key moves the record.
  EXPECT_EQ(act('M', "B1", "", "{Del}{Del}C1{F3}"), ST_OK);
  EXPECT_EQ(keys(), (std::vector<std::string>{"A1", "C1"}));
  // Copy and Rename onto a taken key add nothing; Rename keeps the old one.
  EXPECT_EQ(act('C', "A1", "C1", ""), 0);
  EXPECT_EQ(row(24), k_exists);
  EXPECT_EQ(act('R', "A1", "C1X", ""), 0);
  EXPECT_EQ(row(24), k_exists);
  EXPECT_EQ(keys(), (std::vector<std::string>{"A1", "C1"}));
  EXPECT_EQ(act('C', "A1", "D1", ""), ST_OK);
  EXPECT_EQ(row(24), "Action completed");
  EXPECT_EQ(act('R', "C1", "E1", ""), ST_OK);
  EXPECT_EQ(keys(), (std::vector<std::string>{"A1", "D1", "E1"}));
  EXPECT_EQ(stored("D1").substr(2), stored("A1").substr(2));
  EXPECT_EQ(act('C', "Q1", "Q2", ""), 0);
  EXPECT_EQ(row(24), k_not_found);
  // The bytes from the record length to the index's 34 are zero.
  EXPECT_EQ(sdf.reclen, 120);
}

TEST_F(Records, DeleteAsksAndEscapeAfterAnEditWritesNothing) {
  open_file("F120");
  put("K1", "NAME");
  put("K2");
  const std::string before = files();
  EXPECT_EQ(act('D', "K1", "", "n"), 2);
  EXPECT_EQ(row(24), "Action cancelled");
  EXPECT_EQ(act('M', "K1", "", "{Tab}OTHER{Esc}n{Esc}y"), ST_ESC);
  EXPECT_EQ(act('A', "K9", "", "{Tab}NEW{Esc}Y"), ST_ESC);
  EXPECT_EQ(act('I', "K1", "", "{AltF1}I1 "), ST_OK);
  EXPECT_EQ(snap("I1", 4), "Name:\xB0NAME");
  EXPECT_EQ(snap("I1", 24), "Type any key when ready to proceed");
  EXPECT_EQ(files(), before) << "byte-identical";
  EXPECT_EQ(act('D', "K1", "", "y"), ST_OK);
  EXPECT_EQ(row(24), "Action completed");
  EXPECT_EQ(act('D', "K7", "", "Y"), 0);
  EXPECT_EQ(row(24), k_not_found);
  EXPECT_EQ(act('I', "K7", "", ""), 0);
  EXPECT_EQ(row(24), k_not_found);
  EXPECT_EQ(keys(), (std::vector<std::string>{"K2"}));
}

TEST_F(Records, AFailedAddIsReportedAndTheFileStaysOpen) {
  open_file("F120");
  put("K1");
  // The disk full at the add's first write: system error SDE 2, nothing
  // added, and the menu goes on with the file open.
  scrtest_begin("");
  pf_hook_fail(PF_CALL_WRITE, 1, PF_FAULT_NOSPACE);
  std::string box(64, ' ');
  box.replace(0, 2, "K2");
  scrtest_keys("{F3}{AltF1}F1{Enter}");
  const int st = sdf_record_action('A', box.data(), box.data() + 32, title);
  const bool fired = !pf_hook_armed();
  pf_hook_clear();
  ASSERT_TRUE(fired);
  EXPECT_EQ(st, ST_FAIL);
  EXPECT_EQ(scrtest_keys_left(), 0u) << "the error waited for a key";
  EXPECT_EQ(snap("F1", 24).substr(0, 20), "System Error SDE  2.") << snap("F1", 24);
  EXPECT_TRUE(stored("K2").empty());
  EXPECT_NE(sdf.records, nullptr);
  EXPECT_EQ(row(2), "   F120 RECORDS");
  EXPECT_EQ(act('L', "K*", "", "{AltF1}L1 "), ST_OK);
  EXPECT_EQ(snap("L1", 6), "   K1");
  EXPECT_EQ(snap("L1", 7), "");
}

TEST_F(Records, TheListShowsPagesOfSeventeenAndPicks) {
  open_file("F120");
  for (int i = 1; i <= 40; i++) put("R" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  put(" BLANK");
  // View mode: three pages, the MORE row carrying its key over.
  EXPECT_EQ(act('L', "", "", "{AltF1}L1 {AltF1}L2 {AltF1}L3 "), ST_OK);
  EXPECT_EQ(snap("L1", 2), " F120 RECORDS");
  EXPECT_EQ(snap("L1", 4), "    Record Key");
  EXPECT_EQ(snap("L1", 6), "   R01");
  EXPECT_EQ(snap("L1", 22), "   R17");
  EXPECT_EQ(snap("L1", 23), "    === MORE ===");
  EXPECT_EQ(snap("L1", 24), "Press any key to view more or [ESCAPE] to return to menu");
  EXPECT_EQ(snap("L2", 6), "   R18");
  EXPECT_EQ(snap("L2", 22), "   R34");
  EXPECT_EQ(snap("L2", 23), "    === MORE ===");
  EXPECT_EQ(snap("L3", 6), "   R35");
  EXPECT_EQ(snap("L3", 11), "   R40");
  EXPECT_EQ(snap("L3", 12), "") << "the key beginning with a blank is not listed";
  EXPECT_EQ(snap("L3", 24), "Type any key when ready to proceed");
  EXPECT_EQ(act('L', "", "", "{AltF1}L4{Esc}"), ST_ESC);
  EXPECT_EQ(row(2), "   F120 RECORDS");

  EXPECT_EQ(act('I', "R*", "", "{PgDn}{AltF1}Q1{Down}{Up}{Up}{AltF1}Q2{Enter}{AltF1}Q3{Esc}"), ST_ESC);
  EXPECT_EQ(snap("Q1", 6), "   R18");
  EXPECT_EQ(snap("Q3", 6), "   R35");

  // Select mode: PgDn, Enter on MORE, the last page's PgDn, F2, a click
  // (a snapshot's keys step over a mouse event right behind them).
  EXPECT_EQ(act('I', "R*", "", "{PgDn}{Down}{Up}{Up}{Enter}{PgDn}{AltF1}P1{F2}{AltF1}P2x{AltF1}P3{Down}{Click 8 10}{AltF1}P4 "),
            ST_OK);
  EXPECT_EQ(snap("P1", 6), "   R35");
  EXPECT_EQ(snap("P1", 24), "No more names");
  EXPECT_EQ(snap("P2", 24), "No help available");
  EXPECT_EQ(snap("P3", 24), "This is not a known command");
  EXPECT_EQ(snap("P4", 3), "Key:\xB0R37") << "the clicked key is inspected";
  EXPECT_EQ(std::string(sdf.key), "R37       ");
  EXPECT_EQ(act('M', "R4*", "", "{Down}{Enter}{Esc}y"), ST_ESC);
  EXPECT_EQ(std::string(sdf.key), "R40       ") << "the pattern's own matches";
  EXPECT_EQ(act('D', "Z*", "", ""), ST_NOTFOUND);
  EXPECT_EQ(row(24), k_not_found);
  EXPECT_EQ(act('D', "R*", "", "{RClick 6 6}"), ST_ESC);
}

// ---- printing -----------------------------------------------------------------

void golden(const std::string &name, const std::string &got) {
  const std::string path = std::string(std::getenv("SUITE_SOURCE_DIR")) + "/sdfac/golden/" + name + ".txt";
  if (std::getenv("SUITE_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << got;
    return;
  }
  EXPECT_EQ(got, slurp(path)) << name;
}

// Keys that choose the File destination with the given name.
std::string to_file(const std::string &name) { return "f{F1}{End}" + name + "{Enter}"; }

TEST_F(Records, OutputPrintsEachRecordOnAPageOfItsOwn) {
  open_file("F120");
  put("AB1", "ALPHA");
  put("AB2", "BETA");
  put("CD1", "GAMMA");
  EXPECT_EQ(act('O', "", "", to_file("ALL.TXT").c_str()), ST_OK);
  EXPECT_EQ(row(24), "Output is in the file");
  const std::string all = slurp(env.dir + "/ALL.TXT");
  EXPECT_EQ(all.substr(0, 10), "\r\n\r\n\r\n\r\n\r\n");
  golden("all", all);
  EXPECT_EQ(act('O', "AB*", "", to_file("AB.TXT").c_str()), ST_OK);
  const std::string ab = slurp(env.dir + "/AB.TXT");
  golden("ab", ab);
  size_t feeds = 0;
  for (char c : ab) feeds += c == '\f';
  EXPECT_EQ(feeds, 2u);
  EXPECT_EQ(ab.find("GAMMA"), std::string::npos);
  EXPECT_EQ(act('O', "X*", "", ""), 0);
  EXPECT_EQ(row(24), k_not_found);
  EXPECT_EQ(act('O', "", "", "{Esc}"), ST_ESC);
  EXPECT_EQ(row(24), "");

  // On the screen the form feed shows as its glyph, where the next record
  // begins.
  EXPECT_EQ(act('O', "AB*", "", "s{AltF1}O1 "), ST_OK);
  EXPECT_EQ(snap("O1", 24), "End of output.  Hit any key.");
  std::string screen;
  for (int r = 1; r <= 23; r++) screen += scrtest_snap_row("O1", r);
  EXPECT_NE(screen.find("Name: BETA"), std::string::npos);
  EXPECT_NE(screen.find("\x0CRECORD OF 120 BYTES"), std::string::npos);
  EXPECT_EQ(row(24), "Action completed");
}

TEST_F(Records, ATwoPageScreenPrintsBothPagesAndItsRegion) {
  open_file("TWO");
  EXPECT_EQ(sdf.reclen, 112);
  // Page one: key and title; page two: five region lines and the total.
  unsigned char rec[SDF_REC_MAX + SDF_INDEX_LEN] = {};
  std::memset(rec, ' ', 38);
  std::memcpy(rec, "T1", 2);
  std::memcpy(rec + 6, "FIRST", 5);
  unsigned char *p2 = rec + 38;
  for (int i = 0; i < 5; i++) {
    std::memset(p2 + 14 * i, ' ', 10);
    const std::string code = "CODE" + std::to_string(i + 1);
    std::memcpy(p2 + 14 * i, code.data(), code.size());
    p2[14 * i + 10] = static_cast<unsigned char>(10 * (i + 1));
  }
  p2[70] = 150;
  ASSERT_EQ(kf_add(sdf.records, rec, sdf.reclen), KF_OK);
  EXPECT_EQ(act('O', "T1", "", to_file("TWO.TXT").c_str()), ST_OK);
  const std::string two = slurp(env.dir + "/TWO.TXT");
  golden("two", two);
  EXPECT_NE(two.find("CODE5"), std::string::npos) << "the region's occurrences past its rows";
  EXPECT_NE(two.find("Total: 150"), std::string::npos);
  // Inspect shows the pages one after the other.
  EXPECT_EQ(act('I', "T1", "", "{AltF1}T1 {AltF1}T2 "), ST_OK);
  EXPECT_EQ(snap("T1", 1), "TWO PAGES, PAGE ONE");
  EXPECT_EQ(snap("T2", 1), "PAGE TWO");
  EXPECT_EQ(snap("T2", 3).substr(0, 13), "CODE1     \xB0" "10");
}

}  // namespace
