// The output destination choice: a file of the user's naming, the screen,
// or the printer (through a uniquely named ".PRN" file printed when the
// report closes).
#include "ui/outdest.h"

#include <cstring>

#include "platform/pfile.h"
#include "platform/status.h"
#include "ui/edit.h"
#include "ui/key.h"
#include "ui/menu.h"
#include "ui/msg.h"
#include "ui/scr.h"
#include "ui/util.h"

OUTDEST outdest{OUT_NONE, ""};

void out_clear_prompt() { scr_clear_eol(23, 48); }

namespace {

int leave(int r) {
  out_clear_prompt();
  outdest.kind = OUT_NONE;
  outdest.name[0] = '\0';
  return r;
}

// Edits the file name in an 11-character box until it is one word; 1 with
// the name in out, 26 on ESC.
int ask_file_name(char *name11, char *out) {
  out_clear_prompt();
  char shown[12];
  memcpy(shown, name11, 11);
  shown[11] = '\0';
  scr_puts(shown, 23, 48, SA_HIGH);
  msg_show("Enter file name");
  for (;;) {
    int k = fld_edit(name11, 11, SA_HIGH, 23, 48, 0, 2);
    if (k == K_ESC) return ST_ESC;
    int last = 10;
    while (last >= 0 && (unsigned char)name11[last] <= ' ') last--;
    if (last < 0) continue;
    bool embedded = false;
    for (int i = 0; i < last; i++)
      if ((unsigned char)name11[i] <= ' ') embedded = true;
    if (embedded) {
      msg_show("File name cannot have embedded blanks; choose another");
      continue;
    }
    memcpy(out, name11, (size_t)last + 1);
    out[last + 1] = '\0';
    return ST_OK;
  }
}

}  // namespace

int out_choose_dest(int *handle) {
  if (handle) *handle = -1;
  msg_show("Where should output go?");
  char defname[13];
  unique_name(defname);
  memcpy(defname + 7, ".PRN", 5);
  char file_item[13];
  memcpy(file_item, defname, 12);
  file_item[12] = '\0';

  MENUITEM items[4] = {};
  items[0] = {{file_item, nullptr, nullptr}, 12, 1, "F", nullptr, 0, 0, 0};
  items[1] = {{" Screen", nullptr, nullptr}, 8, 1, "S", nullptr, 0, 14, 0};
  items[2] = {{" Printer", nullptr, nullptr}, 9, 1, "P", nullptr, 0, 24, 0};
  MENU menu{items, 0, 48, 23};

  for (;;) {
    menu_draw(&menu, MENU_ESC);
    if (menu_choose(&menu, MENU_ESC, nullptr) != ST_OK) return leave(26);
    char name[25];
    int16_t kind;
    switch (menu.current) {
      case 0: {
        char box[11];
        memcpy(box, defname, 11);
        if (ask_file_name(box, name) != ST_OK) return leave(26);
        kind = OUT_FILE;
        break;
      }
      case 1:
        outdest.kind = OUT_SCREEN;
        memcpy(outdest.name, "CON", 4);
        if (handle) *handle = OUT_STDOUT;
        if (msg_current) msg_show(nullptr);
        return ST_OK;
      default:
        memcpy(name, defname, 12);
        kind = OUT_PRINTER;
        break;
    }
    int h;
    if (kind == OUT_PRINTER) {
      // A printer file never replaces a file that is there already: its
      // name is only unique by the time of day.
      h = pf_open(name, PF_RDWR | PF_CREATE | PF_EXCL);
      char n7[7];
      if (h == PF_ERR_EXISTS && unique_create("", ".PRN", n7, &h) == ST_OK) {
        memcpy(name, n7, 7);
        memcpy(name + 7, ".PRN", 5);
      }
    } else if (pf_is_open(name)) {
      // A file the program works on (a dictionary, the queue, the message
      // or forms file) is never truncated for a report.
      h = PF_ERR_EXISTS;
    } else {
      h = pf_open(name, PF_RDWR | PF_CREATE | PF_TRUNC);
    }
    if (h >= 0) {
      outdest.kind = kind;
      size_t n = strnlen(name, sizeof outdest.name - 1);
      memcpy(outdest.name, name, n);
      outdest.name[n] = '\0';
      if (handle) *handle = h;
      else pf_close(h);
      if (msg_current) msg_show(nullptr);
      return ST_OK;
    }
    msg_show("Unable to open that file");
  }
}
