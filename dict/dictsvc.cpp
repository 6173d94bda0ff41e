// The store's calls into messages, the shared block, forms and the exit path.
#include "dict/dictsvc.h"

#include <cstring>

#include "platform/sys.h"
#include "ui/form.h"
#include "ui/key.h"
#include "ui/msg.h"
#include "ui/shared.h"

void dsvc_system_error(const char *module, int n1, int n2) {
  msg_system_error(module, n1, n2);
  key_wait();
}

void dsvc_notice(const char *text) {
  msg_show(text);
  key_wait();
}

int dsvc_mode_word() { return shared_blk.mode; }

void dsvc_system_dir(char *out, int n) {
  if (n <= 0)
    return;
  const int len = static_cast<int>(strnlen(shared_blk.sysdir, sizeof shared_blk.sysdir));
  const int m = len < n - 1 ? len : n - 1;
  std::memcpy(out, shared_blk.sysdir, m);
  out[m] = 0;
}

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
