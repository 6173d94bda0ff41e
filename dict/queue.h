// The analysis-prep queue file "apqueue.bin" in the current directory.
//
// Layout (binary, little-endian):
//   bytes 0-10   the header: the 11 characters "apqueue.bin", no terminator
//   then n entries of 16 bytes, in the order they were added; the file is
//   11 + 16 * n bytes long.
// QUEUEENT (16 bytes):
//   0-10   diagram file name: 7 letters or digits, ".", 3-character extension
//          code (the first 11 characters of the diagram entity's file name)
//   11-14  entity id of the diagram entity, signed 32-bit
//   15     status: 1 queued by the dictionary facility, 2 queued by the queue
//          repair utility; value 4 marks an entry the consumer has processed
#pragma once

#include <cstdint>

constexpr const char *QUEUE_FILE = "apqueue.bin";
constexpr int QUEUE_HDR_LEN = 11;
constexpr int QUEUE_ENT_LEN = 16;

struct QUEUEENT {
  char name[11];
  int32_t id;
  uint8_t status;
};

// Statuses -1..-9 of the queue and the texts that queue_message shows.
enum : int {
  QUEUE_ERR_OPEN = -1,
  QUEUE_ERR_READ = -2,
  QUEUE_ERR_WRITE = -3,
  QUEUE_ERR_CLOSE = -4,
  QUEUE_ERR_CORRUPT = -5,
};

void queue_pack(const QUEUEENT &e, uint8_t out[16]);
void queue_unpack(const uint8_t in[16], QUEUEENT &e);
// First 7 characters letters or digits, the eighth ".", one of status bits
// 0 to 2 set.
bool queue_entry_ok(const QUEUEENT &e);

// Number of entries; -2 when the file cannot be opened or is shorter than
// its header.
int queue_count();
// Appends one entry; every failure is shown with queue_message (not in
// mode 2). Returns 1 or the failure's status.
int queue_add(const QUEUEENT &entry, int mode);
// Opens the queue for update: -1 cannot open, -5 corrupt (length - 11 not a
// multiple of 16; the file is closed again), otherwise 1 with the handle and
// the number of entries.
int queue_open(int *handle, int *count);
// Writes the entry behind the last one: 1, or -3 on a write failure (a part
// written is cut off again, so the file stays whole entries).
int queue_put(int handle, const QUEUEENT &entry, int mode, int count);
// Syncs and closes: 1, or -4.
int queue_close(int handle);
// Row 24 cleared, the text of status -1..-9 shown, a key awaited.
void queue_message(int status);
const char *queue_message_text(int status);
// Asks whether to hand the queued diagrams over for analysis preparation:
// 1 when the user answers Y, else 0.
int queue_confirm_prep();
