// The statuses every layer of the suite shares. Routines return an integer:
// one of these, or a number of their own (the keyed-file handler's positive
// error numbers, a key code). Code compares against these names, never
// against the bare numbers.
//
// Beware: the keyed-file handler's own error 26 ("file not open") has the
// value of ST_ESC. Wherever a keyed-file status can travel up to code that
// tests for ESC, the code turns it into ST_FAIL (after reporting it) or
// keeps it apart by name (IE_NOTOPEN) before the test.
#pragma once

enum : int {
  ST_OK = 1,          // success
  ST_FAIL = -2,       // a failure already reported to the user
  ST_ESC = 26,        // the user left with ESC
  ST_NOTFOUND = 101,  // no such entity, record or item
  ST_END = 102,       // the end of the type, range or list
};
