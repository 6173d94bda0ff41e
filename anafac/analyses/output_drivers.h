// The output drivers of the analyses and the settings they share with the
// output side: where the output goes, whether the finished file is printed,
// the character tables of the matrix cells, and the entity-list store's
// access to the write right and the field locations.
//
// Every driver has one shape (ana_drive): a batch request prints one
// report, all reports, one matrix or the analysis's set of matrices into
// the batch output name and ends; a request of any other output kind
// produces nothing. Interactively the driver loops over the option dialog
// (options.h): each pass runs the chosen reports or matrices to the screen
// viewer, a file, the printer or an entity list, until the user leaves.
#pragma once

#include <cstdint>

struct MATRIX;
struct VLIST;
struct ANASET;

// The page writer's destination the driver chose (1 screen, 2 file or
// printer, 8 entity list) and whether the output file goes to the printer.
extern int16_t ana_destination;
extern int16_t ana_print_flag;

// The mark table of the matrix cells: entry 0 a blank, entry v (1 to 103)
// the character with code v.
constexpr int ANA_MARK_TABLE_SIZE = 104;
const char *ana_mark_table();
// The use table of design contents: a blank and 'E'.
constexpr int ANA_USE_TABLE_SIZE = 2;
const char *ana_use_table();

// The entity-list store's view of the run: the write right, and a field of
// the field location table.
int ana_els_write_allowed();
bool ana_els_field(int16_t id, int16_t *offset, int16_t *length);
// Connects the output side to the run's lists and settings (called when the
// analysis set is made).
void ana_output_connect();

// ---- the common driver ------------------------------------------------------

// How a matrix's cells print: as numbers, as the marks they hold, as the
// use table's characters; 1 as 'R' (a record), 1 as 'E' (an element); 1, 2
// and 3 as 'E' (enters), 'L' (leaves) and 'U' (both).
enum class ANACELLS : uint8_t { NUMBERS, MARKS, USE, RECORD, ELEMENT, ACCESS };
// The character table of the cells and its size (null and 0 for numbers).
const char *ana_cell_table(ANACELLS cells, int *size);

// One matrix of an analysis: the matrix, its row and column lists, its
// cells, the cell width code.
struct ANAMATRIX {
  MATRIX *ANASET::*matrix;
  VLIST *ANASET::*rows;
  VLIST *ANASET::*cols;
  ANACELLS cells;
  int16_t width;
};

// What a driver drives.
struct ANADRIVER {
  int16_t bit;                                 // the analysis bit
  int16_t reports;                             // n
  void (*report)(int k, int destination);      // report k (1..n)
  const ANAMATRIX *matrices;                   // matrix 1..m in menu order
  int16_t nmatrices;                           // m
  const int16_t *batch_all;                    // matrices (1..m) a batch 'A' prints,
  int16_t nbatch_all;                          //   in order
  int16_t generating_col;                      // "Generating matrix" column
  const char *generating = "Generating matrix";  // and its text
};

// The driver: 0.
int ana_drive(const ANADRIVER &driver);
// Prints matrix k (1..m) of the driver to ana_output_name.
void ana_print_matrix(const ANADRIVER &driver, int k);

// Record Content's driver. 0.
int ana_report_dca(int, int);
