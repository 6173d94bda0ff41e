// Settings of the launcher: the shared block it hands to the programs it
// starts, from a small readable configuration file.
//
// Configuration file: one setting a line, "name = value"; blank lines and
// lines starting with '#' are ignored; names in any letter case. Numbers are
// decimal or 0x hexadecimal. Texts are taken as written (blanks inside kept,
// around them dropped). Settings and their places in the block:
//   sysdir         system directory, any path (with an environment to
//                  take it, else into the block: at most 39 characters
//                  with the backslash added when missing)
//   title          report header title (18 characters, blank-padded)
//   user           user identifier        project      project name
//   user_class     user class (64 read-only; 126, 127 lock handling)
//   display        display type (0x2001 or 0x0800 colour)
//   mono           monochrome flag        mode         mode word
//   screen_colour, highlight, foreground, normal       colours 0-15
//   printer1, printer2   type port baud-index landscape (four numbers)
//   printer_kind, printer_select, spooler
//   batch_output, batch_code, batch_parameter          batch request texts
//   system_types, insert_mode, command
// and, handed to the programs in their environment rather than the block:
//   lpt1, lpt2, com1, com2   the printer ports (LPT1 ... COM2): a file or
//                            device path each; empty: no such port
//   spooler_program          the print spooler (PRINT)
//   spool_folder             the spooler's spool folder (SPOOL)
//   host_print               the host print program the spooler uses when
//                            there is no spool folder (LP)
//   clock                    a fixed clock for the programs' whole run, a
//                            test aid: "YYYY-MM-DD hh:mm:ss" (QCLOCK; the
//                            host's clock when not set)
// A relative path is taken from the directory the programs run in (a
// program name without a "/" is searched along PATH). A variable named in
// the configuration file replaces one already in the environment; a
// default only fills one that is unset.
#pragma once

#include <cstddef>
#include <string>

#include "ui/shared.h"

enum { LC_LPT1, LC_LPT2, LC_COM1, LC_COM2, LC_PRINT, LC_SPOOL, LC_LP, LC_CLOCK, LC_ENV_COUNT };
extern const char *const lc_env_setting[LC_ENV_COUNT];
extern const char *const lc_env_variable[LC_ENV_COUNT];
struct LCENV {
  std::string value[LC_ENV_COUNT];
  bool given[LC_ENV_COUNT] = {};  // named in the configuration file
  // The system directory as a host path of any length (sysdir); put into
  // the block by the launcher once it stands in the program's directory
  // (sb_set_sysdir), and so also FORM.
  std::string sysdir;
};
// The sample's: LPT1 a file "lpt1.out", the spool folder "spool", and the
// given spooler program.
void lc_env_defaults(LCENV &e, const char *spooler);
// The value handed over: a relative path made absolute from the run
// directory.
std::string lc_env_resolved(const LCENV &e, int i, const std::string &rundir);
// Sets the variables (see above). 1, or -2 with the variable's name in err.
int lc_env_export(const LCENV &e, const std::string &rundir, std::string &err);

// The block for the bundled sample project with the given system directory.
void lc_defaults(SHAREDBLK &b, const char *sysdir);
// Apply a configuration text (the environment settings to env; without it
// they are refused). 1, or -2 with the reason in err ("line N: ...").
int lc_parse(const char *text, size_t n, SHAREDBLK &b, std::string &err, LCENV *env = nullptr);
// Read and apply a configuration file. 1 or -2 (err set).
int lc_load(const char *path, SHAREDBLK &b, std::string &err, LCENV *env = nullptr);
