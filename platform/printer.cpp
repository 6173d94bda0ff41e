// Printer ports on host files and terminals, and the start of the spooler.
#include "platform/printer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/pfile.h"

// POSIX leaves this declaration to the program. It is handed to the spawned program, which so
// inherits the environment.
extern char **environ;

namespace {

// One port is in use at a time. The number can be set while fd is -1: the path could not be
// opened, and pport_status tries it again from the number and line kept here.
struct Port {
  int number = -1;        // the port opened last (-1: none)
  int line = 0;           // its BIOS line byte
  int fd = -1;
  bool serial = false;    // a serial terminal (termios, modem lines)
  // Stays set until the port is opened anew; bytes sent in the meantime are dropped.
  bool failed = false;    // a buffered write failed
  std::vector<uint8_t> out;  // bytes waiting for a parallel write
};
Port port;

constexpr size_t kBlock = 4096;

// Goes on after short writes and signals. A full non-blocking descriptor gets up to 10 seconds to
// make room, counted afresh each time; a write of 0 bytes is a failure, so the loop cannot spin.
bool write_all(int fd, const uint8_t *p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      struct pollfd pfd{fd, POLLOUT, 0};
      if (::poll(&pfd, 1, 10000) <= 0) return false;
      continue;
    }
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool flush_out() {
  if (port.out.empty()) return !port.failed;
  if (!port.failed && !write_all(port.fd, port.out.data(), port.out.size())) port.failed = true;
  // Dropped even after a failure: part of the block may have gone out, and sending it again would
  // print that part twice.
  port.out.clear();
  return !port.failed;
}

void close_fd() {
  if (port.fd >= 0) ::close(port.fd);
  port.fd = -1;
}

// termios wants its own constants, not plain numbers. 9600, the last rate in the table of
// pport_line, is covered by the default.
speed_t speed_of(int baud) {
  switch (baud) {
    case 110: return B110;
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    default: return B9600;
  }
}

// Sets the terminal from the BIOS line byte: raw bytes both ways, no flow
// control of the driver's own (XON and XOFF reach the caller).
bool set_line(int fd, int line) {
  PLINE l = pport_line(line);
  struct termios t;
  if (::tcgetattr(fd, &t) != 0) return false;
  ::cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
  // The size is a field, not a flag: cfmakeraw has set CS8, and adding CS7 on top of it would
  // still give 8 bits, so the field is cleared first.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
  // pport_line yields 5 to 8 data bits, so the index stays within 0 to 3. CLOCAL ignores the
  // carrier line and CREAD turns the receiver on.
  t.c_cflag |= sizes[l.data_bits - 5] | CLOCAL | CREAD;
  if (l.stop_bits == 2) t.c_cflag |= CSTOPB;
  if (l.parity != 'N') t.c_cflag |= PARENB;
  if (l.parity == 'O') t.c_cflag |= PARODD;
  // With both at 0 a read returns at once with what is there; the waiting is done by poll.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, speed_of(l.baud));
  ::cfsetospeed(&t, speed_of(l.baud));
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// Opens the port's path: parallel ports (and serial paths that are not
// terminals) for appending, created when missing; terminals for reading
// and writing without becoming this program's controlling terminal.
bool open_port(int number, int line) {
  std::string path;
  if (!pport_path(number, path)) return false;
  int fd = -1;
  bool serial = false;
  if (pport_is_serial(number)) {
    // O_NONBLOCK keeps the open from waiting for a carrier. Without O_CREAT a missing path fails
    // here and is created by the second open below.
    do fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 && ::isatty(fd)) {
      serial = true;
      if (!set_line(fd, line)) {
        ::close(fd);
        return false;
      }
    } else if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
  if (!serial) {
    do fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
  }
  port.fd = fd;
  port.serial = serial;
  port.failed = false;
  return true;
}

// An empty output queue sets both THRE and TEMT. One that still holds bytes but has room sets THRE
// alone: another byte is welcome, but the last has not left. A queue that cannot be queried counts
// as empty.
int line_status() {
  int st = 0, n = 0;
  if (::ioctl(port.fd, FIONREAD, &n) == 0 && n > 0) st |= PPORT_COM_DATA;
  int q = 0;
  if (::ioctl(port.fd, TIOCOUTQ, &q) != 0 || q == 0) st |= PPORT_COM_THRE | PPORT_COM_TEMT;
  else {
    struct pollfd pfd{port.fd, POLLOUT, 0};
    if (::poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLOUT)) st |= PPORT_COM_THRE;
  }
  return st;
}

int modem_status() {
  int m = 0;
  // A line without modem control (a pseudo-terminal, some adapters) counts
  // as having CTS and DSR up.
  if (::ioctl(port.fd, TIOCMGET, &m) != 0) return PPORT_COM_CTS | PPORT_COM_DSR;
  return (m & TIOCM_CTS ? PPORT_COM_CTS : 0) | (m & TIOCM_DSR ? PPORT_COM_DSR : 0);
}

// A file has no lines to read, so it reports ready until a write fails.
int file_status() {
  if (pport_is_serial(port.number))
    return port.failed ? int{PPORT_COM_TIMEOUT} : PPORT_COM_THRE | PPORT_COM_TEMT | PPORT_COM_CTS | PPORT_COM_DSR;
  return port.failed ? PPORT_LPT_ERROR | PPORT_LPT_TIMEOUT : int{PPORT_LPT_READY};
}

int not_open_status() { return pport_is_serial(port.number) ? int{PPORT_COM_TIMEOUT} : int{PPORT_LPT_ERROR}; }

}  // namespace

// Example: 0xE3 is 111 00 0 11 in binary, which gives 9600 baud, no parity, 1 stop bit and 8 data
// bits. The masks keep every index inside its table.
PLINE pport_line(int line) {
  static const int bauds[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
  // Parity bits 3-4: 00 and 10 none, 01 odd, 11 even.
  char parity = !(line & 0x08) ? 'N' : (line & 0x10) ? 'E' : 'O';
  return PLINE{5 + (line & 3), line & 0x04 ? 2 : 1, parity, bauds[(line >> 5) & 7]};
}

bool pport_is_serial(int number) { return number >= 2; }

bool pport_path(int number, std::string &path) {
  path.clear();
  if (number < 0 || number > 99) return false;
  // 0 and 1 are LPT1 and LPT2; from 2 on the numbers are serial, so 2 is COM1 and 3 is COM2.
  std::string name = number < 2 ? "LPT" + std::to_string(number + 1) : "COM" + std::to_string(number - 1);
  const char *v = std::getenv(name.c_str());
  if (!v || !*v) return false;
  path = v;
  return true;
}

// Closing first writes out what the previous port still buffers. The result of open_port is not
// needed, since pport_status tries a failed open once more and reports it.
int pport_init(int number, int line) {
  pport_close();
  port.number = number;
  port.line = line;
  open_port(number, line);
  return pport_status();
}

int pport_status() {
  if (port.number < 0) return PPORT_LPT_ERROR;
  if (port.fd < 0 && !open_port(port.number, port.line)) return not_open_status();
  if (!port.serial) return file_status();
  return line_status() | modem_status();
}

int pport_send(uint8_t byte, int timeout_ms) {
  if (port.fd < 0) return not_open_status();
  if (!port.serial) {
    if (!port.failed) {
      // The byte is only buffered, so a ready status does not mean it was written. A failure shows
      // on the byte that fills a block, or at pport_close.
      port.out.push_back(byte);
      if (port.out.size() >= kBlock) flush_out();
    }
    return file_status();
  }
  struct pollfd pfd{port.fd, POLLOUT, 0};
  int r;
  // poll takes a negative timeout as "wait for ever", so it is turned into no wait at all. A
  // signal starts the full wait again.
  do r = ::poll(&pfd, 1, timeout_ms < 0 ? 0 : timeout_ms);
  while (r < 0 && errno == EINTR);
  ssize_t w = -1;
  if (r == 1 && (pfd.revents & POLLOUT)) {
    do w = ::write(port.fd, &byte, 1);
    while (w < 0 && errno == EINTR);
  }
  int st = line_status() | modem_status();
  return w == 1 ? st : st | PPORT_COM_TIMEOUT;
}

// A byte comes back as 0 to 255, so 0xFF is 255 and distinct from -1, which stands for no
// terminal, a timeout or an error.
int pport_receive(int timeout_ms) {
  if (port.fd < 0 || !port.serial) return -1;
  struct pollfd pfd{port.fd, POLLIN, 0};
  int r;
  do r = ::poll(&pfd, 1, timeout_ms < 0 ? 0 : timeout_ms);
  while (r < 0 && errno == EINTR);
  if (r != 1 || !(pfd.revents & POLLIN)) return -1;
  uint8_t c;
  ssize_t n;
  do n = ::read(port.fd, &c, 1);
  while (n < 0 && errno == EINTR);
  return n == 1 ? c : -1;
}

void pport_pause(int ms) {
  if (ms <= 0) return;
  // 1500 ms becomes 1 s and 500000000 ns, as the nanoseconds must stay below one second. An
  // interrupted sleep puts the rest into ts and goes on from there.
  struct timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int pport_close() {
  if (port.number < 0) return -2;
  // The flush needs the descriptor, so it comes before the close. An earlier failed write also
  // makes the result -2.
  bool ok = port.fd >= 0 && flush_out();
  close_fd();
  port = Port{};
  return ok ? 1 : -2;
}

int pport_run(const char *const argv[], const char *out) {
  if (!argv || !argv[0] || !*argv[0]) return -1;
  int ofd;
  if (out) {
    std::string host;
    if (pf_is_device(out) || !pf_host_name(out, host)) return -1;
    // O_CLOEXEC shuts this descriptor in the child, while the copy made on its standard output
    // stays open.
    do ofd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    while (ofd < 0 && errno == EINTR);
  } else {
    ofd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  if (ofd < 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, ofd, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, const_cast<char *const *>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(ofd);
  if (rc != 0) return -1;
  int status = 0;
  pid_t w;
  do w = ::waitpid(pid, &status, 0);
  while (w < 0 && errno == EINTR);
  if (w != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by a signal is reported the way shells do it: signal 9 gives 137.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string pport_spooler() {
  const char *v = std::getenv("PRINT");
  return v ? v : "";
}
