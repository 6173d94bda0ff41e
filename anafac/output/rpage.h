// The report page writer: every report of the analyses goes through it.
//
// A report driver chooses a destination, starts a report with four tables
// of fixed lines and a descriptor, sends its body lines one by one and ends
// the report. The writer numbers pages, repeats the header and the column
// headings on every printed page, puts a separator before every fifth body
// line of a page, and routes the text:
//   - screen (1): cut into lines of at most 91 characters appended to the
//     list "OUTPUT LIST", which the output viewer shows afterwards;
//   - file or printer (2): to the output device, which the caller opens
//     before the report and closes after it; pages of at most 54 lines less
//     the header's, a form feed between them;
//   - entity list (8): no text; the entity keys that come with the body
//     lines are collected in "Entity List " and stored as an Entity List
//     entity at the end.
//
// Line tables are arrays of texts ended by a null pointer. The header
// table: entry 0 a format with the date (9 characters) and the page number
// (4), e.g. "DATE: %9.9s ... PAGE %4.4s"; entry 1 with the time (5) and the
// 18-character report title of the shared block; entry 2 with the project
// name (32); entry 3, when a threshold is shown, a format with one number;
// the rest are description lines printed on the first page only. Formats
// know %s and %d with flags, width and precision, and %%.
#pragma once

#include <cstdint>

struct VLIST;

enum : int16_t { RPAGE_SCREEN = 1, RPAGE_FILE = 2, RPAGE_ELS = 8 };

// The entity-list descriptor of a report: the status text shown while an
// entity list is produced, the list name (also the title of the progress
// line) and the list's description.
struct RPTDESC {
  const char *status;
  const char *list_name;
  const char *description;
};

// The lists the writer fills: "OUTPUT LIST" and "Entity List " of the run.
void rpage_set_lists(VLIST *output_list, VLIST *entity_list);
// How the entity list is stored at the end of a report to it (the entity
// list store; tests give their own). Its result is not used.
void rpage_set_els_store(int (*fn)(const char *name, const char *description, VLIST *keys));

int rpage_set_destination(int destination);
int rpage_destination();
// The threshold the header shows: selector 0 none, 1 or 2 with its percent.
void rpage_set_threshold(int selector, int percent);

void rpage_begin(const char *const *header, const char *const *headings,
                 const char *const *page_end, const char *const *no_items,
                 const RPTDESC *desc, int unused);
// An empty text: no separator.
void rpage_set_separator(const char *text);
// One body line (at most 119 characters); the keys (35-character entity
// references or empty) only for the entity-list destination. 1.
int rpage_line(const char *text, const char *key1, const char *key2);
void rpage_end();

// The progress line on row 24 (never while a batch request runs):
// "Generating output: " and the title, then a counter of the lines sent.
// An empty title clears the row and stops the counter.
void rpage_show_generating(const char *title);
// One line more for the progress counter (the grid printer's lines).
void rpage_progress();
// Any report text to the destination.
void rpage_output(const char *text);

// The writer's state back to the start of a run (tests): destination 2, the
// screen line empty, no threshold.
void rpage_reset();
