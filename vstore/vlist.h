// Named lists of texts in the page file.
//
// A list page is one whole page, little-endian:
//   0-3     this page, u32
//   4-7     next list page, u32 (0 for the last)
//   8-11    previous list page, u32 (0 for the first)
//   12-511  125 item addresses, u32 each: page*65536 + offset of a string
//           cell, 0 for an empty slot
// Item i is slot i%125 of the (i/125)-th page of the chain; a new page is
// started as soon as the last slot of the last page is filled.
//
// A string cell (never across a page end): byte 0 n = text length + 1,
// bytes 1..n the text and its NUL. A text is at most 254 characters.
//
// The header (VLIST) keeps the image of the one list page that holds the
// current position; it is written back when the position moves to another
// page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum : int {
  VLIST_HDR_SIZE = 603,   // declared size of the header in the arena
  VLIST_SLOTS = 125,
  VLIST_MAXTEXT = 254,
  VLIST_MAXITEMS = 32768, // indices stay below 32768
  VLIST_SORTMAX = 2499,
};

struct VLIST {
  char name[80];
  uint16_t count;
  uint8_t dirty;
  uint16_t cur;     // item index of the position
  uint16_t slot;    // slot of the position in the image, 0..124
  uint16_t first;   // first list page
  uint16_t last;    // last list page
  uint8_t page[512];
};

VLIST *vlist_create(const char *name);
int vlist_count(const VLIST *l);
char *vlist_name(VLIST *l, const char *name);
int vlist_append(VLIST *l, const char *text);
int vlist_find(VLIST *l, const char *text);
int vlist_find_or_add(VLIST *l, const char *text);
int vlist_set(VLIST *l, int index, const char *text);
// The item's text in the static item buffer, also copied (cut to fit, NUL
// terminated) into buf of size bytes; null when index is not below the
// count (buf unchanged).
char *vlist_get(VLIST *l, int index, char *buf, size_t size);
char *vlist_item(VLIST *l, int index);
VLIST *vlist_clear(VLIST *l);
// Item indices of the first (at most 2499) items in ascending order of
// their texts, as 16-bit little-endian entries into buf (the program passes
// its shared record buffer). Returns the number of entries.
int vlist_sort(VLIST *l, uint8_t *buf, size_t size);
// The indices of every item in ascending byte order of their texts (no
// limit, no buffer), with the same progress display.
std::vector<uint16_t> vlist_sort_all(VLIST *l);
// The program's progress display of the sort: called with the count and 1
// before sorting, with the count and 0 after. Null: nothing is shown.
void vlist_set_sort_show(void (*fn)(int n, int on));

// Steps and string cells.
void vlist_seek(VLIST *l, int index);
int vlist_next(VLIST *l);
int vlist_prev(VLIST *l);
uint32_t vstr_alloc(int length);
void vstr_write(uint32_t addr, const char *text);
int vstr_read(uint32_t addr, char *buf);

// Called at arena reset.
void vlist_objects_reset();
