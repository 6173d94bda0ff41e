#include "qorvik/launch.h"

#include <cstdio>
#include <string>

#include "platform/sys.h"

int launch_spawn(const char *argument, const char *program) {
  const char *argv[] = {program, argument, nullptr};
  int r = pp_spawn(program, argv);
  if (r != -1) return r;
  // Drive A: is the suite's own program directory, where this program lies;
  // never the directory the user happens to stand in, where anyone may have
  // put a program of that name.
  char drive_name[80];
  std::snprintf(drive_name, sizeof drive_name, "A:%s", program);
  const std::string own = psys_exe_path();
  const size_t slash = own.rfind('/');
  if (slash == std::string::npos) return -1;
  const std::string path = own.substr(0, slash + 1) + program;
  const char *argv2[] = {drive_name, argument, nullptr};
  return pp_spawn(path.c_str(), argv2);
}

int launch_main() {
  char argument[16];
  char program[16];
  std::snprintf(argument, sizeof argument, "%s", "ZENTRAM");
  std::snprintf(program, sizeof program, "%s", "SYRVEN.EXE");
  if (launch_spawn(argument, program) == -1) {
    std::printf("\n\n  Problem spawning to %s from %s.", program, "QORVIK");
    std::fflush(stdout);
  }
  return 1;
}
