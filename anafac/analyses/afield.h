// Fields of dictionary records as the analyses read and write them: found
// through the field location table (floc.h), bounded by the buffer they
// were read into, and list items as texts.
//
// A field that did not resolve, an occurrence past the field's count and a
// field that does not lie wholly inside the buffer are absent: a read of
// one gives nothing and a write writes nothing.
#pragma once

#include <string>
#include <vector>

struct VLIST;

// The bytes of occurrence k of field `id` in a record buffer of `size`
// bytes; null when the field is absent.
unsigned char *afield(unsigned char *rec, int size, int id, int k = 0);
const unsigned char *afield(const unsigned char *rec, int size, int id, int k = 0);
// The field's length (0 when it did not resolve).
int afield_len(int id);
// Offset of occurrence k in the record (-1 when the field did not resolve),
// for the tests against a record's used length.
long afield_at(int id, int k);

// The text of n bytes (a NUL ends it early) trimmed of blanks at both ends,
// at most max characters.
std::string atext_trimmed(const void *p, int n, int max);
// The trimmed text of a field (at most max characters); empty when absent.
std::string afield_text(const unsigned char *rec, int size, int id, int k, int max);
// The field's first max bytes as they stand (a NUL ends them early); empty
// when absent.
std::string afield_raw(const unsigned char *rec, int size, int id, int k, int max);
// Writes text, cut to max characters and to the field's length, blank-padded
// to the field's whole length. 1, or 0 when the field is absent.
int afield_put(unsigned char *rec, int size, int id, int k, const std::string &text, int max);

// Item i of a list as a text (empty past the end).
std::string aitem(VLIST *l, int i);
// The n items of a group from item i on.
std::vector<std::string> agroup(VLIST *l, int i, int n);
// An item's name: the text after its three-letter type code.
std::string aitem_name(const std::string &item);
