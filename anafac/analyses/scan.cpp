// The dictionary scan (see scan.h).
#include "anafac/analyses/scan.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "anafac/analyses/afield.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/graphpass.h"
#include "anafac/analyses/floc.h"
#include "dict/entity.h"
#include "ui/key.h"
#include "ui/scr.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

// Types in the order they are read, with their actions and analyses.
const SCANENTRY ana_scan_table[] = {
    {2, 174, "REC", {"XXX", "XXX", "XXX", "CCC"}, 2, 0x6B},
    {10, 174, "PRC", {"DFD", "STC", "STD", "EEE"}, 1, 0x02},
    {3, 174, "DAF", {"REC", "DMD", "ERA", "EEE"}, 12, 0x02},
    {1, 402, "ELE", {"XXX", "XXX", "XXX", "CCC"}, 8, 0x00},
    {20, 1226, "DFD", {"XXX", "XXX", "XXX", "CCC"}, 7, 0x02},
    {4, 174, "DAS", {"REC", "DMD", "ERA", "EEE"}, 9, 0x08},
    {31, 242, "SCD", {"XXX", "XXX", "XXX", "CCC"}, 4, 0x04},
    {32, 766, "RED", {"XXX", "XXX", "XXX", "CCC"}, 3, 0x04},
    {23, 1226, "DMD", {"XXX", "XXX", "XXX", "CCC"}, 7, 0x10},
    {99, 1226, "ERA", {"XXX", "XXX", "XXX", "CCC"}, 7, 0x40},
    {6, 174, "DAR", {"XXX", "XXX", "XXX", "CCC"}, 10, 0x60},
    {6, 174, "DNR", {"XXX", "XXX", "XXX", "CCC"}, 11, 0x40},
    {0, 0, "", {"", "", "", ""}, 0, 0},
};

DICTCUR ana_scan_cursor;
int ana_scan_reclen = 0;
// ana_graph_object_index searches this graph, so it must be set before that call.
VQHANDLE *ana_graph = nullptr;

namespace {

// ana_next_token returns each of these characters as a token of its own. The underscore, the
// dollar sign and quotes are not among them and stay inside a token.
const char k_delims[] = ":;,. -!@#%^&*()+={}[]<>?/";

// The bound is the whole buffer, not the record just read, so loops over repeated fields also
// compare afield_at with len to stop at the record's end.
const unsigned char *fld(const unsigned char *rec, int id, int k = 0) {
  return afield(rec, RECBUF_LEN, id, k);
}

// Only the first byte counts: a null pointer, a zero byte or a leading blank all mean that the
// field is empty.
bool present(const unsigned char *p) { return p && p[0] > ' '; }

// Code and trimmed name are joined without a separator, as in ELECUST-NO. Every list key must take
// this form, or the same entity would get two indexes.
std::string ref(const char *code, const unsigned char *p, int n) {
  return std::string(code, 3) + atext_trimmed(p, n, ENT_NAME_LEN);
}

std::string own_ref(const char *code, const unsigned char *rec) {
  return ref(code, rec + ENT_CODE_LEN, ENT_NAME_LEN);
}

// A missing field reads as a blank, but a zero byte stays 0, which scan_rec handles separately.
int upper(const unsigned char *p) { return p ? std::toupper(p[0]) : ' '; }

// The low byte comes first: bytes 0x2C 0x01 give 300. A missing field counts as 0.
int16_t s16(const unsigned char *p) { return p ? static_cast<int16_t>(p[0] | p[1] << 8) : 0; }

// The returned index serves as a matrix row or column, so a list's order must not change once
// cells have been set from it.
int add(VLIST *l, const std::string &s) { return vlist_find_or_add(l, s.c_str()); }

// ---- actions -----------------------------------------------------------------

void scan_rec(const unsigned char *rec, int len) {
  ANASET &a = anaset;
  const std::string key = own_ref("REC", rec);
  int row = -1;
  // A record gets its own row only if its first member is filled; otherwise row stays -1 and the
  // loop below ends at once.
  if (present(fld(rec, FLD_REC_MEMBER)))
    row = add(a.content_records, key);
  const bool dnm = ana_scan_bit == ANA_DNM;
  if (row >= 0 && (dnm || ana_scan_bit == ANA_KVA) && upper(fld(rec, FLD_REC_NORMALIZED)) == 'Y')
    mat_set_cell(a.record_flags, 0, row, 1);
  bool any = false;
  // The first empty member ends the list, so anything after a gap is not read.
  for (int k = 0;; ++k) {
    const unsigned char *m = fld(rec, FLD_REC_MEMBER, k);
    if (!m || afield_at(FLD_REC_MEMBER, k) >= len || !present(m))
      break;
    any = true;
    // A blank flag at the record's end reads as 0 once the store has cut
    // it off: it is still a blank flag, and the member is still there.
    int kind = upper(fld(rec, FLD_REC_ER_FLAG, k));
    if (kind == 0)
      kind = ' ';
    int16_t n = s16(fld(rec, FLD_REC_OCCURS, k));
    if (kind == 'R') {
      const int col = add(a.content_records, ref("REC", m, afield_len(FLD_REC_MEMBER)));
      if (dnm) {
        // A cell already set means that this record has named the same member before, and the
        // count then becomes 1000. The larger count is kept: 3 followed by a repeat stores 1000,
        // and a later smaller count changes nothing.
        if (mat_get_cell(a.rec_contains_rec, row, col))
          n = 1000;
        if (n > static_cast<int>(mat_get_cell(a.rec_occur, row, col))) {
          mat_set_cell(a.record_flags, 2, row, 1);
          mat_set_cell(a.rec_occur, row, col, static_cast<uint32_t>(n));
        }
      }
      // This must follow the repeat test above, or the first mention of a member would already
      // look like a repeat.
      mat_set_cell(a.rec_contains_rec, row, col, 'R');
    } else {
      const int col = add(a.elements, ref("ELE", m, afield_len(FLD_REC_MEMBER)));
      if (dnm) {
        if (mat_get_cell(a.rec_contains_ele, row, col))
          n = 1000;
        if (n > static_cast<int>(mat_get_cell(a.ele_occur, row, col)))
          mat_set_cell(a.ele_occur, row, col, static_cast<uint32_t>(n));
      }
      // A blank flag is stored as code 32, not 0, so the member still differs from an empty cell.
      mat_set_cell(a.rec_contains_ele, row, col, static_cast<uint32_t>(kind));
    }
  }
  if (!any)
    vlist_append(a.empty_records, key.c_str());
}

void scan_design(const unsigned char *rec, int len, const char *code, int id) {
  ANASET &a = anaset;
  const std::string key = own_ref(code, rec);
  for (int k = 0;; ++k) {
    const unsigned char *e = fld(rec, id, k);
    if (!e || afield_at(id, k) >= len || !present(e))
      break;
    // Adding the design inside the loop keeps designs without elements out of scrrep_list; later
    // rounds find the same row again.
    const int row = add(a.scrrep_list, key);
    const int col = add(a.elements, ref("ELE", e, afield_len(id)));
    mat_set_cell(a.design_contents, row, col, 'C');
  }
}

int scan_das(const unsigned char *rec, int len) {
  ANASET &a = anaset;
  const std::string key = own_ref("DAS", rec);
  int store;
  const unsigned char *r = fld(rec, FLD_DAS_RECORD);
  if (present(r)) {
    // Either branch must yield the store's index, since the index elements below use it as their
    // row. A negative result returns 0, which makes the scan stop with a build error.
    store = ana_scan_das_record(key.c_str(), atext_trimmed(r, afield_len(FLD_DAS_RECORD), ENT_NAME_LEN).c_str());
    if (store < 0)
      return 0;
  } else {
    store = add(a.das_stores, key);
    vlist_append(a.stores_without_records, key.c_str());
  }
  // At most nine index elements are read, and the first empty one ends them.
  for (int k = 0; k < 9; ++k) {
    const unsigned char *e = fld(rec, FLD_DAS_INDEX, k);
    if (!e || afield_at(FLD_DAS_INDEX, k) >= len || !present(e))
      break;
    const int col = add(a.das_index_elements, ref("ELE", e, afield_len(FLD_DAS_INDEX)));
    mat_set_cell(a.store_index_elements, store, col, 'I');
  }
  return 1;
}

// The letter of a quantity field (its first four characters).
char quantity(const unsigned char *rec, int id) {
  return ana_quantity_letter(afield_raw(rec, RECBUF_LEN, id, 0, 4).c_str());
}

void scan_dar(const unsigned char *rec) {
  ANASET &a = anaset;
  const unsigned char *f1 = fld(rec, FLD_DAR_FIRST), *f2 = fld(rec, FLD_DAR_SECOND);
  const std::string ea =
      present(f1) ? ref("DAE", f1, afield_len(FLD_DAR_FIRST)) : std::string("DAE") + ANA_NOT_DESCRIBED;
  const std::string eb =
      present(f2) ? ref("DAE", f2, afield_len(FLD_DAR_SECOND)) : std::string("DAE") + ANA_NOT_DESCRIBED;
  const char q1 = quantity(rec, FLD_DAR_QTY1);
  const char q2 = quantity(rec, FLD_DAR_QTY2);
  const int ia = add(a.dar_list, ea);
  const int ib = add(a.dar_list, eb);
  // The quantities are stored crosswise: the cell from first to second entity holds the second
  // quantity, and the reverse cell holds the first. If both names are the same, the two writes hit
  // one cell and q1 remains. A later record for the same pair replaces both.
  mat_set_cell(a.data_relationships, ia, ib, static_cast<uint32_t>(q2));
  mat_set_cell(a.data_relationships, ib, ia, static_cast<uint32_t>(q1));
}

void scan_dnr(const unsigned char *rec) {
  ANASET &a = anaset;
  const unsigned char *x = fld(rec, FLD_DNR_EXPL_NAME);
  // A relationship that names no record is left out of dnr_list altogether.
  if (!present(x))
    return;
  const int row = add(a.dnr_list, own_ref("DNR", rec));
  const int col = add(a.dnr_records, ref("REC", x, afield_len(FLD_DNR_EXPL_NAME)));
  mat_set_cell(a.dnr_to_record, row, col, 'E');
}

void scan_daf(const unsigned char *rec) {
  ANASET &a = anaset;
  const std::string key = own_ref("DAF", rec);
  const std::string label = atext_trimmed(fld(rec, FLD_DAF_LABEL), afield_len(FLD_DAF_LABEL), 60);
  const unsigned char *t = fld(rec, FLD_DAF_EXPL_TYPE);
  // The length test comes before the comparisons because each reads three bytes.
  if (present(t) && afield_len(FLD_DAF_EXPL_TYPE) >= 3 &&
      (std::memcmp(t, "ELE", 3) == 0 || std::memcmp(t, "REC", 3) == 0)) {
    const std::string type3(reinterpret_cast<const char *>(t), 3);
    const std::string target =
        atext_trimmed(fld(rec, FLD_DAF_EXPL_NAME), afield_len(FLD_DAF_EXPL_NAME), ENT_NAME_LEN);
    ana_scan_daf_explosion(key.c_str(), type3.c_str(), target.c_str(), label.c_str());
    return;
  }
  // Flows that explode to neither an element nor a record come here. Their label goes at the
  // flow's index in flows_without_records, while ana_scan_daf_explosion indexes its labels by
  // daf_flows.
  const int i = add(a.flows_without_records, key);
  vlist_set(a.flow_labels, i, label.c_str());
}

void element_flag(const unsigned char *rec) {
  const int i = add(anaset.elements, own_ref("ELE", rec));
  const unsigned char *b = fld(rec, FLD_ELE_BASE);
  if (i >= 0 && b)
    ana_element_flag_set(i, b[0]);
}

void show_processing(const unsigned char *rec) {
  if (ana_batch)
    return;
  char line[80];
  std::snprintf(line, sizeof line, "Processing %3.3s %32.32s", reinterpret_cast<const char *>(rec),
                std::string(reinterpret_cast<const char *>(rec + ENT_CODE_LEN), ENT_NAME_LEN).c_str());
  scr_puts(line, 24, 23, 0);
}

// The test of c comes first because strchr also finds the terminator, which would make the end of
// a text count as a delimiter.
bool is_delim(char c) { return c && std::strchr(k_delims, c) != nullptr; }

}  // namespace

// ---- the scan ------------------------------------------------------------------

int ana_field_present(const unsigned char *field) { return present(field) ? 1 : 0; }

int ana_scan_daf_explosion(const char *flow, const char *type3, const char *target,
                           const char *label) {
  ANASET &a = anaset;
  // One index ties the flow to its label and target in the parallel lists. Scanning the same flow
  // again overwrites both entries. type3 must hold at least three characters.
  const int i = vlist_find_or_add(a.daf_flows, flow);
  vlist_set(a.flow_labels_by_flow, i, label);
  vlist_set(a.daf_targets, i, (std::string(type3, 3) + target).c_str());
  return 1;
}

int ana_scan_das_record(const char *store, const char *record) {
  ANASET &a = anaset;
  const int s = vlist_find_or_add(a.das_stores, store);
  if (s < 0)
    return s;
  const std::string r = std::string("REC") + record;
  // das_records keeps only the last record given for a store, while the matrix below keeps a mark
  // for each.
  vlist_set(a.das_records, s, r.c_str());
  mat_set_cell(a.records_in_stores, s, add(a.das_record_keys, r), 'E');
  return s;
}

int ana_scan_graph(const unsigned char *file_field, int file_len, const unsigned char *rec) {
  // Both lists are appended to without looking for duplicates, so entry i of graph_files belongs
  // to entry i of graph_refs. Dropping a repeated file name from one list would break that
  // pairing.
  vlist_append(anaset.graph_files, atext_trimmed(file_field, file_len, ENT_NAME_LEN).c_str());
  vlist_append(anaset.graph_refs, atext_trimmed(rec, ENTREF_LEN, ENTREF_LEN).c_str());
  return 1;
}

// Dispatches on the action number from ana_scan_table. Only scan_das can return 0; the other known
// actions return 1, and an unknown action reports the record and jumps out.
int ana_scan_record(unsigned char *rec, int action, int len) {
  show_processing(rec);
  switch (action) {
    // This action stores nothing; the record only appears in the progress line.
    case 1:
      return 1;
    case 2:
      scan_rec(rec, len);
      return 1;
    case 3:
      scan_design(rec, len, "RED", FLD_RED_ELEMENT);
      return 1;
    case 4:
      scan_design(rec, len, "SCD", FLD_SCD_ELEMENT);
      return 1;
    case 7:
      if (std::memcmp(rec, "DFD", 3) == 0 || std::memcmp(rec, "DMD", 3) == 0 ||
          std::memcmp(rec, "ERA", 3) == 0)
        ana_scan_graph(fld(rec, FLD_DFD_FILE), afield_len(FLD_DFD_FILE), rec);
      return 1;
    case 8:
      element_flag(rec);
      return 1;
    case 9:
      return scan_das(rec, len);
    case 10:
      scan_dar(rec);
      return 1;
    case 11:
      scan_dnr(rec);
      return 1;
    case 12:
      scan_daf(rec);
      return 1;
    default:
      break;
  }
  ana_say("UNKOWN RECORD TYPE Action %d RECORD %35.35s\n", action,
          std::string(reinterpret_cast<const char *>(rec), ENTREF_LEN).c_str());
  ana_jump(-1);
}

int SCAN_QUILL_DATABASE() {
  const char key[1] = {0};
  for (const SCANENTRY *e = ana_scan_table; e->tag; ++e) {
    // An analysis reads just the types whose mask holds its bit. With bit 0x02 these are REC, PRC,
    // DAF and DFD, in table order, and DAS (0x08) is skipped.
    if (!(e->mask & ana_scan_bit))
      continue;
    if (typinit(&ana_dict, e->type, &ana_scan_cursor, &ana_scan_reclen) != ST_OK) {
      ana_say("SCAN_QUILL_DATABASE : typinit failure for %s\n", e->type);
      ana_jump(-1);
    }
    int len = adict_read_key(&ana_scan_cursor, RECBUF, RECBUF_LEN, key, 1, ADICT_GE);
    while (len > 0) {
      // The test runs before each record, so ESC can end a long type early. The lists and matrices
      // then hold only what was read so far, and the 0 tells the caller to stop.
      if (ana_check_escape())
        return 0;
      if (ana_scan_record(RECBUF, e->action, len) == 0) {
        ana_say("SCAN_QUILL_DATABASE : relationship build error for %s\n", e->type);
        ana_jump(-1);
      }
      len = adict_read_next(&ana_scan_cursor, RECBUF, RECBUF_LEN, 0);
    }
    // The end of the type; any other failure would leave the analysis
    // working on part of the dictionary without saying so.
    if (len != -DICT_END && len != -DICT_NOTFOUND) {
      ana_say("SCAN_QUILL_DATABASE : read error %d for %s\n", -len, e->type);
      ana_jump(-1);
    }
  }
  if (!ana_batch)
    ana_clear_cols(24, 23, 80);
  return 1;
}

// ---- helpers of the diagram passes ---------------------------------------------

int ana_daf_target(const char *flow, char *out, int size) {
  if (!out || size <= 0)
    return 0;
  // The output is emptied before any search, so a caller never sees an old target after a failure.
  out[0] = 0;
  if (!flow)
    return 0;
  VLIST *l = anaset.daf_flows;
  for (int i = 0; l && i < vlist_count(l); ++i) {
    const char *item = vlist_item(l, i);
    // Stored flows carry a three-letter code, which is skipped because the flow argument is a bare
    // name.
    if (std::strlen(item) >= 3 && std::strcmp(item + 3, flow) == 0) {
      char t[VLIST_MAXTEXT + 1];
      // The flow is known but has no usable target: the result is still 1, with out left empty.
      if (!vlist_get(anaset.daf_targets, i, t, sizeof t) || std::strlen(t) < 3)
        return 1;
      std::snprintf(out, static_cast<size_t>(size), "%s", t + 3);
      return 1;
    }
  }
  return 0;
}

// Translates an object's id into its position in the graph. Objects that can't be read are passed
// over, and -1 means no match or no object count.
int ana_graph_object_index(int number) {
  int n = 0;
  if (VQCount(ana_graph, VQ_OBJECTS, &n) != 1)
    return -1;
  for (int i = 0; i < n; ++i) {
    GRV1OBJ o{};
    if (VQReadObject(ana_graph, &o, i) != 1)
      continue;
    // The id is copied out first because the object is released before the comparison.
    const int id = o.id;
    VQFreeObject(ana_graph, &o);
    if (id == number)
      return i;
  }
  return -1;
}

void ana_note_access(const char *process, const char *flow, int access) {
  ANASET &a = anaset;
  const int row = add(a.epa_processes, std::string("PRC") +
                                           atext_trimmed(process, static_cast<int>(std::strlen(process)),
                                                         ENT_NAME_LEN));
  const int col = add(a.epa_flows, std::string("DAF") +
                                       atext_trimmed(flow, static_cast<int>(std::strlen(flow)),
                                                     ENT_NAME_LEN));
  // Differing accesses merge into 3: 1 followed by 2 gives 3, and a later 1 leaves it at 3.
  // Repeating the same access changes nothing.
  const uint32_t had = mat_get_cell(a.process_flows, row, col);
  if (had != 0 && had != static_cast<uint32_t>(access))
    access = 3;
  mat_set_cell(a.process_flows, row, col, static_cast<uint32_t>(access));
}

void ana_note_flow_access(const char *process, int, int access, int, char *flow, int flow_size) {
  auto blank = [](const char *s) {
    if (!s)
      return true;
    for (; *s; ++s)
      if (*s != ' ')
        return false;
    return true;
  };
  const char *p = blank(process) ? ANA_NOT_DESCRIBED : process;
  // A blank flow name is also replaced in the caller's buffer, so the caller goes on with the same
  // placeholder that is recorded here. A null flow is only recorded.
  if (flow && flow_size > 0 && blank(flow))
    std::snprintf(flow, static_cast<size_t>(flow_size), "%s", ANA_NOT_DESCRIBED);
  ana_note_access(p, flow ? flow : ANA_NOT_DESCRIBED, access);
}

void ana_put_quantity(char *field4, char c) {
  if (!field4)
    return;
  // Exactly four bytes are written, the letter and three blanks, with no terminator.
  field4[0] = c;
  std::memset(field4 + 1, ' ', 3);
}

// Blanks the name if the dictionary has no such entity; the return value is 1 either way, so
// callers must look at name[0]. The lookup reads into RECBUF and overwrites any record still held
// there.
int ana_check_entity(const char *code, char *name) {
  static DICTCUR cur;
  int reclen = 0;
  if (typinit(&ana_dict, code, &cur, &reclen) != ST_OK) {
    ana_say("access error\n");
    ana_jump(-1);
  }
  char padded[ENT_NAME_LEN + 1];
  std::snprintf(padded, sizeof padded, "%-32.32s", name);
  // The whole name: a prefix of another entity's name is not that entity.
  if (adict_read_key(&cur, RECBUF, RECBUF_LEN, padded, ENT_NAME_LEN, ADICT_EQ) <= 0)
    name[0] = 0;
  return 1;
}

const char *ana_next_token(const char *text, char *token, int token_size) {
  if (!text || !*text) {
    if (token && token_size > 0)
      token[0] = 0;
    return nullptr;
  }
  // Starting at 1 makes a delimiter a token by itself and guarantees progress: "A-B" gives A, then
  // -, then B, and the next call returns null.
  int n = 1;
  if (!is_delim(text[0]))
    while (text[n] && !is_delim(text[n]))
      ++n;
  if (token && token_size > 0) {
    // A token too long for the buffer is cut, yet the returned pointer still moves past the whole
    // token.
    const int m = n < token_size - 1 ? n : token_size - 1;
    std::memcpy(token, text, static_cast<size_t>(m));
    token[m] = 0;
  }
  return text + n;
}

char *ana_append_token(char *out, int out_size, const char *token, int flag) {
  if (!out || !token)
    return nullptr;
  // With flag 1 a delimiter is dropped: out stays unchanged and null is returned.
  if (flag == 1 && is_delim(token[0]))
    return nullptr;
  const size_t have = std::strlen(out);
  // A token that doesn't fit is cut at the buffer's end, and a full buffer takes nothing more; out
  // is returned in both cases.
  if (out_size > 0 && have + 1 < static_cast<size_t>(out_size))
    std::snprintf(out + have, static_cast<size_t>(out_size) - have, "%s", token);
  return out;
}

// ---- the ESC test ---------------------------------------------------------------

int ana_check_escape() {
  if (!key_ready())
    return 0;
  // Any other waiting key is consumed here and lost.
  if (key_read() != K_ESC)
    return 0;
  scr_puts("Do you want to exit this analysis (Y,N)?", 19, 16, SA_BRIGHT);
  KEYCODE k;
  // Further ESC keys are skipped, so a key held down doesn't answer the question. Any key other
  // than Y or y then counts as no.
  do {
    k = key_read();
  } while (k == K_ESC);
  const bool yes = k == 'Y' || k == 'y';
  // ana_abort keeps the answer for code that doesn't see this return value.
  if (yes)
    ana_abort = 1;
  if (!ana_batch)
    ana_clear_cols(19, 16, 64);
  return yes ? 1 : 0;
}
