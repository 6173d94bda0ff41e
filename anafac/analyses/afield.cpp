// Record fields and list items of the analyses (see afield.h).
#include "anafac/analyses/afield.h"

#include <algorithm>
#include <cstring>

#include "anafac/analyses/floc.h"
#include "vstore/vlist.h"

// Turns a field id and an occurrence number into a place in a record buffer, or null when the
// field is absent. The text readers and the writer below go through this check and take the width
// from afield_len, so a null here becomes an empty text or a refused write. The list helpers at
// the end follow the same rule: a missing item is an empty text.
unsigned char *afield(unsigned char *rec, int size, int id, int k) {
  const FLOCENTRY *e = floc_find(id);
  if (!rec || !e || e->offset < 0 || e->length <= 0 || k < 0)
    return nullptr;
  const int count = e->occurs > 0 ? e->occurs : 1;
  if (k >= count)
    return nullptr;
  // Offset 10, stride 6, length 4 and k 2 give 22, so the buffer must hold at least 26 bytes.
  const long at = e->offset + static_cast<long>(k) * e->stride;
  if (at + e->length > size)
    return nullptr;
  return rec + at;
}

const unsigned char *afield(const unsigned char *rec, int size, int id, int k) {
  return afield(const_cast<unsigned char *>(rec), size, id, k);
}

int afield_len(int id) {
  const FLOCENTRY *e = floc_find(id);
  return e ? e->length : 0;
}

long afield_at(int id, int k) {
  const FLOCENTRY *e = floc_find(id);
  return e ? e->offset + static_cast<long>(k) * e->stride : -1;
}

std::string atext_trimmed(const void *p, int n, int max) {
  if (!p || n <= 0)
    return {};
  const auto *s = static_cast<const unsigned char *>(p);
  int len = 0;
  while (len < n && s[len])
    ++len;
  int a = 0;
  while (a < len && s[a] == ' ')
    ++a;
  while (len > a && s[len - 1] == ' ')
    --len;
  std::string t(reinterpret_cast<const char *>(s + a), static_cast<size_t>(len - a));
  // The cut follows the trimming, so it can leave a blank at the end: "  AB CD " with max 3 gives
  // "AB ".
  if (static_cast<int>(t.size()) > max)
    t.resize(static_cast<size_t>(std::max(max, 0)));
  return t;
}

std::string afield_text(const unsigned char *rec, int size, int id, int k, int max) {
  return atext_trimmed(afield(rec, size, id, k), afield_len(id), max);
}

std::string afield_raw(const unsigned char *rec, int size, int id, int k, int max) {
  const unsigned char *f = afield(rec, size, id, k);
  if (!f)
    return {};
  const int n = std::min(afield_len(id), max);
  int len = 0;
  while (len < n && f[len])
    ++len;
  return std::string(reinterpret_cast<const char *>(f), static_cast<size_t>(len));
}

int afield_put(unsigned char *rec, int size, int id, int k, const std::string &text, int max) {
  unsigned char *f = afield(rec, size, id, k);
  if (!f)
    return 0;
  const int len = afield_len(id);
  const size_t n = std::min({text.size(), static_cast<size_t>(std::max(max, 0)),
                             static_cast<size_t>(len)});
  // Blanking the whole field first keeps the tail of a longer old value from surviving behind a
  // shorter new one.
  std::memset(f, ' ', static_cast<size_t>(len));
  std::memcpy(f, text.data(), n);
  return 1;
}

std::string aitem(VLIST *l, int i) {
  char buf[VLIST_MAXTEXT + 1];
  if (!l || !vlist_get(l, i, buf, sizeof buf))
    return {};
  return buf;
}

// For a positive n there are n entries, empty where an item is missing, so positions within the
// group hold.
std::vector<std::string> agroup(VLIST *l, int i, int n) {
  std::vector<std::string> g;
  for (int k = 0; k < n; ++k)
    g.push_back(aitem(l, i + k));
  return g;
}

// The length test matters because substr(3) throws on a text shorter than three characters.
std::string aitem_name(const std::string &item) { return item.size() > 3 ? item.substr(3) : ""; }
