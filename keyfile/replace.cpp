// Replacing a set by a newly built one (see replace.h).
#include "keyfile/replace.h"

#include <string>

#include "keyfile/isam.h"
#include "platform/pfile.h"

namespace {

// Writes the update flag of a data file's header and syncs it.
bool put_update_flag(const std::string &dat, uint8_t flag) {
  int h = pf_open(dat.c_str(), PF_RDWR | PF_NOFOLLOW);
  if (h < 0) return false;
  bool ok = pf_write_at(h, H_UPDATE, &flag, 1) == 1;
  ok = pf_sync(h) == 0 && ok;
  return pf_close(h) == 0 && ok;
}

}  // namespace

int kf_replace_set(const char *built, const char *target) {
  if (!built || !target) return IE_OPEN;
  const std::string bdat = std::string(built) + ".dat", bidx = std::string(built) + ".idx";
  const std::string tdat = std::string(target) + ".dat", tidx = std::string(target) + ".idx";
  if (!pf_exists(bdat.c_str()) || !pf_exists(bidx.c_str())) return IE_OPEN;
  if (!put_update_flag(bdat, 255)) return IE_WRITE;
  if (pf_replace(bdat.c_str(), tdat.c_str()) != 0) {
    put_update_flag(bdat, 0);
    return IE_WRITE;
  }
  if (pf_replace(bidx.c_str(), tidx.c_str()) != 0) return IE_WRITE;
  if (!put_update_flag(tdat, 0)) return IE_WRITE;
  return KF_OK;
}
