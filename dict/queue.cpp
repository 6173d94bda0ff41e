/*
 * Appends fixed-size entries to a queue file, counts them and asks the user whether to go on with
 * them. queue_add runs the whole path: queue_open yields the handle and the entry count, queue_put
 * turns that count into a write position, and queue_close syncs the result. The number of entries
 * is stored nowhere but follows from the file length, so the file must hold whole entries.
 * Failures travel as negative statuses, which queue_message turns into text.
 */
#include "dict/queue.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/pfile.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"

namespace {

const char *const queue_texts[9] = {
    "Error opening queue file.  Hit any key.",
    "Error reading from queue file.  Hit any key.",
    "Error writing to queue file.  Hit any key.",
    "Error closing queue file.  Hit any key.",
    "Queue file is corrupt, run queue file recovery utility.  Hit any key.",
    "Error opening project files.  Run Corvane and retry.  Hit any key.",
    "Error Graph type not found.  Run Corvane and retry.  Hit any key.",
    "Error allocating memory.  Hit any key.",
    "Error graph file not found.  Hit any key.",
};

int64_t queue_length(int h) { return pf_size(h); }

// Shows two messages one behind the other on row 24 and waits for a key.
void show_pair(int first, int second) {
  std::string line = msg_text(msg_ref(first));
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += msg_text(msg_ref(second));
  // Row 24 takes 80 characters, so the joined text is cut there.
  if (line.size() > 80) line.resize(80);
  msg_show(line.c_str());
  key_wait();
  msg_show(nullptr);
}

}  // namespace

void queue_pack(const QUEUEENT &e, uint8_t out[16]) {
  std::memcpy(out, e.name, 11);
  // Shifting the unsigned form keeps the byte split well defined for negative ids: -2 is stored as
  // FE FF FF FF.
  uint32_t id = static_cast<uint32_t>(e.id);
  for (int i = 0; i < 4; ++i) out[11 + i] = static_cast<uint8_t>(id >> (8 * i));
  out[15] = e.status;
}

void queue_unpack(const uint8_t in[16], QUEUEENT &e) {
  std::memcpy(e.name, in, 11);
  uint32_t id = 0;
  for (int i = 0; i < 4; ++i) id |= static_cast<uint32_t>(in[11 + i]) << (8 * i);
  e.id = static_cast<int32_t>(id);
  e.status = in[15];
}

bool queue_entry_ok(const QUEUEENT &e) {
  for (int i = 0; i < 7; ++i)
    if (!std::isalnum(static_cast<unsigned char>(e.name[i]))) return false;
  return e.name[7] == '.' && (e.status & 0x07) != 0;
}

int queue_count() {
  int h = pf_open(QUEUE_FILE, PF_READ);
  if (h < 0) return ST_FAIL;
  int64_t len = queue_length(h);
  pf_close(h);
  if (len < QUEUE_HDR_LEN) return ST_FAIL;
  // The division drops a partial entry: 28 bytes count as (28 - 11) / 16 = 1, although queue_open
  // refuses that length.
  return static_cast<int>((len - QUEUE_HDR_LEN) / QUEUE_ENT_LEN);
}

int queue_open(int *handle, int *count) {
  *handle = -1;
  *count = 0;
  int h = pf_open(QUEUE_FILE, PF_RDWR);
  if (h < 0) return QUEUE_ERR_OPEN;
  int64_t len = queue_length(h);
  if (len < QUEUE_HDR_LEN || (len - QUEUE_HDR_LEN) % QUEUE_ENT_LEN != 0) {
    pf_close(h);
    return QUEUE_ERR_CORRUPT;
  }
  *handle = h;
  *count = static_cast<int>((len - QUEUE_HDR_LEN) / QUEUE_ENT_LEN);
  return ST_OK;
}

int queue_put(int handle, const QUEUEENT &entry, int mode, int count) {
  uint8_t buf[QUEUE_ENT_LEN];
  queue_pack(entry, buf);
  // The count must be the one queue_open gave for this handle. With two entries the new one goes
  // to 11 + 16 * 2 = 43; a smaller count would overwrite an entry.
  int64_t pos = QUEUE_HDR_LEN + static_cast<int64_t>(QUEUE_ENT_LEN) * count;
  if (pf_write_at(handle, pos, buf, sizeof buf) != QUEUE_ENT_LEN) {
    // A torn entry would make the whole queue unreadable: cut it off again.
    pf_truncate(handle, pos);
    return QUEUE_ERR_WRITE;
  }
  return ST_OK;
}

int queue_close(int handle) {
  int rc = pf_sync(handle);
  // pf_close stands first in the condition so that the handle is closed even when the sync failed.
  if (pf_close(handle) < 0 || rc < 0) return QUEUE_ERR_CLOSE;
  return ST_OK;
}

const char *queue_message_text(int status) {
  if (status > -1 || status < -9) return "";
  return queue_texts[-status - 1];
}

void queue_message(int status) {
  msg_show(nullptr);
  msg_show(queue_message_text(status));
  key_wait();
}

int queue_add(const QUEUEENT &entry, int mode) {
  int h, count;
  int rc = queue_open(&h, &count);
  if (rc == ST_OK) {
    rc = queue_put(h, entry, mode, count);
    int crc = queue_close(h);
    // The close status counts only if the write succeeded, so the first failure is the one
    // reported.
    if (rc == ST_OK) rc = crc;
  }
  if (rc != ST_OK && mode != 2) queue_message(rc);
  return rc;
}

int queue_confirm_prep() {
  int n = queue_count();
  if (n > 0) {
    msg_show_count(n, msg_ref(59));
    KEYCODE k = key_wait();
    // A yes leaves the question on the row; any other key clears it.
    if (k == 'Y' || k == 'y') return 1;
    msg_show(nullptr);
    return 0;
  }
  show_pair(n == ST_FAIL ? 60 : 56, 57);
  return 0;
}
