// The delete and rename cascades (dict/cascade.h).
#include "dict/cascade.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/graph.h"
#include "dict/graphrel.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/rlist.h"
#include "platform/status.h"
#include "ui/msg.h"
#include "ui/scr.h"

namespace {

// A write's status: failures are reported by the writer, and travel up as
// -2 so that nobody reports them again.
int wrote(int st) { return st == ST_OK ? ST_OK : ST_FAIL; }

// The status a cascade gives back: -2 stands for a failure already
// reported; any other is reported here.
int finish(int st) { return st == ST_OK || st == ST_FAIL ? st : msg_report_failure(st); }

// Looks only at the first ENT_CODE_LEN bytes, so a whole record may be passed as well as a bare
// code. An unknown code gives 0.
int type_of_code(const unsigned char *code) {
  const TYPEDESC *t = type_by_code_or_name(reinterpret_cast<const char *>(code), ENT_CODE_LEN);
  return t ? t->number : 0;
}

// A 32-character name, blank-padded, from a text that may be shorter (a
// NUL ends it) or null.
struct Name {
  // One byte more than the field, so the padded name can also be handed on as a C string.
  char text[ENT_NAME_LEN + 1];
  explicit Name(const char *s) {
    ent_pad_name(reinterpret_cast<unsigned char *>(text), s, ENT_NAME_LEN);
    text[ENT_NAME_LEN] = 0;
  }
};

// Whether the selector chooses an entry of the relationship type's and the
// verb's flags.
bool selected(int sel, bool formheld, bool v, int dir) {
  // The order of the tests matters: ALL takes every entry before any flag is looked at, and the
  // two form selectors are settled before the ones that leave form-held types out.
  if (sel == CASC_SEL_ALL) return true;
  if (sel == CASC_SEL_FORM_FWD || sel == CASC_SEL_FORM_INV)
    return formheld && v && dir == (sel == CASC_SEL_FORM_FWD ? 0 : 1);
  // These selectors act as bit masks, so one value can ask for several kinds at once. Form-held
  // relationship types never match here. A verb without the form flag is chosen by the drawn or
  // pairs bit whatever its direction; a verb with it is chosen by the shown bit when forward and
  // by the shown-in bit when inverse.
  if ((sel >= 1 && sel <= 6) || sel == CASC_SEL_PAIRS) {
    if (formheld) return false;
    if (!v) return (sel & (CASC_SEL_DRAWN | CASC_SEL_PAIRS)) != 0;
    return dir == 0 ? (sel & CASC_SEL_SHOWN) != 0 : (sel & CASC_SEL_SHOWN_IN) != 0;
  }
  return false;
}

// The count is also the index of the next free row. It rises only after a successful put, so the
// rows stay without gaps and a failed append leaves the count true.
int append(int list, int32_t *count, const CASCROW &r) {
  unsigned char row[CASC_ROW_LEN];
  casc_row_put(row, r);
  const int st = rlist_put(list, *count, row);
  if (st == ST_OK) ++*count;
  return st;
}

// A cascade's list of rows, freed on every road out.
struct RowList {
  // -1 means that no list was created, so the destructor has nothing to free when open failed or
  // was never called.
  int id = -1;
  int open() { return rlist_create_alloc(CASC_ROW_LEN, CASC_LIST_BUF, &id); }
  int32_t count() const {
    int32_t n = 0;
    rlist_count(id, &n);
    return n;
  }
  ~RowList() {
    if (id >= 0) rlist_free(id);
  }
};

// RECBUF as the cascade found it, given back at its end.
struct KeepRecbuf {
  // The cascades use RECBUF as their work area, while the caller may still have its entity there.
  // Each cascade declares this object first, so every return, early failures included, puts the
  // bytes back.
  std::vector<unsigned char> saved{RECBUF, RECBUF + RECBUF_LEN};
  ~KeepRecbuf() { std::memcpy(RECBUF, saved.data(), RECBUF_LEN); }
};

// The intent record of the project dictionary.
int intent(int32_t id, const char *name, int op) { return dict_intent_write(&dict_files[0], id, name, op); }
// Each cascade writes its intent before its first change and clears it after the last. A failure
// in between returns without clearing, so the record of the unfinished cascade stays in the
// dictionary.
int intent_clear() { return dict_intent_clear(&dict_files[0]); }
// A failed intent write may have set the flag: it is cleared again.
int intent_failed(int st) {
  intent_clear();
  return st;
}

// Reads a class 2 or 3 record of an entity: 1, 101 when there is none, or
// the failing status.
int read_rel(const char *code, const char *name, int keyclass, unsigned char *buf) {
  // Running off the end of the file and finding another key both mean that there is no such
  // record. They are folded into one status, so callers need a single test.
  const int st = rel_read_record(255, code, name, keyclass, buf);
  return st == ST_END ? ST_NOTFOUND : st;
}

// Adds every entry of the list to the record, with progress.
void add_all(int list, int32_t n, unsigned char *rec, int progress) {
  if (progress) cascade_progress(n, CASC_MSG_TO_DO);
  for (int32_t i = 0; i < n; i++) {
    unsigned char row[CASC_ROW_LEN];
    if (rlist_get(list, i, row) != ST_OK) continue;
    const CASCROW r = casc_row_get(row);
    // Changes the record in memory only; the caller has to write it. The row's id is not used,
    // because all the entries go into this one record.
    rel_apply_entry(rec, &r.e, REL_OP_ADD);
    if (progress) cascade_progress(i + 1, CASC_MSG_DONE);
  }
}

// 1 when the entity has no record of the class under `name` (buf is then
// scratch); else -2, with the refusal shown or the failure reported.
int name_free(const char *code, const char *name, int keyclass, unsigned char *buf) {
  const int st = read_rel(code, name, keyclass, buf);
  if (st == ST_OK) {
    // A record that exists is the failure here. The refusal is already on the screen, so -2 is
    // returned and finish adds no second message.
    msg_show(msg_ref(9));
    return ST_FAIL;
  }
  return st == ST_NOTFOUND ? ST_OK : msg_report_failure(st);
}

// Reads the record under the name or makes a new one; *isnew says which.
int read_or_new(const char *code, const char *name, int keyclass, unsigned char *buf, int *isnew) {
  // *isnew goes on to rel_write_record, which has to know whether the record is new or replaces
  // one. On any status other than not found it stays 0, and that status is returned for the caller
  // to judge.
  int st = read_rel(code, name, keyclass, buf);
  *isnew = 0;
  if (st == ST_NOTFOUND) {
    *isnew = 1;
    st = rel_new_record(code, name, buf);
  }
  return st;
}


}  // namespace

// The id fills bytes 0 to 3 and the entry starts at byte 4. The sorts by offset 0 and length 4
// rely on this layout to bring the rows of one entity together.
void casc_row_put(unsigned char *p, const CASCROW &r) {
  ent_put32(p, r.id);
  rel_entry_put(p + 4, r.e);
}

CASCROW casc_row_get(const unsigned char *p) {
  CASCROW r;
  r.id = ent_get32(p);
  r.e = rel_entry_get(p + 4);
  return r;
}

// Progress is shown only when the video mode kind is 0; in other modes the call does nothing.
void cascade_progress(long count, int message) {
  if (scr_video_mode_kind() == 0) msg_show_count(count, msg_ref(message));
}

// Turns the entries of one relationship record into rows, each saying which entity's record holds
// a matching entry and how that entry looks there. Rows are added behind those already in the
// list, and *count becomes the new total, so several calls can fill one list.
int rel_collect(const unsigned char *rec, int sel, int side, int list, int32_t *count) {
  int st = rlist_count(list, count);
  if (st != ST_OK) return st;
  // The record's class comes from rel_last_keyclass and not from the record, so no read of another
  // class may come between reading rec and collecting from it.
  const bool class3 = rel_last_keyclass == KEY_RELGRAPH;
  const int rectype = type_of_code(rec);
  // The id of the entity the record belongs to (the record has one of its
  // own).
  int32_t own = 0;
  if ((st = dict_get_entity_id(rec, &own)) != ST_OK) return st;
  const int n = rel_entry_count(rec);
  for (int i = 0; i < n && i < REL_MAX; i++) {
    const RELENT e = rel_entry_at(rec, i);
    // A class 3 record belongs to a graph, and its entries join two other entities, so the left
    // type is taken from the entry. In a class 2 record the left side is the record's own entity.
    const int owntype = class3 ? e.typea : rectype;
    const int k = rel_find_type(owntype, e.verb, e.typeb, e.dir);
    const RELVERB *v = rel_verb_by_code(e.verb);
    // An entry whose relationship type or verb is unknown gives no row, so a cascade leaves its
    // counterpart alone.
    if (k < 0 || !v) continue;
    const bool formheld = (reltypetab[k].flags & REL_FLAG_FORM) != 0;
    if (!selected(sel, formheld, (v->flags & VERB_FLAG_FORM) != 0, e.dir)) continue;
    const uint8_t back = e.dir ? REL_DIR_FORWARD : REL_DIR_INVERSE;
    if (side & CASC_SIDE_OWN) {
      // The row for the first entity of the pair. A plain class 2 entry is taken as it stands
      // under the record's own id.
      CASCROW r{own, e};
      // Here the row belongs to the other class, so the record's id and ida change places. Graph
      // 50 with a drawn pair 10 to 20 gives a row for entity 10 whose entry has ida 50 and idb 20.
      // Starting from entity 10's record, the pairs selector gives the row for graph 50 with ida
      // 10 and idb 20.
      if (class3 || sel == CASC_SEL_PAIRS) {
        r.id = e.ida;
        r.e.ida = own;
        r.e.typea = static_cast<uint8_t>(rectype);
      }
      if ((st = append(list, count, r)) != ST_OK) return st;
    }
    if (side & CASC_SIDE_MIRROR) {
      // The row for the opposite view of the relationship: the direction is turned round and the
      // two ends are exchanged.
      CASCROW r{e.idb, e};
      r.e.dir = back;
      // With graph 50 and the pair 10 to 20, this makes a row for entity 20 whose entry has ida 50
      // and idb 10.
      if (class3) {
        r.e.ida = own;
        r.e.typea = static_cast<uint8_t>(rectype);
        r.e.idb = e.ida;
        r.e.typeb = e.typea;
      } else if (sel != CASC_SEL_PAIRS) {
        // A plain entry from 10 to 20 becomes a row for entity 20 that points back to 10; ida
        // stays as it is.
        r.e.idb = own;
        r.e.typeb = static_cast<uint8_t>(rectype);
      } else {
        // The graph's class 3 record may hold the pair from the other end. Entity 10 with graph 50
        // and partner 20 gives a second row for graph 50, now with ida 20 and idb 10.
        r.id = e.ida;
        r.e.ida = e.idb;
        r.e.typea = e.typeb;
        r.e.idb = own;
        r.e.typeb = static_cast<uint8_t>(rectype);
      }
      if ((st = append(list, count, r)) != ST_OK) return st;
    }
  }
  return ST_OK;
}

int rel_rows_sort(int list, int offset, int length, char kind, int32_t *count) {
  int st = rlist_count(list, count);
  // One or two rows are left unsorted, since equal ids are next to each other anyway and that is
  // all the removal needs. A caller can't count on two rows being in ascending order.
  if (st != ST_OK || *count <= 2) return st;
  RLSORTSPEC spec{kind, static_cast<uint16_t>(offset), static_cast<uint16_t>(length), 1};
  return rlist_sort(list, &spec);
}

// Takes the entries of the rows out of the records they name. Rows with the same id must be
// adjacent, because a record is read when the id changes and written when it changes again: ids 5,
// 5, 9 cost two reads and two writes. With read 0, buf must already hold the record of the first
// row's entity.
int rel_remove_from_related(int list, int32_t first, unsigned char *buf, int keyclass, int read,
                            int progress) {
  int32_t n = 0;
  int st = rlist_count(list, &n);
  if (st != ST_OK) return st;
  if (progress) cascade_progress(n - first, CASC_MSG_TO_DO);
  // Holds the entity code followed by the name. The extra zero byte ends the name, so both parts
  // can be passed on as pointers into this one buffer.
  unsigned char key[ENTREF_LEN + 1] = {};
  bool held = false;        // buf holds the record of `current`
  bool gone = false;        // the current entity is not in the dictionary
  bool have = !read;        // a record of the first entity is held already
  int32_t current = 0;
  long done = 0;
  auto write_back = [&]() -> int {
    if (!held) return ST_OK;
    // Cleared before the write, so the record is not written a second time whatever the write
    // returns.
    held = false;
    return wrote(rel_write_record(255, reinterpret_cast<const char *>(key),
                                  reinterpret_cast<const char *>(key) + ENT_CODE_LEN, keyclass, buf, 0));
  };
  for (int32_t i = first; i < n; i++) {
    unsigned char raw[CASC_ROW_LEN];
    if ((st = rlist_get(list, i, raw)) != ST_OK) return st;
    const CASCROW r = casc_row_get(raw);
    // The first row is tested by its index, because current starts at 0 and an id of 0 would
    // otherwise look like a group already begun.
    if (i == first || r.id != current) {
      // The finished record has to be written before buf is used for the next entity, or its
      // removals would be lost.
      if ((st = write_back()) != ST_OK) return st;
      current = r.id;
      gone = false;
      st = dict_key_by_id(current, key);
      if (st == ST_NOTFOUND || st == ST_END) {
        gone = true;  // deleted since the entry was written: nothing to change
      } else if (st != ST_OK) {
        return msg_report_failure(st);
      } else if (have) {
        // The caller's record is used for the first group only, without a read.
        held = true;
      } else {
        st = read_rel(reinterpret_cast<const char *>(key), reinterpret_cast<const char *>(key) + ENT_CODE_LEN,
                      keyclass, buf);
        if (st == ST_OK) {
          held = true;
        } else if (st != ST_NOTFOUND) {
          // An entity that exists but has no record of this class is no error: held stays false
          // and its rows only count as progress.
          return msg_report_failure(st);
        }
      }
      // Dropped even when the first entity is gone, so that the second group reads its own record
      // and does not take the caller's buffer for it.
      have = false;
    }
    if (held && !gone) rel_remove_entry(&r.e, buf);
    if (progress) cascade_progress(++done, CASC_MSG_DONE);
  }
  // The last group has no change of id behind it, so it is written here. With no rows nothing is
  // held and the result is 1.
  return write_back();
}

int rel_move_record(const char *oldcode, const char *oldname, const char *newcode, const char *newname,
                    int keyclass, unsigned char *buf) {
  const Name from(oldname), to(newname);
  // Checked before the old record is read, since both use buf. A record already under the new name
  // stops the move with nothing changed.
  int st = name_free(newcode, to.text, keyclass, buf);
  if (st != ST_OK) return st;
  st = read_rel(oldcode, from.text, keyclass, buf);
  // Without an old record there is nothing to move, which counts as success.
  if (st == ST_NOTFOUND) return ST_OK;
  if (st != ST_OK) return msg_report_failure(st);
  // The record carries its own key, so the code and name inside it must change along with the key
  // it is written under.
  std::memcpy(buf, newcode, ENT_CODE_LEN);
  std::memcpy(buf + ENT_CODE_LEN, to.text, ENT_NAME_LEN);
  int32_t id = 0;
  // The relationship record has an id of its own, apart from the entity's, and the moved one takes
  // the next id of the new type.
  ent_next_id(type_by_code_or_name(newcode, ENT_CODE_LEN), &id);
  ent_put32(buf + ENT_ID_OFF, id);
  // The new record is written before the old one is deleted, so a failure between the two leaves
  // the entries stored twice and not lost.
  st = rel_write_record(255, newcode, to.text, keyclass, buf, 1);
  if (st != ST_OK) return ST_FAIL;
  st = rel_delete_record(255, oldcode, from.text, keyclass);
  return st == ST_OK ? ST_OK : msg_report_failure(st);
}

// Changes the entity's name inside one graph's diagram file; a null newname blanks it. A graph
// that is no longer in the dictionary gives the status of dict_key_by_id unchanged, which lets the
// cascades pass over it.
int graph_rename_entity(int32_t graphid, int enttype, const char *oldname, const char *newname) {
  unsigned char key[ENTREF_LEN + 1] = {};
  int st = dict_key_by_id(graphid, key);
  if (st != ST_OK) return st;
  TYPEDESC *t = type_by_code_or_name(reinterpret_cast<const char *>(key), ENT_CODE_LEN);
  if (!t) return ST_FAIL;
  DICTCUR cur;
  dict_cursor_init(&dict_files[0], &cur, t, KEY_ENTITY);
  // The record's first 200 bytes, or as far as its file name reaches.
  const int len = std::min<int>(RECBUF_LEN, std::max<int>(CASC_GRAPH_REC, t->fnoff + 12));
  // The graph's record goes into a buffer of its own and not into RECBUF, where the content rename
  // still holds the relationship record it will collect from next.
  std::vector<unsigned char> rec(static_cast<size_t>(len), 0);
  st = dict_read_ge(&cur, rec.data(), len, reinterpret_cast<const char *>(key) + ENT_CODE_LEN, ENT_NAME_LEN, 0);
  // The cursor lives on this stack frame, so the dictionary must not keep pointing to it after the
  // return.
  if (dict_files[0].current == &cur) dict_files[0].current = nullptr;
  if (st != ST_OK && st != 150) return st;
  const std::string file = graph_file_name(rec.data(), len);
  if (file.empty()) return ST_OK;  // no diagram drawn yet
  GRAPHHDR hdr;
  GRSTREAM *s = graph_open(file.c_str(), GRAPH_INDEXED, &hdr);
  // A diagram file that can't be opened or is empty holds no name to change and counts as done.
  // Any other status stops the cascade.
  if (!s) return hdr.status == GRAPH_ERR_OPEN || hdr.status == GRAPH_ERR_EMPTY ? ST_OK : static_cast<int>(hdr.status);
  int symbol = 0, count = 0;
  st = ST_OK;
  // A type that is mapped as a connection is handled only as one: if this graph type has no
  // connection symbol for it, nothing is changed and the objects are not tried.
  if (conn_map_by_entity(enttype, nullptr) == ST_OK) {
    if (conn_symbol_for_entity(enttype, &symbol, t->number) == ST_OK)
      st = graph_rename_connections(s, &hdr, oldname, newname ? newname : "", &count, symbol);
  } else if (obj_symbol_for_entity(enttype, &symbol, t->number) == ST_OK) {
    st = graph_rename_objects(s, &hdr, oldname, newname ? newname : "", &count, symbol);
  }
  // Reached whether the renaming worked or not, so the tables and the stream are released on both
  // roads and st still carries the result.
  graph_free_tables(&hdr);
  graph_close(s);
  return st;
}

namespace {

int run_graph_delete(const char *code, const char *name, int32_t id, int progress) {
  const KeepRecbuf keep;
  const Name n(name);
  RowList rows;
  int st = rows.open();
  if (st != ST_OK) return st;
  // Written before anything else changes, so a cascade that is broken off can be known by its
  // intent.
  if ((st = intent(id, nullptr, INTENT_GRAPH_DELETE)) != ST_OK) return intent_failed(st);
  int32_t count = 0;
  // Both passes fill the same list. Shown entries need only the mirror side, because the graph's
  // own record is deleted whole below. Drawn pairs need both sides, because each of the two joined
  // entities has an entry that names this graph.
  for (const auto &[keyclass, sel, side] : {std::tuple{KEY_RELFORM, CASC_SEL_SHOWN, CASC_SIDE_MIRROR},
                                            std::tuple{KEY_RELGRAPH, CASC_SEL_DRAWN, CASC_SIDE_BOTH}}) {
    st = read_rel(code, n.text, keyclass, RECBUF);
    if (st == ST_OK) st = rel_collect(RECBUF, sel, side, rows.id, &count);
    // A graph may lack either record; that only means no rows from that pass.
    if (st != ST_OK && st != ST_NOTFOUND) return st;
  }
  if ((st = rel_rows_sort(rows.id, 0, 4, 'B', &count)) != ST_OK) return st;
  if ((st = rel_remove_from_related(rows.id, 0, RECBUF, KEY_RELFORM, 1, progress)) != ST_OK) return st;
  // The graph's own records go last, once the entries in the related records that point to them
  // are gone.
  for (int keyclass : {KEY_RELFORM, KEY_RELGRAPH}) {
    st = rel_delete_record(255, code, n.text, keyclass);
    if (st != ST_OK) return msg_report_failure(st);
  }
  return intent_clear();
}

int run_content_delete(const char *code, const char *name, int32_t id, int progress) {
  const KeepRecbuf keep;
  const Name n(name);
  // Two lists, because the removals go to records of different classes: rows to the class 2
  // records of entities and graphs, pairs to the class 3 records of graphs.
  RowList rows, pairs;
  int st = rows.open();
  if (st == ST_OK) st = pairs.open();
  if (st != ST_OK) return st;
  if ((st = intent(id, nullptr, INTENT_CONTENT_DELETE)) != ST_OK) return intent_failed(st);
  st = read_rel(code, n.text, KEY_RELFORM, RECBUF);
  // An entity without relationships is finished at once, but the intent just written has to be
  // taken back.
  if (st == ST_NOTFOUND) return intent_clear();
  if (st != ST_OK) return st;
  const int type = type_of_code(reinterpret_cast<const unsigned char *>(code));
  int32_t count = 0, graphs = 0, npairs = 0;
  // The graphs that show the entity first: their diagrams lose its name.
  st = rel_collect(RECBUF, CASC_SEL_SHOWN_IN, CASC_SIDE_MIRROR, rows.id, &graphs);
  // These rows are added behind the first graphs rows, so the mirror rows of the graphs stay at
  // the front until the sort. The own-side rows take the entries out of the entity's own record as
  // well.
  for (const auto &[sel, side] : {std::pair{CASC_SEL_DRAWN, CASC_SIDE_MIRROR}, std::pair{CASC_SEL_SHOWN_IN, CASC_SIDE_OWN},
                                  std::pair{CASC_SEL_DRAWN, CASC_SIDE_OWN}})
    if (st == ST_OK) st = rel_collect(RECBUF, sel, side, rows.id, &count);
  if (st == ST_OK) st = rel_collect(RECBUF, CASC_SEL_PAIRS, CASC_SIDE_BOTH, pairs.id, &npairs);
  if (st != ST_OK) return st;
  // The graph ids are copied out now, because the sort below mixes the front rows with the others.
  std::vector<int32_t> shown;
  for (int32_t i = 0; i < graphs; i++) {
    unsigned char raw[CASC_ROW_LEN];
    if ((st = rlist_get(rows.id, i, raw)) != ST_OK) return st;
    shown.push_back(casc_row_get(raw).id);
  }
  if ((st = rel_rows_sort(rows.id, 0, 4, 'B', &count)) != ST_OK) return st;
  if ((st = rel_remove_from_related(rows.id, 0, RECBUF, KEY_RELFORM, 1, progress)) != ST_OK) return st;
  for (int32_t g : shown) {
    // The null new name blanks the entity's name in the diagram.
    st = graph_rename_entity(g, type, n.text, nullptr);
    if (st == ST_NOTFOUND || st == ST_END) continue;  // the graph is gone
    if (st != ST_OK) return msg_report_failure(st);
  }
  if ((st = rel_rows_sort(pairs.id, 0, 4, 'B', &npairs)) != ST_OK) return st;
  // The graphs' class 3 records lose the drawn pairs in which this entity was either end.
  if ((st = rel_remove_from_related(pairs.id, 0, RECBUF, KEY_RELGRAPH, 1, progress)) != ST_OK) return st;
  return intent_clear();
}

int run_graph_rename(const char *code, const char *oldname, int32_t id, const char *newname,
                             int progress) {
  const KeepRecbuf keep;
  const Name from(oldname), to(newname);
  // A class 3 record under the new name stops the rename before anything
  // is written.
  int st = name_free(code, to.text, KEY_RELGRAPH, RECBUF);
  if (st != ST_OK) return st;
  RowList rows;
  if ((st = rows.open()) != ST_OK) return st;
  if ((st = intent(id, to.text, INTENT_GRAPH_RENAME)) != ST_OK) return intent_failed(st);
  int32_t count = 0;
  st = read_rel(code, from.text, KEY_RELFORM, RECBUF);
  // Only the own side is collected. Entries name entities by id and not by name, so the related
  // records stay right after a rename and only this graph's record has to move.
  if (st == ST_OK) st = rel_collect(RECBUF, CASC_SEL_SHOWN, CASC_SIDE_OWN, rows.id, &count);
  if (st != ST_OK && st != ST_NOTFOUND) return st;
  if (count > 0) {
    int isnew = 0;
    // A class 2 record may already exist under the new name; the entries are then added to it.
    if ((st = read_or_new(code, to.text, KEY_RELFORM, RECBUF, &isnew)) != ST_OK) return st;
    add_all(rows.id, count, RECBUF, progress);
    st = rel_write_record(255, code, to.text, KEY_RELFORM, RECBUF, isnew);
    if (st != ST_OK) return ST_FAIL;
    // RECBUF held the new record until now. The old one is read again, so that the entries are
    // taken out of the right record.
    st = read_rel(code, from.text, KEY_RELFORM, RECBUF);
    if (st != ST_OK) return msg_report_failure(st);
    // Read is 0 because RECBUF already holds the old record, and all rows have the graph's own id.
    // The write goes to the key found for that id, so the graph itself must still have its old
    // name when this cascade runs.
    if ((st = rel_remove_from_related(rows.id, 0, RECBUF, KEY_RELFORM, 0, progress)) != ST_OK) return st;
  }
  // The class 3 record needs no merging, since the new name was found free at the start; it moves
  // whole.
  if ((st = rel_move_record(code, from.text, code, to.text, KEY_RELGRAPH, RECBUF)) != ST_OK) return st;
  return intent_clear();
}

int run_content_rename(const char *code, const char *oldname, int32_t id, const char *newname,
                               int progress) {
  const KeepRecbuf keep;
  const Name from(oldname), to(newname);
  RowList rows;
  int st = rows.open();
  if (st != ST_OK) return st;
  if ((st = intent(id, to.text, INTENT_CONTENT_RENAME)) != ST_OK) return intent_failed(st);
  st = read_rel(code, from.text, KEY_RELFORM, RECBUF);
  // Nothing recorded: the entity's own rename writes and clears its intent.
  if (st == ST_NOTFOUND) return ST_OK;
  if (st != ST_OK) return st;
  const int type = type_of_code(reinterpret_cast<const unsigned char *>(code));
  int32_t count = 0;
  // The mirror side gives rows whose id is a graph that shows the entity, which is what the
  // diagram renaming needs.
  if ((st = rel_collect(RECBUF, CASC_SEL_SHOWN_IN, CASC_SIDE_MIRROR, rows.id, &count)) != ST_OK) return st;
  for (int32_t i = 0; i < count; i++) {
    unsigned char raw[CASC_ROW_LEN];
    if ((st = rlist_get(rows.id, i, raw)) != ST_OK) return st;
    const CASCROW r = casc_row_get(raw);
    // Only forward rows with verb 1 and a graph on the left lead to a diagram; the others are
    // passed over.
    if (type_is_graph(r.e.typea) != ST_OK || r.e.verb != 1 || r.e.dir != REL_DIR_FORWARD) continue;
    st = graph_rename_entity(r.id, type, from.text, to.text);
    if (st == ST_NOTFOUND || st == ST_END) continue;  // the graph is gone
    if (st != ST_OK) return msg_report_failure(st);
  }
  // The list is used again for the entries to move, so the graph rows must go first, or they would
  // be added to the renamed record as well.
  if ((st = rlist_set_count(rows.id, 0)) != ST_OK) return st;
  count = 0;
  if ((st = rel_collect(RECBUF, CASC_SEL_OWN, CASC_SIDE_OWN, rows.id, &count)) != ST_OK) return st;
  if (count > 0) {
    int isnew = 0;
    if ((st = read_or_new(code, to.text, KEY_RELFORM, RECBUF, &isnew)) != ST_OK) return st;
    add_all(rows.id, count, RECBUF, progress);
    // As in the graph rename, the new record is stored before the old one loses its entries.
    if (rel_write_record(255, code, to.text, KEY_RELFORM, RECBUF, isnew) != ST_OK) return ST_FAIL;
    st = read_rel(code, from.text, KEY_RELFORM, RECBUF);
    if (st != ST_OK) return msg_report_failure(st);
    for (int32_t i = 0; i < count; i++) {
      unsigned char raw[CASC_ROW_LEN];
      if ((st = rlist_get(rows.id, i, raw)) != ST_OK) return st;
      const CASCROW r = casc_row_get(raw);
      // All rows belong to this one record, so the entries are taken out in memory and the record
      // is written once, after the loop, under the old name given by the caller.
      rel_remove_entry(&r.e, RECBUF);
    }
    if (rel_write_record(255, code, from.text, KEY_RELFORM, RECBUF, 0) != ST_OK) return ST_FAIL;
  }
  return intent_clear();
}

}  // namespace

// This and the three functions below only pass the result through finish. By then RECBUF is
// restored and the lists are freed, so a message for a failure not yet reported appears after the
// clean-up.
int rel_cascade_graph_delete(const char *code, const char *name, int32_t id, int progress) {
  return finish(run_graph_delete(code, name, id, progress));
}

int rel_cascade_content_delete(const char *code, const char *name, int32_t id, int progress) {
  return finish(run_content_delete(code, name, id, progress));
}

int rel_cascade_graph_rename(const char *code, const char *oldname, int32_t id, const char *newname,
                             int progress) {
  return finish(run_graph_rename(code, oldname, id, newname, progress));
}

int rel_cascade_content_rename(const char *code, const char *oldname, int32_t id, const char *newname,
                               int progress) {
  return finish(run_content_rename(code, oldname, id, newname, progress));
}
