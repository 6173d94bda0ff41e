// Key and mouse input of the host, seen the DOS way.
//
// Keys come as DOS console input gives them (service 08h without echo): a
// character byte, or 0 followed by the scan code of an extended key. The
// terminal backend decodes the terminal's byte sequences into that form:
//   - 0x7F (what terminals send for Backspace) becomes 8; the Delete key's
//     sequence is the extended key 83;
//   - ESC alone (no further byte within a short time) is the byte 27; ESC
//     followed by a known sequence is the key the sequence names; Alt plus a
//     letter (ESC letter) is the extended Alt key; an unknown sequence, one
//     broken off by a new ESC and one too long to keep are dropped, none of
//     their bytes typed;
//   - UTF-8 input is mapped to code page 437 (unknown characters dropped);
//   - mouse reports (SGR 1006 and X10) update the mouse state, no key.
// The headless backend takes a key script instead (ph_keys).
#pragma once

#include <cstddef>
#include <cstdint>

// Batch mode (programs without a screen, such as the queue repair utility):
// key reads never wait and give ESC (27) while no screen backend is open.
void pk_set_batch(bool on);

// Next byte of DOS console input, waiting for it (service 08h).
int pk_getch();
// Whether a byte of console input is waiting (service 0Bh). Never blocks.
// On the terminal it also draws what changed on the screen, at most every
// tenth of a second: a program that works between key tests (a long phase
// showing its counter) is seen doing so.
bool pk_kbhit();
// Drop any pending input.
void pk_flush_input();
// One pass of a polling wait: draws the screen and, on the terminal, waits
// up to 10 ms for input so that polling loops do not spin. Headless: nothing.
void pk_idle();

// Scan codes of the extended keys the suite uses.
constexpr int SC_SHIFT_TAB = 15;
constexpr int SC_F1 = 59, SC_F2 = 60, SC_F3 = 61, SC_F4 = 62, SC_F5 = 63;
constexpr int SC_F6 = 64, SC_F7 = 65, SC_F8 = 66, SC_F9 = 67, SC_F10 = 68;
constexpr int SC_HOME = 71, SC_UP = 72, SC_PGUP = 73, SC_LEFT = 75, SC_RIGHT = 77;
constexpr int SC_END = 79, SC_DOWN = 80, SC_PGDN = 81, SC_INS = 82, SC_DEL = 83;
constexpr int SC_SHIFT_F1 = 84, SC_CTRL_F1 = 94, SC_ALT_F1 = 104;
constexpr int SC_CTRL_LEFT = 115, SC_CTRL_RIGHT = 116, SC_CTRL_END = 117;
constexpr int SC_CTRL_PGDN = 118, SC_CTRL_HOME = 119, SC_CTRL_PGUP = 132;
constexpr int SC_F11 = 133, SC_F12 = 134;

// The terminal decoder on its own: feeds raw terminal bytes and appends the
// DOS console bytes they give to out (at most cap; returns the count).
// `at_end` says no more bytes follow now (a pending lone ESC is then 27).
// Mouse reports are applied to the mouse state as in the live terminal.
size_t pk_decode_terminal(const char *bytes, size_t n, bool at_end,
                          uint8_t *out, size_t cap);

// ---- mouse (driver semantics: function 3 state in pixels) ---------------
// Whether a mouse is there (terminal with mouse reports; headless: on).
bool pm_present();
// Current buttons (bit 0 left, bit 1 right) and position in pixels
// (column * 8, row * 8, both 0-based cells).
void pm_read(int &buttons, int &x, int &y);
// Show or hide the mouse pointer (terminal: no-op; kept for the count).
void pm_show(bool on);

// ---- headless scripts (tests) -------------------------------------------
// Append a key script. Plain characters stand for themselves (code page 437
// bytes; UTF-8 is mapped); names in braces for keys and mouse events:
//   {Esc} {Enter} {Tab} {BS} {Rub} (the DEL character 127) {ShiftTab}
//   {Up} {Down} {Left} {Right} {Home} {End} {PgUp} {PgDn} {Ins} {Del}
//   {F1}..{F12} {AltF1} {^A}..{^Z} (control letters) {{ (a literal brace)
//   {Click r c} {RClick r c} {Both r c}   mouse at row r, column c (1-based)
//   {Term:...}  raw terminal bytes after the colon, through the decoder;
//               \e inside stands for ESC, \x7f style hex escapes work.
//   {Idle n}    the next n tests for a waiting key (pk_kbhit) see none, as
//               if the user typed the keys after it only later.
// Returns false (and appends nothing) for an unknown name.
bool ph_keys(const char *script);
// Mouse events of a script are seen through pm_read: each read returns the
// current state and then takes the next mouse event of the script, if the
// script has one next; key readers step over mouse events.
// Drop the rest of the script and the mouse state.
void ph_keys_clear();
// Number of key bytes still waiting in the script.
size_t ph_keys_left();
// Reads past the end of a script return ESC; after this many such reads the
// test is stopped with a message (a screen that never leaves).
void ph_set_exhaust_limit(int reads);
