// The parts of a forms-file record, field by field (layout in ui/form.h):
// the loader's decoders and the forms compiler's encoders.
#include <cstring>

#include "ui/form.h"

namespace {

// Converts the parts of a form record between their bytes and the structs, with a get and a put
// function per part that use the same offsets, so an offset changed in one has to change in the
// other. Two-byte numbers go through get16 and put16, low byte first and signed: bytes FF FF read
// as -1. Callers supply buffers that reach the highest offset used. form_pack_page builds on
// form_put_hdr to spread one page over fixed-length records.
int16_t get16(const unsigned char *p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Only the low 16 bits of v are kept: 300 is stored as 2C 01, and 70000 comes back from get16 as
// 4464.
void put16(unsigned char *b, int v) {
  b[0] = static_cast<unsigned char>(v & 0xFF);
  b[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

}  // namespace

// Decodes h.raw into the other members of the same struct, so raw must hold the record before the
// call.
void form_get_hdr(FORMHDR &h) {
  const unsigned char *b = h.raw;
  std::memcpy(h.name, b, FORM_NAME_LEN);
  h.seq = b[16];
  h.wtop = b[20];
  h.wbottom = b[21];
  h.wleft = b[22];
  h.wright = b[23];
  // A negative count or size becomes 0, so a loop over it runs no rounds: bytes FE FF read as -2
  // and give 0.
  auto count = [&](int off) {
    int16_t v = get16(b + off);
    return v < 0 ? int16_t{0} : v;
  };
  h.nregions = count(24);
  h.nplaces = count(26);
  h.nifields = count(28);
  h.nofields = count(30);
  h.ntexts = count(32);
  h.rulesize = count(34);
  h.helpsize = count(36);
  h.textsize = count(38);
  std::memcpy(h.next, b + 136, FORM_NAME_LEN);
}

// Bytes without a member here, such as 17-19, keep what b held; form_pack_page therefore passes a
// zeroed record.
void form_put_hdr(const FORMHDR &h, unsigned char *b) {
  std::memcpy(b, h.name, FORM_NAME_LEN);
  b[16] = h.seq;
  b[20] = h.wtop;
  b[21] = h.wbottom;
  b[22] = h.wleft;
  b[23] = h.wright;
  put16(b + 24, h.nregions);
  put16(b + 26, h.nplaces);
  put16(b + 28, h.nifields);
  put16(b + 30, h.nofields);
  put16(b + 32, h.ntexts);
  put16(b + 34, h.rulesize);
  put16(b + 36, h.helpsize);
  put16(b + 38, h.textsize);
  std::memcpy(b + 136, h.next, FORM_NAME_LEN);
}

void form_get_place(const unsigned char *b, FORMPLACE &p) {
  p.row = b[0];
  p.col = b[1];
  p.occ = b[2];
  p.kind = b[3];
  p.defoff = get16(b + 4);
}

void form_put_place(const FORMPLACE &p, unsigned char *b) {
  b[0] = p.row;
  b[1] = p.col;
  b[2] = p.occ;
  b[3] = p.kind;
  put16(b + 4, p.defoff);
}

void form_get_region(const unsigned char *b, FORMREGION &g) {
  std::memcpy(g.name, b, FORM_NAME_LEN);
  g.row1 = b[16];
  g.row2 = b[17];
  g.col1 = b[18];
  g.col2 = b[19];
  g.occurs = get16(b + 20);
  g.stride = b[22];
  g.perline = b[23];
}

void form_put_region(const FORMREGION &g, unsigned char *b) {
  std::memcpy(b, g.name, FORM_NAME_LEN);
  b[16] = g.row1;
  b[17] = g.row2;
  b[18] = g.col1;
  b[19] = g.col2;
  put16(b + 20, g.occurs);
  b[22] = g.stride;
  b[23] = g.perline;
}

void form_get_field(const unsigned char *b, FORMFIELD &f, bool input) {
  f.attr = b[0];
  f.flags = b[1];
  f.dlen = get16(b + 2);
  f.defoff = get16(b + 4);
  f.deflen = get16(b + 6);
  f.dataoff = get16(b + 8);
  f.size = get16(b + 10);
  f.dec = b[12];
  f.type = static_cast<char>(b[13]);
  std::memcpy(f.dpict, b + 14, FORM_PICT_LEN);
  std::memcpy(f.name, b + 34, FORM_NAME_LEN);
  // For an output field the help, input picture and rule members stay as the caller left them, and
  // bytes from 50 on are not read.
  if (!input) return;
  f.helpoff = get16(b + 50);
  f.helplen = get16(b + 52);
  std::memcpy(f.ipict, b + 54, FORM_PICT_LEN);
  f.ruleoff = get16(b + 74);
  f.rulelen = get16(b + 76);
}

void form_put_field(const FORMFIELD &f, unsigned char *b, bool input) {
  b[0] = f.attr;
  b[1] = f.flags;
  put16(b + 2, f.dlen);
  put16(b + 4, f.defoff);
  put16(b + 6, f.deflen);
  put16(b + 8, f.dataoff);
  put16(b + 10, f.size);
  b[12] = f.dec;
  b[13] = static_cast<unsigned char>(f.type);
  std::memcpy(b + 14, f.dpict, FORM_PICT_LEN);
  std::memcpy(b + 34, f.name, FORM_NAME_LEN);
  if (!input) return;
  put16(b + 50, f.helpoff);
  put16(b + 52, f.helplen);
  std::memcpy(b + 54, f.ipict, FORM_PICT_LEN);
  put16(b + 74, f.ruleoff);
  put16(b + 76, f.rulelen);
}

void form_get_text(const unsigned char *b, FORMTEXT &t) {
  t.attr = get16(b);
  t.dlen = get16(b + 2);
  t.off = get16(b + 4);
  t.len = get16(b + 6);
}

void form_put_text(const FORMTEXT &t, unsigned char *b) {
  put16(b, t.attr);
  put16(b + 2, t.dlen);
  put16(b + 4, t.off);
  put16(b + 6, t.len);
}

// Appends to recs without clearing it. Empty parts still give one record, the header alone.
bool form_pack_page(const FORMHDR &h, const std::vector<unsigned char> &parts,
                    std::vector<std::array<unsigned char, FORM_REC_LEN>> &recs) {
  std::array<unsigned char, FORM_REC_LEN> r{};
  form_put_hdr(h, r.data());
  // The first record is number 0 whatever h.seq holds.
  r[16] = 0;
  size_t pos = FORM_HDR_LEN, k = 0;
  int seq = 0;
  while (true) {
    while (pos < FORM_REC_LEN && k < parts.size()) r[pos++] = parts[k++];
    recs.push_back(r);
    if (k >= parts.size()) return true;
    // The number has to fit in byte 16, so a page takes at most 256 records, 0 to 255; on false
    // those are already in recs.
    if (++seq > 255) return false;
    // Clearing keeps the previous record's bytes out of the gap before FORM_CONT_START and out of
    // the unfilled tail.
    r.fill(0);
    std::memcpy(r.data(), h.name, FORM_NAME_LEN);
    r[16] = static_cast<unsigned char>(seq);
    pos = FORM_CONT_START;
  }
}
