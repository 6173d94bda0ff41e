// Printer files of any bytes through the PostScript converter: it always
// writes a file, every shown text is one well-formed PostScript string, and
// every page begun is ended.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/pfile.h"
#include "ui/print.h"

namespace {

std::string dir() {
  static std::string d;
  if (d.empty()) {
    char tmpl[] = "/tmp/psfuzz-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    d = tmpl;
  }
  return d;
}

std::string read_all(const std::string &path) {
  std::string s;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) std::abort();
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// A shown line: "(" text ") show" with every "(", ")" and "\" escaped.
void check_show(const std::string &l) {
  size_t end = l.size() - 6;
  for (size_t i = 1; i < end; ++i) {
    char c = l[i];
    if (c == '\\') {
      if (++i >= end) std::abort();
      char e = l[i];
      if (e != '(' && e != ')' && e != '\\') std::abort();
    } else if (c == '(' || c == ')' || c == '\n' || c == '\r') {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text = dir() + "/IN.PRN", out = dir() + "/IN.PSP";
  int flags = size > 0 && (data[0] & 1) ? PRT_WIDE : 0;
  FILE *f = std::fopen(text.c_str(), "wb");
  if (!f) std::abort();
  if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  std::string name;
  if (prt_to_postscript(text.c_str(), flags, name) != PRT_DONE) std::abort();
  std::string ps = read_all(out);
  int pages = 0, ends = 0;
  for (size_t p = 0; p < ps.size();) {
    size_t e = ps.find("\r\n", p);
    if (e == std::string::npos) std::abort();  // every line ends with CR LF
    std::string l = ps.substr(p, e - p);
    p = e + 2;
    if (l.size() >= 7 && l[0] == '(' && l.compare(l.size() - 6, 6, ") show") == 0) check_show(l);
    else if (l.rfind("/vpos ", 0) == 0 && l.back() == 'f') ++pages;
    else if (l == "showpage") ++ends;
    else if (l.find('(') != std::string::npos) std::abort();
  }
  if (pages != ends) std::abort();
  unlink(out.c_str());
  return 0;
}
