// The diagram compiler's source (format in graphsrc.h).
#include "tools/graphc/graphsrc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "tools/metac/metac.h"
#include "tools/toolio/toolio.h"

namespace {

// Turns diagram source text into records, checks those records, and prints records back as source.
// Parsing splits each line into tokens, and a Statement walks them to fill a record just appended
// to the document. The record's line number is stored at the same index in a parallel list, which
// the checks later use to place their errors. Checker holds the finished records against field
// widths and the metamodel's tables. The dump writes the same words the parser reads, so a change
// of syntax has to be made on both sides.
struct Token {
  std::string text;
  bool quoted = false;
};

// The words and texts of a line; false on a text without its closing quote.
bool tokenize(const std::string &line, std::vector<Token> &out) {
  size_t i = 0;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) return true;
    Token t;
    if (line[i] == '"') {
      t.quoted = true;
      ++i;
      if (!tool_unquote(line, i, t.text)) return false;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') t.text += line[i++];
    }
    out.push_back(t);
  }
}

// Walks the tokens of one statement.
struct Statement {
  // Held by reference, so the token list must outlive the Statement.
  const std::vector<Token> &t;
  // Starts at 1 because token 0 is the statement's own word, which graphsrc_parse has already
  // looked at.
  size_t p = 1;
  std::string error;
  explicit Statement(const std::vector<Token> &tokens) : t(tokens) {}

  bool more() const { return p < t.size(); }
  // Keeps the first reason only, so a later failure on the same line cannot hide the original one.
  // It returns false so that callers can fail and return in one expression.
  bool fail(const std::string &why) {
    if (error.empty()) error = why;
    return false;
  }
  bool number(int16_t &v, const char *what) {
    if (!more() || t[p].quoted) return fail(std::string("expected ") + what);
    const std::string &s = t[p].text;
    char *e = nullptr;
    long n = std::strtol(s.c_str(), &e, 10);
    // Leftover characters make *e nonzero, so 12x is refused. A value too big for long comes back
    // from strtol as its limit and fails the range test too. The position moves only on success.
    if (s.empty() || *e || n < INT16_MIN || n > INT16_MAX) return fail("not a number: " + s);
    v = static_cast<int16_t>(n);
    ++p;
    return true;
  }
  bool numbers(int16_t *v, int n, const char *what) {
    for (int i = 0; i < n; i++)
      if (!number(v[i], what)) return false;
    return true;
  }
  bool text(std::string &v, const char *what) {
    if (!more() || !t[p].quoted) return fail(std::string("expected ") + what + " in quotes");
    v = t[p++].text;
    return true;
  }
  // An optional text: taken when the next token is quoted.
  bool optional_text(std::string &v) {
    if (more() && t[p].quoted) v = t[p++].text;
    return true;
  }
  bool word(std::string &v, const char *what) {
    if (!more() || t[p].quoted) return fail(std::string("expected ") + what);
    v = t[p++].text;
    return true;
  }
  // False means either the end of the line or a quoted text where a word belongs. Only the second
  // sets error, so a loop over keywords must look at error once it ends.
  bool keyword(std::string &k) {
    if (!more()) return false;
    if (t[p].quoted) return fail("unexpected text \"" + t[p].text + "\"");
    k = t[p++].text;
    return true;
  }
  // An entity's code and, when given, its name (named says whether).
  bool entity(GRENT &e, bool &named) {
    e.present = true;
    if (!word(e.code, "a type code")) return false;
    // Must be taken before optional_text moves on. It tells an explicit empty name, entity X "",
    // from no name at all, which the caller replaces with the record's own name.
    named = more() && t[p].quoted;
    return optional_text(e.name);
  }
};

// Reads comma-separated bytes of one or two hexadecimal digits: 0a,ff gives 10 and 255. On
// failure, out may already hold the values before the bad one.
bool hex_list(const std::string &s, std::vector<uint8_t> &out) {
  size_t i = 0;
  // The test is <= so that the empty piece after a trailing comma is still visited and refused. An
  // empty string fails the same way.
  while (i <= s.size()) {
    size_t j = s.find(',', i);
    if (j == std::string::npos) j = s.size();
    std::string v = s.substr(i, j - i);
    char *e = nullptr;
    long n = std::strtol(v.c_str(), &e, 16);
    // Two characters at most keep the value within 255, so the cast to a byte loses nothing. The
    // sign test is still needed, since -1 is two characters long.
    if (v.empty() || v.size() > 2 || *e || n < 0) return false;
    out.push_back(static_cast<uint8_t>(n));
    i = j + 1;
  }
  return true;
}

// The id, symbol number and name come first in fixed order, then keyword groups in any order. A
// repeated group overwrites the earlier one, except for list, which is refused per list number.
bool parse_object(Statement &st, GROBJ &o) {
  if (!st.number(o.num[2], "an object id") || !st.number(o.num[3], "a symbol number") ||
      !st.text(o.name, "a name"))
    return false;
  std::string k;
  bool ent_named = false;
  while (st.keyword(k)) {
    bool ok = true;
    if (k == "desc") {
      ok = st.text(o.desc, "a description");
    } else if (k == "at") {
      ok = st.numbers(&o.num[0], 2, "numbers 1 and 2");
    } else if (k == "pair") {
      ok = st.numbers(&o.num[4], 2, "numbers 5 and 6");
    } else if (k == "more") {
      ok = st.numbers(&o.num[6], 4, "numbers 7 to 10");
    } else if (k == "list") {
      int16_t n = 0;
      std::string values;
      ok = st.number(n, "a list number") && st.word(values, "hexadecimal values");
      // The range test comes before the two steps that index with n - 1. List 2 of the source is
      // o.list[1].
      if (ok && (n < 1 || n > GRAPH_LISTS)) ok = st.fail("list number outside 1-4");
      if (ok && !o.list[n - 1].empty()) ok = st.fail("list given twice");
      if (ok && !hex_list(values, o.list[n - 1])) ok = st.fail("not a list of byte values: " + values);
    } else if (k == "entity") {
      ok = st.entity(o.ent, ent_named);
    } else if (k == "tail") {
      ok = st.text(o.tail, "a text");
    } else {
      ok = st.fail("unknown word " + k);
    }
    if (!ok) return false;
  }
  // An entity without a name of its own takes the object's name. put_entity relies on this when it
  // leaves out an equal name.
  if (o.ent.present && !ent_named) o.ent.name = o.name;
  return st.error.empty();
}

// Numbers 5 to 14 and 19 to 21 of a connection, as `more` gives them.
const int conn_more[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18, 19, 20};

bool parse_conn(Statement &st, GRCONN &c) {
  if (!st.number(c.num[0], "a connection id") || !st.number(c.num[1], "the first end's id") ||
      !st.number(c.num[2], "the second end's id") || !st.number(c.num[21], "a symbol number"))
    return false;
  std::string k;
  bool ent_named = false;
  while (st.keyword(k)) {
    bool ok = true;
    if (k == "dir") {
      ok = st.number(c.num[3], "a direction code");
    } else if (k == "name") {
      // Records that a name was given even if it is empty, so the dump can print name "" again.
      c.named = true;
      ok = st.text(c.name, "a name");
    } else if (k == "label") {
      ok = st.text(c.label, "a label");
    } else if (k == "group") {
      ok = st.numbers(&c.num[14], 4, "numbers 15 to 18");
    } else if (k == "more") {
      for (int i : conn_more) ok = ok && st.number(c.num[i], "numbers 5-14 and 19-21");
    } else if (k == "entity") {
      ok = st.entity(c.ent, ent_named);
    } else {
      ok = st.fail("unknown word " + k);
    }
    if (!ok) return false;
  }
  // Done after the loop because name may follow entity on the line. Without a name, the entity's
  // name becomes the connection's empty one.
  if (c.ent.present && !ent_named) c.ent.name = c.name;
  return st.error.empty();
}

bool parse_y(Statement &st, GRYREC &y) {
  if (!st.numbers(&y.num[1], GRAPH_Y_NUMS - 1, "numbers 2 to 9")) return false;
  while (st.more()) {
    std::string line;
    if (!st.text(line, "a text line")) return false;
    y.lines.push_back(line);
  }
  // The first number is not written in the source but counted from the texts. A block without
  // texts passes here and is refused by graphsrc_check.
  y.num[0] = static_cast<int16_t>(y.lines.size());
  return true;
}

// ---- checks ---------------------------------------------------------------------

struct Checker {
  const METASRC &meta;
  std::vector<std::string> &errors;
  int graph = -1;  // the graph type's number

  void err(int line, const std::string &why) {
    errors.push_back("line " + std::to_string(line) + ": " + why);
  }
  int type_number(const std::string &code) const {
    for (const MCTYPE &t : meta.types)
      if (t.code == code) return t.number;
    return -1;
  }
  // Whether the map gives the entity type that symbol on this graph type.
  bool drawn_with(const std::vector<MCMAP> &map, int symbol, int type) const {
    for (const MCMAP &m : map)
      if (m.bytes.size() >= 3 && m.bytes[0] == graph && m.bytes[1] == symbol) return m.bytes[2] == type;
    return false;
  }
  void numbers(int line, const int16_t *v, const int *widths, int n, const char *what) {
    for (int i = 0; i < n; i++) {
      long top = 1;
      for (int w = 0; w < widths[i]; w++) top *= 10;
      // A minus sign takes one column of the field. Width 3 gives top = 1000, so 999 and -99 fit
      // while 1000 and -100 do not. Width 1 takes 0 to 9 and no negative number.
      if (v[i] >= top || v[i] <= -top / 10)
        err(line, std::string(what) + " number " + std::to_string(i + 1) + " (" + std::to_string(v[i]) +
                      ") does not fit its field of " + std::to_string(widths[i]));
    }
  }
  void name(int line, const std::string &n, const char *what) {
    if (n.size() > GRAPH_NAME_LEN) err(line, std::string(what) + " longer than 32 characters: " + n);
  }
  void text(int line, const std::string &t, size_t max, const char *what) {
    if (t.size() > max) err(line, std::string(what) + " longer than " + std::to_string(max) + " characters");
  }
  void entity(int line, const GRENT &e, const std::vector<MCMAP> &map, int symbol) {
    if (!e.present) return;
    if (e.name.empty()) err(line, "an entity without a name");
    name(line, e.name, "the entity's name");
    const int t = type_number(e.code);
    if (t < 0) {
      err(line, "unknown type code " + e.code);
    } else if (!drawn_with(map, symbol, t)) {
      err(line, "symbol " + std::to_string(symbol) + " does not draw " + e.code + " on this graph type");
    }
  }
};

void put_text(std::string &out, const std::string &t) {
  out += '"';
  for (char c : t) {
    // Quotes and backslashes get a backslash in front, so a quote within the text is not read as
    // its end: a"b is written "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

// Writes its own leading space, so callers put the keyword before it without one.
void put_number(std::string &out, int v) {
  out += ' ';
  out += std::to_string(v);
}

void put_numbers(std::string &out, const int16_t *v, int n) {
  for (int i = 0; i < n; i++) put_number(out, v[i]);
}

bool any_set(const int16_t *v, int n) {
  for (int i = 0; i < n; i++)
    if (v[i]) return true;
  return false;
}

// Names the entity only where it differs from record_name, the name the parser would fill in by
// itself.
void put_entity(std::string &out, const GRENT &e, const std::string &record_name) {
  if (!e.present) return;
  out += " entity " + e.code;
  if (e.name != record_name) {
    out += ' ';
    put_text(out, e.name);
  }
}

}  // namespace

int graphsrc_parse(const std::string &text, GRSOURCE &out, std::vector<std::string> &errors) {
  // The caller's list may already hold errors, so success is judged by whether it grew, not by
  // whether it is empty. A faulty line does not stop the parse, so one run reports faults on
  // several lines.
  const size_t before = errors.size();
  size_t at = 0;
  int lineno = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    ++lineno;
    std::vector<Token> t;
    auto err = [&](const std::string &why) { errors.push_back("line " + std::to_string(lineno) + ": " + why); };
    if (!tokenize(line, t)) {
      err("a text without its closing quote");
      continue;
    }
    // Unquoted tokens have at least one character, so text[0] exists here. A # starts a comment
    // only as the first token's first character; further along it belongs to a word.
    if (t.empty() || (!t[0].quoted && t[0].text[0] == '#')) continue;
    Statement st(t);
    const std::string &w = t[0].text;
    bool ok = true;
    if (t[0].quoted) {
      ok = st.fail("a statement begins with a word");
    } else if (w == "graph") {
      if (out.graph_line) ok = st.fail("a second graph statement");
      ok = ok && st.word(out.graph, "a graph type code");
      out.doc.line1 = "I" + out.graph;
      // Set even when the statement failed, so that the lines below are not each blamed for a
      // missing graph statement.
      out.graph_line = lineno;
    } else if (!out.graph_line) {
      ok = st.fail("the graph statement comes first");
    } else if (w == "counted") {
      int16_t kind = 0, n = 0;
      ok = st.number(kind, "kind 127 or 133") && st.number(n, "a count");
      if (ok && kind != 127 && kind != 133) ok = st.fail("only kinds 127 and 133 are counted");
      if (ok && n < 0) ok = st.fail("a negative count");
      // The document stores the last index, not the count: a count of 5 is kept as 4, and 0 as -1.
      if (ok) (kind == 127 ? out.doc.last127 : out.doc.last133) = static_cast<int16_t>(n - 1);
    } else if (w == "object") {
      out.doc.objs.emplace_back();
      // Record and line number are both added before parsing, so the two lists stay in step even
      // if this statement fails.
      out.obj_lines.push_back(lineno);
      ok = parse_object(st, out.doc.objs.back());
    } else if (w == "conn") {
      out.doc.conns.emplace_back();
      out.conn_lines.push_back(lineno);
      ok = parse_conn(st, out.doc.conns.back());
    } else if (w == "F") {
      out.doc.fs.emplace_back();
      out.f_lines.push_back(lineno);
      ok = st.numbers(out.doc.fs.back().num, GRAPH_F_NUMS, "ten numbers") && st.optional_text(out.doc.fs.back().text);
    } else if (w == "C") {
      out.doc.cs.emplace_back();
      out.c_lines.push_back(lineno);
      ok = st.numbers(out.doc.cs.back().num, GRAPH_C_NUMS, "three numbers") && st.optional_text(out.doc.cs.back().text);
    } else if (w == "Y") {
      out.doc.ys.emplace_back();
      out.y_lines.push_back(lineno);
      ok = parse_y(st, out.doc.ys.back());
    } else {
      ok = st.fail("unknown statement " + w);
    }
    // Catches surplus tokens after statements with a fixed number of operands, such as a third
    // number after counted.
    if (ok && st.more()) ok = st.fail("unexpected \"" + t[st.p].text + "\"");
    if (!ok || !st.error.empty()) err(st.error.empty() ? "bad statement" : st.error);
  }
  // Reported only if nothing else went wrong, since the graph line itself may be the one that
  // could not be split into tokens.
  if (!out.graph_line && errors.size() == before) errors.push_back("line 1: no graph statement");
  return errors.size() == before ? 1 : 0;
}

// Expects src as graphsrc_parse fills it, with a line number for each record, because the loops
// index both lists together. It collects all faults instead of stopping at the first.
int graphsrc_check(const GRSOURCE &src, const METASRC &meta, std::vector<std::string> &errors) {
  const size_t before = errors.size();
  Checker ck{meta, errors};
  const int g = ck.type_number(src.graph);
  for (const MCMAP &m : meta.graphs)
    if (g >= 0 && !m.bytes.empty() && m.bytes[0] == g) ck.graph = g;
  if (ck.graph < 0) ck.err(src.graph_line, src.graph + " is not a graph type");
  const GRDOC &d = src.doc;

  // Filled completely before the connections are checked, so a connection may stand above its
  // objects in the source.
  std::set<int> ids;
  for (size_t i = 0; i < d.objs.size(); i++) {
    const GROBJ &o = d.objs[i];
    const int line = src.obj_lines[i];
    if (!ids.insert(o.num[2]).second) ck.err(line, "object id " + std::to_string(o.num[2]) + " given twice");
    ck.numbers(line, o.num, graph_obj_widths, GRAPH_OBJ_NUMS, "object");
    if (o.num[3] < 0 || o.num[3] > 127) ck.err(line, "symbol number outside 0-127");
    ck.name(line, o.name, "the name");
    ck.text(line, o.desc, 64, "the description");
    ck.text(line, o.tail, GRAPH_LINE_MAX, "the last line");
    // Skipped when the graph type is unknown, because no symbol would match then and each entity
    // would add an error to the one already given.
    if (ck.graph >= 0) ck.entity(line, o.ent, meta.objs, o.num[3]);
  }
  // A separate set, so an object and a connection may share an id.
  std::set<int> conn_ids;
  for (size_t i = 0; i < d.conns.size(); i++) {
    const GRCONN &c = d.conns[i];
    const int line = src.conn_lines[i];
    if (!conn_ids.insert(c.num[0]).second)
      ck.err(line, "connection id " + std::to_string(c.num[0]) + " given twice");
    for (int end : {1, 2})
      if (!ids.count(c.num[end])) ck.err(line, "no object with the id " + std::to_string(c.num[end]));
    ck.numbers(line, c.num, graph_conn_widths, GRAPH_CONN_NUMS, "connection");
    ck.name(line, c.name, "the name");
    ck.text(line, c.label, GRAPH_LINE_MAX, "the label");
    if (ck.graph >= 0) ck.entity(line, c.ent, meta.conns, c.num[21]);
  }
  for (size_t i = 0; i < d.fs.size(); i++) {
    ck.numbers(src.f_lines[i], d.fs[i].num, graph_f_widths, GRAPH_F_NUMS, "F record");
    ck.text(src.f_lines[i], d.fs[i].text, GRAPH_LINE_MAX, "the text");
  }
  for (size_t i = 0; i < d.cs.size(); i++) {
    ck.numbers(src.c_lines[i], d.cs[i].num, graph_c_widths, GRAPH_C_NUMS, "C record");
    ck.text(src.c_lines[i], d.cs[i].text, GRAPH_LINE_MAX, "the text");
  }
  for (size_t i = 0; i < d.ys.size(); i++) {
    const GRYREC &y = d.ys[i];
    const int line = src.y_lines[i];
    ck.numbers(line, y.num, graph_y_widths, GRAPH_Y_NUMS, "text block");
    if (y.lines.empty() || y.lines.size() > GRAPH_Y_LINES) ck.err(line, "a text block holds 1 to 20 lines");
    for (const std::string &l : y.lines) {
      if (l.empty()) ck.err(line, "an empty line would end the text block early");
      ck.text(line, l, GRAPH_LINE_MAX, "a text line");
    }
  }
  return errors.size() == before ? 1 : 0;
}

std::string graphsrc_dump(const GRDOC &d) {
  std::string out = "graph ";
  // Drops the leading letter that graphsrc_parse puts before the code; a line of one character or
  // none gives an empty code.
  const std::string code = d.line1.size() > 1 ? d.line1.substr(1) : std::string();
  if (code.empty() || code.find_first_of(" \t\"#") != std::string::npos)
    put_text(out, code);
  else
    out += code;
  out += '\n';
  for (int kind : {127, 133}) {
    const int last = kind == 127 ? d.last127 : d.last133;
    // A stored -1 means a count of 0 and is left out. Otherwise the count is one more than the
    // stored value, so 4 prints as 5.
    if (last < 0) continue;
    out += "counted";
    put_number(out, kind);
    put_number(out, last + 1);
    out += '\n';
  }
  for (const GROBJ &o : d.objs) {
    out += "object";
    put_numbers(out, &o.num[2], 2);
    out += ' ';
    put_text(out, o.name);
    if (!o.desc.empty()) {
      out += " desc ";
      put_text(out, o.desc);
    }
    if (o.num[0] || o.num[1]) {
      out += " at";
      put_numbers(out, &o.num[0], 2);
    }
    // Compared with GRAPH_PAIR_NONE, not with 0, so a pair of zeros is printed. If one number is
    // set both are written, as pair reads two.
    if (o.num[4] != GRAPH_PAIR_NONE || o.num[5] != GRAPH_PAIR_NONE) {
      out += " pair";
      put_numbers(out, &o.num[4], 2);
    }
    if (any_set(&o.num[6], 4)) {
      out += " more";
      put_numbers(out, &o.num[6], 4);
    }
    for (int k = 0; k < GRAPH_LISTS; k++) {
      if (o.list[k].empty()) continue;
      out += " list";
      put_number(out, k + 1);
      out += ' ';
      for (size_t i = 0; i < o.list[k].size(); i++) {
        char buf[8];
        // Two digits per byte and a comma before all but the first: 10 and 255 become 0a,ff, the
        // form hex_list reads.
        std::snprintf(buf, sizeof buf, "%s%02x", i ? "," : "", o.list[k][i]);
        out += buf;
      }
    }
    put_entity(out, o.ent, o.name);
    if (!o.tail.empty()) {
      out += " tail ";
      put_text(out, o.tail);
    }
    out += '\n';
  }
  for (const GRCONN &c : d.conns) {
    out += "conn";
    put_numbers(out, c.num, 3);
    // The symbol number is the last in the record but the fourth in the source, where parse_conn
    // expects it.
    put_number(out, c.num[21]);
    if (c.num[3]) {
      out += " dir";
      put_number(out, c.num[3]);
    }
    if (c.named) {
      out += " name ";
      put_text(out, c.name);
    }
    if (!c.label.empty()) {
      out += " label ";
      put_text(out, c.label);
    }
    if (any_set(&c.num[14], 4)) {
      out += " group";
      put_numbers(out, &c.num[14], 4);
    }
    bool more = false;
    for (int i : conn_more) more = more || c.num[i];
    if (more) {
      out += " more";
      // One nonzero number prints the whole group, zeros included, because the parser assigns them
      // by position.
      for (int i : conn_more) put_number(out, c.num[i]);
    }
    // An unnamed connection is compared with an empty name, since that is what parse_conn would
    // give its entity.
    put_entity(out, c.ent, c.named ? c.name : std::string());
    out += '\n';
  }
  for (const GRFREC &f : d.fs) {
    out += "F";
    put_numbers(out, f.num, GRAPH_F_NUMS);
    if (!f.text.empty()) {
      out += ' ';
      put_text(out, f.text);
    }
    out += '\n';
  }
  for (const GRCREC &c : d.cs) {
    out += "C";
    put_numbers(out, c.num, GRAPH_C_NUMS);
    if (!c.text.empty()) {
      out += ' ';
      put_text(out, c.text);
    }
    out += '\n';
  }
  for (const GRYREC &y : d.ys) {
    out += "Y";
    // Starts at the second number; the first is the line count, which parse_y works out again from
    // the texts.
    put_numbers(out, &y.num[1], GRAPH_Y_NUMS - 1);
    for (const std::string &l : y.lines) {
      out += ' ';
      put_text(out, l);
    }
    out += '\n';
  }
  return out;
}
