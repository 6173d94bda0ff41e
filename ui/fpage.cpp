// The form engine's pages: the continuation page that follows, and a page
// without input fields.
#include "ui/fengine.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/scr.h"

using namespace fe;

namespace {

// Runs a page that has nothing to type into, and opens the page after it. no_input waits for keys
// until one ends the page, and its return value tells the caller which. K_SHIFT_TAB is the signal
// between pages: it means "back to the page before", while other results pass up through the chain
// unchanged.
const char k_no_next[] = "Next form could not be opened";
const char k_no_input[] = "There are no input fields on this screen";

}  // namespace

namespace fe {

int no_input(FORMDEF *f, unsigned char *data, unsigned flags) {
  for (;;) {
    if (!(flags & FSHOW_KEEP_TOP) && f->toplines)
      for (int r = 0; r < f->hdr.nregions; r++) f->toplines[r] = 0;
    msg_show(k_no_input);
    int cur = 0;
    auto home = [&]() {
      if (f->hdr.nregions > 0) scr_set_cursor(f->regions[cur].row1, 1);
      else scr_set_cursor(1, 1);
    };
    home();
    bool redo = false;
    while (!redo) {
      int k = key_wait();
      bool f1 = key_f1_flag != 0;
      switch (k) {
        case K_DOWN:
        case K_UP:
          if (f->hdr.nregions <= 0) break;
          if (f1) {
            // With F1 the arrows choose the region instead of scrolling it, stopping at both ends:
            // of 3 regions, Down on index 2 gives 3 and is set back to 2.
            cur += k == K_DOWN ? 1 : -1;
            if (cur < 0) cur = 0;
            if (cur >= f->hdr.nregions) cur = f->hdr.nregions - 1;
          } else if (k == K_UP) {
            form_region_scroll_up(f, data, cur);
          } else {
            form_region_scroll_down(f, data, cur);
          }
          home();
          break;
        case K_F3:
          msg_show(nullptr);
          return K_F3;
        case K_PGUP:
          // With FEDIT_CALLER the caller turns the pages, so the key itself is returned.
          if (flags & FEDIT_CALLER) return K_PGUP;
          if (f->hasprev) return K_SHIFT_TAB;
          break;
        case K_PGDN:
          if (flags & FEDIT_CALLER) return K_PGDN;
          if (f->next) {
            // The next page's data starts right after this page's pagelen bytes.
            int r = form_edit_next_page(f->next, data + f->pagelen, flags);
            if (r != K_SHIFT_TAB) return r;
            form_show(f, data, FSHOW_INPUT | FSHOW_OUTPUT | FSHOW_TEXT | FSHOW_KEEP_TOP);
            // Leaves the key loop so that the message, cleared by form_edit_next_page, is shown
            // again.
            redo = true;
          }
          break;
        case K_ESC:
          if (!chain_has_input(f)) return K_ESC;
          if (ask_abandon()) return K_ESC;
          home();
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace fe

int form_edit_next_page(FORMDEF *next, unsigned char *data, unsigned flags) {
  msg_show(nullptr);
  // Returning K_SHIFT_TAB makes a missing page look like one the user came back from.
  if (!next) {
    msg_show(k_no_next);
    return K_SHIFT_TAB;
  }
  // Set before the edit, since no_input lets Page Up go back only when hasprev is set.
  next->hasprev = 1;
  // The editor's own bits mean other things to the drawing (0x10 would fill
  // the page's stored data with blanks): only the other bits go on.
  unsigned show = flags & ~static_cast<unsigned>(FEDIT_BLANK | FEDIT_HANDBACK | FEDIT_CALLER);
  form_show(next, data, show | FSHOW_INPUT | FSHOW_OUTPUT | FSHOW_TEXT);
  return form_edit(next, data, flags);
}
