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
// Menu entity data as dictfac/fac.h describes it; item k goes into slot
// k - 1.
//
// A record is stored up to its last significant byte (not NUL, and not a
// blank written by a text statement), as the dictionary stores it.
#pragma once

#include <cstdint>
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
// (tools/toolio/toolio.h). 1, or 0 with err (an old set then stays as it
// was).
int db_write(const DBSOURCE &src, const char *setpath, std::string &err);
// Lists the records of a set by key (entities with their audit fields and
// their data, relationship records with their entries), and its intent
// record. An entity's data is shown field by field as field statements
// give them (binary fields as numbers) when formsdir names a system
// directory holding the forms, else as text and hex runs at record offsets.
// The set is only read. 1, or 0 with err.
int db_dump(const char *setpath, std::string &out, std::string &err, const char *formsdir = nullptr);
// Reads a whole text file through the file layer. 1, or 0.
int db_read_file(const char *path, std::string &text);
