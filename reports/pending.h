// Stand-ins for the routines the report engine calls that are not written
// yet: the diagram reader. Each is replaced by the real routine (named in its
// comment) when that is written.
#pragma once

struct RELTYPE;
struct RPTSRC;

// graph_next_related: the next entity a diagram relates to the current
// record (key), as a row of the relationship type. Gives none (-1).
int rpt_pend_graph_next_related(RPTSRC *src, const unsigned char *key, const RELTYPE *e, unsigned char *row);
