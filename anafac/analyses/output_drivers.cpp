// The output drivers of the analyses: the batch road of Record Content.
#include "anafac/analyses/output_drivers.h"

#include <cstdio>
#include <cstring>

#include "anafac/access/ahelp.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/floc.h"
#include "anafac/analyses/pending.h"
#include "anafac/output/dev.h"
#include "anafac/output/els.h"
#include "anafac/output/grid.h"
#include "anafac/output/rpage.h"

int16_t ana_destination = RPAGE_FILE;
int16_t ana_print_flag = 0;

const char *ana_mark_table() {
  static char table[ANA_MARK_TABLE_SIZE];
  if (!table[0]) {
    table[0] = ' ';
    for (int v = 1; v < ANA_MARK_TABLE_SIZE; v++) table[v] = char(v);
  }
  return table;
}

namespace {

struct MATRIXOUT {
  MATRIX *ANASET::*matrix;
  VLIST *ANASET::*rows;
  VLIST *ANASET::*cols;
  bool marks;
  int width;
};

// Record Content's matrices in menu order.
const MATRIXOUT kDcaMatrices[] = {
    {&ANASET::rec_contains_rec, &ANASET::content_records, &ANASET::content_records, true, 1},
    {&ANASET::rec_contains_ele, &ANASET::content_records, &ANASET::elements, true, 1},
    {&ANASET::contents_all_b, &ANASET::records, &ANASET::elements, true, 1},
    {&ANASET::shared_count, &ANASET::records, &ANASET::records, false, 3},
    {&ANASET::overlap, &ANASET::records, &ANASET::records, false, 3},
};

void print_matrix(const MATRIXOUT &m) {
  mprint_matrix(anaset.*m.matrix, anaset.*m.rows, nullptr, anaset.*m.cols, nullptr,
                m.marks ? ana_mark_table() : nullptr, m.marks ? ANA_MARK_TABLE_SIZE : 0, m.width);
}

void batch_output_name() {
  std::snprintf(ana_output_name, sizeof ana_output_name, "%.*s", int(sizeof ana_batch_output),
                ana_batch_output);
}

}  // namespace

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

int ana_report_dca(int, int) {
  if (ana_batch && ANAREQ[5] == 'R') {
    ana_destination = RPAGE_FILE;
    rpage_set_destination(ana_destination);
    batch_output_name();
    dev_open_output(ana_output_name);
    char item = ANAREQ[6];
    for (int k = 1; k <= 6; k++)
      if (item == 'A' || item == '0' + k) ana_dca_report(k);
    dev_close_output();
    return 0;
  }
  if (ana_batch && ANAREQ[5] == 'M') {
    ana_destination = RPAGE_FILE;
    rpage_set_destination(ana_destination);
    batch_output_name();
    // A fresh output file: the grids are appended to it.
    dev_open_output(ana_output_name);
    dev_close_output();
    char item = ANAREQ[6];
    if (item == 'A') {
      for (int k : {0, 3, 4}) print_matrix(kDcaMatrices[k]);
    } else if (item >= '1' && item <= '5') {
      print_matrix(kDcaMatrices[item - '1']);
    }
    return 0;
  }
  return ana_dca_dialog();
}
