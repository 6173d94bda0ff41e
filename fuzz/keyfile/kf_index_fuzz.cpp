// Fuzz target: a damaged index file. The set is opened and searched (every
// branch of kf_seek_key on both indexes, a walk to the end, the last key)
// and, for some inputs, changed. Every outcome must be a status or a fatal
// error of the handler, never a crash, a read outside a buffer or an
// endless walk.
#include <cstring>
#include <vector>

#include "fuzz/keyfile/kf_fuzz_set.h"
#include "keyfile/isam.h"
#include "keyfile/kf.h"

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
  uint8_t mode = fuzz_write_damaged(s, true, data, size);
  KFHANDLE *h = nullptr;
  if (kf_handle_new(&h) != KF_OK) return 0;
  try {
    if (kf_open(h, s.name.c_str(), 15, 15, s.kind) == KF_OK) {
      std::vector<uint8_t> buf(8000);
      unsigned char key[64];
      std::memset(key, ' ', sizeof key);
      std::memcpy(key, "\x01\x05NAME0140", 10);
      for (int flags : {0, 4, 8})
        for (int len : {2, 10, 34, 40}) kf_seek_key(h, key, len, 0, flags);
      uint8_t id[8] = {};
      put32(id, 1000u + (mode >> 2));
      kf_seek_key(h, id, 4, 1, 0);
      kf_seek_key(h, id, 5, 1, 0);
      kf_seek_key(h, id, 4, 1, 8);
      kf_last_key(h, buf.data(), 34, 0);
      kf_last_key(h, buf.data(), 4, 1);
      fuzz_walk(h, s, buf);
      if (mode & 0x02) {
        std::vector<uint8_t> rec(s.kind == KF_KIND_VAR ? 300 : 100, 'z');
        std::memcpy(rec.data(), "\x01\x09NEWNAME", 9);
        if (kf_add(h, rec.data(), (int)rec.size()) == KF_OK) kf_delete(h, 0);
        if (kf_read_key(h, buf.data(), (int)buf.size(), key, 34, 0, 4) == KF_OK) kf_delete(h, 0);
      }
    }
    kf_close(h);
  } catch (const FuzzFatal &) {
    // A fatal error of the handler: the program would end here.
  }
  kf_handle_free(h);
  isam_reset();
  return 0;
}
