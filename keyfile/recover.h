// Recovery of a keyed file set left marked open (update flag 255) by a
// program that did not close it: a crash, a kill, a power cut.
//
// The data file is the truth. The set is checked; when it is sound and
// nothing lies behind the data file's recorded end, only the marks are
// cleared. Otherwise the data file's space is rebuilt from its blocks or
// slots (logical end, delete stack or free-space index, counts) and every
// index is rebuilt from the records, the set is checked again, and only
// when it is sound are the marks cleared. No record of the data file is
// dropped: a record whose key another record already holds in an index
// without duplicates (the two halves of a change cut short) is written to
// the side file "<name>.dup" before its space is freed.
//
// "<name>.dup": a sequence of entries, each a 4-byte little-endian record
// position in the data file, a 2-byte little-endian record length, and the
// record's bytes. Entries are appended; the file is never read by the
// handler.
#pragma once

#include <string>
#include <vector>

#include "keyfile/kf.h"

struct KFRECOVER {
  bool marked = false;              // the set was left marked open
  bool rebuilt = false;             // its space and indexes were rebuilt
  long records = 0;                 // live records in the data file afterwards
  long set_aside = 0;               // records written to "<name>.dup"
  std::vector<std::string> found;   // what the check and the scan found
  std::vector<std::string> done;    // what was done, in order
};

// Recovers the set `name` (path without extension). `def` gives the
// indexes' segments; null takes the access layer's definition for the name.
// The set must not be open in this program. A set closed properly is only
// checked, unless `force` asks for a damaged one to be rebuilt all the same.
// An index file whose headers do not open (or that is missing) is made
// again from the definition, which fixes every index's geometry, and then
// rebuilt from the records like any other. A data file that does not open
// is left as it is. Results: 1 the set is sound and closed properly (also
// when it was never marked), 2 problems remain (the marks then stay), or
// the handler error when a file cannot be read or written.
int kf_recover_set(const char *name, const FILEDEF *def, KFRECOVER &out, bool force = false);

// The same for callers that need only the outcome (the dictionary layer,
// for a dictionary whose last user died): 1 when the set is sound and
// closed properly afterwards, else 2 or the handler error. Writes nothing.
int kf_recover(const char *name);
