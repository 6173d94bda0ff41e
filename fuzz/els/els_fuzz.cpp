// Fuzz target: Entity List chains as a damaged dictionary may hold them.
// The input is a run of records, each 3 bytes and its items: the record's
// name (one of eight, low 3 bits; bit 3 pads it with NULs instead of
// blanks), its continuation (0xFF none, else one of the eight names), the
// count of its items (at most 134), then 36 bytes an item (zero-filled when
// the input runs short). They are stored as they are, a record of a name
// once. The chain of the first name is read; it must hold only valid items,
// from no more records than there are; written back with automatic names
// and read again it must give the same items, each of which the list
// contains.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dict/dictfile.h"
#include "dict/els.h"
#include "dict/entity.h"
#include "dict/meta.h"
#include "dict/rlist.h"
#include "keyfile/kf.h"
#include "platform/input.h"
#include "platform/pfile.h"
#include "platform/status.h"
#include "platform/sys.h"
#include "platform/video.h"
#include "ui/msg.h"
#include "ui/shared.h"

namespace {

std::string g_dir;
const char *const kNames[] = {"L0", "L1", "LIST TWO", "L3", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "L5", "L6", "L0.1"};

void fail(int line) {
  std::fprintf(stderr, "els_fuzz: check at line %d failed\n", line);
  std::abort();
}
#define check(ok) ((ok) ? (void)0 : fail(__LINE__))

void setup() {
  if (!g_dir.empty()) return;
  char tmpl[] = "/tmp/efzXXXXXX";
  check(mkdtemp(tmpl) != nullptr);
  g_dir = tmpl;
  std::atexit([] {
    dict_close_all();
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  });
  namespace fs = std::filesystem;
  fs::create_directories(g_dir + "/s");
  for (const char *f : {"qdd190.msg", "sld.cmp", "formsys.dat", "formsys.idx"})
    fs::copy_file(std::string(SUITE_SYS_DIR_VALUE) + "/" + f, g_dir + "/s/" + f);
  setenv("FORM", (g_dir + "/s").c_str(), 1);
  setenv("TMP", g_dir.c_str(), 1);
  // The exit path's handlers go in now, with libFuzzer's SIGALRM (its
  // timeout) put back: the exit path would take the alarm for its own time
  // limit and end the run.
  struct sigaction fuzzer_alarm {};
  sigaction(SIGALRM, nullptr, &fuzzer_alarm);
  px_install();
  sigaction(SIGALRM, &fuzzer_alarm, nullptr);
  pv_open_headless();
  ph_set_exhaust_limit(1 << 30);
  pt_set(PTIME{1987, 3, 5, 14, 7, 9, 0}, 1);
  shared_blk = SHAREDBLK{};
  const std::string sys = g_dir + "/s/";
  check(sys.size() < sizeof shared_blk.sysdir);
  std::memcpy(shared_blk.sysdir, sys.c_str(), sys.size());
  std::memcpy(shared_blk.user, "FUZZ", 4);
  sb_load_mode = 'A';
  check(msg_file_open() == 1);
  dict_intent_commits = false;
}

// A fresh project dictionary holding the input's records.
void make_set(const uint8_t *data, size_t size) {
  const std::string set = g_dir + "/pcqdd";
  pf_remove((set + ".dat").c_str());
  pf_remove((set + ".idx").c_str());
  check(kf_create(set.c_str(), "", 40, 0, ENT_KEY_LEN, 0, KF_KIND_VAR) == KF_OK);
  KFHANDLE *h = nullptr;
  check(kf_handle_new(&h) == KF_OK);
  check(kf_open(h, set.c_str(), 15, 15, KF_KIND_VAR) == KF_OK);
  unsigned char log[LOGREC_LEN] = {};
  ent_pad_name(log + 2, "LOG", 3);
  int32_t id = 0;
  std::vector<bool> made(8, false);
  std::vector<unsigned char> rec(ELSREC_LEN);
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t who = data[at], next = data[at + 1];
    const int k = data[at + 2] % (ELSREC_SLOTS + 1);
    at += 3;
    std::fill(rec.begin(), rec.end(), 0);
    rec[0] = KEY_ENTITY;
    rec[1] = ELS_TYPE;
    const char *name = kNames[who & 7];
    std::memset(rec.data() + 2, (who & 8) ? 0 : ' ', ENT_NAME_LEN);
    std::memcpy(rec.data() + 2, name, std::strlen(name));
    ent_put32(rec.data() + ENT_ID_OFF, ++id);
    if (next != 0xFF) ent_pad_name(rec.data() + ELSREC_CONT_OFF, kNames[next & 7], ENT_NAME_LEN);
    const size_t n = std::min(size - at, static_cast<size_t>(k) * ELSITEM_LEN);
    std::memcpy(rec.data() + ELSREC_ITEMS_OFF, data + at, n);
    at += n;
    if (made[who & 7]) continue;
    made[who & 7] = true;
    check(kf_add(h, rec.data(), ELSREC::stored_length(k)) == KF_OK);
  }
  ent_put32(log + LOG_ID_OFF, id);
  check(kf_add(h, log, LOGREC_LEN) == KF_OK);
  check(kf_close(h) == KF_OK);
  kf_handle_free(h);
}

std::vector<std::string> read_chain(int list, int *records) {
  std::memset(RECBUF, 0, RECBUF_LEN);
  std::memcpy(RECBUF, "ELS", 3);
  ent_pad_name(RECBUF + 3, kNames[0], ENT_NAME_LEN);
  rlist_clear(list);
  const int st = els_read_chain(RECBUF, list);
  std::vector<std::string> items;
  if (st != ST_OK) return items;
  *records = els_count_chain(RECBUF);
  int32_t n = 0;
  check(rlist_count(list, &n) == ST_OK);
  unsigned char it[ELSITEM_LEN];
  for (int32_t i = 0; i < n; i++) {
    check(rlist_get(list, i, it) == ST_OK);
    check(type_key_valid(it) == ST_OK);
    check(els_contains(list, it) == 1);
    items.emplace_back(reinterpret_cast<char *>(it), ELSITEM_LEN);
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  setup();
  make_set(data, size);
  check(dict_open(&dict_files[0], (g_dir + "/pcqdd").c_str(), 0, 15, 15) == ST_OK);
  int list = -1;
  check(rlist_create_alloc(ELSITEM_LEN, 4000, &list) == ST_OK);
  int records = 0;
  const std::vector<std::string> items = read_chain(list, &records);
  check(records >= 1 && records <= 8);
  check(items.size() <= static_cast<size_t>(records) * ELSREC_SLOTS);
  // Written back and read again: the same items.
  std::memset(RECBUF, 0, RECBUF_LEN);
  std::memcpy(RECBUF, "ELS", 3);
  ent_pad_name(RECBUF + 3, kNames[0], ENT_NAME_LEN);
  if (els_write_chain(RECBUF, list, 0) == ST_OK) {
    int again = 0;
    check(read_chain(list, &again) == items);
  }
  rlist_close(list);
  check(dict_close(&dict_files[0]) == ST_OK);
  return 0;
}
