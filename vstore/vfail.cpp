// Failure reporting and the header arena of the store.
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "platform/video.h"

#include "vstore/vstore.h"

namespace {
VS_FAILFN g_fail = nullptr;
uint8_t g_arena[ARENA_SIZE];
uint32_t g_used = 0;
}  // namespace

VS_FAILFN vs_set_fail(VS_FAILFN fn) {
  VS_FAILFN old = g_fail;
  g_fail = fn;
  return old;
}

int vs_fail(int module, int func, int code, int nonfatal) {
  if (g_fail) g_fail(int16_t(module), int16_t(func), int16_t(code), int16_t(nonfatal ? 1 : 0));
  if (!nonfatal) throw VS_FATAL{module, func, code};
  return 0;
}

void vs_fatal(int module, int func, int code) {
  vs_fail(module, func, code, 0);
  throw VS_FATAL{module, func, code};  // not reached: vs_fail throws
}

int arena_reset() {
  g_used = 0;
  std::memset(g_arena, 0, sizeof g_arena);
  vs_objects_reset();
  return 0;
}

uint8_t *arena_alloc(uint16_t size) {
  uint32_t end = g_used + size;
  // No carry past 16 bits and the low word below the block size.
  if (end > 0xFFFF || (end & 0xFFFF) >= ARENA_SIZE) return nullptr;
  uint8_t *p = g_arena + g_used;
  g_used = end;
  return p;
}

uint32_t arena_used() { return g_used; }

void vs_print(const char *fmt, ...) {
  char buf[160];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0) pv_console_write(buf, std::min<size_t>(size_t(n), sizeof buf - 1));
}
