/*
 * Gives the forms loader zeroed memory, error reporting and the system directory, with file-wide
 * state behind the test hooks.
 */
#include "ui/form_env.h"

#include <cstdlib>
#include <cstring>

#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/shared.h"

namespace {
long fail_at = 0;
int last_error = 0;
}  // namespace

void *form_mem_alloc(size_t n) {
  // After form_env_fail_alloc(3), two calls succeed, the third returns null, and the count rests
  // at 0.
  if (fail_at > 0 && --fail_at == 0) return nullptr;
  // calloc may return null for size 0, which would look like a failure.
  return std::calloc(n ? n : 1, 1);
}

void form_mem_free(void *p) { std::free(p); }

int form_sys_error(int n) {
  // Stored before the early return, so the number is kept even without a message line.
  last_error = n;
  // Without a message line nothing is shown, and nothing is waited for.
  if (msg_line_off) return -2;
  msg_system_error("SDF", 7, n);
  key_read();
  return ST_FAIL;
}

const char *form_sys_dir() {
  static char dir[sizeof shared_blk.sysdir + 1];
  std::memcpy(dir, shared_blk.sysdir, sizeof shared_blk.sysdir);
  dir[sizeof shared_blk.sysdir] = 0;
  // Every call refills and returns the same static buffer.
  return dir;
}

void form_env_fail_alloc(long n) { fail_at = n; }

int form_env_last_error() {
  int e = last_error;
  last_error = 0;
  return e;
}
