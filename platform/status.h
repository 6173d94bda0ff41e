// The statuses every layer of the suite shares, and the ways an error
// travels.
//
// Routines return an integer: one of the statuses below, or a number of
// their own (the keyed-file handler's positive error numbers, a key code).
// Code compares against these names, never against the bare numbers. The
// folders' own names for the same values (KF_OK, DICT_NOTFOUND, ...) are
// defined from these.
//
// Beware: the keyed-file handler's own error 26 ("file not open",
// IE_NOTOPEN) has the value of ST_ESC. Wherever a keyed-file status can
// travel up to code that tests for ESC, the code turns it into ST_FAIL
// after reporting it (msg_report_failure, ui/msg.h) before the test.
//
// How errors travel, and which layer uses which:
//   1. Statuses, returned up the calls: every layer. A failure that has been
//      shown to the user comes back as ST_FAIL, so that the callers above
//      only unwind; the keyed-file handler's own numbers are shown (a system
//      error line) by the first layer with a screen that receives them.
//   2. The keyed-file handler's fatal path (isam_fatal, keyfile/): an
//      inconsistency the handler cannot live with prints "Kestrix fatal
//      error #n." and ends the program through the exit path, which closes
//      what is open (platform/sys.h). Tests turn it into an exception with
//      isam_set_fatal_hook.
//   3. The page store's failure exception (vstore/): every store failure
//      goes through vs_fail, which hands its codes to the program's handler
//      and, for a fatal one, throws VS_FATAL.
//   4. The analysis program's error point (anafac/access/ahelp.h): a write
//      failure in the store or the dictionary scan jumps (ANA_JUMP, or the
//      escaping VS_FATAL) to the error point set by ana_with_error_point,
//      which shows the write-failure message, closes the dictionary and ends
//      the program.
#pragma once

enum : int {
  ST_OK = 1,          // success
  ST_FAIL = -2,       // a failure already reported to the user
  ST_ESC = 26,        // the user left with ESC
  ST_NOTFOUND = 101,  // no such entity, record or item
  ST_END = 102,       // the end of the type, range or list
};
