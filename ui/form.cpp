// Form loading and the queries on a loaded form. The record format is
// described in ui/form.h.
//
// Every count, offset and position read from a forms file is checked before
// anything uses it: a page whose parts, definitions, pools or data addresses
// do not agree with the record and with the page's own sizes is refused as
// damaged (system error SDF 7.12), so that no user of a loaded form reads or
// writes outside it.
#include "ui/form.h"

#include <cstring>
#include <string>

#include "keyfile/kf.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "ui/fengine.h"
#include "ui/form_env.h"

namespace {

// The two ST_ values pass through the readers and checks like any read status; load_page turns
// them into reported errors before it returns.
enum : int {
  ERR_DAMAGED = 12,      // a count, offset or position that does not fit
  ERR_FOREIGN_REC = 13,  // a following record of another page
  ERR_FILE_FORMAT = 14,  // a forms file whose records are not 2000 bytes
  ST_DAMAGED = -1000,    // internal: report ERR_DAMAGED
  ST_FOREIGN = -1001,    // internal: report ERR_FOREIGN_REC
};

// The one record buffer shared by all loads.
unsigned char recbuf[FORM_REC_LEN];

// Copies the name up to its NUL or FORM_NAME_LEN and fills the rest with blanks, with no
// terminator. A null name gives all blanks.
void pad_name(const char *name, char out[FORM_NAME_LEN]) {
  int i = 0;
  for (; i < FORM_NAME_LEN && name && name[i]; i++) out[i] = name[i];
  for (; i < FORM_NAME_LEN; i++) out[i] = ' ';
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// ---- reading parts across records ---------------------------------------
struct Reader {
  FORMSRC *src;
  // The page name as it stands in the first record; following records must begin with the same
  // bytes.
  char name[FORM_NAME_LEN];
  // The next unread byte of recbuf.
  int pos;
};

// Parts run on across record ends, so a piece may be split. With 2000-byte records, pos 1990 and n
// 24, 10 bytes come from this record and 14 from the next, starting at FORM_CONT_START. A piece
// that ends exactly at the record end does not fetch the next record; the following call does, if
// there is one.
int rd_copy(Reader &r, unsigned char *dst, long n) {
  while (r.pos + n > FORM_REC_LEN) {
    long k = FORM_REC_LEN - r.pos;
    std::memcpy(dst, recbuf + r.pos, static_cast<size_t>(k));
    dst += k;
    n -= k;
    int st = r.src->next(r.src->ctx, recbuf);
    if (st != ST_OK) return st;
    // Reading on simply takes the next record of the source, so counts that ask for more than the
    // page has would otherwise pull in another page's bytes.
    if (std::memcmp(recbuf, r.name, FORM_NAME_LEN) != 0) return ST_FOREIGN;
    r.pos = FORM_CONT_START;
  }
  std::memcpy(dst, recbuf + r.pos, static_cast<size_t>(n));
  r.pos += static_cast<int>(n);
  return ST_OK;
}

// Reads `count` elements of `esize` bytes into a new array of T.
template <class T, class Dec>
int read_array(Reader &r, T *&out, int count, int esize, int errno_alloc, Dec dec) {
  if (count <= 0) return ST_OK;
  // The array is hung on the page before it is filled, so free_page can release it when a later
  // element fails to read.
  out = static_cast<T *>(form_mem_alloc(sizeof(T) * static_cast<size_t>(count)));
  if (!out) return form_sys_error(errno_alloc);
  // Holds one stored element of whichever kind, so esize must not exceed FORM_IFIELD_LEN.
  unsigned char el[FORM_IFIELD_LEN];
  for (int i = 0; i < count; i++) {
    int st = rd_copy(r, el, esize);
    if (st != ST_OK) return st;
    dec(el, out[i]);
  }
  return ST_OK;
}

// The pool is kept as stored, without a terminating NUL; its texts are reached by offset and
// length.
int read_pool(Reader &r, char *&out, int size, int errno_alloc) {
  if (size <= 0) return ST_OK;
  out = static_cast<char *>(form_mem_alloc(static_cast<size_t>(size)));
  if (!out) return form_sys_error(errno_alloc);
  return rd_copy(r, reinterpret_cast<unsigned char *>(out), size);
}

// Releases one page and its parts, also a half-read one. It leaves the neighbours' links alone, so
// the caller must unlink the page first.
void free_page(FORMDEF *f) {
  form_mem_free(f->place);
  form_mem_free(f->regions);
  form_mem_free(f->ifields);
  form_mem_free(f->ofields);
  form_mem_free(f->texts);
  form_mem_free(f->rules);
  form_mem_free(f->helps);
  form_mem_free(f->textpool);
  form_mem_free(f->toplines);
  form_mem_free(f);
}

// ---- checks ---------------------------------------------------------------
bool pool_ref_ok(int off, int len, int size) {
  // An empty slice passes whatever its offset. Otherwise it must end inside the pool: with size
  // 100 and off 90, len 10 passes and len 11 fails.
  if (len == 0) return true;
  return len > 0 && off >= 0 && static_cast<long>(off) + len <= size;
}

bool pos_ok(int row, int col) {
  return row >= 1 && row <= FORM_SCREEN_ROWS && col >= 1 && col <= FORM_SCREEN_COLS;
}

// Checks only what a definition can show by itself. Whether its data fits the page depends on
// occurrence and region, so page_ok tests that for each placement.
bool field_ok(const FORMFIELD &d, const FORMHDR &h, bool input) {
  if (d.dlen < 0 || d.size < 0 || d.dataoff < 0) return false;
  if (d.deflen < 0 || !pool_ref_ok(d.defoff, d.deflen, h.textsize)) return false;
  if (!input) return true;
  if (d.helplen < 0 || !pool_ref_ok(d.helpoff, d.helplen, h.helpsize)) return false;
  return d.rulelen >= 0 && pool_ref_ok(d.ruleoff, d.rulelen, h.rulesize);
}

// The definition index a placement names in its array, or -1 when the
// offset is not that of an element of the array.
int def_index(int off, int esize, int count) {
  // With esize 40 and count 3, offsets 0, 40 and 80 give 0, 1 and 2; 50 falls inside an element
  // and 120 is past the last.
  if (off < 0 || off % esize != 0 || off / esize >= count) return -1;
  return off / esize;
}

// Input and output definitions are separate arrays with offsets of their own, so the kind decides
// where to look. The input bit wins when both are set; a pure text placement gives null.
const FORMFIELD *place_def(const FORMDEF *f, const FORMPLACE &p) {
  if (p.kind & FORM_KIND_INPUT) {
    int i = def_index(p.defoff, FORM_IFIELD_LEN, f->hdr.nifields);
    return i < 0 ? nullptr : &f->ifields[i];
  }
  if (p.kind & FORM_KIND_OUTPUT) {
    int i = def_index(p.defoff, FORM_OFIELD_LEN, f->hdr.nofields);
    return i < 0 ? nullptr : &f->ofields[i];
  }
  return nullptr;
}

bool is_field(const FORMPLACE &p) { return (p.kind & (FORM_KIND_INPUT | FORM_KIND_OUTPUT)) != 0; }

// Largest number of bytes any user touches for one element of the field,
// and the largest step between two elements.
long elem_extent(const FORMFIELD &d) {
  long n = d.size;
  char t = upper(d.type);
  // F and P values are handled as 8 bytes even where size is smaller, so the bound must not be
  // below 8.
  if (t == 'F' || t == 'P') n = n > 8 ? n : 8;
  if (t == 'D') n = n > 2 ? n : 2;
  if (t == 'T') n = static_cast<long>(d.dlen) * d.size;
  return n;
}

// The engine's occ_stride steps F and P occurrences by 8, while page_data_end and the catalog step
// by size; the larger of the two bounds both.
long elem_step(const FORMFIELD &d) {
  char t = upper(d.type);
  long n = d.size;
  if ((t == 'F' || t == 'P') && n < 8) n = 8;
  return n;
}

// Page data length by the stored rule; -1 when it does not fit 16 bits.
long page_length(const FORMDEF *f) {
  if (f->hdr.nifields == 0 && f->hdr.nofields == 0) return 0;
  // The last field placement in the array alone sets the length. With dataoff 10, element size 4
  // and occ 2 it is 10 + 4 x 3 = 22; in a region of stride 20 with 5 lines, 4 x 20 more makes 102.
  for (int i = f->hdr.nplaces - 1; i >= 0; i--) {
    const FORMPLACE &p = f->place[i];
    if (!is_field(p)) continue;
    const FORMFIELD *d = place_def(f, p);
    if (!d) return -1;
    long len = d->dataoff + static_cast<long>(form_elem_size(d)) * (p.occ + 1);
    int g = form_region_at(p.row, p.col, f);
    if (g >= 0) len += static_cast<long>(f->regions[g].stride) * (f->regions[g].occurs - 1);
    return len;
  }
  return 0;
}

// Also stores pagelen. Regions and definitions are checked first because page_length computes with
// them, and the placement loop then measures each field against that length.
bool page_ok(FORMDEF *f) {
  const FORMHDR &h = f->hdr;
  if (!pos_ok(h.wtop, h.wleft) || !pos_ok(h.wbottom, h.wright) || h.wtop > h.wbottom ||
      h.wleft > h.wright)
    return false;
  for (int i = 0; i < h.nregions; i++) {
    const FORMREGION &g = f->regions[i];
    if (!pos_ok(g.row1, g.col1) || !pos_ok(g.row2, g.col2) || g.row1 > g.row2 || g.col1 > g.col2)
      return false;
    // A region needs at least one data line for each screen row: rows 6 to 10 require occurs of 5
    // or more.
    if (g.occurs < g.row2 - g.row1 + 1) return false;
  }
  for (int i = 0; i < h.nifields; i++)
    if (!field_ok(f->ifields[i], h, true)) return false;
  for (int i = 0; i < h.nofields; i++)
    if (!field_ok(f->ofields[i], h, false)) return false;
  for (int i = 0; i < h.ntexts; i++) {
    const FORMTEXT &t = f->texts[i];
    if (t.dlen < 0 || t.len < 0 || !pool_ref_ok(t.off, t.len, h.textsize)) return false;
  }
  long len = page_length(f);
  if (len < 0 || len > INT16_MAX) return false;
  f->pagelen = static_cast<int16_t>(len);
  for (int i = 0; i < h.nplaces; i++) {
    const FORMPLACE &p = f->place[i];
    if (!pos_ok(p.row, p.col)) return false;
    if (!(p.kind & (FORM_KIND_INPUT | FORM_KIND_OUTPUT | FORM_KIND_TEXT))) return false;
    if (!is_field(p)) {
      if (def_index(p.defoff, FORM_TEXT_LEN, h.ntexts) < 0) return false;
      continue;
    }
    const FORMFIELD *d = place_def(f, p);
    if (!d) return false;
    // One past the furthest byte this placement can reach, taken on the region's last line if it
    // is in one. page_data_end reads the data without bounds checks and relies on this test.
    long end = d->dataoff + p.occ * elem_step(*d) + elem_extent(*d);
    int g = form_region_at(p.row, p.col, f);
    if (g >= 0) end += static_cast<long>(f->regions[g].stride) * (f->regions[g].occurs - 1);
    if (end > f->pagelen) return false;
  }
  return true;
}

// Loads one page (no continuation). 1, a read status, or -2 reported.
int load_page(FORMSRC *src, const char name16[FORM_NAME_LEN], unsigned flags, FORMDEF **out) {
  *out = nullptr;
  // On failure the page is released again and *out stays null, so the caller has nothing to clean
  // up.
  auto *f = static_cast<FORMDEF *>(form_mem_alloc(sizeof(FORMDEF)));
  if (!f) return form_sys_error(2);
  int st = src->first(src->ctx, name16, recbuf);
  if (st != ST_OK) {
    form_mem_free(f);
    return st;
  }
  std::memcpy(f->hdr.raw, recbuf, FORM_HDR_LEN);
  form_get_hdr(f->hdr);
  f->loadflags = static_cast<uint8_t>(flags);
  Reader r{src, {}, FORM_HDR_LEN};
  std::memcpy(r.name, recbuf, FORM_NAME_LEN);
  const FORMHDR &h = f->hdr;
  // The parts are read in the order they are stored, each starting where the one before ended, so
  // these steps cannot be reordered. The first failure skips all that follow.
  st = read_array(r, f->place, h.nplaces, FORM_PLACE_LEN, 3, form_get_place);
  if (st == ST_OK) st = read_array(r, f->regions, h.nregions, FORM_REGION_LEN, 4, form_get_region);
  if (st == ST_OK && h.nregions > 0) {
    // The top line of each region is not in the record; it is working state that the engine reads
    // through top_of.
    f->toplines = static_cast<int16_t *>(form_mem_alloc(sizeof(int16_t) * h.nregions));
    if (!f->toplines) st = form_sys_error(5);
  }
  if (st == ST_OK)
    st = read_array(r, f->ifields, h.nifields, FORM_IFIELD_LEN, 6,
                    [](const unsigned char *b, FORMFIELD &d) { form_get_field(b, d, true); });
  if (st == ST_OK)
    st = read_array(r, f->ofields, h.nofields, FORM_OFIELD_LEN, 7,
                    [](const unsigned char *b, FORMFIELD &d) { form_get_field(b, d, false); });
  if (st == ST_OK) st = read_array(r, f->texts, h.ntexts, FORM_TEXT_LEN, 8, form_get_text);
  if (st == ST_OK) st = read_pool(r, f->textpool, h.textsize, 9);
  if (st == ST_OK) st = read_pool(r, f->rules, h.rulesize, 10);
  if (st == ST_OK) st = read_pool(r, f->helps, h.helpsize, 11);
  // Checked only when everything is read, since placements, definitions and pools refer to one
  // another.
  if (st == ST_OK && !page_ok(f)) st = ST_DAMAGED;
  if (st == ST_DAMAGED) st = form_sys_error(ERR_DAMAGED);
  if (st == ST_FOREIGN) st = form_sys_error(ERR_FOREIGN_REC);
  if (st != ST_OK) {
    free_page(f);
    return st;
  }
  *out = f;
  return ST_OK;
}

// Keeps pages that name each other from loading for ever: with A followed by B and B by A, the
// chain ends after B.
bool in_chain(const FORMDEF *first, const char name16[FORM_NAME_LEN]) {
  for (const FORMDEF *p = first; p; p = p->next)
    if (std::memcmp(p->hdr.name, name16, FORM_NAME_LEN) == 0) return true;
  return false;
}

// ---- the keyed forms files ----------------------------------------------
KFHANDLE *files[2];  // 0 formuser, 1 formsys
int exit_id = -1;    // the close-on-exit registration while a file is open

// A file is opened on first use and its handle kept for later loads, until form_files_close.
int open_file(int which) {
  if (files[which]) return ST_OK;
  KFHANDLE *h = nullptr;
  if (kf_handle_new(&h) != ST_OK || !h) return form_sys_error(1);
  std::string path;
  if (which) {
    path.assign(form_sys_dir());
    // The directory part is cut to 60 characters, so the whole path is at most 67.
    if (path.size() > 60) path.resize(60);
    path += "formsys";
  } else {
    path = "formuser";
  }
  int st = kf_open(h, path.c_str(), 15, 15, KF_KIND_FIXED);
  if (st != ST_OK) {
    kf_handle_free(h);
    return st;
  }
  int len = kf_current_length(h);  // negative: the file holds no record
  if (len >= 0 && len != FORM_REC_LEN) {
    // files[which] is still null here, so the next load tries the file again.
    kf_close(h);
    kf_handle_free(h);
    return form_sys_error(ERR_FILE_FORMAT);
  }
  files[which] = h;
  // One registration serves both files.
  if (exit_id < 0) exit_id = px_register(form_files_close);
  return ST_OK;
}

int src_first(void *ctx, const char *name16, unsigned char *rec) {
  return kf_read_key(static_cast<KFHANDLE *>(ctx), rec, FORM_REC_LEN, name16, FORM_NAME_LEN, 0, 0);
}

// Continues from the handle's current position, so no other read on the same handle may come
// between the records of a page.
int src_next(void *ctx, unsigned char *rec) {
  return kf_read_next(static_cast<KFHANDLE *>(ctx), rec, FORM_REC_LEN, 0);
}

// Last significant byte of one element, or -1.
int last_sig(const FORMDEF *f, const FORMFIELD &d, const unsigned char *el, bool in_region) {
  char t = upper(d.type);
  long len = (t == 'F' || t == 'P') ? 8 : (t == 'T') ? static_cast<long>(d.dlen) * d.size : d.size;
  bool blank_free = t == 'C' || t == 'T';
  // Scans back from the end. A 5-byte C field holding AB and three blanks gives 1; a 2-byte binary
  // field holding a blank and a NUL gives 0, because there the blank is data.
  for (long k = len - 1; k >= 0; k--) {
    unsigned char c = el[k];
    if (c == 0) continue;
    if (c == ' ' && blank_free) continue;
    // A region line holding its default text counts as blank; the default
    // is text, so only text fields are compared with it (a binary, date or
    // number value whose byte happens to equal a default character is data).
    if (in_region && blank_free && k < d.deflen && f->textpool &&
        c == static_cast<unsigned char>(f->textpool[d.defoff + k]))
      continue;
    return static_cast<int>(k);
  }
  return -1;
}

// Walks the placements backwards and returns at the first significant byte, so it counts on later
// placements holding later data.
int page_data_end(const FORMDEF *f, const unsigned char *data) {
  int i = f->hdr.nplaces - 1;
  while (i >= 0) {
    const FORMPLACE &p = f->place[i];
    const FORMFIELD *d = is_field(p) ? place_def(f, p) : nullptr;
    int g = form_region_at(p.row, p.col, f);
    if (g < 0) {
      if (d) {
        long at = d->dataoff + static_cast<long>(p.occ) * d->size;
        int b = last_sig(f, *d, data + at, false);
        if (b >= 0) return static_cast<int>(at + b);
      }
      i--;
      continue;
    }
    // The current line: this placement and those before it on its row.
    const FORMREGION &rg = f->regions[g];
    // Finds the start of the row by going back at most perline placements while row and region
    // stay the same: with perline 3 and i at 11, first becomes 9.
    int first = i;
    while (first > 0 && i - first + 1 < rg.perline && f->place[first - 1].row == p.row &&
           form_region_at(f->place[first - 1].row, f->place[first - 1].col, f) == g)
      first--;
    for (int o = rg.occurs - 1; o >= 0; o--) {
      for (int j = i; j >= first; j--) {
        const FORMPLACE &q = f->place[j];
        const FORMFIELD *qd = is_field(q) ? place_def(f, q) : nullptr;
        if (!qd) continue;
        long at = static_cast<long>(o) * rg.stride + qd->dataoff + static_cast<long>(q.occ) * qd->size;
        int b = last_sig(f, *qd, data + at, true);
        if (b >= 0) return static_cast<int>(at + b);
      }
    }
    while (i >= 0 && form_region_at(f->place[i].row, f->place[i].col, f) == g) i--;
  }
  return -1;
}

// NULs become blanks, so the copy has full width; no terminator is added.
void blank_copy(char *dst, const char *src, int n) {
  for (int i = 0; i < n; i++) dst[i] = src[i] ? src[i] : ' ';
}

}  // namespace

namespace fe {
int elem_last_sig(const FORMDEF *f, const FORMFIELD &d, const unsigned char *el, bool in_region) {
  return last_sig(f, d, el, in_region);
}
}  // namespace fe

// A T element is size lines of dlen characters, so dlen 40 and size 5 give 200. Null gives 0.
int form_elem_size(const FORMFIELD *d) {
  if (!d) return 0;
  if (d->type == 'F' || d->type == 'P') return 8;
  if (d->type == 'T') return d->dlen * d->size;
  return d->size;
}

// Only a failure on the first page fails the load. A continuation page that cannot be read or does
// not fit ends the chain, and the pages before it are returned with ST_OK.
int form_load_from(FORMSRC *src, const char *name, FORMDEF **out, unsigned flags) {
  if (!out) return ST_FAIL;
  *out = nullptr;
  char name16[FORM_NAME_LEN];
  pad_name(name, name16);
  FORMDEF *first = nullptr;
  int st = load_page(src, name16, flags, &first);
  if (st != ST_OK) return st;
  FORMDEF *cur = first;
  long total = first->pagelen;
  while (!(flags & FORM_LOAD_ONE_PAGE)) {
    if (static_cast<unsigned char>(cur->hdr.next[0]) <= ' ') break;
    char next16[FORM_NAME_LEN];
    // The stored name has no terminator, hence the string of fixed length. Padding turns a NUL and
    // what follows it into blanks, as the key and in_chain's comparison need.
    pad_name(std::string(cur->hdr.next, FORM_NAME_LEN).c_str(), next16);
    if (in_chain(first, next16)) break;
    FORMDEF *nx = nullptr;
    if (load_page(src, next16, flags | FORM_LOAD_CONT, &nx) != ST_OK) break;
    // With 30000 bytes so far, a page of 3000 would make 33000, above 32767, and is dropped.
    if (total + nx->pagelen > INT16_MAX) {  // the form's length must fit 16 bits
      free_page(nx);
      break;
    }
    total += nx->pagelen;
    // Gives the page the first page's flags, without the FORM_LOAD_CONT it was loaded with.
    nx->loadflags = cur->loadflags;
    nx->prev = cur;
    cur->next = nx;
    cur = nx;
  }
  long cum = 0;
  // Runs from the last page back, so cumlen is the page's own data plus that of the pages after
  // it: lengths 100, 50 and 30 give 180, 80 and 30. elem_line uses it as the limit from the page's
  // data start.
  for (FORMDEF *p = cur; p; p = p->prev) {
    cum += p->pagelen;
    p->cumlen = static_cast<int16_t>(cum);
  }
  *out = first;
  return ST_OK;
}

int form_load(const char *name, FORMDEF **out, unsigned flags) {
  if (!out) return ST_FAIL;
  *out = nullptr;
  int which = (flags & FORM_LOAD_SYS) ? 1 : 0;
  int st = open_file(which);
  if (st != ST_OK) return st;
  FORMSRC src{src_first, src_next, files[which]};
  return form_load_from(&src, name, out, flags);
}

// Releases this page and those after it. Pages before it stay loaded, and the one just before
// becomes the last.
void form_free(FORMDEF *form) {
  if (form && form->prev) form->prev->next = nullptr;
  while (form) {
    FORMDEF *nx = form->next;
    if (nx) nx->prev = nullptr;
    free_page(form);
    form = nx;
  }
}

// Also runs as the exit routine, so it must cope with files that are not open. Clearing the
// handles lets a later load open the files again.
void form_files_close() {
  if (exit_id >= 0) px_unregister(exit_id);
  exit_id = -1;
  for (auto &h : files) {
    if (!h) continue;
    kf_close(h);
    kf_handle_free(h);
    h = nullptr;
  }
}

// Searches this page only, inputs before outputs, and takes the first match. The name must be
// FORM_NAME_LEN bytes, padded as stored, since all of them are compared.
FORMFIELD *form_find_field(FORMDEF *form, const char *name) {
  if (!form || !name) return nullptr;
  for (int i = 0; i < form->hdr.nifields; i++)
    if (std::memcmp(form->ifields[i].name, name, FORM_NAME_LEN) == 0) return &form->ifields[i];
  for (int i = 0; i < form->hdr.nofields; i++)
    if (std::memcmp(form->ofields[i].name, name, FORM_NAME_LEN) == 0) return &form->ofields[i];
  return nullptr;
}

// Does not look at the placement's kind: the offset is taken as one into the input definitions.
// form_place_field chooses the array by kind.
FORMFIELD *form_field_of_placement(FORMDEF *form, int index) {
  if (!form || index < 0 || index >= form->hdr.nplaces) return nullptr;
  int i = def_index(form->place[index].defoff, FORM_IFIELD_LEN, form->hdr.nifields);
  return i < 0 ? nullptr : &form->ifields[i];
}

FORMFIELD *form_place_field(FORMDEF *form, int index) {
  if (!form || index < 0 || index >= form->hdr.nplaces) return nullptr;
  return const_cast<FORMFIELD *>(place_def(form, form->place[index]));
}

FORMTEXT *form_place_text(FORMDEF *form, int index) {
  if (!form || index < 0 || index >= form->hdr.nplaces) return nullptr;
  const FORMPLACE &p = form->place[index];
  // A placement with a field bit counts as a field even if its text bit is set too.
  if (is_field(p) || !(p.kind & FORM_KIND_TEXT)) return nullptr;
  int i = def_index(p.defoff, FORM_TEXT_LEN, form->hdr.ntexts);
  return i < 0 ? nullptr : &form->texts[i];
}

// The edges belong to the region, and where regions overlap the lowest index wins.
int form_region_at(int row, int col, const FORMDEF *form) {
  if (!form) return -1;
  for (int i = 0; i < form->hdr.nregions; i++) {
    const FORMREGION &g = form->regions[i];
    if (g.row1 <= row && row <= g.row2 && g.col1 <= col && col <= g.col2) return i;
  }
  return -1;
}

// The count covers every entry that qualifies, even beyond capacity, so a call with a null out
// finds the size to allocate.
int form_field_catalog(FORMDEF *form, int capacity, FORMCAT *out, int *count, int hidden) {
  if (!form) return ST_FAIL;
  int n = 0;
  long base = 0;
  for (FORMDEF *f = form; f; f = f->next) {
    for (int i = 0; i < f->hdr.nplaces; i++) {
      const FORMPLACE &p = f->place[i];
      if (!is_field(p)) continue;
      const FORMFIELD *d = place_def(f, p);
      if (!d) continue;
      bool hid = (d->flags & FORM_FLD_HIDDEN) != 0;
      if (hid && !hidden) continue;
      int g = form_region_at(p.row, p.col, f);
      // A region's fields are listed once, from its first row; occurs and stride stand for the
      // other lines.
      if (g >= 0 && p.row != f->regions[g].row1) continue;
      if (n < capacity && out) {
        FORMCAT &c = out[n];
        std::memset(&c, 0, sizeof c);
        c.dlen = hid ? 0 : d->dlen;
        // The offset counts from the start of the whole form's data: dataoff 10 on a second page
        // after one of 100 bytes gives 110.
        c.dataoff = static_cast<int16_t>(p.occ * d->size + d->dataoff + base);
        c.size = d->size;
        c.dec = d->dec;
        c.type = d->type;
        blank_copy(c.dpict, d->dpict, FORM_PICT_LEN);
        blank_copy(c.name, d->name, FORM_NAME_LEN);
        c.nul = 0;
        if (g >= 0) {
          c.occurs = f->regions[g].occurs;
          c.stride = f->regions[g].stride;
        }
        // A block is listed as repeated C lines: dlen 40 and size 5 become a 40-byte field with
        // occurs 5 and stride 40. This replaces a region's occurs and stride.
        if (upper(d->type) == 'T') {
          c.type = 'C';
          c.dlen = hid ? 0 : d->dlen;
          c.size = d->dlen;
          c.dec = 0;
          c.occurs = d->size;
          c.stride = d->dlen;
        }
      }
      n++;
    }
    base += f->pagelen;
  }
  if (count) *count = n;
  return ST_OK;
}

// Returns the offset of the last significant byte, not a length, and -1 when there is none.
int form_data_end(const FORMDEF *form, const unsigned char *data) {
  if (!form || !data) return ST_FAIL;
  // The last page that holds a significant byte decides.
  const FORMDEF *last = form;
  long start = 0;
  while (last->next) {
    start += last->pagelen;
    last = last->next;
  }
  for (const FORMDEF *p = last;; p = p->prev) {
    int r = page_data_end(p, data + start);
    if (r >= 0) return static_cast<int>(start + r);
    if (p == form) return -1;
    // Moves start back to the previous page's data before the loop steps to that page.
    start -= p->prev->pagelen;
  }
}
