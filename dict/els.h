// Entity lists: the items of an Entity List entity (type ELS) and the lists
// of entity keys the reports take as their input.
//
// ELSITEM, one item, 36 bytes: an ENTREF (3-character type code, 32-character
// name) and one byte. Record lists of entity keys use the same layout.
#pragma once

#include <cstdint>

enum : int { ELSITEM_LEN = 36, ELSKEY_LEN = 35 };

// The next item of the record list `list` at or after *pos and at or before
// index `last` whose 35-byte reference differs from the item before it (in
// a sorted list: each item once), into `item` with its byte 35 set to 0;
// *pos moves past it. 1, 102 when none is left, or the list's failing
// status.
int els_next_distinct(int list, int32_t *pos, unsigned char *item, int32_t last);
