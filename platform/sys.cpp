// Clock, program start, the shared-block link and the exit path.
#include "platform/sys.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/video.h"

extern char **environ;

// ---- clock -------------------------------------------------------------------
namespace {
bool g_fixed = false;
PTIME g_fixed_time{};
int g_step = 0;

int days_in_month(int y, int m) {
  static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return d[m - 1];
}

void advance(PTIME &t, int hs) {
  t.hundredths += hs;
  while (t.hundredths >= 100) {
    t.hundredths -= 100;
    if (++t.second < 60) continue;
    t.second = 0;
    if (++t.minute < 60) continue;
    t.minute = 0;
    if (++t.hour < 24) continue;
    t.hour = 0;
    if (++t.day <= days_in_month(t.year, t.month)) continue;
    t.day = 1;
    if (++t.month <= 12) continue;
    t.month = 1;
    ++t.year;
  }
}
}  // namespace

void pt_now(PTIME &t) {
  if (g_fixed) {
    t = g_fixed_time;
    if (g_step > 0) advance(g_fixed_time, g_step);
    return;
  }
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  struct tm tmv {};
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &tmv);
  t.year = tmv.tm_year + 1900;
  t.month = tmv.tm_mon + 1;
  t.day = tmv.tm_mday;
  t.hour = tmv.tm_hour;
  t.minute = tmv.tm_min;
  t.second = tmv.tm_sec > 59 ? 59 : tmv.tm_sec;
  t.hundredths = static_cast<int>(tv.tv_usec / 10000);
}

void pt_set(const PTIME &t, int step) {
  g_fixed = true;
  g_fixed_time = t;
  g_step = step < 0 ? 0 : step;
}

void pt_real() { g_fixed = false; }

bool pt_is_fixed() { return g_fixed; }

// ---- programs ---------------------------------------------------------------
namespace {

bool executable(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool ieq(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The names a DOS program name may have here: itself, and without a
// ".EXE" / ".COM" extension.
std::vector<std::string> name_forms(const std::string &name) {
  std::vector<std::string> v{name};
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    if (ieq(ext, ".EXE") || ieq(ext, ".COM")) v.push_back(name.substr(0, name.size() - 4));
  }
  return v;
}

// An executable in dir named like `name` in any letter case.
bool find_in_dir(const std::string &dir, const std::string &name, std::string &found) {
  for (const std::string &form : name_forms(name)) {
    std::string exact = (dir.empty() ? std::string(".") : dir) + "/" + form;
    if (executable(exact)) { found = exact; return true; }
  }
  DIR *d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (struct dirent *e = ::readdir(d)) {
    for (const std::string &form : name_forms(name)) {
      if (!ieq(e->d_name, form)) continue;
      std::string p = (dir.empty() ? std::string(".") : dir) + "/" + e->d_name;
      if (executable(p)) { found = p; ok = true; break; }
    }
    if (ok) break;
  }
  ::closedir(d);
  return ok;
}

bool resolve_program(const char *program, std::string &path) {
  std::string name = program;
  if (name.empty()) return false;
  bool has_dir = name.find_first_of("\\/:") != std::string::npos;
  if (has_dir) {
    std::string host;
    if (!pf_host_name(program, host)) return false;
    size_t slash = host.rfind('/');
    std::string dir = slash == std::string::npos ? "" : host.substr(0, slash);
    if (slash == 0) dir.assign(1, '/');
    std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
    return find_in_dir(dir, base, path);
  }
  const char *pathvar = std::getenv("PATH");
  std::string pv = pathvar ? pathvar : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t colon = pv.find(':', start);
    std::string dir = pv.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty() && find_in_dir(dir, name, path)) return true;
    if (colon == std::string::npos) return false;
    start = colon + 1;
  }
}

// The argument vector for the child: argv, or the program's name alone.
std::vector<char *> child_args(const char *program, const char *const argv[]) {
  std::vector<char *> args;
  for (int i = 0; argv && argv[i]; ++i) args.push_back(const_cast<char *>(argv[i]));
  if (args.empty()) args.push_back(const_cast<char *>(program));
  args.push_back(nullptr);
  return args;
}

// Waits for the child: its exit code, or 128 + the signal that ended it.
int wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

int pp_spawn(const char *program, const char *const argv[]) {
  std::string path;
  if (!program || !resolve_program(program, path)) return -1;
  std::vector<char *> args = child_args(program, argv);
  // The child owns the terminal while it runs; the screen is given back
  // and drawn again afterwards.
  bool had_terminal = pv_backend() == PV_TERMINAL;
  if (had_terminal) pv_close();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, args.data(), environ);
  int result = rc == 0 ? wait_child(pid) : -1;
  if (had_terminal) pv_open_terminal();
  return result;
}

int pp_run_capture(const char *program, const char *const argv[], std::string &out, size_t max) {
  out.clear();
  std::string path;
  if (!program || !resolve_program(program, path)) return -1;
  std::vector<char *> args = child_args(program, argv);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size_t keep = out.size() < max ? std::min(max - out.size(), static_cast<size_t>(n)) : 0;
    out.append(buf, keep);
  }
  ::close(fds[0]);
  return wait_child(pid);
}

int psys_pid() { return static_cast<int>(::getpid()); }

int pp_terminate(int pid) { return pid > 1 && ::kill(pid, SIGTERM) == 0 ? 0 : -1; }

std::string psys_exe_path() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

std::string psys_cwd() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return ".";
  return buf;
}

int psys_chdir(const char *dir) {
  std::string host;
  if (!dir || !pf_host_name(dir, host)) return -1;
  return ::chdir(host.c_str()) == 0 ? 0 : -1;
}

int psys_setenv(const char *name, const char *value, bool overwrite) {
  if (!name || !value || !*name || std::strchr(name, '=')) return -1;
  return ::setenv(name, value, overwrite ? 1 : 0) == 0 ? 0 : -1;
}

// ---- shared-block link ----------------------------------------------------
int psb_create(const uint8_t *block, size_t n, long offset, PSBADDR &a) {
  a.fd = -1;
  a.offset = 0;
  if (offset < 0 || offset > 1 << 20) return ST_FAIL;
  int fd = ::memfd_create("sharedblk", 0);   // inherited by children
  if (fd < 0) return ST_FAIL;
  if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, offset + static_cast<off_t>(n)) != 0 ||
      ::pwrite(fd, block, n, offset) != static_cast<ssize_t>(n)) {
    ::close(fd);
    return ST_FAIL;
  }
  a.fd = fd;
  a.offset = offset;
  return ST_OK;
}

namespace {
bool parse_decimal(const char *s, long max, long &v) {
  if (!s || !*s) return false;
  long x = 0;
  for (const char *p = s; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    x = x * 10 + (*p - '0');
    if (x > max) return false;
  }
  v = x;
  return true;
}
}  // namespace

int psb_resolve(const char *seg, const char *off, size_t n, PSBADDR &a) {
  long fd = 0, offset = 0;
  if (!parse_decimal(seg, INT_MAX, fd) || !parse_decimal(off, 1 << 20, offset)) return ST_FAIL;
  if (::fcntl(static_cast<int>(fd), F_GETFD) < 0) return ST_FAIL;
  // Only a private memory file of this user, readable by nobody else.
  if (::fcntl(static_cast<int>(fd), F_GET_SEALS) < 0) return ST_FAIL;
  struct stat st {};
  if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0 || st.st_size < offset + static_cast<off_t>(n))
    return ST_FAIL;
  a.fd = static_cast<int>(fd);
  a.offset = offset;
  return ST_OK;
}

int psb_read(const PSBADDR &a, uint8_t *buf, size_t n) {
  return ::pread(a.fd, buf, n, a.offset) == static_cast<ssize_t>(n) ? ST_OK : ST_FAIL;
}

int psb_write(const PSBADDR &a, const uint8_t *buf, size_t n) {
  return ::pwrite(a.fd, buf, n, a.offset) == static_cast<ssize_t>(n) ? ST_OK : ST_FAIL;
}

int psys_write_private(const char *hostpath, const void *data, size_t n) {
  if (!hostpath) return ST_FAIL;
  int fd = ::open(hostpath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return ST_FAIL;
  bool ok = ::write(fd, data, n) == static_cast<ssize_t>(n);
  ok = ::close(fd) == 0 && ok;
  return ok ? ST_OK : ST_FAIL;
}

int psb_save(const PSBADDR &a, size_t n, const char *hostpath) {
  if (n > 4096 || !hostpath) return ST_FAIL;
  uint8_t buf[4096];
  if (psb_read(a, buf, n) != ST_OK) return ST_FAIL;
  return psys_write_private(hostpath, buf, n);
}

void psb_close(PSBADDR &a) {
  if (a.fd >= 0) ::close(a.fd);
  a.fd = -1;
}

// ---- exit -----------------------------------------------------------------------
// A signal from outside (kill, a hangup, the terminal) only notes itself: the
// close handlers write files, free memory and call the screen library, none
// of which may run inside a signal handler (the interrupted code may be in
// the middle of the allocator or of a screen update, and would deadlock or be
// corrupted). The program takes the noted signal at its next key poll
// (px_poll_signal), where it holds nothing. A second signal before that ends
// the program at once with only what is safe in a handler: the terminal
// modes and the reset sequence written back. A signal the program sends
// itself arrives where it was sent, a place of its own choosing, and is taken
// there at once.
namespace {
constexpr int k_max_handlers = 16;
void (*g_handlers[k_max_handlers])() = {};
unsigned long g_handler_seq[k_max_handlers] = {};   // order of registration
unsigned long g_seq = 0;
std::atomic<bool> g_installed{false};
bool g_running = false;
volatile sig_atomic_t g_pending_sig = 0;

void die_by(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

void on_signal(int sig, siginfo_t *info, void *) {
  bool own = info && (info->si_code == SI_TKILL || info->si_code == SI_USER) && info->si_pid == ::getpid();
  if (own && !g_running) {
    px_run();
    die_by(sig);
  }
  if (g_pending_sig == 0) {
    g_pending_sig = sig;
    return;
  }
  pv_restore_from_signal();
  die_by(sig);
}

// A crash (a fault, an abort) runs nothing of the program's any more; only
// the terminal is put back. Then whatever took the signal before (the
// default, or a checker's report) takes it: a fault by returning to the
// instruction, which faults again, anything else by raising it again.
constexpr int k_crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_prev_crash[std::size(k_crash_signals)];

void on_crash(int sig, siginfo_t *info, void *) {
  pv_restore_from_signal();
  for (size_t i = 0; i < std::size(k_crash_signals); ++i)
    if (k_crash_signals[i] == sig) sigaction(sig, &g_prev_crash[i], nullptr);
  if (info && info->si_code > 0 && sig != SIGABRT) return;
  ::raise(sig);
}

void at_exit() { px_run(); }
}  // namespace

void px_install() {
  if (g_installed.exchange(true)) return;
  std::atexit(at_exit);
  struct sigaction sa {};
  sa.sa_sigaction = on_signal;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGHUP);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  struct sigaction crash {};
  crash.sa_sigaction = on_crash;
  crash.sa_flags = SA_SIGINFO;
  sigemptyset(&crash.sa_mask);
  for (size_t i = 0; i < std::size(k_crash_signals); ++i)
    sigaction(k_crash_signals[i], &crash, &g_prev_crash[i]);
}

void px_poll_signal() {
  int sig = g_pending_sig;
  if (sig == 0 || g_running) return;
  px_run();
  die_by(sig);
}

int px_register(void (*handler)()) {
  px_install();
  for (int i = 0; i < k_max_handlers; ++i) {
    if (!g_handlers[i]) {
      g_handlers[i] = handler;
      g_handler_seq[i] = ++g_seq;
      return i;
    }
  }
  return -1;
}

void px_unregister(int id) {
  if (id >= 0 && id < k_max_handlers) g_handlers[id] = nullptr;
}

void px_run() {
  if (g_running) return;
  g_running = true;
  // The last registered first, each once; one registered meanwhile is not
  // taken into this run.
  const unsigned long upto = g_seq;
  for (;;) {
    int last = -1;
    for (int i = 0; i < k_max_handlers; ++i)
      if (g_handlers[i] && g_handler_seq[i] <= upto &&
          (last < 0 || g_handler_seq[i] > g_handler_seq[last]))
        last = i;
    if (last < 0) break;
    void (*h)() = g_handlers[last];
    g_handlers[last] = nullptr;
    h();
  }
  pv_close();
  g_running = false;
}
