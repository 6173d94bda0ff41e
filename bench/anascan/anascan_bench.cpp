// The dictionary scan of the analyses over generated dictionaries (the
// seeded generator of bench/anagen) of growing size: for each size and
// analysis the scan's time with the page store's page loads and write-backs,
// beside the same scan into an in-memory model of the lists and matrices
// (hash maps and vectors) over the same dictionary reads. The model also
// checks the store: both must end with the same lists and cells.
//
//   anascan_bench            sizes up to 2,000 records and 5,000 elements
//   anascan_bench --tiny     one small size (seconds; also ANASCAN_BENCH_TINY=1)
// The dictionaries and page files go below the directory TMP names.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/floc.h"
#include "anafac/analyses/scan.h"
#include "bench/anagen/anagen.h"
#include "platform/input.h"
#include "platform/sys.h"
#include "ui/msg.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"
#include "vstore/vstore.h"

namespace fs = std::filesystem;

namespace {


// ---- the in-memory model -----------------------------------------------------

struct MList {
  // The position of an item is its row or column number in the MCells that use the list.
  std::vector<std::string> items;
  // The first position of each string; only add looks in it.
  std::unordered_map<std::string, int> index;
  // Gives the position s already has, or puts it at the end. Numbers therefore follow the order of
  // first appearance, which same_list relies on.
  int add(const std::string &s) {
    auto it = index.find(s);
    if (it != index.end()) return it->second;
    items.push_back(s);
    index.emplace(s, static_cast<int>(items.size()) - 1);
    return static_cast<int>(items.size()) - 1;
  }
  // Keeps duplicates. emplace leaves an existing entry alone, so after appending A twice there are
  // two items and the index still gives 0.
  void append(const std::string &s) {
    items.push_back(s);
    index.emplace(s, static_cast<int>(items.size()) - 1);
  }
  // Fills by position for lists that run beside another one; gaps become empty strings, so set(2,
  // x) on an empty list gives three items. The index is not updated, so add must not be used on
  // such a list.
  void set(int i, const std::string &s) {
    if (static_cast<int>(items.size()) <= i) items.resize(static_cast<size_t>(i) + 1);
    items[static_cast<size_t>(i)] = s;
  }
};

struct MCells {
  // Row in the upper 16 bits, column in the lower, so both must stay below 65536: row 2, column 5
  // has the key 131077. Only cells that are not zero are held, which makes the size of the map the
  // number of filled cells.
  std::unordered_map<uint32_t, uint32_t> cells;
  uint32_t get(int r, int c) const {
    auto it = cells.find(uint32_t(r) << 16 | uint32_t(c));
    return it == cells.end() ? 0 : it->second;
  }
  // Writing zero removes the cell, to keep that count true.
  void set(int r, int c, uint32_t v) {
    if (v) cells[uint32_t(r) << 16 | uint32_t(c)] = v;
    else cells.erase(uint32_t(r) << 16 | uint32_t(c));
  }
};

// The lists number the rows and columns of the cells: rec_ele, for one, has its rows from content
// and its columns from elements. The rows of flags are fixed numbers instead, with content as its
// columns.
struct Model {
  MList content, elements, empty, scrrep, das_stores, das_keys, das_records, stores_without,
      das_index, dar, dnr, dnr_records, daf, daf_targets, labels_by_flow, without, flow_labels,
      graph_files, graph_refs;
  MCells flags, rec_rec, rec_ele, rec_occur, ele_occur, design, in_stores, index_ele, relations,
      dnr_rec;
};

// Null for an unknown field, an occurrence past the last one, or one that would end beyond the
// record buffer. An occurs of 0 counts as a single occurrence. The length of the record just read
// is not looked at, so callers compare at_of with it.
const unsigned char *fld(const unsigned char *rec, int id, int k = 0) {
  const FLOCENTRY *e = floc_find(id);
  if (!e) return nullptr;
  if (k >= (e->occurs > 0 ? e->occurs : 1)) return nullptr;
  const long at = e->offset + long(k) * e->stride;
  return at + e->length > RECBUF_LEN ? nullptr : rec + at;
}
// The -1 of an unknown field passes a test against the record length, so callers test the pointer
// from fld first.
long at_of(int id, int k) {
  const FLOCENTRY *e = floc_find(id);
  return e ? e->offset + long(k) * e->stride : -1;
}
int len_of(int id) {
  const FLOCENTRY *e = floc_find(id);
  return e ? e->length : 0;
}
// Ends at a zero byte or after n bytes, then drops blanks at both ends, and only then cuts to max.
// Null gives an empty string.
std::string text(const unsigned char *p, int n, size_t max = 32) {
  if (!p) return {};
  int a = 0, b = 0;
  while (b < n && p[b]) ++b;
  while (a < b && p[a] == ' ') ++a;
  while (b > a && p[b - 1] == ' ') --b;
  std::string s(reinterpret_cast<const char *>(p + a), size_t(b - a));
  if (s.size() > max) s.resize(max);
  return s;
}
// Looks at the first byte alone: a field starting with a blank or a zero byte counts as empty
// whatever follows.
bool present(const unsigned char *p) { return p && p[0] > ' '; }
// A record starts with its three-letter type, and its name follows at byte 3.
std::string own(const char *code, const unsigned char *rec) {
  return std::string(code) + text(rec + 3, 32);
}

// Entries must be added in the same order as in the store's scan, because the lists are compared
// position by position. The analysis bit changes only what is kept for records, case 2.
void model_record(Model &m, const unsigned char *rec, int action, int len, int16_t bit) {
  switch (action) {
    case 2: {
      const std::string key = own("REC", rec);
      int row = -1;
      // A record becomes a row only when its first member is filled; otherwise row stays -1 and
      // the loop below ends at once, before using it. The row may exist already, from an earlier
      // record that has this one as a member.
      if (present(fld(rec, FLD_REC_MEMBER))) row = m.content.add(key);
      const unsigned char *norm = fld(rec, FLD_REC_NORMALIZED);
      if (row >= 0 && (bit == ANA_DNM || bit == ANA_KVA) && norm && std::toupper(norm[0]) == 'Y')
        m.flags.set(0, row, 1);
      bool any = false;
      for (int k = 0;; ++k) {
        const unsigned char *p = fld(rec, FLD_REC_MEMBER, k);
        // The first blank occurrence, or one starting past the record's length, ends the list;
        // nothing after it is looked at.
        if (!p || at_of(FLD_REC_MEMBER, k) >= len || !present(p)) break;
        any = true;
        const unsigned char *f = fld(rec, FLD_REC_ER_FLAG, k);
        const int kind = f ? std::toupper(f[0]) : ' ';
        const unsigned char *o = fld(rec, FLD_REC_OCCURS, k);
        // Two bytes, the low one first: 3 and 0 make 3.
        int16_t n = o ? int16_t(o[0] | o[1] << 8) : 0;
        const bool r = kind == 'R';
        const int col = r ? m.content.add("REC" + text(p, len_of(FLD_REC_MEMBER)))
                          : m.elements.add("ELE" + text(p, len_of(FLD_REC_MEMBER)));
        MCells &one = r ? m.rec_rec : m.rec_ele;
        if (bit == ANA_DNM) {
          MCells &occ = r ? m.rec_occur : m.ele_occur;
          // A filled cell means this member was listed before in the same record, and the count
          // becomes 1000. A member with 2 that is listed again goes from 2 to 1000; a third
          // listing changes nothing, as only a larger count is stored.
          if (one.get(row, col)) n = 1000;
          if (n > int(occ.get(row, col))) {
            if (r) m.flags.set(2, row, 1);
            occ.set(row, col, uint32_t(n));
          }
        }
        // Must come after the test for a repeat above, which reads this cell. The last listing
        // wins: a key listed again as a plain element ends as E.
        one.set(row, col, r ? 'R' : uint32_t(kind));
      }
      if (!any) m.empty.append(key);
      return;
    }
    case 3:
    case 4: {
      const int id = action == 3 ? FLD_RED_ELEMENT : FLD_SCD_ELEMENT;
      const std::string key = own(action == 3 ? "RED" : "SCD", rec);
      for (int k = 0;; ++k) {
        const unsigned char *p = fld(rec, id, k);
        if (!p || at_of(id, k) >= len || !present(p)) break;
        // Added inside the loop, so a design without elements gets no row. Later rounds find the
        // same row again.
        const int row = m.scrrep.add(key);
        m.design.set(row, m.elements.add("ELE" + text(p, len_of(id))), 1);
      }
      return;
    }
    case 7:
      // Both lists are appended to together, so equal positions belong to the same diagram, and a
      // file named twice stays twice.
      m.graph_files.append(text(fld(rec, FLD_DFD_FILE), len_of(FLD_DFD_FILE)));
      m.graph_refs.append(text(rec, 35, 35));
      return;
    case 9: {
      const std::string key = own("DAS", rec);
      int store;
      const unsigned char *r = fld(rec, FLD_DAS_RECORD);
      if (present(r)) {
        // A store gets its row with or without a record; one without is listed in stores_without
        // as well.
        store = m.das_stores.add(key);
        const std::string rk = "REC" + text(r, len_of(FLD_DAS_RECORD));
        m.das_records.set(store, rk);
        m.in_stores.set(store, m.das_keys.add(rk), 'E');
      } else {
        store = m.das_stores.add(key);
        m.stores_without.append(key);
      }
      // At most nine index elements are taken.
      for (int k = 0; k < 9; ++k) {
        const unsigned char *p = fld(rec, FLD_DAS_INDEX, k);
        if (!p || at_of(FLD_DAS_INDEX, k) >= len || !present(p)) break;
        m.index_ele.set(store, m.das_index.add("ELE" + text(p, len_of(FLD_DAS_INDEX))), 'I');
      }
      return;
    }
    case 10: {
      // Looks at up to four bytes. Blanks, zero bytes and the digit 1 mean one, anything else
      // means many: "1" gives 1, while "M" and "0,1" give M. A missing field gives 1.
      auto qty = [](const unsigned char *q, int n) {
        for (int i = 0; q && i < 4 && i < n; ++i)
          if (q[i] != ' ' && q[i] != 0 && q[i] != '1') return uint32_t('M');
        return uint32_t('1');
      };
      const unsigned char *a = fld(rec, FLD_DAR_FIRST), *b = fld(rec, FLD_DAR_SECOND);
      // All blank ends share one entry of the list, so unrelated relationships meet in its row and
      // column.
      const int ia = m.dar.add(present(a) ? "DAE" + text(a, len_of(FLD_DAR_FIRST))
                                          : std::string("DAE** not described **"));
      const int ib = m.dar.add(present(b) ? "DAE" + text(b, len_of(FLD_DAR_SECOND))
                                          : std::string("DAE** not described **"));
      // The cell from first to second holds the quantity of the second end, and the cell back that
      // of the first. When both ends are the same entity the two cells are one, and the second
      // write stays.
      m.relations.set(ia, ib, qty(fld(rec, FLD_DAR_QTY2), len_of(FLD_DAR_QTY2)));
      m.relations.set(ib, ia, qty(fld(rec, FLD_DAR_QTY1), len_of(FLD_DAR_QTY1)));
      return;
    }
    case 11: {
      const unsigned char *x = fld(rec, FLD_DNR_EXPL_NAME);
      if (present(x))
        m.dnr_rec.set(m.dnr.add(own("DNR", rec)),
                      m.dnr_records.add("REC" + text(x, len_of(FLD_DNR_EXPL_NAME))), 'E');
      return;
    }
    case 12: {
      const std::string key = own("DAF", rec);
      // Labels may have 60 characters, where names are cut at 32.
      const std::string label = text(fld(rec, FLD_DAF_LABEL), len_of(FLD_DAF_LABEL), 60);
      const unsigned char *t = fld(rec, FLD_DAF_EXPL_TYPE);
      // Only these two types count as an explosion; a flow with another type, or none, goes to the
      // flows without records.
      if (present(t) && (std::memcmp(t, "ELE", 3) == 0 || std::memcmp(t, "REC", 3) == 0)) {
        const int i = m.daf.add(key);
        // Label and target are stored at the flow's own position, so the three lists stay
        // parallel. A target keeps its type in front, as in RECRECORD-00007.
        m.labels_by_flow.set(i, label);
        m.daf_targets.set(i, std::string(reinterpret_cast<const char *>(t), 3) +
                                 text(fld(rec, FLD_DAF_EXPL_NAME), len_of(FLD_DAF_EXPL_NAME)));
      } else {
        m.flow_labels.set(m.without.add(key), label);
      }
      return;
    }
    default:
      return;
  }
}

// The same dictionary reads as the scan, into the model.
long model_scan(Model &m, int16_t bit) {
  // Walks the scan table up to the entry without a tag and reads all records of each type whose
  // mask has the analysis bit. RECBUF is overwritten by each read, so a record is used up before
  // the next one.
  long records = 0;
  DICTCUR cur;
  int reclen = 0;
  for (const SCANENTRY *e = ana_scan_table; e->tag; ++e) {
    if (!(e->mask & bit)) continue;
    typinit(&ana_dict, e->type, &cur, &reclen);
    for (int len = adict_read_key(&cur, RECBUF, RECBUF_LEN, "", 1, ADICT_GE); len > 0;
         len = adict_read_next(&cur, RECBUF, RECBUF_LEN, 0)) {
      // Counted before the diagram test, so the total includes records that are read and then
      // passed over.
      ++records;
      // memcmp gives 0 on a match, so a record is skipped when it is none of the three diagram
      // types.
      if (e->action == 7 && std::memcmp(RECBUF, "DFD", 3) && std::memcmp(RECBUF, "DMD", 3) &&
          std::memcmp(RECBUF, "ERA", 3))
        continue;
      model_record(m, RECBUF, e->action, len, bit);
    }
  }
  return records;
}

// ---- the store against the model -------------------------------------------------

int cells_of(MATRIX *mx, VLIST *rows, VLIST *cols, int fixed_rows = 0) {
  // A matrix that was not made counts as having no filled cells. fixed_rows serves a matrix whose
  // rows are not numbered by a list.
  if (!mx) return 0;
  int n = 0;
  const int nr = rows ? vlist_count(rows) : fixed_rows, nc = cols ? vlist_count(cols) : 0;
  for (int r = 0; r < nr; ++r)
    for (int c = 0; c < nc; ++c)
      if (mat_get_cell(mx, r, c)) ++n;
  return n;
}

// A list that was not made equals an empty one. Otherwise the strings must agree in the same
// order, since a different order would number rows and columns differently.
bool same_list(VLIST *l, const MList &m) {
  if (!l) return m.items.empty();
  if (vlist_count(l) != static_cast<int>(m.items.size())) return false;
  for (int i = 0; i < vlist_count(l); ++i)
    if (m.items[static_cast<size_t>(i)] != vlist_item(l, i)) return false;
  return true;
}

// Which lists and cells disagree (empty when none). Cells are compared by
// count: the matrices' own tests compare them cell by cell.
std::string disagreements(const Model &m) {
  const ANASET &a = anaset;
  // Gathers every name that differs, each with a blank before it, instead of stopping at the
  // first.
  std::string bad;
  auto list = [&](const char *n, VLIST *l, const MList &ml) {
    if (!same_list(l, ml)) bad += std::string(" ") + n;
  };
  auto cells = [&](const char *n, int store, const MCells &mc) {
    if (store != static_cast<int>(mc.cells.size())) bad += std::string(" ") + n;
  };
  list("content_records", a.content_records, m.content);
  list("elements", a.elements, m.elements);
  list("empty_records", a.empty_records, m.empty);
  list("scrrep_list", a.scrrep_list, m.scrrep);
  list("das_stores", a.das_stores, m.das_stores);
  list("das_index_elements", a.das_index_elements, m.das_index);
  list("dar_list", a.dar_list, m.dar);
  list("dnr_list", a.dnr_list, m.dnr);
  list("daf_flows", a.daf_flows, m.daf);
  list("daf_targets", a.daf_targets, m.daf_targets);
  list("flows_without_records", a.flows_without_records, m.without);
  list("graph_files", a.graph_files, m.graph_files);
  cells("rec_contains_rec", cells_of(a.rec_contains_rec, a.content_records, a.content_records),
        m.rec_rec);
  cells("rec_contains_ele", cells_of(a.rec_contains_ele, a.content_records, a.elements),
        m.rec_ele);
  // The three rows are flags, not list entries; the model fills rows 0 and 2.
  cells("record_flags", cells_of(a.record_flags, nullptr, a.content_records, 3), m.flags);
  cells("rec_occur", cells_of(a.rec_occur, a.content_records, a.content_records), m.rec_occur);
  cells("ele_occur", cells_of(a.ele_occur, a.content_records, a.elements), m.ele_occur);
  cells("design_contents", cells_of(a.design_contents, a.scrrep_list, a.elements), m.design);
  cells("records_in_stores", cells_of(a.records_in_stores, a.das_stores, a.das_record_keys),
        m.in_stores);
  cells("data_relationships", cells_of(a.data_relationships, a.dar_list, a.dar_list),
        m.relations);
  return bad;
}

}  // namespace

// Returns 2 when the run could not be set up, 1 when a project or scan failed or a comparison
// differed, and 0 otherwise.
int main(int argc, char **argv) {
  const std::string sysdir = SUITE_SYS_DIR_VALUE;
  ANABENCH b;
  if (!anagen_begin(b, "anascan", "ANASCAN_BENCH_TINY", argc, argv, sysdir)) return 2;

  struct Size {
    int records, elements;
  };
  const std::vector<Size> sizes = b.tiny ? std::vector<Size>{{40, 100}}
                                       : std::vector<Size>{{250, 600}, {500, 1250}, {1000, 2500},
                                                           {2000, 5000}};
  const char *const codes[] = {"DCA", "KVA", "EPA", "SCR", "DNM", "DMV", "ERA"};
  std::printf("%-11s %-4s %8s %10s %8s %10s %10s %7s\n", "size", "scan", "records", "store ms",
              "loads", "writebacks", "model ms", "ratio");
  int failures = 0;
  for (const Size &sz : sizes) {
    const fs::path dir = b.work / (std::to_string(sz.records) + "x" + std::to_string(sz.elements));
    ANAGENSTATS st;
    // The seed is fixed, so each run measures the same dictionaries. Every size has its own
    // directory, such as 250x600.
    if (anagen_make("anascan", dir.string(), ANAGEN{sz.records, sz.elements, 7}, sysdir, &st) != 1)
      return 1;
    for (const char *code : codes) {
      ana_setup(code);
      // After ana_setup, so pages moved by the setup are not charged to the scan.
      vol_stats_reset();
      const auto t0 = ANACLOCK::now();
      if (SCAN_QUILL_DATABASE() != 1) return 1;
      const double store_ms = anagen_ms_since(t0);
      // Taken before the comparison, which reads every cell through the store and would add to the
      // counts.
      const VSTATS vs = vol_stats();
      Model m;
      const auto t1 = ANACLOCK::now();
      const long records = model_scan(m, ana_analysis_bit);
      const double model_ms = anagen_ms_since(t1);
      // Needs the store's lists and matrices, so it comes before vm_store_close. Neither the
      // comparison nor the closing is in the times.
      const std::string bad = disagreements(m);
      vm_store_close(0);
      char size_text[24];
      std::snprintf(size_text, sizeof size_text, "%dx%d", sz.records, sz.elements);
      // The ratio is store time over model time: 30 ms against 10 ms prints 3.0x. A model time of
      // zero prints 0.0x instead of dividing.
      std::printf("%-11s %-4s %8ld %10.1f %8ld %10ld %10.1f %6.1fx%s\n", size_text, code, records,
                  store_ms, vs.loads, vs.writebacks, model_ms,
                  model_ms > 0 ? store_ms / model_ms : 0.0, bad.empty() ? "" : "  DIFFERS:");
      if (!bad.empty()) {
        std::printf("    %s\n", bad.c_str());
        // A difference does not stop the run; the other analyses and sizes are still measured, and
        // the exit code tells of it at the end.
        ++failures;
      }
    }
    // Closes this size's dictionary before the next anagen_make opens another in the same
    // ana_dict.
    anagen_leave(b);
  }
  return anagen_end(b, failures == 0);
}
