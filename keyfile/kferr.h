// The keyed-file handler's errors in words, for the messages of the tools
// that work on sets (inspection, recovery, the data compilers).
#pragma once

#include <string>

// What an error met on the set `set` (its name without extension) means:
// "pcqdd.dat does not exist", "pcqdd was left open by a program that did
// not end (error 14); kfrecover repairs it". The number is kept in
// parentheses for errors that are not about a missing file. A set marked
// open whose lock a live program holds (setlock.h) is said to be in use,
// not left open, and no repair is advised while it is.
std::string kf_error_words(const char *set, int error);
