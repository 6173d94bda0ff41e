// Relationship records: what an entity learns of the entities that name it.
//
// When a form names another entity in a relationship field (a Record's
// element list naming an Element), the referencing entity keeps the name in
// its own data and the referenced entity gets an entry in its relationship
// record. Every add, modify and delete of an entity through the store keeps
// these records in step (rel_derive_from_record, the store's rel_derive
// hook). Diagram relationships use the same records (class 2 under both ends
// and class 3 under the graph).
//
// RELREC, a relationship record, key class 2 (form and diagram entries
// under an entity) or 3 (a graph's entries about its connections); in
// memory, and read into and written from a buffer of RECBUF_LEN bytes:
//   0-119   the entity record header (dict/entity.h): the ENTREF of the
//           entity it belongs to, an entity id of its own, audit fields
//           stamped as an add when the record is made
//   120-121 entry count n, uint16, at most 447
//   122     zero
//   123-    n entries of 13 bytes (447 slots: 5934 bytes in memory); every
//           byte behind the n-th entry is zero
// Stored length (n / 10 + 1) * 130 + 123 bytes: the record grows by blocks
// of ten entries; 447 entries are stored with 5973 bytes.
//
// RELENT, an entry, 13 bytes:
//   0-3   entity id A, int32      4   type number of A
//   5-8   entity id B, int32      9   type number of B
//   10    verb code               11  direction: 0 forward, 1 inverse
//   12    origin: 0xFF derived from a form field, 0 from a diagram
// An entry derived from a form says that the entity with that id (both ids
// the referencing entity's, both types its type) relates to the record's
// owner through the verb, seen from the owner: direction 1, origin 0xFF.
//
// Entries are kept in ascending order of direction, verb, type B, id A and
// id B (ids signed). No two entries of one (direction, verb, type B) group
// are equal in id A and id B.
//
// "rels.log", in the current directory, takes the entries that do not fit
// (CR LF line ends, appended), a group of five lines per entry:
//   Relationship limit reached for <code> <name>,
//   when processing <code> <name of the entity with id A>.
//   Overflow relationship:
//   <code> <name> <verb text> <code> <name of the entity with id B>.
//   (empty)
// where <code> <name> on lines 1 and 4 name the full record's owner, names
// are trimmed, and the verb text is the inverse one for direction 1. An id
// that the project dictionary does not hold (the entity being added) is
// written with the type code and name of the record being derived.
#pragma once

#include <cstdint>

#include "dict/entity.h"

struct DICTCUR;
struct TYPEDESC;
struct RELVERB;

enum : int {
  REL_MAX = 447,                     // entries of one record
  REL_ENTRIES_OFF = 123,
  REL_REC_LEN = REL_ENTRIES_OFF + REL_MAX * REL_ENTRY_LEN,  // 5934
  REL_ORIGIN_FORM = 0xFF,
  REL_DIR_FORWARD = 0,
  REL_DIR_INVERSE = 1,
  // rel_apply_entry and rel_update_entry operations.
  REL_OP_REMOVE = 1,
  REL_OP_ADD = 2,
  // rel_derive_from_record operations (those of the store).
  REL_DERIVE_ADD = 1,
  REL_DERIVE_DELETE = 2,
  REL_DERIVE_MODIFY = 3,
};

struct RELENT {
  int32_t ida = 0;
  uint8_t typea = 0;
  int32_t idb = 0;
  uint8_t typeb = 0;
  uint8_t verb = 0;
  uint8_t dir = 0;
  uint8_t origin = 0;
};

// The 13 bytes of an entry, field by field.
RELENT rel_entry_get(const unsigned char *p);
void rel_entry_put(unsigned char *p, const RELENT &e);
// The entry count of a record and entry i (0-based, below the count).
int rel_entry_count(const unsigned char *rec);
RELENT rel_entry_at(const unsigned char *rec, int i);

// Reads the relationship record of key class 2 or 3 of an entity (type
// number, or 255 to take the type by its code; 32-character name) into buf
// (RECBUF_LEN bytes), through a cursor of its own on the project
// dictionary: 1; 101 when there is none; -2 for an unknown type; 999 for a
// record that claims more than 447 entries; other failures of the read as
// they come. Remembers the key class for the cascades.
int rel_read_record(int typenum, const char *code, const char *name, int keyclass,
                    unsigned char *buf);
// The key class of the last rel_read_record.
extern int rel_last_keyclass;
// Writes the record (a buffer of RECBUF_LEN bytes, zeroed here behind its
// entries): a count below 1 deletes the stored record (nothing when there
// is none); otherwise it is added (isnew) or rewritten. A failure is
// reported (msg_report_status) and returned.
int rel_write_record(int typenum, const char *code, const char *name, int keyclass,
                     unsigned char *rec, int isnew);
// Deletes the record if there is one: 1, or the failing status.
int rel_delete_record(int typenum, const char *code, const char *name, int keyclass);
// A new record (REL_REC_LEN bytes zero-filled) for the entity of that code
// and name, with a new entity id and add audit stamps: 1, or the stamp's
// -2.
int rel_new_record(const char *code, const char *name, unsigned char *rec);

// Inserts in order; an entry equal in id A, id B, direction and verb to the
// one it would follow is not inserted again, nor one beyond 447. Always 1.
int rel_insert_entry(const RELENT *e, unsigned char *rec);
// Removes the first entry equal in id A, id B, direction, verb and type B
// and zeroes the freed slot; nothing when there is none. Always 1.
int rel_remove_entry(const RELENT *e, unsigned char *rec);
// REL_OP_ADD inserts (a full record logs the entry to "rels.log" instead
// and gives 447); REL_OP_REMOVE removes; 1.
int rel_apply_entry(unsigned char *rec, const RELENT *e, int op);
// Applies one entry to the class 2 record of the entity that key (an
// ENTREF) names, read into RECBUF and written back: made when an add finds
// none, deleted when a remove empties it. A remove from an entity without a
// record changes nothing. A full record: the entry goes to "rels.log" and,
// once in the run, the notice on the message line with a key wait. 1, or
// the status of a failed read or write (both reported). `flags` is carried
// for the callers; no flag is defined.
int rel_update_entry(const unsigned char *key, const RELENT *e, int flags, int op);
// Appends the entry's group of lines to "rels.log": 1, or -2 after the
// message that the log cannot be written.
int rel_log_overflow(const unsigned char *rec, const RELENT *e);
// The limit notice has been shown in this run.
extern bool rel_limit_noticed;
// The record being derived while a derivation runs (else null): names the
// ids of the log that the dictionary does not hold yet.
extern const unsigned char *rel_deriving;

// The store's relationship upkeep (dict_hooks.rel_derive): before the
// record of cursor `cur` is added (1), deleted (2) or rewritten (3), the
// class 2 records of every entity its form names follow. A modify compares
// the rows of the new record with those of the stored one by the named
// entity and the verb, and touches only the records of what was removed or
// added. The record (for a modify also RECBUF) holds the caller's record
// again afterwards, whatever the result. 1, or the first failing status.
// Writes to the system dictionary keep no relationship records: 1 at once.
// `flags` is carried for the store; no flag is defined.
int rel_derive_from_record(DICTCUR *cur, unsigned char *rec, int flags, int op);
// Appends the record's relationship rows (dict/relrow.h: key A the named
// entity, key B the record's own) to a list of RELROW_LEN-byte rows, sorted
// by key A and the verb when there are several: 1, or a list failure.
int rel_rows_from_record(TYPEDESC *t, const unsigned char *rec, int list);
// The form-derived entry of a row: both ids the row's entity id, both
// types the type of key B, the verb's code, direction 1, origin 0xFF. 1, or
// -2 when key B's type or the verb is unknown.
int rel_row_to_entry(const unsigned char *row, const RELVERB *verb, RELENT *out);
