// The output device of the analysis program: every printed or filed report
// and every matrix grid goes through it.
//
// The device is opened on a name: empty or "PRN" is the printer (the port of
// the printer configuration in use: LPT1, LPT2, COM1, COM2), "CON" the
// console, "." the internal device that hands its text to the report page
// writer (the screen list "OUTPUT LIST"); device names are recognised in any
// letter case and are never deleted; anything else is a file. A file is
// written at its end, or over a final ^Z that ended an earlier output, and
// gets a final ^Z of its own when closed. What goes to a file or a port is
// written in pieces of some kilobytes and at the close; a write that fails
// (a full disk) is fatal when its piece is written.
//
// The printer family is detected once per run from the shared block's
// printer kind word: 2 Toshiba, 3 Epson, 4 and 5 LaserJet, 12 the type-12
// printer, anything else a plain printer. Each open sends the family's
// set-up (LaserJet soft font and set-up string, Epson box characters,
// Toshiba pitch) and a reset; each close ends what the family needs. The
// IBM box-drawing characters are translated into what the printer can print.
//
// Font files (binary): "QTOSH.FNT" and "QEPSON.FNT" in the directory SYS
// names (the current directory when unset). QTOSH.FNT is sent to a Toshiba
// unchanged in blocks of 512 bytes. QEPSON.FNT holds up to 240 records of
// 12 bytes (an attribute byte and 11 column bytes); record k (from 1)
// defines character code k, a record whose first byte is 0 defines nothing.
// A missing font file downloads nothing; the output goes on.
//
// Environment: SYS (font directory), QTF (exactly two characters: the
// Toshiba's normal and condensed font selectors), TFL (first character 'Y':
// the Toshiba font counts as downloaded).
//
// Failures end the run through the write-failure path (module 10002, the
// code below as function code, the detail as error code).
#pragma once

#include <cstdint>
#include <string>

// The output name buffer of the analysis program ("qnoutput.prn" at start;
// "CON" stands for the screen, "." for the screen list).
constexpr int ANA_OUTPUT_NAME_MAX = 256;
extern char ana_output_name[ANA_OUTPUT_NAME_MAX];

// Failure codes.
enum : int {
  DEV_ERR_OPEN = 1,      // the output cannot be opened (detail: the file layer's error)
  DEV_ERR_EPSON_FONT = 2,
  DEV_ERR_REQUEST = 3,   // unknown request (detail: its character)
  DEV_ERR_CONTROL = 4,   // unknown control (detail: its character)
  DEV_ERR_PITCH = 5,     // unknown Toshiba pitch (detail: the pitch)
  DEV_ERR_WRITE = 6,     // a write failed (detail: the file layer's error)
};

// The device state.
struct PRTSTATE {
  // '?' not detected, 'T' Toshiba, 'E' Epson, 'L' LaserJet, 'P' type 12,
  // 'U' any other printer, 'C' console, 'R' internal.
  char state = '?';
  char paper = 'N';              // 'N' 80 columns, 'W' 132, 'C' console or internal
  char font_chars[2] = {'1', '0'};  // Toshiba normal and condensed selectors
  char saved_state = '?';
  char saved_paper = 'N';
  int16_t kind = 0;              // the shared block's printer kind word
  int16_t epson_set = -1;        // -1 none, 0 box characters, else the font downloaded
  char tosh_font = '?';          // Toshiba current font
  int16_t pitch = 0;             // per 10 inches: 85, 100, 120, 170; negative: not yet sent
  int16_t form_length = 110;     // tenths of an inch
  int16_t pending_form = 110;    // sent at the next reset, then 0
  uint8_t emphasis = 0;          // Epson emphasis bits; 0xFF unknown
  uint8_t line_ended = 1;        // the last piece ended its line
  uint8_t epson_mode = 0xFF;     // Epson print mode; 0xFF unknown
  int16_t spacing = 12;          // line spacing in 1/72 inch
  char tosh_file = 'N';          // 'N' not downloaded, 'Y' downloaded, 'E' failed
  char tosh_base = '1';          // Toshiba font of ordinary characters
  uint8_t tosh_graphics = 0;     // Toshiba graphics mode on
};
extern PRTSTATE dev_state;

// The output name of the device ("PRN" at start).
const std::string &dev_output_name();

// Back to the start of a run: the state above, the name "PRN", nothing open
// (tests).
void dev_reset();

// Deletes an existing file of that name (never a device, "." or "CON"),
// then sets the name and opens.
void dev_open_output(const char *name);
void dev_close_output();
// 'D' sets the output name, 'O' opens, 'C' closes; any other first
// character is fatal. 1.
int dev_request(const char *request, const char *name = nullptr);

// Text character by character: a newline ends the line, any other character
// is a piece of it.
void dev_write_text(const char *text);
// One piece of a line, translated for the printer in use; with eol its
// trailing blanks are dropped and CR LF added. A waiting SPACE pauses until
// the next key; any other waiting key is read and lost.
void dev_write_line(const char *text, int eol);
// Raw bytes: to the screen list in the internal state, else to the output.
void dev_write_bytes(const char *bytes, int count);
// 'C' pitch, 'E' emphasis, 'F' form length (sent at the next reset), 'I'
// reset, 'L' line spacing, 'P' perforation skip, 'S' font, '_' underline.
void dev_control(int command, int value);
// The state, then 'U' for an Epson and a blank for any other.
void dev_printer_kind(char out[2]);
// Characters per line at the pitch.
int dev_line_width(int pitch);

// The key waiting, read and removed: its character, or the negated scan code
// of a key without one; 0 when none is waiting.
int kbd_poll();
