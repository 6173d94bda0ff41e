// The lock of a set's data file (see setlock.h).
#include "keyfile/setlock.h"

#include <string>

#include "keyfile/isam.h"
#include "platform/pfile.h"

int kf_hold_set(const char *name, int &held) {
  held = -1;
  const std::string dat = std::string(name ? name : "") + ".dat";
  const int h = pf_open(dat.c_str(), PF_READ);
  if (h < 0) return KF_OK;
  const int r = pf_lock(h);
  if (r != 0) {
    // `held` is still -1 on this path, so the caller could not close the handle later.
    pf_close(h);
    return r == PF_ERR_EXISTS ? static_cast<int>(KF_ERR_INUSE) : static_cast<int>(IE_OPEN);
  }
  held = h;
  return KF_OK;
}

void kf_release_set(int &held) {
  if (held < 0) return;
  pf_unlock(held);
  pf_close(held);
  held = -1;
}

bool kf_set_in_use(const char *name) {
  int held = -1;
  // False also covers a data file that does not open and a lock that fails for another reason;
  // `held` then stays -1 and the release does nothing.
  const bool in_use = kf_hold_set(name, held) == KF_ERR_INUSE;
  kf_release_set(held);
  return in_use;
}
