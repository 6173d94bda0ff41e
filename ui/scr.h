// Direct text screen: cell writes, clears with the fill word, the text
// cursor and its scroll window, the current attribute, tones, the screen
// snapshot and console output into the same screen.
//
// Rows 1-25 and columns 1-80 everywhere. The screen is the 4000-byte cell
// buffer of the platform (character, attribute per cell).
//
// Screen snapshot file "AA.SCN" (two letters typed by the user replace the
// A's): 4000 bytes, the 2000 cells of the screen in order, each the character
// byte then the attribute byte; written over an existing file.
#pragma once

#include <cstddef>
#include <cstdint>

// Attribute flags of scr_puts and scr_set_attr.
constexpr int SA_NORMAL = 0;
constexpr int SA_BRIGHT = 1;  // adds intensity 0x08
constexpr int SA_HIGH = 2;  // highlight attribute
constexpr int SA_BLINK = 4;  // adds blink 0x80
constexpr int SA_ONE = 8;  // the attribute 0x01

// Fill words.
constexpr uint16_t SCR_FILL_START = 0x07B0;  // before the program sets its own
constexpr uint16_t SCR_FILL_MONO = 0x07B1;
constexpr uint16_t SCR_FILL_BLANK = 0x0720;  // plain blanks, attribute 7

// Screen state of the program (one set per run).
struct SCRSTATE {
  uint8_t row, col;                   // text cursor (start 1, 1)
  uint8_t top, bottom, left, right;   // scroll window (start 1, 24, 1, 80)
  uint8_t attr;                       // current attribute of the cursor writers
  uint16_t fill;                      // fill word: char low byte, attribute high
};
extern SCRSTATE scr;

// Open the screen for an interactive program: the terminal, or the headless
// screen when SUITE_HEADLESS is set in the environment (keys then come from
// the key script in SUITE_KEYS, and the last screen goes to the file
// SUITE_SCREEN_DUMP names); monochrome and the cursor shape from the shared
// block's display settings; installs the exit path that restores the
// terminal. 1, or -2 (message already on stderr).
int scr_start();
// Close the screen and restore the terminal (also done on any exit).
void scr_end();
// Reset the state above to its start values (tests).
void scr_reset();
// The cell buffer ("video memory"), 4000 bytes.
uint8_t *scr_video();

int scr_puts(const char *text, int row, int col, int flags);
int scr_clear_eos(int row, int col);
int scr_clear_eol(int row, int col);
int scr_clear_rect(int top, int bottom, int left, int right);
int scr_set_window(int top, int bottom, int left, int right);
void scr_line_feed();
void scr_reverse_line_feed();
void scr_set_cursor(int row, int col);
void scr_cursor_left();
void scr_cursor_right();
void scr_cursor_hw(int row, int col, int shape_flag);
// Whether the display type asks for the tall cursor (0x0200, 0x0800, 0x2001).
int scr_cursor_flag();
void scr_set_attr(int flags);
// The attribute that a flag set gives (what scr_puts writes).
uint8_t scr_attr_of(int flags);
void scr_putc(int ch);
void scr_put_run(const char *chars, int count);
void scr_beep();
int scr_video_mode_kind();
void scr_menu_hook();
void scr_exit_hook();

int scr_snapshot();
void snd_tone(int frequency, int length);

// Far-memory helpers (flat memory here).
void farmem_put(const void *src, void *dst, size_t n);
void farmem_get(const void *src, void *dst, size_t n);
void farmem_fillw(uint16_t word, void *dst, size_t count);
void farmem_move(const void *src, void *dst, size_t n);  // forwards, byte by byte

// Console output: into the screen at the hardware cursor while the screen
// is open (line feed, scrolling), else to standard output.
void con_write(const char *text, size_t n);
void con_puts(const char *text);
void con_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
