// Record Content: after the explosion (mode 1), the number of elements
// every pair of top-level records shares and the percentage of each one's
// elements that the other holds, then six reports on the pairs and on the
// empty and recursive records.
//
// shared_count(i, j), j >= i: the elements records i and j both contain at
// all levels; the diagonal is a record's size. overlap(i, j): the share of
// i's elements that j also contains, rounded up to a whole percent, and at
// least 1 when they share any; 0 for a record with no elements.
#pragma once

// Phase Four: the number of top-level records; 0 when the user ended the
// analysis.
int ana_dca_shared();
// Phase Five: 0 when the user ended the analysis, else 1.
int ana_dca_overlap();
// The percentage of a record of `size` elements that `shared` of them are.
int ana_dca_percent(int shared, int size);

// The six reports, each to the page writer's destination given (1 screen,
// 2 file or printer, 8 entity list). Pairs are taken i < j in the order of
// the top-level records.
void dca_report_empty(int destination);
void dca_report_recursive(int destination);
void dca_report_equivalent(int destination);
void dca_report_subset(int destination);
void dca_report_similar(int destination);
void dca_report_partial(int destination);
// Report k (1 to 6) in menu order; nothing for any other k.
void ana_dca_report(int k, int destination);
