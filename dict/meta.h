// The entity-type table and the metamodel file "sld.cmp".
//
// Every dictionary record belongs to an entity type: a descriptor with its
// 3-character code, type number (the second byte of every stored key), name,
// form and record length. The table holds 44 built-in types and 40 slots for
// user-defined types (numbers 50-58 and 70-100). Loading "sld.cmp" fills and
// overrides the table and builds the relationship tables (dict/rel.h); it also
// writes the label file "SLD.LST" that the Summary report reads.
#pragma once

#include <cstddef>
#include <cstdint>

struct FORMDEF;
struct DICTCUR;

enum : int {
  META_NTYPES = 84,         // descriptors in typetab
  META_NBUILTIN = 44,
  META_NUSER = 40,
  META_RECBUF = 6024,       // the shared record buffer: the longest record
  META_DATA = 120,          // start of a record's form data
};

// One entity-type descriptor.
struct TYPEDESC {
  char code[4];             // 3 characters and a NUL (compared ignoring case)
  uint8_t number;           // unique in the table
  const char *name;         // NUL-ended, at most 32 characters; null: empty slot
  const char *form;         // 16-character form name (NUL after); null: empty
  uint16_t reclen;          // buffer length for the type's records
  int16_t firstrel;         // index of its first relationship type, -1 none
  char kind;                // 'S' graph, 'L' design file, 'I' data entry, 0
  int16_t fnoff;            // offset of the 12-character file name; -1, 0 none
  char ext[4];              // extension code and NUL ("" when kind is 0)
  // run-time slots, empty at start
  FORMDEF *formp;           // the loaded form
  DICTCUR *cursor;          // the type's ring cursor
  unsigned char *recbuf;    // the record buffer once a cursor is attached
  // storage of the texts the metamodel gives (name and form point here)
  char name_buf[33];
  char form_buf[17];
};

// The 84 descriptors in search order followed by a null pointer.
extern TYPEDESC *typetab[META_NTYPES + 1];

// 0 not loaded, 2 loaded; set by the loader, read by dict_open/dict_close.
extern int meta_loaded;
// Path of "SLD.LST" (FORM directory), empty until the first load; a host
// path of any length.
constexpr size_t META_LST_PATH_SIZE = 4096;
extern char meta_lst_path[META_LST_PATH_SIZE];
// One record of "SLD.LST" (its layout: dict/metafile.h): the two Summary
// list columns of a type, labels as stored (16 characters and a NUL).
struct LSTREC {
  uint8_t type;
  uint16_t off1, width1;
  char label1[17];
  uint16_t off2, width2;
  char label2[17];
};
// Reads the record of type number n: 1, or -2 when no label file path is
// set or the file cannot be opened or read that far.
int meta_lst_read(int n, LSTREC *out);
// The two 33-byte label buffers of the Summary columns (null until a
// section L has been read).
extern char *meta_label1;
extern char *meta_label2;

// Load and free the metamodel by the load mode letter of the shared block
// hand-over (sb_load_mode, ui/shared.h): 'A' everything, 'T' only the
// relationship types, fields and labels, reloaded at each dictionary open.
// meta_load: 1, or -2 after its message; on failure nothing of this load
// stays (the type table is back to its built-in values, the tables are
// freed) and meta_loaded stays 0, so that dict_open can close the file.
int meta_load();
// Why the last meta_load failed, for callers that answer with statuses of
// their own: none, no memory, "sld.cmp" not opened, a section cut short.
// Anything else is a damaged file.
enum : int { META_FAULT_NONE, META_FAULT_MEMORY, META_FAULT_OPEN, META_FAULT_SHORT };
extern int meta_fault;
int meta_free();
// Put every descriptor back to its built-in values (empty user slots).
void meta_reset_types();

TYPEDESC *type_by_number(int n);       // or null
int type_user_slot(int n);             // 0-39, or -1
// By code when the trimmed text has 3 characters; with length 32 then by
// name. Ignoring case; null when none (a blank text names no type).
TYPEDESC *type_by_code_or_name(const char *text, int length);
int type_number_by_code(const char *code);  // or -2
int type_code_known(const char *code);      // 1 or -2
// A 32-character entity name: 1 when it starts above blank and holds no
// '*' or control character before its trimmed end; else -2.
int type_name_valid(const char *name);
// ref: an ENTREF, 3-character code followed by the 32-character name.
int type_key_valid(const void *ref);
// A leading blank (or less) becomes '*'; 1 when the 32 characters then hold
// a '*', else 0.
int type_name_wildcard(char *name);
int type_is_graph(int n);              // in the graph-type table: 1, else -2
int type_is_graph_content(int n);      // in a connection or object map: 1, else -2
// The types of the metamodel itself and the two list types (36, 37 and
// 60-68): left out of type lists and of report walks over all types. 1 or 0.
int sel_is_system_type(int n);
