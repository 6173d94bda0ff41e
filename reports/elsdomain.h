// The check of a report's input Entity List before the run.
#pragma once

struct RPTDEF;

// Whether the list (36-byte items) can feed the report: "No entities in
// this list" for an empty one and "No entities of this type in this list"
// when no item has the domain's type (the definition's entity type, or the
// from side of its relationship type), both on the message line, -2; a
// domain type that cannot be found gives system error DLF 23 and -2; a
// domain of the "Any Entity Type" passes. 1 when it passes.
int els_check_domain(const RPTDEF *def, int list);
