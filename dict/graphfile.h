// Diagram files: the text files in which the diagram programs keep a graph
// entity's drawing, and the line layouts that their one reader (dict/graph.h)
// parses and their one writer (graph_encode, below) lays out.
//
// A diagram file is text: lines end with CR LF (a lone LF is read too) and
// hold at most 131 characters. Numbers are decimal, right-aligned in fields
// of the widths given below and separated by one blank; a reader takes them
// as blank-separated numbers, so a number wider than its field still reads.
// Indexes count from 0; a last index of -1 means no record of that kind.
//
// In file order:
//   line 1   begins with 'I'; the rest is not interpreted (our compiler puts
//            the graph type's code there: "IDMD")
//   line 2   22 numbers "%3d", one blank between. Position 1 is the last
//            index of the objects (kind A), 2 of the connections (B), 3 of
//            the F records, 6 of the C records, 9 of kind 133, 10 of kind
//            127, 21 of the text blocks (Y); the others are not read (we
//            write -1)
//   offset tables, one line "%6ld" per record: the byte offset of its first
//            line from the start of the file, in the order A (one per
//            object), 128 (one per object), B, 126, 131 (one per connection
//            each), F, C, Y. A sub-record offset (128, 126, 131) of 0 means
//            the record has none.
//   the records, at their offsets. A sequential reader reads on from the
//            end of the tables, so the main records follow them in the
//            order A, B, F, C, Y, each kind in index order, one after the
//            other; we put the sub-records behind the last of them.
//
// Object (A):
//   "%5d %5d %3d %3d %5d %5d %5d %5d %5d %5d": 1-2 a pair of numbers, 3 the
//            object id, 4 its symbol number (the graph type's object map;
//            read as 0..127), 5-6 a second pair (100 100: none), 7-10 not
//            interpreted
//   four byte lists, each starting on a line of its own: "%5d " with the
//            count, then the values " %4x" (one byte each) on the same line;
//            the line ends once it reaches column 120 and the values go on
//            24 to a line (50 values: 23, 24 and 3); a count of 0 is the
//            count line alone
//   the description line (64 characters, 60 kept, leading blanks dropped)
//   the name line: 32 characters significant after leading blanks, trailing
//            blanks cut; we pad it to 32 so that a rename fits in place
//   one further line, not interpreted
// Object sub-record (128) and connection sub-record (131), one line: the
//            dictionary entity the record stands for, columns 1-32 its name
//            (leading blanks dropped), column 33 a blank, 34-36 its type
//            code; a blank line means none
// Connection (B):
//   "%3d %3d %3d %1d %1d %5d %1d %5d %2d %2d %2d %5d %5d %5d %5d %5d %5d
//    %5d %2d %2d %2d %2d": 1 the connection id, 2 and 3 the ids of its end
//            objects, 4 its direction code, 15-18 a group of four, 22 its
//            symbol number (the connection map); the rest carried or not
//            interpreted
//   the label line
// Connection name sub-record (126), one line: the name, as the object's
//            name line (padded to 32 by us)
// F: ten numbers "%5d" and a text line. C: "%5d %5d %3d" and a text line.
// Y (text block): "%3d %3d %5d %5d %5d %5d %3d %3d %3d", number 1 the count
//            of text lines that follow (at most 20 are read; an empty line
//            ends them early).
// Kinds 127 and 133 are counted in line 2 only; nobody here reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : int {
  GRAPH_LINE_MAX = 131,     // characters of a line that a reader keeps
  GRAPH_NAME_LEN = 32,      // significant characters of a name
  GRAPH_DESC_LEN = 60,      // kept of a description
  GRAPH_CODE_LEN = 3,       // a type code
  GRAPH_LIST_COLUMN = 120,  // a byte-list line ends once it reaches this
  GRAPH_LISTS = 4,          // byte lists of an object
  GRAPH_LIST_MAX = 32767,   // values of one byte list
  GRAPH_Y_LINES = 20,       // text lines of a block that are read
  GRAPH_PAIR_NONE = 100,    // numbers 5 and 6 of an object without a pair
  GRAPH_RECORDS_MAX = 32767,  // records of one kind
  GRAPH_HDR_NUMS = 22,
  GRAPH_OBJ_NUMS = 10,
  GRAPH_CONN_NUMS = 22,
  GRAPH_F_NUMS = 10,
  GRAPH_C_NUMS = 3,
  GRAPH_Y_NUMS = 9,
};

// Positions (from 0) of the last indexes in line 2.
enum : int {
  GRAPH_POS_A = 0,
  GRAPH_POS_B = 1,
  GRAPH_POS_F = 2,
  GRAPH_POS_C = 5,
  GRAPH_POS_133 = 8,
  GRAPH_POS_127 = 9,
  GRAPH_POS_Y = 20,
};

// Field widths of the numbers lines.
extern const int graph_hdr_widths[GRAPH_HDR_NUMS];
extern const int graph_obj_widths[GRAPH_OBJ_NUMS];
extern const int graph_conn_widths[GRAPH_CONN_NUMS];
extern const int graph_f_widths[GRAPH_F_NUMS];
extern const int graph_c_widths[GRAPH_C_NUMS];
extern const int graph_y_widths[GRAPH_Y_NUMS];

// ---- whole records, as the file holds them ---------------------------------
// Numbers by their position in the line (num[0] is number 1). Texts are the
// lines without their line end, cut at 131 characters; names are their
// significant characters.

// A 128 or 131 sub-record.
struct GRENT {
  bool present = false;
  std::string code;         // 3 characters
  std::string name;
};
struct GROBJ {
  int16_t num[GRAPH_OBJ_NUMS] = {0, 0, 0, 0, GRAPH_PAIR_NONE, GRAPH_PAIR_NONE};
  std::vector<uint8_t> list[GRAPH_LISTS];
  std::string desc;
  std::string name;
  std::string tail;         // the further line
  GRENT ent;
};
struct GRCONN {
  int16_t num[GRAPH_CONN_NUMS] = {};
  std::string label;
  bool named = false;       // has a 126 sub-record
  std::string name;
  GRENT ent;
};
struct GRFREC {
  int16_t num[GRAPH_F_NUMS] = {};
  std::string text;
};
struct GRCREC {
  int16_t num[GRAPH_C_NUMS] = {};
  std::string text;
};
struct GRYREC {
  int16_t num[GRAPH_Y_NUMS] = {};  // num[0], the line count, follows lines
  std::vector<std::string> lines;
};

// A whole diagram.
struct GRDOC {
  std::string line1 = "I";
  int16_t last127 = -1;
  int16_t last133 = -1;
  std::vector<GROBJ> objs;
  std::vector<GRCONN> conns;
  std::vector<GRFREC> fs;
  std::vector<GRCREC> cs;
  std::vector<GRYREC> ys;
};

// How graph_encode writes. The defects are for tests of the reader and
// renamer only.
struct GRWRITE {
  bool lf = false;          // lines end with LF alone
  bool unpadded = false;    // name and 126 lines not padded to 32
};

// Lays the diagram out; offsets are assigned as the records are written.
// 1, or -2 with the reason in why (a text holding a line end, more records
// or byte values than the format counts, a file too large for its offsets).
int graph_encode(const GRDOC &doc, const GRWRITE &how, std::vector<uint8_t> &out,
                 std::string &why);

// ---- line layouts, for the reader ---------------------------------------------

// Up to n blank-separated decimal numbers from the start of the line, each
// held to the 16-bit range; the count read before the first word that is
// not a number.
int graph_parse_numbers(const std::string &line, int n, int16_t *out);
// An offset table line: one decimal number; false when there is none.
bool graph_parse_offset(const std::string &line, int32_t &out);
// Appends the hexadecimal byte values of a line, starting at character
// `from`, until `want` values are held; false on a word that is not a byte
// value.
bool graph_parse_bytes(const std::string &line, size_t from, size_t want,
                       std::vector<uint8_t> &out);
// The count at the start of a byte list's first line, and where its values
// begin; false when there is none or it lies outside 0..GRAPH_LIST_MAX.
bool graph_parse_list_count(const std::string &line, int &count, size_t &values);
// A name as a name line holds it: leading blanks dropped, then at most 32
// characters, trailing blanks cut. lead: the blanks dropped.
std::string graph_name_field(const std::string &line, size_t *lead = nullptr);
// A 128 or 131 sub-record line.
GRENT graph_parse_ent(const std::string &line);
// The text without its trailing blanks.
std::string graph_trim_right(const std::string &s);
