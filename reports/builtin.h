// The built-in reports the action menu runs: List, Summary, Audit and the
// others on a type or on a relationship type, for the names that match a
// pattern.
//
// The built-in definition: the domain is the type's full name (or the
// relationship's name in type codes and verb), the catalogue the record's
// key fields, selection 0 on the type code ("ELE" in double quotes),
// selection 1 on the name (the pattern in double quotes, cut after its
// first "*"; an exact name with all 32 characters), no sort; titled
// formats get "<DOMAIN> - <FORMAT NAME>" and "NAME: <pattern>" as titles.
//
// Reports are refused while the analysis-prep queue is not in order: every
// built-in report when the queue file is missing (message 60), and those on
// diagram data (Expanded Output, Where Used, relationships drawn in
// diagrams) while diagrams wait in it (message 55); in mode word 29 never.
#pragma once

#include <cstdint>

#include "reports/rpt.h"

struct RELTYPE;
struct TYPEDESC;

// Runs the built-in report of the format on the type (and relationship
// type, or null) for the name pattern (32 characters, blank-padded). The
// work buffer serves a sort. 1, 26 (refused, left or stopped, and for the
// formats whose handler is not written yet) or an error status.
int rpt_run_builtin(TYPEDESC *type, RELTYPE *reltype, unsigned format, const char *name,
                    unsigned char *work, unsigned worksize);
// Fills the definition. 1; the seek status after message 31 when no entity
// matches the pattern; -2 (DLF 22 a format that does not take the domain,
// DLF 23 no catalogue).
int rpt_def_builtin(TYPEDESC *type, RELTYPE *reltype, const char *name, unsigned format, RPTDEF *def);
// 0 go ahead, 1 the report needs prepared diagrams and some wait, -2 no
// queue file.
int rpt_check_queue(const RPTDEF *def);
// The text between double quotes, NUL-ended (out holds length + 3).
void rpt_quote_name(char *out, const char *text, int length);
