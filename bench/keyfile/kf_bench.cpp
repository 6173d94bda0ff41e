// The keyed-file manager against SQLite (a WITHOUT ROWID table with a
// unique index on the id) and Berkeley DB (a btree with a secondary index
// on the id), the same workloads on each in one run:
//   1. bulk load of dictionary-shaped variable-length records (key {1,
//      type 1-44, 32-character blank-padded name}, 4-byte ids ascending,
//      100-6000 bytes, most 300-1500), in sorted and in random key order;
//   2. random point reads by key and by id;
//   3. a prefix scan of each type ({1, type}, then next while the type holds);
//   4. churn: 10% rewritten with +-30% length, 2% renamed (added under a
//      new key, the old deleted), 2% deleted and added again; then the
//      files' size against the payload;
//   5. durable updates, one at a time (change + commit / sync);
//   6. a fixed-length user data file of 100-byte records: add, look up,
//      scan, delete.
// Every bulk step is one transaction (SQLite) and ends with a commit (the
// keyed files) or a sync (Berkeley DB); SQLite runs with synchronous FULL.
// After the runs a table gives the operations per second of each engine,
// the keyed files' ratio to each peer, and the system calls and syncs per
// operation that the file layer counted for the keyed files.
//
//   kf_bench            100,000 records (a minute or so)
//   kf_bench --tiny     2,000 records (seconds; also KF_BENCH_TINY=1)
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

#include "keyfile/kf.h"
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

// A dictionary-shaped store: 34-byte key, unique 4-byte id at 36.
struct Dict {
  virtual ~Dict() = default;
  virtual void begin() {}
  virtual void commit() = 0;                       // makes the changes durable
  virtual void add(const std::string &k, const Bytes &r) = 0;
  virtual size_t get_key(const std::string &k) = 0;   // length read, 0 none
  virtual size_t get_id(uint32_t id) = 0;
  virtual long scan_type(int type) = 0;           // records of the type
  virtual void rewrite(const std::string &k, const Bytes &r) = 0;
  virtual void remove(const std::string &k) = 0;
  virtual std::vector<std::string> files() = 0;
};

// A fixed-length store: 34-byte key at 0, 100-byte records.
struct Fixed {
  virtual ~Fixed() = default;
  virtual void begin() {}
  virtual void commit() = 0;
  virtual void add(const Bytes &r) = 0;
  virtual bool get(const std::string &k) = 0;
  virtual long scan() = 0;
  virtual void remove(const std::string &k) = 0;
};

struct KfDict : Dict {
  KFHANDLE *h = nullptr;
  Bytes buf = Bytes(16384);
  KfDict() {
    if (kf_create("pcqdd", "DAT", 40, 0, 34, 0, KF_KIND_VAR) != KF_OK) fail("kf_create pcqdd");
    if (kf_handle_new(&h) != KF_OK || kf_open(h, "pcqdd", 15, 15, KF_KIND_VAR) != KF_OK) fail("kf_open pcqdd");
  }
  ~KfDict() override {
    kf_close(h);
    kf_handle_free(h);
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
  void rewrite(const std::string &k, const Bytes &r) override {
    if (!get_key(k)) fail("rewrite: not found");
    if (int e = kf_rewrite(h, r.data(), (int)r.size(), 0); e != KF_OK) fail("kf_rewrite " + std::to_string(e));
  }
  void remove(const std::string &k) override {
    if (!get_key(k) || kf_delete(h, 0) != KF_OK) fail("kf_delete");
  }
  std::vector<std::string> files() override { return {"pcqdd.dat", "pcqdd.idx"}; }
};

struct KfFixed : Fixed {
  KFHANDLE *h = nullptr;
  Bytes buf = Bytes(100);
  KfFixed() {
    if (kf_create("users", "DAT", 100, 0, 34, 0, KF_KIND_FIXED) != KF_OK) fail("kf_create users");
    if (kf_handle_new(&h) != KF_OK || kf_open(h, "users", 15, 15, KF_KIND_FIXED) != KF_OK) fail("kf_open users");
  }
  ~KfFixed() override {
    kf_close(h);
    kf_handle_free(h);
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
    if (!get(k) || kf_delete(h, 0) != KF_OK) fail("kf_delete users");
  }
};

struct Sql {
  sqlite3 *db = nullptr;
  explicit Sql(const char *file) {
    if (sqlite3_open(file, &db) != SQLITE_OK) fail("sqlite3_open");
    exec("PRAGMA synchronous=FULL");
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
};

struct SqlDict : Dict, Sql {
  sqlite3_stmt *ins, *byk, *byid, *scan, *upd, *del;
  bool in_tx = false;
  SqlDict() : Sql("dict.sqlite") {
    exec("CREATE TABLE dict(k BLOB PRIMARY KEY, id INTEGER NOT NULL, rec BLOB) WITHOUT ROWID");
    exec("CREATE UNIQUE INDEX dict_id ON dict(id)");
    ins = prep("INSERT INTO dict(k, id, rec) VALUES(?1, ?2, ?3)");
    byk = prep("SELECT rec FROM dict WHERE k = ?1");
    byid = prep("SELECT rec FROM dict WHERE id = ?1");
    scan = prep("SELECT rec FROM dict WHERE k >= ?1 AND k < ?2 ORDER BY k");
    upd = prep("UPDATE dict SET rec = ?2 WHERE k = ?1");
    del = prep("DELETE FROM dict WHERE k = ?1");
  }
  ~SqlDict() override {
    for (sqlite3_stmt *s : {ins, byk, byid, scan, upd, del}) sqlite3_finalize(s);
  }
  void begin() override {
    exec("BEGIN");
    in_tx = true;
  }
  void commit() override {
    if (in_tx) exec("COMMIT");
    in_tx = false;
  }
  void add(const std::string &k, const Bytes &r) override {
    sqlite3_bind_blob(ins, 1, k.data(), 34, SQLITE_STATIC);
    sqlite3_bind_int64(ins, 2, r[36] | r[37] << 8 | r[38] << 16 | (int64_t)r[39] << 24);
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
  std::vector<std::string> files() override { return {"dict.sqlite"}; }
};

struct SqlFixed : Fixed, Sql {
  sqlite3_stmt *ins, *byk, *all, *del;
  bool in_tx = false;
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
  void begin() override {
    exec("BEGIN");
    in_tx = true;
  }
  void commit() override {
    if (in_tx) exec("COMMIT");
    in_tx = false;
  }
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
  DB *db = nullptr;
  static DB *open_db(const char *file) {
    DB *d = nullptr;
    if (db_create(&d, nullptr, 0) != 0) fail("db_create");
    if (d->open(d, nullptr, file, nullptr, DB_BTREE, DB_CREATE, 0644) != 0) fail(std::string("db open ") + file);
    return d;
  }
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
};

struct BdbDict : Dict, Bdb {
  DB *sdb = nullptr;
  BdbDict() {
    db = open_db("dict.db");
    sdb = open_db("dict_id.db");
    if (db->associate(db, nullptr, sdb, id_of, 0) != 0) fail("db associate");
  }
  ~BdbDict() override {
    sdb->close(sdb, 0);
    db->close(db, 0);
  }
  void commit() override {
    db->sync(db, 0);
    sdb->sync(sdb, 0);
  }
  void add(const std::string &k, const Bytes &r) override {
    DBT key = dbt(k.data(), 34), data = dbt(r.data(), r.size());
    if (db->put(db, nullptr, &key, &data, DB_NOOVERWRITE) != 0) fail("db put");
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
    if (db->cursor(db, nullptr, &c, 0) != 0) fail("db cursor");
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
    if (db->put(db, nullptr, &key, &data, 0) != 0) fail("db put");
  }
  void remove(const std::string &k) override {
    DBT key = dbt(k.data(), 34);
    if (db->del(db, nullptr, &key, 0) != 0) fail("db del");
  }
  std::vector<std::string> files() override { return {"dict.db", "dict_id.db"}; }
};

struct BdbFixed : Fixed, Bdb {
  BdbFixed() { db = open_db("users.db"); }
  ~BdbFixed() override { db->close(db, 0); }
  void commit() override { db->sync(db, 0); }
  void add(const Bytes &r) override {
    DBT key = dbt(r.data(), 34), data = dbt(r.data(), 100);
    if (db->put(db, nullptr, &key, &data, DB_NOOVERWRITE) != 0) fail("db put users");
  }
  bool get(const std::string &k) override {
    DBT key = dbt(k.data(), 34), data = out();
    return db->get(db, nullptr, &key, &data, 0) == 0;
  }
  long scan() override {
    DBC *c = nullptr;
    if (db->cursor(db, nullptr, &c, 0) != 0) fail("db cursor");
    DBT key = dbt(nullptr, 0), data = out();
    long n = 0;
    while (c->get(c, &key, &data, DB_NEXT) == 0) n++;
    c->close(c);
    return n;
  }
  void remove(const std::string &k) override {
    DBT key = dbt(k.data(), 34);
    if (db->del(db, nullptr, &key, 0) != 0) fail("db del users");
  }
};

// ---- runs --------------------------------------------------------------------

const char *const k_engines[] = {"keyfile", "sqlite", "bdb"};

struct Result {
  double ops_per_s = 0;
  double syscalls_per_op = -1, syncs_per_op = -1;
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

// A fresh directory for one engine's files.
void fresh_dir(const std::string &what) {
  std::filesystem::current_path(g_dir);
  std::filesystem::remove_all(what);
  std::filesystem::create_directory(what);
  std::filesystem::current_path(what);
}

long load(const std::string &engine, const std::vector<Rec> &order) {
  g_dict.reset();
  fresh_dir(engine + "-dict");
  g_dict = new_dict(engine);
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
  for (long i = 0; i < n; i++) {
    const Rec &r = g_loaded[rng() % g_loaded.size()];
    if (g_dict->get_key(r.key) != r.len) fail("read by key");
  }
  return n;
}

long reads_by_id(const std::string &) {
  std::mt19937 rng(8);
  long n = g_n;
  for (long i = 0; i < n; i++) {
    uint32_t id = 1 + rng() % (uint32_t)g_sorted.size();
    if (!g_dict->get_id(id)) fail("read by id");
  }
  return n;
}

long scan(const std::string &) {
  long n = 0;
  for (int t = 1; t <= 44; t++) n += g_dict->scan_type(t);
  if (n != g_n) fail("scan found " + std::to_string(n));
  return n;
}

long churn(const std::string &engine) {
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
  double payload = 0, size = 0;
  for (const auto &[k, l] : g_live) payload += l.first;
  for (const std::string &f : g_dict->files()) size += (double)std::filesystem::file_size(f);
  g_results["4 churn"][engine].size_ratio = size / payload;
  return ops;
}

long durable(const std::string &) {
  std::mt19937 rng(10);
  for (int i = 0; i < g_durable; i++) {
    auto it = g_live.begin();
    std::advance(it, (long)(rng() % std::min<size_t>(g_live.size(), 5000)));
    g_dict->rewrite(it->first, body(it->first, it->second.second, it->second.first, (char)('a' + i % 26)));
    g_dict->commit();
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

long fixed_add(const std::string &engine) {
  g_fixed.reset();
  fresh_dir(engine + "-users");
  g_fixed = new_fixed(engine);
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
  for (int i = 0; i < g_n; i++)
    if (!g_fixed->get(fixed_key((int)(rng() % (uint32_t)g_n)))) fail("fixed lookup");
  return g_n;
}
long fixed_scan(const std::string &) {
  if (g_fixed->scan() != g_n) fail("fixed scan");
  return g_n;
}
long fixed_delete(const std::string &) {
  g_fixed->begin();
  for (int i = 0; i < g_n; i++) g_fixed->remove(fixed_key(i));
  g_fixed->commit();
  g_fixed.reset();
  return g_n;
}

long load_sorted(const std::string &e) { return load(e, g_sorted); }
long load_random(const std::string &e) {
  long n = load(e, g_random);
  g_dict.reset();
  return n;
}

void run(benchmark::State &state, const std::string &step, const std::string &engine, long (*fn)(const std::string &)) {
  for (auto _ : state) {
    pf_stats_reset();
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
      state.counters["syscalls/op"] = r.syscalls_per_op;
      state.counters["syncs/op"] = r.syncs_per_op;
    }
    state.counters["ops/s"] = r.ops_per_s;
  }
}

void register_all() {
  struct Step { const char *name; long (*fn)(const std::string &); };
  const Step steps[] = {
      {"1 load sorted", load_sorted}, {"2 read by key", reads_by_key}, {"2 read by id", reads_by_id},
      {"3 prefix scan", scan},        {"4 churn", churn},              {"5 durable update", durable},
      {"1 load random", load_random}, {"6 fixed add", fixed_add},     {"6 fixed lookup", fixed_lookup},
      {"6 fixed scan", fixed_scan},   {"6 fixed delete", fixed_delete},
  };
  for (const Step &s : steps) g_order.push_back(s.name);
  for (const char *e : k_engines)
    for (const Step &s : steps) {
      std::string step = s.name, engine = e;
      auto fn = s.fn;
      benchmark::RegisterBenchmark((engine + "/" + step).c_str(),
                                   [step, engine, fn](benchmark::State &st) { run(st, step, engine, fn); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
}

void print_summary() {
  printf("\n%d records, %d durable updates\n", g_n, g_durable);
  printf("%-18s %12s %12s %12s %9s %9s %10s %9s\n", "workload", "keyfile/s", "sqlite/s", "bdb/s", "kf:sqlite",
         "kf:bdb", "calls/op", "syncs/op");
  for (const std::string &step : g_order) {
    auto &r = g_results[step];
    double k = r["keyfile"].ops_per_s, s = r["sqlite"].ops_per_s, b = r["bdb"].ops_per_s;
    printf("%-18s %12.0f %12.0f %12.0f %9.2f %9.2f %10.2f %9.4f\n", step.c_str(), k, s, b, s > 0 ? k / s : 0,
           b > 0 ? k / b : 0, r["keyfile"].syscalls_per_op, r["keyfile"].syncs_per_op);
  }
  auto &c = g_results["4 churn"];
  printf("file size / payload after churn: keyfile %.2f, sqlite %.2f, bdb %.2f\n", c["keyfile"].size_ratio,
         c["sqlite"].size_ratio, c["bdb"].size_ratio);
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<char *> args;
  for (int i = 0; i < argc; i++) {
    if (std::strcmp(argv[i], "--tiny") == 0) g_tiny = true;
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
  g_dict.reset();
  g_fixed.reset();
  print_summary();
  std::filesystem::current_path(base);
  std::filesystem::remove_all(g_dir);
  return 0;
}
