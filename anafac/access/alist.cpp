// The analysis program's record and selection lists (see alist.h).
#include "anafac/access/alist.h"

#include "dict/rel.h"
#include "dict/rlist.h"
#include "dictfac/sel.h"
#include "platform/status.h"
#include "ui/key.h"
#include "ui/msg.h"

namespace {

// A failure for want of memory answers -8; every status is kept.
int answer(int st) {
  // The fault word counts only beside ST_FAIL, so a status such as 101 passes through unchanged.
  if (st == ST_FAIL && rlist_fault == RL_FAULT_MEMORY) st = ALIST_NOMEM;
  // Success leaves the status word as it was, so callers go by the return value.
  if (st != ST_OK) last_status = st;
  return st;
}

}  // namespace

int alist_create(int reclen, unsigned char *buffer, unsigned bufsize, int *list) {
  return answer(rlist_create(reclen, buffer, bufsize, list));
}

int alist_read(int list, int32_t index, void *record) {
  // Cleared first, or a leftover 102 from an earlier call would pass for a byte count below.
  last_status = 0;
  const int st = rlist_get(list, index, record);
  // ST_FAIL bypasses answer(), which would overwrite the byte count with -2.
  if (st != ST_FAIL) return answer(st);
  // A short read keeps the bytes it read as the status word.
  if (last_status <= 0) last_status = ST_FAIL;
  return st;
}

int alist_record_length(int list, int *length) {
  return answer(rlist_record_length(list, length));
}

int alist_merge(int a, int b, int op, int r, int keylen) {
  return answer(rlist_merge(a, b, op, r, keylen));
}

int alist_check(int list) {
  int length = 0;
  // The length query serves as a probe: its result is dropped, and any failure counts as not in
  // use.
  if (rlist_record_length(list, &length) == ST_OK) return 0;
  last_status = ST_FAIL;
  return 1;
}

int alist_fill_page(const char *pattern, TYPEDESC *type, int prefix, int first, int *count,
                    char *lines, int mode) {
  // Returned without answer(), so no status becomes ALIST_NOMEM here.
  return sel_fill_page(pattern, type, prefix, first, count, lines, mode);
}

int alist_type_selection(const char *pattern, TYPEDESC *type, int prefix, int list, int *pages) {
  return sel_type_list(pattern, type, prefix, list, pages);
}

int alist_page_key(int flag) {
  const KEYCODE k = key_wait();
  // Tested before the flag, so ESC cancels in both modes.
  if (k == K_ESC) return ST_ESC;
  return flag ? SEL_ACCEPT : K_PGDN;
}

int alist_rel_text(RELTYPE *e, char *out, int mode) { return rel_format_type(e, out, mode); }
