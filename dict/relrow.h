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
  RELROW_WIDE_MAX = 786,        // the widest diagram row
  REL_LABEL_LEN = 60,           // an entity's label
  REL_FORM_WIDE_MAX = 602,      // the widest wide part of a form-held row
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

// The longest report row the relationship type gives (without the
// pairs-only flag): the first part, then for a type held in a form field
// the occurrence's own bytes, for a type drawn in diagrams its widest wide
// part.
int rel_row_length(const RELTYPE *e);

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

// ---- labels and the wide part of form-held rows -----------------------------
// The wide part behind the first part (184 bytes) of a report row built from
// a relationship held in a form, in the shape the navigation flags choose
// (blank-filled; a label only where its flag asks for it; "the record" is the
// entity whose form holds the relationship):
//   0x200 (602 bytes): 0-59 label of the first key's entity (0x1000),
//         108-167 label of the second's (0x4000), 506-508 the record's type
//         code, 509-540 its name, 542-601 its 60 characters at byte 152; the
//         first key is key A, key B when the type's direction byte is set;
//   0x100 (600): 0-59 label of key A's entity (0x1000), 108-167 of key B's
//         (0x2000), 504-506 type code, 507-538 name, 540-599 the 60
//         characters at byte 152;
//   0x40 (120): 0-59 the record's 60 characters at byte 152, 60-119 label of
//         the chosen key's entity (0x1000);
//   none of these (120): as 0x40, the label under flag 0x4000.
// The chosen key is key A when the direction byte is set or the verb text is
// "Contained-In", else key B.
// A label is the 60 characters of the entity's field whose name begins with
// "Label" (in any case), looked for among the first three input fields of
// the first page of its type's form.
enum : unsigned {
  REL_NAV_SHAPE_CHOSEN = 0x40,
  REL_NAV_SHAPE_PAIR = 0x100,
  REL_NAV_SHAPE_GRAPH = 0x200,
  REL_NAV_LABEL_A = 0x1000,
  REL_NAV_LABEL_B = 0x2000,
  REL_NAV_LABEL_C = 0x4000,
};

// One label cache: the type code last used, its descriptor and the record
// offset of its "Label" field (-1: none).
struct RELLABEL {
  char code[4] = {};
  const TYPEDESC *type = nullptr;
  int offset = -1;
};
// The label of the entity the key names (type code and name) into out (60
// characters, blank when there is none). With `changed` the type's form is
// loaded from the system forms file to find the field's record offset,
// kept in *offset. The entity is read by its key, as far as its label
// reaches. 1, or -2 with a blank label (no such field, no such entity).
int rel_label_text(const unsigned char *key, char *out, int changed, int *offset, const TYPEDESC *type);
// rel_label_text through a cache: the form is loaded when the key's type
// differs from the cache's; a failure clears the cache.
int rel_label_cached(RELLABEL *cache, const unsigned char *key, char *out);
// Writes the wide part from byte 184 of a row whose first part is built,
// for the record and the relationship type: the row's whole length.
int rel_form_row_shape(unsigned navflags, const RELTYPE *e, unsigned char *row, const unsigned char *record,
                       RELLABEL caches[3]);
