// Stand-ins (see pending.h).
#include "reports/pending.h"

#include <cstdio>

#include "platform/status.h"
#include "dict/relrow.h"
#include "dict/rlist.h"
#include "reports/channel.h"
#include "reports/expand.h"
#include "reports/rpt.h"

RPTPENDCALL rpt_pend_last;

int rpt_pend_format(TYPEDESC *type, RELTYPE *reltype, unsigned format, const char *name) {
  rpt_pend_last = RPTPENDCALL{format, type, reltype, {}};
  if (name) std::snprintf(rpt_pend_last.name, sizeof rpt_pend_last.name, "%.32s", name);
  return ST_ESC;
}

int rpt_pend_els_contains(int, const unsigned char *) { return 1; }


RPTPENDEXPAND rpt_pend_expand;

int rel_expand_levels(RPTRUN *ctx, int levels, RPTDEF *, void *, RELEXPAND *result, int *reached) {
  *result = RELEXPAND{};
  *reached = 0;
  rpt_pend_expand.calls++;
  if (ctx && ctx->inlist >= 0) rlist_get(ctx->inlist, 0, rpt_pend_expand.last);
  if (rpt_pend_expand.status != ST_OK) return rpt_pend_expand.status;
  if (!rpt_pend_expand.rows || rpt_pend_expand.count <= 0) return ST_OK;
  int list = -1;
  int st = rlist_create_alloc(RELROW_LEN, 4000, &list);
  if (st != ST_OK) return st;
  for (int32_t i = 0; i < rpt_pend_expand.count && st == ST_OK; i++)
    st = rlist_put(list, i, rpt_pend_expand.rows + static_cast<long>(i) * RELROW_LEN);
  if (st != ST_OK) {
    rlist_free(list);
    return st;
  }
  *result = RELEXPAND{list, rpt_pend_expand.count, 256, static_cast<int16_t>(levels)};
  *reached = levels;
  return ST_OK;
}
