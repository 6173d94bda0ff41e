// Dictionary record layout helpers: key conversion and stored lengths.
#include "dict/entity.h"

#include <cstring>

// Converts a dictionary record in place between its stored key and its in-memory reference, fills
// blank-padded names and computes how many bytes a record occupies when written.
unsigned char RECBUF[RECBUF_LEN];

void ent_key_to_ref(unsigned char *rec, const char *code) {
  // The name moves first because byte 2 is both its first character and the last byte of the code.
  std::memmove(rec + ENT_CODE_LEN, rec + 2, ENT_NAME_LEN);
  for (int i = 0; i < ENT_CODE_LEN; ++i)
    rec[i] = code ? static_cast<unsigned char>(code[i]) : ' ';
}

void ent_ref_to_key(unsigned char *rec, unsigned char keyclass, unsigned char typenum) {
  std::memmove(rec + 2, rec + ENT_CODE_LEN, ENT_NAME_LEN);
  rec[0] = keyclass;
  rec[1] = typenum;
  rec[ENT_KEY_LEN] = 0;
}

void ent_pad_name(unsigned char *field, const char *name, int n) {
  int i = 0;
  if (n > ENT_NAME_LEN)
    n = ENT_NAME_LEN;
  for (; name && i < n && name[i]; ++i)
    field[i] = static_cast<unsigned char>(name[i]);
  for (; i < ENT_NAME_LEN; ++i)
    field[i] = ' ';
}

int ent_rel_stored_length(const unsigned char *rec) {
  const unsigned n = ent_get16(rec + REL_COUNT_OFF);
  // A count of 9 gives 253 bytes; 10 already adds a block, giving 383.
  return static_cast<int>((n / REL_BLOCK + 1) * (REL_BLOCK * REL_ENTRY_LEN) + 123);
}

int ent_stored_length(int data_end) {
  return data_end < 0 ? ENT_HDR_LEN : ENT_DATA_OFF + 1 + data_end;
}
