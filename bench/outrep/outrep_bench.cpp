// Two reports over a large project dictionary, each beside SQLite writing
// the same rows:
//   - Output of 10,000 Elements to a file: each Element printed through its
//     form (two pages); SQLite selects the same fields and writes them as
//     the same number of lines;
//   - the relationship Summary of "REC Contains ELE" over 10,000 Records of
//     115 elements each (1,150,000 rows, read from the Records' element
//     lists); SQLite joins a record table and a member table (an index on
//     the member's record and sequence) and writes the same rows.
// A table gives each run's time per 1,000 rows (entities for Output), the
// file-layer reads per 1,000 rows (the keyed reads of the walk: a fixed
// number per entity, so flat per row whatever the dictionary's size) and
// the ratio to SQLite.
//
//   outrep_bench          10,000 Elements, 10,000 Records
//   outrep_bench --tiny   300 and 100 (seconds; also OUTREP_BENCH_TINY=1)
// Its files go to a directory of its own below /tmp.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "platform/pfile.h"
#include "reports/builtin.h"
#include "reports/format.h"
#include "tools/dictbuild/dictbuild.h"
#include "ui/scrtest.h"
#include "ui/shared.h"
#include "bench/reports/rptbench.h"

namespace fs = std::filesystem;

namespace {

using namespace rptbench;
using Clock = std::chrono::steady_clock;

// Shared by setup and load_sql, so the dictionary and the SQLite tables get the same number of
// members for each record.
constexpr int kMembers = 115;
bool g_tiny = false;
// setup overwrites both sizes from g_tiny, so a new size has to be set there as well. member_of
// also takes its modulus from g_elements.
int g_elements = 10000, g_records = 10000;
std::string g_dir;

// One run's figures: seconds for the whole run, rows written, and file-layer reads already scaled
// to 1,000 rows. The SQLite runs pass -1 for reads, as they have no such count.
struct Result {
  double secs = 0;
  size_t rows = 0;
  double reads = -1;
};
// Keyed by the name given to record. print_summary finds the partner of a run by putting "sqlite "
// before its name, so the two spellings must stay in step.
std::map<std::string, Result> g_results;
std::vector<std::string> g_order;

// Zero padding makes text order equal number order, so SQLite's ORDER BY name walks the elements
// from 1 upwards. Number 42 gives E0000042; rel_rows relies on the E followed by a digit.
std::string element_name(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "E%07d", i);
  return b;
}
std::string record_name(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "R%07d", i);
  return b;
}
std::string def_of(int i) { return "Definition of the element number " + std::to_string(i); }
// The j-th member of record i.
int member_of(int i, int j) { return (i * 7 + j * 13) % g_elements + 1; }

// Builds the dictionary and sets g_dir and both sizes, which load_sql and the runs read, so it has
// to come before them.
std::string setup() {
  g_elements = g_tiny ? 300 : 10000;
  g_records = g_tiny ? 100 : 10000;
  // The process id keeps runs going on at the same time apart; the removal that follows clears
  // what an earlier process with the same id may have left.
  g_dir = "/tmp/ob" + std::to_string(getpid());
  fs::remove_all(g_dir);
  fs::create_directories(g_dir + "/s");
  // This form of copy_file throws when a source is missing, so setup stops here and not later in a
  // report.
  for (const char *f : {"qdd190.msg", "sld.cmp", "SLD.LST", "formsys.dat", "formsys.idx"})
    fs::copy_file(std::string(SUITE_SYS_DIR_VALUE) + "/" + f, g_dir + "/s/" + f);
  Builder b;
  for (int i = 1; i <= g_elements; i++) {
    b.entity(1, element_name(i));
    b.text(120, "alternate of " + std::to_string(i));
    b.text(216, def_of(i));
    b.text(386, "C");
    // Lengths run from 10 (i = 30) to 39 (i = 29). load_sql binds the same expression, and the
    // texts match there too.
    b.int16(388, 10 + i % 30);
    b.text(423, "A description of the element in two lines of text,");
    b.text(483, "the second of them.");
  }
  for (int i = 1; i <= g_records; i++) {
    b.entity(2, record_name(i));
    b.text(152, "Record number " + std::to_string(i));
    for (int j = 0; j < kMembers; j++) {
      // Each member takes a block of 42: j = 0 starts at 212, j = 1 at 254, the last at 5000. The
      // fields sit at fixed offsets inside the block, and the two numbers are those load_sql
      // stores as occ and seq.
      const int item = 212 + j * 42;
      // Record 1 gets elements 8, 21, 34 and so on. 13 shares no factor with 10,000 or 300, and
      // both exceed 115, so no element repeats within a record; another element count could break
      // that.
      b.text(item, element_name(member_of(i, j)));
      b.int16(item + 32, 1 + j % 3);
      b.int16(item + 34, j + 1);
      b.text(item + 36, "E");
    }
  }
  std::string err;
  check(db_write(b.src, (g_dir + "/pcqdd").c_str(), err) == 1, err);
  return g_dir;
}

// A repeated name replaces the earlier figures. Seconds times 1e6 over rows is milliseconds per
// 1,000 rows: 0.5 s for 10,000 rows gives 50. Zero rows give 0 instead of a division by zero.
void record(benchmark::State &st, const std::string &name, double secs, size_t rows, double reads) {
  if (!g_results.count(name)) g_order.push_back(name);
  g_results[name] = Result{secs, rows, reads};
  st.counters["ms/1000"] = rows ? secs * 1e6 / double(rows) : 0;
}

std::string all32() { return "*" + std::string(31, ' '); }

// Counts lines that begin with the prefix by looking for it right after a line break, so a match
// on the very first line is not counted. Stepping over just the break keeps the search moving
// without skipping the next line.
size_t count_prefix(const std::string &text, const std::string &prefix) {
  size_t n = 0, p = 0;
  while ((p = text.find("\r\n" + prefix, p)) != std::string::npos) {
    n++;
    p += 2;
  }
  return n;
}

void bm_output(benchmark::State &st) {
  for (auto _ : st) {
    // The keys are queued before the clock starts. They type a bare file name, while the count
    // below reads the file from g_dir, so the report has to write it there.
    scrtest_keys("nf{F1}{End}OUT.TXT{Enter}{Idle 5000000}");
    // Reset right before the run, so that reads from building the dictionary or from an earlier
    // report are not charged to this one.
    pf_stats_reset();
    const auto t0 = Clock::now();
    check(rpt_run_builtin(type_by_code_or_name("ELE", 3), nullptr, RPT_OUTPUT, all32().c_str(), nullptr, 0) == 1,
          "output");
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    const double reads = double(pf_stats().reads);
    st.SetIterationTime(secs);
    // The entities are counted in the written file, after the clock has stopped, so a report that
    // returns 1 but writes nothing still shows up as zero rows.
    const size_t n = count_prefix(slurp(g_dir + "/OUT.TXT"), "TYPE Element");
    record(st, "output", secs, n, n ? reads * 1000 / double(n) : 0);
  }
}

// The relationship rows of a Summary file: those that name an Element at 33.
size_t rel_rows(const std::string &text) {
  size_t n = 0, p = 0;
  while ((p = text.find("\r\n", p)) != std::string::npos) {
    p += 2;
    // Column 33 is also where bm_sql_relations puts its element, after a name padded to 33. Asking
    // for a digit after the E keeps out headings with a word there, and the size test keeps both
    // reads inside the text.
    if (text.size() > p + 34 && text[p + 33] == 'E' && text[p + 34] >= '0' && text[p + 34] <= '9') n++;
  }
  return n;
}

void bm_relations(benchmark::State &st) {
  for (auto _ : st) {
    // Keys are tested once a row: no key comes while the report runs.
    scrtest_keys("f{F1}{End}REL.TXT{Enter}{Idle 5000000}");
    // Parsed before the reset and the clock, so neither its reads nor its time count towards the
    // report.
    RELTYPE *rt = rel_parse_type_name("REC Contains ELE");
    check(rt != nullptr, "REC Contains ELE");
    pf_stats_reset();
    const auto t0 = Clock::now();
    check(rpt_run_builtin(type_by_code_or_name("REC", 3), rt, RPT_REL_SUMMARY, all32().c_str(), nullptr, 0) == 1,
          "relationship summary");
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    const double reads = double(pf_stats().reads);
    st.SetIterationTime(secs);
    const size_t n = rel_rows(slurp(g_dir + "/REL.TXT"));
    record(st, "relationships", secs, n, n ? reads * 1000 / double(n) : 0);
  }
}

void load_sql() {
  Sql q(g_dir);
  q.exec("CREATE TABLE ele (name TEXT PRIMARY KEY, alt TEXT, def TEXT, len INTEGER, d1 TEXT, d2 TEXT)");
  q.exec("CREATE TABLE rec (id INTEGER PRIMARY KEY, name TEXT UNIQUE, def TEXT)");
  q.exec("CREATE TABLE member (rec INTEGER, seq INTEGER, ele TEXT, occ INTEGER)");
  // One transaction for the whole load; otherwise each of the 1,170,000 inserts of a full run
  // would be a commit of its own.
  q.exec("BEGIN");
  sqlite3_stmt *s = nullptr;
  check(sqlite3_prepare_v2(q.db, "INSERT INTO ele VALUES (?, ?, ?, ?, ?, ?)", -1, &s, nullptr) == SQLITE_OK, "ele");
  for (int i = 1; i <= g_elements; i++) {
    const std::string n = element_name(i), a = "alternate of " + std::to_string(i), d = def_of(i);
    // SQLITE_TRANSIENT makes SQLite copy the text, since a binding outlives the reset while these
    // strings die with each pass. The two literals further down live as long as the program and
    // can be bound as static.
    sqlite3_bind_text(s, 1, n.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, a.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, d.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 4, 10 + i % 30);
    sqlite3_bind_text(s, 5, "A description of the element in two lines of text,", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 6, "the second of them.", -1, SQLITE_STATIC);
    check(sqlite3_step(s) == SQLITE_DONE, "ele row");
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  sqlite3_stmt *r = nullptr, *m = nullptr;
  check(sqlite3_prepare_v2(q.db, "INSERT INTO rec VALUES (?, ?, ?)", -1, &r, nullptr) == SQLITE_OK, "rec");
  check(sqlite3_prepare_v2(q.db, "INSERT INTO member VALUES (?, ?, ?, ?)", -1, &m, nullptr) == SQLITE_OK, "member");
  for (int i = 1; i <= g_records; i++) {
    const std::string n = record_name(i), d = "Record number " + std::to_string(i);
    // The record's number is its key, and member.rec holds the same number for the join.
    sqlite3_bind_int(r, 1, i);
    sqlite3_bind_text(r, 2, n.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(r, 3, d.c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(r) == SQLITE_DONE, "rec row");
    sqlite3_reset(r);
    for (int j = 0; j < kMembers; j++) {
      const std::string e = element_name(member_of(i, j));
      sqlite3_bind_int(m, 1, i);
      sqlite3_bind_int(m, 2, j + 1);
      sqlite3_bind_text(m, 3, e.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(m, 4, 1 + j % 3);
      check(sqlite3_step(m) == SQLITE_DONE, "member row");
      sqlite3_reset(m);
    }
  }
  sqlite3_finalize(r);
  sqlite3_finalize(m);
  // Created after the rows are in, so the index is built once over the full table and not updated
  // at each insert.
  q.exec("CREATE INDEX member_rec ON member (rec, seq)");
  q.exec("COMMIT");
}

// SQLite writing each Element as the lines of its Output: the entity line,
// a line per field and the audit lines.
void bm_sql_output(benchmark::State &st) {
  for (auto _ : st) {
    Sql q(g_dir);
    // Opening the database is left out of the time; preparing, selecting, formatting and closing
    // the file are in it.
    const auto t0 = Clock::now();
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v2(q.db, "SELECT name, alt, def, len, d1, d2 FROM ele ORDER BY name", -1, &s, nullptr) ==
              SQLITE_OK, "select");
    FILE *f = std::fopen((g_dir + "/SQLOUT.TXT").c_str(), "wb");
    check(f, "sql output");
    size_t n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::fprintf(f, "\r\n\r\n\r\nTYPE Element%28sNAME %s\r\n", "", sqlite3_column_text(s, 0));
      std::fprintf(f, "%36sELEMENT\r\n\r\nAlternate Name: %s\r\nAbbreviation:\r\nOwner:\r\nDefinition: %s\r\n", "",
                   sqlite3_column_text(s, 1), sqlite3_column_text(s, 2));
      std::fprintf(f, "Input Picture:\r\nOutput Picture:\r\nValidation Rule:\r\n");
      std::fprintf(f, "Storage Type: C   Base or Derived:     Storage Length: %-6d Decimals: 0\r\n",
                   sqlite3_column_int(s, 3));
      std::fprintf(f, "Initial Value:\r\nDescription:\r\n  %s\r\n  %s\r\n\r\n\r\nKeywords:\r\n\r\n\r\n",
                   sqlite3_column_text(s, 4), sqlite3_column_text(s, 5));
      std::fprintf(f, "%30sELEMENT (continued)\r\n\r\n%78s\r\n", "", "");
      std::fprintf(f, "Modified By:\r\nAdded By:\r\nLocked By:\r\n");
      n++;
    }
    // Closed before the clock is read, so that writing out the last buffered bytes is part of the
    // time.
    std::fclose(f);
    sqlite3_finalize(s);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(secs);
    record(st, "sqlite output", secs, n, -1);
  }
}

void bm_sql_relations(benchmark::State &st) {
  for (auto _ : st) {
    Sql q(g_dir);
    const auto t0 = Clock::now();
    sqlite3_stmt *s = nullptr;
    // Sorting by record name and then sequence keeps a record's rows together, which the blanking
    // of repeated names below depends on.
    check(sqlite3_prepare_v2(q.db,
                             "SELECT r.name, m.ele, m.occ, m.seq FROM rec r JOIN member m ON m.rec = r.id "
                             "ORDER BY r.name, m.seq",
                             -1, &s, nullptr) == SQLITE_OK, "join");
    FILE *f = std::fopen((g_dir + "/SQLREL.TXT").c_str(), "wb");
    check(f, "sql relations");
    size_t n = 0;
    std::string last;
    while (sqlite3_step(s) == SQLITE_ROW) {
      // Copied into a string because SQLite's pointer is good only until the next step, and the
      // name is still needed then for comparison.
      const std::string from = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
      // The record name appears only on its first row. Record 1 starts with R0000001, E0000008,
      // 001, 001; its second row has 33 blanks, then E0000021, 002, 002.
      std::fprintf(f, "%-33s%-38s%03d  %03d\r\n", from == last ? "" : from.c_str(), sqlite3_column_text(s, 1),
                   sqlite3_column_int(s, 2), sqlite3_column_int(s, 3));
      last = from;
      n++;
    }
    std::fclose(f);
    sqlite3_finalize(s);
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(secs);
    record(st, "sqlite relationships", secs, n, -1);
  }
}

void register_all() {
  // A single iteration is enough, as one pass writes a complete report. Manual time makes the
  // library show the seconds each run passes to SetIterationTime, which leaves out reading the
  // file back to count rows.
  auto reg = [](const char *name, void (*fn)(benchmark::State &)) {
    benchmark::RegisterBenchmark(name, fn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  reg("output", bm_output);
  reg("sqlite/output", bm_sql_output);
  reg("relationships", bm_relations);
  reg("sqlite/relationships", bm_sql_relations);
}

// Returns 1 when a pair's row counts differ or are zero, since the ratio would then compare
// unequal work. A run that never recorded anything reads as an empty Result and fails in the same
// way.
int print_summary() {
  int status = 0;
  std::printf("\n%-22s %9s %10s %10s %12s %10s\n", "run", "rows", "ms", "ms/1000", "reads/1000", "/sqlite");
  for (const std::string &name : {std::string("output"), std::string("relationships")}) {
    const Result &r = g_results[name];
    const Result &sql = g_results["sqlite " + name];
    const double per = r.rows ? r.secs * 1e6 / double(r.rows) : 0;
    const double sper = sql.rows ? sql.secs * 1e6 / double(sql.rows) : 0;
    // The last column is the dictionary's time per row over SQLite's: 50 ms against 20 ms prints
    // 2.50, so above 1 means slower than SQLite.
    std::printf("%-22s %9zu %10.1f %10.3f %12.1f %10.2f\n", name.c_str(), r.rows, r.secs * 1000, per, r.reads,
                sper > 0 ? per / sper : 0);
    std::printf("%-22s %9zu %10.1f %10.3f %12s %10s\n", ("sqlite " + name).c_str(), sql.rows, sql.secs * 1000, sper,
                "-", "-");
    if (r.rows != sql.rows || r.rows == 0) {
      std::fprintf(stderr, "%s: %zu rows, SQLite %zu\n", name.c_str(), r.rows, sql.rows);
      status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  // The functions are listed in the order their data needs: sizes and directory, SQLite tables,
  // runs, and then the table made from what the runs recorded.
  return rptbench::run_main(argc, argv, "OUTREP_BENCH_TINY", g_tiny, {setup, load_sql, register_all, print_summary});
}
