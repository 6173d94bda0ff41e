// The form engine on the headless screen: values shown and read back, the
// default filler, drawing, editing with scripted keys over the test form
// FEDIT.MAIN (every field kind, a scroll region, a continuation page), the
// checks, region lines, paging, the zoom key and the page without input.
//
// The test form is compiled from tests/e2e/formedit/*.frm by the build
// (target suite_fedit_forms) into its own forms file.
#include "ui/fedit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pfile.h"
#include "platform/testdir.h"
#include "ui/date.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/msg.h"
#include "ui/scrtest.h"

namespace fs = std::filesystem;

namespace {

// Field offsets of FEDIT.MAIN (page one, 241 bytes; page two behind it).
enum : int {
  O_NAME = 0, O_BYTE = 20, O_WORD = 21, O_LONG = 23, O_DATE = 27, O_AMOUNT = 29, O_PACKED = 37,
  O_SHOWN = 45, O_WIDE = 55, O_NOTES = 59, O_ITEMS = 149, O_LAST = 229, O_SECRET = 239,
  PAGE1 = 241, O_REMARKS = PAGE1 + 0, O_COUNT = PAGE1 + 30,
  STRIDE = 16,  // one line of the region: Code 4, Qty 2, When 2, Price 8
};

fs::path build_dir() { return std::getenv("SUITE_BINARY_DIR"); }

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || static_cast<unsigned char>(s.back()) == 0xB0)) s.pop_back();
  return s;
}

int16_t get16(const std::vector<unsigned char> &d, int at) {
  return static_cast<int16_t>(d[static_cast<size_t>(at)] | (d[static_cast<size_t>(at) + 1] << 8));
}
int32_t get32(const std::vector<unsigned char> &d, int at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | d[static_cast<size_t>(at + i)];
  return static_cast<int32_t>(v);
}
double getdbl(const std::vector<unsigned char> &d, int at) {
  double v;
  std::memcpy(&v, d.data() + at, 8);
  return v;
}
void put16(std::vector<unsigned char> &d, int at, int v) {
  d[static_cast<size_t>(at)] = static_cast<unsigned char>(v & 0xFF);
  d[static_cast<size_t>(at) + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
void put32(std::vector<unsigned char> &d, int at, int32_t v) {
  for (int i = 0; i < 4; i++) d[static_cast<size_t>(at + i)] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
}
void putdbl(std::vector<unsigned char> &d, int at, double v) { std::memcpy(d.data() + at, &v, 8); }
void puttext(std::vector<unsigned char> &d, int at, const std::string &s, int n) {
  for (int i = 0; i < n; i++) d[static_cast<size_t>(at + i)] = i < static_cast<int>(s.size()) ? static_cast<unsigned char>(s[static_cast<size_t>(i)]) : ' ';
}
std::string text(const std::vector<unsigned char> &d, int at, int n) {
  return std::string(reinterpret_cast<const char *>(d.data()) + at, static_cast<size_t>(n));
}

// The test's own system directory with the test form and the message file;
// the form loaded from it over a zero record.
struct FormEdit : ::testing::Test {
  TestDir tmp_dir;
  fs::path dir;
  FORMDEF *form = nullptr;
  std::vector<unsigned char> data;

  void SetUp() override {
    form_files_close();
    // The working directory too: screen snapshots land there.
    tmp_dir.make("fe", true);
    dir = tmp_dir.path();
    std::string d = dir.string() + "/";
    ASSERT_LT(d.size(), sizeof shared_blk.sysdir);
    fs::path b = build_dir();
    fs::path forms = b / "tests" / "e2e" / "formedit" / "sys";
    ASSERT_TRUE(fs::exists(forms / "formsys.dat")) << forms << " is made by the suite_fedit_forms target";
    ASSERT_TRUE(fs::exists(b / "sys" / "qdd190.msg")) << "made by the suite_messages target";
    for (const char *f : {"formsys.dat", "formsys.idx"}) fs::copy_file(forms / f, dir / f);
    fs::copy_file(b / "sys" / "qdd190.msg", dir / "qdd190.msg");
    std::memset(shared_blk.sysdir, 0, sizeof shared_blk.sysdir);
    std::memcpy(shared_blk.sysdir, d.data(), d.size());
    shared_blk.insert_mode = 0;
    msg_line_off = false;
    scrtest_begin();
    scr.fill = SCR_FILL_BLANK;
    ASSERT_EQ(msg_file_open(), 1);
    form_zoom = FORMZOOM{};
    edit_last_col = 1;
    edit_last_row = 0;
    load("FEDIT.MAIN");
  }
  void TearDown() override {
    form_free(form);
    form_files_close();
    msg_file_close();
    msg_show(nullptr);
    scrtest_end();
    tmp_dir.leave();
  }
  void load(const char *name) {
    form_free(form);
    form = nullptr;
    ASSERT_EQ(form_load(name, &form, FORM_LOAD_SYS), 1) << name;
    data.assign(static_cast<size_t>(form->cumlen), 0);
  }
  // Draw (the defaults filled in), then edit with the keys.
  int edit(const char *keys, unsigned flags = FEDIT_STORED,
           unsigned show = FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL) {
    form_show(form, data.data(), show);
    EXPECT_TRUE(scrtest_keys(keys)) << keys;
    return form_edit(form, data.data(), flags);
  }
  std::string row(int r) { return trimmed(scrtest_row(r)); }
  std::string line24() { return row(24); }
  // A screen taken in the middle of a key script by {AltF1} and two
  // letters: the row of that snapshot.
  std::string snap(const char *name, int r) { return trimmed(scrtest_snap_row(name, r)); }
};

// ---- values -----------------------------------------------------------------------

TEST(FormValues, StoredValuesAreShownInTheirDisplayWidth) {
  struct Case {
    const char *what;
    std::vector<unsigned char> value;
    char type;
    int width, size, dec;
    const char *pict;
    const char *shown;
  };
  auto dbl = [](double v) {
    std::vector<unsigned char> b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
  };
  const Case cases[] = {
      {"minus five in 2 bytes", {0xFB, 0xFF}, 'B', 6, 2, 0, "", "-5    "},
      {"one byte is signed", {0x80}, 'B', 5, 1, 0, "", "-128 "},
      {"4 bytes", {0x70, 0x11, 0x01, 0x00}, 'b', 8, 4, 0, "", "70000   "},
      {"another size shows 0", {1, 2, 3}, 'B', 3, 3, 0, "", "0  "},
      {"a value wider than the field is cut", {0x40, 0xE2, 0x01, 0x00}, 'B', 3, 4, 0, "", "123"},
      {"characters stop at a NUL", {'A', 'B', 0, 'C'}, 'C', 6, 4, 0, "", "AB    "},
      {"characters up to the storage size", {'A', 'B', 'C', 'D'}, 'c', 6, 2, 0, "", "AB    "},
      {"characters up to the width", {'A', 'B', 'C', 'D'}, 'C', 3, 4, 0, "", "ABC"},
      {"three and a half, 2 decimals", dbl(3.5), 'F', 8, 8, 2, "", "3.50    "},
      {"P rounds to its decimals", dbl(2.345678), 'P', 6, 8, 0, "", "2     "},
      {"a number wider than the field is cut", dbl(123456.75), 'F', 5, 8, 2, "", "12345"},
      {"the zero date", {0, 0}, 'D', 8, 2, 0, "MM/DD/YY", "00/00/00"},
      {"a date", {0xA5, 0xB0}, 'D', 10, 2, 0, "MM/DD/YYYY", "05/05/1988"},
  };
  for (const Case &c : cases) {
    char out[32];
    std::memset(out, '#', sizeof out);
    char pict[FORM_PICT_LEN];
    std::memset(pict, ' ', sizeof pict);
    std::memcpy(pict, c.pict, std::strlen(c.pict));
    EXPECT_EQ(form_format_value(out, c.width, c.value.data(), c.type, c.size, c.dec, pict), 1);
    EXPECT_EQ(std::string(out, static_cast<size_t>(c.width)), c.shown) << c.what;
    EXPECT_EQ(out[c.width], '#') << c.what << ": exactly the width is written";
  }
  // A text block and unknown letters write nothing.
  char out[4] = {'#', '#', '#', '#'};
  unsigned char v[4] = {'A', 'B', 'C', 'D'};
  form_format_value(out, 4, v, 'T', 4, 0, "");
  form_format_value(out, 4, v, 'X', 4, 0, "");
  EXPECT_EQ(std::string(out, 4), "####");
}

TEST(FormValues, TypedTextIsStored) {
  char pict[FORM_PICT_LEN];
  std::memset(pict, ' ', sizeof pict);
  std::memcpy(pict, "MM/DD/YY", 8);
  unsigned char v[8];

  std::memset(v, 0xEE, sizeof v);
  EXPECT_EQ(form_convert_value(v, " -5   ", 6, 'B', 2, 0, pict), 1);
  EXPECT_EQ(v[0], 0xFB);
  EXPECT_EQ(v[1], 0xFF);
  EXPECT_EQ(v[2], 0xEE) << "only the storage size is written";

  std::memset(v, 0xEE, sizeof v);
  EXPECT_EQ(form_convert_value(v, "70000", 5, 'b', 4, 0, pict), 1);
  EXPECT_EQ(v[0] | v[1] << 8 | v[2] << 16 | v[3] << 24, 70000);

  // Too big for the storage: refused, nothing stored (not wrapped).
  for (const char *t : {"128", "-129", "99999999999999999999"}) {
    std::memset(v, 0xEE, sizeof v);
    EXPECT_EQ(form_convert_value(v, t, static_cast<int>(std::strlen(t)), 'B', 1, 0, pict), -2) << t;
    EXPECT_EQ(v[0], 0xEE) << t;
  }
  std::memset(v, 0xEE, sizeof v);
  EXPECT_EQ(form_convert_value(v, "40000", 5, 'B', 2, 0, pict), -2);
  EXPECT_EQ(form_convert_value(v, "-32768", 6, 'B', 2, 0, pict), 1);
  EXPECT_EQ(v[0] | v[1] << 8, 0x8000);

  // Characters: blank-padded to the smaller of storage size and length.
  std::memset(v, 0xEE, sizeof v);
  EXPECT_EQ(form_convert_value(v, "AB", 3, 'C', 5, 0, pict), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(v), 5), "AB \xEE\xEE");
  std::memset(v, 0xEE, sizeof v);
  form_convert_value(v, "ABCDEF", 6, 'T', 4, 0, pict);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(v), 5), "ABCD\xEE");

  // Dates by the picture; an empty text is no date.
  form_convert_value(v, "1/5/88  ", 8, 'D', 2, 0, pict);
  EXPECT_EQ(v[0] | v[1] << 8, date_pack(1988, 1, 5));
  form_convert_value(v, "        ", 8, 'D', 2, 0, pict);
  EXPECT_EQ(v[0] | v[1] << 8, 0);

  // Numbers: 8 bytes.
  form_convert_value(v, "-3.25", 8, 'F', 8, 2, pict);
  double d;
  std::memcpy(&d, v, 8);
  EXPECT_EQ(d, -3.25);
}

// ---- filling and drawing ----------------------------------------------------------

TEST_F(FormEdit, DefaultsFillEveryOccurrenceAndThePageIsDrawn) {
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
  EXPECT_EQ(form->datainit, 1);
  EXPECT_EQ(form->next->datainit, 1) << "the continuation page is filled too";
  for (int o = 0; o < 5; o++) {
    EXPECT_EQ(text(data, O_ITEMS + o * STRIDE, 4), "NONE") << o;
    EXPECT_EQ(get16(data, O_ITEMS + o * STRIDE + 4), 1) << o;
    EXPECT_EQ(get16(data, O_ITEMS + o * STRIDE + 6), 0) << o;
  }
  EXPECT_EQ(text(data, O_SHOWN, 10), "shown     ");
  EXPECT_EQ(text(data, O_NAME, 20), std::string(20, ' '));
  EXPECT_EQ(text(data, O_NOTES, 90), std::string(90, ' '));
  EXPECT_EQ(text(data, O_REMARKS, 30), std::string(30, ' '));

  EXPECT_EQ(row(1), "                          FORM EDIT FIXTURE");
  EXPECT_EQ(scrtest_attr(1, 27) & 0x08, 0x08) << "the title is bright";
  EXPECT_EQ(row(4), "Byte: 0      Word: 0        Long: 0");
  EXPECT_EQ(row(5), "Date: 00/00/00   Amount: 0.00         Packed: 0");
  EXPECT_EQ(row(6), "Shown: shown        Wide: 0");
  EXPECT_EQ(row(12), "NONE 1     00/00/00 0.00");
  EXPECT_EQ(row(14), "NONE 1     00/00/00 0.00");
  EXPECT_EQ(row(18), "") << "the hidden field is not drawn";

  // Filled once: a second show with the filler keeps the record.
  puttext(data, O_SHOWN, "changed", 10);
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_FILL);
  EXPECT_EQ(text(data, O_SHOWN, 10), "changed   ");
}

TEST_F(FormEdit, FillingOnlyEmptyFieldsAndFillingWithBlanks) {
  puttext(data, O_ITEMS + 2 * STRIDE, "KEEP", 4);
  data[O_LAST] = 'x';  // the rest of the field is NUL
  form_init_data(form, data.data(), FSHOW_FILL_EMPTY);
  EXPECT_EQ(text(data, O_ITEMS + 2 * STRIDE, 4), "KEEP");
  EXPECT_EQ(text(data, O_ITEMS + 1 * STRIDE, 4), "NONE");
  EXPECT_EQ(text(data, O_LAST, 10), "x         ") << "NULs of a kept character field become blanks";

  // Blanks: the defaults of the loaded form become blanks for good.
  load("FEDIT.MAIN");
  form_init_data(form, data.data(), FSHOW_FILL_BLANK);
  EXPECT_EQ(text(data, O_ITEMS, 4), "    ");
  EXPECT_EQ(get16(data, O_ITEMS + 4), 0);
  form_init_data(form, data.data(), FSHOW_FILL);
  EXPECT_EQ(text(data, O_ITEMS, 4), "    ");
  EXPECT_EQ(text(data, O_SHOWN, 10), std::string(10, ' '));
}

TEST_F(FormEdit, EmptyFieldsByType) {
  FORMFIELD c{}, b{}, d{};
  c.type = 'C';
  c.size = 4;
  b.type = 'B';
  b.size = 2;
  d.type = 'D';
  d.size = 2;
  FORMPLACE p{};
  const unsigned char blanks[4] = {' ', 0, ' ', 0}, zero[4] = {0, 0, 0, 0}, blank_num[4] = {' ', ' ', 0, 0};
  EXPECT_EQ(form_field_is_empty(blanks, &p, &c), 1);
  EXPECT_EQ(form_field_is_empty(zero, &p, &b), 1);
  EXPECT_EQ(form_field_is_empty(blank_num, &p, &b), 0) << "a blank is a value in a binary field";
  EXPECT_EQ(form_field_is_empty(blank_num + 2, &p, &d), 1);
  EXPECT_EQ(form_field_is_empty(nullptr, &p, &c), 1);
  p.occ = 1;
  const unsigned char two[4] = {0, 0, 7, 0};
  EXPECT_EQ(form_field_is_empty(two, &p, &b), 0) << "the occurrence's element is tested";
}

// ---- editing ------------------------------------------------------------------------

TEST_F(FormEdit, TypedValuesGoIntoTheRecordAndF3Accepts) {
  shared_blk.insert_mode = 1;  // overstrike: typing replaces the shown value
  int k = edit("Anna{Tab}-5{Tab}300{Tab}70000{Tab}1/5/88{Tab}3.5{Tab}42{Tab}{F1}{End}7{Tab}"
               "Hello world{Tab}ABCD{Tab}{F1}{End}12{F3}");
  EXPECT_EQ(k, 316);
  EXPECT_EQ(text(data, O_NAME, 20), "Anna" + std::string(16, ' '));
  EXPECT_EQ(static_cast<int8_t>(data[O_BYTE]), -5);
  EXPECT_EQ(get16(data, O_WORD), 300);
  EXPECT_EQ(get32(data, O_LONG), 70000);
  EXPECT_EQ(static_cast<uint16_t>(get16(data, O_DATE)), date_pack(1988, 1, 5));
  EXPECT_EQ(row(5).substr(0, 14), "Date: 01/05/88") << "the date is shown again as stored";
  EXPECT_EQ(getdbl(data, O_AMOUNT), 3.5);
  EXPECT_EQ(getdbl(data, O_PACKED), 42.0);
  EXPECT_EQ(get32(data, O_WIDE), 7);
  EXPECT_EQ(text(data, O_NOTES, 12), "Hello world ");
  EXPECT_EQ(text(data, O_ITEMS, 4), "ABCD");
  EXPECT_EQ(get16(data, O_ITEMS + 4), 12);
  EXPECT_EQ(line24(), "") << "F3 clears the message line";
}

TEST_F(FormEdit, VisitingAFieldLeavesItsStoredBytesAlone) {
  // Values the display cannot show exactly: more decimals than shown, a
  // binary value wider than its field, dates of another century.
  puttext(data, O_NAME, "ALPHA", 20);
  data[O_BYTE] = 0x7F;
  putdbl(data, O_AMOUNT, 2.345);
  putdbl(data, O_PACKED, 2.5);
  put32(data, O_WIDE, 123456);
  put16(data, O_DATE, date_pack(1920, 3, 4));
  for (int o = 0; o < 5; o++) {
    puttext(data, O_ITEMS + o * STRIDE, std::string{'I', 'T', static_cast<char>('0' + o)}, 4);
    put16(data, O_ITEMS + o * STRIDE + 6, date_pack(1915, 1, 1 + o));
    putdbl(data, O_ITEMS + o * STRIDE + 8, 1.005 + o);
  }
  form->datainit = 1;
  std::vector<unsigned char> before = data;
  // Every field of the page, the region's five lines scrolled through.
  std::string keys;
  for (int i = 0; i < 29; i++) keys += "{Tab}";
  keys += "{F3}";
  EXPECT_EQ(edit(keys.c_str()), 316);
  EXPECT_EQ(form->toplines[0], 2) << "Tab scrolled the region to its last line";
  EXPECT_TRUE(before == data) << "a visit changed the record";
  EXPECT_EQ(row(6), "Shown:" + std::string(14, ' ') + "Wide: 123");
}

TEST_F(FormEdit, PictureRuleAndStorageRefuseAFieldUntilItIsMended) {
  shared_blk.insert_mode = 1;
  int k = edit("Bob{Tab}{AltF1}R1{Home}{F1}{End}Al{Tab}"
               "300{Tab}{AltF1}R2{Home}{F1}{End}-9{Tab}"
               "12345{Tab}{AltF1}R3{BS}{Tab}{Esc}Y");
  EXPECT_EQ(k, 26);
  EXPECT_EQ(snap("R1", 24), "Doesn't match rule: VALUE \"A*\"");
  EXPECT_EQ(snap("R1", 3), "Name: Bob") << "the cursor stays in the field";
  EXPECT_EQ(snap("R2", 24), "Value does not fit in this field; it must lie from -128 to 127");
  EXPECT_EQ(snap("R3", 24), "Entry is inconsistent with the input format: S9(4)");
  EXPECT_EQ(text(data, O_NAME, 4), "Al  ");
  EXPECT_EQ(static_cast<int8_t>(data[O_BYTE]), -9) << "no wrapped 300 was stored";
  EXPECT_EQ(get16(data, O_WORD), 1234);
  EXPECT_EQ(line24(), "Cancelled") << "message 0";
}

TEST_F(FormEdit, FieldCheckMessages) {
  FORMFIELD *name = form_find_field(form, "Name            ");
  FORMFIELD *word = form_find_field(form, "Word            ");
  FORMFIELD *last = form_find_field(form, "Last            ");
  FORMFIELD *date = form_find_field(form, "Date            ");   // input picture 99/99/99
  ASSERT_TRUE(name && word && last && date);
  struct Case {
    FORMFIELD *def;
    const char *text;
    int result;
    const char *shown;
  } cases[] = {
      {name, "Abel                ", 1, ""},
      {name, "Zed                 ", -2, "Doesn't match rule: VALUE \"A*\""},
      {name, "                    ", -2, "Doesn't match rule: VALUE \"A*\""},  // checked when blank
      {last, "          ", 1, ""},                                           // blank passes
      {word, "-123  ", 1, ""},
      {word, "12a   ", -2, "Entry is inconsistent with the input format: S9(4)"},
      {word, "40000 ", -2, "Value does not fit in this field; it must lie from -32768 to 32767"},
      {date, "01/05/88", 1, ""},   // the input picture takes every date
      {date, "12/31/27", 1, ""},
      {date, "02/31/88", -2, "Entry is inconsistent with the input format: MM/DD/YY"},   // by the date picture
      {date, "13/01/88", -2, "Entry is inconsistent with the input format: MM/DD/YY"},
  };
  for (const Case &c : cases) {
    msg_show(nullptr);
    EXPECT_EQ(form_field_check(form, c.def, c.text, 1), c.result) << c.text;
    EXPECT_EQ(line24(), c.shown) << c.text;
    msg_show(nullptr);
    form_field_check(form, c.def, c.text, 0);
    EXPECT_EQ(line24(), "") << c.text << ": no messages wanted";
  }
}

TEST_F(FormEdit, EscAsksMessageTenAndKeepsTheTypedText) {
  int k = edit("Ab{Esc}{AltF1}Q1n{Tab}{Tab}{Tab}{Tab}9{Esc}y");
  EXPECT_EQ(k, 26);
  EXPECT_EQ(snap("Q1", 24), "Leave without saving your changes? (Y/N)");
  EXPECT_EQ(text(data, O_NAME, 4), "Ab  ") << "ESC keeps the typed text";
  EXPECT_EQ(static_cast<uint16_t>(get16(data, O_DATE)), 0) << "9 typed into the date field is no date";
  EXPECT_EQ(line24(), "Cancelled");
}

TEST_F(FormEdit, FinalCheckCountsFailuresAndResumesAtTheFirst) {
  // Two region lines below the window hold bad codes.
  shared_blk.insert_mode = 1;
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
  puttext(data, O_NAME, "Abe", 20);
  puttext(data, O_ITEMS + 3 * STRIDE, "BADX", 4);
  puttext(data, O_ITEMS + 4 * STRIDE, "BADY", 4);
  scrtest_keys("{F3}{AltF1}F1{Esc}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 26) << "ESC at the error count";
  EXPECT_EQ(snap("F1", 24), "2 fields have errors.  Press ESCAPE or, to resume input, any other key");
  EXPECT_EQ(form->toplines[0], 0);

  // Any other key: the first failing line becomes the last one shown and
  // the editing goes on there.
  scrtest_keys("{F3}x{AltF1}F2GOOD{F3}{AltF1}F3{Esc}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 26);
  EXPECT_EQ(snap("F2", 12).substr(0, 4), "NONE");
  EXPECT_EQ(snap("F2", 14).substr(0, 4), "BADX");
  EXPECT_EQ(text(data, O_ITEMS + 3 * STRIDE, 4), "GOOD");
  EXPECT_EQ(snap("F3", 24), "One field has an error.  Press ESCAPE or, to resume input, any other key");

  // A field checked when blank is caught by F3 without being visited.
  puttext(data, O_NAME, "", 20);
  puttext(data, O_ITEMS + 4 * STRIDE, "FINE", 4);
  int last = -1;
  for (int i = 0; i < form->hdr.nplaces; i++) {
    FORMFIELD *d = form_place_field(form, i);
    if (d && std::memcmp(d->name, "Last", 4) == 0) last = i;
  }
  ASSERT_GE(last, 0);
  form_zoom.number = static_cast<int16_t>(last);
  scrtest_keys("{F3}{AltF1}F4x{AltF1}F5Amy{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED | FEDIT_CALLER), 316);
  EXPECT_EQ(snap("F4", 24), "One field has an error.  Press ESCAPE or, to resume input, any other key");
  int r = 0, c = 0;
  EXPECT_EQ(snap("F5", 24), "");
  scrtest_hw_cursor(r, c);
  EXPECT_EQ(text(data, O_NAME, 4), "Amy ") << "the editing resumed on Name";
}

// ---- scroll regions ------------------------------------------------------------------

TEST_F(FormEdit, UpAndDownScrollTheRegionAndTypingReachesTheShownLine) {
  shared_blk.insert_mode = 1;
  for (int o = 0; o < 5; o++) puttext(data, O_ITEMS + o * STRIDE, std::string{'L', static_cast<char>('0' + o)}, 4);
  puttext(data, O_NAME, "Abe", 20);
  form->datainit = 1;
  // Down through the fields above (the text block line by line), the
  // region's three rows, and once more: the region scrolls.
  int k = edit("{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{AltF1}S1{Home}X3"
               "{Up}{Up}{Up}{AltF1}S2{Home}X0{F1}{Down}{F3}",
               FEDIT_STORED, FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT);
  EXPECT_EQ(k, 316);
  EXPECT_EQ(snap("S1", 12).substr(0, 4), "L1  ");
  EXPECT_EQ(snap("S1", 14).substr(0, 4), "L3  ");
  EXPECT_EQ(text(data, O_ITEMS + 3 * STRIDE, 4), "X3  ") << "the line shown on the last row";
  EXPECT_EQ(snap("S2", 12).substr(0, 4), "L0  ") << "Up on the first row scrolled back";
  EXPECT_EQ(text(data, O_ITEMS, 4), "X0  ");
  EXPECT_EQ(form->toplines[0], 0);
}

TEST_F(FormEdit, RegionLinesAreInsertedAndDeleted) {
  shared_blk.insert_mode = 1;
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
  puttext(data, O_NAME, "Abe", 20);
  for (int o = 0; o < 4; o++) {
    puttext(data, O_ITEMS + o * STRIDE, std::string{'A', static_cast<char>('0' + o)}, 4);
    put16(data, O_ITEMS + o * STRIDE + 4, 10 + o);
  }
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT);
  // Outside a region; then on the region's second row (line 1).
  scrtest_keys("{F1}{Ins}{AltF1}I0{Left}{Click 13 1}{F1}{Ins}{AltF1}I1{F1}{Ins}{AltF1}I2"
               "{F1}{Del}{AltF1}I3{F1}{Del}{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 316);
  EXPECT_EQ(snap("I0", 24), "Commands to insert or delete lines valid only in scroll regions and text blocks");
  // Inserted: line 1 holds the defaults, lines 1-3 moved down one.
  EXPECT_EQ(snap("I1", 12), "A0   10    00/00/00 0.00");
  EXPECT_EQ(snap("I1", 13), "NONE 1     00/00/00 0.00");
  EXPECT_EQ(snap("I1", 14), "A1   11    00/00/00 0.00");
  EXPECT_EQ(snap("I2", 24), "No more lines are available in this region") << "the last line holds data";
  EXPECT_EQ(snap("I2", 13), "NONE 1     00/00/00 0.00") << "the refused insert changed nothing";
  EXPECT_EQ(snap("I3", 13), "A1   11    00/00/00 0.00") << "deleted: the lines below moved up";
  // After the second delete: A0 A2 A3 and two lines of defaults.
  const char *codes[5] = {"A0  ", "A2  ", "A3  ", "NONE", "NONE"};
  const int qty[5] = {10, 12, 13, 1, 1};
  for (int o = 0; o < 5; o++) {
    EXPECT_EQ(text(data, O_ITEMS + o * STRIDE, 4), codes[o]) << o;
    EXPECT_EQ(get16(data, O_ITEMS + o * STRIDE + 4), qty[o]) << o;
  }
  EXPECT_EQ(row(13), "A2   12    00/00/00 0.00");
}

TEST_F(FormEdit, TabAndShiftTabCrossToTheContinuationPageAndBack) {
  shared_blk.insert_mode = 1;
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
  puttext(data, O_NAME, "Abe", 20);
  scrtest_keys("{F1}{Down}{Tab}{AltF1}P1Page two{Tab}5{Tab}7{ShiftTab}{ShiftTab}{AltF1}P2Z{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 316);
  EXPECT_EQ(snap("P1", 1), "FORM EDIT FIXTURE PAGE TWO") << "Tab on the page's last field (the hidden one passed over)";
  EXPECT_EQ(snap("P2", 1), "                          FORM EDIT FIXTURE");
  EXPECT_EQ(form->next->hasprev, 1);
  EXPECT_EQ(text(data, O_REMARKS, 9), "Page two ") << "the second page's data follows the first";
  EXPECT_EQ(get16(data, O_COUNT), 7) << "Tab on the last field of the last page stays there";
  EXPECT_EQ(text(data, O_LAST, 10), "Z         ") << "back on the field left";
  EXPECT_EQ(text(data, O_SECRET, 2), "  ") << "the hidden field is never edited";

  // PgDn and PgUp; with the caller managing pages both come back.
  scrtest_keys("{PgDn}{AltF1}P3{PgUp}{AltF1}P4{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 316);
  EXPECT_EQ(snap("P3", 1), "FORM EDIT FIXTURE PAGE TWO");
  EXPECT_EQ(snap("P4", 1), "                          FORM EDIT FIXTURE");
  scrtest_keys("{PgDn}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED | FEDIT_CALLER), 336);
  scrtest_keys("{PgUp}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED | FEDIT_CALLER), 328);
  scrtest_keys("{F1}{Down}{Tab}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED | FEDIT_CALLER), 336) << "running off the page";
  // The first page has no page before it: PgUp stays, Shift-Tab on the
  // first field stays.
  scrtest_keys("{PgUp}{ShiftTab}Ax{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 316);
  EXPECT_EQ(text(data, O_NAME, 3), "Axe");
  // No page to go to.
  EXPECT_EQ(form_edit_next_page(nullptr, data.data(), FEDIT_STORED), 270);
  EXPECT_EQ(line24(), "Next form could not be opened");
}

TEST_F(FormEdit, PagingOnWithFieldsStartingBlankKeepsTheNextPagesData) {
  // A stored record shown without filling: starting each field blank is
  // no order to blank the next page's data when it is drawn.
  puttext(data, O_REMARKS, "kept", 30);
  put16(data, O_COUNT, 9);
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT);
  scrtest_keys("Al{PgDn}{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_BLANK), 316);
  EXPECT_EQ(text(data, O_NAME, 3), "Al ");
  EXPECT_EQ(text(data, O_REMARKS, 5), "kept ");
  EXPECT_EQ(get16(data, O_COUNT), 9);
}

TEST_F(FormEdit, ZoomKeepsTheFieldAndComesBackToIt) {
  shared_blk.insert_mode = 1;
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
  puttext(data, O_NAME, "Abe", 20);
  form->toplines[0] = 2;
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_KEEP_TOP);
  scrtest_keys("{Click 13 6}{F4}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 317);
  EXPECT_EQ(std::string(form_zoom.name, 16), "Qty             ");
  EXPECT_EQ(form_zoom.pending, form_zoom.name);
  FORMFIELD *qty = form_place_field(form, form_zoom.number);
  ASSERT_NE(qty, nullptr);
  EXPECT_EQ(std::memcmp(qty->name, "Qty", 3), 0);
  EXPECT_EQ(form->place[form_zoom.number].row, 13);
  EXPECT_EQ(form_zoom.topline, 2);
  EXPECT_EQ(form_zoom.lineoff, 2 * STRIDE);
  EXPECT_EQ(form_region_line_offset(13, 6, form), STRIDE + 2 * STRIDE) << "line 3 of the region";
  EXPECT_EQ(form_region_line_offset(3, 7, form), -1);

  // Coming back: the number names the line; the region scrolls to show it
  // (never past its last line) and the editing starts on it.
  form_zoom.number = 4;
  form_zoom.lineoff = 0;
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT);
  scrtest_keys("9{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 316);
  EXPECT_EQ(form->toplines[0], 2);
  EXPECT_EQ(get16(data, O_ITEMS + 4 * STRIDE + 4), 9);
  EXPECT_EQ(form_zoom.pending, nullptr) << "the zoom is taken";

  // Outside regions; no line (-1) gives no negative top line.
  std::memcpy(form_zoom.name, "Word            ", 16);
  form_zoom.pending = form_zoom.name;
  form_zoom.number = -1;
  scrtest_keys("77{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 316);
  EXPECT_EQ(get16(data, O_WORD), 77);
  std::memcpy(form_zoom.name, "Qty             ", 16);
  form_zoom.pending = form_zoom.name;
  form_zoom.number = -1;
  scrtest_keys("{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 316);
  EXPECT_GE(form->toplines[0], 0);
}

// What the engine leaves to a caller that manages pages and zooms itself
// (the entity editor): a page filled once keeps its data, a page comes back
// from the next one with its regions where they were, every F4 sets the
// region's top line and line offset, and a page without input hands paging
// to the caller too.
TEST_F(FormEdit, CallersThatManagePagesAndZoomsFindTheirPlaceAgain) {
  form_init_data(form->next, data.data() + PAGE1, FSHOW_FILL);
  put16(data, O_COUNT, 9);
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
  EXPECT_EQ(text(data, O_ITEMS, 4), "NONE") << "the first page is filled";
  EXPECT_EQ(get16(data, O_COUNT), 9) << "the page filled before keeps its data";

  puttext(data, O_NAME, "Abe", 20);  // a field that F3 checks
  form->toplines[0] = 2;
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_KEEP_TOP);
  scrtest_keys("{F1}{Down}{Tab}{ShiftTab}{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 316);
  EXPECT_EQ(form->toplines[0], 2) << "back from the next page, the region shows the same lines";

  scrtest_keys("{Click 13 6}{F4}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 317);
  EXPECT_EQ(form_zoom.topline, 2);
  EXPECT_EQ(form_zoom.lineoff, 2 * STRIDE);
  form->toplines[0] = 0;
  form_zoom.pending = nullptr;  // the zoom taken
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_KEEP_TOP);
  scrtest_keys("{Click 13 6}{F4}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 317);
  EXPECT_EQ(form_zoom.topline, 0) << "nothing of the zoom before stays";
  EXPECT_EQ(form_zoom.lineoff, 0);
  EXPECT_EQ(form_region_line_offset(13, 6, form), STRIDE);

  load("FEDIT.VIEW");
  form->datainit = 1;
  scrtest_keys("{PgDn}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED | FEDIT_CALLER), 336);
  scrtest_keys("{PgUp}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED | FEDIT_CALLER), 328);
}

TEST_F(FormEdit, FormsThatLeaveAtOnceAndZoomOnlyFromRelatedFields) {
  load("RMF.FLDDEF");
  scrtest_keys("ab{Esc}");
  EXPECT_EQ(edit(""), 26);
  EXPECT_EQ(line24(), "") << "no question on this form";
  EXPECT_EQ(text(data, 0, 2), "ab");
  scrtest_keys("{F4}{Tab}{F4}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 317) << "F4 on field_name did nothing";
  EXPECT_EQ(form_zoom.pending, nullptr) << "no zoom state on this form";
}

TEST_F(FormEdit, APageWithoutInputScrollsPagesOnAndAsksBeforeLeaving) {
  load("FEDIT.VIEW");
  for (int o = 0; o < 4; o++) puttext(data, 6 * o, std::string{'R', static_cast<char>('0' + o)}, 6);
  form->datainit = 1;
  scrtest_keys("{AltF1}N1{Down}{AltF1}N2{Down}{Down}{Up}{PgDn}{AltF1}N3Hi{ShiftTab}{AltF1}N4{Esc}{AltF1}N5y");
  EXPECT_EQ(edit("", FEDIT_STORED, FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT), 26);
  EXPECT_EQ(snap("N1", 24), "There are no input fields on this screen");
  EXPECT_EQ(snap("N1", 3), "R0");
  EXPECT_EQ(snap("N2", 3), "R1");
  EXPECT_EQ(snap("N2", 4), "R2");
  EXPECT_EQ(snap("N3", 1), "VIEW TWO");
  EXPECT_EQ(snap("N4", 1), "VIEW ONLY") << "back from the next page";
  EXPECT_EQ(snap("N4", 24), "There are no input fields on this screen");
  EXPECT_EQ(snap("N5", 24), "Leave without saving your changes? (Y/N)") << "the next page has input";
  EXPECT_EQ(line24(), "Cancelled");
  EXPECT_EQ(text(data, form->pagelen, 8), "Hi      ");
  scrtest_keys("{Right}{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 316);

  // The display-only drawing: Up and Down scroll, another key ends it.
  scrtest_keys("{Down}{Down}{Down}{AltF1}D1{Up}x");
  EXPECT_EQ(form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_TEXT | FSHOW_SCROLL), 'x');
  EXPECT_EQ(snap("D1", 3), "R2") << "not past the last line";
  EXPECT_EQ(snap("D1", 4), "R3");
  EXPECT_EQ(row(3), "R1");
  EXPECT_EQ(form->toplines[0], 1);
}

TEST_F(FormEdit, ClicksTextBlocksAndKeysHandedBack) {
  shared_blk.insert_mode = 0;
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
  puttext(data, O_NAME, "Abe", 20);
  // A click in a field puts the cursor under it; a click outside every
  // field keeps the cursor in its field.
  scrtest_keys("{Click 16 9}L{Click 20 40}M{Click 10 5}xy{Click 9 3}ab{Enter}{F5}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED | FEDIT_HANDBACK), 318);
  EXPECT_EQ(text(data, O_LAST, 4), "  LM");
  EXPECT_EQ(text(data, O_NOTES, 3), std::string("ab\x14", 3)) << "Enter is a hard break";
  EXPECT_EQ(text(data, O_NOTES + 30, 6), "  xy  ") << "the click's line and column in the block";
  // Keys inside 0-255 are not handed back.
  scrtest_keys("{^K}{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED | FEDIT_HANDBACK), 316);
}

TEST_F(FormEdit, HelpAndTheFieldsAboveAndBelow) {
  shared_blk.insert_mode = 1;
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
  puttext(data, O_NAME, "Abe", 20);
  // F2 shows the help text (or that there is none) and the editing goes on.
  // Up from Packed (column 47) takes the field of row 4 that starts nearest
  // at or left of it; Down from Long's second column takes Amount.
  scrtest_keys("{F2}{AltF1}H1{Tab}{F2}{AltF1}H2{Tab}{Tab}{Tab}{Tab}{Tab}{Up}{Home}5{Down}{Home}9"
               "{F1}{Up}Az{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 316);
  EXPECT_EQ(snap("H1", 24), "Name: begins with A");
  EXPECT_EQ(snap("H2", 24), "No help is currently available");
  EXPECT_EQ(get32(data, O_LONG), 5);
  EXPECT_EQ(getdbl(data, O_AMOUNT), 9.0);
  EXPECT_EQ(text(data, O_NAME, 3), "Aze") << "F1+Up: the first field";
}

TEST_F(FormEdit, ARegionWindowPastItsLastLineTouchesNoOtherField) {
  shared_blk.insert_mode = 1;
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
  puttext(data, O_NAME, "Abe", 20);
  puttext(data, O_LAST, "last", 10);
  // A caller that puts the top line on the last occurrence: the rows below
  // it would address Last and the hidden field behind the region.
  form->toplines[0] = 4;
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_KEEP_TOP);
  EXPECT_EQ(row(12), "NONE 1     00/00/00 0.00");
  EXPECT_EQ(row(13), "") << "no line 5";
  std::vector<unsigned char> before = data;
  scrtest_keys("{Click 13 1}ZZZZ{Tab}99{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 316);
  EXPECT_TRUE(before == data);
  EXPECT_EQ(text(data, O_LAST, 4), "last");
}

TEST_F(FormEdit, LeavingARegionBackwardsScrollsItAndF1JumpsOutOfIt) {
  shared_blk.insert_mode = 1;
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL);
  puttext(data, O_NAME, "Abe", 20);
  form->toplines[0] = 2;
  form_show(form, data.data(), FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_KEEP_TOP);
  // Shift-Tab on the first row's first field with line 2 on top: the
  // region scrolls up and the cursor goes to the row's last field, now
  // line 1. F1+Tab leaves the region for the field below it.
  scrtest_keys("{Click 12 1}{ShiftTab}{Home}5{F1}{Tab}L{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 316);
  EXPECT_EQ(getdbl(data, O_ITEMS + STRIDE + 8), 5.0);
  EXPECT_EQ(form->toplines[0], 1);
  EXPECT_EQ(row(12), "NONE 1     00/00/00 5.00");
  EXPECT_EQ(text(data, O_LAST, 2), "L ");
  // F1+Home in the region: the nearest field above it.
  scrtest_keys("{Click 13 6}{F1}{Home}n{F3}");
  EXPECT_EQ(form_edit(form, data.data(), FEDIT_STORED), 316);
  EXPECT_EQ(data[O_NOTES], 'n');
}

}  // namespace
