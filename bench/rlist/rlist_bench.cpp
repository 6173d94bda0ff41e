// The record lists against std::sort / std::set_union in memory and SQLite
// (temporary tables, ORDER BY, UNION), in one run: a sort of 100,000 rows of
// 112 bytes by a 32-byte text key, and the union of two sorted lists of
// 50,000 rows each (a quarter of them in both), the record lists working
// through a buffer of 3360 bytes (30 rows) and their spill files. Each
// engine loads its rows, does the work and reads every result row back;
// the union's inputs are loaded before its clock starts. After the runs a
// table gives the rows per second of each engine, the record lists' ratio
// to each, and their spill-file reads and writes per row.
//
//   rlist_bench            the full set
//   rlist_bench --tiny     2,000 rows (seconds; also RLIST_BENCH_TINY=1)
// The spill files and SQLite's temporary files go to the directory TMP names.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dict/rlist.h"
#include "platform/pfile.h"

namespace {

// A row holds its key in bytes 0 to 31 and 80 bytes of payload after it. BUFFER is 30 * 112, so a
// new ROW calls for a new BUFFER if the lists are still to hold 30 whole rows.
constexpr int ROW = 112;
constexpr int KEY = 32;
constexpr unsigned BUFFER = 3360;
using Row = std::array<unsigned char, ROW>;
using Clock = std::chrono::steady_clock;

// Decides the row count in make_data, so main has to settle it before the data is built.
bool g_tiny = false;

struct Result {
  double rows_per_s = 0;
  // Both spill figures stay at -1, meaning not measured, for the engines whose runs hand record no
  // file counts.
  double spill_reads = -1;   // per row
  double spill_writes = -1;
  size_t out_rows = 0;
};
// Scenarios in the order they were first recorded; g_results alone would give them back in
// alphabetical order.
std::vector<std::string> g_order;
std::map<std::string, std::map<std::string, Result>> g_results;
const char *const k_engines[] = {"rlist", "std", "sqlite"};

// Rows with random 32-character keys (upper-case letters and digits) and a
// payload that follows from the key.
Row make_row(std::mt19937 &rng) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  Row r{};
  for (int i = 0; i < KEY; i++) r[size_t(i)] = static_cast<unsigned char>(alphabet[rng() % 36]);
  // Byte 32 is byte 0 plus 32 and byte 64 is byte 0 plus 64, so a key starting with 'A' (65) gives
  // 97 and 129 there. Equal keys therefore mean equal rows, which the union needs: SQLite compares
  // key and payload, std::set_union the key alone, and both must drop the same rows.
  for (int i = KEY; i < ROW; i++) r[size_t(i)] = static_cast<unsigned char>(r[size_t(i % KEY)] + i);
  return r;
}
// strncmp would stop at a zero byte, but make_row puts none into a key. The order is thus that of
// the 32 bytes, the same one SQLite uses for BLOB values.
bool key_less(const Row &a, const Row &b) {
  return std::strncmp(reinterpret_cast<const char *>(a.data()), reinterpret_cast<const char *>(b.data()), KEY) < 0;
}

std::vector<Row> g_sort_rows, g_a, g_b;

void make_data() {
  const int n = g_tiny ? 2000 : 100000;
  // The fixed seed gives the same rows in every run, so figures from two runs can be compared.
  std::mt19937 rng(20);
  g_sort_rows.clear();
  for (int i = 0; i < n; i++) g_sort_rows.push_back(make_row(rng));
  // A and B: n / 2 rows each, n / 8 of them in both.
  g_a.clear();
  g_b.clear();
  for (int i = 0; i < n / 2; i++) g_a.push_back(make_row(rng));
  for (int i = 0; i < n / 2 - n / 8; i++) g_b.push_back(make_row(rng));
  // Takes every third row of g_a while it is still unsorted. For n = 100,000 the last index is
  // 12,499 * 3 = 37,497, inside the 50,000 rows of g_a, and no index comes twice. The union should
  // then have 50,000 + 50,000 - 12,500 = 87,500 rows.
  for (int i = 0; i < n / 8; i++) g_b.push_back(g_a[size_t(i) * 3]);
  // Both the merge and std::set_union need sorted inputs, so this has to follow the copying of the
  // shared rows.
  std::sort(g_a.begin(), g_a.end(), key_less);
  std::sort(g_b.begin(), g_b.end(), key_less);
}

// Throws instead of returning a status, so that a failed engine call cannot end up as a timing in
// the table.
void check(bool ok, const char *what) {
  if (!ok) throw std::runtime_error(what);
}

// Rates are based on the input rows, while out is kept for the comparison of the engines: a full
// union counts 100,000 rows here and gives 87,500. A repeated run of the same engine overwrites
// its earlier result.
void record(benchmark::State &st, const std::string &scenario, const std::string &engine, double secs,
            size_t rows, size_t out, const PfStats *io) {
  if (std::find(g_order.begin(), g_order.end(), scenario) == g_order.end()) g_order.push_back(scenario);
  Result &r = g_results[scenario][engine];
  r.rows_per_s = secs > 0 ? double(rows) / secs : 0;
  r.out_rows = out;
  if (io) {
    r.spill_reads = double(io->reads) / double(rows);
    r.spill_writes = double(io->writes) / double(rows);
  }
  st.counters["rows/s"] = r.rows_per_s;
}

// ---- the record lists --------------------------------------------------------

unsigned char g_buffers[3][BUFFER];

// Returns the list open; the caller closes it. Each list open at the same time needs a buffer of
// its own, which is why the union uses three of g_buffers and the sort one.
int load_list(const std::vector<Row> &rows, unsigned char *buf) {
  int l = -1;
  check(rlist_create(ROW, buf, BUFFER, &l) == 1, "rlist_create");
  for (size_t i = 0; i < rows.size(); i++) check(rlist_put(l, int32_t(i), rows[i].data()) == 1, "rlist_put");
  return l;
}
size_t drain_list(int l) {
  int32_t n = 0;
  rlist_count(l, &n);
  Row r;
  long sum = 0;
  for (int32_t i = 0; i < n; i++) {
    check(rlist_get(l, i, r.data()) == 1, "rlist_get");
    sum += r[0];
  }
  // Without a visible use of the sum the compiler could drop work whose time is to be measured.
  benchmark::DoNotOptimize(sum);
  return size_t(n);
}

// ---- SQLite --------------------------------------------------------------------

struct Sql {
  sqlite3 *db = nullptr;
  Sql() {
    // An empty file name gives SQLite a private temporary database, and temp_store = FILE keeps
    // the temporary tables out of memory, so that SQLite may spill to disk like the record lists.
    check(sqlite3_open("", &db) == SQLITE_OK, "sqlite3_open");
    exec("PRAGMA temp_store = FILE");
  }
  ~Sql() { sqlite3_close(db); }
  void exec(const char *sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql); }
  void load(const char *table, const std::vector<Row> &rows) {
    exec((std::string("CREATE TEMP TABLE ") + table + " (k BLOB, v BLOB)").c_str());
    // One transaction around the whole load; otherwise each insert would be a transaction of its
    // own and dominate the load time.
    exec("BEGIN");
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v2(db, (std::string("INSERT INTO ") + table + " VALUES (?, ?)").c_str(), -1, &s,
                             nullptr) == SQLITE_OK, "prepare insert");
    for (const Row &r : rows) {
      // SQLITE_STATIC makes SQLite read the row in place. That holds because the row outlives the
      // step, and the next pass binds new pointers before it steps again.
      sqlite3_bind_blob(s, 1, r.data(), KEY, SQLITE_STATIC);
      sqlite3_bind_blob(s, 2, r.data() + KEY, ROW - KEY, SQLITE_STATIC);
      check(sqlite3_step(s) == SQLITE_DONE, "insert");
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    exec("COMMIT");
  }
  size_t drain(const char *sql) {
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK, sql);
    size_t n = 0;
    Row r;
    while (sqlite3_step(s) == SQLITE_ROW) {
      // The column pointers are valid only until the next step, so the row is copied out at once.
      // The fixed lengths rely on load having stored 32 and 80 bytes.
      std::memcpy(r.data(), sqlite3_column_blob(s, 0), KEY);
      std::memcpy(r.data() + KEY, sqlite3_column_blob(s, 1), ROW - KEY);
      ++n;
    }
    benchmark::DoNotOptimize(r);
    sqlite3_finalize(s);
    return n;
  }
};

// ---- scenarios -------------------------------------------------------------------

void bm_sort(benchmark::State &st, const std::string &engine) {
  for (auto _ : st) {
    // Loading is part of the sort's time for each engine; for std it is the copy of the vector.
    // Clean-up counts too, as the list, the vector and the database are gone before the clock is
    // read again.
    const auto t0 = Clock::now();
    size_t out = 0;
    PfStats io{};
    if (engine == "rlist") {
      const int l = load_list(g_sort_rows, g_buffers[0]);
      // Reset after the load and read before the drain, so the spill figures cover the sort alone
      // although the time covers all three steps.
      pf_stats_reset();
      const RLSORTSPEC spec{'T', 0, KEY, 1};
      check(rlist_sort(l, &spec) == 1, "rlist_sort");
      io = pf_stats();
      out = drain_list(l);
      rlist_close(l);
    } else if (engine == "std") {
      std::vector<Row> v = g_sort_rows;
      std::sort(v.begin(), v.end(), key_less);
      benchmark::DoNotOptimize(v.data());
      out = v.size();
    } else {
      Sql q;
      q.load("t", g_sort_rows);
      out = q.drain("SELECT k, v FROM t ORDER BY k");
    }
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(secs);
    record(st, "sort", engine, secs, g_sort_rows.size(), out, engine == "rlist" ? &io : nullptr);
  }
}

void bm_union(benchmark::State &st, const std::string &engine) {
  for (auto _ : st) {
    size_t out = 0;
    PfStats io{};
    double secs = 0;
    if (engine == "rlist") {
      const int a = load_list(g_a, g_buffers[0]), b = load_list(g_b, g_buffers[1]);
      int r = -1;
      check(rlist_create(ROW, g_buffers[2], BUFFER, &r) == 1, "rlist_create");
      pf_stats_reset();
      const auto t0 = Clock::now();
      check(rlist_merge(a, b, RL_UNION, r, KEY) == 1, "rlist_merge");
      io = pf_stats();
      out = drain_list(r);
      // Unlike in bm_sort, the clock stops before the lists are closed.
      secs = std::chrono::duration<double>(Clock::now() - t0).count();
      for (int l : {a, b, r}) rlist_close(l);
    } else if (engine == "std") {
      std::vector<Row> v;
      // Room for both inputs is reserved before the clock starts, so the union is not charged for
      // growing the vector.
      v.reserve(g_a.size() + g_b.size());
      const auto t0 = Clock::now();
      std::set_union(g_a.begin(), g_a.end(), g_b.begin(), g_b.end(), std::back_inserter(v), key_less);
      benchmark::DoNotOptimize(v.data());
      out = v.size();
      secs = std::chrono::duration<double>(Clock::now() - t0).count();
    } else {
      Sql q;
      q.load("a", g_a);
      q.load("b", g_b);
      const auto t0 = Clock::now();
      out = q.drain("SELECT k, v FROM a UNION SELECT k, v FROM b ORDER BY k");
      secs = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    st.SetIterationTime(secs);
    record(st, "union", engine, secs, g_a.size() + g_b.size(), out, engine == "rlist" ? &io : nullptr);
  }
}

void register_all() {
  for (const char *e : k_engines) {
    benchmark::RegisterBenchmark((std::string("sort/") + e).c_str(), bm_sort, std::string(e))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("union/") + e).c_str(), bm_union, std::string(e))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

int print_summary() {
  std::printf("\n%-8s %8s %13s %13s %13s %8s %8s %12s %12s\n", "scenario", "rows", "rlist rows/s", "std rows/s",
              "sqlite rows/s", "/std", "/sqlite", "reads/row", "writes/row");
  int status = 0;
  for (const std::string &s : g_order) {
    auto &r = g_results[s];
    auto rate = [&](const char *e) { return r.count(e) ? r[e].rows_per_s : 0.0; };
    // Above 1 the record lists are faster; 0 stands for an engine that has no rate.
    auto ratio = [&](const char *e) { return rate(e) > 0 ? rate("rlist") / rate(e) : 0.0; };
    const Result &l = r["rlist"];
    std::printf("%-8s %8zu %13.0f %13.0f %13.0f %8.3f %8.3f %12.2f %12.2f\n", s.c_str(), l.out_rows, rate("rlist"),
                rate("std"), rate("sqlite"), ratio("std"), ratio("sqlite"), l.spill_reads, l.spill_writes);
    // Every engine must give the same number of rows.
    for (const char *e : k_engines)
      if (r.count(e) && r[e].out_rows != l.out_rows) {
        std::fprintf(stderr, "%s: %s gave %zu rows, rlist %zu\n", s.c_str(), e, r[e].out_rows, l.out_rows);
        status = 1;
      }
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  // Collects the arguments without --tiny, which is this program's own switch, and passes the rest
  // to the benchmark library.
  std::vector<char *> args;
  for (int i = 0; i < argc; i++) {
    if (std::strcmp(argv[i], "--tiny") == 0) g_tiny = true;
    else args.push_back(argv[i]);
  }
  // An empty value or one starting with '0' leaves the full set in place.
  if (const char *t = std::getenv("RLIST_BENCH_TINY"); t && *t && *t != '0') g_tiny = true;
  make_data();
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The exit status is 1 when the engines disagree on a row count, so a script can notice a wrong
  // result as well as a crash.
  return print_summary();
}
