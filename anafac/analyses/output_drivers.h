// The output drivers of the analyses and the settings they share with the
// output side: where the output goes, whether the finished file is printed,
// the mark table of the matrix cells, and the entity-list store's access to
// the write right and the field locations.
#pragma once

#include <cstdint>

// The page writer's destination the driver chose (1 screen, 2 file or
// printer, 8 entity list) and whether the output file goes to the printer.
extern int16_t ana_destination;
extern int16_t ana_print_flag;

// The mark table of the matrix cells: entry 0 a blank, entry v (1 to 103)
// the character with code v.
constexpr int ANA_MARK_TABLE_SIZE = 104;
const char *ana_mark_table();

// The entity-list store's view of the run: the write right, and a field of
// the field location table.
int ana_els_write_allowed();
bool ana_els_field(int16_t id, int16_t *offset, int16_t *length);
// Connects the output side to the run's lists and settings (called when the
// analysis set is made).
void ana_output_connect();

// Record Content: a batch request prints its reports or matrices into the
// batch output name; otherwise the option dialog. 0.
int ana_report_dca(int, int);
