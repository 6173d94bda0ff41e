// The surroundings of a run for the facility's tests (dict/dicttest.h),
// with the dictionary fixtures of dictfac/testdata.
#pragma once

#include <string>

#include "dict/dicttest.h"

struct FacTestDir : DictTestDir {
  static void install(const std::string &set, const std::string &name) { DictTestDir::install(set, "dictfac", name); }
};
