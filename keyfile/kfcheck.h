// Inspection of keyed file sets on disk: a check of every invariant of the
// data file, its free space and its indexes, and a readable dump.
// The files are read as they are on disk, independently of the handler; a
// set still in use is checked after kf_commit (pass allow_open).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "keyfile/kf.h"

struct KFCHECK {
  long records = 0;                 // live records in the data file
  long free_blocks = 0;             // free blocks (variable) or deleted slots (fixed)
  long nodes = 0;                   // nodes of all trees
  std::vector<long> keys;           // keys per index
  std::vector<std::string> problems;
};

// Checks the set `name` (path without extension). `def` gives the indexes'
// segments; null takes the definition the access layer gives the name
// (kind from the data file's type). 1 when the set is sound, 2 when
// problems were found (listed in out.problems), or the handler error when
// a file cannot be read.
int kf_check_set(const char *name, const FILEDEF *def, bool allow_open, KFCHECK &out);

// Writes the headers, nodes and keys of the set to `out`. 1 or the error.
int kf_dump_set(const char *name, FILE *out, bool with_nodes);
