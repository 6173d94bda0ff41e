// The diagram compiler's source: one record a line, read into a whole
// diagram (GRDOC, dict/graphfile.h) that the format's writer lays out, and
// written back from one that the reader read (the dumper).
//
// A statement a line; words are separated by blanks, texts stand in double
// quotes (\" and \\ inside), '#' starts a comment line. Numbers in brackets
// are optional; each record's numbers are those of its line in the file:
//   graph CODE          first: the graph type (line 1 becomes "I" + CODE);
//                       its maps check the records below
//   counted KIND N      N records of kind 127 or 133 counted in the header
//   object ID SYMBOL "NAME" [desc "TEXT"] [at N1 N2] [pair N5 N6]
//          [more N7 N8 N9 N10] [list K HH,HH,...] [entity CODE ["NAME"]]
//          [tail "TEXT"]
//                       an object: its id and symbol number (numbers 3 and
//                       4), name and description; `at` numbers 1 and 2,
//                       `pair` 5 and 6 (100 100, none, when left out),
//                       `more` 7 to 10, `list` byte list K (1-4) in
//                       hexadecimal, `entity` the dictionary entity it
//                       stands for (its 128 sub-record; the name is the
//                       object's when left out), `tail` its last line
//   conn ID FROM TO SYMBOL [dir N] [name "NAME"] [label "TEXT"]
//        [group N15 N16 N17 N18] [more N5 .. N14 N19 N20 N21]
//        [entity CODE ["NAME"]]
//                       a connection from object FROM to object TO (ids):
//                       numbers 1, 2, 3 and 22; `dir` number 4 (the
//                       direction code), `name` its 126 sub-record,
//                       `entity` its 131 sub-record (the name is the
//                       connection's when left out)
//   F N1 .. N10 ["TEXT"]          an F record
//   C N1 N2 N3 ["TEXT"]           a C record
//   Y N2 .. N9 ["LINE" ...]       a text block (number 1 counts its lines)
// Records of a kind are numbered in source order.
//
// Checks: ids unique among the objects and among the connections; every
// connection's ends exist; names of 32 characters at most; an entity's type
// code known, and the record drawn with a symbol that the graph type's map
// gives that type; numbers within their fields; lines within 131
// characters (a description 64), text blocks of 1 to 20 non-empty lines.
//
// Relationship entries. The diagram programs also keep, for each diagram,
// relationship entries in the dictionary (as id A, id B, type B, verb,
// direction; origin 0). For graph G (id g) showing entities X and Y (ids x
// and y), with the verb r drawn from X to Y (the connection map's verb):
//   G's class 2 record   (g, x, X, 1, 0) for each entity shown
//   X's and Y's class 2  (g, g, G, 1, 1)
//   X's class 2          (g, y, Y, r, 0)
//   Y's class 2          (g, x, X, r, 1)
//   G's class 3 record   (x, y, Y, r, 0) and (y, x, X, r, 1)
// This is the one reading under which every selector and side of the
// delete and rename cascades finds them. The sample's are written by the
// dictionary builder (tools/dictbuild, --derive).
#pragma once

#include <string>
#include <vector>

#include "dict/graphfile.h"

struct METASRC;

// A parsed source: the diagram, its graph type and where each record
// stood.
struct GRSOURCE {
  GRDOC doc;
  std::string graph;                 // the graph type's code
  int graph_line = 0;
  std::vector<int> obj_lines, conn_lines, f_lines, c_lines, y_lines;
};

// Parses a source; errors are appended as "line N: ..."; 1 when none.
int graphsrc_parse(const std::string &text, GRSOURCE &out, std::vector<std::string> &errors);
// Checks the diagram against the metamodel (its types and graph maps); 1
// when everything holds, else one error per fault.
int graphsrc_check(const GRSOURCE &src, const METASRC &meta, std::vector<std::string> &errors);
// The source of a diagram, one statement a line, optional parts only where
// they differ from their defaults.
std::string graphsrc_dump(const GRDOC &doc);
