// The diagram file reader and renamer (dict/graph.h; format in
// dict/graphfile.h).
#include "dict/graph.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dict/graph_impl.h"
#include "platform/pfile.h"
#include "platform/status.h"

namespace {

// Where a name line (an object's, or a connection's 126 line) lies, for the
// renamer.
struct NameLine {
  // Stays -1 for a connection without a 126 line, and rename_at refuses to write to such a
  // position.
  int64_t pos = -1;         // its first byte
  size_t length = 0;        // its characters before the line end
  size_t end = 0;           // behind the last character of the name in it
};

// Reads the line at the stream's position and moves behind its line end.
// The line is cut at GRAPH_LINE_MAX characters but read whole; full gets
// its whole length. False at the end of the file or on a read failure.
bool read_line(GRSTREAM *s, std::string &line, size_t *full = nullptr) {
  line.clear();
  char buf[256];
  // Works on a copy; s->pos moves only on success, so a failed read leaves the stream where it
  // was.
  int64_t pos = s->pos;
  size_t length = 0;
  char last = 0;
  // Tells a blank line from the end of the file: a lone LF returns an empty line, no bytes at all
  // return false. A last line without LF is still returned.
  bool any = false;
  for (;;) {
    long n = pf_read_at(s->h, pos, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) break;
    any = true;
    long i = 0;
    while (i < n && buf[i] != '\n') {
      // Stores up to GRAPH_LINE_MAX + 1 characters; the rest only raise length, and the surplus
      // one goes as the CR or in the final cut.
      if (line.size() <= GRAPH_LINE_MAX) line += buf[i];
      last = buf[i];
      ++length;
      ++i;
    }
    pos += i;
    if (i < n) {
      ++pos;  // the LF
      break;
    }
  }
  if (!any) return false;
  // last carries over between chunks, so a CR is recognised even when it ends one 256-byte chunk
  // and its LF opens the next.
  if (last == '\r') {
    --length;
    if (line.size() > length) line.resize(length);
  }
  if (line.size() > GRAPH_LINE_MAX) line.resize(GRAPH_LINE_MAX);
  s->pos = pos;
  if (full) *full = length;
  return true;
}

// Gives -1 for a kind without records and for an unknown kind; goto_record then rejects every
// index.
int last_of(const GRAPHHDR *h, int kind) {
  switch (kind) {
    case GRAPH_KIND_A: return h->last_a;
    case GRAPH_KIND_B: return h->last_b;
    case GRAPH_KIND_F: return h->last_f;
    case GRAPH_KIND_C: return h->last_c;
    case GRAPH_KIND_Y: return h->last_y;
    case GRAPH_KIND_133: return h->last_133;
    case GRAPH_KIND_127: return h->last_127;
    default: return -1;
  }
}

// Kinds 127 and 133 have last indexes but no table, so graph_seek answers GRAPH_ERR_KIND for them.
const std::vector<int32_t> *table_of(const GRAPHHDR *h, int kind) {
  switch (kind) {
    case GRAPH_KIND_A: return &h->off_a;
    case GRAPH_KIND_B: return &h->off_b;
    case GRAPH_KIND_F: return &h->off_f;
    case GRAPH_KIND_C: return &h->off_c;
    case GRAPH_KIND_Y: return &h->off_y;
    case GRAPH_KIND_NAME: return &h->off_126;
    case GRAPH_KIND_OBJENT: return &h->off_128;
    case GRAPH_KIND_CONNENT: return &h->off_131;
    default: return nullptr;
  }
}

// For these kinds an offset of 0 means the record has no such line, and seeking one leaves the
// current kind and index alone.
bool is_sub_kind(int kind) {
  return kind == GRAPH_KIND_NAME || kind == GRAPH_KIND_OBJENT || kind == GRAPH_KIND_CONNENT;
}

// Line 1, line 2, the offset tables and the id tables.
int read_header(GRSTREAM *s, GRAPHHDR *h) {
  std::string line;
  if (!read_line(s, line)) return GRAPH_ERR_HEADER;
  h->first = line.empty() ? 0 : line[0];
  if (h->first != 'I') return GRAPH_ERR_NOT_I;
  if (!read_line(s, line)) return GRAPH_ERR_LINE2;
  int16_t v[GRAPH_HDR_NUMS];
  if (graph_parse_numbers(line, GRAPH_HDR_NUMS, v) <= GRAPH_POS_Y) return GRAPH_ERR_LINE2;
  h->last_a = v[GRAPH_POS_A];
  h->last_b = v[GRAPH_POS_B];
  h->last_f = v[GRAPH_POS_F];
  h->last_c = v[GRAPH_POS_C];
  h->last_133 = v[GRAPH_POS_133];
  h->last_127 = v[GRAPH_POS_127];
  h->last_y = v[GRAPH_POS_Y];
  const int order[] = {GRAPH_KIND_A, GRAPH_KIND_B, GRAPH_KIND_F, GRAPH_KIND_C,
                       GRAPH_KIND_133, GRAPH_KIND_127, GRAPH_KIND_Y};
  h->kind = 0;
  // A last index of -1 means no records; anything lower is refused. The first kind with records
  // becomes current: with last_a = -1 and last_b = 4, sequential reading starts at B.
  for (int k : order) {
    if (last_of(h, k) < -1) return GRAPH_ERR_LINE2;
    if (!h->kind && last_of(h, k) >= 0) h->kind = k;
  }
  if (!h->kind) return GRAPH_ERR_EMPTY;
  // One before the first record, so graph_read_next computes 0 as its first index.
  h->index = -1;

  struct Table {
    std::vector<int32_t> *t;
    int n;
  };
  // The array follows the order of the tables in the file, so it must not be rearranged.
  // Sub-record tables are sized by their owners: last_b = 2 means three lines each for off_b,
  // off_126 and off_131.
  const Table tables[] = {{&h->off_a, h->last_a + 1}, {&h->off_128, h->last_a + 1},
                          {&h->off_b, h->last_b + 1}, {&h->off_126, h->last_b + 1},
                          {&h->off_131, h->last_b + 1}, {&h->off_f, h->last_f + 1},
                          {&h->off_c, h->last_c + 1}, {&h->off_y, h->last_y + 1}};
  try {
    for (const Table &t : tables) {
      t.t->reserve(static_cast<size_t>(t.n));
      for (int i = 0; i < t.n; i++) {
        int32_t off;
        if (!read_line(s, line) || !graph_parse_offset(line, off)) return GRAPH_ERR_HEADER;
        t.t->push_back(off);
      }
    }
    // The id tables, from each record's first line.
    const int64_t back = s->pos;
    for (int kind : {GRAPH_KIND_A, GRAPH_KIND_B}) {
      std::vector<int16_t> &ids = kind == GRAPH_KIND_A ? h->id_a : h->id_b;
      // An object's id is the third number of its first line, a connection's the first; the rest
      // of the line is checked when the record is read.
      const int need = kind == GRAPH_KIND_A ? 3 : 1;
      const int n = last_of(h, kind) + 1;
      ids.reserve(static_cast<size_t>(n));
      for (int i = 0; i < n; i++) {
        int16_t num[3];
        int st = graph_seek(s, kind, i, h);
        if (st != GRAPH_OK) return st;
        if (!read_line(s, line) || graph_parse_numbers(line, need, num) < need)
          return kind == GRAPH_KIND_A ? GRAPH_ERR_OBJ : GRAPH_ERR_CONN;
        ids.push_back(num[need - 1]);
      }
    }
    // Back to the line after the last offset table, where a sequential reader begins without
    // seeking.
    s->pos = back;
  } catch (const std::bad_alloc &) {
    return GRAPH_ERR_MEMORY;
  }
  return GRAPH_OK;
}

// A plain file name: no directory, drive or device.
bool plain_name(const char *name) {
  if (!name || !*name || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  // The cast keeps characters above 127 from comparing as negative where char is signed, so they
  // are accepted; control characters are not.
  for (const char *p = name; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':' || static_cast<unsigned char>(*p) < ' ') return false;
  return !pf_is_device(name);
}

// ---- whole records ------------------------------------------------------------

// Seeks the record in indexed mode; a sequential reader reads where it is.
int goto_record(GRSTREAM *s, int kind, int index, GRAPHHDR *h) {
  // Checked in both modes, so read_obj and read_conn can pass index on to the sub-record tables,
  // whose size_t casts expect no negatives.
  if (index < 0 || index > last_of(h, kind)) return GRAPH_ERR_INDEX;
  return h->mode == GRAPH_INDEXED ? graph_seek(s, kind, index, h) : GRAPH_OK;
}

// Called once a record's own lines have been read, so a failure before that leaves the previous
// record current.
void make_current(GRAPHHDR *h, int kind, int index) {
  if (h->mode == GRAPH_SEQUENTIAL) {
    h->kind = kind;
    h->index = static_cast<int16_t>(index);
  }
}

// A 128 or 131 sub-record; the stream is left behind its line.
int read_ent(GRSTREAM *s, GRAPHHDR *h, int kind, int index, GRENT &e, int fail) {
  e = GRENT{};
  const std::vector<int32_t> &t = *table_of(h, kind);
  // The 0 test must come before graph_seek, which reports success for such an offset without
  // moving; the next read would then parse an unrelated line.
  if (static_cast<size_t>(index) >= t.size() || t[static_cast<size_t>(index)] == 0) return GRAPH_OK;
  std::string line;
  if (graph_seek(s, kind, index, h) != GRAPH_OK || !read_line(s, line)) return fail;
  e = graph_parse_ent(line);
  return GRAPH_OK;
}

// A connection's 126 sub-record.
int read_name(GRSTREAM *s, GRAPHHDR *h, int index, bool &named, std::string &name,
              NameLine *where) {
  named = false;
  name.clear();
  const std::vector<int32_t> &t = h->off_126;
  if (static_cast<size_t>(index) >= t.size() || t[static_cast<size_t>(index)] == 0) return GRAPH_OK;
  if (graph_seek(s, GRAPH_KIND_NAME, index, h) != GRAPH_OK) return GRAPH_ERR_NAME;
  const int64_t at = s->pos;
  std::string line;
  size_t full = 0, lead = 0;
  if (!read_line(s, line, &full)) return GRAPH_ERR_NAME;
  named = true;
  name = graph_name_field(line, &lead);
  // full is the uncut line length and end includes the leading blanks: lead 3 and a name of 5
  // characters give 8.
  if (where) *where = NameLine{at, full, lead + name.size()};
  return GRAPH_OK;
}

int read_obj(GRSTREAM *s, GRAPHHDR *h, int index, GROBJ &o, NameLine *where) {
  int st = goto_record(s, GRAPH_KIND_A, index, h);
  if (st != GRAPH_OK) return st;
  std::string line;
  if (!read_line(s, line) || graph_parse_numbers(line, GRAPH_OBJ_NUMS, o.num) < GRAPH_OBJ_NUMS)
    return GRAPH_ERR_OBJ;
  // A list's count line may already hold some of its bytes; further lines are read until count
  // bytes are collected, none for a count of 0.
  for (std::vector<uint8_t> &list : o.list) {
    int count = 0;
    size_t at = 0;
    if (!read_line(s, line) || !graph_parse_list_count(line, count, at)) return GRAPH_ERR_LISTCOUNT;
    const size_t want = static_cast<size_t>(count);
    if (!graph_parse_bytes(line, at, want, list)) return GRAPH_ERR_LISTCOUNT;
    while (list.size() < want)
      if (!read_line(s, line) || !graph_parse_bytes(line, 0, want, list)) return GRAPH_ERR_LISTLINE;
  }
  if (!read_line(s, o.desc)) return GRAPH_ERR_OBJ;
  const int64_t name_at = s->pos;
  size_t full = 0, lead = 0;
  if (!read_line(s, line, &full)) return GRAPH_ERR_OBJ;
  o.name = graph_name_field(line, &lead);
  if (where) *where = NameLine{name_at, full, lead + o.name.size()};
  if (!read_line(s, o.tail)) return GRAPH_ERR_OBJ;
  make_current(h, GRAPH_KIND_A, index);
  // The sub-record lies elsewhere, so the position behind the tail is put back even on failure; a
  // sequential reader expects the next record there.
  const int64_t after = s->pos;
  st = read_ent(s, h, GRAPH_KIND_OBJENT, index, o.ent, GRAPH_ERR_OBJENT);
  s->pos = after;
  return st;
}

int read_conn(GRSTREAM *s, GRAPHHDR *h, int index, GRCONN &c, NameLine *where) {
  int st = goto_record(s, GRAPH_KIND_B, index, h);
  if (st != GRAPH_OK) return st;
  std::string line;
  if (!read_line(s, line) || graph_parse_numbers(line, GRAPH_CONN_NUMS, c.num) < GRAPH_CONN_NUMS ||
      !read_line(s, c.label))
    return GRAPH_ERR_CONN;
  // Made current before the sub-records are tried: if one fails, the next sequential read goes on
  // to the following record.
  make_current(h, GRAPH_KIND_B, index);
  const int64_t after = s->pos;
  st = read_name(s, h, index, c.named, c.name, where);
  if (st == GRAPH_OK) st = read_ent(s, h, GRAPH_KIND_CONNENT, index, c.ent, GRAPH_ERR_CONNENT);
  s->pos = after;
  return st;
}

// A numbers line and a text line (F and C records).
int read_numbers_text(GRSTREAM *s, GRAPHHDR *h, int kind, int index, int16_t *num, int n,
                      std::string &text, int fail) {
  int st = goto_record(s, kind, index, h);
  if (st != GRAPH_OK) return st;
  std::string line;
  if (!read_line(s, line) || graph_parse_numbers(line, n, num) < n || !read_line(s, text)) return fail;
  make_current(h, kind, index);
  return GRAPH_OK;
}

int read_y(GRSTREAM *s, GRAPHHDR *h, int index, GRYREC &y) {
  int st = goto_record(s, GRAPH_KIND_Y, index, h);
  if (st != GRAPH_OK) return st;
  std::string line;
  if (!read_line(s, line) || graph_parse_numbers(line, GRAPH_Y_NUMS, y.num) < GRAPH_Y_NUMS)
    return GRAPH_ERR_Y;
  // The count comes from the file, so it is held to 0 through GRAPH_Y_LINES. A blank line ends the
  // block early and is consumed: if the third is blank, two are stored.
  const int n = std::clamp<int>(y.num[0], 0, GRAPH_Y_LINES);
  for (int i = 0; i < n; i++) {
    if (!read_line(s, line)) return GRAPH_ERR_Y;
    if (line.empty()) break;
    y.lines.push_back(line);
  }
  make_current(h, GRAPH_KIND_Y, index);
  return GRAPH_OK;
}

// Writes the new name over a name line found by a read: blank-padded to 32
// characters, or to the end of the old name when leading blanks carried it
// further. A line too short to take that is left as it is.
int rename_at(GRSTREAM *s, const NameLine &where, const std::string &new_name) {
  const size_t width = std::max<size_t>(where.end, GRAPH_NAME_LEN);
  if (where.pos < 0 || where.length < width) return GRAPH_ERR_SHORTLINE;
  std::string text = new_name.substr(0, GRAPH_NAME_LEN);
  // Exactly width characters replace existing ones, so the offsets in the file stay valid. With
  // width 35, a new name of 32 characters is followed by 3 blanks that erase the old tail.
  text.resize(width, ' ');
  if (pf_write_at(s->h, where.pos, text.data(), text.size()) != static_cast<long>(text.size()))
    return GRAPH_ERR_WRITE;
  return GRAPH_OK;
}

std::string trimmed(const char *name);

// The renamer of objects (kind A) and connections (B): each record read by
// index, its name and symbol compared, a match renamed in place.
int rename_all(GRSTREAM *s, GRAPHHDR *hdr, int kind, const char *old_name, const char *new_name,
               int *count, int symbol) {
  *count = 0;
  // The loop addresses records by index, and read_obj and read_conn seek only in indexed mode.
  if (hdr->mode != GRAPH_INDEXED) return GRAPH_ERR_MODE;
  const std::string from = trimmed(old_name), to = trimmed(new_name);
  // A blank old name renames nothing and counts as success; a blank new name is accepted and
  // overwrites the old one with blanks.
  if (from.empty()) return GRAPH_OK;
  int status = GRAPH_OK;
  for (int i = 0; i <= last_of(hdr, kind); i++) {
    NameLine where;
    std::string name;
    int sym;
    int st;
    if (kind == GRAPH_KIND_A) {
      GROBJ o;
      st = read_obj(s, hdr, i, o, &where);
      name = o.name;
      // Limited to 0 through 127 before the comparison, so a stored 200 matches a wanted 127; a
      // connection's symbol is compared as it is.
      sym = std::clamp<int>(o.num[3], 0, 127);
    } else {
      GRCONN c;
      st = read_conn(s, hdr, i, c, &where);
      name = c.named ? c.name : std::string();  // no 126 line: never renamed
      sym = c.num[21];
    }
    // A read failure ends the run, while a short line or failed write only sets status and the
    // loop goes on; the last such error is returned if all reads succeed.
    if (st != GRAPH_OK) return st;
    if (name.empty() || name != from || sym != symbol) continue;
    st = rename_at(s, where, to);
    if (st == GRAPH_OK)
      ++*count;
    else
      status = st;
  }
  return status;
}

std::string trimmed(const char *name) {
  std::string n = name ? name : "";
  size_t i = n.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : graph_trim_right(n.substr(i));
}

}  // namespace

// Null when memory runs out; the header comes from new, so its owner releases it with delete.
GRAPHHDR *graph_alloc_header() { return new (std::nothrow) GRAPHHDR; }

GRSTREAM *graph_open(const char *name, int mode, GRAPHHDR *hdr) {
  if (!plain_name(name)) {
    *hdr = GRAPHHDR{};
    hdr->status = GRAPH_ERR_OPEN;
    return nullptr;
  }
  return graph_open_path(name, mode, hdr);
}

GRSTREAM *graph_open_path(const char *path, int mode, GRAPHHDR *hdr) {
  *hdr = GRAPHHDR{};
  int h = pf_open(path, (mode & GRAPH_READONLY) ? PF_READ : PF_RDWR);
  if (h < 0) {
    hdr->status = GRAPH_ERR_OPEN;
    return nullptr;
  }
  // Until the stream exists nothing owns h, so it is closed directly; later failures leave that to
  // graph_close.
  GRSTREAM *s = new (std::nothrow) GRSTREAM;
  if (!s) {
    pf_close(h);
    hdr->status = GRAPH_ERR_MEMORY;
    return nullptr;
  }
  s->h = h;
  s->size = pf_size(h);
  // The id tables' seeks run with the header in indexed mode, so that they
  // leave the current kind and index as the header set them.
  hdr->mode = GRAPH_INDEXED;
  int st = s->size < 0 ? GRAPH_ERR_HEADER : read_header(s, hdr);
  if (st != GRAPH_OK) {
    graph_free_tables(hdr);
    graph_close(s);
    hdr->status = static_cast<int16_t>(st);
    return nullptr;
  }
  // Stored only now, since read_header needed indexed mode. The read-only flag is masked off, and
  // any value but GRAPH_INDEXED means sequential.
  hdr->mode = (mode & ~GRAPH_READONLY) == GRAPH_INDEXED ? GRAPH_INDEXED : GRAPH_SEQUENTIAL;
  hdr->status = GRAPH_OK;
  return s;
}

int graph_close(GRSTREAM *s) {
  if (s) {
    if (s->h >= 0) pf_close(s->h);
    delete s;
  }
  return GRAPH_OK;
}

void graph_free_tables(GRAPHHDR *hdr) {
  // Swapping with an empty temporary releases the memory, which clear() need not do. The last
  // indexes stay, so an indexed read afterwards passes goto_record and gets GRAPH_ERR_INDEX from
  // graph_seek.
  for (std::vector<int32_t> *t : {&hdr->off_a, &hdr->off_b, &hdr->off_f, &hdr->off_c, &hdr->off_y,
                                  &hdr->off_126, &hdr->off_131, &hdr->off_128})
    std::vector<int32_t>().swap(*t);
  std::vector<int16_t>().swap(hdr->id_a);
  std::vector<int16_t>().swap(hdr->id_b);
}

int graph_seek(GRSTREAM *s, int kind, int index, GRAPHHDR *hdr) {
  const std::vector<int32_t> *t = table_of(hdr, kind);
  if (!t) return GRAPH_ERR_KIND;
  if (index < 0 || static_cast<size_t>(index) >= t->size()) return GRAPH_ERR_INDEX;
  const int32_t off = (*t)[static_cast<size_t>(index)];
  if (off == 0 && is_sub_kind(kind)) return GRAPH_OK;
  if (off < 0 || off > s->size) return GRAPH_ERR_SEEK;
  s->pos = off;
  if (hdr->mode == GRAPH_SEQUENTIAL && !is_sub_kind(kind)) {
    hdr->kind = kind;
    // One before the target, because graph_read_next adds 1: seeking record 5 stores 4 and the
    // next read delivers 5.
    hdr->index = static_cast<int16_t>(index - 1);
  }
  return GRAPH_OK;
}

int graph_id_to_index(int kind, int id, int *index, const GRAPHHDR *hdr) {
  if (kind != GRAPH_KIND_A && kind != GRAPH_KIND_B) return GRAPH_ERR_KIND;
  const std::vector<int16_t> &ids = kind == GRAPH_KIND_A ? hdr->id_a : hdr->id_b;
  // Searches in index order, so the lowest index wins among duplicate ids; an id outside the
  // int16_t range matches nothing.
  for (size_t i = 0; i < ids.size(); i++) {
    if (ids[i] == id) {
      *index = static_cast<int>(i);
      return GRAPH_OK;
    }
  }
  *index = GRAPH_NOT_FOUND;
  return ST_NOTFOUND;
}

int graph_read_object(int index, GRSTREAM *s, GRVIEW &v, GRAPHHDR *hdr, int view, int) {
  graph_view_clear(v, view, GRAPH_KIND_A);
  GROBJ o;
  // The record is read into a local first, so a failed read puts nothing in the view. If
  // graph_put_obj fails, the record is already current, and a sequential reader continues behind
  // it.
  int st = read_obj(s, hdr, index, o, nullptr);
  return st == GRAPH_OK ? graph_put_obj(o, v, view) : st;
}

int graph_read_connection(int index, GRSTREAM *s, GRVIEW &v, GRAPHHDR *hdr, int view, int) {
  graph_view_clear(v, view, GRAPH_KIND_B);
  GRCONN c;
  int st = read_conn(s, hdr, index, c, nullptr);
  return st == GRAPH_OK ? graph_put_conn(c, v, view) : st;
}

int graph_read_kind_f(int index, GRSTREAM *s, GRVIEW &v, GRAPHHDR *hdr, int view, int) {
  graph_view_clear(v, view, GRAPH_KIND_F);
  GRFREC f;
  int st = read_numbers_text(s, hdr, GRAPH_KIND_F, index, f.num, GRAPH_F_NUMS, f.text, GRAPH_ERR_F);
  return st == GRAPH_OK ? graph_put_f(f, v, view) : st;
}

int graph_read_kind_c(int index, GRSTREAM *s, GRVIEW &v, GRAPHHDR *hdr, int view, int) {
  graph_view_clear(v, view, GRAPH_KIND_C);
  GRCREC c;
  int st = read_numbers_text(s, hdr, GRAPH_KIND_C, index, c.num, GRAPH_C_NUMS, c.text, GRAPH_ERR_C);
  return st == GRAPH_OK ? graph_put_c(c, v, view) : st;
}

int graph_read_kind_y(int index, GRSTREAM *s, GRVIEW &v, GRAPHHDR *hdr, int view, int) {
  graph_view_clear(v, view, GRAPH_KIND_Y);
  GRYREC y;
  int st = read_y(s, hdr, index, y);
  return st == GRAPH_OK ? graph_put_y(y, v, view) : st;
}

int graph_read_name(int index, GRSTREAM *s, GRVIEW &v, GRAPHHDR *hdr, int view, int) {
  graph_view_clear(v, view, GRAPH_KIND_B);
  // Needed because read_name does not call goto_record and would take a negative index for a
  // connection without a name.
  if (index < 0 || index > hdr->last_b) return GRAPH_ERR_INDEX;
  const int64_t back = s->pos;
  bool named = false;
  std::string name;
  int st = read_name(s, hdr, index, named, name, nullptr);
  s->pos = back;
  return st == GRAPH_OK ? graph_put_name(named, name, v, view) : st;
}

int graph_read_kind(int index, GRSTREAM *s, GRVIEW &v, int kind, GRAPHHDR *hdr, int view, int) {
  if (hdr->mode != GRAPH_INDEXED) return GRAPH_ERR_MODE;
  switch (kind) {
    case GRAPH_KIND_A: return graph_read_object(index, s, v, hdr, view);
    case GRAPH_KIND_B: return graph_read_connection(index, s, v, hdr, view);
    case GRAPH_KIND_F: return graph_read_kind_f(index, s, v, hdr, view);
    case GRAPH_KIND_C: return graph_read_kind_c(index, s, v, hdr, view);
    case GRAPH_KIND_Y: return graph_read_kind_y(index, s, v, hdr, view);
    case GRAPH_KIND_NAME: return graph_read_name(index, s, v, hdr, view);
    default: return GRAPH_ERR_KIND;
  }
}

int graph_read_next(GRSTREAM *s, GRVIEW &v, int *kind, GRAPHHDR *hdr, int view, int) {
  if (hdr->mode != GRAPH_SEQUENTIAL) return GRAPH_ERR_MODE;
  static const int order[] = {GRAPH_KIND_A, GRAPH_KIND_B, GRAPH_KIND_F, GRAPH_KIND_C, GRAPH_KIND_Y};
  int k = hdr->kind;
  int next = hdr->index + 1;
  // read_header makes these current only when A, B, F and C have no records.
  if (k == GRAPH_KIND_127 || k == GRAPH_KIND_133) {
    // Counted kinds without records to read: on to the text blocks, which
    // follow them in the header's order.
    k = GRAPH_KIND_Y;
    next = 0;
  } else {
    const int last = last_of(hdr, k);
    if (hdr->index > last) return GRAPH_ERR_SEQPOS;
    // With last_a = 2, index 1 leads to object 2 and index 2 to connection 0.
    if (hdr->index == last) {
      size_t i = 0;
      while (i < 5 && order[i] != k) ++i;
      if (i + 1 >= 5) return GRAPH_ERR_INDEX;
      k = order[i + 1];
      next = 0;
    }
  }
  // An empty next kind ends the walk even if a later one has records; the header is unchanged, so
  // calling again gives the same status.
  if (last_of(hdr, k) < 0) return GRAPH_ERR_INDEX;
  *kind = k;
  switch (k) {
    case GRAPH_KIND_A: return graph_read_object(next, s, v, hdr, view);
    case GRAPH_KIND_B: return graph_read_connection(next, s, v, hdr, view);
    case GRAPH_KIND_F: return graph_read_kind_f(next, s, v, hdr, view);
    case GRAPH_KIND_C: return graph_read_kind_c(next, s, v, hdr, view);
    default: return graph_read_kind_y(next, s, v, hdr, view);
  }
}

int graph_rename_objects(GRSTREAM *s, GRAPHHDR *hdr, const char *old_name, const char *new_name,
                         int *count, int symbol) {
  return rename_all(s, hdr, GRAPH_KIND_A, old_name, new_name, count, symbol);
}

int graph_rename_connections(GRSTREAM *s, GRAPHHDR *hdr, const char *old_name,
                             const char *new_name, int *count, int symbol) {
  return rename_all(s, hdr, GRAPH_KIND_B, old_name, new_name, count, symbol);
}

int graph_read_doc(const char *path, GRDOC &doc) {
  doc = GRDOC{};
  GRAPHHDR hdr;
  GRSTREAM *s = graph_open_path(path, GRAPH_INDEXED, &hdr);
  if (!s) return hdr.status;
  int st = GRAPH_OK;
  s->pos = 0;
  if (!read_line(s, doc.line1)) st = GRAPH_ERR_HEADER;
  doc.last127 = hdr.last_127;
  doc.last133 = hdr.last_133;
  try {
    // The loops share st, so the first failure stops all of them. Each slot is added before its
    // read, so the last record may be incomplete.
    for (int i = 0; st == GRAPH_OK && i <= hdr.last_a; i++) {
      doc.objs.emplace_back();
      st = read_obj(s, &hdr, i, doc.objs.back(), nullptr);
    }
    for (int i = 0; st == GRAPH_OK && i <= hdr.last_b; i++) {
      doc.conns.emplace_back();
      st = read_conn(s, &hdr, i, doc.conns.back(), nullptr);
    }
    for (int i = 0; st == GRAPH_OK && i <= hdr.last_f; i++) {
      doc.fs.emplace_back();
      GRFREC &f = doc.fs.back();
      st = read_numbers_text(s, &hdr, GRAPH_KIND_F, i, f.num, GRAPH_F_NUMS, f.text, GRAPH_ERR_F);
    }
    for (int i = 0; st == GRAPH_OK && i <= hdr.last_c; i++) {
      doc.cs.emplace_back();
      GRCREC &c = doc.cs.back();
      st = read_numbers_text(s, &hdr, GRAPH_KIND_C, i, c.num, GRAPH_C_NUMS, c.text, GRAPH_ERR_C);
    }
    for (int i = 0; st == GRAPH_OK && i <= hdr.last_y; i++) {
      doc.ys.emplace_back();
      st = read_y(s, &hdr, i, doc.ys.back());
    }
  } catch (const std::bad_alloc &) {
    st = GRAPH_ERR_MEMORY;
  }
  // Reached after success, read failures and bad_alloc alike, so stream and tables are released
  // each time.
  graph_free_tables(&hdr);
  graph_close(s);
  return st;
}
