// The analysis program's access to the dictionary: the project dictionary
// and the system dictionary "sld" opened once per run, entity types bound to
// cursors, reads by key and in key order, and the entity writes.
//
// It runs on the dictionary store of dict/ (files, "LOG" record, cursors,
// keys, metamodel), with the analysis program's own rules:
//   - no intent record, no operations table, no System Definition stamp, no
//     metamodel free at a close;
//   - nothing is shown and nothing is waited for: the program has no
//     message line (msg_line_off), and the store's notices follow it;
//   - the system directory is the FORM directory, up to 60 characters, kept
//     in the layer's own buffer (the shared block's field is shorter);
//   - lengths: a read answers with the record's used length, the position
//     after its last byte in 1..127 from byte 120 on (at least 120); a write
//     stores up to the last byte above blank, 121 bytes when every data byte
//     is blank or less, 120 for a record of exactly 120 bytes.
// Operations answer with the length they read or wrote, or a status
// (negative where a length could be the answer).
#pragma once

#include <cstdint>

#include "dict/dictfile.h"

struct TYPEDESC;

enum : int {
  ADICT_NULL = -3,        // a missing argument
  ADICT_NOFORM = -4,      // FORM not set, or blank
  ADICT_BADTYPE = -5,     // unknown type, wrong record type, bad open mode
  ADICT_TOOLONG = -6,     // a directory that does not fit
  ADICT_NOMEM = -8,
  ADICT_BADNAME = -13,    // a name character below blank (or '*')
  ADICT_BADARG = -21,     // length 35 or less, read mode, read buffer
  ADICT_EXISTS = -100,    // the entity to add is there already
  ADICT_SHORT = 119,      // a record below 120 bytes: nothing written
  ADICT_WRITELEN = 999,   // a write length outside 120..6138
  ADICT_DIR_MAX = 60,     // FORM directory and directory paths
  ADICT_MIN_READ = 128,   // smallest buffer of adict_read_next
  ADICT_MAX_WRITE = 6138,
};

// "LOG" record flags beyond the store's open (1) and close (2).
enum : int {
  ADICT_LOG_CREATE = 4,   // a missing record is added, status 0
  ADICT_LOG_RESET = 8,    // status 0, last id the highest id in use
};

// Read modes.
enum : int { ADICT_EQ = 0, ADICT_GE = 4, ADICT_GT = 8 };

// adict_replace flag: stamp the record as modified.
enum : int { ADICT_STAMP_MODIFY = 0x1000 };

// The project dictionary of the run (file number 0); "sld" is dict_files[1].
extern DICTFILE &ana_dict;
// The FORM directory with its backslash, filled by adict_open.
extern char adict_sysdir[ADICT_DIR_MAX + 1];
// The layer's globals: successful opens, "sld" open status (-1 not opened),
// metamodel-loaded mark (2 loaded), last status of any operation.
extern int16_t adict_open_count;
extern int16_t adict_sld_status;
extern int16_t adict_meta_mark;
extern int16_t adict_last_status;

// ---- files ---------------------------------------------------------------
// Opens the project dictionary (base name, turned to lower case) and, once,
// "sld". 1, or the status of what failed; when "sld" fails the project
// dictionary is closed again. A project dictionary whose "LOG" record is
// missing gets a new one and is opened again; one that a dead program left
// open is recovered as the store recovers it; one a live program holds is
// refused.
int adict_open(DICTFILE *d, const char *base, int mode);
// Closes both dictionaries (a "LOG" failure closes the set directly).
int adict_close(DICTFILE *d);
int adict_file_open(DICTFILE *f, const char *name, int filenum, int w1, int w2);
int adict_file_close(DICTFILE *f);
// The "LOG" record: flags 1 and 2 as the store's open and close; 4 and 8
// as above. The status byte is 0 after a reset, 2 when the record is missing
// and was not created.
int adict_log_record(DICTFILE *f, int flags, unsigned char *status_byte);
int adict_count_update(DICTFILE *f, int n);
// The FORM directory (leading blanks skipped, a backslash added when
// missing) into buf: 1, -3, -4, or -6 when it does not fit in size - 1.
int adict_form_dir(char *buf, int size);
// A directory path: a name holding ':' or beginning with '\' as it is (a
// backslash added), else the FORM directory followed by the name and a
// backslash, at most 60 characters. 1, -3, -4, -6.
int adict_dir_path(char *buf, int size, const char *name);
// Starts the keyed-file handler: 3 node buffers, 12 file control blocks.
int akf_start();

// ---- types and reads ---------------------------------------------------
// Binds the type with the 3-letter code to the cursor on the dictionary; its
// record length to *reclen. 1, -5 unknown type, -2.
int typinit(DICTFILE *d, const char *code, DICTCUR *cur, int *reclen);
// A ring cursor for the type, bound to the project dictionary; the type's
// record slot points at RECBUF.
int adict_activate_type(TYPEDESC *type);
// Reads by key: mode 0 equal (or prefix of keylen), 4 at or after, 8 after.
// The buffer is zero-filled to size. Used length, or minus the status.
int adict_read_key(DICTCUR *cur, unsigned char *buf, int size, const char *key, int keylen,
                   int mode);
int adict_read_next(DICTCUR *cur, unsigned char *buf, int size, int flags);
// Reads made by key and in key order since the start (for the benchmarks).
extern long adict_read_count;
// The used length of a record read into buf.
int adict_used_length(const unsigned char *buf, int size);

// ---- writes ----------------------------------------------------------------
// The length a record of len bytes is stored with (-21, 119, or the length).
int adict_stored_length(const unsigned char *rec, int len);
int adict_add(DICTCUR *cur, unsigned char *rec, int len, int flags);
int adict_replace(DICTCUR *cur, unsigned char *rec, int len, int flags);
int adict_delete_current(DICTCUR *cur);
int adict_add_entity(DICTCUR *cur, unsigned char *rec, int len, int flags);
int adict_modify_entity(DICTCUR *cur, unsigned char *rec, int len, int flags);
int adict_write(DICTCUR *cur, unsigned char *rec, int len, int flags, int add);
// The audit stamp of the dictionary store (dict/audit.h; flags 1 add, 2
// modify, 4 set lock, 8 clear lock, 0x10 the last project), refusing with
// -2 and nothing shown: contradictory flags, anything but 8 and 0x10 for a
// read-only user (class 64), another user's lock for class 126; class 127
// breaks such a lock when adict_lock_confirm reads Y. 1 when stamped.
int adict_stamp(unsigned char *rec, int flags);
// Waits for a key with nothing shown: 1 for 'Y' or 'y'.
int adict_lock_confirm(unsigned char *rec);
// 1 and 34 at once; any other status after a key (or a click).
int adict_report_status(int status);

// ---- metamodel ------------------------------------------------------------
// Loads "sld.cmp": 1, -8 no memory, -2 anything else.
int ameta_load();
