// Stand-ins for the routines not built yet (see pending.h).
#include "dictfac/pending.h"

#include "platform/status.h"

int pend_save_entity_list(unsigned char *) { return ST_OK; }
