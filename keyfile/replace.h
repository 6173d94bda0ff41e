// Putting a newly built set in the place of an old one of the same name.
//
// The two files of a set cannot be renamed in one step. So the new set's
// data file is first marked as being changed (its update flag set, as a
// program that has the set open keeps it), then the data file and the index
// file are each renamed onto the old set's names, then the mark is cleared.
// A death at any point leaves either the old set untouched, or a set whose
// data file is the new one and is marked open: every program refuses that
// set until recovery (kf_recover) rebuilds its indexes from the new data
// file, so the old records and the new never mix.
#pragma once

// `built` and `target` are set names without extension. The built set must
// be closed. 1; else the handler's error (12 when the built set is missing,
// 37 when a write or a rename fails; the target then is as it was, or
// marked for recovery as above).
int kf_replace_set(const char *built, const char *target);
