// Data Normalization's reports, matrices and driver (see dnm.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "anafac/analyses/afield.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/dnm.h"
#include "anafac/analyses/explode.h"
#include "anafac/analyses/output_drivers.h"
#include "anafac/analyses/report.h"
#include "anafac/output/rpage.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

namespace {

// ---- the reports' texts -----------------------------------------------------

const char k_time[] = "TIME: %5.5s%69.69s\n";
const char k_project[] = "PROJECT NAME: %s\n";

// A report: its header, headings, page end, separator (empty: none) and
// entity-list descriptor.
struct DNMREPORT {
  // These are references, so the line tables must outlive the report. They are namespace
  // constants, each defined above the DNMREPORT that names it, so they are built first and live as
  // long as the program.
  const RLINES &header, &headings, &page_end;
  // Borrowed from a literal or from one of the std::string constants in this group. Such a string
  // must be defined above its report and never be changed, or this pointer would dangle.
  const char *separator;
  RPTDESC desc;
};

// 65 is the inside of a two-name row: 32 + 1 + 32. Four of the reports share this page end, so a
// change to the pair row's widths must be made here as well.
const RLINES k_rule65_end{rule("|", ' ', 65), rule(" ", '-', 65, "\n")};
// A blank pair row that keeps the middle bar: the inner call is handed to the outer one as its
// tail.
const std::string k_pair_sep = rule("|", ' ', 32, rule("|", ' ', 32).c_str());

const RLINES k_groups_header{
    "DATE: %9.9s                   REPEATING GROUPS             PAGE        %4.4s\n", k_time,
    k_project,
    "DESCRIPTION:   This report identifies Records that violate 1st Normal Form by\n",
    "               containing Records and Elements that occur more than once. The\n",
    "               report lists the repeated contents.\n"};
const RLINES k_groups_headings{
    " RECORD NAME                      RECORDS/ELEMENTS REPEATED       | OCC | TYPE|\n",
    " -----------------------------------------------------------------+-----+-----\n"};
// 77 is the inside of this report's row: two names of 32, two columns of 5 and the three bars
// between them.
const RLINES k_groups_end{rule("|", ' ', 77), rule(" ", '-', 77, "\n")};
// No separator, because one record may fill several rows. dnm_repeating_groups sends its own blank
// row between records instead.
const DNMREPORT k_groups{k_groups_header, k_groups_headings, k_groups_end, "",
                         {"Producing Entity List: Repeating Groups", "Repeating Groups",
                          "RECs and ELEs with more than one occurrence in a REC"}};

const RLINES k_access_header{
    "DATE: %9.9s               ELEMENT ACCESS CONFLICTS         PAGE        %4.4s\n", k_time,
    k_project,
    "DESCRIPTION:   This report identifies non-key Elements accessed by different\n",
    "               keys in different Records, violating 2nd and 3rd Normal Form.\n",
    "               This report contains only top-level Records flagged as\n",
    "               Normalized.\n"};
const RLINES k_access_headings{
    " ELEMENT NAME   CONTAINED IN      RECORDS THAT HAVE DIFFERENT KEYS\n",
    rule(" ", '-', 65, "\n")};
// No separator here either: an element and its records form one block, and dnm_access_conflicts
// sends the blank row between blocks.
const DNMREPORT k_access{k_access_header, k_access_headings, k_rule65_end, "",
                         {"Producing Entity List: Element Access Conflicts",
                          "Element Access Conflicts",
                          "Elements accessible by different keys in different Records"}};

const RLINES k_matching_header{
    "DATE: %9.9s               MATCHING KEY RECORDS             PAGE        %4.4s\n", k_time,
    k_project,
    "DESCRIPTION:   This report lists pairs of Records with a one-to-one data\n",
    "               dependency. Each Record contains the whole key of the other\n",
    "               Record as either key or foreign key Elements. This report\n",
    "               contains only top-level Records flagged as Normalized.\n"};
const RLINES k_matching_headings{" RECORD A         KEY MATCHES      RECORD B\n",
                                 rule(" ", '-', 65, "\n")};
const DNMREPORT k_matching{k_matching_header, k_matching_headings, k_rule65_end,
                           k_pair_sep.c_str(),
                           {"Producing Entity List: Matching Key Records", "Matching Key Records",
                            "Lists RECs with identical key ELEs"}};

const RLINES k_dependencies_header{
    "DATE: %9.9s                 RECORD DEPENDENCIES            PAGE        %4.4s\n", k_time,
    k_project,
    "DESCRIPTION:   This report lists each Record whose key is contained among\n",
    "               the key or non-key Elements in another Record. The whole key\n",
    "               of Record A is contained in Record B. There is a one-to-many\n",
    "               data dependency from Record A to Record B.  This report\n",
    "               contains only top-level Records flagged as Normalized.\n"};
const RLINES k_dependencies_headings{" RECORD A         HAS MANY       RECORDS B\n",
                                     rule(" ", '-', 65, "\n")};
const DNMREPORT k_dependencies{
    k_dependencies_header, k_dependencies_headings, k_rule65_end, k_pair_sep.c_str(),
    {"Producing Entity List: Record Dependencies", "Record Dependencies",
     "Records with one-to-many relationships based on their keys"}};

const RLINES k_exceptions_header{
    "DATE: %9.9s                 DATA ENTITY EXCEPTIONS         PAGE        %4.4s\n", k_time,
    k_project,
    "DESCRIPTION:   This report lists Data Entities that cannot be further\n",
    "               analyzed.  Asterisks indicate whether each Data Entity\n",
    "               explodes to no Record, to a Record not flagged as Normalized,\n",
    "               to a structural Record, to a Record with repeating groups,\n",
    "               or to a Record with no key.\n"};
const RLINES k_exceptions_headings{
    "                                 |     |REC  |     |  REC| REC\n",
    "                                 | NO  |NOT  |STRUC|  REP| NO\n",
    " DATA ENTITY NAME                | REC |NORML|REC  |GROUP| KEY\n",
    rule(" ", '-', 62, "\n")};
// Serves both as separator and as the first line of the page end, so its columns must match the
// row that dnm_dae_exceptions prints: one of 32, then five of 5.
const std::string k_flags_row = "|                                |     |     |     |     |     |\n";
const RLINES k_exceptions_end{k_flags_row, rule(" ", '-', 62, "\n")};
const DNMREPORT k_exceptions{k_exceptions_header, k_exceptions_headings, k_exceptions_end,
                             k_flags_row.c_str(),
                             {"Producing Entity List: Data Entity Exceptions",
                              "Data Entity Exceptions",
                              "Data Entities that cannot be further analyzed"}};

const RLINES k_model_header{
    "DATE: %9.9s                DATA MODEL RELATIONSHIPS        PAGE        %4.4s\n", k_time,
    k_project,
    "DESCRIPTION:   This report lists Record pairs that explode from Data Entities\n",
    "               related by Data Relationships. The report indicates whether\n",
    "               these are one-to-one, one-to-many, or many-to-many\n",
    "               Relationships. This report contains only top-level Records\n",
    "               flagged as Normalized.\n"};
const RLINES k_model_headings{
    " RECORD A                         RECORD B                        |RELATIONSHIP\n",
    " -----------------------------------------------------------------+---+---+--\n"};
// 76 is 32 + 1 + 32 + 1 + 10, the last being the width of the "M  TO M" column with its blanks.
const RLINES k_model_end{rule("|", ' ', 76), rule(" ", '-', 76, "\n")};
const std::string k_model_sep =
    "|                                |                                |          |\n";
const DNMREPORT k_model{k_model_header, k_model_headings, k_model_end, k_model_sep.c_str(),
                        {"Producing Entity List: Data Model Relationships",
                         "Data Model Relationships",
                         "Record pairs that explode from DAEs related by DARs"}};

const RLINES k_conflicts_header{
    "DATE: %9.9s                   DAR/RECORD CONFLICTS         PAGE        %4.4s\n", k_time,
    k_project,
    "DESCRIPTION:   This report lists pairs of Records whose keys conflict with\n",
    "               QNDictionary descriptions of Data Relationships in Data Model\n",
    "               Diagrams (DMDs). The Records in each pair explode from Data\n",
    "               Entities connected by a Data Relationship. In some cases, keys\n",
    "               fail to represent relationships shown on a DMD. In others, keys\n",
    "               indicate relationships not shown on a DMD.\n"};
const RLINES k_conflicts_headings{" RECORD A                        |RECORD B\n",
                                  rule(" ", '-', 65, "\n")};
// Unlike k_pair_sep this row has no middle bar.
const std::string k_wide_sep = rule("|", ' ', 65);
const DNMREPORT k_conflicts{k_conflicts_header, k_conflicts_headings, k_rule65_end,
                            k_wide_sep.c_str(),
                            {"Producing Entity List: DAR/Record Conflicts", "DAR/Record Conflicts",
                             "Pairs of Records whose keys conflict with DARs"}};

// Each report calls this before its first rsend and finishes with rpage_end, even when it found
// nothing to list.
void begin(const DNMREPORT &r, int destination) {
  report_begin(destination, r.header, r.headings, r.page_end, r.desc, r.separator);
}

// ---- reading the set --------------------------------------------------------

uint32_t cell(MATRIX *m, int row, int col) { return mat_get_cell(m, row, col); }

// Only the low 16 bits hold the count, and they are read as signed: 0xFFFF becomes -1 and so fails
// the "2 or more" test of the repeating groups report.
int16_t signed16(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }

// A cell letter as a one-character text (empty for an absent cell).
std::string letter(uint32_t v) { return v ? std::string(1, static_cast<char>(v)) : std::string(); }

// Every pair r1 < r2 of top-level records that holds a cell in one of the
// matrices (`records` by `records`), in order; pairs without a cell in
// any of them are not visited.
template <class F>
void walk_record_pairs(std::initializer_list<MATRIX *> matrices, F &&fn) {
  // Works in two passes: the first collects for each record its partners with a higher index, the
  // second sorts them and calls fn. Reading only the stored cells avoids testing all n * n pairs.
  const int n = vlist_count(anaset.records);
  std::vector<std::vector<int>> later(static_cast<size_t>(n));
  std::vector<ROWCELL> row;
  for (MATRIX *m : matrices)
    for (int r = 0; r < n; ++r) {
      ana_read_row(m, r, row);
      for (const ROWCELL &c : row) {
        // The diagonal is skipped because a record makes no pair with itself. Phase Six can write
        // such a cell when two related data entities name the same record.
        if (c.col >= n || c.col == r) continue;
        // A cell on either side of the diagonal files the same pair: (5, 2) and (2, 5) both put 5
        // under record 2. A pair written in one direction only is therefore still visited.
        later[static_cast<size_t>(std::min(r, c.col))].push_back(std::max(r, c.col));
      }
    }
  for (int r1 = 0; r1 < n; ++r1) {
    std::vector<int> &l = later[static_cast<size_t>(r1)];
    std::sort(l.begin(), l.end());
    // A pair with cells both ways, or in more than one matrix, was pushed several times. unique
    // drops only neighbouring duplicates, so the sort must come first; it also gives the promised
    // order.
    l.erase(std::unique(l.begin(), l.end()), l.end());
    for (int r2 : l) fn(r1, r2);
  }
}

// Prints items a and b, but hands key_a and key_b to rsend as the row's keys. They are separate so
// that a caller can show the pair in one order and key it in the other.
void pair_line(VLIST *l, int a, int b, int key_a, int key_b) {
  const std::string ia = aitem(l, a), ib = aitem(l, b);
  rsend(rline("|%-32.32s|%-32.32s|\n", aitem_name(ia).c_str(), aitem_name(ib).c_str()),
        aitem(l, key_a), aitem(l, key_b));
}

}  // namespace

// ---- the reports ------------------------------------------------------------

void dnm_repeating_groups(int destination) {
  ANASET &s = anaset;
  begin(k_groups, destination);
  bool any = false;
  std::vector<ROWCELL> row;
  // Goes through content_records and not `records`: a record with repeating members does not reach
  // `records`, so this report would miss the very records it is meant to list.
  for (int r = 0; r < vlist_count(s.content_records); ++r) {
    const std::string record = aitem(s.content_records, r);
    bool first = true;
    // Sends one member row. The record's name is printed on its first row only, but every row
    // carries the whole record item as a key. The blank row goes out before a later record's first
    // row, so none trails the last record.
    auto line = [&](const std::string &member, int occ, char type) {
      if (first && any) rsend(rline("|%-32.32s|%-32.32s| %-3.3s |  %c  |\n", "", "", "", ' '));
      // A count of 1000 shows as asterisks, since the three-character column would cut it to
      // "100". Smaller counts are padded with zeros: 7 prints as "007".
      const std::string text = occ == 1000 ? std::string("***") : rline("%-3.3d", occ);
      rsend(rline("|%-32.32s|%-32.32s| %-3.3s |  %c  |\n",
                  first ? aitem_name(record).c_str() : "", aitem_name(member).c_str(),
                  text.c_str(), type),
            record, member);
      first = false;
      any = true;
    };
    // Member records come first, all with type R; the elements follow with their own mark as the
    // type.
    ana_read_row(s.rec_occur, r, row);
    for (const ROWCELL &c : row)
      if (c.col < vlist_count(s.content_records) && signed16(c.value) >= 2)
        line(aitem(s.content_records, c.col), signed16(c.value), 'R');
    ana_read_row(s.ele_occur, r, row);
    for (const ROWCELL &c : row) {
      if (c.col >= vlist_count(s.elements) || signed16(c.value) < 2) continue;
      // A member without a mark (its flag a NUL) shows a blank.
      const uint32_t mark = cell(s.contents_all, r, c.col);
      line(aitem(s.elements, c.col), signed16(c.value),
           mark != 0 && mark < 256 ? static_cast<char>(mark) : ' ');
    }
  }
  rpage_end();
}

// One pass over contents_all_b gathers the keys and holders, then each element is judged from
// these lists alone. An element is reported when at least two top-level records hold it as a
// non-key and their key elements are not all the same.
void dnm_access_conflicts(int destination) {
  ANASET &s = anaset;
  begin(k_access, destination);
  const int n = vlist_count(s.records), ne = vlist_count(s.elements);
  // Each top-level record's key elements, the elements that are a key
  // anywhere, and the records holding each element as 'E', in order.
  std::vector<std::vector<int>> keys(static_cast<size_t>(n));
  std::vector<uint8_t> keyed(static_cast<size_t>(ne), 0);
  std::vector<std::vector<int>> holders(static_cast<size_t>(ne));
  std::vector<ROWCELL> row;
  for (int t = 0; t < n; ++t) {
    ana_read_row(s.contents_all_b, t, row);
    for (const ROWCELL &c : row) {
      if (c.col >= ne) continue;
      if (ana_key_mark(c.value)) {
        keys[static_cast<size_t>(t)].push_back(c.col);
        keyed[static_cast<size_t>(c.col)] = 1;
      } else if (c.value == 'E') {
        holders[static_cast<size_t>(c.col)].push_back(t);
      }
    }
  }
  bool any = false;
  for (int e = 0; e < ne; ++e) {
    const std::string element = aitem(s.elements, e);
    // An item starting with R is left out, and so is an element that is a key in at least one
    // top-level record, even if others hold it as 'E'.
    if (element.empty() || element[0] == 'R' || keyed[static_cast<size_t>(e)]) continue;
    const std::vector<int> &h = holders[static_cast<size_t>(e)];
    if (h.size() < 2) continue;
    // Each later record against the first: a key of one that is no key
    // of the other.
    const std::vector<int> &first = keys[static_cast<size_t>(h[0])];
    // Comparing with the first holder is enough: if all equal it, they equal each other. The
    // vectors must match in order too, which relies on ana_read_row giving the columns of every
    // row in the same order. With key lists {1}, {1}, {2} the third one makes the conflict.
    bool conflict = false;
    for (size_t k = 1; k < h.size() && !conflict; ++k)
      conflict = keys[static_cast<size_t>(h[k])] != first;
    if (!conflict) continue;
    if (any) rsend(rline("|%-32.32s|%-32.32s|\n", "", ""));
    any = true;
    // Once there is a conflict every holder is listed, including those whose keys equal the first
    // one's.
    for (size_t k = 0; k < h.size(); ++k) {
      const std::string record = aitem(s.records, h[k]);
      rsend(rline("|%-32.32s|%-32.32s|\n", k == 0 ? aitem_name(element).c_str() : "",
                  aitem_name(record).c_str()),
            element, record);
    }
  }
  rpage_end();
}

void dnm_matching_keys(int destination) {
  begin(k_matching, destination);
  // Phase Four writes '1' both ways when neither record has a key element that the other lacks.
  // Pairs that Phase Five turned from 'M' both ways into '1' are listed here too.
  walk_record_pairs({anaset.rec_dependencies}, [](int r1, int r2) {
    if (cell(anaset.rec_dependencies, r1, r2) == '1' && cell(anaset.rec_dependencies, r2, r1) == '1')
      pair_line(anaset.records, r1, r2, r1, r2);
  });
  rpage_end();
}

void dnm_record_dependencies(int destination) {
  begin(k_dependencies, destination);
  walk_record_pairs({anaset.rec_dependencies}, [](int r1, int r2) {
    // The one-sided key may belong to either index. If r1 has key {1} and r2 has {1, 2}, Phase
    // Four leaves a = 'M' and b = '1', and r1 is printed as Record A. With the keys swapped, a =
    // '1' and b = 'M', so r2 is printed first.
    const uint32_t a = cell(anaset.rec_dependencies, r1, r2),
                   b = cell(anaset.rec_dependencies, r2, r1);
    // Record A has many B; the keys come B first.
    if (a == '1' && b == 'M') pair_line(anaset.records, r2, r1, r1, r2);
    else if (a == 'M' && b == '1') pair_line(anaset.records, r1, r2, r2, r1);
  });
  rpage_end();
}

void dnm_dae_exceptions(int destination) {
  ANASET &s = anaset;
  begin(k_exceptions, destination);
  std::vector<ROWCELL> row;
  for (int d = 0; d < vlist_count(s.dar_list); ++d) {
    char no_rec = ' ', not_norml = ' ', struc = ' ', rep = ' ', no_key = ' ';
    ana_read_row(s.entity_records, d, row);
    // A data entity without a record gets the first asterisk only, as there is no record to test
    // further.
    if (row.empty()) {
      no_rec = '*';
    } else {
      // Only the first record of the row is judged. It is looked up in content_records, since a
      // record with one of these exceptions may be absent from `records`.
      const int rr = vlist_find(s.content_records, aitem(s.entity_record_list, row[0].col).c_str());
      // A named record that content_records lacks has no flags or counts to read, so it shows as
      // not normalized and nothing else.
      if (rr < 0) {
        not_norml = '*';
      } else {
        // record_flags is indexed by flag first, then by record. A cell in row 1 or row 3 sets an
        // asterisk, while in row 0 it is the absence of a cell that does. The tests are
        // independent, so one entity can show several asterisks.
        if (cell(s.record_flags, 1, rr)) struc = '*';
        if (!cell(s.record_flags, 0, rr)) not_norml = '*';
        // The occurrence counts themselves: a count carried up as 1 marks
        // no repeating group.
        std::vector<ROWCELL> occ;
        ana_read_row(s.rec_occur, rr, occ);
        for (const ROWCELL &c : occ)
          if (c.col < vlist_count(s.content_records) && (c.value & 0xFFFF) > 1) rep = '*';
        ana_read_row(s.ele_occur, rr, occ);
        for (const ROWCELL &c : occ)
          if (c.col < vlist_count(s.elements) && (c.value & 0xFFFF) > 1) rep = '*';
        if (cell(s.record_flags, 3, rr)) no_key = '*';
      }
    }
    const char flags[] = {no_rec, not_norml, struc, rep, no_key};
    // The array has no closing NUL, hence memchr with its size. A data entity without an asterisk
    // is not listed.
    if (!std::memchr(flags, '*', sizeof flags)) continue;
    const std::string entity = aitem(s.dar_list, d);
    rsend(rline("|%-32.32s|  %c  |  %c  |  %c  |  %c  |  %c  |\n", aitem_name(entity).c_str(),
                no_rec, not_norml, struc, rep, no_key),
          entity);
  }
  rpage_end();
}

void dnm_model_relationships(int destination) {
  begin(k_model, destination);
  walk_record_pairs({anaset.entity_record_rels}, [](int r1, int r2) {
    // This is the letter from A to B and is printed on the right; the reverse cell goes on the
    // left. With 'M' here and '1' in the reverse cell the row reads "1  TO M": one A has many B.
    const uint32_t ab = cell(anaset.entity_record_rels, r1, r2);
    if (!ab) return;
    const std::string i1 = aitem(anaset.records, r1), i2 = aitem(anaset.records, r2);
    // letter turns an absent cell into an empty text, which still prints as one blank, so the
    // columns stay aligned.
    rsend(rline("|%-32.32s|%-32.32s| %-1.1s  TO %-1.1s  |\n", aitem_name(i1).c_str(),
                aitem_name(i2).c_str(), letter(cell(anaset.entity_record_rels, r2, r1)).c_str(),
                letter(ab).c_str()),
          i1, i2);
  });
  rpage_end();
}

void dnm_dar_conflicts(int destination) {
  begin(k_conflicts, destination);
  MATRIX *rels = anaset.entity_record_rels, *deps = anaset.rec_dependencies;
  std::vector<ROWCELL> row1, row2;
  // Both matrices are walked so that either kind of conflict is found: a data relationship the
  // keys do not show, and a key dependency without a data relationship.
  walk_record_pairs({rels, deps}, [&](int r1, int r2) {
    const uint32_t a = cell(rels, r1, r2), b = cell(rels, r2, r1);
    // An absent cell reads as 0 and takes part in the comparison, so a pair present in one matrix
    // only always differs. Both directions must agree: 'M' and '1' against '1' and '1' is a
    // conflict.
    if (a == cell(deps, r1, r2) && b == cell(deps, r2, r1)) return;
    // This needs its own test because Phase Five leaves no pair with 'M' both ways in
    // rec_dependencies, so the comparison above can never accept one.
    if (a == 'M' && b == 'M') {
      // Many to many is carried by an intersection record holding both
      // keys: one that each of the two has many of.
      ana_read_row(deps, r1, row1);
      ana_read_row(deps, r2, row2);
      // With keys {1} and {2}, a third record with key {1, 2} gets 'M' in both rows under the same
      // column, and the pair is accepted. The return leaves only the lambda, so the walk goes on
      // with the next pair.
      for (const ROWCELL &c : row1)
        if (c.value == 'M')
          for (const ROWCELL &d : row2)
            if (d.col == c.col && d.value == 'M') return;
    }
    pair_line(anaset.records, r1, r2, r1, r2);
  });
  rpage_end();
}

// The table's order is the menu order. The numbers in k_dnm_batch_all select reports through it,
// so moving an entry changes what each number produces.
void ana_dnm_report(int k, int destination) {
  static void (*const reports[])(int) = {
      dnm_repeating_groups, dnm_access_conflicts,    dnm_matching_keys, dnm_record_dependencies,
      dnm_dae_exceptions,   dnm_model_relationships, dnm_dar_conflicts};
  if (k >= 1 && k <= 7) reports[k - 1](destination);
}

// ---- the driver -------------------------------------------------------------

namespace {

// Each entry names a matrix, its row list and its column list, which must be the lists that the
// matrix was filled by. entity_records, for example, takes its columns from entity_record_list and
// not from `records`; another list would put wrong names on the cells.
const ANAMATRIX k_dnm_matrices[] = {
    {&ANASET::rec_contains_rec, &ANASET::content_records, &ANASET::content_records,
     ANACELLS::MARKS, 1},
    {&ANASET::rec_contains_ele, &ANASET::content_records, &ANASET::elements, ANACELLS::MARKS, 1},
    {&ANASET::contents_all_b, &ANASET::records, &ANASET::elements, ANACELLS::MARKS, 1},
    {&ANASET::rec_dependencies, &ANASET::records, &ANASET::records, ANACELLS::MARKS, 1},
    {&ANASET::data_relationships, &ANASET::dar_list, &ANASET::dar_list, ANACELLS::MARKS, 1},
    {&ANASET::entity_records, &ANASET::dar_list, &ANASET::entity_record_list, ANACELLS::MARKS, 1},
    {&ANASET::entity_record_rels, &ANASET::records, &ANASET::records, ANACELLS::MARKS, 1},
};
const int16_t k_dnm_batch_all[] = {1, 2, 3, 4, 5, 6, 7};

}  // namespace

// Both arguments are ignored. The counts of 7 are literals, so a new report or matrix needs them
// changed along with the tables, and a new report also needs the range test in ana_dnm_report
// widened.
int ana_report_dnm(int, int) {
  static const ANADRIVER d{ANA_DNM, 7, ana_dnm_report, k_dnm_matrices, 7, k_dnm_batch_all, 7, 1};
  return ana_drive(d);
}
