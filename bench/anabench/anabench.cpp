// The analysis benchmarks' shared set-up and measures (see anabench.h).
#include "bench/anabench/anabench.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "anafac/access/ahelp.h"
#include "platform/sys.h"
#include "ui/msg.h"
#include "vstore/matrix.h"
#include "vstore/vstore.h"

namespace fs = std::filesystem;

ANABENCH anabench_begin(int argc, char **argv, const char *name, const char *tiny_env) {
  ANABENCH b;
  b.tiny = std::getenv(tiny_env) != nullptr;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--tiny") == 0) b.tiny = true;
  const char *tmp = std::getenv("TMP");
  // The process id keeps runs that share a TMP directory apart.
  b.work = fs::path(tmp ? tmp : ".") / (std::string(name) + "_" + std::to_string(psys_pid()));
  fs::create_directories(b.work);
  fs::current_path(b.work);
  ::setenv("TMP", b.work.c_str(), 1);
  msg_line_off = true;
  ana_batch = 1;
  pt_set(PTIME{2026, 12, 26, 9, 30, 0, 0}, 0);
  return b;
}

int anabench_end(const ANABENCH &b, bool ok) {
  // The work directory is the current one, so the run steps out of it before removing it.
  fs::current_path(b.work.parent_path());
  fs::remove_all(b.work);
  return ok ? 0 : 1;
}

std::vector<int> anabench_sizes(const ANABENCH &b) {
  return b.tiny ? std::vector<int>{60, 125} : std::vector<int>{125, 250, 500, 1000, 2000};
}

double anabench_ms_since(ANACLOCK::time_point t) {
  return std::chrono::duration<double, std::milli>(ANACLOCK::now() - t).count();
}

// The counters go to zero before the clock starts, so the reset is not part of the time. Calls
// must not be nested: an inner one would wipe the counts of the outer.
ANASTEP anabench_measure(const std::function<void()> &body) {
  mat_cell_reads_reset();
  // These counters belong to the page store as a whole, so the step's loads and write-backs are
  // whatever the body causes from here on.
  vol_stats_reset();
  const auto t = ANACLOCK::now();
  body();
  const VSTATS v = vol_stats();
  return {anabench_ms_since(t), mat_cell_reads(), v.loads, v.writebacks};
}
