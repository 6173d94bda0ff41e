// The record-definition generator (layouts in dictfac/gen.h): the form, the
// destination, the header and trailer of each language, the items of a
// Record level by level, and the line writer with its COBOL continuation.
#include "dictfac/gen.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rlist.h"
#include "keyfile/kf.h"
#include "platform/status.h"
#include "ui/fedit.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/outdest.h"
#include "ui/scr.h"
#include "ui/util.h"

namespace {

void *default_alloc(size_t size) { return std::calloc(1, size); }

}  // namespace

void *(*gen_alloc)(size_t size) = default_alloc;

namespace {

// The number of the next blank element name of the run ("NO NAME 01", ...).
int noname = 1;

constexpr int COBOL_LAST_COL = 72;   // a COBOL line ends in column 72
constexpr int COBOL_AREA_B = 11;     // blanks before area B

bool blank_text(const unsigned char *p, int n) {
  for (int i = 0; i < n; i++)
    if (p[i] != ' ' && p[i] != 0) return false;
  return true;
}

// The text of a fixed-width field without trailing blanks (and NULs, which
// count as blanks), NUL-ended in out (n + 1 bytes).
void trimmed_copy(char *out, const unsigned char *p, int n) {
  int len = n;
  while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == 0)) len--;
  for (int i = 0; i < len; i++) out[i] = p[i] ? static_cast<char>(p[i]) : ' ';
  out[len] = '\0';
}

// ---- the line writer ---------------------------------------------------------

void end_line(GENOUT *o) {
  int n = o->col;
  while (n > 0 && o->line[n - 1] == ' ') n--;
  rpt_write(&o->dest, o->line, n);
  rpt_write(&o->dest, "\n", 1);
  o->col = 0;
}

void put(GENOUT *o, const char *text, int n) {
  for (int i = 0; i < n; i++) {
    if (text[i] == '\n') {
      end_line(o);
    } else if (o->col < static_cast<int>(sizeof o->line)) {
      o->line[o->col++] = text[i];
    }
  }
}

void put(GENOUT *o, const char *text) { put(o, text, static_cast<int>(std::strlen(text))); }

__attribute__((format(printf, 2, 3))) void putf(GENOUT *o, const char *fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  put(o, buf, n < 0 ? 0 : n < static_cast<int>(sizeof buf) ? n : static_cast<int>(sizeof buf) - 1);
}

void blanks(GENOUT *o, int n) {
  for (int i = 0; i < n; i++) put(o, " ", 1);
}

void pad_to(GENOUT *o, int col) { blanks(o, col - o->col); }

// A COBOL word (a name, a picture, a number) or, with quote, a nonnumeric
// literal. What would pass column 72 goes on in area B of a continuation
// line, marked by a hyphen in column 7: a word's rest follows at once, a
// literal's after a quote that resumes it. The first line of a continued
// literal is filled up to column 72, all of which belongs to the literal.
void cobol_token(GENOUT *o, const char *text, bool literal) {
  const int n = static_cast<int>(std::strlen(text));
  int i = 0;
  while (i < n) {
    const int room = COBOL_LAST_COL - o->col;
    if (n - i <= room) {
      put(o, text + i, n - i);
      return;
    }
    if (i == 0 && room <= 0) {
      // Nothing of it fits: it starts the next line (the blank before it
      // separates it already).
      end_line(o);
      blanks(o, COBOL_AREA_B);
      continue;
    }
    put(o, text + i, room);
    i += room;
    end_line(o);
    put(o, literal ? "      -    '" : "      -    ");
  }
}

// ---- names ---------------------------------------------------------------------

bool c_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool c_keyword(const char *s) {
  static const char *const words[] = {
      "auto",   "break",    "case",     "char",   "const",    "continue", "default",  "do",
      "double", "else",     "enum",     "extern", "float",    "for",      "goto",     "if",
      "inline", "int",      "long",     "register", "restrict", "return", "short",    "signed",
      "sizeof", "static",   "struct",   "switch", "typedef",  "union",    "unsigned", "void",
      "volatile", "while",  "_Bool",    "_Complex", "_Imaginary"};
  for (const char *w : words)
    if (std::strcmp(s, w) == 0) return true;
  return false;
}

// A C identifier from the text: every character an identifier cannot hold
// becomes "_", one that would start with a digit (or be empty) gets "_" in
// front, and a keyword gets "_" behind.
void c_ident(char *out, int size, const char *text) {
  int n = 0;
  if (text[0] == '\0' || std::isdigit(static_cast<unsigned char>(text[0]))) out[n++] = '_';
  for (int i = 0; text[i] && n < size - 2; i++) out[n++] = c_word_char(text[i]) ? text[i] : '_';
  out[n] = '\0';
  if (c_keyword(out) && n < size - 1) {
    out[n++] = '_';
    out[n] = '\0';
  }
}

// The structure name in C: a leading "-", "_" or blank becomes a blank, the
// rest an identifier.
void c_struct_name(char *out, int size, const char *name) {
  const bool lead = name[0] == '-' || name[0] == '_' || name[0] == ' ';
  int n = 0;
  if (lead) out[n++] = ' ';
  c_ident(out + n, size - n, name + (lead ? 1 : 0));
}

// A field name in C: prefix and name run together as one identifier.
void c_field_name(char *out, int size, const char *prefix, const char *name) {
  char joined[80];
  std::snprintf(joined, sizeof joined, "%s%s", prefix, name);
  c_ident(out, size, joined);
}

// "-" and blanks become "_" (the structure name in BASIC and PL/I).
void underscored(char *out, int size, const char *name) {
  int n = 0;
  for (; name[n] && n < size - 1; n++) out[n] = name[n] == '-' || name[n] == ' ' ? '_' : name[n];
  out[n] = '\0';
}

void cobol_chars(char *out, const char *text) {
  int n = 0;
  for (; text[n]; n++) {
    const unsigned char c = static_cast<unsigned char>(text[n]);
    out[n] = std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '-';
  }
  out[n] = '\0';
}

// Prefix and name as COBOL names: upper case, other characters "-"; the
// prefix loses a leading "-", the name its first "-" when the prefix is
// empty or ends in one; the name is cut so that both fit 30 characters and
// loses its trailing "-".
void cobol_names(char *out, const char *prefix, const char *name) {
  char p[GEN_PREFIX_LEN + 1], m[ENT_NAME_LEN + 1];
  cobol_chars(p, prefix);
  cobol_chars(m, name);
  const char *pp = p[0] == '-' ? p + 1 : p;
  const int plen = static_cast<int>(std::strlen(pp));
  const char *mm = m[0] == '-' && (plen == 0 || pp[plen - 1] == '-') ? m + 1 : m;
  int mlen = static_cast<int>(std::strlen(mm));
  if (plen + mlen > 30) mlen = 30 - plen;
  while (mlen > 0 && mm[mlen - 1] == '-') mlen--;
  std::snprintf(out, 31, "%s%.*s", pp, mlen, mm);
}

// The field name of an item: the name without trailing blanks, or for a
// blank one "NO NAME" (a group) or "NO NAME " and the next number (an
// element), which also raises kind 6.
void field_name(char *out, const unsigned char *item, bool group, GENPEND *pending) {
  trimmed_copy(out, item + GEN_NAME, ENT_NAME_LEN);
  if (out[0]) return;
  pending->kind[5] = true;
  if (group) {
    std::strcpy(out, "NO NAME");
  } else {
    std::snprintf(out, ENT_NAME_LEN + 1, "NO NAME %02d", noname);
    noname++;
  }
}

// ---- problem comments --------------------------------------------------------------

const char *const above[GEN_KINDS] = {
    "The format you selected is undefined for the above item",
    "The item above has a storage type not valid for this language",
    "The item above has incorrect size for the storage type",
    "Multiple occurrence value ignored for the above Element",
    "The item above has not been defined to the QNDictionary",
    "The item above does not have name",
};
const char *const below[GEN_KINDS] = {
    "The format you selected is undefined for the below item",
    "The item below has a storage type not valid for this language",
    "The item below has incorrect size for the storage type",
    "Multiple occurrence value ignored for the below Element",
    "The item below has not been defined to the QNDictionary",
    "The item below does not have name",
};

void flush_pending(GENOUT *o, int lang, GENPEND *pending) {
  for (int k = 0; k < GEN_KINDS; k++) {
    if (!pending->kind[k]) continue;
    gen_comment(o, lang, k + 1);
    pending->kind[k] = false;
  }
}

// ---- items ------------------------------------------------------------------------

// An item as its line needs it.
struct Field {
  char st;          // storage type, upper case where the table takes both
  int length;
  int dec;
  int occurs;
  int size;         // the number the line prints (0: none)
  const char *type; // the language's type text
  bool text;        // written as T (a text, or a text block)
};

char storage_type(unsigned char c) {
  return std::strchr("cdmvfipr", c) && c ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
}

bool char_type(char st) { return st && std::strchr("CDMTV", st); }

// A size from the length: a length of 0 gives 10 and kind 3.
int sized(int length, GENPEND *pending) {
  if (length > 0) return length;
  pending->kind[2] = true;
  return 10;
}

// Sizes of the character types; a text block (C with decimals) becomes a
// text of length x lines, its decimals used up.
int char_size(Field &f, int lang, GENPEND *pending) {
  switch (f.st) {
    case 'M': return lang == GEN_C || lang == GEN_COBOL ? 6 : lang == GEN_BASIC ? 8 : 9;
    case 'D': return 8;
    case 'T': {
      f.text = true;
      // A blank occurrence count (0) is one occurrence.
      return sized(f.length, pending) * (f.occurs > 0 ? f.occurs : 1);
    }
    case 'C':
      if (f.dec > 0) {
        f.text = true;
        if (f.occurs > 1) pending->kind[3] = true;
        const int lines = f.dec;
        f.dec = 0;
        if (f.length > 0) return f.length * lines;
        pending->kind[2] = true;
        return lines * 10;
      }
      return sized(f.length, pending);
    default: return sized(f.length, pending);
  }
}

Field analyse(const unsigned char *item, int lang, GENPEND *pending) {
  Field f{};
  f.st = storage_type(item[GEN_STYPE]);
  f.length = ent_get16(item + GEN_SLEN);
  f.dec = item[GEN_DEC];
  f.occurs = ent_get16(item + GEN_OCCURS);
  auto invalid = [&] { pending->kind[1] = true; };
  auto bad_size = [&] { pending->kind[2] = true; };
  const int len = f.length;
  if (char_type(f.st)) {
    f.size = char_size(f, lang, pending);
    f.type = lang == GEN_C ? "char" : lang == GEN_BASIC ? "STRING" : lang == GEN_PLI ? "char" : "X";
    return f;
  }
  switch (f.st) {
    case 'B':
      if (lang == GEN_C) {
        f.type = len == 1 ? "char" : len == 2 ? "short" : len == 4 ? "long" : nullptr;
        if (!f.type) {
          f.type = "char";
          f.size = sized(len, pending);
          if (len > 0) bad_size();
        }
      } else if (lang == GEN_BASIC) {
        f.type = len == 1 ? "BYTE" : len == 2 ? "WORD" : len == 4 ? "LONG" : nullptr;
        if (!f.type) {
          f.type = "STRING";
          bad_size();
        }
      } else if (lang == GEN_PLI) {
        f.type = "fixed bin";
        f.size = len > 0 ? len * 8 - 1 : sized(len, pending);
      } else {
        f.type = "S9";
        f.size = len == 1 ? 2 : len == 2 ? 4 : 9;
        if (len != 1 && len != 2 && len != 4) bad_size();
      }
      return f;
    case 'F':
      if (lang == GEN_C) {
        f.type = "double";
      } else if (lang == GEN_BASIC) {
        f.type = len == 4 ? "SINGLE" : len == 8 ? "DOUBLE" : len > 3 ? "DOUBLE" : "SINGLE";
        if (len != 4 && len != 8) bad_size();
      } else if (lang == GEN_PLI) {
        f.type = "float";
        f.size = sized(len, pending);
      } else {
        f.type = "S9";
      }
      return f;
    case 'I':
      if (lang == GEN_C) {
        f.type = "unsigned";
        f.size = sized(len, pending);
        // A bit field is at most as wide as its unsigned type.
        if (f.size > 32) {
          f.size = 32;
          bad_size();
        }
      } else if (lang == GEN_BASIC) {
        f.type = "BYTE";
        invalid();
      } else if (lang == GEN_PLI) {
        f.type = "BIT";
        f.size = sized(len, pending);
      } else {
        f.type = "X";
        f.size = sized(len, pending);
        invalid();
      }
      return f;
    case 'P':
      if (lang == GEN_C) {
        f.type = len >= 1 && len <= 6 ? "int" : "long";
      } else if (lang == GEN_BASIC) {
        f.type = "DECIMAL";
        f.size = sized(len, pending);
      } else if (lang == GEN_PLI) {
        f.type = "fixed dec";
        f.size = len > 0 ? len + f.dec : sized(len, pending);
      } else if (len == 0 && f.dec > 0) {
        f.type = "S";
        f.size = 0;
      } else {
        f.type = "S9";
        f.size = sized(len, pending);
      }
      return f;
    case 'R':
      if (lang == GEN_PLI) {
        f.type = "PIC";
        f.size = len > 0 ? len + f.dec : sized(len, pending);
      } else {
        f.type = lang == GEN_C ? "char" : lang == GEN_BASIC ? "STRING" : "X";
        invalid();
      }
      return f;
    default:
      // Any other storage type (a blank one too): characters of its length.
      f.type = lang == GEN_C ? "char" : lang == GEN_BASIC ? "STRING" : lang == GEN_PLI ? "char" : "X";
      f.size = sized(len, pending);
      invalid();
      return f;
  }
}

// The text of a picture or value the item points at (null when absent),
// without trailing blanks, in out (n + 1 bytes).
const char *item_text(const unsigned char *item, int at, int n, char *out) {
  const int off = ent_get16(item + at);
  if (off <= 0 || off + n > RECBUF_LEN) return nullptr;
  trimmed_copy(out, RECBUF + off, n);
  return out[0] ? out : nullptr;
}

void element_c(const Field &f, GENOUT *o, const char *prefix, const char *name, int level,
               GENPEND *pending) {
  char id[80];
  c_field_name(id, sizeof id, prefix, name);
  blanks(o, (level + 1) * 9);
  putf(o, "%-9s%s", f.type, id);
  if (f.text) {
    putf(o, "[%d]", f.size);
  } else if (f.st == 'I') {
    putf(o, " : %d", f.size);
    if (f.occurs > 1) pending->kind[3] = true;
  } else {
    if (f.occurs > 1) putf(o, "[%d]", f.occurs);
    if (f.size > 1) putf(o, "[%d]", f.size);
  }
  put(o, ";\n");
  flush_pending(o, GEN_C, pending);
}

void element_basic(const Field &f, GENOUT *o, const char *prefix, const char *name, int level,
                   GENPEND *pending) {
  const int indent = level * 4 + 8;
  if (f.dec > 0 || f.st == 'P') {
    putf(o, "%*s%s(%d,%d) %s%s", indent, "", f.type, f.size, f.dec, prefix, name);
  } else {
    putf(o, "%*s%-8s%s%s", indent, "", f.type, prefix, name);
    if (f.size > 0) putf(o, " = %d", f.size);
  }
  if (f.occurs > 1 && !f.text) putf(o, "(1 TO %d)", f.occurs);
  put(o, "\n");
  flush_pending(o, GEN_BASIC, pending);
}

void element_pli(const Field &f, GENOUT *o, const char *prefix, const char *name, int level,
                 GENPEND *pending) {
  put(o, ",\n");
  flush_pending(o, GEN_PLI, pending);
  putf(o, "%*s%02d  %s%s ", level * 4 + 8, "", level * 5 + 5, prefix, name);
  if (f.occurs > 1 && !f.text) putf(o, "(%d) ", f.occurs);
  if (o->col >= 42) {
    put(o, "\n");
    blanks(o, 39);
  } else {
    pad_to(o, 41);
  }
  if ((f.dec > 0 && !f.text && f.st != 'R') || f.st == 'P') {
    putf(o, "%s(%d,%d)", f.type, f.size, f.dec);
  } else if (f.st == 'R' && f.dec > 0) {
    putf(o, "%s '(%d)9V(%d)9'", f.type, f.size, f.dec);
  } else if (f.st == 'R') {
    putf(o, "%s '(%d)9'", f.type, f.size);
  } else {
    putf(o, "%s(%d)", f.type, f.size);
    if (f.st == 'V') put(o, " VARYING");
  }
}

// Goes to `col` on this line while it has not reached `limit`, else to
// column `next` of a new line.
void cobol_column(GENOUT *o, int limit, int col, int next) {
  if (o->col < limit) {
    pad_to(o, col);
  } else {
    put(o, "\n");
    blanks(o, next);
  }
}

void element_cobol(const Field &f, const unsigned char *item, GENOUT *o, const char *prefix,
                   const char *name, int level, char format, GENPEND *pending) {
  put(o, ".\n");
  flush_pending(o, GEN_COBOL, pending);
  char cname[31];
  cobol_names(cname, prefix, name);
  putf(o, "%*s%02d  ", level * 4 + 11, "", level * 5 + 5);
  cobol_token(o, cname, false);
  put(o, " ");
  const bool numeric = f.st == 'B' || f.st == 'F' || f.st == 'P';
  if (f.st != 'F') {
    // The PIC clause: at column 46, or at 45 of a new line past column 44.
    cobol_column(o, 45, 46, 45);
    put(o, "PIC ");
    char pbuf[GEN_PIC_LEN + 1];
    const char *pic = format == 'O' ? item_text(item, GEN_OPIC, GEN_PIC_LEN, pbuf)
                                    : item_text(item, GEN_IPIC, GEN_PIC_LEN, pbuf);
    const char first = pic ? static_cast<char>(std::toupper(static_cast<unsigned char>(pic[0]))) : 0;
    const bool usable = pic && !f.text && !(f.st == 'D' && first == 'M') &&
                        !((f.st == 'P' || f.st == 'B') && first == 'X');
    if (usable) {
      cobol_token(o, pic, false);
    } else {
      char text[40];
      int n = std::snprintf(text, sizeof text, "%s", f.type);
      const bool fixed = f.text || f.st == 'D' || f.st == 'M';
      if (f.size <= 4 && !fixed) {
        const char more = f.type[0] == 'S' ? '9' : 'X';
        for (int i = 1; i < f.size; i++) text[n++] = more;
        text[n] = '\0';
      } else {
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "(%d)", f.size);
      }
      if (!fixed) pending->kind[0] = true;
      if (f.st == 'P' && f.dec > 0) {
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "V9");
        if (f.dec > 4) {
          std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "(%d)", f.dec);
        } else {
          for (int i = 1; i < f.dec; i++) text[n++] = '9';
          text[n] = '\0';
        }
      }
      cobol_token(o, text, false);
    }
  }
  const char *usage = f.st == 'B' ? "COMP" : f.st == 'F' ? "COMP-2" : f.st == 'P' ? "COMP-3" : nullptr;
  if (usage) {
    cobol_column(o, 28, 29, 28);
    put(o, usage);
  }
  char vbuf[GEN_VALUE_LEN + 1];
  const char *value = item_text(item, GEN_VALUE, GEN_VALUE_LEN, vbuf);
  if (value && (f.length > 0 || item[GEN_DEC] > 0)) {
    if (numeric) {
      if (value[0] == '+' || value[0] == '-' || std::isdigit(static_cast<unsigned char>(value[0]))) {
        cobol_column(o, 36, 38, 37);
        put(o, "VALUE ");
        cobol_token(o, value, false);
      }
    } else {
      // Cut to what the field holds; a quote inside is doubled.
      const int cut = f.size > 0 ? f.size : 1;
      char lit[2 * GEN_VALUE_LEN + 3];
      int n = 0;
      lit[n++] = '\'';
      for (int i = 0; value[i] && i < cut; i++) {
        if (value[i] == '\'') lit[n++] = '\'';
        lit[n++] = value[i];
      }
      while (n > 1 && lit[n - 1] == ' ') n--;
      lit[n++] = '\'';
      lit[n] = '\0';
      cobol_column(o, 36, 38, 37);
      put(o, "VALUE ");
      cobol_token(o, lit, true);
    }
  }
  if (f.occurs > 1 && !f.text) {
    cobol_column(o, 49, 51, 50);
    putf(o, "OCCURS %d TIMES", f.occurs);
  }
}

// ---- reading the dictionary ----------------------------------------------------------

// Reads the entity of the type (code) by its 32-character name into the
// shared record buffer: 1, 101 when there is none, or -2 after a reported
// failure.
int read_entity(const char *code, const unsigned char *name32) {
  TYPEDESC *type = type_by_code_or_name(code, ENT_CODE_LEN);
  if (!type) return ST_NOTFOUND;
  if (!type->cursor && dict_type_attach_cursor(type) != ST_OK) return msg_report_failure(ST_FAIL);
  char key[ENT_NAME_LEN];
  for (int i = 0; i < ENT_NAME_LEN; i++) key[i] = name32[i] ? static_cast<char>(name32[i]) : ' ';
  if (blank_text(name32, ENT_NAME_LEN)) return ST_NOTFOUND;
  const int st = dict_read_ge(type->cursor, RECBUF, RECBUF_LEN, key, ENT_NAME_LEN, 0);
  if (st == ST_OK || st == KF_ERR_CUT) return ST_OK;
  if (st == ST_NOTFOUND || st == ST_END) return ST_NOTFOUND;
  return msg_report_failure(st);
}

// Offset in the record buffer of the picture at `at`: its first 5 leading
// blanks skipped, 0 when it is all blank.
uint16_t picture_at(int at) {
  if (blank_text(RECBUF + at, GEN_PIC_LEN)) return 0;
  int skip = 0;
  while (skip < 5 && RECBUF[at + skip] == ' ') skip++;
  return static_cast<uint16_t>(at + skip);
}

// The stack of items: closed, with its buffer freed, on every road out.
struct ItemList {
  int id = -1;
  unsigned char *buf = nullptr;
  ~ItemList() {
    if (id >= 0) rlist_close(id);
    std::free(buf);
  }
};

}  // namespace

// ---- the parts of a definition ------------------------------------------------------------

int gen_language(const char *field) {
  char c[GEN_LANG_LEN];
  for (int i = 0; i < GEN_LANG_LEN; i++) {
    const unsigned char ch = static_cast<unsigned char>(field[i]);
    c[i] = ch == 0 ? ' ' : static_cast<char>(std::toupper(ch));
  }
  auto one_of = [](char ch, const char *set) { return std::strchr(set, ch) != nullptr; };
  if (c[0] == 'C' && c[1] == ' ' && c[2] == ' ' && c[3] == ' ' && c[4] == ' ') return GEN_C;
  if (c[0] == 'B') {
    bool ok = true;
    for (int i = 1; i < GEN_LANG_LEN; i++) ok = ok && (c[i] == ' ' || c[i] == "ASIC"[i - 1]);
    if (ok) return GEN_BASIC;
  }
  if (c[0] == 'P' && one_of(c[1], " L") && one_of(c[2], " 1I/") && one_of(c[3], " I1")) return GEN_PLI;
  if (c[0] == 'C' && c[1] == 'O' && one_of(c[2], " B") && one_of(c[3], " O") && one_of(c[4], " L"))
    return GEN_COBOL;
  return 0;
}

int gen_form_check(const unsigned char *data) {
  if (blank_text(data + GEN_FORM_NAME, ENT_NAME_LEN)) {
    msg_show("Structure/map name is required");
    return 0;
  }
  const int lang = gen_language(reinterpret_cast<const char *>(data + GEN_FORM_LANG));
  if (!lang) msg_show("Illegal language; reenter");
  return lang;
}

int gen_read_entries(const unsigned char *record, unsigned char *entries) {
  int count = 0;
  for (int i = 0; i < GEN_MAX_ITEMS; i++) {
    const unsigned char *e = record + GEN_REC_ITEMS + i * GEN_REC_ITEM_LEN;
    if (blank_text(e, GEN_REC_ITEM_LEN)) continue;
    unsigned char *item = entries + count * GEN_ITEM_LEN;
    std::memset(item, 0, GEN_ITEM_LEN);
    std::memcpy(item, e, GEN_REC_ITEM_COPY);
    count++;
  }
  return count;
}

int gen_read_item(unsigned char *item, GENPEND *pending) {
  std::memset(item + GEN_STYPE, 0, GEN_ITEM_LEN - GEN_STYPE);
  if (item[GEN_KIND] == 'R' || item[GEN_KIND] == 'r') {
    item[GEN_STYPE] = 'r';
    return ST_OK;
  }
  const int st = read_entity("ELE", item + GEN_NAME);
  if (st == ST_NOTFOUND) {
    item[GEN_STYPE] = 'C';
    ent_put16(item + GEN_SLEN, 10);
    pending->kind[4] = true;
    return ST_OK;
  }
  if (st != ST_OK) return st;
  item[GEN_STYPE] = RECBUF[GEN_ELE_STYPE];
  std::memcpy(item + GEN_SLEN, RECBUF + GEN_ELE_SLEN, 2);
  item[GEN_DEC] = RECBUF[GEN_ELE_DEC];
  ent_put16(item + GEN_OPIC, picture_at(GEN_ELE_OPIC));
  ent_put16(item + GEN_IPIC, picture_at(GEN_ELE_IPIC));
  if (!blank_text(RECBUF + GEN_ELE_VALUE, GEN_VALUE_LEN)) ent_put16(item + GEN_VALUE, GEN_ELE_VALUE);
  return ST_OK;
}

void gen_comment(GENOUT *out, int lang, int kind) {
  if (kind < 1 || kind > GEN_KINDS) return;
  const int k = kind - 1;
  switch (lang) {
    case GEN_C: putf(out, "%5s/* %s */\n", "", above[k]); break;
    case GEN_BASIC: putf(out, "%8s! %s\n", "", above[k]); break;
    case GEN_PLI: putf(out, "%5s/* %s */\n", "", below[k]); break;
    default: putf(out, "%6s* %s\n", "", k == 0 ? above[k] : below[k]); break;
  }
}

int gen_element(const unsigned char *item, int lang, GENOUT *out, const char *prefix, int level,
                char format, GENPEND *pending, int) {
  char name[ENT_NAME_LEN + 1];
  field_name(name, item, false, pending);
  const Field f = analyse(item, lang, pending);
  switch (lang) {
    case GEN_C: element_c(f, out, prefix, name, level, pending); break;
    case GEN_BASIC: element_basic(f, out, prefix, name, level, pending); break;
    case GEN_PLI: element_pli(f, out, prefix, name, level, pending); break;
    default: element_cobol(f, item, out, prefix, name, level, format, pending); break;
  }
  return ST_OK;
}

int gen_group(int list, int32_t *top, const unsigned char *item, int lang, GENOUT *out,
              const char *prefix, int level, char format, GENPEND *pending, int readflag) {
  char name[ENT_NAME_LEN + 1];
  field_name(name, item, true, pending);
  const int occurs = ent_get16(item + GEN_OCCURS);

  // The nested Record's items, while the nesting allows.
  std::unique_ptr<unsigned char[]> entries;
  int count = 0;
  if (level < GEN_MAX_LEVEL) {
    const int st = read_entity("REC", item + GEN_NAME);
    if (st == ST_NOTFOUND) {
      pending->kind[4] = true;
    } else if (st != ST_OK) {
      return st;
    } else {
      entries.reset(new (std::nothrow) unsigned char[GEN_MAX_ITEMS * GEN_ITEM_LEN]);
      if (!entries) {
        msg_system_error("QND", 13, 0);
        key_wait();
        return ST_FAIL;
      }
      count = gen_read_entries(RECBUF, entries.get());
    }
  }

  char id[80];
  const int indent = lang == GEN_COBOL ? level * 4 + 11 : level * 4 + 8;
  switch (lang) {
    case GEN_C: putf(out, "%*sstruct {\n", (level + 1) * 8, ""); break;
    case GEN_BASIC:
      putf(out, "%*sGROUP  %s%s\n", indent, "", prefix, name);
      flush_pending(out, lang, pending);
      break;
    case GEN_PLI:
      put(out, ",\n");
      flush_pending(out, lang, pending);
      putf(out, "%*s%02d  %s%s", indent, "", level * 5 + 5, prefix, name);
      if (occurs > 1) putf(out, " (%d)", occurs);
      break;
    default:
      put(out, ".\n");
      flush_pending(out, lang, pending);
      cobol_names(id, prefix, name);
      putf(out, "%*s%02d  ", indent, "", level * 5 + 5);
      cobol_token(out, id, false);
      if (occurs > 1) {
        cobol_column(out, 49, 51, 50);
        putf(out, "OCCURS %d TIMES", occurs);
      }
      break;
  }
  if (count > 0) {
    const int st = gen_expand(list, top, entries.get(), count, prefix, lang, out, level + 1, format,
                              pending, readflag);
    if (st != ST_OK) return st;
  }
  if (lang == GEN_C) {
    c_field_name(id, sizeof id, prefix, name);
    putf(out, "%*s} %s", (level + 2) * 8, "", id);
    if (occurs > 1) putf(out, "[%d]", occurs);
    put(out, ";\n");
    flush_pending(out, lang, pending);
  } else if (lang == GEN_BASIC) {
    putf(out, "%*sEND GROUP  %s%s", indent, "", prefix, name);
    if (occurs > 1) putf(out, "(1 TO %d)", occurs);
    put(out, "\n");
    flush_pending(out, lang, pending);
  }
  return ST_OK;
}

int gen_expand(int list, int32_t *top, const unsigned char *entries, int count, const char *prefix,
               int lang, GENOUT *out, int level, char format, GENPEND *pending, int readflag) {
  const int32_t base = *top;
  for (int i = count - 1; i >= 0; i--) {
    const int st = rlist_put(list, (*top)++, entries + i * GEN_ITEM_LEN);
    if (st != ST_OK) return st;
  }
  unsigned char item[GEN_ITEM_LEN];
  while (*top > base) {
    --*top;
    int st = rlist_get(list, *top, item);
    if (st != ST_OK) return st;
    if (readflag || item[GEN_KIND] == 'R' || item[GEN_KIND] == 'r') {
      st = gen_read_item(item, pending);
      if (st != ST_OK) return st;
    }
    st = item[GEN_STYPE] == 'r' ? gen_group(list, top, item, lang, out, prefix, level, format, pending, readflag)
                                : gen_element(item, lang, out, prefix, level, format, pending, readflag);
    if (st != ST_OK) return st;
    if (out->dest.error) return ST_FAIL;
  }
  return ST_OK;
}

int gen_close_output(GENOUT *out) {
  if (out->col > 0) end_line(out);
  return rpt_dest_close(&out->dest);
}

// ---- the whole road ------------------------------------------------------------------

int gen_record_definition(const unsigned char *entries, int count, const char *name, int readflag) {
  // The item list: a buffer as large as can be had, shrinking by 100 bytes.
  ItemList items;
  unsigned size = GEN_LIST_BUFFER;
  while (size > 0 && !(items.buf = static_cast<unsigned char *>(gen_alloc(size)))) size = size > 100 ? size - 100 : 0;
  GENPEND pending{};
  noname = 1;
  int st = rlist_create(GEN_ITEM_LEN, items.buf, items.buf ? size : 0, &items.id);
  if (st != ST_OK) return st;

  FORMDEF *form = nullptr;
  if (form_load("DD.GENER", &form, FORM_LOAD_SYS) != ST_OK) {
    msg_show("Could not open screen DD.GENER");
    return ST_FAIL;
  }
  unsigned char data[GEN_FORM_LEN];
  std::memset(data, ' ', sizeof data);
  if (name) std::memcpy(data + GEN_FORM_NAME, name, strnlen(name, ENT_NAME_LEN));
  std::memcpy(data + GEN_FORM_FORMAT, "INPUT", 5);
  scr_clear_eos(1, 1);
  form_show(form, data, FSHOW_OUTPUT | FSHOW_INPUT | FSHOW_TEXT);
  int lang = 0;
  for (;;) {
    const int k = form_edit(form, data, FEDIT_STORED);
    if (k == K_ESC || k < 0) {
      form_free(form);
      if (k < 0) return ST_FAIL;
      msg_show("Action canceled");
      return ST_ESC;
    }
    if (k != K_F3) continue;
    lang = gen_form_check(data);
    if (lang) break;
  }
  form_free(form);
  char sname[ENT_NAME_LEN + 1], prefix[GEN_PREFIX_LEN + 1], fmt[GEN_FORMAT_LEN + 1];
  trimmed_copy(sname, data + GEN_FORM_NAME, ENT_NAME_LEN);
  trimmed_copy(prefix, data + GEN_FORM_PREFIX, GEN_PREFIX_LEN);
  trimmed_copy(fmt, data + GEN_FORM_FORMAT, GEN_FORMAT_LEN);
  const char format = fmt[0] == 'O' || fmt[0] == 'o' ? 'O' : 'I';

  auto out = std::make_unique<GENOUT>();
  msg_show(nullptr);
  st = rpt_dest_open(&out->dest, 80);
  if (st == ST_ESC) {
    msg_show("Action canceled");
    return ST_ESC;
  }
  if (st != ST_OK) return st;
  const bool screen = out->dest.screen;
  const uint16_t fill = scr.fill;
  const uint8_t attr = scr.attr;
  if (screen) {
    scr.fill = SCR_FILL_BLANK;
    scr_set_attr(SA_NORMAL);
    if (rpt_hooks.screen_taken) rpt_hooks.screen_taken();
    scr_clear_eos(1, 1);
    scr_set_cursor(1, 1);
    put(out.get(), "\n");
  }

  char stamp[22];
  time_stamp(stamp);
  char hname[ENT_NAME_LEN + 8];
  switch (lang) {
    case GEN_C:
      c_struct_name(hname, sizeof hname, sname);
      putf(out.get(), "/* Record %s Generated: %.17s */\ntypedef struct {\n", hname, stamp);
      break;
    case GEN_BASIC:
      underscored(hname, sizeof hname, sname);
      putf(out.get(), "%8s! Record %s Generated: %.17s\n%8sRECORD %s\n", "", hname, stamp, "", hname);
      break;
    case GEN_PLI:
      underscored(hname, sizeof hname, sname);
      putf(out.get(), "/* Record %s Generated: %.17s */\ndcl 01  %s", hname, stamp, hname);
      break;
    default:
      cobol_names(hname, "", sname);
      putf(out.get(), "      *Record %.30s Generated: %.17s\n       01  ", hname, stamp);
      cobol_token(out.get(), hname, false);
      break;
  }
  int32_t top = 0;
  st = gen_expand(items.id, &top, entries, count, prefix, lang, out.get(), 0, format, &pending, readflag);
  if (st == ST_OK) {
    switch (lang) {
      case GEN_C: putf(out.get(), "%8s} %s;\n", "", hname); break;
      case GEN_BASIC: putf(out.get(), "%8sEND RECORD %s\n", "", hname); break;
      case GEN_PLI: put(out.get(), ";\n"); break;
      default:
        put(out.get(), ".\n");
        flush_pending(out.get(), lang, &pending);
        break;
    }
  }
  if (out->col > 0) end_line(out.get());
  rpt_flush(&out->dest);
  const bool failed = st != ST_OK || out->dest.error;

  if (screen) {
    if (!failed) rpt_puts(&out->dest, "\n\nType any key when ready to proceed");
    gen_close_output(out.get());
    if (!failed) key_wait();
    scr.fill = fill;
    scr.attr = attr;
    return failed ? ST_FAIL : ST_OK;
  }
  // A definition that could not be written whole is not printed.
  if (failed) outdest.kind = static_cast<int16_t>(outdest.kind & ~OUT_PRINTER);
  const int closed = gen_close_output(out.get());
  if (failed) {
    if (out->dest.error) msg_show(msg_ref(11));
    return ST_FAIL;
  }
  if (closed == ST_ESC) msg_show("Action canceled");
  else if (closed == ST_OK) msg_show("Report completed");
  return closed;
}
