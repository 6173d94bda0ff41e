// Look-ups in the entity-type table. Every search walks typetab in its order
// (the built-in types, then the user slots) and takes the first match; codes
// and names compare ignoring case. Empty user slots match no code or name.
#include <cstring>

#include "dict/meta.h"
#include "dict/rel.h"
#include "platform/status.h"
#include "ui/util.h"

namespace {

bool code_matches(const TYPEDESC *d, const char *code) {
  return d->name && static_cast<unsigned char>(d->code[0]) > ' ' &&
         string_nicmp(d->code, code, 3) == 0;
}

}  // namespace

TYPEDESC *type_by_number(int n) {
  for (int i = 0; typetab[i]; i++)
    if (typetab[i]->number == n) return typetab[i];
  return nullptr;
}

int type_user_slot(int n) {
  for (int i = 0; i < META_NUSER; i++)
    if (typetab[META_NBUILTIN + i]->number == n) return i;
  return -1;
}

TYPEDESC *type_by_code_or_name(const char *text, int length) {
  if (!text || length <= 0) return nullptr;
  int len = string_trimlen(text, length);
  if (len == 3)
    for (int i = 0; typetab[i]; i++)
      if (code_matches(typetab[i], text)) return typetab[i];
  // A blank text names no type (the graph type 000 has a blank name).
  if (length != 32 || len == 0) return nullptr;
  for (int i = 0; typetab[i]; i++) {
    const TYPEDESC *d = typetab[i];
    if (!d->name) continue;
    int n = static_cast<int>(std::strlen(d->name));
    if (string_trimlen(d->name, n) == len && string_nicmp(d->name, text, len) == 0)
      return typetab[i];
  }
  return nullptr;
}

int type_number_by_code(const char *code) {
  if (!code) return ST_FAIL;
  for (int i = 0; typetab[i]; i++)
    if (code_matches(typetab[i], code)) return typetab[i]->number;
  return ST_FAIL;
}

int type_code_known(const char *code) { return type_number_by_code(code) >= 0 ? ST_OK : ST_FAIL; }

int type_name_valid(const char *name) {
  if (!name) return ST_FAIL;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
  if (p[0] <= ' ') return ST_FAIL;
  int len = string_trimlen(name, 32);
  for (int i = 0; i < len; i++)
    if (p[i] == '*' || p[i] < ' ') return ST_FAIL;
  return ST_OK;
}

int type_key_valid(const void *ref) {
  if (!ref) return ST_FAIL;
  const char *p = static_cast<const char *>(ref);
  return type_code_known(p) == ST_OK && type_name_valid(p + 3) == ST_OK ? ST_OK : ST_FAIL;
}

int type_name_wildcard(char *name) {
  if (!name) return 0;
  if (static_cast<unsigned char>(name[0]) <= ' ') name[0] = '*';
  return std::memchr(name, '*', 32) ? 1 : 0;
}

int type_is_graph(int n) { return graph_type_entry(n, nullptr) == ST_OK ? ST_OK : ST_FAIL; }

int type_is_graph_content(int n) {
  return conn_map_by_entity(n, nullptr) == ST_OK || obj_map_by_entity(n, nullptr) == ST_OK ? ST_OK : ST_FAIL;
}

int sel_is_system_type(int n) { return n == 36 || n == 37 || (n >= 60 && n <= 68) ? 1 : 0; }
