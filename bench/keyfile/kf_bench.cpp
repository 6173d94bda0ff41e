// The keyed-file manager against SQLite and Berkeley DB, the same workloads
// on each in one run:
//   1. bulk load of dictionary-shaped variable-length records (key {1,
//      type 1-44, 32-character blank-padded name}, 4-byte ids ascending,
//      100-6000 bytes, most 300-1500), in sorted and in random key order;
//   2. random point reads by key and by id;
//   3. a prefix scan of each type ({1, type}, then next while the type holds);
//   4. churn: 10% rewritten with +-30% length, 2% renamed (added under a
//      new key, the old deleted), 2% deleted and added again; then the
//      files' size against the payload;
//   5. durable updates, one at a time (change + commit);
//   6. a fixed-length user data file of 100-byte records: add, look up,
//      scan, delete.
// How the comparison is kept fair:
//   - every engine gets the same cache budget, SQLite's default of 2 MB
//     (--cache=BYTES sets another): SQLite's page cache, Berkeley DB's
//     memory pool, the keyed files' node cache and data read cache;
//   - SQLite keeps the dictionary in a rowid table whose integer primary
//     key is the id, with a unique index on the key (its natural shape for
//     a record with a key and an id); the user file is a table keyed by
//     its key (WITHOUT ROWID). It runs in WAL mode with synchronous=FULL;
//   - every bulk step is one transaction (SQLite) and ends with a commit
//     (the keyed files) or a sync (Berkeley DB); SQLite's reads and scans
//     run in one read transaction each, not one autocommit per read;
//   - the durable updates commit one change at a time: SQLite in WAL mode
//     with synchronous=FULL, Berkeley DB in a transactional environment
//     whose commits sync, the keyed files with kf_commit;
//   - setting an engine up, opening and closing it, and deleting the files
//     of an earlier run are outside the timed sections;
//   - the engines take turns step by step (each keeps its own files open
//     between its steps), so that the load of a shared machine at any
//     moment falls on all of them alike;
//   - the keyed files' rewrites and deletes are prepared as a caller of the
//     access layer prepares them: a seek (which fills the key buffer), not
//     a read of the whole record.
// After the runs a table gives the operations per second of each engine,
// the keyed files' ratio to each peer, and for the keyed files the system
// calls, syncs and node reads per operation; every keyed-file set is
// checked (as kfcheck does) when it is closed.
//
//   kf_bench            100,000 records (a minute or so)
//   kf_bench --tiny     2,000 records (seconds; also KF_BENCH_TINY=1)
//   kf_bench --cache=BYTES   another cache budget for every engine
// The files go to a new directory under the directory TMP names.
#include <benchmark/benchmark.h>
#include <db.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "keyfile/isam.h"
#include "keyfile/kf.h"
#include "keyfile/kfcheck.h"
#include "platform/pfile.h"

namespace {

using Bytes = std::vector<uint8_t>;
bool g_tiny = false;
int g_n = 100000;          // records
int g_durable = 1000;      // durable updates

// ---- the records -----------------------------------------------------------

struct Rec {
  std::string key;   // 34 bytes
  uint32_t id;
  uint32_t len;
};
std::vector<Rec> g_sorted, g_random;   // the same records in two load orders

std::string make_key(int type, const std::string &name) {
  std::string k(34, ' ');
  k[0] = 1;
  k[1] = (char)type;
  std::memcpy(&k[2], name.data(), std::min<size_t>(32, name.size()));
  return k;
}

void make_records() {
  std::mt19937 rng(42);
  std::vector<Rec> recs;
  for (int i = 0; i < g_n; i++) {
    char name[40];
    snprintf(name, sizeof name, "ENTITY-%08u-%05d", (unsigned)rng() % 100000000u, i);
    uint32_t len = rng() % 5 == 0 ? 100 + rng() % 5901 : 300 + rng() % 1201;
    recs.push_back(Rec{make_key(1 + (int)(rng() % 44), name), 0, len});
  }
  g_sorted = recs;
  std::sort(g_sorted.begin(), g_sorted.end(), [](const Rec &a, const Rec &b) { return a.key < b.key; });
  for (size_t i = 0; i < g_sorted.size(); i++) g_sorted[i].id = (uint32_t)(i + 1);
  g_random = recs;
  for (size_t i = 0; i < g_random.size(); i++) g_random[i].id = (uint32_t)(i + 1);
}

Bytes body(const std::string &key, uint32_t id, uint32_t len, char fill) {
  Bytes r(std::max<uint32_t>(len, 40), (uint8_t)fill);
  std::memcpy(r.data(), key.data(), 34);
  r[34] = r[35] = 0;
  r[36] = (uint8_t)id;
  r[37] = (uint8_t)(id >> 8);
  r[38] = (uint8_t)(id >> 16);
  r[39] = (uint8_t)(id >> 24);
  return r;
}

[[noreturn]] void fail(const std::string &what) {
  fprintf(stderr, "kf_bench: %s\n", what.c_str());
  exit(2);
}

// ---- engines ---------------------------------------------------------------

long g_cache = 2048 * 1024;   // the cache budget of every engine, bytes

// A dictionary-shaped store: 34-byte key, unique 4-byte id at 36.
struct Dict {
  virtual ~Dict() = default;
  virtual void begin() {}                          // a write transaction
  virtual void commit() = 0;                       // makes the changes durable
  virtual void begin_read() {}                     // a read transaction
  virtual void end_read() {}
  virtual void add(const std::string &k, const Bytes &r) = 0;
  virtual size_t get_key(const std::string &k) = 0;   // length read, 0 none
  virtual size_t get_id(uint32_t id) = 0;
  virtual long scan_type(int type) = 0;           // records of the type
  virtual void rewrite(const std::string &k, const Bytes &r) = 0;
  virtual void remove(const std::string &k) = 0;
  // Untimed: the engine's durable set-up for one-at-a-time commits.
  virtual void durable_setup() {}
  // One change made durable on its own.
  virtual void durable_rewrite(const std::string &k, const Bytes &r) {
    rewrite(k, r);
    commit();
  }
  virtual std::vector<std::string> files() = 0;
  virtual void settle() {}                         // untimed, before sizes are taken
};

// A fixed-length store: 34-byte key at 0, 100-byte records.
struct Fixed {
  virtual ~Fixed() = default;
  virtual void begin() {}
  virtual void commit() = 0;
  virtual void begin_read() {}
  virtual void end_read() {}
  virtual void add(const Bytes &r) = 0;
  virtual bool get(const std::string &k) = 0;
  virtual long scan() = 0;
  virtual void remove(const std::string &k) = 0;
};

// The handler as the programs start it, with the budget of the run.
// Every set the keyed files leave is checked when it is closed (kfcheck's
// check); the summary lists what was found.
std::vector<std::string> g_checks;
void kf_check(const char *name) {
  KFCHECK c;
  int r = kf_check_set(name, nullptr, false, c);
  g_checks.push_back(std::string(name) + ": " + (r == KF_OK ? "sound" : "PROBLEMS (" + std::to_string(r) + ")") + ", " +
                     std::to_string(c.records) + " records");
  if (r != KF_OK) fail(std::string("kfcheck ") + name + ": " + (c.problems.empty() ? "" : c.problems[0]));
}

void kf_setup() {
  static bool done = false;
  if (done) return;
  done = true;
  if (isam_start(g_cache, 12, 8) != 0) fail("isam_start");
}

struct KfDict : Dict {
  KFHANDLE *h = nullptr;
  Bytes buf = Bytes(16384);
  KfDict() {
    kf_setup();
    if (kf_create("pcqdd", "DAT", 40, 0, 34, 0, KF_KIND_VAR) != KF_OK) fail("kf_create pcqdd");
    if (kf_handle_new(&h) != KF_OK || kf_open(h, "pcqdd", 15, 15, KF_KIND_VAR) != KF_OK) fail("kf_open pcqdd");
  }
  ~KfDict() override {
    if (kf_close(h) != KF_OK) fail("kf_close pcqdd");
    kf_handle_free(h);
    kf_check("pcqdd");
  }
  void commit() override {
    if (kf_commit(h) != KF_OK) fail("kf_commit");
  }
  void add(const std::string &, const Bytes &r) override {
    if (int e = kf_add(h, r.data(), (int)r.size()); e != KF_OK) fail("kf_add " + std::to_string(e));
  }
  size_t get_key(const std::string &k) override {
    if (kf_read_key(h, buf.data(), (int)buf.size(), k.data(), 34, 0, 0) != KF_OK) return 0;
    return (size_t)kf_current_length(h);
  }
  size_t get_id(uint32_t id) override {
    uint8_t key[5] = {(uint8_t)id, (uint8_t)(id >> 8), (uint8_t)(id >> 16), (uint8_t)(id >> 24), 0};
    if (kf_read_key(h, buf.data(), (int)buf.size(), key, 5, 1, 0) != KF_OK) return 0;
    return (size_t)kf_current_length(h);
  }
  long scan_type(int type) override {
    uint8_t key[2] = {1, (uint8_t)type};
    if (kf_seek_key(h, key, 2, 0, 0) != KF_OK) return 0;
    if (kf_read_current(h, buf.data(), (int)buf.size(), 0) != KF_OK) return 0;
    long n = 0;
    do n++;
    while (kf_read_next(h, buf.data(), (int)buf.size(), 0) == KF_OK && buf[1] == type);
    return n;
  }
  // A seek fills the key buffer from which the old keys are built.
  void seek(const std::string &k) {
    if (kf_seek_key(h, k.data(), 34, 0, 0) != KF_OK) fail("seek: not found");
  }
  void rewrite(const std::string &k, const Bytes &r) override {
    seek(k);
    if (int e = kf_rewrite(h, r.data(), (int)r.size(), 0); e != KF_OK) fail("kf_rewrite " + std::to_string(e));
  }
  void remove(const std::string &k) override {
    seek(k);
    if (kf_delete(h, 0) != KF_OK) fail("kf_delete");
  }
  std::vector<std::string> files() override { return {"pcqdd.dat", "pcqdd.idx"}; }
};

struct KfFixed : Fixed {
  KFHANDLE *h = nullptr;
  Bytes buf = Bytes(100);
  KfFixed() {
    kf_setup();
    if (kf_create("users", "DAT", 100, 0, 34, 0, KF_KIND_FIXED) != KF_OK) fail("kf_create users");
    if (kf_handle_new(&h) != KF_OK || kf_open(h, "users", 15, 15, KF_KIND_FIXED) != KF_OK) fail("kf_open users");
  }
  ~KfFixed() override {
    if (kf_close(h) != KF_OK) fail("kf_close users");
    kf_handle_free(h);
    kf_check("users");
  }
  void commit() override {
    if (kf_commit(h) != KF_OK) fail("kf_commit");
  }
  void add(const Bytes &r) override {
    if (kf_add(h, r.data(), 100) != KF_OK) fail("kf_add users");
  }
  bool get(const std::string &k) override { return kf_read_key(h, buf.data(), 100, k.data(), 34, 0, 0) == KF_OK; }
  long scan() override {
    long n = 0;
    if (kf_seek_key(h, "", 0, 0, 4) != KF_OK) return 0;
    if (kf_read_current(h, buf.data(), 100, 0) != KF_OK) return 0;
    do n++;
    while (kf_read_next(h, buf.data(), 100, 0) == KF_OK);
    return n;
  }
  void remove(const std::string &k) override {
    if (kf_seek_key(h, k.data(), 34, 0, 0) != KF_OK || kf_delete(h, 0) != KF_OK) fail("kf_delete users");
  }
};

struct Sql {
  sqlite3 *db = nullptr;
  std::string file;
  explicit Sql(const char *f) : file(f) {
    if (sqlite3_open(f, &db) != SQLITE_OK) fail("sqlite3_open");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec(("PRAGMA cache_size=-" + std::to_string(g_cache / 1024)).c_str());
  }
  ~Sql() { sqlite3_close(db); }
  void exec(const char *s) {
    char *err = nullptr;
    if (sqlite3_exec(db, s, nullptr, nullptr, &err) != SQLITE_OK) fail(std::string("sqlite: ") + (err ? err : s));
  }
  sqlite3_stmt *prep(const char *s) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, s, -1, &st, nullptr) != SQLITE_OK) fail(std::string("sqlite prepare: ") + s);
    return st;
  }
  static void done(sqlite3_stmt *st) {
    if (sqlite3_step(st) != SQLITE_DONE) fail("sqlite step");
    sqlite3_reset(st);
  }
  bool in_tx = false;
  void tx_begin() {
    exec("BEGIN");
    in_tx = true;
  }
  void tx_end() {
    if (in_tx) exec("COMMIT");
    in_tx = false;
  }
  // The database as it stands, with its write-ahead log folded in.
  void checkpoint() { exec("PRAGMA wal_checkpoint(TRUNCATE)"); }
};

struct SqlDict : Dict, Sql {
  sqlite3_stmt *ins, *byk, *byid, *scan, *upd, *del;
  SqlDict() : Sql("dict.sqlite") {
    exec("CREATE TABLE dict(id INTEGER PRIMARY KEY, k BLOB NOT NULL, rec BLOB)");
    exec("CREATE UNIQUE INDEX dict_k ON dict(k)");
    ins = prep("INSERT INTO dict(id, k, rec) VALUES(?1, ?2, ?3)");
    byk = prep("SELECT rec FROM dict WHERE k = ?1");
    byid = prep("SELECT rec FROM dict WHERE id = ?1");
    scan = prep("SELECT rec FROM dict WHERE k >= ?1 AND k < ?2 ORDER BY k");
    upd = prep("UPDATE dict SET rec = ?2 WHERE k = ?1");
    del = prep("DELETE FROM dict WHERE k = ?1");
  }
  ~SqlDict() override {
    for (sqlite3_stmt *s : {ins, byk, byid, scan, upd, del}) sqlite3_finalize(s);
  }
  void begin() override { tx_begin(); }
  void commit() override { tx_end(); }
  void begin_read() override { tx_begin(); }
  void end_read() override { tx_end(); }
  void add(const std::string &k, const Bytes &r) override {
    sqlite3_bind_int64(ins, 1, r[36] | r[37] << 8 | r[38] << 16 | (int64_t)r[39] << 24);
    sqlite3_bind_blob(ins, 2, k.data(), 34, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 3, r.data(), (int)r.size(), SQLITE_STATIC);
    done(ins);
  }
  static size_t one(sqlite3_stmt *st) {
    size_t n = 0;
    if (sqlite3_step(st) == SQLITE_ROW) n = (size_t)sqlite3_column_bytes(st, 0);
    sqlite3_reset(st);
    return n;
  }
  size_t get_key(const std::string &k) override {
    sqlite3_bind_blob(byk, 1, k.data(), 34, SQLITE_STATIC);
    return one(byk);
  }
  size_t get_id(uint32_t id) override {
    sqlite3_bind_int64(byid, 1, id);
    return one(byid);
  }
  long scan_type(int type) override {
    uint8_t lo[2] = {1, (uint8_t)type}, hi[2] = {1, (uint8_t)(type + 1)};
    sqlite3_bind_blob(scan, 1, lo, 2, SQLITE_STATIC);
    sqlite3_bind_blob(scan, 2, hi, 2, SQLITE_STATIC);
    long n = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_blob(scan, 0));
      n++;
    }
    sqlite3_reset(scan);
    return n;
  }
  void rewrite(const std::string &k, const Bytes &r) override {
    sqlite3_bind_blob(upd, 1, k.data(), 34, SQLITE_STATIC);
    sqlite3_bind_blob(upd, 2, r.data(), (int)r.size(), SQLITE_STATIC);
    done(upd);
  }
  void remove(const std::string &k) override {
    sqlite3_bind_blob(del, 1, k.data(), 34, SQLITE_STATIC);
    done(del);
  }
  std::vector<std::string> files() override { return {"dict.sqlite", "dict.sqlite-wal"}; }
  void settle() override { checkpoint(); }
};

struct SqlFixed : Fixed, Sql {
  sqlite3_stmt *ins, *byk, *all, *del;
  SqlFixed() : Sql("users.sqlite") {
    exec("CREATE TABLE users(k BLOB PRIMARY KEY, rec BLOB) WITHOUT ROWID");
    ins = prep("INSERT INTO users(k, rec) VALUES(?1, ?2)");
    byk = prep("SELECT rec FROM users WHERE k = ?1");
    all = prep("SELECT rec FROM users ORDER BY k");
    del = prep("DELETE FROM users WHERE k = ?1");
  }
  ~SqlFixed() override {
    for (sqlite3_stmt *s : {ins, byk, all, del}) sqlite3_finalize(s);
  }
  void begin() override { tx_begin(); }
  void commit() override { tx_end(); }
  void begin_read() override { tx_begin(); }
  void end_read() override { tx_end(); }
  void add(const Bytes &r) override {
    sqlite3_bind_blob(ins, 1, r.data(), 34, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, r.data(), 100, SQLITE_STATIC);
    done(ins);
  }
  bool get(const std::string &k) override {
    sqlite3_bind_blob(byk, 1, k.data(), 34, SQLITE_STATIC);
    bool f = sqlite3_step(byk) == SQLITE_ROW;
    sqlite3_reset(byk);
    return f;
  }
  long scan() override {
    long n = 0;
    while (sqlite3_step(all) == SQLITE_ROW) n++;
    sqlite3_reset(all);
    return n;
  }
  void remove(const std::string &k) override {
    sqlite3_bind_blob(del, 1, k.data(), 34, SQLITE_STATIC);
    done(del);
  }
};

int id_of(DB *, const DBT *, const DBT *data, DBT *skey) {
  std::memset(skey, 0, sizeof *skey);
  skey->data = static_cast<char *>(data->data) + 36;
  skey->size = 4;
  return 0;
}

struct Bdb {
  static DBT dbt(const void *p, size_t n) {
    DBT t;
    std::memset(&t, 0, sizeof t);
    t.data = const_cast<void *>(p);
    t.size = (u_int32_t)n;
    return t;
  }
  Bytes buf = Bytes(16384);
  DBT out() {
    DBT t = dbt(buf.data(), 0);
    t.ulen = (u_int32_t)buf.size();
    t.flags = DB_DBT_USERMEM;
    return t;
  }
  static void check(int r, const char *what) {
    if (r != 0) fail(std::string(what) + ": " + db_strerror(r));
  }
};

// The dictionary in an environment with one memory pool of the budget.
// Until the durable step its databases are not transactional; then they
// are opened again with auto-commit, and every change is a transaction
// whose commit syncs the log.
struct BdbDict : Dict, Bdb {
  DB_ENV *env = nullptr;
  DB *db = nullptr, *sdb = nullptr;
  DB_TXN *txn = nullptr;
  BdbDict() {
    std::filesystem::create_directory("env");
    check(db_env_create(&env, 0), "db_env_create");
    check(env->set_cachesize(env, 0, (u_int32_t)g_cache, 1), "set_cachesize");
    check(env->set_lk_max_locks(env, 200000), "set_lk_max_locks");
    check(env->set_lk_max_objects(env, 200000), "set_lk_max_objects");
    check(env->open(env, "env", DB_CREATE | DB_INIT_MPOOL | DB_INIT_TXN | DB_INIT_LOG | DB_INIT_LOCK, 0644),
          "env open");
    open_dbs(0);
  }
  void open_dbs(u_int32_t flags) {
    for (auto [slot, file] : {std::pair{&db, "dict.db"}, std::pair{&sdb, "dict_id.db"}}) {
      check(db_create(slot, env, 0), "db_create");
      check((*slot)->open(*slot, nullptr, file, nullptr, DB_BTREE, DB_CREATE | flags, 0644), "db open");
    }
    check(db->associate(db, nullptr, sdb, id_of, flags), "db associate");
  }
  void close_dbs() {
    sdb->close(sdb, 0);
    db->close(db, 0);
  }
  ~BdbDict() override {
    close_dbs();
    env->close(env, 0);
  }
  void commit() override {
    check(db->sync(db, 0), "db sync");
    check(sdb->sync(sdb, 0), "db sync");
  }
  void add(const std::string &k, const Bytes &r) override {
    DBT key = dbt(k.data(), 34), data = dbt(r.data(), r.size());
    check(db->put(db, txn, &key, &data, DB_NOOVERWRITE), "db put");
  }
  size_t get_key(const std::string &k) override {
    DBT key = dbt(k.data(), 34), data = out();
    return db->get(db, nullptr, &key, &data, 0) == 0 ? data.size : 0;
  }
  size_t get_id(uint32_t id) override {
    uint8_t b[4] = {(uint8_t)id, (uint8_t)(id >> 8), (uint8_t)(id >> 16), (uint8_t)(id >> 24)};
    DBT key = dbt(b, 4), data = out();
    return sdb->get(sdb, nullptr, &key, &data, 0) == 0 ? data.size : 0;
  }
  long scan_type(int type) override {
    DBC *c = nullptr;
    check(db->cursor(db, nullptr, &c, 0), "db cursor");
    uint8_t kb[64] = {1, (uint8_t)type};
    DBT key = dbt(kb, 2), data = out();
    key.ulen = sizeof kb;
    key.flags = DB_DBT_USERMEM;
    long n = 0;
    int r = c->get(c, &key, &data, DB_SET_RANGE);
    while (r == 0 && kb[0] == 1 && kb[1] == type) {
      n++;
      r = c->get(c, &key, &data, DB_NEXT);
    }
    c->close(c);
    return n;
  }
  void rewrite(const std::string &k, const Bytes &r) override {
    DBT key = dbt(k.data(), 34), data = dbt(r.data(), r.size());
    check(db->put(db, txn, &key, &data, 0), "db put");
  }
  void remove(const std::string &k) override {
    DBT key = dbt(k.data(), 34);
    check(db->del(db, txn, &key, 0), "db del");
  }
  void durable_setup() override {
    close_dbs();
    open_dbs(DB_AUTO_COMMIT);
  }
  void durable_rewrite(const std::string &k, const Bytes &r) override {
    check(env->txn_begin(env, nullptr, &txn, 0), "txn_begin");
    rewrite(k, r);
    check(txn->commit(txn, 0), "txn commit");
    txn = nullptr;
  }
  std::vector<std::string> files() override { return {"env/dict.db", "env/dict_id.db"}; }
};

struct BdbFixed : Fixed, Bdb {
  DB *db = nullptr;
  BdbFixed() {
    check(db_create(&db, nullptr, 0), "db_create");
    check(db->set_cachesize(db, 0, (u_int32_t)g_cache, 1), "set_cachesize");
    check(db->open(db, nullptr, "users.db", nullptr, DB_BTREE, DB_CREATE, 0644), "db open users");
  }
  ~BdbFixed() override { db->close(db, 0); }
  void commit() override { check(db->sync(db, 0), "db sync"); }
  void add(const Bytes &r) override {
    DBT key = dbt(r.data(), 34), data = dbt(r.data(), 100);
    check(db->put(db, nullptr, &key, &data, DB_NOOVERWRITE), "db put users");
  }
  bool get(const std::string &k) override {
    DBT key = dbt(k.data(), 34), data = out();
    return db->get(db, nullptr, &key, &data, 0) == 0;
  }
  long scan() override {
    DBC *c = nullptr;
    check(db->cursor(db, nullptr, &c, 0), "db cursor");
    DBT key = dbt(nullptr, 0), data = out();
    long n = 0;
    while (c->get(c, &key, &data, DB_NEXT) == 0) n++;
    c->close(c);
    return n;
  }
  void remove(const std::string &k) override {
    DBT key = dbt(k.data(), 34);
    check(db->del(db, nullptr, &key, 0), "db del users");
  }
};

// ---- runs --------------------------------------------------------------------

const char *const k_engines[] = {"keyfile", "sqlite", "bdb"};

struct Result {
  double ops_per_s = 0;
  double syscalls_per_op = -1, syncs_per_op = -1, node_reads_per_op = -1;
  double size_ratio = -1;   // files against payload (churn)
};
std::vector<std::string> g_order;
std::map<std::string, std::map<std::string, Result>> g_results;

std::unique_ptr<Dict> g_dict;
std::unique_ptr<Fixed> g_fixed;
std::map<std::string, std::pair<uint32_t, uint32_t>> g_live;   // dictionary: key -> (length, id)
std::vector<Rec> g_loaded;                // the records of the dictionary, by key
uint32_t g_next_id = 0;
std::string g_dir;

std::unique_ptr<Dict> new_dict(const std::string &engine) {
  if (engine == "keyfile") return std::make_unique<KfDict>();
  if (engine == "sqlite") return std::make_unique<SqlDict>();
  return std::make_unique<BdbDict>();
}
std::unique_ptr<Fixed> new_fixed(const std::string &engine) {
  if (engine == "keyfile") return std::make_unique<KfFixed>();
  if (engine == "sqlite") return std::make_unique<SqlFixed>();
  return std::make_unique<BdbFixed>();
}

// A fresh directory for one engine's files, the earlier run's gone.
void fresh_dir(const std::string &what) {
  std::filesystem::current_path(g_dir);
  std::filesystem::remove_all(what);
  std::filesystem::create_directory(what);
  std::filesystem::current_path(what);
}

void close_all() {
  g_dict.reset();
  g_fixed.reset();
}

// Each engine's own state between its steps: the steps of all engines take
// turns, so that a busy moment of the machine falls on every engine alike.
struct EngineState {
  std::unique_ptr<Dict> dict;
  std::unique_ptr<Fixed> fixed;
  std::map<std::string, std::pair<uint32_t, uint32_t>> live;
  uint32_t next_id = 0;
  std::filesystem::path dir;
};
std::map<std::string, EngineState> g_state;

// Makes the engine's state the current one, in its directory.
void enter(const std::string &engine) {
  EngineState &st = g_state[engine];
  g_dict = std::move(st.dict);
  g_fixed = std::move(st.fixed);
  g_live = std::move(st.live);
  g_next_id = st.next_id;
  std::filesystem::current_path(st.dir.empty() ? std::filesystem::path(g_dir) : st.dir);
}
void leave(const std::string &engine) {
  EngineState &st = g_state[engine];
  st.dict = std::move(g_dict);
  st.fixed = std::move(g_fixed);
  st.live = std::move(g_live);
  g_live.clear();
  st.next_id = g_next_id;
  st.dir = std::filesystem::current_path();
}

// Untimed set-up of a bulk load: a new, empty dictionary.
void new_dictionary(const std::string &engine) {
  close_all();
  fresh_dir(engine + "-dict");
  g_dict = new_dict(engine);
}

long load(const std::vector<Rec> &order) {
  g_live.clear();
  g_dict->begin();
  for (const Rec &r : order) {
    g_dict->add(r.key, body(r.key, r.id, r.len, 'a'));
    g_live[r.key] = {r.len, r.id};
  }
  g_dict->commit();
  g_loaded = g_sorted;
  g_next_id = (uint32_t)order.size() + 1;
  return (long)order.size();
}

long reads_by_key(const std::string &) {
  std::mt19937 rng(7);
  long n = g_n;
  g_dict->begin_read();
  for (long i = 0; i < n; i++) {
    const Rec &r = g_loaded[rng() % g_loaded.size()];
    if (g_dict->get_key(r.key) != r.len) fail("read by key");
  }
  g_dict->end_read();
  return n;
}

long reads_by_id(const std::string &) {
  std::mt19937 rng(8);
  long n = g_n;
  g_dict->begin_read();
  for (long i = 0; i < n; i++) {
    uint32_t id = 1 + rng() % (uint32_t)g_sorted.size();
    if (!g_dict->get_id(id)) fail("read by id");
  }
  g_dict->end_read();
  return n;
}

long scan(const std::string &) {
  long n = 0;
  g_dict->begin_read();
  for (int t = 1; t <= 44; t++) n += g_dict->scan_type(t);
  g_dict->end_read();
  if (n != g_n) fail("scan found " + std::to_string(n));
  return n;
}

long churn(const std::string &) {
  std::mt19937 rng(9);
  long ops = 0;
  g_dict->begin();
  std::vector<Rec> recs = g_loaded;
  std::shuffle(recs.begin(), recs.end(), rng);
  size_t n = recs.size(), i = 0;
  for (; i < n / 10; i++, ops++) {   // rewrites, +-30% length
    Rec &r = recs[i];
    double f = 0.7 + (rng() % 61) / 100.0;
    r.len = std::max<uint32_t>(40, (uint32_t)(r.len * f));
    g_dict->rewrite(r.key, body(r.key, r.id, r.len, 'r'));
    g_live[r.key] = {r.len, r.id};
  }
  for (size_t j = 0; j < n / 50; j++, i++, ops += 2) {   // renames
    Rec &r = recs[i];
    std::string nk = r.key;
    nk[33] = 'Z';
    uint32_t id = g_next_id++;
    g_dict->add(nk, body(nk, id, r.len, 'n'));
    g_dict->remove(r.key);
    g_live.erase(r.key);
    g_live[nk] = {r.len, id};
  }
  for (size_t j = 0; j < n / 50; j++, i++, ops += 2) {   // delete and add again
    Rec &r = recs[i];
    g_dict->remove(r.key);
    g_dict->add(r.key, body(r.key, r.id, r.len, 'd'));
  }
  g_dict->commit();
  return ops;
}

// Untimed: the files' size against the payload after the churn.
void churn_size(const std::string &engine) {
  g_dict->settle();
  double payload = 0, size = 0;
  for (const auto &[k, l] : g_live) payload += l.first;
  for (const std::string &f : g_dict->files())
    if (std::filesystem::exists(f)) size += (double)std::filesystem::file_size(f);
  g_results["4 churn"][engine].size_ratio = size / payload;
}

long durable(const std::string &) {
  std::mt19937 rng(10);
  for (int i = 0; i < g_durable; i++) {
    auto it = g_live.begin();
    std::advance(it, (long)(rng() % std::min<size_t>(g_live.size(), 5000)));
    g_dict->durable_rewrite(it->first, body(it->first, it->second.second, it->second.first, (char)('a' + i % 26)));
  }
  return g_durable;
}

std::string fixed_key(int i) {
  char b[40];
  snprintf(b, sizeof b, "USER-%08d", (int)((uint32_t)i * 2654435761u % 100000000u));
  std::string k(34, ' ');
  std::memcpy(k.data(), b, std::strlen(b));
  return k;
}

long fixed_add(const std::string &) {
  g_fixed->begin();
  for (int i = 0; i < g_n; i++) {
    std::string k = fixed_key(i);
    Bytes r(100, 'u');
    std::memcpy(r.data(), k.data(), 34);
    g_fixed->add(r);
  }
  g_fixed->commit();
  return g_n;
}
long fixed_lookup(const std::string &) {
  std::mt19937 rng(11);
  g_fixed->begin_read();
  for (int i = 0; i < g_n; i++)
    if (!g_fixed->get(fixed_key((int)(rng() % (uint32_t)g_n)))) fail("fixed lookup");
  g_fixed->end_read();
  return g_n;
}
long fixed_scan(const std::string &) {
  g_fixed->begin_read();
  long n = g_fixed->scan();
  g_fixed->end_read();
  if (n != g_n) fail("fixed scan");
  return g_n;
}
long fixed_delete(const std::string &) {
  g_fixed->begin();
  for (int i = 0; i < g_n; i++) g_fixed->remove(fixed_key(i));
  g_fixed->commit();
  return g_n;
}

long load_sorted(const std::string &) { return load(g_sorted); }
long load_random(const std::string &) { return load(g_random); }

using StepFn = long (*)(const std::string &);
using SetupFn = void (*)(const std::string &);

void run(benchmark::State &state, const std::string &step, const std::string &engine, SetupFn setup, StepFn fn,
         SetupFn after) {
  for (auto _ : state) {
    enter(engine);
    if (setup) setup(engine);
    pf_stats_reset();
    long nodes0 = isam.node_reads, nwrites0 = isam.node_writes;
    auto t0 = std::chrono::steady_clock::now();
    long ops = fn(engine);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    Result &r = g_results[step][engine];
    r.ops_per_s = ops / s;
    if (engine == "keyfile") {
      PfStats st = pf_stats();
      r.syscalls_per_op = (double)(st.opens + st.reads + st.writes + st.syncs + st.closes + st.others) / ops;
      r.syncs_per_op = (double)st.syncs / ops;
      r.node_reads_per_op = (double)(isam.node_reads - nodes0) / ops;
      state.counters["syscalls/op"] = r.syscalls_per_op;
      state.counters["syncs/op"] = r.syncs_per_op;
      state.counters["reads/op"] = (double)st.reads / ops;
      state.counters["writes/op"] = (double)st.writes / ops;
      state.counters["node writes/op"] = (double)(isam.node_writes - nwrites0) / ops;
      state.counters["node reads/op"] = r.node_reads_per_op;
    }
    state.counters["ops/s"] = r.ops_per_s;
    if (after) after(engine);
    leave(engine);
  }
}

void register_all() {
  struct Step { const char *name; SetupFn setup; StepFn fn; SetupFn after; };
  auto fixed_setup = [](const std::string &e) {
    close_all();
    fresh_dir(e + "-users");
    g_fixed = new_fixed(e);
  };
  auto durable_setup = [](const std::string &) { g_dict->durable_setup(); };
  const Step steps[] = {
      {"1 load sorted", new_dictionary, load_sorted, nullptr},
      {"2 read by key", nullptr, reads_by_key, nullptr},
      {"2 read by id", nullptr, reads_by_id, nullptr},
      {"3 prefix scan", nullptr, scan, nullptr},
      {"4 churn", nullptr, churn, churn_size},
      {"5 durable update", durable_setup, durable, nullptr},
      {"1 load random", new_dictionary, load_random, nullptr},
      {"6 fixed add", fixed_setup, fixed_add, nullptr},
      {"6 fixed lookup", nullptr, fixed_lookup, nullptr},
      {"6 fixed scan", nullptr, fixed_scan, nullptr},
      {"6 fixed delete", nullptr, fixed_delete, nullptr},
  };
  for (const Step &s : steps) g_order.push_back(s.name);
  for (const Step &s : steps)
    for (const char *e : k_engines) {
      std::string step = s.name, engine = e;
      Step st = s;
      benchmark::RegisterBenchmark((engine + "/" + step).c_str(),
                                   [step, engine, st](benchmark::State &bs) {
                                     run(bs, step, engine, st.setup, st.fn, st.after);
                                   })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
}

void print_summary() {
  printf("\n%d records, %d durable updates, cache budget %ld bytes per engine\n", g_n, g_durable, g_cache);
  printf("%-18s %12s %12s %12s %9s %9s %10s %9s %11s\n", "workload", "keyfile/s", "sqlite/s", "bdb/s",
         "kf:sqlite", "kf:bdb", "calls/op", "syncs/op", "nodes/op");
  for (const std::string &step : g_order) {
    auto &r = g_results[step];
    double k = r["keyfile"].ops_per_s, s = r["sqlite"].ops_per_s, b = r["bdb"].ops_per_s;
    printf("%-18s %12.0f %12.0f %12.0f %9.2f %9.2f %10.2f %9.4f %11.3f\n", step.c_str(), k, s, b, s > 0 ? k / s : 0,
           b > 0 ? k / b : 0, r["keyfile"].syscalls_per_op, r["keyfile"].syncs_per_op,
           r["keyfile"].node_reads_per_op);
  }
  auto &c = g_results["4 churn"];
  printf("file size / payload after churn: keyfile %.2f, sqlite %.2f, bdb %.2f\n", c["keyfile"].size_ratio,
         c["sqlite"].size_ratio, c["bdb"].size_ratio);
  printf("kfcheck of the keyed-file sets left:");
  for (const std::string &k : g_checks) printf(" %s;", k.c_str());
  printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<char *> args;
  for (int i = 0; i < argc; i++) {
    if (std::strcmp(argv[i], "--tiny") == 0) g_tiny = true;
    else if (std::strncmp(argv[i], "--cache=", 8) == 0) g_cache = std::max(65536L, std::atol(argv[i] + 8));
    else args.push_back(argv[i]);
  }
  if (const char *t = std::getenv("KF_BENCH_TINY"); t && *t && *t != '0') g_tiny = true;
  if (g_tiny) {
    g_n = 2000;
    g_durable = 20;
  }
  const char *tmp = std::getenv("TMP");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  std::string tmpl = base + "/kf_bench_XXXXXX";
  if (!mkdtemp(tmpl.data())) fail("cannot make a directory under " + base);
  g_dir = tmpl;
  make_records();
  int n = (int)args.size();
  benchmark::Initialize(&n, args.data());
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char *e : k_engines) {
    enter(e);
    close_all();
    leave(e);
  }
  print_summary();
  std::filesystem::current_path(base);
  std::filesystem::remove_all(g_dir);
  return 0;
}
