// Named lists.
#include "vstore/vlist.h"
#include "vstore/matrix.h"

#include <map>
#include <random>
#include <string>
#include <vector>

#include "vstore/vs_testing.h"

namespace {

class VsList : public VsTest {
 protected:
  void SetUp() override {
    VsTest::SetUp();
    ASSERT_EQ(vm_start("virtual.vol"), 1);
  }
  // The list page p as the store holds it now (through the cache).
  std::vector<uint8_t> page(uint32_t p) {
    std::vector<uint8_t> b(512);
    V_READ(vm_handle, p, 0, b.data(), 512);
    return b;
  }
  std::string text(VLIST *l, int i) { return vlist_item(l, i); }
};

TEST_F(VsList, NewListIsEmpty) {
  VLIST *l = vlist_create("Record Entities");
  EXPECT_STREQ(vlist_name(l, ""), "Record Entities");
  EXPECT_STREQ(vlist_name(l, "Element Entities"), "Element Entities");
  EXPECT_EQ(vlist_count(l), 0);
  EXPECT_EQ(text(l, 0), "");
  EXPECT_EQ(vlist_find(l, ""), -1);
  char buf[8] = "keep";
  EXPECT_EQ(vlist_get(l, 0, buf, sizeof buf), nullptr);
  EXPECT_STREQ(buf, "keep");
}

TEST_F(VsList, PagesAndCellsOnDisk) {
  VLIST *l = vlist_create("L");
  uint32_t first = l->first;
  for (int i = 0; i < 125; i++) EXPECT_EQ(vlist_append(l, ("item" + std::to_string(i)).c_str()), i);
  // The 125th item filled the first page: a second one is started.
  EXPECT_NE(l->last, first);
  uint32_t second = l->last;
  EXPECT_EQ(vlist_append(l, "item125"), 125);
  auto p1 = page(first);
  EXPECT_EQ(vs_get32(&p1[0]), first);
  EXPECT_EQ(vs_get32(&p1[4]), second);
  EXPECT_EQ(vs_get32(&p1[8]), 0u);
  for (int s = 0; s < 125; s++) EXPECT_NE(vs_get32(&p1[size_t(12 + 4 * s)]), 0u) << s;
  // The second page is still only in the header's image.
  EXPECT_EQ(vs_get32(&l->page[0]), second);
  EXPECT_EQ(vs_get32(&l->page[8]), first);
  EXPECT_EQ(l->slot, 1);
  uint32_t a = vs_get32(&l->page[12]);
  EXPECT_NE(a, 0u);
  EXPECT_EQ(vs_get32(&l->page[16]), 0u);
  // The cell: length + 1, text, NUL.
  uint8_t cell[9];
  V_READ(vm_handle, a >> 16, int(a & 0xFFFF), cell, 9);
  EXPECT_EQ(cell[0], 8);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(cell + 1)), "item125");
  // Back across the page boundary and forward again.
  EXPECT_EQ(text(l, 125), "item125");
  EXPECT_EQ(text(l, 124), "item124");
  EXPECT_EQ(text(l, 0), "item0");
  EXPECT_EQ(text(l, 125), "item125");
  EXPECT_EQ(vlist_find(l, "item124"), 124);
  // After the header image went back to disk, the second page holds item 125.
  auto p2 = page(second);
  EXPECT_EQ(vs_get32(&p2[12]), a);
}

TEST_F(VsList, SetPadsWithEmptyTexts) {
  VLIST *l = vlist_create("L");
  vlist_set(l, 5, "x");
  EXPECT_EQ(vlist_count(l), 6);
  for (int i = 0; i < 5; i++) EXPECT_EQ(text(l, i), "") << i;
  EXPECT_EQ(text(l, 5), "x");
  vlist_set(l, 2, "y");
  EXPECT_EQ(vlist_count(l), 6);
  EXPECT_EQ(text(l, 2), "y");
  EXPECT_EQ(vlist_find_or_add(l, "y"), 2);
  EXPECT_EQ(vlist_find_or_add(l, "z"), 6);
  EXPECT_EQ(vlist_count(l), 7);
  vlist_clear(l);
  EXPECT_EQ(vlist_count(l), 0);
  EXPECT_EQ(vlist_find(l, "x"), -1);
  EXPECT_EQ(vlist_append(l, "again"), 0);
}

TEST_F(VsList, TextLengthsAndBoundedGet) {
  VLIST *l = vlist_create("L");
  std::string t254(254, 'a'), t300(300, 'b');
  t254.back() = 'z';
  vlist_append(l, t254.c_str());
  vlist_append(l, t300.c_str());  // the store keeps 254 characters
  EXPECT_EQ(text(l, 0), t254);
  EXPECT_EQ(text(l, 1), std::string(254, 'b'));
  // The caller's buffer bounds the copy.
  char buf[12];
  std::memset(buf, '#', sizeof buf);
  char *got = vlist_get(l, 0, buf, 8);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got), t254);
  EXPECT_EQ(std::string(buf), "aaaaaaa");
  EXPECT_EQ(buf[8], '#');
}

TEST_F(VsList, IndexLimit) {
  VLIST *l = vlist_create("L");
  for (int i = 0; i < VLIST_MAXITEMS; i++) ASSERT_EQ(vlist_append(l, ""), i);
  EXPECT_EQ(vlist_append(l, "one too many"), -1);
  EXPECT_EQ(vlist_count(l), VLIST_MAXITEMS);
  EXPECT_EQ(vs_failures(), (std::vector<VsFailure>{{3000, 1000, 3, 1}}));
  EXPECT_EQ(vlist_set(l, 40000, "x"), -1);
}

// Put a free page far out in the file at the head of the whole-page chain.
void far_page(uint32_t page) {
  VOLDESC *d = vol_desc(vm_handle);
  ASSERT_EQ(pf_truncate(d->handle, int64_t(page + 1) * 512), 0);
  d->total = page + 1;
  uint8_t h[16] = {0xFF, 100, 100, 31};
  V_WRITE(vm_handle, page, 0, h, 16);
  d->head_page[31] = page;
  d->head_off[31] = 0;
}

TEST_F(VsList, ListPagesAndCellsStayBelowPage65536) {
  VLIST *l = vlist_create("L");
  far_page(70000);
  EXPECT_EQ(vs_expect_fatal([&] { vlist_append(l, "x"); }), (VS_FATAL{3000, 1000, 1}));
  far_page(70001);
  EXPECT_EQ(vs_expect_fatal([&] { vlist_create("M"); }), (VS_FATAL{3000, 1000, 1}));
  // Cell-tree nodes have 32-bit page numbers.
  far_page(70002);
  MATRIX *m = mat_create("m", nullptr, nullptr, 8);
  EXPECT_EQ(m->cells->root, 70002u);
  EXPECT_EQ(mat_set_cell(m, 3, 3, 3), 1);
  EXPECT_EQ(mat_get_cell(m, 3, 3), 3u);
}

int g_show_n = -1;
std::vector<int> g_show_calls;
void show(int n, int on) {
  g_show_n = n;
  g_show_calls.push_back(on);
}

TEST_F(VsList, SortOrdersTheFirst2499OrAll) {
  VLIST *l = vlist_create("L");
  std::mt19937 rng(7);
  std::vector<std::string> t;
  for (int i = 0; i < 3000; i++) {
    t.push_back(std::to_string(rng() % 100000));
    vlist_append(l, t.back().c_str());
  }
  static uint8_t recbuf[6024];
  vlist_set_sort_show(show);
  EXPECT_EQ(vlist_sort(l, recbuf, sizeof recbuf), 2499);
  vlist_set_sort_show(nullptr);
  EXPECT_EQ(g_show_n, 2499);
  EXPECT_EQ(g_show_calls, (std::vector<int>{1, 0}));
  std::vector<bool> seen(2499);
  for (int i = 0; i < 2499; i++) {
    int ix = vs_get16(recbuf + 2 * i);
    ASSERT_LT(ix, 2499);
    seen[size_t(ix)] = true;
    if (i) {
      EXPECT_LE(t[vs_get16(recbuf + 2 * (i - 1))], t[size_t(ix)]);
    }
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 2499);
  // A small buffer bounds the sort.
  EXPECT_EQ(vlist_sort(l, recbuf, 11), 5);
  // The sort without a limit orders every item and shows their number.
  g_show_calls.clear();
  vlist_set_sort_show(show);
  const std::vector<uint16_t> all = vlist_sort_all(l);
  vlist_set_sort_show(nullptr);
  EXPECT_EQ(g_show_n, 3000);
  EXPECT_EQ(g_show_calls, (std::vector<int>{1, 0}));
  ASSERT_EQ(all.size(), 3000u);
  std::vector<std::string> want = t;
  std::sort(want.begin(), want.end());
  for (size_t i = 0; i < all.size(); i++) EXPECT_EQ(t[all[i]], want[i]) << i;
}

TEST_F(VsList, ArenaExhaustionEndsTheRun) {
  int made = 0;
  VS_FATAL f = vs_expect_fatal([&] {
    for (;; made++) vlist_create("L");
  });
  EXPECT_EQ(f, (VS_FATAL{3000, 1000, 2}));
  EXPECT_EQ(made, 34999 / VLIST_HDR_SIZE);
}

// A look-up by text and a seek leave the position where walking the list
// leaves it: on the item found (its page in the header's image), or behind
// the last item; a list stretched by stepping past its end (items without
// a text) is walked, as before.
TEST_F(VsList, LookUpAndSeekEndWhereTheWalkEnds) {
  VLIST *l = vlist_create("walk");
  auto t = [](int i) {
    std::string s("T");
    s += std::to_string(i);
    return s;
  };
  for (int i = 0; i < 400; i++) ASSERT_EQ(vlist_append(l, t(i % 300).c_str()), i);
  for (int want : {0, 7, 124, 125, 299, 250}) {
    ASSERT_EQ(vlist_find(l, t(want).c_str()), want);
    EXPECT_EQ(l->cur, want);
    EXPECT_EQ(l->slot, want % VLIST_SLOTS);
    uint32_t addr = vs_get32(l->page + 12 + 4 * l->slot);
    char text[300];
    ASSERT_EQ(vstr_read(addr, text), 1);
    EXPECT_EQ(std::string(text), t(want));
  }
  EXPECT_EQ(vlist_find(l, "none"), -1);
  EXPECT_EQ(l->cur, 400);
  EXPECT_EQ(l->slot, 400 % VLIST_SLOTS);
  // A changed item is found under its new text only; the text's later
  // items stay.
  ASSERT_EQ(vlist_set(l, 5, "NEW"), 5);
  EXPECT_EQ(vlist_find(l, "NEW"), 5);
  EXPECT_EQ(vlist_find(l, "T5"), 305);
  vlist_seek(l, 321);
  EXPECT_EQ(text(l, 321), "T21");
  // Stepped past the end: one item without a text, which the walk reports.
  vlist_seek(l, vlist_count(l));
  vlist_next(l);
  ASSERT_EQ(vlist_count(l), 401);
  EXPECT_TRUE(vs_failures().empty());
  EXPECT_EQ(vlist_find(l, "absent"), -1);
  EXPECT_EQ(vs_failures(), (std::vector<VsFailure>{{3000, 1000, 1, 1}}));
  EXPECT_EQ(vlist_find(l, "T7"), 7);
}

// Long random sequences over interleaved lists against a model, with the
// page file's own pool of 80 buffers, so that pages are written back and
// loaded again.
TEST_F(VsList, RandomOperationsMatchAModel) {
  vm_stop(0);
  vm_pool_buffers = VS_NBUF;
  ASSERT_EQ(vm_start("virtual.vol"), 1);
  vm_pool_buffers = VS_CACHE_PAGES;
  std::mt19937 rng(20261226);
  const int nl = 20;
  std::vector<VLIST *> lists;
  std::vector<std::vector<std::string>> model(nl);
  for (int i = 0; i < nl; i++) lists.push_back(vlist_create(("list" + std::to_string(i)).c_str()));
  auto word = [&] {
    std::string s(1 + rng() % 3, ' ');
    for (char &c : s) c = char('A' + rng() % 6);
    return s;
  };
  for (int step = 0; step < 15000; step++) {
    int k = int(rng() % nl);
    VLIST *l = lists[size_t(k)];
    auto &m = model[size_t(k)];
    unsigned op = rng() % 100;
    if (op < 40) {
      std::string w = word();
      int got = vlist_find_or_add(l, w.c_str());
      auto it = std::find(m.begin(), m.end(), w);
      int want = int(it - m.begin());
      if (it == m.end()) m.push_back(w);
      ASSERT_EQ(got, want) << step;
    } else if (op < 60) {
      std::string w = word();
      ASSERT_EQ(vlist_append(l, w.c_str()), int(m.size()));
      m.push_back(w);
    } else if (op < 70) {
      int i = int(rng() % (m.size() + 130));
      std::string w = word();
      vlist_set(l, i, w.c_str());
      if (size_t(i) >= m.size()) m.resize(size_t(i) + 1);
      m[size_t(i)] = w;
    } else if (op < 99) {
      int i = int(rng() % (m.size() + 2));
      char buf[300];
      char *got = vlist_get(l, i, buf, sizeof buf);
      if (size_t(i) < m.size()) {
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(std::string(buf), m[size_t(i)]) << step;
      } else {
        ASSERT_EQ(got, nullptr);
      }
    } else if (rng() % 4 == 0) {
      vlist_clear(l);
      m.clear();
    }
    ASSERT_EQ(vlist_count(l), int(m.size()));
    ASSERT_EQ(vol_locks_held(), 0);
  }
  for (int k = 0; k < nl; k++)
    for (size_t i = 0; i < model[size_t(k)].size(); i++) ASSERT_EQ(text(lists[size_t(k)], int(i)), model[size_t(k)][i]);
  VSTATS st = vol_stats();
  RecordProperty("page_loads", int(st.loads));
  RecordProperty("write_backs", int(st.writebacks));
  EXPECT_GT(st.writebacks, 0);
  EXPECT_TRUE(vs_failures().empty());
}

}  // namespace
