#include "tools/toolio/toolio.h"

#include "platform/pfile.h"

namespace {
int failed(std::string &why, const char *what, const std::string &name) {
  why = std::string(what) + " " + name;
  return -1;
}
}  // namespace

int tool_read_file(const char *name, std::vector<char> &text, std::string &why) {
  int h = pf_open(name, PF_READ);
  if (h < 0) return failed(why, "cannot open", name);
  int64_t size = pf_size(h);
  if (size < 0 || size > (1 << 20)) {
    pf_close(h);
    return failed(why, "cannot read (or too large)", name);
  }
  text.assign(static_cast<size_t>(size), '\0');
  long got = size ? pf_read_at(h, 0, text.data(), text.size()) : 0;
  pf_close(h);
  if (got != size) return failed(why, "cannot read", name);
  return 0;
}

int tool_write_file(const char *name, const std::vector<uint8_t> &bytes, std::string &why) {
  std::string tmp = std::string(name) + ".new";
  int h = pf_open(tmp.c_str(), PF_RDWR | PF_CREATE | PF_TRUNC);
  if (h < 0) return failed(why, "cannot create", tmp);
  long put = bytes.empty() ? 0 : pf_write_at(h, 0, bytes.data(), bytes.size());
  int synced = pf_sync(h);
  int closed = pf_close(h);
  if (put != static_cast<long>(bytes.size()) || synced != 0 || closed < 0) {
    pf_remove(tmp.c_str());
    return failed(why, "cannot write", tmp);
  }
  // The file layer, like DOS, renames only onto a free name.
  if (pf_exists(name) && pf_remove(name) != 0) {
    pf_remove(tmp.c_str());
    return failed(why, "cannot replace", name);
  }
  if (pf_rename(tmp.c_str(), name) != 0) {
    pf_remove(tmp.c_str());
    return failed(why, "cannot rename to", name);
  }
  return 0;
}

bool tool_unquote(const std::string &line, size_t &i, std::string &out) {
  while (i < line.size()) {
    char c = line[i++];
    if (c == '"') return true;
    if (c == '\\' && i < line.size()) c = line[i++];
    out += c;
  }
  return false;
}
