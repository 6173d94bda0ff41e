/*
 * Takes one printer file, hands it to a spool folder or to the host's print program, and words the
 * answer from the outcome. qp_print opens the file and passes the handle to one of the two routes,
 * which share the copying loop and the filter that turns escapes back. Both routes reduce their
 * errors to an Outcome, and only a queued file leads on to the deletions listed in "kill.lst".
 * That order matters: the originals may go only once the hand-over has succeeded.
 */
#include "tools/qprint/qprint.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pfile.h"
#include "platform/printer.h"
#include "platform/sys.h"
#include "ui/util.h"

namespace {

const char kQueued[] = " is currently being printed";
const char kNotFound[] = " File not found";
const char kFull[] = "PRINT queue is full";
const char kEmpty[] = "PRINT queue is empty";
const char kOffline[] = "Errors on list device indicate that it may be off-line. Please check it.";
constexpr int kMaxCopies = 999;        // NAME~1 ... NAME~999 in the spool folder
constexpr long kMaxKillList = 1 << 20;  // a longer "kill.lst" is not read

enum Outcome { QUEUED, NOT_FOUND, FULL, OFFLINE };

// The cast keeps bytes from 128 up from being negative where char is signed, which would make them
// count as control characters.
bool has_control(const char *s) {
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s) < 0x20) return true;
  return false;
}

// The result points into name and lives no longer than it. A colon counts only as the second
// character, as in "A:X.PRN", which gives "X.PRN"; elsewhere it is part of the name.
const char *base_of(const char *name) {
  const char *b = name;
  for (const char *p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || (*p == ':' && p == name + 1)) b = p + 1;
  return b;
}

// The dot is sought in the base name, so one in a folder name does not count. The length of 4
// includes the dot, and case is ignored.
bool is_postscript(const char *name) {
  const char *dot = std::strrchr(base_of(name), '.');
  if (!dot || std::strlen(dot) != 4) return false;
  for (int i = 0; i < 4; ++i)
    if (std::toupper(static_cast<unsigned char>(dot[i])) != ".PSP"[i]) return false;
  return true;
}

// The name as the answers show it: with a drive, in the DOS way.
std::string shown(const char *name) {
  // "q/r.prn" becomes "A:q\r.prn", while "C:\Q\R.PRN" stays as it is.
  std::string s = name;
  for (char &c : s)
    if (c == '/') c = '\\';
  bool drive = s.size() >= 2 && s[1] == ':';
  return drive ? s : "A:" + s;
}

// Turns the soft-font escapes back while copying.
class Unescape {
 public:
  // The count of held characters lasts from call to call, so an escape split between two blocks is
  // still recognised.
  void feed(const unsigned char *p, size_t n, std::vector<unsigned char> &out) {
    for (size_t i = 0; i < n; ++i) put(p[i], out);
  }
  // Writes out the held characters once they prove to be no escape. It must also be called at the
  // end of the input, or a trailing "#*" would be lost.
  void finish(std::vector<unsigned char> &out) {
    out.insert(out.end(), kLead, kLead + held_);
    held_ = 0;
  }

 private:
  static constexpr const char kLead[] = "#*!";
  void put(unsigned char c, std::vector<unsigned char> &out) {
    // held_ tells how many characters of "#*!" have matched and are not yet written; with all
    // three held, the next one decides.
    if (held_ == 3 && (c == '&' || c == '@')) {
      out.push_back(c == '&' ? '\t' : 26);
      held_ = 0;
      return;
    }
    if (held_ < 3 && c == static_cast<unsigned char>(kLead[held_])) {
      ++held_;
      return;
    }
    // After a mismatch only "#" can start a new match, as it occurs in the lead just once, at its
    // start. So "#*!#*!&" gives "#*!" and a TAB.
    finish(out);
    if (c == '#') held_ = 1;
    else out.push_back(c);
  }
  size_t held_ = 0;
};

// Copies the file to an open handle, turning the escapes back unless raw,
// then syncs. 1, or the file layer's error (negative).
int copy_into(int in, int out, bool raw) {
  Unescape u;
  std::vector<unsigned char> buf;
  unsigned char block[4096];
  for (;;) {
    long n = pf_read(in, block, sizeof block);
    if (n < 0) return static_cast<int>(n);
    buf.clear();
    // In raw mode the filter was never fed, so finishing it adds nothing.
    if (n == 0) u.finish(buf);
    else if (raw) buf.assign(block, block + n);
    else u.feed(block, static_cast<size_t>(n), buf);
    if (!buf.empty()) {
      long w = pf_write(out, buf.data(), buf.size());
      if (w < 0) return static_cast<int>(w);
      // A short write without an error code is taken as a full disk.
      if (w != static_cast<long>(buf.size())) return PF_ERR_NOSPACE;
    }
    if (n == 0) break;
  }
  return pf_sync(out) == 0 ? 1 : PF_ERR_IO;
}

Outcome to_folder(const char *name, int in, const std::string &folder) {
  // The result of making the folder is not looked at: if it failed, opening the target below fails
  // and gives the answer.
  if (!pf_exists(folder.c_str())) pf_mkdir(folder.c_str());
  std::string base = base_of(name);
  // "REPORT.PRN" is split into "REPORT" and ".PRN", so that the first spare name is
  // "REPORT~1.PRN".
  size_t dot = base.rfind('.');
  std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : base.substr(dot);
  std::string dir = folder + (folder.back() == '/' || folder.back() == '\\' ? "" : "/");
  for (int k = 0; k <= kMaxCopies; ++k) {
    std::string target = dir + (k == 0 ? base : stem + "~" + std::to_string(k) + ext);
    // PF_EXCL makes the test for a taken name and the creation one step, so an existing spool file
    // is not overwritten.
    int out = pf_open(target.c_str(), PF_WRITE | PF_CREATE | PF_EXCL);
    if (out == PF_ERR_EXISTS) continue;
    if (out < 0) return out == PF_ERR_NOSPACE ? FULL : OFFLINE;
    // The copy uses up the input, so each way out below returns instead of trying another name.
    int r = copy_into(in, out, is_postscript(name));
    // A failed close spoils a good copy but does not replace an earlier error.
    if (pf_close(out) != 0 && r == 1) r = PF_ERR_IO;
    if (r == 1) return QUEUED;
    pf_remove(target.c_str());
    return r == PF_ERR_NOSPACE ? FULL : OFFLINE;
  }
  return FULL;
}

// Moves the read position of the handle, so the caller must seek back before copying.
bool contains_escapes(int in) {
  unsigned char block[4096];
  std::string tail;
  for (;;) {
    long n = pf_read(in, block, sizeof block);
    if (n <= 0) break;
    std::string s = tail + std::string(reinterpret_cast<char *>(block), static_cast<size_t>(n));
    if (s.find("#*!&") != std::string::npos || s.find("#*!@") != std::string::npos) return true;
    // An escape has four bytes, so the last three are carried over: "#*!" at the end of one block
    // meets "&" at the start of the next.
    tail = s.substr(s.size() > 3 ? s.size() - 3 : 0);
  }
  return false;
}

std::string absolute(const char *name) {
  std::string host;
  if (!pf_host_name(name, host)) return "";
  return host[0] == '/' ? host : psys_cwd() + "/" + host;
}

Outcome to_host(const char *name, int in) {
  const char *lp = std::getenv("LP");
  std::string program = lp && *lp ? lp : "lp";
  bool ps = is_postscript(name);
  std::string path = absolute(name), copy;
  if (path.empty()) return NOT_FOUND;
  if (!ps && contains_escapes(in)) {
    // The host gets a copy with the escapes turned back.
    const char *dot = std::strrchr(base_of(name), '.');
    char id[8] = {};
    int out = -1;
    // The seek undoes the reading done by the search. The copy keeps the extension of the
    // original.
    if (pf_seek(in, 0) != 0 || unique_create("QP", dot ? dot : "", id, &out) != 1) return OFFLINE;
    copy = std::string("QP") + id + (dot ? dot : "");
    int r = copy_into(in, out, false);
    pf_close(out);
    if (r != 1) {
      pf_remove(copy.c_str());
      return r == PF_ERR_NOSPACE ? FULL : OFFLINE;
    }
    path = absolute(copy.c_str());
  }
  // The vector holds pointers into program and path, so neither string may change from here until
  // the program has run.
  std::vector<const char *> argv{program.c_str()};
  if (ps) argv.insert(argv.end(), {"-o", "raw"});
  argv.push_back(path.c_str());
  argv.push_back(nullptr);
  int rc = pport_run(argv.data(), nullptr);
  // The copy goes whether or not the print program succeeded.
  if (!copy.empty()) pf_remove(copy.c_str());
  return rc == 0 ? QUEUED : OFFLINE;
}

}  // namespace

int qp_kill_listed() {
  int h = pf_open("kill.lst", PF_READ);
  if (h < 0) return 0;
  std::string text;
  char buf[4096];
  long n;
  // The limit is tested before each read, so the text can pass it by less than one block.
  while ((n = pf_read(h, buf, sizeof buf)) > 0 && static_cast<long>(text.size()) < kMaxKillList)
    text.append(buf, static_cast<size_t>(n));
  pf_close(h);
  int deleted = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Names that cannot be deleted are passed over and not counted.
    if (!line.empty() && !has_control(line.c_str()) && pf_remove(line.c_str()) == 0) ++deleted;
  }
  // The list goes even when some of its names could not be deleted, so it is not applied again
  // after a later print.
  pf_remove("kill.lst");
  return deleted;
}

int qp_print(const char *name, std::string &answer) {
  if (!name || !*name) {
    answer = std::string(kEmpty) + "\r\n";
    return 1;
  }
  // A name with control characters is not opened and counts as not found.
  int in = has_control(name) ? -1 : pf_open(name, PF_READ);
  Outcome o = NOT_FOUND;
  if (in >= 0) {
    const char *folder = std::getenv("SPOOL");
    o = folder && *folder ? to_folder(name, in, folder) : to_host(name, in);
    // The input is closed before the kill list is worked through, as the list may name this very
    // file.
    pf_close(in);
  }
  switch (o) {
    case QUEUED:
      answer = "\r\n    " + shown(name) + kQueued + "\r\n";
      qp_kill_listed();
      return 0;
    case NOT_FOUND:
      answer = shown(name) + kNotFound + "\r\n";
      break;
    case FULL:
      answer = std::string(kFull) + "\r\n";
      break;
    case OFFLINE:
      answer = std::string(kOffline) + "\r\n";
      break;
  }
  return 1;
}
