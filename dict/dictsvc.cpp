// The store's calls into messages, the shared block, forms and the exit path.
#include "dict/dictsvc.h"

#include <cstdio>
#include <cstring>

#include "dict/dictfile.h"
#include "dict/meta.h"
#include "keyfile/kf.h"
#include "platform/sys.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/rule.h"
#include "ui/shared.h"
#include "ui/tab.h"

namespace {
const char *sysdir_own = nullptr;
}  // namespace

void dsvc_system_error(const char *module, int n1, int n2) {
  if (msg_line_off)
    return;
  msg_system_error(module, n1, n2);
  key_wait();
}

void dsvc_notice(const char *text) {
  if (msg_line_off)
    return;
  // It waits for a key, and says so as the suite's messages do.
  char line[81];
  std::snprintf(line, sizeof line, "%s  Hit any key.", text ? text : "");
  msg_show(line);
  key_wait();
}

int dsvc_mode_word() { return shared_blk.mode; }

char dsvc_load_mode() { return sb_load_mode; }

void dsvc_set_status(int st) { last_status = st; }

void dsvc_system_dir(char *out, int n) {
  if (n <= 0)
    return;
  const char *dir = sysdir_own ? sysdir_own : shared_blk.sysdir;
  const size_t cap = sysdir_own ? static_cast<size_t>(n) : sizeof shared_blk.sysdir;
  const int len = static_cast<int>(strnlen(dir, cap));
  const int m = len < n - 1 ? len : n - 1;
  std::memcpy(out, dir, m);
  out[m] = 0;
}

void dsvc_set_system_dir(const char *dir) { sysdir_own = dir; }

int dsvc_form_load(const char *name16, FORMDEF **out) {
  char name[FORM_NAME_LEN + 1] = {};
  if (name16)
    std::memcpy(name, name16, strnlen(name16, FORM_NAME_LEN));
  return form_load(name, out, FORM_LOAD_SYS);
}

void dsvc_form_free(FORMDEF *form) { form_free(form); }

int dsvc_form_data_end(FORMDEF *form, const unsigned char *data, int datalen) {
  if (!form || form->cumlen > datalen)
    return -3;  // the form's data would lie beyond the record
  const int end = form_data_end(form, data);
  return end < -1 ? -3 : end;
}

void dsvc_register_exit(void (*fn)()) {
  px_install();
  px_register(fn);
}

namespace {

// The first TAB entity whose name begins with the name, read through a
// cursor of its own so that no type's cursor moves. A record longer than
// the reader's buffer still serves: the entries lie near its front.
int codes_read(const char *name, int namelen, unsigned char *record, int reclen) {
  static DICTCUR cur;
  TYPEDESC *tab = type_by_code_or_name("TAB", 3);
  if (!tab || !dict_files[0].handle)
    return DICT_NOTFOUND;
  dict_cursor_init(&dict_files[0], &cur, tab, KEY_ENTITY);
  const int st = dict_read_ge(&cur, record, reclen, name, namelen, 0);
  return st == KF_ERR_CUT ? DICT_OK : st;
}

// IS TYPE: the value is a type code, three characters (trailing blanks
// aside), not a longer word that begins with one.
int rule_is_type(const char *text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  return n == ENT_CODE_LEN ? type_code_known(text) : -2;
}

}  // namespace

void dsvc_plug_lookups() {
  codes_set_reader(codes_read);
  rule_set_dict_checks(rule_is_type, type_name_valid);
}

void dsvc_unplug_lookups() {
  codes_set_reader(nullptr);
  rule_set_dict_checks(nullptr, nullptr);
}
