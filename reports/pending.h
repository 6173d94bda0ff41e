// Stand-ins for the routines the report engine calls that are not written
// yet: the built-in reports whose formats have no handler yet, the
// relationship walk, the reader of the input Entity List and the membership
// test of Entity Lists. Each is replaced by the real routine (named in its
// comment) when that is written.
#pragma once

struct RELTYPE;
struct RPTSRC;
struct TYPEDESC;

// What rpt_pend_format was last asked (for the tests of the menus).
struct RPTPENDCALL {
  unsigned format;
  const TYPEDESC *type;
  const RELTYPE *reltype;
  char name[33];
};
extern RPTPENDCALL rpt_pend_last;
// The built-in reports of Output, Explosion, the relationship formats,
// Missing Entity, Where Used and Expanded Output (rpt_run_builtin with their
// handlers): nothing is run; 26, as if the user had left.
int rpt_pend_format(TYPEDESC *type, RELTYPE *reltype, unsigned format, const char *name);

// rpt_read_relationships: the rows of a relationship type. Gives none (102).
int rpt_read_relationships(RPTSRC *src, unsigned char *record);
// rpt_read_input_list: the entities of the input Entity List. Gives none.
int rpt_read_input_list(RPTSRC *src, int mode, unsigned char *record);
// els_contains: whether the list holds the 35-byte key. Answers 1.
int rpt_pend_els_contains(int list, const unsigned char *key);
