// The clock: the host's local time, or the fixed clock of the tests (set by
// the test itself, or for a whole program by the environment variable
// QCLOCK, which the launcher's setting "clock" passes on).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/time.h>

#include "platform/sys.h"

namespace {
bool g_fixed = false;
PTIME g_fixed_time{};
int g_step = 0;
// Whether the environment has been asked for a fixed clock (once, before
// the first reading, unless a test set the clock first).
bool g_env_asked = false;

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
  if (!g_env_asked) {
    g_env_asked = true;
    PTIME from{};
    const char *v = std::getenv(PT_CLOCK_VARIABLE);
    if (v && pt_parse(v, from)) pt_set(from, 1);
  }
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
  g_env_asked = true;
  g_fixed = true;
  g_fixed_time = t;
  g_step = step < 0 ? 0 : step;
}

void pt_real() {
  g_env_asked = true;
  g_fixed = false;
}

bool pt_parse(const char *text, PTIME &out) {
  if (!text) return false;
  PTIME t{};
  int used = 0;
  if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%n", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                  &used) != 6 ||
      text[used] != '\0')
    return false;
  if (t.year < 1900 || t.year > 2099 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > days_in_month(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
      t.second < 0 || t.second > 59)
    return false;
  out = t;
  return true;
}

bool pt_is_fixed() { return g_fixed; }
