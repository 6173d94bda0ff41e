// The title lines of the entity screens (forms, selection lists, the
// read-only display): the type's full name on row 2 from column 3 and the
// entity's name from column 46, rows 1 and 3 cleared.
#pragma once

struct TYPEDESC;

// record: an entity record (its name at bytes 3-34) or null for none.
void ent_show_title(const unsigned char *record, const TYPEDESC *type);
