// Test support of the analyses: the analysis set ANASET as text, list by
// list (name, items in order) and matrix by matrix (name, every cell that
// is set, addressed by the lists whose indices address its cells).
#pragma once

#include <cstdio>
#include <string>

#include "anafac/access/ana_testing.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/floc.h"
#include "anafac/output/rpage.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"
#include "vstore/vstore.h"

namespace anatest {

inline std::string quoted(const char *s) { return std::string("\"") + s + "\""; }

inline void dump_list(std::string &out, const char *member, VLIST *l) {
  if (!l) return;
  out += "list " + std::string(member) + " " + quoted(l->name) + " " +
         std::to_string(vlist_count(l)) + "\n";
  for (int i = 0; i < vlist_count(l); ++i)
    out += "  " + std::to_string(i) + " " + quoted(vlist_item(l, i)) + "\n";
}

inline std::string cell_text(uint32_t v) {
  if (v > ' ' && v < 127) return std::string("'") + static_cast<char>(v) + "'";
  return std::to_string(v);
}

// Rows and columns: the lists whose indices address the cells (rows may be
// a fixed count instead, for a matrix of flags).
inline void dump_matrix(std::string &out, const char *member, MATRIX *m, VLIST *rows,
                        VLIST *cols, int fixed_rows = 0) {
  if (!m) return;
  out += "matrix " + std::string(member) + " " + quoted(m->name) + " " +
         std::to_string(m->bits) + "\n";
  const int nr = rows ? vlist_count(rows) : fixed_rows;
  const int nc = cols ? vlist_count(cols) : 0;
  for (int r = 0; r < nr; ++r)
    for (int c = 0; c < nc; ++c)
      if (uint32_t v = mat_get_cell(m, r, c))
        out += "  (" + std::to_string(r) + "," + std::to_string(c) + ") " + cell_text(v) + "\n";
}

inline std::string anaset_dump() {
  ANASET &a = anaset;
  std::string s;
  static const struct {
    const char *name;
    VLIST *ANASET::*member;
  } lists[] = {
      {"output_list", &ANASET::output_list},
      {"graph_files", &ANASET::graph_files},
      {"graph_refs", &ANASET::graph_refs},
      {"process_list", &ANASET::process_list},
      {"flow_labels_by_flow", &ANASET::flow_labels_by_flow},
      {"records", &ANASET::records},
      {"content_records", &ANASET::content_records},
      {"elements", &ANASET::elements},
      {"process_names", &ANASET::process_names},
      {"flow_labels", &ANASET::flow_labels},
      {"daf_flows", &ANASET::daf_flows},
      {"daf_targets", &ANASET::daf_targets},
      {"flows_without_records", &ANASET::flows_without_records},
      {"das_stores", &ANASET::das_stores},
      {"das_record_keys", &ANASET::das_record_keys},
      {"das_records", &ANASET::das_records},
      {"stores_without_records", &ANASET::stores_without_records},
      {"das_index_elements", &ANASET::das_index_elements},
      {"empty_records", &ANASET::empty_records},
      {"entity_list", &ANASET::entity_list},
      {"spare_list", &ANASET::spare_list},
      {"scrrep_list", &ANASET::scrrep_list},
      {"dnr_list", &ANASET::dnr_list},
      {"dnr_records", &ANASET::dnr_records},
      {"dar_list", &ANASET::dar_list},
      {"entity_record_list", &ANASET::entity_record_list},
      {"epa_processes", &ANASET::epa_processes},
      {"epa_flows", &ANASET::epa_flows},
      {"epa_flow_elements", &ANASET::epa_flow_elements},
  };
  for (const auto &l : lists) dump_list(s, l.name, a.*l.member);
  dump_list(s, "dmd_undescribed", a.dmd_lists[0]);
  dump_list(s, "dmd_modified", a.dmd_lists[1]);
  dump_list(s, "dmd_exceptions", a.dmd_lists[2]);
  dump_list(s, "era_modified", a.era_lists[0]);
  dump_list(s, "era_exceptions", a.era_lists[1]);
  dump_matrix(s, "record_flags", a.record_flags, nullptr, a.content_records, 3);
  dump_matrix(s, "rec_contains_rec", a.rec_contains_rec, a.content_records, a.content_records);
  dump_matrix(s, "shared_count", a.shared_count, a.records, a.records);
  dump_matrix(s, "overlap", a.overlap, a.records, a.records);
  dump_matrix(s, "design_shared", a.design_shared, a.scrrep_list, a.scrrep_list);
  dump_matrix(s, "design_contents", a.design_contents, a.scrrep_list, a.elements);
  dump_matrix(s, "rec_contains_ele", a.rec_contains_ele, a.content_records, a.elements);
  dump_matrix(s, "records_in_stores", a.records_in_stores, a.das_stores, a.das_record_keys);
  dump_matrix(s, "store_index_elements", a.store_index_elements, a.das_stores,
              a.das_index_elements);
  dump_matrix(s, "contents_all", a.contents_all, a.content_records, a.elements);
  dump_matrix(s, "contents_all_b", a.contents_all_b, a.content_records, a.elements);
  dump_matrix(s, "data_relationships", a.data_relationships, a.dar_list, a.dar_list);
  dump_matrix(s, "dnr_to_record", a.dnr_to_record, a.dnr_list, a.dnr_records);
  dump_matrix(s, "entity_record_rels", a.entity_record_rels, a.records, a.records);
  dump_matrix(s, "entity_records", a.entity_records, a.dar_list, a.entity_record_list);
  dump_matrix(s, "rec_dependencies", a.rec_dependencies, a.records, a.records);
  dump_matrix(s, "rec_occur", a.rec_occur, a.content_records, a.content_records);
  dump_matrix(s, "ele_occur", a.ele_occur, a.content_records, a.elements);
  dump_matrix(s, "process_flows", a.process_flows, a.epa_processes, a.epa_flows);
  dump_matrix(s, "flow_contents_one", a.flow_contents_one, a.daf_flows, a.epa_flow_elements);
  dump_matrix(s, "flow_contents_all", a.flow_contents_all, a.daf_flows, a.elements);
  dump_matrix(s, "process_element_access", a.process_element_access, a.epa_processes,
              a.elements);
  return s;
}

// The golden files of the reports (anafac/analyses/testdata/reports).
inline void expect_report(const std::string &name, const std::string &actual) {
  expect_golden("anafac/analyses", "reports/" + name, actual);
}

// A report to the screen list: its lines, each ended by a line end.
inline std::string report_on_screen(void (*report)(int)) {
  vlist_clear(anaset.output_list);
  report(RPAGE_SCREEN);
  std::string s;
  for (int i = 0; i < vlist_count(anaset.output_list); ++i)
    s += std::string(vlist_item(anaset.output_list, i)) + "\n";
  return s;
}

// A report to an entity list: the list's name and the keys it collected.
inline std::string &report_keys_seen() {
  static std::string keys;
  return keys;
}
inline std::string report_keys(void (*report)(int)) {
  report_keys_seen().clear();
  rpage_set_els_store([](const char *name, const char *, VLIST *keys) {
    std::string &seen = report_keys_seen();
    seen += std::string(name) + ":";
    for (int i = 0; i < vlist_count(keys); ++i) seen += std::string(" ") + vlist_item(keys, i);
    seen += "\n";
    return 1;
  });
  report(RPAGE_ELS);
  return report_keys_seen();
}

// A dictionary fixture of the analyses' tests (anafac/analyses/testdata/
// NAME.dict) open, its fields located, a batch request's quiet; the diagram
// fixtures built beside it are copied into the run's directory.
class FixtureDictTest : public AnaDictTest {
 protected:
  void open_fixture(const char *name) {
    install_dict(pcqdd(), "anafac/analyses", name);
    const fs::path built = fs::path(binary_dir()) / "anafac/analyses/testdata" / name;
    for (const auto &e : fs::directory_iterator(built))
      if (e.path().stem() != "pcqdd")
        fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    ASSERT_EQ(adict_open(&ana_dict, "PCQDD", 1), 1);
    floc_resolve(&ana_dict);
    ana_batch = 1;
  }
  void TearDown() override {
    if (vm_handle != -1) vm_store_close(0);
    ana_batch = 0;
    AnaDictTest::TearDown();
  }
};

// The scan fixture (testdata/scan.dict; a test class may name another of
// the folder).
class ScanDictTest : public FixtureDictTest {
 protected:
  virtual const char *fixture() const { return "scan"; }
  void SetUp() override {
    AnaDictTest::SetUp();
    open_fixture(fixture());
  }
};

// The diagram fixture (testdata/diag.dict and its diagrams).
class DiagDictTest : public FixtureDictTest {
 protected:
  void SetUp() override {
    AnaDictTest::SetUp();
    open_fixture("diag");
  }
};

}  // namespace anatest
