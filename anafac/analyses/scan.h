// The dictionary scan: every analysis starts by reading the records of the
// entity types it needs, one type after the other in the order of the scan
// table, and filing each record into the lists and matrices of the analysis
// set (anarun.h). The record's fields are read through the field location
// table (floc.h); a field that did not resolve reads as absent. Also the
// small helpers through which the diagram passes reach the same lists.
//
// "Present" means that the field's first byte is above blank (0x80 and up
// included).
#pragma once

#include <cstdint>

#include "anafac/access/vq.h"
#include "dict/dictfile.h"

// One entry of the scan table.
struct SCANENTRY {
  uint8_t tag;              // not read by the scan
  int16_t value;            // not read by the scan
  char type[4];             // entity type code
  char codes[4][4];         // further codes, not read by the scan
  int16_t action;           // 1..12
  int16_t mask;             // analysis bits the type is scanned for
};
// The table, ended by an entry whose tag is 0.
extern const SCANENTRY ana_scan_table[];

// Scan state, shared with the element flags and the diagram passes: the
// scan cursor and the record length typinit gave.
extern DICTCUR ana_scan_cursor;
extern int ana_scan_reclen;

// 1 after every type; 0 when the user ended the analysis. A type that
// cannot be bound, a record that cannot be filed, an unknown action and a
// read that fails other than at the end of a type end the run through the
// error point (their text on the console).
int SCAN_QUILL_DATABASE();
// Files one record (read into the 6024-byte record buffer, used length len):
// 1, or 0 when a data store could not be filed.
int ana_scan_record(unsigned char *rec, int action, int len);
int ana_field_present(const unsigned char *field);
int ana_scan_daf_explosion(const char *flow, const char *type3, const char *target,
                           const char *label);
int ana_scan_das_record(const char *store, const char *record);
int ana_scan_graph(const unsigned char *file_field, int file_len, const unsigned char *rec);

// ---- helpers of the diagram passes ----------------------------------------
// The name that stands for an empty one in lists and reports.
inline constexpr char ANA_NOT_DESCRIBED[] = "** not described **";
// The diagram the passes have open (null when none).
extern VQHANDLE *ana_graph;
// The index (from 0) of the current diagram's object whose number is
// `number`; -1 when there is none.
int ana_graph_object_index(int number);
// 1 with the explosion name (the target item without its type code) when
// the data flow is in "DAF -> REC Data Flows"; else 0 and an empty text.
int ana_daf_target(const char *flow, char *out, int size);
// A blank process or flow name becomes "** not described **" (the flow in
// the caller's buffer of flow_size bytes), then ana_note_access.
void ana_note_flow_access(const char *process, int, int access, int, char *flow, int flow_size);
// Process (row of "Process Data Flows") and data flow (column), both added
// to their lists when absent: a cell already holding another access gets 3.
void ana_note_access(const char *process, const char *flow, int access);
// A four-character quantity field: the character and three blanks.
void ana_put_quantity(char *field4, char c);
// Binds the type on a cursor of its own and reads the entity by its whole
// name into RECBUF; the name (33 bytes) becomes empty when it is not there.
int ana_check_entity(const char *code, char *name);
// The rest of the text after its first token (one delimiter, or the longest
// run of other characters) copied to token (token_size bytes); null when the
// text is empty.
const char *ana_next_token(const char *text, char *token, int token_size);
// The token appended to out (out_size bytes); null, and nothing appended,
// when it begins with a delimiter and flag is 1.
char *ana_append_token(char *out, int out_size, const char *token, int flag);

// The ESC test of every long phase: a key waiting is read; ESC asks "Do you
// want to exit this analysis (Y,N)?" (row 19, column 16), and Y sets
// ana_abort. 1 when the user ended the analysis, else 0.
int ana_check_escape();
