// The cell buffer, its terminal and headless backends, console output.
#include "platform/video.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <ncursesw/curses.h>

#include "platform/cp437.h"
#include "platform/status.h"
#include "platform/sys.h"

namespace {

uint8_t g_mem[PV_BYTES];
// A fresh screen: blanks on attribute 7.
const bool g_mem_init = [] {
  for (int i = 0; i < PV_BYTES; i += 2) {
    g_mem[i] = ' ';
    g_mem[i + 1] = 0x07;
  }
  return true;
}();
uint8_t g_shown[PV_BYTES];      // what the terminal shows
bool g_shown_valid = false;
PvBackend g_backend = PV_NONE;
bool g_mono = false;
int g_cur_row = 0, g_cur_col = 0;
int g_shape_start = 12, g_shape_end = 13;
bool g_colour = false;
bool g_sixteen = false;
volatile sig_atomic_t g_resized = 0;
SCREEN *g_screen = nullptr;
std::string g_tones;
// For pv_restore_from_signal: the terminal modes from before the screen was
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
void build_reset() {
  g_reset_len = 0;
  reset_append("\033[?1006l\033[?1000l");
  reset_append(tigetstr("sgr0"));
  reset_append(tigetstr("cnorm"));
  reset_append(tigetstr("rmcup"));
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
  if (g_mono || !g_colour) {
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
  uint8_t ch = g_mem[i * 2], a = g_mem[i * 2 + 1];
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

uint8_t *pv_mem() { return g_mem; }
PvBackend pv_backend() { return g_backend; }
void pv_set_mono(bool mono) {
  if (mono != g_mono) g_shown_valid = false;
  g_mono = mono;
}

int pv_open_headless() {
  if (g_backend == PV_TERMINAL) pv_close();
  g_backend = PV_HEADLESS;
  g_tones.clear();
  return ST_OK;
}

bool pv_terminal_there() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

int pv_open_terminal() {
  if (g_backend == PV_TERMINAL) return ST_OK;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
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
  g_backend = PV_TERMINAL;
  g_shown_valid = false;
  struct sigaction sa {};
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  // Mouse button reports, SGR form.
  term_write("\033[?1000h\033[?1006h");
  g_term_open = 1;
  px_install();
  pv_flush();
  return ST_OK;
}

void pv_close() {
  if (g_backend == PV_TERMINAL) {
    g_backend = PV_NONE;
    g_term_open = 0;
    term_write("\033[?1006l\033[?1000l");
    curs_set(1);
    endwin();
    return;
  }
  if (g_backend == PV_HEADLESS) {
    g_backend = PV_NONE;
    // A program run headless leaves its last screen where it was asked to.
    if (const char *path = std::getenv("SUITE_SCREEN_DUMP")) {
      if (FILE *f = std::fopen(path, "w")) {
        std::string d = ph_dump();
        std::fwrite(d.data(), 1, d.size(), f);
        for (int r = 1; r <= PV_ROWS; ++r) {
          for (int c = 1; c <= PV_COLS; ++c) std::fprintf(f, "%02X", ph_attr(r, c));
          std::fputc('\n', f);
        }
        std::fclose(f);
      }
    }
    return;
  }
  g_backend = PV_NONE;
}

void pv_restore_from_signal() {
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

void pv_flush() {
  if (g_backend != PV_TERMINAL) return;
  if (g_resized) {
    g_resized = 0;
    endwin();
    refresh();
    clear();
    g_shown_valid = false;
  }
  for (int i = 0; i < PV_ROWS * PV_COLS; ++i) {
    if (g_shown_valid && g_shown[i * 2] == g_mem[i * 2] &&
        g_shown[i * 2 + 1] == g_mem[i * 2 + 1])
      continue;
    draw_cell(i);
  }
  std::memcpy(g_shown, g_mem, sizeof g_shown);
  g_shown_valid = true;
  if (g_shape_start > g_shape_end) curs_set(0);
  else curs_set(g_shape_start < 9 ? 2 : 1);
  move(g_cur_row, g_cur_col);
  refresh();
}

void pv_cursor_set(int row, int col) {
  g_cur_row = row < 0 ? 0 : (row >= PV_ROWS ? PV_ROWS - 1 : row);
  g_cur_col = col < 0 ? 0 : (col >= PV_COLS ? PV_COLS - 1 : col);
}
void pv_cursor_get(int &row, int &col) {
  row = g_cur_row;
  col = g_cur_col;
}
void pv_cursor_shape(int start, int end) {
  g_shape_start = start;
  g_shape_end = end;
}
void pv_cursor_shape_get(int &start, int &end) {
  start = g_shape_start;
  end = g_shape_end;
}
int pv_video_mode() { return g_mono ? 7 : 3; }

void pv_beep() {
  if (g_backend == PV_TERMINAL) beep();
  else if (g_backend == PV_HEADLESS) g_tones += g_tones.empty() ? "bell" : " bell";
}

void pv_tone(int frequency, int length) {
  if (g_backend == PV_TERMINAL) {
    beep();
  } else if (g_backend == PV_HEADLESS) {
    if (!g_tones.empty()) g_tones += ' ';
    g_tones += std::to_string(frequency) + "/" + std::to_string(length);
  }
}

void pv_console_write(const char *text, size_t n) {
  if (g_backend == PV_NONE) {
    std::fwrite(text, 1, n, stdout);
    std::fflush(stdout);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    switch (c) {
      case '\r': g_cur_col = 0; continue;
      case '\b': if (g_cur_col > 0) --g_cur_col; continue;
      case 7: pv_beep(); continue;
      case '\t': {
        int next = (g_cur_col / 8 + 1) * 8;
        while (g_cur_col < next && g_cur_col < PV_COLS) {
          g_mem[(g_cur_row * PV_COLS + g_cur_col) * 2] = ' ';
          ++g_cur_col;
        }
        if (g_cur_col >= PV_COLS) { g_cur_col = 0; c = '\n'; break; }
        continue;
      }
      default: break;
    }
    if (c != '\n') {
      g_mem[(g_cur_row * PV_COLS + g_cur_col) * 2] = c;
      if (++g_cur_col < PV_COLS) continue;
      g_cur_col = 0;  // wrap to the next row
    }
    if (++g_cur_row < PV_ROWS) continue;
    // Past the last row: the whole screen moves up one row; the new row is
    // blank with the attribute of the cell the cursor was on.
    g_cur_row = PV_ROWS - 1;
    uint8_t a = g_mem[(g_cur_row * PV_COLS + g_cur_col) * 2 + 1];
    std::memmove(g_mem, g_mem + PV_ROWBYTES, PV_BYTES - PV_ROWBYTES);
    for (int col = 0; col < PV_COLS; ++col) {
      g_mem[(g_cur_row * PV_COLS + col) * 2] = ' ';
      g_mem[(g_cur_row * PV_COLS + col) * 2 + 1] = a;
    }
  }
}

std::string ph_row(int row) {
  std::string s;
  if (row < 1 || row > PV_ROWS) return s;
  for (int col = 0; col < PV_COLS; ++col)
    s += static_cast<char>(g_mem[((row - 1) * PV_COLS + col) * 2]);
  return s;
}

std::string ph_row_utf8(int row) {
  std::string raw = ph_row(row), s;
  size_t end = raw.size();
  while (end > 0 && (raw[end - 1] == ' ' || raw[end - 1] == 0)) --end;
  for (size_t i = 0; i < end; ++i) utf8_append(s, cp437_to_unicode(static_cast<uint8_t>(raw[i])));
  return s;
}

int ph_attr(int row, int col) {
  if (row < 1 || row > PV_ROWS || col < 1 || col > PV_COLS) return -1;
  return g_mem[((row - 1) * PV_COLS + col - 1) * 2 + 1];
}

int ph_char(int row, int col) {
  if (row < 1 || row > PV_ROWS || col < 1 || col > PV_COLS) return -1;
  return g_mem[((row - 1) * PV_COLS + col - 1) * 2];
}

std::string ph_dump() {
  std::string s;
  for (int r = 1; r <= PV_ROWS; ++r) {
    char num[8];
    std::snprintf(num, sizeof num, "%2d|", r);
    s += num;
    s += ph_row_utf8(r);
    s += '\n';
  }
  s += "cursor " + std::to_string(g_cur_row + 1) + "," + std::to_string(g_cur_col + 1) + "\n";
  return s;
}

std::string ph_tones() {
  std::string t = g_tones;
  g_tones.clear();
  return t;
}
