// Output to entity lists: the entity keys a report collected, stored in the
// project dictionary as an Entity List entity (type ELS).
//
// The Entity List record's fields are found through the field location
// table (ids below): "Next in Chain" (the name of the next record of the
// chain, blank in the last), the item slots of group "entity list", 36
// bytes apart (a 35-character entity key and a blank), "Definition" (the
// list's description) and "Alternate Name" ("Produced by Extended
// Analysis"). A record holds at most 134 items; a longer list continues in
// records named with the list name, a blank and the record's number as two
// digits ("TEST 01", "TEST 02", ...). A list name longer than 32 characters
// is cut to 32; one with no room for " nn" takes its continuation names
// from its first 29 characters.
#pragma once

#include <cstdint>

struct VLIST;

enum : int16_t {
  ELS_FIELD_NEXT = 33,
  ELS_FIELD_ITEMS = 34,
  ELS_FIELD_DEFINITION = 35,
  ELS_FIELD_ALTNAME = 36,
  ELS_ITEMS_PER_RECORD = 134,
};

// What the store needs from the layers above: the user's write right, and
// where a field lies in the record (false when it is not resolved).
struct ELSACCESS {
  int (*write_allowed)();
  bool (*field)(int16_t id, int16_t *offset, int16_t *length);
};
void els_set_access(const ELSACCESS &access);

// Stores the texts of the key list as the Entity List named list_name,
// replacing an older list of that name and its continuation records. The
// status of the last record write; 0 without write authorization (a message
// on row 24, nothing written) or when a field is not resolved.
int els_store(const char *list_name, const char *description, VLIST *keys);
