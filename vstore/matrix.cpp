// Sparse matrices and their cell B+-trees (node layout in matrix.h).
//
// Every node on a descent path stays locked in the buffer pool until the
// step below it returns. Splits: a leaf keeps its key as a copy in the
// parent, an inner node moves the key up. The root keeps its page: a root
// split moves its halves to two new pages; any other split gives the left
// half to a new page.
#include "vstore/matrix.h"

#include <cstring>
#include <deque>

#include "vstore/vstore.h"

namespace {

std::deque<MATRIX> g_mats;
std::deque<CELLTREE> g_trees;

int n_width(const uint8_t *n) { return n[24]; }
int n_esz(const uint8_t *n) { return n[24] + 4; }
uint8_t *n_entry(uint8_t *n, int i) { return n + MT_HDR + i * n_esz(n); }
const uint8_t *n_entry(const uint8_t *n, int i) { return n + MT_HDR + i * n_esz(n); }
uint32_t n_parent(const uint8_t *n) { return vs_get32(n + 7); }
uint32_t n_prev(const uint8_t *n) { return vs_get32(n + 11); }
uint32_t n_right(const uint8_t *n) { return vs_get32(n + 19); }

// A node image that cannot be a node of this tree ends the run before any
// entry is read outside the page.
void n_check(const uint8_t *n) {
  int w = n[24];
  bool ok = (w == 1 || w == 2 || w == 4) && (n[1] == 1 || w == 4) &&
            MT_HDR + n[0] * (w + 4) <= VS_PAGE;
  if (!ok) vs_fatal(1001, 1000, 3);
}

void n_init(uint8_t *n, uint32_t self, int leaf, int width) {
  std::memset(n, 0, VS_PAGE);
  n[1] = uint8_t(leaf);
  vs_put32(n + 3, self);
  n[23] = 1;
  n[24] = uint8_t(width);
}

void n_links(uint8_t *n, uint32_t parent, uint32_t prev, uint32_t next) {
  vs_put32(n + 7, parent);
  vs_put32(n + 11, prev);
  vs_put32(n + 15, next);
}

// Copy entries [from, to) of src to the front of dst (same width).
void n_take(uint8_t *dst, const uint8_t *src, int from, int to) {
  int esz = n_esz(src);
  std::memmove(dst + MT_HDR, src + MT_HDR + from * esz, size_t((to - from) * esz));
  dst[0] = uint8_t(to - from);
}

uint32_t new_node(CELLTREE *t) {
  uint32_t p = 0;
  uint16_t off = 0;
  if (!GET_SPACE(t->vol, 512, p, off) || p == 0) vs_fatal(1001, 1000, 2);
  return p;
}

uint32_t key_of(const uint8_t *e) { return vs_get32(e); }

// The separator of a left half that keeps its last key: that entry with
// the left node as child.
void leaf_separator(uint8_t *out, const uint8_t *left, uint32_t left_page) {
  std::memset(out, 0, 20);
  std::memcpy(out, n_entry(left, left[0] - 1), 4);
  vs_put32(out + 4, left_page);
}

// An inner left half gives up its last entry: its child becomes the
// rightmost child and its key moves up with the left node as child.
void inner_separator(uint8_t *out, uint8_t *left, uint32_t left_page) {
  const uint8_t *last = n_entry(left, left[0] - 1);
  std::memset(out, 0, 20);
  std::memcpy(out, last, 4);
  vs_put32(out + 4, left_page);
  vs_put32(left + 19, vs_get32(last + 4));
  left[0]--;
}

int split(CELLTREE *t, uint8_t *n, uint32_t page, uint8_t *entry, int pos) {
  const int cnt = n[0];
  const int half = cnt / 2;
  const int w = n_width(n);
  const bool leaf = n[1] == 1;
  uint8_t pending[20];
  std::memcpy(pending, entry, 20);
  uint8_t sep[20];
  if (n_parent(n) == 0) {
    // The root keeps its page; its halves go to two new pages.
    uint32_t a = new_node(t), b = new_node(t);
    uint8_t A[VS_PAGE], B[VS_PAGE];
    n_init(A, a, leaf, w);
    n_links(A, page, 0, b);
    n_take(A, n, 0, half);
    if (!leaf) {
      inner_separator(sep, A, a);
      if (pos < half) mtree_leaf_insert(t, A, pending, pos);
    } else {
      if (pos < half) mtree_leaf_insert(t, A, pending, pos);
      leaf_separator(sep, A, a);
    }
    n_init(B, b, leaf, w);
    n_links(B, page, a, 0);
    n_take(B, n, half, cnt);
    if (!leaf) vs_put32(B + 19, n_right(n));
    if (pos >= half) mtree_leaf_insert(t, B, pending, pos - half);
    V_WRITE(t->vol, a, 0, A, VS_PAGE);
    V_WRITE(t->vol, b, 0, B, VS_PAGE);
    n_init(n, page, 0, 4);
    n[0] = 1;
    vs_put32(n + 19, b);
    std::memcpy(n + MT_HDR, sep, 8);
    vol_unlock_page(t->vol, page, 1);
    return MT_DONE;
  }
  // Any other node: a new page takes the left half.
  uint32_t np = new_node(t);
  uint8_t N[VS_PAGE];
  n_init(N, np, leaf, w);
  n_links(N, n_parent(n), n_prev(n), page);
  n_take(N, n, 0, half);
  if (n_prev(n)) {
    uint8_t link[4];
    vs_put32(link, np);
    V_WRITE(t->vol, n_prev(n), 15, link, 4);
    uint8_t one = 1;
    V_WRITE(t->vol, n_prev(n), 23, &one, 1);
  }
  n_take(n, n, half, cnt);
  vs_put32(n + 11, np);
  n[23] = 1;
  if (!leaf) inner_separator(sep, N, np);
  if (pos < half)
    mtree_leaf_insert(t, N, pending, pos);
  else
    mtree_leaf_insert(t, n, pending, pos - half);
  if (leaf) leaf_separator(sep, N, np);
  std::memcpy(entry, sep, 20);
  V_WRITE(t->vol, np, 0, N, VS_PAGE);
  vol_unlock_page(t->vol, page, 1);
  return MT_SPLIT;
}

}  // namespace

void mat_objects_reset() {
  g_mats.clear();
  g_trees.clear();
}

void vs_objects_reset() {
  vlist_objects_reset();
  mat_objects_reset();
}

int mtree_node_search(const uint8_t *n, uint8_t entry[20], int &pos) {
  const int cnt = n[0];
  const int esz = n_esz(n);
  const bool inner = n[1] == 0;
  const uint32_t key = key_of(entry);
  if (cnt == 0) {
    pos = 0;
    if (inner) vs_put32(entry + 4, n_right(n));
    return MT_ABOVE;
  }
  int lo = 0, hi = cnt;
  for (;;) {
    int mid = (lo + hi) / 2;
    uint32_t k = key_of(n_entry(n, mid));
    if (key == k) {
      std::memcpy(entry, n_entry(n, mid), size_t(esz));
      pos = mid;
      return MT_FOUND;
    }
    if (key > k) {
      lo = (lo + hi + 1) / 2;
      if (lo == cnt) {
        pos = cnt;
        if (inner) vs_put32(entry + 4, n_right(n));
        return MT_ABOVE;
      }
    } else if (hi != lo) {
      hi = mid;
    } else {
      std::memcpy(entry, n_entry(n, mid), size_t(esz));
      pos = mid;
      return MT_BELOW;
    }
  }
}

int mtree_leaf_insert(CELLTREE *, uint8_t *n, const uint8_t *entry, int pos) {
  const int cnt = n[0];
  const int esz = n_esz(n);
  if ((cnt + 1) * esz + MT_HDR > VS_PAGE) return MT_SPLIT;
  uint8_t *at = n_entry(n, pos);
  std::memmove(at + esz, at, size_t((cnt - pos) * esz));
  std::memcpy(at, entry, size_t(esz));
  n[0] = uint8_t(cnt + 1);
  n[23] = 1;
  return MT_DONE;
}

void mtree_replace_entry(uint8_t *n, const uint8_t *entry, int pos) {
  std::memcpy(n_entry(n, pos), entry, size_t(n_esz(n)));
  n[23] = 1;
}

CELLTREE *mtree_create(int vol, const char *name, int width) {
  if (!arena_alloc(CELLTREE_HDR_SIZE)) vs_fatal(1001, 1000, 1);
  CELLTREE &t = g_trees.emplace_back();
  std::memset(&t, 0, sizeof t);
  vs_copy(t.name, sizeof t.name, name);
  t.vol = vol;
  t.root = new_node(&t);
  uint8_t n[VS_PAGE];
  n_init(n, t.root, 1, width);
  V_WRITE(vol, t.root, 0, n, VS_PAGE);
  return &t;
}

int mtree_search(CELLTREE *t, uint8_t entry[20], uint32_t node) {
  uint32_t page = node ? node : t->root;
  uint8_t *n = vol_lock_page(t->vol, page);
  n_check(n);
  int pos = 0;
  if (n[1] == 1) {
    int r = mtree_node_search(n, entry, pos);
    vol_unlock_page(t->vol, page, 0);
    return r;
  }
  uint8_t probe[20] = {};
  std::memcpy(probe, entry, 4);
  mtree_node_search(n, probe, pos);
  int r = mtree_search(t, entry, vs_get32(probe + 4));
  vol_unlock_page(t->vol, page, 0);
  return r;
}

int mtree_insert(CELLTREE *t, uint8_t entry[20], uint32_t node) {
  uint32_t page = node ? node : t->root;
  uint8_t *n = vol_lock_page(t->vol, page);
  n_check(n);
  uint8_t probe[20] = {};
  std::memcpy(probe, entry, 4);
  int pos = 0;
  int r = mtree_node_search(n, probe, pos);
  if (n[1] == 1) {
    if (r == MT_FOUND) {
      mtree_replace_entry(n, entry, pos);
      vol_unlock_page(t->vol, page, 1);
      return MT_DONE;
    }
  } else {
    int rr = mtree_insert(t, entry, vs_get32(probe + 4));
    if (rr != MT_SPLIT) {
      vol_unlock_page(t->vol, page, 0);
      return rr;
    }
  }
  if (mtree_leaf_insert(t, n, entry, pos) == MT_DONE) {
    vol_unlock_page(t->vol, page, 1);
    return MT_DONE;
  }
  return split(t, n, page, entry, pos);
}

MATRIX *mat_create(const char *name, VLIST *rows, VLIST *cols, int bits) {
  if (!arena_alloc(MATRIX_HDR_SIZE)) vs_fatal(2000, 2000, 2);
  MATRIX &m = g_mats.emplace_back();
  std::memset(&m, 0, sizeof m);
  vs_copy(m.name, sizeof m.name, name);
  if (rows) vs_copy(m.rowname, sizeof m.rowname, rows->name);
  if (cols) vs_copy(m.colname, sizeof m.colname, cols->name);
  m.rows = rows;
  m.cols = cols;
  m.bits = int16_t(bits);
  int width = bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
  m.cells = mtree_create(vm_handle, m.name, width);
  if (!m.cells) vs_fatal(2000, 2000, 3);
  return &m;
}

namespace {

long g_cell_reads = 0;

// The value of a leaf entry as the matrix's cell width reads it.
uint32_t cell_value(const MATRIX *m, const uint8_t *e) {
  switch (m->bits) {
    case 1: return e[4] & 1u;
    case 2: return e[4] & 3u;
    case 4: return e[4] & 0xFu;
    case 8: return e[4];
    case 16: return vs_get16(e + 4);
    case 32: return vs_get32(e + 4);
    default: return uint32_t(vs_fail(2000, 2000, 4, 1));
  }
}

}  // namespace

uint32_t mat_get_cell(MATRIX *m, int row, int col) {
  if (row < 0 || row >= 32768 || col < 0 || col >= 32768) return uint32_t(vs_fail(2000, 2000, 5, 1));
  uint8_t e[20] = {};
  vs_put32(e, uint32_t(row) << 16 | uint32_t(col));
  g_cell_reads++;
  if (mtree_search(m->cells, e, 0) != MT_FOUND) return 0;
  return cell_value(m, e);
}

long mat_cell_reads() { return g_cell_reads; }
void mat_cell_reads_reset() { g_cell_reads = 0; }

int mat_row_cells(MATRIX *m, int row, int col, int max, int *cols, uint32_t *values) {
  if (!m || !m->cells || row < 0 || row >= 32768 || col >= 32768 || max <= 0) return 0;
  if (col < 0) col = 0;
  const uint32_t from = uint32_t(row) << 16 | uint32_t(col);
  const uint32_t last = uint32_t(row) << 16 | 0xFFFFu;
  const int vol = m->cells->vol;
  // Down to the leaf that holds the first key at or after `from`; each node
  // is let go once its child is known.
  uint32_t page = m->cells->root;
  for (;;) {
    const uint8_t *n = vol_lock_page(vol, page);
    n_check(n);
    if (n[1] == 1) {
      vol_unlock_page(vol, page, 0);
      break;
    }
    uint8_t probe[20] = {};
    vs_put32(probe, from);
    int pos = 0;
    mtree_node_search(n, probe, pos);
    const uint32_t child = vs_get32(probe + 4);
    vol_unlock_page(vol, page, 0);
    if (child == 0) return 0;
    page = child;
  }
  int got = 0;
  while (page != 0 && got < max) {
    const uint8_t *n = vol_lock_page(vol, page);
    n_check(n);
    bool past = false;
    for (int i = 0; i < n[0] && got < max; i++) {
      const uint8_t *e = n_entry(n, i);
      const uint32_t key = key_of(e);
      if (key < from) continue;
      if (key > last) {
        past = true;
        break;
      }
      const uint32_t v = cell_value(m, e);
      if (v == 0) continue;
      cols[got] = int(key & 0xFFFFu);
      values[got] = v;
      got++;
      g_cell_reads++;
    }
    const uint32_t next = vs_get32(n + 15);
    vol_unlock_page(vol, page, 0);
    if (past) break;
    page = next;
  }
  return got;
}

int mat_set_cell(MATRIX *m, int row, int col, uint32_t value) {
  if (value == 0) return 0;
  // A write that cannot be made ends the run: the analysis would otherwise
  // go on with a cell silently missing.
  if (row < 0 || row >= 32768 || col < 0 || col >= 32768) vs_fatal(2000, 2000, 6);
  if (vol_any_locked()) vs_fatal(12, 12, 12);
  uint8_t e[20] = {};
  vs_put32(e, uint32_t(row) << 16 | uint32_t(col));
  if (m->bits <= 8)
    e[4] = uint8_t(value);
  else if (m->bits <= 16)
    vs_put16(e + 4, uint16_t(value));
  else
    vs_put32(e + 4, value);
  mtree_insert(m->cells, e, 0);
  if (vol_any_locked()) vs_fatal(13, 13, 13);
  return 1;
}

char *mat_name(MATRIX *m, const char *name) {
  if (name && *name) {
    vs_copy(m->name, sizeof m->name, name);
  }
  return m->name;
}
