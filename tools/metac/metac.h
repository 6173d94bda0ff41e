// The metamodel compiler: reads the readable metamodel source (entity types,
// verbs, relationship fields, relationship types, graph maps and Summary
// labels), checks what the loader and the programs rely on, and makes the
// images of "sld.cmp" and of the label file "SLD.LST" through their writer
// in dict/metafile.h, where their layout is described.
//
// Source, one statement a line; words are separated by blanks, texts stand in
// double quotes (\" and \\ inside); '#' starts a comment line:
//   type NUMBER CODE "Name" FORM RECLEN [kind=K] [ext=EXT] [fileoff=N]
//   verb CODE FLAGS "Forward" "Inverse"          FLAGS: 0, or 1 held in forms
//   field NAME FIRST TYPEOFF NAMEOFF COUNT STRIDE NAMELEN
//   rel FROM "Verb" TO [field=NAME] [structure] [name="..."] [word=N]
//   graph CODE BYTE1 BYTE2
//   conn GRAPH SYMBOL ENTITY [5 further bytes]
//   obj GRAPH SYMBOL ENTITY [8 further bytes]
//   label CODE OFFSET1 WIDTH1 "Label 1" OFFSET2 WIDTH2 "Label 2"
// Types are named by code, verbs by their forward or inverse text (the
// relationship is then written from the other end). Relationship types are
// written grouped by from type, in the order of the first appearance of
// each from type; each type's first relationship type is computed from that
// grouping. Field offsets count from the start of the type's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dict/metafile.h"

// The entries as the metamodel file holds them (dict/metafile.h), and where
// the source gave them.
struct MCTYPE : MFTYPE {
  int line = 0;
};
struct MCVERB : MFVERB {
  int line = 0;
};
struct MCFIELD : MFFIELD {
  std::string name;
  int line = 0;
};
struct MCREL : MFREL {
  int line = 0;
};
struct MCMAP : MFMAP {
  int line = 0;
};
struct MCLABEL : MFLABEL {
  int line = 0;
};

struct METASRC {
  std::vector<MCTYPE> types;
  std::vector<MCVERB> verbs;
  std::vector<MCFIELD> fields;
  std::vector<MCREL> rels;  // grouped by from type after parsing
  std::vector<MCMAP> graphs, conns, objs;
  std::vector<MCLABEL> labels;
};

// Parses the source; errors are appended as "line N: ..."; 1 when none.
int metac_parse(const char *src, size_t n, METASRC &out, std::vector<std::string> &errors);
// Checks the metamodel for what the loader and the programs rely on; 1 when
// everything holds, else one error per fault.
int metac_check(const METASRC &m, std::vector<std::string> &errors);
// The bytes of "sld.cmp": signature, then E, V, G, C, O, R, F and L, so that
// a loader that ends at the first R, F or L section has read the maps.
std::vector<uint8_t> metac_image(const METASRC &m);
// The bytes of "SLD.LST": record n at byte n x 41, gaps zero.
std::vector<uint8_t> metac_labels(const METASRC &m);
