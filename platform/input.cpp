// Terminal key decoding into DOS console input, the mouse state, and the
// headless key script.
#include "platform/input.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/sys.h"
#include "platform/video.h"

namespace {

// ---- decoder state ----------------------------------------------------------
std::string g_pend;          // bytes of an unfinished sequence
bool g_skip = false;         // in an overlong sequence: dropped to its final byte
int g_utf8_need = 0;         // continuation bytes still expected
char32_t g_utf8_val = 0;
int g_mouse_buttons = 0;
// Buttons pressed since the last read: a click whose press and release
// arrive together is still seen once.
int g_mouse_latched = 0;
int g_mouse_x = 0, g_mouse_y = 0;
bool g_mouse_seen = false;

struct Sink {
  uint8_t *out;
  size_t cap, n;
  void put(int b) {
    if (n < cap) out[n++] = static_cast<uint8_t>(b);
  }
  void ext(int scan) {
    if (n + 2 <= cap) {
      out[n++] = 0;
      out[n++] = static_cast<uint8_t>(scan);
    }
  }
};

// Scan codes of Alt + letter (a..z) and Alt + digit (1..9, 0).
constexpr uint8_t k_alt_letter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// F1..F10 scan with a modifier: 0 none, 1 shift, 2 alt, 3 ctrl.
int fkey_scan(int f, int mod) {
  if (f >= 11) {
    static const int base[4] = {133, 135, 139, 137};
    return base[mod] + (f - 11);
  }
  static const int base[4] = {SC_F1, SC_SHIFT_F1, SC_ALT_F1, SC_CTRL_F1};
  return base[mod] + f - 1;
}

// xterm modifier parameter (2 shift, 3 alt, 5 ctrl, ...) to 0..3.
int mod_of(int param) {
  if (param <= 1) return 0;
  int m = param - 1;
  if (m & 4) return 3;
  if (m & 2) return 2;
  if (m & 1) return 1;
  return 0;
}

void cursor_key(Sink &s, char final, int mod) {
  int plain = 0, ctrl = 0;
  switch (final) {
    case 'A': plain = SC_UP; ctrl = 141; break;
    case 'B': plain = SC_DOWN; ctrl = 145; break;
    case 'C': plain = SC_RIGHT; ctrl = SC_CTRL_RIGHT; break;
    case 'D': plain = SC_LEFT; ctrl = SC_CTRL_LEFT; break;
    case 'H': plain = SC_HOME; ctrl = SC_CTRL_HOME; break;
    case 'F': plain = SC_END; ctrl = SC_CTRL_END; break;
    default: return;
  }
  s.ext(mod == 3 ? ctrl : plain);
}

void mouse_event(int b, int col0, int row0, bool press) {
  g_mouse_seen = true;
  g_mouse_x = (col0 < 0 ? 0 : (col0 >= PV_COLS ? PV_COLS - 1 : col0)) * 8;
  g_mouse_y = (row0 < 0 ? 0 : (row0 >= PV_ROWS ? PV_ROWS - 1 : row0)) * 8;
  if (b & 32) return;        // motion
  if (b & 64) return;        // wheel
  int bit = (b & 3) == 0 ? 1 : ((b & 3) == 2 ? 2 : 0);
  if ((b & 3) == 3) {        // X10 release: all buttons
    g_mouse_buttons = 0;
    return;
  }
  if (press) {
    g_mouse_buttons |= bit;
    g_mouse_latched |= bit;
  }
  else g_mouse_buttons &= ~bit;
}

// A finished CSI sequence: g_pend holds ESC [ params final.
void csi_done(Sink &s, bool alt) {
  const std::string &p = g_pend;
  char final = p.back();
  std::string body = p.substr(2, p.size() - 3);
  if (!body.empty() && body[0] == '<') {   // SGR mouse
    int b = 0, x = 0, y = 0;
    if (std::sscanf(body.c_str() + 1, "%d;%d;%d", &b, &x, &y) == 3)
      mouse_event(b, x - 1, y - 1, final == 'M');
    return;
  }
  if (!body.empty() && body[0] == '[') {   // linux console F1-F5
    if (body.size() == 1 && final >= 'A' && final <= 'E') s.ext(fkey_scan(final - 'A' + 1, alt ? 2 : 0));
    return;
  }
  int a1 = 0, a2 = 0;
  int cnt = std::sscanf(body.c_str(), "%d;%d", &a1, &a2);
  int mod = cnt == 2 ? mod_of(a2) : 0;
  if (alt && mod == 0) mod = 2;
  if (final == '~') {
    switch (a1) {
      case 1: case 7: s.ext(mod == 3 ? SC_CTRL_HOME : SC_HOME); return;
      case 2: s.ext(SC_INS); return;
      case 3: s.ext(SC_DEL); return;
      case 4: case 8: s.ext(mod == 3 ? SC_CTRL_END : SC_END); return;
      case 5: s.ext(mod == 3 ? SC_CTRL_PGUP : SC_PGUP); return;
      case 6: s.ext(mod == 3 ? SC_CTRL_PGDN : SC_PGDN); return;
      case 11: case 12: case 13: case 14: case 15: s.ext(fkey_scan(a1 - 10, mod)); return;
      case 17: case 18: case 19: case 20: case 21: s.ext(fkey_scan(a1 - 11, mod)); return;
      case 23: case 24: s.ext(fkey_scan(a1 - 12, mod)); return;
      default: return;
    }
  }
  if (final == 'Z') { s.ext(SC_SHIFT_TAB); return; }
  if (final >= 'P' && final <= 'S') { s.ext(fkey_scan(final - 'P' + 1, mod)); return; }
  cursor_key(s, final, mod);
}

// ESC O [modifier] final.
void ss3_done(Sink &s, char final, int param, bool alt) {
  int mod = mod_of(param);
  if (alt && mod == 0) mod = 2;
  if (final >= 'P' && final <= 'S') { s.ext(fkey_scan(final - 'P' + 1, mod)); return; }
  if (final == 'M') { s.put(13); return; }   // keypad Enter
  cursor_key(s, final, mod);
}

void plain_byte(Sink &s, uint8_t c) {
  if (g_utf8_need > 0) {
    if ((c & 0xC0) == 0x80) {
      g_utf8_val = (g_utf8_val << 6) | (c & 0x3F);
      if (--g_utf8_need == 0) {
        int b = cp437_from_unicode(g_utf8_val);
        if (b >= 0x80) s.put(b);
      }
      return;
    }
    g_utf8_need = 0;   // broken sequence: dropped, the byte starts afresh
  }
  if (c >= 0x80) {
    if ((c & 0xE0) == 0xC0) { g_utf8_need = 1; g_utf8_val = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { g_utf8_need = 2; g_utf8_val = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { g_utf8_need = 3; g_utf8_val = c & 0x07; }
    return;
  }
  if (c == 0x7F) { s.put(8); return; }          // Backspace key
  if (c == 0) { s.ext(3); return; }             // Ctrl-@
  s.put(c);
}

// Alt + a plain key after ESC.
void alt_byte(Sink &s, uint8_t c) {
  if (c >= 'a' && c <= 'z') { s.ext(k_alt_letter[c - 'a']); return; }
  if (c >= 'A' && c <= 'Z') { s.ext(k_alt_letter[c - 'A']); return; }
  if (c >= '1' && c <= '9') { s.ext(120 + c - '1'); return; }
  if (c == '0') { s.ext(129); return; }
  s.put(27);
  plain_byte(s, c);
}

// Feeds one byte into the sequence state.
void feed(Sink &s, uint8_t c) {
  if (g_skip) {
    if (c >= 0x20 && c <= 0x3F) return;   // parameter and intermediate bytes
    g_skip = false;
    if (c >= 0x40 && c <= 0x7E) return;   // its final byte
  }
  if (g_pend.empty()) {
    if ((c & 0xC0) != 0x80) g_utf8_need = 0;   // a cut character is dropped
    if (c == 27) { g_pend.assign(1, '\033'); return; }
    plain_byte(s, c);
    return;
  }
  bool alt = g_pend.size() >= 2 && g_pend[0] == 27 && g_pend[1] == 27;
  size_t lead = alt ? 1 : 0;       // index of the sequence's own ESC
  g_pend += static_cast<char>(c);
  size_t len = g_pend.size() - lead;   // length from the sequence's ESC
  if (len == 2) {
    if (c == '[' || c == 'O') return;
    if (c == 27 && !alt) return;    // ESC ESC: Alt + a sequence, or two ESCs
    g_pend.clear();
    if (alt) { s.put(27); feed(s, 27); feed(s, c); return; }
    alt_byte(s, c);
    return;
  }
  char kind = g_pend[lead + 1];
  if (c == 27 && !(len >= 3 && kind == '[' && g_pend[lead + 2] == 'M')) {
    // An ESC inside an unfinished sequence: the broken one is dropped and
    // a new one starts.
    g_pend.assign(1, '\033');
    return;
  }
  if (kind == 'O') {
    if (c >= '0' && c <= '9' && len < 6) return;   // a modifier digit
    char f = static_cast<char>(c);
    int param = len > 3 ? std::atoi(g_pend.c_str() + lead + 2) : 0;
    g_pend.clear();
    ss3_done(s, f, param, alt);
    return;
  }
  // CSI: an X10 mouse report is ESC [ M and three raw bytes.
  if (len >= 3 && g_pend[lead + 2] == 'M') {
    if (len == 3 && c == 'M') return;
    if (len < 6) return;
    int b = static_cast<uint8_t>(g_pend[lead + 3]) - 32;
    int x = static_cast<uint8_t>(g_pend[lead + 4]) - 33;
    int y = static_cast<uint8_t>(g_pend[lead + 5]) - 33;
    g_pend.clear();
    mouse_event(b, x, y, (b & 3) != 3);
    return;
  }
  if (c >= 0x40 && c <= 0x7E && !(len == 3 && (c == '[' || c == '<'))) {
    if (alt) g_pend.erase(0, 1);
    csi_done(s, alt);
    g_pend.clear();
    return;
  }
  if (g_pend.size() > 32) {   // runaway: dropped up to its final byte
    g_pend.clear();
    g_skip = true;
  }
}

// No further byte came in time: what is pending is taken as typed.
void flush_pending(Sink &s) {
  g_skip = false;
  if (g_pend.empty()) return;
  std::string p = g_pend;
  g_pend.clear();
  s.put(27);
  size_t i = 1;
  if (p.size() >= 2 && p[1] == 27) { s.put(27); i = 2; }
  for (; i < p.size(); ++i) plain_byte(s, static_cast<uint8_t>(p[i]));
}

// ---- the queue of DOS console bytes ----------------------------------------
std::deque<uint8_t> g_queue;

// ---- headless script ----------------------------------------------------------
struct Item {
  bool mouse;
  uint8_t byte;
  int buttons, x, y;
  int idle = 0;   // an {Idle n} item: key tests left that see no key
};
std::deque<Item> g_script;
int g_exhaust_limit = 1000;
int g_exhausted = 0;
long g_idle_polls = 0;
constexpr long k_idle_limit = 200000;
int g_mouse_shown = 0;

void exhausted() {
  if (++g_exhausted > g_exhaust_limit) {
    std::fprintf(stderr, "key script exhausted: the screen does not end\n%s", ph_dump().c_str());
    std::abort();
  }
}

// Reads what the terminal has (waiting up to `ms`, -1 for ever); with a
// pending ESC sequence waits a short while for its rest.
void term_fill(int ms) {
  uint8_t out[256];
  for (;;) {
    struct pollfd pf {STDIN_FILENO, POLLIN, 0};
    int r = ::poll(&pf, 1, ms);
    if (r < 0 && errno == EINTR) {   // a signal: taken here, or a resize
      px_poll_signal();
      pv_flush();
      continue;
    }
    if (r <= 0) {
      if (!g_pend.empty() || g_skip) {
        Sink s{out, sizeof out, 0};
        flush_pending(s);
        g_queue.insert(g_queue.end(), out, out + s.n);
      }
      return;
    }
    char buf[128];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {               // the terminal went away: leave as with ESC
      g_queue.push_back(27);
      return;
    }
    size_t got = pk_decode_terminal(buf, static_cast<size_t>(n), false, out, sizeof out);
    g_queue.insert(g_queue.end(), out, out + got);
    if (!g_pend.empty() || g_skip) { ms = 40; continue; }   // lone ESC timeout
    return;
  }
}

}  // namespace

size_t pk_decode_terminal(const char *bytes, size_t n, bool at_end, uint8_t *out, size_t cap) {
  Sink s{out, cap, 0};
  for (size_t i = 0; i < n; ++i) feed(s, static_cast<uint8_t>(bytes[i]));
  if (at_end) flush_pending(s);
  return s.n;
}

namespace {
bool g_batch = false;
}  // namespace

void pk_set_batch(bool on) { g_batch = on; }

int pk_getch() {
  px_poll_signal();
  if (pv_backend() == PV_TERMINAL) {
    while (g_queue.empty()) {
      pv_flush();
      term_fill(-1);
    }
  } else if (pv_backend() == PV_HEADLESS) {
    while (g_queue.empty()) {
      while (!g_script.empty() && g_script.front().idle) g_script.pop_front();
      while (!g_script.empty() && g_script.front().mouse) {
        g_mouse_buttons = g_script.front().buttons;
        g_mouse_x = g_script.front().x;
        g_mouse_y = g_script.front().y;
        g_script.pop_front();
      }
      if (g_script.empty()) {
        exhausted();
        return 27;
      }
      g_queue.push_back(g_script.front().byte);
      g_script.pop_front();
    }
  } else {
    if (g_queue.empty()) {
      if (g_batch) return 27;
      int c = std::getchar();
      if (c == EOF) {   // a signal that broke off the read is taken first
        px_poll_signal();
        std::clearerr(stdin);
      }
      return c == EOF ? 27 : c;
    }
  }
  g_idle_polls = 0;
  uint8_t b = g_queue.front();
  g_queue.pop_front();
  return b;
}

bool pk_kbhit() {
  px_poll_signal();
  if (!g_queue.empty()) return true;
  if (pv_backend() == PV_TERMINAL) {
    // A long computation polls the keyboard as it goes: what it shows of
    // its progress reaches the terminal now and then (at most every 50 ms,
    // so that polling stays cheap), not only at the next key read.
    using Clock = std::chrono::steady_clock;
    static Clock::time_point drawn;
    const Clock::time_point now = Clock::now();
    if (now - drawn >= std::chrono::milliseconds(50)) {
      pv_flush();
      drawn = now;
    }
    term_fill(0);
    return !g_queue.empty();
  }
  if (pv_backend() == PV_HEADLESS) {
    if (!g_script.empty() && g_script.front().idle) {
      if (--g_script.front().idle == 0) g_script.pop_front();
      return false;
    }
    if (!g_script.empty()) return !g_script.front().mouse;
    // An empty script: a screen that waits for ever gets its ESC in the end.
    return ++g_idle_polls > k_idle_limit;
  }
  return false;
}

void pk_flush_input() {
  g_queue.clear();
  if (pv_backend() == PV_TERMINAL) {
    term_fill(0);
    g_queue.clear();
  }
}

void pk_idle() {
  px_poll_signal();
  if (pv_backend() != PV_TERMINAL) return;
  pv_flush();
  if (g_queue.empty()) term_fill(10);
}

bool pm_present() {
  return pv_backend() == PV_HEADLESS || pv_backend() == PV_TERMINAL;
}

void pm_read(int &buttons, int &x, int &y) {
  if (pv_backend() == PV_TERMINAL) {
    // Mouse reports arrive with the keys: take in what is there, keeping
    // the keys for the readers.
    term_fill(0);
  }
  buttons = g_mouse_buttons | g_mouse_latched;
  g_mouse_latched = 0;
  x = g_mouse_x;
  y = g_mouse_y;
  if (pv_backend() == PV_HEADLESS && !g_script.empty() && g_script.front().mouse) {
    g_mouse_buttons = g_script.front().buttons;
    g_mouse_x = g_script.front().x;
    g_mouse_y = g_script.front().y;
    g_script.pop_front();
  }
}

void pm_show(bool on) { g_mouse_shown += on ? 1 : -1; }

// ---- scripts --------------------------------------------------------------------
namespace {

struct Named {
  const char *name;
  int byte;   // >= 0 a plain byte
  int scan;   // extended key
};
constexpr Named k_names[] = {
    {"Esc", 27, 0},     {"Enter", 13, 0},   {"Tab", 9, 0},      {"BS", 8, 0},
    {"Rub", 127, 0},    {"ShiftTab", -1, SC_SHIFT_TAB},
    {"Up", -1, SC_UP},  {"Down", -1, SC_DOWN}, {"Left", -1, SC_LEFT}, {"Right", -1, SC_RIGHT},
    {"Home", -1, SC_HOME}, {"End", -1, SC_END}, {"PgUp", -1, SC_PGUP}, {"PgDn", -1, SC_PGDN},
    {"Ins", -1, SC_INS}, {"Del", -1, SC_DEL},   {"AltF1", -1, SC_ALT_F1},
    {"F1", -1, SC_F1},  {"F2", -1, SC_F2},  {"F3", -1, SC_F3},  {"F4", -1, SC_F4},
    {"F5", -1, SC_F5},  {"F6", -1, SC_F6},  {"F7", -1, SC_F7},  {"F8", -1, SC_F8},
    {"F9", -1, SC_F9},  {"F10", -1, SC_F10}, {"F11", -1, SC_F11}, {"F12", -1, SC_F12},
};

bool unescape(const std::string &in, std::string &out) {
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') { out += in[i]; continue; }
    if (++i >= in.size()) return false;
    if (in[i] == 'e') out += '\033';
    else if (in[i] == '\\') out += '\\';
    else if (in[i] == 'x' && i + 2 < in.size()) {
      out += static_cast<char>(std::strtol(in.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else return false;
  }
  return true;
}

}  // namespace

bool ph_keys(const char *script) {
  std::deque<Item> add;
  auto key = [&](int b) { add.push_back(Item{false, static_cast<uint8_t>(b), 0, 0, 0}); };
  auto mouse = [&](int b, int r, int c) { add.push_back(Item{true, 0, b, (c - 1) * 8, (r - 1) * 8}); };
  std::string s = script ? script : "";
  for (size_t i = 0; i < s.size();) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    if (c != '{') {
      if (c >= 0x80) {   // UTF-8 to code page 437
        size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        char32_t u = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (size_t k = 1; k < len; ++k) u = (u << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
        int b = cp437_from_unicode(u);
        if (b < 0) return false;
        key(b);
        i += len;
        continue;
      }
      key(c);
      ++i;
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == '{') { key('{'); i += 2; continue; }
    size_t close = s.find('}', i);
    if (close == std::string::npos) return false;
    std::string name = s.substr(i + 1, close - i - 1);
    i = close + 1;
    if (name.size() == 2 && name[0] == '^' && name[1] >= 'A' && name[1] <= 'Z') { key(name[1] - 'A' + 1); continue; }
    if (name.rfind("Term:", 0) == 0) {
      std::string raw;
      if (!unescape(name.substr(5), raw)) return false;
      uint8_t out[256];
      std::string saved = g_pend;
      g_pend.clear();
      size_t n = pk_decode_terminal(raw.data(), raw.size(), true, out, sizeof out);
      g_pend = saved;
      for (size_t k = 0; k < n; ++k) key(out[k]);
      continue;
    }
    int r = 0, col = 0;
    char word[16] = {};
    if (std::sscanf(name.c_str(), "Idle %d", &r) == 1) {
      if (r < 1) return false;
      add.push_back(Item{false, 0, 0, 0, 0, r});
      continue;
    }
    if (std::sscanf(name.c_str(), "%15s %d %d", word, &r, &col) == 3) {
      if (r < 1 || r > PV_ROWS || col < 1 || col > PV_COLS) return false;
      std::string w = word;
      if (w == "Click") { mouse(1, r, col); mouse(0, r, col); continue; }
      if (w == "RClick") { mouse(2, r, col); mouse(0, r, col); continue; }
      if (w == "Both") { mouse(1, r, col); mouse(3, r, col); mouse(0, r, col); continue; }
      return false;
    }
    bool found = false;
    for (const Named &nm : k_names) {
      if (name != nm.name) continue;
      if (nm.byte >= 0) key(nm.byte);
      else { key(0); key(nm.scan); }
      found = true;
      break;
    }
    if (!found) return false;
  }
  g_script.insert(g_script.end(), add.begin(), add.end());
  g_exhausted = 0;
  g_idle_polls = 0;
  return true;
}

void ph_keys_clear() {
  g_script.clear();
  g_queue.clear();
  g_pend.clear();
  g_skip = false;
  g_utf8_need = 0;
  g_mouse_buttons = 0;
  g_mouse_latched = 0;
  g_mouse_x = g_mouse_y = 0;
  g_exhausted = 0;
  g_idle_polls = 0;
}

size_t ph_keys_left() {
  size_t n = g_queue.size();
  for (const Item &it : g_script) n += it.mouse || it.idle ? 0 : 1;
  return n;
}

void ph_set_exhaust_limit(int reads) { g_exhaust_limit = reads; }
