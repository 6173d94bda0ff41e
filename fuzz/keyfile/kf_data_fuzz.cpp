// Fuzz target: a damaged data file. The set is opened and every record is
// read (by stepping to the end, by key and by id, whole and cut), the
// inspection runs over it, and with the update flag set (or a repair asked)
// the recovery rebuilds it. Every outcome must be a status or a fatal error
// of the handler, never a crash, a read outside a buffer or an endless walk.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/keyfile/kf_fuzz_set.h"
#include "keyfile/isam.h"
#include "keyfile/kf.h"
#include "keyfile/kfcheck.h"
#include "keyfile/recover.h"
#include "platform/pfile.h"

namespace {
FuzzSet g_var, g_fixed;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup(g_var, g_fixed);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 3 * 64 + 1) return 0;
  const FuzzSet &s = (size && (data[0] & 1)) ? g_fixed : g_var;
  uint8_t mode = fuzz_write_damaged(s, false, data, size);
  if (mode & 0x04) {
    // Left open: the recovery must cope with whatever the file holds.
    int f = pf_open((s.name + ".dat").c_str(), PF_RDWR);
    if (f >= 0) {
      uint8_t ff = 255;
      pf_write_at(f, 16, &ff, 1);
      pf_close(f);
    }
    try {
      KFRECOVER rv;
      kf_recover_set(s.name.c_str(), nullptr, rv, (mode & 0x08) != 0);
    } catch (const FuzzFatal &) {
    }
    isam_reset();
    return 0;
  }
  KFHANDLE *h = nullptr;
  if (kf_handle_new(&h) != KF_OK) return 0;
  try {
    if (kf_open(h, s.name.c_str(), 15, 15, s.kind) == KF_OK) {
      std::vector<uint8_t> buf(8000);
      int r = kf_seek_key(h, "", 0, 0, 4);
      for (int i = 0; i < 5 && (r == KF_OK || r == KF_ERR_CUT); i++) {
        kf_read_current(h, buf.data(), 50, 0);
        if (s.kind == KF_KIND_VAR) kf_reread(h, buf.data(), 40, 0);
        r = kf_read_next(h, buf.data(), (int)buf.size(), 0);
      }
      fuzz_walk(h, s, buf);
      uint8_t id[8] = {};
      put32(id, 1000u + (mode >> 3));
      kf_read_key(h, buf.data(), (int)buf.size(), id, 5, 1, 0);
      kf_seek_read_var(h, id, 5, 1, 0, 200, buf.data());
      kf_raw_read(h, 64, buf.data(), 64);
      if (mode & 0x02) {
        std::vector<uint8_t> rec(s.kind == KF_KIND_VAR ? 900 : 100, 'z');
        std::memcpy(rec.data(), "\x01\x09NEWNAME", 9);
        if (kf_add(h, rec.data(), (int)rec.size()) == KF_OK) kf_delete(h, 0);
      }
    }
    kf_close(h);
    KFCHECK c;
    kf_check_set(s.name.c_str(), nullptr, true, c);
  } catch (const FuzzFatal &) {
    // A fatal error of the handler: the program would end here.
  }
  kf_handle_free(h);
  isam_reset();
  return 0;
}
