// Output channels: open (format row, domain, destination), each record
// (screen set-up, page headers and screen pauses, the type change, the
// handler) and close (the end of the screen, the printing).
#include <cstdio>
#include <cstring>

#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "platform/status.h"
#include "reports/channel.h"
#include "reports/format.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/outdest.h"
#include "ui/print.h"
#include "ui/scr.h"

namespace {

// Carries a report's output from open to close over a fixed pool of channels. Opening picks a free
// slot, checks the format row against the domain and settles the destination. Each record then
// goes through page and screen breaks and type-change detection to the row's handler, and closing
// ends the output and frees the slot. The screen state and outdest live outside the slots, so
// close has to restore the fill and attribute that open saved.
RPTOUT channels[RPT_CHANNELS];

// Waits for a key so the error stays up until the user has seen it.
int refuse(int module_number, int second) {
  msg_system_error("DLF", module_number, second);
  key_wait();
  return ST_FAIL;
}

bool on_screen(const RPTOUT *o) { return o->dest.screen; }

void clear_screen() {
  scr_clear_eos(1, 1);
  scr_set_cursor(1, 1);
}

}  // namespace

// Esc marks the channel stopped and returns before the screen is cleared or the page counted.
// Otherwise lines restarts at 0, which lets rpt_fmt_rel_list call itself again after a pause.
int rpt_screen_pause(RPTOUT *o) {
  msg_show(msg_ref(28));
  if (key_wait() == K_ESC) {
    o->stop = true;
    return ST_ESC;
  }
  msg_show(nullptr);
  clear_screen();
  o->page++;
  o->lines = 0;
  return ST_OK;
}

// busy is set only once everything has succeeded, so an early return leaves the slot free and *out
// null.
int rpt_output_open(RPTDEF *def, FORMCAT *cat, int outlist, RPTFMTBLK *fmt, FORMDEF *forms, RPTOUT **out) {
  *out = nullptr;
  RPTOUT *o = nullptr;
  for (RPTOUT &c : channels)
    if (!c.busy) {
      o = &c;
      break;
    }
  if (!o) return refuse(8, 0);
  *o = RPTOUT{};
  o->saved_fill = scr.fill;
  o->saved_attr = scr.attr;

  const RPTFMTROW *row = rpt_format_row(fmt->format);
  if (!row || !row->handler) return refuse(21, -1);
  const bool rel = def->flags & RPT_DOM_REL;
  if (!(row->flags & (rel ? RPT_ROW_REL : RPT_ROW_ENTITY))) return refuse(21, -3);
  if (rel) {
    char name[RPT_DOMAIN_LEN + 1];
    // The copy guarantees a closing zero even when the name fills all RPT_DOMAIN_LEN bytes.
    std::memcpy(name, def->domain, RPT_DOMAIN_LEN);
    name[RPT_DOMAIN_LEN] = '\0';
    o->reltype = rel_parse_type_name(name);
    if (!o->reltype) return refuse(21, -4);
    o->reldir = o->reltype->dir;
  } else if (!type_by_code_or_name(def->domain, RPT_TYPENAME_LEN)) {
    return refuse(21, -4);
  }
  o->row = row;
  o->rowflags = row->flags;
  o->width = row->width;
  o->reclen = def->reclen;
  o->def = def;
  o->cat = cat;
  o->outlist = outlist;
  o->fmt = fmt;
  o->forms = forms;

  if (fmt->format == RPT_OUTPUT) {
    msg_show("Do you want output fields underlined? (Y/N)");
    const int k = key_wait();
    msg_show(nullptr);
    if (k == K_ESC) {
      msg_show(msg_ref(0));
      return ST_ESC;
    }
    o->underline = k == 'Y' || k == 'y';
  }
  if (fmt->format == RPT_LIST) {
    o->dest.screen = true;
    prt_width_hook(1);
  } else if (row->flags & RPT_ROW_DEST) {
    const int st = rpt_dest_open(&o->dest, o->width);
    if (st != ST_OK) return st;
  } else {
    outdest.kind = OUT_NONE;
  }
  o->typechanged = true;
  o->first = true;
  // Page numbers run on from the format block: opened at 3, a list with one screen pause reaches
  // 4, and close writes 4 back.
  o->page = fmt->pages;
  o->lines = 0;
  o->stop = false;
  o->busy = true;
  *out = o;
  return ST_OK;
}

// Called at the first record, not at open, so a report that finds nothing never clears the screen.
void rpt_output_begin(RPTOUT *o) {
  if (o->rowflags & RPT_ROW_SCREEN) {
    outdest.kind = OUT_SCREEN;
    o->dest.screen = true;
  }
  if (on_screen(o)) {
    if (o->rowflags & RPT_ROW_DEST) {
      scr.fill = SCR_FILL_BLANK;
      scr_set_attr(SA_NORMAL);
    }
    if (rpt_hooks.screen_taken) rpt_hooks.screen_taken();
    clear_screen();
  }
}

int rpt_output_record(RPTOUT *o, unsigned char *record) {
  if (o->first) rpt_output_begin(o);
  o->top = false;
  // Tested before the handler runs, so a record may carry lines past the limit; the next record
  // then gets the new header.
  if ((o->rowflags & RPT_ROW_TITLED) && (o->first || o->lines > RPT_PAGE_LINES)) {
    rpt_page_header(&o->dest, o->fmt->title, o->width, &o->page);
    o->lines = RPT_HEADER_LINES;
    o->top = true;
  }
  if ((o->rowflags & RPT_ROW_SCREEN) && o->lines >= RPT_SCREEN_LINES) {
    const int st = rpt_screen_pause(o);
    if (st != ST_OK) return st;
  }

  TYPEDESC *type = nullptr;
  if (!o->reltype) {
    char code[4] = {static_cast<char>(record[0]), static_cast<char>(record[1]), static_cast<char>(record[2]), 0};
    type = type_by_code_or_name(code, 3);
  }
  // For a relationship type stays null, so only the first record counts as a change.
  o->typechanged = o->first || type != o->type;
  o->type = type;
  const unsigned format = o->fmt->format;
  if (o->typechanged && (format == RPT_SUMMARY || format == RPT_LIST)) {
    const SUMCOLS *c = rpt_summary_columns(type);
    o->cols = *c;
    // The labels are copied into the channel and cols pointed at the copies; a null label becomes
    // empty and a long one is cut.
    std::snprintf(o->label1, sizeof o->label1, "%s", c->label1 ? c->label1 : "");
    std::snprintf(o->label2, sizeof o->label2, "%s", c->label2 ? c->label2 : "");
    o->cols.label1 = o->label1;
    o->cols.label2 = o->label2;
  }

  // The handler must see first and lastkey as the previous record left them, since row_line
  // compares keys to suppress a repeated name. Both are therefore updated afterwards.
  const int st = o->row->handler(o, record);
  if (rpt_output_failed(o)) return 5;
  if (!(o->def->flags & RPT_DOM_EITHER)) std::memcpy(o->lastkey, record, ENTREF_LEN);
  o->first = false;
  return st;
}

bool rpt_output_failed(RPTOUT *o) {
  if (on_screen(o) || !o->dest.error) return false;
  msg_show(msg_ref(11));
  o->stop = true;
  return true;
}

int rpt_output_close(RPTOUT *o, RPTFMTBLK *fmt) {
  if (!o || !o->busy) return ST_OK;
  fmt->pages = static_cast<int16_t>(o->page);
  const bool printed = !o->first;
  const unsigned format = fmt->format;
  if (printed && !o->stop) {
    if (on_screen(o)) {
      if (o->rowflags & RPT_ROW_DEST) {
        scr_set_window(1, 25, 1, 80);
        scr_set_cursor(25, 1);
        rpt_puts(&o->dest, "\n");
      }
      if (format != RPT_EXPANDED && format != RPT_WHERE_USED) rpt_write(&o->dest, rpt_state.blank, 80);
      msg_show(msg_ref(29));
      key_wait();
    } else if (o->rowflags & RPT_ROW_DEST) {
      if (outdest.kind & OUT_PRINTER) msg_show(msg_ref(27));
      else if (outdest.kind & OUT_FILE) msg_show(msg_ref(26));
    }
  }
  std::memset(o->lastkey, 0, sizeof o->lastkey);
  // A printer file without a record is not printed.
  if (!printed) outdest.kind = static_cast<int16_t>(outdest.kind & ~OUT_PRINTER);
  const int st = rpt_dest_close(&o->dest);
  scr.fill = o->saved_fill;
  scr.attr = o->saved_attr;
  // A stopped report keeps its printer bit through rpt_dest_close and loses it here.
  if (!printed || o->stop) outdest.kind = static_cast<int16_t>(outdest.kind & ~OUT_PRINTER);
  *o = RPTOUT{};
  return st;
}
