// The start and the end of a run of one of the suite's programs, in one
// place for all of them.
//
// Start: with PROG_BLOCK the shared block is copied in from the parent's
// address in arguments 1 and 2 (ui/shared.h); with PROG_MESSAGES the
// message file of the system directory is opened; in every case the exit
// path is installed, so that what the program opens is closed on any road
// out, signals included (platform/sys.h), and the store's relationship
// upkeep is plugged in (dict/relrec.h).
//
// End: the dictionaries still open are closed (system first, project last),
// their "LOG" records written back; the run's status becomes the global
// status word and, when the block came from a parent, the block's exit
// status, and the block is copied back; the message file is closed and the
// keyed-file handler stopped.
#pragma once

enum : unsigned {
  PROG_BLOCK = 1,      // a parent hands the shared block over
  PROG_MESSAGES = 2,   // the program shows numbered messages
};

// 1; 101 when PROG_BLOCK is asked for and arguments 1 and 2 name no block
// (nothing is copied then and the message file stays closed).
int prog_start(int argc, char **argv, unsigned what);
// Ends the run with `status`. 1 when every dictionary closed cleanly, else
// the status of the first close that failed.
int prog_end(int status);
