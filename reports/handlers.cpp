// The format handlers of List, Summary Output and Audit Output.
//
// List (screen): a heading line "<type name> Name " at column 4 with the
// type's first list column label at column 41, then one row per record:
// the name at column 4 and the first list column (at most 37 characters)
// at column 41, on rows 2 to 23, then a pause.
//
// Summary Output (132 columns): per type (and at the top of every page) a
// blank line, the heading "<TYPE NAME> NAME" with the two list column
// labels at columns 38 and 71, upper-cased, and its dash line; then one
// line per record: the name at 0, list column 1 (at most 32 characters) at
// 38, list column 2 (at most 60) at 71.
//
// Inspect (screen): each record's form pages, read-only, with the audit
// fields on the form's audit page; a pause before the next record.
//
// Audit Output (132 columns): the heading and dashes below, then per
// record its audit fields; dates MM/DD/YY, blank when there is none:
//   0 name (32)   33 last modified by (16)   50 modification date (8)
//   59 modification count (3, right-aligned)  63 added by (16)
//   80 date added (8)   89 last project (14)   104 locked by (16)
//   121 lock date (8)   130 lock flag (1)
#include <cctype>
#include <cstdio>
#include <cstring>

#include "dict/audit.h"
#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "platform/status.h"
#include "reports/catalog.h"
#include "reports/channel.h"
#include "reports/format.h"
#include "reports/rptline.h"
#include "reports/showforms.h"
#include "ui/scr.h"

namespace {

using Line = RPTLINE;

// The record's data at a list column's offset, at most `max` characters.
void put_column(Line &l, int col, const unsigned char *record, int off, int width, int max) {
  l.put(col, record + ENT_DATA_OFF + off, width < max ? width : max);
}

const char *type_name(const RPTOUT *o) { return o->type && o->type->name ? o->type->name : ""; }

// The blank line before a heading, with the page header it may bring.
void heading_gap(RPTOUT *o) {
  rpt_puts(&o->dest, "\n");
  o->lines += 3;
  if (o->lines > RPT_PAGE_LINES) {
    rpt_page_header(&o->dest, o->fmt->title, o->width, &o->page);
    o->lines = RPT_HEADER_LINES + 2;
  }
}

void date_text(Line &l, int col, const unsigned char *p) {
  const int32_t v = ent_get32(p);
  if (v == 0) return;
  const long u = v < 0 ? -static_cast<long>(v) : v;
  char b[16];
  std::snprintf(b, sizeof b, "%02ld/%02ld/%02ld", (u / 100) % 100, u % 100, (u / 10000) % 100);
  l.put(col, b, 8);
}

}  // namespace

bool rpt_list_start(RPTOUT *o) {
  if (o->lines != 0) return false;
  char blank[81];
  std::memset(blank, ' ', 80);
  blank[80] = '\0';
  for (int r = 2; r <= 23; r++) scr_puts(blank, r, 1, SA_HIGH);
  return true;
}

int rpt_type_form(RPTOUT *o, unsigned char *record) {
  TYPEDESC *t = o->type;
  if (!t) return ST_FAIL;
  if (!t->formp) {
    const int st = dict_type_load_form(t);
    if (st != ST_OK) return st;
  }
  ent_copy_audit(record, t);
  return ST_OK;
}

int rpt_fmt_list(RPTOUT *o, unsigned char *record) {
  const bool start = rpt_list_start(o);
  if (o->typechanged || start) {
    if (o->lines + 1 >= RPT_SCREEN_LINES) {
      const int st = rpt_screen_pause(o);
      if (st != ST_OK) return st;
      return rpt_fmt_list(o, record);
    }
    char head[80];
    std::snprintf(head, sizeof head, "%s Name ", type_name(o));
    scr_puts(head, o->lines + 2, 4, SA_HIGH);
    std::snprintf(head, sizeof head, "%s ", o->cols.label1);
    scr_puts(head, o->lines + 2, 41, SA_HIGH);
    o->lines++;
  }
  Line l;
  l.put(1, record + ENT_CODE_LEN, ENT_NAME_LEN);
  put_column(l, 38, record, o->cols.off1, o->cols.width1, 37);
  l.text[76] = '\0';
  scr_puts(l.text, o->lines + 2, 3, SA_HIGH);
  o->lines++;
  return ST_OK;
}

int rpt_fmt_summary(RPTOUT *o, unsigned char *record) {
  if (o->typechanged || o->top) {
    heading_gap(o);
    Line h;
    char name[80];
    std::snprintf(name, sizeof name, "%s Name ", type_name(o));
    h.put(0, name);
    h.put(38, o->cols.label1);
    h.put(71, o->cols.label2);
    h.upper();
    h.write(&o->dest, o->width);
    rpt_dash_line(h.text);
    h.write(&o->dest, o->width);
  }
  Line l;
  l.put(0, record + ENT_CODE_LEN, ENT_NAME_LEN);
  put_column(l, 38, record, o->cols.off1, o->cols.width1, 32);
  put_column(l, 71, record, o->cols.off2, o->cols.width2, 60);
  l.write(&o->dest, o->width);
  o->lines++;
  return ST_OK;
}

int rpt_fmt_audit(RPTOUT *o, unsigned char *record) {
  if (o->typechanged || o->top) {
    heading_gap(o);
    Line h;
    char name[80];
    std::snprintf(name, sizeof name, "%s NAME", type_name(o));
    h.put(0, name, static_cast<int>(strnlen(name, ENT_NAME_LEN)));
    h.put(32, " LAST-MODIFY-BY   MOD-DATE NUM ADDED-BY         ADD-DATE");
    h.put(88, " LAST-PROJECT   LOCKED-BY        LOCK-DAT L");
    h.upper();
    h.write(&o->dest, o->width);
    static const int widths[] = {32, 16, 8, 3, 16, 8, 14, 16, 8, 1};
    Line u;
    int col = 0;
    for (int w : widths) {
      std::memset(u.text + col, '-', static_cast<size_t>(w));
      col += w + 1;
    }
    u.write(&o->dest, o->width);
  }
  Line l;
  l.put(0, record + ENT_CODE_LEN, ENT_NAME_LEN);
  l.put(33, record + ENT_MODBY_OFF, 16);
  date_text(l, 50, record + ENT_MODDATE_OFF);
  int count = static_cast<int16_t>(ent_get16(record + ENT_MODCOUNT_OFF));
  if (count > 9999) count = 9999;
  if (count < -999) count = -999;
  char num[8];
  const int n = std::snprintf(num, sizeof num, "%3d", count);
  l.put(62 - n, num, n);
  l.put(63, record + ENT_ADDBY_OFF, 16);
  date_text(l, 80, record + ENT_ADDDATE_OFF);
  l.put(89, record + ENT_PROJECT_OFF, 14);
  l.put(104, record + ENT_LOCKBY_OFF, 16);
  date_text(l, 121, record + ENT_LOCKDATE_OFF);
  l.put(130, record + ENT_LOCKFLAG_OFF, 1);
  l.write(&o->dest, o->width);
  o->lines++;
  return ST_OK;
}

int rpt_fmt_inspect(RPTOUT *o, unsigned char *record) {
  int st = rpt_type_form(o, record);
  if (st != ST_OK) return st;
  st = rpt_show_forms(o->type->formp, record, o->type);
  if (st == ST_ESC) {
    o->stop = true;
    return ST_ESC;
  }
  // The next record comes after a screen pause.
  o->lines = RPT_SCREEN_LINES;
  return st;
}
