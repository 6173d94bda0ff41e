// Data Normalization's phases (see dnm.h).
#include "anafac/analyses/dnm.h"

#include <cstdio>
#include <string>
#include <vector>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "anafac/analyses/afield.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/explode.h"
#include "anafac/analyses/floc.h"
#include "anafac/analyses/scan.h"
#include "platform/status.h"
#include "dict/entity.h"
#include "ui/scr.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

namespace {

// Sets a cell of rec_dependencies to '1' unless it holds 'M'.
void one_unless_many(int row, int col) {
  if (mat_get_cell(anaset.rec_dependencies, row, col) != 'M')
    mat_set_cell(anaset.rec_dependencies, row, col, '1');
}

}  // namespace

// Record r1's marks are spread out by element; every later record's row is
// read once against them.
int ana_dnm_phase_four() {
  ANASET &s = anaset;
  ana_phase_title("Generating Matrices: Phase Four     ", 1);
  std::vector<uint8_t> marks;
  std::vector<ROWCELL> row1, row2;
  for (int r1 = 0; r1 < vlist_count(s.records); ++r1) {
    if (ana_check_escape()) return 0;
    ana_phase_counter(r1, 37);
    const int ne = vlist_count(s.elements);
    marks.assign(static_cast<size_t>(ne), 0);
    int keys1 = 0;
    ana_read_row(s.contents_all_b, r1, row1);
    for (const ROWCELL &c : row1) {
      if (c.col >= ne) continue;
      marks[static_cast<size_t>(c.col)] = static_cast<uint8_t>(c.value);
      if (ana_key_mark(c.value)) ++keys1;
    }
    for (int r2 = r1 + 1; r2 < vlist_count(s.records); ++r2) {
      ana_read_row(s.contents_all_b, r2, row2);
      // r1's keys that r2 holds in any way, and r2's keys r1 lacks.
      int keys1_in_r2 = 0;
      bool r2_key_missing = false, r2_keys = false;
      for (const ROWCELL &c : row2) {
        if (c.col >= ne) continue;
        const uint8_t m1 = marks[static_cast<size_t>(c.col)];
        if (ana_key_mark(m1)) ++keys1_in_r2;
        if (ana_key_mark(c.value)) {
          r2_keys = true;
          if (m1 == 0) r2_key_missing = true;
        }
      }
      const bool r1_key_missing = keys1_in_r2 < keys1;
      if (keys1 == 0 && !r2_keys) continue;
      if (!r1_key_missing && !r2_key_missing) {
        one_unless_many(r1, r2);
        one_unless_many(r2, r1);
      } else if (r2_key_missing && !r1_key_missing) {
        one_unless_many(r2, r1);
        mat_set_cell(s.rec_dependencies, r1, r2, 'M');
      } else if (r1_key_missing && !r2_key_missing) {
        one_unless_many(r1, r2);
        mat_set_cell(s.rec_dependencies, r2, r1, 'M');
      }
    }
  }
  return 1;
}

int ana_dnm_phase_five() {
  ANASET &s = anaset;
  ana_phase_title("Generating Matrices: Phase Five     ", 1);
  std::vector<ROWCELL> row;
  for (int r1 = 0; r1 < vlist_count(s.records); ++r1) {
    if (ana_check_escape()) return 0;
    ana_phase_counter(r1, 38);
    ana_read_row(s.rec_dependencies, r1, row);
    for (const ROWCELL &c : row) {
      const int r2 = c.col;
      if (r2 <= r1 || r2 >= vlist_count(s.records) || c.value != 'M') continue;
      if (mat_get_cell(s.rec_dependencies, r2, r1) != 'M') continue;
      mat_set_cell(s.rec_dependencies, r1, r2, '1');
      mat_set_cell(s.rec_dependencies, r2, r1, '1');
    }
  }
  return 1;
}

namespace {

// The "Record" field of the data entity in RECBUF, trimmed; empty when it
// did not resolve or is not present.
std::string entity_record() {
  const unsigned char *p = afield(RECBUF, RECBUF_LEN, FLD_DAE_RECORD);
  if (!p || !ana_field_present(p)) return {};
  return afield_text(RECBUF, RECBUF_LEN, FLD_DAE_RECORD, 0, ENT_NAME_LEN);
}

}  // namespace

// Each data entity of the relationships, read by its whole name, gives the
// record its "Record" field names.
int ana_dnm_entity_records() {
  ANASET &s = anaset;
  ana_phase_title("Generating Matrices: Processing DAE   ", 1);
  int reclen = 0;
  if (typinit(&ana_dict, "DAE", &ana_scan_cursor, &reclen) != ST_OK) {
    ana_say("DNM DAR\n");
    ana_jump(-1);
  }
  for (int i = 0; i < vlist_count(s.dar_list); ++i) {
    if (ana_check_escape()) return 0;
    const std::string entity = aitem_name(aitem(s.dar_list, i));
    if (entity.empty()) continue;
    char name[ENT_NAME_LEN + 1];
    std::snprintf(name, sizeof name, "%-32.32s", entity.c_str());
    if (!ana_batch) scr_puts(name, 24, 39, 0);
    // The whole name: a name that only begins another entity's name is not
    // that entity.
    if (adict_read_key(&ana_scan_cursor, RECBUF, RECBUF_LEN, name, ENT_NAME_LEN, ADICT_EQ) <= 0)
      continue;
    const std::string record = entity_record();
    if (record.empty()) continue;
    const int j = vlist_find_or_add(s.entity_record_list, ("REC" + record).c_str());
    mat_set_cell(s.entity_records, i, j, 'X');
  }
  return 1;
}

namespace {

// The index in `records` of data entity d's record (its first record in
// entity_records); -1 when it has none or it is not a top-level record.
int top_record_of(int d) {
  std::vector<ROWCELL> row;
  ana_read_row(anaset.entity_records, d, row);
  if (row.empty()) return -1;
  return vlist_find(anaset.records, aitem(anaset.entity_record_list, row[0].col).c_str());
}

}  // namespace

// Where several pairs of data entities meet one pair of records the last
// one written stays.
int ana_dnm_phase_six() {
  ANASET &s = anaset;
  ana_phase_title("Generating Matrices: Phase Six      ", 1);
  // Each entity's record, looked up once.
  std::vector<int> top;
  for (int d = 0; d < vlist_count(s.dar_list); ++d) top.push_back(top_record_of(d));
  std::vector<ROWCELL> row;
  for (int i = 0; i < vlist_count(s.dar_list); ++i) {
    if (ana_check_escape()) return 0;
    ana_phase_counter(i, 35);
    const int ri = top[static_cast<size_t>(i)];
    if (ri < 0) continue;
    ana_read_row(s.data_relationships, i, row);
    for (const ROWCELL &c : row) {
      const int k = c.col;
      if (k <= i || k >= static_cast<int>(top.size())) continue;
      const int rk = top[static_cast<size_t>(k)];
      if (rk < 0) continue;
      mat_set_cell(s.entity_record_rels, ri, rk, c.value);
      mat_set_cell(s.entity_record_rels, rk, ri, mat_get_cell(s.data_relationships, k, i));
    }
  }
  return 1;
}

int ana_dnm_phases() {
  if (!ana_dnm_phase_four()) return 0;
  if (!ana_dnm_phase_five()) return 0;
  if (!ana_dnm_entity_records()) return 0;
  if (!ana_dnm_phase_six()) return 0;
  return 1;
}
