// Data Normalization over generated projects of doubling size, up to 2,000
// normalized top-level records and 5,000 elements, with data entities and
// data relationships: for each size the time of the scan, the explosion,
// Phase Four (every pair of top-level records against every element of
// theirs, cell reads through the page store), Phase Five, the data
// entities' records, Phase Six, the seven reports into a file and report 7
// (its search for intersection records) alone, each with the matrix cells it
// read and the page store's page loads and write-backs; beside the same
// steps in memory (bit sets of the records' keys and contents, dense
// matrices; its Phase Four includes Five), which on the small sizes also
// checks the store: both must find
// the same dependencies and cardinalities and select the same pairs in
// reports 3, 4, 6 and 7.
//
// The records: a tree of records, each keyed by an element of its own and
// holding its parent's key (now and then as the second part of a
// concatenated key), so that every parent has many children; pairs of twins
// holding each other's key; plain elements in sliding windows; a few
// records not flagged Normalized or with a repeating member, which the
// explosion drops; link records keyed by the keys of two others. Data
// entities explode to every other record; data relationships run from
// parents to children (one to many), between pairs of entities many to many
// (half of them carried by a link record) and one to one.
//
//   dnm_bench            records 125 to 2,000 (elements 2.5 times as many)
//   dnm_bench --tiny     two small sizes (seconds; also DNM_BENCH_TINY=1)
// The projects and page files go below the directory TMP names.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/dnm.h"
#include "anafac/analyses/explode.h"
#include "anafac/analyses/floc.h"
#include "anafac/analyses/scan.h"
#include "anafac/output/dev.h"
#include "anafac/output/rpage.h"
#include "bench/anagen/anagen.h"
#include "platform/input.h"
#include "platform/sys.h"
#include "tools/dictbuild/dictbuild.h"
#include "ui/msg.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"
#include "vstore/vstore.h"

namespace fs = std::filesystem;

namespace {

std::string numbered(const char *stem, int i) {
  char b[24];
  std::snprintf(b, sizeof b, "%s-%05d", stem, i);
  return b;
}

// ---- the generated project ----------------------------------------------------

struct GMEMBER {
  int element;
  char mark;
  int occurs;
};
struct GRECORD {
  std::string name;
  bool normalized = true;
  std::vector<GMEMBER> members;
};
struct GRELATION {
  std::string name, first, second;
  char q1, q2;  // 1st and 2nd DAE Quantity
};
struct PROJECT {
  int elements = 0;
  std::vector<GRECORD> records;                     // by name
  std::map<std::string, std::string> entities;      // data entity -> its record ("" none)
  std::vector<GRELATION> relations;                 // by name
};

PROJECT generate(int records, int elements, uint32_t seed) {
  std::mt19937 rng(seed);
  PROJECT p;
  p.elements = elements;
  const int plain0 = records, plains = std::max(1, elements - records);
  for (int i = 0; i < records; ++i) {
    GRECORD r;
    r.name = numbered("R", i);
    const int parent = (i - 1) / 3;
    if (i > 0 && i % 5 == 0) {
      r.members.push_back({i, '1', 1});
      r.members.push_back({parent, '2', 1});
    } else {
      r.members.push_back({i, 'K', 1});
      if (i > 0) r.members.push_back({parent, 'E', 1});
    }
    // Twins hold each other's key.
    if (i % 97 == 1 && i % 5 != 0 && (i + 1) % 5 != 0 && i + 1 < records)
      r.members.push_back({i + 1, 'E', 1});
    if (i % 97 == 2 && i % 5 != 0 && (i - 1) % 5 != 0) r.members.push_back({i - 1, 'E', 1});
    const int start = plain0 + int(int64_t(i) * (plains - 16) / std::max(1, records));
    const int width = 3 + int(rng() % 8);
    for (int e = 0; e < width; ++e)
      if (rng() % 4) r.members.push_back({std::min(elements - 1, start + e), 'E', 1});
    if (i % 50 == 7) r.members.back().occurs = 2;
    if (i % 40 == 3) r.normalized = false;
    p.records.push_back(std::move(r));
  }
  // Data entities of every other record, one naming no record, one a
  // record that does not exist.
  for (int i = 0; i < records; i += 2) p.entities[numbered("D", i)] = numbered("R", i);
  p.entities["D-NONE"] = "";
  p.entities["D-MISSING"] = "NO-SUCH-RECORD";
  auto entity = [](int i) { return numbered("D", i); };
  for (int i = 2; i < records; i += 2) {
    const int parent = (i - 1) / 3;
    if (parent % 2 == 0)
      p.relations.push_back({numbered("A", i), entity(parent), entity(i), '1', 'M'});
  }
  const int links = std::max(2, records / 20);
  for (int k = 0; k < links; ++k) {
    const int a = 2 * int(rng() % (records / 2)), b = 2 * int(rng() % (records / 2));
    if (a == b) continue;
    p.relations.push_back({numbered("B", k), entity(a), entity(b), 'M', 'M'});
    if (k % 2 == 0) {
      GRECORD l;
      l.name = numbered("L", k);
      l.members = {{a, '1', 1}, {b, '2', 1}};
      p.records.push_back(std::move(l));
    }
  }
  for (int k = 0; k < links; ++k) {
    const int a = 2 * int(rng() % (records / 2)), b = 2 * int(rng() % (records / 2));
    p.relations.push_back({numbered("C", k), entity(a), entity(b), '1', '1'});
  }
  p.relations.push_back({"E-LOOSE", "D-NONE", "D-MISSING", '1', 'M'});
  std::sort(p.records.begin(), p.records.end(),
            [](const GRECORD &x, const GRECORD &y) { return x.name < y.name; });
  std::sort(p.relations.begin(), p.relations.end(),
            [](const GRELATION &x, const GRELATION &y) { return x.name < y.name; });
  return p;
}

std::string source_of(const PROJECT &p) {
  std::string s = "stamp \"BENCH\" 261226\n";
  auto q = [](const std::string &t) { return "\"" + t + "\""; };
  for (const GRECORD &r : p.records) {
    s += "entity REC " + q(r.name) + "\n";
    if (r.normalized) s += "field \"Normalized\" \"Y\"\n";
    for (size_t k = 0; k < r.members.size(); ++k) {
      const std::string o = std::to_string(k);
      s += "field \"ELE/REC Name\" " + o + " " + q(numbered("E", r.members[k].element)) + "\n";
      s += "field \"Occurs\" " + o + " " + std::to_string(r.members[k].occurs) + "\n";
      s += "field \"E/R Flag\" " + o + " \"" + r.members[k].mark + "\"\n";
    }
  }
  for (const auto &[name, record] : p.entities) {
    s += "entity DAE " + q(name) + "\n";
    if (!record.empty()) s += "field \"Record\" " + q(record) + "\n";
  }
  for (const GRELATION &d : p.relations) {
    s += "entity DAR " + q(d.name) + "\n";
    s += "field \"First Element\" " + q(d.first) + "\n";
    s += "field \"Second Element\" " + q(d.second) + "\n";
    s += std::string("field \"1st DAE Quantity\" \"") + d.q1 + "\"\n";
    s += std::string("field \"2nd DAE Quantity\" \"") + d.q2 + "\"\n";
  }
  return s;
}

// ---- the in-memory implementation ------------------------------------------

using BITS = std::vector<uint64_t>;

bool subset(const BITS &a, const BITS &b) {
  for (size_t w = 0; w < a.size(); ++w)
    if (a[w] & ~b[w]) return false;
  return true;
}

struct MODEL {
  const PROJECT &p;
  std::vector<std::string> top;                // the kept records, in order
  std::unordered_map<std::string, int> top_index;
  std::vector<BITS> keys, contents;
  int n = 0;
  std::vector<char> dep, rels;                 // n x n
  std::vector<std::string> dar;                // the data entities in list order
  std::vector<int> dar_top;                    // each one's kept record, -1 none
  std::map<std::pair<int, int>, char> relation;

  explicit MODEL(const PROJECT &project) : p(project) {}
  char &at(std::vector<char> &m, int a, int b) { return m[size_t(a) * size_t(n) + size_t(b)]; }

  void explosion() {
    const size_t words = (size_t(p.elements) + 63) / 64;
    for (const GRECORD &r : p.records) {
      bool repeats = false, keyed = false;
      BITS k(words, 0), c(words, 0);
      for (const GMEMBER &m : r.members) {
        repeats |= m.occurs > 1;
        const bool key = std::strchr("K123456789", m.mark) != nullptr;
        keyed |= key;
        if (key) k[size_t(m.element) / 64] |= uint64_t(1) << (m.element % 64);
        c[size_t(m.element) / 64] |= uint64_t(1) << (m.element % 64);
      }
      if (!r.normalized || repeats || !keyed) continue;
      top_index[r.name] = int(top.size());
      top.push_back(r.name);
      keys.push_back(std::move(k));
      contents.push_back(std::move(c));
    }
    n = int(top.size());
  }

  void phase_four_five() {
    dep.assign(size_t(n) * size_t(n), 0);
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b) {
        const bool a_missing = !subset(keys[size_t(a)], contents[size_t(b)]);
        const bool b_missing = !subset(keys[size_t(b)], contents[size_t(a)]);
        if (!a_missing && !b_missing) at(dep, a, b) = at(dep, b, a) = '1';
        else if (b_missing && !a_missing) at(dep, b, a) = '1', at(dep, a, b) = 'M';
        else if (a_missing && !b_missing) at(dep, a, b) = '1', at(dep, b, a) = 'M';
      }
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b)
        if (at(dep, a, b) == 'M' && at(dep, b, a) == 'M') at(dep, a, b) = at(dep, b, a) = '1';
  }

  int dar_index(const std::string &name) {
    for (size_t i = 0; i < dar.size(); ++i)
      if (dar[i] == name) return int(i);
    dar.push_back(name);
    return int(dar.size()) - 1;
  }

  void entity_records() {
    std::unordered_map<std::string, int> index;
    auto add = [&](const std::string &e) {
      auto it = index.find(e);
      if (it != index.end()) return it->second;
      dar.push_back(e);
      index.emplace(e, int(dar.size()) - 1);
      return int(dar.size()) - 1;
    };
    for (const GRELATION &d : p.relations) {
      const int a = add(d.first), b = add(d.second);
      relation[{a, b}] = d.q2;
      relation[{b, a}] = d.q1;
    }
    for (const std::string &e : dar) {
      auto it = p.entities.find(e);
      int t = -1;
      if (it != p.entities.end() && !it->second.empty()) {
        auto k = top_index.find(it->second);
        if (k != top_index.end()) t = k->second;
      }
      dar_top.push_back(t);
    }
  }

  void phase_six() {
    rels.assign(size_t(n) * size_t(n), 0);
    for (const auto &[ik, v] : relation) {
      (void)v;
      const auto [i, k] = ik;
      if (k <= i) continue;
      const int ri = dar_top[size_t(i)], rk = dar_top[size_t(k)];
      if (ri < 0 || rk < 0) continue;
      at(rels, ri, rk) = relation[{i, k}];
      at(rels, rk, ri) = relation.count({k, i}) ? relation[{k, i}] : 0;
    }
  }

  // The keys reports 3, 4, 6 and 7 hand to an entity list.
  std::string report(int k) {
    std::string out;
    auto two = [&](int a, int b) { out += " REC" + top[size_t(a)] + " REC" + top[size_t(b)]; };
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b) {
        const char c = at(dep, a, b), d = at(dep, b, a), x = at(rels, a, b), y = at(rels, b, a);
        if (k == 3 && c == '1' && d == '1') two(a, b);
        if (k == 4 && c == '1' && d == 'M') two(a, b);
        if (k == 4 && c == 'M' && d == '1') two(b, a);
        if (k == 6 && x) two(a, b);
        if (k == 7 && !(x == c && y == d)) {
          bool carried = false;
          if (x == 'M' && y == 'M')
            for (int t = 0; t < n && !carried; ++t) carried = at(dep, a, t) == 'M' && at(dep, b, t) == 'M';
          if (!carried) two(a, b);
        }
      }
    return out;
  }
};

// ---- the store --------------------------------------------------------------

struct STEP {
  const char *name;
  double ms;
  long cells, loads, writebacks;
  double memory_ms;
};

STEP measure(const char *name, const std::function<void()> &body) {
  const ANASTEP a = anagen_measure(body);
  return {name, a.ms, a.cells, a.loads, a.writebacks, -1};
}

std::string g_keys;
int collect(const char *, const char *, VLIST *keys) {
  g_keys.clear();
  for (int i = 0; i < vlist_count(keys); ++i) g_keys += std::string(" ") + vlist_item(keys, i);
  return 1;
}

// The store's cells against the model's, by record name.
bool same_cells(MATRIX *m, MODEL &model, std::vector<char> &cells) {
  const int n = vlist_count(anaset.records);
  if (n != model.n) return false;
  for (int a = 0; a < n; ++a) {
    if (std::string(vlist_item(anaset.records, a)) != "REC" + model.top[size_t(a)]) return false;
    for (int b = 0; b < n; ++b)
      if (mat_get_cell(m, a, b) != uint32_t(uint8_t(model.at(cells, a, b)))) return false;
  }
  return true;
}

bool run(int records, int elements, bool verify, const ANABENCH &b, const std::string &sysdir) {
  const PROJECT p = generate(records, elements, 1987);
  const fs::path dir = b.work / std::to_string(records);
  fs::create_directories(dir);
  DBSOURCE src;
  std::string err;
  if (db_parse(source_of(p), src, err, (sysdir + "/").c_str()) != 1 ||
      db_write(src, (dir / "pcqdd").c_str(), err) != 1) {
    std::fprintf(stderr, "dnm_bench: %s\n", err.c_str());
    return false;
  }
  if (anagen_enter("dnm", dir.string()) != 1) return false;
  ana_setup("DNM");
  std::vector<STEP> steps;
  steps.push_back(measure("scan", [] { SCAN_QUILL_DATABASE(); }));
  steps.push_back(measure("explosion", [] { ana_explode_contents(2); }));
  steps.push_back(measure("Phase Four", [] { ana_dnm_phase_four(); }));
  steps.push_back(measure("Phase Five", [] { ana_dnm_phase_five(); }));
  steps.push_back(measure("Processing DAE", [] { ana_dnm_entity_records(); }));
  steps.push_back(measure("Phase Six", [] { ana_dnm_phase_six(); }));
  steps.push_back(measure("seven reports", [] {
    dev_open_output("reports.txt");
    for (int k = 1; k <= 7; ++k) ana_dnm_report(k, RPAGE_FILE);
    dev_close_output();
  }));
  steps.push_back(measure("report 7", [] {
    dev_open_output("report7.txt");
    ana_dnm_report(7, RPAGE_FILE);
    dev_close_output();
  }));
  const long report_bytes = long(fs::file_size(dir / "reports.txt"));

  MODEL m(p);
  steps[1].memory_ms = anagen_timed([&] { m.explosion(); });
  steps[2].memory_ms = anagen_timed([&] { m.phase_four_five(); });
  steps[4].memory_ms = anagen_timed([&] { m.entity_records(); });
  steps[5].memory_ms = anagen_timed([&] { m.phase_six(); });
  steps[7].memory_ms = anagen_timed([&] { m.report(7); });

  std::printf("%6d records (%d normalized top-level), %d elements, %d data entities in %d "
              "relationships, %ld report bytes\n",
              vlist_count(anaset.content_records), vlist_count(anaset.records),
              vlist_count(anaset.elements), vlist_count(anaset.dar_list), int(p.relations.size()),
              report_bytes);
  std::printf("  %-15s %10s %12s %10s %10s %10s\n", "step", "store ms", "cells read", "loads",
              "writebacks", "memory ms");
  for (const STEP &s : steps) {
    char mem[16] = "";
    if (s.memory_ms >= 0) std::snprintf(mem, sizeof mem, "%.1f", s.memory_ms);
    std::printf("  %-15s %10.1f %12ld %10ld %10ld %10s\n", s.name, s.ms, s.cells, s.loads,
                s.writebacks, mem);
  }
  bool ok = true;
  if (verify) {
    auto fail = [&](const char *what) {
      std::fprintf(stderr, "dnm_bench: %s differ\n", what);
      ok = false;
    };
    if (!same_cells(anaset.rec_dependencies, m, m.dep)) fail("record dependencies");
    if (!same_cells(anaset.entity_record_rels, m, m.rels)) fail("record relationships");
    rpage_set_els_store(collect);
    for (int k : {3, 4, 6, 7}) {
      ana_dnm_report(k, RPAGE_ELS);
      if (g_keys != m.report(k)) fail(("report " + std::to_string(k) + "'s pairs").c_str());
    }
    std::printf("  store and memory agree: %s\n", ok ? "yes" : "NO");
  }
  vm_store_close(0);
  anagen_leave(b);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string sysdir = SUITE_SYS_DIR_VALUE;
  ANABENCH b;
  if (!anagen_begin(b, "dnm", "DNM_BENCH_TINY", argc, argv, sysdir)) return 2;
  bool ok = true;
  for (int r : anagen_sizes(b)) ok = run(r, r * 5 / 2, r <= 500, b, sysdir) && ok;
  return anagen_end(b, ok);
}
