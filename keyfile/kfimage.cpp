// Bounded reads of a keyed file for the inspection and recovery of sets.
#include "keyfile/kfimage.h"

#include <algorithm>
#include <cstring>

#include "keyfile/isam.h"
#include "platform/pfile.h"

KfImage::~KfImage() {
  if (h_ >= 0) pf_close(h_);
}

int KfImage::open(const char *name) {
  h_ = pf_open(name, PF_READ);
  if (h_ < 0) return IE_OPEN;
  size_ = pf_size(h_);
  // The handle stays open for the destructor to close, and ok() stays true; with size 0, has()
  // refuses every read of one byte or more.
  if (size_ < 0) {
    size_ = 0;
    failed_ = true;
    return IE_READ;
  }
  return 0;
}

// Expects a multiple of kChunk inside the file, which read() ensures. Unfilled chunks have used 0
// and are therefore taken before the least recently used one is replaced.
const KfImage::Chunk *KfImage::chunk(int64_t at) {
  Chunk *victim = &c_[0];
  for (Chunk &c : c_) {
    if (c.at == at) {
      c.used = ++clock_;
      return &c;
    }
    if (c.used < victim->used) victim = &c;
  }
  victim->b.resize((size_t)kChunk);
  // The last chunk may be short: in a file of 70000 bytes, the one at 65536 holds 4464.
  int64_t want = std::min(kChunk, size_ - at);
  long r = pf_read_at(h_, at, victim->b.data(), (size_t)want);
  if (r != want) {
    failed_ = true;
    // The buffer may already be overwritten, so its former offset must not match again.
    victim->at = -1;
    return nullptr;
  }
  victim->at = at;
  victim->len = want;
  victim->used = ++clock_;
  return victim;
}

bool KfImage::read(int64_t off, void *out, int64_t n) {
  uint8_t *o = static_cast<uint8_t *>(out);
  if (n > 0) std::memset(o, 0, (size_t)n);
  if (h_ < 0 || !has(off, n)) return false;
  while (n > 0) {
    // A range may cross chunks: 10 bytes at 65530 take 6 from chunk 0, then 4 from chunk 65536.
    int64_t at = off / kChunk * kChunk;
    const Chunk *c = chunk(at);
    if (!c) return false;
    int64_t take = std::min(n, at + c->len - off);
    if (take <= 0) return false;
    std::memcpy(o, c->b.data() + (off - at), (size_t)take);
    o += take;
    off += take;
    n -= take;
  }
  return true;
}

std::vector<uint8_t> KfImage::bytes(int64_t off, int64_t n) {
  // A negative count gives an empty vector.
  std::vector<uint8_t> b((size_t)std::max<int64_t>(n, 0));
  read(off, b.data(), (int64_t)b.size());
  return b;
}

uint8_t KfImage::u8(int64_t off) {
  uint8_t b = 0;
  read(off, &b, 1);
  return b;
}

uint16_t KfImage::u16(int64_t off) {
  uint8_t b[2];
  return read(off, b, 2) ? get16(b) : 0;
}

uint32_t KfImage::u32(int64_t off) {
  uint8_t b[4];
  return read(off, b, 4) ? get32(b) : 0;
}
