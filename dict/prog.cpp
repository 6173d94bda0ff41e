// The start and the end of a program run (see dict/prog.h).
#include "dict/prog.h"

#include <cstdint>

#include "dict/dictfile.h"
#include "dict/relrec.h"
#include "keyfile/kf.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "ui/msg.h"
#include "ui/shared.h"

namespace {

int g_argc = 0;
char **g_argv = nullptr;
bool g_block = false;

}  // namespace

int prog_start(int argc, char **argv, unsigned what) {
  px_install();
  // Every entity write keeps the relationship records of what it names.
  dict_hooks.rel_derive = rel_derive_from_record;
  g_argc = argc;
  g_argv = argv;
  g_block = false;
  if (what & PROG_BLOCK) {
    if (shared_block_in(argc, argv) != ST_OK) return ST_NOTFOUND;
    g_block = true;
  }
  if (what & PROG_MESSAGES) msg_file_open();
  return ST_OK;
}

int prog_end(int status) {
  int st = ST_OK;
  for (DICTFILE *f : {&dict_files[1], &dict_files[0]}) {
    if (!f->handle) continue;
    const int closed = dict_close(f);
    if (closed != ST_OK && st == ST_OK) st = closed;
  }
  last_status = status;
  if (g_block) {
    shared_blk.exit_status = static_cast<int16_t>(status);
    shared_block_out(g_argc, g_argv);
    g_block = false;
  }
  msg_file_close();
  kf_stop();
  return st;
}
