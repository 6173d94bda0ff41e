// The readers behind the source channel: the entities of a type (or of
// every type, for "Any Entity Type"), the rows of an Entity List file and
// the entities an input Entity List names.
//
// Entity List file: rows one after another, each 4 ASCII digits giving the
// row's length (35 to 5944), then the row, whose first 35 bytes are the
// entity's type code and name.
#include <cctype>
#include <cstring>
#include <string_view>

#include "dict/dictfile.h"
#include "dict/els.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/rlist.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "reports/channel.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/rule.h"
#include "ui/shared.h"

namespace {

enum : int {
  kBadRow = 14,       // a row whose length is wrong or cut short
  kBadKey = 23,       // a row whose key is no type and name
  kListGap = 5,       // bytes put behind a row's key
  kRowMax = 5944,
};

// The domain's type: the channel's, or a relationship's from side (its to
// side when the relationship was named the other way round).
TYPEDESC *domain_type(const RPTSRC *s) {
  if (!s->reltype) return s->type;
  TYPEDESC *from = nullptr, *to = nullptr;
  rel_type_ends(s->reltype, &from, &to);
  return s->reltype->dir ? to : from;
}

// Whether the walk over every type takes this one.
bool walked(const TYPEDESC *t, const RPTSEL *sel) {
  if (!t->name || t->number == 0 || t->reclen == 0) return false;
  if (sel_is_system_type(t->number) && !shared_blk.sys_types) return false;
  return rpt_type_selected(t, sel) != 0;
}

// Binds the channel's cursor to the next type of the walk; false after the
// last one.
bool next_walk_type(RPTSRC *s) {
  while (typetab[s->typeidx]) {
    TYPEDESC *t = typetab[s->typeidx++];
    if (walked(t, s->sel)) {
      dict_cursor_init(&dict_files[0], s->cur, t, KEY_ENTITY);
      return true;
    }
  }
  return false;
}

bool all_hold(std::string_view value, const RPTSEL &sel) {
  for (const char *line : sel.rule)
    if (rule_eval(value, std::string_view(line, strnlen(line, RPT_RULE_LEN)), "") != ST_OK) return false;
  return true;
}

int ended(RPTSRC *s) {
  s->end = true;
  return ST_END;
}

}  // namespace

int rpt_read_type_entities(RPTSRC *s, TYPEDESC *type, int mode, unsigned char *record, int len) {
  if (!type) return ST_END;
  const bool all = type->number == 0;
  for (;;) {
    int st;
    if (s->first) {
      if (all) {
        if (!next_walk_type(s)) return ST_END;
      } else {
        dict_cursor_init(&dict_files[0], s->cur, type, KEY_ENTITY);
      }
      s->first = false;
      st = dict_read_ge(s->cur, record, len, s->pattern, s->prefix, mode);
      if (st == ST_NOTFOUND) st = ST_END;
    } else if (s->prefix == ENT_NAME_LEN) {
      st = ST_END;  // an exact name: one record at most
    } else {
      st = dict_read_next(s->cur, record, len, mode);
      if ((st == ST_OK || st == 34) && std::memcmp(record + ENT_CODE_LEN, s->pattern, static_cast<size_t>(s->prefix)) != 0)
        st = ST_END;
    }
    if (st == ST_OK || st == 34) return st;
    if (st != ST_END) return msg_report_status(st);
    if (!all) return ST_END;
    s->first = true;  // on with the next type
  }
}

int rpt_read_entities(RPTSRC *s, int mode, unsigned char *record) {
  const int st = rpt_read_type_entities(s, domain_type(s), mode, record, s->reclen);
  return st == ST_END ? ended(s) : st;
}

int rpt_read_input_list(RPTSRC *s, int mode, unsigned char *record) {
  int32_t count = 0;
  if (s->inlist < 0 || rlist_count(s->inlist, &count) != ST_OK) return ended(s);
  for (;;) {
    unsigned char item[ELSITEM_LEN];
    const int st = els_next_distinct(s->inlist, &s->listpos, item, count - 1);
    if (st == ST_END) return ended(s);
    if (st != ST_OK) return msg_report_status(st);
    bool blank = true;
    for (int i = 0; i < ELSKEY_LEN; i++)
      if (item[i] != ' ' && item[i] != 0) blank = false;
    if (blank) continue;
    if (type_key_valid(item) != ST_OK) {
      msg_system_error("DLF", 23, 0);
      key_wait();
      return ST_FAIL;
    }
    TYPEDESC *t = type_by_code_or_name(reinterpret_cast<const char *>(item), ENT_CODE_LEN);
    if (!rpt_type_matches(s, t)) continue;
    if (s->def->flags & RPT_DOM_KEYSONLY) {
      std::memcpy(record, item, ENTREF_LEN);
      return ST_OK;
    }
    dict_cursor_init(&dict_files[0], s->cur, t, KEY_ENTITY);
    const int rd = dict_read_ge(s->cur, record, s->reclen, reinterpret_cast<const char *>(item) + ENT_CODE_LEN,
                                ENT_NAME_LEN, mode);
    if (rd == ST_NOTFOUND || rd == ST_END) continue;
    if (rd != ST_OK && rd != 34) return msg_report_status(rd);
    return rd;
  }
}

int rpt_type_selected(const TYPEDESC *type, const RPTSEL *sel) {
  if (!sel) return 1;
  for (int i = 0; i < RPT_NSEL && sel[i].field != RPT_NONE; i++) {
    if (sel[i].field != 0) continue;
    const size_t n = strnlen(type->code, sizeof type->code);
    if (n < 3) return 0;
    if (all_hold(std::string_view(type->code, 3), sel[i])) return 1;
    return type->name && all_hold(type->name, sel[i]) ? 1 : 0;
  }
  return 1;
}

int rpt_type_matches(const RPTSRC *s, const TYPEDESC *type) {
  if (s->def->flags & RPT_DOM_ALLTYPES) return 1;
  const TYPEDESC *want = domain_type(s);
  return !want || want->number == 0 || want == type ? 1 : 0;
}

int rpt_read_list_rows(RPTSRC *s, unsigned char *record, int *rowlen) {
  for (;;) {
    char digits[4];
    long n = pf_read(s->fh, digits, sizeof digits);
    if (n == 0) return ended(s);
    if (n != 4) return msg_report_status(kBadRow);
    int len = 0;
    for (char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return msg_report_status(kBadRow);
      len = len * 10 + (c - '0');
    }
    if (len < ENTREF_LEN || len > kRowMax || len + kListGap > s->recsize) return msg_report_status(kBadRow);
    if (pf_read(s->fh, record, ENTREF_LEN) != ENTREF_LEN) return msg_report_status(kBadRow);
    std::memset(record + ENTREF_LEN, 0, kListGap);
    const long rest = len - ENTREF_LEN;
    if (rest > 0 && pf_read(s->fh, record + ENTREF_LEN + kListGap, static_cast<size_t>(rest)) != rest)
      return msg_report_status(kBadRow);
    if (type_key_valid(record) != ST_OK) return msg_report_status(kBadKey);
    char code[4] = {static_cast<char>(record[0]), static_cast<char>(record[1]), static_cast<char>(record[2]), 0};
    if (!rpt_type_matches(s, type_by_code_or_name(code, 3))) continue;
    if ((s->def->flags & RPT_DOM_INLIST) && !els_contains(s->inlist, record)) continue;
    *rowlen = len + kListGap;
    return ST_OK;
  }
}
