// The surroundings of a run for the facility's tests (dict/dicttest.h),
// with the dictionary fixtures of dictfac/testdata.
#pragma once

#include <string>

#include "dict/dicttest.h"
#include "dict/entity.h"
#include "ui/msg.h"
#include "ui/scrtest.h"

struct FacTestDir : DictTestDir {
  static void install(const std::string &set, const std::string &name) { DictTestDir::install(set, "dictfac", name); }
};

// A name blank-padded to its field.
inline std::string fac_padded(const std::string &s, size_t n = ENT_NAME_LEN) {
  std::string p = s;
  p.resize(n, ' ');
  return p;
}
// A row of the screen or of a snapshot, or a stored text, without its
// trailing blanks, fill and zero bytes.
inline std::string fac_trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0' || static_cast<unsigned char>(s.back()) == 0xB0))
    s.pop_back();
  return s;
}
inline std::string fac_row24() { return fac_trimmed(scrtest_row(24)); }
inline std::string fac_message(int n) { return msg_text(msg_ref(n)); }
