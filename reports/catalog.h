// The field catalogue of the built-in reports and the dash line under
// column headings.
//
// A built-in report on a type gets two fields, "Type" (3 characters at
// record byte 0) and "Name" (32 at byte 3), and the key length 35. One on a
// relationship type gets the two keys of its rows: "<from code> Type" at 0,
// "<from code> Name" at 3, "<to code> Type" at 36, "<to code> Name" at 39
// (a relationship of a type to itself names the last two "... Type 2" and
// "... Name 2"), and behind them, not counted, "Verb Name" at 72.
#pragma once

#include "reports/rpt.h"

struct FORMCAT;

enum : int {
  RPT_CAT_TYPE = 2,     // entries allocated for a type domain
  RPT_CAT_REL = 13,     // for a relationship domain
  RPT_DASH_WIDTH = 132,
};

// Builds the short catalogue for the definition's domain (a type by code or
// full name, else a relationship name, which sets RPT_DOM_REL) with its
// record length and key. 1, or -2 after a message ("This is not a defined
// type.  Please retype or try selector list." for an unknown relationship;
// the catalogue stays with the definition).
int rpt_catalog_build(RPTDEF *def);
// Two fields "Type" and "Name" (prefixed by `prefix` and a blank when
// given) at *offset, at catalogue positions *count and *count + 1; the
// offset grows by 35 and the count by 2.
void rpt_catalog_key_fields(FORMCAT *cat, int *count, int *offset, const char *prefix);
// Turns a 132-character heading line into its underline: every character
// becomes "-" except a blank followed by a blank and a non-blank, which
// stays blank with the blank after it (the gap before a column).
void rpt_dash_line(char *line);
