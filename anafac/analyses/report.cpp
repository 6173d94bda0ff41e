// The reports' shared lines (see report.h).
#include "anafac/analyses/report.h"

#include <cstdarg>
#include <cstdio>

#include "anafac/analyses/afield.h"
#include "anafac/output/rpage.h"
#include "vstore/vlist.h"

// Formats report lines and hands them to the page writer. report_begin sets the destination before
// it opens the page tables and then adds a separator if there is one; rsend passes on one line
// with its keys, and report_completed sends a whole list of pairs through rsend. Lines built here
// are cut at 255 characters, and a formatting error gives an empty string.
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

// The pointers are taken from the stored strings once lines_ is complete, so they stay valid as
// long as the object does. The closing null marks the table's end.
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

void report_begin(int destination, const char *const *header, const char *const *headings,
                  const char *const *page_end, const RPTDESC &desc, const char *separator) {
  rpage_set_destination(destination);
  rpage_begin(header, headings, page_end, ana_no_items, &desc, 0);
  if (*separator)
    rpage_set_separator(separator);
}

void rsend(const std::string &text, const std::string &key1, const std::string &key2) {
  rpage_line(text.c_str(), key1.c_str(), key2.c_str());
}

void report_completed(VLIST *pairs, const char *code) {
  std::string diagram;
  // Items are read two at a time, and an odd last item is ignored.
  for (int i = 0; i + 1 < vlist_count(pairs); i += 2) {
    const std::string ref = aitem(pairs, i), name = aitem(pairs, i + 1);
    std::string key2(code);
    key2.append(name);
    // The test for i == 0 starts a group even when the first reference is empty and so equals the
    // initial diagram.
    const bool new_diagram = i == 0 || ref != diagram;
    if (new_diagram && i > 0)
      rsend(rline("|%-32.32s|%-32.32s|\n", "", ""));
    diagram = ref;
    rsend(rline("|%-32.32s|%-32.32s|\n", new_diagram ? aitem_name(ref).c_str() : "", name.c_str()),
          ref, key2);
  }
}
