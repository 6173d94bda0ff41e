// Source channels: open, next record, rewind and close.
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "reports/channel.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/rule.h"
#include "ui/util.h"

namespace {

RPTSRC channels[RPT_CHANNELS];

int refuse(int module_number) {
  msg_system_error("DLF", module_number, 0);
  key_wait();
  return ST_FAIL;
}

// The name a keyed walk starts at: from a rule line "=" followed by a quoted
// literal (and nothing more), the literal up to its first "*".
bool pattern_of(const char *rule, char *pattern, int *prefix) {
  const std::string_view r(rule, strnlen(rule, RPT_RULE_LEN));
  int pos = 0;
  char tok[RULE_TOKBUF];
  std::span<char, RULE_TOKBUF> t(tok, RULE_TOKBUF);
  if (rule_token(r, pos, t) != RULE_TOK_WORD || std::strcmp(tok, "=") != 0) return false;
  if (rule_token(r, pos, t) != RULE_TOK_STRING) return false;
  char lit[RULE_TOKBUF];
  std::memcpy(lit, tok, sizeof lit);
  if (rule_token(r, pos, t) != RULE_TOK_END) return false;
  const char *star = std::strchr(lit, '*');
  const size_t n = star ? static_cast<size_t>(star - lit) : std::strlen(lit);
  if (n > ENT_NAME_LEN) return false;
  std::memset(pattern, ' ', ENT_NAME_LEN);
  std::memcpy(pattern, lit, n);
  pattern[ENT_NAME_LEN] = '\0';
  *prefix = star ? static_cast<int>(n) : ENT_NAME_LEN;
  return true;
}

// The selection on the name field gives the walk its start.
// A relationship walk starts at its first entity: its name fields are those
// of both ends of the rows, which the selections test.
void take_pattern(RPTSRC *s) {
  if (!s->sel || (s->def->flags & RPT_DOM_REL)) return;
  const int namefield = 1;
  for (int i = 0; i < RPT_NSEL; i++) {
    const RPTSEL &sel = s->sel[i];
    if (sel.field != namefield || sel.direct) continue;
    for (const char *line : sel.rule)
      if (pattern_of(line, s->pattern, &s->prefix)) return;
    return;
  }
}

void reset(RPTSRC *s) {
  s->first = true;
  s->typeidx = 0;
  s->end = false;
  std::memset(s->pattern, 0, sizeof s->pattern);
  s->prefix = 0;
}

}  // namespace

int rpt_source_open(RPTDEF *def, int inlist, unsigned char *walk, int walksize, RPTSRC **out) {
  *out = nullptr;
  RPTSRC *s = nullptr;
  for (RPTSRC &c : channels)
    if (!c.busy) {
      s = &c;
      break;
    }
  if (!s) return refuse(8);

  *s = RPTSRC{};
  s->def = def;
  s->cat = def->cat;
  s->sel = def->sel;
  s->inlist = inlist;
  s->rec = walk;
  s->recsize = walksize;
  s->walk = walk;
  s->walksize = walksize;
  s->reclen = def->reclen < walksize ? def->reclen : walksize;
  if (def->flags & RPT_DOM_REL) {
    char name[RPT_DOMAIN_LEN + 1];
    std::memcpy(name, def->domain, RPT_DOMAIN_LEN);
    name[RPT_DOMAIN_LEN] = '\0';
    s->reltype = rel_parse_type_name(name);
    TYPEDESC *from = nullptr, *to = nullptr;
    if (!s->reltype || rel_type_ends(s->reltype, &from, &to) != ST_OK || !from ||
        walksize < from->reclen)
      return refuse(19);
    // The rows carry only their keys, except those of a Record's contents
    // (their occurrence counts and sequence numbers).
    if (!rel_is_record_contains(*s->reltype)) def->flags |= RPT_DOM_KEYSONLY;
  } else {
    s->type = type_by_code_or_name(def->domain, RPT_TYPENAME_LEN);
    if (!s->type) return refuse(19);
  }
  if (def->flags & RPT_DOM_LIST) {
    char file[RPT_FILE_LEN + 1];
    std::memcpy(file, def->file, RPT_FILE_LEN);
    file[RPT_FILE_LEN] = '\0';
    string_trim(file, sizeof file);
    s->fh = pf_open(file, PF_READ);
    if (s->fh < 0) {
      s->fh = -1;
      return refuse(19);
    }
  } else {
    s->cur = new (std::nothrow) DICTCUR{};
    if (!s->cur) return refuse(6);
  }
  s->mode = (def->flags & RPT_DOM_KEY32) ? RPT_MODE_KEY32 : RPT_MODE_KEY48;
  reset(s);
  take_pattern(s);
  if (s->reltype && rpt_nav_open(s) != ST_OK) {
    delete s->cur;
    *s = RPTSRC{};
    return ST_FAIL;
  }
  s->busy = true;
  *out = s;
  return ST_OK;
}

int rpt_source_next(RPTSRC *s, unsigned char *record) {
  if (s->end) return ST_END;
  const uint16_t flags = s->def->flags;
  for (;;) {
    std::memset(record, 0, static_cast<size_t>(s->reclen));
    int st, rowlen = 0;
    if (flags & RPT_DOM_REL) st = rpt_read_relationships(s, record);
    else if (flags & RPT_DOM_LIST) st = rpt_read_list_rows(s, record, &rowlen);
    else if (flags & RPT_DOM_INLIST) st = rpt_read_input_list(s, s->mode, record);
    else st = rpt_read_entities(s, s->mode, record);
    if (st != ST_OK && st != 34) return st;
    if (!rpt_select_match(s->cat, s->def->catcount, s->sel, record)) continue;
    if (flags & RPT_DOM_LIST) {
      s->rowlen = rowlen;
      // The five bytes the reader put behind the key go again.
      std::memmove(record + ENTREF_LEN, record + ENTREF_LEN + 5, static_cast<size_t>(rowlen - ENTREF_LEN - 5));
      std::memset(record + rowlen - 5, ' ', 5);
    }
    return st;
  }
}

void rpt_source_rewind(RPTSRC *s) {
  reset(s);
  s->listpos = 0;
  rpt_nav_rewind(s);
  if (s->fh >= 0) pf_seek(s->fh, 0);
}

void rpt_source_close(RPTSRC *s) {
  if (!s || !s->busy) return;
  for (DICTFILE &f : dict_files)
    if (f.current == s->cur) f.current = nullptr;  // the file no longer stands on it
  delete s->cur;
  if (s->fh >= 0) pf_close(s->fh);
  rpt_nav_free(s);
  *s = RPTSRC{};
}
