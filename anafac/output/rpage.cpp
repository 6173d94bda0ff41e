/*
 * Turns the rows of a report into headed pages for the output device, into items of the output
 * list for the screen, or into a bare list of keys, as the destination selects. One report runs at
 * a time: rpage_begin, rpage_line for each row, rpage_end. The destination and the threshold must
 * be set before rpage_begin, which already prints the first header; the separator must be set
 * after it, because rpage_begin clears it. Printed text passes through rpage_output, which also
 * moves the progress counter. The text tables are kept by pointer, so they must last until
 * rpage_end.
 */
#include "anafac/output/rpage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "anafac/access/ahelp.h"
#include "anafac/output/dev.h"
#include "ui/scr.h"
#include "ui/shared.h"
#include "vstore/vlist.h"

namespace {

constexpr int SCREEN_LINE = 91;
constexpr int PAGE_LINES = 53;

struct RPAGESTATE {
  int16_t destination = RPAGE_FILE;
  const char *const *header = nullptr;
  const char *const *headings = nullptr;
  const char *const *page_end = nullptr;
  const char *const *no_items = nullptr;
  RPTDESC desc{};
  int16_t page = 0;
  // Also tells rpage_end whether the report had a row, since the headings wait for the first one.
  bool headings_printed = false;
  int16_t body_lines = 0;
  int16_t header_count = 9;
  std::string separator;
  int16_t separator_count = 0;
  int16_t threshold_selector = 0;
  int16_t threshold = 0;
  char screen_line[SCREEN_LINE + 1] = {};
  int16_t screen_fill = 0;
  int progress = 0;
  int progress_col = 0;
};

RPAGESTATE st;
VLIST *g_output_list = nullptr;
VLIST *g_entity_list = nullptr;
int (*g_els_store)(const char *, const char *, VLIST *) = nullptr;

// A header entry's format with its arguments: %s and %d with the flag '-',
// a width and a precision, and %%. Anything else is copied as it stands.
struct Arg {
  const char *s;
  long d;
};
// Each %s or %d takes the next argument, reading s or d of it; once the arguments run out, a
// conversion is copied unchanged. The precision is applied before the width: "%-6.3s" with "ABCDE"
// gives "ABC" and three blanks.
std::string format_entry(const char *fmt, std::initializer_list<Arg> args) {
  std::string out;
  auto next = args.begin();
  for (const char *p = fmt; *p; p++) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    const char *start = p++;
    if (*p == '%') {
      out += '%';
      continue;
    }
    bool left = false;
    while (*p == '-') left = true, p++;
    int width = 0, prec = -1;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    if (*p == '.') {
      prec = 0;
      for (p++; *p >= '0' && *p <= '9'; p++) prec = prec * 10 + (*p - '0');
    }
    std::string v;
    if ((*p == 's' || *p == 'd') && next != args.end()) {
      if (*p == 's') {
        v = next->s ? next->s : "";
        if (prec >= 0 && int(v.size()) > prec) v.resize(size_t(prec));
      } else {
        v = std::to_string(next->d);
        // The zeros go in after a minus sign: -5 with "%.3d" becomes "-005".
        if (prec >= 0 && int(v.size()) < prec) v.insert(v.begin() + (next->d < 0), size_t(prec) - v.size() + (next->d < 0), '0');
      }
      ++next;
    } else {
      out.append(start, size_t(p - start + (*p ? 1 : 0)));
      // The format ended inside a conversion; the loop's p++ would step past the terminator.
      if (!*p) break;
      continue;
    }
    if (int(v.size()) < width) {
      if (left) v.append(size_t(width) - v.size(), ' ');
      else v.insert(0, size_t(width) - v.size(), ' ');
    }
    out += v;
  }
  return out;
}

// A blank-padded field of the shared block as a text, cut to n characters.
std::string block_text(const char *field, size_t size, size_t n) {
  // The field may fill its array with no terminator, so the length is bounded by size. Trailing
  // blanks stay.
  size_t len = strnlen(field, size);
  if (len > n) len = n;
  return std::string(field, len);
}

void print(const char *text) { rpage_output(text); }

void print_table(const char *const *table) {
  for (; table && *table; table++) print(*table);
}

int count_entries(const char *const *table) {
  int n = 0;
  for (; table && table[n]; n++) {
  }
  return n;
}

// The entries are used by position: date and page, time and title, project, then the threshold if
// the selector is 1 or 2. With any other selector the fourth entry already belongs to the
// description, which is printed unformatted and only on the first page.
void print_header(bool with_description) {
  const char *const *h = st.header;
  st.page++;
  int i = 0;
  if (h && h[i]) {
    print(format_entry(h[i++], {{hdr_date(), 0}, {hdr_page_number(st.page), 0}}).c_str());
  }
  if (h && h[i]) {
    std::string title = block_text(shared_blk.title, sizeof shared_blk.title, 18);
    print(format_entry(h[i++], {{hdr_time(), 0}, {title.c_str(), 0}}).c_str());
  }
  if (h && h[i]) {
    std::string project = block_text(shared_blk.project, sizeof shared_blk.project, 32);
    print(format_entry(h[i++], {{project.c_str(), 0}}).c_str());
  }
  if (h && h[i] && (st.threshold_selector == 1 || st.threshold_selector == 2))
    print(format_entry(h[i++], {{nullptr, st.threshold}}).c_str());
  print("\n");
  if (with_description && h && h[i]) {
    for (; h[i]; i++) print(h[i]);
    print("\n");
  }
}

void print_headings() {
  print_table(st.headings);
  st.headings_printed = true;
}

void break_page() {
  st.body_lines = 0;
  st.separator_count = 0;
  print_table(st.page_end);
  print("\f");
  print_header(false);
  print_headings();
}

// Row 24 refilled with the screen's background.
void clear_row24() { ana_clear_cols(24, 1, 80); }

// The screen list's last item says that the output goes on beyond it;
// later lines are dropped and the run goes on.
const char kListFull[] = "** The screen list is full: the rest of this output is not shown **";

void end_screen_line() {
  // screen_fill is at most SCREEN_LINE here, so the terminator fits in the extra byte.
  st.screen_line[st.screen_fill] = 0;
  st.screen_fill = 0;
  if (!g_output_list) return;
  int n = vlist_count(g_output_list);
  // The last free place is kept for the notice. Once that is filled neither branch applies, so the
  // notice appears once.
  if (n < VLIST_MAXITEMS - 1) vlist_append(g_output_list, st.screen_line);
  else if (n == VLIST_MAXITEMS - 1) vlist_append(g_output_list, kListFull);
}

}  // namespace

void rpage_set_lists(VLIST *output_list, VLIST *entity_list) {
  g_output_list = output_list;
  g_entity_list = entity_list;
}

void rpage_set_els_store(int (*fn)(const char *, const char *, VLIST *)) { g_els_store = fn; }

int rpage_set_destination(int destination) {
  st.destination = int16_t(destination);
  return destination;
}

int rpage_destination() { return st.destination; }

void rpage_set_threshold(int selector, int percent) {
  st.threshold_selector = int16_t(selector);
  st.threshold = int16_t(percent);
}

// The destination returns to RPAGE_FILE and a partly filled screen line is lost; the lists and the
// store function lie outside st and stay.
void rpage_reset() {
  st = RPAGESTATE{};
}

void rpage_begin(const char *const *header, const char *const *headings,
                 const char *const *page_end, const char *const *no_items,
                 const RPTDESC *desc, int) {
  if (desc) st.desc = *desc;
  if (st.destination == RPAGE_ELS) {
    if (!ana_batch && st.desc.status) scr_puts(st.desc.status, 24, 1, 0);
    if (g_entity_list) vlist_clear(g_entity_list);
    return;
  }
  rpage_show_generating(st.desc.list_name ? st.desc.list_name : "");
  st.header = header;
  st.headings = headings;
  st.page_end = page_end;
  st.no_items = no_items;
  st.page = 0;
  st.body_lines = 0;
  st.separator.clear();
  st.separator_count = 0;
  st.headings_printed = false;
  print_header(true);
  // With a table of 4 entries this is 13, so rpage_line fits 41 rows on a page and breaks before
  // the 42nd (41 + 13 > 53).
  st.header_count = int16_t(9 + count_entries(header));
}

void rpage_set_separator(const char *text) {
  st.separator = text ? text : "";
  st.separator_count = 0;
}

int rpage_line(const char *text, const char *key1, const char *key2) {
  // Here only the keys count: the text is ignored, and null or empty keys are skipped.
  if (st.destination == RPAGE_ELS) {
    if (g_entity_list) {
      if (key1 && *key1) vlist_append(g_entity_list, key1);
      if (key2 && *key2) vlist_append(g_entity_list, key2);
    }
    return 1;
  }
  if (!st.headings_printed) print_headings();
  // With a separator set, it is printed before the sixth row, and the count restarts at 1 because
  // that row opens the next group of five.
  if (++st.separator_count > 5 && !st.separator.empty()) {
    print(st.separator.c_str());
    st.separator_count = 1;
  }
  if (st.body_lines + st.header_count > PAGE_LINES && st.destination == RPAGE_FILE) break_page();
  print(text ? text : "");
  st.body_lines++;
  return 1;
}

void rpage_end() {
  if (st.destination == RPAGE_ELS) {
    if (g_els_store) g_els_store(st.desc.list_name ? st.desc.list_name : "",
                                 st.desc.description ? st.desc.description : "", g_entity_list);
    if (!ana_batch) clear_row24();
    return;
  }
  if (st.headings_printed) print_table(st.page_end);
  else print_table(st.no_items);
  // On the screen the first line end also closes a line still being filled.
  print(st.destination == RPAGE_SCREEN ? "\n\n\n" : "\f");
}

void rpage_show_generating(const char *title) {
  if (ana_batch) return;
  clear_row24();
  if (!title || !*title) {
    st.progress = 0;
    st.progress_col = 0;
    return;
  }
  scr_puts("Generating output: ", 24, 1, 0);
  scr_puts(title, 24, 21, 0);
  st.progress = 0;
  // The title starts in column 21, so a title of 10 characters ends in column 30 and the counter
  // stands in column 36.
  st.progress_col = int(std::strlen(title)) + 26;
}

void rpage_progress() {
  // Column 0 means no title is shown; a title over 54 characters leaves no column for the counter.
  // The count goes on regardless.
  if (!ana_batch && st.progress_col > 0 && st.progress_col <= 80) {
    char n[16];
    std::snprintf(n, sizeof n, "%-5d", st.progress);
    scr_puts(n, 24, st.progress_col, 0);
  }
  st.progress++;
}

void rpage_output(const char *text) {
  if (!text) return;
  // One step for each call that holds a line end, however many it holds.
  if (std::strchr(text, '\n')) rpage_progress();
  if (st.destination == RPAGE_SCREEN) {
    for (const char *p = text; *p; p++) {
      if (*p == '\n') {
        end_screen_line();
        continue;
      }
      // Splitting waits for the next character: 91 characters and a line end make one item, 100
      // make items of 91 and 9.
      if (st.screen_fill >= SCREEN_LINE) end_screen_line();
      st.screen_line[st.screen_fill++] = *p;
    }
  } else if (st.destination == RPAGE_FILE) {
    dev_write_text(text);
  }
}
