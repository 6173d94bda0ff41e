#include "qorvik/launch.h"

#include <cstdio>

#include "platform/sys.h"

int launch_spawn(const char *argument, const char *program) {
  const char *argv[] = {program, argument, nullptr};
  int r = pp_spawn(program, argv);
  if (r != -1) return r;
  char drive_name[80];
  std::snprintf(drive_name, sizeof drive_name, "A:%s", program);
  const char *argv2[] = {drive_name, argument, nullptr};
  return pp_spawn(drive_name, argv2);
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
