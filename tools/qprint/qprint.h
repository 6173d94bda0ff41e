// qprint: the print spooler of this system, started as "qprint NAME" with
// its standard output in "outfile". It takes the printer file NAME (a name
// of the file layer) at once and answers the way the programs expect of a
// spooler:
//   queued                an empty line, then "    A:NAME is currently being
//                         printed"
//   no such file          "A:NAME File not found"
//   the spool folder full "PRINT queue is full"
//   hand-over failed      "Errors on list device indicate that it may be
//                         off-line. Please check it."
//   no NAME               "PRINT queue is empty"
// (lines end with CR LF). A file is handed over in one of two ways:
//   - SPOOL names a spool folder (made when missing): the file is copied
//     into it under its own base name, or NAME~n.EXT when that is taken, and
//     synced;
//   - otherwise it is given to the host print program, LP (default "lp"),
//     started with the argument vector [LP, path], or [LP, "-o", "raw",
//     path] for PostScript (".PSP"), the path absolute.
// PostScript files are handed over byte for byte; in other printer files
// the soft-font escapes "#*!&" and "#*!@" are turned back into TAB and the
// byte 26 first (for the host print program in a copy made for it).
//
// Once a file is handed over, every file that "kill.lst" (current
// directory, one name a line) names is deleted, and so is "kill.lst". After
// a failed hand-over both stay.
#pragma once

#include <string>

// Hands the file over; the answer goes to `answer`. The exit code: 0 queued,
// 1 not.
int qp_print(const char *name, std::string &answer);
// Deletes the files that "kill.lst" names, then "kill.lst". The number of
// files deleted.
int qp_kill_listed();
