// Key Validation's eight reports over generated records and data stores of
// growing size, each into a file and to an entity list (no text: the
// report's own work), with its times, the matrix cells it read and the
// page store's page loads and write-backs; beside the same eight
// reports computed in memory (dense rows, every test done the plain way:
// report 4 over every pair of top-level records, report 3 over every
// element and record, report 7 looking each store's record up by name).
//
// The records: top-level records keyed by one whole key, by two, by the
// parts of a concatenated key, by a repeated digit, by a blank flag or not
// at all, each with a window of plain elements and now and then the keys
// of other records (foreign keys) and keyed or unkeyed sub-records. The
// data stores: most indexed on their record's keys, some with an extra or
// a missing index, without index, without a record, on a sub-record or on
// a record that does not exist, some with ten index elements (nine filed).
// On every size the entity keys each report hands to an entity list must
// equal the in-memory ones, line by line.
//
//   kva_bench            records 125 to 2,000 (elements 2.5 times as many,
//                        data stores a quarter)
//   kva_bench --tiny     two small sizes (seconds; also KVA_BENCH_TINY=1)
// The page files and report files go below the directory TMP names.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "anafac/access/ahelp.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/explode.h"
#include "anafac/analyses/kva.h"
#include "anafac/output/dev.h"
#include "anafac/output/rpage.h"
#include "bench/anagen/anagen.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"
#include "vstore/vstore.h"

namespace fs = std::filesystem;

namespace {

std::string number(int i) { return std::to_string(100000 + i).substr(1); }

// ---- the generated project, filed as the scan files it ------------------------------

void generate(int records, uint32_t seed) {
  ANASET &a = anaset;
  std::mt19937 rng(seed);
  const int elements = records * 5 / 2, nsub = records / 8, ntop = records - nsub;
  const int nstores = records / 4;
  auto ele = [](int e) { return "ELE" + number(e); };
  for (int e = 0; e < elements; ++e) vlist_append(a.elements, ele(e).c_str());
  for (int r = 0; r < ntop; ++r) vlist_append(a.content_records, ("RECTOP-" + number(r)).c_str());
  for (int r = 0; r < nsub; ++r) vlist_append(a.content_records, ("RECSUB-" + number(r)).c_str());
  // Each record's own key elements: element 2r (and 2r + 1).
  std::vector<std::vector<int>> keys(static_cast<size_t>(records));
  auto put = [&](int r, int e, int mark) { mat_set_cell(a.rec_contains_ele, r, e % elements, uint32_t(mark)); };
  for (int r = 0; r < records; ++r) {
    const int k = 2 * r % elements, kind = int(rng() % 20);
    const bool sub = r >= ntop;
    if (sub && kind % 2) {
      // An unkeyed sub-record.
    } else if (kind == 0) {
      // Unkeyed.
    } else if (kind == 1) {
      put(r, k, ' ');
      keys[size_t(r)] = {k};
    } else if (kind < 4) {
      put(r, k, 'K');
      put(r, k + 1, 'K');
      keys[size_t(r)] = {k, k + 1};
    } else if (kind < 6) {
      put(r, k, '1');
      put(r, k + 1, '2');
      keys[size_t(r)] = {k, k + 1};
    } else if (kind == 6) {
      put(r, k, '1');
      put(r, k + 1, '1');
      keys[size_t(r)] = {k, k + 1};
    } else {
      put(r, k, 'K');
      keys[size_t(r)] = {k};
    }
    const int start = int(rng() % elements), width = sub ? 3 + int(rng() % 4) : 8 + int(rng() % 13);
    for (int e = 0; e < width; ++e)
      if (!mat_get_cell(a.rec_contains_ele, r, (start + e) % elements)) put(r, start + e, 'E');
  }
  // Foreign keys and sub-records of the top-level records.
  for (int r = 0; r < ntop; ++r) {
    if (rng() % 2)
      for (int f = 1 + int(rng() % 2); f > 0; --f)
        for (int e : keys[rng() % records])
          if (!mat_get_cell(a.rec_contains_ele, r, e)) put(r, e, 'E');
    if (nsub && rng() % 3 == 0)
      for (int s = 1 + int(rng() % 2); s > 0; --s)
        mat_set_cell(a.rec_contains_rec, r, ntop + int(rng() % nsub), 'R');
  }
  // A few sub-records hold another one further on.
  for (int s = 0; s + 1 < nsub; s += 7) mat_set_cell(a.rec_contains_rec, ntop + s, ntop + s + 1, 'R');
  // The data stores.
  for (int d = 0; d < nstores; ++d) {
    const std::string store = "DASSTORE-" + number(d);
    const int kind = int(rng() % 20);
    int rec = int(rng() % ntop);
    std::string item = vlist_item(a.content_records, rec);
    if (kind == 0) {
      const int s = vlist_append(a.das_stores, store.c_str());
      vlist_append(a.stores_without_records, store.c_str());
      mat_set_cell(a.store_index_elements, s, vlist_find_or_add(a.das_index_elements, ele(rng() % elements).c_str()), 'I');
      continue;
    }
    if (kind == 1 && nsub) {
      rec = ntop + int(rng() % nsub);
      item = vlist_item(a.content_records, rec);
    }
    if (kind == 2) item = "RECMISSING-" + number(d);
    const int s = vlist_find_or_add(a.das_stores, store.c_str());
    vlist_set(a.das_records, s, item.c_str());
    mat_set_cell(a.records_in_stores, s, vlist_find_or_add(a.das_record_keys, item.c_str()), 'E');
    std::vector<int> index;
    if (kind == 3) {
      // No index elements.
    } else if (kind == 4) {
      for (int i = 0; i < 10; ++i) index.push_back(int(rng() % elements));
    } else {
      index = keys[size_t(rec)];
      if (kind < 8) index.push_back(int(rng() % elements));
      if (kind == 8 && !index.empty()) index.pop_back();
    }
    for (size_t i = 0; i < index.size() && i < 9; ++i)
      mat_set_cell(a.store_index_elements, s, vlist_find_or_add(a.das_index_elements, ele(index[i]).c_str()), 'I');
  }
  for (int e = 0; e < elements; e += 3) ana_element_flag_set(e, e % 2 ? 'D' : 'B');
}

// ---- the in-memory implementation ----------------------------------------------------

struct MODEL {
  std::vector<std::string> content, records, elements, stores, record_keys, index_elements;
  std::vector<std::vector<uint8_t>> one, all;   // dense marks
  std::vector<int> store_record;                 // das_record_keys column, -1 none
  std::vector<std::vector<int>> store_index;     // das_index_elements columns, in order
  std::vector<uint8_t> without;                  // in stores_without_records
  std::vector<int> flags;

  static std::vector<std::string> items(VLIST *l) {
    std::vector<std::string> v;
    for (int i = 0; i < vlist_count(l); ++i) v.push_back(vlist_item(l, i));
    return v;
  }
  static std::vector<std::vector<uint8_t>> dense(MATRIX *m, size_t rows, size_t cols) {
    std::vector<std::vector<uint8_t>> d(rows, std::vector<uint8_t>(cols, 0));
    std::vector<ROWCELL> row;
    for (size_t r = 0; r < rows; ++r) {
      ana_read_row(m, int(r), row);
      for (const ROWCELL &c : row)
        if (size_t(c.col) < cols) d[r][size_t(c.col)] = uint8_t(c.value);
    }
    return d;
  }
  // Everything the reports read, out of the store once.
  void load() {
    const ANASET &a = anaset;
    content = items(a.content_records);
    records = items(a.records);
    elements = items(a.elements);
    stores = items(a.das_stores);
    record_keys = items(a.das_record_keys);
    index_elements = items(a.das_index_elements);
    one = dense(a.rec_contains_ele, content.size(), elements.size());
    all = dense(a.contents_all_b, records.size(), elements.size());
    const auto in_stores = dense(a.records_in_stores, stores.size(), record_keys.size());
    const auto index = dense(a.store_index_elements, stores.size(), index_elements.size());
    const std::vector<std::string> w = items(a.stores_without_records);
    store_record.assign(stores.size(), -1);
    store_index.assign(stores.size(), {});
    without.assign(stores.size(), 0);
    for (size_t s = 0; s < stores.size(); ++s) {
      for (size_t c = 0; c < record_keys.size() && store_record[s] < 0; ++c)
        if (in_stores[s][c]) store_record[s] = int(c);
      for (size_t i = 0; i < index_elements.size(); ++i)
        if (index[s][i]) store_index[s].push_back(int(i));
      without[s] = std::find(w.begin(), w.end(), stores[s]) != w.end();
    }
    for (size_t e = 0; e < elements.size(); ++e) flags.push_back(ana_element_flag(int(e)));
  }

  static int find(const std::vector<std::string> &l, const std::string &t) {
    const auto it = std::find(l.begin(), l.end(), t);
    return it == l.end() ? -1 : int(it - l.begin());
  }
  static bool key(int m) { return m && std::strchr("K123456789", m); }
  static KVAMULTI multi(const std::vector<uint8_t> &row) {
    std::vector<ROWCELL> cells;
    for (size_t e = 0; e < row.size(); ++e)
      if (row[e]) cells.push_back({int(e), row[e]});
    return kva_multiple_key_test(cells);
  }

  // The entity keys of report k, in order (empty keys left out).
  std::vector<std::string> report(int k) const {
    std::vector<std::string> out;
    auto keys = [&](const std::string &a, const std::string &b) {
      if (!a.empty()) out.push_back(a);
      if (!b.empty()) out.push_back(b);
    };
    const size_t ne = elements.size();
    switch (k) {
      case 1:
      case 6: {
        const auto &rows = k == 1 ? one : all;
        const auto &names = k == 1 ? content : records;
        for (size_t r = 0; r < rows.size(); ++r)
          if (std::none_of(rows[r].begin(), rows[r].end(), [](uint8_t m) { return key(m); }))
            keys(names[r], "");
        break;
      }
      case 2:
        for (size_t r = 0; r < one.size(); ++r)
          if (multi(one[r]).any()) keys(content[r], "");
        break;
      case 3:
        for (size_t e = 0; e < ne; ++e)
          for (size_t r = 0; r < one.size(); ++r)
            if (one[r][e] && one[r][e] != 'E' && one[r][e] != 'R') keys(elements[e], content[r]);
        break;
      case 4:
        for (size_t r = 0; r < all.size(); ++r) {
          std::vector<size_t> kr;
          for (size_t e = 0; e < ne; ++e)
            if (all[r][e] && all[r][e] != 'E') kr.push_back(e);
          std::vector<size_t> qual;
          for (size_t s = 0; s < all.size(); ++s)
            if (s != r && !kr.empty() &&
                std::all_of(kr.begin(), kr.end(), [&](size_t e) { return all[s][e] != 0; }))
              qual.push_back(s);
          size_t shown = 0;
          for (size_t q = 0; q < qual.size(); ++q) {
            if (q == 0) keys(records[r], records[qual[q]]);
            else if (shown < kr.size()) keys(elements[kr[shown++]], records[qual[q]]);
            else keys("", records[qual[q]]);
          }
          if (!qual.empty())
            while (shown < kr.size()) keys(elements[kr[shown++]], "");
        }
        break;
      case 5:
        for (size_t t = 0; t < all.size(); ++t) {
          const int c = find(content, records[t]);
          for (size_t e = 0; e < ne; ++e) {
            const int b = all[t][e], a = c >= 0 ? one[size_t(c)][e] : 0;
            if (b && b != 'E' && b != 'R' && b != a) keys(records[t], elements[e]);
          }
        }
        break;
      case 7:
      case 8:
        for (size_t s = 0; s < stores.size(); ++s) {
          const std::string rec = store_record[s] >= 0 ? record_keys[size_t(store_record[s])] : "";
          const int t = rec.empty() ? -1 : find(records, rec);
          if (k == 8) {
            if (store_index[s].empty()) keys(stores[s], rec);
            for (int i : store_index[s]) {
              const int e = find(elements, index_elements[size_t(i)]);
              if (!(e >= 0 && t >= 0 && key(all[size_t(t)][size_t(e)])))
                keys(stores[s], index_elements[size_t(i)]);
            }
            continue;
          }
          bool flag = without[s] || rec.empty() || t < 0;
          if (!flag) {
            const auto &row = all[size_t(t)];
            flag = std::none_of(row.begin(), row.end(),
                                [](uint8_t m) { return m && std::strchr("K123456789 ", m); });
            for (int i : store_index[s]) {
              const int e = find(elements, index_elements[size_t(i)]);
              if (e < 0 || !key(row[size_t(e)])) flag = true;
            }
            for (size_t e = 0; e < ne; ++e)
              if (key(row[e])) {
                const int i = find(index_elements, elements[e]);
                if (i < 0 || std::find(store_index[s].begin(), store_index[s].end(), i) ==
                                 store_index[s].end())
                  flag = true;
              }
          }
          if (flag) keys(stores[s], "");
        }
        break;
    }
    return out;
  }
};

// ---- the store --------------------------------------------------------------------

std::vector<std::string> g_keys;
int store_keys(const char *, const char *, VLIST *keys) {
  g_keys.clear();
  for (int i = 0; i < vlist_count(keys); ++i) g_keys.push_back(vlist_item(keys, i));
  return 1;
}

const char *const k_titles[] = {"1 unkeyed (one)", "2 multiple keys", "3 key elements",
                                "4 foreign keys",  "5 inherited",     "6 unkeyed (all)",
                                "7 data stores",   "8 index elements"};

bool run(int records, const fs::path &work) {
  ana_setup("KVA");
  rpage_set_els_store(store_keys);
  generate(records, 1987);
  const ANASTEP explosion = anagen_measure([] { ana_explode_contents(1); });
  std::printf("%6d records (%d top-level), %d elements, %d data stores; explosion %.1f ms\n",
              vlist_count(anaset.content_records), vlist_count(anaset.records),
              vlist_count(anaset.elements), vlist_count(anaset.das_stores), explosion.ms);
  std::printf("  %-18s %10s %10s %12s %10s %10s %10s\n", "report", "file ms", "keys ms",
              "cells read", "loads", "writebacks", "memory ms");
  MODEL m;
  const auto t = ANACLOCK::now();
  m.load();
  const double load_ms = anagen_ms_since(t);
  bool ok = true;
  long bytes = 0;
  for (int k = 1; k <= 8; ++k) {
    const fs::path file = work / ("report" + std::to_string(k) + ".txt");
    const ANASTEP s = anagen_measure([&] {
      dev_open_output(file.c_str());
      ana_kva_report(k, RPAGE_FILE);
      dev_close_output();
    });
    bytes += long(fs::file_size(file));
    const auto mt = ANACLOCK::now();
    const std::vector<std::string> want = m.report(k);
    const double mem_ms = anagen_ms_since(mt);
    // The same report to an entity list: its keys, and no text.
    const ANASTEP l = anagen_measure([&] { ana_kva_report(k, RPAGE_ELS); });
    std::printf("  %-18s %10.1f %10.1f %12ld %10ld %10ld %10.1f\n", k_titles[k - 1], s.ms, l.ms,
                s.cells, s.loads, s.writebacks, mem_ms);
    if (g_keys != want) {
      std::fprintf(stderr, "kva_bench: report %d: the store's %zu keys differ from memory's %zu\n",
                   k, g_keys.size(), want.size());
      ok = false;
    }
  }
  std::printf("  %ld report bytes; the reading of the matrices into memory %.1f ms; "
              "store and memory agree: %s\n",
              bytes, load_ms, ok ? "yes" : "NO");
  vm_store_close(0);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  ANABENCH b;
  if (!anagen_begin(b, "kva", "KVA_BENCH_TINY", argc, argv)) return 2;
  bool ok = true;
  for (int r : anagen_sizes(b)) ok = run(r, b.work) && ok;
  return anagen_end(b, ok);
}
