// Entity selection lists: a name with a wildcard ("*") opens a paged list of
// the matching entities of a type, from which the user picks one or (mode 3)
// keeps the whole pattern. The Entity Type type lists the entity types, the
// relationship list type (QDR, 36) the relationship types of a type, the
// type selector (DLS, 37) both.
//
// A list line, 77 characters: column 0 blank, 1-32 the name (entity, type
// or relationship), 38-75 the type's first list column (for type lines the
// type code, for relationship lines the relationship in full names),
// control characters as blanks, a NUL at 76.
//
// A page holds up to 18 lines, shown on rows 6-23 from column 3; the line
// under the cursor in the normal attribute, the others highlighted. A page
// with pages behind it ends with the "+" marker line, every page after the
// first begins with the "-" marker line; the entity a marker displaces is
// shown on the next page. Pages once built are kept in a record list of
// lines, page n from index 18 x (n - 1).
#pragma once

#include <cstdint>

struct TYPEDESC;
struct SUMCOLS;

enum : int {
  SEL_LINE = 77,
  SEL_NAME_COL = 1,
  SEL_COL1 = 38,
  SEL_COL1_WIDTH = 38,
  SEL_PAGE = 18,
  SEL_ROW = 6,
  SEL_COL = 3,
  SEL_ACCEPT = 316,         // the accept key (F3), also a mouse pick
};

// Modes of sel_entity_list.
enum : int {
  SEL_PICK = 1,             // pick one entity
  SEL_PICK_STORED = 2,      // pick one stored entity, also of the special types
  SEL_PICK_OR_ALL = 3,      // pick one, or on the first line the whole pattern
};

// The selection result: 32 characters (and a NUL), empty at the start.
extern char sel_result[33];
void sel_clear();

// A name (32 characters) with a wildcard: the list in mode 1, the pick
// written back into the name. Without one the name is the result. 1, 26 or
// an error status.
int sel_pick_one(char *name, TYPEDESC *type);
// The list of the pattern's matches. 1 (sel_result holds the choice), 26
// (ESC), 102 (nothing matches: message 23) or another error status.
int sel_entity_list(const char *pattern, TYPEDESC *type, int mode);

// The pieces of the list.
// Reads the next stored entities into the page's lines from *count on, the
// first line of the first page at or after the pattern. 1 when the page is
// full, 102 when the matches end, or the reader's error (reported).
int sel_fill_page(const char *pattern, TYPEDESC *type, int prefix, int first, int *count,
                  char *lines, int mode);
// Line `index` from the entity in the type's record buffer.
void sel_format_line(TYPEDESC *type, int index, char *lines, const SUMCOLS *cols);
// The title and column heads (first page) and the page's lines.
void sel_show_header(TYPEDESC *type, int first, int count, const char *lines);
// The cursor and keys on a page: 1 (chosen), 26, or 328 / 336 (page up or
// down).
int sel_choose(const char *pattern, int count, const char *lines, int mode, int first, int last);
// One key: a mouse click on one of the `count` lines moves *line there and
// counts as SEL_ACCEPT.
int sel_keys(int count, int *line);
// A key or mouse event: the right button is ESC (26), both buttons accept.
int sel_get_key(int *row, int *col);
// A marker line: "+" (more pages behind) or "-" (pages before).
void sel_set_marker(char *line, bool down);
// The type and relationship lists, all pages at once into the page list.
// 1 with the page count; -2 when no line matches (message 23).
int sel_type_list(const char *pattern, TYPEDESC *type, int prefix, int list, int *pages);
