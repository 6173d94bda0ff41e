// The form loader over hand-made forms-file records: parts across record
// boundaries, continuation chains, damaged forms, and the queries.
#include "ui/form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ui/form_env.h"
#include "ui/scrtest.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Rec = std::vector<unsigned char>;

void put16(Bytes &b, size_t at, int v) {
  b[at] = static_cast<unsigned char>(v & 0xFF);
  b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void puttext(Bytes &b, size_t at, const std::string &s, size_t n) {
  for (size_t i = 0; i < n; i++) b[at + i] = i < s.size() ? static_cast<unsigned char>(s[i]) : ' ';
}

// One page built part by part, byte by byte.
struct Page {
  std::string name, next;
  int wtop = 1, wbottom = 24, wleft = 1, wright = 80;
  Bytes places, regions, ifields, ofields, texts;
  std::string textpool, rules, helps;
  int np = 0, ng = 0, ni = 0, no = 0, nt = 0;

  void place(int row, int col, int occ, int kind, int defoff) {
    Bytes b(6);
    b[0] = static_cast<unsigned char>(row);
    b[1] = static_cast<unsigned char>(col);
    b[2] = static_cast<unsigned char>(occ);
    b[3] = static_cast<unsigned char>(kind);
    put16(b, 4, defoff);
    places.insert(places.end(), b.begin(), b.end());
    np++;
  }
  void region(const std::string &nm, int r1, int r2, int c1, int c2, int occurs, int stride, int per) {
    Bytes b(24);
    puttext(b, 0, nm, 16);
    b[16] = static_cast<unsigned char>(r1);
    b[17] = static_cast<unsigned char>(r2);
    b[18] = static_cast<unsigned char>(c1);
    b[19] = static_cast<unsigned char>(c2);
    put16(b, 20, occurs);
    b[22] = static_cast<unsigned char>(stride);
    b[23] = static_cast<unsigned char>(per);
    regions.insert(regions.end(), b.begin(), b.end());
    ng++;
  }
  // Returns the byte offset of the definition in its array.
  int field(bool input, const std::string &nm, char type, int dlen, int size, int dec, int dataoff,
            const std::string &deftext = "", int flags = 0x02, const std::string &rule = "",
            const std::string &help = "") {
    Bytes b(78);
    b[0] = 2;
    b[1] = static_cast<unsigned char>(flags);
    put16(b, 2, dlen);
    put16(b, 4, static_cast<int>(textpool.size()));
    put16(b, 6, static_cast<int>(deftext.size()));
    textpool += deftext;
    put16(b, 8, dataoff);
    put16(b, 10, size);
    b[12] = static_cast<unsigned char>(dec);
    b[13] = static_cast<unsigned char>(type);
    puttext(b, 14, "", 20);
    puttext(b, 34, nm, 16);
    put16(b, 50, static_cast<int>(helps.size()));
    put16(b, 52, static_cast<int>(help.size()));
    helps += help;
    puttext(b, 54, "", 20);
    put16(b, 74, static_cast<int>(rules.size()));
    put16(b, 76, static_cast<int>(rule.size()));
    rules += rule;
    if (input) {
      ifields.insert(ifields.end(), b.begin(), b.end());
      return 78 * ni++;
    }
    ofields.insert(ofields.end(), b.begin(), b.begin() + 50);
    return 50 * no++;
  }
  int text(const std::string &s) {
    Bytes b(8);
    put16(b, 0, 1);
    put16(b, 2, static_cast<int>(s.size()));
    put16(b, 4, static_cast<int>(textpool.size()));
    put16(b, 6, static_cast<int>(s.size()));
    textpool += s;
    texts.insert(texts.end(), b.begin(), b.end());
    return 8 * nt++;
  }
  Bytes stream() const {
    Bytes s;
    for (const Bytes *p : {&places, &regions, &ifields, &ofields, &texts}) s.insert(s.end(), p->begin(), p->end());
    for (const std::string *p : {&textpool, &rules, &helps}) s.insert(s.end(), p->begin(), p->end());
    return s;
  }
  std::vector<Rec> records() const {
    Bytes s = stream();
    std::vector<Rec> out;
    Rec r(FORM_REC_LEN, 0);
    puttext(r, 0, name, 16);
    r[20] = static_cast<unsigned char>(wtop);
    r[21] = static_cast<unsigned char>(wbottom);
    r[22] = static_cast<unsigned char>(wleft);
    r[23] = static_cast<unsigned char>(wright);
    put16(r, 24, ng);
    put16(r, 26, np);
    put16(r, 28, ni);
    put16(r, 30, no);
    put16(r, 32, nt);
    put16(r, 34, static_cast<int>(rules.size()));
    put16(r, 36, static_cast<int>(helps.size()));
    put16(r, 38, static_cast<int>(textpool.size()));
    if (!next.empty()) puttext(r, 136, next, 16);
    size_t pos = 152, k = 0;
    int seq = 0;
    while (true) {
      while (pos < FORM_REC_LEN && k < s.size()) r[pos++] = s[k++];
      out.push_back(r);
      if (k >= s.size()) break;
      r.assign(FORM_REC_LEN, 0);
      puttext(r, 0, name, 16);
      r[16] = static_cast<unsigned char>(++seq);
      r[17] = 0xEE;  // never part bytes
      pos = 18;
    }
    return out;
  }
};

// Records in key order, as the keyed file would hand them out.
struct MemFile {
  std::map<std::string, Rec> recs;  // key: name + sequence byte
  std::map<std::string, Rec>::iterator cur = recs.end();

  void add(const std::vector<Rec> &rs) {
    for (const Rec &r : rs) recs[std::string(r.begin(), r.begin() + 17)] = r;
  }
  void add(const Page &p) { add(p.records()); }
  static int first(void *ctx, const char *name16, unsigned char *rec) {
    auto *m = static_cast<MemFile *>(ctx);
    auto it = m->recs.lower_bound(std::string(name16, 16));
    if (it == m->recs.end() || it->first.compare(0, 16, name16, 16) != 0) return KF_NOTFOUND_STATUS;
    m->cur = it;
    std::memcpy(rec, it->second.data(), FORM_REC_LEN);
    return 1;
  }
  static int next(void *ctx, unsigned char *rec) {
    auto *m = static_cast<MemFile *>(ctx);
    if (m->cur == m->recs.end() || ++m->cur == m->recs.end()) return 102;
    std::memcpy(rec, m->cur->second.data(), FORM_REC_LEN);
    return 1;
  }
  static constexpr int KF_NOTFOUND_STATUS = 101;
  int load(const char *name, FORMDEF **out, unsigned flags = 0) {
    FORMSRC src{first, next, this};
    return form_load_from(&src, name, out, flags);
  }
};

std::string name16(const std::string &s) { return s + std::string(16 - s.size(), ' '); }

// A page whose parts cross two record boundaries: 301 placements (1806
// bytes from 152) leave 42 bytes of the first record to the input
// definition, which goes on at byte 18 of the second; the help pool runs
// into a third record.
Page big_page() {
  Page p;
  p.name = "T.BIG";
  int a = p.field(true, "AlphaBetaGamma", 'C', 10, 10, 0, 0, "dflt");
  int b = p.field(false, "Beta", 'B', 4, 2, 0, 10);
  int t = p.text("Title");
  for (int i = 0; i < 299; i++) p.place(1 + i % 24, 1 + i % 70, 0, FORM_KIND_TEXT, t);
  p.place(2, 20, 0, FORM_KIND_INPUT, a);
  p.place(3, 20, 0, FORM_KIND_OUTPUT, b);
  p.helps = std::string(3000, 'h');
  return p;
}

TEST(FormLoad, PartsAcrossRecordsLoadAsLaidOut) {
  Page p = big_page();
  std::vector<Rec> rs = p.records();
  ASSERT_EQ(rs.size(), 3u);
  // The definition's name (its bytes 34-49) is split: "AlphaBet" ends the
  // first record, "aGamma" starts the second at byte 18.
  EXPECT_EQ(std::string(rs[0].begin() + 1992, rs[0].end()), "AlphaBet");
  EXPECT_EQ(std::string(rs[1].begin() + 18, rs[1].begin() + 24), "aGamma");
  EXPECT_EQ(rs[1][17], 0xEE);
  MemFile m;
  m.add(rs);
  FORMDEF *f = nullptr;
  ASSERT_EQ(m.load("T.BIG", &f), 1);
  EXPECT_EQ(f->hdr.nplaces, 301);
  EXPECT_EQ(f->place[298].row, 1 + 298 % 24);
  EXPECT_EQ(f->place[298].col, 1 + 298 % 70);
  EXPECT_EQ(f->place[298].kind, FORM_KIND_TEXT);
  EXPECT_EQ(f->place[299].kind, FORM_KIND_INPUT);
  EXPECT_EQ(f->place[300].row, 3);
  EXPECT_EQ(f->place[300].defoff, 0);
  EXPECT_EQ(std::string(f->ifields[0].name, 16), name16("AlphaBetaGamma"));
  EXPECT_EQ(f->ifields[0].dataoff, 0);
  EXPECT_EQ(f->ifields[0].size, 10);
  EXPECT_EQ(f->ifields[0].deflen, 4);
  EXPECT_EQ(f->ofields[0].type, 'B');
  EXPECT_EQ(f->ofields[0].dataoff, 10);
  EXPECT_EQ(std::string(f->textpool, 9), "dfltTitle");
  ASSERT_NE(f->helps, nullptr);
  EXPECT_EQ(std::string(f->helps, 3000), std::string(3000, 'h'));  // bytes 16-17 never reach a part
  EXPECT_EQ(f->rules, nullptr);
  EXPECT_EQ(f->regions, nullptr);
  EXPECT_EQ(f->toplines, nullptr);
  EXPECT_EQ(f->pagelen, 12);  // last field placement: Beta at 10, 2 bytes
  EXPECT_EQ(f->cumlen, 12);
  EXPECT_EQ(f->loadflags, 0);
  EXPECT_EQ(f->next, nullptr);
  form_free(f);
}

TEST(FormLoad, PartEndingAtTheRecordEndContinuesAtByte18) {
  // 308 placements end exactly at byte 1999 (152 + 1848); the regions
  // start at byte 18 of the second record.
  Page p;
  p.name = "T.EDGE";
  int t = p.text("x");
  for (int i = 0; i < 308; i++) p.place(1, 1, 0, FORM_KIND_TEXT, t);
  p.region("grp", 5, 6, 1, 40, 9, 10, 0);
  std::vector<Rec> rs = p.records();
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(std::string(rs[1].begin() + 18, rs[1].begin() + 21), "grp");
  MemFile m;
  m.add(rs);
  FORMDEF *f = nullptr;
  ASSERT_EQ(m.load("T.EDGE", &f), 1);
  EXPECT_EQ(std::string(f->regions[0].name, 3), "grp");
  EXPECT_EQ(f->regions[0].occurs, 9);
  EXPECT_EQ(f->toplines[0], 0);
  EXPECT_EQ(f->pagelen, 0);  // no field definitions
  form_free(f);
}

TEST(FormLoad, MissingFormAndMissingRecord) {
  MemFile m;
  FORMDEF *f = reinterpret_cast<FORMDEF *>(1);
  EXPECT_EQ(m.load("NONE", &f), 101);
  EXPECT_EQ(f, nullptr);
  // The last record of a page is missing: the read status comes back.
  std::vector<Rec> rs = big_page().records();
  rs.pop_back();
  m.add(rs);
  EXPECT_EQ(m.load("T.BIG", &f), 102);
  EXPECT_EQ(f, nullptr);
}

// A three-page chain with known page lengths.
void three_pages(MemFile &m, const std::string &last_next = "") {
  Page a, b, c;
  a.name = "T.P1";
  a.next = "T.P2";
  a.place(1, 1, 0, FORM_KIND_INPUT, a.field(true, "A1", 'C', 10, 10, 0, 0));
  a.place(2, 1, 0, FORM_KIND_INPUT, a.field(true, "A2", 'F', 10, 8, 2, 10));  // 18
  b.name = "T.P2";
  b.next = "T.P3";
  int r = b.field(true, "R", 'C', 5, 5, 0, 0);
  b.region("rows", 3, 4, 1, 20, 6, 5, 1);  // 30 bytes
  b.place(3, 1, 0, FORM_KIND_INPUT, r);
  b.place(4, 1, 0, FORM_KIND_INPUT, r);
  c.name = "T.P3";
  c.next = last_next;
  int tb = c.field(true, "Notes", 'T', 60, 5, 3, 0);  // 300 bytes
  c.place(5, 1, 0, FORM_KIND_INPUT, tb);
  m.add(a);
  m.add(b);
  m.add(c);
}

TEST(FormLoad, ThreePageChainLengths) {
  MemFile m;
  three_pages(m);
  FORMDEF *f = nullptr;
  ASSERT_EQ(m.load("T.P1", &f, FORM_LOAD_SYS), 1);
  ASSERT_NE(f->next, nullptr);
  ASSERT_NE(f->next->next, nullptr);
  FORMDEF *p2 = f->next, *p3 = p2->next;
  EXPECT_EQ(p3->next, nullptr);
  EXPECT_EQ(p2->prev, f);
  EXPECT_EQ(p3->prev, p2);
  EXPECT_EQ(f->pagelen, 18);
  EXPECT_EQ(p2->pagelen, 30);
  EXPECT_EQ(p3->pagelen, 300);
  EXPECT_EQ(f->cumlen, 348);
  EXPECT_EQ(p2->cumlen, 330);
  EXPECT_EQ(p3->cumlen, 300);
  EXPECT_EQ(p3->loadflags, FORM_LOAD_SYS);  // copied from the first page
  // The third page's data starts at 48: its catalogue entry says so.
  FORMCAT cat[8];
  int n = 0;
  ASSERT_EQ(form_field_catalog(f, 8, cat, &n, 0), 1);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(cat[2].dataoff, 18);
  EXPECT_EQ(cat[2].occurs, 6);
  EXPECT_EQ(cat[2].stride, 5);
  EXPECT_EQ(cat[3].dataoff, 48);
  form_free(f);
}

TEST(FormLoad, ChainEnds) {
  struct Case {
    const char *what;
    std::string last_next;
    unsigned flags;
    int pages;
  } cases[] = {
      {"loop back to the first page", "T.P1", 0, 3},
      {"loop back to the second page", "T.P2", 0, 3},
      {"a page that does not exist", "T.GONE", 0, 3},
      {"flag 4 loads the first page only", "", FORM_LOAD_ONE_PAGE, 1},
  };
  for (const Case &c : cases) {
    MemFile m;
    three_pages(m, c.last_next);
    FORMDEF *f = nullptr;
    ASSERT_EQ(m.load("T.P1", &f, c.flags), 1) << c.what;
    int n = 0;
    for (FORMDEF *p = f; p; p = p->next) n++;
    EXPECT_EQ(n, c.pages) << c.what;
    EXPECT_EQ(f->cumlen, c.pages == 3 ? 348 : 18) << c.what;
    if (f->next) {
      form_free(f->next);  // the chain ends at the first page then
      EXPECT_EQ(f->next, nullptr);
    }
    form_free(f);
  }
  // A page continuing with itself is a one-page form.
  MemFile m;
  Page p;
  p.name = "T.SELF";
  p.next = "T.SELF";
  m.add(p);
  FORMDEF *f = nullptr;
  ASSERT_EQ(m.load("T.SELF", &f), 1);
  EXPECT_EQ(f->next, nullptr);
  form_free(f);
}

TEST(FormLoad, EmptyPartsAndQueries) {
  MemFile m;
  Page p;
  p.name = "T.EMPTY";
  m.add(p);
  FORMDEF *f = nullptr;
  ASSERT_EQ(m.load("T.EMPTY", &f), 1);
  EXPECT_EQ(f->place, nullptr);
  EXPECT_EQ(f->ifields, nullptr);
  EXPECT_EQ(f->textpool, nullptr);
  EXPECT_EQ(form_find_field(f, name16("X").c_str()), nullptr);
  EXPECT_EQ(form_field_of_placement(f, -1), nullptr);
  EXPECT_EQ(form_field_of_placement(f, 0), nullptr);
  EXPECT_EQ(form_region_at(1, 1, f), -1);
  EXPECT_EQ(f->pagelen, 0);
  form_free(f);
  form_free(nullptr);
}

// Applies a change to the records of a good page and loads it.
struct Damage {
  const char *what;
  int rec;     // record index
  int at;      // byte in it
  int value;   // new byte, or -1 for a 16-bit -1 at `at`
  int error;   // system error number expected (0: loads)
};

// A page with every part: a window, a region of 2 rows with an input
// field in it, an output field, a text item, and the three pools.
Page all_parts_page() {
  Page p;
  p.name = "T.DMG";
  int in = p.field(true, "In", 'C', 8, 8, 0, 0, "dd", 0x02, "rule", "help");
  int out = p.field(false, "Out", 'B', 4, 2, 0, 40);
  int tx = p.text("Label");
  p.region("grp", 10, 11, 1, 30, 5, 8, 1);
  p.place(1, 1, 0, FORM_KIND_TEXT, tx);
  p.place(10, 5, 0, FORM_KIND_INPUT, in);
  p.place(11, 5, 0, FORM_KIND_INPUT, in);
  p.place(20, 5, 0, FORM_KIND_OUTPUT, out);
  return p;
}

TEST(FormLoad, DamagedFormsAreRefused) {
  Page p = all_parts_page();
  // Offsets in the first record: placements 152 (4 x 6), region 176,
  // input def 200, output def 278, text item 328, text pool 336.
  const int P = 152, G = 176, I = 200, O = 278, X = 328;
  Damage cases[] = {
      {"good page", 0, -1, 0, 0},
      {"window bottom row 26", 0, 21, 26, 12},
      {"window top below bottom", 0, 20, 25, 12},
      {"window column 0", 0, 22, 0, 12},
      {"placement row 0", 0, P + 6, 0, 12},
      {"placement column 81", 0, P + 6 + 1, 81, 12},
      {"placement kind 0", 0, P + 3, 0, 12},
      {"input definition offset not a definition", 0, P + 6 + 4, 77, 12},
      {"input definition offset past the array", 0, P + 6 + 4, 78, 12},
      {"output definition offset past the array", 0, P + 18 + 4, 50, 12},
      {"text item offset past the array", 0, P + 4, 8, 12},
      {"region last row above first", 0, G + 17, 9, 12},
      {"region with fewer occurrences than rows", 0, G + 20, 1, 12},
      {"region occurrences -1", 0, G + 20, -1, 12},
      {"region column 81", 0, G + 19, 81, 12},
      {"default text beyond the text pool", 0, I + 6, 60, 12},
      {"default text length -1", 0, I + 6, -1, 12},
      {"help beyond the help pool", 0, I + 52, 5, 12},
      {"rule beyond the rule pool", 0, I + 76, 5, 12},
      {"negative data offset", 0, I + 8, -1, 12},
      {"negative storage size", 0, I + 10, -1, 12},
      {"region field reaching past the page's data", 0, I + 10, 20, 12},
      {"output display length -1", 0, O + 2, -1, 12},
      {"text item text past the pool", 0, X + 6, 90, 12},
      {"text item display length -1", 0, X + 2, -1, 12},
  };
  for (const Damage &c : cases) {
    std::vector<Rec> rs = p.records();
    if (c.at < 0) {
    } else if (c.value == -1) {
      rs[c.rec][c.at] = 0xFF;
      rs[c.rec][c.at + 1] = 0xFF;
    } else {
      rs[c.rec][c.at] = static_cast<unsigned char>(c.value);
    }
    MemFile m;
    m.add(rs);
    FORMDEF *f = nullptr;
    form_env_last_error();
    int st = m.load("T.DMG", &f);
    if (c.error == 0) {
      ASSERT_EQ(st, 1) << c.what;
      EXPECT_EQ(f->pagelen, 42) << c.what;
      form_free(f);
    } else {
      EXPECT_EQ(st, -2) << c.what;
      EXPECT_EQ(f, nullptr) << c.what;
      EXPECT_EQ(form_env_last_error(), c.error) << c.what;
    }
  }
}

TEST(FormLoad, DamagedFormShowsItsSystemError) {
  scrtest_begin("x");
  Page p;
  p.name = "T.BAD";
  p.wbottom = 30;
  MemFile m;
  m.add(p);
  FORMDEF *f = nullptr;
  EXPECT_EQ(m.load("T.BAD", &f), -2);
  EXPECT_EQ(scrtest_row(24).substr(0, 23), "System Error SDF  7.12.");
  EXPECT_EQ(ph_keys_left(), 0u);  // the key was waited for
  scrtest_end();
  form_env_last_error();
}

TEST(FormLoad, HugeCountsAreCheckedNotTrusted) {
  // Counts far beyond the records: the read runs out (102), nothing is
  // written outside the parts.
  Page p;
  p.name = "T.HUGE";
  std::vector<Rec> rs = p.records();
  rs[0][26] = 0xFF;
  rs[0][27] = 0x7F;  // 32767 placements
  MemFile m;
  m.add(rs);
  FORMDEF *f = nullptr;
  EXPECT_EQ(m.load("T.HUGE", &f), 102);
  EXPECT_EQ(f, nullptr);
  // Negative counts take no bytes.
  rs[0][26] = 0x00;
  rs[0][27] = 0x80;
  m.add(rs);
  ASSERT_EQ(m.load("T.HUGE", &f), 1);
  EXPECT_EQ(f->hdr.nplaces, 0);
  EXPECT_EQ(f->place, nullptr);
  form_free(f);
}

TEST(FormLoad, ContinuationRecordOfAnotherPageIsRefused) {
  // The page needs two records; its second record is missing and the next
  // record in key order belongs to another page.
  std::vector<Rec> rs = big_page().records();
  Page other;
  other.name = "T.BIH";  // sorts right after T.BIG
  MemFile m;
  m.add(std::vector<Rec>{rs[0]});
  m.add(other);
  FORMDEF *f = nullptr;
  form_env_last_error();
  EXPECT_EQ(m.load("T.BIG", &f), -2);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(form_env_last_error(), 13);
}

TEST(FormLoad, AllocationFailuresReportTheirPart) {
  // Allocation order of a page with every part: FORMDEF(2), placements(3),
  // regions(4), top lines(5), input(6), output(7), text items(8), text
  // pool(9), rule pool(10), help pool(11).
  MemFile m;
  m.add(all_parts_page());
  for (int n = 1; n <= 10; n++) {
    form_env_fail_alloc(n);
    form_env_last_error();
    FORMDEF *f = nullptr;
    EXPECT_EQ(m.load("T.DMG", &f), -2) << n;
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(form_env_last_error(), n + 1) << n;
  }
  form_env_fail_alloc(0);
}

// ---- queries ------------------------------------------------------------
// A page: "Key" C10 at 0; "Amt" F at 10 placed twice (occurrences 0, 1);
// region "lines" rows 5-7, 8 occurrences of {"Code" C3 default "AAA",
// "Qty" B2} (stride 5) from 26; a hidden "H" C2 at 66; a text block
// "Notes" 60 x 5 (3 shown) at 68.
Page query_page() {
  Page p;
  p.name = "T.Q";
  int key = p.field(true, "Key", 'C', 10, 10, 0, 0);
  int amt = p.field(true, "Amt", 'F', 10, 8, 2, 10);
  int code = p.field(true, "Code", 'C', 3, 3, 0, 26, "AAA");
  int qty = p.field(false, "Qty", 'B', 4, 2, 0, 29);
  int hid = p.field(true, "H", 'C', 2, 2, 0, 66, "", 0x22);
  int notes = p.field(true, "Notes", 'T', 60, 5, 3, 68);
  int tx = p.text("Items");
  p.region("lines", 5, 7, 1, 40, 8, 5, 2);
  p.place(4, 1, 0, FORM_KIND_TEXT, tx);
  p.place(2, 1, 0, FORM_KIND_INPUT, key);
  p.place(3, 1, 0, FORM_KIND_INPUT, amt);
  p.place(3, 20, 1, FORM_KIND_INPUT, amt);
  for (int r = 5; r <= 7; r++) {
    p.place(r, 1, 0, FORM_KIND_INPUT, code);
    p.place(r, 10, 0, FORM_KIND_OUTPUT, qty);
  }
  p.place(9, 1, 0, FORM_KIND_INPUT, hid);
  p.place(10, 1, 0, FORM_KIND_INPUT, notes);
  return p;
}

struct QueryForm : ::testing::Test {
  MemFile m;
  FORMDEF *f = nullptr;
  void SetUp() override {
    m.add(query_page());
    ASSERT_EQ(m.load("T.Q", &f), 1);
  }
  void TearDown() override { form_free(f); }
};

TEST_F(QueryForm, LengthAndLookups) {
  EXPECT_EQ(f->pagelen, 68 + 300);
  EXPECT_EQ(form_find_field(f, name16("Qty").c_str()), &f->ofields[0]);  // output array searched too
  EXPECT_EQ(form_find_field(f, name16("Code").c_str()), &f->ifields[2]);
  EXPECT_EQ(form_find_field(f, name16("Cod").c_str()), nullptr);
  EXPECT_EQ(form_field_of_placement(f, 1), &f->ifields[0]);
  EXPECT_EQ(form_place_field(f, 5), &f->ofields[0]);
  EXPECT_EQ(form_place_text(f, 0), &f->texts[0]);
  EXPECT_EQ(form_place_text(f, 1), nullptr);
  EXPECT_EQ(form_region_at(5, 1, f), 0);
  EXPECT_EQ(form_region_at(7, 40, f), 0);
  EXPECT_EQ(form_region_at(8, 1, f), -1);
  EXPECT_EQ(form_region_at(5, 41, f), -1);
}

TEST_F(QueryForm, Catalogue) {
  FORMCAT cat[3];
  int n = 0;
  ASSERT_EQ(form_field_catalog(f, 3, cat, &n, 0), 1);
  EXPECT_EQ(n, 6);  // Key, Amt twice, Code, Qty, Notes; entries past 3 counted only
  EXPECT_EQ(cat[2].dataoff, 18);  // the second placement of Amt: 1 x 8 + 10
  FORMCAT all[10];
  ASSERT_EQ(form_field_catalog(f, 10, all, &n, 0), 1);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(all[3].occurs, 8);  // Code: one entry for the region, not one per row
  EXPECT_EQ(all[3].stride, 5);
  EXPECT_EQ(all[3].dataoff, 26);
  EXPECT_EQ(all[4].dataoff, 29);
  EXPECT_EQ(all[4].type, 'B');
  const FORMCAT &t = all[5];  // the text block as a C field
  EXPECT_EQ(t.type, 'C');
  EXPECT_EQ(t.dlen, 60);
  EXPECT_EQ(t.size, 60);
  EXPECT_EQ(t.dec, 0);
  EXPECT_EQ(t.occurs, 5);
  EXPECT_EQ(t.stride, 60);
  EXPECT_EQ(t.dataoff, 68);
  EXPECT_EQ(std::string(t.name, 16), name16("Notes"));
  EXPECT_EQ(t.nul, 0);
  EXPECT_EQ(all[0].occurs, 0);
  ASSERT_EQ(form_field_catalog(f, 10, all, &n, 1), 1);
  ASSERT_EQ(n, 7);
  EXPECT_EQ(all[5].dlen, 0);  // hidden: no display length
  EXPECT_EQ(all[5].dataoff, 66);
}

TEST_F(QueryForm, DataEnd) {
  std::vector<unsigned char> d(f->cumlen, 0);
  EXPECT_EQ(form_data_end(f, d.data()), -1);
  std::memset(d.data(), ' ', 10);  // blanks do not count in C fields
  std::memset(d.data() + 68, ' ', 300);  // nor in text blocks
  EXPECT_EQ(form_data_end(f, d.data()), -1);
  EXPECT_EQ(form_data_end(nullptr, d.data()), -2);
  EXPECT_EQ(form_data_end(f, nullptr), -2);
  // Region lines holding only their default text count as blank.
  for (int o = 0; o < 8; o++) std::memcpy(&d[26 + 5 * o], "AAA", 3);
  EXPECT_EQ(form_data_end(f, d.data()), -1);
  d[1] = 'k';
  EXPECT_EQ(form_data_end(f, d.data()), 1);
  // The second placement of Amt: its element starts at 18.
  d[18 + 3] = 0x40;
  EXPECT_EQ(form_data_end(f, d.data()), 21);
  // A region line differing from its default; Qty is binary (blanks count).
  d[26 + 5 * 6 + 1] = 'B';
  EXPECT_EQ(form_data_end(f, d.data()), 26 + 31);
  d[29 + 5 * 7 + 1] = 0;
  d[29 + 5 * 7] = ' ';
  EXPECT_EQ(form_data_end(f, d.data()), 29 + 35);  // blank in a B field counts
  d[66 + 1] = 'h';  // hidden fields still hold data
  EXPECT_EQ(form_data_end(f, d.data()), 67);
  d[68 + 299] = 'z';
  EXPECT_EQ(form_data_end(f, d.data()), 367);
  d[68 + 299] = 0;
  EXPECT_EQ(form_data_end(f, d.data()), 67);
}

// Inside a region only text is compared with the default text: a binary
// value whose byte equals a default character is data and is not cut off.
TEST(FormQueries, DataEndKeepsValuesThatLookLikeTheirDefault) {
  Page p;
  p.name = "T.QD";
  int code = p.field(true, "Code", 'C', 1, 1, 0, 0, "1");
  int qty = p.field(true, "Qty", 'B', 3, 1, 0, 1, "1");
  int when = p.field(true, "When", 'D', 8, 2, 0, 2, "11");
  p.region("lines", 5, 6, 1, 40, 4, 4, 3);
  for (int r = 5; r <= 6; r++) {
    p.place(r, 1, 0, FORM_KIND_INPUT, code);
    p.place(r, 5, 0, FORM_KIND_INPUT, qty);
    p.place(r, 10, 0, FORM_KIND_INPUT, when);
  }
  MemFile m;
  m.add(p);
  FORMDEF *f = nullptr;
  ASSERT_EQ(m.load("T.QD", &f), 1);
  std::vector<unsigned char> d(f->cumlen, 0);
  for (int o = 0; o < 4; o++) d[4 * o] = '1';  // Code at its default: blank
  EXPECT_EQ(form_data_end(f, d.data()), -1);
  d[4 * 3 + 1] = '1';  // Qty = 49 in the last line
  EXPECT_EQ(form_data_end(f, d.data()), 4 * 3 + 1);
  d[4 * 3 + 2] = '1';  // a date whose low byte is 0x31
  EXPECT_EQ(form_data_end(f, d.data()), 4 * 3 + 2);
  form_free(f);
}

TEST(FormQueries, DataEndOverPages) {
  MemFile m;
  three_pages(m);
  FORMDEF *f = nullptr;
  ASSERT_EQ(m.load("T.P1", &f), 1);
  std::vector<unsigned char> d(f->cumlen, 0);
  EXPECT_EQ(form_data_end(f, d.data()), -1);
  d[3] = 'a';
  EXPECT_EQ(form_data_end(f, d.data()), 3);
  d[18 + 5 * 4 + 2] = 'r';  // page 2, region line 4
  EXPECT_EQ(form_data_end(f, d.data()), 40);
  d[48 + 120] = 'n';  // page 3's text block, third line
  EXPECT_EQ(form_data_end(f, d.data()), 168);
  d.assign(f->cumlen, 'X');
  EXPECT_EQ(form_data_end(f, d.data()), f->cumlen - 1);
  form_free(f);
}

}  // namespace
