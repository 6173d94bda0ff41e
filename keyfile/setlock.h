// The lock that tells a set in use from one left open. A program that has
// a set open holds an operating-system lock on the set's data file (the
// dictionaries take it: dict/dictfile.h); one that dies loses it. A set
// marked open whose lock nobody holds was left by a program that did not
// end and may be recovered; one whose lock is held is a live program's, and
// nothing but that program may write it.
#pragma once

#include "keyfile/kf.h"

// Takes the lock of the set `name` (path without extension) for the caller,
// who keeps it until kf_release_set. KF_OK, with `held` the file handle
// that keeps it (-1 when the data file does not open: whatever opens the
// set next reports why); KF_ERR_INUSE when a live program holds it; IE_OPEN
// (12) when the lock cannot be taken for another reason.
int kf_hold_set(const char *name, int &held);
// Drops a lock kf_hold_set took (nothing when `held` is -1); `held` is -1
// afterwards.
void kf_release_set(int &held);
// Whether a live program holds the set's lock at this moment. Only a look:
// the lock is taken and dropped at once.
bool kf_set_in_use(const char *name);
