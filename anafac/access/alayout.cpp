// Record field layouts built from forms (see alayout.h).
#include "anafac/access/alayout.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anafac/access/adict.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "keyfile/kf.h"
#include "platform/status.h"
#include "ui/form.h"

namespace {

// ---- the walk ------------------------------------------------------------

struct WALK {
  FORMDEF *page = nullptr;
  int idx = 0;                 // next placement of the page
  int pages = 0;               // pages loaded so far
  int pending = 0;             // placements of the open group's other lines
  // Placements of the group's first line that are still to be handed out as members.
  int members_left = 0;
  bool group_open = false;
  bool done = false;
  // Bit 0 chooses the forms file in lay_form_load: set for formsys, clear for formuser.
  int files = 1;
  std::string dir;
  std::vector<std::string> seen;  // page names read
  // The caller's record, refilled by lay_walk_next for each entry; it must outlive the walk.
  LAYWALKENT *out = nullptr;
};
// There is one walk for the whole program, so two forms cannot be walked side by side.
WALK walk;

std::string trim16(const char *s) {
  // The name may fill all 16 bytes without an end mark.
  size_t n = strnlen(s, 16);
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == 0)) --n;
  return std::string(s, n);
}

void put_name(char *dst, size_t cap, const std::string &s) {
  std::memset(dst, 0, cap);
  // At most cap - 1 bytes are copied over the cleared field, so the last byte stays zero and the
  // name is terminated.
  std::memcpy(dst, s.data(), s.size() < cap - 1 ? s.size() : cap - 1);
}

bool is_field(const FORMPLACE &p) { return (p.kind & (FORM_KIND_OUTPUT | FORM_KIND_INPUT)) != 0; }

// The page named; mended roads: a failed load and a chain that comes back
// fail the walk.
int load_into_walk(const char *name16) {
  const std::string name = trim16(name16);
  for (const std::string &s : walk.seen)
    if (s == name)
      return LAY_LOOP;
  FORMDEF *pg = nullptr;
  const int st = lay_form_load(name.c_str(), walk.dir.c_str(), walk.files, &pg);
  // The first page passes on the loader's own status; a later page of the chain that cannot be
  // loaded is reported as LAY_NOPAGE.
  if (st != ST_OK)
    return walk.pages == 0 ? st : LAY_NOPAGE;
  // The old page is released only now, after the new one has loaded, so a failed load leaves the
  // walk with a valid page.
  lay_form_release(&walk.page);
  walk.page = pg;
  walk.idx = 0;
  walk.pages++;
  walk.seen.push_back(name);
  return ST_OK;
}

void describe_field(const FORMFIELD &d, int16_t kind, int run) {
  LAYWALKENT &w = *walk.out;
  // Cleared first, because the same record may still hold the occurs and row values of a group.
  w = LAYWALKENT{};
  w.kind = kind;
  w.type = d.type;
  w.size = d.size;
  w.width = d.dlen;
  w.dec = d.dec;
  w.run = static_cast<int16_t>(run);
  put_name(w.name, sizeof w.name, trim16(d.name));
}

void describe_group(const FORMREGION &g) {
  LAYWALKENT &w = *walk.out;
  w = LAYWALKENT{};
  w.kind = LAY_GROUP;
  put_name(w.name, sizeof w.name, trim16(g.name));
  w.occurs = g.occurs;
  w.perline = g.perline;
  w.row1 = g.row1;
  w.row2 = g.row2;
  w.col1 = g.col1;
  w.col2 = g.col2;
}

void skip_pending() {
  // Jumps over the group's repeated lines, whose placements would only name the same members
  // again, and closes the group.
  walk.idx += walk.pending;
  walk.pending = 0;
  walk.group_open = false;
  walk.members_left = 0;
}

}  // namespace

int lay_walk_start(const char *form, const char *dirname, int files, LAYWALKENT *out) {
  // Comes before the argument check, so even a refused start drops an earlier walk.
  lay_walk_end();
  if (!form || !out)
    return ADICT_NULL;
  walk.dir = dirname ? dirname : "";
  walk.files = files;
  walk.out = out;
  char name16[FORM_NAME_LEN] = {};
  std::memcpy(name16, form, strnlen(form, FORM_NAME_LEN));
  return load_into_walk(name16);
}

int lay_walk_next(int *kind) {
  if (!kind)
    return ADICT_NULL;
  if (!walk.page && !walk.done)
    return ST_FAIL;
  for (;;) {
    // Stays set, so further calls keep answering LAY_END until the walk is ended or started anew.
    if (walk.done) {
      *kind = LAY_END;
      return ST_OK;
    }
    FORMDEF *f = walk.page;
    if (walk.idx >= f->hdr.nplaces) {
      const auto next0 = static_cast<unsigned char>(f->hdr.next[0]);
      // A blank next name ends the chain. Reaching LAY_MAX_PAGES ends it in the same way, as
      // LAY_END and not as an error.
      if (next0 <= ' ' || walk.pages >= LAY_MAX_PAGES) {
        walk.done = true;
        continue;
      }
      char next16[FORM_NAME_LEN];
      std::memcpy(next16, f->hdr.next, FORM_NAME_LEN);
      // These counts refer to placements of the page being left and would skip fields on the new
      // one.
      walk.pending = 0;
      walk.group_open = false;
      const int st = load_into_walk(next16);
      if (st != ST_OK)
        return st;
      continue;
    }
    const FORMPLACE &p = f->place[walk.idx];
    if (!is_field(p)) {
      walk.idx++;
      continue;
    }
    const int g = form_region_at(p.row, p.col, f);
    if (g < 0) {
      if (walk.pending > 0) {
        skip_pending();
        continue;
      }
      walk.group_open = false;
      // Fetched before idx moves on, since the lookup goes by the placement's index.
      const FORMFIELD *d = form_place_field(f, walk.idx);
      if (!d)
        return LAY_NOFIELD;
      // Placements after the first with a nonzero occ are repeats of the same field: occ values 0,
      // 1, 2, 0 give a run of 3, and the walk goes on at the second 0.
      int run = 1;
      while (walk.idx + run < f->hdr.nplaces && f->place[walk.idx + run].occ != 0)
        run++;
      walk.idx += run;
      describe_field(*d, LAY_FIELD, run);
      *kind = LAY_FIELD;
      return ST_OK;
    }
    const FORMREGION &rg = f->regions[g];
    if (!walk.group_open) {
      // The group is announced without moving idx, so the next call returns to this placement and
      // hands it out as the first member.
      walk.group_open = true;
      walk.members_left = rg.perline;
      // Three members a line on rows 5 to 9 leave 3 * 4 = 12 placements to pass over after the
      // first line.
      walk.pending = rg.perline * (rg.row2 - rg.row1);
      describe_group(rg);
      *kind = LAY_GROUP;
      if (walk.members_left <= 0)
        skip_pending();
      return ST_OK;
    }
    const FORMFIELD *d = form_place_field(f, walk.idx);
    if (!d)
      return LAY_NOFIELD;
    walk.idx++;
    describe_field(*d, LAY_MEMBER, 1);
    // The last member of the first line takes the repeated lines with it, so each member is handed
    // out once.
    if (--walk.members_left <= 0)
      skip_pending();
    *kind = LAY_MEMBER;
    return ST_OK;
  }
}

void lay_walk_end() {
  // Released before the reset, which would otherwise lose the pointer. With no walk open this does
  // nothing harmful, as a null page is passed over.
  lay_form_release(&walk.page);
  walk = WALK{};
}

// ---- one page of a forms file -----------------------------------------

namespace {

// Reads by page name; ctx is the open KFHANDLE that lay_form_load puts into its FORMSRC.
int src_first(void *ctx, const char *name16, unsigned char *rec) {
  return kf_read_key(static_cast<KFHANDLE *>(ctx), rec, FORM_REC_LEN, name16, FORM_NAME_LEN, 0, 0);
}

int src_next(void *ctx, unsigned char *rec) {
  return kf_read_next(static_cast<KFHANDLE *>(ctx), rec, FORM_REC_LEN, 0);
}

}  // namespace

int lay_form_load(const char *page, const char *dirname, int files, FORMDEF **out) {
  if (!page || !out)
    return ADICT_NULL;
  *out = nullptr;
  char dir[ADICT_DIR_MAX + 1];
  int st = adict_dir_path(dir, sizeof dir, dirname ? dirname : "");
  if (st != ST_OK)
    return st;
  const char *file = (files & 1) ? "formsys" : "formuser";
  // Directory and file name together may take ADICT_DIR_MAX characters.
  const size_t room = ADICT_DIR_MAX - std::strlen(file);
  if (std::strlen(dir) > room)
    return ADICT_TOOLONG;
  const std::string path = std::string(dir) + file;
  KFHANDLE *h = nullptr;
  if (kf_handle_new(&h) != KF_OK || !h)
    return ADICT_NOMEM;
  st = kf_open(h, path.c_str(), 15, 15, KF_KIND_FIXED);
  if (st != KF_OK) {
    kf_handle_free(h);
    return st;
  }
  FORMSRC src{src_first, src_next, h};
  st = form_load_from(&src, page, out, FORM_LOAD_SYS | FORM_LOAD_ONE_PAGE);
  // Closed and freed whether or not the form loaded; st keeps the loader's answer for the caller.
  kf_close(h);
  kf_handle_free(h);
  return st;
}

void lay_form_release(FORMDEF **page) {
  if (page && *page) {
    form_free(*page);
    *page = nullptr;
  }
}

void lay_free_form(FORMDEF *form) { form_free(form); }

int lay_field_offset(FORMDEF *form, int field, int *offset) {
  // The store's routine; its notice shows nothing in this program.
  return rel_form_field_offset(form, field, offset) == ST_OK ? ST_OK : ST_FAIL;
}

// ---- building the layout ----------------------------------------------

namespace {

LAYENTRY convert(const LAYWALKENT &w) {
  LAYENTRY e{};
  put_name(e.name, sizeof e.name, w.name);
  e.kind = w.kind;
  if (w.kind == LAY_GROUP) {
    // For a group, length is the number of members in a line, not a byte count. The bytes of a
    // line go into gsize, which lay_validate fills in.
    e.occurs = w.occurs;
    e.length = w.perline;
    e.gsize = 0;
    return e;
  }
  e.type = w.type;
  // A text field counts its lines as occurrences: size 5 and width 60 give occurs 5, length 60.
  // For other types the size is the length and the run gives the occurrences: size 8 placed three
  // times gives length 8, occurs 3.
  if (w.type == 'T' || w.type == 't') {
    e.occurs = w.size;
    e.length = w.width;
  } else {
    e.length = w.size;
    e.occurs = w.run;
  }
  return e;
}

bool blank_name(const char *n) {
  // An empty name counts as blank too.
  for (int i = 0; i < LAY_NAME_LEN && n[i]; ++i)
    if (n[i] != ' ')
      return false;
  return true;
}

bool same_name(const char *a, const char *b) { return std::strncmp(a, b, LAY_NAME_LEN) == 0; }

}  // namespace

int lay_count(const LAYENTRY *layout) {
  if (!layout)
    return 0;
  int n = 0;
  // The array carries no length, so it must end with a LAY_END entry. The result includes the
  // start and end entries.
  while (layout[n].kind != LAY_END)
    ++n;
  return n + 1;
}

int lay_build_form(const char *form, LAYENTRY **layout) {
  if (!form || !layout)
    return ADICT_NULL;
  *layout = nullptr;
  LAYWALKENT w{};
  int st = lay_walk_start(form, "", 1, &w);
  if (st != ST_OK) {
    lay_walk_end();
    return st;
  }
  int cap = 40, n = 0;
  auto *e = static_cast<LAYENTRY *>(std::calloc(static_cast<size_t>(cap), sizeof(LAYENTRY)));
  if (!e) {
    lay_walk_end();
    return ADICT_NOMEM;
  }
  LAYENTRY start{};
  put_name(start.name, LAY_NAME_LEN, std::string(form, strnlen(form, 31)));
  start.kind = LAY_START;
  e[n++] = start;
  // Left empty for now: the audit fields come last in the form but first in the record, and are
  // moved here after the walk.
  n += LAY_AUDIT_FIELDS;  // the audit fields' slots
  for (;;) {
    int kind = 0;
    st = lay_walk_next(&kind);
    if (st != ST_OK)
      break;
    if (kind == LAY_END)
      break;
    // Grows by 20 entries while a slot is still free. The added memory is not zeroed, which is
    // harmless because an entry is written before n passes it.
    if (n + 1 >= cap) {
      cap += 20;
      // Kept in its own pointer, so that on failure the old block can still be freed below.
      auto *g = static_cast<LAYENTRY *>(std::realloc(e, static_cast<size_t>(cap) * sizeof(LAYENTRY)));
      if (!g) {
        st = ADICT_NOMEM;
        break;
      }
      e = g;
    }
    e[n++] = convert(w);
  }
  lay_walk_end();
  if (st != ST_OK) {
    std::free(e);
    // A status that is not negative is turned into LAY_NOPAGE.
    return st < 0 ? st : LAY_NOPAGE;
  }
  const int walked = n - 1 - LAY_AUDIT_FIELDS;
  // With fewer entries than audit fields, the move below would pick up empty slots or the start
  // entry.
  if (walked < LAY_AUDIT_FIELDS) {
    std::free(e);
    return LAY_FEW;
  }
  // The last ten entries are the audit fields: to the front.
  std::memmove(e + 1, e + n - LAY_AUDIT_FIELDS, LAY_AUDIT_FIELDS * sizeof(LAYENTRY));
  // With 25 entries walked, n was 36: entries 26 to 35 moved to 1 to 10, the other fifteen stay at
  // 11 to 25, and the end entry goes to 26.
  n -= LAY_AUDIT_FIELDS;
  LAYENTRY end{};
  end.kind = LAY_END;
  e[n++] = end;
  auto *cut = static_cast<LAYENTRY *>(std::realloc(e, static_cast<size_t>(n) * sizeof(LAYENTRY)));
  // If the block cannot be shrunk, the larger one is still valid and is used as it is.
  if (cut)
    e = cut;
  const LAYENTRY *stop = nullptr;
  // More than a check: it also sets the gsize of the groups, without which lay_find would compute
  // wrong offsets.
  st = lay_validate(e, &stop);
  if (st != ST_OK) {
    std::free(e);
    return st;
  }
  *layout = e;
  return ST_OK;
}

int lay_type_form(DICTFILE *d, const char *code, DICTCUR *cur, int *reclen, char *form17) {
  if (!d || !code || !cur || !reclen || !form17)
    return ADICT_NULL;
  const int st = typinit(d, code, cur, reclen);
  if (st != ST_OK)
    return st;
  const TYPEDESC *t = cur->type;
  // A type without a form has no layout to build.
  if (!t || !t->form || static_cast<unsigned char>(t->form[0]) <= ' ')
    return ST_FAIL;
  // form17 must have room for 17 bytes: up to 16 of the name and the end mark that the clearing
  // leaves.
  std::memset(form17, 0, 17);
  std::memcpy(form17, t->form, strnlen(t->form, 16));
  return ST_OK;
}

int lay_build(DICTFILE *d, const char *code, DICTCUR *cur, int *reclen, LAYENTRY **layout) {
  if (!layout)
    return ADICT_NULL;
  *layout = nullptr;
  char form[17];
  const int st = lay_type_form(d, code, cur, reclen, form);
  if (st != ST_OK)
    return st;
  return lay_build_form(trim16(form).c_str(), layout);
}

int lay_free(LAYENTRY *layout) {
  if (!layout)
    return ADICT_NULL;
  std::free(layout);
  return ST_OK;
}

// ---- the check ------------------------------------------------------------------

int lay_validate(LAYENTRY *layout, const LAYENTRY **stop) {
  if (!layout)
    return ADICT_NULL;
  const LAYENTRY *dummy = nullptr;
  // A caller that does not care where the check stopped may pass null. Otherwise *stop is left at
  // the entry that failed.
  if (!stop)
    stop = &dummy;
  *stop = layout;
  if (layout[0].kind != LAY_START)
    return LAY_NOSTART;
  for (int i = 1; layout[i].kind != LAY_END; ++i) {
    LAYENTRY &e = layout[i];
    *stop = &e;
    if (blank_name(e.name))
      return LAY_NONAME;
    if (e.kind == LAY_GROUP) {
      int m = 0, size = 0;
      // Members are the entries directly below the group. Lengths 4, 8 and 2 give a gsize of 14,
      // and their number must equal the count taken from the form.
      while (layout[i + 1 + m].kind == LAY_MEMBER) {
        size += layout[i + 1 + m].length;
        ++m;
      }
      if (m != e.length)
        return LAY_NOSTART;
      e.gsize = static_cast<int16_t>(size);
      continue;
    }
    // A member is compared with the members after it in its group, a field
    // with the fields after it (groups are passed over with their members).
    for (int j = i + 1; layout[j].kind != LAY_END; ++j) {
      const LAYENTRY &o = layout[j];
      if (e.kind == LAY_MEMBER) {
        // Member names need to be unique only within their own group, so the comparison ends where
        // the group does.
        if (o.kind != LAY_MEMBER)
          break;
      } else if (o.kind == LAY_GROUP || o.kind == LAY_MEMBER) {
        continue;
      }
      if (!same_name(e.name, o.name))
        continue;
      if (e.kind == LAY_MEMBER && o.kind == LAY_MEMBER)
        return LAY_TWICE;
      // Fields may share a name if kind, length and type agree. lay_find then counts on through
      // them: with occurs 3 and 2, occurrence 4 is the first of the second entry.
      if (e.kind != o.kind)
        return LAY_KIND;
      if (e.length != o.length)
        return LAY_LENGTH;
      if (e.type != o.type)
        return LAY_TYPE;
    }
  }
  return ST_OK;
}

// ---- offsets ------------------------------------------------------------------------

int lay_find(const char *name, int occ, const LAYENTRY *start, const LAYENTRY **entry,
             int *offset, int kind) {
  if (!name || !start || !entry || !offset)
    return ADICT_NULL;
  if (!name[0])
    return LAY_NONAME;
  if (occ < 1 || occ > LAY_MAX_OCC ||
      !(kind == LAY_FIELD || kind == LAY_GROUP || kind == LAY_MEMBER || kind == LAY_ANY))
    return LAY_BADARG;
  // Bytes of the record in front of the current entry; inside a group, those up to this member in
  // the group's first line.
  long run = 0;
  bool in_group = false;
  int gsize = 0, gleft = 0, goccurs = 0;
  auto wanted = [&](const LAYENTRY &e) {
    return (kind == LAY_ANY || e.kind == kind) && same_name(e.name, name);
  };
  if (start->kind == LAY_END)
    return kind == LAY_GROUP ? LAY_NOGROUP : LAY_NOFIELD;
  // The start entry itself is not examined. Passing a group's entry therefore searches from its
  // first member, with offsets counted from the start of a line.
  for (const LAYENTRY *e = start + 1; e->kind != LAY_END; ++e) {
    if (e->kind == LAY_GROUP) {
      // A new group before the last one has had all its members means the counts do not fit.
      if (in_group)
        return LAY_NESTED;
      if (wanted(*e)) {
        if (e->occurs >= occ) {
          *entry = e;
          *offset = static_cast<int>(run + static_cast<long>(occ - 1) * e->gsize);
          return ST_OK;
        }
        // Not in this group: the remaining occurrences are looked for in a later group of the same
        // name.
        occ -= e->occurs;
      }
      gsize = e->gsize;
      gleft = e->length;
      goccurs = e->occurs;
      in_group = gleft > 0;
      if (!in_group)
        run += static_cast<long>(e->occurs) * e->gsize;
      continue;
    }
    if (e->kind == LAY_MEMBER && in_group) {
      if (wanted(*e)) {
        // A member occurs once in each line, so the group's occurs applies. After a 10-byte field
        // and with members of 4 and 6 bytes, occurrence 3 of the second member is at 14 + 2 * 10 =
        // 34.
        if (goccurs >= occ) {
          *entry = e;
          *offset = static_cast<int>(run + static_cast<long>(occ - 1) * gsize);
          return ST_OK;
        }
        occ -= goccurs;
      }
      run += e->length;
      if (--gleft == 0) {
        // The members have added up one line; this adds the others. With 5 lines of 10 bytes
        // behind a 10-byte field, run goes from 20 to 60.
        run += static_cast<long>(goccurs - 1) * gsize;
        in_group = false;
      }
      continue;
    }
    // A field, or a member walked from its own group's entry.
    if (wanted(*e)) {
      if (e->occurs >= occ) {
        *entry = e;
        *offset = static_cast<int>(run + static_cast<long>(occ - 1) * e->length);
        return ST_OK;
      }
      occ -= e->occurs;
    }
    // A member adds a single length here, because the offset wanted is the one within a line.
    run += e->kind == LAY_MEMBER ? e->length : static_cast<long>(e->length) * e->occurs;
  }
  return kind == LAY_GROUP ? LAY_NOGROUP : LAY_NOFIELD;
}

int lay_locate_field(const char *group, const char *field, int gocc, int focc,
                     const LAYENTRY *layout, const LAYENTRY **entry, int *offset) {
  if (!field || !layout || !entry || !offset)
    return ADICT_NULL;
  // Without a group only plain fields are searched, and gocc plays no part.
  if (!group || !group[0])
    return lay_find(field, focc, layout, entry, offset, LAY_FIELD);
  const LAYENTRY *g = nullptr;
  int goff = 0;
  int st = lay_find(group, gocc, layout, &g, &goff, LAY_GROUP);
  if (st != ST_OK)
    return st;
  const LAYENTRY *m = nullptr;
  int moff = 0;
  // Starts at the group's entry, so moff is the place within a line and goff brings the line: for
  // the third line at 30 and a member at 4, the sum is 34.
  st = lay_find(field, focc, g, &m, &moff, LAY_MEMBER);
  if (st != ST_OK)
    return st;
  // The member's nearest group above it must be the group asked for.
  const LAYENTRY *up = m;
  // The search above does not stop at the group's end and may have found a member of a later
  // group; walking back up to the nearest group entry shows this.
  while (up > layout && up->kind != LAY_GROUP)
    --up;
  if (up != g)
    return LAY_NOFIELD;
  *entry = m;
  *offset = goff + moff;
  return ST_OK;
}
