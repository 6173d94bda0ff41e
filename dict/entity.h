// Dictionary records: the stored key, the entity record in memory and the
// shared record buffer.
//
// Every dictionary record (project dictionary "pcqdd", system dictionary
// "sld") begins with its stored key, ENTKEY, bytes 0-33:
//   byte 0      key class: 0 control record, 1 entity, 2 relationship record
//               derived from forms, 3 graph relationship record, 9 rename
//               marker (copy of an entity under its old name)
//   byte 1      type number of the entity type (0 for the control record)
//   bytes 2-33  name, 32 characters, blank-padded, no terminator
// and byte 34 of every stored record is 0.
//
// In memory a record begins with its ENTREF instead: the 3-character type
// code followed by the 32-character name (bytes 0-34). Reading turns the
// stored key into the ENTREF (name moves from bytes 2-33 to 3-34), writing
// turns it back.
//
// ENTREC, the entity record in memory (at most RECBUF_LEN bytes):
//   0-34    ENTREF (type code, name)        35      not interpreted
//   36-39   entity id, signed 32-bit (index 1 of the dictionary)
//   40-55   last modified by (16)           56-59   modification date YYMMDD
//   60-61   modification count (int16)      62-77   added by (16)
//   78-81   date added YYMMDD               82-97   last project (16)
//   98-113  locked by (16)                  114-117 lock date YYMMDD
//   118     lock flag: 'L' locked, 0 free   119     not interpreted
//   120-    the type's data: form data of key class 1 records, the
//           relationship entries of key class 2 and 3 records (entry count
//           uint16 at 120, byte 122 zero, 13-byte entries from 123)
//
// Stored length of a record (the length written, not the caller's):
//   key class 1: 121 + the offset of the last significant byte of the form
//                data (from byte 120), or 120 when the data is all blank;
//   other:       (n / 10 + 1) * 130 + 123, n = the entry count at byte 120.
//
// All numbers are little-endian; every field is read and written at its
// byte offset.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int {
  ENT_KEY_LEN = 34,       // stored key
  ENT_NAME_LEN = 32,
  ENT_CODE_LEN = 3,
  ENTREF_LEN = 35,        // type code + name
  ENT_ID_OFF = 36,
  ENT_MODBY_OFF = 40,
  ENT_MODDATE_OFF = 56,
  ENT_MODCOUNT_OFF = 60,
  ENT_ADDBY_OFF = 62,
  ENT_ADDDATE_OFF = 78,
  ENT_PROJECT_OFF = 82,
  ENT_LOCKBY_OFF = 98,
  ENT_LOCKDATE_OFF = 114,
  ENT_LOCKFLAG_OFF = 118,
  ENT_DATA_OFF = 120,     // the type's data
  ENT_HDR_LEN = 120,
  RECBUF_LEN = 6024,      // the shared record buffer
  REL_COUNT_OFF = 120,    // entry count of relationship records
  REL_ENTRY_LEN = 13,
  REL_BLOCK = 10,         // relationship records grow by blocks of 10 entries
};

// Key classes.
enum : unsigned char {
  KEY_CONTROL = 0,
  KEY_ENTITY = 1,
  KEY_RELFORM = 2,
  KEY_RELGRAPH = 3,
  KEY_RENAME = 9,
};

// The shared record buffer of the program: every entity type's record slot
// points at it once a cursor is attached.
extern unsigned char RECBUF[RECBUF_LEN];

// Little-endian field access at an explicit offset.
inline int32_t ent_get32(const unsigned char *p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline void ent_put32(unsigned char *p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
  p[2] = static_cast<unsigned char>(u >> 16);
  p[3] = static_cast<unsigned char>(u >> 24);
}
inline uint16_t ent_get16(const unsigned char *p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline void ent_put16(unsigned char *p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// Turns the stored key at the front of rec into the ENTREF with the given
// 3-character type code (name from bytes 2-33 to 3-34).
void ent_key_to_ref(unsigned char *rec, const char *code);
// Turns the ENTREF at the front of rec into the stored key (name from bytes
// 3-34 to 2-33, byte 34 zero).
void ent_ref_to_key(unsigned char *rec, unsigned char keyclass, unsigned char typenum);
// Copies a name into a 32-character blank-padded field: at most n bytes of
// the source, stopping at a NUL.
void ent_pad_name(unsigned char *field, const char *name, int n);

// Stored length of a record that is not an entity (key class 2, 3, 9 ...):
// from the entry count at byte 120.
int ent_rel_stored_length(const unsigned char *rec);
// Stored length of an entity record from the offset of its last significant
// form data byte (form_data_end: -1 when all is blank).
int ent_stored_length(int data_end);
