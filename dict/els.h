// Entity lists: the Entity List entity (type ELS), read into and written
// from record lists as a chain of records, and the lists of entity keys the
// reports take as their input.
//
// ELSITEM, one item, 36 bytes: an ENTREF (3-character type code, 32-character
// name) and one byte (the form's item flag). A slot is in use when its
// reference is a valid key (type_key_valid). Record lists of entity keys use
// the same layout.
//
// ELSREC, the Entity List record, ELSREC_LEN (5068) bytes:
//   0-119     the entity record header (dict/entity.h)
//   120-211   the rest of the form's data (alternate name, definition)
//   212-243   continuation list name, 32 characters, blank-padded; blank
//             when the list does not continue
//   244-5067  134 ELSITEM slots
// A record with k slots filled is handed to the store with the length
// 5068 - (134 - k) x 36 (the store keeps what is significant of it).
//
// A chain is the first record and the records its continuation names reach,
// one after another; a name met before in the chain (compared as the 32
// characters stand) ends it, so a chain that loops back counts each record
// once. Automatic continuation names are the list's trimmed name, cut to 29
// characters when it has 30 or more, ".", and the number k of the
// continuation (1 to 99).
#pragma once

#include <cstdint>

#include "dict/entity.h"

enum : int {
  ELSITEM_LEN = 36,
  ELSKEY_LEN = 35,          // the item's type code and name
  ELS_TYPE = 43,            // type number of the Entity List type
  ELSREC_LEN = 5068,
  ELSREC_CONT_OFF = 212,    // continuation list name
  ELSREC_ITEMS_OFF = 244,   // the first slot
  ELSREC_SLOTS = 134,
  ELS_AUTO_BASE = 29,       // characters of the name an automatic continuation keeps
  ELS_AUTO_MAX = 99,        // the highest continuation number (two digits)
};

// One item, read and written field by field.
struct ELSITEM {
  unsigned char ref[ENTREF_LEN] = {};  // type code and name
  uint8_t flag = 0;

  static ELSITEM read(const unsigned char *p);
  void write(unsigned char *p) const;
};

// The parts of an Entity List record in a buffer.
struct ELSREC {
  unsigned char *rec;
  unsigned char *cont() const { return rec + ELSREC_CONT_OFF; }
  unsigned char *slot(int i) const { return rec + ELSREC_ITEMS_OFF + i * ELSITEM_LEN; }
  // The length the record is stored with when k slots are filled.
  static int stored_length(int k) { return ELSREC_LEN - (ELSREC_SLOTS - k) * ELSITEM_LEN; }
};

// The records of the chain that starts at the record in `record` (a buffer
// of RECBUF_LEN bytes), reading each continuation into the buffer; then the
// first record is read again into the buffer or, when it is not stored, the
// buffer becomes a new record (code ELS, the name, add stamps). At least 1.
int els_count_chain(unsigned char *record);
// Appends every valid item of every record of the chain to `list` (36-byte
// records), in record and slot order. 1, or -2 (an append or a read failed;
// a read failure is reported).
int els_read_chain(unsigned char *record, int list);
// Stores `list` as the chain of the Entity List in `record`: 134 items a
// record, the old chain's records reused in their order, new continuations
// named by the user (ask set: "Name", ESC gives message 0 and 26, a name
// that exists message 9 and the question again) or automatically (a name
// some entity list already holds is passed over for the next number); old
// records past the new end are kept linked and emptied. Shows the count over
// "     Entities in List". 1, 26, or -2 after its message (a list that would
// need an automatic continuation number above 99 is refused before anything
// is written; a failing store is reported).
int els_write_chain(unsigned char *record, int list, int ask);
// 1 when an item of the list equals the 35-byte key, or holds a '*' and
// matches the key as a pattern (both trimmed; '*' any run of characters);
// else 0.
int els_contains(int list, const unsigned char *key);
// Sorts a list of items by their 35-byte reference as text, ascending.
int els_sort(int list);
// The next item of the record list `list` at or after *pos and at or before
// index `last` whose 35-byte reference differs from the item before it (in
// a sorted list: each item once), into `item` with its byte 35 set to 0;
// *pos moves past it. 1, 102 when none is left, or the list's failing
// status.
int els_next_distinct(int list, int32_t *pos, unsigned char *item, int32_t last);
// Appends to R the set operation (RL_UNION, RL_INTERSECT, RL_SYMDIFF,
// RL_DIFF of dict/rlist.h) of the sorted item lists A and B, each item
// once, compared by its 35-byte reference; items are appended with byte 35
// at 0. 1, or a list's failing status.
int els_merge(int a, int b, int op, int r);
// The save operation of the Entity List type: the valid items move to the
// front in their order, their type codes upper-cased; every other slot's 35
// bytes become zero. 1.
int els_compact(unsigned char *record);
// The automatic name of the k-th continuation of the list named `name` (32
// characters) into out (32 characters, blank-padded).
void els_auto_name(const unsigned char *name, int k, unsigned char *out);
