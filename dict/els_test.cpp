// The walk over an entity list's distinct items.
#include "dict/els.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dict/rlist.h"
#include "platform/status.h"

TEST(EntityList, NextDistinctGivesEachRunOfEqualItemsOnceUpToTheLastIndex) {
  unsigned char buf[ELSITEM_LEN * 10];
  int list = -1;
  ASSERT_EQ(rlist_create(ELSITEM_LEN, buf, sizeof buf, &list), 1);
  const std::vector<std::string> items = {"ELEA", "ELEA", "ELEB", "RECB", "RECB", "RECB", "ELEA"};
  for (size_t i = 0; i < items.size(); i++) {
    unsigned char it[ELSITEM_LEN];
    std::memset(it, ' ', sizeof it);
    std::memcpy(it, items[i].data(), items[i].size());
    it[ELSKEY_LEN] = static_cast<unsigned char>('0' + i);  // the byte behind the key does not count
    ASSERT_EQ(rlist_put(list, static_cast<int32_t>(i), it), 1);
  }
  auto walk = [&](int32_t from, int32_t last) {
    std::vector<std::string> got;
    int32_t pos = from;
    unsigned char it[ELSITEM_LEN];
    int st;
    while ((st = els_next_distinct(list, &pos, it, last)) == ST_OK) {
      EXPECT_EQ(it[ELSKEY_LEN], 0);
      got.emplace_back(reinterpret_cast<char *>(it), 4);
    }
    EXPECT_EQ(st, ST_END);
    return got;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(walk(0, 6), (V{"ELEA", "ELEB", "RECB", "ELEA"}));
  EXPECT_EQ(walk(0, 4), (V{"ELEA", "ELEB", "RECB"}));
  EXPECT_EQ(walk(4, 6), (V{"ELEA"})) << "an item equal to the one before it is passed over";
  EXPECT_EQ(walk(0, 20), (V{"ELEA", "ELEB", "RECB", "ELEA"})) << "the list's end ends the walk";
  EXPECT_EQ(walk(0, -1), V{});
  rlist_close(list);
}
