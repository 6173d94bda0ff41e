// Relationships drawn on diagrams, for the relationship reports
// (dict/graphrel.h).
#include "dict/graphrel.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"

// Produces report rows for what a graph's diagram relates to the current record, one row per call.
// graph_nav_begin names the record and resets the walk; each graph_next_related call then opens
// the diagram if asked, picks the form, member or connection path and resumes from the state in
// GRAPHNAV. The walks take records in file order from one stream of the channel and look up end
// objects and annotations by index through the other, so the lookups leave the walk's place alone.
// A match gets its key pair first and then, unless the row is pairs-only, a blank-filled wide
// part. graph_nav_end closes the channel.
const char graph_annot_names[GRAPH_ANNOT_NAMES][GRAPH_ANNOT_LEN + 1] = {
    "DIAMOND ", "        ", "CTRL UP ", "CTRL DWN", "DATA UP ", "DATA DWN", "MANY    ",
    "REP LOOP", "        ", "        ", "        ", "SELECT  ", "REPEAT  ", "INCL ALT",
    "        ", "EXPL SEQ", "TERM ACT", "PARA ACT", "REL COND", "        ", "FLOW RT ",
    "        ", "FLOW LF ", "LEX INCL", "DCIRCLE ", "RDIAMOND", "TRIDENT ", "PRIMITIV"};
// Parallel to the name table, so the two must keep the same order. The flagged entries are 0, 6
// and 23 to 26, that is DIAMOND, MANY, LEX INCL, DCIRCLE, RDIAMOND and TRIDENT; on a connection
// these go to the group slots and the rest to the other slots.
const uint8_t graph_annot_flags[GRAPH_ANNOT_NAMES] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0};

namespace {

// Shows the error and waits for a key before returning, so callers pass ST_FAIL on without showing
// a message again.
int refuse(int number, int second) {
  msg_system_error("DLF", number, second);
  key_wait();
  return ST_FAIL;
}

// Control bytes, NUL included, become blanks so that a row stays printable. The cast to unsigned
// matters: a byte such as 0xE9 would be negative as a signed char and be taken for a control byte.
void put_text(unsigned char *to, const char *from, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const unsigned char c = static_cast<unsigned char>(from[i]);
    to[i] = c < ' ' ? ' ' : c;
  }
}

// A text blank-padded (or cut) to n bytes.
void put_field(unsigned char *to, const std::string &s, size_t n) {
  std::memset(to, ' ', n);
  put_text(to, s.data(), std::min(n, s.size()));
}

// Gives the first text of that kind, or null when the object has none. The pointer looks into the
// object and is good while that object lives unchanged.
const std::string *obj_text(const GRV2OBJ &o, int kind) {
  for (const GRV2TEXT &t : o.texts)
    if (t.kind == kind) return &t.text;
  return nullptr;
}

// NUL counts as blank too, so a zero-filled key or label is treated as empty.
bool blank(const unsigned char *p, int n) {
  for (int i = 0; i < n; i++)
    if (p[i] != ' ' && p[i] != 0) return false;
  return true;
}

// A 36-byte row key: the 35-byte entity key and a blank.
struct Key {
  // Blank from the start because graph_rec_key fills 35 bytes; the 36th must already be the blank
  // that the row key ends with.
  unsigned char k[RELKEY_LEN];
  int type = 0;
  Key() { std::memset(k, ' ', RELKEY_LEN); }
};

// Whether a found key stands for the side of the relationship: the wanted
// key when one is given, else the side's type (0: any).
bool matches(const Key &found, int want_type, const unsigned char *wanted) {
  // A wanted key replaces the type test altogether; its first three bytes carry the type code, so
  // the comparison covers the type as well.
  if (wanted) return std::memcmp(wanted, found.k, ENTREF_LEN) == 0;
  return want_type == 0 || found.type == want_type;
}

// The key an object or connection stands for on the graph type.
bool key_of(int kind, const GRVIEW &v, int graphtype, Key &out) {
  // Objects and connections have separate symbol maps, and graph_rec_key must get the entry that
  // fits the kind. False means an unmapped symbol or a missing name; the type code may already be
  // in the key by then, so a caller must not use the key as complete.
  const void *map = nullptr;
  if (kind == GRAPH_KIND_A) {
    OBJMAP *m = nullptr;
    if (obj_map_by_symbol(graphtype, v.v2.obj.symbol, &m) != ST_OK) return false;
    map = m;
  } else {
    CONNMAP *m = nullptr;
    if (conn_map_by_symbol(graphtype, v.v2.conn.num[21], &m) != ST_OK) return false;
    map = m;
  }
  return graph_rec_key(kind, v, map, &out.type, out.k) == ST_OK;
}

// The walk's surroundings: the current graph, its type and entry, the
// relationship's two sides.
struct Walk {
  // Built anew for each call from the navigation state; what must last from one row to the next
  // belongs in nav.
  GRAPHNAV *nav;
  const RELTYPE *e;
  const unsigned char *wanted;
  int graphtype = 0;
  GRAPHENT *gent = nullptr;
  int type_a = 0, type_b = 0;         // the sides' types, as the type is named
  const char *verb = "";
  unsigned char *row = nullptr;
  unsigned char *wide() const { return row + RELROW_AUDIT_LEN; }
  bool flag(unsigned f) const { return (nav->flags & f) != 0; }
};

// The label of the key (under the flag, through cache i), or else the
// object's description.
void label(const Walk &w, unsigned char *at, const Key &k, unsigned flag, int cache, const GRVIEW *obj = nullptr) {
  // With the flag clear the field keeps the blanks its caller laid down. Each flag goes with one
  // cache throughout: A with 0, B with 1, C with 2.
  if (!w.flag(flag)) return;
  char text[REL_LABEL_LEN];
  const int st = rel_label_cached(&w.nav->labels[cache], k.k, text);
  if ((st != ST_OK || blank(reinterpret_cast<unsigned char *>(text), REL_LABEL_LEN)) && obj) {
    const std::string *d = obj_text(obj->v2.obj, 6);
    put_field(at, d ? *d : std::string(), REL_LABEL_LEN);
    return;
  }
  put_text(at, text, REL_LABEL_LEN);
}

// The record starts with its 3-character type code and 32-character name; both are copied to
// adjoining places, so at 504 the code takes 504-506 and the name 507-538.
void graph_identity(const Walk &w, unsigned char *at) {
  put_text(at, reinterpret_cast<const char *>(w.nav->record), ENT_CODE_LEN);
  put_text(at + ENT_CODE_LEN, reinterpret_cast<const char *>(w.nav->record) + ENT_CODE_LEN, ENT_NAME_LEN);
}

void graph_text(const Walk &w, unsigned char *at) {
  put_text(at, reinterpret_cast<const char *>(w.nav->record) + GRAPH_RECORD_TEXT, REL_LABEL_LEN);
}

// 'Y' when an end object is drawn with the graph type's marking symbol.
char marked(const Walk &w, const GRVIEW &a, const GRVIEW &b) {
  // Without a graph type entry there is no marking symbol to compare, and the answer is 'N'.
  return w.gent && (a.v2.obj.symbol == w.gent->b2 || b.v2.obj.symbol == w.gent->b2) ? 'Y' : 'N';
}

// The row's key pair and first part: 1 with a wide part to add, -1 for a
// pairs-only row.
int first_part(const Walk &w, const Key &a, const Key &b) {
  unsigned char pair[RELROW_ID];
  rel_row_make(a.k, b.k, w.verb, pair);
  return rel_report_row(w.nav->defflags, w.row, pair, w.nav->record, nullptr, w.verb);
}

int annotations(const Walk &w, unsigned char *first, unsigned char *second, unsigned char *conn,
                const GRVIEW *o1, const GRVIEW *o2, const GRVIEW *c) {
  // Tested first because graph_annotations reads through all annotation records for every row.
  // With the flag clear the slots stay blank and the result is still ST_OK.
  if (!w.flag(GNAV_ANNOTATIONS)) return ST_OK;
  char a[GRAPH_OBJ_ANNOTS * GRAPH_ANNOT_LEN], b[GRAPH_OBJ_ANNOTS * GRAPH_ANNOT_LEN],
      cc[GRAPH_CONN_ANNOTS * GRAPH_ANNOT_LEN];
  // All three sets are built in local buffers, since graph_annotations fills each of them; a null
  // destination then just drops its set. Nothing reaches the row if the read fails.
  const int st = graph_annotations(a, b, cc, o1, o2, c, w.nav->chan);
  if (st != ST_OK) return st;
  if (first) std::memcpy(first, a, sizeof a);
  if (second) std::memcpy(second, b, sizeof b);
  if (conn) std::memcpy(conn, cc, sizeof cc);
  return ST_OK;
}

// An object pair: keys a and b of the end objects o1 and o2 (as matched),
// joined by connection c.
int pair_row(const Walk &w, const Key &a, const Key &b, const GRVIEW &o1, const GRVIEW &o2, const GRVIEW &c,
             int *len) {
  // The keys and verb must be written before the wide part is considered, because this result says
  // whether the row has one.
  if (first_part(w, a, b) == -1) {
    *len = RELROW_PAIRS_LEN;
    return ST_OK;
  }
  unsigned char *x = w.wide();
  // Blanks first: the fields below are written only under their flags or when found, and would
  // otherwise show what the buffer held before.
  std::memset(x, ' ', GRAPH_WIDE_PAIR);
  label(w, x, a, GNAV_LABEL_A, 0);
  label(w, x + 108, b, GNAV_LABEL_B, 1);
  Key ck;
  // A connection may lack a map entry or a name. Its key field then stays blank, and its own label
  // text stands in for the entity's label.
  const bool has_key = key_of(GRAPH_KIND_B, c, w.graphtype, ck);
  if (has_key) std::memcpy(x + 216, ck.k, ENTREF_LEN);
  if (w.flag(GNAV_LABEL_C)) {
    if (has_key)
      label(w, x + 252, ck, GNAV_LABEL_C, 2);
    else
      put_field(x + 252, c.v2.conn.label, REL_LABEL_LEN);
  }
  const int st = annotations(w, x + 60, x + 168, x + 312, &o1, &o2, &c);
  if (st != ST_OK) return st;
  graph_identity(w, x + 504);
  graph_text(w, x + 540);
  *len = GRAPH_ROW_PAIR;
  return ST_OK;
}

// A connection's entity (key ck) and an end object (key ok, view obj):
// the connection's key goes first when it is key A.
int conn_obj_row(const Walk &w, const Key &ck, const Key &ok, bool conn_is_a, const GRVIEW &obj,
                 const GRVIEW &o1, const GRVIEW &o2, const GRVIEW &c, int *len) {
  if (first_part(w, conn_is_a ? ck : ok, conn_is_a ? ok : ck) == -1) {
    *len = RELROW_PAIRS_LEN;
    return ST_OK;
  }
  unsigned char *x = w.wide();
  std::memset(x, ' ', GRAPH_WIDE_CONN_OBJ);
  label(w, x, ck, GNAV_LABEL_A, 0);
  label(w, x + 108, ok, GNAV_LABEL_C, 2);
  // The ends come in drawn order, so the annotations at 60 and 458 may belong to either object,
  // whichever of them obj is.
  int st = annotations(w, x + 60, x + 458, x + 168, &o1, &o2, &c);
  if (st != ST_OK) return st;
  x[360] = static_cast<unsigned char>(marked(w, o1, o2));
  // Key and label of the end object sit here whichever side it has in the key pair, so a reader of
  // the row finds the object without knowing the direction.
  std::memcpy(x + 362, ok.k, ENTREF_LEN);
  label(w, x + 398, ok, GNAV_LABEL_B, 1, &obj);
  graph_identity(w, x + 506);
  graph_text(w, x + 542);
  *len = GRAPH_ROW_CONN_OBJ;
  return ST_OK;
}

// The relationship's verb among the connection's map entry: its position
// 0-4, or -1.
int verb_position(const CONNMAP *m, int verb) {
  // A null entry gives -1, and a verb held in two positions counts at the first.
  for (int i = 0; m && i < 5; i++)
    if (m->more[i] == verb) return i;
  return -1;
}

// Direction 2 has no order of its own. Direction 3 has one only if bit 0 of the graph type's b1 is
// set, in which case graph_conn_ends orders the ends by their coordinates; this test must agree
// with that one.
bool undirected(const Walk &w, const GRVIEW &c) {
  const int d = c.v2.conn.num[3];
  return d == 2 || (d == 3 && !(w.gent && (w.gent->b1 & 1)));
}

// The walk's next record, which must be of kind `want`: 1, -1 where the
// walk ends, or -2 when the read fails.
int walk_read(GRAPHNAV &n, GRVIEW &v, int want) {
  int kind = 0;
  const int st = graph_channel_read(v, &kind, 0, n.chan, GRAPH_SEQUENTIAL);
  // The two end statuses come back without a message, so they end the walk quietly; other failures
  // have been shown already.
  if (st == GRAPH_ERR_INDEX || st == GRAPH_ERR_SEQPOS) return -1;
  if (st != ST_OK) return ST_FAIL;
  ++n.pos;
  // Reading in file order can run on into records of another kind, and that too ends the walk.
  return kind == want ? ST_OK : -1;
}

int walk_connections(Walk &w, int *len) {
  GRAPHNAV &n = *w.nav;
  // Kind 0 marks a walk not yet started. Setting it here keeps later calls from seeking again, so
  // they carry on behind the last record read.
  if (n.kind == 0) {
    n.kind = GRAPH_KIND_B;
    n.pos = 0;
    if (graph_channel_seek(GRAPH_KIND_B, n.only != GRAPH_POS_NONE ? n.only : 0, n.chan) != GRAPH_OK) return -1;
  }
  for (;;) {
    // pos counts reads since the seek, not the index in the file: with only = 7 the seek goes to
    // 7, pos is 0 for the one read and 1 afterwards, which ends the walk whether or not that
    // connection matched.
    if (n.only != GRAPH_POS_NONE && n.pos > 0) return -1;
    GRVIEW c;
    int st = walk_read(n, c, GRAPH_KIND_B);
    if (st != ST_OK) return st;
    const int symbol = c.v2.conn.num[21];
    // Neighbouring connections often share a symbol, so the verb position is looked up again only
    // when the symbol changes. An unmapped symbol is remembered as -1 in the same way.
    if (symbol != n.symbol) {
      n.symbol = symbol;
      CONNMAP *m = nullptr;
      n.verbpos = conn_map_by_symbol(w.graphtype, symbol, &m) == ST_OK ? verb_position(m, w.e->verb) : -1;
    }
    // A connection that does not draw the verb is passed over.
    if (n.verbpos < 0) continue;
    Key ck;
    bool conn_a = false, conn_b = false;
    // Positions 0 and 1 relate two objects; from 2 on the connection's own entity is one side, so
    // it needs a key. Side A is tried first, and a connection that fits both sides counts as A.
    // The wanted partner is tested against side B.
    if (n.verbpos >= 2) {
      if (!key_of(GRAPH_KIND_B, c, w.graphtype, ck)) continue;
      conn_a = matches(ck, w.type_a, nullptr);
      conn_b = !conn_a && matches(ck, w.type_b, w.wanted);
      if (!conn_a && !conn_b) continue;
    }
    GRVIEW o1, o2;
    if ((st = graph_conn_ends(o1, o2, c, n.chan, w.gent)) != ST_OK) return ST_FAIL;
    // Listed under its inverse text the relationship runs from the second
    // end to the first; on verb byte 3 the ends are taken in reverse.
    if (w.e->dir) std::swap(o1, o2);
    // Two swaps cancel out: an inverse relationship at verb position 2 uses the ends in the order
    // graph_conn_ends gave them. This has to come before the keys are built, so that k1 and k2
    // belong to o1 and o2.
    if (n.verbpos == 2) std::swap(o1, o2);
    Key k1, k2;
    const bool has1 = key_of(GRAPH_KIND_A, o1, w.graphtype, k1), has2 = key_of(GRAPH_KIND_A, o2, w.graphtype, k2);
    if (n.verbpos < 2) {
      bool ok = has1 && has2 && matches(k1, w.type_a, nullptr) && matches(k2, w.type_b, w.wanted);
      // Without a direction either end may be side A, so the pair is tried the other way round.
      // Keys and objects are swapped together, or labels and annotations would land beside the
      // wrong key.
      if (!ok && undirected(w, c)) {
        ok = has1 && has2 && matches(k2, w.type_a, nullptr) && matches(k1, w.type_b, w.wanted);
        if (ok) {
          std::swap(k1, k2);
          std::swap(o1, o2);
        }
      }
      if (!ok) continue;
      return pair_row(w, k1, k2, o1, o2, c, len) == ST_OK ? ST_OK : ST_FAIL;
    }
    // The connection's entity and the end object on the other side.
    const GRVIEW *obj = nullptr;
    const Key *ok = nullptr;
    auto fits = [&](bool has, const Key &k) {
      return has && (conn_a ? matches(k, w.type_b, w.wanted) : matches(k, w.type_a, nullptr));
    };
    // Side A is expected at the first end and side B at the second, so the object is sought at the
    // end opposite the connection's side. The other end is tried only for an undirected
    // connection.
    if (conn_a ? fits(has2, k2) : fits(has1, k1)) {
      obj = conn_a ? &o2 : &o1;
      ok = conn_a ? &k2 : &k1;
    } else if (undirected(w, c) && (conn_a ? fits(has1, k1) : fits(has2, k2))) {
      obj = conn_a ? &o1 : &o2;
      ok = conn_a ? &k1 : &k2;
    }
    if (!obj) continue;
    return conn_obj_row(w, ck, *ok, conn_a, *obj, o1, o2, c, len) == ST_OK ? ST_OK : ST_FAIL;
  }
}

int walk_members(Walk &w, int *len) {
  GRAPHNAV &n = *w.nav;
  // What the graph shows is the type's to side however it is named; named
  // by its inverse text the member's key comes first.
  const int related = w.e->to;
  if (n.kind == 0) {
    // Related type 0 takes objects, as does a type that has an object map entry; other types are
    // looked for among the connections.
    n.kind = related == 0 || obj_map_by_entity(related, nullptr) == ST_OK ? GRAPH_KIND_A : GRAPH_KIND_B;
    n.pos = 0;
    if (graph_channel_seek(n.kind, 0, n.chan) != GRAPH_OK) return -1;
  }
  Key own;
  // The record begins with its own 35-byte key, which is one side of every row of this walk.
  std::memcpy(own.k, n.record, ENTREF_LEN);
  for (;;) {
    GRVIEW v;
    const int kind = n.kind;
    int st = walk_read(n, v, kind);
    if (st != ST_OK) return st;
    Key k;
    // Records with no usable key or of another type are passed over, and the loop reads on, so a
    // single call may consume many records.
    if (!key_of(kind, v, w.graphtype, k) || !matches(k, related, w.wanted)) continue;
    if (first_part(w, w.e->dir ? k : own, w.e->dir ? own : k) == -1) {
      *len = RELROW_PAIRS_LEN;
      return ST_OK;
    }
    *len = RELROW_AUDIT_LEN;
    if (w.e->to == 0) return ST_OK;
    unsigned char *x = w.wide();
    if (kind == GRAPH_KIND_A) {
      std::memset(x, ' ', GRAPH_WIDE_SHOWN_OBJ);
      graph_text(w, x);
      label(w, x + 60, k, GNAV_LABEL_A, 0);
      if ((st = annotations(w, x + 120, nullptr, nullptr, &v, nullptr, nullptr)) != ST_OK) return ST_FAIL;
      // The count fills the last two bytes of the 170-byte wide part as a binary number. Without
      // the flag those bytes stay blank rather than zero.
      const int16_t count = w.flag(GNAV_CONN_COUNT) ? static_cast<int16_t>(graph_conn_count(v, n.chan)) : 0;
      if (w.flag(GNAV_CONN_COUNT)) ent_put16(x + 168, static_cast<uint16_t>(count));
      *len = GRAPH_ROW_SHOWN_OBJ;
      return ST_OK;
    }
    std::memset(x, ' ', GRAPH_WIDE_SHOWN_CONN);
    graph_text(w, x);
    label(w, x + 60, k, GNAV_LABEL_C, 2);
    GRVIEW o1, o2;
    if (graph_conn_ends(o1, o2, v, n.chan, w.gent) != ST_OK) return ST_FAIL;
    if ((st = annotations(w, x + 410, x + 554, x + 120, &o1, &o2, &v)) != ST_OK) return ST_FAIL;
    x[312] = static_cast<unsigned char>(marked(w, o1, o2));
    Key k1, k2;
    // A failed key_of can leave a type code without a name, so the key is copied only on success.
    // The label is still asked for, since it can fall back on the object's description.
    if (key_of(GRAPH_KIND_A, o1, w.graphtype, k1)) std::memcpy(x + 314, k1.k, ENTREF_LEN);
    label(w, x + 350, k1, GNAV_LABEL_A, 0, &o1);
    if (key_of(GRAPH_KIND_A, o2, w.graphtype, k2)) std::memcpy(x + 458, k2.k, ENTREF_LEN);
    label(w, x + 494, k2, GNAV_LABEL_B, 1, &o2);
    *len = GRAPH_ROW_SHOWN_CONN;
    return ST_OK;
  }
}


}  // namespace

// All 12 bytes must lie inside the record: an offset of 120 needs a reclen of at least 132. NULs
// are turned into blanks before trimming, and an offset of 0 or less means the type has no file
// name.
std::string graph_file_name(const unsigned char *rec, int reclen) {
  const TYPEDESC *t = type_by_code_or_name(reinterpret_cast<const char *>(rec), ENT_CODE_LEN);
  if (!t || t->fnoff <= 0 || t->fnoff + 12 > reclen) return {};
  std::string s(reinterpret_cast<const char *>(rec + t->fnoff), 12);
  for (char &c : s)
    if (c == 0) c = ' ';
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

int graph_channel_open(GRAPHCHAN **chan, const char *name) {
  *chan = nullptr;
  // The caller's pointer stays null until both streams are open, so a failure never leaves it with
  // a half-open channel.
  GRAPHCHAN *c = new (std::nothrow) GRAPHCHAN;
  if (!c) return refuse(6, 0);
  c->seq = graph_open(name, GRAPH_SEQUENTIAL | GRAPH_READONLY, &c->hseq);
  if (!c->seq) {
    // The status lives in the channel, so it must be saved before graph_channel_close deletes it.
    const int st = c->hseq.status;
    graph_channel_close(c);
    return refuse(st == GRAPH_ERR_HEADER ? 6 : 16, st);
  }
  c->idx = graph_open(name, GRAPH_INDEXED | GRAPH_READONLY, &c->hidx);
  if (!c->idx) {
    const int st = c->hidx.status;
    graph_channel_close(c);
    return refuse(16, st);
  }
  *chan = c;
  return ST_OK;
}

void graph_channel_close(GRAPHCHAN *c) {
  // Accepts null, which lets graph_nav_end be called when no diagram was opened.
  if (!c) return;
  graph_close(c->seq);
  graph_close(c->idx);
  graph_free_tables(&c->hseq);
  graph_free_tables(&c->hidx);
  delete c;
}

int graph_channel_read(GRVIEW &v, int *kind, int index, GRAPHCHAN *c, int access) {
  // In file order kind is a result, telling what was read; by index it is an input and must be set
  // before the call.
  const int st = access == GRAPH_SEQUENTIAL ? graph_read_next(c->seq, v, kind, &c->hseq, GRAPH_VIEW2)
                                            : graph_read_kind(index, c->idx, v, *kind, &c->hidx, GRAPH_VIEW2);
  if (st == GRAPH_OK) return ST_OK;
  if (st == GRAPH_ERR_INDEX || st == GRAPH_ERR_SEQPOS) return st;
  return refuse(st == GRAPH_ERR_MEMORY ? 6 : 19, st);
}

int graph_channel_index(int *index, int kind, int id, GRAPHCHAN *c) {
  return graph_id_to_index(kind, id, index, &c->hidx) == GRAPH_OK ? ST_OK : ST_FAIL;
}

// Returns the reader's own status, so callers compare it with GRAPH_OK and not ST_OK.
int graph_channel_seek(int kind, int index, GRAPHCHAN *c) { return graph_seek(c->seq, kind, index, &c->hseq); }

// Assigning a fresh value releases the texts held in that part of the view; the other parts and
// unknown kinds are left alone.
void graph_view_free(GRVIEW &v, int kind) {
  switch (kind) {
    case GRAPH_KIND_A: v.v2.obj = GRV2OBJ{}; break;
    case GRAPH_KIND_B: v.v2.conn = GRV2CONN{}; break;
    case GRAPH_KIND_F: v.v2.f = GRV2F{}; break;
    case GRAPH_KIND_C: v.v2.c = GRV2C{}; break;
    case GRAPH_KIND_Y: v.v2.y = GRV2Y{}; break;
    default: break;
  }
}

int graph_rec_key(int kind, const GRVIEW &v, const void *map, int *type, unsigned char *key) {
  std::memset(key, ' ', ENTREF_LEN);
  int t = 255;
  if (graph_map_entity_type(kind, map, &t) != ST_OK) return ST_FAIL;
  *type = t;
  // A type number without a descriptor leaves the code blank and is not an error here. The code
  // goes in before the name is looked up, so a 254 result comes with a key that holds the code
  // alone.
  const TYPEDESC *d = type_by_number(t);
  if (d) put_text(key, d->code, strnlen(d->code, ENT_CODE_LEN));
  char name[GRAPH_NAME_LEN];
  const int st = graph_rec_text(kind, v, 1, name);
  if (st != ST_OK) return st;
  std::memcpy(key + ENT_CODE_LEN, name, ENT_NAME_LEN);
  return ST_OK;
}

int graph_rec_text(int kind, const GRVIEW &v, int text, char *out) {
  const size_t n = text == 1 ? GRAPH_NAME_LEN : GRAPH_DESC_LEN;
  std::memset(out, ' ', n);
  std::string s;
  if (kind == GRAPH_KIND_A) {
    const std::string *p = obj_text(v.v2.obj, text == 1 ? 1 : 6);
    if (p) s = *p;
  } else if (kind == GRAPH_KIND_B) {
    s = text == 1 ? (v.v2.conn.has_name ? v.v2.conn.name : "") : (v.v2.conn.has_label ? v.v2.conn.label : "");
  } else {
    return ST_FAIL;
  }
  // An absent text and an all-blank one are treated alike; out is already blank-filled when 254 is
  // returned.
  if (s.find_first_not_of(' ') == std::string::npos) return 254;
  put_field(reinterpret_cast<unsigned char *>(out), s, n);
  return ST_OK;
}

int graph_conn_ends(GRVIEW &first, GRVIEW &second, const GRVIEW &conn, GRAPHCHAN *c, const GRAPHENT *g) {
  for (int i = 0; i < 2; i++) {
    GRVIEW &v = i ? second : first;
    int index = 0, kind = GRAPH_KIND_A;
    // Numbers 1 and 2 of the connection are object ids, which must be turned into record indexes
    // before the read. The failed lookup is shown here because it shows nothing itself; the failed
    // read has shown its own error.
    if (graph_channel_index(&index, GRAPH_KIND_A, conn.v2.conn.num[1 + i], c) != ST_OK) return refuse(19, 0);
    if (graph_channel_read(v, &kind, index, c, GRAPH_INDEXED) != ST_OK) return ST_FAIL;
  }
  const int dir = conn.v2.conn.num[3];
  // Direction 1 runs from the second stored end to the first. Direction 3 is settled by position
  // when b1 has bit 0, and bit 1 picks the leading coordinate. With b1 = 3, ends whose num1 are 10
  // and 20 stay as they are; with b1 = 1, ends whose num2 are 5 and 8 are swapped, as the larger
  // num2 goes first.
  if (dir == 1) {
    std::swap(first, second);
  } else if (dir == 3 && g && (g->b1 & 1)) {
    const GRV2OBJ &a = first.v2.obj, &b = second.v2.obj;
    const bool ascending = (g->b1 & 2) != 0;
    const bool keep = ascending ? (a.num1 < b.num1 || (a.num1 == b.num1 && a.num2 >= b.num2))
                                : (a.num2 > b.num2 || (a.num2 == b.num2 && a.num1 <= b.num1));
    if (!keep) std::swap(first, second);
  }
  return ST_OK;
}

int graph_conn_count(const GRVIEW &obj, GRAPHCHAN *c) {
  // The ends of the connections are gathered once per channel, so counting for each object shown
  // does not read the file again. A new diagram gets a new channel and with it an empty table.
  if (!c->pairs_read) {
    c->pairs_read = true;
    c->pairs.clear();
    for (int i = 0; i <= c->hidx.last_b; i++) {
      GRVIEW v;
      int kind = GRAPH_KIND_B;
      if (graph_channel_read(v, &kind, i, c, GRAPH_INDEXED) != ST_OK) break;
      c->pairs.emplace_back(v.v2.conn.num[1], v.v2.conn.num[2]);
    }
  }
  int n = 0;
  for (const auto &[a, b] : c->pairs)
    if (a == obj.v2.obj.id || b == obj.v2.obj.id) ++n;
  return n;
}

int graph_annotations(char *first, char *second, char *conn, const GRVIEW *o1, const GRVIEW *o2,
                      const GRVIEW *cv, GRAPHCHAN *c) {
  std::memset(first, ' ', GRAPH_OBJ_ANNOTS * GRAPH_ANNOT_LEN);
  std::memset(second, ' ', GRAPH_OBJ_ANNOTS * GRAPH_ANNOT_LEN);
  std::memset(conn, ' ', GRAPH_CONN_ANNOTS * GRAPH_ANNOT_LEN);
  int n1 = 0, n2 = 0, g0 = 0, g1 = 0, other = 0;
  for (int i = 0; i <= c->hidx.last_f; i++) {
    GRVIEW v;
    int kind = GRAPH_KIND_F;
    if (graph_channel_read(v, &kind, i, c, GRAPH_INDEXED) != ST_OK) return ST_FAIL;
    const GRV2F &f = v.v2.f;
    const int index = f.num[0], on = f.num[1], id = f.num[2], group = f.num[5];
    if (index < 0 || index >= GRAPH_ANNOT_NAMES) continue;  // no annotation
    const char *name = graph_annot_names[index];
    auto put = [&](char *slots, int at) { std::memcpy(slots + at * GRAPH_ANNOT_LEN, name, GRAPH_ANNOT_LEN); };
    if (on == GRAPH_KIND_A) {
      // Two separate tests, so an object that is both ends of a connection has its annotations in
      // both sets. Names beyond the sixth are dropped.
      if (o1 && id == o1->v2.obj.id && n1 < GRAPH_OBJ_ANNOTS) put(first, n1++);
      if (o2 && id == o2->v2.obj.id && n2 < GRAPH_OBJ_ANNOTS) put(second, n2++);
    } else if (on == GRAPH_KIND_B && cv && id == cv->v2.conn.num[0]) {
      // Unflagged names start at slot 12: the first goes to byte 96. Flagged ones go by group, so
      // the second name of group 1 takes slot 7, byte 56. A flagged name of another group, or one
      // whose slots are full, is left out.
      if (!graph_annot_flags[index]) {
        if (other < GRAPH_OTHER_ANNOTS) put(conn, 2 * GRAPH_GROUP_ANNOTS + other++);
      } else if (group == 0 && g0 < GRAPH_GROUP_ANNOTS) {
        put(conn, g0++);
      } else if (group == 1 && g1 < GRAPH_GROUP_ANNOTS) {
        put(conn, GRAPH_GROUP_ANNOTS + g1++);
      }
    }
  }
  return ST_OK;
}

int graph_type_holds(int graphtype, const RELTYPE *e) {
  if (!e || graph_type_entry(graphtype, nullptr) != ST_OK) return ST_FAIL;
  // Named by its inverse text, the relationship starts at the type's to side.
  const int from = e->dir ? e->to : e->from;
  const RELVERB *v = rel_verb_by_code(e->verb);
  // Such a verb relates the graph itself to what it shows, so the graph type must be the from type
  // and the maps are not consulted.
  if (v && (v->flags & VERB_FLAG_FORM)) return from == graphtype ? ST_OK : ST_FAIL;
  // Both must be found, though not in the same map entry: one connection entry may draw the verb
  // while an object entry draws the from type. From type 0 counts as drawn.
  bool verb = false, drawn = from == 0;
  for (int i = 0; conntab && conntab[i].graph != 0xFF; i++) {
    if (conntab[i].graph != graphtype) continue;
    if (verb_position(&conntab[i], e->verb) >= 0) verb = true;
    if (conntab[i].entity == from) drawn = true;
  }
  for (int i = 0; objtab && objtab[i].graph != 0xFF; i++)
    if (objtab[i].graph == graphtype && objtab[i].entity == from) drawn = true;
  return verb && drawn ? ST_OK : ST_FAIL;
}

void graph_nav_begin(GRAPHNAV *n, const unsigned char *record) {
  // The pointer is kept, not the bytes, so the record must stay in place while the walk runs. The
  // old channel stays open until the next graph_next_related call replaces it.
  n->record = record;
  n->flags |= GNAV_REOPEN;
  n->kind = 0;
  n->pos = 0;
  n->done = false;
  // The remembered verb position depends on the graph type, and the new record may be of another
  // type.
  n->symbol = -1;
  n->verbpos = -1;
}

void graph_nav_end(GRAPHNAV *n) {
  graph_channel_close(n->chan);
  n->chan = nullptr;
}

int graph_next_related(GRAPHNAV *n, const unsigned char *key, const RELTYPE *e, unsigned char *row, int *len) {
  if (!n || !e || !n->record) return -1;
  if (n->flags & GNAV_REOPEN) {
    graph_nav_end(n);
    // Cleared before opening, so a failed open is reported once; later calls find a null channel
    // and end the diagram walk.
    n->flags &= ~GNAV_REOPEN;
    // A graph not drawn yet (no file name) has no diagram to read.
    const std::string name = graph_file_name(n->record, RECBUF_LEN);
    if (!name.empty() && graph_channel_open(&n->chan, name.c_str()) != ST_OK) return ST_FAIL;
  }
  const RELVERB *verb = rel_verb_by_code(e->verb);
  if (!(n->flags & GNAV_DIAGRAM)) {
    // Held in a form: the one row for the record and its partner.
    if (n->done || !key) return -1;
    n->done = true;
    const char *text = verb ? (e->dir ? verb->inv : verb->fwd) : "";
    if (rel_report_row(n->defflags, row, nullptr, n->record, key, text) == -1) {
      *len = RELROW_PAIRS_LEN;
      return ST_OK;
    }
    *len = rel_form_row_shape(n->flags, e, row, n->record, n->labels);
    return ST_OK;
  }
  // The verb is needed for its texts and flags below, and a null channel means there is no diagram
  // to walk.
  if (!verb || !n->chan) return -1;
  Walk w{n, e, key && !blank(key, ENTREF_LEN) ? key : nullptr};
  const TYPEDESC *gt = type_by_code_or_name(reinterpret_cast<const char *>(n->record), ENT_CODE_LEN);
  w.graphtype = gt ? gt->number : 0;
  graph_type_entry(w.graphtype, &w.gent);
  // The sides follow the naming: for a type from 5 to 1 listed inversely, type_a is 1 and type_b
  // is 5. walk_members takes the to type directly from e instead.
  w.type_a = e->dir ? e->to : e->from;
  w.type_b = e->dir ? e->from : e->to;
  w.verb = e->dir ? verb->inv : verb->fwd;
  w.row = row;
  return (verb->flags & VERB_FLAG_FORM) ? walk_members(w, len) : walk_connections(w, len);
}
