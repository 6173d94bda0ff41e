// Record field layouts built from forms.
//
// The analysis program carries no record layout of its own: it derives one
// from the type's form in the system forms file. Every data field of the
// form becomes an entry, in the order the record stores it, and a field's
// offset follows from the sizes of the entries before it.
//
// A layout is an array of LAYENTRY: the start entry (kind 9, the form
// name), the entries, and the end entry (kind 13). Offsets count from record
// byte 40: the forms of all types end with the ten audit fields (record
// bytes 40-119), so the last ten entries of the walk are moved to the front,
// behind the start entry; the type's own data (from record byte 120)
// follows them.
//
// Entries are made from the placements of each page in order (input and
// output fields; text items are passed over):
//   - outside a scroll region a placement is a field (kind 10); the
//     directly following placements with an occurrence index other than 0
//     are its further occurrences (its run count);
//   - the first placement inside a region opens a group (kind 11) for the
//     region: its members are the placements of the region's first line
//     (kind 12, one each), the placements of its other lines give nothing;
//     the group's occurrences are the region's whole count.
// A field takes length x occurrences bytes, a group group-size x
// occurrences, its members lying in each occurrence in their order. A text
// block (T) counts its line width as length and its stored lines as
// occurrences.
//
// The walk reads at most nine pages of the chain; a tenth page ends it. A
// continuation page that cannot be loaded, a chain that comes back to a page
// it has read, and a form with fewer than ten fields fail the layout.
#pragma once

#include <cstdint>

struct DICTFILE;
struct DICTCUR;
struct FORMDEF;

enum : int16_t {
  LAY_START = 9,
  LAY_FIELD = 10,
  LAY_GROUP = 11,
  LAY_MEMBER = 12,
  LAY_END = 13,
  LAY_ANY = 14,   // lay_find: any kind
};

enum : int {
  LAY_NAME_LEN = 32,
  LAY_MAX_PAGES = 9,
  LAY_AUDIT_FIELDS = 10,
  LAY_MAX_OCC = 1024,
  // Statuses.
  LAY_NOSTART = -14,      // no start entry, or a group's member count is off
  LAY_NESTED = -15,       // a group inside a group
  LAY_KIND = -16,         // one name, two kinds
  LAY_TYPE = -17,         // one name, two type letters
  LAY_LENGTH = -18,       // one name, two lengths
  LAY_TWICE = -19,        // one name twice in a group
  LAY_NONAME = -20,       // an empty name
  LAY_BADARG = -21,       // an occurrence outside 1..1024, a bad kind
  LAY_NOFIELD = -22,      // field not found, or not in the group asked for
  LAY_NOGROUP = -23,      // group not found
  LAY_NOPAGE = -24,       // a continuation page that cannot be loaded
  LAY_LOOP = -25,         // a page chain that comes back to a page
  LAY_FEW = -26,          // fewer fields than the ten audit fields
};

struct LAYENTRY {
  char name[LAY_NAME_LEN];  // NUL-padded
  int16_t kind;             // LAY_*
  char type;                // B C D F P T
  int16_t length;           // storage size; T line width; group: members
  int16_t occurs;           // run count; T stored lines; group: data lines
  int16_t gsize;            // group: the sum of its members' lengths
};

// One placement as the walk describes it.
struct LAYWALKENT {
  int16_t kind;             // LAY_FIELD, LAY_GROUP, LAY_MEMBER
  char type;
  int16_t size;             // storage size; T stored lines
  int16_t width;            // display length (T: line width)
  int16_t dec;
  int16_t run;              // run count (1 for a member)
  char name[17];            // field or region name, trimmed
  int16_t occurs;           // group: the region's occurrences
  int16_t perline;          // group: placements per region line
  uint8_t row1, row2, col1, col2;
};

// Builds and checks the layout of a type's form: 1, or a status (-3, -8,
// the walk's, the check's, typinit's). *layout is null after a failure.
int lay_build(DICTFILE *d, const char *code, DICTCUR *cur, int *reclen, LAYENTRY **layout);
// The same from a form name (the system forms file in the FORM directory).
int lay_build_form(const char *form, LAYENTRY **layout);
int lay_free(LAYENTRY *layout);
// Entries of a layout, end entry included.
int lay_count(const LAYENTRY *layout);

// The layout offset of a field, or of a member inside a group occurrence.
int lay_locate_field(const char *group, const char *field, int gocc, int focc,
                     const LAYENTRY *layout, const LAYENTRY **entry, int *offset);
int lay_find(const char *name, int occ, const LAYENTRY *start, const LAYENTRY **entry,
             int *offset, int kind);
int lay_validate(LAYENTRY *layout, const LAYENTRY **stop);
// Binds the type and gives its form name (16 characters and a NUL): 1, -2
// (no form), or typinit's status.
int lay_type_form(DICTFILE *d, const char *code, DICTCUR *cur, int *reclen, char *form17);

// The form walk.
int lay_walk_start(const char *form, const char *dirname, int files, LAYWALKENT *out);
int lay_walk_next(int *kind);
void lay_walk_end();

// Reads one page: the forms file ("formsys" when bit 1 of files is set,
// else "formuser") in the directory adict_dir_path gives for dirname, opened
// for the read and closed after it. 1 or a status.
int lay_form_load(const char *page, const char *dirname, int files, FORMDEF **out);
void lay_form_release(FORMDEF **page);
void lay_free_form(FORMDEF *form);
// Record offset of a form's input field through its first placement (-1
// outside any region): 1, or -2 when no placement shows it.
int lay_field_offset(FORMDEF *form, int field, int *offset);
