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
// A Relationship Verb (type RLV) keeps its verb code in the byte at record
// offset 246; a new one gets the next free code, at most 254.
#pragma once

#include <cstdint>

struct TYPEDESC;

enum : int {
  RLV_TYPE = 67,
  RLV_CODE_OFF = 246,
  VERB_CODE_NONE = 255,     // no code is left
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
// Shows an entity read-only: 1, 26 or -2.
int ent_inspect(char *name, TYPEDESC *type);
// Gives a new Relationship Verb its code: 1, or -2 (message 54).
int ent_verb_code(TYPEDESC *type, unsigned char *record);
// The highest stored verb code plus 1; 255 when it is above 253.
int ent_verb_code_scan(TYPEDESC *type);
// Forgets the code kept for the run (a new run; tests).
void ent_verb_code_reset();
