// The bundled metamodel against the bundled forms and the sample project:
// every relationship field and every Summary column lies on fields of the
// type's form, and the project dictionary opens with it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/graph.h"
#include "dict/meta.h"
#include "dict/meta_testlib.h"
#include "dict/rel.h"
#include "keyfile/kf.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "ui/form.h"

using metatest::MetaDir;

namespace {

class BundledForms : public MetaDir {
 protected:
  void SetUp() override {
    MetaDir::SetUp();
    for (const char *f : {"formsys.dat", "formsys.idx"}) {
      std::string b = metatest::read_file(metatest::binary_dir() + "/sys/" + f);
      ASSERT_FALSE(b.empty()) << f << " is built with the suite";
      ASSERT_TRUE(metatest::write_file(dir + "/" + f, std::vector<uint8_t>(b.begin(), b.end())));
    }
    std::string cmp = metatest::read_file(metatest::binary_dir() + "/sys/sld.cmp");
    ASSERT_EQ(load(std::vector<uint8_t>(cmp.begin(), cmp.end())), 1) << metatest::row24();
  }
  void TearDown() override {
    form_files_close();
    MetaDir::TearDown();
  }
  // The form's field catalogue (all pages, hidden fields included).
  static std::vector<FORMCAT> catalog(const TYPEDESC *t) {
    std::vector<FORMCAT> cat;
    FORMDEF *form = nullptr;
    int st = form_load(t->form, &form, FORM_LOAD_SYS);
    EXPECT_EQ(st, 1) << "form " << t->form << " of " << t->code;
    if (st != 1) return cat;
    int count = 0;
    form_field_catalog(form, 0, nullptr, &count, 1);
    cat.resize(static_cast<size_t>(count));
    form_field_catalog(form, count, cat.data(), &count, 1);
    form_free(form);
    return cat;
  }
  static const FORMCAT *field_at(const std::vector<FORMCAT> &cat, int offset) {
    for (const FORMCAT &c : cat)
      if (c.dataoff == offset) return &c;
    return nullptr;
  }
};

}  // namespace

TEST_F(BundledForms, RelationshipFieldsLieOnFormFields) {
  int checked = 0;
  for (int k = 0; !rel_is_end(reltypetab[k]); k++) {
    const RELTYPE &e = reltypetab[k];
    if (e.field == REL_NOFIELD) continue;
    const RELFIELD &f = relfieldtab[e.field];
    const TYPEDESC *t = type_by_number(e.from);
    ASSERT_NE(t, nullptr);
    SCOPED_TRACE(std::string(t->code) + " relationship type " + std::to_string(k));
    std::vector<FORMCAT> cat = catalog(t);
    if (cat.empty()) continue;
    const FORMCAT *name = field_at(cat, f.first + f.nameoff);
    ASSERT_NE(name, nullptr) << "no field at the name offset " << f.first + f.nameoff;
    EXPECT_EQ(name->size, f.namelen);
    EXPECT_EQ(name->type, 'C');
    if (name->occurs > 0) {
      // A scroll region repeats the field.
      EXPECT_EQ(name->occurs, f.count);
      EXPECT_EQ(name->stride, f.stride);
    } else {
      // Separate fields, one per occurrence.
      for (int i = 1; i < f.count; i++) {
        const FORMCAT *next = field_at(cat, f.first + i * f.stride + f.nameoff);
        ASSERT_NE(next, nullptr) << "no field for occurrence " << i;
        EXPECT_EQ(next->size, f.namelen);
      }
    }
    if (f.typeoff >= 0) {
      const FORMCAT *code = field_at(cat, f.first + f.typeoff);
      ASSERT_NE(code, nullptr) << "no field at the type-code offset";
      EXPECT_EQ(code->size, 3);
      EXPECT_EQ(code->occurs, name->occurs);
    }
    if (rel_is_record_contains(e)) {
      const FORMCAT *kind = field_at(cat, f.first + f.nameoff + 36);
      ASSERT_NE(kind, nullptr) << "no element-kind field";
      EXPECT_EQ(kind->size, 1);
    }
    // The record length of the type holds every occurrence.
    EXPECT_LE(META_DATA + f.first + (f.count - 1) * f.stride + f.nameoff + f.namelen, t->reclen);
    checked++;
  }
  EXPECT_GT(checked, 0);
}

TEST_F(BundledForms, SummaryColumnsLieOnFormFields) {
  std::string lst = metatest::read_file(dir + "/SLD.LST");
  ASSERT_EQ(lst.size() % 41, 0u);
  for (size_t n = 0; n < lst.size() / 41; n++) {
    const unsigned char *r = reinterpret_cast<const unsigned char *>(lst.data()) + n * 41;
    if (r[0] == 0 && n != 0) continue;  // no record for this number
    ASSERT_EQ(r[0], n);
    const TYPEDESC *t = type_by_number(r[0]);
    ASSERT_NE(t, nullptr) << n;
    SCOPED_TRACE(t->code);
    std::vector<FORMCAT> cat = catalog(t);
    for (int col = 0; col < 2; col++) {
      const unsigned char *c = r + 1 + col * 20;
      int off = c[0] | (c[1] << 8), width = c[2] | (c[3] << 8);
      const FORMCAT *fld = field_at(cat, off);
      ASSERT_NE(fld, nullptr) << "column " << col << " at " << off;
      EXPECT_EQ(fld->size, width) << "column " << col;
      EXPECT_EQ(fld->type, 'C') << "column " << col;
      std::string label(reinterpret_cast<const char *>(c + 4), 16);
      EXPECT_EQ(label.substr(0, label.find_last_not_of(' ') + 1),
                std::string(fld->name, 16).substr(0, std::string(fld->name, 16).find_last_not_of(' ') + 1))
          << "column " << col;
    }
  }
}


// A damaged metamodel fails the open of the project dictionary, and the
// dictionary is closed again: the next open (with a sound metamodel) is not
// refused as a dictionary left open.
TEST_F(MetaDir, DamagedMetamodelClosesTheDictionaryAgain) {
  for (const char *f : {"pcqdd.dat", "pcqdd.idx"}) {
    std::string b = metatest::read_file(metatest::binary_dir() + "/sample/" + f);
    ASSERT_FALSE(b.empty()) << f << " is built with the suite";
    ASSERT_TRUE(metatest::write_file(dir + "/" + f, std::vector<uint8_t>(b.begin(), b.end())));
  }
  std::string cmp = metatest::read_file(metatest::binary_dir() + "/sys/sld.cmp");
  std::vector<uint8_t> good(cmp.begin(), cmp.end()), bad = good;
  bad[0] = 'X';
  ASSERT_TRUE(metatest::write_file(this->cmp(), bad));
  std::string pcqdd = dir + "\\pcqdd";
  ph_keys_clear();
  ph_keys("    ");
  meta_loaded = 0;
  EXPECT_EQ(dict_open(&dict_files[0], pcqdd.c_str(), 0, 15, 15), -2);
  EXPECT_EQ(metatest::row24().substr(0, 22), "System Error QND 23.0.");
  EXPECT_EQ(dict_files[0].handle, nullptr);
  EXPECT_EQ(meta_loaded, 0);
  // The "LOG" record is closed on disk: status bits 0 and 1 clear.
  KFHANDLE *h = nullptr;
  ASSERT_EQ(kf_handle_new(&h), 1);
  ASSERT_EQ(kf_open(h, pcqdd.c_str(), 15, 15, KF_KIND_VAR), 1);
  unsigned char key[40] = {0, 0, 'L', 'O', 'G'};
  std::memset(key + 5, ' ', 29);
  std::vector<unsigned char> log(6024, 0);
  ASSERT_EQ(kf_read_key(h, log.data(), static_cast<int>(log.size()), key, sizeof key, 0, 0), 1);
  EXPECT_EQ(log[120] & 3, 0);
  kf_close(h);
  kf_handle_free(h);

  ASSERT_TRUE(metatest::write_file(this->cmp(), good));
  ASSERT_EQ(dict_open(&dict_files[0], pcqdd.c_str(), 0, 15, 15), 1) << metatest::row24();
  EXPECT_EQ(meta_loaded, 2);
  EXPECT_STREQ(type_by_number(20)->code, "DFD");
  EXPECT_EQ(dict_close(&dict_files[0]), 1);
  EXPECT_EQ(meta_loaded, 0);
}

namespace {

// The sample project with the bundled forms and metamodel, opened.
class SampleProject : public BundledForms {
 protected:
  std::string pcqdd;
  void SetUp() override {
    BundledForms::SetUp();
    if (HasFatalFailure()) return;
    meta_free();
    meta_loaded = 0;
    for (const char *f : {"pcqdd.dat", "pcqdd.idx"}) {
      std::string b = metatest::read_file(metatest::binary_dir() + "/sample/" + f);
      ASSERT_FALSE(b.empty()) << f << " is built with the suite";
      ASSERT_TRUE(metatest::write_file(dir + "/" + f, std::vector<uint8_t>(b.begin(), b.end())));
    }
    pcqdd = dir + "\\pcqdd";
    ph_keys_clear();
    ph_keys("    ");
    ASSERT_EQ(dict_open(&dict_files[0], pcqdd.c_str(), 0, 15, 15), 1) << metatest::row24();
  }
  void TearDown() override {
    dict_release_all();
    if (dict_files[0].handle) dict_close(&dict_files[0]);
    BundledForms::TearDown();
  }
};

// Fills the audit fields of a record (bytes 40-119) with distinct non-blank
// values and puts their copy behind the type's data, where the form's audit
// page shows them.
void fill_audit(unsigned char *rec, int reclen, int round) {
  for (int i = ENT_MODBY_OFF; i < ENT_DATA_OFF; i++)
    rec[i] = static_cast<unsigned char>('A' + (i + round) % 26);
  std::memcpy(rec + reclen, rec + ENT_MODBY_OFF, 80);
}

}  // namespace

// Every entity form carries an audit page whose fields lie behind the
// type's data (record byte = the type's record length). A record with
// filled audit fields and their copy is stored, read back whole with the
// type's record length and modified again, whichever buffer and length the
// caller hands over.
TEST_F(SampleProject, FullRecordsWithAuditFieldsAreStoredReadAndModified) {
  struct Way {
    const char *what;
    bool recbuf;   // the shared record buffer, else a buffer of its own
    int extra;     // record length passed: the type's plus this
  };
  const Way ways[] = {
      {"record buffer, type's length", true, 0},
      {"record buffer, its whole length", true, -1},
      {"own buffer of the type's length", false, 0},
      {"own buffer with the audit copy", false, 80},
  };
  int checked = 0;
  for (int k = 0; typetab[k]; k++) {
    TYPEDESC *t = typetab[k];
    if (!t->form || t->reclen <= ENT_HDR_LEN || t->reclen + 80 > RECBUF_LEN) continue;
    for (const Way &w : ways) {
      SCOPED_TRACE(std::string(t->code) + ": " + w.what);
      const int reclen = w.extra < 0 ? RECBUF_LEN : t->reclen + w.extra;
      std::vector<unsigned char> own(static_cast<size_t>(t->reclen + 80), 0);
      unsigned char *rec = w.recbuf ? RECBUF : own.data();
      std::memset(rec, 0, w.recbuf ? size_t{RECBUF_LEN} : own.size());
      std::string name = std::string("AUDIT-") + std::to_string(&w - ways);
      std::memcpy(rec, t->code, 3);
      ent_pad_name(rec + 3, name.c_str(), 32);
      // The last byte of the type's data is significant.
      rec[t->reclen - 1] = 'Z';
      fill_audit(rec, t->reclen, 0);
      ASSERT_EQ(dict_type_load_form(t), 1);
      DICTCUR *cur = t->cursor;
      ASSERT_EQ(dict_add_entity(cur, rec, reclen, 0), 1);

      std::vector<unsigned char> back(t->reclen, 0);
      ASSERT_EQ(dict_read_ge(cur, back.data(), t->reclen, name.c_str(), 32, 0), 1);
      EXPECT_FALSE(cur->cut);
      EXPECT_EQ(back[t->reclen - 1], 'Z');
      EXPECT_EQ(0, std::memcmp(back.data() + ENT_MODBY_OFF, rec + ENT_MODBY_OFF, 80));

      // Modify: read, restamp, rewrite with the same buffer and length.
      std::memset(rec, 0, w.recbuf ? size_t{RECBUF_LEN} : own.size());
      ASSERT_EQ(dict_read_ge(cur, rec, t->reclen, name.c_str(), 32, 0), 1);
      fill_audit(rec, t->reclen, 1);
      ASSERT_EQ(dict_modify_entity(cur, rec, reclen, 0), 1);
      ASSERT_EQ(dict_read_ge(cur, back.data(), t->reclen, name.c_str(), 32, 0), 1);
      EXPECT_FALSE(cur->cut);
      EXPECT_EQ(back[t->reclen - 1], 'Z');
      EXPECT_EQ(0, std::memcmp(back.data() + ENT_MODBY_OFF, rec + ENT_MODBY_OFF, 80));
    }
    checked++;
  }
  EXPECT_GT(checked, 20);
}

// Every entity of the sample project takes filled audit fields and their
// copy behind the type's data, and reads back whole with the type's length.
TEST_F(SampleProject, SampleEntitiesTakeFilledAuditFields) {
  int modified = 0;
  for (int k = 0; typetab[k]; k++) {
    TYPEDESC *t = typetab[k];
    if (!t->form || t->reclen <= ENT_HDR_LEN || t->reclen + 80 > RECBUF_LEN) continue;
    ASSERT_EQ(dict_type_load_form(t), 1);
    DICTCUR *cur = t->cursor;
    std::vector<std::string> names;
    std::vector<unsigned char> buf(t->reclen);
    for (int st = dict_read_ge(cur, buf.data(), t->reclen, "", 0, 4); st == 1;
         st = dict_read_next(cur, buf.data(), t->reclen, 8))
      names.emplace_back(reinterpret_cast<const char *>(buf.data() + 3), 32);
    for (const std::string &name : names) {
      SCOPED_TRACE(std::string(t->code) + " " + name);
      std::memset(RECBUF, 0, RECBUF_LEN);
      ASSERT_EQ(dict_read_ge(cur, RECBUF, t->reclen, name.c_str(), 32, 0), 1);
      std::vector<unsigned char> before(RECBUF, RECBUF + t->reclen);
      fill_audit(RECBUF, t->reclen, 2);
      ASSERT_EQ(dict_modify_entity(cur, RECBUF, RECBUF_LEN, 0), 1);
      std::memset(buf.data(), 0, buf.size());
      ASSERT_EQ(dict_read_ge(cur, buf.data(), t->reclen, name.c_str(), 32, 0), 1);
      EXPECT_FALSE(cur->cut);
      EXPECT_EQ(0, std::memcmp(buf.data() + ENT_MODBY_OFF, RECBUF + ENT_MODBY_OFF, 80));
      EXPECT_EQ(0, std::memcmp(buf.data() + ENT_DATA_OFF, before.data() + ENT_DATA_OFF,
                               before.size() - ENT_DATA_OFF));
      modified++;
    }
  }
  EXPECT_GT(modified, 5);
}

namespace {

// Whether the sample dictionary holds the entity (type number, name).
bool sample_has(int type, const std::string &name) {
  TYPEDESC *t = type_by_number(type);
  if (!t || dict_type_load_form(t) != 1) return false;
  std::string key = name;
  key.resize(32, ' ');
  std::vector<unsigned char> buf(t->reclen);
  return dict_read_ge(t->cursor, buf.data(), t->reclen, key.c_str(), 32, 0) == 1 &&
         std::memcmp(buf.data() + 3, key.data(), 32) == 0;
}

}  // namespace

// Every graph entity of the sample names a diagram that opens by that name
// in the project directory; each diagram reads whole, in each view and in
// file order; every object and connection that stands for an entity (by
// the graph type's maps) shows one the sample dictionary holds.
TEST_F(SampleProject, SampleDiagramsReadWholeAndShowSampleEntities) {
  struct Diagram {
    int type;
    std::string name, file;
  };
  std::vector<Diagram> diagrams;
  for (int k = 0; typetab[k]; k++) {
    TYPEDESC *t = typetab[k];
    if (t->kind != 'S' || t->fnoff <= 0) continue;
    ASSERT_EQ(dict_type_load_form(t), 1);
    std::vector<unsigned char> buf(t->reclen);
    for (int st = dict_read_ge(t->cursor, buf.data(), t->reclen, "", 0, 4); st == 1;
         st = dict_read_next(t->cursor, buf.data(), t->reclen, 8)) {
      std::string file(reinterpret_cast<const char *>(buf.data() + t->fnoff), 12);
      file.erase(file.find_last_not_of(' ') + 1);
      diagrams.push_back({t->number, std::string(reinterpret_cast<const char *>(buf.data() + 3), 32), file});
    }
  }
  std::set<int> types;
  const std::string cwd = psys_cwd();
  ASSERT_EQ(psys_chdir((metatest::binary_dir() + "/sample").c_str()), 0);
  const int heap = graph_heap_count();
  for (const Diagram &d : diagrams) {
    SCOPED_TRACE(d.file);
    types.insert(d.type);
    GRAPHHDR hdr;
    GRSTREAM *s = graph_open(d.file.c_str(), GRAPH_INDEXED, &hdr);
    ASSERT_NE(s, nullptr) << "status " << hdr.status;
    const struct {
      int kind, last;
    } kinds[] = {{GRAPH_KIND_A, hdr.last_a}, {GRAPH_KIND_B, hdr.last_b}, {GRAPH_KIND_F, hdr.last_f},
                 {GRAPH_KIND_C, hdr.last_c}, {GRAPH_KIND_Y, hdr.last_y}};
    // Records in file order: from the first kind with records up to the
    // next kind without.
    int in_order = 0;
    for (const auto &k : kinds) {
      if (k.last < 0 && in_order) break;
      in_order += k.last + 1;
    }
    GRVIEW v;
    for (const auto &k : kinds) {
      for (int i = 0; i <= k.last; i++) {
        for (int view : {GRAPH_VIEW1, GRAPH_VIEW2, GRAPH_VIEW4})
          EXPECT_EQ(graph_read_kind(i, s, v, k.kind, &hdr, view), GRAPH_OK) << char(k.kind) << i;
        graph_view1_free(v.v1, k.kind);
        ASSERT_EQ(graph_read_kind(i, s, v, k.kind, &hdr, GRAPH_VIEW4), GRAPH_OK);
        if (k.kind == GRAPH_KIND_A) {
          OBJMAP *m = nullptr;
          ASSERT_EQ(obj_map_by_symbol(d.type, v.v4.obj.symbol, &m), 1) << v.v4.obj.name;
          EXPECT_TRUE(sample_has(m->entity, v.v4.obj.name)) << v.v4.obj.name;
          EXPECT_EQ(type_number_by_code(v.v4.obj.ent_code), m->entity);
        }
        CONNMAP *c = nullptr;
        if (k.kind == GRAPH_KIND_B && conn_map_by_symbol(d.type, v.v4.conn.num[21], &c) == 1) {
          EXPECT_TRUE(sample_has(c->entity, v.v4.conn.name)) << v.v4.conn.name;
        }
      }
    }
    graph_free_tables(&hdr);
    graph_close(s);
    s = graph_open(d.file.c_str(), GRAPH_SEQUENTIAL, &hdr);
    ASSERT_NE(s, nullptr);
    int kind = 0, st, seen = 0;
    while ((st = graph_read_next(s, v, &kind, &hdr, GRAPH_VIEW2, 0)) == GRAPH_OK) seen++;
    EXPECT_EQ(st, GRAPH_ERR_INDEX);
    EXPECT_EQ(seen, in_order);
    graph_free_tables(&hdr);
    graph_close(s);
  }
  EXPECT_EQ(graph_heap_count(), heap);
  ASSERT_EQ(psys_chdir(cwd.c_str()), 0);
  EXPECT_EQ(diagrams.size(), 8u);
  EXPECT_EQ(types.size(), 7u) << "a diagram of every graph type";
}
