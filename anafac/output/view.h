// The output viewer: the lines of a finished screen report or matrix, shown
// full screen, scrolled with the cursor keys and left with ESC. It writes
// straight into the text screen's cells.
//
// Screen: row 0 the list's name and row 24 the help line in the title
// attribute; rows 1 to 23 the items, each over all 80 columns in the normal
// attribute, a TAB as blanks up to the next multiple of 8.
// Attributes from the shared block: normal 0x07 when monochrome, else
// normal background * 16 + foreground; title 0x70 when monochrome, else
// highlight background * 16 + screen colour.
#pragma once

#include <cstdint>

struct VLIST;

// The video segment: 0xB000 for a monochrome display (bits 4 and 5 of the
// equipment word), else 0xB800. The equipment word here is a constant of a
// colour display; the cells are the platform's screen either way.
extern uint16_t vid_segment;
void vid_select_segment();
// Writes the text from (row, column), both 0-based, until it ends or column
// 80; nothing outside the screen.
void vid_put_text(int row, int col, const char *text, uint8_t attr);
// The two attributes.
uint8_t vid_normal_attr();
uint8_t vid_title_attr();

// Shows the list until ESC; the index of the first item shown then.
int view_list(VLIST *list, int select);
// Its two steps: the first page, and one key (a character, or 0 and the
// scan code of an extended key) with the first item shown; false after ESC,
// which has blanked the screen.
void view_begin(VLIST *list);
bool view_key(VLIST *list, int &first, int key, int scan);
