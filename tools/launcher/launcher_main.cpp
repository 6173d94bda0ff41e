// qlaunch: starts a program of the suite the way the suite's menu program
// does. It owns the shared block (kept in a private memory file that only
// this user's children inherit), fills it from the defaults for the bundled
// sample and an optional configuration file, starts the program with the
// block's address as two decimal numbers followed by any further arguments,
// waits for it and reads the block back.
//
//   qlaunch [-c config] [-d directory] [-o saved-block] [-e exit-file] [-v]
//           program [args...]
//
// -o saves the block as it came back, -e writes the exit code as a decimal
// line (both into new files only the user can read), for test runs. -d is
// the directory the program runs in; the program and the files of -c, -o
// and -e are named from the directory the launcher was started in.
//
// FORM, the suite's system directory variable, is set to the block's system
// directory for the program when it is not set already. The printer ports
// and the spooler's settings are handed over in the environment too
// (tools/launcher/lconfig.h). A program that ends
// with command word 2 asks for analysis preparation: the queued diagrams are
// taken off the queue (tools/launcher/lprep.h).
//
// Exit code: the program's, 127 when it cannot be started, 2 for a bad
// command line or configuration.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys.h"
#include "tools/launcher/lconfig.h"
#include "tools/launcher/lprep.h"
#include "ui/shared.h"

#ifndef SUITE_SYS_DIR_DEFAULT
#define SUITE_SYS_DIR_DEFAULT ""
#endif
#ifndef SUITE_SPOOLER_DEFAULT
#define SUITE_SPOOLER_DEFAULT ""
#endif

namespace {
// A relative host path taken from the directory the launcher started in, so
// that it names the same file after -d.
std::string from_start(const std::string &start, const char *path) {
  std::string p = path;
  return p.empty() || p[0] == '/' ? p : start + "/" + p;
}

int usage() {
  std::fprintf(stderr, "usage: qlaunch [-c config] [-d directory] [-o saved-block] [-e exit-file] [-v] program [arguments...]\n");
  return 2;
}
}  // namespace

int main(int argc, char **argv) {
  const char *config = nullptr, *dir = nullptr, *save = nullptr, *exit_file = nullptr;
  bool verbose = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string opt = argv[i];
    if (opt == "-v") verbose = true;
    else if ((opt == "-c" || opt == "-d" || opt == "-o" || opt == "-e") && i + 1 < argc) {
      const char *v = argv[++i];
      if (opt == "-c") config = v;
      else if (opt == "-d") dir = v;
      else if (opt == "-e") exit_file = v;
      else save = v;
    } else if (opt == "--") {
      ++i;
      break;
    } else {
      return usage();
    }
  }
  if (i >= argc) return usage();

  std::string sysdir = SUITE_SYS_DIR_DEFAULT;
  while (sysdir.size() > 1 && sysdir.back() == '/') sysdir.pop_back();
  if (sysdir.size() > 38) {
    std::fprintf(stderr, "qlaunch: the system directory %s is longer than the block's 39 characters; "
                         "set a shorter one with sysdir in a configuration file\n", sysdir.c_str());
    sysdir.clear();
  }
  SHAREDBLK b;
  lc_defaults(b, sysdir.c_str());
  LCENV env;
  lc_env_defaults(env, SUITE_SPOOLER_DEFAULT);
  std::string err;
  if (config && lc_load(config, b, err, &env) != 1) {
    std::fprintf(stderr, "qlaunch: %s: %s\n", config, err.c_str());
    return 2;
  }
  if (b.sysdir[0] == '\0') {
    std::fprintf(stderr, "qlaunch: no system directory\n");
    return 2;
  }
  // The program (when named by a host path; a bare name is searched along
  // PATH) and the files of -o and -e are named from the starting directory.
  std::string start = psys_cwd(), program = argv[i], save_path, exit_path;
  if (program.find('/') != std::string::npos) program = from_start(start, argv[i]);
  if (save) save = (save_path = from_start(start, save)).c_str();
  if (exit_file) exit_file = (exit_path = from_start(start, exit_file)).c_str();
  if (dir && psys_chdir(dir) != 0) {
    std::fprintf(stderr, "qlaunch: cannot change to %s\n", dir);
    return 2;
  }

  char sysdir_text[sizeof b.sysdir + 1] = {};
  std::memcpy(sysdir_text, b.sysdir, sizeof b.sysdir);
  if (psys_setenv("FORM", sysdir_text, false) != 0) {
    std::fprintf(stderr, "qlaunch: cannot set FORM\n");
    return 2;
  }
  if (lc_env_export(env, psys_cwd(), err) != 1) {
    std::fprintf(stderr, "qlaunch: %s\n", err.c_str());
    return 2;
  }

  uint8_t image[SHAREDBLK_SIZE];
  sb_encode(b, image);
  PSBADDR a{};
  if (psb_create(image, sizeof image, 0, a) != 1) {
    std::fprintf(stderr, "qlaunch: cannot make the shared block\n");
    return 2;
  }
  std::string seg = std::to_string(a.fd), off = std::to_string(a.offset);
  std::vector<const char *> args{argv[i], seg.c_str(), off.c_str()};
  for (int k = i + 1; k < argc; ++k) args.push_back(argv[k]);
  args.push_back(nullptr);
  int rc = pp_spawn(program.c_str(), args.data());
  if (rc == -1) {
    std::fprintf(stderr, "qlaunch: cannot start %s\n", argv[i]);
    psb_close(a);
    rc = 127;
    if (exit_file) psys_write_private(exit_file, "127\n", 4);
    return rc;
  }
  if (psb_read(a, image, sizeof image) == 1) {
    sb_decode(image, b);
    if (verbose)
      std::fprintf(stderr, "qlaunch: %s ended with %d; exit status %d, command word %d\n", argv[i], rc,
                   b.exit_status, b.command);
    if (b.command == 2) {
      int prc = lc_analysis_prep();
      if (verbose || prc == -2)
        std::fprintf(stderr, "qlaunch: analysis preparation: %s\n",
                     prc == 1 ? "the queue is emptied" : prc == 101 ? "there is no queue file"
                                                                   : "apqueue.bin is not a queue file; left alone");
    }
  }
  if (save && psb_save(a, SHAREDBLK_SIZE, save) != 1)
    std::fprintf(stderr, "qlaunch: cannot save the block to %s\n", save);
  psb_close(a);
  if (exit_file) {
    std::string line = std::to_string(rc) + "\n";
    if (psys_write_private(exit_file, line.data(), line.size()) != 1)
      std::fprintf(stderr, "qlaunch: cannot write %s\n", exit_file);
  }
  return rc;
}
