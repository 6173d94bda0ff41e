// Test support of the program's screens: the screen as a key script leaves
// it when its keys run out (in a child of its own, whose key reader stops
// the run at the first read past the script with the screen's dump), and a
// row of such a dump.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "anafac/access/ana_testing.h"
#include "ui/scrtest.h"

namespace anatest {

// Row `row` of a screen dump (ph_dump's "NN|text" lines), as UTF-8.
inline std::string dump_row(const std::string &dump, int row) {
  char tag[8];
  std::snprintf(tag, sizeof tag, "%2d|", row);
  const size_t at = dump.find(tag);
  if (at == std::string::npos) return "";
  return dump.substr(at + 3, dump.find('\n', at) - at - 3);
}

// The body run on the keys until it waits for one more; the screen's dump
// then (the child's standard error goes to dir/screen.txt).
template <class F>
std::string screen_when_keys_end(const fs::path &dir, const std::string &keys, F &&body) {
  const fs::path out = dir / "screen.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(out.c_str(), "w", stderr)) _exit(2);
    std::setvbuf(stderr, nullptr, _IONBF, 0);  // the dump comes just before an abort
    scrtest_keys(keys.c_str());
    ph_set_exhaust_limit(0);
    body();
    _exit(0);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  return slurp(out);
}

}  // namespace anatest
