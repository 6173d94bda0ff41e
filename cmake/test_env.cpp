// Linked into every test program: the source and build directories of the
// suite, for tests that read sources or the compiled suite data. A value
// already in the environment wins.
#include <cstdlib>

namespace {
struct SuiteTestEnv {
  SuiteTestEnv() {
    setenv("SUITE_SOURCE_DIR", SUITE_SOURCE_DIR_VALUE, 0);
    setenv("SUITE_BINARY_DIR", SUITE_BINARY_DIR_VALUE, 0);
  }
} suite_test_env;
}  // namespace
