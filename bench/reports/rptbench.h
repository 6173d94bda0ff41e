// What the report benchmarks share: the checks, the source of a generated
// project dictionary, the run's surroundings (the headless screen, the fixed
// clock, the shared block, the message file, an empty queue file, the
// project dictionary of the run's directory), a SQLite connection, and the
// main program's frame.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "platform/sys.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"
#include "tools/dictbuild/dictbuild.h"

namespace rptbench {

inline void check(bool ok, const std::string &what) {
  if (!ok) throw std::runtime_error(what);
}

inline std::string slurp(const std::string &p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The source of a generated project dictionary: entities of a type and name
// (ids counted up), and the bytes of the one made last, marked significant
// where they are not blank.
struct Builder {
  DBSOURCE src;
  DBREC *r = nullptr;
  void entity(int type, const std::string &name) {
    src.recs.emplace_back();
    r = &src.recs.back();
    r->img.assign(RECBUF_LEN, 0);
    r->sig.assign(RECBUF_LEN, false);
    r->img[0] = KEY_ENTITY;
    r->img[1] = static_cast<unsigned char>(type);
    ent_pad_name(r->img.data() + 2, name.c_str(), ENT_NAME_LEN);
    ent_put32(r->img.data() + ENT_ID_OFF, ++src.lastid);
  }
  void text(int off, const std::string &t) {
    for (size_t k = 0; k < t.size(); k++) {
      r->img[size_t(off) + k] = static_cast<unsigned char>(t[k]);
      r->sig[size_t(off) + k] = t[k] != ' ';
    }
  }
  void int16(int off, int v) {
    r->img[size_t(off)] = static_cast<unsigned char>(v & 0xFF);
    r->img[size_t(off) + 1] = static_cast<unsigned char>(v >> 8);
    r->sig[size_t(off)] = r->sig[size_t(off) + 1] = true;
  }
};

// The run in dir (its system directory dir/s): the project dictionary open.
inline void open_run(const std::string &dir) {
  namespace fs = std::filesystem;
  setenv("FORM", (dir + "/s").c_str(), 1);
  setenv("TMP", dir.c_str(), 1);
  scrtest_begin("");
  pt_set(PTIME{1987, 3, 5, 14, 7, 9, 0}, 0);
  shared_blk = SHAREDBLK{};
  const std::string sys = dir + "/s/";
  check(sys.size() < sizeof shared_blk.sysdir, "system directory too long");
  std::memcpy(shared_blk.sysdir, sys.c_str(), sys.size());
  std::memcpy(shared_blk.title, "BENCH", 5);
  sb_load_mode = 'A';
  check(msg_file_open() == 1, "message file");
  fs::current_path(dir);
  std::ofstream(dir + "/apqueue.bin", std::ios::binary) << "apqueue.bin";
  check(dict_open(&dict_files[0], "pcqdd", 0, 15, 15) == 1, "dict_open");
}

// dir/bench.db, written without syncs.
struct Sql {
  sqlite3 *db = nullptr;
  explicit Sql(const std::string &dir) {
    check(sqlite3_open((dir + "/bench.db").c_str(), &db) == SQLITE_OK, "sqlite3_open");
    exec("PRAGMA synchronous = OFF");
  }
  ~Sql() { sqlite3_close(db); }
  Sql(const Sql &) = delete;
  Sql &operator=(const Sql &) = delete;
  void exec(const char *sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql); }
};

struct Steps {
  std::function<std::string()> setup;   // makes the run's directory: its path
  std::function<void()> load;           // fills the SQLite side
  std::function<void()> reg;            // registers the benchmarks
  std::function<int()> summary;         // prints the table: the exit status
};

// The main program: "--tiny" (or the environment variable tiny_env) sets
// tiny; then the steps, the benchmarks, and the run's directory removed.
inline int run_main(int argc, char **argv, const char *tiny_env, bool &tiny, const Steps &steps) {
  namespace fs = std::filesystem;
  std::vector<char *> args;
  for (int i = 0; i < argc; i++) {
    if (std::strcmp(argv[i], "--tiny") == 0) tiny = true;
    else args.push_back(argv[i]);
  }
  if (const char *t = std::getenv(tiny_env); t && *t && *t != '0') tiny = true;
  int status = 1;
  std::string dir;
  try {
    dir = steps.setup();
    open_run(dir);
    steps.load();
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    steps.reg();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    status = steps.summary();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
  }
  dict_close_all();
  dict_release_all();
  msg_file_close();
  scrtest_end();
  fs::current_path("/");
  if (!dir.empty()) fs::remove_all(dir);
  return status;
}

}  // namespace rptbench
