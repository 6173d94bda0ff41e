// Host services other than files and the screen, a file per duty: the clock
// (clock.cpp), starting programs and the process's environment (proc.cpp),
// the shared-block link to the parent (sblink.cpp) and the exit path
// (exitpath.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---- clock ----------------------------------------------------------------
// Local date and time as DOS gives it (full year, month 1-12, day 1-31,
// hour, minute, second, hundredths).
struct PTIME {
  int year, month, day, hour, minute, second, hundredths;
};
void pt_now(PTIME &t);
// A fixed clock for tests: every read returns the set time and then moves it
// on by `step` hundredths (0: frozen). pt_real() goes back to the host clock.
void pt_set(const PTIME &t, int step = 0);
void pt_real();
// Whether the fixed test clock is in use.
bool pt_is_fixed();
// A whole program's run on a fixed clock (a test aid, off unless set): when
// the environment variable QCLOCK holds "YYYY-MM-DD hh:mm:ss" at the first
// reading, the clock starts there and moves on one hundredth per reading.
constexpr const char *PT_CLOCK_VARIABLE = "QCLOCK";
// Reads "YYYY-MM-DD hh:mm:ss" (years 1900-2099, a real calendar date and
// time of day): true with the time, false for anything else.
bool pt_parse(const char *text, PTIME &out);

// ---- programs -------------------------------------------------------------
// Start a program with an argument vector (argv[0] is its own name; the list
// ends with a null) and wait for it. A DOS program name is found the DOS
// way: "SYRVEN.EXE" also as "SYRVEN", in any letter case; a name without a
// directory is searched along PATH; "A:" and backslashes are handled as by
// the file layer. Result: the child's exit code, or -1 when it could not be
// started (not found, not executable).
int pp_spawn(const char *program, const char *const argv[]);
// Start a program (argument vector, no search beyond pp_spawn's), collect
// its standard output (with `and_errors` its standard error too) into `out`
// (at most max bytes kept) and wait. The exit code, or -1 when it could not
// be started. Used by test harnesses.
int pp_run_capture(const char *program, const char *const argv[], std::string &out,
                   size_t max = 1 << 20, bool and_errors = false);
// This process's id; ask another process of this user to end (SIGTERM).
int psys_pid();
// Whether a process of this id exists (a zombie not yet waited for counts).
bool psys_alive(int pid);
int pp_terminate(int pid);
// The path of this program's own executable file.
std::string psys_exe_path();
// The current directory as text; change it (0 or -1).
std::string psys_cwd();
int psys_chdir(const char *dir);
// Sets an environment variable for this process and the programs it starts;
// an existing value is kept unless overwrite. 0, or -1.
int psys_setenv(const char *name, const char *value, bool overwrite);

// ---- shared-block link ---------------------------------------------------
// The parent keeps the block in a private memory file (never a named file)
// whose descriptor the child inherits. The child is told its address as two
// decimal numbers: the descriptor and the byte offset of the block in it.
struct PSBADDR {
  int fd;
  long offset;
};
// Parent: make a private memory file holding `n` bytes at `offset`, left open
// and inheritable. 1 or -2.
int psb_create(const uint8_t *block, size_t n, long offset, PSBADDR &a);
// Resolve the two decimal texts; 1, or -2 when they do not name an open
// memory file with room for n bytes at the offset.
int psb_resolve(const char *seg, const char *off, size_t n, PSBADDR &a);
// Copy n bytes from / to the block. 1 or -2.
int psb_read(const PSBADDR &a, uint8_t *buf, size_t n);
int psb_write(const PSBADDR &a, const uint8_t *buf, size_t n);
// Parent: save a copy of the block in a new file only the user can read
// (refused when the name exists). 1 or -2.
int psb_save(const PSBADDR &a, size_t n, const char *hostpath);
// Write bytes to a new file only the user can read (refused when the name
// exists). 1 or -2.
int psys_write_private(const char *hostpath, const void *data, size_t n);
// Parent: close the memory file.
void psb_close(PSBADDR &a);

// ---- exit -----------------------------------------------------------------
// Install the exit path once: on normal exit and on exit() from a fatal
// error the registered handlers run (last registered first, each at most
// once), then the screen backend is closed and the terminal restored.
// SIGINT, SIGTERM and SIGHUP are taken at the program's next key poll (every
// key read and key check calls px_poll_signal): the handlers run there, the
// terminal is restored and the program ends with the first signal. Further
// signals wait meanwhile, also while the handlers run; only an interrupt
// typed at the terminal again, or PX_CLOSE_LIMIT seconds after the first
// signal, ends the program at once, restoring only the terminal.
// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) restores only the
// terminal and then ends the program as it would have ended.
constexpr unsigned PX_CLOSE_LIMIT = 10;
void px_install();
// Register a close-on-exit handler (a dictionary closing its files). Up to
// 16; returns an id >= 0, or -1 when the table is full.
int px_register(void (*handler)());
// Remove a handler (its job is done); the id may be reused.
void px_unregister(int id);
// Run the handlers and restore the terminal now (idempotent).
void px_run();
// When a signal has come: run the handlers, restore the terminal and end
// the program with that signal. Otherwise nothing.
void px_poll_signal();
// Tests: the time limit after the first signal, in seconds.
void px_set_time_limit(unsigned seconds);
// The end after a fatal error: the handlers run and the terminal is
// restored first, then the message (a line) goes to standard output, where
// it stays in view, and the program exits with `code` (PX_EXIT_FATAL).
constexpr int PX_EXIT_FATAL = 70;
[[noreturn]] void px_fatal(const char *message, int code);
