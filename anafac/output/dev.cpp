/*
 * Sends report text to a printer port, a file, the console or the internal page writer, adapting
 * characters and control sequences to the device. A caller names the output with request 'D',
 * opens it with 'O', writes, and closes with 'C'; opening picks the sink and runs the reset that
 * puts the device in a known state. Text goes through the line writer, which translates it by the
 * state letter in dev_state, and then to dev_write_bytes, which routes it to the sink. Bytes for a
 * handle collect in a shared buffer, so the close has to flush them before it gives up the handle.
 */
#include "anafac/output/dev.h"

#include <cstdlib>
#include <cstring>


#include "anafac/access/ahelp.h"
#include "platform/input.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "ui/print.h"
#include "ui/scr.h"
#include "ui/shared.h"
#include "ui/util.h"

char ana_output_name[ANA_OUTPUT_NAME_MAX] = "qnoutput.prn";
// The state letter steers nearly every branch here: 'E', 'T', 'L', 'P' and 'U' come from the
// printer kind, 'C' is the console, 'R' the internal writer and '?' means not detected yet. For
// 'T' a negative pitch means the pitch still has to be sent.
PRTSTATE dev_state;

namespace {

constexpr char ESC = 27;
constexpr int MODULE = 10002;

// Where the open output goes.
enum Sink { SINK_NONE, SINK_HANDLE, SINK_CONSOLE, SINK_INTERNAL };

std::string g_name = "PRN";
// Negative means no handle is open; flush_pending then drops what it took from the buffer instead
// of writing it.
int g_handle = -1;
Sink g_sink = SINK_NONE;
bool g_is_file = false;   // a file (not a device): ends in ^Z
// Bytes for the handle not written yet: the text comes a character at a
// time, and is written in pieces of some kilobytes (and at the close).
std::string g_pending;
constexpr size_t k_write_piece = 8192;

// The box-drawing characters the device knows, and what they become.
const unsigned char kBox[11] = {0xDA, 0xC2, 0xBF, 0xC3, 0xC5, 0xB4, 0xC0, 0xC1, 0xD9, 0xB3, 0xC4};
// Same order as kBox, as are the two tables below: one index from box_index serves all of them.
// Corners become spaces, so 0xDA (index 0) gives ' ' and 0xC5 (index 4) gives '+'.
const char kBoxAscii[12] = " - |+| - |-";
const unsigned char kBoxToshiba[11] = {0xF0, 0xF3, 0xF2, 0xF4, 0xFA, 0xF9, 0xF6, 0xF8, 0xF7, 0xF5, 0xF1};
// Epson definitions of the box characters: attribute byte, 11 column bytes.
const unsigned char kBoxEpson[11][12] = {
    {0x8B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x10, 0x00, 0x10},
    {0x8B, 0x10, 0x00, 0x10, 0x00, 0x10, 0x0F, 0x10, 0x00, 0x10, 0x00, 0x10},
    {0x8B, 0x10, 0x00, 0x10, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x8B, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEF, 0x10, 0x00, 0x10, 0x00, 0x10},
    {0x8B, 0x10, 0x00, 0x10, 0x00, 0x10, 0xEF, 0x10, 0x00, 0x10, 0x00, 0x10},
    {0x8B, 0x10, 0x00, 0x10, 0x00, 0x10, 0xEF, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x8B, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x10, 0x00, 0x10},
    {0x8B, 0x10, 0x00, 0x10, 0x00, 0x10, 0xE0, 0x10, 0x00, 0x10, 0x00, 0x10},
    {0x8B, 0x10, 0x00, 0x10, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x8B, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x8B, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x00, 0x10},
};

[[noreturn]] void fail(int code, int detail) {
  err_write_failure(MODULE, int16_t(code), int16_t(detail), 0);
  ana_jump(-1);  // not reached: the fatal report does not return
}

void flush_pending() {
  if (g_pending.empty()) return;
  // The buffer is emptied before the write, so bytes of a failed write are not sent a second time
  // by a later flush.
  std::string bytes;
  bytes.swap(g_pending);
  if (g_handle < 0) return;
  const long w = pf_write(g_handle, bytes.data(), bytes.size());
  // A short write counts as failure too and is reported as no space; a negative result is turned
  // into a positive error number.
  if (w != long(bytes.size())) fail(DEV_ERR_WRITE, w < 0 ? int(-w) : -PF_ERR_NOSPACE);
}

int box_index(unsigned char c) {
  for (int i = 0; i < 11; i++)
    if (kBox[i] == c) return i;
  return -1;
}

bool same(const std::string &a, const char *b) {
  // The lengths are compared first, so a longer name such as "CON1" does not match "CON".
  return a.size() == std::strlen(b) && string_nicmp(a.c_str(), b, int(a.size())) == 0;
}

const PRTCFG &config() { return prt_config(); }

void put(const char *bytes, size_t n) { dev_write_bytes(bytes, int(n)); }
void put(const std::string &s) { put(s.data(), s.size()); }
// Takes a C string, so it cannot carry a zero byte; sequences with zero parameters have to use
// put_esc_bytes.
void put_esc(const char *rest) {
  std::string s(1, ESC);
  s += rest;
  put(s);
}
void put_esc_bytes(std::initializer_list<int> bytes) {
  std::string s(1, ESC);
  for (int b : bytes) s += char(b);
  put(s);
}

// The directory of the Toshiba and Epson fonts, with its separator.
std::string font_path(const char *file) {
  const char *dir = std::getenv("SYS");
  std::string p = dir ? dir : "";
  // With SYS unset or empty the path stays empty and the bare file name is opened.
  if (!p.empty() && p.back() != '\\' && p.back() != '/') p += '\\';
  return p + file;
}

// ---- Epson --------------------------------------------------------------

void epson_master_select() {
  PRTSTATE &s = dev_state;
  // 0xFF marks that no pitch has been chosen since the reset; nothing is sent until
  // dev_control('C') sets a real mode.
  if (s.epson_mode == 0xFF) return;
  // Emphasis is held as 0x18, and the mode decides which of its two bits is used. At pitch 100 the
  // mode is 0x00 and 0x08 is sent; at pitch 120 the mode is 0x01 and 0x11 is sent.
  uint8_t bits = (s.epson_mode & 5) ? (s.emphasis & 0x10) : (s.emphasis & 0x08);
  put_esc_bytes({'!', s.epson_mode | bits});
}

void epson_define(int code, const unsigned char def[12]) {
  // The code appears twice because the command takes a first and a last character; here the range
  // is a single one. The initializer list keeps the zero byte, which a C string would cut off.
  std::string s{ESC, '&', 0, char(code), char(code)};
  s.append(reinterpret_cast<const char *>(def), 12);
  put(s);
}

void epson_download_box() {
  // Copies the built-in characters to the downloadable set first, so ordinary text still prints
  // once that set is selected below; only the box codes are then redefined.
  put_esc_bytes({':', 0, 0, 0});
  for (int i = 0; i < 11; i++) epson_define(kBox[i], kBoxEpson[i]);
  put_esc_bytes({'%', 1, 0});
  dev_state.epson_set = 0;
}

// QEPSON.FNT, record by record; false when the file cannot be opened.
bool epson_download_file() {
  int h = pf_open(font_path("QEPSON.FNT").c_str(), PF_READ);
  if (h < 0) return false;
  unsigned char rec[12];
  for (int k = 1; k <= 240; k++) {
    // A short file just ends the download early, and the result is still true; false is kept for a
    // failed open.
    if (pf_read(h, rec, sizeof rec) != long(sizeof rec)) break;
    // The record number is the character code, so record 65 defines code 65. A record whose first
    // byte is zero leaves its character as it was.
    if (rec[0] != 0) epson_define(k, rec);
  }
  pf_close(h);
  return true;
}

// ---- Toshiba ------------------------------------------------------------

// The QTOSH.FNT download: 'Y' when the whole file went out, 'E' when it
// could not be opened or read.
void toshiba_download_file() {
  PRTSTATE &s = dev_state;
  int h = pf_open(font_path("QTOSH.FNT").c_str(), PF_READ);
  if (h < 0) {
    s.tosh_file = 'E';
    return;
  }
  char block[512];
  s.tosh_file = 'Y';
  for (;;) {
    long n = pf_read(h, block, sizeof block);
    if (n < 0) s.tosh_file = 'E';
    if (n <= 0) break;
    put(block, size_t(n));
  }
  pf_close(h);
}

// Appends a font select to the collected output, only when the font changes. The download is tried
// once: afterwards tosh_file is 'Y' or 'E', no longer 'N'.
void toshiba_font(std::string &out, char f) {
  PRTSTATE &s = dev_state;
  if (f == s.tosh_font) return;
  if (f == '4' && s.tosh_file == 'N') {
    // The font goes out ahead of what this piece has collected: it prints
    // nothing, and the select that needs it follows.
    toshiba_download_file();
  }
  out += ESC;
  out += '*';
  out += f;
  s.tosh_font = f;
  if (s.pitch > 0) s.pitch = int16_t(-s.pitch);   // sent again before the next character
}

void toshiba_pitch(std::string &out) {
  PRTSTATE &s = dev_state;
  // Taken before the switch because toshiba_font may negate s.pitch on the way; the last line
  // stores the positive value again, which marks the pitch as sent.
  int p = s.pitch < 0 ? -s.pitch : s.pitch;
  int n;
  switch (p) {
    case 85: n = 14; break;
    case 100: n = 12; break;
    case 120: n = 10; break;
    case 170:
      if (s.font_chars[1] == '0') {
        toshiba_font(out, '0');
        n = 12;
      } else {
        n = 7;
      }
      break;
    default: fail(DEV_ERR_PITCH, p);
  }
  if (s.font_chars[1] == '0') {
    out += ESC;
    out += ']';
  }
  out += ESC;
  out += char(0x1F);
  // The byte sent is one more than n: pitch 100 gives n = 12 and sends 13, pitch 120 gives n = 10
  // and sends 11.
  out += char(n + 1);
  s.pitch = int16_t(p);
}

void toshiba_pending_pitch(std::string &out) {
  if (dev_state.pitch < 0) toshiba_pitch(out);
}

void toshiba_graphics(std::string &out, bool on) {
  PRTSTATE &s = dev_state;
  if (bool(s.tosh_graphics) == on) return;
  out += ESC;
  out += on ? '=' : '?';
  s.tosh_graphics = on;
}

// Builds the device bytes for one piece of text, emitting font, graphics and pitch changes only
// where the character needs them. It updates dev_state as it goes, so the result must be sent,
// once and in order, or the recorded state no longer matches the printer.
std::string toshiba_translate(const char *text) {
  PRTSTATE &s = dev_state;
  std::string out;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
    unsigned char c = *p;
    int pitch = s.pitch < 0 ? -s.pitch : s.pitch;
    if (c >= 0x20 && c <= 0x7F) {
      toshiba_graphics(out, false);
      toshiba_font(out, s.tosh_base);
      // Has to follow the font select, since a font change marks the pitch for sending again.
      toshiba_pending_pitch(out);
      out += char(c);
    } else if (c == '\t' || c == 0x14) {
      toshiba_pending_pitch(out);
      out += ' ';
    } else if (c == '\n' || c == '\f' || c == '\r') {
      out += char(c);
    } else if (int i = box_index(c); i < 0) {
      toshiba_graphics(out, false);
      // Box characters depend on the pitch: other than 170 they use font '0' in graphics mode, at
      // 170 with a second font other than '0' they are codes from 0xA0 up, and otherwise they fall
      // back to ASCII.
      out += ' ';
    } else if (pitch != 170) {
      toshiba_font(out, '0');
      toshiba_graphics(out, true);
      out += char(kBoxToshiba[i]);
    } else if (s.font_chars[1] != '0') {
      toshiba_font(out, '4');
      out += char(0xA0 + i);
    } else {
      toshiba_font(out, '0');
      toshiba_graphics(out, false);
      out += kBoxAscii[i];
    }
  }
  // Each piece ends with graphics off and the base font selected, so raw control bytes sent
  // between pieces do not meet the printer in graphics mode.
  toshiba_graphics(out, false);
  toshiba_font(out, s.tosh_base);
  return out;
}

// ---- reset and the controls ------------------------------------------------

void send_form_length() {
  PRTSTATE &s = dev_state;
  int t = s.pending_form;
  if (s.state == 'E') {
    // A spacing that is not positive is replaced by 12, which also keeps the division below from
    // dividing by zero. A form value of 110 then gives 72 * 110 / 120 = 66 lines; the Toshiba
    // branch reaches the same 66 as 6 * 110 / 10.
    int spacing = s.spacing > 0 ? s.spacing : 12;
    put_esc_bytes({'C', 72 * t / (10 * spacing)});
  } else if (s.state == 'T') {
    char d[8];
    std::snprintf(d, sizeof d, "F%02d", (6 * t / 10) % 100);
    put_esc(d);
  }
  // Cleared for the other state letters too, although nothing is sent for them.
  s.pending_form = 0;
}

// Brings the device and dev_state to the same defaults: spacing 12, no emphasis, no underline,
// pitch 100. The spacing goes first because the Epson form length is computed from it, and the
// pitch last because it gives epson_mode a real value, which lets the first master select go out.
void reset() {
  PRTSTATE &s = dev_state;
  s.epson_mode = 0xFF;
  s.emphasis = 0xFF;
  dev_control('L', 12);
  if (s.pending_form) send_form_length();
  dev_control('E', 0);
  dev_control('P', 0);
  dev_control('_', 0);
  dev_control('C', 100);
  if (s.state == 'T') {
    std::string out;
    toshiba_graphics(out, false);
    // No real font has this mark, so the next toshiba_font call sends its select whatever the
    // printer had before.
    s.tosh_font = '?';
    out += '\r';
    put(out);
  }
  s.line_ended = 1;
  if (s.epson_set != 0 && (s.state == 'E' || s.state == 'T')) {
    if (s.state == 'E') {
      epson_download_box();
    } else {
      std::string out;
      toshiba_pitch(out);
      put(out);
    }
    s.epson_set = 0;
  }
  if (s.state == 'U') {
    int type = config().type;
    bool wide = s.paper == 'W';
    if (type == 9) {
      put_esc(wide ? "&l1O" : "&l0O");
      if (wide) put_esc("&s0C");
    } else if (type == 10) {
      static const char nul = 0;
      put("^PY^-\n");
      // The zero byte goes out separately because the string form of put stops at the terminator.
      put(&nul, 1);
      put(wide ? "^IOL^G^-\n" : "^IOP^G^-\n");
      put(&nul, 1);
      put("^PN^-\n");
      put(&nul, 1);
    }
  }
}

// ---- open and close ------------------------------------------------------

void detect() {
  PRTSTATE &s = dev_state;
  s.kind = shared_blk.prt_kind;
  switch (s.kind) {
    case 2: s.state = 'T'; break;
    case 3: s.state = 'E'; break;
    case 4:
    case 5: s.state = 'L'; break;
    case 12: s.state = 'P'; break;
    default: s.state = 'U'; break;
  }
  s.paper = config().landscape == 1 ? 'W' : 'N';
  if (s.state == 'T') {
    s.font_chars[0] = '1';
    s.font_chars[1] = '0';
    const char *qtf = std::getenv("QTF");
    // Only a value of exactly two characters is taken: the first is the font for pitches other
    // than 170, the second the font for 170.
    if (qtf && std::strlen(qtf) == 2) {
      s.font_chars[0] = qtf[0];
      s.font_chars[1] = qtf[1];
    }
    const char *tfl = std::getenv("TFL");
    // 'Y' in TFL marks the font as already loaded, so toshiba_font skips the download.
    s.tosh_file = tfl && tfl[0] == 'Y' ? 'Y' : 'N';
  }
}

void open_output() {
  PRTSTATE &s = dev_state;
  const PRTCFG &cfg = config();
  if (s.state == '?') detect();
  // Saved before the screen cases overwrite them; close_output puts them back, so the detected
  // printer survives an output to the console or the page writer.
  s.saved_state = s.state;
  s.saved_paper = s.paper;
  const std::string &name = g_name;
  if (name == ".") {
    s.state = 'R';
    s.paper = 'C';
    g_sink = SINK_INTERNAL;
    reset();
    return;
  }
  if (same(name, "CON")) {
    s.state = 'C';
    s.paper = 'C';
    g_sink = SINK_CONSOLE;
    reset();
    return;
  }
  std::string host = name;
  g_is_file = false;
  if (name.empty() || same(name, "PRN")) {
    static const char *const ports[] = {"LPT1", "LPT2", "COM1", "COM2"};
    // A port number outside 0 to 3 falls back to LPT1.
    host = cfg.port >= 0 && cfg.port <= 3 ? ports[cfg.port] : "LPT1";
  } else if (!pf_is_device(name.c_str())) {
    g_is_file = true;
  }
  // A file needs reading as well, to look at its last byte, and no append mode, so that the ^Z can
  // be overwritten.
  int h = g_is_file ? pf_open(host.c_str(), PF_RDWR | PF_CREATE)
                    : pf_open(host.c_str(), PF_WRITE | PF_CREATE | PF_APPEND);
  if (h < 0) fail(DEV_ERR_OPEN, -h);
  g_handle = h;
  g_sink = SINK_HANDLE;
  if (g_is_file) {
    // Only a final ^Z of an earlier output is written over.
    int64_t size = pf_size(h);
    int64_t at = size > 0 ? size : 0;
    unsigned char last = 0;
    // A file of 101 bytes ending in ^Z is continued at offset 100, so repeated outputs leave a
    // single ^Z at the very end.
    if (size > 0 && pf_read_at(h, size - 1, &last, 1) == 1 && last == 0x1A) at = size - 1;
    if (pf_seek(h, at) < 0) fail(DEV_ERR_OPEN, -PF_ERR_IO);
  }
  if (cfg.type == 4 || cfg.type == 5) {
    // The soft font and the set-up string follow the paper.
    int width = s.paper == 'W' ? 132 : 80;
    if (prt_download_font(width, h) < 0) fail(DEV_ERR_WRITE, -PF_ERR_IO);
    char setup[128];
    int n = prt_setup_string(width, setup);
    put("\n", 1);
    put(setup, size_t(n));
  } else if (cfg.type == 12) {
    put_esc_bytes({'A', 0x0C});
    put_esc_bytes({0x02});
  }
  reset();
}

void close_output() {
  PRTSTATE &s = dev_state;
  if (g_sink != SINK_NONE) {
    if (s.state == 'E') {
      put_esc("@");
      // ESC @ discards the downloaded characters, so a nonzero mark makes the next reset send the
      // box set again.
      s.epson_set = -1;
    } else if (s.state == 'L') {
      put_esc("E");
    } else if (s.state == 'P') {
      put_esc_bytes({'A', 0x0C});
      put_esc_bytes({0x02});
    }
    if (g_sink == SINK_HANDLE) {
      // Must come after the closing sequences and before the flush, so that ^Z is the last byte of
      // the file.
      if (g_is_file) put("\x1A", 1);
      flush_pending();
      int h = g_handle;
      // Handle and sink are cleared before the close is checked, so a failed close does not leave
      // them pointing at a dead handle.
      g_handle = -1;
      g_sink = SINK_NONE;
      if (pf_close(h) < 0) fail(DEV_ERR_WRITE, -PF_ERR_IO);
    }
    g_sink = SINK_NONE;
  }
  s.state = s.saved_state;
  s.paper = s.saved_paper;
}

}  // namespace

const std::string &dev_output_name() { return g_name; }

// Drops unwritten bytes and closes the handle without sending closing sequences or ^Z; use
// dev_close_output to finish an output properly.
void dev_reset() {
  g_pending.clear();
  if (g_handle >= 0) pf_close(g_handle);
  g_handle = -1;
  g_sink = SINK_NONE;
  g_is_file = false;
  g_name = "PRN";
  dev_state = PRTSTATE{};
}

void dev_open_output(const char *name) {
  std::string n = name ? name : "";
  bool named_file = !n.empty() && n != "." && !pf_is_device(n.c_str());
  // open_output continues an existing file, so the old one is removed here to start afresh.
  // Issuing the 'D' and 'O' requests directly appends instead.
  if (named_file && pf_exists(n.c_str())) pf_remove(n.c_str());
  dev_request("D", n.c_str());
  dev_request("O");
}

void dev_close_output() { dev_request("C "); }

// Only the first letter of the request counts, which is why "C " works. 'D' merely stores the
// name, so it has to come before 'O'; a null name becomes empty and selects the configured port.
int dev_request(const char *request, const char *name) {
  char c = request ? request[0] : 0;
  switch (c) {
    case 'D': g_name = name ? name : ""; break;
    case 'O': open_output(); break;
    case 'C': close_output(); break;
    default: fail(DEV_ERR_REQUEST, (unsigned char)c);
  }
  return ST_OK;
}

// Passes single characters on, so the trimming of trailing spaces in dev_write_line never sees
// them together with the line end: "ab \n" keeps its space.
void dev_write_text(const char *text) {
  for (const char *p = text; *p; p++) {
    if (*p == '\n') {
      dev_write_line("", 1);
    } else {
      char one[2] = {*p, 0};
      dev_write_line(one, 0);
    }
  }
}

void dev_write_line(const char *text, int eol) {
  PRTSTATE &s = dev_state;
  // A space bar press pauses the output until another key is hit. An extended key arrives as zero
  // plus a second code, so both are read. Other keys are consumed by the poll and ignored.
  if (int k = kbd_poll(); k == ' ') {
    if (pk_getch() == 0) pk_getch();
  }
  std::string out;
  if (s.state == 'T') {
    out = toshiba_translate(text);
    if (s.emphasis != 0 && !out.empty()) {
      // Overstrike: the piece once more, then back to where it began.
      std::string again = out;
      if (s.line_ended) again += '\r';
      else again.append(out.size(), '\b');
      put(again);
    }
  } else {
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
      unsigned char c = *p;
      if (s.state == 'C' || s.state == 'R') {
        out += c < 0x20 ? ' ' : char(c);
      } else if (c == '\t' || c == 0x14) {
        // Epson keeps the box codes because its downloaded characters sit at those same codes;
        // other printers get the ASCII forms, while the console and page writer get the codes
        // unchanged.
        out += ' ';
      } else if (int i = box_index(c); i >= 0 && s.state != 'E') {
        out += kBoxAscii[i];
      } else {
        out += char(c);
      }
    }
  }
  if (eol) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += "\r\n";
  }
  put(out);
  s.line_ended = eol ? 1 : 0;
}

void dev_write_bytes(const char *bytes, int count) {
  if (count <= 0) return;
  switch (g_sink) {
    case SINK_INTERNAL: {
      // The line output takes at most 255 characters a call; the page
      // writer joins the calls into lines. A page writer that is not on the
      // screen would hand the text back here: it is dropped, not looped.
      static bool inside = false;
      if (inside) break;
      inside = true;
      // 600 bytes go out as calls of 255, 255 and 90.
      for (int at = 0; at < count; at += 255) util_output_line(bytes + at, count - at < 255 ? count - at : 255);
      inside = false;
      break;
    }
    case SINK_CONSOLE:
      con_write(bytes, size_t(count));
      break;
    case SINK_HANDLE:
      g_pending.append(bytes, size_t(count));
      // The whole buffer is written once it reaches the limit, so a write can be larger than 8192
      // bytes.
      if (g_pending.size() >= k_write_piece) flush_pending();
      break;
    case SINK_NONE:
      break;
  }
}

// Records a setting in dev_state and, for Epson and Toshiba, sends or schedules its sequence; for
// the other state letters it mostly just records. Unknown commands end in the fatal report.
void dev_control(int command, int value) {
  PRTSTATE &s = dev_state;
  bool epson = s.state == 'E', toshiba = s.state == 'T';
  switch (command) {
    case 'C':
      if (epson) {
        s.pitch = int16_t(value);
        switch (value) {
          case 85: s.epson_mode = 0x24; break;
          case 100: s.epson_mode = 0x00; break;
          case 120: s.epson_mode = 0x01; break;
          case 170: s.epson_mode = 0x04; break;
          // An unlisted pitch keeps the previous mode, which is then sent again.
          default: break;
        }
        epson_master_select();
      } else if (toshiba) {
        // Negative means pending: the sequence goes out just before the next printable character,
        // after the font it belongs to.
        s.pitch = int16_t(-value);
        s.tosh_base = value == 170 ? s.font_chars[1] : s.font_chars[0];
      } else {
        s.pitch = int16_t(value);
      }
      break;
    case 'E':
      s.emphasis = value ? 0x18 : 0;
      if (epson) epson_master_select();
      break;
    case 'F':
      s.form_length = int16_t(value);
      // Nothing is sent yet; the next reset sends it.
      s.pending_form = int16_t(value);
      break;
    case 'I':
      // reset calls back into this function, but never with 'I', so the nesting ends there.
      reset();
      break;
    case 'L': {
      s.spacing = int16_t(value);
      if (epson) {
        put_esc_bytes({'A', value});
      } else if (toshiba) {
        char d[8];
        // Spacing 12 becomes 48 * 12 / 72 = 8 and is sent as "L08".
        std::snprintf(d, sizeof d, "L%02d", (48 * value / 72) % 100);
        put_esc(d);
      }
      break;
    }
    case 'P':
      if (epson) {
        if (value) put_esc_bytes({'N', value});
        else put_esc("O");
      }
      break;
    case '_':
      if (epson) put_esc_bytes({'-', value});
      else if (toshiba) put_esc(value ? "I" : "J");
      break;
    case 'S':
      if (epson) {
        if (value == 0) {
          if (s.epson_set != 0) epson_download_box();
        } else {
          // The set number is stored only when the file could be opened, so after a failure the
          // next request tries again; an unchanged number skips the download.
          if (value != s.epson_set && epson_download_file()) s.epson_set = int16_t(value);
          put_esc_bytes({'%', 1, 0});
        }
      } else if (toshiba) {
        if (value == 0) {
          std::string out;
          toshiba_pitch(out);
          put(out);
        } else if (value >= '5' && value <= '7') {
          // Only the base font changes here; the select, and for '4' the download if still needed,
          // follow with the next text.
          s.tosh_base = char(value);
        } else if (value == 'S') {
          s.tosh_base = '4';
        }
      }
      break;
    default:
      fail(DEV_ERR_CONTROL, command & 0xFF);
  }
}

// Fills exactly two characters and adds no terminator.
void dev_printer_kind(char out[2]) {
  out[0] = dev_state.state;
  out[1] = dev_state.state == 'E' ? 'U' : ' ';
}

// Columns that fit on a line at the given pitch, rounded down. Narrow Epson paper at 170 uses 165,
// giving 80 * 165 / 100 = 132 columns. For state letters other than 'E' and 'T' the pitch is
// ignored and the base width is returned.
int dev_line_width(int pitch) {
  const PRTSTATE &s = dev_state;
  int base = s.paper == 'W' ? 132 : s.paper == 'N' ? 80 : 78;
  int p = pitch;
  if (s.state == 'E') {
    if (s.paper == 'N' && p == 170) p = 165;
    else if (s.paper == 'N' && p == 85) p = 83;
  } else if (s.state == 'T') {
    if (p == 170 && s.font_chars[1] == '0') p = 167;
  } else {
    p = 100;
    if (config().type == 9 && s.paper == 'W') base = 105;
  }
  return base * p / 100;
}

// Returns 0 without waiting when no key is ready, otherwise removes the key from the input. An
// extended key comes back negated, so a zero followed by 72 gives -72 and cannot be confused with
// a character.
int kbd_poll() {
  if (!pk_kbhit()) return 0;
  int c = pk_getch();
  if (c == 0) return -pk_getch();
  return c;
}
