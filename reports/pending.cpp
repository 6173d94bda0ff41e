// Stand-ins (see pending.h).
#include "reports/pending.h"

#include <cstdio>

#include "platform/status.h"
#include "reports/channel.h"

RPTPENDCALL rpt_pend_last;

int rpt_pend_format(TYPEDESC *type, RELTYPE *reltype, unsigned format, const char *name) {
  rpt_pend_last = RPTPENDCALL{format, type, reltype, {}};
  if (name) std::snprintf(rpt_pend_last.name, sizeof rpt_pend_last.name, "%.32s", name);
  return ST_ESC;
}

int rpt_read_relationships(RPTSRC *src, unsigned char *) {
  src->end = true;
  return ST_END;
}

int rpt_read_input_list(RPTSRC *src, int, unsigned char *) {
  src->end = true;
  return ST_END;
}

int rpt_pend_els_contains(int, const unsigned char *) { return 1; }
