// The short field catalogue of the built-in reports (the record's key
// fields) and the dash line under column headings.
#include "reports/catalog.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/relrow.h"
#include "platform/status.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"

namespace {

// Describes one character field. The name is blank-padded and cut at FORM_NAME_LEN; with a prefix
// it reads like "REC Type", without one just "Type".
void set_field(FORMCAT &f, const char *prefix, const char *what, int offset, int length) {
  f = FORMCAT{};
  f.dlen = static_cast<int16_t>(length);
  f.size = static_cast<int16_t>(length);
  f.dataoff = static_cast<int16_t>(offset);
  f.dec = 0;
  f.type = 'C';
  f.occurs = 1;
  f.stride = 0;
  char name[FORM_NAME_LEN * 2];
  if (prefix && *prefix) std::snprintf(name, sizeof name, "%s %s", prefix, what);
  else std::snprintf(name, sizeof name, "%s", what);
  std::memset(f.name, ' ', FORM_NAME_LEN);
  std::memcpy(f.name, name, strnlen(name, FORM_NAME_LEN));
  f.nul = 0;
}

}  // namespace

// Writes two entries from *count on, so the caller must have room for both, then moves the count
// by 2 and the offset past the code and name, ready for a second end.
void rpt_catalog_key_fields(FORMCAT *cat, int *count, int *offset, const char *prefix) {
  set_field(cat[*count], prefix, "Type", *offset, ENT_CODE_LEN);
  set_field(cat[*count + 1], prefix, "Name", *offset + ENT_CODE_LEN, ENT_NAME_LEN);
  *offset += ENTREF_LEN;
  *count += 2;
}

int rpt_catalog_build(RPTDEF *def) {
  TYPEDESC *type = type_by_code_or_name(def->domain, RPT_TYPENAME_LEN);
  // Whatever is not a type name is taken for a relationship; the flag stays set even if parsing
  // fails below.
  if (!type) def->flags |= RPT_DOM_REL;
  // An existing catalogue is reused, so its size is the one chosen at the first build.
  if (!def->cat) {
    def->cat = new (std::nothrow) FORMCAT[type ? RPT_CAT_TYPE : RPT_CAT_REL]();
    if (!def->cat) {
      msg_system_error("QND", 13, 0);
      key_read();
      return ST_FAIL;
    }
  }
  int count = 0, offset = 0;
  def->keyoff = 0;
  def->keylen = ENTREF_LEN;
  if (type) {
    def->reclen = type->reclen;
    rpt_catalog_key_fields(def->cat, &count, &offset, nullptr);
    def->catcount = static_cast<uint16_t>(count);
    return ST_OK;
  }
  char name[RPT_DOMAIN_LEN + 1];
  std::memcpy(name, def->domain, RPT_DOMAIN_LEN);
  name[RPT_DOMAIN_LEN] = '\0';
  RELTYPE *rt = rel_parse_type_name(name);
  TYPEDESC *from = nullptr, *to = nullptr;
  if (!rt || rel_type_ends(rt, &from, &to) != ST_OK || !from || !to) {
    msg_show("This is not a defined type.  Please retype or try selector list.");
    return ST_FAIL;
  }
  def->reclen = static_cast<uint16_t>(rel_row_length(rt));
  rpt_catalog_key_fields(def->cat, &count, &offset, from->code);
  // One byte follows each end in the row: the second starts at 36, not 35.
  offset += 1;
  rpt_catalog_key_fields(def->cat, &count, &offset, to->code);
  offset += 1;
  if (from == to) {
    // Both ends have the same code, so the names would be equal. "REC Type" fills indexes 0 to 7,
    // and a "2" at index 9 makes it "REC Type 2".
    def->cat[2].name[9] = '2';
    def->cat[3].name[9] = '2';
  }
  // Behind the counted fields, for the readers of the verb text.
  set_field(def->cat[count], nullptr, "Verb Name", offset, ENT_NAME_LEN);
  def->catcount = static_cast<uint16_t>(count);
  return ST_OK;
}

// Changes the line in place, so it must hold RPT_DASH_WIDTH writable characters. Only the last two
// blanks before a heading stay blank.
void rpt_dash_line(char *line) {
  // Past the end reads as blank, so trailing blanks are not taken for a gap and get dashed.
  auto at = [line](int i) { return i < RPT_DASH_WIDTH ? line[i] : ' '; };
  for (int i = 0; i < RPT_DASH_WIDTH; i++) {
    if (line[i] == ' ' && at(i + 1) == ' ' && at(i + 2) != ' ') {
      line[i] = ' ';
      if (i + 1 < RPT_DASH_WIDTH) line[i + 1] = ' ';
      // Steps over the second blank of the gap, which would otherwise be dashed on the next pass.
      i++;
      continue;
    }
    line[i] = '-';
  }
}
