// Fuzz target: the input's first 164 bytes are a label file "SLD.LST" (four
// records, for the type numbers 0-3), whose list columns are read for every
// type; the rest is a run of operations on three record lists of 8-byte
// records over small buffers (and so their spill files), checked against a
// model of what each list holds.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/metafile.h"
#include "dict/rlist.h"
#include "platform/input.h"
#include "platform/pfile.h"
#include "platform/video.h"
#include "reports/sumcols.h"

namespace {

constexpr int REC = 8;
constexpr size_t LABELS = 4 * MF_LABEL_LEN;
using Rec = std::array<unsigned char, REC>;

std::string g_dir;

void setup() {
  if (!g_dir.empty()) return;
  char tmpl[] = "/tmp/lfzXXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  g_dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  setenv("TMP", g_dir.c_str(), 1);
  pv_open_headless();
  ph_set_exhaust_limit(1 << 30);
}

void labels(const uint8_t *data, size_t n) {
  const std::string path = g_dir + "/SLD.LST";
  const int h = pf_open(path.c_str(), PF_RDWR | PF_CREATE | PF_TRUNC);
  if (h < 0) std::abort();
  pf_write_at(h, 0, data, n);
  pf_close(h);
  std::snprintf(meta_lst_path, sizeof meta_lst_path, "%s", path.c_str());
  for (int i = 0; typetab[i]; i++) {
    const SUMCOLS *c = rpt_summary_columns(typetab[i]);
    if (c->off1 + c->width1 > RECBUF_LEN - ENT_DATA_OFF && c->width1 > 0) std::abort();
    if (c->off2 + c->width2 > RECBUF_LEN - ENT_DATA_OFF && c->width2 > 0) std::abort();
    if (std::strlen(c->label1) > 16 || std::strlen(c->label2) > 16) std::abort();
  }
}

// What a list holds: the records up to its count, each known or not (the
// records an extension of the count brings are not).
struct Model {
  std::vector<Rec> recs;
  std::vector<bool> known;
};

void expect(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  setup();
  labels(data, std::min(size, LABELS));
  if (size <= LABELS) return 0;
  data += LABELS;
  size -= LABELS;

  static unsigned char buffers[3][40];
  const unsigned sizes[3] = {0, 16, 40};
  int lists[3];
  Model model[3];
  for (int i = 0; i < 3; i++) expect(rlist_create(REC, buffers[i], sizes[i], &lists[i]) == 1);
  ph_keys_clear();
  for (size_t at = 0; at + 4 <= size && at < 4 * 200; at += 4) {
    const int op = data[at] % 7, which = data[at + 1] % 3, a = data[at + 2], b = data[at + 3];
    const int l = lists[which];
    Model &m = model[which];
    Rec r;
    switch (op) {
      case 0: {  // put
        const int i = a % 48;
        for (int k = 0; k < REC; k++) r[size_t(k)] = static_cast<unsigned char>(b + k * (a & 7));
        expect(rlist_put(l, i, r.data()) == 1);
        if (size_t(i) >= m.recs.size()) {
          m.recs.resize(size_t(i) + 1);
          m.known.resize(size_t(i) + 1, false);
        }
        m.recs[size_t(i)] = r;
        m.known[size_t(i)] = true;
        break;
      }
      case 1: {  // get
        const int i = a % 56;
        const int st = rlist_get(l, i, r.data());
        if (size_t(i) >= m.recs.size()) expect(st == 101);
        else if (m.known[size_t(i)]) expect(st == 1 && r == m.recs[size_t(i)]);
        else expect(st == 1 || st == 102);
        break;
      }
      case 2: {  // sort: afterwards in order, the same records
        if (std::find(m.known.begin(), m.known.end(), false) != m.known.end()) break;
        const RLSORTSPEC spec{(a & 1) ? 'B' : 'T', static_cast<uint16_t>(b % 6), static_cast<uint16_t>(a % 6),
                              static_cast<uint8_t>(a & 2)};
        expect(rlist_sort(l, &spec) == 1);
        std::vector<Rec> got(m.recs.size());
        for (size_t i = 0; i < got.size(); i++) expect(rlist_get(l, int32_t(i), got[i].data()) == 1);
        std::vector<Rec> x = got, y = m.recs;
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        expect(x == y);
        m.recs = got;
        break;
      }
      case 3: {  // merge into another list: it ends, and adds no more than both hold
        const int other = lists[(which + 1) % 3], into = lists[(which + 2) % 3];
        Model &r_model = model[(which + 2) % 3];
        int32_t before = 0, after = 0, na = 0, nb = 0;
        rlist_count(into, &before);
        rlist_count(l, &na);
        rlist_count(other, &nb);
        expect(rlist_merge(l, other, 1 + a % 4, into, b % 12) == 1);
        rlist_count(into, &after);
        expect(after >= before && after - before <= na + nb);
        for (int32_t i = before; i < after; i++) {
          expect(rlist_get(into, i, r.data()) == 1);
          r_model.recs.push_back(r);
          r_model.known.push_back(true);
        }
        break;
      }
      case 4: {  // set the count
        const size_t n = size_t(a % 56);
        expect(rlist_set_count(l, int32_t(n)) == 1);
        m.recs.resize(n);
        m.known.resize(n, false);
        break;
      }
      case 5: {  // find
        int32_t idx = -1;
        const int off = a % REC, len = b % (REC + 2);
        for (int k = 0; k < REC; k++) r[size_t(k)] = static_cast<unsigned char>(b + k);
        const int st = rlist_find(l, off, len, r.data(), &idx);
        expect(st == 0 || st == 1);
        if (st == 1) expect(idx >= 0 && size_t(idx) < m.recs.size());
        break;
      }
      default:  // clear
        expect(rlist_clear(l) == 1);
        m.recs.clear();
        m.known.clear();
        break;
    }
  }
  for (int l : lists) expect(rlist_close(l) == 1);
  return 0;
}
