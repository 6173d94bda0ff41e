// The writer of the metamodel file and the label file (layout in
// dict/metafile.h).
#include "dict/metafile.h"

namespace {

void put8(std::vector<uint8_t> &o, int v) { o.push_back(static_cast<uint8_t>(v)); }

// The low byte goes first whatever the host's byte order. A negative value keeps its
// two's-complement bits: -1 is written as FF FF, which mf_s16 reads back as -1.
void put16(std::vector<uint8_t> &o, int v) {
  o.push_back(static_cast<uint8_t>(v & 0xFF));
  o.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Exactly n bytes are appended, because the fields behind a text sit at fixed offsets: "AB" with n
// = 3 gives 'A', 'B' and a blank, "ABCD" gives "ABC".
void put_text(std::vector<uint8_t> &o, const std::string &s, size_t n) {
  for (size_t i = 0; i < n; i++) o.push_back(static_cast<uint8_t>(i < s.size() ? s[i] : ' '));
}

}  // namespace

int mf_entry_len(char tag) {
  switch (tag) {
    case 'E': return MF_TYPE_LEN;
    case 'V': return MF_VERB_LEN;
    case 'R': return MF_REL_LEN;
    case 'F': return MF_FIELD_LEN;
    case 'G': return MF_GRAPH_LEN;
    case 'C': return MF_CONN_LEN;
    case 'O': return MF_OBJ_LEN;
    case 'L': return MF_LABEL_LEN;
    default: return 0;
  }
}

void mf_put_section(std::vector<uint8_t> &o, char tag, size_t count) {
  put8(o, tag);
  put16(o, static_cast<int>(count));
  // The size field is 16 bits wide, so a section must not exceed 65535 bytes: at 63 bytes each,
  // 1040 E entries (65520 bytes) are the most that fit.
  put16(o, static_cast<int>(count * static_cast<size_t>(mf_entry_len(tag))));
}

void mf_put_type(std::vector<uint8_t> &o, const MFTYPE &t) {
  put8(o, t.number);
  put16(o, t.reclen);
  put16(o, t.fnoff);
  put_text(o, t.code, MF_CODE_WIDTH);
  put_text(o, t.form, MF_FORM_WIDTH);
  put16(o, t.firstrel);
  put8(o, t.kind ? t.kind : ' ');
  put_text(o, t.ext, MF_EXT_WIDTH);
  // Fills byte 30: the extension code takes bytes 27 to 29 and the name must start at
  // MF_TYPE_NAME, 31.
  put8(o, 0);
  put_text(o, t.name, MF_NAME_WIDTH);
}

void mf_put_verb(std::vector<uint8_t> &o, const MFVERB &v) {
  put_text(o, v.fwd, MF_VERB_WIDTH);
  put_text(o, v.inv, MF_VERB_WIDTH);
  put8(o, v.code);
  put8(o, v.flags);
}

void mf_put_rel(std::vector<uint8_t> &o, const MFREL &r) {
  put_text(o, r.name, MF_RELNAME_WIDTH);
  put8(o, r.verb);
  put8(o, r.from);
  put8(o, r.to);
  put8(o, r.flags);
  put16(o, r.word);
  put16(o, r.field);
}

void mf_put_field(std::vector<uint8_t> &o, const MFFIELD &f) {
  for (int v : {f.first, f.typeoff, f.nameoff, f.count, f.stride, f.namelen}) put16(o, v);
}

void mf_put_label(std::vector<uint8_t> &o, const MFLABEL &l) {
  put8(o, l.type);
  put16(o, l.off1);
  put16(o, l.width1);
  put_text(o, l.label1, MF_LABEL_TEXT_WIDTH);
  put16(o, l.off2);
  put16(o, l.width2);
  put_text(o, l.label2, MF_LABEL_TEXT_WIDTH);
}
