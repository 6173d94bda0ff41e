// Starting programs with an argument vector, and the process's own
// environment: its id, executable, current directory and variables.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/pfile.h"
#include "platform/sys.h"
#include "platform/video.h"

// Children get this live environment, so a variable set with psys_setenv reaches the programs
// started after it.
extern char **environ;

namespace {

// The regular file test is needed because a directory that may be searched also passes X_OK.
bool executable(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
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
  // More than four characters, so that a bare ".EXE" does not shrink to an empty name.
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    if (ieq(ext, ".EXE") || ieq(ext, ".COM")) v.push_back(name.substr(0, name.size() - 4));
  }
  return v;
}

// An executable in dir named like `name` in any letter case.
bool find_in_dir(const std::string &dir, const std::string &name, std::string &found) {
  // Both forms are tried as spelled before the folder is scanned, so for "PRINT.EXE" a file
  // "PRINT" wins over "print.exe".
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
      // A match that cannot be executed does not end the scan. Among several spellings, the first
      // in directory order is taken.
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
    // For a program right under the root, such as "/prog", the part before the slash is empty,
    // which find_in_dir would take as the current directory.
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
    // Empty entries of PATH, as in "/a::/b", are skipped; the current directory is not searched
    // for them.
    if (!dir.empty() && find_in_dir(dir, name, path)) return true;
    if (colon == std::string::npos) return false;
    start = colon + 1;
  }
}

// The argument vector for the child: argv, or the program's name alone.
std::vector<char *> child_args(const char *program, const char *const argv[]) {
  std::vector<char *> args;
  // The vector borrows the caller's strings, which must live until the child is started.
  for (int i = 0; argv && argv[i]; ++i) args.push_back(const_cast<char *>(argv[i]));
  if (args.empty()) args.push_back(const_cast<char *>(program));
  args.push_back(nullptr);
  return args;
}

// Waits for the child: its exit code, or 128 + the signal that ended it.
int wait_child(pid_t pid) {
  int status = 0;
  // A signal caught during the wait interrupts waitpid; without the retry the child would be left
  // unreaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit code of 3 gives 3; an end by SIGTERM, signal 15, gives 143.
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
  // The screen is closed before the start and opened again after the wait, also when the start
  // failed. A program that is not found returns earlier and leaves the screen alone.
  if (had_terminal) pv_close();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, args.data(), environ);
  int result = rc == 0 ? wait_child(pid) : -1;
  if (had_terminal) pv_open_terminal();
  return result;
}

int pp_run_capture(const char *program, const char *const argv[], std::string &out, size_t max,
                   bool and_errors) {
  out.clear();
  std::string path;
  if (!program || !resolve_program(program, path)) return -1;
  std::vector<char *> args = child_args(program, argv);
  int fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made by dup2 do
  // not carry the flag and stay open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  if (and_errors) posix_spawn_file_actions_adddup2(&fa, fds[1], STDERR_FILENO);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  char buf[4096];
  // End of file comes only when all write ends are closed, which is why the parent gave up its own
  // before reading.
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Reading goes on past max and drops the rest, so the child does not block on a full pipe.
    // With max 5000 and full reads, 4096 bytes are kept, then 904, then none.
    size_t keep = out.size() < max ? std::min(max - out.size(), static_cast<size_t>(n)) : 0;
    out.append(buf, keep);
  }
  ::close(fds[0]);
  // Waiting comes after the pipe is drained; the other way round, a child with much output and its
  // parent would wait for each other.
  return wait_child(pid);
}

int psys_pid() { return static_cast<int>(::getpid()); }

// Signal 0 only asks whether the process exists. EPERM means that it does but belongs to another
// user. Zero and negative numbers would address process groups.
bool psys_alive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Returns once the signal is sent, without waiting for the process to end.
int pp_terminate(int pid) { return pid > 1 && ::kill(pid, SIGTERM) == 0 ? 0 : -1; }

std::string psys_exe_path() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  // readlink adds no terminating null, so the length it returned sets the string's end.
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

// With overwrite false, a variable that exists keeps its value and the result is still 0. A null
// value is refused; it does not remove the variable.
int psys_setenv(const char *name, const char *value, bool overwrite) {
  if (!name || !value || !*name || std::strchr(name, '=')) return -1;
  return ::setenv(name, value, overwrite ? 1 : 0) == 0 ? 0 : -1;
}
