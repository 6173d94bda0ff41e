// The message line on row 24, numbered messages read from the message file,
// the system-error line and the count and two-text messages.
#include "ui/msg.h"

#include <cstdio>
#include <cstring>

#include "platform/pfile.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/msgfile.h"
#include "ui/scr.h"
#include "ui/shared.h"

#define MSGREF_ROW(n) {1, (char)(n), 0}
#define MSGREF_ROW8(n)                                                    \
  MSGREF_ROW(n), MSGREF_ROW(n + 1), MSGREF_ROW(n + 2), MSGREF_ROW(n + 3), \
      MSGREF_ROW(n + 4), MSGREF_ROW(n + 5), MSGREF_ROW(n + 6), MSGREF_ROW(n + 7)

const MSGREF msgref[68] = {
    MSGREF_ROW8(0),  MSGREF_ROW8(8),  MSGREF_ROW8(16), MSGREF_ROW8(24),
    MSGREF_ROW8(32), MSGREF_ROW8(40), MSGREF_ROW8(48), MSGREF_ROW8(56),
    MSGREF_ROW(64),  MSGREF_ROW(65),  MSGREF_ROW(66),  MSGREF_ROW(67),
};

const char *msg_current = nullptr;
int last_status = 1;
int msg_handle = -1;
bool msg_line_off = false;

namespace {

constexpr int k_width = 80;
constexpr int k_row = 24;

// What row 24 shows now (msg_current points here), the text of the last
// message read, and the lines built by the helpers.
char g_shown[k_width + 1];
char g_text[k_width + 1];
char g_line[k_width + 1];

// Copies at most 80 characters of a NUL-ended text.
void copy80(char *dst, const char *src) {
  size_t n = src ? strnlen(src, k_width) : 0;
  if (n) memmove(dst, src, n);  // the current message may be shown again
  dst[n] = '\0';
}

bool is_ref(const char *text) { return text && (unsigned char)text[0] == 1; }

int category(int status) {
  switch (status) {
    case 2: return 5;
    case 101: return 6;
    case 999: return 7;
    case 15:
    case 16:
    case 17: return status;
    default: return 10;
  }
}

}  // namespace

const char *msg_ref(int n) {
  return n >= 0 && n < 68 ? msgref[n] : "";
}

void msg_show(const char *text) {
  // Without a message line there is no message file either: a reference is
  // not read (no system error, no key wait).
  if (msg_line_off) return;
  const char *t = is_ref(text) ? msg_text(text) : text;
  if (!text) {
    msg_current = nullptr;
  } else {
    copy80(g_shown, t);
    msg_current = g_shown;
  }
  scr_clear_eol(k_row, 1);
  if (text && g_shown[0]) scr_puts(g_shown, k_row, 1, SA_BRIGHT);
}

const char *msg_text(const char *ref) {
  if (!ref) return "";
  if (!is_ref(ref)) return ref;
  int n = (unsigned char)ref[1];
  if (msg_read(n, g_text, msg_handle) != ST_OK) {
    msg_system_error("QND", 27, last_status);
    key_wait();
    last_status = -2;
    g_text[0] = '\0';
    return g_text;
  }
  // The record stays blank up to its 80th character; the text ends at its
  // last character above blank.
  g_text[k_width] = '\0';
  int len = k_width;
  while (len > 0 && (unsigned char)g_text[len - 1] <= ' ') len--;
  for (int i = 0; i < k_width; i++)
    if ((unsigned char)g_text[i] < ' ') g_text[i] = ' ';
  g_text[len] = '\0';
  return g_text;
}

namespace {
long system_errors = 0;
}  // namespace

long msg_system_errors() { return system_errors; }

int msg_system_error(const char *module, int first, int second) {
  ++system_errors;
  char line[200];
  snprintf(line, sizeof line,
           "System Error %3.3s %2d.%d. See Reference Guide Appendix, \"System Error Messages\"",
           module ? module : "", first, second);
  line[k_width] = '\0';
  msg_show(line);
  msg_current = nullptr;
  return 0;
}

int msg_status_category() { return category(last_status); }

int msg_report_status(int status) {
  if (status == ST_OK) return status;
  if (status == 34) {
    msg_show(msg_ref(30));
    return status;
  }
  msg_system_error("QND", category(status), status);
  key_wait();
  return status;
}

int msg_report_failure(int status) {
  if (status == ST_OK) return ST_OK;
  msg_report_status(status);
  return ST_FAIL;
}

void msg_show_count(long count, const char *text) {
  if (msg_line_off) return;
  // The count goes into a copy: the caller's text (often a message
  // reference or a constant) stays as it is.
  char line[k_width + 1];
  copy80(line, is_ref(text) ? msg_text(text) : text);
  size_t n = strlen(line);
  while (n < 4) line[n++] = ' ';
  line[n] = '\0';
  char digits[24];
  snprintf(digits, sizeof digits, "%-4ld", count);
  for (int i = 0; i < 4; i++)
    line[i] = digits[i] >= '0' && digits[i] <= '9' ? digits[i] : ' ';
  memcpy(g_line, line, sizeof line);
  msg_show(g_line);
}

int msg_show_with_text(const char *first, const char *second) {
  if (msg_line_off) return ST_OK;
  char line[k_width + 1];
  memset(line, ' ', k_width);
  line[k_width] = '\0';
  size_t n = first ? strnlen(first, 33) : 0;
  if (n) memcpy(line, first, n);
  line[33] = ';';
  const char *t = is_ref(second) ? msg_text(second) : second;
  size_t m = t ? strnlen(t, k_width - 35) : 0;
  if (m) memcpy(line + 35, t, m);
  line[35 + m] = '\0';
  memcpy(g_line, line, sizeof line);
  msg_show(g_line);
  return ST_OK;
}

int msg_ask_yes(const char *text) {
  msg_show(text);
  int k = key_wait();
  msg_show(nullptr);
  return k == 'Y' || k == 'y';
}

int msg_open(const char *name, int *handle) {
  char path[128];
  size_t d = strnlen(shared_blk.sysdir, sizeof shared_blk.sysdir);
  size_t n = name ? strnlen(name, sizeof path) : 0;
  if (handle) *handle = -1;
  if (!handle || d + n >= sizeof path) {
    last_status = PF_ERR_NAME;
    return ST_FAIL;
  }
  memcpy(path, shared_blk.sysdir, d);
  memcpy(path + d, name, n);
  path[d + n] = '\0';
  int h = pf_open(path, PF_READ);
  if (h < 0) {
    last_status = h;
    return ST_FAIL;
  }
  *handle = h;
  return ST_OK;
}

int msg_read(int n, char *buf80, int handle) {
  if (n < 0 || !buf80) return ST_FAIL;
  long got = pf_read_at(handle, msgfile_pos(n), buf80, MSGF_TEXT);
  if (got != MSGF_TEXT) {
    // The status of the failing read: the bytes it gave, or its error.
    last_status = (int)got;
    return ST_FAIL;
  }
  return ST_OK;
}

int msg_close(int handle) {
  int r = pf_close(handle);
  if (r < 0) {
    last_status = r;
    return ST_FAIL;
  }
  return ST_OK;
}

int msg_file_open() {
  if (msg_handle >= 0) msg_close(msg_handle);
  if (msg_open("qdd190.msg", &msg_handle) != ST_OK) {
    msg_system_error("QND", 25, last_status);
    key_wait();
    last_status = -2;
    return ST_FAIL;
  }
  return ST_OK;
}

int msg_file_close() {
  if (msg_handle < 0) return ST_OK;
  int h = msg_handle;
  msg_handle = -1;
  if (msg_close(h) != ST_OK) {
    msg_system_error("QND", 26, last_status);
    key_wait();
    last_status = -2;
    return ST_FAIL;
  }
  return ST_OK;
}
