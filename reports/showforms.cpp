// The read-only display of a record through its form pages.
#include "reports/showforms.h"

#include "dict/entity.h"
#include "dict/title.h"
#include "platform/status.h"
#include "ui/fedit.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/scr.h"

namespace {

const char k_last_page[] = "Press any key for menu, [PgUp] for previous screen";
const char k_middle_page[] = "Press any key for next screen, [PgUp] for previous, [CANCEL] for menu";

}  // namespace

// With a base of 120 and page lengths 10, 20 and 30, the offsets come out as 120, 130 and 150.
int rpt_form_pages(FORMDEF *first, int base, FORMPAGES *out) {
  out->count = 0;
  int off = base;
  for (FORMDEF *p = first; p; p = p->next) {
    if (out->count == RPT_MAX_PAGES) break;
    out->page[out->count] = p;
    out->dataoff[out->count] = off;
    out->count++;
    off += p->pagelen;
  }
  // The loop stops at ten stored pages whether or not more follow, so only the tenth page's link
  // tells a full table from a chain that is too long.
  const bool too_long = out->count == RPT_MAX_PAGES && out->page[RPT_MAX_PAGES - 1]->next;
  if (out->count == 0 || too_long) {
    msg_system_error("DLF", 21, out->count);
    key_wait();
    return ST_FAIL;
  }
  return ST_OK;
}

int rpt_show_forms(FORMDEF *first, unsigned char *record, const TYPEDESC *type) {
  FORMPAGES pages;
  if (rpt_form_pages(first, type ? ENT_DATA_OFF : 0, &pages) != ST_OK) return ST_FAIL;
  scr_clear_eos(1, 1);
  int n = 0;
  while (n < pages.count) {
    // The title stands above every page: the pages' own headings differ in
    // length and would leave pieces of each other on the first row.
    if (type) ent_show_title(record, type);
    // Tested before the page number, so a form of one page gets the last-page prompt, not message
    // 28.
    if (n == pages.count - 1) msg_show(k_last_page);
    else if (n > 0) msg_show(k_middle_page);
    else msg_show(msg_ref(28));
    int k = form_show(pages.page[n], record + pages.dataoff[n],
                      FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL_EMPTY | FSHOW_SCROLL);
    // Zero means form_show handed back no key, so one is awaited here.
    if (k == 0) k = key_wait();
    if (k == K_RIGHT_BUTTON) k = K_ESC;
    if (k == K_ESC) {
      msg_show(nullptr);
      return ST_ESC;
    }
    // On the first page n stays 0 and the same page is shown again.
    if (k == K_PGUP) {
      if (n > 0) n--;
      continue;
    }
    // Any other key advances; on the last page this ends the loop.
    n++;
  }
  msg_show(nullptr);
  return ST_OK;
}
