// The diagram file reader and renamer (file format: dict/graphfile.h).
//
// graph_open reads a diagram's header and offset tables; the records are
// then read one at a time, in file order (sequential access) or by kind and
// index (indexed access), each into one of three views of the caller's
// buffer:
//   view 1   the record with its numbers inline and its texts in heap parts
//            of at most 65 characters (a longer text fails the read with
//            111), except an object's name and description, which are
//            inline; the byte layouts below (105, 28 and 17 bytes for
//            objects, connections and F records), whose heap parts are
//            16-bit handles of the diagram heap (graph_heap_*);
//   view 2   the record as the report readers walk it, its texts and byte
//            lists held by the record (the same 65-character limit);
//   view 4   the record with its numbers and texts in fixed fields.
// The renamer replaces a name in place in every object or connection that
// shows it with a given symbol.
//
// Files are reached through the file layer by position, never through a
// buffer: a rename and the reads that follow it see the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dict/graphfile.h"

// Record kinds.
enum : int {
  GRAPH_KIND_A = 'A',       // object
  GRAPH_KIND_B = 'B',       // connection
  GRAPH_KIND_F = 'F',
  GRAPH_KIND_C = 'C',
  GRAPH_KIND_Y = 'Y',       // text block
  GRAPH_KIND_NAME = '~',    // connection name sub-record (126)
  GRAPH_KIND_127 = 127,
  GRAPH_KIND_OBJENT = 128,  // object sub-record
  GRAPH_KIND_CONNENT = 131, // connection sub-record
  GRAPH_KIND_133 = 133,
};

// Access modes and views.
enum : int {
  GRAPH_SEQUENTIAL = 0,
  GRAPH_INDEXED = 1,
  GRAPH_VIEW1 = 1,
  GRAPH_VIEW2 = 2,
  GRAPH_VIEW4 = 4,
  GRAPH_READONLY = 0x100,   // added to the access mode: the file is opened for reading only
};

// Statuses.
enum : int {
  GRAPH_OK = 1,
  GRAPH_ERR_LISTLINE = 101,   // a continuation line of a byte list
  GRAPH_ERR_NOT_I = 102,      // line 1 does not begin with 'I'
  GRAPH_ERR_MEMORY = 103,
  GRAPH_ERR_INDEX = 104,      // index beyond the kind's last index
  GRAPH_ERR_OPEN = 105,       // the file cannot be opened, or the name is not a plain name
  GRAPH_ERR_EMPTY = 106,      // the file has no records
  GRAPH_ERR_LINE2 = 107,
  GRAPH_ERR_TEXT = 111,       // a text copy fails (over 65 characters, or memory)
  GRAPH_ERR_SEQPOS = 114,     // sequential position beyond the kind's last index
  GRAPH_ERR_MODE = 115,       // the operation does not match the access mode
  GRAPH_ERR_KIND = 116,       // unknown record kind
  GRAPH_ERR_OBJ = 119,
  GRAPH_ERR_CONN = 120,
  GRAPH_ERR_F = 121,
  GRAPH_ERR_C = 122,
  GRAPH_ERR_HEADER = 125,     // line 1 or an offset table line
  GRAPH_ERR_NAME = 132,       // connection name sub-record
  GRAPH_ERR_LISTCOUNT = 134,  // a byte list's count line, or its count
  GRAPH_ERR_Y = 135,
  GRAPH_ERR_SEEK = 136,
  GRAPH_ERR_OBJENT = 137,
  GRAPH_ERR_CONNENT = 138,
  GRAPH_ERR_SHORTLINE = 139,  // a rename found a name line too short to write in place
  GRAPH_ERR_WRITE = 140,      // a rename could not be written
  GRAPH_TEXT_MAX = 65,        // characters of a heap text
  GRAPH_NOT_FOUND = 937,      // the index graph_id_to_index gives for an unknown id
};

// An open diagram file: read and written by position.
struct GRSTREAM {
  int h = -1;
  int64_t pos = 0;          // where the next line is read
  int64_t size = 0;
};

// The control block of an open diagram file.
struct GRAPHHDR {
  int16_t status = 0;       // the error of a failed open
  char first = 0;           // the first character of line 1
  int16_t last_a = -1, last_b = -1, last_f = -1, last_c = -1;
  int16_t last_133 = -1, last_127 = -1, last_y = -1;
  int kind = 0;             // current kind and index (sequential access)
  int16_t index = -1;
  int16_t mode = GRAPH_SEQUENTIAL;
  std::vector<int32_t> off_a, off_b, off_f, off_c, off_y, off_126, off_131, off_128;
  std::vector<int16_t> id_a, id_b;   // ids in index order
};

// ---- view 1 -----------------------------------------------------------------
// A heap part of a view 1 record: a handle of the diagram heap, 0 for none.
using GRPTR = uint16_t;

#pragma pack(push, 1)
// Object, 105 bytes.
struct GRV1OBJ {
  int16_t id;               // 0
  uint8_t symbol;           // 2
  int16_t num1, num2;       // 3, 5: numbers 1 and 2
  char name[32];            // 7, blank-filled
  char name_end;            // 39, 0
  char desc[60];            // 40, blank-filled
  char desc_end;            // 100, 0
  GRPTR pair;               // 101: block {number 5, number 6}; 0 for 100 100
  GRPTR ent;                // 103: block {type code text, name text}; 0 none
};
// Connection, 28 bytes.
struct GRV1CONN {
  int16_t id;               // 0: number 1
  int16_t from, to;         // 2, 4: numbers 2 and 3, the end objects' ids
  uint8_t dir;              // 6: number 4, the direction code
  uint8_t num5;             // 7
  int16_t num6;             // 8
  uint8_t num7;             // 10
  int16_t num8;             // 11
  uint8_t num9, num10;      // 13, 14
  GRPTR label;              // 15: text
  GRPTR name;               // 17: text, the 126 sub-record's name
  GRPTR group;              // 19: block {numbers 15 to 18}
  GRPTR ent;                // 21: block {type code text, name text}
  uint8_t num11;            // 23
  int16_t num14;            // 24
  uint8_t num21;            // 26
  uint8_t symbol;           // 27: number 22
};
// F record (an end mark or annotation), 17 bytes.
struct GRV1F {
  uint8_t num1, num2;       // 0, 1
  int16_t num3;             // 2
  uint8_t num4, num5, num6; // 4, 5, 6
  GRPTR text;               // 7
  int16_t num7, num8, num9, num10;  // 9, 11, 13, 15
};
// C record, 8 bytes.
struct GRV1C {
  int16_t num[3];
  GRPTR text;               // 0 when blank
};
// Text block.
struct GRV1Y {
  int16_t count;            // number 1
  int16_t num2;
  int16_t group[4];         // numbers 3 to 6
  GRPTR lines[GRAPH_Y_LINES];
  uint8_t flag;             // number 7: 1 or 0
};
#pragma pack(pop)
static_assert(sizeof(GRV1OBJ) == 105 && offsetof(GRV1OBJ, name) == 7 &&
              offsetof(GRV1OBJ, desc) == 40 && offsetof(GRV1OBJ, pair) == 101 &&
              offsetof(GRV1OBJ, ent) == 103);
static_assert(sizeof(GRV1CONN) == 28 && offsetof(GRV1CONN, label) == 15 &&
              offsetof(GRV1CONN, name) == 17 && offsetof(GRV1CONN, group) == 19 &&
              offsetof(GRV1CONN, ent) == 21);
static_assert(sizeof(GRV1F) == 17 && offsetof(GRV1F, text) == 7);

union GRVIEW1 {
  GRV1OBJ obj;
  GRV1CONN conn;
  GRV1F f;
  GRV1C c;
  GRV1Y y;
};

// ---- view 2 -----------------------------------------------------------------
struct GRV2TEXT {
  int kind;                 // 1 the name, 6 the description
  std::string text;
};
struct GRV2OBJ {
  int16_t id = 0;
  uint8_t symbol = 0;
  int16_t num1 = 0, num2 = 0;
  bool has_pair = false;    // false for 100 100
  int16_t pair[2] = {};
  std::vector<uint8_t> list[GRAPH_LISTS];
  std::vector<GRV2TEXT> texts;
  bool has_ent = false;
  std::string ent_code, ent_name;
};
struct GRV2CONN {
  int16_t num[GRAPH_CONN_NUMS] = {};  // numbers 1-14, 21, 22 (num[0] is number 1)
  int16_t group[4] = {};              // numbers 15 to 18
  bool has_label = false, has_name = false, has_ent = false;
  std::string label, name, ent_code, ent_name;
};
struct GRV2F {
  int16_t num[GRAPH_F_NUMS] = {};     // numbers 1, 2, 4, 5, 6 as bytes
  bool has_text = false;
  std::string text;
};
struct GRV2C {
  int16_t num[GRAPH_C_NUMS] = {};
  bool has_text = false;
  std::string text;
};
struct GRV2Y {
  int16_t count = 0, num2 = 0;
  uint8_t flag = 0;
  int16_t group[4] = {};
  std::vector<std::string> lines;
};
struct GRVIEW2 {
  GRV2OBJ obj;
  GRV2CONN conn;
  GRV2F f;
  GRV2C c;
  GRV2Y y;
};

// ---- view 4 -----------------------------------------------------------------
// Texts are NUL-ended and cut to their fields.
struct GRV4OBJ {
  int16_t id, num1, num2;
  uint8_t symbol;
  int16_t pair[2];          // 0 0 for 100 100
  char name[33];
  char desc[61];
  char ent_code[4];         // empty when none
  char ent_name[33];
};
struct GRV4CONN {
  int16_t num[GRAPH_CONN_NUMS];  // numbers 1-11, 14, 21, 22 (num[0] is number 1)
  int16_t group[4];              // numbers 15 to 18
  char label[61];
  char name[33];
  char ent_code[4];
  char ent_name[33];
};
struct GRV4F {
  int16_t num[GRAPH_F_NUMS];     // numbers 1, 2, 4, 5, 6 as bytes
  char text[61];
};
struct GRV4C {
  int16_t num[GRAPH_C_NUMS];
  char text[61];
};
struct GRV4Y {
  int16_t count, num2;
  uint8_t flag;
  int16_t group[4];
  int16_t nlines;                // lines read
  char lines[GRAPH_Y_LINES][GRAPH_LINE_MAX + 1];
};
struct GRVIEW4 {
  GRV4OBJ obj;
  GRV4CONN conn;
  GRV4F f;
  GRV4C c;
  GRV4Y y;
};

// The caller's buffer: the reader clears the view it fills and fills the
// part of the record's kind.
struct GRVIEW {
  GRVIEW1 v1;
  GRVIEW2 v2;
  GRVIEW4 v4;
};

// ---- the diagram heap (view 1's heap parts) --------------------------------
// A copy of a non-empty text of at most 65 characters; 0 for an empty or
// longer text, or when the heap is full.
GRPTR graph_strdup(const std::string &text);
// A block of words; 0 when the heap is full.
GRPTR graph_heap_block(const int16_t *words, int n);
// The text or block of a handle; null for 0 or a freed handle.
const char *graph_heap_text(GRPTR p);
const int16_t *graph_heap_words(GRPTR p, int *n);
// Frees the part; returns 0 for the caller to store in its place
// (rec.ent = graph_heap_free(rec.ent)), so that a second free is harmless.
GRPTR graph_heap_free(GRPTR p);
// Frees the heap parts of a view 1 record of that kind (an entity block
// with both its texts) and sets their handles to 0.
void graph_view1_free(GRVIEW1 &v, int kind);
// Heap parts in use.
int graph_heap_count();

// ---- reader -------------------------------------------------------------------
GRAPHHDR *graph_alloc_header();
// Opens a diagram whose name comes from a dictionary record: a plain name in
// the current directory (no directory, drive or device), found in any case.
// On success the access mode is stored and the stream returned; on failure
// the header's status holds the error and null is returned.
GRSTREAM *graph_open(const char *name, int mode, GRAPHHDR *hdr);
// The same for a path given by the user (our tools and tests).
GRSTREAM *graph_open_path(const char *path, int mode, GRAPHHDR *hdr);
int graph_close(GRSTREAM *s);
void graph_free_tables(GRAPHHDR *hdr);

// Sequential access: the record after the current one, in the order A, B,
// F, C, Y; its kind in *kind. After the last record of a kind reading goes
// on at the next kind, and a next kind without records gives 104 (so also
// after the last Y record). 114 when the current index lies beyond its
// kind's last index, 115 in indexed mode.
int graph_read_next(GRSTREAM *s, GRVIEW &v, int *kind, GRAPHHDR *hdr, int view, int unused = 0);
// Indexed access: record index of kind A, B, C, F, Y or '~' (a connection's
// name sub-record, into the connection part); 116 for other kinds, 115 in
// sequential mode.
int graph_read_kind(int index, GRSTREAM *s, GRVIEW &v, int kind, GRAPHHDR *hdr, int view,
                    int unused = 0);
// The single-kind readers. In indexed mode each seeks its record; in
// sequential mode it reads where the stream stands and makes its record the
// current one. Sub-records are sought in both modes, and an object or
// connection reader leaves the stream just behind the record's own lines.
int graph_read_object(int index, GRSTREAM *s, GRVIEW &v, GRAPHHDR *hdr, int view, int unused = 0);
int graph_read_connection(int index, GRSTREAM *s, GRVIEW &v, GRAPHHDR *hdr, int view, int unused = 0);
int graph_read_kind_f(int index, GRSTREAM *s, GRVIEW &v, GRAPHHDR *hdr, int view, int unused = 0);
int graph_read_kind_c(int index, GRSTREAM *s, GRVIEW &v, GRAPHHDR *hdr, int view, int unused = 0);
int graph_read_kind_y(int index, GRSTREAM *s, GRVIEW &v, GRAPHHDR *hdr, int view, int unused = 0);
int graph_read_name(int index, GRSTREAM *s, GRVIEW &v, GRAPHHDR *hdr, int view, int unused = 0);
// Positions the stream at the first line of record index of the kind ('A',
// 'B', 'C', 'F', 'Y', '~', 128, 131). A sub-record offset of 0 leaves the
// stream where it is. In sequential mode a main kind becomes the current
// kind, with index - 1 as the current index. 104 for an index outside the
// table, 136 for an offset outside the file, 116 for another kind.
int graph_seek(GRSTREAM *s, int kind, int index, GRAPHHDR *hdr);
// The index of the object ('A') or connection ('B') with that id: 1, or
// ST_NOTFOUND with *index set to GRAPH_NOT_FOUND; 116 for another kind.
int graph_id_to_index(int kind, int id, int *index, const GRAPHHDR *hdr);

// Renamer (indexed access, else 115): every object (connection) whose name
// equals the old name and whose symbol number equals the symbol gets the
// new name, blank-padded, over the start of its name line (its 126 line),
// covering the whole old name. A line too short to take it is left as it is
// (139). The count says how many were renamed; the status is 1, the first
// read failure, 139 or 140 (a failed write).
int graph_rename_objects(GRSTREAM *s, GRAPHHDR *hdr, const char *old_name, const char *new_name,
                         int *count, int symbol);
int graph_rename_connections(GRSTREAM *s, GRAPHHDR *hdr, const char *old_name,
                             const char *new_name, int *count, int symbol);

// Reads a whole diagram (for the dumper): 1, or the status of the failing
// open or read.
int graph_read_doc(const char *path, GRDOC &doc);
