// The surroundings of the screen data facility's tests: a fresh directory
// (dict/dicttest.h) holding the Data Files of sdfac/testdata/sdf.dict as
// pcqdd and the test screens as formuser, the facility started on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "dict/dictfile.h"
#include "dict/dicttest.h"
#include "dict/entity.h"
#include "dictfac/fac.h"
#include "dictfac/fac_testlib.h"
#include "keyfile/kf.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "sdfac/sdf.h"
#include "ui/form.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace sdftest {

namespace fs = std::filesystem;

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A row of the screen or of a snapshot without its trailing blanks and fill.
inline std::string trimmed(std::string s) { return fac_trimmed(std::move(s)); }
inline std::string row(int r) { return trimmed(scrtest_row(r)); }
inline std::string snap(const char *name, int r) { return trimmed(scrtest_snap_row(name, r)); }

inline int log_status(const std::string &set) { return dict_log_status(set); }

// The Data Files as pcqdd and the test screens as formuser, in the
// directory of the run.
inline void install_fixture(const DictTestDir &env) {
  DictTestDir::install(env.dir + "/pcqdd", "sdfac", "sdf");
  const std::string forms = std::string(std::getenv("SUITE_BINARY_DIR")) + "/sdfac/tf/formsys";
  for (const char *ext : {".dat", ".idx"})
    fs::copy_file(forms + ext, env.dir + "/formuser" + ext, fs::copy_options::overwrite_existing);
}

class SdfRun : public ::testing::Test {
 protected:
  DictTestDir env;
  bool started = false;

  void SetUp() override {
    env.begin("sdfac");
    if (HasFatalFailure()) return;
    install_fixture(env);
    std::memset(shared_blk.user, 0, sizeof shared_blk.user);
    std::memcpy(shared_blk.user, "ANALYST", 7);
    shared_blk.user_class = 0;
    shared_blk.mode = 0;
    fac = FACSTATE{};
    ASSERT_EQ(sdf_start(), ST_OK);
    started = true;
  }
  void TearDown() override {
    pf_hook_clear();
    if (started) sdf_stop();
    form_files_close();
    env.end();
  }

  // A main-menu action with its keys queued.
  int action(ACTMASK bits, const char *keys) {
    scrtest_keys(keys);
    return sdf_data_file_action(bits);
  }
  int execute(const char *keys) { return action(sdf_action_bits[SDF_EXECUTE_ITEM], keys); }

  // The Data File entity as stored (empty when there is none).
  std::string entity(const char *name) {
    static unsigned char buf[RECBUF_LEN];
    TYPEDESC *t = sdf_type();
    if (!t->cursor && dict_type_attach_cursor(t) != ST_OK) return "";
    char key[ENT_NAME_LEN + 1];
    std::memset(key, ' ', ENT_NAME_LEN);
    std::memcpy(key, name, std::strlen(name));
    key[ENT_NAME_LEN] = 0;
    const int st = dict_read_ge(t->cursor, buf, RECBUF_LEN, key, ENT_NAME_LEN, 48);
    if (st != ST_OK) return "";
    return std::string(reinterpret_cast<const char *>(buf), t->reclen);
  }
  int16_t field16(const char *name, int off) {
    const std::string e = entity(name);
    if (e.size() < static_cast<size_t>(off + 2)) return -1;
    return static_cast<int16_t>(static_cast<unsigned char>(e[off]) | static_cast<unsigned char>(e[off + 1]) << 8);
  }
  bool set_exists(const std::string &base) {
    return fs::exists(env.dir + "/" + base + ".dat") || fs::exists(env.dir + "/" + base + ".idx");
  }
};

}  // namespace sdftest
