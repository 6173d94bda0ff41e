// The save operations of the Record and Entity Type types.
#include <cstdio>
#include <cstring>

#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rlist.h"
#include "dictfac/ops.h"
#include "platform/status.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/util.h"

// Tidies the items inside the record buffer itself. With items in slots 0, 2 and 5, they move to
// slots 0, 1 and 2, the rest is zeroed, and the three are then sorted.
int ent_save_record(unsigned char *record) {
  unsigned char *items = record + REC_ITEMS_OFF;
  // Blank items go; the others move up, their kind in upper case.
  int n = 0;
  for (int i = 0; i < REC_ITEMS; i++) {
    unsigned char *it = items + i * REC_ITEM_LEN;
    // The first byte alone decides; both a zero and a blank there mean an empty slot.
    if (it[0] <= ' ') continue;
    unsigned char &kind = it[REC_ITEM_KIND];
    if (kind >= 'a' && kind <= 'z') kind = static_cast<unsigned char>(kind - 32);
    // n never passes i, so an item only lands on a slot that has already been read.
    if (n != i) std::memcpy(items + n * REC_ITEM_LEN, it, REC_ITEM_LEN);
    n++;
  }
  // Clears the old copies of moved items, which would otherwise appear twice.
  std::memset(items + n * REC_ITEM_LEN, 0, static_cast<size_t>(REC_ITEMS - n) * REC_ITEM_LEN);
  if (n == 0) return ST_OK;
  // Sorted in place by the sequence, as a record list over the items.
  int list = -1;
  if (rlist_create(REC_ITEM_LEN, items, REC_ITEMS * REC_ITEM_LEN, &list) != ST_OK) return ST_FAIL;
  int st = ST_OK;
  unsigned char item[REC_ITEM_LEN];
  for (int i = 0; i < n && st == ST_OK; i++) {
    // The list lies over these same bytes, so the item goes through a separate buffer rather than
    // being put from its own slot.
    std::memcpy(item, items + i * REC_ITEM_LEN, REC_ITEM_LEN);
    st = rlist_put(list, i, item);
  }
  const RLSORTSPEC by_sequence{'B', REC_ITEM_SEQ, 2, 1};
  if (st == ST_OK) st = rlist_sort(list, &by_sequence);
  rlist_close(list);
  return st == ST_OK ? ST_OK : ST_FAIL;
}

namespace {

// "<form name><message text><entity name>" on the message line and a key.
void form_trouble(const unsigned char *record, const char *form, int message) {
  // The name field in the record has no terminator of its own.
  char name[ENT_NAME_LEN + 1];
  std::memcpy(name, record + ENT_CODE_LEN, ENT_NAME_LEN);
  name[ENT_NAME_LEN] = 0;
  string_trim(name, sizeof name);
  char line[81];
  std::snprintf(line, sizeof line, "%s%s %s", form, msg_text(msg_ref(message)), name);
  msg_show(line);
  key_wait();
}

}  // namespace

// All checks come before the type table is touched, so a refused save leaves the table as it was,
// though the code in the record is already in upper case.
int ent_save_entity_type(unsigned char *record) {
  char *code = reinterpret_cast<char *>(record + ETY_CODE_OFF);
  for (int i = 0; i < ENT_CODE_LEN; i++)
    if (code[i] >= 'a' && code[i] <= 'z') code[i] = static_cast<char>(code[i] - 32);
  const int number = record[ETY_NUMBER_OFF];
  char codetext[ENT_CODE_LEN + 1];
  std::memcpy(codetext, code, ENT_CODE_LEN);
  codetext[ENT_CODE_LEN] = 0;
  const TYPEDESC *other = type_by_code_or_name(codetext, ENT_CODE_LEN);
  // Finding the code under the same number is just this type being saved again; only a different
  // number is a clash.
  if (other && other->number != number) {
    msg_show(msg_ref(6));
    key_wait();
    return ST_FAIL;
  }
  char form[ENT_NAME_LEN + 1];
  std::memcpy(form, record + ETY_FORM_OFF, ENT_NAME_LEN);
  form[ENT_NAME_LEN] = 0;
  string_trim(form, sizeof form);
  // Without a form the length in the record stands; with one it is replaced below.
  int32_t reclen = ent_get32(record + ETY_RECLEN_OFF);
  if (form[0]) {
    FORMDEF *f = nullptr;
    char name16[FORM_NAME_LEN + 1] = {};
    std::memcpy(name16, form, strnlen(form, FORM_NAME_LEN));
    if (form_load(name16, &f, FORM_LOAD_SYS) != ST_OK || !f) {
      form_trouble(record, name16, 12);
      return ST_FAIL;
    }
    // Type number 0 takes the maximum whatever its form; for others, a form with 200 bytes of data
    // gives 240. The length is read before the form is freed, and freeing it here covers the
    // failure return too.
    reclen = number == 0 ? ETY_MAX_RECLEN : f->cumlen + 40;
    form_free(f);
    if (reclen > ETY_MAX_RECLEN) {
      form_trouble(record, name16, 43);
      return ST_FAIL;
    }
    ent_put32(record + ETY_RECLEN_OFF, reclen);
  }
  // The type table takes the new values at once, for the rest of the run.
  TYPEDESC *t = type_by_number(number);
  if (!t) return ST_OK;
  // Types outside the user slots keep their name, while the code, form and length below are
  // updated for them as well.
  if (type_user_slot(number) >= 0) {
    std::memcpy(t->name_buf, record + ENT_CODE_LEN, ENT_NAME_LEN);
    t->name_buf[ENT_NAME_LEN] = 0;
    string_trim(t->name_buf, sizeof t->name_buf);
    t->name = t->name_buf;
  }
  std::memcpy(t->code, code, ENT_CODE_LEN);
  t->code[ENT_CODE_LEN] = 0;
  // An empty form name leaves the table's present form in place.
  if (form[0]) {
    std::memset(t->form_buf, 0, sizeof t->form_buf);
    std::memcpy(t->form_buf, form, strnlen(form, FORM_NAME_LEN));
    t->form = t->form_buf;
  }
  // A length taken from the record has not been checked yet; one out of range leaves the table's
  // old value.
  if (reclen > 0 && reclen <= ETY_MAX_RECLEN) t->reclen = static_cast<uint16_t>(reclen);
  return ST_OK;
}
