// The terminal backend of the screen: ncursesw draws the cells that changed,
// in colour or in monochrome renderings, and the terminal is put back on
// every road out.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include "platform/cp437.h"
#include "platform/status.h"
#include "platform/vback.h"

namespace {

uint8_t g_shown[PV_BYTES];      // what the terminal shows
bool g_shown_valid = false;
bool g_colour = false;
bool g_sixteen = false;
volatile sig_atomic_t g_resized = 0;
SCREEN *g_screen = nullptr;
// For pvt_restore_from_signal: the terminal modes from before the screen was
// opened and the bytes that put the terminal back, ready to be written.
volatile sig_atomic_t g_term_open = 0;
struct termios g_saved_modes;
bool g_have_modes = false;
char g_reset[256];
size_t g_reset_len = 0;

// DOS colour number (0-7) to curses colour.
constexpr short k_dos_to_curses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,
                                      COLOR_CYAN,  COLOR_RED,     COLOR_MAGENTA,
                                      COLOR_YELLOW, COLOR_WHITE};

void on_winch(int) { g_resized = 1; }

void term_write(const char *s) {
  size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<size_t>(w);
  }
}

void reset_append(const char *s) {
  if (!s || s == reinterpret_cast<const char *>(-1)) return;
  size_t n = std::strlen(s);
  if (g_reset_len + n > sizeof g_reset) return;
  std::memcpy(g_reset + g_reset_len, s, n);
  g_reset_len += n;
}

// The reset bytes of this terminal: mouse reports off, normal colours, the
// cursor shown, out of the full-screen mode.
bool has_cap(const char *s) { return s && s != reinterpret_cast<const char *>(-1) && *s; }

// Whether the terminal keeps the full screen apart from the lines before it
// (an alternate screen it leaves on the way out). One without (a vt100)
// shows the last screen after the program unless it is cleared.
bool g_alternate = false;

// The bytes that put this terminal back: mouse reports off, normal colours,
// the cursor shown, keypad keys as they were, out of the full-screen mode
// (or the screen cleared where there is none).
void append_reset() {
  reset_append("\033[?1006l\033[?1000l");
  reset_append(tigetstr("sgr0"));
  reset_append(tigetstr("cnorm"));
  if (has_cap(tigetstr("rmcup"))) reset_append(tigetstr("rmcup"));
  else reset_append(tigetstr("clear"));
}

void build_reset() {
  g_reset_len = 0;
  g_alternate = has_cap(tigetstr("rmcup"));
  append_reset();
}

void setup_colours() {
  g_colour = has_colors();
  if (!g_colour) return;
  start_color();
  g_sixteen = COLORS >= 16 && COLOR_PAIRS >= 129;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < (g_sixteen ? 16 : 8); ++fg) {
      short cf = k_dos_to_curses[fg & 7];
      if (fg >= 8) cf = static_cast<short>(cf + 8);
      short pair = static_cast<short>(g_sixteen ? 1 + bg * 16 + fg : 1 + bg * 8 + fg);
      init_pair(pair, cf, k_dos_to_curses[bg]);
    }
  }
}

// curses attributes and colour pair of a DOS attribute byte.
void attr_of(uint8_t a, attr_t &attrs, short &pair) {
  attrs = A_NORMAL;
  pair = 0;
  if (a & 0x80) attrs |= A_BLINK;
  if (pvs::mono || !g_colour) {
    int fg = a & 0x07, bg = (a >> 4) & 0x07;
    if (bg == 7 && fg == 0) attrs |= A_REVERSE;
    else if (fg == 1 && bg == 0) attrs |= A_UNDERLINE;
    else if (fg == 0 && bg == 0) attrs |= A_INVIS;
    else if (bg != 0 && fg == 0) attrs |= A_REVERSE;
    if (a & 0x08) attrs |= A_BOLD;
    return;
  }
  int fg = a & 0x0F, bg = (a >> 4) & 0x07;
  if (g_sixteen) {
    pair = static_cast<short>(1 + bg * 16 + fg);
  } else {
    pair = static_cast<short>(1 + bg * 8 + (fg & 7));
    if (fg & 8) attrs |= A_BOLD;
  }
}

void draw_cell(int i) {
  uint8_t ch = pvs::mem[i * 2], a = pvs::mem[i * 2 + 1];
  attr_t attrs;
  short pair;
  attr_of(a, attrs, pair);
  wchar_t wc[2] = {static_cast<wchar_t>(cp437_to_unicode(ch)), 0};
  cchar_t cc;
  setcchar(&cc, wc, attrs, pair, nullptr);
  mvadd_wch(i / PV_COLS, i % PV_COLS, &cc);
}

void pick_utf8_locale() {
  std::setlocale(LC_ALL, "");
  const char *cs = nl_langinfo(CODESET);
  if (cs && std::strcmp(cs, "UTF-8") == 0) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

}  // namespace

bool pv_terminal_there() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

int pvt_open() {
  if (!pv_terminal_there()) {
    std::fprintf(stderr, "This program needs a terminal of at least 80 columns and 25 rows.\n");
    return ST_FAIL;
  }
  struct winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 &&
      (ws.ws_row < PV_ROWS || ws.ws_col < PV_COLS)) {
    std::fprintf(stderr, "The terminal is %dx%d; 80 columns and 25 rows are needed.\n", ws.ws_col, ws.ws_row);
    return ST_FAIL;
  }
  if (g_screen) {
    // Back after a child program had the terminal.
    reset_prog_mode();
    clearok(curscr, TRUE);
    refresh();
  } else {
    pick_utf8_locale();
    g_have_modes = ::tcgetattr(STDIN_FILENO, &g_saved_modes) == 0;
    g_screen = newterm(nullptr, stdout, stdin);
    if (!g_screen) {
      std::fprintf(stderr, "The terminal (TERM) cannot be used.\n");
      return ST_FAIL;
    }
    set_term(g_screen);
    build_reset();
  }
  if (LINES < PV_ROWS || COLS < PV_COLS) {
    int l = LINES, c = COLS;
    endwin();
    std::fprintf(stderr, "The terminal is %dx%d; 80 columns and 25 rows are needed.\n", c, l);
    return ST_FAIL;
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  setup_colours();
  g_shown_valid = false;
  struct sigaction sa {};
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  // Mouse button reports, SGR form.
  term_write("\033[?1000h\033[?1006h");
  g_term_open = 1;
  return ST_OK;
}

void pvt_close() {
  g_term_open = 0;
  term_write("\033[?1006l\033[?1000l");
  if (!g_alternate) {
    // Nothing to leave: the screen is cleared so that it does not stay.
    attrset(A_NORMAL);
    erase();
    move(0, 0);
    refresh();
  }
  curs_set(1);
  endwin();
}

namespace {
struct termios g_parent_modes;
bool g_parent_have = false;
}  // namespace

void pv_terminal_save() {
  g_parent_have = pv_terminal_there() && ::tcgetattr(STDIN_FILENO, &g_parent_modes) == 0;
}

void pv_terminal_reset() {
  if (!isatty(STDOUT_FILENO)) return;
  int err = 0;
  g_reset_len = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) == OK) {
    append_reset();
    reset_append(tigetstr("rmkx"));
  } else {
    reset_append("\033[?1006l\033[?1000l\033[0m\033[?25h\033[?1049l");
  }
  // Every mouse report mode a program may have turned on.
  reset_append("\033[?1002l\033[?1003l\033[?1015l");
  for (size_t at = 0; at < g_reset_len;) {
    ssize_t w = ::write(STDOUT_FILENO, g_reset + at, g_reset_len - at);
    if (w <= 0) break;
    at += static_cast<size_t>(w);
  }
  g_reset_len = 0;
  if (g_parent_have) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_parent_modes);
}

void pvt_restore_from_signal() {
  if (!g_term_open) return;
  g_term_open = 0;
  const char *p = g_reset;
  size_t n = g_reset_len;
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w <= 0) break;
    p += w;
    n -= static_cast<size_t>(w);
  }
  if (g_have_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
}

void pvt_invalidate() { g_shown_valid = false; }

void pvt_flush() {
  if (g_resized) {
    g_resized = 0;
    endwin();
    refresh();
    clear();
    g_shown_valid = false;
  }
  for (int i = 0; i < PV_ROWS * PV_COLS; ++i) {
    if (g_shown_valid && g_shown[i * 2] == pvs::mem[i * 2] &&
        g_shown[i * 2 + 1] == pvs::mem[i * 2 + 1])
      continue;
    draw_cell(i);
  }
  std::memcpy(g_shown, pvs::mem, sizeof g_shown);
  g_shown_valid = true;
  if (pvs::shape_start > pvs::shape_end) curs_set(0);
  else curs_set(pvs::shape_start < 9 ? 2 : 1);
  move(pvs::cur_row, pvs::cur_col);
  refresh();
}

void pvt_beep() { beep(); }
