// Dictionary files: open, close and commit of the project dictionary "pcqdd"
// and the system dictionary "sld", their "LOG" control record and intent
// record, the dictionary cursors and the reads and writes of records.
//
// Both dictionaries are variable-length keyed-file sets with a 40-byte
// fixed part and two indexes: index 0 the 34-byte stored key at byte 0 (no
// duplicates), index 1 the 4-byte entity id at byte 36 (no duplicates).
// Record layouts are in dict/entity.h.
//
// "LOG", the control record, one per dictionary, 126 bytes:
//   0-33    key {class 0, type 0, "LOG" blank-padded to 32}
//   34-119  zero
//   120     status bits: bit 0 open, bit 1 not closed properly
//   121     zero
//   122-125 last entity id, signed 32-bit
//
// The intent record, 40 bytes at byte 64 of the dictionary's data file (in
// the gap between the keyed-file header and the first data block):
//   0-1     flag, uint16: 1 while an operation is in progress, 0 when none
//   2-5     entity id, int32, the entity the operation is about
//   6-7     operation, uint16: 1 add, 2 delete, 3 modify, 4 rename, 5 graph
//           delete, 6 content delete, 7 graph rename, 8 content rename
//   8-39    new name, 32 characters (operations 4, 7 and 8; else zero)
//
// While a program has a dictionary open it holds an operating-system lock
// on the set's data file. A dictionary whose "LOG" record says open and
// that no live program holds was left by a program that died: it is
// reported, checked and its marks are cleared. One held by a live program
// is refused.
#pragma once

#include <cstdint>

#include "dict/entity.h"
#include "platform/status.h"

struct KFHANDLE;
struct TYPEDESC;
struct DICTCUR;

enum : int {
  DICT_OK = ST_OK,
  DICT_FAIL = ST_FAIL,
  DICT_NOTFOUND = ST_NOTFOUND,
  DICT_END = ST_END,
  DICT_NOHANDLE = 15,     // no handle could be allocated
  DICT_SMALLBUF = 18,     // a read buffer of 38 bytes or less
  DICT_BADLEN = 999,      // record length out of range or below the stored length
  // Host paths of any length Linux takes (a set's name with its extension
  // fills the keyed-file handler's 4096 bytes); the system directory
  // before a name takes at most 40.
  DICT_PATH_MAX = 4091,
  DICT_NAME_MAX = DICT_PATH_MAX - 40,
  LOGREC_LEN = 126,
  LOG_STATUS_OFF = 120,
  LOG_ID_OFF = 122,
  LOG_BIT_OPEN = 1,
  LOG_BIT_NOTCLOSED = 2,
  DICT_LOG_OPEN = 1,      // dict_log_record flags
  DICT_LOG_CLOSE = 2,
  INTENT_POS = 64,
  INTENT_LEN = 40,
  DICT_COMMIT_AFTER = 6,  // counted updates that force a commit
};

// Intent record operations.
enum : int {
  INTENT_ADD = 1,
  INTENT_DELETE = 2,
  INTENT_MODIFY = 3,
  INTENT_RENAME = 4,
  INTENT_GRAPH_DELETE = 5,
  INTENT_CONTENT_DELETE = 6,
  INTENT_GRAPH_RENAME = 7,
  INTENT_CONTENT_RENAME = 8,
};

// One open dictionary file.
struct DICTFILE {
  KFHANDLE *handle = nullptr;   // null while closed
  DICTCUR *current = nullptr;   // the cursor that last positioned the file
  uint8_t filenum = 0;          // 0 project, 1 system
  int32_t lastid = 0;           // from and to the "LOG" record
  int lockh = -1;               // file-layer handle holding the OS lock
  char path[DICT_PATH_MAX + 1] = {};  // path of the set, without extension
};

// The file table, one entry per file number.
struct DICTFILETAB {
  char name[DICT_NAME_MAX + 1];
  int16_t updates;              // adds and modifies since the last commit
  int16_t w1, w2;               // open parameters, handed to the keyed-file open
};

// A dictionary cursor.
struct DICTCUR {
  DICTFILE *file = nullptr;
  TYPEDESC *type = nullptr;     // supplies the type code of records read
  uint8_t keyclass = 0;
  uint8_t typenum = 0;
  unsigned char name[ENT_NAME_LEN] = {};
  int16_t keylen = 0;           // significant length: name length + 2
  bool cut = false;             // the last read through it did not fit the buffer
  // The owner reads only the head of each record, on purpose and never to
  // write it back: a record longer than the buffer is read as far as the
  // buffer goes and counts as read (1), not as a cut read (150).
  bool head_only = false;
};

// The two dictionary files of the run: 0 "pcqdd", 1 "sld".
extern DICTFILE dict_files[2];
extern DICTFILETAB dictfiletab[2];
// Writing the intent record commits the dictionary (on by default).
extern bool dict_intent_commits;

// Calls into the layers above and beside the store. Each is optional: an
// unset one counts as success.
struct DICTHOOKS {
  // Relationship upkeep before an entity is written (1 add, 2 delete, 3 modify).
  int (*rel_derive)(DICTCUR *cur, unsigned char *rec, int flags, int op) = nullptr;
  // The per-type operations table, built at the end of every open.
  int (*ops_build)(DICTFILE *file) = nullptr;
  // System Definition upkeep in mode word 29.
  int (*sysdef_stamp)() = nullptr;
  void (*sysdef_note)(TYPEDESC *type, int on_delete) = nullptr;
};
extern DICTHOOKS dict_hooks;

// Files.
int dict_open(DICTFILE *f, const char *name, int filenum, int w1, int w2);
// The first steps of an open, which a program with an open of its own
// shares: the file table entry and handle, the set opened under its lock,
// the "LOG" record marked open (recovered when a dead program left it open)
// and the dictionary committed. 1, or the status of what failed (nothing is
// left open then).
int dict_open_file(DICTFILE *f, const char *name, int filenum, int w1, int w2);
int dict_close(DICTFILE *f);
int dict_file_init(DICTFILE *f, const char *name, int filenum, int w1, int w2);
int dict_file_open_path(DICTFILE *f);
// The keyed-file set closed, its handle freed and the lock dropped: the
// close's status (1 when no set was open).
int dict_file_release(DICTFILE *f);
// A dictionary whose "LOG" record says not closed properly, and which this
// program holds (so no live program has it open): made durable, checked,
// its marks cleared and its id counter raised past every id in use. The
// open's own step; programs with an open of their own call it too.
int dict_log_recover(DICTFILE *f);
int dict_commit(DICTFILE *f);
int dict_count_update(DICTFILE *f, int n);
int dict_log_record(DICTFILE *f, int flags, unsigned char *status_byte);
int dict_intent_write(DICTFILE *f, int32_t id, const char *name, int op);
int dict_intent_clear(DICTFILE *f);
// Closes every dictionary still open (system first, project last).
void dict_close_all();

// Entity ids: the project dictionary's last id plus one.
int32_t ent_next_id(TYPEDESC *type, int32_t *out);

// Cursors.
int dict_cursor_init(DICTFILE *f, DICTCUR *cur, TYPEDESC *type, int keyclass);
int dict_cursor_set_current(DICTCUR *cur, const unsigned char *name, int namelen);
int dict_cursor_clear(DICTCUR *cur);
int dict_cursor_reposition(DICTCUR *cur);
int dict_cursor_assign(DICTCUR **slot);
int dict_type_attach_cursor(TYPEDESC *type);
int dict_type_load_form(TYPEDESC *type);
int dict_release_all();

// Reads.
int dict_seek_key(DICTCUR *cur, const char *name, int namelen, int flags);
int dict_read_ge(DICTCUR *cur, unsigned char *buf, int buflen, const char *name, int namelen,
                 int flags);
int dict_read_next(DICTCUR *cur, unsigned char *buf, int buflen, int flags);
int dict_key_by_id(int32_t id, unsigned char *ref);
int dict_read_by_id(int32_t id, unsigned char *buf, int buflen);
int dict_get_entity_id(const unsigned char *ref, int32_t *id);

// Writes.
int dict_add_entity(DICTCUR *cur, unsigned char *rec, int reclen, int flags);
int dict_modify_entity(DICTCUR *cur, unsigned char *rec, int reclen, int flags);
int dict_delete_entity(DICTCUR *cur);
int dict_write_record(DICTCUR *cur, unsigned char *rec, int reclen, int flags, int add);
// The write itself, with the stored length already worked out: the ENTREF
// turned into the stored key, the add or rewrite, the cursor made current on
// the record and the ENTREF put back. A rewrite after a cut read is refused
// (150).
int dict_put_record(DICTCUR *cur, unsigned char *rec, int stored, int add);
