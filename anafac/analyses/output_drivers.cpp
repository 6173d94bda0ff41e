// The output drivers of the analyses (see output_drivers.h).
#include "anafac/analyses/output_drivers.h"

#include <cstdio>
#include <cstring>

#include "anafac/access/ahelp.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/dca.h"
#include "anafac/analyses/floc.h"
#include "anafac/analyses/options.h"
#include "anafac/output/dev.h"
#include "anafac/output/els.h"
#include "anafac/output/grid.h"
#include "anafac/output/rpage.h"
#include "anafac/output/view.h"
#include "ui/print.h"
#include "ui/scr.h"
#include "vstore/vlist.h"

// Runs the reports and matrices that an ANADRIVER describes. ana_drive passes a command-line
// request to batch and otherwise loops over ana_option_menu; both paths call d.report for reports
// and ana_print_matrix for grids. The chosen destination is kept in ana_destination, and the file
// name in ana_output_name. A file stays open while the reports write to it and is closed before a
// grid is printed, because the grids append to it by name. ana_output_connect links the page
// writer and the entity-list store to the run's lists.
int16_t ana_destination = RPAGE_FILE;
int16_t ana_print_flag = 0;

const char *ana_mark_table() {
  static char table[ANA_MARK_TABLE_SIZE];
  // Entry 0 doubles as the built flag: it is zero until the first call and a blank afterwards, so
  // the table is filled once.
  if (!table[0]) {
    table[0] = ' ';
    for (int v = 1; v < ANA_MARK_TABLE_SIZE; v++) table[v] = char(v);
  }
  return table;
}

const char *ana_use_table() { return " E"; }

const char *ana_cell_table(ANACELLS cells, int *size) {
  // The letters of the flow and access matrices, each table a piece of one
  // text: " R" from 4, " E" from 2, " ELU" from 6.
  static const char letters[] = " C E R ELU|";
  struct PIECE {
    const char *table;
    int size;
  };
  // NUMBERS leaves this unchanged, which gives the caller a null table and size 0.
  PIECE piece{nullptr, 0};
  switch (cells) {
    case ANACELLS::MARKS: piece = {ana_mark_table(), ANA_MARK_TABLE_SIZE}; break;
    case ANACELLS::USE: piece = {ana_use_table(), ANA_USE_TABLE_SIZE}; break;
    case ANACELLS::RECORD: piece = {letters + 4, 2}; break;
    case ANACELLS::ELEMENT: piece = {letters + 2, 2}; break;
    // Offset 6 with size 4 covers the blank, E, L and U, so a cell of 3 prints as U. No piece ends
    // at a terminator of its own, so the size must travel with the pointer.
    case ANACELLS::ACCESS: piece = {letters + 6, 4}; break;
    case ANACELLS::NUMBERS: break;
  }
  if (size) *size = piece.size;
  return piece.table;
}

int ana_els_write_allowed() { return ana_write_allowed != 0; }

void ana_output_connect() {
  rpage_set_lists(anaset.output_list, anaset.entity_list);
  rpage_set_els_store(els_store);
  util_set_line_output(rpage_output);
  els_set_access({ana_els_write_allowed, ana_els_field});
}

bool ana_els_field(int16_t id, int16_t *offset, int16_t *length) {
  const FLOCENTRY *e = floc_find(id);
  if (!e) return false;
  *offset = e->offset;
  *length = e->length;
  return true;
}

namespace {

void batch_output_name() {
  // The precision stops the copy at the size of ana_batch_output even if that field is filled
  // without a terminator.
  std::snprintf(ana_output_name, sizeof ana_output_name, "%.*s", int(sizeof ana_batch_output),
                ana_batch_output);
}

// The reports and the matrices a choice selects, each in its order.
bool selects_report(const ANADRIVER &d, int choice, int k) {
  // With six reports, choice 2 selects only k = 3, while choice 6 selects every k.
  return choice < 256 && (choice == k - 1 || choice == d.reports);
}
bool selects_matrix(const ANADRIVER &d, int choice, int k) {
  // With five matrices, 512 selects matrix 2 and 1536 (256 * 6) selects all five.
  return choice >= 256 && (choice == 256 * k || choice == 256 * (d.nmatrices + 1));
}

int batch(const ANADRIVER &d) {
  const char kind = ANAREQ[5], item = ANAREQ[6];
  ana_destination = RPAGE_FILE;
  rpage_set_destination(ana_destination);
  batch_output_name();
  if (kind == 'R') {
    dev_open_output(ana_output_name);
    for (int k = 1; k <= d.reports; k++)
      if (item == 'A' || item == '0' + k) d.report(k, ana_destination);
    dev_close_output();
    return 0;
  }
  // A fresh output file: the grids are appended to it.
  dev_open_output(ana_output_name);
  dev_close_output();
  if (item == 'A') {
    // 'A' follows the driver's own batch_all list, which may leave matrices out, unlike the menu's
    // choice of all matrices.
    for (int i = 0; i < d.nbatch_all; i++) ana_print_matrix(d, d.batch_all[i]);
  } else if (item >= '1' && item < '1' + d.nmatrices) {
    ana_print_matrix(d, item - '0');
  }
  return 0;
}

}  // namespace

void ana_print_matrix(const ANADRIVER &d, int k) {
  // A number outside the driver's matrices prints nothing, which also protects the index below.
  if (k < 1 || k > d.nmatrices) return;
  const ANAMATRIX &m = d.matrices[k - 1];
  int size = 0;
  const char *table = ana_cell_table(m.cells, &size);
  // The member pointers are resolved against anaset here, so a driver's constant table serves
  // whatever lists and matrices the current run holds.
  mprint_matrix(anaset.*m.matrix, anaset.*m.rows, nullptr, anaset.*m.cols, nullptr, table, size,
                m.width);
}

int ana_drive(const ANADRIVER &d) {
  if (ana_batch) {
    // Only reports and matrices are asked for from the command line; any
    // other request produces nothing and never waits for the user.
    if (ANAREQ[5] == 'R' || ANAREQ[5] == 'M') return batch(d);
    return 0;
  }
  int16_t choice = 0, destination = 0;
  int reentry = 0;
  bool fresh = true;
  for (;;) {
    if (fresh) {
      // A fresh pass forgets the last choice and destination; the other passes hand them back to
      // the menu as they were.
      vlist_name(anaset.output_list, " ");
      choice = 0;
      destination = 0;
      if (d.bit == ANA_DCA) ana_print_flag = 0;
      fresh = false;
    }
    if (ana_option_menu(d.bit, &choice, &destination, reentry) == 0) return 0;
    reentry = 1;
    if (destination == 0) {
      fresh = true;
      continue;
    }
    if (destination == RPAGE_ELS) {
      ana_destination = RPAGE_ELS;
    } else if (std::strcmp(ana_output_name, "CON") == 0) {
      ana_destination = RPAGE_SCREEN;
      // The list still holds the previous pass's lines, and the viewer must show only this pass.
      vlist_clear(anaset.output_list);
    } else {
      ana_destination = RPAGE_FILE;
      dev_open_output(ana_output_name);
    }
    for (int k = 1; k <= d.reports; k++)
      if (selects_report(d, choice, k)) d.report(k, ana_destination);
    // An entity list takes only reports, so this pass ends before the matrices and the next starts
    // fresh.
    if (ana_destination == RPAGE_ELS) {
      fresh = true;
      continue;
    }
    if (choice < 256 && ana_destination == RPAGE_SCREEN) {
      view_list(anaset.output_list, 0);
      continue;
    }
    if (ana_destination == RPAGE_FILE) dev_close_output();
    if (ana_destination == RPAGE_SCREEN) {
      scr_puts(d.generating, 24, d.generating_col, 0);
      std::snprintf(ana_output_name, sizeof ana_output_name, ".");
    }
    rpage_set_destination(ana_destination);
    for (int k = 1; k <= d.nmatrices; k++)
      if (selects_matrix(d, choice, k)) ana_print_matrix(d, k);
    if (ana_destination == RPAGE_SCREEN) view_list(anaset.output_list, 0);
    if (ana_print_flag) prt_print_file(ana_output_name, PRT_DELETE);
  }
}

// ---- Record Content --------------------------------------------------------------

namespace {

const ANAMATRIX k_dca_matrices[] = {
    {&ANASET::rec_contains_rec, &ANASET::content_records, &ANASET::content_records, ANACELLS::MARKS,
     1},
    {&ANASET::rec_contains_ele, &ANASET::content_records, &ANASET::elements, ANACELLS::MARKS, 1},
    {&ANASET::contents_all_b, &ANASET::records, &ANASET::elements, ANACELLS::MARKS, 1},
    {&ANASET::shared_count, &ANASET::records, &ANASET::records, ANACELLS::NUMBERS, 3},
    {&ANASET::overlap, &ANASET::records, &ANASET::records, ANACELLS::NUMBERS, 3},
};
// Matrices 2 and 3 are left out of a batch request for all matrices.
const int16_t k_dca_batch_all[] = {1, 4, 5};

}  // namespace

int ana_report_dca(int, int) {
  static const ANADRIVER d{ANA_DCA, 6, ana_dca_report, k_dca_matrices, 5, k_dca_batch_all, 3, 2};
  return ana_drive(d);
}
