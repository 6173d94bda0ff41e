// Test support of the analysis program: a private directory (the current
// directory of the run and its TMP), fixture dictionaries built from
// readable sources with the dictionary builder, fixture forms compiled with
// the forms compiler, and the "LOG" record of a set read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "anafac/access/adict.h"
#include "anafac/access/ahelp.h"
#include "dict/dictfile.h"
#include "dict/meta.h"
#include "keyfile/kf.h"
#include "platform/sys.h"
#include "ui/msg.h"
#include "ui/scrtest.h"
#include "ui/shared.h"

namespace anatest {

namespace fs = std::filesystem;

inline std::string binary_dir() { return std::getenv("SUITE_BINARY_DIR"); }
inline std::string source_dir() { return std::getenv("SUITE_SOURCE_DIR"); }
// The build's system directory (forms, metamodel, "sld"), with its slash.
inline std::string sys_dir() { return binary_dir() + "/sys/"; }

inline std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const fs::path &p, const std::string &text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Compares with the golden file NAME of a folder's tests (FOLDER/testdata/
// NAME); SUITE_WRITE_GOLDEN=1 writes it anew (to be read over before it is
// committed).
inline void expect_golden(const char *folder, const std::string &name,
                          const std::string &actual) {
  const fs::path golden = fs::path(source_dir()) / folder / "testdata" / name;
  if (std::getenv("SUITE_WRITE_GOLDEN")) spit(golden, actual);
  EXPECT_EQ(actual, slurp(golden)) << "golden " << golden;
}

// A directory of the test's own, with a short path (the shared block's
// system directory field is 40 bytes).
inline fs::path test_dir(const char *prefix) {
  static int serial = 0;
  // Taken before any test sets TMP (which the temporary directory follows).
  static const fs::path base = fs::temp_directory_path();
  fs::path d = base /
               (std::string(prefix) + std::to_string(psys_pid()) + "_" + std::to_string(serial++));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// A system directory of the test's own: copies of the build's compiled
// forms, metamodel, message file and "sld" (a dictionary is locked while a
// program has it open, so tests never share one).
inline void copy_sys(const fs::path &to) {
  fs::create_directories(to);
  for (const char *f : {"formsys.dat", "formsys.idx", "formuser.dat", "formuser.idx", "sld.dat",
                        "sld.idx", "sld.cmp", "qdd190.msg"})
    fs::copy_file(sys_dir() + f, to / f, fs::copy_options::overwrite_existing);
}

// Puts the dictionary fixture NAME of a folder's tests (FOLDER/testdata/
// NAME.dict, built with the tests) in place as the project dictionary `set`
// (path without extension).
inline void install_dict(const fs::path &set, const char *folder, const char *name) {
  const std::string from = binary_dir() + "/" + folder + "/testdata/" + name + "/pcqdd";
  for (const char *ext : {".dat", ".idx"})
    fs::copy_file(from + ext, set.string() + ext, fs::copy_options::overwrite_existing);
}

// The access tests' fixture forms (a "formsys" compiled from
// anafac/access/testdata/LAYT.*.frm) copied into `to`, a directory with a
// short path; the directory's name with its slash.
inline std::string fixture_forms(const fs::path &to) {
  fs::create_directories(to);
  for (const char *ext : {".dat", ".idx"})
    fs::copy_file(binary_dir() + "/anafac/access/tf/formsys" + ext, to / (std::string("formsys") + ext),
                  fs::copy_options::overwrite_existing);
  return to.string() + "/";
}

// The status byte of the "LOG" record as the data file holds it now, also
// while a program has the set open (-1 when there is none).
inline int raw_log_status(const fs::path &set) {
  const std::string d = slurp(set.string() + ".dat");
  std::string key(ENT_KEY_LEN, '\0');
  ent_pad_name(reinterpret_cast<unsigned char *>(key.data()) + 2, "LOG", 3);
  const size_t at = d.find(key);
  if (at == std::string::npos || at + LOG_STATUS_OFF >= d.size()) return -1;
  return static_cast<unsigned char>(d[at + LOG_STATUS_OFF]);
}

// The status byte of a closed set's "LOG" record (-1 when it cannot be read).
inline int log_status(const fs::path &set) {
  KFHANDLE *h = nullptr;
  if (kf_handle_new(&h) != KF_OK) return -1;
  int r = -1;
  if (kf_open(h, set.string().c_str(), 15, 15, KF_KIND_VAR) == KF_OK) {
    unsigned char key[ENT_KEY_LEN] = {};
    ent_pad_name(key + 2, "LOG", 3);
    unsigned char rec[LOGREC_LEN] = {};
    if (kf_read_key(h, rec, LOGREC_LEN, key, ENT_KEY_LEN, 0, 0) == KF_OK) r = rec[LOG_STATUS_OFF];
    kf_close(h);
  }
  kf_handle_free(h);
  return r;
}

// The stored length of an entity record of a closed set (-1 when absent).
inline int stored_length(const fs::path &set, const char *code, const char *name) {
  const int num = type_number_by_code(code);
  KFHANDLE *h = nullptr;
  if (num < 0 || kf_handle_new(&h) != KF_OK) return -1;
  int r = -1;
  if (kf_open(h, set.string().c_str(), 15, 15, KF_KIND_VAR) == KF_OK) {
    unsigned char key[ENT_KEY_LEN] = {KEY_ENTITY, static_cast<unsigned char>(num)};
    ent_pad_name(key + 2, name, ENT_NAME_LEN);
    if (kf_seek_key(h, key, ENT_KEY_LEN, 0, 0) == KF_OK) r = kf_current_length(h);
    kf_close(h);
  }
  kf_handle_free(h);
  return r;
}

// The stored bytes of an entity record of a closed set (empty when absent).
inline std::string entity_record(const fs::path &set, const char *code, const char *name) {
  const int num = type_number_by_code(code);
  KFHANDLE *h = nullptr;
  std::string r;
  if (num < 0 || kf_handle_new(&h) != KF_OK) return r;
  if (kf_open_readonly(h, set.string().c_str(), KF_KIND_VAR) == KF_OK) {
    unsigned char key[ENT_KEY_LEN] = {KEY_ENTITY, static_cast<unsigned char>(num)};
    ent_pad_name(key + 2, name, ENT_NAME_LEN);
    std::vector<unsigned char> buf(RECBUF_LEN);
    if (kf_read_key(h, buf.data(), RECBUF_LEN, key, ENT_KEY_LEN, 0, 0) == KF_OK)
      r.assign(reinterpret_cast<char *>(buf.data()), static_cast<size_t>(kf_current_length(h)));
    kf_close(h);
  }
  kf_handle_free(h);
  return r;
}

// Every record of a closed set but its "LOG" record, in key order, each
// as its stored bytes: what a run that writes nothing leaves as it was.
inline std::vector<std::string> all_records(const fs::path &set) {
  std::vector<std::string> out;
  KFHANDLE *h = nullptr;
  if (kf_handle_new(&h) != KF_OK) return out;
  if (kf_open_readonly(h, set.string().c_str(), KF_KIND_VAR) == KF_OK) {
    std::vector<unsigned char> buf(RECBUF_LEN);
    const unsigned char first[1] = {0};
    for (int st = kf_read_key(h, buf.data(), RECBUF_LEN, first, 1, 0, 4); st == KF_OK;
         st = kf_read_next(h, buf.data(), RECBUF_LEN, 0)) {
      std::string r(reinterpret_cast<char *>(buf.data()), static_cast<size_t>(kf_current_length(h)));
      if (r.size() < 5 || r[0] != 0 || r.compare(2, 3, "LOG") != 0) out.push_back(r);
    }
    kf_close(h);
  }
  kf_handle_free(h);
  return out;
}

// The run's directory as current directory and TMP, FORM its own copy of
// the system directory ("s/" in it), a headless screen, the program's
// silence.
class AnaDictTest : public ::testing::Test {
 protected:
  fs::path dir;
  std::string start, sys;
  void SetUp() override {
    dir = test_dir("ana");
    sys = (dir / "s").string() + "/";
    copy_sys(dir / "s");
    start = psys_cwd();
    ASSERT_EQ(psys_chdir(dir.string().c_str()), 0);
    ::setenv("TMP", dir.string().c_str(), 1);
    ::setenv("FORM", sys.c_str(), 1);
    scrtest_begin("");
    msg_line_off = true;
    ana_batch = 0;
    shared_blk = SHAREDBLK{};
    sb_load_mode = 'A';
  }
  void TearDown() override {
    adict_close(&ana_dict);
    adict_open_count = 0;
    if (meta_loaded || adict_meta_mark) meta_free();
    meta_loaded = 0;
    adict_meta_mark = 0;
    meta_reset_types();
    scrtest_end();
    psys_chdir(start.c_str());
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path pcqdd() const { return dir / "pcqdd"; }
  // The bytes of the project dictionary's data file.
  std::string data_bytes() const { return slurp(dir / "pcqdd.dat"); }
};

}  // namespace anatest
