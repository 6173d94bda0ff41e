// Diagram file layouts: the writer, and the line parsers the reader uses
// (format in dict/graphfile.h).
#include "dict/graphfile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/status.h"

// Turns a whole diagram into the bytes of its file and takes single lines of such a file apart
// again. graph_encode first works out how long the header and offset tables will be, then lets a
// Writer collect the records while it notes where each starts, and last joins header, tables and
// records. The parsers keep no state: each gets one line and reports a count or a flag, and
// reading the lines in order is left to the caller. Both directions use the same blank test and
// field lengths, while the width tables serve the writer alone.
const int graph_hdr_widths[GRAPH_HDR_NUMS] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                              3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
const int graph_obj_widths[GRAPH_OBJ_NUMS] = {5, 5, 3, 3, 5, 5, 5, 5, 5, 5};
const int graph_conn_widths[GRAPH_CONN_NUMS] = {3, 3, 3, 1, 1, 5, 1, 5, 2, 2, 2,
                                                5, 5, 5, 5, 5, 5, 5, 2, 2, 2, 2};
const int graph_f_widths[GRAPH_F_NUMS] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
const int graph_c_widths[GRAPH_C_NUMS] = {5, 5, 3};
const int graph_y_widths[GRAPH_Y_NUMS] = {3, 3, 5, 5, 5, 5, 3, 3, 3};

namespace {

constexpr int OFFSET_WIDTH = 6;
// The largest number of six digits; a wider offset would lengthen its table line and shift the
// records behind it.
constexpr long OFFSET_MAX = 999999;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The layout's numbers, one blank between.
std::string numbers_line(const int16_t *v, const int *widths, int n) {
  std::string s;
  char buf[16];
  for (int i = 0; i < n; i++) {
    // The width is a minimum: 7, -1 and 12 at widths 5, 5 and 3 give "    7    -1  12", while 1000
    // at width 3 takes four characters.
    std::snprintf(buf, sizeof buf, "%*d", widths[i], v[i]);
    if (i) s += ' ';
    s += buf;
  }
  return s;
}

std::string padded(const std::string &s, size_t width) {
  std::string r = s;
  if (r.size() < width) r.append(width - r.size(), ' ');
  return r;
}

// The type code lands on column 34, where graph_parse_ent looks for it, only if the name has no
// more than 32 characters, as padded does not cut.
std::string ent_line(const GRENT &e) {
  return padded(e.name, GRAPH_NAME_LEN) + " " + e.code;
}

bool has_line_end(const std::string &s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

struct Writer {
  const GRWRITE &how;
  std::string body;         // records, from the end of the header on
  std::string why;

  explicit Writer(const GRWRITE &h) : how(h) {}
  void line(const std::string &s) {
    // The line is still added; graph_encode tests why once, after the last record, and drops the
    // result.
    if (has_line_end(s)) why = "a text holds a line end";
    body += s;
    body += how.lf ? "\n" : "\r\n";
  }
  // Offset, from the end of the header, of the next line.
  long at() const { return static_cast<long>(body.size()); }

  void byte_list(const std::vector<uint8_t> &v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%5d ", static_cast<int>(v.size()));
    std::string s = buf;
    for (size_t i = 0; i < v.size(); i++) {
      std::snprintf(buf, sizeof buf, " %4x", v[i]);
      s += buf;
      // The count takes 6 characters and each value 5, so the first line reaches 121 after 23
      // values and later ones 120 after 24. The test for further values prevents an empty line
      // when the list ends just there.
      if (s.size() >= GRAPH_LIST_COLUMN && i + 1 < v.size()) {
        line(s);
        s.clear();
      }
    }
    line(s);
  }
  void name_line(const std::string &name) {
    line(how.unpadded ? name : padded(name, GRAPH_NAME_LEN));
  }
};

}  // namespace

int graph_encode(const GRDOC &doc, const GRWRITE &how, std::vector<uint8_t> &out,
                 std::string &why) {
  const size_t na = doc.objs.size(), nb = doc.conns.size(), nf = doc.fs.size(),
               nc = doc.cs.size(), ny = doc.ys.size();
  for (size_t n : {na, nb, nf, nc, ny}) {
    if (n > GRAPH_RECORDS_MAX) {
      why = "more records of a kind than the format counts";
      return ST_FAIL;
    }
  }
  const std::string eol = how.lf ? "\n" : "\r\n";
  // The header's length is known before the records are laid out: every
  // offset line has the same width.
  const size_t offset_lines = 2 * na + 3 * nb + nf + nc + ny;
  int16_t last[GRAPH_HDR_NUMS];
  for (int16_t &v : last) v = -1;
  // With no records, na - 1 wraps around as a size_t and the cast makes it -1, the mark for none.
  last[GRAPH_POS_A] = static_cast<int16_t>(na - 1);
  last[GRAPH_POS_B] = static_cast<int16_t>(nb - 1);
  last[GRAPH_POS_F] = static_cast<int16_t>(nf - 1);
  last[GRAPH_POS_C] = static_cast<int16_t>(nc - 1);
  last[GRAPH_POS_133] = doc.last133;
  last[GRAPH_POS_127] = doc.last127;
  last[GRAPH_POS_Y] = static_cast<int16_t>(ny - 1);
  std::string head = doc.line1 + eol + numbers_line(last, graph_hdr_widths, GRAPH_HDR_NUMS) + eol;
  if (has_line_end(doc.line1)) {
    why = "line 1 holds a line end";
    return ST_FAIL;
  }
  const long base = static_cast<long>(head.size() + offset_lines * (OFFSET_WIDTH + eol.size()));

  Writer w(how);
  std::vector<long> off_a, off_b, off_f, off_c, off_y;
  // Entries stay 0 for records without a sub-record; a real offset cannot be 0, as the header
  // comes first.
  std::vector<long> off_128(na, 0), off_126(nb, 0), off_131(nb, 0);
  for (const GROBJ &o : doc.objs) {
    off_a.push_back(base + w.at());
    w.line(numbers_line(o.num, graph_obj_widths, GRAPH_OBJ_NUMS));
    for (const std::vector<uint8_t> &l : o.list) {
      if (l.size() > GRAPH_LIST_MAX) {
        why = "a byte list longer than the format counts";
        return ST_FAIL;
      }
      w.byte_list(l);
    }
    w.line(o.desc);
    w.name_line(o.name);
    w.line(o.tail);
  }
  for (const GRCONN &c : doc.conns) {
    off_b.push_back(base + w.at());
    w.line(numbers_line(c.num, graph_conn_widths, GRAPH_CONN_NUMS));
    w.line(c.label);
  }
  for (const GRFREC &f : doc.fs) {
    off_f.push_back(base + w.at());
    w.line(numbers_line(f.num, graph_f_widths, GRAPH_F_NUMS));
    w.line(f.text);
  }
  for (const GRCREC &c : doc.cs) {
    off_c.push_back(base + w.at());
    w.line(numbers_line(c.num, graph_c_widths, GRAPH_C_NUMS));
    w.line(c.text);
  }
  for (const GRYREC &y : doc.ys) {
    off_y.push_back(base + w.at());
    int16_t num[GRAPH_Y_NUMS];
    std::copy(y.num, y.num + GRAPH_Y_NUMS, num);
    // The count is taken from the lines held, whatever the caller left in num[0].
    num[0] = static_cast<int16_t>(y.lines.size());
    w.line(numbers_line(num, graph_y_widths, GRAPH_Y_NUMS));
    for (const std::string &l : y.lines) w.line(l);
  }
  for (size_t i = 0; i < na; i++) {
    if (!doc.objs[i].ent.present) continue;
    off_128[i] = base + w.at();
    w.line(ent_line(doc.objs[i].ent));
  }
  for (size_t i = 0; i < nb; i++) {
    if (!doc.conns[i].named) continue;
    off_126[i] = base + w.at();
    w.name_line(doc.conns[i].name);
  }
  for (size_t i = 0; i < nb; i++) {
    if (!doc.conns[i].ent.present) continue;
    off_131[i] = base + w.at();
    w.line(ent_line(doc.conns[i].ent));
  }
  if (!w.why.empty()) {
    why = w.why;
    return ST_FAIL;
  }
  // Tests the end of the file, which lies behind every offset.
  if (base + w.at() > OFFSET_MAX) {
    why = "the diagram is too large for its offsets";
    return ST_FAIL;
  }

  std::string tables;
  char buf[16];
  // The tables' order is fixed by the format, and their lengths must add up to offset_lines, or
  // base and all offsets are wrong. A new table has to be added in both places.
  for (const std::vector<long> *t : {&off_a, &off_128, &off_b, &off_126, &off_131, &off_f, &off_c, &off_y}) {
    for (long v : *t) {
      std::snprintf(buf, sizeof buf, "%*ld", OFFSET_WIDTH, v);
      tables += buf;
      tables += eol;
    }
  }
  // out is first touched here, so a failed call leaves it as it was.
  out.assign(head.begin(), head.end());
  out.insert(out.end(), tables.begin(), tables.end());
  out.insert(out.end(), w.body.begin(), w.body.end());
  return ST_OK;
}

int graph_parse_numbers(const std::string &line, int n, int16_t *out) {
  const char *p = line.c_str();
  int got = 0;
  while (got < n) {
    while (is_blank(*p)) ++p;
    const char *q = p;
    if (*q == '-' || *q == '+') ++q;
    if (*q < '0' || *q > '9') break;
    long v = 0;
    while (*q >= '0' && *q <= '9') {
      // Digits past this bound are skipped, so v cannot overflow and is still large enough to be
      // limited below: 70000 becomes 32767.
      if (v < 100000) v = v * 10 + (*q - '0');
      ++q;
    }
    // A word such as 12a is refused whole, and the count ends before it.
    if (*q && !is_blank(*q)) break;
    if (*p == '-') v = -v;
    if (v > INT16_MAX) v = INT16_MAX;
    if (v < INT16_MIN) v = INT16_MIN;
    out[got++] = static_cast<int16_t>(v);
    p = q;
  }
  return got;
}

bool graph_parse_offset(const std::string &line, int32_t &out) {
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  bool neg = i < line.size() && line[i] == '-';
  if (neg) ++i;
  size_t j = i;
  int64_t v = 0;
  while (j < line.size() && line[j] >= '0' && line[j] <= '9') {
    // Stops growing beyond 32 bits, so that v stays within 64 bits however many digits follow.
    if (v <= INT32_MAX) v = v * 10 + (line[j] - '0');
    ++j;
  }
  if (j == i || (j < line.size() && !is_blank(line[j]))) return false;
  if (v > INT32_MAX) v = INT32_MAX;
  out = static_cast<int32_t>(neg ? -v : v);
  return true;
}

bool graph_parse_bytes(const std::string &line, size_t from, size_t want,
                       std::vector<uint8_t> &out) {
  size_t i = from;
  while (out.size() < want) {
    while (i < line.size() && is_blank(line[i])) ++i;
    // Running out of line is no failure: out keeps its values, and the caller passes the next line
    // with the same want to go on.
    if (i >= line.size()) return true;
    size_t j = i;
    unsigned v = 0;
    while (j < line.size() && !is_blank(line[j])) {
      int d = std::isxdigit(static_cast<unsigned char>(line[j]))
                  ? (line[j] <= '9' ? line[j] - '0' : (line[j] | 0x20) - 'a' + 10)
                  : -1;
      // Up to four digits are taken, as the writer's field is four wide: 00ff is 255, while 0100
      // fails the range test below.
      if (d < 0 || j - i >= 4) return false;
      v = v * 16 + static_cast<unsigned>(d);
      ++j;
    }
    if (v > 0xFF) return false;
    out.push_back(static_cast<uint8_t>(v));
    i = j;
  }
  return true;
}

bool graph_parse_list_count(const std::string &line, int &count, size_t &values) {
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  size_t j = i;
  long v = 0;
  while (j < line.size() && line[j] >= '0' && line[j] <= '9') {
    if (v <= GRAPH_LIST_MAX) v = v * 10 + (line[j] - '0');
    ++j;
  }
  if (j == i || (j < line.size() && !is_blank(line[j])) || v > GRAPH_LIST_MAX) return false;
  count = static_cast<int>(v);
  // The index just behind the count, fit to be passed as from to graph_parse_bytes.
  values = j;
  return true;
}

std::string graph_trim_right(const std::string &s) {
  size_t n = s.size();
  while (n > 0 && is_blank(s[n - 1])) --n;
  return s.substr(0, n);
}

std::string graph_name_field(const std::string &line, size_t *lead) {
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  if (lead) *lead = i;
  // Cut to 32 characters before trimming, so blanks at the cut go too. A blank line gives an empty
  // name.
  return graph_trim_right(line.substr(i, GRAPH_NAME_LEN));
}

GRENT graph_parse_ent(const std::string &line) {
  GRENT e;
  // Cut to the name's columns first, so the code never runs into the name; leading blanks use up
  // some of the 32.
  e.name = graph_name_field(line.substr(0, GRAPH_NAME_LEN));
  // Without the length test, substr would throw on a line that ends before the code's column.
  e.code = line.size() > GRAPH_NAME_LEN + 1 ? graph_trim_right(line.substr(GRAPH_NAME_LEN + 1, GRAPH_CODE_LEN)) : "";
  e.present = !e.name.empty() || !e.code.empty();
  return e;
}
