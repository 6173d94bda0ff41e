// The default edit operation: the type's form pages over the record buffer,
// page by page, with the zoom key and the return to the zoomed place.
#include <cstring>

#include "dict/audit.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/title.h"
#include "dictfac/maint.h"
#include "dictfac/ops.h"
#include "platform/status.h"
#include "reports/showforms.h"
#include "ui/fedit.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/scr.h"

namespace {

constexpr int TYPE_RECORD = 2;
constexpr int REC_ITEM_NAME_DATA = static_cast<int>(REC_ITEMS_OFF) - static_cast<int>(ENT_DATA_OFF);  // the item names' data offset

// Output, input fields and text items drawn; defaults filled only into
// empty fields.
constexpr unsigned k_page_flags = FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT | FSHOW_FILL_EMPTY;

const char k_help[] = "F2 Help  F3 Accept  F4 Zoom  PgUp/PgDn Other screen  ESC Leave";

// The place of the zoomed field's value in the record (from byte 0): the
// page's data, the field's data, and its occurrence (in a region the line
// the cursor was on).
int value_offset(FORMDEF *pg, int i, int pagedata, int topline) {
  const FORMPLACE &pl = pg->place[i];
  const FORMFIELD *def = form_place_field(pg, i);
  const int r = form_region_at(pl.row, pl.col, pg);
  int line = pl.occ * form_elem_size(def);
  if (r >= 0) {
    const FORMREGION &rg = pg->regions[r];
    line = rg.stride * (pl.row - rg.row1 + topline);
  }
  return ENT_DATA_OFF + pagedata + def->dataoff + line;
}

// Puts the name picked in a zoom into the field the zoom left from: 1, or
// -2 after message 45 when the field's place is not in the record.
int put_picked_name(unsigned char *rec, FORMDEF *pg, const ZOOMSTATE *zs) {
  const FORMFIELD *def = form_place_field(pg, zs->field);
  const int at = value_offset(pg, zs->field, zs->pagedata, zs->occline > 0 ? zs->occline : 0);
  const int len = def->size < ENT_NAME_LEN ? def->size : static_cast<int>(ENT_NAME_LEN);
  if (len <= 0 || at < ENT_DATA_OFF || at + len > RECBUF_LEN) {
    msg_show(msg_ref(45));
    key_wait();
    return ST_FAIL;
  }
  std::memcpy(rec + at, zs->name, static_cast<size_t>(len));
  return ST_OK;
}

// F4 on placement i of page `page`: 1 with the zoom state filled, or the
// message 48 / 49 after which the editing goes on (-2).
int zoom_from(TYPEDESC *type, const FORMPAGES &pages, int page, int i, ZOOMSTATE *zs) {
  FORMDEF *pg = pages.page[page];
  const FORMPLACE &pl = pg->place[i];
  const FORMFIELD *def = form_place_field(pg, i);
  if (!def) return ST_FAIL;
  const int r = form_region_at(pl.row, pl.col, pg);
  const int pagedata = pages.dataoff[page] - ENT_DATA_OFF;
  const int topline = r >= 0 ? pg->toplines[r] : 0;
  int line = form_region_line_offset(pl.row, pl.col, pg);
  if (line < 0) line = 0;
  const int fieldoff = pagedata + def->dataoff + (r < 0 ? pl.occ * form_elem_size(def) : 0);
  int target = 0;
  const int st = rel_field_at_offset(type, fieldoff, line, &target, pg);
  if (st != ST_OK) {
    msg_show(msg_ref(st == 3 ? 48 : 49));
    key_wait();
    msg_show(nullptr);
    return ST_FAIL;
  }
  zs->page = static_cast<int16_t>(page);
  zs->field = static_cast<int16_t>(i);
  zs->region = static_cast<int16_t>(r);
  zs->occline = static_cast<int16_t>(topline);
  zs->pagedata = static_cast<int16_t>(pagedata);
  zs->pageflag = pg->hasprev;
  zs->type = static_cast<int16_t>(target);
  const unsigned char *rec = ent_record(type);
  int at = value_offset(pg, i, pagedata, topline);
  int len = def->size < ENT_NAME_LEN ? def->size : static_cast<int>(ENT_NAME_LEN);
  if (type->number == TYPE_RECORD && page == 0) {
    // The element list: the name of the item on the cursor's line.
    const int item = (fieldoff + line - REC_ITEM_NAME_DATA) / REC_ITEM_LEN;
    at = REC_ITEMS_OFF + item * REC_ITEM_LEN;
    len = ENT_NAME_LEN;
    zs->region = 0;
  }
  // Blank-padded whatever the field held behind the name.
  std::memset(zs->name, ' ', ENT_NAME_LEN);
  for (int k = 0; k < len && at >= 0 && at + len <= RECBUF_LEN; k++)
    if (rec[at + k] >= ' ') zs->name[k] = static_cast<char>(rec[at + k]);
  return ST_OK;
}

}  // namespace

int ent_form_edit(TYPEDESC *type, char *, ZOOMSTATE *zs, int mode, int) {
  unsigned char *rec = ent_record(type);
  ent_copy_audit(rec, type);
  FORMPAGES pages;
  if (rpt_form_pages(type->formp, ENT_DATA_OFF, &pages) != ST_OK) return ST_FAIL;
  int page = zs->page >= 0 && zs->page < pages.count ? zs->page : 0;
  FORMDEF *pg = pages.page[page];

  // Back from a zoom: the field left, the name picked there, the region's
  // top line and the page flag.
  int start = -1;
  if (zs->field >= 0) {
    if (zs->field >= pg->hdr.nplaces || !form_place_field(pg, zs->field)) {
      msg_system_error("QND", 35, -1);
      key_wait();
      return ST_FAIL;
    }
    start = zs->field;
    if (zs->name[0] && put_picked_name(rec, pg, zs) != ST_OK) return ST_FAIL;
    std::memset(zs->name, 0, sizeof zs->name);
  }
  form_zoom.lineoff = 0;
  form_zoom.topline = 0;
  unsigned flags = k_page_flags;
  if (zs->occline >= 1 && zs->region >= 0 && zs->region < pg->hdr.nregions) {
    pg->toplines[zs->region] = zs->occline;
    flags |= FSHOW_KEEP_TOP;
  }
  if (zs->pageflag >= 0) pg->hasprev = static_cast<uint8_t>(zs->pageflag);
  if (mode == ENT_MODE_INSPECT) return rpt_show_forms(type->formp, rec, type);

  // The message line keeps what the caller showed until the next key.
  scr_clear_rect(1, 23, 1, 80);
  scr_clear_eol(25, 1);
  for (;;) {
    pg = pages.page[page];
    pg->hasprev = page > 0 ? 1 : 0;
    unsigned char *data = rec + pages.dataoff[page];
    ent_show_title(rec, type);
    form_show(pg, data, flags);
    scr_puts(k_help, 25, 1, SA_NORMAL);
    form_zoom.number = static_cast<int16_t>(start);
    const int k = form_edit(pg, data, flags | FEDIT_CALLER);
    flags = k_page_flags;
    start = -1;
    switch (k) {
      case K_ESC:
        return K_ESC;
      case K_SHIFT_TAB:
      case K_PGUP:
        if (page > 0) page--;
        break;
      case K_PGDN:
        if (page + 1 < pages.count) page++;
        break;
      case K_F4:
        if (zoom_from(type, pages, page, form_zoom.number, zs) == ST_OK) return K_F4;
        // Not a relationship: editing goes on at the same field.
        start = form_zoom.number;
        flags |= FSHOW_KEEP_TOP;
        break;
      default:
        // A failure of the editing is a failure, never an acceptance.
        return k < 0 ? k : K_F3;
    }
  }
}
