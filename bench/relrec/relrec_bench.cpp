// The relationship upkeep of a save against SQLite, in one run: a Record of
// 115 elements is saved again and again with one element replaced (it
// toggles between two names), and with all of them replaced (two sets of
// 115 names). The dictionary saves through the store (intent record with
// its commit, the derivation that touches only the relationship records of
// the elements removed and added, the rewrite); SQLite keeps the record in
// a table and the same reverse references (owner, ids, types, verb,
// direction, origin) in a table indexed by owner, working out the same
// difference and running one transaction per save (synchronous FULL).
// After the runs a table gives the saves per second, the dictionary's ratio
// to SQLite, the dictionary's file calls and syncs per save and SQLite's
// statements per save.
//
//   relrec_bench            the full set
//   relrec_bench --tiny     a few saves (seconds; also RELREC_BENCH_TINY=1)
// The work files go to the directory TMP names. The suite's compiled
// metamodel, forms and messages come from SUITE_BINARY_DIR/sys (the build
// directory by default).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/relrec.h"
#include "keyfile/kf.h"
#include "platform/input.h"
#include "platform/pfile.h"
#include "platform/sys.h"
#include "ui/shared.h"
#include "ui/util.h"

#ifndef SUITE_BINARY_DIR_VALUE
#define SUITE_BINARY_DIR_VALUE "."
#endif

namespace {

constexpr int ELEMENTS = 115;
constexpr int ITEMS = 92;       // the element list: data byte 92, 42 bytes an item
constexpr int ITEM = 42;
using Clock = std::chrono::steady_clock;

bool g_tiny = false;
int saves(bool all) { return g_tiny ? 3 : (all ? 40 : 400); }

void check(bool ok, const char *what) {
  if (!ok) throw std::runtime_error(what);
}

// The element names of a save: set 0 or 1 for the elements that change.
std::vector<std::string> names(bool all, int round) {
  std::vector<std::string> v;
  char b[40];
  for (int i = 0; i < ELEMENTS; i++) {
    const bool moves = all || i == 0;
    std::snprintf(b, sizeof b, "ELEMENT-%s-%03d", moves && (round & 1) ? "B" : "A", i);
    v.push_back(b);
  }
  return v;
}

struct Result {
  double saves_per_s = 0;
  double calls = -1, syncs = -1, statements = -1;  // per save
};
std::map<std::string, std::map<std::string, Result>> g_results;
std::vector<std::string> g_order;

void record(benchmark::State &st, const std::string &scenario, const std::string &engine, double secs, int n,
            Result r) {
  if (std::find(g_order.begin(), g_order.end(), scenario) == g_order.end()) g_order.push_back(scenario);
  r.saves_per_s = secs > 0 ? n / secs : 0;
  g_results[scenario][engine] = r;
  st.counters["saves/s"] = r.saves_per_s;
}

// ---- the dictionary ------------------------------------------------------------

std::string g_work;  // the work directory (current while the dictionary runs)

void copy_file(const std::string &from, const std::string &to) {
  check(filecopy(from.c_str(), to.c_str()) == 1, "copy of the suite's data");
}

struct Dict {
  TYPEDESC *rec = nullptr;
  Dict() {
    pf_remove("pcqdd.dat");
    pf_remove("pcqdd.idx");
    check(kf_create("pcqdd", "", 40, 0, ENT_KEY_LEN, 0, KF_KIND_VAR) == KF_OK, "kf_create");
    KFHANDLE *h = nullptr;
    check(kf_handle_new(&h) == KF_OK && kf_open(h, "pcqdd", 15, 15, KF_KIND_VAR) == KF_OK, "kf_open");
    unsigned char log[LOGREC_LEN] = {};
    ent_pad_name(log + 2, "LOG", 3);
    check(kf_add(h, log, LOGREC_LEN) == KF_OK && kf_close(h) == KF_OK, "LOG record");
    kf_handle_free(h);
    check(dict_open(&dict_files[0], "pcqdd", 0, 15, 15) == 1, "dict_open");
    dict_hooks.rel_derive = rel_derive_from_record;
    rec = type_by_code_or_name("REC", 3);
    check(rec && dict_type_attach_cursor(rec) == 1, "REC cursor");
    fill(names(true, 0));
    check(dict_add_entity(rec->cursor, RECBUF, rec->reclen, 0) == 1, "add");
  }
  ~Dict() {
    dict_close_all();
    dict_release_all();
  }
  void fill(const std::vector<std::string> &v) {
    std::memset(RECBUF, 0, RECBUF_LEN);
    std::memcpy(RECBUF, "REC", 3);
    ent_pad_name(RECBUF + 3, "ORDER-LINE", 32);
    std::memset(RECBUF + ENT_DATA_OFF, ' ', rec->reclen - ENT_DATA_OFF);
    for (size_t i = 0; i < v.size(); i++) {
      unsigned char *item = RECBUF + ENT_DATA_OFF + ITEMS + i * ITEM;
      std::memcpy(item, v[i].data(), v[i].size());
      item[36] = 'E';
    }
  }
  void save(const std::vector<std::string> &v) {
    char name[32];
    ent_pad_name(reinterpret_cast<unsigned char *>(name), "ORDER-LINE", 32);
    check(dict_read_ge(rec->cursor, RECBUF, RECBUF_LEN, name, 32, 0) == 1, "read");
    const int32_t id = ent_get32(RECBUF + ENT_ID_OFF);
    fill(v);
    ent_put32(RECBUF + ENT_ID_OFF, id);
    check(dict_modify_entity(rec->cursor, RECBUF, rec->reclen, 0) == 1, "modify");
  }
};

void bm_dict(benchmark::State &st, bool all) {
  for (auto _ : st) {
    Dict d;
    const int n = saves(all);
    pf_stats_reset();
    const auto t0 = Clock::now();
    for (int i = 1; i <= n; i++) d.save(names(all, i));
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    const PfStats io = pf_stats();
    st.SetIterationTime(secs);
    Result r;
    r.calls = double(io.opens + io.reads + io.writes + io.syncs + io.closes + io.others) / n;
    r.syncs = double(io.syncs) / n;
    st.counters["calls/save"] = r.calls;
    st.counters["syncs/save"] = r.syncs;
    st.counters["reads"] = double(io.reads) / n;
    st.counters["writes"] = double(io.writes) / n;
    st.counters["others"] = double(io.others + io.opens + io.closes) / n;
    record(st, all ? "all 115" : "one", "dict", secs, n, r);
  }
}

// ---- SQLite --------------------------------------------------------------------

struct Sql {
  sqlite3 *db = nullptr;
  long statements = 0;
  Sql() {
    pf_remove("refs.db");
    std::string host;
    pf_host_name("refs.db", host);
    check(sqlite3_open(host.c_str(), &db) == SQLITE_OK, "sqlite3_open");
    exec("PRAGMA synchronous = FULL");
    exec("CREATE TABLE ent (name TEXT PRIMARY KEY, id INTEGER, data BLOB)");
    exec("CREATE TABLE refs (owner TEXT, ida INTEGER, typea INTEGER, idb INTEGER, typeb INTEGER,"
         " verb INTEGER, dir INTEGER, origin INTEGER)");
    exec("CREATE INDEX refs_owner ON refs (owner, ida)");
    exec("BEGIN");
    put_record(names(true, 0));
    for (const std::string &e : names(true, 0)) insert_ref(e);
    exec("COMMIT");
  }
  ~Sql() {
    sqlite3_close(db);
    pf_remove("refs.db");
  }
  void exec(const char *sql) {
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql);
    statements++;
  }
  void step(sqlite3_stmt *s, const char *what) {
    const int rc = sqlite3_step(s);
    check(rc == SQLITE_DONE || rc == SQLITE_ROW, what);
    statements++;
  }
  static std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &e : v) s += e + "\n";
    return s;
  }
  void put_record(const std::vector<std::string> &v) {
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO ent VALUES ('ORDER-LINE', 1, ?)", -1, &s, nullptr);
    const std::string data = joined(v);
    sqlite3_bind_blob(s, 1, data.data(), int(data.size()), SQLITE_TRANSIENT);
    step(s, "put record");
    sqlite3_finalize(s);
  }
  std::vector<std::string> get_record() {
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM ent WHERE name = 'ORDER-LINE'", -1, &s, nullptr);
    step(s, "get record");
    std::string data(static_cast<const char *>(sqlite3_column_blob(s, 0)), size_t(sqlite3_column_bytes(s, 0)));
    sqlite3_finalize(s);
    std::vector<std::string> v;
    for (size_t p = 0, e; (e = data.find('\n', p)) != std::string::npos; p = e + 1) v.push_back(data.substr(p, e - p));
    return v;
  }
  // A statement on the references of one owner.
  void on_owner(const char *sql, const std::string &owner) {
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    sqlite3_bind_text(s, 1, owner.c_str(), -1, SQLITE_TRANSIENT);
    step(s, sql);
    sqlite3_finalize(s);
  }
  void insert_ref(const std::string &owner) { on_owner("INSERT INTO refs VALUES (?, 1, 2, 1, 2, 1, 1, 255)", owner); }
  void delete_ref(const std::string &owner) { on_owner("DELETE FROM refs WHERE owner = ? AND ida = 1", owner); }
  // One save: the old names against the new, the difference applied.
  void save(const std::vector<std::string> &v) {
    exec("BEGIN");
    const std::vector<std::string> old = get_record();
    const std::set<std::string> o(old.begin(), old.end()), n(v.begin(), v.end());
    for (const std::string &e : o)
      if (!n.count(e)) delete_ref(e);
    for (const std::string &e : n)
      if (!o.count(e)) insert_ref(e);
    put_record(v);
    exec("COMMIT");
  }
};

void bm_sqlite(benchmark::State &st, bool all) {
  for (auto _ : st) {
    Sql q;
    const int n = saves(all);
    q.statements = 0;
    const auto t0 = Clock::now();
    for (int i = 1; i <= n; i++) q.save(names(all, i));
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(secs);
    Result r;
    r.statements = double(q.statements) / n;
    st.counters["statements/save"] = r.statements;
    record(st, all ? "all 115" : "one", "sqlite", secs, n, r);
  }
}

int print_summary() {
  std::printf("\n%-8s %12s %12s %9s %11s %11s %16s\n", "replaced", "dict saves/s", "sqlite s/s", "/sqlite",
              "calls/save", "syncs/save", "sqlite stmts/save");
  for (const std::string &s : g_order) {
    Result &d = g_results[s]["dict"], &q = g_results[s]["sqlite"];
    std::printf("%-8s %12.1f %12.1f %9.3f %11.1f %11.1f %16.1f\n", s.c_str(), d.saves_per_s, q.saves_per_s,
                q.saves_per_s > 0 ? d.saves_per_s / q.saves_per_s : 0.0, d.calls, d.syncs, q.statements);
  }
  return 0;
}

// The work directory: TMP, holding the suite's system files in "s/" (a
// short relative path, as the shared block holds 40 characters).
void set_up() {
  const std::string work = env_path("TMP", "relbench");
  pf_mkdir(work.c_str());
  check(pf_host_name(work.c_str(), g_work) && psys_chdir(g_work.c_str()) == 0, "work directory");
  pf_mkdir("s");
  const char *b = std::getenv("SUITE_BINARY_DIR");
  const std::string sys = std::string(b ? b : SUITE_BINARY_DIR_VALUE) + "/sys/";
  for (const char *f : {"qdd190.msg", "sld.cmp", "formsys.dat", "formsys.idx"})
    copy_file(sys + f, std::string("s/") + f);
  psys_setenv("FORM", "s", true);
  std::memcpy(shared_blk.sysdir, "s/", 3);
  pk_set_batch(true);
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<char *> args;
  for (int i = 0; i < argc; i++) {
    if (std::strcmp(argv[i], "--tiny") == 0) g_tiny = true;
    else args.push_back(argv[i]);
  }
  if (const char *t = std::getenv("RELREC_BENCH_TINY"); t && *t && *t != '0') g_tiny = true;
  try {
    set_up();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "relrec_bench: %s\n", e.what());
    return 1;
  }
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  for (bool all : {false, true}) {
    const std::string what = all ? "all" : "one";
    benchmark::RegisterBenchmark(("dict/" + what).c_str(), bm_dict, all)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("sqlite/" + what).c_str(), bm_sqlite, all)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return print_summary();
}
