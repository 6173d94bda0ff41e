// The matrix printer and the grid printer: a matrix of the page store
// printed as a boxed grid, the row items down the left, the column items as
// vertical captions across the top, one small box per cell.
//
// The columns are laid out in vertical strips that fit the line width of
// the printer in use at pitch 100 (11 matrix columns at 80 characters, 24
// at 132, 10 on the screen's 78); each strip repeats the row headings and
// is labelled 'A', 'B', ... Pages break inside a strip, closing the boxes
// and reopening them on the next sheet. Box lines are drawn with the code
// page 437 line characters, which the output device translates for the
// printer. An Epson prints the captions in its downloaded font 'S' (the
// caption lines in reverse order, the vertical lines in the caption band as
// '-').
//
// While printing, ESC cancels ("-- PRINT CANCELLED --" and a form feed,
// the rest skipped) and SPACE pauses until the next key, when the output is
// the printer or the console; other keys are read and lost (so that the
// device never pauses on a key the grid has seen).
#pragma once

#include <cstdint>

struct MATRIX;
struct VLIST;

// One grid to print.
struct GRIDDESC {
  const char *title;
  int16_t rows, cols;
  int16_t cell_width;       // 1 to 4
  // The heading of row index ('r') or column index (any other kind), at
  // most 50 characters, into out (at least 51 bytes).
  void (*heading)(int kind, int index, char *out);
  // The text of one cell into out (at least 8 bytes).
  void (*cell)(int row, int col, char *out);
};

// Fatal failures (module 10001).
enum : int { GRID_ERR_CAPTION = 1, GRID_ERR_SLOTS = 2, GRID_ERR_KIND = 3 };

// Prepares a matrix and prints it to ana_output_name. The description lists
// may be null; the character table (null: numbers) has table_size entries,
// a value past it prints '?'. An empty row or column list prints a notice
// instead, after what the output already holds. 1.
int mprint_matrix(MATRIX *m, VLIST *rows, VLIST *row_desc, VLIST *cols, VLIST *col_desc,
                  const char *table, int table_size, int cell_width);
// Prints one grid to the named output.
void grid_print(const GRIDDESC *g, const char *output_name);

// Counts of the last grid_print (the benchmark's).
struct GRIDSTATS {
  int strips;
  long lines;
  long cell_reads;
};
GRIDSTATS grid_stats();
