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

// The main program registers how the dictionary is closed on the error road.
void ana_set_dict_close(void (*fn)());
// The error road: the message on row 24, a wait until a key has been typed
// (the key is left unread), the dictionary closed when the value is -1, exit
// code 0. The page file stays on disk.
[[noreturn]] void ana_error_road(int value);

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

// The sort display of the lists: "SORTING %d" ending in column 80 of row 24,
// then the columns it used refilled with the screen's background.
void ana_sort_show(int n, int on);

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
