// Key Validation: how records declare their keys and how data stores are
// indexed on them. The run is the scan (records, data stores and their
// index elements), the elements' Base/Derived flags and the explosion of
// the records' contents (mode 1); all checking happens while the eight
// reports are produced.
//
// A member's mark is its E/R flag as the scan stored it (upper-cased): 'K'
// a whole key, '1' to '9' the parts of a concatenated key (one digit on
// two elements of a record: two concatenated keys), 'E' a plain element,
// a blank a blank flag, 'R' a sub-record listed among the elements; 0 no
// member. What counts as a key differs from report to report; each
// predicate below is named after the report that uses it.
//
// Reports, each to the page writer's destination (1 screen, 2 file or
// printer, 8 entity list), in menu order:
//   1 records without a key among their immediate members
//   2 records with several keys among their immediate members
//   3 key elements and the records that key on them
//   4 records whose key elements all occur in other top-level records
//   5 top-level records and the keys they gain from their sub-records
//   6 top-level records without a key at any level
//   7 data stores at odds with the keys of their record
//   8 data stores' index elements that are no key of their record
#pragma once

#include <vector>

#include "anafac/analyses/explode.h"

// ---- what counts as a key ---------------------------------------------------

// A key mark unless a report says otherwise: any of "K123456789" (reports
// 1, 2, 5, 6, and 7's and 8's tests of index elements against keys).
bool kva_key_mark(int mark);
// Report 3: every mark but none, 'E' and 'R' (a blank counts).
bool kva_key_elements_key(int mark);
// Report 4: every mark but none and 'E' ('R' and a blank count).
bool kva_foreign_keys_key(int mark);
// Report 5: a mark at all levels that is a key in report 3's sense and
// differs from the record's own (immediate) mark of the element.
bool kva_inherited_key(int immediate, int all_levels);
// Report 7's NO KEY: the key marks and the blank.
bool kva_data_store_key(int mark);

// The multiple-key test of reports 2 and 5 over a row of marks: several
// 'K's (whole), a digit that another element repeats (concatenated), a
// 'K' beside a digit (both).
struct KVAMULTI {
  bool whole = false, concatenated = false, both = false;
  bool any() const { return whole || concatenated || both; }
};
KVAMULTI kva_multiple_key_test(const std::vector<ROWCELL> &marks);

// ---- the reports ---------------------------------------------------------------

void kva_unkeyed_one_level(int destination);
void kva_multiple_keys(int destination);
void kva_key_elements(int destination);
void kva_foreign_keys(int destination);
void kva_inherited_keys(int destination);
void kva_unkeyed_all_levels(int destination);
void kva_data_store_exceptions(int destination);
void kva_index_exceptions(int destination);
// Report k (1 to 8); nothing for any other k.
void ana_kva_report(int k, int destination);

// The driver: eight reports, five matrices (a batch 'A' prints all five).
// 0.
int ana_report_kva(int, int);
