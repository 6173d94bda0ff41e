// The PostScript version of a printer file (the layout is described in
// ui/print.h).
#include <cstring>
#include <string>

#include "platform/pfile.h"
#include "ui/print.h"

namespace {

struct PSPAGE {
  int font, step, first, margin, lines, chars;
};
constexpr PSPAGE kPortrait{11, 12, 772, 45, 63, 81};
constexpr PSPAGE kLandscape{8, 7, -18, 45, 81, 133};
constexpr int kWidest = 82;  // a longer part of a line makes the page landscape

// Bytes of a file-layer handle with a few bytes of look-ahead.
class Reader {
 public:
  explicit Reader(int h) : h_(h) {}
  // The byte k places ahead (0: the next), or -1 at the end.
  int peek(size_t k = 0) {
    if (pos_ + k >= len_ && !fill(k + 1)) return -1;
    return buf_[pos_ + k];
  }
  int get() {
    int c = peek();
    if (c >= 0) ++pos_;
    return c;
  }
  bool failed() const { return failed_; }

 private:
  bool fill(size_t want) {
    std::memmove(buf_, buf_ + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
    while (len_ < want) {
      long n = pf_read(h_, buf_ + len_, sizeof buf_ - len_);
      if (n < 0) failed_ = true;
      if (n <= 0) return false;
      len_ += static_cast<size_t>(n);
    }
    return true;
  }
  int h_;
  unsigned char buf_[4096];
  size_t pos_ = 0, len_ = 0;
  bool failed_ = false;
};

// The PostScript file's name: the directory of the text file, its base name
// up to the "." within its first 8 characters (or those 8), ".PSP".
std::string ps_name(const char *name) {
  const char *base = name;
  for (const char *p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || (*p == ':' && p == name + 1)) base = p + 1;
  size_t stem = 0;
  while (stem < 8 && base[stem] && base[stem] != '.') ++stem;
  return std::string(name, base) + std::string(base, stem) + ".PSP";
}

// Landscape when a part of one of the first `lines` lines, between line
// ends and carriage returns, is longer than 82 characters.
bool landscape(Reader &r, int lines) {
  int part = 0;
  for (int c; lines > 0 && (c = r.get()) >= 0;) {
    if (c == '\n') {
      --lines;
      part = 0;
    } else if (c == '\r') {
      part = 0;
    } else if (c != '\f' && ++part > kWidest) {
      return true;
    }
  }
  return false;
}

class Writer {
 public:
  explicit Writer(int h) : h_(h) {}
  void line(const std::string &s) {
    std::string t = s + "\r\n";
    if (ok_ && pf_write(h_, t.data(), t.size()) != static_cast<long>(t.size())) ok_ = false;
  }
  // A line with a number between two texts.
  void num(const char *before, int v, const char *after) { line(before + std::to_string(v) + after); }
  void show(const std::string &text) { line("(" + text + ") show"); }
  bool ok() const { return ok_; }

 private:
  int h_;
  bool ok_ = true;
};

// One line of text, shown; false when a form feed ended the page.
bool convert_line(Reader &r, Writer &w, const PSPAGE &p) {
  std::string text;
  int col = 0;
  for (;;) {
    int c = r.get();
    if (c < 0 || c == '\n') break;
    if (c == '\f') {
      w.show(text);
      w.line("newline");
      return false;
    }
    if (c == '\r') {
      if (r.peek() == '\n') {
        r.get();
        break;
      }
      w.show(text);
      w.num("", p.margin, " vpos moveto");
      text.clear();
      col = 0;
      continue;
    }
    if (c == '(' || c == ')' || c == '\\') text += '\\';
    text += static_cast<char>(c);
    if (++col == p.chars) {
      // The line is full; a line end or form feed right here belongs to it.
      if (r.peek() == '\n') r.get();
      else if (r.peek() == '\r' && r.peek(1) == '\n') r.get(), r.get();
      else if (r.peek() == '\f') {
        r.get();
        w.show(text);
        w.line("newline");
        return false;
      }
      break;
    }
  }
  w.show(text);
  w.line("newline");
  return true;
}

void convert(Reader &r, Writer &w, const PSPAGE &p, bool land) {
  w.line("/newline");
  w.num("{/vpos vpos ", p.step, " sub def");
  w.num(" ", p.margin, " vpos moveto } def");
  w.line("/Courier findfont");
  w.num("", p.font, " scalefont");
  w.line("setfont");
  while (r.peek() >= 0 && w.ok()) {
    if (land) w.line("90 rotate");
    w.num("/vpos ", p.first, " def");
    w.line("newline");
    for (int n = 0; n < p.lines && r.peek() >= 0; ++n)
      if (!convert_line(r, w, p)) break;
    w.line("showpage");
  }
}

}  // namespace

int prt_to_postscript(const char *name, int flags, std::string &psname) {
  psname = ps_name(name);
  std::string in_host, out_host;
  if (!pf_host_name(name, in_host)) return PRT_NOFILE;
  // A text file that is itself named so would be overwritten.
  if (!pf_host_name(psname.c_str(), out_host) || out_host == in_host) return PRT_NOPS;
  int in = pf_open(name, PF_READ);
  if (in < 0) return PRT_NOFILE;
  bool land;
  {
    Reader scan(in);
    land = landscape(scan, flags & PRT_WIDE ? 91 : 15);
    if (scan.failed() || pf_seek(in, 0) != 0) {
      pf_close(in);
      return PRT_NOFILE;
    }
  }
  int out = pf_open(psname.c_str(), PF_WRITE | PF_CREATE | PF_TRUNC);
  if (out < 0) {
    pf_close(in);
    return PRT_NOPS;
  }
  Reader r(in);
  Writer w(out);
  convert(r, w, land ? kLandscape : kPortrait, land);
  bool read_failed = r.failed();
  pf_close(in);
  if (pf_close(out) != 0 || !w.ok() || read_failed) {
    pf_remove(psname.c_str());
    return read_failed ? PRT_NOFILE : PRT_NOPS;
  }
  return PRT_DONE;
}
