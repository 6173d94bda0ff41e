// Printing: what goes at the head of a printer file (the printer's set-up
// string and a LaserJet soft font), and the printing of a finished file,
// converted to PostScript when the printer needs it, handed to the print
// spooler, or sent byte by byte to the printer port.
//
// The printer in use is the shared block's first configuration when its
// printer selector is 0, else the second (PRTCFG: type, port, baud index,
// landscape flag). The shared block's printer kind 11 means PostScript; its
// spooler flag says that the spooler is there.
//
// Printer files are text with CR LF line ends; soft-font files are copied
// as binary blocks.
//
// Soft-font files, in the system directory: "LJ" + "LT" (type 4, letter) or
// "A4" (type 5) + "LND" (landscape) or "PRT" + "N.FNT" (line width up to 80)
// or "W.FNT"; when missing, the same name with "XX" after "LJ". They are
// sent unchanged, except that when the file goes to the spooler each TAB is
// written as "#*!&" and each byte 26 as "#*!@" (the spooler turns them
// back).
//
// Spooler work files in the current directory: "outfile", the spooler's
// answer (its first line tells the result), and "kill.lst", the names of
// files to delete once they have been handed over, one a line.
//
// PostScript files (".PSP"): the text file's name up to its "." (at most 8
// characters of the base name) followed by ".PSP", written beside it. The
// page is landscape when one of the first 15 lines (91 with PRT_WIDE) has a
// part longer than 82 characters between carriage returns. The file defines
// "newline" (one line down, back to the left margin), selects Courier and
// then shows each line of the text page by page:
//                      portrait  landscape
//   font size              11        8
//   line step              12        7
//   first vpos            772      -18     (landscape pages: "90 rotate")
//   left margin            45       45
//   lines per page         63       81
//   characters per line    81      133
// A line feed (a CR just before it belongs to it) ends a line, a form feed
// ends the line and the page, a lone CR returns to the margin so that the
// rest overprints, and a line longer than the limit goes on in the next
// line. "(", ")" and "\" are escaped; other bytes are kept as they are.
#pragma once

#include <string>

#include "ui/shared.h"

// Results of prt_print_file.
enum : int {
  PRT_NOFILE = 1,     // the file (or its PostScript version) cannot be opened
  PRT_NOTREADY = 2,   // printer not ready, or the spooler's "Errors on list"
  PRT_DONE = 3,       // printed or queued
  PRT_QFULL = 4,      // the spooler's queue is full
  PRT_NOPS = 5,       // PostScript file not created, or an unknown spooler answer
  PRT_QEMPTY = 7,     // the spooler's queue is empty
};

// Flags of prt_print_file.
enum : int {
  PRT_DELETE = 1,     // delete the file once printed
  PRT_WIDE = 2,       // look at 91 lines, not 15, for the PostScript orientation
};

// The printer configuration in use.
const PRTCFG &prt_config();
// The BIOS serial line byte of a configuration: the line format of its type
// (0x1A, 7 data bits, even parity, 1 stop bit, for type 9; 0x07, 8 data
// bits, no parity, 2 stop bits, for every other type) with the baud bits of
// its index (0-7: 9600 ... 110; any other index 9600).
int prt_line_params(const PRTCFG &cfg);
// Whether files go to the spooler: the port is LPT1 or LPT2 and the
// spooler flag is set.
bool prt_uses_spooler();

// Writes the set-up string for the line width into out (at least 76
// bytes), NUL-ended; returns its length.
int prt_setup_string(int width, char *out);
// LaserJet (types 4 and 5): writes a printer reset (ESC "E") and the soft
// font for the line width to the file-layer handle. Other types: nothing.
// 1, or -2 when a write failed (nothing is shown).
int prt_download_font(int width, int handle);
// Prints a file (a name of the file layer). PRT_* result.
int prt_print_file(const char *name, int flags);
// Writes the PostScript version of a text file; its name goes to psname.
// PRT_DONE, PRT_NOFILE (the text cannot be opened or read) or PRT_NOPS.
int prt_to_postscript(const char *name, int flags, std::string &psname);

// 1 when the port given to prt_port_init is ready, else -2: a parallel port
// with status 0x90, a serial port with CTS and DSR.
int prt_ready();
// The port layer: prt_port_init remembers the port for the other two.
int prt_port_init(int port, int line);
// Sends one byte; 1, or -2 when the printer did not take it (a serial
// printer that holds XOFF, a transmitter that does not empty, a byte not
// taken after the resends, each within its limit).
int prt_port_out(int byte);
int prt_port_status();

// Called by report output when it opens on the screen (1 up to 80 columns,
// 2 wider) and when it closes; nothing to do here.
void prt_width_hook(int which);
void prt_close_hook();

// Limits of the serial waits, in milliseconds (tests shorten them).
struct PRTWAITS {
  int xon_ms;       // for XON after an XOFF
  int empty_ms;     // for the transmitter to empty
  int send_ms;      // for one try at sending a byte
  int resends;      // further tries after a time-out
};
extern PRTWAITS prt_waits;
