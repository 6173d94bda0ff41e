// The relationship records of a built project dictionary: derived through
// the dictionary store, and written for its diagrams (see dictbuild.h).
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/graph.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/relrec.h"
#include "dict/relrow.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "tools/dictbuild/dictbuild.h"
#include "ui/shared.h"

namespace {

// A path made absolute against the current directory, with '/' and a
// trailing '/' when it names a directory.
std::string absolute(std::string p, bool dir) {
  for (char &c : p)
    if (c == '\\')
      c = '/';
  // The directory itself is written as an empty path here, so the next step yields just the
  // current directory and a slash rather than one ending in "/.".
  if (p == "." || p == "./")
    p.clear();  // the current directory itself
  // With the current directory "/w", "lib\x" has become "lib/x" and now becomes "/w/lib/x". The
  // path is never empty after this step, which the look at its last character below relies on.
  if (p.empty() || p[0] != '/')
    p = psys_cwd() + "/" + p;
  if (dir && p.back() != '/')
    p += '/';
  return p;
}

// Puts the current directory, the shared block and the clock back, and
// closes the dictionary, on every road.
struct Session {
  // These are captured when the object is made, so it must exist before the directory, the shared
  // block or the clock is changed.
  std::string oldcwd = psys_cwd();
  SHAREDBLK block = shared_blk;
  bool fixed_clock = pt_is_fixed();
  ~Session() {
    // The store is closed and released first, while the directory and shared block it was opened
    // under still stand.
    dict_close_all();
    dict_release_all();
    if (meta_loaded)
      meta_free();
    meta_reset_types();
    psys_chdir(oldcwd.c_str());
    shared_blk = block;
    if (!fixed_clock)
      pt_real();
  }
};

// An entity found in the dictionary. The reference is the three-letter type code followed directly
// by the padded name, the form in which the store looks it up.
struct Shown {
  unsigned char ref[ENTREF_LEN];
  int32_t id;
  uint8_t type;
};

// The entity with that type and name, when the dictionary holds it.
bool shown(int type, const std::string &name, Shown &out) {
  const TYPEDESC *t = type_by_number(type);
  if (!rel_type_known(t) || name.empty())
    return false;
  std::memcpy(out.ref, t->code, ENT_CODE_LEN);
  ent_pad_name(out.ref + ENT_CODE_LEN, name.c_str(), ENT_NAME_LEN);
  out.type = static_cast<uint8_t>(type);
  return dict_get_entity_id(out.ref, &out.id) == ST_OK;
}

// Direction 0 is the forward entry and 1 its inverse. Origin 0 sets the entries written for
// diagrams apart from those derived from forms, which carry 255.
RELENT entry(int32_t ida, uint8_t typea, int32_t idb, uint8_t typeb, int verb, int dir) {
  RELENT e;
  e.ida = ida;
  e.typea = typea;
  e.idb = idb;
  e.typeb = typeb;
  e.verb = static_cast<uint8_t>(verb);
  e.dir = static_cast<uint8_t>(dir);
  e.origin = 0;
  return e;
}

// Adds an entry to the relationship record of key class `keyclass` of the
// entity: 1, or the failing status.
int add_entry(const Shown &owner, int keyclass, const RELENT &e) {
  const char *code = reinterpret_cast<const char *>(owner.ref);
  const char *name = code + ENT_CODE_LEN;
  int st = rel_read_record(owner.type, code, name, keyclass, RECBUF);
  // Only a record that does not exist is started afresh. Any other read failure is returned, since
  // writing an empty record in its place would lose the entries already stored.
  const bool isnew = st == ST_NOTFOUND;
  if (isnew)
    st = rel_new_record(code, name, RECBUF);
  if (st != ST_OK)
    return st;
  // A refused entry is reported as REL_MAX whatever status the call gave, and the stored record
  // stays untouched because the write comes after.
  if (rel_apply_entry(RECBUF, &e, REL_OP_ADD) != ST_OK)
    return REL_MAX;
  return rel_write_record(owner.type, code, name, keyclass, RECBUF, isnew);
}

// The ends of a connection in the order they are drawn.
std::pair<const GROBJ *, const GROBJ *> ends(const GRDOC &doc, const GRCONN &c, const GRAPHENT *g) {
  const GROBJ *a = nullptr, *b = nullptr;
  // The first object with a matching number wins. The two tests are independent, so a connection
  // from an object to itself finds both of its ends.
  for (const GROBJ &o : doc.objs) {
    if (o.num[2] == c.num[1] && !a)
      a = &o;
    if (o.num[2] == c.num[2] && !b)
      b = &o;
  }
  if (!a || !b)
    return {nullptr, nullptr};
  // Value 1 means drawn backwards. Value 3 orders the ends by position when the graph type asks
  // for it: by num[1], or by num[0] when bit 2 of b1 is set. With bit 2 clear and num[1] of 10 for
  // a and 4 for b, they swap and b comes first.
  if (c.num[3] == 1) {
    std::swap(a, b);
  } else if (c.num[3] == 3 && g && (g->b1 & 1)) {
    const bool swap = (g->b1 & 2) ? (a->num[0] > b->num[0] || (a->num[0] == b->num[0] && a->num[1] < b->num[1]))
                                  : (a->num[1] < b->num[1] || (a->num[1] == b->num[1] && a->num[0] > b->num[0]));
    if (swap)
      std::swap(a, b);
  }
  return {a, b};
}

// The entries of one graph entity's diagram.
int diagram_entries(const Shown &g, const std::string &file, std::string &err) {
  GRDOC doc;
  int st = graph_read_doc(file.c_str(), doc);
  if (st != GRAPH_OK) {
    err = file + ": the diagram cannot be read (status " + std::to_string(st) + ")";
    return 0;
  }
  // Stays null when the type has no entry, and ends() then leaves out the ordering by position.
  GRAPHENT *gt = nullptr;
  graph_type_entry(g.type, &gt);
  auto object_entity = [&](const GROBJ &o, Shown &out) {
    OBJMAP *m = nullptr;
    return obj_map_by_symbol(g.type, o.num[3], &m) == ST_OK && shown(m->entity, o.name, out);
  };
  std::vector<Shown> all;
  for (const GROBJ &o : doc.objs) {
    Shown x;
    if (object_entity(o, x))
      all.push_back(x);
  }
  struct Link {
    Shown x, y;
    int verb;
  };
  std::vector<Link> links;
  for (const GRCONN &c : doc.conns) {
    // A connection symbol without a mapping adds neither an entity nor a link.
    CONNMAP *m = nullptr;
    if (conn_map_by_symbol(g.type, c.num[21], &m) != ST_OK)
      continue;
    Shown ce;
    // A named connection can be an entity itself. It joins the drawn objects even when its ends
    // cannot be resolved.
    if (c.named && shown(m->entity, c.name, ce))
      all.push_back(ce);
    const auto [a, b] = ends(doc, c, gt);
    Link l{};
    l.verb = m->more[0];
    if (a && b && l.verb && object_entity(*a, l.x) && object_entity(*b, l.y))
      links.push_back(l);
  }
  auto put = [&](const Shown &owner, int keyclass, const RELENT &e) {
    st = add_entry(owner, keyclass, e);
    if (st != ST_OK)
      err = file + ": a relationship record cannot be written (status " + std::to_string(st) + ")";
    return st == ST_OK;
  };
  // Nothing is written until the whole diagram is collected. Each drawn entity gets a pair: the
  // graph's record names the entity forward, the entity's record names the graph as inverse.
  for (const Shown &x : all)
    if (!put(g, KEY_RELFORM, entry(g.id, g.type, x.id, x.type, 1, 0)) ||
        !put(x, KEY_RELFORM, entry(g.id, g.type, g.id, g.type, 1, 1)))
      return 0;
  // A link writes four entries. For ORDER to CUSTOMER with verb 2, ORDER's record gets CUSTOMER
  // with direction 0, CUSTOMER's gets ORDER with direction 1, and the graph's KEY_RELGRAPH record
  // gets both directions.
  for (const Link &l : links)
    if (!put(l.x, KEY_RELFORM, entry(g.id, g.type, l.y.id, l.y.type, l.verb, 0)) ||
        !put(l.y, KEY_RELFORM, entry(g.id, g.type, l.x.id, l.x.type, l.verb, 1)) ||
        !put(g, KEY_RELGRAPH, entry(l.x.id, l.x.type, l.y.id, l.y.type, l.verb, 0)) ||
        !put(g, KEY_RELGRAPH, entry(l.y.id, l.y.type, l.x.id, l.x.type, l.verb, 1)))
      return 0;
  return 1;
}

std::string trimmed_field(const unsigned char *p, int n) {
  std::string s(reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), n));
  while (!s.empty() && s.back() == ' ')
    s.pop_back();
  return s;
}

}  // namespace

int db_derive(const DBSOURCE &src, const char *setpath, const char *sysdir, std::string &err,
              const char *workdir) {
  // Both paths are resolved before the directory changes, because a relative one would otherwise
  // be taken from the set's directory.
  const std::string set = absolute(setpath, false);
  const size_t slash = set.rfind('/');
  std::string setdir = set.substr(0, slash + 1), base = set.substr(slash + 1);
  if (workdir) {
    // The set below the directory worked in, named from it.
    const std::string dir = absolute(*workdir ? workdir : ".", true);
    // The directory ends in a slash, so "/w/" does not match a set in "/w2/".
    if (set.compare(0, dir.size(), dir) != 0) {
      err = set + ": does not lie below " + dir;
      return 0;
    }
    setdir = dir;
    base = set.substr(dir.size());
  }
  std::string sys = absolute(sysdir, true);
  Session session;
  if (psys_chdir(setdir.c_str()) != 0) {
    err = setdir + ": cannot change to the directory";
    return 0;
  }
  // The shared block holds 39 characters of the system directory: a longer
  // one is named from the set's directory.
  shared_blk = SHAREDBLK{};
  std::string tried;
  if (sb_set_sysdir(shared_blk, sys, tried) != ST_OK) {
    err = sys + ": the system directory's path does not fit the shared block, not even as " + tried;
    return 0;
  }
  std::memcpy(shared_blk.user, src.stamp_user.data(), std::min<size_t>(src.stamp_user.size(), 16));
  // The date is yymmdd: 261226 gives year 26, month 12, day 26, hence 2026. Years 28 to 99 fall in
  // the 1900s.
  const int yy = static_cast<int>(src.stamp_date / 10000);
  pt_set(PTIME{yy < 28 ? 2000 + yy : 1900 + yy, static_cast<int>(src.stamp_date / 100 % 100),
               static_cast<int>(src.stamp_date % 100), 0, 0, 0, 0});
  psys_setenv("FORM", sys.c_str(), true);
  sb_load_mode = 'A';
  int st = dict_open(&dict_files[0], base.c_str(), 0, 15, 15);
  if (st != ST_OK) {
    err = set + ": cannot open through the dictionary store (status " + std::to_string(st) + ")";
    return 0;
  }
  // Each entity as a save derives it, in source order.
  for (const DBREC &r : src.recs) {
    TYPEDESC *t = type_by_number(r.img[1]);
    if (r.img[0] != KEY_ENTITY || !t)
      continue;
    dict_type_attach_cursor(t);
    // The entity is read back from the store by its padded name, so the derivation works on the
    // stored record with the type's cursor placed on it.
    st = dict_read_ge(t->cursor, RECBUF, RECBUF_LEN, reinterpret_cast<const char *>(r.img.data() + 2),
                      ENT_NAME_LEN, 0);
    if (st == ST_OK)
      st = rel_derive_from_record(t->cursor, RECBUF, 0, REL_DERIVE_ADD);
    if (st != ST_OK) {
      err = "line " + std::to_string(r.line) + ": relationship records not derived (status " +
            std::to_string(st) + ")";
      return 0;
    }
  }
  // The diagrams of the graph entities.
  for (const DBREC &r : src.recs) {
    const TYPEDESC *t = type_by_number(r.img[1]);
    if (r.img[0] != KEY_ENTITY || !t || type_is_graph(t->number) != ST_OK || t->fnoff < ENT_DATA_OFF ||
        t->fnoff + 12 > RECBUF_LEN)
      continue;
    const std::string file = trimmed_field(r.img.data() + t->fnoff, 12);
    Shown g;
    // A graph entity that names no diagram file is passed over without an error.
    if (file.empty() || !shown(t->number, trimmed_field(r.img.data() + 2, ENT_NAME_LEN), g))
      continue;
    if (!diagram_entries(g, file, err))
      return 0;
  }
  // Closed here rather than left to the session, whose destructor could not report a failure.
  st = dict_close(&dict_files[0]);
  if (st != ST_OK) {
    err = set + ": cannot close (status " + std::to_string(st) + ")";
    return 0;
  }
  return 1;
}
