// The dictionary builder: makes a dictionary set ("pcqdd" or "sld") from a
// readable source, and dumps a dictionary's records by key.
//
// Source text, one statement per line, '#' starts a comment; texts are in
// double quotes (\" and \\ inside):
//   stamp "<user>" <yymmdd>          audit stamp of the entities that follow
//                                    (added by, last modified by, both dates)
//   entity <CODE> "<name>" [id <n>]  starts an entity (key class 1) of the
//                                    type with that code (or type number)
//   text <offset> "<text>"           bytes of the current record at a record
//   byte <offset> <n>                offset (120 and on: form data; 40-119
//   int16 <offset> <n>               the audit fields)
//   int32 <offset> <n>
//   field "<name>" [<occ>] <value>   the form field of that name (of the
//                                    type's form in the system forms file;
//                                    occurrence <occ> of a repeated field): a
//                                    text for C fields, a number for B fields
//   menu "<name>"                    starts a Menu entity (type MNU)
//   item <k> "<text>" <hot> <CODE> "<target name>" ["<help>"]
//                                    item k (1-30) of the current menu: its
//                                    text (35), hot letter, target entity
//                                    (type code and name) and help (77)
// Entities get the ids 1, 2, ... in source order unless an id is given; the
// "LOG" record is written closed, with the highest id as the last entity id.
//
// With --derive the project dictionary then gets its relationship records
// (db_derive): those the entities' forms imply, as the store keeps them on
// every save, and those of the diagrams. For graph G (id g) showing the
// entities X and Y (ids x, y), connected by a connection whose map gives the
// verb r in its first verb position and drawn from X to Y, the entries
// (id A, id B, type B, verb, direction; origin 0) are:
//   G's class 2 record   (g, x, X, 1, 0) for each entity shown
//   X's and Y's class 2  (g, g, G, 1, 1)
//   X's class 2          (g, y, Y, r, 0)
//   Y's class 2          (g, x, X, r, 1)
//   G's class 3 record   (x, y, Y, r, 0) and (y, x, X, r, 1)
// An object shows the entity of its symbol's map entry and its name; a
// connection the entity of its symbol's map entry and its name line. The
// ends of a connection are its end objects, exchanged for direction code 1
// and put in drawing order for code 3 as the graph type asks. The ids and
// the "LOG" record's last id follow the new records.
//
// Menu entity data as dictfac/fac.h describes it; item k goes into slot
// k - 1.
//
// A record is stored up to its last significant byte (not NUL, and not a
// blank written by a text statement), as the dictionary stores it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DBREC {
  std::vector<unsigned char> img;  // stored form, RECBUF_LEN bytes while building
  std::vector<bool> sig;           // significant bytes
  int line = 0;                    // source line of the statement that began it
};

struct DBSOURCE {
  std::vector<DBREC> recs;
  int32_t lastid = 0;
  std::string stamp_user = "SUITE";  // the last stamp of the source
  long stamp_date = 0;
};

// Parses a source; 1, or 0 with the message "line N: ..." in err (a source
// without a single statement is refused). Field statements read the forms
// of the system forms file "formsys" in formsdir.
int db_parse(const std::string &text, DBSOURCE &out, std::string &err,
             const char *formsdir = nullptr);
// Stored length of a built record.
int db_stored_length(const DBREC &r);
// Makes the set (path without extension; its base name must be "pcqdd" or
// "sld") anew with the "LOG" record and every record: built beside an old
// set of that name, which it replaces only once it is whole and synced
// (tools/toolio/toolio.h). `before`, when given, works on the new set
// (named by its path) once its records are written and before it takes the
// old one's place; a 0 from it is a failed build. 1, or 0 with err (an old
// set then stays as it was).
using DBBEFORE = std::function<int(const char *built)>;
int db_write(const DBSOURCE &src, const char *setpath, std::string &err, const DBBEFORE &before = nullptr);
// The directory a set lies in ("" for the current one), ending with '/'.
std::string db_set_directory(const char *setpath);
// Opens a written set through the dictionary store, with the metamodel and
// forms of the system directory `sysdir`, and derives its relationship
// records as a save of each entity would (in source order), then writes the
// relationship entries of the diagrams its graph entities name (the files
// in the set's directory). New records are stamped with the source's last
// stamp. 1, or 0 with err.
// `workdir`, when given, is the directory of the diagrams (the set then
// lies below it; else they are the set's own directory's).
int db_derive(const DBSOURCE &src, const char *setpath, const char *sysdir, std::string &err,
              const char *workdir = nullptr);
// Lists the records of a set by key (entities with their audit fields, the
// lock when the lock flag is set, and their data, relationship records with
// their entries), and its intent record. An entity's data is shown field by
// field as field statements give them (binary fields as numbers) when
// formsdir names a system directory holding the forms, else as text and hex
// runs at record offsets. The set is only read. 1, or 0 with err.
int db_dump(const char *setpath, std::string &out, std::string &err, const char *formsdir = nullptr);
// Reads a whole text file through the file layer. 1, or 0.
int db_read_file(const char *path, std::string &text);
