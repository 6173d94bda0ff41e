// Labels of entities and the wide part of the report rows built from
// relationships held in forms (layouts in dict/relrow.h).
#include <algorithm>
#include <cstring>
#include <string_view>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/relrow.h"
#include "platform/status.h"
#include "ui/form.h"
#include "ui/util.h"

namespace {

// Finds the 60-character label of an entity in its stored record and fills the wide part of report
// rows with labels and record text. rel_form_row_shape picks one of three layouts from the nav
// flags and gets its labels through rel_label_cached. That calls rel_label_text, which takes the
// label's offset from the type's form and then reads the record. A RELLABEL carries type and
// offset from call to call, so a run of keys of one type loads the form once, as long as the reads
// succeed.
constexpr int kLabelFields = 3;       // the input fields looked at
constexpr int kRecordText = 152;      // the record's 60 characters
constexpr int kMinRead = 256;

void put_text(unsigned char *to, const unsigned char *from, int n) {
  for (int i = 0; i < n; i++) to[i] = from[i] < ' ' ? ' ' : from[i];
}

// The record offset of the type's "Label" field, or -1.
int label_offset(const TYPEDESC *type) {
  if (!type || !type->form) return -1;
  FORMDEF *f = nullptr;
  if (form_load(type->form, &f, FORM_LOAD_SYS | FORM_LOAD_ONE_PAGE) != ST_OK || !f) return -1;
  int offset = -1;
  // The first match ends the loop. Five characters are compared, so a longer name that begins with
  // "Label" matches too.
  for (int i = 0; i < f->hdr.nifields && i < kLabelFields && offset < 0; i++)
    if (string_nicmp(f->ifields[i].name, "Label", 5) == 0) offset = ENT_DATA_OFF + f->ifields[i].dataoff;
  form_free(f);
  return offset;
}

}  // namespace

int rel_label_text(const unsigned char *key, char *out, int changed, int *offset, const TYPEDESC *type) {
  // Blanked before any failure return, so a caller that ignores the status still has spaces to
  // print.
  std::memset(out, ' ', REL_LABEL_LEN);
  if (changed) *offset = label_offset(type);
  if (*offset < 0 || !type) return ST_FAIL;
  // The record as far as its label reaches (a label may lie past byte 255).
  const int len = std::min<int>(RECBUF_LEN, std::max(kMinRead, *offset + REL_LABEL_LEN));
  unsigned char buf[RECBUF_LEN];
  DICTCUR cur;
  dict_cursor_init(&dict_files[0], &cur, const_cast<TYPEDESC *>(type), KEY_ENTITY);
  const int st = dict_read_ge(&cur, buf, len, reinterpret_cast<const char *>(key) + ENT_CODE_LEN, ENT_NAME_LEN, 48);
  // cur dies with this call, so the dictionary must not go on pointing at it.
  if (dict_files[0].current == &cur) dict_files[0].current = nullptr;
  if (st != ST_OK && st != 34 && st != 150) return ST_FAIL;
  // True only when len was capped at RECBUF_LEN; otherwise len reaches the label's end, as offset
  // 212 gives 272.
  if (*offset + REL_LABEL_LEN > len) return ST_FAIL;
  put_text(reinterpret_cast<unsigned char *>(out), buf + *offset, REL_LABEL_LEN);
  return ST_OK;
}

int rel_label_cached(RELLABEL *c, const unsigned char *key, char *out) {
  const bool changed = !c->type || std::memcmp(c->code, key, ENT_CODE_LEN) != 0;
  if (changed) {
    std::memcpy(c->code, key, ENT_CODE_LEN);
    c->code[ENT_CODE_LEN] = 0;
    c->type = type_by_code_or_name(reinterpret_cast<const char *>(key), ENT_CODE_LEN);
  }
  const int st = rel_label_text(key, out, changed, &c->offset, c->type);
  // With type null again, the next call counts as changed and looks up type and offset afresh,
  // even for the same code.
  if (st != ST_OK) *c = RELLABEL{};
  return st;
}

int rel_form_row_shape(unsigned nav, const RELTYPE *e, unsigned char *row, const unsigned char *record,
                       RELLABEL caches[3]) {
  unsigned char *w = row + RELROW_AUDIT_LEN;
  std::memset(w, ' ', REL_FORM_WIDE_MAX);
  const unsigned char *keya = row, *keyb = row + RELROW_KEYB;
  auto label = [&](int at, const unsigned char *key, unsigned flag, int cache) {
    if (!(nav & flag)) return;
    char text[REL_LABEL_LEN];
    // The status is not needed: a failed lookup leaves text blank, and so the column.
    rel_label_cached(&caches[cache], key, text);
    std::memcpy(w + at, text, REL_LABEL_LEN);
  };
  auto identity = [&](int at) {
    put_text(w + at, record, ENTREF_LEN);
    // At 506 the reference fills 506-540, 541 stays blank and the text runs from 542 to 601, hence
    // the width of 602.
    put_text(w + at + ENTREF_LEN + 1, record + kRecordText, REL_LABEL_LEN);
  };
  if (nav & REL_NAV_SHAPE_GRAPH) {
    const bool swap = e && e->dir;
    label(0, swap ? keyb : keya, REL_NAV_LABEL_A, 0);
    label(108, swap ? keya : keyb, REL_NAV_LABEL_C, 2);
    identity(506);
    return RELROW_AUDIT_LEN + 602;
  }
  if (nav & REL_NAV_SHAPE_PAIR) {
    label(0, keya, REL_NAV_LABEL_A, 0);
    label(108, keyb, REL_NAV_LABEL_B, 1);
    identity(504);
    return RELROW_AUDIT_LEN + 600;
  }
  std::string_view verb(reinterpret_cast<const char *>(row + RELROW_VERB), RELROW_VERB_LEN);
  // For a blank verb npos + 1 wraps to 0 and the view becomes empty.
  verb = verb.substr(0, verb.find_last_not_of(' ') + 1);
  const bool a = (e && e->dir) || (verb.size() == 12 && string_nicmp(verb.data(), "Contained-In", 12) == 0);
  put_text(w, record + kRecordText, REL_LABEL_LEN);
  label(60, a ? keya : keyb, (nav & REL_NAV_SHAPE_CHOSEN) ? REL_NAV_LABEL_A : REL_NAV_LABEL_C,
        (nav & REL_NAV_SHAPE_CHOSEN) ? 0 : 2);
  return RELROW_AUDIT_LEN + 120;
}
