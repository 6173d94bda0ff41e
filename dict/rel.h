// Relationship verbs, relationship types, relationship fields and the graph
// maps, as loaded from "sld.cmp" (dict/meta.h), with their look-ups, the text
// form of a relationship type, the relationship-type iterator and the reading
// of the relationship fields of a type's form.
#pragma once

#include <cstdint>

struct FORMDEF;
struct TYPEDESC;

// A verb; the table ends with code 0xFF.
struct RELVERB {
  uint8_t code;
  uint8_t flags;            // bit 0: its relationships are held in forms
  const char *fwd;          // forward text, trimmed, at most 32 characters
  const char *inv;          // inverse text
};

// A relationship type; the table is grouped by from type and ends with an
// entry whose verb, from and to are 0xFF.
struct RELTYPE {
  uint8_t verb;
  uint8_t from;
  uint8_t to;               // 0 (ANY) stands for any type
  uint8_t flags;            // bit 0 held in a form field, bit 1 structure
  const char *name;         // null when none
  // 1 when last found through the inverse text. The byte is shared: every
  // look-up by name or row sets it, so a caller that keeps an entry across
  // other look-ups keeps the direction it found with it.
  uint8_t dir;
  uint16_t word;            // carried from the metamodel file
  int16_t field;            // RELFIELD index, 255 when not in a form field
};

enum : int {
  REL_NOFIELD = 255,
  REL_NAME_MAX = 40,        // a relationship type's name: code, verb text, code
  REL_FLAG_FORM = 1,
  REL_FLAG_STRUCT = 2,
  VERB_FLAG_FORM = 1,
};

// Where a form holds the names of related entities: a repeated group.
// Offsets count from the start of the type's data (record byte 120).
struct RELFIELD {
  int16_t first;            // offset of the first occurrence
  int16_t typeoff;          // type code in an occurrence, -1: fixed by to type
  int16_t nameoff;          // name in an occurrence
  int16_t count;            // occurrences
  int16_t stride;           // bytes from one occurrence to the next
  int16_t namelen;          // at most 32 used
};

// Graph-type entry (G); the tables end with a first byte 0xFF.
struct GRAPHENT {
  uint8_t type;
  uint8_t b1;               // bit 0: connection ends ordered; bit 1: order
  uint8_t b2;               // an object symbol marking the first end
};
// Connection map entry (C).
struct CONNMAP {
  uint8_t graph;
  uint8_t symbol;
  uint8_t entity;
  uint8_t more[5];
};
// Object map entry (O).
struct OBJMAP {
  uint8_t graph;
  uint8_t symbol;
  uint8_t entity;
  uint8_t more[8];
};
using GRAPHMAP = GRAPHENT;

inline bool rel_is_end(const RELTYPE &e) {
  return e.verb == 0xFF && e.from == 0xFF && e.to == 0xFF;
}

extern RELVERB *relverbtab;
extern RELTYPE *reltypetab;
extern RELFIELD *relfieldtab;
extern GRAPHENT *graphtab;
extern CONNMAP *conntab;
extern OBJMAP *objtab;

// Verbs. Texts are 32 characters, blank-padded (or shorter and ended by a
// NUL); they compare trimmed and ignoring case, the forward text first.
RELVERB *rel_verb_by_code(int code);
RELVERB *rel_verb_by_text(const char *text, int *inverse);
int rel_verb_code(const char *text, int *inverse);  // the code, or -2

// Relationship types
// The descriptors of both ends, exchanged when the direction byte is set.
int rel_type_ends(RELTYPE *e, TYPEDESC **from, TYPEDESC **to);
// "FROM verb TO" with the type codes (mode 3) or the type names (mode 32);
// out holds at least 100 bytes. 1, or -2 for an unknown verb or type.
int rel_format_type(RELTYPE *e, char *out, int mode);
// A name of code, blank, verb text, blank, code (at most REL_NAME_MAX
// characters read): its entry, with the direction byte set to how it was
// named; null when any part is unknown.
RELTYPE *rel_parse_type_name(const char *name);
// Index of (from, verb, to), the ends exchanged with inverse; -1 none.
int rel_find_type(int from, int verb, int to, int inverse);
// A relationship row (key A 36, key B 36, verb text 32, ...): the keys in
// relationship order (36 bytes each), the verb code and the inverse flag.
int rel_row_split(const unsigned char *row, unsigned char *key1,
                  unsigned char *key2, int *verb, int *inverse);
// The index of the row's relationship type (direction byte set), or -1.
int rel_row_type_index(const unsigned char *row);
// Whether the entry is a Record (2) to ANY, Element or Record relationship
// through the verb whose forward or inverse text is "Contains": its
// related type comes from the kind character of the element list.
bool rel_is_record_contains(const RELTYPE &e);

// Iterator
struct RELITER;
using RELSTEP = int (*)(int *index, int *dir, RELITER *it);
struct RELITER {
  uint8_t to;               // 255 any
  uint8_t verb;             // 255 any
  uint8_t mode;             // 0 one direction, 1 also the inverse
  uint8_t skip_struct;      // skip flags bit 1
  uint8_t only_form;        // keep only flags bit 0
  uint8_t skip_form;        // skip flags bit 0
  uint8_t from;             // 255 any
  TYPEDESC *fromd;
  TYPEDESC *tod;
  int16_t status;           // 1 positioned, -1 exhausted, 10-14 start error
  int16_t dirfound;         // 0 forward pass, 2 inverse pass
  int16_t pos;              // next index to examine
  RELSTEP next;
  uint8_t inverse_done;     // the inverse pass has begun
};
// From type as given, to type and verb any, mode 1, no filters; -2 for null.
int rel_iter_init(RELITER *it, int from);
// Validates and chooses the stepping: 1, or 10 unknown from type, 11
// unknown to type, 12 unknown verb, 13 bad mode, 14 null iterator.
int rel_iter_start(RELITER *it);
// it->next: 1 with the index and direction (0 forward, 2 inverse pass), -1
// when exhausted, 14 null iterator, 15 null index pointer.
int rel_iter_next(RELITER *it, int *index, int *dir);

// Relationship fields
// Whether the data offset (over all pages) of the field under the cursor
// holds a relationship of type t; the related type is read from t's record
// buffer (t->recbuf), in the occurrence the offset names, or, for a form
// field in a scroll region, the one on the cursor's line: position is then
// the line offset in bytes from the field's first line. 1 with the type; 3
// when the type cannot be determined; -2 when no relationship field lies
// there.
int rel_field_at_offset(TYPEDESC *t, int offset, int position, int *type,
                        FORMDEF *form);
// Record offset (120 + data over all pages) of input field `field` (its
// index in the page's input definitions) through its first placement, or -1
// when that placement lies in no scroll region. A field without a placement
// shows message 45, waits for a key and returns -2.
int rel_form_field_offset(FORMDEF *form, int field, int *offset);
// The related entity's name from an occurrence (its first byte), 32
// characters blank-padded.
int rel_field_name(const unsigned char *occ, const RELFIELD *f, char *name);
// The type of the entity an occurrence names: the element-list kind for a
// Record's "Contains", else the to type or the stored type code (unknown:
// type 0 and -2).
int rel_field_type(const unsigned char *occ, const RELTYPE *e, int *type);

// Graph maps: 1 and the entry, or -2.
int graph_type_entry(int type, GRAPHENT **out);
int conn_map_by_entity(int entity, CONNMAP **out);
int obj_map_by_entity(int entity, OBJMAP **out);
// By the symbol number of a diagram record (its connection or object).
int conn_map_by_symbol(int graph, int symbol, CONNMAP **out);
int obj_map_by_symbol(int graph, int symbol, OBJMAP **out);
int conn_symbol_for_entity(int entity, int *symbol, int graph);
int obj_symbol_for_entity(int entity, int *symbol, int graph);
// The entity type of an object ('A') or connection ('B') map entry; other
// kinds give 255 and -2.
int graph_map_entity_type(int kind, const void *entry, int *type);
