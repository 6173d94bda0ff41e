// Host file layer: DOS-style names on Linux files, with the test hook.
#include "platform/pfile.h"
#include "platform/printer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Longest DOS name accepted, in bytes; a name of exactly this length still passes.
constexpr size_t PF_MAX_NAME = 4096;

// The handle calls look a number up here first, so a descriptor opened elsewhere in the program
// gets PF_ERR_BADF.
std::set<int> pf_handles;     // descriptors opened through pf_open

// A one-shot trigger for tests: it counts matching calls down and acts on the one that brings the
// count to zero.
struct PfHook {
  bool armed = false;
  PfCall kind = PF_CALL_OTHER;
  // When set, calls of every kind count down and kind is ignored.
  bool any = false;
  long left = 0;
  PfFault fault = PF_FAULT_NONE;
  void (*fn)() = nullptr;   // PF_FAULT_CALL
  bool log = false;
};
PfHook hook;
// Calls are counted on entry, so those that then fail or suffer a fault are included.
PfStats stats{};

const char *call_name(PfCall k) {
  switch (k) {
    case PF_CALL_OPEN: return "open";
    case PF_CALL_READ: return "read";
    case PF_CALL_WRITE: return "write";
    case PF_CALL_SYNC: return "sync";
    case PF_CALL_CLOSE: return "close";
    default: return "other";
  }
}

// Counts the call and tells which fault, if any, it must suffer.
PfFault pf_enter(PfCall k) {
  switch (k) {
    case PF_CALL_OPEN: stats.opens++; break;
    case PF_CALL_READ: stats.reads++; break;
    case PF_CALL_WRITE: stats.writes++; break;
    case PF_CALL_SYNC: stats.syncs++; break;
    case PF_CALL_CLOSE: stats.closes++; break;
    default: stats.others++; break;
  }
  if (!hook.armed || (!hook.any && hook.kind != k)) return PF_FAULT_NONE;
  // With left = 3 the first two matching calls pass and the third is hit.
  if (--hook.left > 0) return PF_FAULT_NONE;
  // Disarmed before acting, so the fault strikes once and a called function may itself use the
  // file layer or arm a new fault.
  hook.armed = false;
  if (hook.fault == PF_FAULT_KILL) {
    if (hook.log) fprintf(stderr, "pf: kill at %s\n", call_name(k));
    // _exit runs no exit handlers and flushes no stdio buffers, much as a real kill would; 137 is
    // 128 + 9, the status shells show for SIGKILL.
    _exit(137);
  }
  // The function runs before the operation it was set on, which then goes ahead normally.
  if (hook.fault == PF_FAULT_CALL) {
    if (hook.fn) hook.fn();
    return PF_FAULT_NONE;
  }
  if (hook.log) fprintf(stderr, "pf: fault %d injected at %s\n", (int)hook.fault, call_name(k));
  return hook.fault;
}

// Faults without a status of their own, such as a short transfer injected into a call that moves
// no data, come out as PF_ERR_IO.
int fault_status(PfFault f) {
  return f == PF_FAULT_NOSPACE ? PF_ERR_NOSPACE : PF_ERR_IO;
}

// Folds errno into the layer's few statuses. A path through something that is not a directory
// counts as not found; unlisted errors such as EACCES become PF_ERR_IO.
int errno_status(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: return PF_ERR_NOTFOUND;
    case EEXIST: return PF_ERR_EXISTS;
    case ENOSPC: case EDQUOT: return PF_ERR_NOSPACE;
    case ENAMETOOLONG: return PF_ERR_NAME;
    case EBADF: return PF_ERR_BADF;
    default: return PF_ERR_IO;
  }
}

void pf_logf(const char *what, int h, int64_t pos, size_t n, long r) {
  if (hook.log)
    fprintf(stderr, "pf: %s h=%d pos=%lld n=%zu -> %ld\n", what, h, (long long)pos, n, r);
}

bool is_open(int h) { return pf_handles.count(h) != 0; }

// The base name of a DOS name: behind the last separator and drive prefix.
const char *dos_base(const char *name) {
  const char *b = name;
  for (const char *p = name; *p; p++)
    if (*p == '\\' || *p == '/' || *p == ':') b = p + 1;
  return b;
}

// Finds the entry of directory `dir` matching `comp` whatever its case; the
// exact spelling wins.
bool find_nocase(const std::string &dir, const std::string &comp, std::string &found) {
  std::string d = dir.empty() ? "." : dir;
  struct stat st;
  std::string exact = (dir.empty() ? "" : dir + (dir.back() == '/' ? "" : "/")) + comp;
  // lstat does not follow links, so a dangling symbolic link still counts as an existing entry.
  if (lstat(exact.c_str(), &st) == 0) {
    found = comp;
    return true;
  }
  DIR *dp = opendir(d.c_str());
  if (!dp) return false;
  std::vector<std::string> hits;
  while (struct dirent *e = readdir(dp))
    if (strcasecmp(e->d_name, comp.c_str()) == 0) hits.emplace_back(e->d_name);
  closedir(dp);
  if (hits.empty()) return false;
  // readdir gives no fixed order; sorting makes the choice repeatable. Of DATA.TXT and Data.txt
  // the first wins, as capitals sort first.
  std::sort(hits.begin(), hits.end());
  found = hits.front();
  return true;
}

}  // namespace

// The printer port a device name stands for (PRN is LPT1, AUX COM1), or -1.
static int printer_port(const char *base) {
  static const struct {
    const char *name;
    int port;
  } ports[] = {{"PRN", 0}, {"LPT1", 0}, {"LPT2", 1}, {"AUX", 2}, {"COM1", 2}, {"COM2", 3}};
  // An extension and blanks before it do not matter: "LPT1.TXT" is compared as "LPT1".
  size_t len = strcspn(base, ".");
  while (len > 0 && base[len - 1] == ' ') len--;
  // The lengths must agree as well, since strncasecmp sees only len characters: "LPT" or "LPT10"
  // must not match "LPT1".
  for (const auto &p : ports)
    if (strlen(p.name) == len && strncasecmp(base, p.name, len) == 0) return p.port;
  return -1;
}

// Null is no device here; callers then pass it to pf_host_name, which refuses it.
bool pf_is_device(const char *dosname) {
  if (!dosname) return false;
  static const char *const devs[] = {"CON", "PRN", "LPT1", "LPT2", "COM1", "COM2", "AUX", "NUL"};
  const char *b = dos_base(dosname);
  size_t len = strcspn(b, ".");
  while (len > 0 && b[len - 1] == ' ') len--;
  for (const char *d : devs)
    if (strlen(d) == len && strncasecmp(b, d, len) == 0) return true;
  return false;
}

// Turns a DOS name into a host path, using the spelling found on disk. With a directory "data"
// present and no "Data", "c:Data\NEW.TXT" gives "data/NEW.TXT" when the file does not exist yet. A
// false return leaves host empty.
bool pf_host_name(const char *dosname, std::string &host) {
  host.clear();
  if (!dosname || !*dosname) return false;
  size_t n = strnlen(dosname, PF_MAX_NAME + 1);
  if (n > PF_MAX_NAME) return false;
  const char *p = dosname;
  // A drive letter prefix is dropped: the suite runs in one tree.
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') p += 2;
  if (!*p) return false;
  std::string path;
  for (; *p; p++) {
    // Unsigned, because a byte above 0x7F in a signed char would be negative and fail the control
    // character test.
    unsigned char c = (unsigned char)*p;
    if (c < 0x20) return false;
    path += c == '\\' ? '/' : (char)c;
  }
  // Resolve each component against what exists, case-insensitively. Once a
  // component is missing, the rest keep the case they were given.
  std::string out;
  size_t i = 0;
  if (path[0] == '/') {
    out = "/";
    i = 1;
  }
  bool exists = true;
  // The bound includes path.size() so that the last component is handled; empty components are
  // skipped, which folds doubled slashes into one.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    if (!comp.empty()) {
      std::string found = comp;
      // "." and ".." are passed on as they stand, to be resolved by the system.
      if (exists && comp != "." && comp != "..") {
        std::string dir = out;
        if (!find_nocase(dir, comp, found)) {
          exists = false;
          found = comp;
        }
      }
      if (!out.empty() && out.back() != '/') out += '/';
      out += found;
    }
    i = j + 1;
  }
  if (out.empty()) return false;
  // The loop drops a trailing slash; it is put back so that the system still insists on a
  // directory.
  if (path.back() == '/' && out.back() != '/') out += '/';
  host = out;
  return true;
}

// Returns a handle (0 or more) or a negative status. Devices go to /dev/null or a printer port
// path; CON has no port and is refused with PF_ERR_NAME.
int pf_open(const char *dosname, unsigned flags) {
  PfFault f = pf_enter(PF_CALL_OPEN);
  if (f != PF_FAULT_NONE) return fault_status(f);
  std::string host;
  if (pf_is_device(dosname)) {
    const char *b = dos_base(dosname);
    int port = printer_port(b);
    // Three characters suffice: pf_is_device has already matched the whole name, and NUL is the
    // only device beginning so.
    if (strncasecmp(b, "NUL", 3) == 0) host = "/dev/null";
    else if (port < 0 || !pport_path(port, host)) return PF_ERR_NAME;
  } else if (!pf_host_name(dosname, host)) {
    return PF_ERR_NAME;
  }
  int of = O_CLOEXEC | O_NOCTTY;  // a serial port never becomes the controlling terminal
  // The whole mask is compared, and first, so that flags holding only a part of it fall through to
  // the single modes.
  if ((flags & PF_RDWR) == PF_RDWR) of |= O_RDWR;
  else if (flags & PF_WRITE) of |= O_WRONLY;
  else of |= O_RDONLY;
  if (flags & PF_CREATE) of |= O_CREAT;
  // O_EXCL has no defined meaning without O_CREAT for ordinary files, so it is passed only along
  // with it.
  if ((flags & PF_CREATE) && (flags & PF_EXCL)) of |= O_EXCL;
  if (flags & PF_TRUNC) of |= O_TRUNC;
  if (flags & PF_APPEND) of |= O_APPEND;
  if (flags & PF_NOFOLLOW) of |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(host.c_str(), of, 0644);
  } while (fd < 0 && errno == EINTR);
  // The status is taken before logging, as fprintf may change errno.
  int r = fd >= 0 ? fd : errno_status(errno);
  if (hook.log) fprintf(stderr, "pf: open %s flags=%#x -> %d\n", host.c_str(), flags, r);
  if (fd < 0) return r;
  pf_handles.insert(fd);
  return fd;
}

int pf_close(int h) {
  PfFault f = pf_enter(PF_CALL_CLOSE);
  if (!is_open(h)) return PF_ERR_BADF;
  // The number is forgotten whatever close returns: the kernel may give it to another descriptor
  // next, which must not pass is_open.
  pf_handles.erase(h);
  int r = ::close(h);  // the handle is released even when the fault is injected
  pf_logf("close", h, -1, 0, r);
  if (f != PF_FAULT_NONE) return fault_status(f);
  return r == 0 ? 0 : errno_status(errno);
}

namespace {

// One read or write, whole (a short count only at the end of the file, or
// when the hook cuts it), retried on EINTR. A transfer that moves nothing
// ends: a write that makes no progress does not loop for ever.
long do_transfer(bool write, int h, int64_t pos, unsigned char *b, size_t n, bool positioned) {
  // Counted before the checks, so a call with a bad handle also uses up one step of an armed hook.
  PfFault f = pf_enter(write ? PF_CALL_WRITE : PF_CALL_READ);
  if (!is_open(h)) return PF_ERR_BADF;
  if (!b && n) return PF_ERR_IO;
  if (positioned && pos < 0) return PF_ERR_IO;
  if (f == PF_FAULT_IO || f == PF_FAULT_NOSPACE) return fault_status(f);
  // A short fault really moves half: of 100 bytes 50 are transferred and 50 is returned, not an
  // error. For n = 1 nothing moves.
  size_t want = f == PF_FAULT_SHORT ? n / 2 : n;
  size_t done = 0;
  const char *what = write ? "write" : "read";
  while (done < want) {
    int64_t at = pos + (int64_t)done;
    ssize_t r = write ? (positioned ? ::pwrite(h, b + done, want - done, at) : ::write(h, b + done, want - done))
                      : (positioned ? ::pread(h, b + done, want - done, at) : ::read(h, b + done, want - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes have moved returns only the error; the caller does not learn how
      // many went through.
      long e = errno_status(errno);
      pf_logf(what, h, pos, n, e);
      return e;
    }
    if (r == 0) break;
    done += (size_t)r;
  }
  pf_logf(positioned ? (write ? "write_at" : "read_at") : what, h, pos, n, (long)done);
  return (long)done;
}

long do_read(int h, int64_t pos, void *buf, size_t n, bool positioned) {
  return do_transfer(false, h, pos, static_cast<unsigned char *>(buf), n, positioned);
}

// The bytes are only read: the cast serves the one transfer routine.
long do_write(int h, int64_t pos, const void *buf, size_t n, bool positioned) {
  return do_transfer(true, h, pos, const_cast<unsigned char *>(static_cast<const unsigned char *>(buf)), n,
                     positioned);
}

}  // namespace

long pf_read_at(int h, int64_t pos, void *buf, size_t n) { return do_read(h, pos, buf, n, true); }
long pf_write_at(int h, int64_t pos, const void *buf, size_t n) { return do_write(h, pos, buf, n, true); }
// Here the descriptor's own offset decides and moves on; the 0 only shows up in the log. The _at
// forms above leave that offset alone.
long pf_read(int h, void *buf, size_t n) { return do_read(h, 0, buf, n, false); }
long pf_write(int h, const void *buf, size_t n) { return do_write(h, 0, buf, n, false); }

// Positions count from the start of the file. Going past the end is allowed and does not lengthen
// the file until something is written there.
int64_t pf_seek(int h, int64_t pos) {
  PfFault f = pf_enter(PF_CALL_OTHER);
  if (!is_open(h)) return PF_ERR_BADF;
  if (f != PF_FAULT_NONE) return fault_status(f);
  if (pos < 0) return PF_ERR_IO;
  off_t r = ::lseek(h, (off_t)pos, SEEK_SET);
  return r < 0 ? errno_status(errno) : (int64_t)r;
}

// Asks fstat rather than seeking to the end, so the current position is kept.
int64_t pf_size(int h) {
  PfFault f = pf_enter(PF_CALL_OTHER);
  if (!is_open(h)) return PF_ERR_BADF;
  if (f != PF_FAULT_NONE) return fault_status(f);
  struct stat st;
  if (fstat(h, &st) != 0) return errno_status(errno);
  return (int64_t)st.st_size;
}

int pf_sync(int h) {
  PfFault f = pf_enter(PF_CALL_SYNC);
  if (!is_open(h)) return PF_ERR_BADF;
  // An injected fault returns without calling fsync.
  if (f != PF_FAULT_NONE) return fault_status(f);
  int r = ::fsync(h);
  pf_logf("sync", h, -1, 0, r);
  return r == 0 ? 0 : errno_status(errno);
}

// Also lengthens: the added part reads as zeros. The current position stays where it was, even if
// that is now past the end.
int pf_truncate(int h, int64_t size) {
  PfFault f = pf_enter(PF_CALL_OTHER);
  if (!is_open(h)) return PF_ERR_BADF;
  if (f != PF_FAULT_NONE) return fault_status(f);
  if (size < 0) return PF_ERR_IO;
  return ::ftruncate(h, (off_t)size) == 0 ? 0 : errno_status(errno);
}

int pf_remove(const char *dosname) {
  PfFault f = pf_enter(PF_CALL_OTHER);
  if (f != PF_FAULT_NONE) return fault_status(f);
  std::string host;
  if (pf_is_device(dosname) || !pf_host_name(dosname, host)) return PF_ERR_NAME;
  // Only the name goes; a handle still open on the file keeps working until closed.
  int r = ::unlink(host.c_str());
  if (hook.log) fprintf(stderr, "pf: remove %s -> %d\n", host.c_str(), r);
  return r == 0 ? 0 : errno_status(errno);
}

int pf_rename(const char *from, const char *to) {
  PfFault f = pf_enter(PF_CALL_OTHER);
  if (f != PF_FAULT_NONE) return fault_status(f);
  std::string a, b;
  if (pf_is_device(from) || pf_is_device(to) || !pf_host_name(from, a) || !pf_host_name(to, b))
    return PF_ERR_NAME;
  struct stat st;
  // DOS refuses to rename onto an existing name; so do we.
  if (lstat(b.c_str(), &st) == 0 && a != b) return PF_ERR_EXISTS;
  // Two names that resolve to the same entry, for instance differing only in case, arrive here
  // with a equal to b; rename then succeeds and changes nothing.
  return ::rename(a.c_str(), b.c_str()) == 0 ? 0 : errno_status(errno);
}

// Unlike pf_rename, this takes over an existing target. The rename is atomic, so others opening
// the name find either the old file or the new one.
int pf_replace(const char *from, const char *to) {
  PfFault f = pf_enter(PF_CALL_OTHER);
  if (f != PF_FAULT_NONE) return fault_status(f);
  std::string a, b;
  if (pf_is_device(from) || pf_is_device(to) || !pf_host_name(from, a) || !pf_host_name(to, b))
    return PF_ERR_NAME;
  if (::rename(a.c_str(), b.c_str()) != 0) return errno_status(errno);
  // The new name reaches the disk too, not only the file's bytes.
  size_t slash = b.rfind('/');
  // Directory that holds the new name: "A/B.DAT" gives "A", "/B.DAT" gives "/", and "B.DAT" gives
  // ".".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : b.substr(0, slash);
  int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // From here on an error comes after the rename: the new file already stands under its name, only
  // its reaching the disk is in doubt.
  if (d < 0) return errno_status(errno);
  int r = ::fsync(d);
  ::close(d);
  if (hook.log) fprintf(stderr, "pf: replace %s -> %s: %d\n", a.c_str(), b.c_str(), r);
  return r == 0 ? 0 : errno_status(errno);
}

// Writes the data to a new file beside the target and renames it over the target only once it is
// complete. Each step goes through the pf_ calls, so a hook can hit it: the first PF_CALL_OTHER is
// the replace.
int pf_write_replace(const char *dosname, const void *data, size_t n) {
  if (!dosname || !*dosname || pf_is_device(dosname)) return PF_ERR_NAME;
  std::string tmp;
  int h = PF_ERR_EXISTS;
  // Only a name already taken leads to another try, up to 100; any other error ends the loop and
  // is returned.
  for (int i = 0; i < 100 && h == PF_ERR_EXISTS; ++i) {
    // Built on the target's own name, so it lies in the same directory and the rename stays within
    // one file system. Process 4711 first tries "A.DAT.4711-0.new".
    tmp = std::string(dosname) + "." + std::to_string(::getpid()) + "-" + std::to_string(i) + ".new";
    h = pf_open(tmp.c_str(), PF_RDWR | PF_CREATE | PF_EXCL);
  }
  if (h < 0) return h;
  long put = n ? pf_write_at(h, 0, data, n) : 0;
  // Synced before the rename, or a crash could leave the name on a file whose bytes never reached
  // the disk. Sync and close run even after a failed write, so the handle is always given up.
  int synced = pf_sync(h);
  int closed = pf_close(h);
  // The earliest failure is reported, a short write as PF_ERR_IO, and the target is touched only
  // if write, sync and close all succeeded.
  int r = put < 0 ? static_cast<int>(put) : put != static_cast<long>(n) ? PF_ERR_IO
          : synced < 0 ? synced : closed < 0 ? closed : pf_replace(tmp.c_str(), dosname);
  if (r != 0) pf_remove(tmp.c_str());
  return r;
}

// Gives the path from the current directory to an existing file or directory. Both are resolved
// through realpath first, so links and ".." cannot upset the comparison; a missing target gives
// false.
bool pf_relative_name(const char *dosname, std::string &rel) {
  std::string host;
  if (!dosname || pf_is_device(dosname) || !pf_host_name(dosname, host)) return false;
  char *target = ::realpath(host.c_str(), nullptr);
  char *here = ::realpath(".", nullptr);
  bool ok = target && here;
  if (ok) {
    struct stat st;
    bool dir = ::stat(target, &st) == 0 && S_ISDIR(st.st_mode);
    auto parts = [](const char *p) {
      std::vector<std::string> v;
      for (const char *c = p; *c;) {
        while (*c == '/') ++c;
        const char *e = c;
        while (*e && *e != '/') ++e;
        if (e > c) v.emplace_back(c, e);
        c = e;
      }
      return v;
    };
    std::vector<std::string> t = parts(target), w = parts(here);
    size_t common = 0;
    while (common < t.size() && common < w.size() && t[common] == w[common]) ++common;
    rel.clear();
    // One step up for each part of the current directory not shared. From /srv/suite/work to
    // /srv/suite/data/a.txt two parts are common, giving "../data/a.txt". Directories end in a
    // slash.
    for (size_t i = common; i < w.size(); ++i) rel += "../";
    for (size_t i = common; i < t.size(); ++i) rel += t[i] + (i + 1 < t.size() || dir ? "/" : "");
    // The target is the current directory itself.
    if (rel.empty()) rel = "./";
  }
  // realpath allocated both; free accepts the null of a failed one.
  std::free(target);
  std::free(here);
  return ok;
}

bool pf_exists(const char *dosname) {
  // The call is counted and may use up an armed fault, but an error status has no place in a yes
  // or no answer and is dropped.
  pf_enter(PF_CALL_OTHER);
  std::string host;
  if (!dosname || pf_is_device(dosname) || !pf_host_name(dosname, host)) return false;
  struct stat st;
  return ::stat(host.c_str(), &st) == 0;
}

// Compares device and inode instead of names, so another spelling or a link to an open file is
// recognised. Only handles of this process are known.
bool pf_is_open(const char *dosname) {
  std::string host;
  if (!dosname || pf_is_device(dosname) || !pf_host_name(dosname, host)) return false;
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return false;
  for (int fd : pf_handles) {
    struct stat f;
    if (::fstat(fd, &f) == 0 && f.st_dev == st.st_dev && f.st_ino == st.st_ino) return true;
  }
  return false;
}

int pf_mkdir(const char *dosname) {
  PfFault f = pf_enter(PF_CALL_OTHER);
  if (f != PF_FAULT_NONE) return fault_status(f);
  std::string host;
  if (pf_is_device(dosname) || !pf_host_name(dosname, host)) return PF_ERR_NAME;
  return ::mkdir(host.c_str(), 0755) == 0 ? 0 : errno_status(errno);
}

// The system refuses a directory that still has entries.
int pf_rmdir(const char *dosname) {
  PfFault f = pf_enter(PF_CALL_OTHER);
  if (f != PF_FAULT_NONE) return fault_status(f);
  std::string host;
  if (pf_is_device(dosname) || !pf_host_name(dosname, host)) return PF_ERR_NAME;
  return ::rmdir(host.c_str()) == 0 ? 0 : errno_status(errno);
}

// The names come in the order readdir gives them, unsorted. The list is emptied first, so it is
// empty after a failure.
int pf_list_dir(const char *dosname, std::vector<std::string> &names) {
  names.clear();
  PfFault f = pf_enter(PF_CALL_OTHER);
  if (f != PF_FAULT_NONE) return fault_status(f);
  std::string host;
  if (pf_is_device(dosname) || !pf_host_name(dosname, host)) return PF_ERR_NAME;
  DIR *dp = opendir(host.c_str());
  if (!dp) return errno_status(errno);
  while (struct dirent *e = readdir(dp))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  closedir(dp);
  return 0;
}

void pf_dos_version(int &major, int &minor) {
  major = 6;
  minor = 22;
}

// Takes an exclusive lock without waiting; PF_ERR_EXISTS means someone else holds it. flock ties
// the lock to the open file, so a second pf_open of the same file in this process is refused too.
int pf_lock(int h) {
  PfFault f = pf_enter(PF_CALL_OTHER);
  if (!is_open(h)) return PF_ERR_BADF;
  if (f != PF_FAULT_NONE) return fault_status(f);
  int r;
  do {
    r = ::flock(h, LOCK_EX | LOCK_NB);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return 0;
  return errno == EWOULDBLOCK ? PF_ERR_EXISTS : errno_status(errno);
}

int pf_unlock(int h) {
  // The fault is ignored, so the unlock still takes place, though it counts as a call.
  pf_enter(PF_CALL_OTHER);
  if (!is_open(h)) return PF_ERR_BADF;
  return ::flock(h, LOCK_UN) == 0 ? 0 : errno_status(errno);
}

void pf_hook_fail(PfCall kind, long n, PfFault fault, bool any_kind) {
  // n is 1 for the very next matching call; zero, a negative n or no fault leaves the hook
  // disarmed.
  hook.armed = n > 0 && fault != PF_FAULT_NONE;
  hook.kind = kind;
  hook.any = any_kind;
  hook.left = n;
  hook.fault = fault;
}

void pf_hook_at(PfCall kind, long n, void (*fn)()) {
  pf_hook_fail(kind, n, PF_FAULT_CALL);
  // A null function is tolerated: pf_enter then just lets the call through.
  hook.fn = fn;
}

// Logging stays as it was set; only the pending fault is dropped.
void pf_hook_clear() {
  hook.armed = false;
  hook.fault = PF_FAULT_NONE;
  hook.left = 0;
}

void pf_hook_log(bool on) { hook.log = on; }
bool pf_hook_armed() { return hook.armed; }
PfStats pf_stats() { return stats; }
// Clears the counters only; an armed hook keeps its own countdown.
void pf_stats_reset() { stats = PfStats{}; }
