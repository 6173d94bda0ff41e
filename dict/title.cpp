// The title lines of the entity screens.
#include "dict/title.h"

#include <cstring>

#include "dict/entity.h"
#include "dict/meta.h"
#include "ui/scr.h"

void ent_show_title(const unsigned char *record, const TYPEDESC *type) {
  scr_clear_eol(1, 1);
  // Rows 2 and 3 in plain blanks, like the program's own title line.
  const uint16_t saved = scr.fill;
  scr.fill = SCR_FILL_BLANK;
  scr_clear_eol(2, 1);
  scr_clear_eol(3, 1);
  scr.fill = saved;
  if (type && type->name) scr_puts(type->name, 2, 3, SA_NORMAL);
  if (record) {
    char name[ENT_NAME_LEN + 1];
    for (int i = 0; i < ENT_NAME_LEN; i++) {
      const unsigned char c = record[ENT_CODE_LEN + i];
      name[i] = c < ' ' ? ' ' : static_cast<char>(c);
    }
    name[ENT_NAME_LEN] = 0;
    scr_puts(name, 2, 46, SA_NORMAL);
  }
}
