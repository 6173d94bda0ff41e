// The read-only display of a record through the pages of its form, and the
// page table that the display and the entity editor build from a form's
// chain of pages.
#pragma once

struct FORMDEF;
struct TYPEDESC;

enum : int {
  RPT_MAX_PAGES = 10,       // a longer chain is refused (system error DLF 21)
};

// The pages of a form chain and where each page's data starts in the
// record: the first at `base`, each following one behind the data of the
// page before.
struct FORMPAGES {
  int count;
  FORMDEF *page[RPT_MAX_PAGES];
  int dataoff[RPT_MAX_PAGES];
};
// 1; -2 after system error DLF 21 when the chain has more than 10 pages or
// there is no form.
int rpt_form_pages(FORMDEF *first, int base, FORMPAGES *out);

// Shows the record's pages one after the other, read-only, with a prompt on
// the message line; Up and Down scroll a page's regions, PgUp goes back a
// page, ESC (or the right button) leaves. With a type the data starts at
// record byte 120 and each page comes with the entity's title; without one
// at byte 0. 1 after the last page, 26 on ESC, -2 for a refused chain.
int rpt_show_forms(FORMDEF *first, unsigned char *record, const TYPEDESC *type);
