// The relationship walk: the rows of a relationship domain. It nests three
// levels, each taken up again where it stood at the next call:
//   1. the relationship types: the domain's own; or, when the definition
//      asks for all relationship types (flag 0x1000), every type held in a
//      form field (of the domain's from type when it names one) in table
//      order, then the domain's own when it is not held in a form;
//   2. the entities of the current type's walked side, read through the
//      channel's own dictionary cursor into the walk buffer; or, from an
//      input Entity List, the entities it names (those not in the
//      dictionary too: a relationship record may name them);
//   3. the rows of the current entity, from the type's source:
//      - held in a form field: the field's occurrences that name an entity
//        (rpt_next_form_rel) over the entity's own record; the walked side
//        is the type's from side, and a type named by its inverse text
//        gets each row's keys exchanged and the inverse verb text;
//      - drawn in diagrams (a type that carries a diagram walk's name): the
//        graphs of every graph type whose diagrams can hold the type are
//        walked, and each graph's diagram gives the rows
//        (graph_next_related);
//      - any other: the entries of the entity's relationship record in their
//        order, the other entity looked up by its id, the verb text of the
//        entry's direction; the walked side is the side the type names first.
// A row of a new entity finds the entity's record in the walk buffer; when
// something else used the buffer in between, the record is read again by
// its id. Every row then passes rpt_rel_filter (the type's entry is a copy
// taken at the open, so look-ups that rewrite the table's direction byte do
// not change the run); under the Missing Entity format a row whose to-side
// entity is in the dictionary is dropped.
#include <algorithm>
#include <cstring>
#include <new>

#include "dict/dictfile.h"
#include "dict/els.h"
#include "dict/entity.h"
#include "dict/graphrel.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/relrec.h"
#include "dict/relrow.h"
#include "dict/rlist.h"
#include "platform/status.h"
#include "reports/channel.h"
#include "ui/key.h"
#include "ui/msg.h"

namespace {

enum : unsigned {
  NAV_ALLTYPES = 0x1,   // every type held in a form field, then the domain's
  NAV_INLIST = 0x2,     // the entities come from the input list
};

enum class Source { form, graph, stored };

Source source_of(const RELTYPE &e) {
  if (e.flags & REL_FLAG_FORM) return Source::form;
  return e.name ? Source::graph : Source::stored;
}

// The type whose entities the rows start from.
TYPEDESC *walked_type(const RELTYPE &e) {
  if (source_of(e) == Source::form) return type_by_number(e.from);
  return type_by_number(e.dir ? e.to : e.from);
}

int refuse(int number) {
  msg_system_error("DLF", number, 0);
  key_wait();
  return ST_FAIL;
}

}  // namespace

struct RPTNAV {
  unsigned flags = 0;
  RELTYPE dom{};                  // the domain's type, direction as named
  RELTYPE cur{};                  // the current type
  RELITER iter{};
  bool iter_on = false;           // the form types are being stepped
  bool own_done = false;          // the domain's own type has been walked
  bool type_on = false;           // level 1 has a current type
  bool entity_on = false;         // level 2 has a current entity
  TYPEDESC *walktype = nullptr;
  int graphtype = 0;              // drawn: the next entry of the graph-type table
  GRAPHNAV graph;                 // drawn: the current graph's diagram
  unsigned char key[RELKEY_LEN] = {};  // the current entity
  int32_t id = 0;
  bool known = false;             // it is in the dictionary
  int occ = 0;                    // form: next occurrence
  int entry = 0, entries = -1;    // stored: next entry, their count (-1 unread)
  unsigned char relrec[RECBUF_LEN];
  unsigned char row[RELROW_WIDE_MAX];
};
static_assert(RELROW_WIDE_MAX >= RELROW_SCAN_MAX);

namespace {

void start_iterator(RPTNAV &n) {
  n.iter_on = false;
  if (!(n.flags & NAV_ALLTYPES)) return;
  if (rel_iter_init(&n.iter, n.dom.from == 0 ? 255 : n.dom.from) != ST_OK) return;
  n.iter.mode = 0;
  n.iter.only_form = 1;
  n.iter_on = rel_iter_start(&n.iter) == ST_OK;
}

void begin_type(RPTSRC *s, const RELTYPE &e) {
  RPTNAV &n = *s->nav;
  n.cur = e;
  n.walktype = source_of(e) == Source::graph ? nullptr : walked_type(e);
  n.graphtype = 0;
  n.type_on = true;
  n.entity_on = false;
  s->first = true;
  s->typeidx = 0;
  s->listpos = 0;
}

// Level 1: 1 with the next type current, or 102.
int next_type(RPTSRC *s) {
  RPTNAV &n = *s->nav;
  while (n.iter_on) {
    int idx = -1, dir = 0;
    if (rel_iter_next(&n.iter, &idx, &dir) != ST_OK || idx < 0) {
      n.iter_on = false;
      break;
    }
    RELTYPE e = reltypetab[idx];
    if (!(e.flags & REL_FLAG_FORM)) continue;
    e.dir = 0;
    begin_type(s, e);
    return ST_OK;
  }
  if (n.own_done) return ST_END;
  n.own_done = true;
  if ((n.flags & NAV_ALLTYPES) && source_of(n.dom) == Source::form) return ST_END;  // stepped already
  begin_type(s, n.dom);
  return ST_OK;
}

void entity_found(RPTNAV &n, const unsigned char *rec, bool known) {
  std::memcpy(n.key, rec, ENTREF_LEN);
  n.key[ENTREF_LEN] = ' ';
  n.known = known;
  n.id = known ? ent_get32(rec + ENT_ID_OFF) : 0;
  n.occ = 0;
  n.entry = 0;
  n.entries = -1;
  n.entity_on = true;
  graph_nav_begin(&n.graph, rec);
}

// Level 2 from the input list: the next entity of the walked type it names.
int next_list_entity(RPTSRC *s) {
  RPTNAV &n = *s->nav;
  int32_t count = 0;
  if (rlist_count(s->inlist, &count) != ST_OK) return ST_END;
  for (;;) {
    unsigned char item[ELSITEM_LEN];
    int st = els_next_distinct(s->inlist, &s->listpos, item, count - 1);
    if (st != ST_OK) return st == ST_END ? st : msg_report_status(st);
    bool blank = true;
    for (int i = 0; i < ELSKEY_LEN; i++)
      if (item[i] != ' ' && item[i] != 0) blank = false;
    if (blank) continue;
    if (type_key_valid(item) != ST_OK) return refuse(23);
    TYPEDESC *t = type_by_code_or_name(reinterpret_cast<const char *>(item), ENT_CODE_LEN);
    if (n.walktype && n.walktype->number != 0 && t != n.walktype) continue;
    dict_cursor_init(&dict_files[0], s->cur, t, KEY_ENTITY);
    st = dict_read_ge(s->cur, s->walk, s->walksize, reinterpret_cast<const char *>(item) + ENT_CODE_LEN,
                      ENT_NAME_LEN, s->mode);
    if (st == ST_OK || st == 34) {
      entity_found(n, s->walk, true);
      return ST_OK;
    }
    if (st != ST_NOTFOUND && st != ST_END) return msg_report_status(st);
    std::memset(s->walk, 0, static_cast<size_t>(s->walksize));
    std::memcpy(s->walk, item, ENTREF_LEN);
    entity_found(n, s->walk, false);
    return ST_OK;
  }
}

// The graphs of the next graph type whose diagrams can hold the current
// type: false after the last.
bool next_graph_type(RPTSRC *s) {
  RPTNAV &n = *s->nav;
  while (graphtab && graphtab[n.graphtype].type != 0xFF) {
    const int t = graphtab[n.graphtype++].type;
    if (graph_type_holds(t, &n.cur) != ST_OK) continue;
    n.walktype = type_by_number(t);
    s->first = true;
    if (n.walktype) return true;
  }
  return false;
}

// Level 2: 1 with the next entity current, 102 after the last, or a status.
int next_entity(RPTSRC *s) {
  RPTNAV &n = *s->nav;
  if (n.flags & NAV_INLIST) return next_list_entity(s);
  if (source_of(n.cur) == Source::graph) {
    for (;;) {
      if (!n.walktype && !next_graph_type(s)) return ST_END;
      const int st = rpt_read_type_entities(s, n.walktype, s->mode, s->walk, s->walksize);
      if (st == ST_END) {
        n.walktype = nullptr;
        continue;
      }
      if (st == ST_OK || st == 34) entity_found(n, s->walk, true);
      return st == 34 ? ST_OK : st;
    }
  }
  const int st = rpt_read_type_entities(s, n.walktype, s->mode, s->walk, s->walksize);
  if (st == ST_OK || st == 34) entity_found(n, s->walk, true);
  return st == 34 ? ST_OK : st;
}

// The current entity's record in the walk buffer: read again by its id when
// the buffer holds another one now.
int ensure_record(RPTSRC *s) {
  RPTNAV &n = *s->nav;
  unsigned char *w = s->walk;
  if (!n.known) {
    std::memset(w, 0, static_cast<size_t>(s->walksize));
    std::memcpy(w, n.key, ENTREF_LEN);
    return ST_OK;
  }
  if (std::memcmp(w, n.key, ENTREF_LEN) == 0 && ent_get32(w + ENT_ID_OFF) == n.id) return ST_OK;
  const int st = dict_read_by_id(n.id, w, s->walksize);
  return st == ST_OK || st == 150 ? ST_OK : msg_report_status(st);
}

int own_type(const RPTNAV &n) {
  const TYPEDESC *t = type_by_code_or_name(reinterpret_cast<const char *>(n.key), ENT_CODE_LEN);
  return t ? t->number : 0;
}

// The rows of a type held in a form field.
int next_form_row(RPTSRC *s, int *len) {
  RPTNAV &n = *s->nav;
  if (!n.known) return ST_END;
  const unsigned flags = s->def->flags;
  for (;;) {
    const int st = ensure_record(s);
    if (st != ST_OK) return st;
    if (rpt_next_form_rel(flags, &n.cur, s->walk, nullptr, &n.occ, n.row) != ST_OK) return ST_END;
    *len = rel_row_length(&n.cur) - ((flags & RPT_PAIRS_ONLY) ? RELROW_AUDIT_LEN - RELROW_PAIRS_LEN : 0);
    const TYPEDESC *to = type_by_code_or_name(reinterpret_cast<const char *>(n.row + RELROW_KEYB), ENT_CODE_LEN);
    if (n.cur.dir) {
      unsigned char a[RELKEY_LEN];
      std::memcpy(a, n.row, RELKEY_LEN);
      std::memcpy(n.row, n.row + RELROW_KEYB, RELKEY_LEN);
      std::memcpy(n.row + RELROW_KEYB, a, RELKEY_LEN);
      const RELVERB *v = rel_verb_by_code(n.cur.verb);
      std::memset(n.row + RELROW_VERB, ' ', RELROW_VERB_LEN);
      if (v && v->inv) std::memcpy(n.row + RELROW_VERB, v->inv, strnlen(v->inv, RELROW_VERB_LEN));
    }
    if (rpt_rel_filter(flags, &n.cur, own_type(n), to ? to->number : 0, n.cur.verb, n.cur.dir) == ST_OK)
      return ST_OK;
  }
}

// The rows of the entity's relationship record.
int next_stored_row(RPTSRC *s, int *len) {
  RPTNAV &n = *s->nav;
  if (n.entries < 0) {
    const int st = rel_read_record(255, reinterpret_cast<const char *>(n.key),
                                   reinterpret_cast<const char *>(n.key) + ENT_CODE_LEN, KEY_RELFORM, n.relrec);
    if (st == ST_NOTFOUND || st == ST_END) {
      n.entries = 0;
    } else if (st != ST_OK) {
      return msg_report_status(st);
    } else {
      n.entries = std::min<int>(rel_entry_count(n.relrec), REL_MAX);
    }
  }
  const unsigned flags = s->def->flags;
  while (n.entry < n.entries) {
    const RELENT e = rel_entry_at(n.relrec, n.entry++);
    int from = own_type(n), to = e.typeb;
    if (n.cur.dir) std::swap(from, to);
    if (rpt_rel_filter(flags, &n.cur, from, to, e.verb, e.dir) != ST_OK) continue;
    unsigned char other[RELKEY_LEN];
    int st = dict_key_by_id(e.idb, other);
    if (st == ST_NOTFOUND || st == ST_END) continue;  // an entity no longer there
    if (st != ST_OK) return msg_report_status(st);
    other[ENTREF_LEN] = ' ';
    st = ensure_record(s);
    if (st != ST_OK) return st;
    const RELVERB *v = rel_verb_by_code(e.verb);
    const char *text = v ? (e.dir ? v->inv : v->fwd) : "";
    *len = rel_report_row(flags, n.row, nullptr, s->walk, other, text) == -1 ? RELROW_PAIRS_LEN : RELROW_AUDIT_LEN;
    // The entity's own key as the walk has it (one not in the dictionary
    // has no record to take it from).
    std::memcpy(n.row, n.key, RELKEY_LEN);
    return ST_OK;
  }
  return ST_END;
}

int next_row(RPTSRC *s, int *len) {
  RPTNAV &n = *s->nav;
  switch (source_of(n.cur)) {
    case Source::form: return next_form_row(s, len);
    case Source::stored: return next_stored_row(s, len);
    case Source::graph: break;
  }
  // Only graphs whose diagrams can hold the type have rows (an input list
  // may name other entities).
  if (!n.known || graph_type_holds(own_type(n), &n.cur) != ST_OK) return ST_END;
  const int st = ensure_record(s);
  if (st != ST_OK) return st;
  // Rows from the diagram, with every label, annotation and count the wide
  // formats show.
  n.graph.flags |= GNAV_DIAGRAM | GNAV_WIDE;
  n.graph.defflags = s->def->flags;
  const int r = graph_next_related(&n.graph, nullptr, &n.cur, n.row, len);
  if (r == -1) return ST_END;
  return r == ST_OK ? ST_OK : ST_FAIL;
}

bool defined(const unsigned char *key) {
  int32_t id = 0;
  return dict_get_entity_id(key, &id) == ST_OK;
}

int ended(RPTSRC *s) {
  s->end = true;
  return ST_END;
}

}  // namespace

int rpt_nav_open(RPTSRC *s) {
  s->nav = new (std::nothrow) RPTNAV;
  if (!s->nav) return refuse(6);
  RPTNAV &n = *s->nav;
  n.dom = *s->reltype;
  if (s->def->flags & RPT_DOM_ALLTYPES) n.flags |= NAV_ALLTYPES;
  if ((s->def->flags & RPT_DOM_INLIST) && s->inlist >= 0) n.flags |= NAV_INLIST;
  rpt_nav_rewind(s);
  return ST_OK;
}

void rpt_nav_rewind(RPTSRC *s) {
  if (!s->nav) return;
  RPTNAV &n = *s->nav;
  n.type_on = n.entity_on = n.own_done = false;
  s->listpos = 0;
  start_iterator(n);
}

void rpt_nav_free(RPTSRC *s) {
  if (s->nav) graph_nav_end(&s->nav->graph);
  delete s->nav;
  s->nav = nullptr;
}

int rpt_read_relationships(RPTSRC *s, unsigned char *record) {
  if (!s->nav) return ended(s);
  RPTNAV &n = *s->nav;
  for (;;) {
    int st;
    if (!n.type_on) {
      st = next_type(s);
      if (st == ST_END) return ended(s);
      if (st != ST_OK) return st;
    }
    if (!n.entity_on) {
      st = next_entity(s);
      if (st == ST_END) {
        n.type_on = false;
        continue;
      }
      if (st != ST_OK) return st;
    }
    int len = 0;
    st = next_row(s, &len);
    if (st == ST_END) {
      n.entity_on = false;
      continue;
    }
    if (st != ST_OK) return st;
    if ((s->def->flags & RPT_DOM_MISSING) && defined(n.row + RELROW_KEYB)) continue;
    std::memcpy(record, n.row, static_cast<size_t>(std::min(len, s->reclen)));
    return ST_OK;
  }
}
