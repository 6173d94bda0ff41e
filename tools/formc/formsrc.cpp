/*
 * Turns form source into the fixed-length records of a forms file set, and loaded forms back into
 * source. fs_parse reads the text into pages, fs_check tests the pages of one form against each
 * other and against the drawn screen, fs_encode packs a page into records, and fs_write_set stores
 * the records in a new set that then takes the old one's place. fs_encode works out the field
 * cells again itself, so it can follow fs_parse without fs_check. The other way, fs_load_from_set
 * and fs_set_names read a set and fs_print writes the source syntax. Rows and columns count from
 * 1.
 */
#include "tools/formc/formsrc.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "keyfile/kf.h"
#include "keyfile/kferr.h"
#include "tools/toolio/toolio.h"
#include "platform/status.h"
#include "ui/pict.h"
#include "platform/pfile.h"

namespace {

// The record buffer of the dictionary holds 6024 bytes, the form data
// starts at byte 120.
constexpr int MAX_FORM_DATA = 6024 - 120;
constexpr size_t MAX_PAGES = 9;

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
// The result is cut at 511 characters, so a long name or picture in a message shortens the message
// and does not overrun buf.
std::string fmt(const char *f, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

// ---- tokens ----------------------------------------------------------------
struct Tok {
  std::string key;   // for key=value, else empty
  std::string text;
  // Tells an empty quoted text "" from a missing one, and lets the parser insist on quotes for
  // names, pictures, rules and help.
  bool quoted = false;
};

// Splits a line at blanks and tabs and appends to out, which the caller passes in empty. The word
// before a '=' becomes the key: attr=2 gives key "attr" and text "2", rule="a b" gives key "rule"
// and the quoted text, and a=b=c gives key "a" and text "b=c", as only the first '=' divides. A
// blank line gives no tokens and is no error.
bool tokenize(const std::string &line, std::vector<Tok> &out, std::string &err) {
  size_t i = 0, n = line.size();
  while (true) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i >= n) return true;
    Tok t;
    size_t s = i;
    while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '=' && line[i] != '"') i++;
    std::string word = line.substr(s, i - s);
    if (i < n && line[i] == '=') {
      t.key = word;
      i++;
      word.clear();
    }
    if (i < n && line[i] == '"') {
      // word is empty here after a '=' or when the token begins with the quote; ab"c" arrives with
      // "ab" and is refused.
      if (!word.empty()) {
        err = "a quote inside a word";
        return false;
      }
      i++;
      t.quoted = true;
      if (!tool_unquote(line, i, t.text)) {
        err = "unterminated quoted text";
        return false;
      }
      if (i < n && line[i] != ' ' && line[i] != '\t') {
        err = "text after a closing quote";
        return false;
      }
    } else {
      s = i;
      while (i < n && line[i] != ' ' && line[i] != '\t') i++;
      // Without a key, word already reaches to the blank and nothing is added to it; after a '='
      // word is empty and the value is what runs up to the next blank.
      t.text = word + line.substr(s, i - s);
    }
    out.push_back(t);
  }
}

// Base 0 lets the source write 0x02, the form print_page uses for flags, but it also reads a
// leading zero as octal: 010 is 8. A number too large for strtol comes back as the largest long
// and fails the range test. v keeps its old value on failure.
bool to_int(const std::string &s, int &v) {
  if (s.empty()) return false;
  char *end = nullptr;
  long x = std::strtol(s.c_str(), &end, 0);
  if (*end || x < -100000 || x > 100000) return false;
  v = static_cast<int>(x);
  return true;
}

// The reverse of tool_unquote: a quote and a backslash get a backslash in front, so a"b is written
// "a\"b".
std::string quote(const std::string &s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

// Fixed-width fields may be filled up with blanks or with zero bytes; both go.
std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// p need not end in a zero byte: exactly n bytes are taken and the padding is cut off.
std::string fixed_text(const char *p, int n) { return rtrim(std::string(p, static_cast<size_t>(n))); }

bool region_holds(const FSREGION &g, int row, int col) {
  return g.row1 <= row && row <= g.row2 && g.col1 <= col && col <= g.col2;
}

// Gives the first region that holds the cell, or -1. check_page refuses regions that overlap, so
// in a checked page no second one can match.
int region_of(const FSPAGE &p, int row, int col) {
  for (size_t i = 0; i < p.regions.size(); i++)
    if (region_holds(p.regions[i], row, col)) return static_cast<int>(i);
  return -1;
}

// Bytes one occurrence takes in the form's data; check_page sums them into offsets. A text block
// (T) stores size lines of dlen characters, so dlen 60 and size 5 take 300 bytes.
int elem_size(const FSFIELD &d) {
  if (d.type == 'F' || d.type == 'P') return 8;
  if (d.type == 'T') return d.dlen * d.size;
  return d.size;
}

// A text block keeps the number of lines it shows in dec, which check_page holds to at most size,
// the lines stored; fields of other types show on one row.
int screen_rows(const FSFIELD &d) { return d.type == 'T' ? d.dec : 1; }

// ---- parsing -----------------------------------------------------------------
bool parse_field(const std::vector<Tok> &t, FSPAGE &pg, int lineno, std::string &err) {
  // The number of tokens, with the word "field" counted, chooses the case. Six of them, as in
  // field in 5 10 1 "QTY", place a field defined earlier once more; eleven or more define a new
  // one and place it; seven to ten are an error.
  if (t.size() < 6) {
    err = "field needs: in|out ROW COL OCC \"NAME\"";
    return false;
  }
  bool input;
  if (t[1].text == "in") {
    input = true;
  } else if (t[1].text == "out") {
    input = false;
  } else {
    err = "field kind must be in or out";
    return false;
  }
  FSPLACE pl;
  pl.line = lineno;
  if (!to_int(t[2].text, pl.row) || !to_int(t[3].text, pl.col) || !to_int(t[4].text, pl.occ)) {
    err = "bad field position or occurrence";
    return false;
  }
  if (!t[5].quoted) {
    err = "the field name must be quoted";
    return false;
  }
  const std::string &name = t[5].text;
  if (t.size() == 6) {
    // The search runs backwards, so the latest definition with that name and kind is taken. An
    // input and an output field of the same name are not mixed up.
    for (int i = static_cast<int>(pg.defs.size()) - 1; i >= 0; i--) {
      if (pg.defs[i].name == name && pg.defs[i].input == input) {
        pl.def = i;
        break;
      }
    }
    if (pl.def < 0) {
      err = "no earlier field " + quote(name) + " of that kind";
      return false;
    }
    // check_page relies on this mark: a repeated placement is refused inside a region, and outside
    // one it must directly follow the placements of the same field.
    pl.ref = true;
    pg.table.push_back(pl);
    return true;
  }
  if (t.size() < 11) {
    err = "field needs: TYPE DLEN SIZE DEC OFFSET after the name";
    return false;
  }
  FSFIELD d;
  d.input = input;
  d.name = name;
  // print_page leaves out attr and flags when they equal these defaults, so a change here must be
  // made there too, or dumped forms compile to other values.
  d.attr = input ? 2 : 0;
  d.flags = input ? 0x02 : 0;
  if (t[6].text.size() != 1) {
    err = "the type is one letter";
    return false;
  }
  d.type = t[6].text[0];
  if (!to_int(t[7].text, d.dlen) || !to_int(t[8].text, d.size) || !to_int(t[9].text, d.dec) ||
      !to_int(t[10].text, d.dataoff)) {
    err = "bad DLEN SIZE DEC OFFSET";
    return false;
  }
  for (size_t i = 11; i < t.size(); i++) {
    const Tok &o = t[i];
    if (o.key == "attr" || o.key == "flags") {
      int v;
      // Both values are stored in one byte each by fs_encode.
      if (!to_int(o.text, v) || v < 0 || v > 255) {
        err = "bad " + o.key;
        return false;
      }
      (o.key == "attr" ? d.attr : d.flags) = v;
    } else if (o.key == "dpict" || o.key == "ipict" || o.key == "rule" || o.key == "help" ||
               o.key == "default") {
      if (!o.quoted) {
        err = o.key + " must be quoted";
        return false;
      }
      std::string &dst = o.key == "dpict"   ? d.dpict
                         : o.key == "ipict" ? d.ipict
                         : o.key == "rule"  ? d.rule
                         : o.key == "help"  ? d.help
                                            : d.deftext;
      dst = o.text;
    } else {
      err = "unknown field option " + (o.key.empty() ? o.text : o.key);
      return false;
    }
  }
  // A placement holds the index of its definition and not a pointer, as defs may move in memory
  // when it grows.
  pl.def = static_cast<int>(pg.defs.size());
  pg.defs.push_back(d);
  pg.table.push_back(pl);
  return true;
}

}  // namespace

// Reads line by line and appends pages to the caller's vector. A form line opens a page, and the
// lines after it fill that page until the next form line. The first fault ends the parse with its
// line number in err, and the pages read so far stay in the vector. Only the syntax is tested
// here; sizes, positions and offsets are left to fs_check.
bool fs_parse(const std::string &text, std::vector<FSPAGE> &pages, std::string &err) {
  std::istringstream in(text);
  std::string line;
  int lineno = 0;
  FSPAGE *pg = nullptr;
  bool in_screen = false;
  auto fail = [&](const std::string &m) {
    err = fmt("line %d: %s", lineno, m.c_str());
    return false;
  };
  while (std::getline(in, line)) {
    lineno++;
    // Sources with CR LF line ends read the same; without this the CR would fail the test for
    // printable characters in a screen row.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tested before comments and words, so inside a screen a '#' or a word such as field is text
    // to be shown.
    if (in_screen) {
      // Only a line that is exactly "end" closes the screen; with a blank before or after it, it
      // is a row like the others.
      if (line == "end") {
        in_screen = false;
        while (!pg->screen.empty() && pg->screen.back().empty()) pg->screen.pop_back();
        continue;
      }
      // Tabs are refused too, since one character must stand for one column. Bytes above '~' fail
      // whether char is signed or not.
      for (char c : line)
        if (c < ' ' || c > '~') return fail("screen rows hold printable characters only");
      // Blank rows are kept as empty strings, because a row's place in the vector is its row
      // number. The limit below counts them also when they stand at the bottom and would be
      // dropped at "end".
      pg->screen.push_back(rtrim(line));
      if (pg->screen.size() > FORM_SCREEN_ROWS) return fail("more than 25 screen rows");
      continue;
    }
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<Tok> t;
    std::string terr;
    if (!tokenize(line, t, terr)) return fail(terr);
    if (t.empty()) continue;
    const std::string &w = t[0].text;
    if (w == "form") {
      if (t.size() != 2) return fail("form NAME");
      pages.emplace_back();
      // Fetched anew after each emplace_back, which may move the pages and leave an older pointer
      // dangling.
      pg = &pages.back();
      pg->name = t[1].text;
      pg->line = lineno;
      continue;
    }
    if (!pg) return fail("a page begins with: form NAME");
    if (w == "window") {
      if (t.size() != 5 || !to_int(t[1].text, pg->wtop) || !to_int(t[2].text, pg->wbottom) ||
          !to_int(t[3].text, pg->wleft) || !to_int(t[4].text, pg->wright))
        return fail("window TOP BOTTOM LEFT RIGHT");
    } else if (w == "next") {
      if (t.size() != 2) return fail("next NAME");
      pg->next = t[1].text;
    } else if (w == "textattr") {
      if (t.size() != 2 || !to_int(t[1].text, pg->textattr)) return fail("textattr N");
    } else if (w == "screen") {
      if (!pg->screen.empty()) return fail("a second screen");
      in_screen = true;
    } else if (w == "region") {
      FSREGION g;
      if (t.size() != 8 || !t[1].quoted || !to_int(t[2].text, g.row1) || !to_int(t[3].text, g.row2) ||
          !to_int(t[4].text, g.col1) || !to_int(t[5].text, g.col2) || !to_int(t[6].text, g.occurs) ||
          !to_int(t[7].text, g.stride))
        return fail("region \"NAME\" ROW1 ROW2 COL1 COL2 OCCURS STRIDE");
      g.name = t[1].text;
      pg->regions.push_back(g);
    } else if (w == "field") {
      std::string ferr;
      if (!parse_field(t, *pg, lineno, ferr)) return fail(ferr);
    } else if (w == "text") {
      int r, c, a;
      if (t.size() != 4 || !to_int(t[1].text, r) || !to_int(t[2].text, c) || t[3].key != "attr" ||
          !to_int(t[3].text, a))
        return fail("text ROW COL attr=N");
      // Applies to the text item that begins at exactly this row and column; texts_from does the
      // matching, and a position where no item begins has no effect.
      pg->attrs.push_back({r, c, a});
    } else {
      return fail("unknown line: " + w);
    }
  }
  // Reached at the end of the input, so the line named is the last one and not the one where the
  // screen began.
  if (in_screen) return fail("screen without end");
  if (pages.empty()) return fail("no form");
  return true;
}

namespace {

// Field cells of a page: 0 none, '_' input, '~' output; with the index of
// the placement that owns them. Region copies included.
struct Cells {
  // Row 0 and column 0 stay unused, so that positions from the source index the array as they are.
  char kind[FORM_SCREEN_ROWS + 1][FORM_SCREEN_COLS + 1] = {};
};

// Placements in stored order for the fields: each table row, and after a
// region's first-row fields their copies on the region's other rows.
struct Emit {
  // def is an index into the page's defs. Several entries share one def when a field is repeated
  // or copied down a region.
  int def, row, col, occ;
};

// Placements outside regions go out as they stand. A region's fields are gathered as one run and
// written row by row: fields A and B in a region of rows 5 to 7 give A5 B5 A6 B6 A7 B7, with the
// column and occurrence of the first row.
bool emit_fields(const FSPAGE &p, std::vector<Emit> &out, std::string &err) {
  std::set<int> done;
  for (size_t i = 0; i < p.table.size();) {
    const FSPLACE &t = p.table[i];
    int g = region_of(p, t.row, t.col);
    if (g < 0) {
      out.push_back({t.def, t.row, t.col, t.occ});
      i++;
      continue;
    }
    // The run of a region is taken whole at its first field, so meeting the region again means
    // another field stood in between.
    if (done.count(g)) {
      err = fmt("line %d: the fields of region \"%s\" must stand together", t.line,
                p.regions[g].name.c_str());
      return false;
    }
    done.insert(g);
    size_t j = i;
    while (j < p.table.size() && region_of(p, p.table[j].row, p.table[j].col) == g) j++;
    const FSREGION &rg = p.regions[g];
    // The row comes from the region and not from the table, so the first pass writes the listed
    // placements themselves and the later ones their copies.
    for (int r = rg.row1; r <= rg.row2; r++)
      for (size_t k = i; k < j; k++)
        out.push_back({p.table[k].def, r, p.table[k].col, p.table[k].occ});
    i = j;
  }
  return true;
}

// Marks the cells the fields cover, region copies and each line of a text block included.
// fs_encode calls it as well as check_page, so the bounds and overlap tests hold for sources
// compiled without the check.
bool page_cells(const FSPAGE &p, Cells &c, std::string &err) {
  std::vector<Emit> em;
  if (!emit_fields(p, em, err)) return false;
  for (const Emit &e : em) {
    const FSFIELD &d = p.defs[e.def];
    // A hidden field covers no cells: it may lie under another field or text, and the screen shows
    // no mark for it.
    if (d.flags & FORM_FLD_HIDDEN) continue;
    for (int r = e.row; r < e.row + screen_rows(d); r++) {
      for (int col = e.col; col < e.col + d.dlen; col++) {
        // Must come before the access below: row and column may be any number the source gave,
        // negative ones too.
        if (r < 1 || r > FORM_SCREEN_ROWS || col < 1 || col > FORM_SCREEN_COLS) {
          err = fmt("field \"%s\" at row %d column %d runs off the screen", d.name.c_str(), e.row, e.col);
          return false;
        }
        if (c.kind[r][col]) {
          err = fmt("field \"%s\" overlaps another at row %d column %d", d.name.c_str(), r, col);
          return false;
        }
        c.kind[r][col] = d.input ? '_' : '~';
      }
    }
  }
  return true;
}

// Rows are stored without their trailing blanks, and rows after the last are not stored, so
// whatever lies beyond the stored text reads as blank. col must be at least 1.
char screen_at(const FSPAGE &p, int row, int col) {
  if (row < 1 || row > static_cast<int>(p.screen.size())) return ' ';
  const std::string &s = p.screen[row - 1];
  return col <= static_cast<int>(s.size()) ? s[col - 1] : ' ';
}

// Cuts the drawn rows into text items. An item ends at a field cell, at the screen edge or at two
// blanks in a row; a single blank stays inside it. "Name  of item ____" with a field from column
// 15 gives "Name" at column 1 and "of item" at column 7.
std::vector<FSTEXT> texts_from(const FSPAGE &p, const Cells &c) {
  std::vector<FSTEXT> out;
  for (int r = 1; r <= static_cast<int>(p.screen.size()); r++) {
    int col = 1;
    while (col <= FORM_SCREEN_COLS) {
      // The marks drawn for a field count as blank, so they never become text.
      char ch = c.kind[r][col] ? ' ' : screen_at(p, r, col);
      if (ch == ' ') {
        col++;
        continue;
      }
      int s = col;
      int blanks = 0;
      int e = col;
      while (col <= FORM_SCREEN_COLS && !c.kind[r][col]) {
        char x = screen_at(p, r, col);
        if (x == ' ') {
          if (++blanks >= 2) break;
        } else {
          blanks = 0;
          // e stays on the last character that is not blank, so the blanks passed over before the
          // item ended are not stored.
          e = col;
        }
        col++;
      }
      FSTEXT t;
      t.row = r;
      t.col = s;
      t.attr = p.textattr;
      for (int k = s; k <= e; k++) t.text += screen_at(p, r, k);
      // The page's textattr holds unless a text line names this start; with two such lines the
      // later one wins.
      for (const auto &a : p.attrs)
        if (a[0] == r && a[1] == s) t.attr = a[2];
      out.push_back(t);
    }
  }
  return out;
}

// Tests one page and stops at the first fault. names is shared by the pages of a form, so a field
// name may not come back on a later page. length gets the bytes of the page's data. The order
// matters: page_cells and the comparison with the screen come after the tests that put windows,
// regions and placements in range.
bool check_page(const FSPAGE &p, std::set<std::string> &names, long &length, std::string &err) {
  auto fail = [&](int line, const std::string &m) {
    err = fmt("line %d: %s", line, m.c_str());
    return false;
  };
  if (p.name.empty() || p.name.size() > FORM_NAME_LEN) return fail(p.line, "page name of 1 to 16 characters");
  if (p.next.size() > FORM_NAME_LEN) return fail(p.line, "continuation name longer than 16");
  if (p.wtop < 1 || p.wtop > p.wbottom || p.wbottom > FORM_SCREEN_ROWS || p.wleft < 1 ||
      p.wleft > p.wright || p.wright > FORM_SCREEN_COLS)
    return fail(p.line, "window outside the 25 x 80 screen");
  if (static_cast<int>(p.screen.size()) > p.wbottom) return fail(p.line, "screen rows below the window");
  if (p.textattr < 0 || p.textattr > 0x7FFF) return fail(p.line, "bad textattr");
  for (size_t i = 0; i < p.regions.size(); i++) {
    const FSREGION &g = p.regions[i];
    if (g.name.empty() || g.name.size() > FORM_NAME_LEN) return fail(p.line, "region name of 1 to 16 characters");
    if (g.row1 < p.wtop || g.row1 > g.row2 || g.row2 > p.wbottom || g.col1 < p.wleft || g.col1 > g.col2 ||
        g.col2 > p.wright)
      return fail(p.line, "region \"" + g.name + "\" outside the window");
    // More occurrences than rows is allowed, as for a list that shows 3 of 10; fewer would leave
    // rows with no data behind them.
    if (g.occurs < g.row2 - g.row1 + 1)
      return fail(p.line, "region \"" + g.name + "\" has fewer occurrences than rows");
    // The analysis program's record layouts keep a group's count in a byte.
    if (g.occurs > 255) return fail(p.line, "region \"" + g.name + "\" has more than 255 occurrences");
    if (g.stride < 1 || g.stride > 255) return fail(p.line, "region \"" + g.name + "\" stride of 1 to 255");
    for (size_t j = 0; j < i; j++) {
      const FSREGION &h = p.regions[j];
      // Two regions overlap when both their row and column ranges meet: rows 5 to 8 and 8 to 10
      // share row 8 and are refused if they share a column too. Later steps need this, as
      // region_of gives just one region for a cell.
      if (g.row1 <= h.row2 && h.row1 <= g.row2 && g.col1 <= h.col2 && h.col1 <= g.col2)
        return fail(p.line, "regions \"" + h.name + "\" and \"" + g.name + "\" overlap");
    }
  }
  for (const FSFIELD &d : p.defs) {
    std::string q = quote(d.name);
    if (d.name.empty() || d.name.size() > FORM_NAME_LEN || d.name.find_first_not_of(' ') == std::string::npos)
      return fail(p.line, "field name of 1 to 16 characters: " + q);
    // insert reports whether the name was new, so this both tests and records it.
    if (!names.insert(d.name).second) return fail(p.line, "field " + q + " named twice in the form");
    if (d.dpict.size() > FORM_PICT_LEN || d.ipict.size() > FORM_PICT_LEN)
      return fail(p.line, "a picture longer than 20 characters in " + q);
    // A date field shows and reads its dates by its picture: under a picture
    // the check refuses it would show nonsense and take no entry.
    if (d.type == 'D')
      if (const char *fault = pic_date_fault(d.dpict)) return fail(p.line, "field " + q + ": " + fault);
    if (!d.input && (!d.ipict.empty() || !d.rule.empty() || !d.help.empty()))
      return fail(p.line, "output field " + q + " with an input picture, rule or help");
    if (d.dataoff < 0) return fail(p.line, "negative data offset in " + q);
    if (d.dec < 0 || d.dec > 255) return fail(p.line, "decimals of 0 to 255 in " + q);
    bool ok = true;
    switch (d.type) {
      case 'B': ok = d.size == 1 || d.size == 2 || d.size == 4; break;
      case 'C': ok = d.size >= 1; break;
      case 'D': ok = d.size == 2; break;
      case 'F': case 'P': ok = d.size == 8; break;
      case 'T': ok = d.size >= 1 && d.dec >= 1 && d.dec <= d.size; break;
      default: return fail(p.line, "field " + q + " has an unknown type");
    }
    // ok is judged by type alone; the values of size it lets through are those listed in the
    // switch, and for T also that dec lies between 1 and size.
    if (!ok) return fail(p.line, fmt("field %s: storage size %d does not suit type %c", q.c_str(), d.size, d.type));
    if (d.dlen < 1 && !(d.flags & FORM_FLD_HIDDEN)) return fail(p.line, "field " + q + " shows no characters");
  }
  // Placements and the screen.
  for (const FSPLACE &t : p.table) {
    const FSFIELD &d = p.defs[t.def];
    // The last cell is start plus length less one: column 76 with dlen 5 ends at 80. A hidden
    // field may have dlen 0 and is then taken as one column wide, so that its start still has to
    // lie in the window.
    if (t.row < p.wtop || t.col < p.wleft || t.row + screen_rows(d) - 1 > p.wbottom ||
        t.col + std::max(d.dlen, 1) - 1 > p.wright)
      return fail(t.line, "field " + quote(d.name) + " outside the window");
    if (t.occ < 0 || t.occ > 255) return fail(t.line, "occurrence of 0 to 255");
    int g = region_of(p, t.row, t.col);
    if (g >= 0) {
      const FSREGION &rg = p.regions[g];
      if (t.row != rg.row1) return fail(t.line, "region fields are listed on the region's first row");
      // region_of looked only at the field's first cell, so a field that starts inside and runs
      // out on the right is caught here.
      if (t.col + d.dlen - 1 > rg.col2) return fail(t.line, "field " + quote(d.name) + " runs out of its region");
      if (d.type == 'T') return fail(t.line, "a text block inside a region");
      if (t.ref || t.occ != 0) return fail(t.line, "a region field is placed once, occurrence 0");
    }
  }
  Cells c;
  if (!page_cells(p, c, err)) return false;
  for (int r = 1; r <= FORM_SCREEN_ROWS; r++) {
    for (int col = 1; col <= FORM_SCREEN_COLS; col++) {
      char s = screen_at(p, r, col);
      char want = c.kind[r][col];
      bool sf = s == '_' || s == '~';
      // Works both ways: a '_' or '~' where no field lies is refused, and so is a field cell drawn
      // without its mark. For this reason these two characters cannot be used as plain text on a
      // screen.
      if ((sf || want) && s != want)
        return fail(p.line, fmt("screen row %d column %d shows '%c' where the fields give '%c'", r, col, s,
                                want ? want : ' '));
      if (!want && s != ' ' && region_of(p, r, col) >= 0)
        return fail(p.line, fmt("text inside a region at row %d column %d", r, col));
    }
  }
  // Data contiguous in placement order; the record layouts are summed
  // from it.
  long run = 0;
  // run is the offset the next field must have. With run 20, a region of 10 occurrences holding
  // fields of 8 and 2 bytes needs offsets 20 and 28 and stride 10, and the field after it starts
  // at 120. The occurrences count here and not the rows shown.
  for (size_t i = 0; i < p.table.size();) {
    const FSPLACE &t = p.table[i];
    const FSFIELD &d = p.defs[t.def];
    int g = region_of(p, t.row, t.col);
    if (g >= 0) {
      const FSREGION &rg = p.regions[g];
      long off = run;
      size_t j = i;
      for (; j < p.table.size() && region_of(p, p.table[j].row, p.table[j].col) == g; j++) {
        const FSFIELD &m = p.defs[p.table[j].def];
        if (m.dataoff != off)
          return fail(p.table[j].line, fmt("field %s: data offset %d, expected %ld", quote(m.name).c_str(),
                                           m.dataoff, off));
        off += elem_size(m);
      }
      // The number of fields on a region line is stored in one byte, perline.
      if (j - i > 255) return fail(t.line, "more than 255 fields on a region line");
      if (off - run != rg.stride)
        return fail(t.line, fmt("region \"%s\": its fields take %ld bytes, the stride is %d", rg.name.c_str(),
                                off - run, rg.stride));
      run += static_cast<long>(rg.stride) * rg.occurs;
      i = j;
      continue;
    }
    // Repeated placements that follow their field are taken up by the inner loop below, so one
    // that arrives here stands apart from its field.
    if (t.ref) return fail(t.line, "another placement of " + quote(d.name) + " must follow it directly");
    if (t.occ != 0) return fail(t.line, "the first placement of " + quote(d.name) + " shows occurrence 0");
    if (d.dataoff != run)
      return fail(t.line, fmt("field %s: data offset %d, expected %ld", quote(d.name).c_str(), d.dataoff, run));
    size_t j = i + 1;
    int n = 1;
    // Takes the further placements of the same field, which must show occurrences 1, 2, 3 and so
    // on without a gap. A field of 4 bytes placed three times, occurrences 0 to 2, moves run on by
    // 12. A placement in a region or with occurrence 0 ends the run.
    while (j < p.table.size() && p.table[j].occ != 0 && region_of(p, p.table[j].row, p.table[j].col) < 0) {
      if (p.table[j].def != t.def || p.table[j].occ != n)
        return fail(p.table[j].line, fmt("placement %d of %s expected here", n, quote(d.name).c_str()));
      n++;
      j++;
    }
    run += static_cast<long>(elem_size(d)) * n;
    i = j;
  }
  length = run;
  return true;
}

void put_text(unsigned char *b, const std::string &s, int n) {
  // Fills up with blanks to n and cuts what is longer; no zero byte is written.
  for (int i = 0; i < n; i++) b[i] = i < static_cast<int>(s.size()) ? static_cast<unsigned char>(s[i]) : ' ';
}

}  // namespace

// pages is one whole form, its pages in order. Offsets start again from 0 on each page, while
// field names and the total of the data count over the form.
bool fs_check(const std::vector<FSPAGE> &pages, std::string &err) {
  std::set<std::string> names;
  long total = 0;
  // The record layouts of the analysis program follow at most nine pages,
  // the dictionary facility's page table holds fewer than ten.
  if (pages.size() > MAX_PAGES) {
    err = fmt("a form of %zu pages; at most %zu", pages.size(), MAX_PAGES);
    return false;
  }
  for (size_t i = 0; i < pages.size(); i++) {
    const FSPAGE &p = pages[i];
    // The page that must follow, or empty for the last; so the next lines and the order in the
    // source have to agree.
    std::string want = i + 1 < pages.size() ? pages[i + 1].name : "";
    if (p.next != want) {
      err = fmt("line %d: page %s must continue with %s", p.line, p.name.c_str(),
                want.empty() ? "nothing" : want.c_str());
      return false;
    }
    long len = 0;
    if (!check_page(p, names, len, err)) return false;
    total += len;
  }
  if (total > MAX_FORM_DATA) {
    err = fmt("the form's data takes %ld bytes, more than %d", total, MAX_FORM_DATA);
    return false;
  }
  return true;
}

// Puts the page together in bytes as placements, regions, input definitions, output definitions,
// text items and then the text, rule and help pools, and hands it to form_pack_page with a header
// that holds the counts and sizes. Records are added after those already in recs, so pages must be
// encoded in the order they are to be stored.
bool fs_encode(const FSPAGE &p, std::vector<FSREC> &recs, std::string &err) {
  Cells c;
  std::vector<Emit> em;
  if (!page_cells(p, c, err) || !emit_fields(p, em, err)) return false;
  std::vector<FSTEXT> texts = texts_from(p, c);
  // Definitions by kind, in order of first appearance.
  std::vector<int> slot(p.defs.size(), -1);
  std::vector<int> ins, outs;
  for (const FSPLACE &t : p.table) {
    // Further placements of a field share the slot its first one got, so a definition is written
    // once.
    if (slot[t.def] >= 0) continue;
    std::vector<int> &v = p.defs[t.def].input ? ins : outs;
    slot[t.def] = static_cast<int>(v.size());
    v.push_back(t.def);
  }
  std::string textpool, rules, helps;
  std::vector<unsigned char> bytes;
  auto add = [&](const unsigned char *b, size_t n) { bytes.insert(bytes.end(), b, b + n); };
  // Placements: the text items, then the fields.
  for (size_t i = 0; i < texts.size(); i++) {
    unsigned char b[FORM_PLACE_LEN] = {};
    // The last member is a byte offset into the table of text items and not an index: item 2 lies
    // at 2 * FORM_TEXT_LEN.
    form_put_place(FORMPLACE{static_cast<uint8_t>(texts[i].row), static_cast<uint8_t>(texts[i].col), 0,
                             FORM_KIND_TEXT, static_cast<int16_t>(static_cast<int>(i) * FORM_TEXT_LEN)},
                   b);
    add(b, sizeof b);
  }
  for (const Emit &e : em) {
    const FSFIELD &d = p.defs[e.def];
    unsigned char b[FORM_PLACE_LEN] = {};
    // Input and output definitions form two tables with entries of different length, so the slot
    // is multiplied by the length that belongs to the field's kind. Both tables begin at offset 0,
    // and only the kind tells them apart.
    form_put_place(FORMPLACE{static_cast<uint8_t>(e.row), static_cast<uint8_t>(e.col), static_cast<uint8_t>(e.occ),
                             d.input ? FORM_KIND_INPUT : FORM_KIND_OUTPUT,
                             static_cast<int16_t>(slot[e.def] * (d.input ? FORM_IFIELD_LEN : FORM_OFIELD_LEN))},
                   b);
    add(b, sizeof b);
  }
  for (const FSREGION &g : p.regions) {
    FORMREGION r{};
    put_text(reinterpret_cast<unsigned char *>(r.name), g.name, FORM_NAME_LEN);
    r.row1 = static_cast<uint8_t>(g.row1);
    r.row2 = static_cast<uint8_t>(g.row2);
    r.col1 = static_cast<uint8_t>(g.col1);
    r.col2 = static_cast<uint8_t>(g.col2);
    r.occurs = static_cast<int16_t>(g.occurs);
    r.stride = static_cast<uint8_t>(g.stride);
    int per = 0;
    // Counts only what the source lists on the first row; the copies on the other rows are not in
    // table.
    for (const FSPLACE &t : p.table)
      if (t.row == g.row1 && region_holds(g, t.row, t.col)) per++;
    r.perline = static_cast<uint8_t>(per);
    unsigned char b[FORM_REGION_LEN] = {};
    form_put_region(r, b);
    add(b, sizeof b);
  }
  // The texts of the screen must go into the pool first and in this order: toff further down
  // starts at 0 and counts on the items lying one after another. The default texts follow them.
  for (const FSTEXT &t : texts) textpool += t.text;
  // A definition, its default text, help and rule going to their pools.
  auto field_bytes = [&](const FSFIELD &d, unsigned char *b) {
    // Each call adds to the pools, so it must run just once for a definition. An offset is the
    // pool's size before the text is added: with 120 bytes in the pool, a default of 3 characters
    // gets offset 120 and the next one 123. An empty text gets offset 0 and length 0.
    FORMFIELD f{};
    f.attr = static_cast<uint8_t>(d.attr);
    f.flags = static_cast<uint8_t>(d.flags);
    f.dlen = static_cast<int16_t>(d.dlen);
    f.defoff = static_cast<int16_t>(d.deftext.empty() ? 0 : static_cast<int>(textpool.size()));
    f.deflen = static_cast<int16_t>(d.deftext.size());
    textpool += d.deftext;
    f.dataoff = static_cast<int16_t>(d.dataoff);
    f.size = static_cast<int16_t>(d.size);
    f.dec = static_cast<uint8_t>(d.dec);
    f.type = d.type;
    put_text(reinterpret_cast<unsigned char *>(f.dpict), d.dpict, FORM_PICT_LEN);
    put_text(reinterpret_cast<unsigned char *>(f.name), d.name, FORM_NAME_LEN);
    if (d.input) {
      f.helpoff = static_cast<int16_t>(d.help.empty() ? 0 : static_cast<int>(helps.size()));
      f.helplen = static_cast<int16_t>(d.help.size());
      helps += d.help;
      put_text(reinterpret_cast<unsigned char *>(f.ipict), d.ipict, FORM_PICT_LEN);
      f.ruleoff = static_cast<int16_t>(d.rule.empty() ? 0 : static_cast<int>(rules.size()));
      f.rulelen = static_cast<int16_t>(d.rule.size());
      rules += d.rule;
    }
    form_put_field(f, b, d.input);
  };
  for (int k : ins) {
    unsigned char b[FORM_IFIELD_LEN] = {};
    field_bytes(p.defs[k], b);
    add(b, FORM_IFIELD_LEN);
  }
  for (int k : outs) {
    // The buffer has the length of an input definition, but only FORM_OFIELD_LEN bytes of it are
    // added; the offsets in the placements above step by that same length.
    unsigned char b[FORM_IFIELD_LEN] = {};
    field_bytes(p.defs[k], b);
    add(b, FORM_OFIELD_LEN);
  }
  size_t toff = 0;
  for (const FSTEXT &t : texts) {
    unsigned char b[FORM_TEXT_LEN] = {};
    const auto n = static_cast<int16_t>(t.text.size());
    form_put_text(FORMTEXT{static_cast<int16_t>(t.attr), n, static_cast<int16_t>(toff), n}, b);
    toff += t.text.size();
    add(b, sizeof b);
  }
  // Pool offsets were already cast to int16_t above and may have wrapped for a larger pool; the
  // page is refused here, before anything reaches recs.
  if (textpool.size() > 0x7FFF || rules.size() > 0x7FFF || helps.size() > 0x7FFF || em.size() + texts.size() > 0x7FFF) {
    err = "page " + p.name + ": too many placements or pool bytes";
    return false;
  }
  add(reinterpret_cast<const unsigned char *>(textpool.data()), textpool.size());
  add(reinterpret_cast<const unsigned char *>(rules.data()), rules.size());
  add(reinterpret_cast<const unsigned char *>(helps.data()), helps.size());
  // Records.
  FORMHDR h{};
  put_text(reinterpret_cast<unsigned char *>(h.name), p.name, FORM_NAME_LEN);
  h.wtop = static_cast<uint8_t>(p.wtop);
  h.wbottom = static_cast<uint8_t>(p.wbottom);
  h.wleft = static_cast<uint8_t>(p.wleft);
  h.wright = static_cast<uint8_t>(p.wright);
  h.nregions = static_cast<int16_t>(p.regions.size());
  h.nplaces = static_cast<int16_t>(em.size() + texts.size());
  h.nifields = static_cast<int16_t>(ins.size());
  h.nofields = static_cast<int16_t>(outs.size());
  h.ntexts = static_cast<int16_t>(texts.size());
  h.rulesize = static_cast<int16_t>(rules.size());
  h.helpsize = static_cast<int16_t>(helps.size());
  h.textsize = static_cast<int16_t>(textpool.size());
  // Without a continuation next stays all zero bytes; print_page takes a first byte above blank as
  // the sign that there is one.
  if (!p.next.empty()) put_text(reinterpret_cast<unsigned char *>(h.next), p.next, FORM_NAME_LEN);
  if (!form_pack_page(h, bytes, recs)) {
    err = "page " + p.name + " needs more than 256 records";
    return false;
  }
  return true;
}

// ---- printing a loaded form back --------------------------------------------
namespace {

// Writes one page in the syntax fs_parse reads. The screen is drawn again from the placements,
// since a compiled form keeps no rows. The const_casts are there because the lookup functions take
// a form that is not const.
std::string print_page(const FORMDEF *f) {
  std::ostringstream o;
  const FORMHDR &h = f->hdr;
  o << "form " << fixed_text(h.name, FORM_NAME_LEN) << "\n";
  o << "window " << int(h.wtop) << " " << int(h.wbottom) << " " << int(h.wleft) << " " << int(h.wright) << "\n";
  if (static_cast<unsigned char>(h.next[0]) > ' ') o << "next " << fixed_text(h.next, FORM_NAME_LEN) << "\n";
  // The text attribute most items carry.
  std::map<int, int> freq;
  // The commonest attribute becomes the page's textattr, and only items that differ get a text
  // line at the end. On a tie the lowest wins, as the map runs upwards and only a greater count
  // replaces the best: three items with 7 and three with 15 give 7.
  for (int i = 0; i < h.ntexts; i++) freq[f->texts[i].attr]++;
  int textattr = 0, best = 0;
  for (auto &kv : freq)
    if (kv.second > best) {
      best = kv.second;
      textattr = kv.first;
    }
  if (textattr) o << "textattr " << textattr << "\n";
  // The screen.
  std::vector<std::string> rows(FORM_SCREEN_ROWS, std::string(FORM_SCREEN_COLS, ' '));
  auto put = [&](int row, int col, char ch) {
    // Cells outside the screen are dropped, so a form with a bad position can still be printed.
    if (row >= 1 && row <= FORM_SCREEN_ROWS && col >= 1 && col <= FORM_SCREEN_COLS) rows[row - 1][col - 1] = ch;
  };
  for (int i = 0; i < h.nplaces; i++) {
    const FORMPLACE &p = f->place[i];
    FORMDEF *mf = const_cast<FORMDEF *>(f);
    if (const FORMTEXT *t = form_place_text(mf, i)) {
      for (int k = 0; k < t->len; k++) put(p.row, p.col + k, f->textpool[t->off + k]);
      continue;
    }
    const FORMFIELD *d = form_place_field(mf, i);
    if (!d || (d->flags & FORM_FLD_HIDDEN)) continue;
    // The same marks page_cells gives, which check_page compares with the screen when the source
    // is compiled again.
    char ch = (p.kind & FORM_KIND_INPUT) ? '_' : '~';
    int nrows = d->type == 'T' ? d->dec : 1;
    for (int r = 0; r < nrows; r++)
      for (int k = 0; k < d->dlen; k++) put(p.row + r, p.col + k, ch);
  }
  int last = 0;
  for (int r = 0; r < FORM_SCREEN_ROWS; r++) {
    // Rows below the last one with text are left out, while blank rows above it are written as
    // empty lines so that the rest keep their row numbers.
    rows[r] = rtrim(rows[r]);
    if (!rows[r].empty()) last = r + 1;
  }
  o << "screen\n";
  for (int r = 0; r < last; r++) o << rows[r] << "\n";
  o << "end\n";
  for (int i = 0; i < h.nregions; i++) {
    const FORMREGION &g = f->regions[i];
    o << "region " << quote(fixed_text(g.name, FORM_NAME_LEN)) << " " << int(g.row1) << " " << int(g.row2) << " "
      << int(g.col1) << " " << int(g.col2) << " " << g.occurs << " " << int(g.stride) << "\n";
  }
  // Keyed by kind and offset together, as an input and an output definition can have the same
  // offset in their separate tables.
  std::set<std::pair<int, int>> seen;
  for (int i = 0; i < h.nplaces; i++) {
    const FORMPLACE &p = f->place[i];
    FORMDEF *mf = const_cast<FORMDEF *>(f);
    const FORMFIELD *d = form_place_field(mf, i);
    if (!d) continue;
    int g = form_region_at(p.row, p.col, f);
    // Copies on the region's other rows are left out; emit_fields makes them again from the first
    // row.
    if (g >= 0 && p.row != f->regions[g].row1) continue;
    bool input = (p.kind & FORM_KIND_INPUT) != 0;
    o << "field " << (input ? "in" : "out") << " " << int(p.row) << " " << int(p.col) << " " << int(p.occ) << " "
      << quote(fixed_text(d->name, FORM_NAME_LEN));
    // A definition seen before ends after its name, giving the six tokens that parse_field reads
    // as a repeated placement.
    if (!seen.insert({input, p.defoff}).second) {
      o << "\n";
      continue;
    }
    o << " " << d->type << " " << d->dlen << " " << d->size << " " << int(d->dec) << " " << d->dataoff;
    // These defaults must stay the same as those in parse_field.
    if (d->attr != (input ? 2 : 0)) o << " attr=" << int(d->attr);
    if (d->flags != (input ? 0x02 : 0)) o << " flags=" << fmt("0x%02X", d->flags);
    std::string s = fixed_text(d->dpict, FORM_PICT_LEN);
    if (!s.empty()) o << " dpict=" << quote(s);
    if (input) {
      s = fixed_text(d->ipict, FORM_PICT_LEN);
      if (!s.empty()) o << " ipict=" << quote(s);
      // Rules, help and default texts have no end mark in their pools; the stored length bounds
      // them, and they are not trimmed.
      if (d->rulelen > 0) o << " rule=" << quote(std::string(f->rules + d->ruleoff, d->rulelen));
      if (d->helplen > 0) o << " help=" << quote(std::string(f->helps + d->helpoff, d->helplen));
    }
    if (d->deflen > 0) o << " default=" << quote(std::string(f->textpool + d->defoff, d->deflen));
    o << "\n";
  }
  for (int i = 0; i < h.nplaces; i++) {
    const FORMTEXT *t = form_place_text(const_cast<FORMDEF *>(f), i);
    if (t && t->attr != textattr)
      o << "text " << int(f->place[i].row) << " " << int(f->place[i].col) << " attr=" << t->attr << "\n";
  }
  return o.str();
}

}  // namespace

std::string fs_print(const FORMDEF *form) {
  std::string s;
  // Follows the chain of loaded continuation pages; a null form gives an empty string.
  for (const FORMDEF *p = form; p; p = p->next) {
    if (p != form) s += "\n";
    s += print_page(p);
  }
  return s;
}

// ---- forms file sets ------------------------------------------------------------
namespace {

// Closes and frees on each way out of a function. It owns the handle, so it is passed by
// reference; a copy would free it twice.
struct Handle {
  KFHANDLE *h = nullptr;
  bool open = false;
  ~Handle() {
    if (open) kf_close(h);
    if (h) kf_handle_free(h);
  }
};

// With set_next, the two reads form_load_from works through. The key is the name's full
// FORM_NAME_LEN characters with their padding, and set_next goes on from where this left the
// handle, so both need the same one.
int set_first(void *ctx, const char *name16, unsigned char *rec) {
  return kf_read_key(static_cast<KFHANDLE *>(ctx), rec, FORM_REC_LEN, name16, FORM_NAME_LEN, 0, 0);
}

int set_next(void *ctx, unsigned char *rec) {
  return kf_read_next(static_cast<KFHANDLE *>(ctx), rec, FORM_REC_LEN, 0);
}

// hd.open is set only once kf_open has succeeded, so after a failure the destructor frees the
// handle without closing it. A set whose records have another length is refused with status 21,
// while one without records passes.
int open_set(const char *set, Handle &hd) {
  int st = kf_handle_new(&hd.h);
  if (st != KF_OK) return st;
  st = kf_open(hd.h, set, 15, 15, KF_KIND_FIXED);
  if (st != KF_OK) return st;
  hd.open = true;
  int len = kf_current_length(hd.h);  // negative: the set holds no record
  if (len >= 0 && len != FORM_REC_LEN) return 21;
  return KF_OK;
}

}  // namespace

// Returns KF_OK, ST_FAIL or the status of the keyfile call that failed, with err filled in for
// each failure.
int fs_write_set(const char *set, const std::vector<FSREC> &recs, std::string &err) {
  std::string base(set);
  // Both kinds of slash count, so "data/formsys" and "data\formsys" both give "formsys".
  size_t cut = base.find_last_of("\\/");
  std::string tail = cut == std::string::npos ? base : base.substr(cut + 1);
  if (tail != "formsys" && tail != "formuser") {
    err = "a forms file set is named formsys or formuser";
    return ST_FAIL;
  }
  // Built beside the old set, which stays as it was until the new one is
  // whole and synced.
  ToolSetBuild build;
  if (build.begin(base, err) != 0) return ST_FAIL;
  int st = kf_create(build.path(), ".dat", FORM_REC_LEN, 0, FORM_KEY_LEN, 0, KF_KIND_FIXED);
  if (st != KF_OK) {
    err = kf_error_words(set, st);
    return st;
  }
  // Declared after build and so destroyed before it: on an early return the new set is closed
  // before build goes.
  Handle hd;
  st = open_set(build.path(), hd);
  if (st != KF_OK) {
    err = "the new set: " + kf_error_words(build.path(), st);
    return st;
  }
  for (const FSREC &r : recs) {
    // kf_add takes a buffer that is not const, so it gets a copy and recs stays untouched.
    FSREC copy = r;
    st = kf_add(hd.h, copy.data(), FORM_REC_LEN);
    if (st != KF_OK) {
      // The name fills its 16 bytes without an end mark, hence %.16s; byte 16 is the sequence
      // number. fs_check does not look for two pages of one name, so a duplicate shows up here as
      // status 2.
      err = fmt("cannot add the record of %.16s sequence %d (status %d%s)", reinterpret_cast<const char *>(r.data()),
                r[16], st, st == 2 ? ": a page of that name exists" : "");
      return st;
    }
  }
  st = kf_commit(hd.h);
  if (st != KF_OK) {
    err = fmt("cannot commit %s (status %d)", set, st);
    return st;
  }
  st = kf_close(hd.h);
  // Cleared even when the close failed, so that the destructor only frees the handle and does not
  // close it a second time.
  hd.open = false;
  if (st != KF_OK) {
    err = fmt("cannot close %s (status %d)", set, st);
    return st;
  }
  // Last of all, after the close: only now does the new set take the place of the old one.
  if (build.commit(err) != 0) return ST_FAIL;
  return KF_OK;
}

// On success the form in out belongs to the caller, who gives it back with form_free. The set is
// closed again on return. If it cannot be opened, its status is returned and out is not touched.
int fs_load_from_set(const char *set, const char *name, FORMDEF **out, unsigned flags) {
  Handle hd;
  int st = open_set(set, hd);
  if (st != KF_OK) return st;
  FORMSRC src{set_first, set_next, hd.h};
  return form_load_from(&src, name, out, flags);
}

int fs_set_names(const char *set, std::vector<std::string> &names) {
  Handle hd;
  int st = open_set(set, hd);
  if (st != KF_OK) return st;
  FSREC r{};
  static const char zero[FORM_KEY_LEN] = {};
  st = kf_read_key(hd.h, r.data(), FORM_REC_LEN, zero, 1, 0, 4);
  while (st == KF_OK) {
    std::string n = fixed_text(reinterpret_cast<const char *>(r.data()), FORM_NAME_LEN);
    // A page may take several records, which follow one another under the same name, so comparing
    // with the last name is enough to list it once. Continuation pages are listed as pages of
    // their own.
    if (names.empty() || names.back() != n) names.push_back(n);
    st = kf_read_next(hd.h, r.data(), FORM_REC_LEN, 0);
  }
  // Running out of records is the normal end of the loop, and a first read that finds nothing
  // leaves the list empty; neither counts as a failure.
  return st == KF_END || st == KF_NOTFOUND ? KF_OK : st;
}
