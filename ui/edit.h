// The line editor (one field of at most one screen line) and the text-block
// editor (fixed-width lines with word wrap and hard breaks). Both edit the
// caller's buffer in place, draw straight to the screen and end on the keys
// the caller acts on. Insert or overstrike is the shared block's insert-mode
// byte, so the choice holds across fields and programs.
#pragma once

// Attribute flag of fld_edit: typing in the last position ends with Tab.
enum : int { FLD_AUTOTAB = 0x80 };

// The hard line break of a text block (typed as Enter).
enum : char { TXT_BREAK = 20 };

// Where the editors stopped, for the form engine: the cursor's screen column
// when an editor ends on a navigation key, the text-block editor's screen
// row, and a left click's position as the next target.
extern int edit_last_col;
extern int edit_last_row;
extern int edit_target_row;
extern int edit_target_col;

// Line editor over width characters (blank-padded, no NUL) at (row, col);
// cursor: the starting offset; mode: the key-wait mode. Returns the ending
// key.
int fld_edit(char *buf, int width, int attr, int row, int col, int cursor,
             int mode);

// Text-block editor over size = line width W x stored lines N characters,
// showing `shown` lines at (row, col). *cursor (kept by the caller between
// calls) gets start added first. Returns the ending key.
int txt_edit(char *buf, int size, int attr, int row, int col, int width,
             int shown, int *cursor, int start, int mode);
// Draws `lines` lines of a block: the first from the column of offset
// `first` within its line, the others whole; an empty block (first byte NUL)
// as blanks.
void txt_show(const char *buf, int row, int col, int first, int lines,
              int width, int attr);

// ---- the text logic of the block editor (no screen) ----------------------
struct TXTBLK {
  char *buf;   // width x lines characters
  int width;   // W
  int lines;   // N
};

// Results of the text operations: what has to be redrawn.
enum : int {
  TXT_REFUSED = 0,  // nothing changed (block full)
  TXT_LINE = 1,     // only the cursor's line from the change
  TXT_BLOCK = 2,    // text moved between lines
};

// Inserts c (a character or TXT_BREAK) at *cursor with word wrap; moves the
// cursor. A refused insertion changes nothing.
int txt_insert(const TXTBLK &b, int *cursor, char c);
// Overstrikes c at *cursor (a word taken to the next line when typed in a
// line's last column); moves the cursor.
int txt_overstrike(const TXTBLK &b, int *cursor, char c);
// Removes the character at offset `at` and pulls words up.
int txt_delete(const TXTBLK &b, int at);
// Deletes the whole line `line` (the lines below move up).
int txt_delete_line(const TXTBLK &b, int line);
// Inserts a blank line at `line` when the last line is blank.
int txt_insert_line(const TXTBLK &b, int line);
