// Free-space allocator of the page file.
//
// Free space lies on 32 chains, one per size class of 16-byte steps: a
// request of n bytes (1..512) has class (n-1)/16 and gets 16*(class+1)
// bytes; class 31 is a whole page at offset 0. The chain heads are in the
// volume descriptor. Every free chunk begins with a 16-byte header,
// little-endian:
//   0     0xFF
//   1     100
//   2     100
//   3     size class, 0..31
//   4-7   next chunk page, u32 (0 at the end of the chain)
//   8-9   next chunk offset, u16
//   10-13 previous chunk page, u32 (0 for the first chunk of a chain)
//   14-15 previous chunk offset, u16
// Only the next link is followed. Allocation is first fit by class; a larger
// chunk gives its tail back as a chunk of the remaining class. Nothing is
// ever freed. When no class fits, the file grows by 40 pages once.
#include <cstring>

#include "platform/pfile.h"
#include "vstore/vstore.h"

namespace {

void hdr_read(int vol, uint32_t page, uint16_t off, uint8_t hdr[16]) {
  V_READ(vol, page, off, hdr, 16);
}

// Clear the previous link of the chunk at (page, off).
void clear_prev(int vol, uint32_t page, uint16_t off) {
  uint8_t z[6] = {0, 0, 0, 0, 0, 0};
  V_WRITE(vol, page, off + 10, z, 6);
}

// Takes the first chunk of class c off its chain: its place and header.
void pop_head(int vol, VOLDESC &d, unsigned c, uint32_t &p, uint16_t &f, uint8_t hdr[16]) {
  p = d.head_page[c];
  f = d.head_off[c];
  hdr_read(vol, p, f, hdr);
  d.head_page[c] = vs_get32(hdr + 4);
  d.head_off[c] = vs_get16(hdr + 8);
  if (d.head_page[c]) clear_prev(vol, d.head_page[c], d.head_off[c]);
}

}  // namespace

int GET_SPACE(int vol, int size, uint32_t &page, uint16_t &offset) {
  VOLDESC *d = vol_desc(vol);
  if (!d) vs_fatal(1000, 1008, 1);
  unsigned c = unsigned(size - 1) / 16u;
  if (size < 1 || c > 31) vs_fatal(1000, 1008, 2);
  bool grown = false;
  for (;;) {
    d->changed = 1;
    uint8_t hdr[16];
    if (d->head_page[c]) {
      if (c == 31) d->free_pages--;
      uint32_t p;
      uint16_t f;
      pop_head(vol, *d, c, p, f, hdr);
      page = p;
      offset = f;
      return 1;
    }
    for (unsigned o = c + 1; o < VS_NCLASS; o++) {
      if (!d->head_page[o]) continue;
      uint32_t p;
      uint16_t f;
      pop_head(vol, *d, o, p, f, hdr);
      page = p;
      offset = f;
      // The tail of the chunk becomes a free chunk of the remaining class.
      unsigned r = o - c - 1;
      uint16_t roff = uint16_t(f + 16 * (c + 1));
      uint8_t rh[16] = {};
      rh[0] = hdr[0];
      rh[1] = hdr[1];
      rh[2] = hdr[2];
      rh[3] = uint8_t(r);
      vs_put32(rh + 4, d->head_page[r]);
      vs_put16(rh + 8, d->head_off[r]);
      V_WRITE(vol, p, roff, rh, 16);
      if (d->head_page[r]) {
        uint8_t link[6];
        vs_put32(link, p);
        vs_put16(link + 4, roff);
        V_WRITE(vol, d->head_page[r], d->head_off[r] + 10, link, 6);
      }
      d->head_page[r] = p;
      d->head_off[r] = roff;
      return 1;
    }
    if (grown) break;
    vol_grow(*d);
    grown = true;
  }
  page = 0;
  offset = 0;
  return vs_fail(1000, 1008, 8, 1);
}

int vol_grow(VOLDESC &d) {
  constexpr uint32_t N = 40;
  const uint32_t t = d.total;
  static uint8_t block[N * 512];
  std::memset(block, 0, sizeof block);
  for (uint32_t k = 0; k < N; k++) {
    uint8_t *h = block + k * VS_PAGE;
    h[0] = 0xFF;
    h[1] = 100;
    h[2] = 100;
    h[3] = 31;
    vs_put32(h + 4, k + 1 < N ? t + k + 1 : d.head_page[31]);
    vs_put16(h + 8, k + 1 < N ? 0 : d.head_off[31]);
    vs_put32(h + 10, k ? t + k - 1 : 0);
  }
  long n = pf_write_at(d.handle, int64_t(t) * VS_PAGE, block, sizeof block);
  if (n < 0) vs_fatal(1000, 1002, 1);
  if (n != long(sizeof block)) vs_fatal(1000, 1002, 2);
  d.total += N;
  d.free_pages += N;
  int vol = int(&d - vol_desc(0));
  if (d.head_page[31]) {
    uint8_t hdr[16];
    V_READ(vol, d.head_page[31], d.head_off[31], hdr, 16);
    vs_put32(hdr + 10, t + N - 1);
    vs_put16(hdr + 14, 0);
    V_WRITE(vol, d.head_page[31], d.head_off[31], hdr, 16);
  }
  d.head_page[31] = t;
  d.head_off[31] = 0;
  uint8_t img[VS_DESC];
  vd_pack(d, img);
  n = pf_write_at(d.handle, 0, img, VS_DESC);
  if (n < 0) vs_fatal(1000, 1002, 5);
  if (n != VS_DESC) vs_fatal(1000, 1002, 6);
  return 1;
}
