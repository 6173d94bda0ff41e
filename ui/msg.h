// The message line (row 24), numbered messages from the message file, the
// system-error line and the short message helpers built on them.
//
// A text handed to these routines is either shown as it is or, when its
// first byte is 1, is a message reference (MSGREF) {1, n, 0}: message n of
// the message file "qdd190.msg" in the system directory (record n at byte
// 16 + 96 * n, 80 characters, blank-padded; the file's layout is described
// in ui/msgfile.h).
#pragma once

#include <cstdint>

// A message given by number: {1, n, 0}. msgref[n] for n = 0..67.
typedef char MSGREF[3];
extern const MSGREF msgref[68];
// The reference of message n as a text (an empty text outside 0..67).
const char *msg_ref(int n);

// The message last shown on row 24 (null when the line holds none): a copy
// of the text shown (a reference resolved, at most 80 characters), so that
// it stays valid whatever the caller did with its own text. Callers test it
// to learn whether a message is up and clear the line before their next
// step (msg_show(nullptr)).
extern const char *msg_current;

// The global status word: the last status of a dictionary operation, read by
// the status reports below; message reading sets it to -2 on failure.
extern int last_status;

// Clears row 24 with the fill word and, unless text is null, writes the text
// (a MSGREF is resolved) at column 1 in intensity, at most 80 characters.
// Remembers text as the current message.
void msg_show(const char *text);
// The text of a message reference in a static buffer of 80 characters (and
// a NUL), valid until the next call; trailing blanks are cut by a NUL, the
// rest of the buffer stays blank up to the 80th character. A text that is
// not a reference is returned as it is. A read failure shows system error
// QND 27.<last status>, waits for a key, sets last_status to -2 and returns
// an empty text.
const char *msg_text(const char *ref);

// "System Error %3.3s %2d.%d." and the hint, cut to 80 characters, shown on
// row 24; then the current message is forgotten. Returns 0.
int msg_system_error(const char *module, int first, int second);
// How many system-error lines have been shown in this run: a caller that
// gets a failure back can tell whether a layer below has shown it already.
long msg_system_errors();
// The category of last_status for a system-error line: 2 -> 5, 101 -> 6,
// 999 -> 7, 15, 16 and 17 as they are, anything else -> 10.
int msg_status_category();
// Returns status. 1: nothing; 34: message 30; anything else: system error
// QND <category of status>.<status> and a key wait.
int msg_report_status(int status);
// The same report for a status about to travel up to code that also tests
// for ESC: 1 stays 1, anything else is reported and becomes ST_FAIL, so
// that the keyed-file handler's 26 (file not open) never reads as ESC.
int msg_report_failure(int status);
// Shows text (or the message it refers to) with count written left-aligned
// and blank-padded over its first 4 characters (not a digit: a blank; more
// than 4 digits: the first 4). The given text is never written to.
void msg_show_count(long count, const char *text);
// One line: first text blank-padded in columns 1-33 (at most 33 of its
// characters are read), "; " in 34-35 and the second text (or its message)
// from column 36, cut at column 80. Returns 1.
int msg_show_with_text(const char *first, const char *second);
// A yes/no question: shows the text, reads one key, clears the line; 1 when
// the key was Y or y, else 0.
int msg_ask_yes(const char *text);

// The program's message file, opened when the shared block is copied in and
// closed when it is copied back. Failures: system error QND 25 / 26 with the
// last status, a key wait, last_status -2; the result is -2.
int msg_file_open();
int msg_file_close();
// Low level: open the system directory + name read-only (1 or -2); read
// record n into 80 bytes (1, or -2 on anything short of 80); close.
int msg_open(const char *name, int *handle);
int msg_read(int n, char *buf80, int handle);
int msg_close(int handle);
// The handle msg_file_open opened, or -1.
extern int msg_handle;

// The program has no message line (the analysis program): msg_show and the
// helpers built on it show nothing.
extern bool msg_line_off;
