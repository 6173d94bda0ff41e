// Common helpers: checked allocation, the date-and-time stamp, paths from
// the environment, the short wait, unique file names, file copy, sorting by
// index, wildcard match, and string, memory and number helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// ---- memory ----------------------------------------------------------------
// 1, or -2 after the system-error line (module, number, 0) and a key wait;
// *out is null then. The block is zero-filled.
int mem_alloc(void **out, size_t size, const char *module, int number);
int mem_free(void **p);
template <class T> int mem_alloc(T **out, size_t size, const char *module, int number) {
  void *p = nullptr;
  int r = mem_alloc(&p, size, module, number);
  *out = static_cast<T *>(p);
  return r;
}
template <class T> int mem_free(T **p) {
  void *q = *p;
  int r = mem_free(&q);
  *p = nullptr;
  return r;
}

// ---- time, environment, names ------------------------------------------
// 22 bytes: " 5-MAR-87" NUL, byte 10 untouched, " 14:07:09  " (no NUL).
void time_stamp(char *out22);
// The variable's value (leading blanks skipped), a backslash when missing,
// then the file name. TMP/tmp unset: the current directory. Any other unset
// name: "environment vector is not set" on standard output, exit code 254.
std::string env_path(const char *name, const char *file);
void delay_seconds(int n);
// Seven characters of the alphabet A-Z0-5 from the date and time; no NUL.
// Never a name given before in this run (a minute has 2048 names; more are
// taken from the following minutes).
void unique_name(char *out7);
// A new file named prefix + unique_name + ext, created exclusively (another
// name is tried when it exists). The seven characters go to out7; with a
// handle pointer the file stays open there (read-write), else it is closed.
// 1, or -2 when no file could be created.
int unique_create(const char *prefix, const char *ext, char *out7, int *handle);
// Copies a file over a target (created or truncated), which is synced and
// closed: 1, or -2 (no buffer, a file not opened, a read, write, sync or
// close failed, or the two names are one file).
int filecopy(const char *source, const char *target);

// ---- sorting and matching -----------------------------------------------
void qsort_index(int count, const std::function<int(int, int)> &compare,
                 const std::function<void(int, int)> &swap);
int string_wildmatch(const char *text, const char *pattern);

// ---- strings, memory, numbers --------------------------------------------
// One helper serves each operation, wherever its target and source lie.
int imin(int a, int b);
int imax(int a, int b);
int string_ncopy_fn(char *target, const char *source, int n);
char *string_pad(char *target, const char *source, int n);
char *string_padz(char *target, const char *source, int n);
void string_mid(char *target, const char *source, int start, int n);
int mem_equal(const void *a, const void *b, size_t n);
int string_ncmp_nf(const char *a, const char *b, int n);
int string_nicmp(const char *a, const char *b, int n);
void string_upper(char *text);
int string_blank_ctrl(char *text, int n);
int string_trimlen(const char *text, int n);
int string_trim(char *text, int n);
char *num_ltoa(int32_t value, char *buf);   // buf of 12
char *num_itoa(int16_t value, char *buf);   // buf of 7

