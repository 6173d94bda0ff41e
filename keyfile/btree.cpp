// B-tree indexes: search, stepping, insert with splits, delete.
//
// Searches read a node's entries where they lie in its buffer; only a
// compressed node, whose entries can be read from its first one on only, is
// decoded into a list first. An insert or delete that keeps an uncompressed
// node within its limits shifts the entries in place; a split, and every
// change of a compressed node, decodes the entries into a list, changes it
// and encodes it back into the buffer before the next node is asked of the
// cache, so a buffer given up to the cache never holds half a change.
// Buffers in use are pinned; a cache of three buffers is enough for a split
// (old, new, right neighbour, parent).
#include <algorithm>

#include "keyfile/isam.h"

namespace {

enum Mode { M_DESCENT, M_EXACT, M_GE };
enum Answer { A_HERE, A_NOTHERE, A_RIGHT };

struct SearchResult {
  Answer ans;
  int entry;     // 1-based entry answered (insert position when not found)
  int cmp;       // result of the last comparison (0: found exactly)
};

// The entries of one node as a search sees them: in place in the node's
// buffer, or (compressed nodes) in a decoded list.
struct View {
  const uint8_t *base = nullptr;   // first entry, in place
  int n = 0, esz = 0, koff = 0;
  bool ptr = false;
  const NENT *ents = nullptr;      // decoded entries
  const uint8_t *key(int i) const { return ents ? ents[i].key : base + (size_t)i * esz + koff; }
  uint32_t pointer(int i) const { return ents ? ents[i].ptr : ptr ? get32(base + (size_t)i * esz) : 0; }
};

View list_view(const std::vector<NENT> &ents) {
  View v;
  v.ents = ents.data();
  v.n = (int)ents.size();
  return v;
}

// Entry geometry of an uncompressed node.
int entry_size(const TREEINFO &t, bool leaf) { return (!leaf || !t.dups ? 4 : 0) + t.k; }

// The view of a node; a compressed node is decoded into `ents`. A node
// whose counts do not fit its bytes is fatal, as its decoding is.
View view_of(const TREEINFO &t, const NODEBUF *b, std::vector<NENT> &ents) {
  if (t.comp) {
    isam_node_decode(t, b, ents);
    return list_view(ents);
  }
  const uint8_t *a = b->area.data();
  bool leaf = a[12] != 0;
  int count = (int16_t)get16(a + 8), used = (int16_t)get16(a + 10);
  int limit = leaf ? t.leaflim : t.intlim;
  int esz = entry_size(t, leaf);
  if (count < 0 || used < 0 || used > limit || count * esz != used) isam_fatal(232);
  View v;
  v.base = a + 14;
  v.n = count;
  v.esz = esz;
  v.ptr = !leaf || !t.dups;
  v.koff = v.ptr ? 4 : 0;
  return v;
}

// Walks are bounded by the number of nodes the file can hold, so damaged
// links end in an error instead of an endless walk.
int64_t walk_limit(const TREEINFO &t) {
  int64_t le = (int32_t)isam.fcb[t.host].h32(H_LOGEND);
  return le / std::max(t.nodesize, 1) + 4;
}

int32_t right_of(const NODEBUF *b) { return (int32_t)get32(b->area.data()); }
int32_t left_of(const NODEBUF *b) { return (int32_t)get32(b->area.data() + 4); }
bool is_leaf(const NODEBUF *b) { return b->area[12] != 0; }
int count_of(const NODEBUF *b) { return (int16_t)get16(b->area.data() + 8); }

const uint8_t *high_key(const TREEINFO &t, const NODEBUF *b) {
  return b->area.data() + isam_high_key_offset(t);
}

// Only the sign of a comparison is used here.
int cmp(const TREEINFO &t, const uint8_t *a, const uint8_t *b) {
  if (t.plain) return isam_plain_compare(a, b, t.k);
  return t.word ? isam_word_compare(a, b, t.k) : isam_key_compare(a, b, t.k, t.keytype);
}

SearchResult node_search_raw(const TREEINFO &t, const NODEBUF *b, const View &v, const uint8_t *key, Mode mode) {
  int n = v.n;
  bool leaf = is_leaf(b);
  if (leaf) {
    int c = cmp(t, key, high_key(t, b));
    if (c > 0) return {A_RIGHT, 0, c};
    if (mode == M_GE && n == 0 && right_of(b) != 0) return {A_RIGHT, 0, c};
  } else if (!t.comp && n > 0) {
    int c = cmp(t, key, v.key(n - 1));
    if (c > 0) return {A_RIGHT, 0, c};
  }
  if (n == 0) return {A_NOTHERE, 0, 1};
  // First entry at or above the key (entries rise strictly).
  int lo = 0, hi = n;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    if (cmp(t, v.key(mid), key) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo < n) {
    int c = cmp(t, key, v.key(lo));
    if (c == 0) return {A_HERE, lo + 1, 0};
    return {mode == M_EXACT ? A_NOTHERE : A_HERE, lo + 1, c};
  }
  int c = cmp(t, key, v.key(n - 1));
  if (!leaf && t.comp) return {A_RIGHT, 0, c};
  if (mode != M_GE || right_of(b) == 0) return {A_NOTHERE, n + 1, c};
  return {A_RIGHT, 0, c};
}

// A key above the infinite key (possible only for the real key types) would
// move right off the edge of the tree: on the right edge it stays.
SearchResult node_search(const TREEINFO &t, const NODEBUF *b, const View &v, const uint8_t *key, Mode mode) {
  SearchResult r = node_search_raw(t, b, v, key, mode);
  if (r.ans != A_RIGHT || right_of(b) != 0) return r;
  int n = v.n;
  if (is_leaf(b)) return {A_NOTHERE, n + 1, r.cmp};
  return n ? SearchResult{A_HERE, n, r.cmp} : SearchResult{A_NOTHERE, 0, r.cmp};
}

// Decoded entries of the compressed node last searched. Never destroyed:
// the exit path closes sets (and so walks trees) after static objects are
// gone.
std::vector<NENT> &scratch = *new std::vector<NENT>;

struct Found {
  NODEBUF *leaf = nullptr;
  View v;                      // the leaf's entries
  SearchResult r{A_NOTHERE, 0, 1};
  std::vector<int32_t> path;
};

// Descends from the root to the leaf where `key` belongs. False with *err
// set on an I/O error; true with f.leaf null when the index is empty.
bool descend(const TREEINFO &t, const uint8_t *key, Mode mode, Found &f, int *err, bool keep_path,
             int fatal_entry, int fatal_node, std::vector<NENT> &ents) {
  FCB *m = &isam.fcb[t.file];
  int32_t pos = (int32_t)m->h32(H_ROOT);
  f.leaf = nullptr;
  f.path.clear();
  if (pos == 0) return true;
  int64_t limit = walk_limit(t);
  for (int64_t steps = 0;; steps++) {
    if (steps > limit || pos == 0) isam_fatal(fatal_node);
    NODEBUF *b = isam_get_node(pos, m, err);
    if (!b) return false;
    View v = view_of(t, b, ents);
    if (!is_leaf(b)) {
      SearchResult r = node_search(t, b, v, key, M_DESCENT);
      if (r.ans == A_RIGHT) {
        pos = right_of(b);
        continue;
      }
      if (r.ans != A_HERE) isam_fatal(fatal_entry);
      if (keep_path) {
        if (f.path.size() >= 9) isam_fatal(240);
        f.path.push_back(pos);
      }
      pos = (int32_t)v.pointer(r.entry - 1);
      continue;
    }
    SearchResult r = node_search(t, b, v, key, mode);
    if (r.ans == A_RIGHT) {
      pos = right_of(b);
      continue;
    }
    f.leaf = b;
    f.v = v;
    f.r = r;
    return true;
  }
}

uint32_t entry_record(const TREEINFO &t, const View &v, int i) {
  return t.dups ? get32be(v.key(i) + t.k - 4) : v.pointer(i);
}

void set_cursor(const TREEINFO &t, NODEBUF *b, int entry) {
  FCB &m = isam.fcb[t.file];
  m.curnode = b ? b->pos : 0;
  m.curentry = (int16_t)entry;
  if (b) b->cur_entry = (int16_t)entry;
}

// Stores entries [from, to) into a node and sets its count and bytes used.
void store(const TREEINFO &t, NODEBUF *b, const std::vector<NENT> &ents, size_t from, size_t to) {
  bool leaf = is_leaf(b);
  uint8_t *a = b->area.data();
  int limit = leaf ? t.leaflim : t.intlim;
  int used = isam_node_encode(t, ents, from, to, leaf, a, 14 + limit);
  if (used < 0) isam_fatal(235);
  std::fill(a + 14 + used, a + 14 + limit, 0);
  put16(a + 10, (uint16_t)used);
  isam_node_touch(b, (int)(to - from));
}

// In an uncompressed node: entry `e` inserted at 1-based position `at` in
// place, when the node keeps within its byte limit; the node's bytes are
// then those store() would give. False when it does not fit.
bool insert_in_place(const TREEINFO &t, NODEBUF *b, int at, const NENT &e) {
  uint8_t *a = b->area.data();
  bool leaf = is_leaf(b);
  int limit = leaf ? t.leaflim : t.intlim;
  int esz = entry_size(t, leaf);
  int count = count_of(b), used = (int16_t)get16(a + 10);
  if (used + esz > limit) return false;
  uint8_t *p = a + 14 + (size_t)(at - 1) * esz;
  std::memmove(p + esz, p, (size_t)(used - (at - 1) * esz));
  bool ptr = !leaf || !t.dups;
  if (ptr) put32(p, e.ptr);
  std::memcpy(p + (ptr ? 4 : 0), e.key, (size_t)t.k);
  used += esz;
  std::fill(a + 14 + used, a + 14 + limit, 0);
  put16(a + 10, (uint16_t)used);
  isam_node_touch(b, count + 1);
  return true;
}

// In an uncompressed node: the entry at 1-based position `at` removed in
// place, leaving the bytes store() would give.
void delete_in_place(const TREEINFO &t, NODEBUF *b, int at) {
  uint8_t *a = b->area.data();
  bool leaf = is_leaf(b);
  int limit = leaf ? t.leaflim : t.intlim;
  int esz = entry_size(t, leaf);
  int count = count_of(b), used = (int16_t)get16(a + 10);
  uint8_t *p = a + 14 + (size_t)(at - 1) * esz;
  std::memmove(p, p + esz, (size_t)(used - at * esz));
  used -= esz;
  std::fill(a + 14 + used, a + 14 + limit, 0);
  put16(a + 10, (uint16_t)used);
  isam_node_touch(b, count - 1);
}

int nodes_bytes(const TREEINFO &t, const std::vector<NENT> &ents, size_t from, size_t to, bool leaf) {
  int n = 0;
  for (size_t i = from; i < to; i++) n += isam_entry_bytes(t, i > from ? &ents[i - 1] : nullptr, ents[i], leaf);
  return n;
}

// A new node of the tree, in a buffer of the cache: at the end of the index
// file, or as a 0xFBFB block at the end of the variable-length data file.
// When the node cannot be set up the space is given back, so the data
// file's chain of blocks stays whole.
int alloc_node(const TREEINFO &t, bool leaf, NODEBUF **out) {
  FCB *host = &isam.fcb[t.host];
  FCB *m = &isam.fcb[t.file];
  int err = 0;
  int64_t size = t.freespace ? t.nodesize + 6 : t.nodesize;
  int64_t p = isam_extend(host, size, &err);
  if (p < 0) return err;
  auto give_back = [&]() {
    if ((int64_t)(int32_t)host->h32(H_LOGEND) == p + size - 1) host->s32(H_LOGEND, (uint32_t)(p - 1));
  };
  int32_t pos = (int32_t)(t.freespace ? p + 6 : p);
  NODEBUF *b = isam_new_node(pos, m, leaf);
  if (!b) {
    give_back();
    return IE_WRITE;
  }
  if (t.freespace) {
    uint8_t h[6];
    put16(h, VB_NODE);
    put16(h + 2, (uint16_t)t.nodesize);
    put16(h + 4, (uint16_t)t.nodesize);
    if ((err = isam_io(true, host, p, h, 6))) {
      isam_node_release(b);
      give_back();
      return err;
    }
  }
  *out = b;
  return 0;
}

int new_root(const TREEINFO &t, const std::vector<NENT> &ents, bool leaf) {
  NODEBUF *b = nullptr;
  int e = alloc_node(t, leaf, &b);
  if (e) return e;
  FCB *m = &isam.fcb[t.file];
  NodePin pin(b);
  if (leaf) isam_infinite_key(b->area.data() + isam_high_key_offset(t), t.k, t.keytype);
  store(t, b, ents, 0, ents.size());
  m->s32(H_ROOT, (uint32_t)b->pos);
  return 0;
}

// Inserts `e` at 1-based position `at` of node `b` (decoded in `ents`),
// splitting upwards as needed.
int node_insert(const TREEINFO &t, NODEBUF *b, std::vector<NENT> ents, int at, NENT e,
                std::vector<int32_t> path) {
  FCB *m = &isam.fcb[t.file];
  // Once a node is split the split cannot be taken back: a failure to reach
  // the right neighbour or the parent, or to split the parent in turn,
  // leaves the tree half split, and the set is given up for recovery
  // (which rebuilds the indexes from the data file).
  bool split_done = false;
  auto half_split = [&]() {
    isam.fcb[t.host].failed = true;
    return IE_UNDOFAIL;
  };
  for (;;) {
    bool leaf = is_leaf(b);
    NodePin pin(b);
    uint8_t saved_high[ISAM_MAXKEY] = {};
    if (leaf) std::memcpy(saved_high, high_key(t, b), (size_t)t.k);
    ents.insert(ents.begin() + (at - 1), e);
    int limit = leaf ? t.leaflim : t.intlim;
    if (nodes_bytes(t, ents, 0, ents.size(), leaf) <= limit) {
      store(t, b, ents, 0, ents.size());
      return 0;
    }
    // Split: entries 1..g stay, g+1..d move to a new node to the right.
    size_t d = ents.size(), g = d / 2;
    int32_t oldpos = b->pos;
    NODEBUF *nb = nullptr;
    int err = alloc_node(t, leaf, &nb);
    if (err) return split_done ? half_split() : err;
    int32_t newpos = nb->pos;
    NodePin npin(nb);
    NENT sep{};
    sep.ptr = (uint32_t)oldpos;
    std::memcpy(sep.key, ents[g - 1].key, sizeof sep.key);
    int32_t oldright = right_of(b);
    if (leaf) {
      std::memcpy(nb->area.data() + isam_high_key_offset(t), saved_high, (size_t)t.k);
      std::memcpy(b->area.data() + isam_high_key_offset(t), sep.key, (size_t)t.k);
      put32(nb->area.data() + 4, (uint32_t)oldpos);
    }
    put32(nb->area.data(), (uint32_t)oldright);
    put32(b->area.data(), (uint32_t)newpos);
    store(t, b, ents, 0, g);
    store(t, nb, ents, g, d);
    // Both halves are in their buffers: the cache may now write them back.
    pin.release();
    npin.release();
    split_done = true;
    if (leaf && oldright != 0) {
      NODEBUF *rb = isam_get_node(oldright, m, &err);
      if (!rb) return half_split();
      put32(rb->area.data() + 4, (uint32_t)newpos);
      isam_node_touch(rb, count_of(rb));
    }
    if (path.empty()) {
      NENT hi{};
      hi.ptr = (uint32_t)newpos;
      isam_infinite_key(hi.key, t.k, t.keytype);
      std::vector<NENT> two{sep, hi};
      return new_root(t, two, false) ? half_split() : 0;
    }
    int32_t ppos = path.back();
    path.pop_back();
    NODEBUF *pb = nullptr;
    int64_t limitw = walk_limit(t);
    for (int64_t steps = 0;; steps++) {
      if (steps > limitw || ppos == 0) isam_fatal(219);
      pb = isam_get_node(ppos, m, &err);
      if (!pb) return half_split();
      isam_node_decode(t, pb, ents);
      SearchResult r = node_search(t, pb, list_view(ents), sep.key, M_DESCENT);
      if (r.ans == A_RIGHT) {
        ppos = right_of(pb);
        continue;
      }
      if (r.ans != A_HERE) isam_fatal(218);
      at = r.entry;
      break;
    }
    if (ents[(size_t)at - 1].ptr != (uint32_t)oldpos) isam_fatal(218);
    ents[(size_t)at - 1].ptr = (uint32_t)newpos;
    e = sep;
    b = pb;
  }
}

}  // namespace

int isam_high_key_offset(const TREEINFO &t) { return 14 + t.leaflim; }

int isam_tree_info(int file, TREEINFO &t) {
  int err = 0;
  FCB *m = isam_fcb(file, &err);
  if (!m) return err;
  int type = m->h16(H_TYPE);
  if (type == FT_FIXED) return IE_FILEKIND;
  t.file = file;
  t.host = isam_host_of(file);
  t.k = m->h16(H_KEYLEN);
  t.keytype = m->h8(H_KEYTYPE);
  t.dups = m->h8(H_DUPS) != 0;
  t.comp = t.keytype & 0x0C;
  t.kp = t.k + ((t.comp & 4) ? 1 : 0) + ((t.comp & 8) ? 1 : 0);
  t.c = t.dups ? t.k - 4 : t.k;
  t.nodesize = m->h16(H_NODESIZE);
  t.leafslots = m->h16(H_LEAFSLOTS);
  t.leaflim = m->h16(H_LEAFLIM);
  t.intlim = m->h16(H_INTLIM);
  t.intents = m->h16(H_INTENTS);
  t.member = m->h16(H_MEMBER);
  t.freespace = type == FT_VAR;
  t.plain = isam_plain_keys(t.keytype);
  t.word = isam_word_keys(t.keytype, t.k);
  return 0;
}

uint32_t isam_find_equal(int file, const uint8_t *key, int *err) {
  TREEINFO t;
  if ((*err = isam_tree_info(file, t))) return 0;
  Found f;
  if (!descend(t, key, M_EXACT, f, err, false, 214, 215, scratch)) return 0;
  if (!f.leaf || f.r.ans != A_HERE || f.r.cmp != 0) {
    set_cursor(t, nullptr, 0);
    return 0;
  }
  set_cursor(t, f.leaf, f.r.entry);
  return entry_record(t, f.v, f.r.entry - 1);
}

uint32_t isam_find_ge(int file, const uint8_t *key, uint8_t *found, int *err) {
  TREEINFO t;
  found[0] = 0;
  if ((*err = isam_tree_info(file, t))) return 0;
  Found f;
  if (!descend(t, key, M_GE, f, err, false, 214, 215, scratch)) return 0;
  if (!f.leaf || f.r.ans != A_HERE) {
    set_cursor(t, nullptr, 0);
    return 0;
  }
  set_cursor(t, f.leaf, f.r.entry);
  std::memcpy(found, f.v.key(f.r.entry - 1), (size_t)t.k);
  return entry_record(t, f.v, f.r.entry - 1);
}

uint32_t isam_next_key(int file, uint8_t *found, int *err) {
  TREEINFO t;
  found[0] = 0;
  if ((*err = isam_tree_info(file, t))) return 0;
  FCB *m = &isam.fcb[file];
  int32_t pos = m->curnode;
  int entry = m->curentry;
  int64_t limit = walk_limit(t);
  for (int64_t steps = 0; pos != 0; steps++) {
    if (steps > limit) isam_fatal(215);
    NODEBUF *b = isam_get_node(pos, m, err);
    if (!b) return 0;
    View v = view_of(t, b, scratch);
    if (entry < v.n) {
      set_cursor(t, b, entry + 1);
      std::memcpy(found, v.key(entry), (size_t)t.k);
      return entry_record(t, v, entry);
    }
    pos = right_of(b);
    entry = 0;
  }
  return 0;
}

namespace {

// Whether `b` is a leaf whose entry `e` (from 1: a member's cursor) is
// exactly `key`; `v` is then its view.
bool cursor_on(const TREEINFO &t, const NODEBUF *b, int e, const uint8_t *key, View &v) {
  if (!b || !is_leaf(b)) return false;
  v = view_of(t, b, scratch);
  return e <= v.n && cmp(t, v.key(e - 1), key) == 0;
}

}  // namespace

uint32_t isam_step_after(int file, const uint8_t *key, uint8_t *found, int *err, bool *stepped) {
  TREEINFO t;
  *stepped = false;
  found[0] = 0;
  if ((*err = isam_tree_info(file, t))) return 0;
  FCB *m = &isam.fcb[file];
  if (!isam.cursor_steps || m->curnode == 0 || m->curentry < 1) return 0;
  NODEBUF *b = isam_get_node(m->curnode, m, err);
  View v;
  int e = m->curentry;
  if (!cursor_on(t, b, e, key, v)) return 0;
  *stepped = true;
  if (e < v.n) {
    // The next entry of the same leaf.
    set_cursor(t, b, e + 1);
    std::memcpy(found, v.key(e), (size_t)t.k);
    return entry_record(t, v, e);
  }
  return isam_next_key(file, found, err);
}

uint32_t isam_find_gt(int file, const uint8_t *key, uint8_t *found, int *err) {
  uint32_t r = isam_find_ge(file, key, found, err);
  if (!r) return 0;
  TREEINFO t;
  isam_tree_info(file, t);
  if (cmp(t, found, key) == 0) return isam_next_key(file, found, err);
  return r;
}

uint32_t isam_last_key(int file, uint8_t *found, int *err) {
  TREEINFO t;
  found[0] = 0;
  if ((*err = isam_tree_info(file, t))) return 0;
  FCB *m = &isam.fcb[file];
  int32_t pos = (int32_t)m->h32(H_ROOT);
  if (pos == 0) return 0;
  int64_t limit = walk_limit(t);
  for (int64_t steps = 0;; steps++) {
    if (steps > limit || pos == 0) isam_fatal(213);
    NODEBUF *b = isam_get_node(pos, m, err);
    if (!b) return 0;
    if (right_of(b) != 0) {
      pos = right_of(b);
      continue;
    }
    View v = view_of(t, b, scratch);
    if (!is_leaf(b)) {
      if (v.n == 0) isam_fatal(213);
      pos = (int32_t)v.pointer(v.n - 1);
      continue;
    }
    // The rightmost leaf; empty leaves are passed walking left.
    for (int64_t back = 0;; back++) {
      if (back > limit) isam_fatal(213);
      if (v.n > 0) {
        set_cursor(t, b, v.n);
        std::memcpy(found, v.key(v.n - 1), (size_t)t.k);
        return entry_record(t, v, v.n - 1);
      }
      int32_t lp = left_of(b);
      if (lp == 0) return 0;
      b = isam_get_node(lp, m, err);
      if (!b) return 0;
      v = view_of(t, b, scratch);
    }
  }
}

int isam_insert_key(int file, uint8_t *key, uint32_t pos) {
  if (pos == 0) return IE_POS0KEY;
  int err = 0;
  FCB *m = isam_fcb(file, &err);
  if (!m) return err;
  if ((err = isam_check_writable(m))) return err;
  TREEINFO t;
  if ((err = isam_tree_info(file, t))) return err;
  if (t.dups) put32be(key + t.k - 4, pos);
  NENT e{};
  e.ptr = pos;
  std::memcpy(e.key, key, (size_t)t.k);
  uint8_t inf[ISAM_MAXKEY];
  isam_infinite_key(inf, t.k, t.keytype);
  if (cmp(t, key, inf) > 0) return IE_KEYRANGE;
  if (m->h32(H_ROOT) == 0) {
    if ((err = isam_mark_updating(m))) return err;
    std::vector<NENT> one{e};
    if ((err = new_root(t, one, true))) return err;
    m->s32(H_ACTIVE, m->h32(H_ACTIVE) + 1);
    return 0;
  }
  Found f;
  std::vector<NENT> ents;
  if (!descend(t, key, M_DESCENT, f, &err, true, 218, 219, ents)) return err;
  if (!f.leaf) isam_fatal(219);
  if (f.r.ans == A_HERE && f.r.cmp == 0) return IE_DUPKEY;
  if ((err = isam_mark_updating(m))) return err;
  int at = f.r.entry == 0 ? 1 : f.r.entry;
  if (t.comp || !insert_in_place(t, f.leaf, at, e)) {
    if (!t.comp) isam_node_decode(t, f.leaf, ents);
    if ((err = node_insert(t, f.leaf, ents, at, e, f.path))) return err;
  }
  m->s32(H_ACTIVE, m->h32(H_ACTIVE) + 1);
  return 0;
}

namespace {

// The leaf under the member's cursor, when the cache holds it and its
// cursor entry is exactly `key` (the entry a seek just found): in a sound
// tree the one entry the exact search reaches. Uncompressed nodes only.
bool at_cursor(const TREEINFO &t, const FCB *m, const uint8_t *key, Found &f) {
  if (!isam.cursor_steps || t.comp || m->curentry < 1) return false;
  NODEBUF *b = isam_cached_node(m->curnode, t.file);
  if (!cursor_on(t, b, m->curentry, key, f.v)) return false;
  f.leaf = b;
  f.r = {A_HERE, m->curentry, 0};
  return true;
}

}  // namespace

int isam_delete_key(int file, uint8_t *key, uint32_t pos) {
  int err = 0;
  FCB *m = isam_fcb(file, &err);
  if (!m) return err;
  if ((err = isam_check_writable(m))) return err;
  TREEINFO t;
  if ((err = isam_tree_info(file, t))) return err;
  if (t.dups) put32be(key + t.k - 4, pos);
  Found f;
  std::vector<NENT> ents;
  if (!at_cursor(t, m, key, f) && !descend(t, key, M_EXACT, f, &err, false, 220, 221, ents)) return err;
  if (!f.leaf || f.r.ans != A_HERE || f.r.cmp != 0) return IE_DELMISSING;
  if (entry_record(t, f.v, f.r.entry - 1) != pos) return IE_DELOTHER;
  if ((err = isam_mark_updating(m))) return err;
  if (t.comp) {
    NodePin pin(f.leaf);
    ents.erase(ents.begin() + (f.r.entry - 1));
    store(t, f.leaf, ents, 0, ents.size());
  } else {
    delete_in_place(t, f.leaf, f.r.entry);
  }
  m->s32(H_ACTIVE, m->h32(H_ACTIVE) - 1);
  set_cursor(t, nullptr, 0);
  return 0;
}
