// The exit path: the close-on-exit handlers, run on every road out of the
// program (normal exit, a fatal error, a signal), then the terminal put
// back.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <unistd.h>

#include "platform/sys.h"
#include "platform/video.h"

// A signal from outside (kill, a hangup, the terminal) only notes itself: the
// close handlers write files, free memory and call the screen library, none
// of which may run inside a signal handler (the interrupted code may be in
// the middle of the allocator or of a screen update, and would deadlock or be
// corrupted). The program takes the noted signal at its next key poll
// (px_poll_signal), where it holds nothing, and closes what it has open.
// Further signals wait meanwhile: a closing terminal sends a hangup and then
// a termination, and `timeout` sends its signal twice, and none of them means
// "stop closing". Only an interrupt typed at the terminal once more, or the
// time limit after the first signal, ends the program at once with what is
// safe in a handler: the terminal modes and the reset sequence written back
// (the files it had open are then recovered at their next open). A signal
// the program sends itself arrives where it was sent, a place of its own
// choosing, and is taken there at once.
namespace {
constexpr int k_max_handlers = 16;
void (*g_handlers[k_max_handlers])() = {};
unsigned long g_handler_seq[k_max_handlers] = {};   // order of registration
unsigned long g_seq = 0;
std::atomic<bool> g_installed{false};
bool g_running = false;
volatile sig_atomic_t g_pending_sig = 0;
unsigned g_time_limit = PX_CLOSE_LIMIT;

void die_by(int sig) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

// The end at once: the terminal put back, the program ended by the signal
// that asked first.
[[noreturn]] void cut_short() {
  pv_restore_from_signal();
  die_by(g_pending_sig ? static_cast<int>(g_pending_sig) : SIGTERM);
  ::_exit(128 + SIGTERM);
}

void on_signal(int sig, siginfo_t *info, void *) {
  bool own = info && (info->si_code == SI_TKILL || info->si_code == SI_USER) && info->si_pid == ::getpid();
  if (own && !g_running) {
    px_run();
    die_by(sig);
  }
  if (g_pending_sig == 0) {
    g_pending_sig = sig;
    ::alarm(g_time_limit);
    return;
  }
  // The terminal driver sends SI_KERNEL: the user typed the interrupt key.
  bool typed = sig == SIGINT && info && info->si_code == SI_KERNEL;
  if (typed) cut_short();
}

void on_time_limit(int) { cut_short(); }

// A crash (a fault, an abort) runs nothing of the program's any more; only
// the terminal is put back. Then whatever took the signal before (the
// default, or a checker's report) takes it: a fault by returning to the
// instruction, which faults again, anything else by raising it again.
constexpr int k_crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_prev_crash[std::size(k_crash_signals)];

void on_crash(int sig, siginfo_t *info, void *) {
  pv_restore_from_signal();
  for (size_t i = 0; i < std::size(k_crash_signals); ++i)
    if (k_crash_signals[i] == sig) sigaction(sig, &g_prev_crash[i], nullptr);
  if (info && info->si_code > 0 && sig != SIGABRT) return;
  ::raise(sig);
}

void at_exit() { px_run(); }
}  // namespace

void px_install() {
  if (g_installed.exchange(true)) return;
  std::atexit(at_exit);
  struct sigaction sa {};
  sa.sa_sigaction = on_signal;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGHUP);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  struct sigaction limit {};
  limit.sa_handler = on_time_limit;
  sigemptyset(&limit.sa_mask);
  sigaction(SIGALRM, &limit, nullptr);
  struct sigaction crash {};
  crash.sa_sigaction = on_crash;
  crash.sa_flags = SA_SIGINFO;
  sigemptyset(&crash.sa_mask);
  for (size_t i = 0; i < std::size(k_crash_signals); ++i)
    sigaction(k_crash_signals[i], &crash, &g_prev_crash[i]);
}

void px_poll_signal() {
  int sig = g_pending_sig;
  if (sig == 0 || g_running) return;
  px_run();
  die_by(sig);
}

int px_register(void (*handler)()) {
  px_install();
  for (int i = 0; i < k_max_handlers; ++i) {
    if (!g_handlers[i]) {
      g_handlers[i] = handler;
      g_handler_seq[i] = ++g_seq;
      return i;
    }
  }
  return -1;
}

void px_unregister(int id) {
  if (id >= 0 && id < k_max_handlers) g_handlers[id] = nullptr;
}

void px_run() {
  if (g_running) return;
  g_running = true;
  // The last registered first, each once; one registered meanwhile is not
  // taken into this run.
  const unsigned long upto = g_seq;
  for (;;) {
    int last = -1;
    for (int i = 0; i < k_max_handlers; ++i)
      if (g_handlers[i] && g_handler_seq[i] <= upto &&
          (last < 0 || g_handler_seq[i] > g_handler_seq[last]))
        last = i;
    if (last < 0) break;
    void (*h)() = g_handlers[last];
    g_handlers[last] = nullptr;
    h();
  }
  pv_close();
  g_running = false;
}

void px_set_time_limit(unsigned seconds) { g_time_limit = seconds > 0 ? seconds : 1; }

void px_fatal(const char *message, int code) {
  // The screen goes first, so that the message stays in view.
  px_run();
  if (message) {
    std::fputs(message, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  std::exit(code);
}
