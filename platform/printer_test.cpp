/*
 * Tests the printer ports, the BIOS line byte and program starting against real files, a
 * pseudo-terminal and a small helper program. The fixture gives each test an empty working
 * directory and no port variables, so a test sets the ports it needs and may use relative names.
 * The port layer remembers the port opened last, so the tests run in the order init, send or
 * receive, close, and the fixture closes what a test leaves open. Bytes sent are checked from the
 * far side: in the file after closing, or on the master end of the terminal.
 */
#include "platform/printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/sys.h"

namespace fs = std::filesystem;

namespace {

struct PortDir : ::testing::Test {
  fs::path dir, old;
  void SetUp() override {
    old = fs::current_path();
    // The process id and the test's name keep tests that run at the same time out of each other's
    // files.
    dir = fs::temp_directory_path() /
          ("prttest-" + std::to_string(psys_pid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    for (const char *v : {"LPT1", "LPT2", "COM1", "COM2", "COM3"}) unsetenv(v);
  }
  void TearDown() override {
    // The result is ignored on purpose: a test that opened no port, or closed it itself, may get
    // -2 here.
    pport_close();
    // Leaves the directory before it is removed, so that the next test does not start in a deleted
    // one.
    fs::current_path(old);
    fs::remove_all(dir);
  }
  static std::string slurp(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(PortDir, PortsAreNamedByTheEnvironment) {
  setenv("LPT1", "/x/lpt1", 1);
  setenv("LPT2", "", 1);
  setenv("COM1", "/dev/ttyS0", 1);
  setenv("COM3", "/dev/ttyS2", 1);
  struct Case {
    int port;
    bool found;
    const char *path;
  } cases[] = {{0, true, "/x/lpt1"}, {1, false, ""}, {2, true, "/dev/ttyS0"}, {3, false, ""},
               {4, true, "/dev/ttyS2"}, {-1, false, ""}};
  // A variable set to nothing (LPT2, port 1) counts the same as one not set (COM2, port 3). Port 4
  // reads COM3, by the rule COMn-1. Where no port is found the path must stay empty.
  for (const Case &c : cases) {
    std::string p;
    EXPECT_EQ(pport_path(c.port, p), c.found) << c.port;
    EXPECT_EQ(p, c.path) << c.port;
  }
  EXPECT_FALSE(pport_is_serial(1));
  EXPECT_TRUE(pport_is_serial(2));
}

TEST_F(PortDir, AFilePortAppendsWhatItIsSent) {
  setenv("LPT2", "lpt2.out", 1);
  { std::ofstream("lpt2.out") << "before|"; }
  ASSERT_EQ(pport_init(1, 0), PPORT_LPT_READY);
  std::string text(10000, 'x');  // more than one buffered block
  text += "end";
  for (char c : text) ASSERT_EQ(pport_send(static_cast<uint8_t>(c), 0), PPORT_LPT_READY);
  // The file is compared only after closing, since up to then the last part may still sit in the
  // buffer.
  EXPECT_EQ(pport_close(), 1);
  EXPECT_EQ(slurp("lpt2.out"), "before|" + text);
}

TEST_F(PortDir, AnUnwritablePortIsNotReady) {
  // Opening for appending creates a missing file but not a missing folder, so this path cannot
  // open.
  setenv("LPT1", "no-such-dir/lpt1.out", 1);
  EXPECT_EQ(pport_init(0, 0), PPORT_LPT_ERROR);
  EXPECT_EQ(pport_status(), PPORT_LPT_ERROR);
  EXPECT_NE(pport_send('a', 0), PPORT_LPT_READY);
  EXPECT_EQ(pport_close(), -2);
  unsetenv("LPT1");
  EXPECT_EQ(pport_init(0, 0), PPORT_LPT_ERROR) << "a port that is not configured";
  // The fixture cleared COM1, so port 2 does not exist; a serial port reports that as a timeout,
  // not as the parallel error bit.
  EXPECT_EQ(pport_init(2, 0x07), PPORT_COM_TIMEOUT);
}

// A pseudo-terminal: the test holds the master side, the port is the slave.
struct Pty {
  int master = -1;
  std::string slave;
  // When a step fails, slave stays empty, and the test checks that before using it. O_NOCTTY keeps
  // the terminal from becoming the controlling one of the test process.
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = ptsname(master);
  }
  ~Pty() {
    if (master >= 0) close(master);
  }
};

TEST(PortLine, TheLineByteDescribesTheLine) {
  struct Case {
    int line, bits, stops;
    char parity;
    int baud;
  } cases[] = {
      {0x07 | 0xE0, 8, 2, 'N', 9600}, {0x1A | 0xC0, 7, 1, 'E', 4800}, {0x0A | 0xA0, 7, 1, 'O', 2400},
      {0x07 | 0x80, 8, 2, 'N', 1200}, {0x03 | 0x60, 8, 1, 'N', 600},  {0x00 | 0x40, 5, 1, 'N', 300},
      {0x11 | 0x20, 6, 1, 'N', 150},  {0x07 | 0x00, 8, 2, 'N', 110},
  };
  // Example: 0x1A | 0xC0 is 1101 1010 in binary. Bits 0-1 are 10, 7 data bits; bit 2 is 0, one
  // stop bit; bits 3-4 are 11, even; bits 5-7 are 110, the seventh rate, 4800. In 0x11 bits 3-4
  // are 10, which means no parity.
  for (const Case &c : cases) {
    PLINE l = pport_line(c.line);
    EXPECT_EQ(l.data_bits, c.bits) << c.line;
    EXPECT_EQ(l.stop_bits, c.stops) << c.line;
    EXPECT_EQ(l.parity, c.parity) << c.line;
    EXPECT_EQ(l.baud, c.baud) << c.line;
  }
}

// The pseudo-terminal driver keeps 8 data bits without parity whatever it is
// asked; speed, stop bits and the raw line are its to show.
TEST_F(PortDir, ASerialPortGetsTheLineByte) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  setenv("COM1", pty.slave.c_str(), 1);
  struct Case {
    int line;
    bool two_stops;
    speed_t speed;
  } cases[] = {{0x07 | 0xE0, true, B9600}, {0x1A | 0xC0, false, B4800}, {0x07 | 0x00, true, B110}};
  for (const Case &c : cases) {
    int st = pport_init(2, c.line);
    EXPECT_EQ(st & (PPORT_COM_CTS | PPORT_COM_DSR), PPORT_COM_CTS | PPORT_COM_DSR) << c.line;
    struct termios t;
    // The settings belong to the terminal and not to a descriptor, so a second one opened here
    // shows what pport_init set.
    int fd = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    close(fd);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stops) << c.line;
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.line;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u) << "XON and XOFF reach the program";
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
  }
  // Bytes go out one by one; what arrives can be read.
  ASSERT_EQ(pport_send('Q', 1000) & PPORT_COM_TIMEOUT, 0);
  char c = 0;
  ASSERT_EQ(read(pty.master, &c, 1), 1);
  EXPECT_EQ(c, 'Q');
  // 0x13 is XOFF. With IXON off the terminal passes it on as data instead of stopping output.
  ASSERT_EQ(write(pty.master, "\x13", 1), 1);
  EXPECT_EQ(pport_receive(5000), 0x13);
  EXPECT_EQ(pport_receive(0), -1);
}

// What a started program gets: its arguments one by one, whatever they
// hold, and its standard output in the named file.
TEST_F(PortDir, ProgramsGetTheirArgumentsAsGiven) {
  std::string argrec = std::string(std::getenv("SUITE_BINARY_DIR")) + "/platform/argrec";
  ASSERT_TRUE(fs::exists(argrec));
  // The child inherits these variables. The checks below expect the helper to write its arguments
  // to the first, print the second and exit with the third.
  setenv("ARGREC_FILE", (dir / "args").c_str(), 1);
  setenv("ARGREC_ANSWER", "the answer\r\n", 1);
  setenv("ARGREC_EXIT", "3", 1);
  { std::ofstream("out") << "an older answer that is longer"; }
  // Were a command interpreter to see this string, its parts would create the files looked for
  // below.
  const char *hostile = "a b;touch pwned $(touch pwned2) `touch pwned3` | > x";
  const char *argv[] = {argrec.c_str(), hostile, "", nullptr};
  EXPECT_EQ(pport_run(argv, "out"), 3);
  // Each argument is followed by a null, so the empty one shows only as the second null in a row.
  EXPECT_EQ(slurp("args"), argrec + '\0' + hostile + '\0' + '\0');
  EXPECT_EQ(slurp("out"), "the answer\r\n");
  for (const char *f : {"pwned", "pwned2", "pwned3", "x"}) EXPECT_FALSE(fs::exists(f)) << f;
  unsetenv("ARGREC_ANSWER");
  unsetenv("ARGREC_EXIT");
  EXPECT_EQ(pport_run(argv, nullptr), 0);
  const char *missing[] = {"no-such-program-here", nullptr};
  EXPECT_EQ(pport_run(missing, "out"), -1);
  EXPECT_EQ(slurp("out"), "") << "the answer file is emptied before the start";
  unsetenv("ARGREC_FILE");
}

}  // namespace
