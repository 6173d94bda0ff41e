// Record Content's phases over generated record structures of growing size:
// the explosion, the shared element counts (quadratic in the top-level
// records) and the overlaps, then the six reports into a file, each with
// its time, the matrix cells it read and the page store's page loads and
// write-backs; beside the same phases in memory (dense rows and bit sets)
// and SQLite's self-join for the shared counts.
//
// The records: top-level records holding overlapping windows of the
// elements (neighbours share most of theirs), shared sub-records, a diamond
// of sub-records two wide whose paths double at every level, empty
// sub-records, and records that contain themselves. On the small sizes the
// store's lists and cells must equal the in-memory ones, SQLite's counts
// theirs, and the reports written from the in-memory results must be byte
// for byte those written from the store's.
//
//   rca_bench            records 125 to 2,000 (elements 2.5 times as many)
//   rca_bench --tiny     two small sizes (seconds; also RCA_BENCH_TINY=1)
// The page files and report files go below the directory TMP names.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "anafac/access/ahelp.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/dca.h"
#include "anafac/analyses/explode.h"
#include "anafac/output/dev.h"
#include "anafac/output/rpage.h"
#include "bench/anagen/anagen.h"
#include "platform/sys.h"
#include "ui/msg.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"
#include "vstore/vstore.h"

namespace fs = std::filesystem;

namespace {

// ---- the generated records ----------------------------------------------------

struct SHAPE {
  std::vector<std::string> names;                         // content_records order
  std::vector<std::vector<int>> subs;                     // record members, ascending
  std::vector<std::vector<std::pair<int, uint8_t>>> own;  // element members, ascending
  int elements = 0;
  int diamond_depth = 0;
};

SHAPE generate(int records, int elements, uint32_t seed) {
  std::mt19937 rng(seed);
  SHAPE s;
  s.elements = elements;
  auto add = [&](const std::string &name) {
    s.names.push_back(name);
    s.subs.emplace_back();
    s.own.emplace_back();
    return static_cast<int>(s.names.size()) - 1;
  };
  auto element = [&](int r, int e, uint8_t mark) { s.own[r].push_back({e % elements, mark}); };
  int depth = 3;
  while ((2 << depth) < records / 8 && depth < 10) ++depth;
  s.diamond_depth = depth;
  const int nsub = std::max(2, records / 10), nempty = records / 100 + 1, nloop = records / 200 + 1;
  const int fixed = 1 + 2 * depth + nsub + nempty + 3 * nloop;
  const int ntop = std::max(4, records - fixed);
  std::vector<int> tops, shared, empties;
  for (int i = 0; i < ntop; ++i) tops.push_back(add("TOP-" + std::to_string(100000 + i).substr(1)));
  const int diamond = add("DIAMOND");
  std::vector<std::pair<int, int>> levels;
  for (int k = 1; k <= depth; ++k)
    levels.push_back(
        {add("DIAMOND-" + std::to_string(k) + "A"), add("DIAMOND-" + std::to_string(k) + "B")});
  for (int i = 0; i < nsub; ++i)
    shared.push_back(add("SUB-" + std::to_string(10000 + i).substr(1)));
  for (int i = 0; i < nempty; ++i)
    empties.push_back(add("EMPTY-" + std::to_string(1000 + i).substr(1)));
  std::vector<int> loops;
  for (int i = 0; i < nloop; ++i) {
    const int a = add("LOOP-" + std::to_string(1000 + i).substr(1) + "A");
    const int b = add("LOOP-" + std::to_string(1000 + i).substr(1) + "B");
    const int self = add("SELF-" + std::to_string(1000 + i).substr(1));
    s.subs[a].push_back(b);
    s.subs[b].push_back(a);
    s.subs[self].push_back(self);
    element(a, int(rng() % elements), 'E');
    element(b, int(rng() % elements), 'E');
    element(self, int(rng() % elements), 'E');
    loops.push_back(a);
  }
  // The diamond: every record of a level holds both of the next level.
  s.subs[diamond] = {levels[0].first, levels[0].second};
  for (int k = 0; k < depth; ++k) {
    auto [a, b] = levels[static_cast<size_t>(k)];
    if (k + 1 < depth) {
      s.subs[a] = {levels[static_cast<size_t>(k) + 1].first,
                   levels[static_cast<size_t>(k) + 1].second};
      s.subs[b] = s.subs[a];
    }
    element(a, elements - 1 - 2 * k, 'E');
    element(b, elements - 2 - 2 * k, 'E');
  }
  // Shared sub-records: short windows; some hold an empty record.
  for (size_t i = 0; i < shared.size(); ++i) {
    const int start = int(rng() % elements), width = 3 + int(rng() % 6);
    for (int e = 0; e < width; ++e) element(shared[i], start + e, 'E');
    if (i % 7 == 0) s.subs[shared[i]].push_back(empties[i / 7 % empties.size()]);
  }
  // Top-level records: overlapping windows sliding slowly over the
  // elements, a key first, a few shared sub-records, now and then the
  // diamond or a recursive record.
  for (int i = 0; i < ntop; ++i) {
    const int r = tops[static_cast<size_t>(i)];
    const int start = int(int64_t(i) * (elements - 64) / ntop), width = 20 + int(rng() % 28);
    element(r, start, 'K');
    for (int e = 1; e < width; ++e)
      if (rng() % 8) element(r, start + e, 'E');
    for (int k = int(rng() % 3); k > 0; --k) s.subs[r].push_back(shared[rng() % shared.size()]);
    if (i % 20 == 0) s.subs[r].push_back(diamond);
    if (i % 50 == 1) s.subs[r].push_back(loops[static_cast<size_t>(i / 50) % loops.size()]);
  }
  for (auto &v : s.subs) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  }
  for (auto &v : s.own) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end(), [](auto a, auto b) { return a.first == b.first; }),
            v.end());
  }
  return s;
}

// ---- the in-memory implementation --------------------------------------------

// A record's all-level contents: dense marks by element and the elements
// set, in the order they were set.
struct ROW {
  std::vector<uint8_t> mark;
  std::vector<int> set;
  void put(int e, uint8_t v) {
    if (static_cast<size_t>(e) >= mark.size()) mark.resize(static_cast<size_t>(e) + 1, 0);
    if (!mark[static_cast<size_t>(e)]) set.push_back(e);
    mark[static_cast<size_t>(e)] = v;
  }
};

struct NAMES {
  std::vector<std::string> items;
  std::unordered_map<std::string, int> index;
  int add(const std::string &t) {
    auto it = index.find(t);
    if (it != index.end()) return it->second;
    items.push_back(t);
    index.emplace(t, static_cast<int>(items.size()) - 1);
    return static_cast<int>(items.size()) - 1;
  }
};

struct MODEL {
  const SHAPE &s;
  std::vector<ROW> all;
  std::vector<std::vector<int>> subs;
  NAMES elements, empty, spare, records;
  std::vector<int> top;  // content index of each kept record
  std::vector<uint8_t> on_path;
  std::vector<std::vector<uint64_t>> bits;  // kept records' elements
  std::vector<std::vector<int>> shared;     // j >= i
  std::vector<std::vector<uint8_t>> overlap;

  explicit MODEL(const SHAPE &shape) : s(shape) {}

  int explode(int a, int b) {
    if (on_path[static_cast<size_t>(b)]) {
      spare.add("REC" + s.names[static_cast<size_t>(b)]);
      return 0;
    }
    on_path[static_cast<size_t>(b)] = 1;
    int count = 0;
    for (int i : subs[static_cast<size_t>(b)]) {
      ++count;
      explode(b, i);
    }
    on_path[static_cast<size_t>(b)] = 0;
    ROW &rb = all[static_cast<size_t>(b)];
    for (int e : rb.set) {
      ++count;
      all[static_cast<size_t>(a)].put(e, rb.mark[static_cast<size_t>(e)]);
    }
    if (count == 0) {
      const std::string item = "REC" + s.names[static_cast<size_t>(b)];
      const int x = elements.add(item);
      empty.add(item);
      all[static_cast<size_t>(a)].put(x, 'R');
    }
    return count;
  }

  void explosion(const std::vector<std::string> &scan_empty) {
    const size_t n = s.names.size();
    for (int e = 0; e < s.elements; ++e) elements.add("ELE" + element_name(e));
    for (const std::string &t : scan_empty) empty.add(t);
    all.assign(n, ROW{});
    subs = s.subs;
    on_path.assign(n, 0);
    for (size_t r = 0; r < n; ++r)
      for (auto [e, m] : s.own[r]) all[r].put(e, m);
    for (size_t r = 0; r < n; ++r)
      for (int c : subs[r]) {
        on_path[r] = 1;
        explode(static_cast<int>(r), c);
        on_path[r] = 0;
      }
    std::vector<uint8_t> contained(n, 0);
    for (size_t r = 0; r < n; ++r)
      for (int c : subs[r]) contained[static_cast<size_t>(c)] = 1;
    for (size_t r = 0; r < n; ++r)
      if (!contained[r]) {
        records.add("REC" + s.names[r]);
        top.push_back(static_cast<int>(r));
      }
  }

  void shared_counts() {
    const size_t n = top.size(), words = (elements.items.size() + 63) / 64;
    bits.assign(n, std::vector<uint64_t>(words, 0));
    for (size_t i = 0; i < n; ++i)
      for (int e : all[static_cast<size_t>(top[i])].set)
        bits[i][static_cast<size_t>(e) / 64] |= uint64_t(1) << (e % 64);
    shared.assign(n, std::vector<int>(n, 0));
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i; j < n; ++j) {
        int k = 0;
        for (size_t w = 0; w < words; ++w) k += std::popcount(bits[i][w] & bits[j][w]);
        shared[i][j] = k;
      }
  }

  void overlaps() {
    const size_t n = top.size();
    overlap.assign(n, std::vector<uint8_t>(n, 0));
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i; j < n; ++j) {
        overlap[i][j] = static_cast<uint8_t>(ana_dca_percent(shared[i][j], shared[i][i]));
        overlap[j][i] = static_cast<uint8_t>(ana_dca_percent(shared[i][j], shared[j][j]));
      }
  }

  static std::string element_name(int e) { return std::to_string(100000 + e).substr(1); }
};

// ---- SQLite: the shared counts as a self-join ----------------------------------

struct SQL {
  sqlite3 *db = nullptr;
  SQL() {
    sqlite3_open(":memory:", &db);
    exec("CREATE TABLE c(rec INTEGER, ele INTEGER)");
  }
  ~SQL() { sqlite3_close(db); }
  void exec(const char *q) { sqlite3_exec(db, q, nullptr, nullptr, nullptr); }
  void load(const MODEL &m) {
    exec("BEGIN");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO c VALUES(?, ?)", -1, &st, nullptr);
    for (size_t i = 0; i < m.top.size(); ++i)
      for (int e : m.all[static_cast<size_t>(m.top[i])].set) {
        sqlite3_bind_int(st, 1, static_cast<int>(i));
        sqlite3_bind_int(st, 2, e);
        sqlite3_step(st);
        sqlite3_reset(st);
      }
    sqlite3_finalize(st);
    exec("COMMIT");
    exec("CREATE INDEX ce ON c(ele, rec)");
  }
  // (i, j, count) for j >= i with a count above 0.
  std::vector<std::array<int, 3>> shared() {
    std::vector<std::array<int, 3>> out;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT a.rec, b.rec, count(*) FROM c a JOIN c b ON a.ele = b.ele AND "
                       "a.rec <= b.rec GROUP BY a.rec, b.rec ORDER BY a.rec, b.rec",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      out.push_back(
          {sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2)});
    sqlite3_finalize(st);
    return out;
  }
};

// ---- the store --------------------------------------------------------------------

struct PHASE {
  const char *name;
  ANASTEP step;
};

PHASE measure(const char *name, const std::function<void()> &body) {
  return {name, anagen_measure(body)};
}

void fill_store(const SHAPE &s, std::vector<std::string> &scan_empty) {
  ANASET &a = anaset;
  for (const std::string &n : s.names) vlist_append(a.content_records, ("REC" + n).c_str());
  for (int e = 0; e < s.elements; ++e)
    vlist_append(a.elements, ("ELE" + MODEL::element_name(e)).c_str());
  for (size_t r = 0; r < s.names.size(); ++r) {
    for (int c : s.subs[r]) mat_set_cell(a.rec_contains_rec, int(r), c, 'R');
    for (auto [e, m] : s.own[r]) mat_set_cell(a.rec_contains_ele, int(r), e, m);
    // As the scan does: a record without members is empty.
    if (s.subs[r].empty() && s.own[r].empty()) {
      scan_empty.push_back("REC" + s.names[r]);
      vlist_append(a.empty_records, scan_empty.back().c_str());
    }
  }
}

std::string items(VLIST *l) {
  std::string out;
  for (int i = 0; i < vlist_count(l); ++i) out += std::string(vlist_item(l, i)) + "\n";
  return out;
}
std::string items(const NAMES &n) {
  std::string out;
  for (const std::string &t : n.items) out += t + "\n";
  return out;
}

void write_reports(const char *file) {
  dev_open_output(file);
  for (int k = 1; k <= 6; ++k) ana_dca_report(k, RPAGE_FILE);
  dev_close_output();
}

std::string slurp(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The store against the in-memory results: lists, cells, and the reports
// written from the in-memory results (put into lists and a matrix of their
// own in the same store) against the store's own.
bool check(const MODEL &m, const std::vector<std::array<int, 3>> &sql) {
  ANASET &a = anaset;
  bool ok = true;
  auto fail = [&](const char *what) {
    std::fprintf(stderr, "rca_bench: %s differ\n", what);
    ok = false;
  };
  if (items(a.records) != items(m.records)) fail("top-level records");
  if (items(a.elements) != items(m.elements)) fail("elements");
  if (items(a.empty_records) != items(m.empty)) fail("empty records");
  if (items(a.spare_list) != items(m.spare)) fail("recursive records");
  const int n = vlist_count(a.records);
  std::vector<ROWCELL> row;
  for (int i = 0; i < n && ok; ++i) {
    ana_read_row(a.contents_all_b, i, row);
    const ROW &mr = m.all[static_cast<size_t>(m.top[static_cast<size_t>(i)])];
    size_t set = 0;
    for (const ROWCELL &c : row)
      if (c.value != mr.mark[static_cast<size_t>(c.col)]) fail("all-level contents");
    for (uint8_t v : mr.mark) set += v != 0;
    if (set != row.size()) fail("all-level contents");
    for (int j = 0; j < n; ++j) {
      if (j >= i && int(mat_get_cell(a.shared_count, i, j)) !=
                        m.shared[static_cast<size_t>(i)][static_cast<size_t>(j)])
        fail("shared counts");
      if (mat_get_cell(a.overlap, i, j) !=
          m.overlap[static_cast<size_t>(i)][static_cast<size_t>(j)])
        fail("overlaps");
      if (!ok) break;
    }
  }
  for (const auto &q : sql)
    if (q[2] != m.shared[static_cast<size_t>(q[0])][static_cast<size_t>(q[1])]) {
      fail("SQLite's shared counts");
      break;
    }
  write_reports("store.txt");
  const ANASET saved = a;
  a.records = vlist_create("Record Entities");
  a.empty_records = vlist_create("Empty Records ");
  a.spare_list = vlist_create("");
  a.overlap = mat_create("Percentage Overlap", a.records, a.records, 8);
  for (const std::string &t : m.records.items) vlist_append(a.records, t.c_str());
  for (const std::string &t : m.empty.items) vlist_append(a.empty_records, t.c_str());
  for (const std::string &t : m.spare.items) vlist_append(a.spare_list, t.c_str());
  for (size_t i = 0; i < m.overlap.size(); ++i)
    for (size_t j = 0; j < m.overlap.size(); ++j)
      mat_set_cell(a.overlap, int(i), int(j), m.overlap[i][j]);
  write_reports("model.txt");
  a = saved;
  if (slurp("store.txt") != slurp("model.txt")) fail("report files");
  return ok;
}

bool run(int records, int elements, bool verify, const fs::path &work) {
  const SHAPE s = generate(records, elements, 1987);
  ana_setup("DCA");
  std::vector<std::string> scan_empty;
  fill_store(s, scan_empty);
  std::vector<PHASE> phases;
  phases.push_back(measure("explosion", [] { ana_explode_contents(1); }));
  phases.push_back(measure("shared counts", [] { ana_dca_shared(); }));
  phases.push_back(measure("overlaps", [] { ana_dca_overlap(); }));
  phases.push_back(measure("six reports", [] { write_reports("reports.txt"); }));
  const long report_bytes = static_cast<long>(fs::file_size(work / "reports.txt"));

  MODEL m(s);
  double mt[3];
  mt[0] = anagen_timed([&] { m.explosion(scan_empty); });
  mt[1] = anagen_timed([&] { m.shared_counts(); });
  mt[2] = anagen_timed([&] { m.overlaps(); });
  SQL sql;
  sql.load(m);
  std::vector<std::array<int, 3>> counts;
  const double sql_ms = anagen_timed([&] { counts = sql.shared(); });

  std::printf("%6d records (%d top-level, diamond %d deep), %d elements, %ld report bytes\n",
              static_cast<int>(s.names.size()), vlist_count(anaset.records), s.diamond_depth,
              vlist_count(anaset.elements), report_bytes);
  std::printf("  %-14s %10s %12s %10s %10s %10s %10s\n", "phase", "store ms", "cells read", "loads",
              "writebacks", "memory ms", "SQLite ms");
  for (size_t i = 0; i < phases.size(); ++i) {
    const PHASE &p = phases[i];
    char mem[16] = "", sq[16] = "";
    if (i < 3) std::snprintf(mem, sizeof mem, "%.1f", mt[i]);
    if (i == 1) std::snprintf(sq, sizeof sq, "%.1f", sql_ms);
    std::printf("  %-14s %10.1f %12ld %10ld %10ld %10s %10s\n", p.name, p.step.ms, p.step.cells,
                p.step.loads, p.step.writebacks, mem, sq);
  }
  bool ok = true;
  if (verify) {
    ok = check(m, counts);
    std::printf("  store, memory and SQLite agree; report files identical: %s\n",
                ok ? "yes" : "NO");
  }
  vm_store_close(0);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  ANABENCH b;
  if (!anagen_begin(b, "rca", "RCA_BENCH_TINY", argc, argv)) return 2;
  bool ok = true;
  for (int r : anagen_sizes(b)) ok = run(r, r * 5 / 2, r <= 250, b.work) && ok;
  return anagen_end(b, ok);
}
