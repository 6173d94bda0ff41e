// Shared by the keyed-file fuzz targets: a small sound set made once in a
// private directory, and a damaged copy of it written for each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct FuzzSet {
  const char *name;             // "pcqdd" (variable, two indexes) or "users" (fixed)
  int kind;
  std::vector<uint8_t> dat, idx;  // the sound files
};

// Makes both sets in a new temporary directory, which becomes the working
// directory. Fatal handler errors are turned into exceptions (FuzzFatal).
void fuzz_setup(FuzzSet &var, FuzzSet &fixed);
struct FuzzFatal { int code; };

// The input as damage to one file's bytes: triples (offset high, offset
// low, value) set bytes at offsets modulo the file's size; a leading byte
// whose bit 0x80 is set also cuts the file at the offset of the first
// triple. Writes the set's files (the other one sound) and forgets every
// handler state. Returns the input bytes left for the operations (the
// first byte, the mode byte).
uint8_t fuzz_write_damaged(const FuzzSet &s, bool damage_index, const uint8_t *data, size_t size);
