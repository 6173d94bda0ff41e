// The virtual matrix store against std::map and SQLite (in memory and on
// disk): matrix cell inserts in ascending, descending and random key order,
// full row and column scans, and 20 interleaved lists built with
// find-or-add. The store runs with the pool a run gets (VS_CACHE_PAGES
// buffers of 512 bytes, 2 MB), SQLite with its default page cache of the
// same 2 MB, without syncs (the page file is never synced either). After
// the runs a table gives the operations per second of each engine, the
// store's ratio to each, its page loads per operation and its cache hit
// ratio.
//
//   vstore_bench            the full set (minutes)
//   vstore_bench --tiny     a few small cases (seconds; also VSTORE_BENCH_TINY=1)
// The page file and the SQLite disk file go to the directory TMP names.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vstore/matrix.h"
#include "vstore/vlist.h"
#include "vstore/vstore.h"

namespace {

// Read by register_all when it picks the sizes, so main has to set it before registering.
bool g_tiny = false;

struct Result {
  double ops_per_s = 0;
  // The three page figures stay at -1 for engines other than the store, since only its runs pass a
  // VSTATS to record.
  double loads_per_op = -1;
  double writebacks_per_op = -1;
  double hit_ratio = -1;
};
// scenario -> engine -> result, in registration order of the scenarios.
std::vector<std::string> g_order;
std::map<std::string, std::map<std::string, Result>> g_results;

const char *const k_engines[] = {"vstore", "map", "sqlite-mem", "sqlite-disk"};

std::string tmp_dir() {
  const char *t = std::getenv("TMP");
  return t && *t ? t : ".";
}

// ---- engines ---------------------------------------------------------------

struct Cells {
  // Engines are deleted through the base pointer of make_cells; the virtual destructor is what
  // lets the store stop and SQLite close and remove its file.
  virtual ~Cells() = default;
  virtual void put(int r, int c, uint32_t v) = 0;
  virtual uint32_t get(int r, int c) = 0;
  // Workloads bracket their calls with begin and commit for every engine; those without
  // transactions inherit these empty versions.
  virtual void begin() {}
  virtual void commit() {}
};

// vm_start and vm_stop take no handle, so the page file is state of the whole process and only one
// store engine may live at a time. The workloads keep to this by creating their engine inside the
// iteration and dropping it at the end.
struct StoreCells : Cells {
  MATRIX *m;
  StoreCells() {
    arena_reset();
    // A throw here leaves the constructor unfinished, so the destructor and its vm_stop do not run
    // for a store that never started.
    if (vm_start("vstbench.vol") != 1) throw std::runtime_error("cannot start the page file");
    m = mat_create("bench", nullptr, nullptr, 8);
  }
  ~StoreCells() override { vm_stop(0); }
  void put(int r, int c, uint32_t v) override { mat_set_cell(m, r, c, v); }
  uint32_t get(int r, int c) override { return mat_get_cell(m, r, c); }
};

struct MapCells : Cells {
  std::map<uint32_t, uint8_t> m;
  // Row in the upper 16 bits, column in the lower: row 2, column 5 gives 2 * 65536 + 5 = 131077.
  // The map thus sorts by row, then column. Both numbers must stay below 65536, which the largest
  // dimension of 30000 does. Values are cut to 8 bits.
  void put(int r, int c, uint32_t v) override { m[uint32_t(r) << 16 | uint32_t(c)] = uint8_t(v); }
  uint32_t get(int r, int c) override {
    auto it = m.find(uint32_t(r) << 16 | uint32_t(c));
    return it == m.end() ? 0 : it->second;
  }
};

struct Sql {
  sqlite3 *db = nullptr;
  std::string path;
  explicit Sql(bool disk) {
    path = disk ? tmp_dir() + "/vstbench.sqlite" : ":memory:";
    // Removes a file left by an earlier run, so each disk case starts with an empty database.
    if (disk) std::remove(path.c_str());
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite open");
    exec("PRAGMA synchronous=OFF");  // the page file never syncs either
    // Keeps the rollback journal in memory, so the disk case writes no journal file next to the
    // database.
    exec("PRAGMA journal_mode=MEMORY");
  }
  ~Sql() {
    sqlite3_close(db);
    if (path != ":memory:") std::remove(path.c_str());
  }
  void exec(const char *q) {
    char *err = nullptr;
    if (sqlite3_exec(db, q, nullptr, nullptr, &err) != SQLITE_OK) {
      // The message belongs to SQLite and has to be copied before it is freed, as the exception is
      // thrown after that.
      std::string e = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(e);
    }
  }
  // The caller owns the statement and has to finalize it before the database closes.
  sqlite3_stmt *prep(const char *q) {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, q, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    return s;
  }
};

struct SqlCells : Cells {
  Sql sql;
  sqlite3_stmt *ins, *sel;
  explicit SqlCells(bool disk) : sql(disk) {
    // The table has to exist before the two statements are prepared, since SQLite resolves its
    // name at that point. WITHOUT ROWID stores the rows in the tree of the primary key itself, so
    // a lookup by k needs no second index.
    sql.exec("CREATE TABLE cells(k INTEGER PRIMARY KEY, v INTEGER) WITHOUT ROWID");
    ins = sql.prep("INSERT OR REPLACE INTO cells VALUES(?, ?)");
    sel = sql.prep("SELECT v FROM cells WHERE k = ?");
  }
  // This body runs before the member sql is destroyed, so the statements are gone when
  // sqlite3_close is called; with open statements it would refuse to close.
  ~SqlCells() override {
    sqlite3_finalize(ins);
    sqlite3_finalize(sel);
  }
  void begin() override { sql.exec("BEGIN"); }
  void commit() override { sql.exec("COMMIT"); }
  void put(int r, int c, uint32_t v) override {
    sqlite3_bind_int64(ins, 1, int64_t(uint32_t(r) << 16 | uint32_t(c)));
    // Cut to 8 bits as in MapCells, so both engines hold the same values.
    sqlite3_bind_int(ins, 2, int(v & 0xFF));
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  uint32_t get(int r, int c) override {
    sqlite3_bind_int64(sel, 1, int64_t(uint32_t(r) << 16 | uint32_t(c)));
    // A cell never written reads as 0, as in MapCells. The value is fetched before the reset,
    // which ends access to the result row.
    uint32_t v = sqlite3_step(sel) == SQLITE_ROW ? uint32_t(sqlite3_column_int(sel, 0)) : 0;
    sqlite3_reset(sel);
    return v;
  }
};

// Gives a new, empty engine on each call. A name other than the first two selects SQLite, in
// memory unless it is "sqlite-disk".
std::unique_ptr<Cells> make_cells(const std::string &e) {
  if (e == "vstore") return std::make_unique<StoreCells>();
  if (e == "map") return std::make_unique<MapCells>();
  return std::make_unique<SqlCells>(e == "sqlite-disk");
}

// Each engine keeps separate lists of texts; find_or_add gives the index of a text and appends it
// first if the list lacks it.
struct Lists {
  virtual ~Lists() = default;
  virtual int find_or_add(int list, const std::string &text) = 0;
  virtual void begin() {}
  virtual void commit() {}
};

struct StoreLists : Lists {
  std::vector<VLIST *> l;
  explicit StoreLists(int n) {
    arena_reset();
    if (vm_start("vstbench.vol") != 1) throw std::runtime_error("cannot start the page file");
    for (int i = 0; i < n; i++) l.push_back(vlist_create(("list " + std::to_string(i)).c_str()));
  }
  ~StoreLists() override { vm_stop(0); }
  int find_or_add(int list, const std::string &t) override { return vlist_find_or_add(l[size_t(list)], t.c_str()); }
};

struct MapLists : Lists {
  std::vector<std::map<std::string, int>> m;
  explicit MapLists(int n) : m(size_t(n)) {}
  int find_or_add(int list, const std::string &t) override {
    auto &mm = m[size_t(list)];
    // The size is taken before the insertion, so a new text gets the next free index from 0 up,
    // and emplace leaves an existing entry alone. In an empty list "ENTITY-3" gets 0, the next new
    // text 1, and "ENTITY-3" again returns 0.
    return mm.emplace(t, int(mm.size())).first->second;
  }
};

struct SqlLists : Lists {
  Sql sql;
  sqlite3_stmt *ins, *sel;
  // The next free index of each list, starting at 0. Keeping it here saves a counting query per
  // added text.
  std::vector<int> count;
  SqlLists(int n, bool disk) : sql(disk), count(size_t(n)) {
    sql.exec("CREATE TABLE items(list INTEGER, text TEXT, idx INTEGER, PRIMARY KEY(list, text)) WITHOUT ROWID");
    ins = sql.prep("INSERT INTO items VALUES(?, ?, ?)");
    sel = sql.prep("SELECT idx FROM items WHERE list = ? AND text = ?");
  }
  ~SqlLists() override {
    sqlite3_finalize(ins);
    sqlite3_finalize(sel);
  }
  void begin() override { sql.exec("BEGIN"); }
  void commit() override { sql.exec("COMMIT"); }
  int find_or_add(int list, const std::string &t) override {
    sqlite3_bind_int(sel, 1, list);
    sqlite3_bind_text(sel, 2, t.c_str(), int(t.size()), SQLITE_STATIC);
    // Stored indexes start at 0, so -1 can stand for a text that is not there. Only then is the
    // insert run, which makes an add cost two statements and a find one.
    int r = sqlite3_step(sel) == SQLITE_ROW ? sqlite3_column_int(sel, 0) : -1;
    sqlite3_reset(sel);
    if (r >= 0) return r;
    r = count[size_t(list)]++;
    sqlite3_bind_int(ins, 1, list);
    sqlite3_bind_text(ins, 2, t.c_str(), int(t.size()), SQLITE_STATIC);
    sqlite3_bind_int(ins, 3, r);
    sqlite3_step(ins);
    sqlite3_reset(ins);
    return r;
  }
};

std::unique_ptr<Lists> make_lists(const std::string &e, int n) {
  if (e == "vstore") return std::make_unique<StoreLists>(n);
  if (e == "map") return std::make_unique<MapLists>(n);
  return std::make_unique<SqlLists>(n, e == "sqlite-disk");
}

// ---- workloads ---------------------------------------------------------------

// `cells` distinct cells of a dim x dim matrix, spread evenly in key order.
std::vector<std::pair<int, int>> cell_keys(int dim, int cells, const std::string &order) {
  std::vector<std::pair<int, int>> k;
  uint64_t total = uint64_t(dim) * uint64_t(dim);
  // For 100,000 cells in 1000 x 1000 the stride is 10: (0,0), (0,10), and so on, 100 in each row.
  // The caller must ask for at least one cell and no more than dim * dim; beyond that the stride
  // of 1 would run past the last row.
  uint64_t stride = std::max<uint64_t>(1, total / uint64_t(cells));
  for (int i = 0; i < cells; i++) {
    uint64_t ix = uint64_t(i) * stride;
    k.push_back({int(ix / uint64_t(dim)), int(ix % uint64_t(dim))});
  }
  if (order == "descending") std::reverse(k.begin(), k.end());
  // A fixed seed gives each engine the same shuffled order. An order name not tested here leaves
  // the keys ascending.
  if (order == "random") std::shuffle(k.begin(), k.end(), std::mt19937(42));
  return k;
}

void record(benchmark::State &st, const std::string &scenario, const std::string &engine, double secs,
            long ops, const VSTATS *vs) {
  Result r;
  r.ops_per_s = secs > 0 ? double(ops) / secs : 0;
  st.counters["ops_per_s"] = r.ops_per_s;
  if (vs) {
    r.loads_per_op = double(vs->loads) / double(ops);
    r.writebacks_per_op = double(vs->writebacks) / double(ops);
    // A run without lookups gets 0 instead of a division by zero.
    r.hit_ratio = vs->lookups ? double(vs->hits) / double(vs->lookups) : 0;
    st.counters["loads_per_op"] = r.loads_per_op;
    st.counters["writebacks_per_op"] = r.writebacks_per_op;
    st.counters["hit_ratio"] = r.hit_ratio;
  }
  // Has to come before the next line, which creates the scenario's entry and would make it look
  // already known.
  if (!g_results.count(scenario)) g_order.push_back(scenario);
  g_results[scenario][engine] = r;
}

using Clock = std::chrono::steady_clock;

void bm_insert(benchmark::State &st, std::string engine, int dim, int cells, std::string order) {
  auto keys = cell_keys(dim, cells, order);
  std::string scenario = "insert " + std::to_string(dim) + "x" + std::to_string(dim) + " " +
                         std::to_string(cells) + " " + order;
  for (auto _ : st) {
    auto e = make_cells(engine);
    // Reset once the engine exists, so page traffic from starting the store is not charged to the
    // inserts.
    vol_stats_reset();
    auto t0 = Clock::now();
    e->begin();
    uint32_t v = 1;
    // Values run from 1 to 255 and never reach 0, which reads as an absent cell: v = 254 gives
    // 255, v = 255 gives 1.
    for (auto [r, c] : keys) e->put(r, c, v++ % 255 + 1);
    // The commit is inside the timed part, so SQLite's cost of writing out the transaction counts.
    e->commit();
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(secs);
    // Read while the engine is still alive, as it is destroyed at the end of the iteration. The
    // counters are the store's, so record gets them for that engine alone.
    VSTATS vs = vol_stats();
    record(st, scenario, engine, secs, long(keys.size()), engine == "vstore" ? &vs : nullptr);
  }
}

void bm_scan(benchmark::State &st, std::string engine, int dim, int cells, bool rows, int lines) {
  // The cells go in shuffled and untimed. Nothing empties a cache between this fill and the scan,
  // so the scan starts with whatever the fill left there.
  auto keys = cell_keys(dim, cells, "random");
  std::string scenario = std::string(rows ? "scan rows " : "scan columns ") + std::to_string(dim) + "x" +
                         std::to_string(dim) + " " + std::to_string(cells) + " (" + std::to_string(lines) +
                         " lines)";
  for (auto _ : st) {
    auto e = make_cells(engine);
    e->begin();
    uint32_t v = 1;
    for (auto [r, c] : keys) e->put(r, c, v++ % 255 + 1);
    e->commit();
    vol_stats_reset();
    auto t0 = Clock::now();
    uint64_t sum = 0;
    long ops = 0;
    e->begin();  // one read transaction: no file lock per lookup
    for (int l = 0; l < lines; l++) {
      // Spreads the lines over the matrix: 50 lines of 30000 give 0, 600, 1200 up to 29400.
      int line = int(int64_t(l) * dim / lines);
      // Each position of a line is read, filled or not, so 50 lines of 30000 are 1,500,000
      // lookups. Most find nothing: with 100,000 cells in that matrix the stride is 9000 and row 0
      // holds just four.
      for (int i = 0; i < dim; i++, ops++) sum += rows ? e->get(line, i) : e->get(i, line);
    }
    e->commit();
    benchmark::DoNotOptimize(sum);
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(secs);
    VSTATS vs = vol_stats();
    record(st, scenario, engine, secs, ops, engine == "vstore" ? &vs : nullptr);
  }
}

void bm_lists(benchmark::State &st, std::string engine, int ops, int distinct) {
  // The texts are built once before the timed loop and from a fixed seed, so the engines get the
  // same sequence and string building is not measured.
  std::mt19937 rng(7);
  std::vector<std::string> words;
  for (int i = 0; i < ops; i++) words.push_back("ENTITY-" + std::to_string(rng() % unsigned(distinct)));
  std::string scenario = "20 lists find-or-add " + std::to_string(ops) + " ops, " + std::to_string(distinct) +
                         " texts each";
  for (auto _ : st) {
    auto e = make_lists(engine, 20);
    vol_stats_reset();
    auto t0 = Clock::now();
    e->begin();
    long sum = 0;
    // Consecutive calls go to different lists, so the lists grow side by side. In the full set
    // each gets 40,000 / 20 = 2,000 calls over 1,000 possible texts, a mix of adds and finds.
    for (int i = 0; i < ops; i++) sum += e->find_or_add(i % 20, words[size_t(i)]);
    e->commit();
    benchmark::DoNotOptimize(sum);
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(secs);
    VSTATS vs = vol_stats();
    record(st, scenario, engine, secs, ops, engine == "vstore" ? &vs : nullptr);
  }
}

void register_all() {
  std::vector<int> dims = g_tiny ? std::vector<int>{1000} : std::vector<int>{1000, 30000};
  // The full set has 72 insert, 16 scan and 4 list cases, the tiny one 12, 8 and 4. A million
  // cells fill the 1000 matrix completely but only one cell in 900 of the 30000 one, so dense and
  // sparse storage are both covered.
  std::vector<int> counts = g_tiny ? std::vector<int>{1000} : std::vector<int>{1000, 100000, 1000000};
  for (int dim : dims)
    for (int cells : counts)
      for (const char *order : {"ascending", "descending", "random"})
        for (const char *e : k_engines) {
          std::string name = std::string("insert/") + e + "/" + std::to_string(dim) + "/" + std::to_string(cells) +
                             "/" + order;
          benchmark::RegisterBenchmark(name.c_str(), bm_insert, std::string(e), dim, cells, std::string(order))
              ->Iterations(1)
              ->UseManualTime()
              ->Unit(benchmark::kMillisecond);
        }
  int scan_cells = g_tiny ? 1000 : 100000;
  int lines = g_tiny ? 5 : 50;
  for (int dim : dims)
    for (bool rows : {true, false})
      for (const char *e : k_engines) {
        std::string name = std::string(rows ? "scan-rows/" : "scan-columns/") + e + "/" + std::to_string(dim);
        benchmark::RegisterBenchmark(name.c_str(), bm_scan, std::string(e), dim, scan_cells, rows, lines)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
  int ops = g_tiny ? 1000 : 40000;
  int distinct = g_tiny ? 50 : 1000;
  for (const char *e : k_engines) {
    std::string name = std::string("lists/") + e;
    benchmark::RegisterBenchmark(name.c_str(), bm_lists, std::string(e), ops, distinct)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

void print_summary() {
  std::printf("\n%-58s %12s %12s %12s %12s %8s %8s %8s %9s %6s\n", "scenario", "vstore op/s", "map op/s",
              "sqlmem op/s", "sqldisk op/s", "/map", "/sqlmem", "/sqldisk", "loads/op", "hits");
  for (const std::string &s : g_order) {
    auto &r = g_results[s];
    // Tests with count first, so an engine left out by a filter shows 0 and gains no empty entry.
    auto ops = [&](const char *e) { return r.count(e) ? r[e].ops_per_s : 0.0; };
    auto ratio = [&](const char *e) { return ops(e) > 0 ? ops("vstore") / ops(e) : 0.0; };
    // Without a store run the defaults are printed: -1.0000 loads per operation and -100.0% hits.
    Result v = r.count("vstore") ? r["vstore"] : Result{};
    std::printf("%-58s %12.0f %12.0f %12.0f %12.0f %8.3f %8.3f %8.3f %9.4f %5.1f%%\n", s.c_str(), ops("vstore"),
                ops("map"), ops("sqlite-mem"), ops("sqlite-disk"), ratio("map"), ratio("sqlite-mem"),
                ratio("sqlite-disk"), v.loads_per_op, 100.0 * v.hit_ratio);
  }
}

}  // namespace

// Reports a store failure on stderr and returns, so the benchmark itself does not stop the run
// here.
int bench_failure(int16_t module, int16_t func, int16_t code, int16_t nonfatal) {
  std::fprintf(stderr, "store failure %d/%d/%d%s\n", module, func, code, nonfatal ? "" : " (fatal)");
  return 0;
}

int main(int argc, char **argv) {
  // Installed before the first engine is created, so that a failure while starting the page file
  // is reported as well.
  vs_set_fail(bench_failure);
  std::vector<char *> args;
  for (int i = 0; i < argc; i++) {
    if (std::strcmp(argv[i], "--tiny") == 0)
      g_tiny = true;
    else
      args.push_back(argv[i]);
  }
  if (const char *t = std::getenv("VSTORE_BENCH_TINY"); t && *t && *t != '0') g_tiny = true;
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_summary();
  return 0;
}
