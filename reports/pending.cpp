// Stand-ins (see pending.h).
#include "reports/pending.h"

// Ignores its arguments and leaves the caller's row buffer untouched.
int rpt_pend_graph_next_related(RPTSRC *, const unsigned char *, const RELTYPE *, unsigned char *) { return -1; }
