// A report line being built: 132 characters, blank-filled, written up to
// its last character that is not a blank. The formats' own helper.
#pragma once

#include <cctype>
#include <cstring>

#include "reports/format.h"

struct RPTLINE {
  static constexpr int kWide = 132;
  char text[kWide + 1];
  RPTLINE() { clear(); }
  void clear() {
    std::memset(text, ' ', kWide);
    text[kWide] = '\0';
  }
  // n characters at col, control characters as blanks, cut at the line end.
  void put(int col, const void *src, int n) {
    const unsigned char *p = static_cast<const unsigned char *>(src);
    for (int i = 0; i < n && col + i < kWide; i++)
      if (col + i >= 0) text[col + i] = p[i] < ' ' ? ' ' : static_cast<char>(p[i]);
  }
  void put(int col, const char *s) { put(col, s, static_cast<int>(std::strlen(s))); }
  void upper() {
    for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // Characters up to the last one that is not a blank, within the width.
  int length(int width) const {
    int n = width < kWide ? width : kWide;
    while (n > 0 && text[n - 1] == ' ') n--;
    return n;
  }
  bool blank() const { return length(kWide) == 0; }
  // Written up to its last character that is not a blank, and a line end.
  void write(RPTDEST *d, int width) const {
    rpt_write(d, text, length(width));
    rpt_puts(d, "\n");
  }
};
