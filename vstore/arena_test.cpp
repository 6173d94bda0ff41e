// The header arena.
#include "vstore/vs_testing.h"

namespace {

TEST(VsArena, HandsOutBelowItsSize) {
  arena_reset();
  uint8_t *a = arena_alloc(20000);
  uint8_t *b = arena_alloc(14999);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b - a, 20000);
  EXPECT_EQ(arena_alloc(1), nullptr);
  EXPECT_EQ(arena_alloc(0), b + 14999);  // 34999: still below the size
  EXPECT_EQ(arena_used(), 34999u);
  arena_reset();
  EXPECT_EQ(arena_alloc(1), a);
  // A size that would carry past 16 bits is refused.
  EXPECT_EQ(arena_alloc(65535), nullptr);
}

}  // namespace
