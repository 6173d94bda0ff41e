// Where Used and Expanded Output: each selected entity expanded through
// every relationship (one level for Where Used, up to 30 for Expanded
// Output), its rows printed in tree order.
//
// An expansion row is a pairs-only relationship row (dict/relrow.h: key A,
// key B, verb text, entity id, 0xFF; 109 bytes) whose byte 35 (the byte
// behind key A's type code and name) carries its level: 0 for the rows of
// the entity itself, j + 1 for the rows of an entity a level-j row reached.
#pragma once

#include <cstdint>

struct RPTDEF;
struct RPTOUT;
struct RPTRUN;
struct RPTSRC;

enum : int {
  RPT_LEVEL_BYTE = 35,      // the row's level
  RPT_EXPANDED_LEVELS = 30,
  RPT_WHERE_USED_LEVELS = 1,
};

// What an expansion hands back: the record list of its rows in tree order
// (-1 none), their count, the constant 256 and the levels it reached.
struct RELEXPAND {
  int list = -1;
  int32_t count = 0;
  int16_t k256 = 256;
  int16_t levels = 0;
};

// The expansion of the entities in the context's input list through the
// definition's verbs, `levels` deep: 1 with the result (its list then
// belongs to the caller), 26 when the user stopped it, or a failing status.
int rel_expand_levels(RPTRUN *ctx, int levels, RPTDEF *def, void *unused, RELEXPAND *result, int *reached);

// Expands and prints each selected entity: from the source channel when
// `sortlist` is -1, else the `rows` sorted rows of sortlist (for list and
// relationship domains the records behind them in reclist). The entity
// header ("TYPE" at 0, the type code at 5, "NAME" at 40, the name at 45)
// is written "\n%s\n": after a page header (line count 4) at the top of a
// page or when it would pass line 54, else counting 2; on the screen each
// entity after the first waits for a key (message 28; ESC stops). A file or
// printer gets "\n\n" after each entity. The entities that printed rows go
// into *entities. 1, 26 (stopped), 5 (a write error), or a failing status
// (a failing expansion also sets the output's stop flag).
int rpt_expand_driver(RPTDEF *def, RPTRUN *ctx, RPTSRC *src, RPTOUT *out, int sortlist, int reclist,
                      int32_t rows, int32_t *entities);
// One expansion row, indented 3 columns a level from column 1 while the line
// fits the page width: from side's type code and name, the verb text, the
// to side's type code and name; the from side (and then an equal verb) is
// left blank when the previous row has it at the same level, except on a new
// page. A printed page breaks after 54 lines with its header; the screen
// pauses after 21.
int rpt_fmt_where_used(RPTOUT *out, const unsigned char *row, const unsigned char *prev);
