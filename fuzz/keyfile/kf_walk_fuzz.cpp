// Fuzz target: walks to the end of a set whose data and index files are
// both damaged, in every way the programs walk: stepping with kf_read_next
// (buffers long and short), searching each time for the first key above
// the record read last (as the dictionary does when its cursors take turns),
// and stepping by the id index. Every walk must end, with the end of the
// set or a status, within as many steps as the set can hold keys.
#include <cstring>
#include <vector>

#include "fuzz/keyfile/kf_fuzz_set.h"
#include "keyfile/isam.h"
#include "keyfile/kf.h"

namespace {
FuzzSet g_var, g_fixed;

void walk_by_search(KFHANDLE *h, int index, int keylen, long limit) {
  long n = 0;
  int r = kf_seek_key(h, "", 0, index, 4);
  while (r == KF_OK) {
    if (++n > limit) __builtin_trap();
    uint8_t key[40];
    std::memcpy(key, h->keybuf, sizeof key);
    r = kf_seek_key(h, index ? key + 36 : key, keylen, index, 8);
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_setup(g_var, g_fixed);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 3 * 64 + 1) return 0;
  const FuzzSet &s = (size && (data[0] & 1)) ? g_fixed : g_var;
  uint8_t mode = fuzz_write_damaged_both(s, data, size);
  KFHANDLE *h = nullptr;
  if (kf_handle_new(&h) != KF_OK) return 0;
  long limit = (long)s.idx.size();
  try {
    int opened = (mode & 0x02) ? kf_open_readonly(h, s.name.c_str(), s.kind)
                               : kf_open(h, s.name.c_str(), 15, 15, s.kind);
    if (opened == KF_OK) {
      std::vector<uint8_t> buf((mode & 0x04) ? 12 : 8000);
      fuzz_walk(h, s, buf);
      walk_by_search(h, 0, 34, limit);
      if (s.kind == KF_KIND_VAR) walk_by_search(h, 1, 4, limit);
    }
    kf_close(h);
  } catch (const FuzzFatal &) {
    // A fatal error of the handler: the program would end here.
  }
  kf_handle_free(h);
  isam_reset();
  return 0;
}
