// The read-only display of a record through its form pages: the page table
// and its limit, the prompts of the first, middle and last pages, PgUp and
// the ways out. Screens in the middle of a key script are kept by {AltF1}
// and two letters.
#include "reports/showforms.h"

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
#include "ui/form.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || static_cast<unsigned char>(s.back()) == 0xB0)) s.pop_back();
  return s;
}
std::string snap(const char *name, int row) { return trimmed(scrtest_snap_row(name, row)); }

const char k_last[] = "Press any key for menu, [PgUp] for previous screen";
const char k_middle[] = "Press any key for next screen, [PgUp] for previous, [CANCEL] for menu";

// A system directory of the test's own with the build's forms and message
// file; it is also the working directory, where the snapshots go.
struct ShowForms : ::testing::Test {
  TestDir dir;
  FORMDEF *form = nullptr;
  std::vector<unsigned char> rec = std::vector<unsigned char>(RECBUF_LEN, 0);

  void SetUp() override {
    form_files_close();
    dir.make("showforms", true);
    const std::string d = dir.path().string() + "/";
    ASSERT_LT(d.size(), sizeof shared_blk.sysdir);
    const fs::path sys = fs::path(std::getenv("SUITE_BINARY_DIR")) / "sys";
    for (const char *f : {"formsys.dat", "formsys.idx", "qdd190.msg"}) fs::copy_file(sys / f, d + f);
    std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
    std::memcpy(shared_blk.sysdir, d.data(), d.size());
    scrtest_begin();
    scr.fill = SCR_FILL_BLANK;
    msg_line_off = false;
    ASSERT_EQ(msg_file_open(), 1);
  }
  void TearDown() override {
    form_free(form);
    form_files_close();
    msg_file_close();
    scrtest_end();
    dir.leave();
  }
  void load(const char *name) {
    ASSERT_EQ(form_load(name, &form, FORM_LOAD_SYS), ST_OK) << name;
  }
};

TEST_F(ShowForms, TenPagesAreAllowedAndAnEleventhIsRefused) {
  std::vector<FORMDEF> chain(11);
  for (size_t i = 0; i < chain.size(); i++) {
    chain[i] = FORMDEF{};
    chain[i].pagelen = static_cast<int16_t>(10 * (i + 1));
    chain[i].next = i + 1 < chain.size() ? &chain[i + 1] : nullptr;
  }
  FORMPAGES pages;
  chain[9].next = nullptr;
  ASSERT_EQ(rpt_form_pages(&chain[0], ENT_DATA_OFF, &pages), ST_OK);
  EXPECT_EQ(pages.count, 10);
  EXPECT_EQ(pages.dataoff[0], ENT_DATA_OFF);
  EXPECT_EQ(pages.dataoff[1], ENT_DATA_OFF + 10);
  EXPECT_EQ(pages.dataoff[9], ENT_DATA_OFF + 10 + 20 + 30 + 40 + 50 + 60 + 70 + 80 + 90);
  chain[9].next = &chain[10];
  scrtest_keys(" ");
  EXPECT_EQ(rpt_form_pages(&chain[0], 0, &pages), ST_FAIL);
  EXPECT_EQ(scrtest_line(24).rfind("System Error DLF 21.", 0), 0u) << scrtest_line(24);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  scrtest_keys(" ");
  EXPECT_EQ(rpt_show_forms(&chain[0], rec.data(), nullptr), ST_FAIL);
}

// An Element's two pages with its title: message 28 on the first, the last
// page's prompt on the second, PgUp back; a key on the last page ends it.
TEST_F(ShowForms, PagesOneAfterTheOtherWithTheirPrompts) {
  load("Q.ELE.1");
  std::memcpy(rec.data(), "ELE", 3);
  std::memset(rec.data() + ENT_CODE_LEN, ' ', ENT_NAME_LEN);
  std::memcpy(rec.data() + ENT_CODE_LEN, "SHOWN-EL", 8);
  std::memcpy(rec.data() + ENT_DATA_OFF + 96, "Its definition", 14);
  const TYPEDESC *ele = type_by_number(1);
  scrtest_keys("{AltF1}S1 {AltF1}S2{PgUp}{AltF1}S3  ");
  EXPECT_EQ(rpt_show_forms(form, rec.data(), ele), ST_OK);
  EXPECT_EQ(scrtest_keys_left(), 0u);
  EXPECT_EQ(snap("S1", 2), "  Element" + std::string(36, ' ') + "SHOWN-EL");
  EXPECT_EQ(snap("S1", 6), "Definition: Its definition");
  EXPECT_EQ(snap("S1", 24), msg_text(msg_ref(28)));
  EXPECT_EQ(snap("S2", 24), k_last);
  EXPECT_EQ(snap("S2", 1).find("ELEMENT (continued)") != std::string::npos, true);
  EXPECT_EQ(snap("S2", 2).substr(45), "SHOWN-EL") << "the title on every page";
  EXPECT_EQ(snap("S3", 24), msg_text(msg_ref(28))) << "PgUp went back to the first page";
  EXPECT_EQ(trimmed(scrtest_row(24)), "");

  // ESC, and the right button, leave at once.
  scrtest_keys("{Esc}");
  EXPECT_EQ(rpt_show_forms(form, rec.data(), ele), ST_ESC);
  scrtest_keys("{RClick 5 5}");
  EXPECT_EQ(rpt_show_forms(form, rec.data(), ele), ST_ESC);
  EXPECT_EQ(scrtest_keys_left(), 0u);
}

// Without a type the data starts at byte 0 and there is no title; a middle
// page has a prompt of its own; Up and Down scroll a page's region.
TEST_F(ShowForms, MiddlePagesAndRecordsWithoutAType) {
  load("FIX.PAGES");
  std::memcpy(rec.data(), "A NOTE", 6);
  for (int line = 0; line < 5; line++) {
    char name[8];
    std::snprintf(name, sizeof name, "LINE-%d", line + 1);
    std::memcpy(rec.data() + 10 + line * 35, "ELE", 3);
    std::memcpy(rec.data() + 10 + line * 35 + 3, name, 6);
  }
  scrtest_keys("{AltF1}M1 {Down}{Down}{AltF1}M2 {AltF1}M3{Esc}");
  EXPECT_EQ(rpt_show_forms(form, rec.data(), nullptr), ST_ESC);
  EXPECT_EQ(snap("M1", 3), "Note: A NOTE");
  EXPECT_EQ(snap("M1", 2), "") << "no title";
  EXPECT_EQ(snap("M2", 24), k_middle);
  EXPECT_EQ(scrtest_snap_row("M2", 4).substr(4, 6), "LINE-3") << "scrolled two lines";
  EXPECT_EQ(snap("M3", 24), k_last);
}

}  // namespace
