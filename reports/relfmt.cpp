// The relationship formats: relationship Summary Output and Missing Entity
// (80 columns, printed) and relationship List (the screen).
//
// Summary and Missing Entity. At the first row and at the top of every page
// a heading and its dashes: the relationship's name (code, verb, code), or
// for Missing Entity "<from type> <verb> <to type>" in full names with
// "Missing " before the to type (before the from type when the relationship
// was named by its inverse text); for the verb "Contains" "Occ" at column
// 71 and "Seq" at 76. Each row: the from side's name at 0 (only when it is
// not the one printed last, or at a heading), the to side's at 33, each with
// its type code and a blank before it when that end is any type; for a
// Record's contents the occurrence count and sequence number ("%3.3d", the
// first two 16-bit words of the occurrence's own bytes behind the row's
// first part) at 71 and 76.
//
// List. The heading (the relationship's name at column 4, " Occ " at 72 for
// "Contains") takes two lines at the start of each screen; each row puts the
// from side at 1, the to side at 38 and the occurrence count at 71, shown
// from column 3, rows 2 to 23.
#include <cstdio>
#include <cstring>
#include <string>

#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/relrow.h"
#include "platform/status.h"
#include "reports/catalog.h"
#include "reports/channel.h"
#include "reports/format.h"
#include "reports/rptline.h"
#include "ui/scr.h"
#include "ui/util.h"

namespace {

constexpr int kListWidth = 76;

bool is_contains(const RELTYPE *e) {
  const RELVERB *v = rel_verb_by_code(e->verb);
  return v && v->fwd && string_nicmp(v->fwd, "Contains", 9) == 0;
}

// The relationship as the channel was opened on it.
RELTYPE as_opened(const RPTOUT *o) {
  RELTYPE e = *o->reltype;
  e.dir = o->reldir;
  return e;
}

// The rows carry the occurrence's own bytes: a Record's contents from its
// element list.
bool has_counts(const RPTOUT *o) {
  const RELTYPE &e = *o->reltype;
  return rel_is_record_contains(e) && (e.flags & REL_FLAG_FORM) && !(o->def->flags & RPT_DOM_KEYSONLY);
}

std::string rel_name(const RPTOUT *o) {
  RELTYPE e = as_opened(o);
  char text[100] = {};
  rel_format_type(&e, text, 3);
  return text;
}

const char *full_name(int number) {
  const TYPEDESC *t = type_by_number(number);
  return t && t->name ? t->name : "";
}

std::string missing_heading(const RPTOUT *o) {
  const RELTYPE e = as_opened(o);
  const RELVERB *v = rel_verb_by_code(e.verb);
  std::string h;
  if (e.dir) h += "Missing ";
  h += full_name(e.from);
  h += ' ';
  h += v ? (e.dir ? v->inv : v->fwd) : "";
  h += ' ';
  if (!e.dir) h += "Missing ";
  h += full_name(e.to);
  return h;
}

// One end of a row at col: the name, after the type code and a blank when
// that end of the relationship is any type.
void put_end(RPTLINE &l, int col, const unsigned char *key, bool any) {
  if (any) {
    l.put(col, key, ENT_CODE_LEN);
    col += ENT_CODE_LEN + 1;
  }
  l.put(col, key + ENT_CODE_LEN, ENT_NAME_LEN);
}

// Whether the ends of the relationship (as opened) are any type.
void ends_any(const RPTOUT *o, bool *from_any, bool *to_any) {
  RELTYPE e = as_opened(o);
  TYPEDESC *from = nullptr, *to = nullptr;
  rel_type_ends(&e, &from, &to);
  *from_any = !from || from->number == 0;
  *to_any = !to || to->number == 0;
}

void put_count(RPTLINE &l, int col, const unsigned char *p) {
  char num[16];
  std::snprintf(num, sizeof num, "%3.3d", static_cast<int16_t>(ent_get16(p)));
  l.put(col, num);
}

// The row's line: from side (when new), to side, the counts.
RPTLINE row_line(const RPTOUT *o, const unsigned char *row, bool from_again, int to_col, bool seq) {
  bool from_any, to_any;
  ends_any(o, &from_any, &to_any);
  RPTLINE l;
  const int from_col = to_col == 33 ? 0 : 1;
  if (from_again || std::memcmp(row, o->lastkey, ENTREF_LEN) != 0) put_end(l, from_col, row, from_any);
  put_end(l, to_col, row + RELROW_KEYB, to_any);
  if (has_counts(o)) {
    put_count(l, 71, row + RELROW_AUDIT_LEN);
    if (seq) put_count(l, 76, row + RELROW_AUDIT_LEN + 2);
  }
  return l;
}

}  // namespace

int rpt_fmt_rel_summary(RPTOUT *o, unsigned char *record) {
  const bool heading = o->first || o->top;
  if (heading) {
    RPTLINE h;
    h.put(0, o->fmt->format == RPT_MISSING ? missing_heading(o).c_str() : rel_name(o).c_str());
    if (is_contains(o->reltype)) {
      h.put(71, "Occ");
      h.put(76, "Seq");
    }
    h.write(&o->dest, o->width);
    rpt_dash_line(h.text);
    h.write(&o->dest, o->width);
    o->lines += 2;
  }
  row_line(o, record, heading, 33, true).write(&o->dest, o->width);
  o->lines++;
  return ST_OK;
}

int rpt_fmt_rel_list(RPTOUT *o, unsigned char *record) {
  const bool start = rpt_list_start(o);
  if (o->first || start) {
    // The heading and at least one row on this screen.
    if (o->lines + 3 > RPT_SCREEN_LINES) {
      const int st = rpt_screen_pause(o);
      if (st != ST_OK) return st;
      return rpt_fmt_rel_list(o, record);
    }
    scr_puts(rel_name(o).c_str(), o->lines + 2, 4, SA_HIGH);
    if (is_contains(o->reltype)) scr_puts(" Occ ", o->lines + 2, 72, SA_HIGH);
    o->lines += 2;
  }
  RPTLINE l = row_line(o, record, start, 38, false);
  l.text[kListWidth] = '\0';
  scr_puts(l.text, o->lines + 2, 3, SA_HIGH);
  o->lines++;
  return ST_OK;
}
