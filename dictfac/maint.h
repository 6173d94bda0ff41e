// Entity maintenance: the name prompt of the actions, the dispatcher of the
// actions that work on one type's entities through their forms, and Add,
// Modify and Inspect.
//
// Names are 32 characters, blank-padded (the buffers hold a NUL behind
// them). A name holds a wildcard when it contains "*"; a pattern matches
// every name that begins with the characters before the first "*".
//
// Types with a file (kind 'S' graph, 'L' layout file, 'I' data entry, with a
// file-name offset above 0) keep a 12-character file name in their record:
// a 7-character unique name (upper case), and for kinds 'S' and 'L' "." and
// the type's extension code.
//
// Only a stored file name of that form is ever opened, copied or deleted:
// the files lie in the project directory (the current one), under a plain
// name of seven letters or digits. A data entry's name may also be given by
// its user (the screen data facility keeps it): any plain name of at most
// 12 letters, digits, "-" and "_", up to the field's first blank, that is
// neither a device nor one of the suite's own keyed sets (pcqdd, sld,
// formsys, formuser).
//
// A Relationship Verb (type RLV) keeps its verb code in the byte at record
// offset 246; a new one gets the next free code, at most 254.
#pragma once

#include <cstdint>

struct TYPEDESC;

enum : int {
  RLV_TYPE = 67,
  RLV_CODE_OFF = 246,
  VERB_CODE_NONE = 255,     // no code is left
  ENT_FILE_NAME_LEN = 12,
  ENT_BAD_FILE_NAME = 105,  // a stored file name not of the type's form
  ENT_PROGRESS = 1,         // the cascades show their progress
};

// The access check and the name prompt for the action (the mask's low and
// high words): 1, 26, or -2 (refused). Both names start blank.
int fac_ask_names(TYPEDESC *type, uint16_t low, uint16_t high, char *name, char *name2);
// Runs a maintenance action or a report of a type on the names typed.
int fac_maint_action(TYPEDESC *type, uint16_t low, uint16_t high, char *name, char *name2);

// Edits one entity at a zoom depth in mode 1 (Add), 4 (Modify) or 8
// (Inspect), and saves it when the editing was accepted. At depth 0 every
// cursor and form is released afterwards.
int ent_edit(TYPEDESC *type, char *name, int depth, int mode, int high);
// The record buffer made ready for the mode: 1, 2 (the lock check refused),
// or -2 after its message.
int ent_prepare(TYPEDESC *type, char *name, int mode);
int ent_prepare_add(char *name, TYPEDESC *type);
int ent_prepare_modify(char *name, TYPEDESC *type);
// Writes the record buffer: a new entity (mode 1) or the one it replaces
// (mode 4). 1, or the status after its report.
int ent_save(TYPEDESC *type, int mode);
// Delete, Copy and Rename (below) end with their message on row 24: 1, or
// -2 (and 26, left with ESC) after it, or the failing status after its
// report.
//
// Deletes the entity of that name, or every entity of the type whose name
// begins as the pattern does before its "*". With the ask flag the user is
// asked: for a pattern first whether to confirm each delete (ESC stops, N
// deletes all matches unasked), then per entity. Locked entities are left
// (a single name ends there). The count deleted is shown.
int ent_delete(char *name, TYPEDESC *type, int ask);
// Deletes the files of an entity of the type, from its stored file name
// (12 characters): the file, or for a data entry type the data and index
// files (name + ".DAT", ".IDX"). A missing file is no failure. 1, or the
// failing status, reported (system error QND 12 close, QND 3 delete or a
// name not of the type's form) when the report flag is set.
int ent_remove_files(TYPEDESC *type, const char *filename, int report);
// Adds a copy of the entity under the new name; the copy of a type with a
// file gets its own file, copied from the entity's, and a copied diagram is
// queued for Analysis Prep.
int ent_copy(char *name, char *name2, TYPEDESC *type);
// Gives the entity the new name (its id stays), and offers to rename an
// Element or Record in the element lists of all Records.
int ent_rename(char *name, char *name2, TYPEDESC *type);
// Replaces the old name by the new one in the element lists of all Records
// after the user's yes: Record items for a Record, the other items for an
// Element. 1, or the status that ended the walk after its report.
int ent_rename_in_records(const char *name, const char *name2, TYPEDESC *type);
// Shows an entity read-only: 1, 26 or -2.
int ent_inspect(char *name, TYPEDESC *type);
// Gives a new Relationship Verb its code: 1, or -2 (message 54).
int ent_verb_code(TYPEDESC *type, unsigned char *record);
// The highest stored verb code plus 1; 255 when it is above 253.
int ent_verb_code_scan(TYPEDESC *type);
// Forgets the code kept for the run (a new run; tests).
void ent_verb_code_reset();

// Shared by the actions.
// The type's record buffer.
unsigned char *ent_record(TYPEDESC *type);
// The entity of that exact name into the type's record buffer: 1, or -2
// after message 31 (not found) or the report of another status.
int ent_read_exact(TYPEDESC *type, const char *name);
// Whether an entity of that name is stored (the type's cursor is
// positioned on it then).
bool ent_stored(TYPEDESC *type, const char *name);
// 1 when no entity of the type has that name; else -2 after message 9 or
// the report of the failing read.
int ent_name_free(TYPEDESC *type, const char *name);
// Whether the type keeps a file name in its records.
bool ent_has_file(const TYPEDESC *type);
// A new unique file name into the record's file-name field.
void ent_store_file_name(const TYPEDESC *type, unsigned char *rec);
// The plain file name a record's file-name field holds, checked against the
// type's form, upper case: 1 with the name in out (13 bytes), 0 when the
// field is blank (no file), ENT_BAD_FILE_NAME otherwise.
int ent_file_name(const TYPEDESC *type, const unsigned char *field, char *out);
