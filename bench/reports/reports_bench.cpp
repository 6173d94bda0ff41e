// The built-in reports over a project dictionary of 50,000 Elements: the
// Summary to a file and the List on the (headless) screen, for every name
// ("*") and for the 1% whose names start with "ZZ" ("ZZ*"). Beside them:
//   - the same Summary with its keyed walk started at the name's prefix (a
//     name selection "=" "ZZ*" instead of the built-in "ZZ*"); its file is
//     compared with the built-in's byte for byte;
//   - SQLite selecting the same Elements from an indexed table by
//     "name LIKE 'ZZ%'" (case-sensitive, so the index serves it) and writing
//     the same Summary lines.
// A table gives each run's time per 1,000 reported Elements, the file-layer
// reads per 1,000 (the keyed reads of the walk) and the ratio to SQLite.
//
//   reports_bench            50,000 Elements
//   reports_bench --tiny     2,000 (seconds; also REPORTS_BENCH_TINY=1)
// Its files go to a directory of its own below /tmp.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/meta.h"
#include "dict/queue.h"
#include "platform/pfile.h"
#include "platform/sys.h"
#include "reports/builtin.h"
#include "reports/rpt.h"
#include "tools/dictbuild/dictbuild.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"
#include "bench/reports/rptbench.h"

namespace fs = std::filesystem;

namespace {

using namespace rptbench;
using Clock = std::chrono::steady_clock;

bool g_tiny = false;
int g_elements = 50000;
std::string g_dir;

struct Result {
  double secs = 0;
  size_t rows = 0;
  double reads = -1;
  std::string file;
};
std::map<std::string, Result> g_results;
std::vector<std::string> g_order;

std::string element_name(int i) {
  char b[16];
  // Every hundredth Element is a "ZZ" one.
  std::snprintf(b, sizeof b, i % 100 == 0 ? "ZZ%06d" : "E%07d", i);
  return b;
}
std::string alt_of(int i) { return "alternate of " + std::to_string(i); }
std::string def_of(int i) { return "Definition of the element number " + std::to_string(i); }

std::string setup() {
  g_elements = g_tiny ? 2000 : 50000;
  g_dir = "/tmp/rb" + std::to_string(getpid());
  fs::remove_all(g_dir);
  fs::create_directories(g_dir + "/s");
  for (const char *f : {"qdd190.msg", "sld.cmp", "SLD.LST"})
    fs::copy_file(std::string(SUITE_SYS_DIR_VALUE) + "/" + f, g_dir + "/s/" + f);
  std::string src = "stamp \"BENCH\" 870301\n";
  for (int i = 1; i <= g_elements; i++)
    src += "entity ELE \"" + element_name(i) + "\"\ntext 120 \"" + alt_of(i) + "\"\ntext 216 \"" + def_of(i) + "\"\n";
  DBSOURCE db;
  std::string err;
  check(db_parse(src, db, err) == 1, err);
  check(db_write(db, (g_dir + "/pcqdd").c_str(), err) == 1, err);
  return g_dir;
}

void record(benchmark::State &st, const std::string &name, double secs, size_t rows, double reads,
            const std::string &file) {
  if (!g_results.count(name)) g_order.push_back(name);
  g_results[name] = Result{secs, rows, reads, file};
  st.counters["ms/1000"] = rows ? secs * 1e6 / double(rows) : 0;
}

std::string pattern32(const char *p) {
  std::string s = p;
  s.resize(32, ' ');
  return s;
}

// The Summary lines of a file: those that begin with an Element's name.
size_t rows_of(const std::string &text) {
  size_t n = 0, p = 0;
  auto digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  while ((p = text.find("\r\n", p)) != std::string::npos) {
    p += 2;
    if ((text.compare(p, 1, "E") == 0 && digit(p + 1)) || (text.compare(p, 2, "ZZ") == 0 && digit(p + 2))) n++;
  }
  return n;
}

// The built-in Summary (or, with `from_prefix`, its walk started at the
// prefix) to a file.
void bm_summary(benchmark::State &st, const char *pattern, bool from_prefix) {
  for (auto _ : st) {
    const std::string out = std::string(from_prefix ? "P" : "S") + (pattern[0] == '*' ? "ALL" : "ZZ") + ".TXT";
    const std::string keys = "f{F1}{End}" + out + "{Enter}";
    scrtest_keys(keys.c_str());
    pf_stats_reset();
    const auto t0 = Clock::now();
    if (!from_prefix) {
      check(rpt_run_builtin(type_by_code_or_name("ELE", 3), nullptr, 0x10, pattern32(pattern).c_str(), nullptr, 0) ==
                1, "summary");
    } else {
      RPTDEF *def = nullptr;
      RPTRUN *ctx = nullptr;
      check(rpt_def_alloc(&def) == 1 && rpt_ctx_alloc(&ctx) == 1, "alloc");
      check(rpt_def_builtin(type_by_code_or_name("ELE", 3), nullptr, pattern32(pattern).c_str(), 0x10, def) == 1,
            "definition");
      std::memset(def->sel[1].rule[0], 0, RPT_RULE_LEN);
      std::snprintf(def->sel[1].rule[0], RPT_RULE_LEN, "= \"%s\"", pattern);
      check(rpt_execute(def, ctx) == 1, "summary from the prefix");
      rpt_ctx_free(ctx);
      rpt_def_free(def);
    }
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    const double reads = double(pf_stats().reads);
    st.SetIterationTime(secs);
    const std::string text = slurp(g_dir + "/" + out);
    const size_t rows = rows_of(text);
    record(st, std::string(from_prefix ? "summary-from-prefix " : "summary ") + pattern, secs, rows,
           rows ? reads * 1000 / double(rows) : 0, text);
  }
}

// The built-in List on the headless screen, every pause answered.
void bm_list(benchmark::State &st, const char *pattern) {
  for (auto _ : st) {
    const int n = pattern[0] == '*' ? g_elements : g_elements / 100;
    std::string keys;
    for (int i = 0; i <= n / 21 + 1; i++) keys += "{Idle 40}{Enter}";
    scrtest_keys(keys.c_str());
    pf_stats_reset();
    const auto t0 = Clock::now();
    check(rpt_run_builtin(type_by_code_or_name("ELE", 3), nullptr, 0x800, pattern32(pattern).c_str(), nullptr, 0) ==
              1, "list");
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    const double reads = double(pf_stats().reads);
    ph_keys_clear();
    st.SetIterationTime(secs);
    record(st, std::string("list ") + pattern, secs, size_t(n), reads * 1000 / double(n), "");
  }
}

// SQLite: the same Elements from an indexed table, written as Summary lines
// (LIKE case-sensitive, so that the index serves it).
struct LikeSql : Sql {
  LikeSql() : Sql(g_dir) { exec("PRAGMA case_sensitive_like = ON"); }
};

void load_sql() {
  LikeSql q;
  q.exec("DROP TABLE IF EXISTS ele");
  q.exec("CREATE TABLE ele (name TEXT PRIMARY KEY, alt TEXT, def TEXT)");
  q.exec("BEGIN");
  sqlite3_stmt *s = nullptr;
  check(sqlite3_prepare_v2(q.db, "INSERT INTO ele VALUES (?, ?, ?)", -1, &s, nullptr) == SQLITE_OK, "insert");
  for (int i = 1; i <= g_elements; i++) {
    const std::string n = element_name(i), a = alt_of(i), d = def_of(i);
    sqlite3_bind_text(s, 1, n.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, a.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, d.c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(s) == SQLITE_DONE, "insert row");
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  q.exec("COMMIT");
}

void bm_sqlite(benchmark::State &st, const char *pattern) {
  for (auto _ : st) {
    LikeSql q;
    const auto t0 = Clock::now();
    sqlite3_stmt *s = nullptr;
    const bool all = pattern[0] == '*';
    check(sqlite3_prepare_v2(q.db,
                             all ? "SELECT name, alt, def FROM ele ORDER BY name"
                                 : "SELECT name, alt, def FROM ele WHERE name LIKE 'ZZ%' ORDER BY name",
                             -1, &s, nullptr) == SQLITE_OK, "select");
    FILE *f = std::fopen((g_dir + "/SQL.TXT").c_str(), "wb");
    check(f, "sql output");
    size_t n = 0;
    char line[140];
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::snprintf(line, sizeof line, "%-38.32s%-33.32s%.60s\r\n", sqlite3_column_text(s, 0),
                    sqlite3_column_text(s, 1), sqlite3_column_text(s, 2));
      std::fputs(line, f);
      n++;
    }
    std::fclose(f);
    sqlite3_finalize(s);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(secs);
    record(st, std::string("sqlite ") + pattern, secs, n, -1, "");
  }
}

void register_all() {
  for (const char *p : {"*", "ZZ*"}) {
    auto reg = [](const std::string &name, auto fn) {
      benchmark::RegisterBenchmark(name.c_str(), fn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    reg(std::string("summary/") + p, [p](benchmark::State &st) { bm_summary(st, p, false); });
    reg(std::string("summary-from-prefix/") + p, [p](benchmark::State &st) { bm_summary(st, p, true); });
    reg(std::string("list/") + p, [p](benchmark::State &st) { bm_list(st, p); });
    reg(std::string("sqlite/") + p, [p](benchmark::State &st) { bm_sqlite(st, p); });
  }
}

int print_summary() {
  int status = 0;
  std::printf("\n%-26s %8s %10s %10s %12s %10s\n", "run", "rows", "ms", "ms/1000", "reads/1000", "/sqlite");
  for (const std::string &name : g_order) {
    const Result &r = g_results[name];
    const std::string pattern = name.substr(name.rfind(' ') + 1);
    const Result &sql = g_results["sqlite " + pattern];
    const double per = r.rows ? r.secs * 1e6 / double(r.rows) : 0;
    const double sper = sql.rows ? sql.secs * 1e6 / double(sql.rows) : 0;
    std::printf("%-26s %8zu %10.1f %10.3f %12.1f %10.2f\n", name.c_str(), r.rows, r.secs * 1000, per, r.reads,
                sper > 0 ? per / sper : 0);
    if (r.rows != sql.rows) {
      std::fprintf(stderr, "%s: %zu rows, SQLite %zu\n", name.c_str(), r.rows, sql.rows);
      status = 1;
    }
  }
  for (const char *p : {"*", "ZZ*"}) {
    const bool same = g_results[std::string("summary ") + p].file == g_results[std::string("summary-from-prefix ") + p].file;
    std::printf("summary %s: the walk from the prefix gives %s report\n", p, same ? "an identical" : "a DIFFERENT");
    if (!same) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  return rptbench::run_main(argc, argv, "REPORTS_BENCH_TINY", g_tiny, {setup, load_sql, register_all, print_summary});
}
