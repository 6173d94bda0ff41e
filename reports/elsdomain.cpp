// The input list's domain check.
#include "reports/elsdomain.h"

#include <cstring>

#include "dict/els.h"
#include "dict/meta.h"
#include "dict/rel.h"
#include "dict/rlist.h"
#include "platform/status.h"
#include "reports/rpt.h"
#include "ui/key.h"
#include "ui/msg.h"

// Tells whether an input list can feed a report on the definition's domain: it counts the items,
// resolves the domain to one type descriptor, then looks up the type code at the start of each
// item until one gives that same descriptor.
int els_check_domain(const RPTDEF *def, int list) {
  int32_t n = 0;
  if (!def || rlist_count(list, &n) != ST_OK) return ST_FAIL;
  if (n == 0) {
    msg_show("No entities in this list");
    return ST_FAIL;
  }
  TYPEDESC *type = nullptr;
  if (def->flags & RPT_DOM_REL) {
    char name[RPT_DOMAIN_LEN + 1];
    std::memcpy(name, def->domain, RPT_DOMAIN_LEN);
    name[RPT_DOMAIN_LEN] = '\0';
    RELTYPE *rt = rel_parse_type_name(name);
    if (rt) rel_type_ends(rt, &type, nullptr);
  } else {
    type = type_by_code_or_name(def->domain, RPT_TYPENAME_LEN);
  }
  if (!type) {
    msg_system_error("DLF", 23, 0);
    key_wait();
    return ST_FAIL;
  }
  // Type number 0 passes on any list that is not empty, before an item is read, as no single item
  // type has to equal it.
  if (type->number == 0) return ST_OK;
  unsigned char item[ELSITEM_LEN];
  for (int32_t i = 0; i < n; i++) {
    if (rlist_get(list, i, item) != ST_OK) return ST_FAIL;
    if (type_by_code_or_name(reinterpret_cast<const char *>(item), ENT_CODE_LEN) == type) return ST_OK;
  }
  msg_show("No entities of this type in this list");
  return ST_FAIL;
}
