#include "tests/e2e/harness/tmux.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/sys.h"

namespace fs = std::filesystem;

namespace {
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

using Clock = std::chrono::steady_clock;
Clock::time_point deadline(int limit_ms) { return Clock::now() + std::chrono::milliseconds(limit_ms); }

// Bytes typed into the terminal that the program there has not read yet;
// -1 when the terminal cannot be asked (it is gone).
int unread_input(const std::string &tty) {
  if (tty.empty()) return -1;
  int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int n = -1;
  if (::ioctl(fd, FIONREAD, &n) < 0) n = -1;
  ::close(fd);
  return n;
}

// Where the programs on a terminal stand after an ESC was read.
enum class EscTaken { yes, not_yet, cannot_tell };

// An ESC read by the input layer waits 40 ms for the rest of an escape
// sequence (a poll with that timeout); a key typed meanwhile would join it
// (an Alt key). The ESC stands as a key of its own once every process on
// the terminal is blocked in a wait that is not that one (or gone): none
// running, none in the 40 ms poll. Told from /proc; cannot_tell when a
// process's system call cannot be read there.
EscTaken esc_taken(const std::string &tty) {
  struct stat ts;
  if (tty.empty() || ::stat(tty.c_str(), &ts) != 0) return EscTaken::cannot_tell;
  const unsigned maj = major(ts.st_rdev), min = minor(ts.st_rdev);
  const long tty_nr = static_cast<long>((min & 0xffu) | (maj << 8) | ((min & ~0xffu) << 12));
  std::error_code ec;
  for (const auto &e : fs::directory_iterator("/proc", ec)) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    if (!std::getline(std::ifstream(e.path() / "stat"), stat)) continue;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    char state = 0;
    long ppid = 0, pgrp = 0, session = 0, nr = 0;
    if (!(fields >> state >> ppid >> pgrp >> session >> nr) || nr != tty_nr || state == 'Z') continue;
    if (state != 'S') return EscTaken::not_yet;   // running, or in a disk wait
    std::string call;
    if (!std::getline(std::ifstream(e.path() / "syscall"), call) || call.empty()) return EscTaken::cannot_tell;
    std::istringstream words(call);
    std::string number, fds, nfds, timeout;
    words >> number >> fds >> nfds >> timeout;
    if (number == "running") return EscTaken::not_yet;
    if (number == "7" && std::strtol(timeout.c_str(), nullptr, 16) == 40) return EscTaken::not_yet;   // poll
    if (number == "271") return EscTaken::cannot_tell;   // ppoll: its timeout is not in the arguments
  }
  return ec ? EscTaken::cannot_tell : EscTaken::yes;
}
}  // namespace

bool e2e_have_tmux() {
  std::string out;
  const char *argv[] = {"tmux", "-V", nullptr};
  return pp_run_capture("tmux", argv, out) == 0;
}

void e2e_copy_files(const std::string &from, const std::string &to) {
  for (const auto &e : fs::directory_iterator(from))
    if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(to) / e.path().filename());
}

std::string e2e_binary(const std::string &rel) {
  const char *b = std::getenv("SUITE_BINARY_DIR");
  if (b && *b) return (fs::path(b) / rel).string();
  // Without it: the build directory is the nearest one above this test
  // program that holds the CMake cache.
  fs::path p = fs::path(psys_exe_path()).parent_path();
  for (; !p.empty() && p != p.root_path(); p = p.parent_path())
    if (fs::exists(p / "CMakeCache.txt")) return (p / rel).string();
  return (fs::path(".") / rel).string();
}

std::string e2e_source(const std::string &rel) {
  const char *s = std::getenv("SUITE_SOURCE_DIR");
  return (fs::path(s ? s : ".") / rel).string();
}

std::string e2e_tempdir(const std::string &name) {
  fs::path d = fs::temp_directory_path() / ("e2e-" + std::to_string(psys_pid()) + "-" + name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d.string();
}

std::string e2e_launch_config(const std::string &dir, const std::string &named) {
  const fs::path sys = fs::path(dir) / "sys";
  if (!fs::exists(sys)) {
    fs::create_directories(sys);
    e2e_copy_files(e2e_binary("sys"), sys.string());
  }
  const std::string cfg = (fs::path(dir) / ".launch.cfg").string();
  std::ofstream(cfg) << "sysdir = " << named << "\n";
  return cfg;
}

void e2e_rmdir(const std::string &dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

E2EPROJECT e2e_sample_project(const std::string &stem) {
  static int serial = 0;
  // The temporary directory as it stood at the first call: a test may set
  // TMP to its own project directory, which is gone by the next test.
  static const fs::path base = fs::temp_directory_path();
  E2EPROJECT p;
  p.dir = (base / (stem + std::to_string(psys_pid()) + "_" + std::to_string(serial++))).string();
  fs::remove_all(p.dir);
  fs::create_directories(p.dir);
  p.sys = p.dir + "/sys";
  fs::create_directories(p.sys);
  e2e_copy_files(e2e_binary("sample"), p.dir);
  e2e_copy_files(e2e_binary("sys"), p.sys);
  p.config = p.dir + "/launch.cfg";
  std::ofstream(p.config) << "sysdir = " << p.sys << "/\n";
  psys_setenv("FORM", p.sys.c_str(), true);
  return p;
}

TmuxRun::TmuxRun() = default;

void TmuxRun::size(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
}
TmuxRun::~TmuxRun() { stop(); }

int TmuxRun::tmux(const std::vector<std::string> &args, std::string *out) {
  std::vector<const char *> argv{"tmux", "-S", sock_.c_str()};
  for (const std::string &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  std::string sink;
  return pp_run_capture("tmux", argv.data(), out ? *out : sink);
}

bool TmuxRun::start(const std::vector<std::string> &argv, const std::string &dir) {
  stop();
  exit_file_.clear();
  tty_.clear();
  if (argv.size() < 2) return false;   // one word would be run through a shell
  dir_ = dir;
  sock_ = (fs::path(dir) / ".tmux.sock").string();
  std::string conf = (fs::path(dir) / ".tmux.conf").string();
  {
    std::ofstream c(conf);
    c << "set -g status off\n"
         "set -g remain-on-exit on\n"
         "set -g default-terminal tmux-256color\n"
         "set -g escape-time 0\n"
         "set -g history-limit 500\n";
  }
  std::vector<std::string> args{"-f", conf, "new-session", "-d", "-s", "e2e", "-x", std::to_string(cols_), "-y", std::to_string(rows_),
                                "-c", dir, "-e", "LANG=C.UTF-8", "-e", "LC_ALL=C.UTF-8", "--"};
  args.insert(args.end(), argv.begin(), argv.end());
  running_ = tmux(args) == 0;
  return running_;
}

bool TmuxRun::start_launched(const std::string &program, const std::vector<std::string> &args,
                             const std::string &dir, const std::string &config,
                             const std::string &saved_block) {
  std::vector<std::string> argv{e2e_binary("tools/launcher/qlaunch")};
  std::string exit_file = (fs::path(dir) / ".exit-status").string();
  std::error_code ec;
  fs::remove(exit_file, ec);
  argv.push_back("-e");
  argv.push_back(exit_file);
  argv.push_back("-c");
  argv.push_back(config.empty() ? e2e_launch_config(dir) : config);
  if (!saved_block.empty()) {
    argv.push_back("-o");
    argv.push_back(saved_block);
  }
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  bool ok = start(argv, dir);
  exit_file_ = exit_file;
  return ok;
}

void TmuxRun::keys(std::initializer_list<const char *> names) {
  for (const char *k : names) {
    tmux({"send-keys", "-t", "e2e", k});
    // A key typed right after ESC would make it an Alt key: once the
    // program has read the ESC, give its lone-ESC wait time to run out.
    if (std::string(k) == "Escape") {
      wait_read(k_wait_ms / 3);
      wait_esc_taken(k_wait_ms / 3);
    } else {
      sleep_ms(30);
    }
  }
}

void TmuxRun::text(const std::string &s) {
  tmux({"send-keys", "-t", "e2e", "-l", "--", s});
  sleep_ms(30);
}

void TmuxRun::wait_read(int limit_ms) {
  if (tty_.empty()) tty_ = pane("#{pane_tty}");
  for (auto end = deadline(limit_ms); Clock::now() < end; sleep_ms(10))
    if (unread_input(tty_) <= 0) return;
}

void TmuxRun::wait_esc_taken(int limit_ms) {
  if (tty_.empty()) tty_ = pane("#{pane_tty}");
  for (auto end = deadline(limit_ms); Clock::now() < end; sleep_ms(10)) {
    switch (esc_taken(tty_)) {
      case EscTaken::yes: return;
      case EscTaken::not_yet: continue;
      case EscTaken::cannot_tell: sleep_ms(200); return;   // a pause well beyond the wait
    }
  }
}

void TmuxRun::raw(const std::string &bytes) {
  std::vector<std::string> args{"send-keys", "-t", "e2e", "-H"};
  static const char hex[] = "0123456789abcdef";
  for (unsigned char c : bytes) args.push_back(std::string{hex[c >> 4], hex[c & 15]});
  tmux(args);
}

std::vector<std::string> TmuxRun::screen() {
  std::string out;
  tmux({"capture-pane", "-p", "-N", "-t", "e2e"}, &out);
  std::vector<std::string> rows;
  size_t pos = 0;
  while (pos < out.size() && rows.size() < 25) {
    size_t nl = out.find('\n', pos);
    rows.push_back(out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  rows.resize(25);
  return rows;
}

std::string TmuxRun::row(int r) {
  std::vector<std::string> s = screen();
  return r >= 1 && r <= 25 ? s[static_cast<size_t>(r - 1)] : std::string();
}

std::string TmuxRun::history() {
  std::string out;
  tmux({"capture-pane", "-p", "-S", "-500", "-t", "e2e"}, &out);
  return out;
}

std::string TmuxRun::screen_with_attributes() {
  std::string out;
  tmux({"capture-pane", "-p", "-e", "-N", "-t", "e2e"}, &out);
  return out;
}

std::string TmuxRun::dump() {
  std::string s;
  int n = 0;
  for (const std::string &r : screen()) {
    ++n;
    if (n < 10) s += ' ';
    s += std::to_string(n);
    s += '|';
    s += r;
    s += '\n';
  }
  return s;
}

std::string TmuxRun::pane(const std::string &format) {
  std::string out;
  tmux({"display-message", "-p", "-t", "e2e", format}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool TmuxRun::wait_for(const std::string &text, int limit_ms) {
  for (auto end = deadline(limit_ms);; sleep_ms(50)) {
    const bool last = Clock::now() >= end;
    for (const std::string &r : screen())
      if (r.find(text) != std::string::npos) return true;
    if (last) return false;
  }
}

bool TmuxRun::wait_gone(const std::string &text, int limit_ms) {
  for (auto end = deadline(limit_ms);; sleep_ms(50)) {
    const bool last = Clock::now() >= end;
    bool shown = false;
    for (const std::string &r : screen()) shown = shown || r.find(text) != std::string::npos;
    if (!shown) return true;
    if (last) return false;
  }
}

bool TmuxRun::wait_dead(int limit_ms) {
  for (auto end = deadline(limit_ms);; sleep_ms(50)) {
    const bool last = Clock::now() >= end;
    if (pane("#{pane_dead}") == "1") return true;
    if (last) return false;
  }
}

int TmuxRun::exit_status() {
  // A launched program's code comes from the launcher's exit file, which
  // may come a little after the pane is seen dead; tmux's record of a dead
  // pane's status is not always there.
  for (auto end = deadline(k_wait_ms);; sleep_ms(50)) {
    const bool last = Clock::now() >= end;
    if (!exit_file_.empty()) {
      std::ifstream f(exit_file_);
      std::string line;
      if (std::getline(f, line) && !line.empty()) return std::atoi(line.c_str());
    }
    std::string s = pane("#{pane_dead}:#{pane_dead_status}");
    if (s.size() > 2 && s.rfind("1:", 0) == 0) return std::atoi(s.c_str() + 2);
    if (last) return -1;
  }
}

void TmuxRun::stop() {
  if (!running_) return;
  tmux({"kill-server"});
  running_ = false;
}
