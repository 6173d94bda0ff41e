// Stand-ins for the routines the report engine calls that are not written
// yet: the built-in reports of the multi-level expansion and the membership
// test of Entity Lists. Each is replaced by the real routine (named in its
// comment) when that is written.
#pragma once

#include <cstdint>

struct RELTYPE;
struct TYPEDESC;

// What rpt_pend_format was last asked (for the tests of the menus).
struct RPTPENDCALL {
  unsigned format;
  const TYPEDESC *type;
  const RELTYPE *reltype;
  char name[33];
};
extern RPTPENDCALL rpt_pend_last;
// The built-in Where Used and Expanded Output (rpt_run_builtin, once the
// multi-level expansion is written): nothing is run; 26, as if the user had
// left.
int rpt_pend_format(TYPEDESC *type, RELTYPE *reltype, unsigned format, const char *name);

// els_contains: whether the list holds the 35-byte key. Answers 1.
int rpt_pend_els_contains(int list, const unsigned char *key);
// rel_expand_levels (reports/expand.h): the multi-level expansion. Until it
// is written it hands back, for every entity, a list of the rows a test put
// here (rows of RELROW_LEN bytes; none when count is 0): result list -1 and
// 1 when there are none, or the status a test asks for.
struct RPTPENDEXPAND {
  const unsigned char *rows = nullptr;
  int32_t count = 0;
  int status = 1;
  int calls = 0;              // expansions asked for
  char last[36] = {};         // the entity key of the last one
};
extern RPTPENDEXPAND rpt_pend_expand;
