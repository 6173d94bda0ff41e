// A keyed file read in bounded pieces, for the inspection and recovery of
// sets: any byte of the file through a small cache of chunks, so that a
// file of any size (or a header that names a size far beyond it) costs a
// few hundred kilobytes of memory. Reads outside the file give zeros and
// has() says so; a read that fails is remembered (failed()).
#pragma once

#include <cstdint>
#include <vector>

class KfImage {
 public:
  KfImage() = default;
  KfImage(const KfImage &) = delete;
  KfImage &operator=(const KfImage &) = delete;
  ~KfImage();
  // Opens the file for reading: 0, or IE_OPEN / IE_READ.
  int open(const char *name);
  bool ok() const { return h_ >= 0; }
  int64_t size() const { return size_; }
  bool failed() const { return failed_; }
  bool has(int64_t off, int64_t n) const { return off >= 0 && n >= 0 && off + n <= size_; }
  uint8_t u8(int64_t off);
  uint16_t u16(int64_t off);
  uint32_t u32(int64_t off);
  // n bytes at off; false (and zeros) when they are not all in the file.
  bool read(int64_t off, void *out, int64_t n);
  std::vector<uint8_t> bytes(int64_t off, int64_t n);

 private:
  static constexpr int64_t kChunk = 64 * 1024;
  static constexpr int kChunks = 4;
  struct Chunk {
    int64_t at = -1;       // file offset of the chunk, -1 empty
    int64_t len = 0;       // bytes read
    unsigned long used = 0;
    std::vector<uint8_t> b;
  };
  const Chunk *chunk(int64_t at);
  int h_ = -1;
  int64_t size_ = 0;
  bool failed_ = false;
  unsigned long clock_ = 0;
  Chunk c_[kChunks];
};
