// One analysis run (see anarun.h).
#include "anafac/analyses/anarun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "anafac/analyses/dca.h"
#include "anafac/analyses/dmv.h"
#include "anafac/analyses/dnm.h"
#include "anafac/analyses/epa.h"
#include "anafac/analyses/era.h"
#include "anafac/analyses/explode.h"
#include "anafac/analyses/floc.h"
#include "anafac/analyses/graphpass.h"
#include "anafac/analyses/kva.h"
#include "anafac/analyses/output_drivers.h"
#include "anafac/analyses/scr.h"
#include "anafac/analyses/scan.h"
#include "dict/entity.h"
#include "ui/scr.h"
#include "ui/shared.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

// Carries one analysis from its three-letter code to its report. ana_run has ana_setup turn the
// code into a bit, open the page store and build the lists and matrices for that bit; the scan,
// the phases picked by the same bit and the output follow, and the store is closed last. The steps
// share their state through globals: anaset holds the lists and matrices, ana_abort asks for an
// early end, and the element flags are indexed like anaset.elements. The set is usable only while
// the store is open, so set-up must come first and end_run last.
char ANAREQ[ANAREQ_LEN + 1];
char ana_batch_output[ANA_OUTNAME_LEN];
int16_t ana_dca_threshold5 = 75;
int16_t ana_dca_threshold6 = 75;
char ana_dmv_arrow_answer[2] = "M";
char ana_epa_processing_element[ANA_ELEMENT_LEN];
char ana_epa_trace_element[ANA_ELEMENT_LEN];

int16_t ana_analysis_bit = 0;
int16_t ana_scan_bit = 0;
int16_t ana_abort = 0;
int16_t ana_debug = 0;
int16_t ana_write_allowed = 0;

ANASET anaset;

namespace {

constexpr size_t k_flag_start = 5000;
// One flag per position in anaset.elements, not per name. 'B' stands for every position that was
// never set, including those past the end of the vector.
std::vector<uint8_t> element_flags(k_flag_start, 'B');

bool env_is_one(const char *name) {
  const char *v = std::getenv(name);
  return v && std::strcmp(v, "1") == 0;
}

VLIST *list(const char *name) { return vlist_create(name); }
MATRIX *matrix(const char *name, VLIST *rows, VLIST *cols, int bits) {
  return mat_create(name, rows, cols, bits);
}

// The bit is compared for equality, so exactly one analysis's extra members are built. The others
// keep their cleared state, and code that handles several analyses has to test a member before
// using it, as the test dump does with its null checks.
void create_set(int16_t bit) {
  ANASET &a = anaset;
  // Clearing first drops the pointers of an earlier run, whose store has been closed. The lists
  // are then created ahead of the matrices that take them as rows or columns, since a matrix is
  // handed the pointer as it stands at that moment.
  a = ANASET{};
  a.output_list = list("OUTPUT LIST");
  a.graph_files = list("");
  a.graph_refs = list("");
  a.process_list = list("Process Entities");
  a.flow_labels_by_flow = list("Data Flow Entities");
  a.records = list("Record Entities");
  a.content_records = list("Record Entities");
  a.elements = list("Element Entities");
  a.process_names = list("Process Names");
  a.flow_labels = list("Data Flow Labels without records");
  a.daf_flows = list("DAF -> REC Data Flows");
  a.daf_targets = list("DAF -> REC Records");
  a.flows_without_records = list("Data Flow's without Records");
  a.das_stores = list("DAS -> REC Data Stores");
  a.das_record_keys = list("");
  a.das_records = list("DAS -> REC Records");
  a.stores_without_records = list("Data Stores without Records");
  a.das_index_elements = list("DAS-ELE Exceptions");
  a.empty_records = list("Empty Records ");
  a.entity_list = list("Entity List ");
  a.spare_list = list("");

  a.record_flags = matrix("", nullptr, nullptr, 16);
  a.rec_contains_rec = matrix("Record Contains Record (One Level)", a.records, a.records, 8);
  a.shared_count = matrix("Shared Elements Count", a.records, a.records, 16);
  a.overlap = matrix("Percentage Overlap", a.records, a.records, 8);

  if (bit == ANA_SCR) {
    a.design_shared = matrix("Screen/Report Design Shared Elements", nullptr, nullptr, 16);
    a.design_contents = matrix("Screen/Report Design Contents", nullptr, a.elements, 1);
    a.scrrep_list = list("SCRREP LIST");
  }
  const char *contents = bit == ANA_DNM ? "Normalized Record Contents (All Levels)"
                                        : "Basic Contents (All Levels)";
  a.rec_contains_ele =
      matrix("Record Contains Element (One Level)", a.content_records, a.elements, 8);
  if (bit == ANA_KVA) {
    a.records_in_stores = matrix("Records in Data Stores", a.das_stores, a.records, 8);
    a.store_index_elements =
        matrix("Index Elements of Data Stores", a.das_stores, a.das_index_elements, 8);
  }
  a.contents_all = matrix(contents, a.content_records, a.elements, 8);
  // Both contents matrices carry the same title, but the rows of this one depend on the analysis:
  // for KVA and DNM they follow content_records, for DCA or EPA they follow records. A row index
  // from one list does not fit the other.
  a.contents_all_b = matrix(
      contents, bit == ANA_KVA || bit == ANA_DNM ? a.content_records : a.records, a.elements, 8);
  if (bit == ANA_DMV || bit == ANA_ERA)
    a.data_relationships = matrix("Data Relationships", nullptr, nullptr, 8);
  if (bit == ANA_ERA) {
    a.dnr_list = list("");
    a.dnr_records = list("");
    a.dnr_to_record = matrix("DNR explodes to Record", a.dnr_list, a.dnr_records, 8);
  }
  if (bit == ANA_DMV)
    for (VLIST *&l : a.dmd_lists)
      l = list("");
  if (bit == ANA_ERA)
    for (VLIST *&l : a.era_lists)
      l = list("");
  if (bit == ANA_DMV || bit == ANA_ERA)
    a.dar_list = list("");
  if (bit == ANA_DNM) {
    a.data_relationships = matrix("Data Relationships", nullptr, nullptr, 8);
    a.entity_record_rels = matrix("Data Entity Record Relationships", a.records, a.records, 8);
    a.dar_list = list("");
    a.entity_records = matrix("Data Entity Records", a.dar_list, nullptr, 8);
    a.entity_record_list = list("");
    a.rec_dependencies = matrix("Record Dependencies", a.records, a.records, 8);
    a.rec_occur = matrix("REC Occur", a.content_records, a.elements, 16);
    a.ele_occur = matrix("ELE Occur", a.content_records, a.elements, 16);
  }
  if (bit == ANA_EPA) {
    a.epa_processes = list("");
    a.epa_flows = list("");
    a.epa_flow_elements = list("");
    a.process_flows = matrix("Process Data Flows", a.epa_processes, a.epa_flows, 8);
    a.flow_contents_one =
        matrix("Data Flow Contents (One Level)", a.daf_flows, a.epa_flow_elements, 8);
    a.flow_contents_all = matrix("Data Flow Contents (All Levels)", a.daf_flows, a.elements, 8);
    a.process_element_access =
        matrix("Process Element Access", a.epa_processes, a.elements, 8);
  }
}

// The page file and its set are gone: the run ends here.
int end_run() { return vm_store_close(0); }

}  // namespace

// The pointer leads into ANAREQ itself, past its first eight characters, so its text changes
// whenever the request does.
const char *ana_request_parameter() { return ANAREQ + 8; }

// Also shrinks a table that had grown, back to 5000 entries.
void ana_element_flags_reset() { element_flags.assign(k_flag_start, 'B'); }

int ana_element_flag(int index) {
  if (index < 0 || static_cast<size_t>(index) >= element_flags.size())
    return 'B';
  return element_flags[static_cast<size_t>(index)];
}

void ana_element_flag_set(int index, int flag) {
  if (index < 0)
    return;
  // The table grows to just past the index and fills the gap with 'B': setting 6000 gives 6001
  // entries, of which 5000 to 5999 still read as unset.
  if (static_cast<size_t>(index) >= element_flags.size())
    element_flags.resize(static_cast<size_t>(index) + 1, 'B');
  element_flags[static_cast<size_t>(index)] = static_cast<uint8_t>(flag);
}

void ana_select_analysis(const char *code) {
  const char *v = std::getenv("DEBUG");
  ana_debug = v && std::strcmp(v, "1") == 0 ? 1 : 0;
  static const struct {
    const char *code;
    int16_t bit;
  } codes[] = {{"DCA", ANA_DCA}, {"KVA", ANA_KVA}, {"EPA", ANA_EPA},
               {"SCR", ANA_SCR}, {"DMV", ANA_DMV}, {"ERA", ANA_ERA}};
  // DNM is the fallback for a null or unlisted code. Only the first three characters count, so
  // "KVA1" selects KVA.
  int16_t bit = ANA_DNM;
  for (const auto &c : codes)
    if (code && std::strncmp(code, c.code, 3) == 0)
      bit = c.bit;
  ana_analysis_bit = bit;
  ana_scan_bit = bit;
}

void ana_setup(const char *code) {
  // The two comparisons are joined before the ?: applies: either of these classes gives 0, any
  // other gives 1.
  ana_write_allowed = shared_blk.user_class == 0x40 || shared_blk.user_class == 0x7E ? 0 : 1;
  shared_blk.insert_mode = 1;
  ana_select_analysis(code);
  if (vm_store_open("virtual.vol", 0) == 0) {
    scr_puts("Virtual Matrix System Failure", 24, 1, SA_BRIGHT);
    ana_batch_report("Virtual Matrix System Failure");
    ana_wait_key_typed();
    ana_jump(-1);
  }
  // Needs both steps above: the bit decides which members are built, and the lists and matrices
  // live in the store just opened.
  create_set(ana_analysis_bit);
  ana_output_connect();
  ana_element_flags_reset();
}

// Reads the record of each item in anaset.elements and files its flag under the item's list index,
// so the list must not be reordered afterwards. Gives 0 when escape stops it part way, leaving the
// later flags as they were, and 1 at the end of the list; ana_run goes by ana_abort rather than by
// this result.
int ana_read_element_flags() {
  int reclen = 0;
  if (typinit(&ana_dict, "ELE", &ana_scan_cursor, &reclen) != ST_OK) {
    ana_say("ELE access error\n");
    ana_jump(-1);
  }
  const int n = vlist_count(anaset.elements);
  for (int i = 0; i < n; ++i) {
    if (ana_check_escape())
      return 0;
    char item[VLIST_MAXTEXT + 1];
    if (!vlist_get(anaset.elements, i, item, sizeof item))
      continue;
    const char *name = std::strlen(item) > 3 ? item + 3 : "";
    if (!ana_batch) {
      char line[64];
      // The name is padded and cut to 32 characters, so a short name wipes out a longer one shown
      // before it. With the 15 characters in front the line takes 47, well within the buffer.
      std::snprintf(line, sizeof line, "Processing ELE %-32.32s", name);
      scr_puts(line, 24, 23, 0);
    }
    const int flag = ana_element_base_flag(&ana_scan_cursor, name);
    // A negative result means no flag could be read; the entry then keeps its value, which is 'B'
    // after the reset in ana_setup.
    if (flag >= 0)
      ana_element_flag_set(i, flag);
  }
  return 1;
}

// Looks the element up by its blank-padded name and returns the first byte of the base field, or
// -1 when the field is not located, would run past the buffer, or the read gives no record. The
// record is read into the shared RECBUF, so a caller must not expect an earlier record to still be
// there.
int ana_element_base_flag(DICTCUR *cur, const char *name) {
  const FLOCENTRY *base = floc_find(FLD_ELE_BASE);
  if (!base || base->offset + base->length > RECBUF_LEN)
    return -1;
  char key[ENT_NAME_LEN + 1];
  std::snprintf(key, sizeof key, "%-32.32s", name ? name : "");
  // The whole name: an element without a record of its own is not taken
  // for one whose longer name begins like it.
  const int len = adict_read_key(cur, RECBUF, RECBUF_LEN, key, ENT_NAME_LEN, ADICT_EQ);
  return len > 0 ? RECBUF[base->offset] : -1;
}

void ana_output() {
  const int16_t b = ana_analysis_bit;
  if (b & ANA_DCA) ana_report_dca(0, 2);
  if (b & ANA_EPA) ana_report_epa(0, 2);
  if (b & ANA_KVA) ana_report_kva(0, 2);
  if (b & ANA_SCR) ana_report_scr(0, 2);
  if (b & ANA_DMV) ana_report_dmv(0, 2);
  if (b & ANA_DNM) ana_report_dnm(0, 2);
  if (b & ANA_ERA) ana_report_era(0, 2);
}

int ana_run(const char *code) {
  ana_setup(code);
  // DD switches debugging on for the run; tested after the set-up, whose
  // DEBUG test would otherwise switch it off again at once.
  if (env_is_one("DD"))
    ana_debug = 1;
  if (SCAN_QUILL_DATABASE() == 0)
    return end_run();
  const int16_t b = ana_analysis_bit;
  // After the phases that can be ended, an abort ends the run (there is no
  // such check after Key Validation's explosion, nor in the last three).
  if (b & ANA_KVA) {
    // Cleared after the scan, so that a request left from before does not end the run at the first
    // check below.
    ana_abort = 0;
    ana_read_element_flags();
    if (ana_abort) return end_run();
    ana_explode_contents(1);
  }
  if (b & ANA_DCA) {
    ana_abort = 0;
    ana_explode_contents(1);
    if (ana_abort) return end_run();
    ana_dca_shared();
    if (ana_abort) return end_run();
    ana_dca_overlap();
    if (ana_abort) return end_run();
  }
  if (b & ANA_EPA) {
    ana_abort = 0;
    // The flags are read before the explosion and the diagram passes, and every phase up to the
    // fifth is followed by an abort check that closes the store.
    ana_read_element_flags();
    if (ana_abort) return end_run();
    ana_explode_contents(0);
    if (ana_abort) return end_run();
    ana_graph_passes();
    if (ana_abort) return end_run();
    ana_epa_phase_four();
    if (ana_abort) return end_run();
    ana_epa_phase_five();
    if (ana_abort) return end_run();
    ana_epa_phase_six();
  }
  if (b & ANA_DNM) {
    ana_abort = 0;
    ana_explode_contents(2);
    if (ana_abort) return end_run();
    ana_dnm_phases();
  }
  if (b & ANA_SCR)
    ana_scr_phase_one();
  if (b & ANA_DMV)
    ana_graph_passes();
  if (b & ANA_ERA)
    ana_graph_passes();
  ana_output();
  // Only now may the store go: the reports just written draw on the set that lives in it.
  end_run();
  return 1;
}
