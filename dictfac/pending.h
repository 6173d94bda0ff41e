// Stand-ins for the work behind the action menu that is not built yet: the
// Entity List save operation. It changes nothing and returns 1; it is
// replaced by the real routine when that is written.
#pragma once

// The Entity List save operation, on the record buffer.
int pend_save_entity_list(unsigned char *record);
