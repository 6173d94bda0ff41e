// The Output format (80 columns): each entity the way its form shows it,
// and the Explosion (132 columns), the Output of a Record: its members level
// by level with their offsets and sizes.
//
// Output. An entity starts on the page it fits: when 9 or fewer lines are
// left of 53 - lines used - 2, or its print lines do not fit into what is
// left, it starts a new page; otherwise "\n\n" comes before it. At the top
// of a page a "\n" comes first. The entity line ("TYPE" at 0, the type's
// name at 5, "NAME" at 40, the name at 45) is written "\n%s\n"; underlined
// (underscores under the type's name and the name) it is "\n" underline
// "\r" text "\n" to a file or printer, so that the printer overprints, and
// text then underline as a second line on the screen. Then the print lines
// of the form's pages: blank lines at the start go, runs of blank lines are
// cut to two, blank lines at the end go; a line that would be the 56th of
// the page starts a new one. An underlined print line is marks "\r" text
// "\n" (the screen: text, then marks). A line counts as blank when nothing
// is left once a leading "PgDn" or "PgUp" is blanked; a Record's line also
// when it holds no more than three of "0", "1" and "e"; a Report's or
// Screen Data Report's when it holds a single "0".
//
// Explosion. "\nNAME:  %60.32sDEFINITION:" with the name, then
// "\nALIAS: %60.32s%60.60s\n" with the alternate name and the definition;
// the column heading (below) with its dashes; the element list (115 items
// of 42 bytes from record byte 212: name 32, occurrence count 16-bit at 32,
// kind at 36), one line an item:
//   2 x depth  the name        50  offset, %3.3d: what the items before it
//   55  occurrences, %3.3d           take (a sub-record's run on from its own)
//   60  kind: 'R' a record, '?' for a control character, else as stored
//   66  size, %3.3d (elements)   71  definition (element or record)
// An element's size comes from its storage type (element byte 386) and
// length (16-bit at 388): F 8, D 2, P (length + decimals (byte 390) + 2) / 2,
// B 4 when longer than 2, else the length. A record found in the dictionary
// is expanded below its line one level deeper (up to depth 8); its size is
// its expansion's total, taken occurrence-count times. Top-level items come
// after a blank line; a page breaks after 54 lines and repeats the column
// heading. At the end "\n\nRecord length is %ld." (a new page first when
// more than 52 lines are used). Lines are written each behind a line feed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "platform/status.h"
#include "reports/catalog.h"
#include "reports/channel.h"
#include "reports/format.h"
#include "reports/rptline.h"
#include "reports/showforms.h"
#include "ui/fedit.h"

namespace {

enum : int {
  kOutputLast = 55,       // an Output page holds this many lines
  kFitBase = 53,          // the lines left: 53 - used - 2
  kFitMin = 9,            // this few left starts a page
  kExplLast = 52,         // the record length line needs a page above this
  kMaxDepth = 8,
  // Record and element layouts read by the Explosion.
  kRecDef = 152, kRecItems = 212, kItemLen = 42, kItems = 115, kItemOcc = 32, kItemKind = 36,
  kEleDef = 216, kEleType = 386, kEleLen = 388, kEleDec = 390,
  kTypeRecord = 2, kTypeReport = 40, kTypeSdr = 33,
};

void new_page(RPTOUT *o) {
  rpt_page_header(&o->dest, o->fmt->title, o->width, &o->page);
  o->lines = RPT_HEADER_LINES;
  o->top = true;
}

// ---- Output -----------------------------------------------------------------

struct PrintLine {
  std::string text, marks;  // cut after their last character that is not a blank
  bool blank;
};

std::string cut(const char *p, int n) {
  std::string s(p, static_cast<size_t>(n));
  for (char &c : s)
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool counts_blank(const std::string &text, int type) {
  std::string t = text;
  const size_t lead = t.find_first_not_of(' ');
  if (lead == std::string::npos) return true;
  if (t.compare(lead, 4, "PgDn") == 0 || t.compare(lead, 4, "PgUp") == 0) t.replace(lead, 4, "    ");
  std::string rest;
  for (char c : t)
    if (c != ' ') rest += c;
  if (rest.empty()) return true;
  if (type == kTypeRecord && rest.size() <= 3 && rest.find_first_not_of("01e") == std::string::npos) return true;
  return (type == kTypeReport || type == kTypeSdr) && rest == "0";
}

// The lines the entity writes below its entity line, the blank rules kept.
int entity_lines(TYPEDESC *t, unsigned char *record, std::vector<PrintLine> &out) {
  FORMPAGES pages;
  const int st = rpt_form_pages(t->formp, ENT_DATA_OFF, &pages);
  if (st != ST_OK) return st;
  int blanks = 0;
  for (int p = 0; p < pages.count; p++) {
    char buf[FORM_PRINT_LEN];
    unsigned flags = 0;
    while (form_print_line(pages.page[p], record + pages.dataoff[p], buf, flags) == 1) {
      flags = FPRINT_GO_ON;
      PrintLine l{cut(buf, FORM_PRINT_WIDTH), cut(buf + FORM_PRINT_WIDTH + 1, FORM_PRINT_WIDTH), false};
      l.blank = counts_blank(l.text, t->number);
      if (l.blank) {
        if (!out.empty() && blanks < 2) {
          out.push_back(PrintLine{"", "", true});
          blanks++;
        }
        continue;
      }
      blanks = 0;
      out.push_back(std::move(l));
    }
  }
  while (!out.empty() && out.back().blank) out.pop_back();
  return ST_OK;
}

// A line with its underline: overprinted in a file, below it on the screen.
void write_underlined(RPTOUT *o, const std::string &text, const std::string &marks) {
  RPTDEST *d = &o->dest;
  if (!o->underline || marks.empty()) {
    rpt_write(d, text.data(), static_cast<int>(text.size()));
  } else if (d->screen) {
    rpt_write(d, text.data(), static_cast<int>(text.size()));
    rpt_puts(d, "\n");
    rpt_write(d, marks.data(), static_cast<int>(marks.size()));
  } else {
    rpt_write(d, marks.data(), static_cast<int>(marks.size()));
    rpt_puts(d, "\r");
    rpt_write(d, text.data(), static_cast<int>(text.size()));
  }
  rpt_puts(d, "\n");
}

}  // namespace

int rpt_fmt_output(RPTOUT *o, unsigned char *record) {
  int st = rpt_type_form(o, record);
  if (st != ST_OK) return st;
  TYPEDESC *t = o->type;
  std::vector<PrintLine> lines;
  st = entity_lines(t, record, lines);
  if (st != ST_OK) return st;

  if (!o->top) {
    const int left = kFitBase - o->lines - 2;
    if (left <= kFitMin || static_cast<int>(lines.size()) > left) {
      new_page(o);
    } else {
      rpt_puts(&o->dest, "\n\n");
      o->lines += 2;
    }
  }
  if (o->top) {
    rpt_puts(&o->dest, "\n");
    o->lines++;
  }
  RPTLINE e, u;
  e.put(0, "TYPE");
  e.put(5, t->name ? t->name : "");
  e.put(40, "NAME");
  e.put(45, record + ENT_CODE_LEN, ENT_NAME_LEN);
  std::memset(u.text + 5, '_', ENT_NAME_LEN);
  std::memset(u.text + 45, '_', ENT_NAME_LEN);
  rpt_puts(&o->dest, "\n");
  write_underlined(o, std::string(e.text, static_cast<size_t>(e.length(o->width))),
                   std::string(u.text, static_cast<size_t>(u.length(o->width))));
  o->lines += 2;

  for (const PrintLine &l : lines) {
    if (o->lines + 1 > kOutputLast) {
      new_page(o);
      if (l.blank) continue;  // a new page starts with the next text
    }
    write_underlined(o, l.text, l.blank ? std::string() : l.marks);
    o->lines++;
  }
  return ST_OK;
}

// ---- Explosion ------------------------------------------------------------------

namespace {

struct Explosion {
  RPTOUT *o;
  int status = ST_OK;

  void heading() {
    RPTLINE h;
    h.put(0, "ELEMENT/RECORD");
    h.put(50, "OFF  OCC  TYPE  LEN  DEFINITION");
    rpt_puts(&o->dest, "\n");
    rpt_write(&o->dest, h.text, h.length(o->width));
    rpt_dash_line(h.text);
    rpt_puts(&o->dest, "\n");
    rpt_write(&o->dest, h.text, h.length(o->width));
    o->lines += 3;
  }

  void line(const RPTLINE &l) {
    rpt_puts(&o->dest, "\n");
    rpt_write(&o->dest, l.text, l.length(o->width));
    o->lines++;
  }

  // The entity of the type and name into buf: true when it is there.
  bool read(int typenum, const unsigned char *name, std::vector<unsigned char> &buf) {
    TYPEDESC *t = type_by_number(typenum);
    if (!t) return false;
    buf.assign(RECBUF_LEN, 0);
    DICTCUR cur;
    dict_cursor_init(&dict_files[0], &cur, t, KEY_ENTITY);
    const int st = dict_read_ge(&cur, buf.data(), RECBUF_LEN, reinterpret_cast<const char *>(name), ENT_NAME_LEN, RPT_MODE_KEY48);
    if (dict_files[0].current == &cur) dict_files[0].current = nullptr;
    return st == ST_OK || st == 34 || st == 150;
  }

  static long element_size(const unsigned char *e) {
    const char type = static_cast<char>(e[kEleType] >= 'a' && e[kEleType] <= 'z' ? e[kEleType] - 32 : e[kEleType]);
    const long len = static_cast<int16_t>(ent_get16(e + kEleLen));
    switch (type) {
      case 'F': return 8;
      case 'D': return 2;
      case 'P': return (len + e[kEleDec] + 2) / 2;
      case 'B': return len > 2 ? 4 : len;
      default: return len;
    }
  }

  // The items of the element list at `items`, from offset `base`: the size
  // of one instance.
  long expand(const unsigned char *items, int depth, long base) {
    long total = 0;
    for (int i = 0; i < kItems && status == ST_OK; i++) {
      const unsigned char *it = items + i * kItemLen;
      unsigned char name[ENT_NAME_LEN];
      bool blank = true;
      for (int k = 0; k < ENT_NAME_LEN; k++) {
        name[k] = it[k] ? it[k] : ' ';
        if (name[k] != ' ') blank = false;
      }
      if (blank) continue;
      if (o->lines > RPT_PAGE_LINES) {
        new_page(o);
        heading();
      }
      if (depth == 0) {
        rpt_puts(&o->dest, "\n");
        o->lines++;
      }
      const int occ = static_cast<int16_t>(ent_get16(it + kItemOcc));
      const unsigned char kind = it[kItemKind];
      const bool record = kind == 'R' || kind == 'r';
      RPTLINE l;
      l.put(2 * depth, name, ENT_NAME_LEN);
      char num[16];
      std::snprintf(num, sizeof num, "%3.3ld", base + total);
      l.put(50, num);
      std::snprintf(num, sizeof num, "%3.3d", occ);
      l.put(55, num);
      const char kc = record ? 'R' : (kind < ' ' ? '?' : static_cast<char>(kind));
      l.put(60, &kc, 1);
      std::vector<unsigned char> buf;
      long size = 0;
      if (record) {
        const bool found = read(kTypeRecord, name, buf);
        if (found) l.put(71, buf.data() + kRecDef, 60);
        line(l);
        if (found && depth < kMaxDepth) size = expand(buf.data() + kRecItems, depth + 1, base + total);
      } else {
        if (read(1, name, buf)) {
          size = element_size(buf.data());
          std::snprintf(num, sizeof num, "%3.3ld", size);
          l.put(66, num);
          l.put(71, buf.data() + kEleDef, 60);
        }
        line(l);
      }
      total += occ * size;
      if (o->dest.error) status = 5;
    }
    return total;
  }
};

}  // namespace

int rpt_fmt_explosion(RPTOUT *o, unsigned char *record) {
  char text[200];
  unsigned char name[ENT_NAME_LEN + 1], alias[ENT_NAME_LEN + 1], def[61];
  auto field = [](unsigned char *out, const unsigned char *p, int n) {
    for (int i = 0; i < n; i++) out[i] = p[i] < ' ' ? ' ' : p[i];
    out[n] = 0;
  };
  field(name, record + ENT_CODE_LEN, ENT_NAME_LEN);
  field(alias, record + ENT_DATA_OFF, ENT_NAME_LEN);
  field(def, record + ENT_DATA_OFF + 32, 60);
  std::snprintf(text, sizeof text, "\nNAME:  %60.32sDEFINITION:", reinterpret_cast<char *>(name));
  rpt_puts(&o->dest, text);
  std::snprintf(text, sizeof text, "\nALIAS: %60.32s%60.60s", reinterpret_cast<char *>(alias), reinterpret_cast<char *>(def));
  int n = static_cast<int>(std::strlen(text));
  while (n > 0 && text[n - 1] == ' ') n--;  // no blanks at the line's end
  rpt_write(&o->dest, text, n);
  rpt_puts(&o->dest, "\n");
  o->lines += 3;
  Explosion x{o};
  x.heading();
  const long total = x.expand(record + kRecItems, 0, 0);
  if (x.status != ST_OK) return x.status;
  if (o->lines > kExplLast) new_page(o);
  std::snprintf(text, sizeof text, "\n\nRecord length is %ld.", total);
  rpt_puts(&o->dest, text);
  o->lines += 2;
  return ST_OK;
}
