// Record lists: numbered working lists of fixed-length records (relationship
// rows, entity keys, report sort rows, list pages) that keep what fits in a
// memory buffer and spill the rest to a temporary file. They can be sorted,
// searched and combined by union, intersection, symmetric difference and
// difference.
//
// A list is named by its slot, 0 to 10. Record i lies in the memory buffer
// at i x record length while i is below the capacity (buffer size / record
// length), otherwise in the spill file.
//
// Spill file: seven characters of the date and time (unique_name) and
// ".TMP", in the directory the environment variable TMP names (the current
// directory without TMP). It holds the records beyond the capacity and
// nothing else: record i at byte (i - capacity) x record length. It is
// created (exclusively, read-write) when the first record beyond the
// capacity is stored, and closed and deleted with the list; no spill file
// outlives the program on an ordinary exit, a fatal error or a signal.
//
// Every routine returns 1 on success. List errors are shown as system errors
// DLF n with a key wait and give -2:
//   DLF 2   the spill file cannot be created
//   DLF 4   a short read from the spill file (second number: bytes read)
//   DLF 8   no free slot; a list number outside 0-10 or not in use
//   DLF 9   a negative record index
//   DLF 10  the spill file cannot be closed
//   DLF 11  the spill file cannot be deleted (the list stays in its slot)
//   DLF 12  a record length outside 1-65535
// A short write to the spill file shows message 11 on the message line and
// gives -2. Allocation failures show QND 13.
#pragma once

#include <cstdint>

enum : int {
  RL_SLOTS = 11,
  RL_MIN_BUFFER = 400,      // the smallest buffer rlist_alloc_buffer hands out
  RL_MAX_RECLEN = 65535,
};

// Set operations of rlist_merge.
enum : int { RL_UNION = 1, RL_INTERSECT = 2, RL_SYMDIFF = 3, RL_DIFF = 4 };

// How a list is sorted: on which key, of what kind, in which direction.
struct RLSORTSPEC {
  char kind;                // 'B' or 'b' binary, anything else text
  uint16_t offset;          // where the key starts in the record
  uint16_t length;          // key length
  uint8_t ascending;        // non-zero ascending, 0 descending
};

// Why the last failed call failed, for callers that answer with statuses of
// their own: RL_FAULT_MEMORY when memory could not be had, else 0. The
// routines that allocate clear it first.
enum : int { RL_FAULT_NONE = 0, RL_FAULT_MEMORY = 1 };
extern int rlist_fault;

// What the lists did with their spill files since the program started (or
// the counters were zeroed), for benchmarks: records written and read,
// bytes written.
struct RLSTATS {
  long spill_writes = 0;
  long spill_reads = 0;
  long long spill_bytes = 0;
};
extern RLSTATS rlist_stats;

int rlist_create(int reclen, unsigned char *buffer, unsigned bufsize, int *list);
int rlist_create_alloc(int reclen, unsigned wanted, int *list);
// The wanted size, halved after each failed allocation; below 400 bytes
// none (null, size 0). Always 1.
int rlist_alloc_buffer(unsigned char **buffer, unsigned *size, unsigned wanted);

// Stores the record (record length bytes) at the index; the count becomes
// the larger of the count and index + 1.
int rlist_put(int list, int32_t index, const void *record);
// 1; 101 when the index is at or beyond the count; 102 when the spill file
// holds nothing there.
int rlist_get(int list, int32_t index, void *record);
int rlist_count(int list, int32_t *n);
int rlist_record_length(int list, int *length);
// Truncates or extends. Records of an extension that lie in memory read as
// zero bytes; those in the spill file as what the file holds there (102
// beyond its end).
int rlist_set_count(int list, int32_t n);
int rlist_clear(int list);

// The first record whose `length` bytes at `offset` equal the key: 1 and its
// index; 0 when none.
int rlist_find(int list, int offset, int length, const void *key, int32_t *index);
// 1 when some record's first `length` bytes equal the record's; else 0. The
// work buffer (a record length) receives the records read.
int rlist_contains(int list, const void *record, int length, void *work);

// Sorts in place by the key. Binary keys: length 1 compares the unsigned
// byte, lengths 2 and 4 the key's first little-endian 16-bit word as a
// signed number, other lengths compare equal. Text keys compare like
// strncmp. A list already in order is not touched.
int rlist_sort(int list, const RLSORTSPEC *spec);
// Appends to R the set operation on A and B, both sorted by their first
// `keylen` bytes as text; a run of equal records counts once. On equal keys
// union takes B's record, intersection A's.
int rlist_merge(int a, int b, int op, int r, int keylen);

// Closes and deletes the spill file and frees the slot (and a buffer the
// list allocated itself).
int rlist_close(int list);
// For lists made by rlist_create_alloc: closes the list, then frees its
// buffer. A list over a caller's buffer is closed, the buffer left alone.
int rlist_free(int list);
