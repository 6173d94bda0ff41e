// Common helpers: allocation, stamps, environment paths, unique names, file
// copy, index sort, wildcard match, strings and numbers.
#include "ui/util.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "platform/input.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/scr.h"

namespace {
// Larger requests than any of the programs makes are refused, not tried.
constexpr size_t k_alloc_limit = size_t{1} << 28;
}  // namespace

int mem_alloc(void **out, size_t size, const char *module, int number) {
  void *p = size <= k_alloc_limit ? std::calloc(size ? size : 1, 1) : nullptr;
  *out = p;
  if (p) return ST_OK;
  // Without a message line nothing is shown, and nothing is waited for.
  if (msg_line_off) return ST_FAIL;
  msg_system_error(module, number, 0);
  key_read();
  return ST_FAIL;
}

int mem_free(void **p) {
  if (p && *p) {
    std::free(*p);
    *p = nullptr;
  }
  return ST_OK;
}

// ---- time ----------------------------------------------------------------------
void time_stamp(char *out) {
  static const char months[12][4] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  PTIME t;
  pt_now(t);
  auto two = [](char *p, int v) {
    p[0] = static_cast<char>('0' + (v / 10) % 10);
    p[1] = static_cast<char>('0' + v % 10);
  };
  two(out, t.day);
  if (out[0] == '0') out[0] = ' ';
  out[2] = '-';
  std::memcpy(out + 3, months[(t.month >= 1 && t.month <= 12) ? t.month - 1 : 0], 3);
  out[6] = '-';
  two(out + 7, t.year % 100);
  out[9] = '\0';
  out[11] = ' ';
  two(out + 12, t.hour);
  out[14] = ':';
  two(out + 15, t.minute);
  out[17] = ':';
  two(out + 18, t.second);
  out[20] = ' ';
  out[21] = ' ';
}

void delay_seconds(int n) {
  PTIME t;
  pt_now(t);
  long start = t.hour * 3600L + t.minute * 60L + t.second;
  long last = start, offset = 0;
  for (;;) {
    pt_now(t);
    long cur = t.hour * 3600L + t.minute * 60L + t.second;
    if (cur < last) offset += 86400;   // past midnight
    last = cur;
    if (cur + offset >= start + n) return;
    if (pv_backend() == PV_TERMINAL) pk_idle();
    else if (!pt_is_fixed()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string env_path(const char *name, const char *file) {
  if (!name) name = "";
  const char *v = std::getenv(name);
  if (!v) {
    std::string spaced = std::string(name) + " ";
    v = std::getenv(spaced.c_str());
  }
  std::string dir;
  if (!v) {
    if (std::strcmp(name, "TMP") != 0 && std::strcmp(name, "tmp") != 0) {
      scr_end();   // the line goes to standard output, not a screen about to go
      con_puts("environment vector is not set\n");
      std::exit(254);
    }
    dir = psys_cwd();
  } else {
    int skipped = 0;
    while (*v == ' ' && skipped < 60) {
      ++v;
      ++skipped;
    }
    dir = v;
  }
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir + (file ? file : "");
}

// ---- unique names -------------------------------------------------------------
namespace {
bool g_have_prev = false;
unsigned g_prev_word = 0;
std::set<std::string> g_issued;

void name_from(const PTIME &t, unsigned word, char *out) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  unsigned sec = (word >> 8) & 0xFF, hs = word & 0xFF;
  unsigned year = static_cast<unsigned>(t.year), month = static_cast<unsigned>(t.month);
  unsigned day = static_cast<unsigned>(t.day), hour = static_cast<unsigned>(t.hour);
  unsigned minute = static_cast<unsigned>(t.minute);
  unsigned idx[7] = {
      (year & 15) * 2 + (day & 8) / 8,     (day & 7) * 4 + (month & 24) / 8,
      (month & 7) * 4 + (minute & 24) / 8, (minute & 7) * 4 + (hour & 48) / 8,
      (hour & 15) * 2 + (hs & 32) / 32,    hs & 31,
      sec & 31,
  };
  for (int i = 0; i < 7; ++i) out[i] = alphabet[idx[i] & 31];
}

// The names of one minute share their first characters; the seconds and
// hundredths show 11 bits, so a minute has 2048 names.
constexpr int k_names_per_minute = 2048;
std::map<std::string, int> g_per_minute;

std::string minute_of(const PTIME &t) {
  char n[7];
  name_from(t, 0, n);
  return std::string(n, 5);
}
}  // namespace

void unique_name(char *out) {
  PTIME t;
  pt_now(t);
  unsigned word = (static_cast<unsigned>(t.second) << 8) | static_cast<unsigned>(t.hundredths);
  if (g_have_prev && word == g_prev_word) word = (word + 1) & 0xFFFF;
  // A name handed out before in this run is never given again. When every
  // name of the minute is taken, those of the following minute serve.
  std::string minute = minute_of(t);
  while (g_per_minute[minute] >= k_names_per_minute) {
    if (++t.minute == 60) {
      t.minute = 0;
      if (++t.hour == 24) {
        t.hour = 0;
        ++t.day;
      }
    }
    minute = minute_of(t);
  }
  name_from(t, word, out);
  if (!g_issued.insert(std::string(out, 7)).second) {
    // Taken: the words after the last one used, which reach every name of
    // the minute.
    word = g_prev_word;
    for (int guard = 0; guard < 0x10000; ++guard) {
      word = (word + 1) & 0xFFFF;
      name_from(t, word, out);
      if (g_issued.insert(std::string(out, 7)).second) break;
    }
  }
  ++g_per_minute[minute];
  g_have_prev = true;
  g_prev_word = word;
}

int unique_create(const char *prefix, const char *ext, char *out7, int *handle) {
  for (int tries = 0; tries < 200; ++tries) {
    unique_name(out7);
    std::string path = std::string(prefix ? prefix : "") + std::string(out7, 7) + (ext ? ext : "");
    int h = pf_open(path.c_str(), PF_RDWR | PF_CREATE | PF_EXCL);
    if (h >= 0) {
      if (handle) *handle = h;
      else pf_close(h);
      return ST_OK;
    }
    if (h != PF_ERR_EXISTS) return ST_FAIL;
  }
  return ST_FAIL;
}

int filecopy(const char *source, const char *target) {
  std::string hs, ht;
  // Copying a file onto itself would truncate it before it is read.
  if (!source || !target || !pf_host_name(source, hs) || !pf_host_name(target, ht) || hs == ht)
    return ST_FAIL;
  uint8_t *buf = nullptr;
  if (mem_alloc(&buf, 512, "QND", 0) != ST_OK) return ST_FAIL;
  int in = pf_open(source, PF_READ);
  int out = in >= 0 ? pf_open(target, PF_RDWR | PF_CREATE | PF_TRUNC) : -1;
  int r = -2;
  if (in >= 0 && out >= 0) {
    for (;;) {
      long n = pf_read(in, buf, 512);
      if (n < 0) break;
      if (n == 0) {
        r = 1;
        break;
      }
      if (pf_write(out, buf, static_cast<size_t>(n)) != n) break;
    }
  }
  // A copy counts once it is on disk.
  if (r == 1 && pf_sync(out) != 0) r = -2;
  if (in >= 0) pf_close(in);
  if (out >= 0 && pf_close(out) != 0) r = -2;
  mem_free(&buf);
  return r;
}

// ---- sorting and matching -------------------------------------------------
void qsort_index(int count, const std::function<int(int, int)> &compare,
                 const std::function<void(int, int)> &swap) {
  struct Sorter {
    const std::function<int(int, int)> &cmp;
    const std::function<void(int, int)> &swp;
    void sort(int lo, int hi) {
      while (lo < hi) {
        int i = lo, j = hi, p = lo + (hi - lo) / 2;
        do {
          while (cmp(i, p) < 0) ++i;
          while (cmp(p, j) < 0) --j;
          if (i <= j) {
            swp(i, j);
            if (i == p) p = j;
            else if (j == p) p = i;
            ++i;
            --j;
          }
        } while (i <= j);
        // The smaller side first; the larger one goes on in this loop.
        if (j - lo < hi - i) {
          if (lo < j) sort(lo, j);
          lo = i;
        } else {
          if (i < hi) sort(i, hi);
          hi = j;
        }
      }
    }
  } s{compare, swap};
  if (count > 1) s.sort(0, count - 1);
}

int string_wildmatch(const char *text, const char *pattern) {
  if (!text || !pattern) return 1;
  for (;;) {
    bool star = false;
    while (*pattern == '*') {
      star = true;
      ++pattern;
    }
    if (!*pattern) return (star || !*text) ? 0 : static_cast<unsigned char>(*text);
    size_t s = std::strcspn(pattern, "*");
    int first = std::strncmp(text, pattern, s);
    if (first != 0) {
      if (!star) return first;
      size_t left = std::strlen(text);
      const char *t = text;
      for (;;) {
        // Fewer than s characters behind this one: the segment cannot fit
        // (and the text's end is never stepped over).
        if (left <= s) return first;
        ++t;
        --left;
        if (std::strncmp(t, pattern, s) == 0) break;
      }
      text = t;
    }
    text += s;
    pattern += s;
  }
}

// ---- strings, memory, numbers ---------------------------------------------
int imin(int a, int b) { return a < b ? a : b; }
int imax(int a, int b) { return a > b ? a : b; }

int string_ncopy_fn(char *target, const char *source, int n) {
  if (!target || !source || n <= 0) return n;
  int i = 0;
  for (; i < n && source[i]; ++i) target[i] = source[i];
  if (i < n) target[i] = '\0';
  return n;
}

char *string_pad(char *target, const char *source, int n) {
  if (!target) return target;
  int i = 0;
  if (source)
    for (; i < n && source[i]; ++i) target[i] = source[i];
  for (; i < n; ++i) target[i] = ' ';
  return target;
}

char *string_padz(char *target, const char *source, int n) {
  if (!target) return target;
  string_pad(target, source, n);
  target[n < 0 ? 0 : n] = '\0';
  return target;
}

void string_mid(char *target, const char *source, int start, int n) {
  if (!target || !source || start < 0) return;
  // A start beyond the end of the source gives an empty text. Only the
  // bytes before the start are looked at: the source may be a fixed-width
  // field without a NUL.
  for (int i = 0; i < start; ++i) {
    if (source[i]) continue;
    if (n > 0) target[0] = '\0';
    return;
  }
  for (int i = 0; i < n; ++i) {
    target[i] = source[start + i];
    if (!target[i]) return;
  }
}

int mem_equal(const void *a, const void *b, size_t n) { return std::memcmp(a, b, n) == 0 ? -1 : 0; }

int string_ncmp_nf(const char *a, const char *b, int n) {
  if (n <= 0) return 0;
  int r = std::strncmp(a, b, static_cast<size_t>(n));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int string_nicmp(const char *a, const char *b, int n) {
  for (int i = 0; i < n; ++i) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x - y;
  }
  return 0;
}

void string_upper(char *text) {
  if (!text) return;
  for (unsigned char *p = reinterpret_cast<unsigned char *>(text); *p && *p < 0x80; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<unsigned char>(*p - 32);
}

int string_blank_ctrl(char *text, int n) {
  if (!text || n < 0) return n;
  for (int i = 0; i < n; ++i)
    if (static_cast<unsigned char>(text[i]) <= ' ') text[i] = ' ';
  text[n] = '\0';
  return n;
}

int string_trimlen(const char *text, int n) {
  if (!text) return 0;
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
  return n < 0 ? 0 : n;
}

int string_trim(char *text, int n) {
  if (!text || n <= 0) return 0;
  int pos = imin(string_trimlen(text, n), n - 1);
  text[pos] = '\0';
  return pos;
}

char *num_ltoa(int32_t value, char *buf) {
  std::snprintf(buf, 12, "%ld", static_cast<long>(value));
  return buf;
}

char *num_itoa(int16_t value, char *buf) {
  std::snprintf(buf, 7, "%d", static_cast<int>(value));
  return buf;
}
