// General helpers of the analysis program (see ahelp.h).
#include "anafac/access/ahelp.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/sys.h"
#include "platform/video.h"
#include "ui/key.h"
#include "ui/scr.h"
#include "ui/shared.h"
#include "vstore/vlist.h"

// Serves an analysis run from its start to either end. Opening the page store hooks its failures
// to err_write_failure, which shows a line and, when the failure is fatal, throws an ANA_JUMP;
// ana_with_error_point catches it and hands over to ana_error_road, which ends the process. In a
// batch request the texts gather in g_batch_texts and go to stderr once the screen is closed. The
// text helpers that return a pointer hand out file-wide buffers, so a result lasts only until the
// next call that fills the same buffer.
int16_t ana_batch = 0;

namespace {

const char k_write_failure[] =
    "Problem writing file. May be insufficient disk space. Contact Customer Support.";

// One buffer for all three: a page number still needed after the next output line must be copied
// first.
char g_static[256];      // util_static_copy, hdr_page_number, util_output_line
char g_date[10];
char g_time[6];
void (*g_dict_close)() = nullptr;
void (*g_line_out)(const char *) = nullptr;
int g_sort_cols = 0;     // columns the sort text used
std::string g_batch_texts;  // failure texts of a batch request, for stderr

void put_failure_line() {
  // Room for 80 characters and the end mark, so the text cannot run past the row.
  char line[81];
  std::snprintf(line, sizeof line, "%s", k_write_failure);
  scr_puts(line, 24, 1, 0);
}

// The run time's 24-character date-and-time text: Www Mmm dd hh:mm:ss yyyy.
void clock_text(char out[25]) {
  static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  PTIME t{};
  pt_now(t);
  using namespace std::chrono;
  // A month outside 1 to 12 becomes January, which keeps the index into months inside the table.
  int m = t.month >= 1 && t.month <= 12 ? t.month : 1;
  year_month_day ymd{year{t.year}, month{unsigned(m)}, day{unsigned(t.day)}};
  // Worked out from the date itself: 5 March 1987 gives 4, "Thu".
  unsigned wd = weekday{sys_days{ymd}}.c_encoding();
  char buf[48];
  // hdr_date and hdr_time pick characters by position, so the widths must stay: in "Thu Mar  5
  // 14:07:09 1987" the day is at 8, the hour at 11 and the short year at 22.
  std::snprintf(buf, sizeof buf, "%.3s %.3s %2d %02d:%02d:%02d %04d", days[wd % 7], months[m - 1],
                t.day % 100, t.hour % 100, t.minute % 100, t.second % 100, t.year % 10000);
  std::memcpy(out, buf, 24);
  out[24] = 0;
}

}  // namespace

// ---- page store ---------------------------------------------------------

namespace {
// A run ended from outside (a signal) deletes its page file as the normal
// end does; the error road keeps it.
bool g_error_road = false;
void store_on_exit() {
  if (!g_error_road && vm_handle != -1) vm_stop(0);
}
}  // namespace

int vm_store_open(const char *filename, int) {
  static bool registered = false;
  // The store may be opened once per run, but the exit handler is registered a single time.
  if (!registered) {
    registered = true;
    px_install();
    px_register(store_on_exit);
  }
  arena_reset();
  // Set before vm_start, so that a failure while the page file is created already takes this road.
  vs_set_fail(err_write_failure);
  vlist_set_sort_show(ana_sort_show);
  return vm_start(filename);
}

int vm_store_close(int keep) { return vm_stop(keep); }

// ---- write failure and the error point --------------------------------

void ana_jump(int value) { throw ANA_JUMP{value}; }

int err_write_failure(int16_t, int16_t, int16_t, int16_t nonfatal) {
  put_failure_line();
  // The throw unwinds through the store's code, so fatal calls need ana_with_error_point somewhere
  // above them.
  if (nonfatal == 0) ana_jump(-1);
  return 0;
}

void ana_set_dict_close(void (*fn)()) { g_dict_close = fn; }

void ana_wait_key_typed() {
  // The key stays in the input for whoever reads next. Without a screen, or
  // in a batch request, nobody is there to type one.
  pv_flush();
  while (!ana_batch && pv_backend() != PV_NONE && !key_ready())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void ana_error_road(int value) {
  // Set first: if the run is ended from outside during the key wait, store_on_exit must already
  // leave the page file alone.
  g_error_road = true;
  put_failure_line();
  ana_batch_report(k_write_failure);
  ana_wait_key_typed();
  if (value == -1 && g_dict_close) g_dict_close();
  scr_end();
  ana_batch_flush();
  std::exit(ANA_EXIT_FATAL);
}

void ana_say(const char *fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  // Texts longer than 511 characters are cut, on the console and in the kept copy alike.
  const int n = std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  con_puts(text);
  if (ana_batch) g_batch_texts += text;
}

void ana_batch_report(const char *line) {
  if (!ana_batch || !line) return;
  g_batch_texts += line;
  g_batch_texts += '\n';
}

void ana_batch_flush() {
  if (g_batch_texts.empty()) return;
  std::fputs(g_batch_texts.c_str(), stderr);
  std::fflush(stderr);
  g_batch_texts.clear();
}

void ana_sort_show(int n, int on) {
  if (ana_batch) return;
  if (on) {
    char text[24];
    int len = std::snprintf(text, sizeof text, "SORTING %d", n);
    if (len < 0 || len > 23) return;
    // "SORTING 3" has 9 characters and so starts in column 72.
    scr_puts(text, 24, 80 - len + 1, 0);
    g_sort_cols = len;
    return;
  }
  // With no text shown before, this is columns 81 to 80 and nothing is filled.
  ana_clear_cols(24, 80 - g_sort_cols + 1, 80);
  g_sort_cols = 0;
}

uint16_t ana_fill_word() {
  if (shared_blk.mono > 0) return 0x07B1;
  // The colour goes into the top four bits, the background half of the attribute: colour 1 gives
  // 0x10B0.
  return uint16_t(uint16_t(shared_blk.scr_colour) << 12 | 0xB0);
}

void ana_clear_cols(int row, int c1, int c2) {
  if (row < 1 || row > 25) return;
  if (c1 < 1) c1 = 1;
  if (c2 > 80) c2 = 80;
  const uint16_t w = ana_fill_word();
  uint8_t *v = scr_video();
  for (int c = c1; c <= c2; c++) {
    // Two bytes a cell, character then attribute, 160 a row: row 24, column 72 starts at 23 * 160
    // + 71 * 2 = 3822.
    v[(row - 1) * 160 + (c - 1) * 2] = uint8_t(w & 0xFF);
    v[(row - 1) * 160 + (c - 1) * 2 + 1] = uint8_t(w >> 8);
  }
}

// ---- allocation without messages --------------------------------------

int mem_alloc_nomsg(void **out, size_t size, int, int) {
  *out = std::calloc(1, size ? size : 1);
  return *out ? 1 : -8;
}

int mem_falloc_nomsg(void **out, size_t size, int a, int b) { return mem_alloc_nomsg(out, size, a, b); }

void mem_free_nomsg(void **p) {
  if (p && *p) {
    std::free(*p);
    *p = nullptr;
  }
}

// ---- texts and report lines ----------------------------------------------

char *util_static_copy(const char *text) {
  std::snprintf(g_static, sizeof g_static, "%s", text ? text : "");
  return g_static;
}

void util_blank_zeros(char *digits) {
  char *p = digits;
  while (*p == '0') *p++ = ' ';
  // An all-zero number keeps its last digit: "0000" becomes "   0". The test on p keeps an empty
  // text from being written in front of its start.
  if (!*p && p > digits) p[-1] = '0';
}

void util_blank_zeros_first(char *digits) {
  for (char *p = digits; *p == '0'; p++) *p = ' ';
}

int util_match_prefix(const char *pattern, const char *text) {
  for (;; pattern++, text++) {
    // Tested before the text is looked at, so "AB*" also matches plain "AB".
    if (*pattern == '*') return 1;
    if (*pattern != *text) return 0;
    if (!*pattern) return 1;
  }
}

void util_set_line_output(void (*fn)(const char *)) { g_line_out = fn; }

void util_output_line(const char *text, int length) {
  int n = 0;
  // The length decides, not an end mark; at most 255 characters are taken.
  for (; n < length && n < int(sizeof g_static) - 1; n++) g_static[n] = text[n] == '\r' ? ' ' : text[n];
  g_static[n] = 0;
  if (g_line_out) g_line_out(g_static);
}

// ---- page-header texts ----------------------------------------------------

const char *hdr_date() {
  char t[25];
  clock_text(t);
  g_date[0] = t[8];
  g_date[1] = t[9];
  g_date[2] = '-';
  for (int i = 0; i < 3; i++) g_date[3 + i] = char(t[4 + i] >= 'a' && t[4 + i] <= 'z' ? t[4 + i] - 32 : t[4 + i]);
  g_date[6] = '-';
  g_date[7] = t[22];
  g_date[8] = t[23];
  g_date[9] = 0;
  return g_date;
}

const char *hdr_time() {
  char t[25];
  clock_text(t);
  g_time[0] = t[11];
  g_time[1] = t[12];
  g_time[2] = ':';
  g_time[3] = t[14];
  g_time[4] = t[15];
  g_time[5] = 0;
  return g_time;
}

const char *hdr_page_number(int page) {
  std::snprintf(g_static, sizeof g_static, "%4.4d", page);
  util_blank_zeros(g_static);
  return g_static;
}
