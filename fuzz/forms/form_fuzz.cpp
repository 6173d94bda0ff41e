// Fuzz target: a forms file made of the input, cut into 2000-byte records
// (the last one padded with zeros) and handed out in key order. The form
// named by the first record is loaded with its continuation pages and every
// query is run over it, and every page is printed line by line.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/status.h"
#include "platform/video.h"
#include "ui/fedit.h"
#include "ui/form.h"

namespace {

struct Records {
  std::vector<std::string> recs;  // sorted by their first 17 bytes
  size_t cur = 0;
};

int src_first(void *ctx, const char *name16, unsigned char *rec) {
  auto *r = static_cast<Records *>(ctx);
  std::string key(name16, FORM_NAME_LEN);
  for (size_t i = 0; i < r->recs.size(); i++) {
    if (r->recs[i].compare(0, FORM_NAME_LEN, key) == 0) {
      r->cur = i;
      std::memcpy(rec, r->recs[i].data(), FORM_REC_LEN);
      return ST_OK;
    }
  }
  return ST_NOTFOUND;
}

int src_next(void *ctx, unsigned char *rec) {
  auto *r = static_cast<Records *>(ctx);
  if (r->cur + 1 >= r->recs.size()) return ST_END;
  r->cur++;
  std::memcpy(rec, r->recs[r->cur].data(), FORM_REC_LEN);
  return ST_OK;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  pv_open_headless();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < FORM_NAME_LEN || size > 8 * FORM_REC_LEN) return 0;
  Records r;
  for (size_t at = 0; at < size; at += FORM_REC_LEN) {
    std::string rec(reinterpret_cast<const char *>(data) + at, std::min<size_t>(FORM_REC_LEN, size - at));
    rec.resize(FORM_REC_LEN, '\0');
    r.recs.push_back(rec);
  }
  std::string name = r.recs[0].substr(0, FORM_NAME_LEN);
  std::stable_sort(r.recs.begin(), r.recs.end(),
                   [](const std::string &a, const std::string &b) { return a.compare(0, 17, b, 0, 17) < 0; });
  ph_keys_clear();
  ph_keys("xxxxxxxxxxxxxxxx");  // the key waits after system errors
  FORMSRC src{src_first, src_next, &r};
  FORMDEF *f = nullptr;
  if (form_load_from(&src, name.c_str(), &f, 0) != ST_OK) return 0;
  std::vector<unsigned char> buf(static_cast<size_t>(f->cumlen) + 1, 'x');
  form_data_end(f, buf.data());
  buf.assign(buf.size(), 0);
  form_data_end(f, buf.data());
  FORMCAT cat[32];
  int n = 0;
  form_field_catalog(f, 32, cat, &n, 1);
  for (FORMDEF *p = f; p; p = p->next) {
    for (int i = -1; i <= p->hdr.nplaces; i++) {
      form_field_of_placement(p, i);
      form_place_field(p, i);
      form_place_text(p, i);
    }
    for (int i = 0; i < p->hdr.nplaces; i++) {
      form_region_at(p->place[i].row, p->place[i].col, p);
      if (FORMFIELD *d = form_place_field(p, i)) form_find_field(p, d->name);
    }
  }
  // The print lines of every page over its part of the data, with data,
  // without and as a layout (at most 2000 lines a page: a region may claim
  // 32,767 occurrences).
  buf.assign(buf.size(), 'x');
  char line[FORM_PRINT_LEN];
  for (FORMDEF *p = f; p; p = p->next) {
    const long start = static_cast<long>(f->cumlen) - p->cumlen;
    if (start < 0 || start > f->cumlen) continue;
    for (unsigned flags : {0u, unsigned{FPRINT_LAYOUT}, unsigned{FPRINT_BLOCKS}}) {
      unsigned fl = flags;
      for (int k = 0; k < 2000 && form_print_line(p, buf.data() + start, line, fl) == 1; k++) {
        if (line[FORM_PRINT_WIDTH] != 0 || line[FORM_PRINT_LEN - 1] != 0) __builtin_trap();
        fl = flags | FPRINT_GO_ON;
      }
    }
  }
  form_free(f);
  return 0;
}
