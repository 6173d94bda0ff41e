/*
 * Reads and writes whole files for command-line tools, stages a replacement set in a private
 * directory, and scans arguments and quoted text. File and set operations report failure as -1
 * with the reason in a string. A ToolSetBuild goes through begin(), filling of the set at path(),
 * then commit(); its destructor releases the lock and removes the directory whether or not
 * commit() ran. Live directories are also listed process-wide, so one shared exit handler can
 * remove them if destructors do not run.
 */
#include "tools/toolio/toolio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "keyfile/kferr.h"
#include "keyfile/replace.h"
#include "keyfile/setlock.h"
#include "platform/pfile.h"
#include "platform/sys.h"

namespace {
int failed(std::string &why, const char *what, const std::string &name) {
  why = std::string(what) + " " + name;
  return -1;
}
}  // namespace

int tool_read_file(const char *name, std::vector<char> &text, std::string &why) {
  int h = pf_open(name, PF_READ);
  if (h < 0) {
    if (h == PF_ERR_NOTFOUND) {
      why = std::string(name) + " does not exist";
      return -1;
    }
    return failed(why, "cannot open", name);
  }
  int64_t size = pf_size(h);
  if (size < 0 || size > (1 << 20)) {
    pf_close(h);
    return failed(why, "cannot read (or too large)", name);
  }
  text.assign(static_cast<size_t>(size), '\0');
  // An empty file skips the read and passes with got == size == 0; a short read fails below just
  // like an error.
  long got = size ? pf_read_at(h, 0, text.data(), text.size()) : 0;
  pf_close(h);
  if (got != size) return failed(why, "cannot read", name);
  return 0;
}

int tool_write_file(const char *name, const std::vector<uint8_t> &bytes, std::string &why) {
  if (pf_write_replace(name, bytes.data(), bytes.size()) != 0) return failed(why, "cannot write", name);
  return 0;
}

namespace {
// Removes a build directory with what is in it (the files of a set).
void remove_build_dir(const std::string &dir) {
  std::vector<std::string> names;
  if (pf_list_dir(dir.c_str(), names) == 0)
    for (const std::string &n : names) pf_remove((dir + "/" + n).c_str());
  pf_rmdir(dir.c_str());
}

// The builds under way in this program, removed on its way out.
std::vector<std::string> g_building;
// -1 while no handler is registered; the first begin() registers it and the destructor of the last
// listed build takes it off.
int g_exit_id = -1;

void remove_builds_on_exit() {
  for (const std::string &d : g_building) remove_build_dir(d);
  g_building.clear();
  g_exit_id = -1;   // px_run has taken the handler off
}

// The directories ".BASE.build-PID-N" in parent whose process is gone.
void remove_stale_builds(const std::string &parent, const std::string &base) {
  const std::string lead = "." + base + ".build-";
  std::vector<std::string> names;
  if (pf_list_dir(parent.empty() ? "." : parent.c_str(), names) != 0) return;
  for (const std::string &n : names) {
    if (n.compare(0, lead.size(), lead) != 0) continue;
    const char *p = n.c_str() + lead.size();
    char *end = nullptr;
    // For base "dict", ".dict.build-123-0" yields 123 and stops at the "-"; names without a
    // positive number and that "-" are left alone.
    const long pid = std::strtol(p, &end, 10);
    if (end == p || *end != '-' || pid <= 0) continue;
    const std::string dir = parent + n;
    const bool ours = std::find(g_building.begin(), g_building.end(), dir) != g_building.end();
    // Our own process is alive, so directories bearing its number are judged by g_building
    // instead: an unlisted one is a leftover under a reused number.
    if (ours || (pid != psys_pid() && psys_alive(static_cast<int>(pid)))) continue;
    remove_build_dir(dir);
  }
}
}  // namespace

ToolSetBuild::~ToolSetBuild() {
  kf_release_set(held_);
  if (dir_.empty()) return;
  remove_build_dir(dir_);
  std::erase(g_building, dir_);
  if (g_building.empty() && g_exit_id >= 0) {
    px_unregister(g_exit_id);
    g_exit_id = -1;
  }
}

int ToolSetBuild::begin(const std::string &target, std::string &why) {
  // "data/dict" splits into "data/" and "dict"; parent keeps its separator, so names can be
  // appended directly, and is empty for a bare name.
  const size_t cut = target.find_last_of("\\/");
  const std::string parent = cut == std::string::npos ? "" : target.substr(0, cut + 1);
  const std::string base = cut == std::string::npos ? target : target.substr(cut + 1);
  // The old set's lock, held until the new set has taken its place: a set
  // a running program has open is not replaced, and none opens it meanwhile.
  if (int e = kf_hold_set(target.c_str(), held_); e != KF_OK) {
    why = kf_error_words(target.c_str(), e);
    return -1;
  }
  remove_stale_builds(parent, base);
  // The counter separates builds of one process; only an existing name moves on to the next
  // number, any other error gives up.
  for (int i = 0; i < 100; ++i) {
    std::string dir = parent + "." + base + ".build-" + std::to_string(psys_pid()) + "-" + std::to_string(i);
    const int r = pf_mkdir(dir.c_str());
    if (r == PF_ERR_EXISTS) continue;
    if (r != 0) break;
    // Set only once the directory exists, so a non-empty dir_ tells commit() and the destructor
    // that there is a build.
    target_ = target;
    dir_ = dir;
    built_ = dir + "/" + base;
    if (g_exit_id < 0) g_exit_id = px_register(remove_builds_on_exit);
    g_building.push_back(dir_);
    return 0;
  }
  return failed(why, "cannot make a directory to build in beside", target);
}

int ToolSetBuild::commit(std::string &why) {
  px_poll_signal();   // a signal ends the build before the swap, not in it
  // Success here is 1, not 0.
  if (dir_.empty() || kf_replace_set(built_.c_str(), target_.c_str()) != 1)
    return failed(why, "cannot put the new set in place of", target_);
  return 0;
}

bool tool_help(int argc, char **argv, const char *usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Whatever follows "--" is an ordinary argument, even "--help".
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      std::fputs(usage, stdout);
      return true;
    }
  }
  return false;
}

// Appends to out without clearing it, so on false the part read so far stays there. From a\"b" it
// takes a"b; a backslash ending the line is kept as itself.
bool tool_unquote(const std::string &line, size_t &i, std::string &out) {
  while (i < line.size()) {
    char c = line[i++];
    if (c == '"') return true;
    if (c == '\\' && i < line.size()) c = line[i++];
    out += c;
  }
  return false;
}
