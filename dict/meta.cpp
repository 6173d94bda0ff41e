// The entity-type table and the loader of the metamodel file and the label
// file (their layout is in dict/metafile.h).
//
// Load modes: 'A' reads every section. 'T' skips E, V, G, C and O and reads
// R, F and L. Any other mode would take R, F and L from the parent program,
// whose tables came by address on the command line; no such hand-over
// exists here, so those modes read them from the file too.
//
// Everything read is checked before it is used: a section's size must be
// its count times the entry size and lie inside the file, record lengths
// and field geometry must lie inside the 6024-byte record buffer, and the
// indexes between the tables (first relationship type, relationship-field
// index) must name entries of the right kind; a first relationship type
// that the file gives must be the start of its type's group. A failed check is the system
// error QND 23 with a second number saying what was wrong:
//   0 signature, 1 section size, 2 an entry value, 3 a relationship-field
//   index, 4 a first relationship type that is not its type's group start.
// A section that runs past the end of the file is a short read (message 52).
// A file that cannot be opened is QND 22 with the file layer's error number
// (3 no such file, 1 an I/O error, ...).
#include "dict/meta.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/dictsvc.h"
#include "dict/metafile.h"
#include "dict/rel.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/shared.h"
#include "ui/util.h"

namespace {

struct BUILTIN {
  const char *code;
  uint8_t number;
  const char *name;
  const char *form;
  uint16_t reclen;
  int16_t firstrel;
  char kind;
  int16_t fnoff;
  const char *ext;
};

constexpr BUILTIN builtin[META_NBUILTIN] = {
    {"ANY", 0, "Any Entity Type", "D.AUD.1", 5944, -1, 0, 0, ""},
    {"CON", 66, "Connection", "Q.CON.1", 4884, 0, 0, 0, ""},
    {"ELE", 1, "Element", "Q.ELE.1", 4890, -1, 0, 0, ""},
    {"ELS", 43, "Entity List", "Q.ELS.1", 5068, -1, 0, 0, ""},
    {"ENT", 62, "Entity Type", "Q.ENT.1", 5184, 1, 0, 0, ""},
    {"FAC", 64, "Facility", "Q.FAC.1", 4644, -1, 0, 0, ""},
    {"GRC", 60, "Graph Convention", "Q.GRC.1", 2550, 5, 0, 0, ""},
    {"MNU", 63, "Menu", "Q.MNU.1", 4680, 12, 0, 0, ""},
    {"RLV", 67, "Relationship Verb", "Q.RLV.1", 248, -1, 0, 0, ""},
    {"REP", 40, "Report", "Q.REP.1", 3504, -1, 0, 0, ""},
    {"SCD", 31, "Screen Design", "Q.SCD.1", 4728, 18, 'L', -1, "SCD"},
    {"SBR", 68, "Screen-Based Relationship", "Q.SBR.1", 752, 20, 0, 0, ""},
    {"SHP", 61, "Shape", "Q.SHP.1", 868, -1, 0, 0, ""},
    {"SYD", 65, "System Definition", "Q.SYD.1", 4260, 23, 0, 0, ""},
    {"REC", 2, "Record", "D.REC.1", 5042, -1, 0, 0, ""},
    {"DAS", 4, "OLDData Store", "D.DAS.1", 4922, -1, 0, 0, ""},
    {"DAE", 5, "Data Entity", "D.DAE.1", 4596, -1, 0, 0, ""},
    {"DAF", 3, "OLDData Flow", "D.DAF.1", 4628, -1, 0, 0, ""},
    {"TAB", 7, "Table of Codes", "D.TAB.1", 5048, -1, 0, 0, ""},
    {"DAR", 6, "Data Relationship", "D.DAR.1", 4574, -1, 0, 0, ""},
    {"SDV", 17, "System Device", "D.SDV.1", 2488, -1, 0, 0, ""},
    {"DNR", 8, "Data N-Ary Relationship", "D.DNR.1", 4517, -1, 0, 0, ""},
    {"PRC", 10, "OLDProcess", "D.PRC.1", 4694, -1, 0, 0, ""},
    {"FUN", 13, "Function", "D.FUN.1", 4660, -1, 0, 0, ""},
    {"EXT", 11, "External Entity", "D.EXT.1", 4500, -1, 0, 0, ""},
    {"MOD", 12, "Module", "D.MOD.1", 4834, -1, 0, 0, ""},
    {"PGO", 14, "Presentation Graph Object", "D.PGO.1", 4536, -1, 0, 0, ""},
    {"SGC", 15, "Structure Graph Connection", "D.SGC.1", 2048, -1, 0, 0, ""},
    {"PGC", 16, "Presentation Graph Connection", "D.PGC.1", 4608, -1, 0, 0, ""},
    {"USR", 44, "User", "D.USR.1", 4996, -1, 0, 0, ""},
    {"000", 20, " ", "D.GRA.1", 4892, -1, 'S', 120, ""},
    {"STC", 21, "Structure Chart", "D.GRA.1", 4892, -1, 'S', 120, "STC"},
    {"STD", 22, "Structure Diagram", "D.GRA.1", 4892, -1, 'S', 120, "STD"},
    {"DMD", 23, "Data Model Diagram", "D.GRA.1", 4892, -1, 'S', 120, "DMD"},
    {"ERA", 24, "Entity-Relationship Diagram", "D.GRA.1", 4892, -1, 'S', 120, "ERA"},
    {"PRG", 25, "Presentation Graph", "D.GRA.1", 4892, -1, 'S', 120, "PRG"},
    {"DCG", 26, "Document Graph", "D.GRA.1", 4892, -1, 'S', 120, "DCG"},
    {"RED", 32, "Report Design", "D.RED.1", 4932, -1, 'L', -1, "REM"},
    {"SDE", 30, "Screen Data Entry", "D.SDE.1", 4474, -1, 'I', 120, "UDM"},
    {"SDR", 33, "Screen Data Report", "D.SDR.1", 3504, -1, 0, 0, ""},
    {"DOC", 41, "Document Group", "D.DOC.1", 4508, -1, 0, 0, ""},
    {"DOF", 42, "Document Fragment", "D.DOF.1", 4586, -1, 0, 0, ""},
    {"QDR", 36, "QND Relationship List", "Q.LST", 0, -1, 0, 0, ""},
    {"DLS", 37, "QND Type Selector List", "Q.LST", 0, -1, 0, 0, ""},
};

// Type number of user slot i: 50-58, then 70-100.
constexpr uint8_t user_number(int i) { return static_cast<uint8_t>(i < 9 ? 50 + i : 61 + i); }

void set_builtin(TYPEDESC &d, int i) {
  FORMDEF *formp = d.formp;
  unsigned char *recbuf = d.recbuf;
  d = TYPEDESC{};
  d.formp = formp;
  d.recbuf = recbuf;
  d.firstrel = -1;
  if (i < META_NBUILTIN) {
    const BUILTIN &b = builtin[i];
    std::memcpy(d.code, b.code, 3);
    d.number = b.number;
    d.name = b.name;
    d.form = b.form;
    d.reclen = b.reclen;
    d.firstrel = b.firstrel;
    d.kind = b.kind;
    d.fnoff = b.fnoff;
    std::memcpy(d.ext, b.ext, std::strlen(b.ext));
  } else {
    d.number = user_number(i - META_NBUILTIN);
  }
}

TYPEDESC typedescs[META_NTYPES];

struct TypeTableInit {
  TypeTableInit() {
    for (int i = 0; i < META_NTYPES; i++) {
      typetab[i] = &typedescs[i];
      set_builtin(typedescs[i], i);
    }
    typetab[META_NTYPES] = nullptr;
  }
};

// ---- the tables a load builds ----------------------------------------------

using Text33 = std::array<char, 33>;

struct VERBSTORE {
  std::vector<RELVERB> v;
  std::vector<Text33> fwd, inv;
};
struct RELSTORE {
  std::vector<RELTYPE> v;
  std::vector<Text33> names;
};

std::unique_ptr<VERBSTORE> verbs;
std::unique_ptr<RELSTORE> rels;
std::unique_ptr<std::vector<RELFIELD>> fields;
std::unique_ptr<std::vector<GRAPHENT>> graphs;
std::unique_ptr<std::vector<CONNMAP>> conns;
std::unique_ptr<std::vector<OBJMAP>> objs;
std::array<char, 33> label_store[2];
// The descriptors that the E section of the current load gave values.
std::array<bool, META_NTYPES> from_file;

int u16(const unsigned char *p) { return mf_u16(p); }
int s16(const unsigned char *p) { return mf_s16(p); }

// Copies n characters of a blank-padded text, trimmed, with a NUL.
void copy_trimmed(char *out, const unsigned char *src, int n) {
  int len = string_trimlen(reinterpret_cast<const char *>(src), n);
  std::memcpy(out, src, static_cast<size_t>(len));
  out[len] = 0;
}

// ---- reading -----------------------------------------------------------------

struct READER {
  int h;
  int64_t size;
  int64_t pos;
  std::array<unsigned char, 80> work;
};

int syserr(int first, int second) {
  dsvc_system_error("QND", first, second);
  return ST_FAIL;
}

int damaged(int what) { return syserr(23, what); }

int short_read() {
  meta_fault = META_FAULT_SHORT;
  if (msg_line_off) return -2;
  msg_show(msg_ref(52));
  key_wait();
  msg_show(nullptr);
  return ST_FAIL;
}

// Reads the next entry of n bytes into the work buffer: 1, or -2 after
// message 52 when the file ends first.
int read_entry(READER &r, int n) {
  long got = pf_read_at(r.h, r.pos, r.work.data(), static_cast<size_t>(n));
  if (got != n) return short_read();
  r.pos += n;
  return ST_OK;
}

int no_memory() {
  meta_fault = META_FAULT_MEMORY;
  return syserr(13, 0);
}

bool len_ok(int off, int len) { return off >= 0 && len >= 0 && off + len <= META_RECBUF; }

int read_E(READER &r, int count) {
  for (int i = 0; i < count; i++) {
    int st = read_entry(r, MF_TYPE_LEN);
    if (st != ST_OK) return st;
    const unsigned char *b = r.work.data();
    TYPEDESC *d = type_by_number(b[MF_TYPE_NUMBER]);
    if (!d) continue;
    for (int k = 0; k < META_NTYPES; k++)
      if (typetab[k] == d) from_file[static_cast<size_t>(k)] = true;
    int reclen = u16(b + MF_TYPE_RECLEN), fnoff = s16(b + MF_TYPE_FNOFF),
        firstrel = s16(b + MF_TYPE_FIRSTREL);
    if (reclen > META_RECBUF || firstrel < -1) return damaged(2);
    if (fnoff != -1 && fnoff != 0 && !(fnoff >= META_DATA && len_ok(fnoff, 12)))
      return damaged(2);
    d->reclen = static_cast<uint16_t>(reclen);
    d->fnoff = static_cast<int16_t>(fnoff);
    std::memcpy(d->code, b + MF_TYPE_CODE, MF_CODE_WIDTH);
    d->code[3] = 0;
    std::memcpy(d->form_buf, b + MF_TYPE_FORM, MF_FORM_WIDTH);
    d->form_buf[16] = 0;
    d->form = d->form_buf;
    d->firstrel = static_cast<int16_t>(firstrel);
    unsigned char kind = b[MF_TYPE_KIND];
    std::memset(d->ext, 0, sizeof d->ext);
    if (kind <= ' ') {
      d->kind = 0;
    } else {
      d->kind = static_cast<char>(kind);
      std::memcpy(d->ext, b + MF_TYPE_EXT, MF_EXT_WIDTH);
    }
    copy_trimmed(d->name_buf, b + MF_TYPE_NAME, MF_NAME_WIDTH);
    d->name = d->name_buf;
  }
  return ST_OK;
}

int read_V(READER &r, int count) {
  std::unique_ptr<VERBSTORE> t;
  try {
    t = std::make_unique<VERBSTORE>();
    t->v.resize(static_cast<size_t>(count) + 1);
    t->fwd.resize(static_cast<size_t>(count));
    t->inv.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc &) {
    return no_memory();
  }
  for (int i = 0; i < count; i++) {
    int st = read_entry(r, MF_VERB_LEN);
    if (st != ST_OK) return st;
    const unsigned char *b = r.work.data();
    if (b[MF_VERB_CODE] == 0xFF) return damaged(2);
    copy_trimmed(t->fwd[i].data(), b + MF_VERB_FWD, MF_VERB_WIDTH);
    copy_trimmed(t->inv[i].data(), b + MF_VERB_INV, MF_VERB_WIDTH);
    t->v[i] = RELVERB{b[MF_VERB_CODE], b[MF_VERB_FLAGS], t->fwd[i].data(), t->inv[i].data()};
  }
  t->v[count] = RELVERB{0xFF, 0, nullptr, nullptr};
  verbs = std::move(t);
  relverbtab = verbs->v.data();
  return ST_OK;
}

int read_R(READER &r, int count) {
  std::unique_ptr<RELSTORE> t;
  try {
    t = std::make_unique<RELSTORE>();
    t->v.resize(static_cast<size_t>(count) + 1);
    t->names.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc &) {
    return no_memory();
  }
  for (int i = 0; i < count; i++) {
    int st = read_entry(r, MF_REL_LEN);
    if (st != ST_OK) return st;
    const unsigned char *b = r.work.data();
    if (b[MF_REL_VERB] == 0xFF && b[MF_REL_FROM] == 0xFF && b[MF_REL_TO] == 0xFF) return damaged(2);
    int field = s16(b + MF_REL_FIELD);
    if (field < 0) return damaged(3);
    RELTYPE &e = t->v[i];
    e = RELTYPE{b[MF_REL_VERB], b[MF_REL_FROM], b[MF_REL_TO], b[MF_REL_FLAGS], nullptr, 0,
                static_cast<uint16_t>(u16(b + MF_REL_WORD)), static_cast<int16_t>(field)};
    const char *name = reinterpret_cast<const char *>(b + MF_REL_NAME);
    if (string_trimlen(name, MF_RELNAME_WIDTH) > 0) {
      copy_trimmed(t->names[i].data(), b + MF_REL_NAME, MF_RELNAME_WIDTH);
      e.name = t->names[i].data();
    }
  }
  t->v[count] = RELTYPE{0xFF, 0xFF, 0xFF, 0, nullptr, 0, 0, -1};
  rels = std::move(t);
  reltypetab = rels->v.data();
  return ST_OK;
}

int read_F(READER &r, int count) {
  std::unique_ptr<std::vector<RELFIELD>> t;
  try {
    t = std::make_unique<std::vector<RELFIELD>>(static_cast<size_t>(count) + 1);
  } catch (const std::bad_alloc &) {
    return no_memory();
  }
  const int data = META_RECBUF - META_DATA;
  for (int i = 0; i < count; i++) {
    int st = read_entry(r, MF_FIELD_LEN);
    if (st != ST_OK) return st;
    const unsigned char *b = r.work.data();
    RELFIELD f{static_cast<int16_t>(s16(b)), static_cast<int16_t>(s16(b + 2)),
               static_cast<int16_t>(s16(b + 4)), static_cast<int16_t>(s16(b + 6)),
               static_cast<int16_t>(s16(b + 8)), static_cast<int16_t>(s16(b + 10))};
    // Every occurrence, its name and its type code must lie in the data.
    if (f.first < 0 || f.count < 0 || f.stride < 0 || f.nameoff < 0 || f.namelen < 1 ||
        f.typeoff < -1 || (f.count > 1 && f.stride < 1))
      return damaged(2);
    long last = f.first + static_cast<long>(f.count > 0 ? f.count - 1 : 0) * f.stride;
    int namelen = f.namelen > 32 ? 32 : f.namelen;
    if (last + f.nameoff + namelen > data) return damaged(2);
    if (f.typeoff >= 0 && last + f.typeoff + 3 > data) return damaged(2);
    (*t)[i] = f;
  }
  (*t)[count] = RELFIELD{-1, -1, -1, -1, -1, -1};
  fields = std::move(t);
  relfieldtab = fields->data();
  return ST_OK;
}

// The map entries, field by field from their bytes on disk.
void unpack(GRAPHENT &e, const unsigned char *b) {
  e.type = b[0];
  e.b1 = b[1];
  e.b2 = b[2];
}
template <class M>
void unpack_symbol_map(M &e, const unsigned char *b) {
  e.graph = b[0];
  e.symbol = b[1];
  e.entity = b[2];
  for (size_t k = 0; k < sizeof e.more; k++) e.more[k] = b[3 + k];
}
void unpack(CONNMAP &e, const unsigned char *b) { unpack_symbol_map(e, b); }
void unpack(OBJMAP &e, const unsigned char *b) { unpack_symbol_map(e, b); }

template <class T, int N>
int read_map(READER &r, int count, std::unique_ptr<std::vector<T>> &store, T *&global) {
  std::unique_ptr<std::vector<T>> t;
  try {
    t = std::make_unique<std::vector<T>>(static_cast<size_t>(count) + 1);
  } catch (const std::bad_alloc &) {
    return no_memory();
  }
  for (int i = 0; i < count; i++) {
    int st = read_entry(r, N);
    if (st != ST_OK) return st;
    if (r.work[0] == 0xFF) return damaged(2);
    unpack((*t)[i], r.work.data());
  }
  // The end marker: a first byte 0xFF.
  std::array<unsigned char, N> end{};
  end[0] = 0xFF;
  unpack((*t)[count], end.data());
  store = std::move(t);
  global = store->data();
  return ST_OK;
}

// Section L: the entries are kept for "SLD.LST", at byte (type number) x
// 41 of it; the file is written only once the whole load has succeeded
// (write_lst), so that a damaged metamodel never spoils it.
std::vector<unsigned char> lst_image;
bool lst_read = false;

int read_L(READER &r, int count) {
  meta_label1 = label_store[0].data();
  meta_label2 = label_store[1].data();
  label_store[0].fill(0);
  label_store[1].fill(0);
  lst_read = true;
  const int data = META_RECBUF - META_DATA;
  for (int i = 0; i < count; i++) {
    int st = read_entry(r, MF_LABEL_LEN);
    if (st != ST_OK) return st;
    const unsigned char *b = r.work.data();
    if (u16(b + MF_LABEL_OFF1) + u16(b + MF_LABEL_WIDTH1) > data ||
        u16(b + MF_LABEL_OFF2) + u16(b + MF_LABEL_WIDTH2) > data)
      return damaged(2);
    const size_t at = static_cast<size_t>(b[MF_LABEL_TYPE]) * MF_LABEL_LEN;
    if (lst_image.size() < at + MF_LABEL_LEN) lst_image.resize(at + MF_LABEL_LEN, 0);
    std::memcpy(lst_image.data() + at, b, MF_LABEL_LEN);
  }
  return ST_OK;
}

// Whether "SLD.LST" already holds exactly the labels of this load.
bool lst_unchanged() {
  const int h = pf_open(meta_lst_path, PF_READ);
  if (h < 0) return false;
  std::vector<unsigned char> old(lst_image.size());
  const bool same = pf_size(h) == static_cast<int64_t>(old.size()) &&
                    (old.empty() || pf_read_at(h, 0, old.data(), old.size()) == static_cast<long>(old.size())) &&
                    old == lst_image;
  pf_close(h);
  return same;
}

// "SLD.LST" from the labels of a load that succeeded, in place of the old
// file in one step; a file that holds them already is left alone, so that
// programs that share a system directory do not keep rewriting it.
int write_lst() {
  if (!lst_read) return ST_OK;
  if (!meta_lst_path[0]) return ST_FAIL;
  if (lst_unchanged()) return ST_OK;
  return pf_write_replace(meta_lst_path, lst_image.data(), lst_image.size()) == 0 ? ST_OK : ST_FAIL;
}

}  // namespace

int meta_lst_read(int n, LSTREC *out) {
  if (!meta_lst_path[0] || n < 0 || n > 255) return ST_FAIL;
  const int h = pf_open(meta_lst_path, PF_READ);
  if (h < 0) return ST_FAIL;
  unsigned char b[MF_LABEL_LEN];
  const long got = pf_read_at(h, static_cast<int64_t>(n) * MF_LABEL_LEN, b, sizeof b);
  pf_close(h);
  if (got != MF_LABEL_LEN) return ST_FAIL;
  out->type = b[MF_LABEL_TYPE];
  out->off1 = static_cast<uint16_t>(mf_u16(b + MF_LABEL_OFF1));
  out->width1 = static_cast<uint16_t>(mf_u16(b + MF_LABEL_WIDTH1));
  std::memcpy(out->label1, b + MF_LABEL_TEXT1, MF_LABEL_TEXT_WIDTH);
  out->label1[MF_LABEL_TEXT_WIDTH] = 0;
  out->off2 = static_cast<uint16_t>(mf_u16(b + MF_LABEL_OFF2));
  out->width2 = static_cast<uint16_t>(mf_u16(b + MF_LABEL_WIDTH2));
  std::memcpy(out->label2, b + MF_LABEL_TEXT2, MF_LABEL_TEXT_WIDTH);
  out->label2[MF_LABEL_TEXT_WIDTH] = 0;
  return ST_OK;
}

namespace {

void free_labels() {
  meta_label1 = nullptr;
  meta_label2 = nullptr;
}

// Frees what a load in this mode built; -2 when a table the mode loads is
// missing.
int free_tables(char mode) {
  int status = ST_OK;
  if (mode != 'T') {
    for (int i = 0; i < META_NTYPES; i++) {
      typetab[i]->cursor = nullptr;
      set_builtin(*typetab[i], i);
    }
    verbs.reset();
    relverbtab = nullptr;
    graphs.reset();
    graphtab = nullptr;
    conns.reset();
    conntab = nullptr;
    objs.reset();
    objtab = nullptr;
  }
  free_labels();
  if (!rels && (mode == 'T' || mode == 'A')) status = ST_FAIL;
  rels.reset();
  reltypetab = nullptr;
  if (!fields && (mode == 'T' || mode == 'A')) status = ST_FAIL;
  fields.reset();
  relfieldtab = nullptr;
  return status;
}

// The indexes between the tables once everything is read.
int check_links() {
  int nfields = 0;
  if (relfieldtab)
    while (relfieldtab[nfields].count != -1 || relfieldtab[nfields].first != -1) nfields++;
  int nrels = 0;
  if (reltypetab)
    for (; !rel_is_end(reltypetab[nrels]); nrels++) {
      const RELTYPE &e = reltypetab[nrels];
      if (e.field == REL_NOFIELD) continue;
      if (e.field >= nfields) return damaged(3);
      // A Record's "Contains" list reads its kind character 36 bytes
      // behind the name of each occurrence.
      const RELFIELD &f = relfieldtab[e.field];
      long last = f.first + static_cast<long>(f.count > 0 ? f.count - 1 : 0) * f.stride;
      if (rel_is_record_contains(e) && last + f.nameoff + 37 > META_RECBUF - META_DATA)
        return damaged(3);
    }
  // The first relationship type the file gives a type must start that
  // type's group. (Built-in values that the file leaves alone are guarded
  // by the iterator instead.)
  for (int i = 0; i < META_NTYPES; i++) {
    const TYPEDESC *d = typetab[i];
    if (!from_file[static_cast<size_t>(i)] || d->firstrel < 0 || !reltypetab) continue;
    int k = d->firstrel;
    if (k >= nrels || reltypetab[k].from != d->number ||
        (k > 0 && reltypetab[k - 1].from == d->number))
      return damaged(4);
  }
  return ST_OK;
}

int fail_load(char mode, int status) {
  free_tables(mode);
  meta_loaded = 0;
  return status;
}

}  // namespace

TYPEDESC *typetab[META_NTYPES + 1];
static TypeTableInit type_table_init;

int meta_loaded = 0;
char meta_lst_path[META_LST_PATH_SIZE];
int meta_fault = META_FAULT_NONE;
char *meta_label1 = nullptr;
char *meta_label2 = nullptr;

RELVERB *relverbtab = nullptr;
RELTYPE *reltypetab = nullptr;
RELFIELD *relfieldtab = nullptr;
GRAPHENT *graphtab = nullptr;
CONNMAP *conntab = nullptr;
OBJMAP *objtab = nullptr;

void meta_reset_types() {
  for (int i = 0; i < META_NTYPES; i++) {
    typetab[i]->cursor = nullptr;
    set_builtin(*typetab[i], i);
  }
}

int meta_load() {
  char mode = sb_load_mode;
  std::string lst = env_path("FORM", "SLD.LST");
  if (lst.size() < sizeof meta_lst_path) {
    std::memcpy(meta_lst_path, lst.c_str(), lst.size() + 1);
  } else {
    meta_lst_path[0] = 0;
  }

  meta_fault = META_FAULT_NONE;
  char sysdir[DICT_NAME_MAX + 1];
  dsvc_system_dir(sysdir, sizeof sysdir);
  std::string path = std::string(sysdir) + "sld.cmp";
  from_file.fill(false);
  lst_image.clear();
  lst_read = false;
  READER r{};
  r.h = pf_open(path.c_str(), PF_READ);
  if (r.h < 0) {
    meta_fault = META_FAULT_OPEN;
    return syserr(22, -r.h);
  }
  r.size = pf_size(r.h);
  if (r.size < 1 || pf_read_at(r.h, 0, r.work.data(), 1) != 1 || r.work[0] != MF_SIGNATURE) {
    pf_close(r.h);
    return damaged(0);
  }
  r.pos = 1;
  int status = ST_OK;
  while (r.size - r.pos >= MF_SECTION_HEAD) {
    if (pf_read_at(r.h, r.pos, r.work.data(), MF_SECTION_HEAD) != MF_SECTION_HEAD) {
      status = short_read();
      break;
    }
    char tag = static_cast<char>(r.work[0]);
    int count = u16(&r.work[1]);
    int bytes = u16(&r.work[3]);
    r.pos += MF_SECTION_HEAD;
    const int entsize = mf_entry_len(tag);
    if (entsize && bytes != count * entsize) {
      status = damaged(1);
      break;
    }
    if (r.pos + bytes > r.size) {
      status = short_read();
      break;
    }
    bool relpart = tag == 'R' || tag == 'F' || tag == 'L';
    bool wanted = entsize && (mode != 'T' || relpart);
    if (!wanted) {
      r.pos += bytes;
      continue;
    }
    switch (tag) {
      case 'E': status = read_E(r, count); break;
      case 'V': status = read_V(r, count); break;
      case 'R': status = read_R(r, count); break;
      case 'F': status = read_F(r, count); break;
      case 'G': status = read_map<GRAPHENT, MF_GRAPH_LEN>(r, count, graphs, graphtab); break;
      case 'C': status = read_map<CONNMAP, MF_CONN_LEN>(r, count, conns, conntab); break;
      case 'O': status = read_map<OBJMAP, MF_OBJ_LEN>(r, count, objs, objtab); break;
      case 'L': status = read_L(r, count); break;
      default: break;
    }
    if (status != ST_OK) break;
  }
  pf_close(r.h);
  if (status == ST_OK) status = check_links();
  if (status == ST_OK) status = write_lst();
  if (status != ST_OK) return fail_load(mode, status);
  meta_loaded = 2;
  return ST_OK;
}

int meta_free() {
  int status = free_tables(sb_load_mode);
  meta_loaded = 0;
  return status;
}
