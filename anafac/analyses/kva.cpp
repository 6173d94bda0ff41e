// Key Validation's reports on record keys and data stores, its matrices and
// its driver (see kva.h).
#include "anafac/analyses/kva.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>

#include "anafac/analyses/afield.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/output_drivers.h"
#include "anafac/analyses/report.h"
#include "anafac/output/rpage.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

// ---- what counts as a key ---------------------------------------------------

namespace {

// Both bounds matter: strchr finds the terminating NUL when asked for 0, so "no member" would pass
// as a key, and it narrows its argument to char, so 331 (256 + 75) would pass as 'K'.
bool one_of(int mark, const char *set) {
  return mark > 0 && mark < 256 && std::strchr(set, mark) != nullptr;
}

// A mark upper-cased; a value no 8-bit cell holds is no mark of any set.
int upper(uint32_t mark) { return mark < 256 ? std::toupper(static_cast<int>(mark)) : 256; }

// A '0' is not in the set, so it is no part of a concatenated key.
bool is_digit_mark(int mark) { return one_of(mark, "123456789"); }

}  // namespace

bool kva_key_mark(int mark) { return ana_key_mark(static_cast<uint32_t>(mark)); }

// The test works by exclusion, so a mark with no meaning of its own, such as 'X', counts as a key,
// and so does the 256 that upper() returns for an oversized value.
bool kva_key_elements_key(int mark) { return mark != 0 && mark != 'E' && mark != 'R'; }

bool kva_foreign_keys_key(int mark) { return mark != 0 && mark != 'E'; }

// The two marks are compared as they come, so the caller has to bring both to the same case first.
// An element that is 'K' in the record itself but '1' over all levels counts as inherited; 'K' and
// 'K' does not.
bool kva_inherited_key(int immediate, int all_levels) {
  return kva_key_elements_key(all_levels) && all_levels != immediate;
}

// The blank at the end of the set is the one difference from the usual key marks: a record whose
// marks are all blank is not reported as NO KEY, although its elements still fail kva_key_mark.
bool kva_data_store_key(int mark) { return one_of(mark, "K123456789 "); }

// Takes raw marks as well as upper-cased ones, since it folds case itself. For "K11" it finds one
// 'K', two digits and '1' counted twice, which gives concatenated and both but not whole. For "12"
// each digit occurs once and no flag is set: that is a single key in two parts.
KVAMULTI kva_multiple_key_test(const std::vector<ROWCELL> &marks) {
  // Every element of the row with a mark: how many carry each mark.
  int count[256] = {};
  int whole = 0, digits = 0;
  for (const ROWCELL &c : marks) {
    if (c.value == 0) continue;
    const int m = upper(c.value);
    // The range check keeps the 256 of an oversized mark out of the array, which ends at 255; such
    // a mark has no effect on the result.
    if (m > 0 && m < 256) ++count[m];
    if (m == 'K') ++whole;
    if (is_digit_mark(static_cast<int>(c.value))) ++digits;
  }
  KVAMULTI r;
  r.whole = whole > 1;
  for (const char *d = "123456789"; *d; ++d)
    if (count[static_cast<unsigned char>(*d)] > 1) r.concatenated = true;
  // A 'K' and a digit are always two elements.
  r.both = whole > 0 && digits > 0;
  return r;
}

// ---- the report texts ------------------------------------------------------------

namespace {

// All eight headers open with the same conversions in the same order: two strings in the DATE
// line, two here, one in the project line and none in the description. A new header has to keep to
// that sequence.
const char k_time[] = "TIME: %5.5s%69.69s\n";
const char k_project[] = "PROJECT NAME: %s\n";

// One report's tables: header (title, time, project, description),
// column headings, page end; its periodic separator (empty: none); its
// entity-list texts.
struct KVAREPORT {
  RLINES header, headings, page_end;
  // Empty for the four reports whose entries can run over several lines (key elements, foreign
  // keys, inherited keys, index exceptions). A periodic separator could fall inside an entry
  // there, so those reports write their own gap between entries.
  const char *separator;
  // The second of the three texts is the name under which an entity list is handed to the store
  // callback.
  RPTDESC desc;
};

const char k_wide_rule[] =
    " ------------------------------------------------------------------------------ \n";
const char k_wide_bar[] =
    "|                                                                              |\n";

// Like the seven functions after it, this builds its table on the first call and keeps it until
// the program ends, so the reference stays valid after the return.
const KVAREPORT &report_unkeyed_one() {
  static const KVAREPORT r{
      {"DATE: %9.9s             UNKEYED RECORDS (ONE LEVEL)        PAGE        %4.4s\n", k_time,
       k_project, "DESCRIPTION:   This report lists each Record that has no key among its\n",
       "               immediate or inherited contents.\n"},
      {" RECORD NAME\n", k_wide_rule},
      {k_wide_bar, k_wide_rule},
      k_wide_bar,
      {"Producing Entity List: Unkeyed Records (One Level)", "Unkeyed Records (One Level)",
       "RECs with no key ELEs among their immediate contents"}};
  return r;
}

// The three asterisk columns stand in the order of KVAMULTI's members: whole, concatenated, both.
const KVAREPORT &report_multiple() {
  static const KVAREPORT r{
      {"DATE: %9.9s           MULTIPLE KEY RECORDS (ONE LEVEL)     PAGE        %4.4s\n", k_time,
       k_project, "DESCRIPTION:   This report lists each Record with more than one key among its\n",
       "               immediate contents. Asterisks indicate whether the Record\n",
       "               contains multiple whole keys (K), repeated concatenated key\n",
       "               values (1-9), or a combination of whole and concatenated keys\n",
       "               (both K and 1-9).\n"},
      {"                                   MULTIPLE KEY TYPE\n",
       " RECORD NAME                      |  K  | 1-9 |BOTH |\n",
       " ---------------------------------+-----+-----+-----\n"},
      {"|                                                   |\n",
       " ---------------------------------------------------\n"},
      "|                                 |     |     |     |\n",
      {"Producing Entity List: Multiple Key Records (One Level)",
       "Multiple Key Records (One Level)",
       "RECs with more than one key in their immediate contents"}};
  return r;
}

const KVAREPORT &report_key_elements() {
  static const KVAREPORT r{
      {"DATE: %9.9s               KEY ELEMENTS (ONE LEVEL)         PAGE        %4.4s\n", k_time,
       k_project, "DESCRIPTION:   This report lists key Elements and the Record(s) in which they\n",
       "               are designated as keys. The report indicates whether each\n",
       "               Element is base (B) or derived (D), and whether it is the whole\n",
       "               key (K) or part of a concatenated key (1-9).\n"},
      {"                                 |BASE/ |   ELEMENT IS A KEY IN THE     |KEY |\n",
       " ELEMENT NAME                    |DERIV.|   FOLLOWING RECORD(S)         |TYPE|\n",
       " --------------------------------+------+-------------------------------+----\n"},
      {"|                                                                            |\n",
       " ----------------------------------------------------------------------------\n"},
      "",
      {"Producing Entity List: Key Elements (One Level)", "Key Elements (One Level)",
       "ELEs and the RECs for which they are keys (One Level)"}};
  return r;
}

const KVAREPORT &report_foreign() {
  static const KVAREPORT r{
      {"DATE: %9.9s              FOREIGN KEYS (ALL LEVELS)         PAGE        %4.4s\n", k_time,
       k_project, "DESCRIPTION:   This report lists each Record whose key occurs in one or more\n",
       "               other Records and is therefore a foreign key.  The left hand\n",
       "               column lists each original Record and its key (indented).  The\n",
       "               right hand column lists each Record that contains the original\n",
       "               key as either key or nonkey Elements.\n"},
      {" KEY IS FOREIGN KEY IN                      |RECORD NAME(S)\n",
       " -------------------------------------------+--------------------------------\n"},
      {"|                                                                            |\n",
       " ----------------------------------------------------------------------------\n"},
      "",
      {"Producing Entity List: Foreign Keys (All Levels)", "Foreign Keys (All Levels)",
       "Whole key ELEs that are non-key ELEs in another Record"}};
  return r;
}

const KVAREPORT &report_inherited() {
  static const KVAREPORT r{
      {"DATE: %9.9s                    INHERITED KEYS              PAGE        %4.4s\n", k_time,
       k_project, "DESCRIPTION:   This report lists each top-level Record along with the key(s)\n",
       "               it inherits from all Records contained at lower levels.\n",
       "               Asterisks indicate whether the Record with inherited keys now\n",
       "               contains multiple whole keys (K), repeated concatenated key\n",
       "               values (1-9), or a combination of whole and concatenated\n",
       "               keys (BOTH).\n"},
      {"                                                                  RECORD HAS\n",
       "                                                                  MULTIPLE KEYS\n",
       " RECORD NAME                      INHERITED KEYS FOR THIS RECORD  | K |1-9|BOTH\n",
       " -----------------------------------------------------------------+---+---+---\n"},
      {"|                                                                             |\n",
       " -----------------------------------------------------------------------------\n"},
      "",
      {"Producing Entity List: Inherited Keys", "Inherited Keys",
       "RECs with all key ELEs  found in lower level RECs"}};
  return r;
}

const KVAREPORT &report_unkeyed_all() {
  static const KVAREPORT r{
      {"DATE: %9.9s             UNKEYED RECORDS (ALL LEVELS)       PAGE        %4.4s\n", k_time,
       k_project, "DESCRIPTION:   This report lists each top-level Record that has no key among\n",
       "               its immediate contents\n"},
      {" RECORD NAME\n", k_wide_rule},
      {k_wide_bar, k_wide_rule},
      k_wide_bar,
      {"Producing Entity List: Unkeyed Records (All Level)", "Unkeyed Records (All Level)",
       "RECs with no key in their immediate or inherited contents"}};
  return r;
}

// The five asterisk columns follow the order in which kva_data_store_exceptions passes its flags:
// no record, structural record, no key, index not key, key not index.
const KVAREPORT &report_store_exceptions() {
  static const KVAREPORT r{
      {"DATE: %9.9s                    DATA STORE EXCEPTIONS       PAGE        %4.4s\n", k_time,
       k_project,
       "DESCRIPTION:   This report identifies conflicts between Data Stores and Records.\n",
       "               Asterisks indicate when a Data Store does not explode to a Record\n",
       "               (NO REC), or explodes to a structural Record (STRUCT RECORD).\n",
       "               Asterisks also indicate when a Data Store explodes to an unkeyed\n",
       "               Record (NO KEY), has one or more index Elements that do not\n",
       "               correspond to keys in the Record (INDEX NOT KEY), or explodes to\n",
       "               a Record whose keys do not correspond to the Data Store's index\n",
       "               Elements (KEY NOT INDEX).\n"},
      {"                                  DATA STORE EXCEPTION TYPE:\n",
       "                                 |       |STRUCT|       |INDEX  |KEY NOT|\n",
       " DATA STORE NAME                 |NO REC |RECORD|NO KEY |NOT KEY|  INDEX|\n",
       " --------------------------------+-------+------+-------+-------+-------\n"},
      {"|                                                                       |\n",
       " -----------------------------------------------------------------------\n"},
      "|                                |       |      |       |       |       |\n",
      {"Producing Entity List: Data Store Exceptions", "Data Store Exceptions",
       "DASs that explode to Records with problems"}};
  return r;
}

const KVAREPORT &report_index_exceptions() {
  static const KVAREPORT r{
      {"DATE: %9.9s               INDEX ELEMENT EXCEPTIONS         PAGE        %4.4s\n", k_time,
       k_project, "DESCRIPTION:   This report lists Data Stores with missing index Elements or\n",
       "               with index Elements that are not members of a Record.\n"},
      {"                                 |NO   |\n",
       " DATA STORE NAME                 |INDEX| INDEX ELEMENT(S) NOT IN RECORD \n",
       " --------------------------------+-----+----------------------------------\n"},
      {"|                                                                         |\n",
       " -------------------------------------------------------------------------\n"},
      "",
      {"Producing Entity List: Index Element Store Exceptions", "Index Element Exceptions",
       "DASs whose index Elements conflict with Record keys"}};
  return r;
}

// The group separators the reports write themselves.
const char k_key_elements_gap[] =
    "|                                |      |                               |    |\n";
// A gap has to repeat the column widths of its report's rows, here 32, 32, 3, 3 and 3, or the
// vertical bars no longer line up. Changing a row format means changing its gap too.
const char k_inherited_gap[] =
    "|                                |                                |   |   |   |\n";
const char k_index_gap[] = "|                                |     |                                  |\n";

// Opens a report. Each report calls this first, then sends its lines with rsend and ends with
// rpage_end; none returns in between, so a report that selects nothing is still opened and closed.
void begin(const KVAREPORT &r, int destination) {
  report_begin(destination, r.header, r.headings, r.page_end, r.desc, r.separator);
}

// Returns a blank rather than an empty text, so that the column keeps its width whether or not the
// format pads.
const char *star(bool set) { return set ? "*" : " "; }

// ---- the run's lists and rows ------------------------------------------------------

// Item texts of a list and their indexes (the first of equal items).
class NAMEINDEX {
 public:
  // Takes a snapshot: items appended to the list later are not found, which is why the reports
  // build their indexes anew on each run. emplace leaves an existing entry alone, so a repeated
  // item keeps its lowest index.
  explicit NAMEINDEX(VLIST *l) {
    const int n = vlist_count(l);
    for (int i = 0; i < n; ++i) index_.emplace(aitem(l, i), i);
  }
  // The -1 for an unknown item can go straight to MARKS::read as a row number, where it gives an
  // empty row.
  int find(const std::string &item) const {
    const auto it = index_.find(item);
    return it == index_.end() ? -1 : it->second;
  }

 private:
  std::unordered_map<std::string, int> index_;
};

// The cells of a row below a column count, as a lookup by column.
class MARKS {
 public:
  // A negative row leaves no cells, so a record that is not in a list reads as one without
  // members. Columns at or past the limit are dropped from the back, which relies on the cells
  // being in ascending column order; callers then use col as an index into arrays of that many
  // elements.
  void read(MATRIX *m, int row, int columns) {
    cells.clear();
    if (row >= 0) ana_read_row(m, row, cells);
    while (!cells.empty() && cells.back().col >= columns) cells.pop_back();
  }
  // A column without a cell gives 0, the same as "no member". With cells in columns 2, 5 and 9,
  // column 5 is found directly, while a search for 6 stops at 9, sees a different column and
  // returns 0.
  uint32_t at(int col) const {
    const auto it = std::lower_bound(cells.begin(), cells.end(), col,
                                     [](const ROWCELL &c, int k) { return c.col < k; });
    return it != cells.end() && it->col == col ? it->value : 0;
  }
  std::vector<ROWCELL> cells;
};

// Report 1 and 6: the records of a list whose row holds no key mark.
void unkeyed(const KVAREPORT &r, VLIST *records, MATRIX *marks, int destination) {
  // Row i of the matrix has to belong to item i of the list, so callers must pass a list together
  // with the matrix built on it.
  begin(r, destination);
  const int n = vlist_count(records), ne = vlist_count(anaset.elements);
  MARKS row;
  for (int i = 0; i < n; ++i) {
    row.read(marks, i, ne);
    // An empty row has no key mark and is therefore listed. So is a record with nothing but 'E' or
    // blank marks, even though report 3 shows blank-marked elements as keys.
    if (std::any_of(row.cells.begin(), row.cells.end(),
                    [](const ROWCELL &c) { return kva_key_mark(static_cast<int>(c.value)); }))
      continue;
    const std::string item = aitem(records, i);
    // The line prints the name without its type code, cut or padded to 78 characters; the full
    // item goes along as the entity key, so a long name loses nothing in an entity list.
    rsend(rline("|%-78.78s|\n", aitem_name(item).c_str()), item);
  }
  rpage_end();
}

}  // namespace

// ---- the record key reports ---------------------------------------------------------

void kva_unkeyed_one_level(int destination) {
  unkeyed(report_unkeyed_one(), anaset.content_records, anaset.rec_contains_ele, destination);
}

void kva_unkeyed_all_levels(int destination) {
  // Reads the exploded contents, so a key in a sub-record is enough to keep a record out. In the
  // test fixture ADDRESS-BOOK is listed at one level but not here, because it inherits two keys.
  unkeyed(report_unkeyed_all(), anaset.records, anaset.contents_all_b, destination);
}

void kva_multiple_keys(int destination) {
  begin(report_multiple(), destination);
  const int n = vlist_count(anaset.content_records), ne = vlist_count(anaset.elements);
  MARKS row;
  for (int r = 0; r < n; ++r) {
    row.read(anaset.rec_contains_ele, r, ne);
    const KVAMULTI m = kva_multiple_key_test(row.cells);
    // A record with one 'K', or with the parts 1, 2 and 3 once each, has a single key and gets no
    // line.
    if (!m.any()) continue;
    const std::string item = aitem(anaset.content_records, r);
    rsend(rline("|%-33.33s|  %1.1s  |  %1.1s  |  %1.1s  |\n", aitem_name(item).c_str(),
                star(m.whole), star(m.concatenated), star(m.both)),
          item);
  }
  rpage_end();
}

void kva_key_elements(int destination) {
  begin(report_key_elements(), destination);
  const int n = vlist_count(anaset.content_records), ne = vlist_count(anaset.elements);
  // The report runs element by element; the rows are read once, record by
  // record, and their key marks put in the report's order.
  struct KEYAT {
    // element is a position in the element list, record a position in the content records, and
    // mark is already upper-cased.
    int element, record, mark;
  };
  std::vector<KEYAT> keys;
  MARKS row;
  for (int r = 0; r < n; ++r) {
    row.read(anaset.rec_contains_ele, r, ne);
    for (const ROWCELL &c : row.cells) {
      // Upper-casing lets a 'k' count and print as 'K'. An oversized mark becomes 256, counts as a
      // key here and is printed as a blank further down.
      const int mark = upper(c.value);
      if (kva_key_elements_key(mark)) keys.push_back({c.col, r, mark});
    }
  }
  // The sort must be stable: entries were added in ascending record order, and that order has to
  // survive within each element. The pairs (5,0), (2,1), (5,1) become (2,1), (5,0), (5,1).
  std::stable_sort(keys.begin(), keys.end(),
                   [](const KEYAT &a, const KEYAT &b) { return a.element < b.element; });
  for (size_t i = 0; i < keys.size(); ++i) {
    const KEYAT &k = keys[i];
    // Equal elements are adjacent after the sort, so comparing with the previous entry is enough
    // to find where a group starts. The element's name is printed on that line alone, and the gap
    // goes before each group but the first.
    const bool first = i == 0 || keys[i - 1].element != k.element;
    if (first && i > 0) rsend(k_key_elements_gap);
    const std::string element = aitem(anaset.elements, k.element);
    const std::string record = aitem(anaset.content_records, k.record);
    const int flag = ana_element_flag(k.element);
    // Both entity keys go with each line, even where the element's name is left blank, so an
    // entity list receives complete pairs. A flag outside 1 to 255 prints as a blank, which keeps
    // %c from writing a NUL.
    rsend(rline("|%-32.32s|  %c   |%-31.31s|  %c |\n", first ? aitem_name(element).c_str() : "",
                flag > 0 && flag < 256 ? flag : ' ', aitem_name(record).c_str(),
                k.mark > 0 && k.mark < 256 ? k.mark : ' '),
          element, record);
  }
  rpage_end();
}

// A record is reported when at least one other record holds all of its key elements, under
// whatever marks. Two passes over the matrix collect the keys and their holders first, so no rows
// are read again while lines are being written.
void kva_foreign_keys(int destination) {
  begin(report_foreign(), destination);
  VLIST *records = anaset.records;
  const int n = vlist_count(records), ne = vlist_count(anaset.elements);
  // Each record's key elements (in element order, with their marks), then
  // for every element that is some record's key the records that hold it
  // (in record order): a second pass over the rows.
  std::vector<std::vector<ROWCELL>> keys(static_cast<size_t>(n));
  std::vector<uint8_t> is_key(static_cast<size_t>(ne), 0);
  MARKS row;
  for (int r = 0; r < n; ++r) {
    row.read(anaset.contents_all_b, r, ne);
    for (const ROWCELL &c : row.cells)
      if (kva_foreign_keys_key(static_cast<int>(c.value))) {
        // The mark is kept as stored, without upper-casing, and is printed that way in the left
        // column.
        keys[static_cast<size_t>(r)].push_back(c);
        is_key[static_cast<size_t>(c.col)] = 1;
      }
  }
  // Filled for key elements alone; the lists of the others stay empty. Records are visited in
  // ascending order, so each list is sorted without further work, and the binary search in holds
  // depends on that.
  std::vector<std::vector<int>> holders(static_cast<size_t>(ne));
  for (int s = 0; s < n; ++s) {
    row.read(anaset.contents_all_b, s, ne);
    for (const ROWCELL &c : row.cells)
      if (is_key[static_cast<size_t>(c.col)]) holders[static_cast<size_t>(c.col)].push_back(s);
  }
  auto holds = [&](int s, int element) {
    const std::vector<int> &h = holders[static_cast<size_t>(element)];
    return std::binary_search(h.begin(), h.end(), s);
  };
  bool printed = false;
  for (int r = 0; r < n; ++r) {
    const std::vector<ROWCELL> &k = keys[static_cast<size_t>(r)];
    if (k.empty()) continue;
    std::vector<int> qualifying;
    // Starts from the holders of the first key element and keeps those that hold the rest too. If
    // record 0 has key elements 3 and 7, with holders {0, 2, 5} and {0, 5}, then 0 is skipped as
    // the record itself, 2 fails on element 7 and 5 qualifies. The begin() + 1 needs the check for
    // an empty key above.
    for (int s : holders[static_cast<size_t>(k.front().col)])
      if (s != r && std::all_of(k.begin() + 1, k.end(), [&](const ROWCELL &c) { return holds(s, c.col); }))
        qualifying.push_back(s);
    if (qualifying.empty()) continue;
    // Written once it is certain that this record will print, so records without holders leave no
    // stray gaps.
    if (printed) rsend(rline("|           %-32.32s|%-32.32s|\n", "", ""));
    printed = true;
    const std::string item = aitem(records, r);
    size_t shown = 0;  // key elements shown in the left column
    // Uses up one key element per call and must not be called once shown has reached the number of
    // keys. The left column is 43 characters wide in all three row formats: 6 + 32 + 5 for the
    // record, 11 + 32 for a key element or a blank.
    auto key_line = [&](const std::string &right, const std::string &right_item) {
      const ROWCELL &c = k[shown++];
      const std::string element = aitem(anaset.elements, c.col);
      rsend(rline("|   (ELE %c) %-32.32s|%-32.32s|\n", static_cast<int>(c.value),
                  aitem_name(element).c_str(), right.c_str()),
            element, right_item);
    };
    // The two columns advance side by side but can differ in length. With one key element and
    // three holders the lines are record and first holder, key and second holder, blank and third
    // holder. With two key elements and one holder, the loop prints one line and the keys left
    // over follow with an empty right column.
    for (size_t q = 0; q < qualifying.size(); ++q) {
      const std::string s = aitem(records, qualifying[q]), name = aitem_name(s);
      if (q == 0)
        rsend(rline("|(REC) %-32.32s     |%-32.32s|\n", aitem_name(item).c_str(), name.c_str()),
              item, s);
      else if (shown < k.size())
        key_line(name, s);
      else
        rsend(rline("|           %-32.32s|%-32.32s|\n", "", name.c_str()), "", s);
    }
    while (shown < k.size()) key_line("", "");
  }
  rpage_end();
}

void kva_inherited_keys(int destination) {
  begin(report_inherited(), destination);
  const int n = vlist_count(anaset.records), ne = vlist_count(anaset.elements);
  // The top-level list and the content list number their records differently, so a record's own
  // row has to be found through its item text.
  const NAMEINDEX content(anaset.content_records);
  MARKS all, own;
  bool printed = false;
  for (int t = 0; t < n; ++t) {
    const std::string item = aitem(anaset.records, t);
    all.read(anaset.contents_all_b, t, ne);
    std::vector<ROWCELL> upper_marks = all.cells;
    for (ROWCELL &c : upper_marks) c.value = static_cast<uint32_t>(upper(c.value));
    // The test covers all marks of the record, its own as well as the inherited ones. The
    // asterisks therefore describe the combined record, and a record with several keys but none
    // inherited gets no line at all.
    const KVAMULTI m = kva_multiple_key_test(upper_marks);
    // A record missing from the content list reads as an empty row; its own marks are then all 0
    // and each key found over all levels counts as inherited.
    own.read(anaset.rec_contains_ele, content.find(item), ne);
    bool first = true;
    for (const ROWCELL &c : upper_marks) {
      // The own mark is upper-cased like the other one; otherwise an own 'k' would differ from 'K'
      // and the record would seem to inherit its own key.
      if (!kva_inherited_key(upper(own.at(c.col)), static_cast<int>(c.value))) continue;
      if (first && printed) rsend(k_inherited_gap);
      const std::string element = aitem(anaset.elements, c.col);
      // The record name and the asterisks appear on the record's first line alone, while its item
      // is handed over with each line.
      rsend(rline("|%-32.32s|%-32.32s| %-1.1s | %-1.1s | %-1.1s |\n",
                  first ? aitem_name(item).c_str() : "", aitem_name(element).c_str(),
                  star(first && m.whole), star(first && m.concatenated), star(first && m.both)),
            item, element);
      first = false;
      printed = true;
    }
  }
  rpage_end();
}

// ---- the data store reports --------------------------------------------------------

namespace {

// A data store's record as the two reports see it.
struct STOREREC {
  std::string item;   // "REC" + name; empty when the store has none
  // Also the record's row in contents_all_b; at -1, MARKS::read yields an empty row.
  int top = -1;       // its index in `records`, -1 when not top-level
  // With top at -1 and this false, a non-empty item names a record found in neither list. Report 7
  // treats that like having no record.
  bool contained = false;  // met by the scan, but inside another record
};

class STORES {
 public:
  // The five indexes are built from the lists as they are at this moment, so an object should last
  // no longer than one report.
  STORES()
      : records_(anaset.records), content_(anaset.content_records), elements_(anaset.elements),
        index_elements_(anaset.das_index_elements), without_(anaset.stores_without_records) {}

  // The record of store ds: the first column of "Records in Data Stores"
  // that is set.
  STOREREC record_of(int ds) const {
    STOREREC r;
    MARKS row;
    row.read(anaset.records_in_stores, ds, vlist_count(anaset.das_record_keys));
    // A store with no cell in its row keeps the default result: empty item, top -1. With several
    // cells the lowest column decides and the other records are ignored.
    if (row.cells.empty()) return r;
    r.item = aitem(anaset.das_record_keys, row.cells.front().col);
    r.top = records_.find(r.item);
    r.contained = r.top < 0 && content_.find(r.item) >= 0;
    return r;
  }
  bool without_record(const std::string &store) const { return without_.find(store) >= 0; }
  // This and index_element translate between two numberings: the same element has one position
  // among all elements and another among the index elements. The item text is what links them, and
  // -1 means the element is absent from that list.
  int element(const std::string &item) const { return elements_.find(item); }
  int index_element(const std::string &item) const { return index_elements_.find(item); }

 private:
  NAMEINDEX records_, content_, elements_, index_elements_, without_;
};

}  // namespace

void kva_data_store_exceptions(int destination) {
  begin(report_store_exceptions(), destination);
  const int n = vlist_count(anaset.das_stores), ne = vlist_count(anaset.elements);
  const int ni = vlist_count(anaset.das_index_elements);
  const STORES stores;
  MARKS keys, index;
  for (int ds = 0; ds < n; ++ds) {
    const std::string store = aitem(anaset.das_stores, ds);
    // The first two flags and the last three exclude each other: keys and index are compared once
    // a top-level record is found, and not otherwise.
    bool no_rec = false, structural = false, no_key = false, index_not_key = false,
         key_not_index = false;
    const STOREREC rec = stores.record_of(ds);
    // An entry in the list of stores without records takes precedence, even if a record could be
    // read from the matrix.
    if (stores.without_record(store) || rec.item.empty()) {
      no_rec = true;
    } else if (rec.top < 0) {
      // Exactly one of the two is set here: structural when the record is inside another one, no
      // record when it is in neither list.
      structural = rec.contained;
      no_rec = !rec.contained;
    } else {
      keys.read(anaset.contents_all_b, rec.top, ne);
      index.read(anaset.store_index_elements, ds, ni);
      no_key = std::none_of(keys.cells.begin(), keys.cells.end(), [](const ROWCELL &c) {
        return kva_data_store_key(static_cast<int>(c.value));
      });
      // Checks the index against the keys; the loop after it checks the other direction. With keys
      // A and B and an index on A and C, C sets index_not_key and B sets key_not_index. A store
      // without index elements passes this loop, but any key of its record then sets
      // key_not_index.
      for (const ROWCELL &i : index.cells) {
        const int e = stores.element(aitem(anaset.das_index_elements, i.col));
        if (e < 0 || !kva_key_mark(static_cast<int>(keys.at(e)))) {
          index_not_key = true;
          break;
        }
      }
      for (const ROWCELL &c : keys.cells) {
        if (!kva_key_mark(static_cast<int>(c.value))) continue;
        const int i = stores.index_element(aitem(anaset.elements, c.col));
        // Two cases count as not indexed: the element is in no store's index list, or it is there
        // but this store's row has no mark for it.
        if (i < 0 || index.at(i) == 0) {
          key_not_index = true;
          break;
        }
      }
    }
    if (!(no_rec || structural || no_key || index_not_key || key_not_index)) continue;
    rsend(rline("|%-32.32s|   %-1.1s   |   %-1.1s  |   %-1.1s   |   %-1.1s   |   %-1.1s   |\n",
                aitem_name(store).c_str(), star(no_rec), star(structural), star(no_key),
                star(index_not_key), star(key_not_index)),
          store);
  }
  rpage_end();
}

void kva_index_exceptions(int destination) {
  begin(report_index_exceptions(), destination);
  const int n = vlist_count(anaset.das_stores), ne = vlist_count(anaset.elements);
  const int ni = vlist_count(anaset.das_index_elements);
  const STORES stores;
  MARKS keys, index;
  bool printed = false;
  for (int ds = 0; ds < n; ++ds) {
    const std::string store = aitem(anaset.das_stores, ds);
    const STOREREC rec = stores.record_of(ds);
    // When the record is not top-level, top is -1 and the key row is empty, so each index element
    // of the store is reported as missing from it.
    keys.read(anaset.contents_all_b, rec.top, ne);
    index.read(anaset.store_index_elements, ds, ni);
    bool first = true;
    // Prints one line and keeps the grouping state: the store's name on its first line, and a gap
    // before each store but the first that prints. key2 is the second entity key, which differs
    // between the two callers.
    auto line = [&](const char *no_index, const std::string &name, const std::string &key2) {
      if (first && printed) rsend(k_index_gap);
      rsend(rline("|%-32.32s|  %-1.1s  |%-32.32s  |\n", first ? aitem_name(store).c_str() : "",
                  no_index, name.c_str()),
            store, key2);
      first = false;
      printed = true;
    };
    // A store without index elements gets a single asterisk line. The right column stays blank,
    // yet the record's item goes to the entity list as second key, or an empty text when the store
    // has no record.
    if (index.cells.empty()) {
      line("*", "", rec.item);
      continue;
    }
    for (const ROWCELL &i : index.cells) {
      const std::string element = aitem(anaset.das_index_elements, i.col);
      const int e = stores.element(element);
      // A store whose index elements are all keys of its record passes here each time and prints
      // nothing.
      if (e >= 0 && rec.top >= 0 && kva_key_mark(static_cast<int>(keys.at(e)))) continue;
      line(" ", aitem_name(element), element);
    }
  }
  rpage_end();
}

void ana_kva_report(int k, int destination) {
  // The position in this table is the report number less one, which is not the order of the
  // definitions above: the all-levels unkeyed report is second in the code but sixth here. The
  // limit in the check below and the report count in the driver must follow the table's length.
  static void (*const reports[])(int) = {
      kva_unkeyed_one_level, kva_multiple_keys,         kva_key_elements,
      kva_foreign_keys,      kva_inherited_keys,        kva_unkeyed_all_levels,
      kva_data_store_exceptions, kva_index_exceptions};
  if (k >= 1 && k <= 8) reports[k - 1](destination);
}

// ---- the driver ------------------------------------------------------------------------

namespace {

// Each entry names a matrix, then the list behind its rows and the list behind its columns. The
// reports depend on these pairings, since they use row and column numbers as positions in exactly
// those lists. The first matrix, records in records, is read by none of the eight reports.
const ANAMATRIX k_kva_matrices[] = {
    {&ANASET::rec_contains_rec, &ANASET::content_records, &ANASET::content_records,
     ANACELLS::MARKS, 1},
    {&ANASET::rec_contains_ele, &ANASET::content_records, &ANASET::elements, ANACELLS::MARKS, 1},
    {&ANASET::contents_all_b, &ANASET::records, &ANASET::elements, ANACELLS::MARKS, 1},
    {&ANASET::records_in_stores, &ANASET::das_stores, &ANASET::das_record_keys, ANACELLS::MARKS,
     1},
    {&ANASET::store_index_elements, &ANASET::das_stores, &ANASET::das_index_elements,
     ANACELLS::MARKS, 1},
};
// Numbers the entries of k_kva_matrices from 1.
const int16_t k_kva_batch_all[] = {1, 2, 3, 4, 5};

}  // namespace

// Both arguments are ignored and the result is that of ana_drive. The counts 8, 5 and 5 are
// written out by hand, so adding a report, a matrix or a batch entry means changing the matching
// number here as well.
int ana_report_kva(int, int) {
  static const ANADRIVER d{ANA_KVA, 8, ana_kva_report, k_kva_matrices, 5, k_kva_batch_all, 5, 1,
                           "Generating matrix     "};
  return ana_drive(d);
}
