/*
 * Compiles a line-based description of types, verbs, fields, relationships, maps and labels into
 * binary dictionary tables. metac_parse splits the lines into statements and lets PARSER turn them
 * into METASRC entries, replacing type codes, verb texts and field names by numbers. metac_check
 * then tests limits and cross references, and metac_image and metac_labels encode the result.
 * Parse and check both append to the caller's error list and carry on, so one run can report
 * several faults. metac_check indexes the fields by the numbers the parser stored, so it needs a
 * parsed METASRC.
 */
#include "tools/metac/metac.h"

#include "dict/meta.h"
#include "tools/toolio/toolio.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <tuple>

namespace {

constexpr int RECBUF = META_RECBUF;
constexpr int DATA = META_DATA;

// quoted separates "7" from 7: num refuses a quoted token, and name positions demand one.
struct TOKEN {
  std::string text;
  bool quoted = false;
};
struct STMT {
  int line = 0;
  std::vector<TOKEN> tok;
};

std::string at(int line) { return "line " + std::to_string(line) + ": "; }

// Splits one line at blanks. An unterminated text fails the whole line, and the caller then drops
// the statement.
bool tokenize(const std::string &l, int line, STMT &st, std::vector<std::string> &errors) {
  st.line = line;
  size_t i = 0;
  while (i < l.size()) {
    if (l[i] == ' ' || l[i] == '\t' || l[i] == '\r') {
      i++;
      continue;
    }
    TOKEN t;
    if (l[i] == '"') {
      t.quoted = true;
      i++;
      if (!tool_unquote(l, i, t.text)) {
        errors.push_back(at(line) + "unterminated text");
        return false;
      }
    } else {
      while (i < l.size() && l[i] != ' ' && l[i] != '\t' && l[i] != '\r') {
        // A quote inside a word starts the value of an option, so name="A B" becomes the one token
        // name=A B. It is not marked quoted, because options() refuses quoted tokens.
        if (l[i] == '"') {
          // key="text"
          size_t q = i + 1;
          std::string s;
          bool closed = false;
          while (q < l.size()) {
            char c = l[q++];
            // A backslash takes the next character as it is, so \" puts a quote into the text.
            if (c == '\\' && q < l.size()) {
              s += l[q++];
            } else if (c == '"') {
              closed = true;
              break;
            } else {
              s += c;
            }
          }
          if (!closed) {
            errors.push_back(at(line) + "unterminated text");
            return false;
          }
          t.text += s;
          i = q;
          // The closing quote ends the token; characters directly after it start a new one.
          break;
        }
        t.text += l[i++];
      }
    }
    st.tok.push_back(t);
  }
  return true;
}

// Decimal digits with an optional minus; a plus sign, hexadecimal or trailing characters are
// refused. v is left alone on failure.
bool to_int(const std::string &s, int &v) {
  if (s.empty()) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  long r = 0;
  for (; i < s.size(); i++) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    r = r * 10 + (s[i] - '0');
    // Stops long before r could overflow, however many digits follow. Values up to 100000 in size
    // pass, which covers the ranges used below.
    if (r > 100000) return false;
  }
  v = static_cast<int>(s[0] == '-' ? -r : r);
  return true;
}

std::string upper(std::string s) {
  // toupper needs a value in the range of unsigned char; a negative char would be undefined.
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool ieq(const std::string &a, const std::string &b) { return upper(a) == upper(b); }

// Turns statements into entries of m, one method per kind. Wrong fixed words end a method before
// its entry is added, but a bad option still lets the entry in, so ok and not the table contents
// tells whether the parse succeeded.
struct PARSER {
  METASRC &m;
  std::vector<std::string> &errors;
  bool ok = true;

  void err(int line, const std::string &what) {
    errors.push_back(at(line) + what);
    ok = false;
  }
  // A missing token, a quoted one, a non-number and a value out of range all give the same
  // message. v may already be changed when the range test fails.
  bool num(const STMT &s, size_t i, int &v, int lo, int hi, const char *what) {
    if (i >= s.tok.size() || s.tok[i].quoted || !to_int(s.tok[i].text, v) || v < lo || v > hi) {
      err(s.line, std::string("bad ") + what);
      return false;
    }
    return true;
  }
  // Codes match in any letter case, and the first match counts.
  int type_index(const std::string &code) const {
    for (size_t i = 0; i < m.types.size(); i++)
      if (ieq(m.types[i].code, code)) return static_cast<int>(i);
    return -1;
  }
  // Yields the type's number, not its index in m.types. Types declared further down the source are
  // found too, because metac_parse reads them all before the statements that call this.
  bool type_num(const STMT &s, size_t i, int &v) {
    int k = i < s.tok.size() ? type_index(s.tok[i].text) : -1;
    if (k < 0) {
      err(s.line, "unknown type " + (i < s.tok.size() ? s.tok[i].text : std::string("(none)")));
      return false;
    }
    v = m.types[static_cast<size_t>(k)].number;
    return true;
  }
  // Options key=value after the fixed words.
  std::map<std::string, std::string> options(const STMT &s, size_t from) {
    // A repeated key keeps the last value. A word without '=' is stored with an empty value, which
    // is how "structure" is recognised.
    std::map<std::string, std::string> o;
    for (size_t i = from; i < s.tok.size(); i++) {
      const std::string &t = s.tok[i].text;
      size_t eq = t.find('=');
      if (s.tok[i].quoted) {
        err(s.line, "unexpected text \"" + t + "\"");
      } else if (eq == std::string::npos) {
        o[t] = "";
      } else {
        // The first '=' splits, so the value may contain more of them.
        o[t.substr(0, eq)] = t.substr(eq + 1);
      }
    }
    return o;
  }

  void type(const STMT &s) {
    MCTYPE t;
    t.line = s.line;
    if (s.tok.size() < 6 || !s.tok[3].quoted) {
      err(s.line, "type NUMBER CODE \"Name\" FORM RECLEN [kind=K] [ext=EXT] [fileoff=N]");
      return;
    }
    if (!num(s, 1, t.number, 0, 254, "type number")) return;
    t.code = s.tok[2].text;
    t.name = s.tok[3].text;
    t.form = s.tok[4].text;
    if (!num(s, 5, t.reclen, 0, 65535, "record length")) return;
    auto o = options(s, 6);
    // The fileoff branch has an empty body because to_int in its condition has already stored the
    // offset. A kind of more than one character ends up as a bad option.
    for (auto &[k, v] : o) {
      if (k == "kind" && v.size() == 1) {
        t.kind = v[0];
      } else if (k == "ext") {
        t.ext = v;
      } else if (k == "fileoff" && to_int(v, t.fnoff)) {
      } else {
        err(s.line, "bad option " + k);
      }
    }
    m.types.push_back(t);
  }

  void verb(const STMT &s) {
    MCVERB v;
    v.line = s.line;
    if (s.tok.size() != 5 || !s.tok[3].quoted || !s.tok[4].quoted) {
      err(s.line, "verb CODE FLAGS \"Forward\" \"Inverse\"");
      return;
    }
    if (!num(s, 1, v.code, 0, 254, "verb code") || !num(s, 2, v.flags, 0, 255, "verb flags")) return;
    v.fwd = s.tok[3].text;
    v.inv = s.tok[4].text;
    m.verbs.push_back(v);
  }

  void field(const STMT &s) {
    MCFIELD f;
    f.line = s.line;
    if (s.tok.size() != 8) {
      err(s.line, "field NAME FIRST TYPEOFF NAMEOFF COUNT STRIDE NAMELEN");
      return;
    }
    f.name = s.tok[1].text;
    // Occurrence k of a field starts at first + k * stride, and the type-code and name offsets
    // count from there. A type-code offset of -1 is accepted, and metac_check then leaves it out
    // of its bounds test.
    if (!num(s, 2, f.first, 0, 32767, "first offset") ||
        !num(s, 3, f.typeoff, -1, 32767, "type-code offset") ||
        !num(s, 4, f.nameoff, 0, 32767, "name offset") ||
        !num(s, 5, f.count, 1, 32767, "count") || !num(s, 6, f.stride, 0, 32767, "stride") ||
        !num(s, 7, f.namelen, 1, 32767, "name length"))
      return;
    m.fields.push_back(f);
  }

  // Accepts the verb in either direction but stores the relationship in the forward one.
  void rel(const STMT &s) {
    MCREL r;
    r.line = s.line;
    if (s.tok.size() < 4 || !s.tok[2].quoted) {
      err(s.line, "rel FROM \"Verb\" TO [field=NAME] [structure] [name=\"...\"] [word=N]");
      return;
    }
    int a = 0, b = 0;
    if (!type_num(s, 1, a) || !type_num(s, 3, b)) return;
    bool inverse = false, found = false;
    // The first verb that matches wins, in any letter case, with its forward text tried before its
    // inverse.
    for (const MCVERB &v : m.verbs) {
      if (ieq(v.fwd, s.tok[2].text)) {
        r.verb = v.code;
        found = true;
        break;
      }
      if (ieq(v.inv, s.tok[2].text)) {
        r.verb = v.code;
        inverse = found = true;
        break;
      }
    }
    if (!found) {
      err(s.line, "unknown verb \"" + s.tok[2].text + "\"");
      return;
    }
    // With the inverse text the ends change places: A "Contained-In" B is stored as B Contains A,
    // under the same verb code.
    r.from = inverse ? b : a;
    r.to = inverse ? a : b;
    auto o = options(s, 4);
    // As with fileoff above, the word branch does its storing inside the condition.
    for (auto &[k, v] : o) {
      if (k == "structure" && v.empty()) {
        r.flags |= 2;
      } else if (k == "name") {
        r.name = v;
      } else if (k == "word" && to_int(v, r.word) && r.word >= 0 && r.word <= 65535) {
      } else if (k == "field") {
        int idx = -1;
        // No break here, so with two fields of one name the last is used. Unlike type codes, field
        // names must match in letter case.
        for (size_t i = 0; i < m.fields.size(); i++)
          if (m.fields[i].name == v) idx = static_cast<int>(i);
        if (idx < 0) {
          err(s.line, "unknown field " + v);
        } else {
          r.field = idx;
          // Bit 1 records that a field was named, and bit 2 above records the word "structure".
          r.flags |= 1;
        }
      } else {
        err(s.line, "bad option " + k);
      }
    }
    m.rels.push_back(r);
  }

  // Shared by graph, conn and obj, whose entries have 3, 8 and 11 bytes. Token i goes to byte i -
  // 1, since the keyword takes token 0.
  void map(const STMT &s, std::vector<MCMAP> &out, size_t size) {
    MCMAP e;
    e.line = s.line;
    e.bytes.assign(size, 0);
    // At least three values are required and at most size of them. A shorter conn or obj line
    // leaves its remaining bytes 0, while a graph line has to give exactly three.
    if (s.tok.size() < 4 || s.tok.size() > size + 1) {
      err(s.line, "wrong number of values");
      return;
    }
    int g = 0;
    if (!type_num(s, 1, g)) return;
    // Fits one byte, as type() admits numbers up to 254.
    e.bytes[0] = static_cast<uint8_t>(g);
    for (size_t i = 2; i < s.tok.size(); i++) {
      int v = 0;
      // The entity of a map entry is a type; the rest are numbers.
      if (size != 3 && i == 3) {
        if (!type_num(s, i, v)) return;
      } else if (!num(s, i, v, 0, 254, "byte")) {
        return;
      }
      e.bytes[i - 1] = static_cast<uint8_t>(v);
    }
    out.push_back(e);
  }

  void label(const STMT &s) {
    MCLABEL l;
    l.line = s.line;
    if (s.tok.size() != 8 || !s.tok[4].quoted || !s.tok[7].quoted) {
      err(s.line, "label CODE OFFSET1 WIDTH1 \"Label 1\" OFFSET2 WIDTH2 \"Label 2\"");
      return;
    }
    if (!type_num(s, 1, l.type) || !num(s, 2, l.off1, 0, 65535, "offset") ||
        !num(s, 3, l.width1, 0, 65535, "width") || !num(s, 5, l.off2, 0, 65535, "offset") ||
        !num(s, 6, l.width2, 0, 65535, "width"))
      return;
    l.label1 = s.tok[4].text;
    l.label2 = s.tok[7].text;
    m.labels.push_back(l);
  }
};

// Numbers in neither set, for example 9, 45 or 59, are refused at the end of metac_check.
bool user_number(int n) { return (n >= 50 && n <= 58) || (n >= 70 && n <= 100); }
bool builtin_number(int n) {
  static const int numbers[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12, 13, 14, 15,
                                16, 17, 20, 21, 22, 23, 24, 25, 26, 30, 31, 32, 33, 36, 37,
                                40, 41, 42, 43, 44, 60, 61, 62, 63, 64, 65, 66, 67, 68};
  return std::find(std::begin(numbers), std::end(numbers), n) != std::end(numbers);
}

}  // namespace

// Replaces out completely but only adds to errors. Returns 1 when every line was understood,
// otherwise 0 with out partly filled.
int metac_parse(const char *src, size_t n, METASRC &out, std::vector<std::string> &errors) {
  out = METASRC{};
  std::vector<STMT> stmts;
  bool ok = true;
  size_t i = 0;
  int line = 0;
  while (i < n) {
    size_t e = i;
    while (e < n && src[e] != '\n') e++;
    std::string l(src + i, e - i);
    line++;
    i = e + 1;
    size_t k = l.find_first_not_of(" \t\r");
    // '#' starts a comment only as the first non-blank character; later in a line it belongs to a
    // token.
    if (k == std::string::npos || l[k] == '#') continue;
    STMT st;
    if (!tokenize(l, line, st, errors)) {
      ok = false;
      // Goes on with the next line so that its faults are reported too.
      continue;
    }
    stmts.push_back(st);
  }
  PARSER p{out, errors};
  // Types, verbs and fields first: the other statements name them.
  for (const STMT &s : stmts) {
    const std::string &w = s.tok[0].text;
    if (w == "type") p.type(s);
    else if (w == "verb") p.verb(s);
    else if (w == "field") p.field(s);
  }
  // Second pass, in source order. Lines handled by the first pass are skipped here, or they would
  // be reported as unknown.
  for (const STMT &s : stmts) {
    const std::string &w = s.tok[0].text;
    if (w == "type" || w == "verb" || w == "field") continue;
    if (w == "rel") p.rel(s);
    else if (w == "graph") p.map(s, out.graphs, 3);
    else if (w == "conn") p.map(s, out.conns, 8);
    else if (w == "obj") p.map(s, out.objs, 11);
    else if (w == "label") p.label(s);
    else p.err(s.line, "unknown statement " + w);
  }
  // Group the relationship types by from type, first appearance first, and
  // give each type the index of its group.
  std::vector<int> order;
  for (const MCREL &r : out.rels)
    if (std::find(order.begin(), order.end(), r.from) == order.end()) order.push_back(r.from);
  // Keeps the source order inside a group. From types 2, 5, 2 give the order 2, 5 and the rows 2,
  // 2, 5, so type 2 gets firstrel 0 and type 5 gets 2.
  std::vector<MCREL> grouped;
  for (int from : order)
    for (const MCREL &r : out.rels)
      if (r.from == from) grouped.push_back(r);
  out.rels = grouped;
  for (MCTYPE &t : out.types) {
    // Stays -1 for a type that no relationship starts from. The index refers to the grouped list,
    // so this has to follow the regrouping.
    t.firstrel = -1;
    for (size_t k = 0; k < out.rels.size(); k++)
      if (out.rels[k].from == t.number) {
        t.firstrel = static_cast<int>(k);
        break;
      }
  }
  return ok && p.ok ? 1 : 0;
}

// Judges by the growth of errors, so messages already in the list do not make it fail.
int metac_check(const METASRC &m, std::vector<std::string> &errors) {
  size_t before = errors.size();
  auto err = [&](int line, const std::string &what) { errors.push_back(at(line) + what); };
  auto type_of = [&](int number) -> const MCTYPE * {
    for (const MCTYPE &t : m.types)
      if (t.number == number) return &t;
    return nullptr;
  };

  for (size_t i = 0; i < m.types.size(); i++) {
    const MCTYPE &t = m.types[i];
    if (t.code.size() != 3) err(t.line, "a type code has 3 characters");
    if (t.name.size() > 32) err(t.line, "a type name has at most 32 characters");
    if (t.form.size() > 16) err(t.line, "a form name has at most 16 characters");
    if (t.ext.size() > 3) err(t.line, "an extension code has at most 3 characters");
    if (t.reclen > RECBUF) err(t.line, "record length above the 6024-byte record buffer");
    // 0 and -1 are exempt. Any other offset counts from the start of the record, must lie past the
    // first DATA bytes and leaves room for 12 bytes.
    if (t.fnoff != 0 && t.fnoff != -1 && (t.fnoff < DATA || t.fnoff + 12 > RECBUF))
      err(t.line, "file-name offset outside the record");
    if (t.kind != 0 && t.kind != 'S' && t.kind != 'L' && t.kind != 'I')
      err(t.line, "kind is S, L or I");
    // Compares with earlier types only, so a clash is reported once, at the later line.
    for (size_t k = 0; k < i; k++) {
      if (m.types[k].number == t.number) err(t.line, "type number used twice");
      if (ieq(m.types[k].code, t.code)) err(t.line, "type code used twice");
    }
  }
  for (size_t i = 0; i < m.verbs.size(); i++) {
    const MCVERB &v = m.verbs[i];
    if (v.fwd.empty() || v.fwd.size() > 32 || v.inv.empty() || v.inv.size() > 32)
      err(v.line, "verb texts have 1 to 32 characters");
    for (size_t k = 0; k < i; k++)
      if (m.verbs[k].code == v.code) err(v.line, "verb code used twice");
  }
  for (const MCFIELD &f : m.fields) {
    if (f.count > 1 && f.stride < 1) err(f.line, "a repeated field needs a stride");
    // Start of the last occurrence: first 10, count 3 and stride 40 give 10 + 2 * 40 = 90.
    long last = f.first + static_cast<long>(f.count - 1) * f.stride;
    // Field offsets count from DATA, hence the limit RECBUF - DATA. A name takes up at most 32
    // bytes however long it is declared, and a type code takes 3.
    if (last + f.nameoff + std::min(f.namelen, 32) > RECBUF - DATA ||
        (f.typeoff >= 0 && last + f.typeoff + 3 > RECBUF - DATA))
      err(f.line, "field occurrences run past the record buffer");
  }
  for (const MCREL &r : m.rels) {
    if (r.name.size() > 16) err(r.line, "a relationship-type name has at most 16 characters");
    // The name of a relationship drawn on diagrams says how the diagrams are
    // followed; the verb's flag says it too, and both must agree.
    const bool member = r.name == "Q.GRA.OBJ", connected = r.name == "Q.OBJ.OBJ" || r.name == "Q.OBJ.CON";
    if (member || connected) {
      // Finds the verb by its code. Bit 1 of its flags must be set for Q.GRA.OBJ and clear for the
      // two connection names.
      for (const MCVERB &v : m.verbs) {
        if (v.code != r.verb) continue;
        if (member && !(v.flags & 1))
          err(r.line, "a \"Q.GRA.OBJ\" relationship needs a verb whose partner is shown on the diagram (flag 1)");
        if (connected && (v.flags & 1))
          err(r.line, "a \"" + r.name + "\" relationship needs a verb drawn as a connection (flag 0)");
      }
    }
    // 255 means that the relationship has no field, so it must not be used as an index.
    if (r.field == 255) continue;
    const MCFIELD &f = m.fields[static_cast<size_t>(r.field)];
    const MCTYPE *t = type_of(r.from);
    long end = f.first + static_cast<long>(f.count - 1) * f.stride + f.nameoff +
               std::min(f.namelen, 32);
    // The record length includes the first DATA bytes, so they are added to the field's end. This
    // is stricter than the test above, which allows the whole buffer.
    if (t && DATA + end > t->reclen) err(r.line, "field lies past the from type's record length");
  }
  if (m.rels.size() > 254) err(0, "too many relationship types");
  // Keeps field indexes at 253 or less, clear of the 255 that means none.
  if (m.fields.size() > 254) err(0, "too many relationship fields");
  // A section header gives its byte size in 16 bits.
  if (m.graphs.size() * 3 > 65535 || m.conns.size() * 8 > 65535 || m.objs.size() * 11 > 65535 ||
      m.labels.size() * 41 > 65535)
    err(0, "too many map or label entries for one section");

  // What the programs rely on.
  const MCVERB *contains = nullptr, *related = nullptr;
  // These two verbs are matched by their exact text, letter case included, and their codes are
  // used in the search below.
  for (const MCVERB &v : m.verbs) {
    if (v.fwd == "Contains" && v.inv == "Contained-In") contains = &v;
    if (v.fwd == "Related-With") related = &v;
  }
  if (!contains) err(0, "the verb \"Contains\"/\"Contained-In\" is missing");
  if (!related) err(0, "the verb \"Related-With\" is missing");
  bool rec_contains = false, any_related = false;
  for (const MCREL &r : m.rels) {
    // Needs a relationship from type 2 to type 1 or 0 that also names a field; without the field
    // it does not count.
    if (contains && r.verb == contains->code && r.from == 2 && (r.to == 1 || r.to == 0) &&
        r.field != 255)
      rec_contains = true;
    if (related && r.verb == related->code && r.from == 0 && r.to == 0) any_related = true;
  }
  if (!rec_contains) err(0, "Record Contains Element held in the record's element list is missing");
  if (!any_related) err(0, "\"ANY Related-With ANY\" is missing");
  if (m.graphs.empty()) err(0, "no graph types");
  // Byte 0 of a map entry is its graph type, as PARSER::map stored it.
  for (const MCMAP &g : m.graphs) {
    const MCTYPE *t = type_of(g.bytes[0]);
    if (!t || t->kind != 'S') err(g.line, "a graph type must be a type of kind S");
  }
  // Connection and object maps may refer only to types that have a graph entry; being declared as
  // a type is not enough.
  auto graph_known = [&](int n) {
    for (const MCMAP &g : m.graphs)
      if (g.bytes[0] == n) return true;
    return false;
  };
  for (const MCMAP &c : m.conns)
    if (!graph_known(c.bytes[0])) err(c.line, "connection map of a type that is no graph type");
  for (const MCMAP &o : m.objs)
    if (!graph_known(o.bytes[0])) err(o.line, "object map of a type that is no graph type");
  if (m.labels.empty()) err(0, "no label entries");
  for (const MCLABEL &l : m.labels) {
    if (l.label1.size() > 16 || l.label2.size() > 16) err(l.line, "labels have at most 16 characters");
    // Label offsets count from DATA as field offsets do, so a column may end exactly at RECBUF -
    // DATA.
    if (l.off1 + l.width1 > RECBUF - DATA || l.off2 + l.width2 > RECBUF - DATA)
      err(l.line, "label column outside the record");
  }
  // The loader skips an entry whose number has no descriptor.
  for (const MCTYPE &t : m.types)
    if (!builtin_number(t.number) && !user_number(t.number))
      err(t.line, "type number is neither a built-in type nor a user slot");
  return errors.size() == before ? 1 : 0;
}

// Expects tables that passed metac_check, and relationships still in the grouped order that
// firstrel points into.
std::vector<uint8_t> metac_image(const METASRC &m) {
  return mf_image(m.types, m.verbs, m.graphs, m.conns, m.objs, m.rels, m.fields, m.labels);
}

// The labels are written twice: inside the image above and here as a file of their own, so both
// must come from the same METASRC.
std::vector<uint8_t> metac_labels(const METASRC &m) { return mf_label_file(m.labels); }
