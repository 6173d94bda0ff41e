// Stand-ins of the dictionary access for routines not built yet. Each is
// replaced by the real routine (named in its comment) when that is written.
#pragma once

// adict_stamp (adict.h): the audit stamp of an entity record, with the
// analysis program's silent refusals. Stand-in: stamps nothing, returns 1.
// The program writes no entity before its data relationship passes and
// entity-list output are built.
