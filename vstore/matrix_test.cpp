// Sparse matrices and the cell B+-tree.
#include "vstore/matrix.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "vstore/vs_testing.h"

namespace {

// Starts the page volume for each test and looks at the tree from outside: node copies a page's
// bytes, and the other helpers decode them by the layout in matrix.h, without the tree's own
// search code.
class VsMatrix : public VsTest {
 protected:
  void SetUp() override {
    VsTest::SetUp();
    ASSERT_EQ(vm_start("virtual.vol"), 1);
  }
  // The result is a snapshot. An insert changes the page, not the copy, so tests read a node again
  // after each split.
  std::vector<uint8_t> node(uint32_t p) {
    std::vector<uint8_t> b(512);
    V_READ(vm_handle, p, 0, b.data(), 512);
    return b;
  }
  // Entries are width + 4 bytes from offset 25 on: with width 1, entry 2 starts at 35.
  static uint32_t key(const std::vector<uint8_t> &n, int i) {
    return vs_get32(&n[size_t(25 + i * (n[24] + 4))]);
  }
  static uint32_t child(const std::vector<uint8_t> &n, int i) {
    return vs_get32(&n[size_t(25 + i * 8 + 4)]);
  }

  // Walk the whole tree and check its structure; returns the cells in key
  // order.
  struct Walk {
    std::vector<std::pair<uint32_t, uint32_t>> cells;
    int leaf_depth = -1;
    std::vector<std::vector<uint32_t>> levels;  // nodes per level, left to right
  };
  // Keys below p must lie above lo and not above hi. The bounds are 64-bit so that -1 can stand
  // below key 0. A failed ASSERT leaves only the current call of the recursion.
  void walk(CELLTREE *t, uint32_t p, int depth, bool root, int64_t lo, int64_t hi, Walk &w) {
    auto n = node(p);
    ASSERT_EQ(vs_get32(&n[3]), p);
    // Only zero or nonzero is compared: a split leaves the parent field of the children it moves
    // as it was, so the field need not name the node above.
    ASSERT_EQ(vs_get32(&n[7]) == 0, root) << p;
    int cnt = n[0], width = n[24];
    ASSERT_LE(25 + cnt * (width + 4), 512);
    if (size_t(depth) >= w.levels.size()) w.levels.resize(size_t(depth) + 1);
    w.levels[size_t(depth)].push_back(p);
    int64_t prev = lo;
    for (int i = 0; i < cnt; i++) {
      int64_t k = key(n, i);
      ASSERT_GT(k, prev) << p << " " << i;
      ASSERT_LE(k, hi);
      prev = k;
    }
    if (n[1] == 1) {
      if (w.leaf_depth < 0) w.leaf_depth = depth;
      // The tree gains a level only when its root splits, which pushes all leaves down together,
      // so they share one depth.
      ASSERT_EQ(w.leaf_depth, depth);
      for (int i = 0; i < cnt; i++) {
        const uint8_t *v = &n[size_t(25 + i * (width + 4) + 4)];
        uint32_t val = width == 1 ? v[0] : width == 2 ? vs_get16(v) : vs_get32(v);
        w.cells.push_back({key(n, i), val});
      }
      return;
    }
    ASSERT_EQ(width, 4);
    ASSERT_GE(cnt, 1);
    int64_t below = lo;
    for (int i = 0; i < cnt; i++) {
      walk(t, child(n, i), depth + 1, false, below, key(n, i), w);
      below = key(n, i);
    }
    walk(t, vs_get32(&n[19]), depth + 1, false, below, hi, w);
  }
  Walk check_tree(CELLTREE *t) {
    Walk w;
    walk(t, t->root, 0, true, -1, 0xFFFFFFFFll, w);
    // Neighbour links join each level from left to right.
    for (auto &lv : w.levels)
      for (size_t i = 0; i < lv.size(); i++) {
        auto n = node(lv[i]);
        EXPECT_EQ(vs_get32(&n[11]), i ? lv[i - 1] : 0u);
        EXPECT_EQ(vs_get32(&n[15]), i + 1 < lv.size() ? lv[i + 1] : 0u);
      }
    return w;
  }
};

TEST_F(VsMatrix, CellsReadWhatWasWritten) {
  VLIST *r = vlist_create("Record Entities");
  VLIST *c = vlist_create("Element Entities");
  MATRIX *m = mat_create("contains", r, c, 8);
  EXPECT_STREQ(m->rowname, "Record Entities");
  EXPECT_STREQ(m->colname, "Element Entities");
  EXPECT_STREQ(mat_name(m, ""), "contains");
  EXPECT_EQ(mat_get_cell(m, 3, 4), 0u);
  EXPECT_EQ(mat_set_cell(m, 3, 4, 5), 1);
  EXPECT_EQ(mat_get_cell(m, 3, 4), 5u);
  // Zero is not stored: the call returns 0 and the old 5 stays, so a cell cannot be cleared this
  // way.
  EXPECT_EQ(mat_set_cell(m, 3, 4, 0), 0);
  EXPECT_EQ(mat_get_cell(m, 3, 4), 5u);
  EXPECT_EQ(mat_set_cell(m, 3, 4, 9), 1);
  EXPECT_EQ(mat_get_cell(m, 3, 4), 9u);
  EXPECT_EQ(mat_get_cell(m, 4, 3), 0u);
  MATRIX *bare = mat_create("bare", nullptr, nullptr, 1);
  EXPECT_STREQ(bare->rowname, "");
}

TEST_F(VsMatrix, CellWidths) {
  // Up to 8 bits the low byte is stored, and narrower masks apply on reading: 300 keeps 44, and 7
  // read with 2 bits gives 3. Writing 2 to a 1-bit cell succeeds yet reads 0.
  struct Case {
    int bits;
    uint32_t write, read;
    int node_width;
  } cases[] = {
      {1, 2, 0, 1},  {1, 3, 1, 1},   {2, 7, 3, 1},          {4, 0x1F, 0xF, 1},
      {8, 300, 44, 1}, {16, 0x12345, 0x2345, 2}, {32, 0xDEADBEEF, 0xDEADBEEF, 4},
  };
  for (const Case &c : cases) {
    MATRIX *m = mat_create("m", nullptr, nullptr, c.bits);
    EXPECT_EQ(mat_set_cell(m, 1, 1, c.write), 1);
    EXPECT_EQ(mat_get_cell(m, 1, 1), c.read) << c.bits << " " << c.write;
    EXPECT_EQ(node(m->cells->root)[24], c.node_width);
  }
}

TEST_F(VsMatrix, RootLeafSplit) {
  // 97 cells fill the root leaf of width 1; the 98th splits it 48 / 49 and
  // lands in the half its position names.
  for (int pos : {0, 47, 48, 97}) {
    arena_reset();
    MATRIX *m = mat_create("m", nullptr, nullptr, 8);
    for (int i = 0; i < 97; i++) mat_set_cell(m, 0, 2 * i + 2, uint32_t(i + 1));
    auto root = node(m->cells->root);
    ASSERT_EQ(root[0], 97);
    ASSERT_EQ(root[1], 1);
    // Column 2*pos + 1 goes before the cell at index pos.
    mat_set_cell(m, 0, 2 * pos + 1, 200);
    root = node(m->cells->root);
    EXPECT_EQ(root[0], 1);
    EXPECT_EQ(root[1], 0);
    EXPECT_EQ(root[24], 4);
    EXPECT_EQ(vs_get32(&root[7]), 0u);
    uint32_t a = child(root, 0), b = vs_get32(&root[19]);
    auto A = node(a), B = node(b);
    // Half of 97 is 48. Column 95 (pos 47) joins the left half; column 97 (pos 48) goes to the
    // front of the right one, although it lies between the two.
    EXPECT_EQ(A[0], pos < 48 ? 49 : 48) << pos;
    EXPECT_EQ(B[0], pos < 48 ? 49 : 50) << pos;
    // This is column 96 in all four rounds, since the new cell never lands behind the left half's
    // last entry.
    EXPECT_EQ(key(root, 0), key(A, A[0] - 1));  // a copy of the left's last key
    EXPECT_EQ(vs_get32(&A[7]), m->cells->root);
    EXPECT_EQ(vs_get32(&B[7]), m->cells->root);
    EXPECT_EQ(vs_get32(&A[15]), b);
    EXPECT_EQ(vs_get32(&B[11]), a);
    EXPECT_EQ(mat_get_cell(m, 0, 2 * pos + 1), 200u);
    for (int i = 0; i < 97; i++) ASSERT_EQ(mat_get_cell(m, 0, 2 * i + 2), uint32_t(i + 1));
    check_tree(m->cells);
  }
}

TEST_F(VsMatrix, LeafSplitBelowTheRoot) {
  // A full right leaf of a two-leaf tree: the new page takes its left half
  // and the new cell goes to the half its position names.
  struct Case {
    int col, n_count, old_count;
  } cases[] = {{191, 49, 49}, {193, 48, 50}};
  for (const Case &c : cases) {
    arena_reset();
    MATRIX *m = mat_create("m", nullptr, nullptr, 8);
    for (int i = 0; i < 97; i++) mat_set_cell(m, 0, 2 * i + 2, 1);
    // Column 1000 splits the full root leaf and leaves 50 entries on the right; the other 47 fill
    // that leaf to 97.
    for (int i = 0; i < 48; i++) mat_set_cell(m, 0, 1000 + 2 * i, 1);
    auto root = node(m->cells->root);
    ASSERT_EQ(root[0], 1);
    uint32_t a = child(root, 0), b = vs_get32(&root[19]);
    ASSERT_EQ(node(b)[0], 97);
    // The right leaf holds columns 98 to 194, then 1000 to 1094. Its first 48 entries end at 192,
    // so 191 goes to the new page and 193 stays with the old one.
    mat_set_cell(m, 0, c.col, 7);
    root = node(m->cells->root);
    ASSERT_EQ(root[0], 2);
    EXPECT_EQ(child(root, 0), a);
    uint32_t np = child(root, 1);
    EXPECT_EQ(vs_get32(&root[19]), b);  // the old node keeps its page
    auto N = node(np), B = node(b), A = node(a);
    EXPECT_EQ(N[0], c.n_count) << c.col;
    EXPECT_EQ(B[0], c.old_count) << c.col;
    EXPECT_EQ(key(root, 1), key(N, N[0] - 1));
    EXPECT_EQ(vs_get32(&A[15]), np);
    EXPECT_EQ(vs_get32(&N[11]), a);
    EXPECT_EQ(vs_get32(&N[15]), b);
    EXPECT_EQ(vs_get32(&B[11]), np);
    EXPECT_EQ(vs_get32(&N[7]), vs_get32(&B[7]));
    EXPECT_EQ(mat_get_cell(m, 0, c.col), 7u);
    check_tree(m->cells);
  }
}

// Works on the tree directly because column 65535 is outside what mat_set_cell accepts. A signed
// comparison would put 0x80000000 first instead of last.
TEST_F(VsMatrix, KeysAreUnsignedRowMajor) {
  CELLTREE *t = mtree_create(vm_handle, "t", 1);
  uint8_t e[20] = {};
  vs_put32(e, 0x00010000u);  // row 1, column 0
  e[4] = 1;
  mtree_insert(t, e, 0);
  vs_put32(e, 0x0000FFFFu);  // row 0, column 65535
  e[4] = 2;
  mtree_insert(t, e, 0);
  vs_put32(e, 0x80000000u);
  e[4] = 3;
  mtree_insert(t, e, 0);
  auto n = node(t->root);
  EXPECT_EQ(key(n, 0), 0x0000FFFFu);
  EXPECT_EQ(key(n, 1), 0x00010000u);
  EXPECT_EQ(key(n, 2), 0x80000000u);
  std::memset(e, 0, sizeof e);
  vs_put32(e, 0x00010000u);
  EXPECT_EQ(mtree_search(t, e, 0), MT_FOUND);
  EXPECT_EQ(e[4], 1);
  vs_put32(e, 0x00008000u);
  EXPECT_EQ(mtree_search(t, e, 0), MT_BELOW);
  vs_put32(e, 0x90000000u);
  EXPECT_EQ(mtree_search(t, e, 0), MT_ABOVE);
}

TEST_F(VsMatrix, WritesThatCannotBeMadeEndTheRun) {
  MATRIX *m = mat_create("m", nullptr, nullptr, 8);
  uint32_t p = 0;
  uint16_t o = 0;
  GET_SPACE(vm_handle, 512, p, o);
  // mat_set_cell demands that no page is locked when it starts, so this lock stops it before it
  // touches the tree. Without the unlock below, the valid write at the end would stop too.
  vol_lock_page(vm_handle, p);
  EXPECT_EQ(vs_expect_fatal([&] { mat_set_cell(m, 1, 1, 1); }), (VS_FATAL{12, 12, 12}));
  vol_unlock_page(vm_handle, p, 0);
  EXPECT_EQ(mat_get_cell(m, 1, 1), 0u);
  EXPECT_EQ(vs_expect_fatal([&] { mat_set_cell(m, 32768, 1, 1); }), (VS_FATAL{2000, 2000, 6}));
  EXPECT_EQ(vs_expect_fatal([&] { mat_set_cell(m, 1, -1, 1); }), (VS_FATAL{2000, 2000, 6}));
  vs_failures().clear();
  // Reading out of range is milder than writing: the failure is recorded, the cell reads 0 and the
  // run goes on.
  EXPECT_EQ(mat_get_cell(m, 1, 40000), 0u);
  EXPECT_EQ(vs_failures(), (std::vector<VsFailure>{{2000, 2000, 5, 1}}));
  EXPECT_EQ(mat_set_cell(m, 32767, 32767, 4), 1);
  EXPECT_EQ(mat_get_cell(m, 32767, 32767), 4u);
}

TEST_F(VsMatrix, DamagedNodeEndsTheRun) {
  MATRIX *m = mat_create("m", nullptr, nullptr, 8);
  // With 5-byte entries after the 25-byte header, 200 of them would end at 1025, so n_check stops
  // before an entry is read past the 512-byte page.
  uint8_t bad = 200;  // more entries than a page holds
  V_WRITE(vm_handle, m->cells->root, 0, &bad, 1);
  EXPECT_EQ(vs_expect_fatal([&] { mat_get_cell(m, 0, 0); }), (VS_FATAL{1001, 1000, 3}));
}

// Long random insert sequences, in three key orders and three widths,
// against std::map, with the tree's structure and the page locks checked.
TEST_F(VsMatrix, RandomSequencesMatchAModel) {
  struct Case {
    const char *order;
    int bits;
    int cells;
  } cases[] = {
      {"ascending", 8, 12000}, {"descending", 16, 12000}, {"random", 32, 20000},
      {"random", 1, 20000},    {"columns", 8, 12000},
  };
  std::mt19937 rng(1987);
  for (const Case &c : cases) {
    arena_reset();
    ASSERT_EQ(vm_start("virtual.vol"), 1);
    MATRIX *m = mat_create(c.order, nullptr, nullptr, c.bits);
    std::map<uint32_t, uint32_t> model;
    std::vector<std::pair<int, int>> keys;
    std::string order = c.order;
    // The ordered cases put 150 cells in a row: 12000 cells make 80 rows with columns 0 to 1043.
    // Random keys can repeat, and then tree and model both overwrite.
    for (int i = 0; i < c.cells; i++) {
      if (order == "random")
        keys.push_back({int(rng() % 3000), int(rng() % 3000)});
      else
        keys.push_back({i / 150, (i % 150) * 7});
    }
    if (order == "descending") std::reverse(keys.begin(), keys.end());
    if (order == "columns")
      std::sort(keys.begin(), keys.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    // The 32-bit mask is written out because shifting 1u by 32 is undefined.
    uint32_t mask = c.bits == 32 ? 0xFFFFFFFFu : c.bits == 16 ? 0xFFFFu : (1u << c.bits) - 1;
    vol_stats_reset();
    for (size_t i = 0; i < keys.size(); i++) {
      auto [r, col] = keys[i];
      // Never 0, which mat_set_cell would skip. A value such as 0x100 still leaves an entry
      // holding 0 in a one-byte cell.
      uint32_t v = 1 + rng() % 0xFFFFFFFEu;
      ASSERT_EQ(mat_set_cell(m, r, col, v), 1);
      // The model keeps what the leaf stores, not what a read returns: widths under 8 bits keep
      // the whole byte, so reads are compared through mask.
      uint32_t stored = c.bits <= 8 ? (v & 0xFF) : c.bits == 16 ? (v & 0xFFFF) : v;
      model[uint32_t(r) << 16 | uint32_t(col)] = stored;
      ASSERT_EQ(vol_locks_held(), 0);
      if (i % 997 == 0) {
        auto [r2, c2] = keys[rng() % (i + 1)];
        ASSERT_EQ(mat_get_cell(m, r2, c2), model[uint32_t(r2) << 16 | uint32_t(c2)] & mask);
      }
    }
    Walk w = check_tree(m->cells);
    ASSERT_EQ(w.cells.size(), model.size()) << c.order;
    // Deep enough that inner nodes below the root have split too.
    ASSERT_GE(w.levels.size(), 3u) << c.order;
    EXPECT_GT(w.levels[1].size(), 2u) << c.order;
    auto it = model.begin();
    for (auto &[k, v] : w.cells) {
      ASSERT_EQ(k, it->first);
      ASSERT_EQ(v, it->second);
      ++it;
    }
    for (auto &[k, v] : model) ASSERT_EQ(mat_get_cell(m, int(k >> 16), int(k & 0xFFFF)), v & mask);
    for (int i = 0; i < 2000; i++) {
      // Going up to 3099 while random keys stay below 3000 asks for absent rows and columns too.
      int r = int(rng() % 3100), col = int(rng() % 3100);
      auto f = model.find(uint32_t(r) << 16 | uint32_t(col));
      ASSERT_EQ(mat_get_cell(m, r, col), f == model.end() ? 0u : f->second & mask);
    }
    // Rows read along the leaves, whole and from a column on, in small and
    // large pieces, as the model has them (a value the width reads as 0 is
    // no cell).
    for (int i = 0; i < 300; i++) {
      const int r = int(rng() % 3100);
      const int from = i % 3 == 0 ? 0 : int(rng() % 3000);
      // No row has 4000 cells, so one call returns it whole; pieces of 7 make the loop resume in
      // the middle of a row.
      const int piece = i % 2 ? 7 : 4000;
      std::vector<std::pair<int, uint32_t>> want, got;
      for (auto f = model.lower_bound(uint32_t(r) << 16 | uint32_t(from));
           f != model.end() && int(f->first >> 16) == r; ++f)
        if (f->second & mask) want.push_back({int(f->first & 0xFFFF), f->second & mask});
      int cols[4000];
      uint32_t vals[4000];
      for (int at = from;;) {
        const int n = mat_row_cells(m, r, at, piece, cols, vals);
        for (int k = 0; k < n; k++) got.push_back({cols[k], vals[k]});
        // A short piece ends the row. When the remaining cells are an exact multiple of 7, one
        // more call returns 0 and ends it.
        if (n < piece) break;
        at = cols[n - 1] + 1;
      }
      ASSERT_EQ(got, want) << c.order << " row " << r << " from " << from;
    }
    ASSERT_EQ(vol_locks_held(), 0);
    VSTATS st = vol_stats();
    RecordProperty(std::string(c.order) + std::to_string(c.bits) + "_loads", int(st.loads));
    RecordProperty(std::string(c.order) + std::to_string(c.bits) + "_writebacks", int(st.writebacks));
    EXPECT_GT(st.loads, 0);
    EXPECT_TRUE(vs_failures().empty());
    vm_stop(0);
  }
}

}  // namespace
