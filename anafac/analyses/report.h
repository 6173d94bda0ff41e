// What the reports of the analyses share: their body lines formatted from
// a format text, the fixed line tables they hand to the page writer, and
// the lines of a report without items.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

struct RPTDESC;
struct VLIST;

// A body or table line from its format (at most 255 characters).
std::string rline(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A text of n copies of c between a lead and a line end, e.g. a blank and
// 65 '-' as rule(" ", '-', 65).
std::string rule(const char *lead, char c, int n, const char *tail = "|\n");

// A fixed line table as the page writer takes it: texts ended by a null
// pointer. Built once and kept for the run.
class RLINES {
 public:
  RLINES(std::initializer_list<std::string> lines);
  RLINES(const RLINES &) = delete;
  RLINES &operator=(const RLINES &) = delete;
  operator const char *const *() const { return ptrs_.data(); }

 private:
  std::vector<std::string> lines_;
  std::vector<const char *> ptrs_;
};

// Opens a report on a destination: its header, column headings and page
// end, the shared lines for no items, its entity-list texts and its
// periodic separator (empty: none).
void report_begin(int destination, const char *const *header, const char *const *headings,
                  const char *const *page_end, const RPTDESC &desc, const char *separator = "");

// A body line to the page writer with its entity keys (empty: none).
void rsend(const std::string &text, const std::string &key1 = "", const std::string &key2 = "");

// The body of a report of completed entities over the pairs (diagram
// reference, entity name) of a list: a line of two columns, the diagram's
// name shown only where its group begins, an empty line between two
// diagrams; keys the diagram reference and the type code and name.
void report_completed(VLIST *pairs, const char *code);

// The four lines of a report without items.
extern const RLINES ana_no_items;
// An empty table (no headings).
extern const RLINES ana_no_lines;
