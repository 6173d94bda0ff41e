// The shared-block link between a parent and its children: a private
// memory file the children inherit, named by two decimal numbers.
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/status.h"
#include "platform/sys.h"

int psb_create(const uint8_t *block, size_t n, long offset, PSBADDR &a) {
  // Set first, so that after a failure psb_close finds nothing to close.
  a.fd = -1;
  a.offset = 0;
  // The same upper limit as in psb_resolve, so an offset accepted here can be parsed there.
  if (offset < 0 || offset > 1 << 20) return ST_FAIL;
  int fd = ::memfd_create("sharedblk", 0);   // inherited by children
  if (fd < 0) return ST_FAIL;
  // The mode must be narrowed, since psb_resolve refuses a file with any group or other bits.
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
    // Checked after each digit, so a long run of digits is refused before x can overflow a 64-bit
    // long.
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
  // The file must hold the whole block: offset 16 with n 100 needs at least 116 bytes. The address
  // is filled in only after all checks.
  struct stat st {};
  if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0 || st.st_size < offset + static_cast<off_t>(n))
    return ST_FAIL;
  a.fd = static_cast<int>(fd);
  a.offset = offset;
  return ST_OK;
}

int psb_read(const PSBADDR &a, uint8_t *buf, size_t n) {
  // pread leaves the file position alone, which parent and children share through the inherited
  // descriptor. A short read counts as a failure.
  return ::pread(a.fd, buf, n, a.offset) == static_cast<ssize_t>(n) ? ST_OK : ST_FAIL;
}

int psb_write(const PSBADDR &a, const uint8_t *buf, size_t n) {
  return ::pwrite(a.fd, buf, n, a.offset) == static_cast<ssize_t>(n) ? ST_OK : ST_FAIL;
}

int psys_write_private(const char *hostpath, const void *data, size_t n) {
  if (!hostpath) return ST_FAIL;
  // O_EXCL makes an existing file or link an error, so nothing is overwritten.
  int fd = ::open(hostpath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return ST_FAIL;
  bool ok = ::write(fd, data, n) == static_cast<ssize_t>(n);
  // close stands first so that it runs even after a failed write.
  ok = ::close(fd) == 0 && ok;
  return ok ? ST_OK : ST_FAIL;
}

int psb_save(const PSBADDR &a, size_t n, const char *hostpath) {
  // The limit is the size of the stack buffer below.
  if (n > 4096 || !hostpath) return ST_FAIL;
  uint8_t buf[4096];
  if (psb_read(a, buf, n) != ST_OK) return ST_FAIL;
  return psys_write_private(hostpath, buf, n);
}

void psb_close(PSBADDR &a) {
  if (a.fd >= 0) ::close(a.fd);
  // Makes a second call harmless.
  a.fd = -1;
}
