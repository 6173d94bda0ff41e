// qlaunch: starts a program of the suite the way the suite's menu program
// does. It owns the shared block (kept in a private memory file that only
// this user's children inherit), fills it from the defaults for the bundled
// sample and an optional configuration file, starts the program with the
// block's address as two decimal numbers followed by any further arguments,
// waits for it and reads the block back. The usage text below says the rest.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/status.h"
#include "platform/sys.h"
#include "platform/video.h"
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

const char k_usage[] =
    "usage: qlaunch [-c config] [-d directory] [-o saved-block] [-e exit-file] [-q] [-v]\n"
    "               program [arguments...]\n"
    "Starts a program of the suite as the suite's menu program does: with the\n"
    "address of a shared block (its settings) before the arguments, waiting for\n"
    "it to end and taking the block back.\n"
    "  -c config      settings for the block from a file (tools/launcher/sample.cfg\n"
    "                 shows them all); without it, those of the bundled sample\n"
    "  -d directory   the directory the program runs in (its project)\n"
    "  -o saved-block save the block as the program gave it back, in a new file\n"
    "  -e exit-file   write the exit code as a line into a new file\n"
    "  -q             say nothing about the analysis preparation\n"
    "  -v             say how the program ended and what it left in the block\n"
    "  --help         this text\n"
    "The system directory (sysdir) may be any path: where it is too long for the\n"
    "block's 39 characters it is named from the program's directory. FORM is set\n"
    "to it when not set. A program that ends asking for analysis preparation\n"
    "(command word 2) has its queued diagrams taken off the queue apqueue.bin.\n"
    "Files of -c, -o and -e and a program named with a \"/\" are taken from the\n"
    "directory qlaunch was started in.\n"
    "Exit code: the program's; 128 + n when signal n ended it (the terminal is\n"
    "then put back); 1 when it ended with 0 but reported a failure in the block;\n"
    "127 when it cannot be started; 2 for a bad command line or configuration.\n";

// A relative host path taken from the directory the launcher started in, so
// that it names the same file after -d.
std::string from_start(const std::string &start, const char *path) {
  std::string p = path;
  return p.empty() || p[0] == '/' ? p : start + "/" + p;
}

int usage() {
  std::fputs(k_usage, stderr);
  return 2;
}

struct Options {
  const char *config = nullptr, *dir = nullptr, *save = nullptr, *exit_file = nullptr;
  bool verbose = false, quiet = false;
  int program = 0;   // index of the program's name in argv
};

// 0 when the command line is good, else the exit code (2; 0 after --help).
int parse(int argc, char **argv, Options &o) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    std::string opt = argv[i];
    if (opt == "--help") {
      std::fputs(k_usage, stdout);
      return -1;
    }
    if (opt == "-v") o.verbose = true;
    else if (opt == "-q") o.quiet = true;
    else if ((opt == "-c" || opt == "-d" || opt == "-o" || opt == "-e") && i + 1 < argc) {
      const char *v = argv[++i];
      if (opt == "-c") o.config = v;
      else if (opt == "-d") o.dir = v;
      else if (opt == "-e") o.exit_file = v;
      else o.save = v;
    } else if (opt == "--") {
      ++i;
      break;
    } else {
      std::fprintf(stderr, "qlaunch: unknown option %s\n", argv[i]);
      return usage();
    }
  }
  if (i >= argc) return usage();
  o.program = i;
  return 0;
}

// The system directory into the block, named from the run directory where
// it does not fit as it stands. 1, or -2 after the message.
int place_sysdir(SHAREDBLK &b, const std::string &sysdir) {
  std::string tried;
  if (sb_set_sysdir(b, sysdir, tried) == ST_OK) return ST_OK;
  if (tried.empty())
    std::fprintf(stderr, "qlaunch: the system directory %s does not exist\n", sysdir.c_str());
  else
    std::fprintf(stderr,
                 "qlaunch: the system directory %s does not fit the shared block's 39 characters, "
                 "not even as %s from %s; move it or the program's directory closer together\n",
                 sysdir.c_str(), tried.c_str(), psys_cwd().c_str());
  return ST_FAIL;
}

const char *signal_name(int sig) {
  const char *d = strsignal(sig);
  return d ? d : "unknown signal";
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  if (int rc = parse(argc, argv, o)) return rc < 0 ? 0 : rc;
  const char *name = argv[o.program];
  // The program as the messages name it: without its directory.
  const char *shown = std::strrchr(name, '/') ? std::strrchr(name, '/') + 1 : name;

  SHAREDBLK b;
  lc_defaults(b, "");
  LCENV env;
  lc_env_defaults(env, SUITE_SPOOLER_DEFAULT);
  env.sysdir = SUITE_SYS_DIR_DEFAULT;
  std::string err;
  if (o.config && lc_load(o.config, b, err, &env) != 1) {
    std::fprintf(stderr, "qlaunch: %s: %s\n", o.config, err.c_str());
    return 2;
  }
  if (env.sysdir.empty()) {
    std::fprintf(stderr, "qlaunch: no system directory (set sysdir in a configuration file)\n");
    return 2;
  }
  // The program (when named by a host path; a bare name is searched along
  // PATH) and the files of -o and -e are named from the starting directory.
  std::string start = psys_cwd(), program = name, save_path, exit_path;
  if (program.find('/') != std::string::npos) program = from_start(start, name);
  if (o.save) o.save = (save_path = from_start(start, o.save)).c_str();
  if (o.exit_file) o.exit_file = (exit_path = from_start(start, o.exit_file)).c_str();
  if (o.dir && psys_chdir(o.dir) != 0) {
    std::fprintf(stderr, "qlaunch: cannot change to %s\n", o.dir);
    return 2;
  }
  if (place_sysdir(b, env.sysdir) != ST_OK) return 2;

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
  std::vector<const char *> args{name, seg.c_str(), off.c_str()};
  for (int k = o.program + 1; k < argc; ++k) args.push_back(argv[k]);
  args.push_back(nullptr);
  pv_terminal_save();
  int rc = pp_spawn(program.c_str(), args.data());
  if (rc == -1) {
    std::fprintf(stderr, "qlaunch: cannot start %s\n", name);
    psb_close(a);
    if (o.exit_file) psys_write_private(o.exit_file, "127\n", 4);
    return 127;
  }
  if (rc > 128) {
    // Ended by a signal: it could not put the terminal back itself.
    pv_terminal_reset();
    std::fprintf(stderr, "qlaunch: %s was ended by signal %d (%s)\n", shown, rc - 128, signal_name(rc - 128));
  }
  if (psb_read(a, image, sizeof image) == 1) {
    sb_decode(image, b);
    if (o.verbose)
      std::fprintf(stderr, "qlaunch: %s ended with %d; exit status %d, command word %d\n", shown, rc,
                   b.exit_status, b.command);
    if (b.exit_status < 0) {
      std::fprintf(stderr, "qlaunch: %s reported a failure (exit status %d in the shared block)\n", shown,
                   b.exit_status);
      if (rc == 0) rc = 1;
    }
    if (b.command == 2) {
      long taken = 0;
      const int prc = lc_analysis_prep(&taken);
      char line[160];
      if (!o.quiet || prc == ST_FAIL)
        std::fprintf(stderr, "qlaunch: %s\n", lc_analysis_prep_text(prc, taken, line, sizeof line));
    }
  }
  if (o.save && psb_save(a, SHAREDBLK_SIZE, o.save) != 1)
    std::fprintf(stderr, "qlaunch: cannot save the block to %s\n", o.save);
  psb_close(a);
  if (o.exit_file) {
    std::string line = std::to_string(rc) + "\n";
    if (psys_write_private(o.exit_file, line.data(), line.size()) != 1)
      std::fprintf(stderr, "qlaunch: cannot write %s\n", o.exit_file);
  }
  return rc;
}
