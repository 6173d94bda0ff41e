// Relationship rows: the records of the relationship working lists and of
// the relationship reports, and the scan of the relationships that a form's
// fields hold.
//
// RELROW, a row, RELROW_LEN bytes:
//   0-35    key A: an ENTREF (type code, 32-character name) and one byte
//   36-71   key B: likewise
//   72-103  verb text, forward or inverse, 32 characters, blank-padded
//   104-107 entity id, int32: the id of the record whose form names the
//           other entity
//   108     0xFF
//   109-111 zero
// The form scan builds its keys with a blank as the byte after each ENTREF,
// so that the 104 bytes of a row compare as text (no NUL before the verb).
// The relationship upkeep's rows have the named entity as key A and the
// naming one as key B.
//
// Report rows begin with the same 104 bytes. A pairs-only row (definition
// domain flag 0x800) then holds the current record's id and 0xFF (109
// bytes); any other row its audit fields (record bytes 40-119) at 104-183,
// and the report formats' wide part behind them. The scan appends each
// occurrence's own bytes behind what rel_report_row built: those before its
// type code (or its name), then those after the 32-character name up to the
// occurrence's end.
#pragma once

#include <cstdint>

struct RELTYPE;
struct TYPEDESC;

enum : int {
  RELROW_LEN = 112,
  RELROW_KEYB = 36,
  RELROW_VERB = 72,
  RELROW_VERB_LEN = 32,
  RELROW_ID = 104,
  RELROW_MARK = 108,
  RELROW_PAIRS_LEN = 109,       // a pairs-only report row
  RELROW_AUDIT_LEN = 184,       // the first part of any other report row
  RELROW_SCAN_MAX = 512,        // what rpt_next_form_rel may write
  RELKEY_LEN = 36,              // a key of a row: ENTREF and a byte
  // Definition domain flags read here.
  RPT_PAIRS_ONLY = 0x800,
  // Filter flags of rpt_rel_filter.
  RPT_FILTER_ALL = 0x4000,      // every row passes
  RPT_FILTER_ANYDIR = 0x2000,   // neither verb nor direction is tested
  RPT_FILTER_FWD = 0x8000,      // the verb is not tested; direction 0
};

// The bytes a record of the type is read over: its record length, at most
// RECBUF_LEN (RECBUF_LEN for no type).
int rel_type_record_len(const TYPEDESC *t);
// A descriptor that stands for a type (not null, not an empty user slot).
bool rel_type_known(const TYPEDESC *t);

// Fills the first RELROW_ID bytes of a row: the two 36-byte keys and the
// verb text (NUL-ended or 32 characters), blank-padded to 32. 1.
int rel_row_make(const unsigned char *keya, const unsigned char *keyb, const char *verb,
                 unsigned char *row);
// The first part of a report row for a record and a partner key: the key
// pair given (104 bytes), or else the record's own key, the partner key and
// the verb text; then by the definition's domain flags the pairs-only part
// (the record's id and 0xFF) or the record's audit fields. -1 for a
// pairs-only row (109 bytes, nothing follows), 1 for a row of 184 bytes
// whose wide part the caller adds.
int rel_report_row(unsigned defflags, unsigned char *row, const unsigned char *keypair,
                   const unsigned char *record, const unsigned char *partner, const char *verb);

// Whether a row of (from type, to type, verb, direction) belongs to the
// relationship type: 1 or -2, also kept as the global status word.
int rpt_rel_filter(unsigned flags, const RELTYPE *e, int from, int to, int verb, int dir);
// With a wanted key: 1 when its 35 bytes equal the found key's, else -2.
// Without one: the filter, with the entry's own from type, verb and
// direction and the found type as the to type.
int rpt_rel_key_match(const unsigned char *wanted, const unsigned char *found, int foundtype,
                      unsigned flags, const RELTYPE *e);
// The next occurrence, from *occ on, of the entry's relationship field in
// the record (an entity record of the entry's from type, RECBUF_LEN bytes
// or the type's record length) that names an entity of a known type and
// passes the key match (against key B of a non-blank wanted row): the row
// for it, built with rel_report_row (the flags are also its domain flags),
// the verb's forward text and the occurrence's own bytes appended (at most
// RELROW_SCAN_MAX bytes in all). 1 with *occ the next occurrence, or -1 when
// none is left (or the entry has no field).
int rpt_next_form_rel(unsigned flags, const RELTYPE *e, const unsigned char *record,
                      const unsigned char *wanted, int *occ, unsigned char *row);
