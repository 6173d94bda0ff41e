#include "tests/e2e/harness/tmux.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sys.h"

namespace fs = std::filesystem;

namespace {
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

bool e2e_have_tmux() {
  std::string out;
  const char *argv[] = {"tmux", "-V", nullptr};
  return pp_run_capture("tmux", argv, out) == 0;
}

void e2e_copy_files(const std::string &from, const std::string &to) {
  for (const auto &e : fs::directory_iterator(from)) {
    if (e.path().extension() == ".new") continue;
    std::error_code ec;
    fs::copy_file(e.path(), fs::path(to) / e.path().filename(), ec);
    if (ec && fs::exists(e.path())) throw fs::filesystem_error("cannot copy", e.path(), ec);
  }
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
  const fs::path link = fs::path(dir) / "sys";
  std::error_code ec;
  if (!fs::exists(link, ec)) fs::create_directory_symlink(e2e_binary("sys"), link, ec);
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
  E2EPROJECT p;
  p.dir = (fs::temp_directory_path() / (stem + std::to_string(psys_pid()) + "_" + std::to_string(serial++))).string();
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
    // A key typed right after ESC would make it an Alt key: give the
    // program's lone-ESC wait time to run out.
    sleep_ms(std::string(k) == "Escape" ? 100 : 30);
  }
}

void TmuxRun::text(const std::string &s) { tmux({"send-keys", "-t", "e2e", "-l", "--", s}); }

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
  for (int waited = 0; waited <= limit_ms; waited += 50) {
    for (const std::string &r : screen())
      if (r.find(text) != std::string::npos) return true;
    sleep_ms(50);
  }
  return false;
}

bool TmuxRun::wait_dead(int limit_ms) {
  for (int waited = 0; waited <= limit_ms; waited += 50) {
    if (pane("#{pane_dead}") == "1") return true;
    sleep_ms(50);
  }
  return false;
}

int TmuxRun::exit_status() {
  // A launched program's code comes from the launcher's exit file; tmux's own
  // record of a dead pane's status is not always there.
  for (int tries = 0; tries < 100; ++tries) {
    if (!exit_file_.empty()) {
      std::ifstream f(exit_file_);
      std::string line;
      if (std::getline(f, line) && !line.empty()) return std::atoi(line.c_str());
    }
    std::string s = pane("#{pane_dead}:#{pane_dead_status}");
    if (s.size() > 2 && s.rfind("1:", 0) == 0) return std::atoi(s.c_str() + 2);
    sleep_ms(50);
  }
  return -1;
}

void TmuxRun::stop() {
  if (!running_) return;
  tmux({"kill-server"});
  running_ = false;
}
