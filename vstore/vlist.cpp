// Named lists: ordered arrays of texts kept in list pages of the page file
// (layout in vlist.h).
#include "vstore/vlist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vstore/vstore.h"

namespace {

std::deque<VLIST> g_lists;       // the header objects of this run
char g_item[512];                 // the static item buffer
void (*g_sort_show)(int, int) = nullptr;

// What a list's pages hold, kept beside them in memory: each item's text,
// the items of each text (ascending), and the list pages in chain order.
// A look-up by text and a seek by index then read no pages; both give what
// the walk over the pages gives. Only while it has every item (a list
// stretched by stepping past its end is walked).
// Texts looked up without copying them.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view t) const { return std::hash<std::string_view>{}(t); }
};
struct Index {
  std::vector<std::string> texts;
  std::unordered_map<std::string, std::vector<uint16_t>, TextHash, std::equal_to<>> items;
  std::vector<uint32_t> pages;
};
std::unordered_map<const VLIST *, Index> g_index;

// The list's index when it has every item, else null.
Index *indexed(const VLIST *l) {
  auto it = g_index.find(l);
  return it != g_index.end() && it->second.texts.size() == l->count ? &it->second : nullptr;
}

// The text of item `i` (the item at the end, or one already there) becomes
// `text`, as stored: cut to its longest.
void index_text(const VLIST *l, int i, const char *text) {
  Index &x = g_index[l];
  if ((size_t)i > x.texts.size()) return;   // not every item known: walks
  std::string t(text, std::min(std::strlen(text), size_t(VLIST_MAXTEXT)));
  if ((size_t)i == x.texts.size()) {
    x.texts.push_back(t);
  } else {
    auto old = x.items.find(x.texts[(size_t)i]);
    auto &v = old->second;
    v.erase(std::lower_bound(v.begin(), v.end(), (uint16_t)i));
    if (v.empty()) x.items.erase(old);
    x.texts[(size_t)i] = t;
  }
  auto &at = x.items[t];
  at.insert(std::lower_bound(at.begin(), at.end(), (uint16_t)i), (uint16_t)i);
}

void index_fresh(const VLIST *l, uint32_t first_page) {
  Index &x = g_index[l];
  x = Index{};
  x.pages.push_back(first_page);
}

uint32_t img_this(const VLIST *l) { return vs_get32(l->page); }

// Take a whole page for a list; list pages must lie below page 65536.
uint16_t list_page() {
  uint32_t p = 0;
  uint16_t off = 0;
  GET_SPACE(vm_handle, 512, p, off);
  if (p == 0 || p > 0xFFFF) vs_fatal(3000, 1000, 1);
  return uint16_t(p);
}

void img_fresh(VLIST *l, uint32_t self, uint32_t prev) {
  std::memset(l->page, 0, sizeof l->page);
  vs_put32(l->page, self);
  vs_put32(l->page + 8, prev);
}

void change_page(VLIST *l, uint32_t to) {
  if (l->dirty) V_WRITE(vm_handle, img_this(l), 0, l->page, 512);
  V_READ(vm_handle, to, 0, l->page, 512);
  l->dirty = 0;
}

uint32_t slot_addr(const VLIST *l) { return vs_get32(l->page + 12 + 4 * l->slot); }
void set_slot_addr(VLIST *l, uint32_t a) { vs_put32(l->page + 12 + 4 * l->slot, a); }

void copy_text(char *dst, size_t size, const char *src) { vs_copy(dst, size, src); }

// A new string cell with the text for the slot of the position.
void put_text(VLIST *l, const char *text) {
  int len = int(std::min(std::strlen(text), size_t(VLIST_MAXTEXT)));
  uint32_t a = vstr_alloc(len + 2);
  if (a == 0) vs_fatal(3000, 1000, 1);
  set_slot_addr(l, a);
  vstr_write(a, text);
  l->dirty = 1;
  index_text(l, l->cur, text);
}

}  // namespace

void vlist_objects_reset() {
  g_lists.clear();
  g_index.clear();
}

uint32_t vstr_alloc(int length) {
  uint32_t p = 0;
  uint16_t off = 0;
  GET_SPACE(vm_handle, length + 1, p, off);
  if (p > 0xFFFF) return 0;  // not addressable as page*65536 + offset
  if (off + length + 1 > VS_PAGE)
    vs_print("BAD GET_SPACE for %ld %d %d\n", long(p), int(off), length);
  return p << 16 | off;
}

void vstr_write(uint32_t addr, const char *text) {
  uint8_t cell[VLIST_MAXTEXT + 2];
  size_t len = std::min(std::strlen(text), size_t(VLIST_MAXTEXT));
  cell[0] = uint8_t(len + 1);
  std::memcpy(cell + 1, text, len);
  cell[len + 1] = 0;
  V_WRITE(vm_handle, addr >> 16, int(addr & 0xFFFF), cell, int(len + 2));
}

int vstr_read(uint32_t addr, char *buf) {
  uint32_t page = addr >> 16;
  int off = int(addr & 0xFFFF);
  buf[0] = 0;
  if (page == 0) return 0;
  uint8_t n = 0;
  V_READ(vm_handle, page, off, &n, 1);
  if (off + 1 + n > VS_PAGE) {
    vs_print("READ AT %ld %d amount %d\n", long(page), off, int(n));
    return 0;
  }
  V_READ(vm_handle, page, off + 1, buf, n);
  buf[n] = 0;  // a damaged cell still ends inside the buffer
  return 1;
}

VLIST *vlist_create(const char *name) {
  if (!arena_alloc(VLIST_HDR_SIZE)) vs_fatal(3000, 1000, 2);
  VLIST &l = g_lists.emplace_back();
  std::memset(&l, 0, sizeof l);
  copy_text(l.name, sizeof l.name, name);
  uint16_t p = list_page();
  img_fresh(&l, p, 0);
  l.first = l.last = p;
  l.dirty = 1;
  index_fresh(&l, p);
  return &l;
}

int vlist_count(const VLIST *l) { return l->count; }

char *vlist_name(VLIST *l, const char *name) {
  if (name && *name) copy_text(l->name, sizeof l->name, name);
  return l->name;
}

int vlist_next(VLIST *l) {
  if (++l->slot >= VLIST_SLOTS) {
    uint32_t next = vs_get32(l->page + 4);
    if (next) {
      change_page(l, next);
    } else {
      uint16_t np = list_page();
      uint32_t old = img_this(l);
      vs_put32(l->page + 4, np);
      V_WRITE(vm_handle, old, 0, l->page, 512);
      img_fresh(l, np, old);
      l->last = np;
      l->dirty = 1;
      g_index[l].pages.push_back(np);
    }
    l->slot = 0;
  }
  l->cur++;
  if (l->cur > l->count) l->count = l->cur;
  return 1;
}

int vlist_prev(VLIST *l) {
  if (l->slot > 0) {
    l->slot--;
    l->cur--;
    return 1;
  }
  uint32_t prev = vs_get32(l->page + 8);
  if (!prev) {
    l->cur = 0;
    l->slot = 0;
    return 0;
  }
  change_page(l, prev);
  l->slot = VLIST_SLOTS - 1;
  l->cur--;
  return 1;
}

void vlist_seek(VLIST *l, int index) {
  if (index == 0) {
    if (img_this(l) != l->first) change_page(l, l->first);
    l->cur = 0;
    l->slot = 0;
  }
  if (index == l->count) {
    if (img_this(l) != l->last) change_page(l, l->last);
    uint16_t s = 0;
    while (s < VLIST_SLOTS - 1 && vs_get32(l->page + 12 + 4 * s)) s++;
    l->slot = s;
    l->cur = l->count;
    return;
  }
  if (index == 0 || index > l->count) return;
  if (const Index *x = indexed(l)) {
    // Straight to the item's page: where the steps would end.
    uint32_t to = x->pages[(size_t)index / VLIST_SLOTS];
    if (img_this(l) != to) change_page(l, to);
    l->slot = uint16_t(index % VLIST_SLOTS);
    l->cur = uint16_t(index);
    return;
  }
  while (l->cur < index) vlist_next(l);
  while (l->cur > index)
    if (!vlist_prev(l)) break;
}

int vlist_append(VLIST *l, const char *text) {
  if (l->count >= VLIST_MAXITEMS) return vs_fail(3000, 1000, 3, 1) - 1;
  if (!text) text = "";
  vlist_seek(l, l->count);
  put_text(l, text);
  int r = l->cur;
  vlist_next(l);
  return r;
}

int vlist_find(VLIST *l, const char *text) {
  char want[VLIST_MAXTEXT + 1];
  copy_text(want, sizeof want, text);
  if (const Index *x = indexed(l)) {
    // The position ends where the walk below would leave it.
    auto it = x->items.find(std::string_view(want));
    int i = it == x->items.end() ? -1 : it->second.front();
    vlist_seek(l, i < 0 ? l->count : i);
    return i;
  }
  vlist_seek(l, 0);
  for (int i = 0; i < l->count; i++) {
    if (!vstr_read(slot_addr(l), g_item)) {
      vs_fail(3000, 1000, 1, 1);
      g_item[0] = 0;
    }
    if (std::strcmp(g_item, want) == 0) return i;
    vlist_next(l);
  }
  return -1;
}

int vlist_find_or_add(VLIST *l, const char *text) {
  int i = vlist_find(l, text);
  return i >= 0 ? i : vlist_append(l, text);
}

int vlist_set(VLIST *l, int index, const char *text) {
  if (index < 0 || index >= VLIST_MAXITEMS) return vs_fail(3000, 1000, 3, 1) - 1;
  if (!text) text = "";
  while (l->count < index + 1) vlist_append(l, "");
  vlist_seek(l, index);
  put_text(l, text);
  return index;
}

char *vlist_get(VLIST *l, int index, char *buf, size_t size) {
  if (index < 0 || index >= l->count) return nullptr;
  vlist_seek(l, index);
  if (!vstr_read(slot_addr(l), g_item)) {
    vs_fail(3000, 1000, 1, 1);
    g_item[0] = 0;
  }
  if (buf) copy_text(buf, size, g_item);
  return g_item;
}

char *vlist_item(VLIST *l, int index) {
  if (index < 0 || index >= l->count) {
    g_item[0] = 0;
    return g_item;
  }
  vlist_get(l, index, nullptr, 0);
  return g_item;
}

VLIST *vlist_clear(VLIST *l) {
  uint16_t p = list_page();
  img_fresh(l, p, 0);
  l->count = l->cur = l->slot = 0;
  l->first = l->last = p;
  l->dirty = 1;
  index_fresh(l, p);
  return l;
}

void vlist_set_sort_show(void (*fn)(int, int)) { g_sort_show = fn; }

namespace {

// The indices of the first n items in ascending byte order of their texts,
// with the progress display around the sort.
std::vector<uint16_t> sorted_indices(VLIST *l, int n) {
  if (g_sort_show) g_sort_show(n, 1);
  // Read each text once; the order then depends on the texts alone.
  std::vector<std::string> text(size_t(n > 0 ? n : 0));
  for (int i = 0; i < n; i++) text[size_t(i)] = vlist_item(l, i);
  std::vector<uint16_t> idx(text.size());
  for (int i = 0; i < n; i++) idx[size_t(i)] = uint16_t(i);
  std::sort(idx.begin(), idx.end(), [&](uint16_t a, uint16_t b) {
    return std::strcmp(text[a].c_str(), text[b].c_str()) < 0;
  });
  if (g_sort_show) g_sort_show(n, 0);
  return idx;
}

}  // namespace

int vlist_sort(VLIST *l, uint8_t *buf, size_t size) {
  int n = std::min<int>(l->count, VLIST_SORTMAX);
  n = std::min<int>(n, int(size / 2));
  const std::vector<uint16_t> idx = sorted_indices(l, n);
  for (int i = 0; i < n; i++) vs_put16(buf + 2 * i, idx[size_t(i)]);
  return n;
}

std::vector<uint16_t> vlist_sort_all(VLIST *l) { return sorted_indices(l, l->count); }
