// The reports' shared lines (see report.h).
#include "anafac/analyses/report.h"

#include <cstdarg>
#include <cstdio>

std::string rline(const char *format, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return n < 0 ? std::string() : std::string(buf);
}

std::string rule(const char *lead, char c, int n, const char *tail) {
  std::string s(lead);
  s.append(static_cast<size_t>(n), c);
  s.append(tail);
  return s;
}

RLINES::RLINES(std::initializer_list<std::string> lines) : lines_(lines) {
  for (const std::string &l : lines_)
    ptrs_.push_back(l.c_str());
  ptrs_.push_back(nullptr);
}

const RLINES ana_no_items{
    rule(" ", '-', 78, "\n"),
    "|                     ***NO ITEMS FOUND FOR THIS REPORT***                     |\n",
    rule("|", ' ', 78), rule(" ", '-', 78, "\n")};

const RLINES ana_no_lines{};
