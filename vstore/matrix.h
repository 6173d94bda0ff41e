// Sparse matrices: cells keyed row*65536 + column (rows and columns are
// list indices below 32768) kept in a B+-tree of 512-byte nodes in the page
// file. A cell never written reads 0.
//
// A node is one whole page, little-endian:
//   0      entry count, u8
//   1      leaf flag: 1 leaf, 0 inner node
//   2      0
//   3-6    own page, u32
//   7-10   parent field, u32: 0 in the root and only there
//   11-14  previous node on the same level, u32 (0: none)
//   15-18  next node on the same level, u32 (0: none)
//   19-22  rightmost child, u32 (inner nodes; 0 in leaves)
//   23     changed flag, 1 whenever written (never read)
//   24     value width: cell width 1, 2 or 4 in leaves, 4 in inner nodes
//   25-    entries of width+4 bytes sorted by key, no duplicates:
//          leaf: key u32, value (width bytes); inner: key u32, child u32
// The child of inner entry i holds the keys above key i-1 up to and
// including key i; the rightmost child the keys above the last key. An
// entry fits while (count+1)*(width+4) + 25 <= 512.
#pragma once

#include <cstdint>

#include "vstore/vlist.h"

enum : int {
  MATRIX_HDR_SIZE = 164,   // declared header sizes in the arena
  CELLTREE_HDR_SIZE = 84,
  MT_HDR = 25,
  MT_FOUND = 251,
  MT_BELOW = 249,          // absent; the position is the first greater key
  MT_ABOVE = 250,          // absent; above every key of the node
  MT_DONE = 253,
  MT_SPLIT = 252,
};

struct CELLTREE {
  char name[80];
  uint32_t root;
  int vol;
};

struct MATRIX {
  char name[50];
  char rowname[50];
  char colname[50];
  VLIST *rows;
  VLIST *cols;
  CELLTREE *cells;
  int16_t bits;
};

MATRIX *mat_create(const char *name, VLIST *rows, VLIST *cols, int bits);
uint32_t mat_get_cell(MATRIX *m, int row, int col);
int mat_set_cell(MATRIX *m, int row, int col, uint32_t value);
char *mat_name(MATRIX *m, const char *name);
// The cells of a row that hold a value, in column order from column col on:
// at most max of them, their columns into cols and their values into
// values. Returns how many were read (fewer than max: the row has no more).
// One descent to the row's first leaf, then along the leaves.
int mat_row_cells(MATRIX *m, int row, int col, int max, int *cols, uint32_t *values);
// Cells read since the last reset: one per mat_get_cell, one per cell a row
// read returned (the benchmarks' count).
long mat_cell_reads();
void mat_cell_reads_reset();

CELLTREE *mtree_create(int vol, const char *name, int width);
int mtree_search(CELLTREE *t, uint8_t entry[20], uint32_t node);
int mtree_insert(CELLTREE *t, uint8_t entry[20], uint32_t node);
int mtree_node_search(const uint8_t *node, uint8_t entry[20], int &pos);
int mtree_leaf_insert(CELLTREE *t, uint8_t *node, const uint8_t *entry, int pos);
void mtree_replace_entry(uint8_t *node, const uint8_t *entry, int pos);

void mat_objects_reset();
