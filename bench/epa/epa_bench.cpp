// Element Access & Derivation over generated projects (bench/anagen) of
// doubling size, up to 2,000 records and 5,000 elements, with 200 data
// flows, 100 processes and data flow diagrams that draw them: the time of
// Phases Four, Five and Six (Six walks processes x their flows x the
// elements each flow carries) and of reports 3 and 4 over all elements
// into a file, with the matrix cells read, the page store's page loads and
// write-backs; beside an in-memory version of the same phases and reports
// (vectors and hash maps over the inputs read once from the store, the
// Elements' flags read once from the dictionary), which also checks the
// results: the lists, flags and cells must be the same, and on the small
// sizes the body lines of both reports too.
//
//   epa_bench            sizes 125 to 2,000 records (elements 2.5 times as many)
//   epa_bench --tiny     one small size (seconds; also EPA_BENCH_TINY=1)
// The projects and page files go below the directory TMP names.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "anafac/analyses/afield.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/epa.h"
#include "anafac/analyses/explode.h"
#include "anafac/analyses/floc.h"
#include "anafac/analyses/graphpass.h"
#include "anafac/analyses/report.h"
#include "anafac/analyses/scan.h"
#include "anafac/output/dev.h"
#include "anafac/output/rpage.h"
#include "bench/anagen/anagen.h"
#include "platform/sys.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"
#include "vstore/vstore.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> texts(VLIST *l) {
  std::vector<std::string> v;
  for (int i = 0; i < vlist_count(l); ++i) v.push_back(aitem(l, i));
  return v;
}

std::vector<std::vector<ROWCELL>> rows(MATRIX *m, int n) {
  std::vector<std::vector<ROWCELL>> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ana_read_row(m, i, v[static_cast<size_t>(i)]);
  return v;
}

std::unordered_map<std::string, int> positions(const std::vector<std::string> &v) {
  std::unordered_map<std::string, int> at;
  for (size_t i = 0; i < v.size(); ++i) at.emplace(v[i], static_cast<int>(i));
  return at;
}

// ---- the in-memory version --------------------------------------------------------

struct MODEL {
  // What the scan, the explosion and the diagram pass left (read once).
  std::vector<std::string> records, elements, targets, exploded, processes, drawn;
  std::vector<int> flags;
  std::vector<std::vector<ROWCELL>> contents, process_flows;
  std::unordered_map<std::string, int> dictionary_flags;  // Element name -> its byte
  // The phases' results.
  std::vector<std::vector<int>> carries;  // flow -> elements, in column order
  std::vector<std::string> targets_one;   // the one-level targets
  std::vector<int> target_of;             // flow -> its one-level target, -1 none
  std::vector<std::vector<uint8_t>> access;  // process -> element -> code
  long cells = 0;

  void load() {
    ANASET &a = anaset;
    records = texts(a.records);
    elements = texts(a.elements);
    targets = texts(a.daf_targets);
    exploded = texts(a.daf_flows);
    processes = texts(a.epa_processes);
    drawn = texts(a.epa_flows);
    for (int i = 0; i < vlist_count(a.elements); ++i) flags.push_back(ana_element_flag(i));
    contents = rows(a.contents_all_b, vlist_count(a.records));
    process_flows = rows(a.process_flows, vlist_count(a.epa_processes));
    const FLOCENTRY *base = floc_find(FLD_ELE_BASE);
    DICTCUR cur;
    int reclen = 0;
    if (!base || typinit(&ana_dict, "ELE", &cur, &reclen) != 1) return;
    for (int len = adict_read_key(&cur, RECBUF, RECBUF_LEN, "", 1, ADICT_GE); len > 0;
         len = adict_read_next(&cur, RECBUF, RECBUF_LEN, 0))
      dictionary_flags.emplace(atext_trimmed(RECBUF + 3, 32, 32), RECBUF[base->offset]);
  }

  static bool is_target(const std::string &x) {
    return x.compare(0, 3, "ELE") == 0 || x.compare(0, 3, "REC") == 0;
  }

  void phase_four() {
    const size_t ne = elements.size();
    const auto record_at = positions(records);
    auto element_at = positions(elements);
    carries.assign(exploded.size(), {});
    for (size_t f = 0; f < exploded.size() && f < targets.size(); ++f) {
      const std::string &x = targets[f];
      if (!is_target(x)) continue;
      std::vector<int> &to = carries[f];
      if (const auto t = record_at.find(x); t != record_at.end()) {
        for (const ROWCELL &c : contents[static_cast<size_t>(t->second)])
          if (static_cast<size_t>(c.col) < ne) to.push_back(c.col);
        continue;
      }
      auto e = element_at.find(x);
      if (e == element_at.end()) {
        int flag = 'R';
        if (x[0] == 'E') {
          const auto d = dictionary_flags.find(x.substr(3));
          flag = d == dictionary_flags.end() || x.size() == 3 ? 'B' : d->second;
        }
        elements.push_back(x);
        flags.push_back(flag);
        e = element_at.emplace(x, static_cast<int>(elements.size() - 1)).first;
      }
      to.push_back(e->second);
      std::sort(to.begin(), to.end());
    }
  }

  void phase_five() {
    std::unordered_map<std::string, int> at;
    target_of.assign(exploded.size(), -1);
    for (size_t f = 0; f < exploded.size() && f < targets.size(); ++f) {
      if (!is_target(targets[f])) continue;
      auto j = at.find(targets[f]);
      if (j == at.end()) {
        j = at.emplace(targets[f], static_cast<int>(targets_one.size())).first;
        targets_one.push_back(targets[f]);
      }
      target_of[f] = j->second;
    }
  }

  void phase_six() {
    const auto exploded_at = positions(exploded);
    std::vector<int> flow_of;
    for (const std::string &d : drawn) {
      const auto f = exploded_at.find(d);
      flow_of.push_back(f == exploded_at.end() ? -1 : f->second);
    }
    access.assign(processes.size(), std::vector<uint8_t>(elements.size(), 0));
    for (size_t p = 0; p < processes.size(); ++p)
      for (const ROWCELL &pf : process_flows[p]) {
        const int f = flow_of[static_cast<size_t>(pf.col)];
        if (f < 0) continue;
        for (const int e : carries[static_cast<size_t>(f)]) {
          ++cells;
          uint8_t &old = access[p][static_cast<size_t>(e)];
          old = old == 0 || old == pf.value ? static_cast<uint8_t>(pf.value) : 3;
        }
      }
  }

  static const char *use(int code) {
    return code == 1 ? "IN " : code == 2 ? "OUT" : code == 3 ? "UPD" : "   ";
  }
  static std::string name(const std::string &item) { return item.size() > 3 ? item.substr(3) : ""; }
  std::vector<size_t> in_byte_order() const {
    std::vector<size_t> order(elements.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return std::strcmp(elements[x].c_str(), elements[y].c_str()) < 0; });
    return order;
  }

  // Report 3's body lines, every element.
  std::vector<std::string> element_processing() const {
    std::vector<std::string> out;
    for (const size_t e : in_byte_order()) {
      if (flags[e] == 'R') continue;
      bool first = true;
      for (size_t p = 0; p < processes.size(); ++p) {
        const int code = access[p][e];
        if (!code) continue;
        if (first && !out.empty()) out.push_back(rline("|%-32.32s| %3.3s |%-32.32s |", "", "   ", ""));
        out.push_back(rline("|%-32.32s| %3.3s |%-32.32s |", first ? name(elements[e]).c_str() : "",
                            use(code), name(processes[p]).c_str()));
        first = false;
      }
    }
    return out;
  }

  // Report 4's body lines, every element.
  std::vector<std::string> element_traceability() const {
    std::vector<std::vector<int>> holders(elements.size());
    for (size_t t = 0; t < contents.size(); ++t)
      for (const ROWCELL &c : contents[t]) holders[static_cast<size_t>(c.col)].push_back(static_cast<int>(t));
    const auto one_at = positions(targets_one);
    const auto drawn_at = positions(drawn);
    std::vector<std::vector<int>> flows_to(targets_one.size());
    for (size_t f = 0; f < target_of.size(); ++f)
      if (target_of[f] >= 0) flows_to[static_cast<size_t>(target_of[f])].push_back(static_cast<int>(f));
    std::vector<std::string> out;
    auto flows_of = [&](const std::string &item) {
      const auto j = one_at.find(item);
      if (j == one_at.end()) return;
      for (const int f : flows_to[static_cast<size_t>(j->second)]) {
        out.push_back(rline("|            .           %-48.48s|", name(exploded[static_cast<size_t>(f)]).c_str()));
        const auto d = drawn_at.find(exploded[static_cast<size_t>(f)]);
        if (d == drawn_at.end()) continue;
        for (size_t p = 0; p < processes.size(); ++p)
          for (const ROWCELL &pf : process_flows[p])
            if (pf.col == d->second)
              out.push_back(rline("|            .           .           %3.3s:%-32.32s|",
                                  use(static_cast<int>(pf.value)), name(processes[p]).c_str()));
      }
    };
    bool printed = false;
    for (const size_t e : in_byte_order()) {
      if (printed) out.push_back(rline("|%-72.72s|", ""));
      printed = true;
      const std::string &item = elements[e];
      if (item[0] == 'R') {
        out.push_back(rline("|%-72.72s|", "** NONE **"));
        out.push_back(rline("|            %-60.60s|", name(item).c_str()));
        flows_of(item);
        continue;
      }
      out.push_back(rline("|%-72.72s|", name(item).c_str()));
      for (const int t : holders[e]) {
        out.push_back(rline("|            %-60.60s|", name(records[static_cast<size_t>(t)]).c_str()));
        flows_of(records[static_cast<size_t>(t)]);
      }
      flows_of(item);
    }
    return out;
  }
};

// ---- the store ------------------------------------------------------------------

void reports_three_and_four() {
  dev_open_output("REPORTS.PRN");
  epa_element_processing(RPAGE_FILE);
  epa_element_traceability(RPAGE_FILE);
  dev_close_output();
}

// The body lines a report put into the screen list: those between its
// headings (ended by a line that begins with `rule`) and its two closing
// lines.
std::vector<std::string> screen_body(void (*report)(int), const char *rule) {
  vlist_clear(anaset.output_list);
  report(RPAGE_SCREEN);
  std::vector<std::string> lines = texts(anaset.output_list);
  std::vector<std::string> body;
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind(rule, 0) != 0) ++at;
  for (++at; at < lines.size(); ++at) {
    std::string l = lines[at];
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    if (l.rfind(" -----", 0) == 0) break;
    body.push_back(l);
  }
  if (!body.empty()) body.pop_back();  // the box's closing line
  return body;
}

// The store's results against the model's: a text naming what differs.
std::string differences(const MODEL &m, bool lines) {
  ANASET &a = anaset;
  std::string d;
  if (texts(a.elements) != m.elements) d += " elements";
  for (int i = 0; i < vlist_count(a.elements) && d.empty(); ++i)
    if (ana_element_flag(i) != m.flags[static_cast<size_t>(i)]) d += " flags";
  const auto all = rows(a.flow_contents_all, vlist_count(a.daf_flows));
  for (size_t f = 0; f < all.size(); ++f) {
    std::vector<int> cols;
    for (const ROWCELL &c : all[f]) cols.push_back(c.col);
    if (cols != m.carries[f]) {
      d += " flow-contents";
      break;
    }
  }
  if (texts(a.epa_flow_elements) != m.targets_one) d += " one-level-targets";
  const auto pea = rows(a.process_element_access, vlist_count(a.epa_processes));
  for (size_t p = 0; p < pea.size(); ++p) {
    std::vector<uint8_t> row(m.elements.size(), 0);
    for (const ROWCELL &c : pea[p]) row[static_cast<size_t>(c.col)] = static_cast<uint8_t>(c.value);
    if (row != m.access[p]) {
      d += " process-access";
      break;
    }
  }
  if (lines) {
    if (screen_body(epa_element_processing, " ------") != m.element_processing()) d += " report-3";
    if (screen_body(epa_element_traceability, " ------") != m.element_traceability())
      d += " report-4";
  }
  return d;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string sysdir = SUITE_SYS_DIR_VALUE;
  ANABENCH b;
  if (!anagen_begin(b, "epa", "EPA_BENCH_TINY", argc, argv, sysdir)) return 2;
  std::snprintf(ana_epa_processing_element, ANA_ELEMENT_LEN, "*");
  std::snprintf(ana_epa_trace_element, ANA_ELEMENT_LEN, "*");

  std::vector<ANAGEN> sizes;
  if (b.tiny)
    sizes.push_back({60, 150, 11, 2, 12, 10, 20});
  else
    for (int r = 125; r <= 2000; r *= 2) sizes.push_back({r, r * 5 / 2, 11, 20, 50, 100, 200});
  std::printf("%-14s %-12s %9s %11s %8s %10s %10s %8s %s\n", "size", "step", "ms", "cells", "loads",
              "writebacks", "memory ms", "ratio", "found");
  int failures = 0;
  for (const ANAGEN &g : sizes) {
    char size_text[40];
    std::snprintf(size_text, sizeof size_text, "%dx%d", g.records, g.elements);
    const fs::path dir = b.work / std::to_string(g.records);
    if (anagen_make("epa", dir.string(), g, sysdir) != 1) return 1;
    ana_setup("EPA");
    SCAN_QUILL_DATABASE();
    ana_read_element_flags();
    ana_explode_contents(0);
    ana_graph_passes();

    MODEL m;
    m.load();
    double model_ms[4];
    model_ms[0] = anagen_timed([&] { m.phase_four(); });
    model_ms[1] = anagen_timed([&] { m.phase_five(); });
    model_ms[2] = anagen_timed([&] { m.phase_six(); });
    size_t model_lines = 0;
    model_ms[3] =
        anagen_timed([&] { model_lines = m.element_processing().size() + m.element_traceability().size(); });

    const ANASTEP steps[] = {anagen_measure([] { ana_epa_phase_four(); }),
                             anagen_measure([] { ana_epa_phase_five(); }),
                             anagen_measure([] { ana_epa_phase_six(); }),
                             anagen_measure(reports_three_and_four)};
    const char *const names[] = {"phase four", "phase five", "phase six", "reports 3+4"};
    const std::string diff = differences(m, g.records <= 250);
    // Phase Six reads the cells of the flows a process has; cell by cell it
    // would read processes x drawn flows x elements.
    const long triples = long(vlist_count(anaset.epa_processes)) * vlist_count(anaset.epa_flows) *
                         vlist_count(anaset.elements);
    char found[160];
    std::snprintf(found, sizeof found, "%d processes, %d flows drawn, %ld triples, %zu report lines%s%s",
                  vlist_count(anaset.epa_processes), vlist_count(anaset.epa_flows), triples,
                  model_lines, diff.empty() ? "" : "  DIFFERS:", diff.c_str());
    for (int k = 0; k < 4; ++k) {
      const ANASTEP &s = steps[k];
      std::printf("%-14s %-12s %9.1f %11ld %8ld %10ld %10.1f %7.1fx %s\n", size_text, names[k], s.ms,
                  s.cells, s.loads, s.writebacks, model_ms[k],
                  model_ms[k] > 0 ? s.ms / model_ms[k] : 0.0, k == 3 ? found : "");
    }
    if (!diff.empty()) ++failures;
    vm_store_close(0);
    anagen_leave(b);
  }
  return anagen_end(b, failures == 0);
}
