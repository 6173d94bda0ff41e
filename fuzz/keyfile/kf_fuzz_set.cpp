#include "fuzz/keyfile/kf_fuzz_set.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "keyfile/isam.h"
#include "keyfile/kf.h"
#include "platform/pfile.h"

namespace {

[[noreturn]] void throw_fatal(int n) { throw FuzzFatal{n}; }

std::string g_dir;   // removed when the fuzzer ends

std::vector<uint8_t> read_all(const std::string &name) {
  std::vector<uint8_t> b;
  int h = pf_open(name.c_str(), PF_READ);
  if (h < 0) return b;
  int64_t n = pf_size(h);
  b.resize(n > 0 ? (size_t)n : 0);
  if (n > 0) pf_read_at(h, 0, b.data(), (size_t)n);
  pf_close(h);
  return b;
}

void write_all(const std::string &name, const std::vector<uint8_t> &b) {
  int h = pf_open(name.c_str(), PF_WRITE | PF_CREATE | PF_TRUNC);
  if (h < 0) abort();
  if (!b.empty() && pf_write_at(h, 0, b.data(), b.size()) != (long)b.size()) abort();
  pf_close(h);
}

void make(FuzzSet &s) {
  bool var = s.kind == KF_KIND_VAR;
  if (kf_create(s.name.c_str(), "DAT", var ? 40 : 100, 0, 34, 0, s.kind) != KF_OK) abort();
  KFHANDLE *h = nullptr;
  if (kf_handle_new(&h) != KF_OK || kf_open(h, s.name.c_str(), 15, 15, s.kind) != KF_OK) abort();
  for (int i = 0; i < 70; i++) {
    std::vector<uint8_t> r(var ? 60 + (size_t)(i * 53) % 700 : 100, (uint8_t)('a' + i % 26));
    char nm[40];
    snprintf(nm, sizeof nm, "%c%cNAME%04d                          ", 1, 1 + i % 44, i * 7);
    std::memcpy(r.data(), nm, 34);
    if (var) {
      r[34] = r[35] = 0;
      put32(r.data() + 36, (uint32_t)(1000 + i));
    }
    if (kf_add(h, r.data(), (int)r.size()) != KF_OK) abort();
  }
  // Holes: deleted records and free blocks.
  for (int i : {3, 4, 30}) {
    char nm[40];
    snprintf(nm, sizeof nm, "%c%cNAME%04d                          ", 1, 1 + i % 44, i * 7);
    std::vector<uint8_t> buf(1000);
    if (kf_read_key(h, buf.data(), 1000, nm, 34, 0, 0) != KF_OK || kf_delete(h, 0) != KF_OK) abort();
  }
  if (kf_close(h) != KF_OK) abort();
  kf_handle_free(h);
  s.dat = read_all(s.name + ".dat");
  s.idx = read_all(s.name + ".idx");
}

// Writes the set's files and starts a fresh handler: with three node
// buffers and no read windows, or (bit 0x40 of the mode byte clear) with a
// small cache of both, as the programs' cache works but quicker to set up.
void write_set(const FuzzSet &s, const std::vector<uint8_t> &dat, const std::vector<uint8_t> &idx, uint8_t mode) {
  isam_reset();
  pf_hook_clear();
  write_all(s.name + ".dat", dat);
  write_all(s.name + ".idx", idx);
  if (mode & 0x40) isam_init(3, 12, 8);
  else isam_start(256 * 1024, 12, 8);
}

}  // namespace

void fuzz_setup(FuzzSet &var, FuzzSet &fixed) {
  // Memory-backed when there is such a place: every input writes and
  // syncs the files again.
  const char *env = getenv("TMPDIR");
  std::string base = env && *env ? env : std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  // Set names hold 59 characters with their directory.
  if (base.size() > 40) base = "/tmp";
  std::string tmpl = base + "/kf_fuzz_XXXXXX";
  if (!mkdtemp(tmpl.data())) abort();
  g_dir = tmpl;
  atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  var = FuzzSet{g_dir + "/pcqdd", KF_KIND_VAR, {}, {}};
  fixed = FuzzSet{g_dir + "/users", KF_KIND_FIXED, {}, {}};
  make(var);
  make(fixed);
  isam_set_fatal_hook(throw_fatal);
}

uint8_t fuzz_write_damaged(const FuzzSet &s, bool damage_index, const uint8_t *data, size_t size) {
  std::vector<uint8_t> dat = s.dat, idx = s.idx;
  std::vector<uint8_t> &b = damage_index ? idx : dat;
  uint8_t mode = size ? data[0] : 0;
  for (size_t i = 1; i + 2 < size && !b.empty(); i += 3) {
    size_t off = ((size_t)data[i] << 8 | data[i + 1]) % b.size();
    if (i == 1 && (mode & 0x80)) {
      b.resize(off);
      if (b.empty()) break;
      continue;
    }
    b[off] = data[i + 2];
  }
  write_set(s, dat, idx, mode);
  return mode;
}

uint8_t fuzz_write_damaged_both(const FuzzSet &s, const uint8_t *data, size_t size) {
  std::vector<uint8_t> dat = s.dat, idx = s.idx;
  uint8_t mode = size ? data[0] : 0;
  for (size_t i = 1; i + 2 < size; i += 3) {
    std::vector<uint8_t> &b = (data[i] & 0x80) ? idx : dat;
    size_t off = ((size_t)(data[i] & 0x7F) << 8 | data[i + 1]) % b.size();
    b[off] = data[i + 2];
  }
  write_set(s, dat, idx, mode);
  return mode;
}

long fuzz_walk(KFHANDLE *h, const FuzzSet &s, std::vector<uint8_t> &buf) {
  // Every step of a sound walk returns another index entry, and an entry
  // takes more than one byte of the index file.
  long limit = (long)s.idx.size();
  long n = 0;
  int r = kf_seek_key(h, "", 0, 0, 4);
  while (r == KF_OK || r == KF_ERR_CUT) {
    if (++n > limit) __builtin_trap();
    kf_current_length(h);
    r = kf_read_next(h, buf.data(), (int)buf.size(), 0);
  }
  return n;
}
