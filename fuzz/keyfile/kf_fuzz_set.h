// Shared by the keyed-file fuzz targets: a small sound set made once in a
// private directory, and a damaged copy of it written for each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FuzzSet {
  std::string name;             // ".../pcqdd" (variable, two indexes) or ".../users" (fixed)
  int kind;
  std::vector<uint8_t> dat, idx;  // the sound files
};

// Makes both sets in a new temporary directory (removed when the fuzzer
// ends), named by full paths: the working directory stays the one the
// fuzzer was started in, where it keeps its corpus and its findings.
// Fatal handler errors are turned into exceptions (FuzzFatal).
void fuzz_setup(FuzzSet &var, FuzzSet &fixed);
struct FuzzFatal { int code; };

// Walks the open set from its first record to its end by kf_read_next;
// a walk longer than the set could hold distinct keys is a fault (trap).
// The number of records read.
struct KFHANDLE;
long fuzz_walk(KFHANDLE *h, const FuzzSet &s, std::vector<uint8_t> &buf);

// The input as damage to one file's bytes: triples (offset high, offset
// low, value) set bytes at offsets modulo the file's size; a leading byte
// whose bit 0x80 is set also cuts the file at the offset of the first
// triple. Writes the set's files (the other one sound), forgets every
// handler state and starts the handler again (bit 0x40 of the mode byte:
// with three node buffers and no read windows). Returns the mode byte (the
// first byte) for the operations.
uint8_t fuzz_write_damaged(const FuzzSet &s, bool damage_index, const uint8_t *data, size_t size);
// The same with the damage spread over both files: a triple whose offset's
// top bit is set changes the index file, the others the data file.
uint8_t fuzz_write_damaged_both(const FuzzSet &s, const uint8_t *data, size_t size);
