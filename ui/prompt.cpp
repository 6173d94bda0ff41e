// The title line (rows 2-3) and the name prompt (rows 21-22).
#include "ui/prompt.h"

#include <cstring>

#include "platform/status.h"
#include "ui/edit.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/scr.h"

// The rows are cleared under a temporary SCR_FILL_BLANK because scr_clear_eol paints with
// scr.fill; the caller's fill word is put back afterwards. A null text only clears.
void scr_title(const char *text) {
  uint16_t saved = scr.fill;
  scr.fill = SCR_FILL_BLANK;
  scr_clear_eol(2, 1);
  scr_clear_eol(3, 1);
  if (text) scr_puts(text, 2, 4, SA_NORMAL);
  scr.fill = saved;
}

void scr_clear_prompt() {
  scr_clear_eol(21, 34);
  scr_clear_eol(22, 34);
}

namespace {

// A box's text for drawing: its characters, NULs as blanks.
void draw_box(const char *box, int w, int row, int col) {
  // Room for 32 characters and the NUL; prompt_names caps w at 32.
  char b[33];
  for (int i = 0; i < w; i++) b[i] = box[i] == '\0' ? ' ' : box[i];
  b[w] = '\0';
  scr_puts(b, row, col, SA_HIGH);
}

// Pads the label with blanks to lw, or cuts it there. lw must not exceed 14, or the NUL falls
// outside b.
void draw_label(const char *label, int lw, int row, int col) {
  char b[15];
  memset(b, ' ', (size_t)lw);
  b[lw] = '\0';
  if (label) memcpy(b, label, strnlen(label, (size_t)lw));
  scr_puts(b, row, col, SA_NORMAL);
}

// A NUL counts as a blank, so an empty box is refused; blanks after the first character pass.
bool name_ok(const char *box, int w) {
  if ((unsigned char)box[0] <= ' ') return false;
  return memchr(box, '*', (size_t)w) == nullptr;
}

}  // namespace

int prompt_names(char *answer, const char *label1, const char *label2, int flags, int width) {
  if (!answer || width < 1) return ST_ESC;
  bool two = flags & PROMPT_TWO;
  int nbox = two ? 2 : 1;
  int bw = width < 32 ? width : 32;
  int bcol = 80 - bw;
  int l1 = label1 ? (int)strnlen(label1, 80) : 0;
  int l2 = two && label2 ? (int)strnlen(label2, 80) : 0;
  // One more column than the longer label: "Name " with width 32 gives lw 6, so the label starts
  // at 48 - 6 = 42.
  int lw = (l1 > l2 ? l1 : l2) + 1;
  if (lw > 14) lw = 14;

  draw_label(label1, lw, 21, bcol - lw);
  draw_box(answer, bw, 21, bcol);
  if (two) {
    draw_label(label2, lw, 22, bcol - lw);
    // Box 2 lies width bytes on, not bw. They differ above 32, where just the first 32 bytes of a
    // box are shown and edited.
    draw_box(answer + width, bw, 22, bcol);
  }
  const char *help;
  if (!two)
    help = (flags & PROMPT_WILD1) ? "Please type in a name, or a partial name ending with *"
                                  : "Please type in a name";
  else
    help = (flags & PROMPT_WILD2) ? "Please type in a name, or a partial name ending with *"
                                  : "Please type in a source name ( may use * ) and a destination name";

  int box = 0;
  for (;;) {
    int k = fld_edit(answer + box * width, bw, SA_HIGH, 21 + box, bcol, 0, 2);
    // A message stays up during editing and goes when the next key ends fld_edit.
    if (msg_current) msg_show(nullptr);
    switch (k) {
      case K_ESC:
        return ST_ESC;
      case K_F2:
        msg_show(help);
        break;
      case K_SHIFT_TAB:
      case K_UP:
      case K_HOME:
        box = 0;
        break;
      case K_DOWN:
      case K_TAB:
        if (two) box = 1;
        break;
      case K_F3:
      case K_ENTER: {
        int bad = -1;
        for (int i = 0; i < nbox && bad < 0; i++) {
          // A wildcard flag skips name_ok altogether, so that box may also stay blank.
          bool wild = i == 0 ? (flags & PROMPT_WILD1) : (flags & PROMPT_WILD2);
          if (!wild && !name_ok(answer + i * width, bw)) bad = i;
        }
        if (bad < 0) return ST_OK;
        msg_show("Name cannot begin with a blank or contain a *");
        box = bad;
        break;
      }
      default:
        break;
    }
  }
}
