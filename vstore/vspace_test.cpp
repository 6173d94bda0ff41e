// Free-space allocator.
#include "vstore/vs_testing.h"

namespace {

// Runs the allocator on a store of 40 pages, freshly started for each test, where page 0 holds the
// descriptor and the first whole page handed out is page 1. The tests take chunks and compare the
// exact places, the chain heads in memory and the headers, so the order of the takes matters.
class VsSpace : public VsTest {
 protected:
  void SetUp() override {
    VsTest::SetUp();
    ASSERT_EQ(vm_start("virtual.vol"), 1);
  }
  std::pair<uint32_t, uint16_t> take(int size) {
    // 99 is no multiple of 16, so an offset that GET_SPACE left unset cannot match an expected
    // place.
    uint32_t p = 99;
    uint16_t o = 99;
    EXPECT_EQ(GET_SPACE(vm_handle, size, p, o), 1) << size;
    return {p, o};
  }
  std::vector<uint8_t> chunk(uint32_t p, uint16_t o) {
    std::vector<uint8_t> h(16);
    V_READ(vm_handle, p, o, h.data(), 16);
    return h;
  }
  using PO = std::pair<uint32_t, uint16_t>;
  // (0, 0) means an empty chain, since page 0 is never a free chunk.
  PO head(int c) { return {vol_desc(vm_handle)->head_page[c], vol_desc(vm_handle)->head_off[c]}; }
};

TEST_F(VsSpace, SplittingAWholePage) {
  EXPECT_EQ(take(20), PO(1, 0));
  // 20 bytes are class 1 and take 32; the tail has class 31 - 1 - 1 = 29.
  EXPECT_EQ(head(29), PO(1, 32));
  auto h = chunk(1, 32);
  EXPECT_EQ(h, (std::vector<uint8_t>{0xFF, 100, 100, 29, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(vol_desc(vm_handle)->changed, 1);
  EXPECT_EQ(take(20), PO(1, 32));
  EXPECT_EQ(head(29), PO(0, 0));
  EXPECT_EQ(head(27), PO(1, 64));
  EXPECT_EQ(take(512), PO(2, 0));
  EXPECT_EQ(head(31), PO(3, 0));
  // Page 3 is first now: its previous link is cleared.
  EXPECT_EQ(vs_get32(chunk(3, 0).data() + 10), 0u);
  // The count starts at 40 and drops only when class 31 itself is requested, here once.
  EXPECT_EQ(vol_desc(vm_handle)->free_pages, 39u);  // splits do not count
}

TEST_F(VsSpace, SizeClasses) {
  // Sizes 1 and 16 take 16 bytes, 17 takes 32; 512 always a page at 0.
  struct Case {
    int size;
    PO want;
  } cases[] = {{1, {1, 0}}, {16, {1, 16}}, {17, {1, 32}}, {1, {1, 64}}, {512, {2, 0}}, {497, {3, 0}}, {496, {4, 0}}};
  for (const Case &c : cases) EXPECT_EQ(take(c.size), c.want) << c.size;
  // 496 bytes are class 30, which leaves class 31 - 30 - 1 = 0.
  EXPECT_EQ(head(0), PO(4, 496));  // the 16-byte tail of page 4
  for (int bad : {0, 513, -1}) {
    uint32_t p;
    uint16_t o;
    EXPECT_EQ(vs_expect_fatal([&] { GET_SPACE(vm_handle, bad, p, o); }), (VS_FATAL{1000, 1008, 2})) << bad;
  }
}

TEST_F(VsSpace, SmallerChunksComeFromTheSmallestLargerClass) {
  take(20);                     // class 29 tail at (1,32)
  // The tail starts at 32 + 416 = 448 and has class 29 - 25 - 1 = 3.
  take(512 - 32 - 64);          // class 25 request takes (1,32) from class 29: 64-byte tail
  EXPECT_EQ(head(3), PO(1, 448));
  EXPECT_EQ(take(40), PO(1, 448));  // class 2 out of class 3
  EXPECT_EQ(head(0), PO(1, 496));
  EXPECT_EQ(take(10), PO(1, 496));
  EXPECT_EQ(take(10), PO(2, 0));
}

TEST_F(VsSpace, GrowsByFortyPages) {
  for (uint32_t p = 1; p <= 39; p++) ASSERT_EQ(take(512), PO(p, 0));
  EXPECT_EQ(head(31), PO(0, 0));
  EXPECT_EQ(take(512), PO(40, 0));
  EXPECT_EQ(vol_desc(vm_handle)->total, 80u);
  EXPECT_EQ(vol_desc(vm_handle)->free_pages, 40u + 40u - 40u);
  EXPECT_EQ(raw_size(), 80 * 512);
  // The descriptor on disk was rewritten by the growth.
  auto p0 = raw_page(0);
  EXPECT_EQ(vs_get32(&p0[32]), 80u);
  // Still 40, though the head in memory is already 41: growth writes the descriptor before the
  // retry pops page 40.
  EXPECT_EQ(vs_get32(&p0[42 + 6 * 31]), 40u);
  for (uint32_t p = 41; p < 80; p++) {
    auto b = raw_page(p);
    EXPECT_EQ(b[3], 31);
    EXPECT_EQ(vs_get32(&b[4]), p < 79 ? p + 1 : 0u) << p;
    // Holds for page 41 too: its previous link was cleared only in the page pool, and the file
    // still has the image written by the growth.
    EXPECT_EQ(vs_get32(&b[10]), p - 1) << p;
  }
  EXPECT_EQ(vs_get32(&raw_page(40)[10]), 0u);
  EXPECT_EQ(take(512), PO(41, 0));
  EXPECT_TRUE(vs_failures().empty());
}

}  // namespace
