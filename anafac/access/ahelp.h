// General helpers of the analysis program: the page store's start and end,
// the write-failure report and the error point it leads to, allocation
// without messages, text helpers and the report line output, and the texts
// of report page headers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vstore/vstore.h"

// ---- page store ---------------------------------------------------------
// Start the store for one analysis run: empties the arena, routes the
// store's failures to err_write_failure and its sort display to the row-24
// counter, then creates and opens the page file. vm_start's result.
int vm_store_open(const char *filename, int second);
// End of the run: keep 0 closes and deletes the page file.
int vm_store_close(int keep);

// ---- write failure and the error point --------------------------------
// 1 while a batch request runs (set by the main program): no progress texts.
extern int16_t ana_batch;

// The non-local exit to the main program's error point, with its value
// (every fatal path passes -1).
struct ANA_JUMP {
  int value;
};
[[noreturn]] void ana_jump(int value);

// "Problem writing file. ..." on row 24; a fatal report (nonfatal 0) then
// jumps to the error point and does not return. The codes only tell the
// call site; they are not shown.
int err_write_failure(int16_t module, int16_t func, int16_t code, int16_t nonfatal);

// Exit codes of the program: each road out has its own, and only a run
// that did what it was asked ends with 0.
enum : int {
  ANA_EXIT_DONE = 0,       // the menu left, or the batch request run
  ANA_EXIT_NOBLOCK = 2,    // no shared block at the address given
  ANA_EXIT_NODICT = 3,     // the project dictionary could not be opened
  ANA_EXIT_NOTRUN = 4,     // the batch request names no analysis, or was ended
  ANA_EXIT_FATAL = 5,      // the error road (the page file is kept)
  ANA_EXIT_NOSCREEN = 6,   // an interactive run without a terminal
  ANA_EXIT_SETUP = 254,    // DSP or FORM missing, an unknown display type
};

// The main program registers how the dictionary is closed on the error road.
void ana_set_dict_close(void (*fn)());
// The error road: the message on row 24 (in a batch request also on
// standard error, after the screen is closed), a wait until a key has been
// typed (the key is left unread; none in a batch request or without a
// screen), the dictionary closed when the value is -1, exit code
// ANA_EXIT_FATAL. The page file stays on disk.
[[noreturn]] void ana_error_road(int value);
// Waits until a key has been typed and leaves it unread; returns at once in
// a batch request or without a screen, where nobody can type one.
void ana_wait_key_typed();

// Run the body with the error point set: a jump (or a store failure that
// escapes) takes the error road.
template <class F>
int ana_with_error_point(F &&body) {
  try {
    return body();
  } catch (const ANA_JUMP &j) {
    ana_error_road(j.value);
  } catch (const VS_FATAL &) {
    ana_error_road(-1);
  }
}

// A text on the program's console (the screen at its cursor while one is
// open, else standard output); in a batch request it is also kept for
// standard error, where the caller of the request sees it.
void ana_say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// In a batch request: keeps a line the screen shows (a failure text) for
// standard error.
void ana_batch_report(const char *line);
// Writes the kept texts to standard error; the caller has closed the screen
// first, so that they stay on the terminal.
void ana_batch_flush();

// The sort display of the lists: "SORTING %d" ending in column 80 of row 24,
// then the columns it used refilled with the screen's background.
void ana_sort_show(int n, int on);

// The screen's background fill word: 0x07B1 when the shared block's
// monochrome byte is above 0, else 0xB0 on the block's screen colour.
uint16_t ana_fill_word();
// Columns c1..c2 of a row filled with that word.
void ana_clear_cols(int row, int c1, int c2);

// ---- allocation without messages --------------------------------------
int mem_alloc_nomsg(void **out, size_t size, int a, int b);
int mem_falloc_nomsg(void **out, size_t size, int a, int b);
void mem_free_nomsg(void **p);

// ---- texts and report lines ----------------------------------------------
char *util_static_copy(const char *text);
void util_blank_zeros(char *digits);
void util_blank_zeros_first(char *digits);
int util_match_prefix(const char *pattern, const char *text);
// The report page writer's line output (registered by the output side).
void util_set_line_output(void (*fn)(const char *line));
void util_output_line(const char *text, int length);

// ---- page-header texts ----------------------------------------------------
const char *hdr_date();
const char *hdr_time();
const char *hdr_page_number(int page);
