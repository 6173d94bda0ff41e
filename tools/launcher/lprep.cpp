#include "tools/launcher/lprep.h"

#include <cstring>

#include "dict/queue.h"
#include "platform/pfile.h"
#include "platform/status.h"

int lc_analysis_prep() {
  int h = pf_open(QUEUE_FILE, PF_RDWR);
  if (h < 0) return h == PF_ERR_NOTFOUND ? ST_NOTFOUND : ST_FAIL;
  char head[QUEUE_HDR_LEN];
  int rc = ST_OK;
  if (pf_read_at(h, 0, head, sizeof head) != QUEUE_HDR_LEN ||
      std::memcmp(head, QUEUE_FILE, QUEUE_HDR_LEN) != 0)
    rc = ST_FAIL;
  else if (pf_size(h) > QUEUE_HDR_LEN && (pf_truncate(h, QUEUE_HDR_LEN) < 0 || pf_sync(h) < 0))
    rc = ST_FAIL;
  if (pf_close(h) < 0) rc = ST_FAIL;
  return rc;
}
