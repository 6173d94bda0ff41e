// Printer ports and the print spooler on the host.
//
// The four printer ports are host paths taken from the environment, which
// the launcher fills from its configuration: LPT1, LPT2 (ports 0 and 1),
// COM1, COM2 (ports 2 and 3; port n >= 2 is COMn-1). A port whose variable
// is unset or empty does not exist and is never ready.
//
// A parallel port is a file or device opened for appending: ready (status
// 0x90, not busy and selected) when its path opens so; the bytes sent are
// buffered and written in blocks. A serial port is a terminal device set
// by termios from the BIOS line byte (bits 0-1 data bits 5-8, bit 2 two
// stop bits, bits 3-4 parity 01 odd / 11 even, bits 5-7 the baud rate
// 110 ... 9600); software flow control is left to the caller, which reads
// XOFF and XON itself. A serial path that is not a terminal (a plain file)
// is written like a parallel one and always has its modem lines up.
//
// The print spooler is a program named by PRINT (a host path, or a name
// searched along PATH); SPOOL names its spool folder and LP the host print
// program it hands files to when there is no folder. Programs are started
// with an argument vector, never through a command interpreter.
#pragma once

#include <cstdint>
#include <string>

// Status bits, BIOS style. Parallel status byte:
enum : int {
  PPORT_LPT_TIMEOUT = 0x01,
  PPORT_LPT_ERROR = 0x08,
  PPORT_LPT_SELECTED = 0x10,
  PPORT_LPT_NOTBUSY = 0x80,
  PPORT_LPT_READY = PPORT_LPT_NOTBUSY | PPORT_LPT_SELECTED,  // 0x90
};
// Serial status word: line status in the high byte, modem status in the low.
enum : int {
  PPORT_COM_DATA = 0x0100,      // a character has arrived
  PPORT_COM_THRE = 0x2000,      // transmit holding register empty
  PPORT_COM_TEMT = 0x4000,      // transmitter empty
  PPORT_COM_TIMEOUT = 0x8000,   // the operation timed out
  PPORT_COM_CTS = 0x0010,
  PPORT_COM_DSR = 0x0020,
};

// The serial line a BIOS line byte describes.
struct PLINE {
  int data_bits;   // 5-8
  int stop_bits;   // 1 or 2
  char parity;     // 'N', 'O' or 'E'
  int baud;        // 110 ... 9600
};
PLINE pport_line(int line);

// The host path of a port from the environment; false when there is none.
bool pport_path(int port, std::string &path);
// Whether the port number names a serial port (2 and above).
bool pport_is_serial(int port);

// Opens the port (closing any port opened before) and, for a serial
// terminal, sets its line from the BIOS line byte. Returns the port's
// status as pport_status() gives it.
int pport_init(int port, int line);
// The status of the port opened last: for a parallel port the status byte
// (0x90 ready; a port that is not open is tried again), for a serial port
// the status word. A port that does not exist or cannot be opened gives
// PPORT_LPT_ERROR or PPORT_COM_TIMEOUT.
int pport_status();
// Sends one byte. Parallel: the status byte after it (an error once a
// buffered write has failed). Serial: waits up to timeout_ms for room, then
// the status word, with PPORT_COM_TIMEOUT when the byte was not taken.
int pport_send(uint8_t byte, int timeout_ms);
// Serial: the next character that has arrived, waiting up to timeout_ms;
// -1 when none came.
int pport_receive(int timeout_ms);
// Waits the given number of milliseconds (a polling step).
void pport_pause(int ms);
// Writes out what is buffered and closes the port. 1, or -2 when a write
// failed or the port was never opened.
int pport_close();

// Starts argv[0] (a host path, or a bare name searched along PATH) with the
// argument vector argv (ending with a null) and waits for it. Its standard
// input and error are the null device; its standard output goes into the
// file `out` (a name of the file layer, created or emptied first), or to
// the null device when out is null. Result: the exit code, or -1 when it
// could not be started or `out` could not be created.
int pport_run(const char *const argv[], const char *out);
// The spooler program named by PRINT; empty when unset.
std::string pport_spooler();
