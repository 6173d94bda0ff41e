#include "qorvik/launch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys.h"

namespace fs = std::filesystem;

namespace {

// The stand-in menu program writes its own name and arguments to the file
// SYRVEN_LOG names and exits with SYRVEN_EXIT.
struct Launch : ::testing::Test {
  fs::path dir, old;
  std::string old_path;
  fs::path stub() {
    const char *b = std::getenv("SUITE_BINARY_DIR");
    if (b && *b) return fs::path(b) / "tools" / "syrven_stub" / "SYRVEN";
    // The build directory: the nearest one above this test holding the cache.
    fs::path p = fs::path(psys_exe_path()).parent_path();
    for (; !p.empty() && p != p.root_path(); p = p.parent_path())
      if (fs::exists(p / "CMakeCache.txt")) break;
    return p / "tools" / "syrven_stub" / "SYRVEN";
  }
  void SetUp() override {
    ASSERT_TRUE(fs::exists(stub())) << "no stand-in SYRVEN at " << stub();
    dir = fs::temp_directory_path() / ("qorvik-launch-test-" + std::to_string(psys_pid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "path");
    fs::create_directories(dir / "work");
    old = fs::current_path();
    fs::current_path(dir / "work");
    const char *p = std::getenv("PATH");
    old_path = p ? p : "";
    ::setenv("PATH", (dir / "path").c_str(), 1);
    ::setenv("SYRVEN_LOG", (dir / "log").c_str(), 1);
  }
  void TearDown() override {
    if (dir.empty()) return;
    ::setenv("PATH", old_path.c_str(), 1);
    ::unsetenv("SYRVEN_LOG");
    ::unsetenv("SYRVEN_EXIT");
    fs::current_path(old);
    fs::remove_all(dir);
  }
  std::string log() {
    std::ifstream f(dir / "log");
    std::string s, line;
    while (std::getline(f, line)) s += line + "\n";
    return s;
  }
};

TEST_F(Launch, StartsSyrvenOnThePathAndEndsWithOne) {
  fs::copy_file(stub(), dir / "path" / "SYRVEN");
  ::setenv("SYRVEN_EXIT", "7", 1);
  EXPECT_EQ(launch_spawn("ZENTRAM", "SYRVEN.EXE"), 7);
  EXPECT_EQ(log(), "SYRVEN.EXE ZENTRAM\n");
  fs::remove(dir / "log");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(launch_main(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "nothing is printed";
  EXPECT_EQ(log(), "SYRVEN.EXE ZENTRAM\n");
}

// Drive A: is the directory QORVIK lies in: the menu program beside it is
// started, under its drive name; one planted in the directory the user
// stands in never is.
TEST_F(Launch, RetriesFromDriveAWhichIsItsOwnDirectory) {
  fs::create_directories(dir / "suite");
  const std::string qorvik = (dir / "suite" / "QORVIK").string();
  fs::copy_file(fs::path(std::getenv("SUITE_BINARY_DIR")) / "qorvik" / "QORVIK", qorvik);
  fs::copy_file(stub(), dir / "work" / "syrven.exe");   // planted where the user stands
  std::string out;
  const char *argv[] = {qorvik.c_str(), nullptr};
  EXPECT_EQ(pp_run_capture(qorvik.c_str(), argv, out), 1);
  EXPECT_EQ(out, "\n\n  Problem spawning to SYRVEN.EXE from QORVIK.");
  EXPECT_FALSE(fs::exists(dir / "log")) << "the planted program ran";
  EXPECT_EQ(launch_spawn("ZENTRAM", "SYRVEN.EXE"), -1);
  EXPECT_FALSE(fs::exists(dir / "log")) << "the planted program ran";

  fs::copy_file(stub(), dir / "suite" / "SYRVEN.EXE");
  ::setenv("SYRVEN_EXIT", "5", 1);
  EXPECT_EQ(pp_run_capture(qorvik.c_str(), argv, out), 1);
  EXPECT_EQ(out, "") << "nothing is printed";
  EXPECT_EQ(log(), "A:SYRVEN.EXE ZENTRAM\n");
}

TEST_F(Launch, NeitherStartWorks) {
  EXPECT_EQ(launch_spawn("ZENTRAM", "SYRVEN.EXE"), -1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(launch_main(), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n\n  Problem spawning to SYRVEN.EXE from QORVIK.");
  EXPECT_FALSE(fs::exists(dir / "log"));
}

}  // namespace
