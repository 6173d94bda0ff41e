// The field location table: where the fields the analyses read lie in the
// records of their types.
//
// A field's place depends on the type's form, which a user may change. At
// start the program resolves a fixed list of field requests into byte
// offsets of the record as read into RECBUF, once, through the layouts
// built from the forms (anafac/access/alayout.h); every reader then asks the
// table by field id. A request that does not resolve is reported on the
// console and has no entry: its field reads as absent.
#pragma once

#include <cstdint>

struct DICTFILE;
struct LAYENTRY;

// Field ids (the requests' own numbering; not in table order).
enum : int16_t {
  FLD_REC_NORMALIZED = 1,
  FLD_REC_MEMBER = 2,         // "members" / "ELE/REC Name"
  FLD_REC_OCCURS = 3,
  FLD_REC_ER_FLAG = 4,
  FLD_DAR_FIRST = 5,
  FLD_DAR_QTY2 = 6,           // "2nd DAE Quantity"
  FLD_DAR_QTY1 = 7,           // "1st DAE Quantity"
  FLD_DAR_SECOND = 8,
  FLD_DAF_LABEL = 9,
  FLD_DAF_EXPL_TYPE = 10,
  FLD_ELE_BASE = 11,          // "Base or Derived"
  FLD_DFD_FILE = 12,
  FLD_DAS_RECORD = 13,
  FLD_DAS_INDEX = 14,
  FLD_SCD_ELEMENT = 16,
  FLD_RED_ELEMENT = 18,
  FLD_DNR_EXPL_TYPE = 19,
  FLD_DNR_EXPL_NAME = 20,
  FLD_DAS_LABEL = 25,
  FLD_DNR_PART_TYPE = 26,
  FLD_DNR_PART_RELATED = 27,
  FLD_DNR_PART_DNRS = 28,
  FLD_DNR_PART_DAES = 29,
  FLD_DAE_RECORD = 30,
  FLD_DNR_PART_ROLE = 31,
  FLD_DAF_EXPL_NAME = 32,
  FLD_ELS_NEXT = 33,
  FLD_ELS_TYPE1 = 34,
  FLD_ELS_DEFINITION = 35,
  FLD_ELS_ALTNAME = 36,
  FLD_DNR_PART_REQUIRED = 37,
};

struct FLOCREQ {
  int16_t id;
  const char *type;
  const char *group;          // null or empty: not in a group
  const char *field;
};
// The requests in table order, ended by an id of 0.
extern const FLOCREQ floc_requests[];

struct FLOCENTRY {
  int16_t id;
  int16_t offset;             // in the record as read (layout offset + 40)
  int16_t length;
  int16_t occurs;             // 0 for a single field
  int16_t stride;             // distance between two occurrences
};

struct FLOCTAB {
  FLOCENTRY *entries = nullptr;
  int16_t count = 0;
  int16_t capacity = 0;
  DICTFILE *dict = nullptr;
  char cached[4] = {};        // the type whose layout is held
  LAYENTRY *layout = nullptr;
};
extern FLOCTAB floctab;

// Resolves every request (a failure: "Status %d for %s %s" on the console,
// a key awaited unless a batch request runs, and on with the next one).
void floc_resolve(DICTFILE *d);
int floc_init(DICTFILE *d);
int floc_add(int id, const char *type, const char *group, const char *field);
int floc_finish();
const FLOCENTRY *floc_find(int id);
int floc_offset(int id);
int floc_stride(int id);
