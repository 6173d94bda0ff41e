// The diagram passes: three analyses look at the diagrams drawn for the
// project, not only at the dictionary. The scan lists the diagram files of
// the running analysis's type in "graph_files" (with each diagram's entity
// reference in "graph_refs"); the passes open them one by one through the
// diagram access layer (anafac/access/vq.h) and:
//   - data flow diagrams (Element Access & Derivation): which data flows
//     enter and leave each process ("Process Data Flows": 1 enters, 2
//     leaves, 3 both);
//   - data model diagrams (Data Model Validation): the quantities of every
//     connection drawn ("Data Relationships"), the connections that no Data
//     Relationship describes, the Data Relationships completed from their
//     connection, and the ones that disagree with it;
//   - entity-relationship diagrams (Entity-Relationship Validation): the
//     cardinalities written on the connections of every n-ary relationship
//     symbol, against the participants of its Data N-Ary Relationship; one
//     that lists no participants yet is completed from the drawing.
//
// The data model and entity-relationship passes are the only places where
// the analysis program writes to the project dictionary, and only when the
// user may write (ana_write_allowed). An entity is always found by its
// whole name.
//
// Diagram records (dict/graph.h, view 1): an object's id, symbol and name;
// a connection's two end objects (by id), its direction code (0, 1 or 2),
// its label and name; an end mark (F record) counts when its second number
// is not 0, names a connection by its id (third number) and an end (sixth:
// 0 the first end object, 1 the second).
#pragma once

#include <string>

struct VLIST;
struct VQHANDLE;

// Symbols: processes on a data flow diagram, n-ary relationships on an
// entity-relationship diagram.
enum : int { SYM_PROCESS = 0, SYM_PROCESS_2 = 37, SYM_NARY = 44, SYM_NARY_2 = 42 };

// The list members of the passes' results.
enum : int { DMD_UNDESCRIBED = 0, DMD_MODIFIED = 1, DMD_EXCEPTIONS = 2 };
enum : int { ERA_MODIFIED = 0, ERA_EXCEPTIONS = 1 };

// Every diagram of "graph_files" in order through the pass of the running
// analysis: the number of diagrams, or 0 when the user ended the analysis
// (ESC and Y between two diagrams; the lists keep what was found).
int ana_graph_passes();
// Opens a diagram (indexed, view 1) and makes it the current one
// (ana_graph); null when it cannot be opened.
VQHANDLE *ana_open_graph(const char *file);
// The passes over one diagram: 1 done, 0 when it could not be opened.
int ana_dfd_pass(const char *file, const char *ref);
int ana_dmd_pass(const char *file, const char *ref);
int ana_era_pass(const char *file, const char *ref);

// An entity-relationship connection's label: its first two cardinalities
// are the minimum and the maximum, the rest its role. Cardinalities are
// "M", "m", "N", "n" or digits (more than four digits read "M"); the
// delimiters after the first cardinality are dropped. One cardinality
// alone is the maximum with minimum "1", unless it begins with '0' (then
// it is the minimum, maximum "1"); no cardinality gives 1 and 1.
void era_parse_label(const char *label, std::string &min, std::string &max, std::string &role);
// 1 when the token is a cardinality.
int era_is_count(const char *token);
// One conflict: the eight items (the symbol's object index, the diagram,
// the relationship, the participant as type and name, the graph's minimum
// and maximum, the dictionary's).
void era_add_exception(int object, VLIST *list, const char *ref, const char *dnr,
                       const char *participant, const char *type, const char *gmin,
                       const char *gmax, const char *dmin, const char *dmax);

// The letter of a four-character quantity text: '1' when each character is
// a blank or '1' (a text ended early reads as blanks), else 'M'.
char ana_quantity_letter(const char *quantity);
