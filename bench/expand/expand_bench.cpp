// The multi-level expansion of Where Used and Expanded Output over one
// generated project dictionary, beside SQLite finding the same rows with a
// recursive query over a table of the same pairs:
//   - chain: Expanded Output of the first of 30 Records, each holding the
//     next (a containment chain 30 deep);
//   - where used: Where Used of one Element held by 1,000 Records (its
//     relationship record keeps 447 of them, the format's limit);
//   - wide: Expanded Output of that Element (each Record's row follows the
//     row that reached it);
//   - tree: Expanded Output of the root of 1,000 Records held in a binary
//     tree, each holding 9 Elements of its own (10,000 entities).
// Each expansion runs through rel_expand_levels as the report driver calls
// it. A table gives rows per second (the rows handed back in tree order),
// the bytes written to spill files, the file-layer reads of the dictionary
// per row (all reads less those of the spill files), and SQLite's rows per
// second. SQLite's rows are each entity's rows at the first level that
// reaches it; both sides must give the same set of (level, row).
//
//   expand_bench          the sizes above
//   expand_bench --tiny   a chain of 30, 50 Records, a tree of 50 (seconds;
//                         also EXPAND_BENCH_TINY=1)
// Its files go to a directory of its own below /tmp.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dict/dictfile.h"
#include "dict/els.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/relrec.h"
#include "dict/relrow.h"
#include "dict/rlist.h"
#include "platform/pfile.h"
#include "reports/builtin.h"
#include "reports/expand.h"
#include "reports/format.h"
#include "reports/rpt.h"
#include "tools/dictbuild/dictbuild.h"
#include "bench/reports/rptbench.h"

namespace fs = std::filesystem;

namespace {

using namespace rptbench;
using Clock = std::chrono::steady_clock;
using Row = std::tuple<int, std::string, std::string, std::string>;  // level, A, verb, B

constexpr int kChain = 30, kTreeElements = 9;
constexpr int kTypeEle = 1, kTypeRec = 2;
bool g_tiny = false;
int g_holders = 1000, g_tree = 1000;
std::string g_dir;

struct Pair {
  std::string a, verb, b;  // keys as "CODE name"
};
std::vector<Pair> g_pairs;

struct Result {
  double secs = 0;
  size_t rows = 0;
  long long spill = 0;
  double reads = 0;
  std::set<Row> levels;
};
std::map<std::string, Result> g_ours, g_sql;

std::string num(const char *prefix, int i) {
  char b[16];
  std::snprintf(b, sizeof b, "%s%04d", prefix, i);
  return b;
}

struct ExpandBuilder : Builder {
  int items = 0;
  void entity(int type, const std::string &name) {
    Builder::entity(type, name);
    items = 0;
  }
  // The record being built holds the Element or Record: the form row and
  // the stored entry its save derives.
  void holds(const std::string &record, const std::string &name, bool sub) {
    const int item = 212 + items * 42;
    text(item, name);
    int16(item + 32, 1);
    int16(item + 34, ++items);
    text(item + 36, sub ? "R" : "E");
    const std::string b = std::string(sub ? "REC " : "ELE ") + name;
    g_pairs.push_back({"REC " + record, "Contains", b});
    // The named entity's relationship record keeps at most REL_MAX entries
    // (the rest go to rels.log): the first ones derived.
    if (++held[b] <= REL_MAX) g_pairs.push_back({b, "Contained-In", "REC " + record});
  }
  std::map<std::string, int> held;
};

std::string setup() {
  g_holders = g_tiny ? 50 : 1000;
  g_tree = g_tiny ? 50 : 1000;
  g_dir = "/tmp/xb" + std::to_string(getpid());
  fs::remove_all(g_dir);
  fs::create_directories(g_dir + "/s");
  for (const char *f : {"qdd190.msg", "sld.cmp", "SLD.LST", "formsys.dat", "formsys.idx"})
    fs::copy_file(std::string(SUITE_SYS_DIR_VALUE) + "/" + f, g_dir + "/s/" + f);
  ExpandBuilder b;
  for (int i = 0; i < kChain; i++) {
    b.entity(kTypeRec, num("C", i));
    if (i + 1 < kChain) b.holds(num("C", i), num("C", i + 1), true);
    else b.holds(num("C", i), "CHAIN-END", false);
  }
  b.entity(kTypeEle, "CHAIN-END");
  b.entity(kTypeEle, "WIDE");
  for (int i = 0; i < g_holders; i++) {
    b.entity(kTypeRec, num("H", i));
    b.holds(num("H", i), "WIDE", false);
  }
  for (int i = 0; i < g_tree; i++) {
    b.entity(kTypeRec, num("T", i));
    for (int k = 0; k < kTreeElements; k++) b.holds(num("T", i), num("E", i * kTreeElements + k), false);
    for (int c : {2 * i + 1, 2 * i + 2})
      if (c < g_tree) b.holds(num("T", i), num("T", c), true);
  }
  for (int i = 0; i < g_tree * kTreeElements; i++) b.entity(kTypeEle, num("E", i));
  const std::string set = g_dir + "/pcqdd", sys = g_dir + "/s/";
  std::string err;
  check(db_write(b.src, set.c_str(), err,
                 [&](const char *built) { return db_derive(b.src, built, sys.c_str(), err, g_dir.c_str()); }) == 1,
        err);
  return g_dir;
}

std::string trim(const unsigned char *p, int n) {
  std::string s(reinterpret_cast<const char *>(p), static_cast<size_t>(n));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}
std::string side(const unsigned char *key) { return trim(key, 3) + " " + trim(key + 3, ENT_NAME_LEN); }

// One expansion of the entity (code and name) `levels` deep.
void expand(benchmark::State &st, const std::string &run, const char *code, const std::string &name,
            int levels) {
  RPTDEF *def = nullptr;
  check(rpt_def_alloc(&def) == 1, "definition");
  check(rpt_def_builtin(type_by_code_or_name(code, 3), nullptr, (name + std::string(32 - name.size(), ' ')).c_str(),
                        levels > 1 ? RPT_EXPANDED : RPT_WHERE_USED, def) == 1,
        "builtin " + name);
  RPTRUN *ctx = nullptr;
  check(rpt_ctx_alloc(&ctx) == 1, "context");
  for (auto _ : st) {
    int keys = -1;
    check(rlist_create_alloc(ELSITEM_LEN, 400, &keys) == 1, "keys");
    unsigned char item[ELSITEM_LEN] = {};
    std::memset(item, ' ', ELSKEY_LEN);
    std::memcpy(item, code, 3);
    std::memcpy(item + 3, name.data(), name.size());
    check(rlist_put(keys, 0, item) == 1, "key");
    ctx->inlist = static_cast<int16_t>(keys);
    pf_stats_reset();
    rlist_stats = RLSTATS{};
    RELEXPAND res;
    int reached = 0;
    const auto t0 = Clock::now();
    check(rel_expand_levels(ctx, levels, def, nullptr, &res, &reached) == 1, "expansion " + run);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    const long reads = pf_stats().reads - rlist_stats.spill_reads;
    const long long spill = rlist_stats.spill_bytes;
    st.SetIterationTime(secs);
    Result r{secs, size_t(res.count), spill, res.count ? double(reads) / double(res.count) : 0, {}};
    unsigned char row[RELROW_PAIRS_LEN];
    for (int32_t i = 0; i < res.count; i++) {
      check(rlist_get(res.list, i, row) == 1, "result row");
      r.levels.insert({row[RPT_LEVEL_BYTE], side(row), trim(row + RELROW_VERB, RELROW_VERB_LEN),
                       side(row + RELROW_KEYB)});
    }
    if (res.list >= 0) rlist_close(res.list);
    rlist_close(keys);
    st.counters["rows/s"] = secs > 0 ? double(res.count) / secs : 0;
    g_ours[run] = r;
  }
  rpt_ctx_free(ctx);
  rpt_def_free(def);
}

void load_sql() {
  Sql q(g_dir);
  q.exec("CREATE TABLE rel (a TEXT, verb TEXT, b TEXT)");
  q.exec("BEGIN");
  sqlite3_stmt *s = nullptr;
  check(sqlite3_prepare_v2(q.db, "INSERT INTO rel VALUES (?, ?, ?)", -1, &s, nullptr) == SQLITE_OK, "insert");
  for (const Pair &p : g_pairs) {
    sqlite3_bind_text(s, 1, p.a.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, p.verb.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, p.b.c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(s) == SQLITE_DONE, "pair");
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  q.exec("CREATE INDEX rel_a ON rel (a)");
  q.exec("COMMIT");
}

// Each entity's rows at the first level that reaches it, below `levels`.
void sql_expand(benchmark::State &st, const std::string &run, const std::string &key, int levels) {
  for (auto _ : st) {
    Sql q(g_dir);
    const auto t0 = Clock::now();
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v2(q.db,
                             "WITH RECURSIVE reach(e, lvl) AS (SELECT ?1, 0 UNION "
                             "SELECT r.b, reach.lvl + 1 FROM reach JOIN rel r ON r.a = reach.e "
                             "WHERE reach.lvl + 1 < ?2), "
                             "first(e, lvl) AS (SELECT e, MIN(lvl) FROM reach GROUP BY e) "
                             "SELECT first.lvl, r.a, r.verb, r.b FROM first JOIN rel r ON r.a = first.e",
                             -1, &s, nullptr) == SQLITE_OK,
          "recursive query");
    sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 2, levels);
    Result r;
    while (sqlite3_step(s) == SQLITE_ROW) {
      r.rows++;
      r.levels.insert({sqlite3_column_int(s, 0), reinterpret_cast<const char *>(sqlite3_column_text(s, 1)),
                       reinterpret_cast<const char *>(sqlite3_column_text(s, 2)),
                       reinterpret_cast<const char *>(sqlite3_column_text(s, 3))});
    }
    sqlite3_finalize(s);
    r.secs = std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(r.secs);
    g_sql[run] = r;
  }
}

struct Case {
  const char *run;
  const char *code;
  std::string name;
  int levels;
};
std::vector<Case> cases() {
  return {{"chain", "REC", num("C", 0), RPT_EXPANDED_LEVELS},
          {"where used", "ELE", "WIDE", RPT_WHERE_USED_LEVELS},
          {"wide", "ELE", "WIDE", RPT_EXPANDED_LEVELS},
          {"tree", "REC", num("T", 0), RPT_EXPANDED_LEVELS}};
}

void register_all() {
  for (const Case &c : cases()) {
    benchmark::RegisterBenchmark(c.run, [c](benchmark::State &st) { expand(st, c.run, c.code, c.name, c.levels); })
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("sqlite/") + c.run).c_str(), [c](benchmark::State &st) {
      sql_expand(st, c.run, std::string(c.code) + " " + c.name, c.levels);
    })->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
}

int print_summary() {
  int status = 0;
  std::printf("\n%-12s %9s %12s %12s %12s %10s %12s %12s\n", "run", "rows", "rows/s", "spill bytes",
              "reads/row", "levels", "sqlite rows", "sqlite rows/s");
  for (const Case &c : cases()) {
    const Result &o = g_ours[c.run], &q = g_sql[c.run];
    std::printf("%-12s %9zu %12.0f %12lld %12.2f %10zu %12zu %12.0f\n", c.run, o.rows,
                o.secs > 0 ? double(o.rows) / o.secs : 0, o.spill, o.reads, o.levels.size(), q.rows,
                q.secs > 0 ? double(q.rows) / q.secs : 0);
    if (o.levels != q.levels || o.rows == 0) {
      std::fprintf(stderr, "%s: %zu distinct rows by level, SQLite %zu\n", c.run, o.levels.size(), q.levels.size());
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  return rptbench::run_main(argc, argv, "EXPAND_BENCH_TINY", g_tiny, {setup, load_sql, register_all, print_summary});
}
