// Element Access & Derivation's phases (see epa.h).
#include "anafac/analyses/epa.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "anafac/access/adict.h"
#include "anafac/analyses/afield.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/explode.h"
#include "anafac/analyses/scan.h"
#include "dict/dictfile.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

namespace {

// A flow's target: "ELE" or "REC" and a name.
bool is_target(const std::string &x) {
  return x.compare(0, 3, "ELE") == 0 || x.compare(0, 3, "REC") == 0;
}

// The items of a list by text, the first index of each (the lists the
// phases look into do not change while they look).
std::unordered_map<std::string, int> index_of(VLIST *l) {
  std::unordered_map<std::string, int> at;
  const int n = vlist_count(l);
  for (int i = 0; i < n; ++i) at.emplace(aitem(l, i), i);
  return at;
}

// The Base/Derived byte of an element the analysis meets only as a flow's
// target: read from the dictionary by its whole name, 'B' when there is
// none (or no name).
int target_element_flag(const std::string &name) {
  static DICTCUR cur;
  static bool bound = false;
  if (name.empty()) return 'B';
  if (!bound) {
    int reclen = 0;
    bound = typinit(&ana_dict, "ELE", &cur, &reclen) == ST_OK;
    if (!bound) return 'B';
  }
  const int flag = ana_element_base_flag(&cur, name.c_str());
  return flag >= 0 ? flag : 'B';
}

}  // namespace

int ana_epa_phase_four() {
  ANASET &a = anaset;
  const int nf = vlist_count(a.daf_flows);
  const int ne = vlist_count(a.elements);
  const std::unordered_map<std::string, int> records = index_of(a.records);
  std::unordered_map<std::string, int> elements = index_of(a.elements);
  ana_phase_title("Generating Matrices: Phase Four   ", 1);
  std::vector<ROWCELL> row;
  for (int f = 0; f < nf; ++f) {
    if (ana_check_escape()) return 0;
    ana_phase_counter(f, 35);
    const std::string x = aitem(a.daf_targets, f);
    if (!is_target(x)) continue;
    const auto t = records.find(x);
    if (t != records.end()) {
      ana_read_row(a.contents_all_b, t->second, row);
      for (const ROWCELL &c : row)
        if (c.col < ne) mat_set_cell(a.flow_contents_all, f, c.col, 1);
      continue;
    }
    auto e = elements.find(x);
    if (e == elements.end()) {
      const int at = vlist_append(a.elements, x.c_str());
      if (at < 0) continue;
      ana_element_flag_set(at, x[0] == 'E' ? target_element_flag(aitem_name(x)) : 'R');
      e = elements.emplace(x, at).first;
    }
    mat_set_cell(a.flow_contents_all, f, e->second, 1);
  }
  return 1;
}

int ana_epa_phase_five() {
  ANASET &a = anaset;
  ana_phase_title("Generating Matrices: Phase Five   ", 1);
  for (int f = 0; f < vlist_count(a.daf_flows); ++f) {
    if (ana_check_escape()) return 0;
    ana_phase_counter(f, 35);
    const std::string x = aitem(a.daf_targets, f);
    if (!is_target(x)) continue;
    const int j = vlist_find_or_add(a.epa_flow_elements, x.c_str());
    if (j >= 0) mat_set_cell(a.flow_contents_one, f, j, 1);
  }
  return 1;
}

int ana_epa_phase_six() {
  ANASET &a = anaset;
  // The flows of the diagrams by their place in "DAF -> REC Data Flows"
  // (-1: the flow explodes to no record or element and carries nothing),
  // and the elements each flow carries, read once per flow.
  const std::unordered_map<std::string, int> exploded = index_of(a.daf_flows);
  std::vector<int> flow_of;
  for (int d = 0; d < vlist_count(a.epa_flows); ++d) {
    const auto f = exploded.find(aitem(a.epa_flows, d));
    flow_of.push_back(f == exploded.end() ? -1 : f->second);
  }
  std::unordered_map<int, std::vector<ROWCELL>> carried;
  auto elements_of = [&](int f) -> const std::vector<ROWCELL> & {
    auto c = carried.find(f);
    if (c == carried.end()) {
      c = carried.emplace(f, std::vector<ROWCELL>()).first;
      ana_read_row(a.flow_contents_all, f, c->second);
    }
    return c->second;
  };
  ana_phase_title("Generating Matrices: Phase Six    ", 1);
  std::vector<ROWCELL> flows, had;
  std::unordered_map<int, uint32_t> access;
  for (int p = 0; p < vlist_count(a.epa_processes); ++p) {
    if (ana_check_escape()) return 0;
    ana_phase_counter(p, 34);
    // The process's row as it stands, then each of its flows in turn: an
    // element that comes with another access than it has becomes 3.
    access.clear();
    ana_read_row(a.process_element_access, p, had);
    for (const ROWCELL &c : had) access[c.col] = c.value;
    ana_read_row(a.process_flows, p, flows);
    for (const ROWCELL &pf : flows) {
      const int f = pf.col < static_cast<int>(flow_of.size()) ? flow_of[static_cast<size_t>(pf.col)] : -1;
      if (f < 0) continue;
      for (const ROWCELL &c : elements_of(f)) {
        uint32_t &old = access[c.col];
        const uint32_t now = old == 0 || old == pf.value ? pf.value : 3;
        if (now == old) continue;
        old = now;
        mat_set_cell(a.process_element_access, p, c.col, now);
      }
    }
  }
  return 1;
}
