// The diagram passes (see graphpass.h).
#include "anafac/analyses/graphpass.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "anafac/access/vq.h"
#include "anafac/analyses/afield.h"
#include "anafac/analyses/anarun.h"
#include "anafac/analyses/floc.h"
#include "anafac/analyses/scan.h"
#include "dict/entity.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/scr.h"
#include "vstore/matrix.h"
#include "vstore/vlist.h"

namespace {

constexpr int k_label_max = 60;
// The width of a participation count, both as parsed from a label and as stored in a DNR's
// participant.
constexpr int k_count_max = 4;
constexpr int k_role_max = 23;
constexpr int k_touch_max = 10;     // connections examined per relationship
constexpr int k_related_buf = 291;  // the related relationship's read
// How many occurrences of the DNR's participant group are looked at or filled.
constexpr int k_participants = 10;

// The text is copied, so it outlives the freeing of the diagram record it came from. A null text
// becomes an empty string.
std::string heap_text(GRPTR p) {
  const char *t = graph_heap_text(p);
  return t ? t : "";
}

// A count that fails reads as 0, so the loops built on it simply do not run.
int count_of(int kind) {
  int n = 0;
  return VQCount(ana_graph, kind, &n) == 1 ? n : 0;
}

// The current diagram as a pass needs it, read once when it is opened:
// each record through the access layer and freed at once.
struct OBJ {
  // Stays false for a record that could not be read. The element is kept all the same, because an
  // object's position in the vector is the index that the ERA exceptions report.
  bool read = false;
  int id = 0, symbol = -1;
  std::string name;  // trimmed to 32 characters
};
struct CONN {
  // The two ends are object ids, not indexes, and are looked up with by_id. An id may have no
  // object.
  int id = 0, from = 0, to = 0, dir = 0;
  std::string name, label;  // as the diagram holds them
};
struct DIAGRAM {
  std::vector<OBJ> objs;            // by index (a record that cannot be read: not read)
  std::vector<CONN> conns;          // the ones that can be read, in index order
  std::vector<std::pair<int, int>> marks;  // end marks that count: (connection id, end)
  std::unordered_map<int, int> index;      // object id -> index (the first)
  // The object of that id; null when there is none.
  const OBJ *by_id(int id) const {
    const auto it = index.find(id);
    return it == index.end() ? nullptr : &objs[static_cast<size_t>(it->second)];
  }
};

// Needs an open ana_graph. Everything is copied out, so the passes work on the result without
// holding any diagram record. Objects that fail to read leave a gap, while failing connections and
// marks are dropped.
DIAGRAM read_diagram() {
  DIAGRAM d;
  d.objs.resize(static_cast<size_t>(count_of(VQ_OBJECTS)));
  for (size_t i = 0; i < d.objs.size(); ++i) {
    GRV1OBJ o{};
    if (VQReadObject(ana_graph, &o, static_cast<int>(i)) != 1)
      continue;
    OBJ &x = d.objs[i];
    x.read = true;
    x.id = o.id;
    x.symbol = o.symbol;
    x.name = atext_trimmed(o.name, sizeof o.name, ENT_NAME_LEN);
    VQFreeObject(ana_graph, &o);
    // emplace keeps the entry already there, so when two objects carry the same id, the first one
    // answers for it.
    d.index.emplace(x.id, static_cast<int>(i));
  }
  const int nconn = count_of(VQ_CONNECTIONS);
  for (int m = 0; m < nconn; ++m) {
    GRV1CONN c{};
    if (VQReadConnection(ana_graph, &c, m) != 1)
      continue;
    d.conns.push_back({c.id, c.from, c.to, c.dir, heap_text(c.name), heap_text(c.label)});
    VQFreeConnection(ana_graph, &c);
  }
  const int nmarks = count_of(VQ_END_MARKS);
  for (int i = 0; i < nmarks; ++i) {
    GRV1F f{};
    if (VQReadEndMark(ana_graph, &f, i) != 1)
      continue;
    if (f.num2 != 0)
      d.marks.emplace_back(f.num3, f.num6);
    VQFreeEndMark(ana_graph, &f);
  }
  return d;
}

// The name and symbol of a connection's end ("" and -1 when no object has
// the id).
std::string end_name(const DIAGRAM &d, int id) {
  const OBJ *o = d.by_id(id);
  return o ? o->name : std::string();
}

void show_processing(const char *kind, const char *file) {
  if (ana_batch)
    return;
  char line[64];
  std::snprintf(line, sizeof line, "Processing %3.3s graph file %12.12s", kind, file);
  scr_puts(line, 24, 23, 0);
}

// The key is exactly 32 characters, filled up with blanks or cut, because read_by_name hands it
// over with the full ENT_NAME_LEN as its length.
std::string padded_name(const std::string &name) {
  char key[ENT_NAME_LEN + 1];
  std::snprintf(key, sizeof key, "%-32.32s", name.c_str());
  return key;
}

// Reads an entity by its whole name into buf (size bytes): the used length,
// or 0 when there is none.
int read_by_name(DICTCUR *cur, unsigned char *buf, int size, const std::string &name) {
  const std::string key = padded_name(name);
  const int len = adict_read_key(cur, buf, size, key.c_str(), ENT_NAME_LEN, ADICT_EQ);
  return len > 0 ? len : 0;
}

// An entity reference: the type code and the name.
std::string entref(const char *code, const std::string &name) {
  std::string s(code, 3);
  s.append(name);
  return s;
}

// Groups of items that did not fit their list (the store's lists hold
// 32768 items): each group goes in whole or not at all, and the passes say
// how many were left out.
long g_left_out = 0;

// The room is checked for the whole group before its first item goes in, since in a flat list only
// position tells one group from the next. With 32764 items held, a group of four still fits and a
// group of eight is counted in g_left_out.
void append(VLIST *l, std::initializer_list<std::string> group) {
  if (vlist_count(l) + static_cast<int>(group.size()) > VLIST_MAXITEMS) {
    ++g_left_out;
    return;
  }
  for (const std::string &item : group)
    vlist_append(l, item.c_str());
}

// Returns a reference, either to the caller's own string or to the static text, so the argument
// must live as long as the result is used.
const std::string &or_not_described(const std::string &name) {
  static const std::string nd = ANA_NOT_DESCRIBED;
  return name.empty() ? nd : name;
}

// A rewrite or add that failed: its text on the console and a key (none in
// a batch request, where nobody can type one).
void write_failed(const unsigned char *rec, int status) {
  // The record starts with a name of fixed width and no terminator, so the name is cut out by
  // length before it is printed.
  ana_say("\n\n\n\n\n\nXXXXXx %32.32s %d XXXXX\n",
          std::string(reinterpret_cast<const char *>(rec), ENT_NAME_LEN).c_str(), status);
  if (!ana_batch)
    key_read();
}

bool is_nary(int symbol) { return symbol == SYM_NARY || symbol == SYM_NARY_2; }

// A notice on row 24 in intensity (in a batch request on standard error),
// and a wait until a key has been typed; the key is left.
void notice(const char *text) {
  if (!ana_batch) {
    ana_clear_cols(24, 1, 80);
    scr_puts(text, 24, 1, SA_BRIGHT);
  }
  ana_batch_report(text);
  ana_wait_key_typed();
}

}  // namespace

// ---- the passes ------------------------------------------------------------------

int ana_graph_passes() {
  // Runs the pass of the current analysis over every listed diagram. The file and reference lists
  // are parallel: item i of one belongs to item i of the other. The result is the number of files,
  // or 0 when Escape ends the run between two diagrams. The count of groups left out is reset here
  // and adds up over all the diagrams, so it is told once at the end.
  ANASET &a = anaset;
  g_left_out = 0;
  // The lists are emptied once for the run and not in ana_era_pass, because each diagram adds its
  // findings to those of the ones before.
  if (ana_analysis_bit == ANA_ERA)
    for (VLIST *l : a.era_lists)
      vlist_clear(l);
  const int n = vlist_count(a.graph_files);
  for (int i = 0; i < n; ++i) {
    if (ana_check_escape())
      return 0;
    const std::string file = aitem(a.graph_files, i);
    const std::string ref = aitem(a.graph_refs, i);
    if (ana_analysis_bit == ANA_EPA)
      ana_dfd_pass(file.c_str(), ref.c_str());
    else if (ana_analysis_bit == ANA_DMV)
      ana_dmd_pass(file.c_str(), ref.c_str());
    else if (ana_analysis_bit == ANA_ERA)
      ana_era_pass(file.c_str(), ref.c_str());
  }
  if (g_left_out) {
    char text[80];
    std::snprintf(text, sizeof text, "%ld findings are not listed: their list is full (press any key)",
                  g_left_out);
    notice(text);
  }
  return n;
}

// Sets the shared handle that read_diagram, count_of and close_graph work on, so only one diagram
// can be open at a time. On failure the passes return 0 without closing anything.
VQHANDLE *ana_open_graph(const char *file) {
  ana_graph = VQOpenGraph(file, 1, 0, 0);
  return ana_graph;
}

namespace {
// Closes the current diagram.
void close_graph() {
  VQCloseGraph(ana_graph);
  ana_graph = nullptr;
}
}  // namespace

// Each connection is a flow, and its access is noted for those of its ends that are processes. A
// flow between two processes is noted twice, once from each side, while ends of other kinds or
// without an object are passed over.
int ana_dfd_pass(const char *file, const char *) {
  show_processing("DFD", file);
  if (!ana_open_graph(file))
    return 0;
  const DIAGRAM d = read_diagram();
  for (const CONN &c : d.conns) {
    // Only the first line of the name counts. Without a carriage return find gives npos, and
    // substr then takes the whole text.
    std::string flow = c.name.substr(0, c.name.find('\r'));
    flow = atext_trimmed(flow.data(), static_cast<int>(flow.size()), ENT_NAME_LEN);
    // The first end receives the flow (2), the second gives it (1); a
    // direction code of 1 turns that round, 2 makes it both ways.
    int access1 = 2, access2 = 1;
    if (c.dir == 1)
      access1 = 1, access2 = 2;
    else if (c.dir == 2)
      access1 = access2 = 3;
    char fbuf[ENT_NAME_LEN + 1];
    for (const auto &[id, access] : {std::pair{c.from, access1}, std::pair{c.to, access2}}) {
      const OBJ *end = d.by_id(id);
      if (!end || (end->symbol != SYM_PROCESS && end->symbol != SYM_PROCESS_2))
        continue;
      // The buffer goes to ana_note_flow_access as writable, so it is filled afresh for each end.
      // Otherwise the second call would depend on what the first one left in it.
      std::snprintf(fbuf, sizeof fbuf, "%s", flow.c_str());
      ana_note_flow_access(end->name.c_str(), 0, access, 0, fbuf, sizeof fbuf);
    }
  }
  close_graph();
  return 1;
}

// ---- data model diagrams ------------------------------------------------------------

namespace {

// Puts the drawn letter before the stored quantity, right-aligned in four places: 'M' and "1" give
// "M   1". The result is always five characters long.
std::string quantities(char letter, const std::string &text) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%c%4.4s", letter, text.c_str());
  return buf;
}

// The quantity is passed on with its length of 4, so the buffer needs no room for a terminator.
void put_quantity(unsigned char *rec, int id, char letter) {
  char q[4];
  ana_put_quantity(q, letter);
  afield_put(rec, RECBUF_LEN, id, 0, std::string(q, 4), 4);
}

}  // namespace

// Sets each connection of the diagram against the DAR it names. The names are checked, a quantity
// is worked out for each end and both go into the relationship matrix. Then the DAR is found
// missing, completed from the drawing if it is empty, or compared and listed as an exception when
// it differs.
int ana_dmd_pass(const char *file, const char *ref) {
  ANASET &a = anaset;
  VLIST *undescribed = a.dmd_lists[DMD_UNDESCRIBED];
  VLIST *modified = a.dmd_lists[DMD_MODIFIED];
  VLIST *exceptions = a.dmd_lists[DMD_EXCEPTIONS];
  show_processing("DMD", file);
  if (!ana_open_graph(file))
    return 0;
  static DICTCUR cur;
  int reclen = 0;
  // The code below relies on ana_jump not coming back, since by then the diagram is closed and the
  // cursor is not bound.
  if (typinit(&ana_dict, "DAR", &cur, &reclen) != ST_OK) {
    close_graph();
    ana_say("DMV DAR OPEN\n");
    ana_jump(-1);
  }
  const DIAGRAM d = read_diagram();
  const char answer = ana_dmv_arrow_answer[0];
  bool unauthorized = false;
  for (const CONN &c : d.conns) {
    const int id = c.id, dir = c.dir;
    const std::string dar = atext_trimmed(c.name.data(), static_cast<int>(c.name.size()), ENT_NAME_LEN);
    char name1[ENT_NAME_LEN + 1], name2[ENT_NAME_LEN + 1], darname[ENT_NAME_LEN + 1];
    std::snprintf(name1, sizeof name1, "%s", end_name(d, c.from).c_str());
    std::snprintf(name2, sizeof name2, "%s", end_name(d, c.to).c_str());
    std::snprintf(darname, sizeof darname, "%s", dar.c_str());
    if (name1[0])
      ana_check_entity("DAE", name1);
    if (name2[0])
      ana_check_entity("DAE", name2);
    if (darname[0])
      ana_check_entity("DAR", darname);
    // The names are taken back from the buffers after the checks, so whatever ana_check_entity
    // left there is what gets compared and stored.
    const std::string n1 = name1, n2 = name2, name = darname;
    // A connection without a name is listed here but not yet skipped: its quantities still belong
    // in the matrix, and it leaves the loop only after that.
    if (name.empty()) {
      append(undescribed, {ref, or_not_described(n1), or_not_described(n2)});
    }

    // The quantities drawn.
    char q1 = '1', q2 = '1';
    // A direction of 0 gives the answer to the second end, 2 gives it to both, and other values
    // leave both at '1'. With the answer 'M' and direction 0, q1 is '1' and q2 is 'M'. An end mark
    // can then raise q1 to 'M' as well, but no mark turns a quantity back to '1'.
    if (dir == 0)
      q2 = answer;
    else if (dir == 2)
      q1 = q2 = answer;
    if (q1 == '1' || q2 == '1')
      for (const auto &[conn, end] : d.marks)
        if (conn == id) {
          if (end == 0)
            q1 = 'M';
          else if (end == 1)
            q2 = 'M';
        }
    // Each entity has one index in dar_list, used for both row and column. A cell holds the
    // quantity at the column's end, so the row of the first entity takes q2 and that of the second
    // takes q1.
    const int x1 = vlist_find_or_add(a.dar_list, entref("DAE", n1).c_str());
    const int x2 = vlist_find_or_add(a.dar_list, entref("DAE", n2).c_str());
    mat_set_cell(a.data_relationships, x1, x2, static_cast<uint8_t>(q2));
    mat_set_cell(a.data_relationships, x2, x1, static_cast<uint8_t>(q1));
    if (name.empty())
      continue;

    if (read_by_name(&cur, RECBUF, RECBUF_LEN, name) == 0) {
      append(undescribed, {ref, or_not_described(n1), or_not_described(n2)});
      continue;
    }
    const unsigned char *f1 = afield(RECBUF, RECBUF_LEN, FLD_DAR_FIRST);
    const unsigned char *f2 = afield(RECBUF, RECBUF_LEN, FLD_DAR_SECOND);
    // Only a DAR with neither element filled is completed, and only when both drawn ends have
    // names. With one end nameless it goes on to the comparison and ends up as an exception.
    if (!ana_field_present(f1) && !ana_field_present(f2) && !n1.empty() && !n2.empty()) {
      // An empty data relationship: completed from its connection.
      unauthorized = true;
      // Without the right to write, the DAR is left as it is and not listed. The flag set above
      // leads to a single notice after the loop instead of one per connection.
      if (!ana_write_allowed)
        continue;
      afield_put(RECBUF, RECBUF_LEN, FLD_DAR_FIRST, 0, padded_name(n1), ENT_NAME_LEN);
      afield_put(RECBUF, RECBUF_LEN, FLD_DAR_SECOND, 0, padded_name(n2), ENT_NAME_LEN);
      put_quantity(RECBUF, FLD_DAR_QTY2, q2);
      put_quantity(RECBUF, FLD_DAR_QTY1, q1);
      const int st = adict_replace(&cur, RECBUF, RECBUF_LEN, ADICT_STAMP_MODIFY);
      // A result smaller than an entity header counts as a failure, so the DAR is listed as
      // modified only when the rewrite went through.
      if (st < ENT_HDR_LEN) {
        write_failed(RECBUF, st);
        continue;
      }
      append(modified, {ref, name});
      continue;
    }
    const std::string e1 = ana_field_present(f1) ? afield_text(RECBUF, RECBUF_LEN, FLD_DAR_FIRST, 0, ENT_NAME_LEN) : "";
    const std::string e2 = ana_field_present(f2) ? afield_text(RECBUF, RECBUF_LEN, FLD_DAR_SECOND, 0, ENT_NAME_LEN) : "";
    const std::string t1 = afield_raw(RECBUF, RECBUF_LEN, FLD_DAR_QTY1, 0, 4), t2 = afield_raw(RECBUF, RECBUF_LEN, FLD_DAR_QTY2, 0, 4);
    const char l1 = ana_quantity_letter(t1.c_str()), l2 = ana_quantity_letter(t2.c_str());
    // A DAR may name its entities in either order, and the quantities must then be swapped with
    // them. A DAR of CUSTOMER '1' and ORDER 'M' agrees with a connection from ORDER (q1 'M') to
    // CUSTOMER (q2 '1') through the second line.
    const bool agrees = (e2 == n2 && e1 == n1 && l2 == q2 && l1 == q1) ||
                        (e2 == n1 && e1 == n2 && l1 == q2 && l2 == q1);
    if (agrees)
      continue;
    append(exceptions, {ref, name, e1, n1, quantities(q1, t1), e2, n2, quantities(q2, t2)});
  }
  close_graph();
  if (!ana_write_allowed && unauthorized)
    notice("DAR's not updated due to lack of authorization in this project (press any key)");
  return 1;
}

// ---- entity-relationship diagrams ------------------------------------------------------

void era_add_exception(int object, VLIST *list, const char *ref, const char *dnr,
                       const char *participant, const char *type, const char *gmin,
                       const char *gmax, const char *dmin, const char *dmax) {
  char index[16];
  std::snprintf(index, sizeof index, "%d", object);
  char who[ENTREF_LEN + 1];
  std::snprintf(who, sizeof who, "%-3.3s%s", type ? type : "", participant ? participant : "");
  auto text = [](const char *t) { return std::string(t ? t : ""); };
  append(list, {index, text(ref), text(dnr), who, text(gmin), text(gmax), text(dmin), text(dmax)});
}

// Takes a single M or N in either case, or digits throughout: "M" and "12" are counts, "1M" and
// "MN" are not. The test for an empty token must come first, because strchr would also match the
// terminating null.
int era_is_count(const char *token) {
  if (!token || !*token)
    return 0;
  if (!token[1] && std::strchr("MmNn", token[0]))
    return 1;
  for (const char *p = token; *p; ++p)
    if (*p < '0' || *p > '9')
      return 0;
  return 1;
}

// Splits a connection's label into a minimum, a maximum and the words of the role. The first two
// count tokens become the counts, and everything else, a third count included, goes to the role.
// Without any count both stay at "1".
void era_parse_label(const char *label, std::string &min, std::string &max, std::string &role) {
  char counts[2][k_count_max + 1] = {"1", "1"};
  char text[k_label_max * 2 + 2];
  text[0] = 0;
  int taken = 0, number_seen = 0;
  char token[k_label_max * 2 + 2];
  for (const char *rest = ana_next_token(label, token, sizeof token); rest;
       rest = ana_next_token(rest, token, sizeof token)) {
    if (era_is_count(token) && taken < 2) {
      // A number of more than four digits becomes "M", since cutting "12345" to "1234" would give
      // a different number.
      const char *count = std::strlen(token) > k_count_max ? "M" : token;
      std::snprintf(counts[taken++], sizeof counts[0], "%.4s", count);
      number_seen = 1;
      continue;
    }
    ana_append_token(text, sizeof text, token, number_seen);
  }
  // A lone count is the maximum, and the minimum becomes "1": "M" gives 1 to M. A lone "0" stays
  // the minimum with the maximum at "1", so it reads as 0 to 1.
  if (taken == 1 && counts[0][0] != '0') {
    std::memcpy(counts[1], counts[0], sizeof counts[0]);
    std::snprintf(counts[0], sizeof counts[0], "1");
  }
  min.assign(counts[0]);
  max.assign(counts[1]);
  role.assign(text);
}

namespace {

// One n-ary relationship symbol of the current diagram against its DNR.
struct RELATIONSHIP {
  int object = 0;
  int id = 0;
  std::string dnr;
  bool read = false;
  bool empty = false;                // read, and no participant listed
  std::vector<std::string> seen;     // the participants drawn
  int filled_upto = -1;              // the last occurrence filled
};

// The first occurrence with no related name, or -1 when all are taken. An occurrence for which
// afield gives null is not offered.
int first_unfilled(const unsigned char *rec) {
  for (int l = 0; l < k_participants; ++l) {
    const unsigned char *f = afield(rec, RECBUF_LEN, FLD_DNR_PART_RELATED, l);
    if (f && !ana_field_present(f))
      return l;
  }
  return -1;
}

// An empty result means that the occurrence names nobody, which callers use as the test for an
// unused one.
std::string participant(const unsigned char *rec, int l) {
  if (!ana_field_present(afield(rec, RECBUF_LEN, FLD_DNR_PART_RELATED, l)))
    return {};
  return afield_text(rec, RECBUF_LEN, FLD_DNR_PART_RELATED, l, ENT_NAME_LEN);
}

// Writes every field of one occurrence. The minimum goes to the DNR count and the maximum to the
// DAE count, and a minimum starting with 0 makes the participant not required: "0" and "M" are
// stored with "N".
void fill(unsigned char *rec, int l, const std::string &name, const char *type,
          const std::string &gmin, const std::string &gmax, const std::string &role) {
  afield_put(rec, RECBUF_LEN, FLD_DNR_PART_RELATED, l, name, ENT_NAME_LEN);
  afield_put(rec, RECBUF_LEN, FLD_DNR_PART_TYPE, l, type, 3);
  afield_put(rec, RECBUF_LEN, FLD_DNR_PART_DNRS, l, gmin, k_count_max);
  afield_put(rec, RECBUF_LEN, FLD_DNR_PART_DAES, l, gmax, k_count_max);
  afield_put(rec, RECBUF_LEN, FLD_DNR_PART_ROLE, l,
             atext_trimmed(role.data(), static_cast<int>(role.size()), k_role_max), k_role_max);
  afield_put(rec, RECBUF_LEN, FLD_DNR_PART_REQUIRED, l, gmin[0] == '0' ? "N" : "Y", 1);
}

// The related relationship names a record it explodes to. Its "Explosion
// Name" is looked at only inside what the read brought in.
bool explodes(DICTCUR *cur, const std::string &name) {
  unsigned char buf[k_related_buf];
  const int len = read_by_name(cur, buf, sizeof buf, name);
  if (len == 0)
    return false;
  const unsigned char *x = afield(buf, sizeof buf, FLD_DNR_EXPL_NAME);
  // The buffer is not cleared before the read, so the position is tested against the length read
  // before the field's content is looked at.
  return x && afield_at(FLD_DNR_EXPL_NAME, 0) < len && ana_field_present(x);
}

// Rewrites the completed relationship (added when it has gone): 1 when it
// was written.
int write_completed(DICTCUR *cur, int read_len, int last) {
  int len = read_len;
  // Participants may have been filled beyond the length that was read, so the length is stretched
  // to one stride past the related name of the last one filled. With that field at 140, a stride
  // of 64 and last = 1 it becomes 268, if that is more than was read and RECBUF has the room.
  const int upto = floc_offset(FLD_DNR_PART_RELATED) + floc_stride(FLD_DNR_PART_TYPE) * (last + 1);
  if (upto > len)
    len = upto < RECBUF_LEN ? upto : RECBUF_LEN;
  int st = adict_replace(cur, RECBUF, len, ADICT_STAMP_MODIFY);
  if (st == -DICT_NOTFOUND)
    st = adict_add(cur, RECBUF, len, 0);
  if (st < ENT_HDR_LEN) {
    write_failed(RECBUF, st);
    return 0;
  }
  return 1;
}

}  // namespace

// Sets each n-ary symbol against the DNR it names, in two directions. First the connections
// touching the symbol are looked up among the DNR's participants, or fill them in when none is
// listed. Then the listed participants are looked up among those drawn. The DNR stays in RECBUF
// throughout, so nothing called in between may read another record into it.
int ana_era_pass(const char *file, const char *ref) {
  ANASET &a = anaset;
  VLIST *modified = a.era_lists[ERA_MODIFIED];
  VLIST *exceptions = a.era_lists[ERA_EXCEPTIONS];
  show_processing("ERA", file);
  if (!ana_open_graph(file))
    return 0;
  // There are two cursors because explodes reads other DNRs while the current one is still to be
  // rewritten through cur. It uses its own buffer for the same reason.
  static DICTCUR cur, related;
  int reclen = 0;
  if (typinit(&ana_dict, "DNR", &related, &reclen) != ST_OK ||
      typinit(&ana_dict, "DNR", &cur, &reclen) != ST_OK) {
    close_graph();
    ana_say("Access error for DNR\n");
    ana_jump(-1);
  }
  const DIAGRAM d = read_diagram();
  for (size_t k = 0; k < d.objs.size(); ++k) {
    const OBJ &o = d.objs[k];
    if (!o.read || !is_nary(o.symbol))
      continue;
    RELATIONSHIP r;
    r.object = static_cast<int>(k);
    r.id = o.id;
    r.dnr = o.name;
    int read_len = 0;
    if (r.dnr.empty())
      r.dnr = ANA_NOT_DESCRIBED;
    else
      read_len = read_by_name(&cur, RECBUF, RECBUF_LEN, r.dnr);
    r.read = read_len > 0;
    // Starts as true for a DNR that was read, and the first participant found clears it. A DNR
    // that could not be read is not empty, so nothing is filled in for it.
    r.empty = r.read;
    for (int l = 0; r.empty && l < k_participants; ++l)
      if (!participant(RECBUF, l).empty())
        r.empty = false;

    int touched = 0;
    for (const CONN &c : d.conns) {
      if (touched >= k_touch_max)
        break;
      if (c.from != r.id && c.to != r.id)
        continue;
      // Counts every connection that touches the symbol, including those skipped further down.
      ++touched;
      const std::string label =
          atext_trimmed(c.label.data(), static_cast<int>(c.label.size()), k_label_max);
      const OBJ *other = d.by_id(c.from == r.id ? c.to : c.from);
      // An end without an object is taken as a DAE and reported as not described.
      const char *type = other && is_nary(other->symbol) ? "DNR" : "DAE";
      std::string pname = other ? other->name : std::string();
      if (type[2] == 'E') {
        pname = or_not_described(pname);
      } else {
        // A nameless relationship is passed over. One that does not explode is only remembered as
        // drawn, so that the last loop does not report it, and its counts are neither compared nor
        // filled in.
        if (pname.empty())
          continue;
        if (!explodes(&related, pname)) {
          r.seen.push_back(pname);
          continue;
        }
      }
      std::string min, max, role;
      era_parse_label(label.c_str(), min, max, role);
      const std::string gmin = atext_trimmed(min.data(), static_cast<int>(min.size()), k_count_max);
      const std::string gmax = atext_trimmed(max.data(), static_cast<int>(max.size()), k_count_max);
      r.seen.push_back(pname);

      // The flag stays set while participants are filled in, so later connections are added too
      // instead of being compared with the ones just written. Three connections fill occurrences
      // 0, 1 and 2 and leave filled_upto at 2.
      if (r.empty) {
        if (!ana_write_allowed)
          continue;
        const int l = first_unfilled(RECBUF);
        if (l < 0)
          continue;
        fill(RECBUF, l, pname, type, gmin, gmax, role);
        r.filled_upto = l;
      } else if (r.read) {
        // The first occurrence with the name is the one compared, even if the DNR lists the
        // participant again.
        int found = -1;
        for (int l = 0; l < k_participants && found < 0; ++l)
          if (participant(RECBUF, l) == pname)
            found = l;
        std::string dmin, dmax;
        if (found >= 0) {
          dmin = afield_text(RECBUF, RECBUF_LEN, FLD_DNR_PART_DNRS, found, k_count_max);
          dmax = afield_text(RECBUF, RECBUF_LEN, FLD_DNR_PART_DAES, found, k_count_max);
        }
        // The counts are compared as text, so a drawn "01" differs from a stored "1". A
        // participant the DNR does not list is reported with empty dictionary counts.
        if (found < 0 || gmin != dmin || gmax != dmax)
          era_add_exception(r.object, exceptions, ref, r.dnr.c_str(), pname.c_str(), type, gmin.c_str(),
                            gmax.c_str(), dmin.c_str(), dmax.c_str());
      } else {
        // There is no DNR to compare with, so each participant drawn is reported with its drawn
        // counts alone.
        era_add_exception(r.object, exceptions, ref, r.dnr.c_str(), pname.c_str(), type, gmin.c_str(),
                          gmax.c_str(), "", "");
      }
    }

    if (r.empty && r.filled_upto >= 0 && write_completed(&cur, read_len, r.filled_upto)) {
      append(modified, {ref, r.dnr});
    }
    // Without a DNR of its own the symbol must stop here, because RECBUF may still hold the record
    // of an earlier one.
    if (!r.read)
      continue;
    // The participants listed that are not drawn.
    for (int l = 0; l < k_participants; ++l) {
      const std::string name = participant(RECBUF, l);
      if (name.empty())
        continue;
      bool drawn = false;
      // Participants filled in above are in RECBUF by now, but also in seen, so they are not
      // reported.
      for (const std::string &s : r.seen)
        drawn = drawn || s == name;
      if (drawn)
        continue;
      const std::string type = atext_trimmed(afield(RECBUF, RECBUF_LEN, FLD_DNR_PART_TYPE, l),
                                             afield_len(FLD_DNR_PART_TYPE), 3);
      // The drawn counts are left empty, which sets a participant missing from the diagram apart
      // from one whose counts differ.
      era_add_exception(r.object, exceptions, ref, r.dnr.c_str(), name.c_str(), type.c_str(), "", "",
                        afield_text(RECBUF, RECBUF_LEN, FLD_DNR_PART_DNRS, l, k_count_max).c_str(),
                        afield_text(RECBUF, RECBUF_LEN, FLD_DNR_PART_DAES, l, k_count_max).c_str());
    }
  }
  close_graph();
  return 1;
}

// Reduces a stored quantity to the '1' or 'M' that the diagram side uses. Null, blank and "1" give
// '1', while any other character among the first four gives 'M': "12" does so through its 2.
char ana_quantity_letter(const char *quantity) {
  if (!quantity)
    return '1';
  for (int i = 0; i < 4 && quantity[i]; ++i)
    if (quantity[i] != ' ' && quantity[i] != '1')
      return 'M';
  return '1';
}
