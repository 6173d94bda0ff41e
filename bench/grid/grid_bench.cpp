// Benchmark of the grid printer: generated matrices of 250 to 2,000 rows
// (60 columns, about one cell in twelve marked) printed to a file on a
// plain printer and to the screen list through the internal device. For
// each: time, bytes, lines, cell reads, and the page store's page loads
// and write-backs per strip.
//
//   grid_bench            the full sizes
//   grid_bench --tiny     one small matrix each way (also GRID_BENCH_TINY=1)
//
// The page file goes into TMP (the current directory when unset); the
// printed file is "grid_bench.prn" in the current directory, removed after.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anafac/access/ahelp.h"
#include "anafac/output/dev.h"
#include "anafac/output/grid.h"
#include "anafac/output/rpage.h"
#include "platform/pfile.h"
#include "ui/shared.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"
#include "vstore/vstore.h"

namespace {

struct Result {
  std::string what;
  int rows = 0;
  double seconds = 0;
  long bytes = 0, lines = 0, cell_reads = 0;
  int strips = 0;
  long loads = 0, writebacks = 0;
};

std::string mark_table() {
  std::string t(104, ' ');
  for (int v = 1; v < 104; v++) t[size_t(v)] = char(v);
  return t;
}

Result run(int nrows, int ncols, bool screen) {
  vm_store_open("virtual.vol", 0);
  VLIST *out = vlist_create("OUTPUT LIST");
  VLIST *els = vlist_create("Entity List ");
  rpage_reset();
  rpage_set_lists(out, els);
  util_set_line_output(rpage_output);
  dev_reset();
  VLIST *rows = vlist_create("Records");
  VLIST *cols = vlist_create("Content Records");
  char t[64];
  for (int i = 0; i < nrows; i++) {
    std::snprintf(t, sizeof t, "RECRECORD-%05d", i);
    vlist_append(rows, t);
  }
  for (int j = 0; j < ncols; j++) {
    std::snprintf(t, sizeof t, "RECCONTENT RECORD %03d", j);
    vlist_append(cols, t);
  }
  MATRIX *m = mat_create("RECORD CONTAINS RECORD", rows, cols, 8);
  unsigned seed = 12345;
  for (int i = 0; i < nrows; i++)
    for (int j = 0; j < ncols; j++) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 12 == 0) mat_set_cell(m, i, j, 'X');
    }
  std::string table = mark_table();
  const char *name = screen ? "." : "grid_bench.prn";
  std::snprintf(ana_output_name, sizeof ana_output_name, "%s", name);
  rpage_set_destination(screen ? RPAGE_SCREEN : RPAGE_FILE);
  pf_remove("grid_bench.prn");
  vol_stats_reset();
  auto t0 = std::chrono::steady_clock::now();
  mprint_matrix(m, rows, nullptr, cols, nullptr, table.data(), int(table.size()), 1);
  auto t1 = std::chrono::steady_clock::now();
  VSTATS vs = vol_stats();
  GRIDSTATS gs = grid_stats();
  Result r;
  r.what = screen ? "screen list" : "file";
  r.rows = nrows;
  r.seconds = std::chrono::duration<double>(t1 - t0).count();
  r.lines = gs.lines;
  r.cell_reads = gs.cell_reads;
  r.strips = gs.strips;
  r.loads = vs.loads;
  r.writebacks = vs.writebacks;
  if (screen) {
    for (int i = 0; i < vlist_count(out); i++) r.bytes += long(std::strlen(vlist_item(out, i))) + 1;
  } else {
    int h = pf_open("grid_bench.prn", PF_READ);
    r.bytes = h >= 0 ? long(pf_size(h)) : -1;
    if (h >= 0) pf_close(h);
    pf_remove("grid_bench.prn");
  }
  rpage_set_lists(nullptr, nullptr);
  vm_store_close(0);
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  bool tiny = false;
  for (int i = 1; i < argc; i++)
    if (std::strcmp(argv[i], "--tiny") == 0) tiny = true;
  if (const char *v = std::getenv("GRID_BENCH_TINY"); v && *v && *v != '0') tiny = true;
  shared_blk = SHAREDBLK{};
  shared_blk.prt[0].type = 8;
  ana_batch = 1;
  std::vector<int> sizes = tiny ? std::vector<int>{50} : std::vector<int>{250, 500, 1000, 2000};
  int ncols = tiny ? 15 : 60;
  std::printf("%-12s %6s %9s %11s %9s %11s %6s %12s %12s\n", "output", "rows", "seconds", "bytes", "lines",
              "cell reads", "strips", "loads/strip", "writes/strip");
  bool ok = true;
  for (bool screen : {false, true})
    for (int n : sizes) {
      Result r = run(n, ncols, screen);
      ok = ok && r.strips > 0 && r.lines > 0 && r.cell_reads == long(n) * ncols;
      std::printf("%-12s %6d %9.3f %11ld %9ld %11ld %6d %12.1f %12.1f\n", r.what.c_str(), r.rows, r.seconds,
                  r.bytes, r.lines, r.cell_reads, r.strips, double(r.loads) / r.strips,
                  double(r.writebacks) / r.strips);
    }
  return ok ? 0 : 1;
}
