// What the analysis benchmarks that work on the page store share: the
// run's work directory below TMP (page files and report files), a batch
// run's quiet and a clock that stands still, the sizes of a run, and the
// cost of one step (time, matrix cells read, page loads and write-backs).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

struct ANABENCH {
  bool tiny = false;
  std::filesystem::path work;
};
// Starts a run: --tiny on the command line, or the environment variable
// tiny_env set, asks for the tiny sizes. The work directory is made below
// TMP (the current one without it) and becomes the current directory and
// TMP.
ANABENCH anabench_begin(int argc, char **argv, const char *name, const char *tiny_env);
// Leaves and removes the work directory. The exit code: 0 when ok.
int anabench_end(const ANABENCH &b, bool ok);
// The record counts of a run: two small ones when tiny, else 125 to 2,000.
std::vector<int> anabench_sizes(const ANABENCH &b);

using ANACLOCK = std::chrono::steady_clock;
double anabench_ms_since(ANACLOCK::time_point t);

struct ANASTEP {
  double ms = 0;
  long cells = 0, loads = 0, writebacks = 0;
};
ANASTEP anabench_measure(const std::function<void()> &body);
