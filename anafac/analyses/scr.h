// Screen/Report Data Usage: which elements the screen designs (SCD) and
// report designs (RED) of the project use, and which designs use the same
// elements as another or a subset of them.
//
// The scan lists the designs that use elements in "SCRREP LIST" and marks
// "Screen/Report Design Contents" (design × element); the phase counts, for
// every pair i <= j of designs, the elements both use into "Screen/Report
// Design Shared Elements" (the diagonal: a design's own count; cells below
// it stay 0). Nothing is written to the dictionary.
#pragma once

// 0 when the user ended the analysis (ESC and Y), else 1.
int ana_scr_phase_one();

// The three reports, each to the page writer's destination given.
void scr_report_elements(int destination);
void scr_report_equivalent(int destination);
void scr_report_subset(int destination);

// The output driver of Screen/Report Data Usage (output_drivers.h): a batch
// request's reports or matrices, or the option dialog. 0.
int ana_report_scr(int, int);
