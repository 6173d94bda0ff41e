// Screen/Report Data Usage, Data Model Validation and Entity-Relationship
// Validation over generated projects (bench/anagen) of doubling size, with
// designs and up to 100 diagrams of each type of 50 objects: for each size
// and analysis the time of the scan, of the phase or the diagram passes and
// of the reports into a file, the dictionary's record reads, the file reads
// (the dictionary's and the diagrams', past the keyed files' own cache),
// the page store's page loads and write-backs, and the cells the phase
// reads; beside an in-memory version
// of the same phase or passes (vectors and hash maps over the diagrams read
// whole and the dictionary read once), which also checks the results: both
// must find the same counts, lists and completions.
//
//   anadiag_bench            sizes up to 2,000 records, 5,000 elements, 100 diagrams
//   anadiag_bench --tiny     one small size (seconds; also ANADIAG_BENCH_TINY=1)
// The projects and page files go below the directory TMP names.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "anafac/analyses/afield.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/dmv.h"
#include "anafac/analyses/era.h"
#include "anafac/analyses/floc.h"
#include "anafac/analyses/graphpass.h"
#include "anafac/analyses/scan.h"
#include "anafac/analyses/scr.h"
#include "anafac/output/dev.h"
#include "anafac/output/rpage.h"
#include "bench/anagen/anagen.h"
#include "dict/graph.h"
#include "dict/graphfile.h"
#include "platform/input.h"
#include "platform/pfile.h"
#include "platform/sys.h"
#include "ui/msg.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"
#include "vstore/vstore.h"

namespace fs = std::filesystem;

namespace {


// Blanks go from both ends and nulls from the end only, before the cut, so a cut text can end in a
// blank again: "  AB CD " with a limit of 3 gives "AB ".
std::string trim(const std::string &s, size_t max) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == 0)) --b;
  std::string t = s.substr(a, b - a);
  return t.size() > max ? t.substr(0, max) : t;
}

// ---- what both versions find ------------------------------------------------------

struct Found {
  long a = 0, b = 0, c = 0;  // SCR: shared cells; DMV: undescribed, modified, exceptions; ERA: modified, exceptions
  // A cost and not a finding, so the comparison below leaves it out; store_found never sets it.
  long cell_reads = 0;
  bool operator==(const Found &o) const { return a == o.a && b == o.b && c == o.c; }
};

// ---- the in-memory versions ---------------------------------------------------------

// Screen/Report Data Usage: the design contents as rows of flags.
Found model_scr(const std::vector<std::vector<uint8_t>> &rows) {
  // Counts each pair of designs once, a design with itself included, when they have at least one
  // element in common. Two designs that share an element give three: first with first, first with
  // second, second with second.
  Found f;
  const size_t n = rows.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i; j < n; ++j) {
      long shared = 0;
      for (size_t e = 0; e < rows[i].size(); ++e) {
        // The second design's flag counts as read only where the first has the element: 10
        // elements of which 3 are set make 13 reads for the pair.
        ++f.cell_reads;
        if (rows[i][e]) {
          ++f.cell_reads;
          shared += rows[j][e] != 0;
        }
      }
      if (shared) ++f.a;
    }
  return f;
}

// The dictionary read once: every entity name of a type, and the records
// of DARs and DNRs.
std::unordered_set<std::string> names_of(const char *code) {
  std::unordered_set<std::string> out;
  DICTCUR cur;
  int reclen = 0;
  typinit(&ana_dict, code, &cur, &reclen);
  // An empty key with "greater or equal" starts at the first record, and a length of 0 or less
  // ends the loop. Every read goes into the shared RECBUF, so the name is copied out before the
  // next one.
  for (int len = adict_read_key(&cur, RECBUF, RECBUF_LEN, "", 1, ADICT_GE); len > 0;
       len = adict_read_next(&cur, RECBUF, RECBUF_LEN, 0))
    out.insert(trim(std::string(reinterpret_cast<char *>(RECBUF) + 3, 32), 32));
  return out;
}
// Each copy has the full RECBUF_LEN and not just the length read, because the models pass that
// size to the field functions and also write completed fields into the copies. Of two records with
// the same name the first is kept.
std::unordered_map<std::string, std::string> records_of(const char *code) {
  std::unordered_map<std::string, std::string> out;
  DICTCUR cur;
  int reclen = 0;
  typinit(&ana_dict, code, &cur, &reclen);
  for (int len = adict_read_key(&cur, RECBUF, RECBUF_LEN, "", 1, ADICT_GE); len > 0;
       len = adict_read_next(&cur, RECBUF, RECBUF_LEN, 0))
    out.emplace(trim(std::string(reinterpret_cast<char *>(RECBUF) + 3, 32), 32),
                std::string(reinterpret_cast<char *>(RECBUF), RECBUF_LEN));
  return out;
}
const unsigned char *bytes(const std::string &rec) {
  return reinterpret_cast<const unsigned char *>(rec.data());
}
// An absent field gives an empty text, which the models take as not filled in; k is the occurrence
// in a repeated field.
std::string text(const std::string &rec, int id, int k = 0) {
  return ana_field_present(afield(bytes(rec), RECBUF_LEN, id, k))
             ? afield_text(bytes(rec), RECBUF_LEN, id, k, 32)
             : "";
}

// The order of the files matters to the counts: what one diagram completes, the next one finds
// filled in.
std::vector<std::string> diagram_files() {
  std::vector<std::string> v;
  for (int i = 0; i < vlist_count(anaset.graph_files); ++i) v.push_back(aitem(anaset.graph_files, i));
  return v;
}

// What fits the store's lists (32768 items): the groups beyond are left out.
long fits(long groups, int size) { return std::min(groups, static_cast<long>(VLIST_MAXITEMS / size)); }

// Sorts the connections of the diagrams into three counts. One without a name, or whose name has
// no DAR, is undescribed. One whose DAR names neither entity is completed from the drawing, if
// both its ends are known. The rest must agree with their DAR in names and quantities, or they are
// exceptions. The answer is the quantity letter for ends drawn with an arrow the user is asked
// about.
Found model_dmv(char answer) {
  Found f;
  const auto daes = names_of("DAE");
  auto dars = records_of("DAR");
  for (const std::string &file : diagram_files()) {
    GRDOC doc;
    if (graph_read_doc(file.c_str(), doc) != 1) continue;
    // Connections refer to their ends by object number, so the names are filed under it first. A
    // number without an object gives an empty name.
    std::unordered_map<int, std::string> names;
    for (const GROBJ &o : doc.objs) names[o.num[2]] = trim(o.name, 32);
    // Pairs of a connection's number and one of its ends, 0 for the first and 1 for the second.
    std::set<std::pair<int, int>> marks;
    for (const GRFREC &m : doc.fs)
      if (static_cast<uint8_t>(m.num[1])) marks.insert({m.num[2], static_cast<uint8_t>(m.num[5])});
    for (const GRCONN &c : doc.conns) {
      std::string n1 = names[c.num[1]], n2 = names[c.num[2]];
      // A name that is not a DAE in the dictionary counts as none, so it can never be written into
      // a DAR.
      if (!daes.count(n1)) n1.clear();
      if (!daes.count(n2)) n2.clear();
      const std::string name = c.named ? trim(c.name, 32) : "";
      auto d = dars.find(name);
      if (name.empty() || d == dars.end()) {
        ++f.a;
        continue;
      }
      const int dir = static_cast<uint8_t>(c.num[3]);
      // With the answer M, direction 0 gives 1 and M, direction 2 gives M and M, and any other
      // direction 1 and 1.
      char q1 = '1', q2 = dir == 0 || dir == 2 ? answer : '1';
      if (dir == 2) q1 = answer;
      // Marks matter only while an end still has 1. When both ends carry another answer they keep
      // it, even if a mark exists.
      if (q1 == '1' || q2 == '1') {
        if (marks.count({c.num[0], 0})) q1 = 'M';
        if (marks.count({c.num[0], 1})) q2 = 'M';
      }
      const std::string &rec = d->second;
      const std::string e1 = text(rec, FLD_DAR_FIRST), e2 = text(rec, FLD_DAR_SECOND);
      // With only one end known the DAR is left alone, and the comparison below then counts an
      // exception, as an empty name cannot equal a known one.
      if (e1.empty() && e2.empty() && !n1.empty() && !n2.empty()) {
        // Completed: a later connection of the same name finds it so.
        ++f.b;
        auto *r = reinterpret_cast<unsigned char *>(d->second.data());
        afield_put(r, RECBUF_LEN, FLD_DAR_FIRST, 0, n1, 32);
        afield_put(r, RECBUF_LEN, FLD_DAR_SECOND, 0, n2, 32);
        afield_put(r, RECBUF_LEN, FLD_DAR_QTY1, 0, std::string(1, q1), 4);
        afield_put(r, RECBUF_LEN, FLD_DAR_QTY2, 0, std::string(1, q2), 4);
        continue;
      }
      // The field holds up to four characters; the comparison needs the one letter they stand for.
      const char l1 = ana_quantity_letter(afield_raw(bytes(rec), RECBUF_LEN, FLD_DAR_QTY1, 0, 4).c_str());
      const char l2 = ana_quantity_letter(afield_raw(bytes(rec), RECBUF_LEN, FLD_DAR_QTY2, 0, 4).c_str());
      // The DAR may describe the connection from either end, but names and quantities have to turn
      // together: A to B with 1 and M equals B to A with M and 1.
      if (!((e2 == n2 && e1 == n1 && l2 == q2 && l1 == q1) ||
            (e2 == n1 && e1 == n2 && l1 == q2 && l2 == q1)))
        ++f.c;
    }
  }
  // The store's counts come from the lengths of its lists, so the model stops where a list would
  // be full: 3 items for an undescribed connection, 2 for a completed one, 8 for an exception.
  f.a = fits(f.a, 3);
  f.b = fits(f.b, 2);
  f.c = fits(f.c, 8);
  return f;
}

// Checks each relationship object against the DNR of its name. A DNR without participants is
// filled from the drawing and counts once as modified. Otherwise each participant that is drawn
// but not listed, has other quantities, or is listed but not drawn is an exception. Without a DNR
// every drawn participant that gets as far as the comparison is one.
Found model_era() {
  Found f;
  auto dnrs = records_of("DNR");
  for (const std::string &file : diagram_files()) {
    GRDOC doc;
    if (graph_read_doc(file.c_str(), doc) != 1) continue;
    // The pointers lead into doc.objs, so they hold only while doc exists and its objects are not
    // moved.
    std::unordered_map<int, const GROBJ *> objs;
    for (const GROBJ &o : doc.objs) objs[o.num[2]] = &o;
    // Accepts null, so the far end of a connection can be tested even when its number has no
    // object.
    auto nary = [](const GROBJ *o) { return o && (o->num[3] == 44 || o->num[3] == 42); };
    for (const GROBJ &o : doc.objs) {
      if (!nary(&o)) continue;
      const std::string dnr = trim(o.name, 32);
      auto it = dnr.empty() ? dnrs.end() : dnrs.find(dnr);
      const bool read = it != dnrs.end();
      std::vector<std::string> listed(10);
      // True only for a DNR that was found and has all ten participants blank; without a DNR it
      // stays false, so nothing is completed.
      bool empty = read;
      for (int l = 0; read && l < 10; ++l)
        if (!(listed[static_cast<size_t>(l)] = text(it->second, FLD_DNR_PART_RELATED, l)).empty())
          empty = false;
      std::vector<std::string> seen;
      struct Fill {
        std::string name, min, max;
      };
      std::vector<Fill> fills;
      int touched = 0;
      for (const GRCONN &c : doc.conns) {
        if (touched >= 10) break;
        if (c.num[1] != o.num[2] && c.num[2] != o.num[2]) continue;
        // Counted before the checks below, so a connection that they skip still uses up one of the
        // ten.
        ++touched;
        // The end that is not this object. A number without an object gives null, which goes on
        // with an empty name.
        const GROBJ *other = objs[c.num[1] == o.num[2] ? c.num[2] : c.num[1]];
        std::string pname = other ? trim(other->name, 32) : "";
        if (nary(other)) {
          if (pname.empty()) continue;
          const auto r = dnrs.find(pname);
          // A relationship at the far end is a participant only if its DNR exists and has this
          // field filled. Otherwise its name is still noted as drawn, so that the check for
          // undrawn participants does not report it, but its quantities are not compared.
          if (r == dnrs.end() || text(r->second, FLD_DNR_EXPL_NAME).empty()) {
            seen.push_back(pname);
            continue;
          }
        } else if (pname.empty()) {
          // An end without a name still takes part, under this text, so it can be filled in or
          // counted as an exception like the others.
          pname = ANA_NOT_DESCRIBED;
        }
        std::string min, max, role;
        era_parse_label(trim(c.label, 60).c_str(), min, max, role);
        seen.push_back(pname);
        if (empty) {
          fills.push_back({pname, trim(min, 4), trim(max, 4)});
        } else if (read) {
          int found = -1;
          for (int l = 0; l < 10 && found < 0; ++l)
            if (listed[static_cast<size_t>(l)] == pname) found = l;
          // Participants are matched by name, whatever their position. The test for a missing one
          // comes first, so the fields are never read at index -1.
          if (found < 0 || trim(min, 4) != text(it->second, FLD_DNR_PART_DNRS, found) ||
              trim(max, 4) != text(it->second, FLD_DNR_PART_DAES, found))
            ++f.b;
        } else {
          ++f.b;
        }
      }
      // One for the relationship, however many participants it receives; a drawing without any
      // changes nothing.
      if (empty && !fills.empty()) ++f.a;
      // The opposite direction: a DNR that lists A, B and C, drawn with A and B only, gives one
      // exception for C.
      for (int l = 0; read && !empty && l < 10; ++l) {
        const std::string &name = listed[static_cast<size_t>(l)];
        bool drawn = false;
        for (const std::string &s : seen) drawn = drawn || s == name;
        if (!name.empty() && !drawn) ++f.b;
      }
      // A relationship drawn twice is completed once: the second drawing
      // finds its participants.
      for (size_t l = 0; empty && l < fills.size(); ++l) {
        auto *rec = reinterpret_cast<unsigned char *>(it->second.data());
        const int k = static_cast<int>(l);
        afield_put(rec, RECBUF_LEN, FLD_DNR_PART_RELATED, k, fills[l].name, 32);
        afield_put(rec, RECBUF_LEN, FLD_DNR_PART_DNRS, k, fills[l].min, 4);
        afield_put(rec, RECBUF_LEN, FLD_DNR_PART_DAES, k, fills[l].max, 4);
      }
    }
  }
  f.a = fits(f.a, 2);
  f.b = fits(f.b, 8);
  return f;
}

// ---- the store's versions ---------------------------------------------------------------

long cells_set(MATRIX *m, VLIST *rows, VLIST *cols) {
  // Goes over the whole square, both orders of a pair. It agrees with model_scr only if a pair of
  // different designs is set in one of its two cells.
  long n = 0;
  for (int r = 0; r < vlist_count(rows); ++r)
    for (int c = 0; c < vlist_count(cols); ++c) n += mat_get_cell(m, r, c) != 0;
  return n;
}

// The lists hold a fixed number of items for each finding, so the length gives the count: 24
// exception items are 3 exceptions. Fields an analysis does not use stay 0, as they do in the
// models.
Found store_found(int16_t bit) {
  Found f;
  ANASET &a = anaset;
  if (bit == ANA_SCR) {
    f.a = cells_set(a.design_shared, a.scrrep_list, a.scrrep_list);
  } else if (bit == ANA_DMV) {
    f.a = vlist_count(a.dmd_lists[DMD_UNDESCRIBED]) / 3;
    f.b = vlist_count(a.dmd_lists[DMD_MODIFIED]) / 2;
    f.c = vlist_count(a.dmd_lists[DMD_EXCEPTIONS]) / 8;
  } else {
    f.a = vlist_count(a.era_lists[ERA_MODIFIED]) / 2;
    f.b = vlist_count(a.era_lists[ERA_EXCEPTIONS]) / 8;
  }
  return f;
}

void reports(int16_t bit) {
  // Reports to a file need the device open, so it is opened once around all reports of the
  // analysis, which share the file.
  dev_open_output("REPORTS.PRN");
  if (bit == ANA_SCR) {
    scr_report_elements(RPAGE_FILE);
    scr_report_equivalent(RPAGE_FILE);
    scr_report_subset(RPAGE_FILE);
  } else if (bit == ANA_DMV) {
    dmv_report_undescribed(RPAGE_FILE);
    dmv_report_modified(RPAGE_FILE);
    dmv_report_exceptions(RPAGE_FILE);
  } else {
    era_report_modified(RPAGE_FILE);
    era_report_exceptions(RPAGE_FILE);
  }
  dev_close_output();
}

// Page-store and file counters of one step.
struct Step {
  double ms = 0;
  long dict_reads = 0, reads = 0, loads = 0, writebacks = 0;
};
template <class F>
Step measure(F &&body) {
  vol_stats_reset();
  pf_stats_reset();
  // This counter runs on and is not reset, so the step's share is the difference.
  const long dict_reads = adict_read_count;
  const auto t = ANACLOCK::now();
  body();
  Step s;
  s.ms = anagen_ms_since(t);
  s.dict_reads = adict_read_count - dict_reads;
  const VSTATS v = vol_stats();
  s.loads = v.loads;
  s.writebacks = v.writebacks;
  // Page loads are file reads too. They have their own column, so they are taken off, which leaves
  // the dictionary's and the diagrams' reads.
  s.reads = pf_stats().reads - v.loads;
  return s;
}

}  // namespace

// Makes one project for each size and takes the three analyses over it in turn: set-up, scan,
// model, phase or passes, reports, close. A difference between model and store is printed and
// counted, and the run goes on; the count decides the result at the end.
int main(int argc, char **argv) {
  const std::string sysdir = SUITE_SYS_DIR_VALUE;
  ANABENCH b;
  if (!anagen_begin(b, "anadiag", "ANADIAG_BENCH_TINY", argc, argv, sysdir)) return 2;

  const std::vector<ANAGEN> sizes =
      b.tiny ? std::vector<ANAGEN>{{60, 150, 7, 3, 12}}
           : std::vector<ANAGEN>{{250, 625, 7, 12, 50}, {500, 1250, 7, 25, 50},
                                 {1000, 2500, 7, 50, 50}, {2000, 5000, 7, 100, 50}};
  std::printf("%-15s %-4s %-6s %9s %8s %8s %8s %10s %10s %10s %9s %s\n", "size", "run", "step",
              "ms", "dict", "file", "loads", "writebacks", "cells", "model ms", "ratio", "found");
  int failures = 0;
  for (const ANAGEN &g : sizes) {
    char size_text[40];
    std::snprintf(size_text, sizeof size_text, "%dx%d/%dx%d", g.records, g.elements, g.graphs,
                  g.graph_objects);
    const fs::path dir = b.work / (std::to_string(g.records) + "x" + std::to_string(g.graphs));
    if (anagen_make("anadiag", dir.string(), g, sysdir) != 1) return 1;
    for (const char *code : {"SCR", "DMV", "ERA"}) {
      ana_setup(code);
      // Has to be the answer model_dmv is given below, or the two would expect different
      // quantities.
      ana_dmv_arrow_answer[0] = 'M';
      const int16_t bit = ana_analysis_bit;
      const Step scan = measure([] { SCAN_QUILL_DATABASE(); });
      // The in-memory version first: the passes complete DARs and DNRs.
      Found model;
      // The flags are copied out before the clock starts, so the model's time for SCR holds no
      // matrix reads.
      std::vector<std::vector<uint8_t>> rows;
      if (bit == ANA_SCR) {
        for (int i = 0; i < vlist_count(anaset.scrrep_list); ++i) {
          rows.emplace_back(static_cast<size_t>(vlist_count(anaset.elements)));
          for (int e = 0; e < vlist_count(anaset.elements); ++e)
            rows.back()[static_cast<size_t>(e)] = mat_get_cell(anaset.design_contents, i, e) != 0;
        }
      }
      // For DMV and ERA the time from here includes reading the dictionary and the diagrams, as
      // their models do that themselves.
      const auto t1 = ANACLOCK::now();
      model = bit == ANA_SCR ? model_scr(rows) : bit == ANA_DMV ? model_dmv('M') : model_era();
      const double model_ms = anagen_ms_since(t1);
      const Step phase = measure([bit] {
        if (bit == ANA_SCR)
          ana_scr_phase_one();
        else
          ana_graph_passes();
      });
      const Found found = store_found(bit);
      const Step out = measure([bit] { reports(bit); });
      // The store's lists and matrices are needed for the counts and the reports, so the close
      // comes after both.
      vm_store_close(0);
      const bool same = found == model;
      char what[40];
      std::snprintf(what, sizeof what, "%ld/%ld/%ld", found.a, found.b, found.c);
      auto row = [&](const char *step, const Step &s) {
        std::printf("%-15s %-4s %-6s %9.1f %8ld %8ld %8ld %10ld", size_text, code, step, s.ms,
                    s.dict_reads, s.reads, s.loads, s.writebacks);
      };
      row("scan", scan);
      std::printf("\n");
      row(bit == ANA_SCR ? "phase" : "passes", phase);
      // The cells shown are those the model counted, which stay 0 for DMV and ERA. A model time of
      // 0 prints a ratio of 0.0 instead of dividing by it.
      std::printf(" %10ld %10.1f %8.1fx %s%s\n", model.cell_reads, model_ms,
                  model_ms > 0 ? phase.ms / model_ms : 0.0, what, same ? "" : "  DIFFERS");
      row("report", out);
      std::printf("\n");
      if (!same) {
        std::printf("    the in-memory version found %ld/%ld/%ld\n", model.a, model.b, model.c);
        ++failures;
      }
    }
    anagen_leave(b);
  }
  return anagen_end(b, failures == 0);
}
