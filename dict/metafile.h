// The metamodel file "sld.cmp" and the label file "SLD.LST": their layout,
// and the writer of both. The loader (dict/meta.cpp) reads them by these
// names; the metamodel compiler (tools/metac) hands its entries to
// mf_image and mf_label_file.
//
// "sld.cmp" (system directory), little-endian:
//   byte 0       signature 'B'
//   then sections to the end of the file, each a 5-byte header
//                tag (1 character), count (u16, entries), size (u16, bytes =
//                count x entry size), and its entries:
//   E  63  type number (1), record length (2), file-name offset (2), code (3),
//          form name (16), first relationship type (2), kind (1),
//          extension code (4: 3 characters and a zero byte), name (32,
//          blank-padded); a kind at or below blank means none
//   V  66  forward text (32), inverse text (32), verb code (1), flags (1)
//   R  24  name (16, blank-padded), verb (1), from type (1), to type (1),
//          flags (1), a carried word (2), relationship-field index (2)
//   F  12  six s16: first, type-code offset, name offset, count, stride,
//          name length
//   G   3  graph type number (1), two further bytes
//   C   8  graph type (1), connection symbol (1), entity type (1), 5 bytes
//   O  11  graph type (1), object symbol (1), entity type (1), 8 bytes
//   L  41  a record of "SLD.LST"
// A map entry (G, C, O) whose first byte is 0xFF would read as the end of
// its table, and so would an R entry whose verb, from and to bytes are all
// 0xFF, or a V entry whose code is 0xFF. Fewer than 5 bytes after the last
// section are ignored; a section of an unknown tag is skipped by its size.
// The writer puts the sections in the order E, V, G, C, O, R, F, L, so that
// a reader that ends at the first R, F or L section has read the maps.
//
// "SLD.LST" (FORM directory): direct-access records of 41 bytes, record n
// at byte n x 41, n its first byte:
//   0 type number, 1 offset 1 (u16), 3 width 1 (u16), 5 label 1 (16),
//   21 offset 2 (u16), 23 width 2 (u16), 25 label 2 (16).
// Offsets count from the start of the type's data (record byte 120). Records
// no type fills are zero.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum : int {
  MF_SIGNATURE = 'B',
  MF_SECTION_HEAD = 5,

  // Entry lengths by section.
  MF_TYPE_LEN = 63,
  MF_VERB_LEN = 66,
  MF_REL_LEN = 24,
  MF_FIELD_LEN = 12,
  MF_GRAPH_LEN = 3,
  MF_CONN_LEN = 8,
  MF_OBJ_LEN = 11,
  MF_LABEL_LEN = 41,

  // E: entity type.
  MF_TYPE_NUMBER = 0,
  MF_TYPE_RECLEN = 1,
  MF_TYPE_FNOFF = 3,
  MF_TYPE_CODE = 5,
  MF_TYPE_FORM = 8,
  MF_TYPE_FIRSTREL = 24,
  MF_TYPE_KIND = 26,
  MF_TYPE_EXT = 27,
  MF_TYPE_NAME = 31,
  MF_CODE_WIDTH = 3,
  MF_FORM_WIDTH = 16,
  MF_EXT_WIDTH = 3,
  MF_NAME_WIDTH = 32,

  // V: relationship verb.
  MF_VERB_FWD = 0,
  MF_VERB_INV = 32,
  MF_VERB_CODE = 64,
  MF_VERB_FLAGS = 65,
  MF_VERB_WIDTH = 32,

  // R: relationship type.
  MF_REL_NAME = 0,
  MF_REL_VERB = 16,
  MF_REL_FROM = 17,
  MF_REL_TO = 18,
  MF_REL_FLAGS = 19,
  MF_REL_WORD = 20,
  MF_REL_FIELD = 22,
  MF_RELNAME_WIDTH = 16,

  // L: a label record.
  MF_LABEL_TYPE = 0,
  MF_LABEL_OFF1 = 1,
  MF_LABEL_WIDTH1 = 3,
  MF_LABEL_TEXT1 = 5,
  MF_LABEL_OFF2 = 21,
  MF_LABEL_WIDTH2 = 23,
  MF_LABEL_TEXT2 = 25,
  MF_LABEL_TEXT_WIDTH = 16,
};

// The entry length of a section tag; 0 for a tag the format does not know.
int mf_entry_len(char tag);

// Little-endian fields of an entry.
inline int mf_u16(const unsigned char *p) { return p[0] | (p[1] << 8); }
inline int mf_s16(const unsigned char *p) { return static_cast<int16_t>(mf_u16(p)); }

// The entries as the writer takes them. Texts are blank-padded (or cut) to
// their width.
struct MFTYPE {
  int number = 0;
  std::string code, name, form;
  int reclen = 0, fnoff = 0;
  char kind = 0;                 // 0: none
  std::string ext;
  int firstrel = -1;
};
struct MFVERB {
  int code = 0, flags = 0;
  std::string fwd, inv;
};
struct MFFIELD {
  int first = 0, typeoff = -1, nameoff = 0, count = 0, stride = 0, namelen = 0;
};
struct MFREL {
  int from = 0, verb = 0, to = 0, flags = 0, word = 0, field = 255;
  std::string name;
};
struct MFMAP {
  std::vector<uint8_t> bytes;    // the whole entry (3, 8 or 11 bytes)
};
struct MFLABEL {
  int type = 0, off1 = 0, width1 = 0, off2 = 0, width2 = 0;
  std::string label1, label2;
};

// A section header and one entry of each kind, appended to `out`.
void mf_put_section(std::vector<uint8_t> &out, char tag, size_t count);
void mf_put_type(std::vector<uint8_t> &out, const MFTYPE &t);
void mf_put_verb(std::vector<uint8_t> &out, const MFVERB &v);
void mf_put_rel(std::vector<uint8_t> &out, const MFREL &r);
void mf_put_field(std::vector<uint8_t> &out, const MFFIELD &f);
void mf_put_label(std::vector<uint8_t> &out, const MFLABEL &l);

// The bytes of "sld.cmp": the signature and the sections E, V, G, C, O, R,
// F, L of the given entries. Each entry vector holds entries of one of the
// structures above or of a structure derived from it.
template <class T, class V, class F, class R, class M, class L>
std::vector<uint8_t> mf_image(const std::vector<T> &types, const std::vector<V> &verbs,
                              const std::vector<M> &graphs, const std::vector<M> &conns,
                              const std::vector<M> &objs, const std::vector<R> &rels,
                              const std::vector<F> &fields, const std::vector<L> &labels) {
  std::vector<uint8_t> o;
  o.push_back(MF_SIGNATURE);
  mf_put_section(o, 'E', types.size());
  for (const MFTYPE &t : types) mf_put_type(o, t);
  mf_put_section(o, 'V', verbs.size());
  for (const MFVERB &v : verbs) mf_put_verb(o, v);
  for (auto [tag, maps] : {std::pair{'G', &graphs}, std::pair{'C', &conns}, std::pair{'O', &objs}}) {
    mf_put_section(o, tag, maps->size());
    for (const MFMAP &e : *maps) o.insert(o.end(), e.bytes.begin(), e.bytes.end());
  }
  mf_put_section(o, 'R', rels.size());
  for (const MFREL &r : rels) mf_put_rel(o, r);
  mf_put_section(o, 'F', fields.size());
  for (const MFFIELD &f : fields) mf_put_field(o, f);
  mf_put_section(o, 'L', labels.size());
  for (const MFLABEL &l : labels) mf_put_label(o, l);
  return o;
}

// The bytes of "SLD.LST" for the label entries: up to the record of the
// highest type number, gaps zero.
template <class L> std::vector<uint8_t> mf_label_file(const std::vector<L> &labels) {
  size_t records = 0;
  for (const MFLABEL &l : labels)
    if (static_cast<size_t>(l.type) + 1 > records) records = static_cast<size_t>(l.type) + 1;
  std::vector<uint8_t> o(records * MF_LABEL_LEN, 0);
  for (const MFLABEL &l : labels) {
    std::vector<uint8_t> e;
    mf_put_label(e, l);
    std::copy(e.begin(), e.end(), o.begin() + static_cast<long>(l.type) * MF_LABEL_LEN);
  }
  return o;
}
