// The delete and rename cascades: what a diagram entity (a graph) or an
// entity drawn on diagrams leaves in other records when it is deleted or
// renamed.
//
// The diagram programs keep, for each diagram, relationship entries in the
// records of the graph and of what it shows (the reading is written down in
// tools/graphc/graphsrc.h): the graph's class 2 record names what it shows
// (verb 1, direction 0), each shown entity's names the graph (verb 1,
// direction 1) and its partners on the diagram, and the graph's class 3
// record names the pairs its connections join. An entry e in the record of
// X that relates X to Y has its mirror in Y's record: the same id A, id B
// X's id, type B X's type, the same verb and the opposite direction.
// Entries derived from form fields have no mirror and are left alone.
//
// Cascade row, 17 bytes, the record of the cascades' lists:
//   0-3   entity id, int32: the entity whose relationship record changes
//   4-16  the entry (RELENT, dict/relrec.h) as that record holds it
//
// Selectors (which entries of a record are chosen; "v" is the verb's flag
// bit 0, an entry is form-held when its relationship type's flag bit 0 is
// set):
//   32      every entry
//   1-6, 64 entries not form-held: with v clear when the selector has 2 or
//           64; with v set when it has 1 (direction 0) or 4 (direction 1)
//   8, 16   form-held entries with v set, direction 0 (8) or 1 (16)
// Sides: 1 the entry as the chosen record holds it, 2 its mirror in the
// other end's record, 3 both.
//
// Each cascade runs inside its intent record (operations 5 to 8). A
// failure ends it with the intent record set and the records changed so far
// changed; the entity maintenance then keeps the entity. RECBUF holds what
// it held before when a cascade returns.
#pragma once

#include <cstdint>

#include "dict/relrec.h"

enum : int {
  CASC_ROW_LEN = 17,
  CASC_LIST_BUF = 850,
  // Selectors and sides.
  CASC_SEL_ALL = 32,
  CASC_SEL_SHOWN = 1,       // v set, direction 0: what a graph shows
  CASC_SEL_DRAWN = 2,       // v clear: the pairs a diagram joins
  CASC_SEL_SHOWN_IN = 4,    // v set, direction 1: the graphs that show it
  CASC_SEL_OWN = 6,
  CASC_SEL_FORM_FWD = 8,
  CASC_SEL_FORM_INV = 16,
  CASC_SEL_PAIRS = 64,      // v clear, as the graphs' class 3 records hold them
  CASC_SIDE_OWN = 1,
  CASC_SIDE_MIRROR = 2,
  CASC_SIDE_BOTH = 3,
  CASC_MSG_TO_DO = 65,
  CASC_MSG_DONE = 66,
  CASC_GRAPH_REC = 200,     // bytes of a graph's record read for its file name
};

struct CASCROW {
  int32_t id = 0;
  RELENT e;
};
void casc_row_put(unsigned char *p, const CASCROW &r);
CASCROW casc_row_get(const unsigned char *p);

// Appends the rows the selector and side choose from a relationship record
// (of the key class of the last rel_read_record) to the list; *count
// returns the list's count. 1, or a list failure.
int rel_collect(const unsigned char *rec, int selector, int side, int list, int32_t *count);
// Sorts the list by the key (rlist_sort) when it holds more than 2 rows:
// 1 and its count, or a list failure.
int rel_rows_sort(int list, int offset, int length, char kind, int32_t *count);
// Removes each row's entry, from row `first` on, from the relationship
// record of that key class of the row's entity, read by id into buf
// (RECBUF_LEN bytes) and written back when the next row names another
// entity (deleted when left empty). With read 0 buf holds the first row's
// entity's record already. A row whose entity id no longer names an entity
// is passed over. Progress: messages 65 and 66 with the counts. 1, or the
// first failing status (writes are reported).
int rel_remove_from_related(int list, int32_t first, unsigned char *buf, int keyclass, int read,
                            int progress);
// Moves a relationship record to a new key: message 9 and -2 when one is
// stored under the new key; 1 and nothing done when none is stored under
// the old; otherwise it is added under the new code and name with an
// entity id of its own and the old one is deleted. buf: RECBUF_LEN bytes.
int rel_move_record(const char *oldcode, const char *oldname, const char *newcode,
                    const char *newname, int keyclass, unsigned char *buf);
// Replaces the name in the diagram file of the graph with that id, in the
// objects (connections) drawn with the symbol by which the graph's type
// draws the entity type; a null or blank new name blanks it. A graph whose
// file is missing or holds no records has nothing to rename (1). 1, or the
// status of the failing read, open or write.
int graph_rename_entity(int32_t graphid, int enttype, const char *oldname, const char *newname);

// The four cascades: 1, or -2 after the failure was reported (message 9
// for a graph rename to a name whose class 3 record is taken, before
// anything is written; otherwise a system error, the intent record set).
int rel_cascade_graph_delete(const char *code, const char *name, int32_t id, int progress);
int rel_cascade_content_delete(const char *code, const char *name, int32_t id, int progress);
int rel_cascade_graph_rename(const char *code, const char *oldname, int32_t id,
                             const char *newname, int progress);
int rel_cascade_content_rename(const char *code, const char *oldname, int32_t id,
                               const char *newname, int progress);
// In a text video mode the message with the count over its first 4
// characters; nothing in other modes.
void cascade_progress(long count, int message);
