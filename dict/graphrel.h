// Relationships drawn on diagrams, for the relationship reports: the next
// entity a graph's diagram relates to the current record, as a report row.
//
// A relationship type drawn on diagrams carries the name of the way its
// diagrams are followed:
//   "Q.GRA.OBJ"  the graph to what it shows (its verb has flag bit 0 set):
//                the objects (or, for a type drawn as connections, the
//                connections) whose map entry gives the related type;
//   "Q.OBJ.OBJ"  two objects joined by a connection, the verb in the first
//                or second verb byte of the connection's map entry;
//   "Q.OBJ.CON"  a connection's own entity and one of its end objects, the
//                verb in verb byte 3, 4 or 5 (byte 3: the ends reversed).
// The two connection walks take verbs with flag bit 0 clear; the metamodel
// compiler refuses a name its verb contradicts.
//
// Rows (dict/relrow.h): the key pair (key A the relationship's from side,
// key B its to side) and the verb text; pairs-only rows then the current
// record's id and 0xFF (109 bytes); others the current record's audit
// fields (to byte 183) and a wide part, blank-filled, each label or set of
// annotations only when its navigation flag asks for it:
//   object pair (784 bytes in all), at row byte 184 +
//     0-59 label of key A's entity (0x1000), 60-107 up to 6 annotation
//     names of the first end object (0x800), 108-167 label of key B's
//     entity (0x2000), 168-215 annotations of the second end object,
//     216-251 the connection's entity key, 252-311 the connection's label:
//     its entity's when it has a key, else its label text (0x4000),
//     312-503 up to 24 annotation names of the connection (slots 0-5 and
//     6-11 the two marked groups, 12-23 the others), 504-506 the graph's
//     type code, 507-538 its name, 540-599 the graph record's 60
//     characters at byte 152;
//   connection and object (786): 0-59 label of the connection's key
//     (0x1000), 60-107 annotations of the first end object, 108-167 label
//     of the other key (0x4000), 168-359 the connection's annotations, 360
//     'Y' when an end object's symbol is the graph type's marking symbol
//     (byte 2 of its entry), else 'N', 362-397 the object's entity key,
//     398-457 its label, or its description when it has none (0x2000),
//     458-505 annotations of the second end object, 506-508 graph code,
//     509-540 graph name, 542-601 the graph record's 60 characters;
//   shown object (354): 0-59 the graph record's 60 characters, 60-119
//     label of the related key (0x1000), 120-167 the object's annotations
//     (0x800), 168-169 the number of connections at the object, int16
//     (0x400);
//   shown connection (786): 0-59 the graph record's 60 characters, 60-119
//     label of the related key (0x4000), 120-311 the connection's
//     annotations (0x800), 312 'Y'/'N' as above, 314-349 the first end
//     object's key, 350-409 its label or description (0x1000), 410-457
//     its annotations, 458-493 the second end object's key, 494-553 its
//     label or description (0x2000), 554-601 its annotations.
// A shown member's row has no wide part when the relationship type's to
// type is ANY (0).
//
// Annotations: F records whose number 1 indexes the table of 28 names
// below (another index is no annotation), number 2 the annotated kind ('A'
// an object, 'B' a connection), number 3 its id, number 6 its group.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dict/graph.h"
#include "dict/rel.h"
#include "dict/relrow.h"

enum : unsigned {
  GNAV_REOPEN = 0x10,       // the graph file is to be (re)opened
  GNAV_DIAGRAM = 0x20,      // relationships come from a diagram
  GNAV_CONN_COUNT = 0x400,
  GNAV_ANNOTATIONS = 0x800,
  GNAV_LABEL_A = 0x1000,
  GNAV_LABEL_B = 0x2000,
  GNAV_LABEL_C = 0x4000,
  GNAV_WIDE = GNAV_CONN_COUNT | GNAV_ANNOTATIONS | GNAV_LABEL_A | GNAV_LABEL_B | GNAV_LABEL_C,
};

enum : int {
  GRAPH_ANNOT_NAMES = 28,
  GRAPH_ANNOT_LEN = 8,
  GRAPH_OBJ_ANNOTS = 6,
  GRAPH_CONN_ANNOTS = 24,
  GRAPH_GROUP_ANNOTS = 6,       // of each marked group
  GRAPH_OTHER_ANNOTS = 12,
  GRAPH_WIDE_PAIR = 600,        // the wide parts
  GRAPH_WIDE_CONN_OBJ = 602,
  GRAPH_WIDE_SHOWN_OBJ = 170,
  GRAPH_WIDE_SHOWN_CONN = 602,
  GRAPH_ROW_PAIR = RELROW_AUDIT_LEN + 600,  // the rows
  GRAPH_ROW_CONN_OBJ = RELROW_AUDIT_LEN + 602,
  GRAPH_ROW_SHOWN_OBJ = RELROW_AUDIT_LEN + 170,
  GRAPH_ROW_SHOWN_CONN = RELROW_AUDIT_LEN + 602,
  GRAPH_RECORD_TEXT = 152,      // the graph record's 60 characters
  GRAPH_POS_NONE = 255,
};

// The annotation names: 8 characters each, and the group flag.
extern const char graph_annot_names[GRAPH_ANNOT_NAMES][GRAPH_ANNOT_LEN + 1];
extern const uint8_t graph_annot_flags[GRAPH_ANNOT_NAMES];

// An open diagram for the walks: a stream read in file order and a second,
// read-only, read by index; the cached pair table of the connections' ends.
struct GRAPHCHAN {
  GRSTREAM *seq = nullptr;
  GRAPHHDR hseq;
  GRSTREAM *idx = nullptr;
  GRAPHHDR hidx;
  bool pairs_read = false;
  std::vector<std::pair<int16_t, int16_t>> pairs;
};

// The navigation state of a relationship walk over diagrams.
struct GRAPHNAV {
  unsigned flags = 0;                   // GNAV_* and the form-held shapes (dict/relrow.h)
  unsigned defflags = 0;                // the definition's domain flags (pairs-only 0x800)
  const unsigned char *record = nullptr;  // the current record (a graph entity)
  GRAPHCHAN *chan = nullptr;
  int kind = 0;                         // the walk's record kind, 0 before its start
  int pos = 0;                          // the next record of that kind
  int only = GRAPH_POS_NONE;            // the one connection to read, or none
  bool done = false;                    // the single form-held row is given
  int symbol = -1;                      // the last connection symbol seen
  int verbpos = -1;                     // where its map entry holds the verb (-1: not)
  RELLABEL labels[3];
};

// The next related entity of the current record: 1 with the row (its
// length in *len), -1 when there is none, -2 after a failure was shown
// (system error DLF 6, 16 or 19). key: a wanted partner key (35 bytes), or
// null for any of the relationship type's types.
int graph_next_related(GRAPHNAV *nav, const unsigned char *key, const RELTYPE *e, unsigned char *row,
                       int *len);
// Starts the walk over again for a new current record.
void graph_nav_begin(GRAPHNAV *nav, const unsigned char *record);
void graph_nav_end(GRAPHNAV *nav);

// The channel: 1, or -2 after system error DLF 6 (status 125) or DLF 16
// with the status, the channel freed (null).
int graph_channel_open(GRAPHCHAN **chan, const char *name);
void graph_channel_close(GRAPHCHAN *chan);
// A record in view 2, in file order (access 0) or record index of the kind
// (access 1): 1, the reader's end statuses 104 and 114, or -2 after DLF 6
// (memory) or DLF 19.
int graph_channel_read(GRVIEW &v, int *kind, int index, GRAPHCHAN *chan, int access);
// The index of the object or connection with that id: 1, or -2.
int graph_channel_index(int *index, int kind, int id, GRAPHCHAN *chan);
int graph_channel_seek(int kind, int index, GRAPHCHAN *chan);
void graph_view_free(GRVIEW &v, int kind);

// The dictionary key of an object ('A') or connection ('B') for its map
// entry: the entry's entity type and the record's name (a connection's from
// its name sub-record), 35 bytes; 254 when the name is blank.
int graph_rec_key(int kind, const GRVIEW &v, const void *map, int *type, unsigned char *key);
// An object's name (text kind 1, 32 characters) or description (6, 60), a
// connection's name (1) or label text (6), blank-padded: 1, 254 when
// absent, -2 for another kind.
int graph_rec_text(int kind, const GRVIEW &v, int text, char *out);
// The end objects of a connection, in the order the connection and the
// graph type give them.
int graph_conn_ends(GRVIEW &first, GRVIEW &second, const GRVIEW &conn, GRAPHCHAN *chan,
                    const GRAPHENT *graph);
// The number of connections with the object at one of their ends.
int graph_conn_count(const GRVIEW &obj, GRAPHCHAN *chan);
// Annotation names (8 characters each) of two end objects (6 slots each)
// and a connection (24 slots); either object may be null, and so may the
// connection.
int graph_annotations(char *first, char *second, char *conn, const GRVIEW *obj1, const GRVIEW *obj2,
                      const GRVIEW *cv, GRAPHCHAN *chan);

// The diagram file name of a graph entity's record (reclen bytes of it):
// its 12 characters at the type's file-name offset, trimmed; empty when it
// has none.
std::string graph_file_name(const unsigned char *rec, int reclen);

// Whether diagrams of the graph type can hold relationships of the type
// (its from type and its verb): 1 or -2.
int graph_type_holds(int graphtype, const RELTYPE *e);
