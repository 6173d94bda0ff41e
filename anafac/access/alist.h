// The record lists and the entity selection list as the analysis program
// uses them: the dictionary's record lists (dict/rlist.h) and the dictionary
// facility's selection list (dictfac/sel.h), with the program's own
// answers. Nothing is shown (the program has no message line): a failure
// returns its status and leaves it in the global status word; memory that
// cannot be had gives -8. The analysis program picks from the list only in
// mode 1 (one entity), through sel_pick_one.
//
// Only the routines whose answers differ carry the alist prefix; the others
// are the record lists' own (rlist_put, rlist_count, rlist_sort, ...).
#pragma once

#include <cstdint>

struct TYPEDESC;
struct RELTYPE;

enum : int { ALIST_NOMEM = -8 };

// rlist_create, rlist_get, rlist_record_length and rlist_merge.
int alist_create(int reclen, unsigned char *buffer, unsigned bufsize, int *list);
// 1; 101 beyond the count; 102 when the spill file holds nothing there; -2
// for a negative index or a short spill read (the status word then holds
// the bytes read).
int alist_read(int list, int32_t index, void *record);
int alist_record_length(int list, int *length);
int alist_merge(int a, int b, int op, int r, int keylen);
// 0 when the number names a list in use; else 1, the status word -2.
int alist_check(int list);

// sel_fill_page and sel_type_list, silent.
int alist_fill_page(const char *pattern, TYPEDESC *type, int prefix, int first, int *count,
                    char *lines, int mode);
int alist_type_selection(const char *pattern, TYPEDESC *type, int prefix, int list, int *pages);
// The key wait behind a paging refusal, which shows nothing here: ESC gives
// 26, any other key 316 when the flag is set, else 336.
int alist_page_key(int flag);
// rel_format_type.
int alist_rel_text(RELTYPE *e, char *out, int mode);
