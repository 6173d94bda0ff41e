// One analysis run: the analysis chosen by its code, the page file and the
// analysis set ANASET of named lists and matrices created for it, the scan
// of the dictionary into them, the phases of the analysis, its output
// driver, and the page file deleted. Also the request and the run-wide
// settings that the main program fills and the phases and drivers read.
//
// List items are entity references as text: the 3-character type code
// followed by the name trimmed of leading and trailing blanks (no padding).
// Lists keep the order in which their items were first added (the scan's
// order); every report follows it.
#pragma once

#include <cstdint>

struct VLIST;
struct MATRIX;
struct DICTCUR;

// Analysis bits.
enum : int16_t {
  ANA_DCA = 0x01,   // Record Content
  ANA_EPA = 0x02,   // Element Access & Derivation
  ANA_SCR = 0x04,   // Screen/Report Data Usage
  ANA_KVA = 0x08,   // Key Validation
  ANA_DMV = 0x10,   // Data Model Validation
  ANA_DNM = 0x20,   // Data Normalization
  ANA_ERA = 0x40,   // Entity-Relationship Validation
};

// ---- the request (filled by the main program) ---------------------------
// ANAREQ, the batch request: 0 '/', 1-3 batch code, 4 not read, 5 output
// kind ('R' reports, 'M' matrices), 6 item ('1'..'8' or 'A'), 7 separator,
// 8 on the parameter text. Zero-filled: a short request has an empty
// parameter.
enum : int { ANAREQ_LEN = 80, ANA_OUTNAME_LEN = 34, ANA_ELEMENT_LEN = 33 };
extern char ANAREQ[ANAREQ_LEN + 1];
extern char ana_batch_output[ANA_OUTNAME_LEN];
extern int16_t ana_dca_threshold5;
extern int16_t ana_dca_threshold6;
extern char ana_dmv_arrow_answer[2];
extern char ana_epa_processing_element[ANA_ELEMENT_LEN];
extern char ana_epa_trace_element[ANA_ELEMENT_LEN];
// The parameter text of ANAREQ (from position 8; empty for a short one).
const char *ana_request_parameter();

// ---- run-wide flags -----------------------------------------------------
extern int16_t ana_analysis_bit;
extern int16_t ana_scan_bit;        // the copy the scan reads
extern int16_t ana_abort;
extern int16_t ana_debug;
extern int16_t ana_write_allowed;

// ---- the analysis set ---------------------------------------------------
struct ANASET {
  // Lists of every analysis, in the order they are created.
  VLIST *output_list, *graph_files, *graph_refs, *process_list, *flow_labels_by_flow;
  VLIST *records, *content_records, *elements, *process_names, *flow_labels;
  VLIST *daf_flows, *daf_targets, *flows_without_records, *das_stores, *das_record_keys;
  VLIST *das_records, *stores_without_records, *das_index_elements, *empty_records;
  VLIST *entity_list, *spare_list;
  // Matrices of every analysis.
  MATRIX *record_flags, *rec_contains_rec, *shared_count, *overlap;
  // Only for some analyses (null otherwise).
  MATRIX *design_shared, *design_contents;
  VLIST *scrrep_list;
  MATRIX *rec_contains_ele, *records_in_stores, *store_index_elements;
  MATRIX *contents_all, *contents_all_b;
  MATRIX *data_relationships;
  VLIST *dnr_list, *dnr_records;
  MATRIX *dnr_to_record;
  VLIST *dmd_lists[3];
  VLIST *era_lists[2];
  VLIST *dar_list;
  MATRIX *entity_record_rels, *entity_records;
  VLIST *entity_record_list;
  MATRIX *rec_dependencies, *rec_occur, *ele_occur;
  VLIST *epa_processes, *epa_flows, *epa_flow_elements;
  MATRIX *process_flows, *flow_contents_one, *flow_contents_all, *process_element_access;
};
extern ANASET anaset;

// The element flag table: the Base/Derived character of each item of
// "Element Entities" by its index, 'B' until set. It starts with 5000
// entries and grows with the list.
void ana_element_flags_reset();
int ana_element_flag(int index);
void ana_element_flag_set(int index, int flag);

// ---- the run ----------------------------------------------------------------
void ana_select_analysis(const char *code);
void ana_setup(const char *code);
// 1 after a complete run; 0 when the user ended it (no output, no page file).
int ana_run(const char *code);
void ana_output();
// 1, or 0 when the user ended the analysis.
int ana_read_element_flags();
// The first byte of the "Base or Derived" field of the element whose whole
// name is `name` (at most 32 characters; the cursor bound to ELE, the record
// read into RECBUF); -1 when there is no such element or the field did not
// resolve.
int ana_element_base_flag(DICTCUR *cur, const char *name);
