// Stand-ins of the dictionary access (see pending.h).
#include "anafac/access/pending.h"

#include "anafac/access/adict.h"

int adict_stamp(unsigned char *, int) { return 1; }
