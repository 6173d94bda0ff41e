// Host file layer: the one door through which the suite reaches files.
//
// Names are given the DOS way ("C:\\QUILLON\\pcqdd.dat", "formsys.idx",
// "qdd190.msg"): backslashes separate directories, a leading drive letter
// ("A:") is dropped, and an existing file or directory is found whatever the
// letter case of each component. A name that does not exist yet is created
// with the case it was given. DOS device names (CON, PRN, LPT1, LPT2, COM1,
// COM2, AUX, NUL) are not host files: pf_is_device() tells them apart.
// pf_open opens NUL as the null device and the printer ports (PRN is LPT1,
// AUX COM1) as the paths the environment gives them (platform/printer.h);
// any other device, or a port without a path, is refused.
//
// Every call can be observed and failed by the test hook (pf_hook_*), which
// the crash and fault tests stand on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Open flags.
enum : unsigned {
  PF_READ = 0x01,         // open for reading
  PF_WRITE = 0x02,        // open for writing
  PF_RDWR = PF_READ | PF_WRITE,
  PF_CREATE = 0x04,       // create when missing (never truncates)
  PF_EXCL = 0x08,         // with PF_CREATE: fail when the file exists
  PF_TRUNC = 0x10,        // truncate an existing file (explicitly asked)
  PF_APPEND = 0x20,       // sequential writes go to the end
  PF_NOFOLLOW = 0x40,     // refused when the name is a symbolic link
};

// Results: a handle >= 0, or one of these (negative).
enum : int {
  PF_ERR_IO = -1,         // an I/O error
  PF_ERR_NOSPACE = -2,    // no space left on the device
  PF_ERR_NOTFOUND = -3,   // no such file
  PF_ERR_EXISTS = -4,     // exclusive create of an existing file
  PF_ERR_NAME = -5,       // name too long, empty or otherwise unusable
  PF_ERR_BADF = -6,       // not an open handle
};

// Map a DOS-style name to the host path (case-insensitive lookup of what
// exists). Returns false when the name is unusable.
bool pf_host_name(const char *dosname, std::string &host);
bool pf_is_device(const char *dosname);

int pf_open(const char *dosname, unsigned flags);
int pf_close(int h);
// Positioned transfers: the number of bytes moved (a short read at the end of
// the file is not an error), or a negative PF_ERR_*.
long pf_read_at(int h, int64_t pos, void *buf, size_t n);
long pf_write_at(int h, int64_t pos, const void *buf, size_t n);
// Sequential transfers at the handle's own position.
long pf_read(int h, void *buf, size_t n);
long pf_write(int h, const void *buf, size_t n);
int64_t pf_seek(int h, int64_t pos);          // new position or negative
int64_t pf_size(int h);                        // size in bytes or negative
int pf_sync(int h);                            // 0 or negative (the DOS commit)
int pf_truncate(int h, int64_t size);          // 0 or negative

int pf_remove(const char *dosname);            // 0 or negative
int pf_rename(const char *from, const char *to);
// Renames `from` onto `to` in one step, replacing a file of that name (which
// is never seen missing), then syncs the directory. 0 or negative.
int pf_replace(const char *from, const char *to);
// Writes a whole file in place of `dosname`: the bytes go into a new file of
// a unique name beside it (created exclusively, never through a link),
// synced, then renamed onto the name in one step. A failure on the way
// removes the new file and leaves the old one as it was. 0 or negative.
int pf_write_replace(const char *dosname, const void *data, size_t n);
// The host path of an existing file or directory written relative to the
// current directory (e.g. "../sys/"; a directory keeps a trailing "/").
// False when it does not exist.
bool pf_relative_name(const char *dosname, std::string &rel);
bool pf_exists(const char *dosname);
// Whether the program holds the file open through a handle of this layer
// (under this or any other name); not counted by the test hook.
bool pf_is_open(const char *dosname);
int pf_mkdir(const char *dosname);             // 0, or negative
int pf_rmdir(const char *dosname);             // an empty directory: 0, or negative
// The names of a directory's entries ("." and ".." left out), in no set
// order. 0, or negative.
int pf_list_dir(const char *dosname, std::vector<std::string> &names);

// The DOS version the programs are told they run under (major, minor).
void pf_dos_version(int &major, int &minor);

// Advisory whole-file lock held while a handle stays open (a program that
// dies loses it). 0 when taken, PF_ERR_EXISTS when a live process holds it.
int pf_lock(int h);
int pf_unlock(int h);

// ---- test hook ----------------------------------------------------------
enum PfCall { PF_CALL_OPEN, PF_CALL_READ, PF_CALL_WRITE, PF_CALL_SYNC,
              PF_CALL_CLOSE, PF_CALL_OTHER };
enum PfFault { PF_FAULT_NONE, PF_FAULT_IO, PF_FAULT_NOSPACE, PF_FAULT_SHORT,
               PF_FAULT_KILL, PF_FAULT_CALL };
struct PfStats { long opens, reads, writes, syncs, closes, others; };

// Fail the n-th call (1-based, counted from now) of the given kind (or of
// any kind with PF_CALL_OTHER as "any"): PF_FAULT_SHORT moves half the bytes,
// PF_FAULT_KILL ends the process at once with _exit(137) before the call.
void pf_hook_fail(PfCall kind, long n, PfFault fault, bool any_kind = false);
// Run `fn` just before the n-th call of the kind, which then goes on as
// usual (a test's way to act at a chosen point of a run).
void pf_hook_at(PfCall kind, long n, void (*fn)());
void pf_hook_clear();
void pf_hook_log(bool on);                     // log every call to stderr
bool pf_hook_armed();                          // a fault is still waiting to fire
PfStats pf_stats();
void pf_stats_reset();
