// The headless backend of the screen: nothing is drawn; tests read the cells
// back, and the sounds made are recorded.
#include <cstdio>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/vback.h"

namespace {
// Sounds gather in one string until ph_tones() takes them, while the readers look straight into
// the cell buffer and cursor shared through pvs, so they show the latest writes without a flush.
// The readers build on one another: ph_dump() uses ph_row_utf8(), which uses ph_row(), and
// pvh_close() writes that dump followed by the attributes. Rows and columns passed in are 1-based,
// though the buffer is 0-based.
std::string g_tones;
}  // namespace

void pvh_open() { g_tones.clear(); }

void pvh_close() {
  // A program run headless leaves its last screen where it was asked to.
  if (const char *path = std::getenv("SUITE_SCREEN_DUMP")) {
    if (FILE *f = std::fopen(path, "w")) {
      std::string d = ph_dump();
      std::fwrite(d.data(), 1, d.size(), f);
      for (int r = 1; r <= PV_ROWS; ++r) {
        for (int c = 1; c <= PV_COLS; ++c) std::fprintf(f, "%02X", ph_attr(r, c));
        std::fputc('\n', f);
      }
      std::fclose(f);
    }
  }
}

void pvh_sound(const std::string &what) {
  if (!g_tones.empty()) g_tones += ' ';
  g_tones += what;
}

std::string ph_row(int row) {
  std::string s;
  if (row < 1 || row > PV_ROWS) return s;
  for (int col = 0; col < PV_COLS; ++col)
    s += static_cast<char>(pvs::mem[((row - 1) * PV_COLS + col) * 2]);
  return s;
}

std::string ph_row_utf8(int row) {
  std::string raw = ph_row(row), s;
  // Zero bytes count as blanks only at the end of the row; one between other characters is still
  // converted.
  size_t end = raw.size();
  while (end > 0 && (raw[end - 1] == ' ' || raw[end - 1] == 0)) --end;
  for (size_t i = 0; i < end; ++i) utf8_append(s, cp437_to_unicode(static_cast<uint8_t>(raw[i])));
  return s;
}

int ph_attr(int row, int col) {
  if (row < 1 || row > PV_ROWS || col < 1 || col > PV_COLS) return -1;
  // The final + 1 picks the attribute: row 2, column 3 reads byte (80 + 2) * 2 + 1 = 165.
  return pvs::mem[((row - 1) * PV_COLS + col - 1) * 2 + 1];
}

int ph_char(int row, int col) {
  if (row < 1 || row > PV_ROWS || col < 1 || col > PV_COLS) return -1;
  return pvs::mem[((row - 1) * PV_COLS + col - 1) * 2];
}

std::string ph_dump() {
  std::string s;
  for (int r = 1; r <= PV_ROWS; ++r) {
    char num[8];
    std::snprintf(num, sizeof num, "%2d|", r);
    s += num;
    s += ph_row_utf8(r);
    s += '\n';
  }
  s += "cursor " + std::to_string(pvs::cur_row + 1) + "," + std::to_string(pvs::cur_col + 1) + "\n";
  return s;
}

std::string ph_tones() {
  std::string t = g_tones;
  g_tones.clear();
  return t;
}
