// The surroundings of a run for the tests of the programs' layers: a fresh
// directory that becomes the current one, its system directory "s/" holding
// the build's message file, metamodel and system forms (FORM names it, TMP
// the directory), the headless screen, the shared block of a colour
// display, the message file open. end() closes what a test left open and removes the directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "keyfile/kf.h"
#include "dict/meta.h"
#include "platform/sys.h"
#include "platform/testdir.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

// The "LOG" record's status byte of a dictionary set (0 closed properly),
// or -1 when the set or its LOG record cannot be read.
inline int dict_log_status(const std::string &set) {
  KFHANDLE *h = nullptr;
  if (kf_handle_new(&h) != KF_OK) return -1;
  int result = -1;
  if (kf_open(h, set.c_str(), 15, 15, KF_KIND_VAR) == KF_OK) {
    unsigned char key[40] = {}, buf[RECBUF_LEN] = {};
    ent_pad_name(key + 2, "LOG", 3);
    if (kf_read_key(h, buf, RECBUF_LEN, key, sizeof key, 0, 0) == KF_OK) result = buf[LOG_STATUS_OFF];
    kf_close(h);
  }
  kf_handle_free(h);
  return result;
}

struct DictTestDir {
  TestDir tmp;
  std::string dir, sys;

  void begin(const char *stem) {
    namespace fs = std::filesystem;
    tmp.make(stem, true);
    dir = tmp.path().string();
    ASSERT_TRUE(fs::create_directories(dir + "/s"));
    sys = dir + "/s/";
    ASSERT_LT(sys.size(), sizeof shared_blk.sysdir);
    const std::string built = std::string(std::getenv("SUITE_BINARY_DIR")) + "/sys/";
    for (const char *f : {"qdd190.msg", "sld.cmp", "formsys.dat", "formsys.idx"}) fs::copy_file(built + f, sys + f);
    setenv("SUITE_HEADLESS", "1", 1);
    setenv("FORM", (dir + "/s").c_str(), 1);
    setenv("TMP", dir.c_str(), 1);
    scrtest_begin("");
    shared_blk = SHAREDBLK{};
    shared_blk.display = 0x2001;
    shared_blk.scr_colour = 1;
    shared_blk.hl_bg = 3;
    shared_blk.fg = 15;
    shared_blk.norm_bg = 1;
    std::memcpy(shared_blk.sysdir, sys.c_str(), sys.size());
    sb_load_mode = 'A';
    ASSERT_EQ(msg_file_open(), 1);
  }

  void end() {
    dict_close_all();
    dict_release_all();
    if (meta_loaded) meta_free();
    meta_loaded = 0;
    meta_reset_types();
    msg_file_close();
    scrtest_end();
    unsetenv("TMP");
    tmp.leave();
  }

  // Puts the dictionary fixture NAME (FOLDER/testdata/NAME.dict, built with
  // the tests of FOLDER) in place as the set `set`.
  static void install(const std::string &set, const std::string &folder, const std::string &name) {
    namespace fs = std::filesystem;
    const std::string from = std::string(std::getenv("SUITE_BINARY_DIR")) + "/" + folder + "/testdata/" + name + "/" +
                             fs::path(set).filename().string();
    for (const char *ext : {".dat", ".idx"})
      fs::copy_file(from + ext, set + ext, fs::copy_options::overwrite_existing);
  }
};
