/*
 * Empties the diagram queue in the current directory down to its header and words the outcome as
 * one line. lc_analysis_prep yields the code and count that lc_analysis_prep_text expects.
 */
#include "tools/launcher/lprep.h"

#include <cstdio>
#include <cstring>

#include "dict/queue.h"
#include "platform/pfile.h"
#include "platform/status.h"

int lc_analysis_prep(long *taken) {
  if (taken) *taken = 0;
  int h = pf_open(QUEUE_FILE, PF_RDWR);
  if (h < 0) return h == PF_ERR_NOTFOUND ? ST_NOTFOUND : ST_FAIL;
  char head[QUEUE_HDR_LEN];
  int rc = ST_OK;
  // The header is the file's own name without a NUL; on a mismatch nothing is truncated.
  if (pf_read_at(h, 0, head, sizeof head) != QUEUE_HDR_LEN ||
      std::memcmp(head, QUEUE_FILE, QUEUE_HDR_LEN) != 0)
    rc = ST_FAIL;
  const int64_t size = rc == ST_OK ? pf_size(h) : 0;
  // A file that holds only its header is not written at all.
  if (rc == ST_OK && size > QUEUE_HDR_LEN && (pf_truncate(h, QUEUE_HDR_LEN) < 0 || pf_sync(h) < 0))
    rc = ST_FAIL;
  if (pf_close(h) < 0) rc = ST_FAIL;
  // Counted from the size before truncation; a partial entry at the end is not counted.
  if (rc == ST_OK && taken && size > QUEUE_HDR_LEN) *taken = static_cast<long>((size - QUEUE_HDR_LEN) / QUEUE_ENT_LEN);
  return rc;
}

const char *lc_analysis_prep_text(int rc, long taken, char *buf, int n) {
  if (rc == ST_NOTFOUND)
    std::snprintf(buf, static_cast<size_t>(n), "analysis preparation: no queue file %s here, nothing to prepare", QUEUE_FILE);
  else if (rc != ST_OK)
    std::snprintf(buf, static_cast<size_t>(n), "analysis preparation: %s is not a queue file; left as it is", QUEUE_FILE);
  else if (taken == 0)
    std::snprintf(buf, static_cast<size_t>(n), "analysis preparation: the queue %s held no diagram", QUEUE_FILE);
  else
    std::snprintf(buf, static_cast<size_t>(n), "analysis preparation: %ld diagram%s taken off the queue %s", taken,
                  taken == 1 ? "" : "s", QUEUE_FILE);
  return buf;
}
