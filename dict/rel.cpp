// Look-ups in the verb and relationship-type tables, the text form of a
// relationship type, relationship rows, the relationship-type iterator, the
// reading of relationship-field occurrences and the graph maps.
//
// Tables that a load did not build (null pointers) are searched as empty.
#include "dict/rel.h"

#include <cstring>

#include "dict/meta.h"
#include "platform/status.h"
#include "ui/util.h"

namespace {

// Verb by a text of n characters, trimmed; null for a blank text.
RELVERB *verb_by_text(const char *text, int n, int *inverse) {
  // The lengths must agree as well as the letters, so "Contain" does not find "Contains". Within a
  // verb the forward text is tried first: a verb with the same text both ways is reported as
  // forward. When nothing matches, *inverse is left as it was.
  int len = string_trimlen(text, n);
  if (len <= 0 || !relverbtab) return nullptr;
  for (RELVERB *v = relverbtab; v->code != 0xFF; v++) {
    if (v->fwd && static_cast<int>(std::strlen(v->fwd)) == len && string_nicmp(v->fwd, text, len) == 0) {
      if (inverse) *inverse = 0;
      return v;
    }
    if (v->inv && static_cast<int>(std::strlen(v->inv)) == len && string_nicmp(v->inv, text, len) == 0) {
      if (inverse) *inverse = 1;
      return v;
    }
  }
  return nullptr;
}

// The code is looked up by its text on each call, so it follows whatever verb table is loaded; -1
// means that the table has no such verb.
int contains_code() {
  int inv = 0;
  RELVERB *v = verb_by_text("Contains", 8, &inv);
  return v ? v->code : -1;
}

}  // namespace

// ---- verbs -------------------------------------------------------------------

RELVERB *rel_verb_by_code(int code) {
  // 0xFF marks the end of the table and can therefore never be a verb's code.
  if (!relverbtab || code < 0 || code >= 0xFF) return nullptr;
  for (RELVERB *v = relverbtab; v->code != 0xFF; v++)
    if (v->code == code) return v;
  return nullptr;
}

RELVERB *rel_verb_by_text(const char *text, int *inverse) {
  // Set before the search, so the caller reads 0 even for a null or unknown text.
  if (inverse) *inverse = 0;
  // A shorter text ended by a NUL is read only up to its NUL.
  return text ? verb_by_text(text, static_cast<int>(strnlen(text, 32)), inverse) : nullptr;
}

int rel_verb_code(const char *text, int *inverse) {
  RELVERB *v = rel_verb_by_text(text, inverse);
  return v ? v->code : -2;
}

// ---- relationship types ----------------------------------------------------

int rel_type_ends(RELTYPE *e, TYPEDESC **from, TYPEDESC **to) {
  if (!e) return ST_FAIL;
  TYPEDESC *a = type_by_number(e->from);
  TYPEDESC *b = type_by_number(e->to);
  // With dir set the relationship is read from its other end, so the two types change places.
  if (e->dir) std::swap(a, b);
  if (from) *from = a;
  if (to) *to = b;
  return a && b ? ST_OK : ST_FAIL;
}

// Builds "end verb end", each end being a 3-character code or, in mode 32, the type's trimmed
// name. The caller's buffer must hold both ends, the verb, two blanks and the zero byte: two codes
// around an 8-character verb need 3 + 1 + 8 + 1 + 3 + 1 = 17 bytes.
int rel_format_type(RELTYPE *e, char *out, int mode) {
  if (!out) return ST_FAIL;
  // Any failure below leaves an empty string behind.
  out[0] = 0;
  TYPEDESC *a = nullptr, *b = nullptr;
  if (rel_type_ends(e, &a, &b) != ST_OK) return ST_FAIL;
  RELVERB *v = rel_verb_by_code(e->verb);
  if (!v) return ST_FAIL;
  const char *verb = e->dir ? v->inv : v->fwd;
  auto end_text = [mode](const TYPEDESC *d, char *p) {
    if (mode == 32 && d->name) {
      int n = string_trimlen(d->name, static_cast<int>(std::strlen(d->name)));
      std::memcpy(p, d->name, static_cast<size_t>(n));
      return n;
    }
    std::memcpy(p, d->code, 3);
    return 3;
  };
  char *p = out;
  p += end_text(a, p);
  *p++ = ' ';
  size_t vl = std::strlen(verb);
  std::memcpy(p, verb, vl);
  p += vl;
  *p++ = ' ';
  p += end_text(b, p);
  *p = 0;
  return ST_OK;
}

int rel_find_type(int from, int verb, int to, int inverse) {
  if (!reltypetab) return -1;
  // The table holds only the forward direction. A search from 5 to 2 with the inverse verb thus
  // looks for the entry from 2 to 5.
  if (inverse) std::swap(from, to);
  for (int i = 0; !rel_is_end(reltypetab[i]); i++) {
    const RELTYPE &e = reltypetab[i];
    if (e.from == from && e.verb == verb && e.to == to) return i;
  }
  return -1;
}

// Takes the text apart from both ends, as the verb may itself contain blanks. In "ABC Contains
// XYZ" the length is 16, the blanks are at 3 and 12, and the verb is the 16 - 8 = 8 characters
// from position 4. Only 3-character codes are accepted as ends, not the names that rel_format_type
// writes in mode 32.
RELTYPE *rel_parse_type_name(const char *name) {
  if (!name) return nullptr;
  int len = string_trimlen(name, static_cast<int>(strnlen(name, REL_NAME_MAX)));
  if (len < 8 || name[3] != ' ' || name[len - 4] != ' ') return nullptr;
  TYPEDESC *a = type_by_code_or_name(name, 3);
  TYPEDESC *b = type_by_code_or_name(name + len - 3, 3);
  int inverse = 0;
  RELVERB *v = verb_by_text(name + 4, len - 8, &inverse);
  if (!a || !b || !v) return nullptr;
  int k = rel_find_type(a->number, v->code, b->number, inverse);
  if (k < 0) return nullptr;
  // The direction is stored in the shared table entry, not in a copy. It holds only until the next
  // parse or rel_row_type_index call that hits the same entry, so use it before then.
  reltypetab[k].dir = static_cast<uint8_t>(inverse);
  return &reltypetab[k];
}

// A row has a 36-byte key at 0, another at 36 and the 32-character verb text at 72, so 104 bytes
// must be readable. For an inverse verb the keys are swapped, so key1 is the from end of the
// forward relationship. Each output pointer may be null.
int rel_row_split(const unsigned char *row, unsigned char *key1, unsigned char *key2, int *verb,
                  int *inverse) {
  if (!row) return ST_FAIL;
  int inv = 0;
  RELVERB *v = verb_by_text(reinterpret_cast<const char *>(row + 72), 32, &inv);
  if (!v) return ST_FAIL;
  const unsigned char *a = row, *b = row + 36;
  if (inv) std::swap(a, b);
  if (key1) std::memcpy(key1, a, 36);
  if (key2) std::memcpy(key2, b, 36);
  if (verb) *verb = v->code;
  if (inverse) *inverse = inv;
  return ST_OK;
}

int rel_row_type_index(const unsigned char *row) {
  if (!row) return -1;
  // Each key begins with the 3-character code of its entity type, so the types are known without
  // reading the entities.
  TYPEDESC *a = type_by_code_or_name(reinterpret_cast<const char *>(row), 3);
  TYPEDESC *b = type_by_code_or_name(reinterpret_cast<const char *>(row + 36), 3);
  int inv = 0;
  RELVERB *v = verb_by_text(reinterpret_cast<const char *>(row + 72), 32, &inv);
  if (!a || !b || !v) return -1;
  int k = rel_find_type(a->number, v->code, b->number, inv);
  if (k >= 0) reltypetab[k].dir = static_cast<uint8_t>(inv);
  return k;
}

bool rel_is_record_contains(const RELTYPE &e) {
  // Covers the relationship types from type 2 to a type number of at most 2, the case where
  // rel_field_type lets the occurrence choose between 1 and 2.
  if (e.from != 2 || e.to > 2) return false;
  int code = contains_code();
  return code >= 0 && e.verb == code;
}

// ---- iterator ----------------------------------------------------------------

namespace {

// True for an entry the caller wants left out. Setting only_form and skip_form together leaves out
// every entry.
bool filtered(const RELITER *it, const RELTYPE &e) {
  if (it->skip_struct && (e.flags & REL_FLAG_STRUCT)) return true;
  if (it->only_form && !(e.flags & REL_FLAG_FORM)) return true;
  if (it->skip_form && (e.flags & REL_FLAG_FORM)) return true;
  return false;
}

int step_group(int *index, int *dir, RELITER *it);
int step_to(int *index, int *dir, RELITER *it);
int step_full(int *index, int *dir, RELITER *it);

int rel_count() {
  int n = 0;
  if (reltypetab)
    while (!rel_is_end(reltypetab[n])) n++;
  return n;
}

// Chooses the stepping operation and its start position. A type's first
// relationship type outside the table starts nothing (a built-in value the
// metamodel did not replace may not fit its table).
void choose(RELITER *it) {
  if (it->from != 255) {
    // Starts at the type's first entry and stops at the first one with another from type, so the
    // entries of one from type must stand together in the table.
    it->next = step_group;
    it->pos = it->fromd ? it->fromd->firstrel : -1;
    if (it->pos >= rel_count()) it->pos = -1;
  } else if (it->to != 255 && it->verb == 255 && !it->skip_struct && !it->only_form &&
             !it->skip_form) {
    // step_to does not look at the filters, so it is chosen only when none is set and the verb is
    // open.
    it->next = step_to;
    it->pos = 0;
  } else {
    it->next = step_full;
    it->pos = 0;
  }
}

// The inverse pass once a pass is exhausted: 1 when it begins.
bool begin_inverse(RELITER *it) {
  // inverse_done lets the swap happen once per start, which also ends the recursion in the step
  // functions. For from = 5 and to open, the first pass lists the entries from 5 and the second
  // those to 5; an entry from 5 to 5 comes up in both.
  if (it->mode != 1 || it->inverse_done) return false;
  it->inverse_done = 1;
  std::swap(it->from, it->to);
  std::swap(it->fromd, it->tod);
  it->dirfound = 2;
  choose(it);
  return true;
}

int exhausted(RELITER *it) {
  // The stored status makes later rel_iter_next calls return -1 without searching again, until the
  // next start.
  it->status = -1;
  return -1;
}

int found(RELITER *it, int k, int d, int *index, int *dir) {
  // The next call resumes behind this entry; without the + 1 it would find the same one forever.
  it->pos = static_cast<int16_t>(k + 1);
  *index = k;
  if (dir) *dir = d;
  it->status = ST_OK;
  return ST_OK;
}

int step_group(int *index, int *dir, RELITER *it) {
  if (!it) return 14;
  if (!index) return 15;
  if (reltypetab && it->pos >= 0) {
    for (int k = it->pos; !rel_is_end(reltypetab[k]) && reltypetab[k].from == it->from; k++) {
      const RELTYPE &e = reltypetab[k];
      if (filtered(it, e)) continue;
      if ((it->to == 255 || e.to == it->to) && (it->verb == 255 || e.verb == it->verb))
        return found(it, k, 0, index, dir);
    }
  }
  // choose may have put another step function in place, so the call goes through it->next. The
  // caller gets the first inverse match from this same call and sees no gap between the passes.
  if (begin_inverse(it)) return it->next(index, dir, it);
  return exhausted(it);
}

int step_to(int *index, int *dir, RELITER *it) {
  if (!it) return 14;
  if (!index) return 15;
  if (reltypetab && it->pos >= 0)
    for (int k = it->pos; !rel_is_end(reltypetab[k]); k++)
      if (reltypetab[k].to == it->to) return found(it, k, 2, index, dir);
  // No inverse pass is tried here. In mode 1 this function is reached only as the inverse pass
  // itself, because rel_iter_start swaps a request that names just the to type.
  return exhausted(it);
}

int step_full(int *index, int *dir, RELITER *it) {
  if (!it) return 14;
  if (!index) return 15;
  if (reltypetab && it->pos >= 0) {
    for (int k = it->pos; !rel_is_end(reltypetab[k]); k++) {
      const RELTYPE &e = reltypetab[k];
      if (filtered(it, e)) continue;
      if ((it->from == 255 || e.from == it->from) && (it->to == 255 || e.to == it->to) &&
          (it->verb == 255 || e.verb == it->verb))
        return found(it, k, it->dirfound, index, dir);
    }
  }
  // With from, to and verb all open in mode 1, the table is walked twice: first with direction 0,
  // then with direction 2.
  if (begin_inverse(it)) return it->next(index, dir, it);
  return exhausted(it);
}

}  // namespace

// Leaves all three criteria but the from type open (255) and asks for both directions. Further
// criteria and filters are set between this call and rel_iter_start, which checks them and picks
// the search.
int rel_iter_init(RELITER *it, int from) {
  if (!it) return ST_FAIL;
  *it = RELITER{};
  it->from = static_cast<uint8_t>(from);
  it->to = 255;
  it->verb = 255;
  it->mode = 1;
  it->pos = -1;
  return ST_OK;
}

int rel_iter_start(RELITER *it) {
  if (!it) return 14;
  it->fromd = nullptr;
  it->tod = nullptr;
  it->next = nullptr;
  it->inverse_done = 0;
  int status = ST_OK;
  if (it->from != 255 && !(it->fromd = type_by_number(it->from)))
    status = 10;
  else if (it->to != 255 && !(it->tod = type_by_number(it->to)))
    status = 11;
  else if (it->verb != 255 && !rel_verb_by_code(it->verb))
    status = 12;
  else if (it->mode > 1)
    status = 13;
  it->status = static_cast<int16_t>(status);
  if (status != ST_OK) return status;
  // A request naming only the to type is turned round, so the first pass can use that type's group
  // and the inverse pass then lists the entries leading to it.
  if (it->from == 255 && it->to != 255 && it->mode == 1) {
    std::swap(it->from, it->to);
    std::swap(it->fromd, it->tod);
  }
  it->dirfound = 0;
  choose(it);
  return ST_OK;
}

int rel_iter_next(RELITER *it, int *index, int *dir) {
  if (!it) return 14;
  if (!index) return 15;
  // A refused start (10 to 13) or a finished run returns its stored status again.
  if (!it->next || it->status != ST_OK) return it->status == ST_OK ? -1 : it->status;
  return it->next(index, dir, it);
}

// ---- relationship-field occurrences ----------------------------------------

int rel_field_name(const unsigned char *occ, const RELFIELD *f, char *name) {
  if (!occ || !f || !name) return ST_FAIL;
  // The output is 32 characters, blank-padded and without a zero byte; a longer field is cut and a
  // negative length counts as 0.
  int n = f->namelen < 32 ? f->namelen : 32;
  if (n < 0) n = 0;
  std::memset(name, ' ', 32);
  std::memcpy(name, occ + f->nameoff, static_cast<size_t>(n));
  return ST_OK;
}

int rel_field_type(const unsigned char *occ, const RELTYPE *e, int *type) {
  if (!occ || !e || !type) return ST_FAIL;
  const RELFIELD *f = nullptr;
  if (relfieldtab && e->field != REL_NOFIELD && e->field >= 0) f = &relfieldtab[e->field];
  if (f && rel_is_record_contains(*e)) {
    // Here the occurrence itself tells the type, by a character 36 bytes behind the name's start:
    // R in either case means type 2, anything else type 1.
    unsigned char kind = occ[f->nameoff + 36];
    *type = kind == 'R' || kind == 'r' ? 2 : 1;
    return ST_OK;
  }
  // Without a type code in the occurrence, the to type of the relationship type applies.
  if (!f || f->typeoff < 0) {
    *type = e->to;
    return ST_OK;
  }
  int n = type_number_by_code(reinterpret_cast<const char *>(occ + f->typeoff));
  // A blank code ends up here too, since code_matches accepts no type whose code starts with a
  // blank.
  if (n < 0) {
    *type = 0;
    return ST_FAIL;
  }
  *type = n;
  return ST_OK;
}

// ---- graph maps ----------------------------------------------------------------

int graph_type_entry(int type, GRAPHENT **out) {
  if (graphtab)
    for (GRAPHENT *g = graphtab; g->type != 0xFF; g++)
      if (g->type == type) {
        if (out) *out = g;
        return ST_OK;
      }
  return ST_FAIL;
}

namespace {
// Shared search of the connection and object maps: the first entry that satisfies pred wins, and a
// graph byte of 0xFF ends the table. On failure *out is left unchanged.
template <class T, class P> int map_find(T *tab, T **out, P pred) {
  if (tab)
    for (T *m = tab; m->graph != 0xFF; m++)
      if (pred(*m)) {
        if (out) *out = m;
        return ST_OK;
      }
  return ST_FAIL;
}
}  // namespace

// Looks across all graph types, so the entry found may belong to any of them;
// conn_symbol_for_entity searches within one graph type.
int conn_map_by_entity(int entity, CONNMAP **out) {
  return map_find(conntab, out, [&](const CONNMAP &m) { return m.entity == entity; });
}
int obj_map_by_entity(int entity, OBJMAP **out) {
  return map_find(objtab, out, [&](const OBJMAP &m) { return m.entity == entity; });
}
int conn_map_by_symbol(int graph, int symbol, CONNMAP **out) {
  return map_find(conntab, out,
                  [&](const CONNMAP &m) { return m.graph == graph && m.symbol == symbol; });
}
int obj_map_by_symbol(int graph, int symbol, OBJMAP **out) {
  return map_find(objtab, out,
                  [&](const OBJMAP &m) { return m.graph == graph && m.symbol == symbol; });
}
int conn_symbol_for_entity(int entity, int *symbol, int graph) {
  CONNMAP *m = nullptr;
  int st = map_find(conntab, &m,
                    [&](const CONNMAP &c) { return c.graph == graph && c.entity == entity; });
  // m is set only when the search succeeded, so the status must be tested before it is read.
  if (st == ST_OK && symbol) *symbol = m->symbol;
  return st;
}
int obj_symbol_for_entity(int entity, int *symbol, int graph) {
  OBJMAP *m = nullptr;
  int st = map_find(objtab, &m,
                    [&](const OBJMAP &o) { return o.graph == graph && o.entity == entity; });
  if (st == ST_OK && symbol) *symbol = m->symbol;
  return st;
}

int graph_map_entity_type(int kind, const void *entry, int *type) {
  if (!entry || (kind != 'A' && kind != 'B')) {
    // 255 is stored on failure, so the caller never reads an old value.
    if (type) *type = 255;
    return ST_FAIL;
  }
  // Objects and connections both keep the entity type in their third byte.
  if (type) *type = static_cast<const uint8_t *>(entry)[2];
  return ST_OK;
}
