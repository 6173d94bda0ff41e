// Test support of the dictionary store with the suite's own data: a fresh
// directory of the test's own (platform/testdir.h) that becomes the current
// one, its system directory "s/" holding
// the build's message file, metamodel and system forms (FORM and the shared
// block name it, TMP the directory), the headless screen with the fixed
// clock, the message file open and the store's relationship upkeep plugged
// in; and dictionary sets made from scratch.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/relrec.h"
#include "keyfile/kf.h"
#include "platform/pfile.h"
#include "platform/sys.h"
#include "platform/testdir.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

// Writes a dictionary set (path without extension): the "LOG" record with
// the given status and last id, then the records (stored form).
inline void store_make_set(const std::string &path, unsigned char status = 0, int32_t lastid = 0,
                           const std::vector<std::vector<unsigned char>> &recs = {}) {
  pf_remove((path + ".dat").c_str());
  pf_remove((path + ".idx").c_str());
  ASSERT_EQ(kf_create(path.c_str(), "", 40, 0, ENT_KEY_LEN, 0, KF_KIND_VAR), KF_OK);
  KFHANDLE *h = nullptr;
  ASSERT_EQ(kf_handle_new(&h), KF_OK);
  ASSERT_EQ(kf_open(h, path.c_str(), 15, 15, KF_KIND_VAR), KF_OK);
  unsigned char log[LOGREC_LEN] = {};
  ent_pad_name(log + 2, "LOG", 3);
  log[LOG_STATUS_OFF] = status;
  ent_put32(log + LOG_ID_OFF, lastid);
  ASSERT_EQ(kf_add(h, log, LOGREC_LEN), KF_OK);
  for (const auto &r : recs)
    ASSERT_EQ(kf_add(h, r.data(), static_cast<int>(r.size())), KF_OK);
  ASSERT_EQ(kf_close(h), KF_OK);
  kf_handle_free(h);
}

struct StoreRunDir {
  TestDir tmp;
  std::string dir, sys;

  void begin() {
    namespace fs = std::filesystem;
    tmp.make("store", true);
    dir = tmp.path().string();
    sys = dir + "/s/";
    ASSERT_TRUE(fs::create_directories(sys));
    ASSERT_LT(sys.size(), sizeof shared_blk.sysdir);
    const std::string built = std::string(std::getenv("SUITE_BINARY_DIR")) + "/sys/";
    for (const char *f : {"qdd190.msg", "sld.cmp", "formsys.dat", "formsys.idx"})
      fs::copy_file(built + f, sys + f);
    setenv("SUITE_HEADLESS", "1", 1);
    setenv("FORM", (dir + "/s").c_str(), 1);
    setenv("TMP", dir.c_str(), 1);
    scrtest_begin("");
    shared_blk = SHAREDBLK{};
    std::memcpy(shared_blk.sysdir, sys.c_str(), sys.size());
    std::memcpy(shared_blk.user, "TESTER", 6);
    sb_load_mode = 'A';
    ASSERT_EQ(msg_file_open(), 1);
    dict_hooks = DICTHOOKS{};
    dict_hooks.rel_derive = rel_derive_from_record;
    dict_intent_commits = true;
    rel_limit_noticed = false;
  }

  void end() {
    pf_hook_clear();
    dict_close_all();
    dict_release_all();
    if (meta_loaded) meta_free();
    meta_loaded = 0;
    meta_reset_types();
    dict_hooks = DICTHOOKS{};
    dict_intent_commits = true;
    msg_file_close();
    scrtest_end();
    unsetenv("TMP");
    tmp.leave();
  }

  // The project dictionary "pcqdd" of the directory, through the store.
  std::string set() const { return dir + "/pcqdd"; }
  static int open() { return dict_open(&dict_files[0], "pcqdd", 0, 15, 15); }
};
