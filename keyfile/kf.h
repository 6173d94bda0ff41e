// Keyed-file access layer: the only way the programs reach keyed files.
//
// A caller allocates a handle, opens a file set by name (path without
// extension; ".dat" and ".idx" are appended), positions it by key, reads,
// adds, rewrites and deletes records through it, and closes it. Results:
// 1 success, the handler's positive error number, 101 not found, 102 no
// further record, -2 null handle or no memory.
#pragma once

#include <cstdint>

#include "platform/status.h"

struct KEYSEG {
  int16_t offset;   // offset in the record
  int16_t length;
  int16_t mode;     // key segment mode
};

struct INDEXDEF {
  int16_t keylen;   // with duplicates it includes the 4-byte position suffix
  int16_t keytype;
  int16_t dups;     // 1: equal keys allowed
  int16_t nullkey;  // 1: a key made only of the empty character is not indexed
  int16_t emptych;  // low byte used
  int16_t nsegs;    // 1..3
  KEYSEG *segs;
  void *reserved;
};

struct FILEDEF {
  char *name;       // 65-byte copy: path without extension
  int16_t reqfile;  // requested first file number, -1 any
  uint16_t reclen;  // create only: fixed length, or the fixed part
  uint16_t dgrowth; // data growth size
  int16_t dmode;    // data file mode bits
  int16_t nidx;     // 0..10
  uint16_t igrowth; // index growth size
  int16_t imode;    // index file mode bits
  INDEXDEF *idx;
  void *reserved[2];
  int16_t filenum;  // first file number assigned, -1 while closed
};

struct KFHANDLE {
  int16_t datafile;     // handler file number of the data file
  int16_t reserved1;    // cleared by kf_open
  int16_t reserved2;
  int16_t varlen;       // 1: opened with kind 4
  unsigned char *keybuf; // 40-byte image of the current record's first bytes
  FILEDEF *def;
};

enum : int {
  KF_OK = ST_OK,
  KF_NOMEM = ST_FAIL,
  KF_NOTFOUND = ST_NOTFOUND,
  KF_END = ST_END,
  KF_KEYBUF_LEN = 40,
  KF_KIND_FIXED = 0,
  KF_KIND_VAR = 4,
  // An add whose key is present already in an index without duplicates.
  KF_ERR_DUPKEY = 2,
  // A variable-length record longer than the caller's buffer: the buffer
  // holds the record's first bytes. Never a silent cut.
  KF_ERR_CUT = 150,
  // A fixed-length record whose first byte is 0xFF, the deleted mark.
  KF_ERR_DELMARK = 151,
  // A change failed and so did its undo: the set is not consistent, refuses
  // every further change, and stays marked not closed for recovery.
  KF_ERR_UNDO = 152,
  // A key above the infinite key of its type (a real beyond the largest).
  KF_ERR_KEYRANGE = 153,
  // The set contradicts itself: a record whose stored key is not the key of
  // the index entry that led to it, an index whose keys do not rise the way
  // the search asked, or a header whose recorded ends do not fit the file.
  // Nothing is changed; a walk ends here, and recovery rebuilds the set.
  KF_ERR_DAMAGED = 155,
  // The set is open in a live program, which holds its lock (setlock.h):
  // nothing else may repair or replace it.
  KF_ERR_INUSE = 156,
};

int kf_handle_new(KFHANDLE **slot);
void kf_handle_free(KFHANDLE *h);
int kf_start();
int kf_stop();
int kf_set_kind(KFHANDLE *h, int kind);
int kf_open(KFHANDLE *h, const char *name, int w1, int w2, int kind);
// kf_open for programs that only read: both files are opened read-only, so
// every change is refused (54) and nothing is ever written to the set, not
// at the open, not at the close.
int kf_open_readonly(KFHANDLE *h, const char *name, int kind);
int kf_seek_key(KFHANDLE *h, const void *key, int len, int index, int flags);
int kf_read_current(KFHANDLE *h, void *buf, int len, int flags);
int kf_read_key(KFHANDLE *h, void *buf, int len, const void *key, int keylen,
                int index, int flags);
int kf_read_next(KFHANDLE *h, void *buf, int len, int flags);
int kf_last_key(KFHANDLE *h, void *buf, int len, int flag);
int kf_reread(KFHANDLE *h, void *buf, int len, int flags);
int kf_seek_read_var(KFHANDLE *h, const void *key, int len, int index,
                     int flags, int count, void *buf);
int kf_add(KFHANDLE *h, const void *rec, int len);
int kf_rewrite(KFHANDLE *h, const void *rec, int len, int word);
int kf_delete(KFHANDLE *h, int word);
int kf_close(KFHANDLE *h);
int kf_describe(KFHANDLE *h, const char *name, int reclen, int kind);
int kf_create(const char *name, const char *ext, int reclen, int keyoff,
              int keysize, int word, int kind);

// Makes the set durable: writes every changed node and header, then syncs
// the data and index files. The update flag stays set until the close, so
// a set left open by a crash is still refused (14) until it is recovered.
// 1 or the handler error.
int kf_commit(KFHANDLE *h);
// Closes every set still open through a handle (written back, update flag
// cleared), for the programs' exit and signal paths. The handles keep their
// memory; kf_close then only frees it. 1 or the first close error.
int kf_close_all();
// Stored length of the current record (variable-length sets), or the
// header's record length (fixed-length); negative when there is none.
int kf_current_length(KFHANDLE *h);
// Raw transfers in the header area of the set's data file (the dictionary's
// intent record at byte 64). 1, or the handler error.
int kf_raw_write(KFHANDLE *h, long pos, const void *buf, int len);
int kf_raw_read(KFHANDLE *h, long pos, void *buf, int len);
