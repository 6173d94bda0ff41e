// The multi-level expansion behind Where Used and Expanded Output: the
// entities of the run's input list, then level by level the entities their
// relationship rows reach that were not reached before, through a second
// source channel over "ANY Related-With ANY"; the rows handed back in tree
// order (layouts in reports/expand.h).
//
// Working lists (record lists, so that they spill to TMP when large):
//   R     the rows of every level, level by level (109-byte pairs-only rows,
//         the level in byte 35)
//   S     the entities seen so far (36-byte items)
//   T     the rows of the current level, each once
//   tree  for tree order, one 47-byte entry per row of level 1 and below:
//         level (2 digits), key A (35), the row's place in R (10 digits),
//         sorted as text, so that the rows a key reaches at a level are
//         found by a binary search in their order of R.
// An in-memory index of row hashes finds the rows T already holds with one
// read of T for each row that hashes alike.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dict/els.h"
#include "dict/entity.h"
#include "dict/rel.h"
#include "dict/relrow.h"
#include "dict/rlist.h"
#include "platform/status.h"
#include "reports/channel.h"
#include "reports/expand.h"
#include "reports/rpt.h"

namespace {

constexpr int kListBuf = 1000;   // the memory part of each working list
constexpr int kTreeLen = 47;
constexpr int kTreeKey = 37;     // level and key A
constexpr int kTreePlace = 10;
constexpr int kSlotsVerbs = RPT_VERBS_LEN / static_cast<int>(RELROW_VERB_LEN);
constexpr uint16_t kFlagsContextFwd = 0x4000;
constexpr uint16_t kDomForward = 0x8000;
constexpr uint16_t kDomExpand = RPT_DOM_REL | RPT_DOM_KEYSONLY | RPT_DOM_ALLTYPES | RPT_DOM_INLIST;

constexpr const char kAnyRelated[] = "ANY Related-With ANY";

void close_list(int *list) {
  if (*list >= 0) rlist_close(*list);
  *list = -1;
}

uint64_t row_hash(const unsigned char *row) {
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < RELROW_PAIRS_LEN; i++) h = (h ^ row[i]) * 1099511628211ull;
  return h;
}

// The definition as the expansion runs it, put back as it was when it ends.
struct DefinitionGuard {
  RPTDEF *def;
  uint16_t flags;
  char domain[RPT_DOMAIN_LEN];
  RPTSEL *sel;
  explicit DefinitionGuard(RPTDEF *d) : def(d), flags(d->flags), sel(d->sel) {
    std::memcpy(domain, d->domain, RPT_DOMAIN_LEN);
  }
  ~DefinitionGuard() {
    def->flags = flags;
    def->sel = sel;
    std::memcpy(def->domain, domain, RPT_DOMAIN_LEN);
  }
};

// The verbs the definition selects, each with its code (unknown ones are
// not counted).
int selected_verbs(const RPTDEF *def) {
  const RPTVERBS *v = def->verbs;
  if (!v) return 0;
  int n = 0;
  for (int i = 0; i < v->count && i < kSlotsVerbs; i++) {
    char text[RELROW_VERB_LEN + 1] = {};
    std::memcpy(text, v->verbs + i * RELROW_VERB_LEN, RELROW_VERB_LEN);
    int inverse = 0;
    if (rel_verb_by_text(text, &inverse)) n++;
  }
  return n;
}

struct Expansion {
  RPTRUN *ctx;
  RPTDEF *def;
  int levels;
  int R = -1, S = -1, T = -1, tree = -1, result = -1;
  RPTSRC *src = nullptr;
  std::vector<unsigned char> rec;             // the record the source fills
  std::vector<int32_t> start;                 // where each level starts in R
  int reached = 0;

  ~Expansion() {
    if (src) rpt_source_close(src);
    for (int *l : {&S, &T, &tree}) close_list(l);
    if (result != R) close_list(&result);
    close_list(&R);
  }

  int make(int reclen, int *list) { return rlist_create_alloc(reclen, kListBuf, list); }

  // Reads the current level's rows into T, each once: the count, or 26
  // when the user stops, or the failing status.
  int read_level(int32_t *count) {
    rlist_clear(T);
    *count = 0;
    std::unordered_multimap<uint64_t, int32_t> seen;
    unsigned char held[RELROW_PAIRS_LEN];
    for (;;) {
      int st = rpt_source_next(src, rec.data());
      if (st == ST_END || st == ST_NOTFOUND) return ST_OK;
      if (st != ST_OK && st != 34) return st;
      const uint64_t h = row_hash(rec.data());
      bool dup = false;
      for (auto [it, end] = seen.equal_range(h); it != end && !dup; ++it) {
        st = rlist_get(T, it->second, held);
        if (st != ST_OK) return st;
        dup = std::memcmp(held, rec.data(), RELROW_PAIRS_LEN) == 0;
      }
      if (!dup) {
        st = rlist_put(T, *count, rec.data());
        if (st != ST_OK) return st;
        seen.emplace(h, (*count)++);
      }
      st = rpt_poll_stop();
      if (st != ST_OK) return st;
    }
  }

  // The rows of T onto R as level j.
  int append_level(int j, int32_t count) {
    int32_t at = 0;
    int st = rlist_count(R, &at);
    unsigned char row[RELROW_PAIRS_LEN];
    for (int32_t i = 0; st == ST_OK && i < count; i++) {
      st = rlist_get(T, i, row);
      row[RPT_LEVEL_BYTE] = static_cast<unsigned char>(j);
      if (st == ST_OK) st = rlist_put(R, at++, row);
    }
    start.push_back(at);
    return st;
  }

  // S becomes S and the input list together; the input list the entities
  // T's rows reach that S does not hold. Its new count into *left.
  int next_inputs(int32_t count, int32_t *left) {
    const int in = ctx->inlist;
    int st = els_sort(in);
    if (st == ST_OK) st = els_sort(S);
    int both = -1;
    if (st == ST_OK) st = make(ELSITEM_LEN, &both);
    if (st == ST_OK) st = els_merge(in, S, RL_UNION, both);
    close_list(&S);
    S = both;
    if (st != ST_OK) return st;
    int reached_keys = -1;
    st = make(ELSITEM_LEN, &reached_keys);
    unsigned char row[RELROW_PAIRS_LEN], item[ELSITEM_LEN];
    for (int32_t i = 0; st == ST_OK && i < count; i++) {
      st = rlist_get(T, i, row);
      std::memcpy(item, row + RELROW_KEYB, ELSKEY_LEN);
      item[ELSKEY_LEN] = 0;
      if (st == ST_OK) st = rlist_put(reached_keys, i, item);
    }
    if (st == ST_OK) st = els_sort(reached_keys);
    if (st == ST_OK) st = rlist_clear(in);
    if (st == ST_OK) st = els_merge(reached_keys, S, RL_DIFF, in);
    close_list(&reached_keys);
    if (st == ST_OK) st = rlist_count(in, left);
    return st;
  }

  int walk_levels() {
    for (int j = 0;; j++) {
      int32_t count = 0;
      int st = read_level(&count);
      if (st != ST_OK) return st;
      if (count == 0) {
        reached = j;
        return ST_OK;
      }
      st = append_level(j, count);
      if (st != ST_OK) return st;
      if (j + 1 == levels) {
        reached = levels;
        return ST_OK;
      }
      int32_t left = 0;
      st = next_inputs(count, &left);
      if (st != ST_OK) return st;
      if (left == 0) {
        reached = j + 1;
        return ST_OK;
      }
      rpt_source_rewind(src);
    }
  }

  static void tree_entry(char *e, int level, const unsigned char *key, int32_t place) {
    e[0] = static_cast<char>('0' + level / 10 % 10);
    e[1] = static_cast<char>('0' + level % 10);
    std::memcpy(e + 2, key, ELSKEY_LEN);
    uint32_t v = static_cast<uint32_t>(place);
    for (int i = kTreePlace - 1; i >= 0; i--, v /= 10) e[kTreeKey + i] = static_cast<char>('0' + v % 10);
  }

  // The index of the rows below level 0 by level and key A.
  int build_tree(int32_t *entries) {
    int st = rlist_create_alloc(kTreeLen, kListBuf, &tree);
    unsigned char row[RELROW_PAIRS_LEN];
    char e[kTreeLen];
    *entries = 0;
    for (int32_t i = start[1]; st == ST_OK && i < start.back(); i++) {
      st = rlist_get(R, i, row);
      tree_entry(e, row[RPT_LEVEL_BYTE], row, i);
      if (st == ST_OK) st = rlist_put(tree, (*entries)++, e);
    }
    const RLSORTSPEC spec{'C', 0, kTreeLen, 1};
    return st == ST_OK ? rlist_sort(tree, &spec) : st;
  }

  // The first tree entry at or above (level, key).
  int lower_bound(int32_t n, int level, const unsigned char *key, int32_t *at) {
    char want[kTreeLen], e[kTreeLen];
    tree_entry(want, level, key, 0);
    int32_t lo = 0, hi = n;
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      const int st = rlist_get(tree, mid, e);
      if (st != ST_OK) return st;
      if (std::strncmp(e, want, kTreeKey) < 0) lo = mid + 1;
      else hi = mid;
    }
    *at = lo;
    return ST_OK;
  }

  // The rows in tree order into the result list: each row, then the rows
  // of the next level its key B reaches, and theirs, to the last level.
  int tree_order() {
    int32_t entries = 0;
    int st = build_tree(&entries);
    if (st == ST_OK) st = make(RELROW_PAIRS_LEN, &result);
    if (st != ST_OK) return st;
    struct Frame {
      int32_t pos;    // next tree entry of this run (R's place for level 0)
      int level;      // the level of the run's rows
      unsigned char key[ELSKEY_LEN];  // their key A (unused at level 0)
    };
    std::vector<Frame> stack{{0, 0, {}}};
    int32_t out = 0;
    unsigned char row[RELROW_PAIRS_LEN];
    char e[kTreeLen];
    while (!stack.empty()) {
      Frame &f = stack.back();
      int32_t place;
      if (f.level == 0) {
        if (f.pos >= start[1]) {
          stack.pop_back();
          continue;
        }
        place = f.pos++;
      } else {
        if (f.pos >= entries) {
          stack.pop_back();
          continue;
        }
        st = rlist_get(tree, f.pos, e);
        if (st != ST_OK) return st;
        char want[kTreeLen];
        tree_entry(want, f.level, f.key, 0);
        if (std::strncmp(e, want, kTreeKey) != 0) {
          stack.pop_back();
          continue;
        }
        f.pos++;
        char digits[kTreePlace + 1] = {};
        std::memcpy(digits, e + kTreeKey, kTreePlace);
        place = static_cast<int32_t>(std::strtol(digits, nullptr, 10));
      }
      const int level = f.level;
      st = rpt_poll_stop();
      if (st == ST_OK) st = rlist_get(R, place, row);
      if (st == ST_OK) st = rlist_put(result, out++, row);
      if (st != ST_OK) return st;
      if (level + 1 < reached) {
        Frame child{0, level + 1, {}};
        std::memcpy(child.key, row + RELROW_KEYB, ELSKEY_LEN);
        st = lower_bound(entries, level + 1, child.key, &child.pos);
        if (st != ST_OK) return st;
        stack.push_back(child);
      }
    }
    return ST_OK;
  }

  int run(RELEXPAND *res) {
    const bool verbs = selected_verbs(def) > 0;
    std::memset(def->domain, ' ', RPT_DOMAIN_LEN);
    std::memcpy(def->domain, kAnyRelated, sizeof kAnyRelated - 1);
    def->flags |= kDomExpand;
    if (!verbs) def->flags |= (def->flags & kFlagsContextFwd) ? kDomForward : uint16_t{RPT_DOM_EITHER};
    // The walk takes every row of the entities: the report's own
    // selections are those of its entities, not of their rows.
    def->sel = nullptr;
    int st = make(RELROW_PAIRS_LEN, &R);
    if (st == ST_OK) st = make(ELSITEM_LEN, &S);
    if (st == ST_OK) st = make(RELROW_PAIRS_LEN, &T);
    if (st != ST_OK) return st;
    st = rpt_source_open(def, ctx->inlist, RECBUF, RECBUF_LEN, &src);
    if (st != ST_OK) {
      src = nullptr;
      return st;
    }
    rec.assign(static_cast<size_t>(std::max<int>(src->reclen, RELROW_SCAN_MAX)), 0);
    start.push_back(0);
    st = walk_levels();
    if (st != ST_OK) return st;
    int32_t rows = start.back();
    if (rows == 0) return ST_OK;
    if (reached == 1) {
      result = R;
    } else {
      st = tree_order();
      if (st != ST_OK) return st;
      rlist_count(result, &rows);
    }
    *res = RELEXPAND{result, rows, 256, static_cast<int16_t>(reached)};
    if (result == R) R = -1;
    result = -1;  // the caller's now
    return ST_OK;
  }
};

}  // namespace

int rel_expand_levels(RPTRUN *ctx, int levels, RPTDEF *def, void *, RELEXPAND *result, int *reached) {
  *result = RELEXPAND{};
  *reached = 0;
  if (!ctx || !def || ctx->inlist < 0 || levels < 1) return ST_FAIL;
  const DefinitionGuard guard(def);
  Expansion x{ctx, def, levels, -1, -1, -1, -1, -1, nullptr, {}, {}, 0};
  const int st = x.run(result);
  *reached = x.reached;
  return st;
}
