#include "mendrix/mendrix.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/prog.h"
#include "dict/queue.h"
#include "platform/pfile.h"
#include "platform/input.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "ui/shared.h"
#include "ui/util.h"

namespace {

unsigned char qr_recbuf[6024];
std::string g_form_dir;   // the system directory as FORM names it

void say(const char *text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Why the project dictionary did not open: the metamodel of the system
// directory, or the dictionary itself.
void say_open_failure() {
  const std::string sysdir(shared_blk.sysdir, strnlen(shared_blk.sysdir, sizeof shared_blk.sysdir));
  const std::string cmp = sysdir + "sld.cmp";
  const char *why = nullptr;
  if (!pf_exists(cmp.c_str())) {
    why = "cannot be opened";
  } else if (meta_load() != ST_OK) {
    why = "is damaged";
  } else {
    meta_free();
  }
  if (!why) {
    say("ERROR: Opening PCQDD\n");
    return;
  }
  std::printf("ERROR: The metamodel sld.cmp of the system directory %s (FORM) %s.\n", g_form_dir.c_str(), why);
  std::fflush(stdout);
}

}  // namespace

void qr_shared_block_defaults() {
  if (std::memcmp(shared_blk.project, "demo", 4) == 0) return;
  shared_blk.user_class = 127;
  std::memset(shared_blk.user, 0, sizeof shared_blk.user);
  std::memcpy(shared_blk.user, "user", 4);
  std::string dir = env_path("FORM", "");   // ends the program when FORM is not set
  // A directory too long for the block's field is named from here instead.
  std::string tried;
  dir.pop_back();   // its closing backslash
  g_form_dir = dir;
  if (sb_set_sysdir(shared_blk, dir, tried) != ST_OK) {
    std::printf(tried.empty() ? "ERROR: The system directory %s named by FORM does not exist.\n"
                              : "ERROR: The system directory %s named by FORM does not fit the "
                                "program's 39 characters, not even as %s from here.\n",
                dir.c_str(), tried.c_str());
    std::fflush(stdout);
    std::exit(QR_NO_FORM);
  }
  std::memset(shared_blk.project, 0, sizeof shared_blk.project);
  std::memcpy(shared_blk.project, "demo", 4);
  shared_blk.mode = 16;
  shared_blk.sys_types = 1;
}

int qr_init(int argc, char **argv) {
  prog_start(argc, argv, 0);
  qr_shared_block_defaults();
  return QR_OK;
}

int qr_create_file() {
  pf_remove(QUEUE_FILE);
  int h = pf_open(QUEUE_FILE, PF_RDWR | PF_CREATE | PF_EXCL);
  if (h < 0) return 0;
  bool ok = pf_write_at(h, 0, QUEUE_FILE, QUEUE_HDR_LEN) == QUEUE_HDR_LEN;
  if (pf_sync(h) < 0) ok = false;
  if (pf_close(h) < 0) ok = false;
  return ok ? 1 : 0;
}

void qr_entry_of(const unsigned char *rec, QUEUEENT &e) {
  std::memset(e.name, 0, sizeof e.name);
  for (int i = 0; i < 11 && rec[ENT_DATA_OFF + i] != 0; ++i)
    e.name[i] = static_cast<char>(rec[ENT_DATA_OFF + i]);
  e.id = static_cast<int32_t>(rec[ENT_ID_OFF] | rec[ENT_ID_OFF + 1] << 8 |
                              rec[ENT_ID_OFF + 2] << 16 |
                              static_cast<uint32_t>(rec[ENT_ID_OFF + 3]) << 24);
  e.status = 2;
}

int qr_write_entry(const unsigned char *rec, int handle, int n) {
  QUEUEENT e;
  qr_entry_of(rec, e);
  if (queue_put(handle, e, 2, n) != ST_OK) {
    say("Error writing to queue file.\n");
    return ST_FAIL;
  }
  return ST_OK;
}

int qr_main(int argc, char **argv) {
  pk_set_batch(true);    // never wait for a key: messages to standard output
  std::printf("\n%s\n\n", "Mendrix");
  std::fflush(stdout);
  qr_init(argc, argv);
  const int code = qr_run();
  // The end of the run closes the dictionary; a failed close fails a run
  // that went well.
  const int closed = prog_end(code);
  return code == QR_OK && closed != ST_OK ? QR_NO_CLOSE : code;
}

int qr_run() {
  if (dict_open(&dict_files[0], "pcqdd", 0, 15, 15) != ST_OK) {
    say_open_failure();
    return QR_NO_DICT;
  }
  if (qr_create_file() != 1) {
    say("ERROR: Could not create a new queue file.\n");
    return QR_NO_CREATE;
  }
  int h, count;
  if (queue_open(&h, &count) != ST_OK) {
    say("ERROR: Could not open the queue file.\n");
    return QR_NO_OPEN_QUEUE;
  }

  DICTCUR cur;
  int n = 0;
  for (int t = 0; typetab[t] != nullptr; ++t) {
    TYPEDESC *type = typetab[t];
    if (type_is_graph(type->number) != ST_OK) continue;
    dict_cursor_init(&dict_files[0], &cur, type, KEY_ENTITY);
    cur.head_only = true;   // only the name field and the id are queued
    // From the very first name of the type, whatever character it starts with.
    int rc = dict_read_ge(&cur, qr_recbuf, sizeof qr_recbuf, "", 0, 4);
    while (rc == ST_OK) {
      if (qr_write_entry(qr_recbuf, h, n) != ST_OK) {
        queue_close(h);
        return QR_NO_WRITE;
      }
      ++n;
      px_poll_signal();    // a signal from outside: close the dictionary and end here
      rc = dict_read_next(&cur, qr_recbuf, sizeof qr_recbuf, 8);
    }
    // Only the end of the type (or of the file) ends the walk well; a failed
    // read would leave diagrams out of the queue.
    if (rc != DICT_END && rc != DICT_NOTFOUND) {
      say("ERROR: Reading PCQDD\n");
      queue_close(h);
      return QR_NO_READ;
    }
  }
  if (queue_close(h) != ST_OK) {
    say("Error writing to queue file.\n");
    return QR_NO_WRITE;
  }
  return QR_OK;
}
