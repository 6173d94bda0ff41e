// Mendrix, the queue repair utility: throws the analysis-prep queue away and
// queues every diagram of the project dictionary. No menus, no screen: it
// reports through lines on standard output and its exit code.
//
// Exit codes:
//   1    success
//   2    the queue file could not be created
//   3    the new queue file could not be opened for update
//   4    an entry could not be written
//   5    the project dictionary could not be opened
//   6    the project dictionary could not be closed cleanly
//   7    the project dictionary could not be read (the queue lacks diagrams)
//   254  the environment variable FORM is not set
#pragma once

#include <cstdint>

struct QUEUEENT;

enum : int {
  QR_OK = 1,
  QR_NO_CREATE = 2,
  QR_NO_OPEN_QUEUE = 3,
  QR_NO_WRITE = 4,
  QR_NO_DICT = 5,
  QR_NO_CLOSE = 6,
  QR_NO_READ = 7,
  QR_NO_FORM = 254,
};

// The program: start, qr_run, end. Its exit code.
int qr_main(int argc, char **argv);
// The program's start: the exit path and its own shared block.
int qr_init(int argc, char **argv);
// The work between start and end: the exit code of the run (the dictionary
// may still be open when it returns).
int qr_run();
// Fills the program's own shared block; ends the program with 254 when FORM
// is not set.
void qr_shared_block_defaults();
// Creates "apqueue.bin" anew with its header: 1, or 0.
int qr_create_file();
// The entry of a diagram entity record: its file name field (11 characters
// from byte 120, zero-filled behind a shorter one), its id, status 2.
void qr_entry_of(const unsigned char *rec, QUEUEENT &e);
// Writes the entry at entry number n: 1, or -2 after "Error writing to queue
// file.".
int qr_write_entry(const unsigned char *rec, int handle, int n);
