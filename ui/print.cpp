// Printing: set-up strings, soft fonts, the port layer and the printing of
// a finished printer file (to the spooler or straight to the port).
#include "ui/print.h"

#include <cstring>
#include <string>

#include "platform/pfile.h"
#include "platform/printer.h"
#include "platform/status.h"

PRTWAITS prt_waits{60000, 10000, 2000, 5};

namespace {

constexpr char ESC = 27;
constexpr int XON = 17, XOFF = 19;
constexpr int kPollMs = 10;       // status polls while the transmitter empties
constexpr int kReceiveMs = 100;   // one wait for a character while XOFF holds
constexpr int kXoffChars = 4096;  // characters read at most while waiting for XON

int g_port = -1;  // the port given to prt_port_init

// Appends the pieces of a set-up string.
struct Setup {
  char *out;
  int n = 0;
  void esc(const char *s) {
    out[n++] = ESC;
    text(s);
  }
  void text(const char *s) {
    while (*s) out[n++] = *s++;
  }
  void byte(int b) { out[n++] = static_cast<char>(b); }
};

std::string sysdir_text() { return std::string(shared_blk.sysdir, strnlen(shared_blk.sysdir, sizeof shared_blk.sysdir)); }

bool write_all(int h, const void *p, size_t n) { return pf_write(h, p, n) == static_cast<long>(n); }

bool has_control(const char *s) {
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s) < 0x20) return true;
  return false;
}

// Appends a name to "kill.lst" as a DOS text line.
void kill_list_add(const char *name) {
  int h = pf_open("kill.lst", PF_WRITE | PF_CREATE | PF_APPEND);
  if (h < 0) return;
  std::string line = std::string(name) + "\r\n";
  write_all(h, line.data(), line.size());
  pf_close(h);
}

// The first line of the spooler's answer, at most 80 characters; false when
// "outfile" cannot be opened or read.
bool answer_line(std::string &line, bool &any) {
  line.clear();
  any = false;
  int h = pf_open("outfile", PF_READ);
  if (h < 0) return false;
  char buf[81];
  long n = pf_read(h, buf, 80);
  pf_close(h);
  if (n < 0) return false;
  if (n == 0) return true;
  any = true;
  size_t len = 0;
  while (len < static_cast<size_t>(n) && buf[len] != '\n') ++len;
  if (len > 0 && buf[len - 1] == '\r') --len;
  line.assign(buf, len);
  return true;
}

int spooler_result(const std::string &line, bool any) {
  auto starts = [&](const char *p) { return line.compare(0, std::strlen(p), p) == 0; };
  if (!any) return PRT_NOPS;
  if (starts("Errors on list")) return PRT_NOTREADY;
  if (line.empty()) return PRT_DONE;
  if (starts("PRINT queue is full")) return PRT_QFULL;
  if (starts("PRINT queue is empty")) return PRT_QEMPTY;
  unsigned char d = static_cast<unsigned char>(line[0]);
  if (line.size() >= 2 && ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z')) && line[1] == ':') return PRT_NOFILE;
  return PRT_NOPS;
}

// Hands the file to the spooler as "print NAME" with its answer in
// "outfile". The name reaches the spooler as one argument.
int print_spooled(const char *name, const char *send, bool converted, int flags) {
  std::string spooler = pport_spooler();
  if (spooler.empty()) return PRT_NOPS;
  if (flags & PRT_DELETE) kill_list_add(name);
  if (converted) kill_list_add(send);
  const char *argv[] = {spooler.c_str(), send, nullptr};
  pport_run(argv, "outfile");
  std::string line;
  bool any = false;
  if (!answer_line(line, any)) return PRT_NOFILE;
  return spooler_result(line, any);
}

// Sends the file to the port: a carriage return, its bytes, a form feed.
int print_direct(const char *name, const char *send, bool converted, int flags) {
  const PRTCFG &cfg = prt_config();
  int h = pf_open(send, PF_READ);
  if (h < 0) return PRT_NOFILE;
  prt_port_init(cfg.port, prt_line_params(cfg));
  int r = PRT_DONE;
  if (prt_ready() != ST_OK || prt_port_out('\r') != ST_OK) {
    r = PRT_NOTREADY;
  } else {
    unsigned char buf[4096];
    for (;;) {
      long n = pf_read(h, buf, sizeof buf);
      if (n < 0) r = PRT_NOFILE;
      if (n <= 0) break;
      for (long i = 0; i < n && r == PRT_DONE; ++i)
        if (prt_port_out(buf[i]) != ST_OK) r = PRT_NOTREADY;
      if (r != PRT_DONE) break;
    }
    if (r == PRT_DONE && prt_port_out('\f') != ST_OK) r = PRT_NOTREADY;
  }
  pf_close(h);
  // A write that failed in the port's buffer shows at its close.
  if (pport_close() != ST_OK && r == PRT_DONE) r = PRT_NOTREADY;
  if (converted) pf_remove(send);
  if (r == PRT_DONE && (flags & PRT_DELETE)) pf_remove(name);
  return r;
}

// Serial: waits for XON once an XOFF has come, within the limits.
bool wait_xon() {
  int waited = 0, chars = 0;
  for (;;) {
    int c = pport_receive(kReceiveMs);
    if (c == XON) return true;
    if (c < 0) {
      waited += kReceiveMs;
      if (waited >= prt_waits.xon_ms) return false;
    } else if (++chars > kXoffChars) {
      return false;
    }
  }
}

bool wait_empty() {
  for (int waited = 0; !(pport_status() & PPORT_COM_TEMT); waited += kPollMs) {
    if (waited >= prt_waits.empty_ms) return false;
    pport_pause(kPollMs);
  }
  return true;
}

}  // namespace

const PRTCFG &prt_config() { return shared_blk.prt[shared_blk.prt_select == 0 ? 0 : 1]; }

int prt_line_params(const PRTCFG &cfg) {
  static const int baud_bits[8] = {0xE0, 0xC0, 0xA0, 0x80, 0x60, 0x40, 0x20, 0x00};
  int format = cfg.type == 9 ? 0x1A : 0x07;
  int baud = cfg.baud >= 0 && cfg.baud <= 7 ? baud_bits[cfg.baud] : baud_bits[0];
  return format | baud;
}

bool prt_uses_spooler() {
  const PRTCFG &cfg = prt_config();
  return (cfg.port == 0 || cfg.port == 1) && shared_blk.spooler != 0;
}

int prt_setup_string(int width, char *out) {
  const PRTCFG &cfg = prt_config();
  Setup s{out};
  bool wide = width > 80;
  switch (cfg.type) {
    case 4:
    case 5: {
      bool letter = cfg.type == 4;
      s.esc(letter ? "&l02A" : "&l26A");
      s.esc("&l0L");
      s.esc("(8U");
      s.esc("(s0P");
      s.esc("(s0S");
      s.esc("(s0B");
      s.esc("(s3T");
      if (cfg.landscape) {
        s.esc("&l1O");
        s.esc("&l3E");
        s.esc(letter ? "&l5.9C" : "&l5.7C");
        s.esc("&a6L");
        s.esc("(s7.2V");
        s.esc("(s16H");
        s.esc("&a0R");
      } else {
        s.esc("&l0O");
        s.esc("&l3E");
        s.esc(letter ? "&l006D" : "&l8.3C");
        s.esc("&a5L");
        s.esc("&a0R");
        s.esc(wide ? "(s7.2V" : "(s10V");
        s.esc(wide ? "(s20H" : "(s12H");
      }
      break;
    }
    case 8:
      s.byte(wide ? 15 : 18);
      break;
    case 10:
      if (wide) s.text("^PY^-\n^IOL^-^PN^-");
      break;
    case 12:
      s.esc("A");
      s.byte(12);
      s.esc("2");
      break;
    default:
      break;
  }
  out[s.n] = '\0';
  return s.n;
}

int prt_download_font(int width, int handle) {
  const PRTCFG &cfg = prt_config();
  if (cfg.type != 4 && cfg.type != 5) return ST_OK;
  const char reset[2] = {ESC, 'E'};
  if (!write_all(handle, reset, sizeof reset)) return ST_FAIL;
  std::string tail = std::string(cfg.landscape ? "LND" : "PRT") + (width < 81 ? "N.FNT" : "W.FNT");
  std::string dir = sysdir_text();
  int in = pf_open((dir + (cfg.type == 4 ? "LJLT" : "LJA4") + tail).c_str(), PF_READ);
  if (in < 0) in = pf_open((dir + "LJXX" + tail).c_str(), PF_READ);
  if (in < 0) return ST_OK;
  bool escape = prt_uses_spooler();
  int r = ST_OK;
  unsigned char block[100];
  char out[sizeof block * 4];
  for (;;) {
    long n = pf_read(in, block, sizeof block);
    if (n <= 0) {
      if (n < 0) r = ST_FAIL;
      break;
    }
    size_t m = 0;
    for (long i = 0; i < n; ++i) {
      if (escape && (block[i] == '\t' || block[i] == 26)) {
        std::memcpy(out + m, block[i] == '\t' ? "#*!&" : "#*!@", 4);
        m += 4;
      } else {
        out[m++] = static_cast<char>(block[i]);
      }
    }
    if (!write_all(handle, out, m)) {
      r = ST_FAIL;
      break;
    }
  }
  pf_close(in);
  return r;
}

int prt_print_file(const char *name, int flags) {
  // A name with a control character could not be written as one line of
  // "kill.lst"; such a file is not printed.
  if (!name || !*name || has_control(name)) return PRT_NOFILE;
  std::string ps;
  bool converted = shared_blk.prt_kind == 11;
  if (converted) {
    int r = prt_to_postscript(name, flags, ps);
    if (r != PRT_DONE) return r;
  }
  const char *send = converted ? ps.c_str() : name;
  return prt_uses_spooler() ? print_spooled(name, send, converted, flags) : print_direct(name, send, converted, flags);
}

int prt_ready() {
  int st = pport_status();
  if (!pport_is_serial(g_port)) return st == PPORT_LPT_READY ? ST_OK : ST_FAIL;
  const int lines = PPORT_COM_CTS | PPORT_COM_DSR;
  return (st & lines) == lines ? ST_OK : ST_FAIL;
}

int prt_port_init(int port, int line) {
  g_port = port;
  return pport_init(port, line);
}

int prt_port_status() { return pport_status(); }

int prt_port_out(int byte) {
  uint8_t b = static_cast<uint8_t>(byte);
  if (!pport_is_serial(g_port)) return pport_send(b, 0) == PPORT_LPT_READY ? ST_OK : ST_FAIL;
  if ((pport_status() & PPORT_COM_DATA) && pport_receive(0) == XOFF && !wait_xon()) return ST_FAIL;
  if (!wait_empty()) return ST_FAIL;
  int st = pport_send(b, prt_waits.send_ms);
  for (int i = 0; (st & PPORT_COM_TIMEOUT) && i < prt_waits.resends; ++i) st = pport_send(b, prt_waits.send_ms);
  return st & PPORT_COM_TIMEOUT ? ST_FAIL : ST_OK;
}

void prt_width_hook(int) {}
void prt_close_hook() {}
