// The text screen of the host: an 80x25 cell buffer laid out like PC video
// memory, drawn on a terminal or kept headless for tests.
//
// Cell layout: the cell of (row, column), both 0-based here, is the two bytes
// at row * 160 + column * 2 of pv_mem(): the character (code page 437) and
// then its attribute (low nibble foreground, bits 4-6 background, bit 7
// blink). The buffer is written directly by the screen code above; the
// terminal backend draws only the cells that changed since the last flush.
//
// Console output (what a DOS program prints through DOS while the screen is
// in use) goes into the same buffer at the hardware cursor: CR returns to
// column 0, LF moves down a row, the row past the last scrolls the whole
// screen up, BS moves left, BEL beeps, TAB goes to the next multiple of 8.
// When no screen backend is open, console output goes to standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int PV_ROWS = 25;
constexpr int PV_COLS = 80;
constexpr int PV_ROWBYTES = 160;
constexpr int PV_BYTES = 4000;

enum PvBackend { PV_NONE = 0, PV_TERMINAL = 1, PV_HEADLESS = 2 };

// Open the terminal backend (ncursesw): raw keys, no echo, mouse reports on.
// A terminal smaller than 80x25 or none at all is refused: a clear message
// on standard error and -2. Registers the terminal restore for every exit.
int pv_open_terminal();
// Whether standard input and output are a terminal (a program that can run
// without a screen asks before it opens one).
bool pv_terminal_there();
// Open the headless backend: nothing is drawn; tests read the buffer back.
int pv_open_headless();
// Close whichever backend is open and restore the terminal. Safe to call
// more than once and from an exit path. Closing the headless screen writes
// it to the file SUITE_SCREEN_DUMP names, when set: the ph_dump() text,
// then 25 lines of 80 attributes in hex.
void pv_close();
PvBackend pv_backend();
// The terminal put back with only what a signal handler may do (the saved
// terminal modes, the sequence that ends the full-screen mode, mouse
// reports and colours): for a program ended at once by a signal.
void pv_restore_from_signal();

// For a parent whose children own the terminal (the launcher): the
// terminal's modes as they are now, and later the terminal put back as it
// was after a child that ended without doing so itself (killed): out of the
// full-screen mode (or the screen cleared), mouse reports off, normal
// colours, the cursor shown, the saved modes. Nothing when standard output
// is not a terminal.
void pv_terminal_save();
void pv_terminal_reset();

// The 4000-byte cell buffer (always valid, also before a backend is open).
uint8_t *pv_mem();
// Draw the changed cells and the cursor (terminal backend; no-op headless).
// Key reads flush on their own.
void pv_flush();
// Monochrome rendering (attributes drawn as normal / reverse / bold /
// underline instead of colours).
void pv_set_mono(bool mono);

// Hardware cursor, 0-based; start and end scan lines of its shape (0..13:
// a tall block when start < 9, else an underline; start > end hides it).
void pv_cursor_set(int row, int col);
void pv_cursor_get(int &row, int &col);
void pv_cursor_shape(int start, int end);
void pv_cursor_shape_get(int &start, int &end);
// The BIOS video mode (3: 80x25 colour text, 7: monochrome text).
int pv_video_mode();

// The bell (console character 7): a terminal beep; nothing headless.
void pv_beep();
// A tone of the given frequency and length (in the speaker's loop units):
// the terminal bell for audible lengths; headless it is only recorded.
void pv_tone(int frequency, int length);

// Console output at the hardware cursor (see above).
void pv_console_write(const char *text, size_t n);

// ---- headless inspection (tests) -----------------------------------------
// Row text (row 1..25, 80 characters of code page 437, unchanged bytes).
std::string ph_row(int row);
// Row text with code page 437 shown as UTF-8 and trailing blanks removed.
std::string ph_row_utf8(int row);
// Attribute of (row, column), both 1-based; character likewise.
int ph_attr(int row, int col);
int ph_char(int row, int col);
// The whole screen as text: 25 lines of UTF-8, then the cursor position.
std::string ph_dump();
// Tones sounded since the last call, as "freq/len freq/len ..." (bell: "bell").
std::string ph_tones();
