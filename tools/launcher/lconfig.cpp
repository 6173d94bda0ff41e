/*
 * Turns launcher settings into a filled shared block and a set of environment values. The defaults
 * functions reset their whole target, so they come first; lc_load then reads a file into memory
 * and passes it to lc_parse, which writes line after line over those defaults. Parsing stops at
 * the first bad line, and settings from the lines before it stay applied. lc_env_export comes last
 * and puts the collected values, with relative paths resolved, into the process environment.
 */
#include "tools/launcher/lconfig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/sys.h"

namespace {

// Zeroes the field before copying, so no tail of a longer old text remains. A text of exactly
// width bytes fills the field without a NUL; a caller that needs a terminator passes one byte less
// or limits the length first.
void set_text(char *field, size_t width, const std::string &v) {
  std::memset(field, 0, width);
  std::memcpy(field, v.data(), v.size() < width ? v.size() : width);
}

// Base 0 lets strtol take 0x2001 as hexadecimal, and also a leading 0 as octal (010 is 8).
// Anything left after the number, as in "12x", is refused. An overflowing number comes back as the
// limit of long and fails the range test. out is written only on success.
bool parse_num(const std::string &s, long lo, long hi, long &out) {
  if (s.empty()) return false;
  char *end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (!end || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// '\r' is dropped at the end only, which is what lets files with CRLF line ends parse.
std::string trim(const std::string &s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

}  // namespace

// Both tables are indexed by the LC_ enum, as are value and given in LCENV: a new entry needs the
// same position in all of them.
const char *const lc_env_setting[LC_ENV_COUNT] = {"lpt1",         "lpt2",       "com1",       "com2",
                                                  "spooler_program", "spool_folder", "host_print", "clock"};
const char *const lc_env_variable[LC_ENV_COUNT] = {"LPT1", "LPT2", "COM1", "COM2", "PRINT", "SPOOL", "LP", PT_CLOCK_VARIABLE};

// Clears the given flags too, which marks these values as defaults for lc_env_export.
void lc_env_defaults(LCENV &e, const char *spooler) {
  e = LCENV{};
  e.value[LC_LPT1] = "lpt1.out";
  e.value[LC_SPOOL] = "spool";
  e.value[LC_PRINT] = spooler ? spooler : "";
}

std::string lc_env_resolved(const LCENV &e, int i, const std::string &rundir) {
  const std::string &v = e.value[i];
  if (i == LC_CLOCK) return v;  // a time, not a path
  bool program = i == LC_PRINT || i == LC_LP;
  // "lpr" as a program stays bare for the PATH search, while "../bin/qprint" contains a slash and
  // is joined to the run directory. The ".." is not folded.
  if (v.empty() || v[0] == '/' || (program && v.find('/') == std::string::npos)) return v;
  return rundir + (rundir.empty() || rundir.back() == '/' ? "" : "/") + v;
}

int lc_env_export(const LCENV &e, const std::string &rundir, std::string &err) {
  for (int i = 0; i < LC_ENV_COUNT; ++i) {
    // An empty default is skipped, but an empty value named in the file ("lpt2 =") is exported and
    // blanks the variable.
    if (!e.given[i] && e.value[i].empty()) continue;
    // The given flag is passed as the overwrite argument. On failure the variables set before this
    // one stay set.
    if (psys_setenv(lc_env_variable[i], lc_env_resolved(e, i, rundir).c_str(), e.given[i]) != 0) {
      err = std::string("cannot set ") + lc_env_variable[i];
      return ST_FAIL;
    }
  }
  return ST_OK;
}

void lc_defaults(SHAREDBLK &b, const char *sysdir) {
  b = SHAREDBLK{};
  std::string dir = sysdir ? sysdir : "";
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  set_text(b.sysdir, sizeof b.sysdir - 1, dir);
  // Exactly 18 bytes, the full width of the title, so no NUL is copied.
  std::memcpy(b.title, "QUILLON SAMPLE    ", 18);
  set_text(b.user, sizeof b.user, "ANALYST");
  set_text(b.project, sizeof b.project, "SAMPLE PROJECT");
  b.display = 0x2001;
  b.scr_colour = 1;
  b.hl_bg = 3;
  b.fg = 15;
  b.norm_bg = 1;
  b.prt[0] = PRTCFG{8, 0, 0, 0, 0};
  b.prt[1] = PRTCFG{8, 1, 0, 0, 0};
}

// The block must be initialised before the call, because the batch settings read back what
// batch_req already holds.
int lc_parse(const char *text, size_t n, SHAREDBLK &b, std::string &err, LCENV *env) {
  std::string all(text ? text : "", text ? n : 0);
  size_t pos = 0;
  int lineno = 0;
  while (pos < all.size()) {
    size_t nl = all.find('\n', pos);
    std::string line = all.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? all.size() : nl + 1;
    ++lineno;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    // Returns ST_FAIL so that a branch can leave with "return fail(...)"; inside the two lambdas
    // below the same value travels through r to the test at the end of the loop.
    auto fail = [&](const std::string &why) {
      err = "line " + std::to_string(lineno) + ": " + why;
      return ST_FAIL;
    };
    // The first '=' splits the line, so a value may itself contain '='.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("expected name = value");
    std::string name = lower(trim(line.substr(0, eq))), v = trim(line.substr(eq + 1));
    long num = 0;
    auto text_field = [&](char *field, size_t width, size_t max) {
      if (v.size() > max) return fail(name + " is longer than " + std::to_string(max) + " characters");
      set_text(field, width, v);
      return ST_OK;
    };
    // The cast cannot lose digits as long as the range given by the caller fits the field's type.
    auto word = [&](auto &field, long lo, long hi) {
      if (!parse_num(v, lo, hi, num)) return fail(name + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi));
      field = static_cast<std::remove_reference_t<decltype(field)>>(num);
      return ST_OK;
    };
    int r = ST_OK;
    if (name == "sysdir" && env) {
      env->sysdir = v;
    } else if (name == "sysdir") {
      // Added before the length test, so the backslash counts towards the limit: 39 characters
      // without one become 40 and are refused.
      if (!v.empty() && v.back() != '\\') v += '\\';
      r = text_field(b.sysdir, sizeof b.sysdir, sizeof b.sysdir - 1);
    } else if (name == "title") {
      if (v.size() > 18) return fail("title is longer than 18 characters");
      std::memset(b.title, ' ', 18);
      std::memcpy(b.title, v.data(), v.size());
    } else if (name == "user") r = text_field(b.user, sizeof b.user, sizeof b.user);
    else if (name == "project") r = text_field(b.project, sizeof b.project, sizeof b.project);
    else if (name == "batch_output") {
      // The request holds the output name, a NUL, the code text and a NUL.
      std::string code(b.batch_req + std::strlen(b.batch_req) + 1);
      // The 2 is for the two NULs: "OUT.PRN" and "KV" need 7 + 2 + 2 = 11 bytes. The old code text
      // was copied out above because the memset wipes it.
      if (v.size() + code.size() + 2 > sizeof b.batch_req) return fail("batch request too long");
      std::memset(b.batch_req, 0, sizeof b.batch_req);
      std::memcpy(b.batch_req, v.data(), v.size());
      std::memcpy(b.batch_req + v.size() + 1, code.data(), code.size());
    } else if (name == "batch_code") {
      std::string out(b.batch_req, strnlen(b.batch_req, sizeof b.batch_req - 1));
      if (out.size() + v.size() + 2 > sizeof b.batch_req) return fail("batch request too long");
      // Clearing from the end of the name supplies the NUL between the texts and removes an older,
      // longer code. batch_output and batch_code may therefore come in either order.
      std::memset(b.batch_req + out.size(), 0, sizeof b.batch_req - out.size());
      std::memcpy(b.batch_req + out.size() + 1, v.data(), v.size());
    } else if (name == "batch_parameter") r = text_field(b.batch_parm, sizeof b.batch_parm, sizeof b.batch_parm - 1);
    else if (name == "user_class") r = word(b.user_class, -32768, 32767);
    else if (name == "display") r = word(b.display, 0, 0xFFFF);
    else if (name == "mono") r = word(b.mono, -128, 127);
    else if (name == "mode") r = word(b.mode, -32768, 32767);
    else if (name == "screen_colour") r = word(b.scr_colour, 0, 15);
    else if (name == "highlight") r = word(b.hl_bg, 0, 15);
    else if (name == "foreground") r = word(b.fg, 0, 15);
    else if (name == "normal") r = word(b.norm_bg, 0, 15);
    else if (name == "printer_kind") r = word(b.prt_kind, -32768, 32767);
    else if (name == "printer_select") r = word(b.prt_select, -32768, 32767);
    else if (name == "spooler") r = word(b.spooler, 0, 1);
    else if (name == "system_types") r = word(b.sys_types, 0, 255);
    else if (name == "insert_mode") r = word(b.insert_mode, 0, 1);
    else if (name == "command") r = word(b.command, -32768, 32767);
    else if (name == "printer1" || name == "printer2") {
      // The numbers are collected here first, so a bad line leaves the printer entry unchanged.
      long f[4];
      int got = 0;
      size_t i = 0;
      while (got < 4 && i < v.size()) {
        while (i < v.size() && v[i] == ' ') ++i;
        size_t j = v.find(' ', i);
        std::string piece = v.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (piece.empty()) break;
        if (!parse_num(piece, 0, 32767, f[got])) return fail(name + ": four numbers: type port baud-index landscape");
        ++got;
        i = j == std::string::npos ? v.size() : j;
      }
      while (i < v.size() && v[i] == ' ') ++i;
      // Catches too few numbers ("8 0 0" gives got = 3) as well as a fifth one, which leaves i
      // short of the end.
      if (got != 4 || i != v.size()) return fail(name + ": four numbers: type port baud-index landscape");
      PRTCFG &p = b.prt[name == "printer1" ? 0 : 1];
      p.type = static_cast<int16_t>(f[0]);
      p.port = static_cast<int16_t>(f[1]);
      p.baud = static_cast<int16_t>(f[2]);
      p.landscape = static_cast<int16_t>(f[3]);
    } else {
      int k = 0;
      while (k < LC_ENV_COUNT && (!env || name != lc_env_setting[k])) ++k;
      // Without env the loop above runs to the end, so environment settings are refused here and
      // env is known to be non-null below.
      if (k == LC_ENV_COUNT) return fail("unknown setting " + name);
      // The parsed time is only a check; the text itself is stored. An empty clock is accepted.
      PTIME when{};
      if (k == LC_CLOCK && !v.empty() && !pt_parse(v.c_str(), when))
        return fail("clock needs a date and time YYYY-MM-DD hh:mm:ss");
      env->value[k] = v;
      env->given[k] = true;
    }
    if (r != ST_OK) return r;
  }
  return ST_OK;
}

int lc_load(const char *path, SHAREDBLK &b, std::string &err, LCENV *env) {
  int h = pf_open(path, PF_READ);
  if (h < 0) {
    err = std::string("cannot open ") + path;
    return ST_FAIL;
  }
  std::vector<char> text;
  char buf[4096];
  long n;
  // n outlives the loop: 0 means end of file, a negative value a read error.
  while ((n = pf_read(h, buf, sizeof buf)) > 0) {
    text.insert(text.end(), buf, buf + n);
    // Stops reading past 1 MiB; the size test after the close then turns this into an error,
    // before anything is parsed.
    if (text.size() > (1u << 20)) break;
  }
  pf_close(h);
  if (n < 0 || text.size() > (1u << 20)) {
    err = std::string("cannot read ") + path;
    return ST_FAIL;
  }
  // data() of an empty file may be null, which lc_parse takes as an empty text.
  return lc_parse(text.data(), text.size(), b, err, env);
}
