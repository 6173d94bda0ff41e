// The content explosion: the one-level contents of the records that the
// scan collected (records listing elements and other records, each member
// with its mark) turned into all-level contents, the set of lowest-level
// elements every record reaches through its sub-records at any depth, with
// the records that contain themselves, the empty sub-records and the
// top-level records of the run.
//
// The explosion walks each path down from a record on a stack of the
// records on that path: a record met again on its own path is listed once
// in spare_list and nothing of it is copied upward there, so the walk ends;
// the same sub-record reached along two paths is walked along both. The
// mark a lower record gives an element replaces the mark it had above. A
// sub-record with no members at all is an element of its own: its "REC"
// item joins `elements` (flag 'R') and "Empty Records ", with the mark 'R'
// in every record above it.
//
// Modes:
//   0  every record is kept as top-level (Element Access & Derivation);
//   1  only records that no record contains (Record Content, Key
//      Validation);
//   2  as 1, and the record must be flagged Normalized, have no member that
//      occurs more than once and have a key element; occurrence counts are
//      carried upward (Data Normalization).
// Kept records go to `records` and their rows to contents_all_b.
#pragma once

#include <cstdint>
#include <vector>

struct MATRIX;

// The number of records in content_records; 0 when the user ended the
// analysis with ESC.
int ana_explode_contents(int mode);
// Explodes member b of record a (a on the stack): the number of members of
// b found.
int ana_explode_record(int a, int b);
// 1 pushed, 0 when the record is already on the path.
int ana_explode_push(int record);
void ana_explode_reset();

// The row-24 progress of a phase (nothing while a batch request runs): the
// row cleared from a column and the title at column 2, and an index as
// "%5.5d" with its leading zeros blanked.
void ana_phase_title(const char *title, int clear_from);
void ana_phase_counter(int index, int col);

// The cells of a matrix row that hold a value, in column order.
struct ROWCELL {
  int col;
  uint32_t value;
};
void ana_read_row(MATRIX *m, int row, std::vector<ROWCELL> &out);

// Whether a content mark makes its element a key: 'K' (a whole key) or a
// digit 1-9 (a part of a concatenated key).
bool ana_key_mark(uint32_t mark);
