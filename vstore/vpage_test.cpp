// Page file and buffer cache.
#include <cstring>
#include <random>
#include <vector>

#include "vstore/vs_testing.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

class VsPageFile : public VsTest {};

// A volume of n pages opened directly, so that cache tests have room.
class VsCache : public VsTest {
 protected:
  void open_pages(uint32_t n) {
    vol_pool_init(1, 80);
    ASSERT_EQ(vol_create(file().c_str(), "virtual", n), 1);
    ASSERT_EQ(vol_open(file().c_str(), "virtual"), 0);
    vm_handle = 0;
  }
  uint8_t byte_of(uint32_t page) {
    uint8_t b = 0;
    V_READ(0, page, 100, &b, 1);
    return b;
  }
};

TEST_F(VsPageFile, TmpDirectoryGivesThePath) {
  struct Case {
    const char *tmp;
    std::string want;
  } cases[] = {
      {"", "virtual.vol"},
      {"sub", "sub\\virtual.vol"},
      {"sub\\", "sub\\virtual.vol"},
  };
  auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::filesystem::create_directories(dir / "sub");
  for (const Case &c : cases) {
    if (*c.tmp)
      ::setenv("TMP", c.tmp, 1);
    else
      ::unsetenv("TMP");
    EXPECT_EQ(vm_start("virtual.vol"), 1) << c.tmp;
    EXPECT_EQ(std::string(vm_path()), c.want);
    EXPECT_TRUE(pf_exists(c.want.c_str()));
    EXPECT_EQ(vm_stop(0), 0);
    EXPECT_FALSE(pf_exists(c.want.c_str()));
  }
  std::filesystem::current_path(here);
}

TEST_F(VsPageFile, NewVolumeLayout) {
  ASSERT_EQ(vm_start("virtual.vol"), 1);
  EXPECT_EQ(vm_handle, 0);
  EXPECT_EQ(raw_size(), 40 * 512);
  auto p0 = raw_page(0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(p0.data())), "virtual");
  for (int i = 7; i < 32; i++) EXPECT_EQ(p0[size_t(i)], 0) << i;
  EXPECT_EQ(vs_get32(&p0[32]), 40u);
  EXPECT_EQ(vs_get32(&p0[36]), 1u);
  EXPECT_EQ(vs_get16(&p0[40]), 0u);
  for (int c = 0; c < 32; c++) {
    EXPECT_EQ(vs_get32(&p0[size_t(42 + 6 * c)]), c == 31 ? 1u : 0u) << c;
    EXPECT_EQ(vs_get16(&p0[size_t(46 + 6 * c)]), 0u) << c;
  }
  EXPECT_EQ(vs_get32(&p0[234]), 40u);
  EXPECT_EQ(vs_get16(&p0[238]), 0u);
  for (int i = 240; i < 511; i++) EXPECT_EQ(p0[size_t(i)], 0) << i;
  EXPECT_EQ(p0[511], 1);  // opened
  for (uint32_t p = 1; p < 40; p++) {
    auto b = raw_page(p);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 100);
    EXPECT_EQ(b[2], 100);
    EXPECT_EQ(b[3], 31);
    EXPECT_EQ(vs_get32(&b[4]), p < 39 ? p + 1 : 0u) << p;
    EXPECT_EQ(vs_get16(&b[8]), 0u);
    EXPECT_EQ(vs_get32(&b[10]), p - 1) << p;
    EXPECT_EQ(vs_get16(&b[14]), 0u);
    for (int i = 16; i < 512; i++) ASSERT_EQ(b[size_t(i)], 0);
  }
  EXPECT_TRUE(vs_failures().empty());
}

TEST_F(VsPageFile, CreateOpenAndMark) {
  vol_pool_init(1, 80);
  ASSERT_EQ(vol_create(file().c_str(), "virtual", 5), 1);
  EXPECT_EQ(raw_size(), 20 * 512);
  EXPECT_EQ(raw_page(0)[511], 0);
  EXPECT_EQ(vol_open(file().c_str(), "virtual"), 0);
  EXPECT_EQ(vol_desc(0)->total, 20u);
  // The same name twice is refused without ending the run.
  EXPECT_EQ(vol_open(file().c_str(), "virtual"), 0);
  EXPECT_EQ(vs_failures(), (std::vector<VsFailure>{{1000, 1004, 1, 1}}));
  EXPECT_EQ(vol_close("virtual"), 1);
  // A file left marked open is opened again and says so.
  vol_pool_init(1, 80);
  EXPECT_EQ(vol_open(file().c_str(), "virtual"), 1000);
  vol_close("virtual");
  vol_pool_init(1, 80);
  EXPECT_EQ(vs_expect_fatal([&] { vol_open(file().c_str(), "another"); }), (VS_FATAL{1000, 1004, 14}));
  EXPECT_EQ(vol_find("another"), -1);
}

TEST_F(VsPageFile, StartThatCannotCreateTheFileFails) {
  ::setenv("TMP", (dir / "missing" / "deeper").string().c_str(), 1);
  EXPECT_EQ(vm_start("virtual.vol"), 0);
  EXPECT_EQ(vs_failures(), (std::vector<VsFailure>{{1000, 1003, 1, 1}}));
  // The first allocation of such a store ends the run.
  uint32_t p;
  uint16_t o;
  EXPECT_EQ(vs_expect_fatal([&] { GET_SPACE(vm_handle, 512, p, o); }), (VS_FATAL{1000, 1008, 1}));
}

// A link planted under the page file's name is replaced, never followed:
// the file it points to stays as it was.
TEST_F(VsPageFile, PageFileIsNeverMadeThroughALink) {
  const std::filesystem::path victim = dir / "victim.txt";
  { FILE *f = std::fopen(victim.c_str(), "w"); std::fputs("precious", f); std::fclose(f); }
  std::filesystem::create_symlink(victim, file());
  ASSERT_EQ(vm_start("virtual.vol"), 1);
  EXPECT_FALSE(std::filesystem::is_symlink(file()));
  EXPECT_EQ(raw_size(), 40 * 512);
  EXPECT_EQ(std::filesystem::file_size(victim), 8u);
  EXPECT_EQ(vm_stop(0), 0);
  EXPECT_TRUE(std::filesystem::exists(victim));
}

TEST_F(VsPageFile, StopKeepsOrDeletes) {
  ASSERT_EQ(vm_start("virtual.vol"), 1);
  EXPECT_EQ(vm_stop(1), 16);
  EXPECT_TRUE(pf_exists(file().c_str()));
  EXPECT_EQ(vm_stop(0), 0);
  EXPECT_FALSE(pf_exists(file().c_str()));
}

TEST_F(VsCache, AgesCountLoadsAndDirtyPagesReachTheFileOnReuse) {
  open_pages(200);
  uint8_t v = 0x5A;
  V_WRITE(0, 1, 100, &v, 1);                     // page 1, dirty, slot 79
  EXPECT_EQ(vol_hint(1), 79);
  for (uint32_t p = 2; p <= 80; p++) byte_of(p);   // fill slots 78 .. 0
  EXPECT_EQ(vol_slot(0).page, 80u);
  EXPECT_EQ(vol_slot(79).age, 80);
  EXPECT_EQ(raw_page(1)[100], 0);                  // not written yet
  byte_of(80);                                     // a hit loads nothing
  EXPECT_EQ(vol_stats().loads, 80);
  byte_of(81);                                     // replaces page 1
  EXPECT_EQ(vol_slot(79).page, 81u);
  EXPECT_EQ(vol_stats().writebacks, 1);
  EXPECT_EQ(raw_page(1)[100], 0x5A);
  EXPECT_EQ(byte_of(1), 0x5A);                     // loaded back

  // Loading page 1 back replaced page 2; page 3 is the oldest now. A hit
  // through a lock does not make it young, a hit through V_READ does.
  int s3 = vol_get_buffer(0, 3);
  vol_lock_page(0, 3);
  vol_unlock_page(0, 3, 0);
  byte_of(150);
  EXPECT_EQ(vol_slot(s3).page, 150u);
  int s4 = vol_get_buffer(0, 4), s5 = vol_get_buffer(0, 5);
  byte_of(4);
  byte_of(151);
  EXPECT_EQ(vol_slot(s4).page, 4u);
  EXPECT_EQ(vol_slot(s5).page, 151u);
  VSTATS st = vol_stats();
  EXPECT_EQ(st.loads, 84);
  EXPECT_EQ(st.writebacks, 1);
  EXPECT_EQ(vol_locks_held(), 0);
}

TEST_F(VsCache, LockedPageStaysInPlace) {
  open_pages(400);
  uint8_t *img = vol_lock_page(0, 5);
  img[7] = 0x77;
  int slot = vol_get_buffer(0, 5);
  for (uint32_t p = 6; p < 306; p++) byte_of(p);
  EXPECT_EQ(vol_slot(slot).page, 5u);
  EXPECT_EQ(vol_slot(slot).data, img);
  EXPECT_EQ(img[7], 0x77);
  vol_unlock_page(0, 5, 1);
  for (uint32_t p = 306; p < 399; p++) byte_of(p);
  EXPECT_NE(vol_slot(slot).page, 5u);
  EXPECT_EQ(raw_page(5)[7], 0x77);
}

TEST_F(VsCache, PageLockedOverManyLoadsIsStillFound) {
  // A page locked while more than 65535 other pages are loaded (the root
  // of a cell tree during a long run) sees its 16-bit age wrap to 0; it
  // must still be found in its slot, never loaded into a second one.
  open_pages(300);
  uint8_t *img = vol_lock_page(0, 1);
  img[9] = 0x42;
  for (long i = 0; i < 70000; i++) byte_of(2 + uint32_t(i % 290));
  long loads = vol_stats().loads;
  vol_unlock_page(0, 1, 1);
  EXPECT_TRUE(vs_failures().empty());
  uint8_t b = 0;
  V_READ(0, 1, 9, &b, 1);
  EXPECT_EQ(b, 0x42);
  EXPECT_EQ(vol_stats().loads, loads);
  int holders = 0;
  for (int s = 0; s < 80; s++) holders += vol_slot(s).page == 1;
  EXPECT_EQ(holders, 1);
}

// The pool of any size against the rule as it reads: every load ages all
// loaded slots by one (a 16-bit count, so that an age of 65535 becomes 0
// and the slot counts as empty), the victim is the highest-numbered empty
// unlocked slot, else the unlocked slot of the greatest age, the lowest of
// equals. Random reads, writes, locks and unlocks over more pages than
// slots, with a page locked for longer than 65536 loads: every slot's page
// and age, and every choice, are the rule's.
TEST_F(VsCache, ChoiceOfTheSlotFollowsTheAgesRule) {
  for (int nbuf : {8, 80}) {
    SCOPED_TRACE(nbuf);
    vol_pool_init(1, nbuf);
    ASSERT_EQ(vol_create(file().c_str(), "virtual", 400), 1);
    ASSERT_EQ(vol_open(file().c_str(), "virtual"), 0);
    vm_handle = 0;
    struct Ref {
      uint32_t page = 0;
      uint16_t age = 0;
      int locks = 0;
    };
    std::vector<Ref> ref((size_t)nbuf);
    auto ref_get = [&](uint32_t page) {
      for (int s = 0; s < nbuf; s++)
        if (ref[(size_t)s].page == page) return s;
      int empty = -1, oldest = -1;
      for (int s = 0; s < nbuf; s++) {
        if (ref[(size_t)s].locks) continue;
        if (ref[(size_t)s].age == 0) empty = s;
        else if (oldest < 0 || ref[(size_t)s].age > ref[(size_t)oldest].age) oldest = s;
      }
      int v = empty >= 0 ? empty : oldest;
      ref[(size_t)v].page = page;
      for (Ref &o : ref)
        if (o.age != 0) o.age++;
      ref[(size_t)v].age = 1;
      return v;
    };
    std::mt19937 rng(77);
    std::vector<uint32_t> locked;
    CaptureStdout();   // the lock messages of pages locked twice
    uint32_t held = 1;   // locked for the whole of the first 70,000 loads
    vol_lock_page(0, held);
    ref[(size_t)ref_get(held)].locks++;
    long loads = 1;
    for (long step = 0; loads < 75000; step++) {
      uint32_t page = 2 + (uint32_t)(rng() % (uint32_t)(nbuf * 3));
      unsigned op = rng() % 100;
      long before = vol_stats().loads;
      if (op < 70) {
        uint8_t b = 0;
        if (op < 50) V_READ(0, page, 7, &b, 1);
        else V_WRITE(0, page, 7, &b, 1);
        ref[(size_t)ref_get(page)].age = 1;
      } else if (op < 80 && (int)locked.size() < nbuf / 2) {
        vol_lock_page(0, page);
        ref[(size_t)ref_get(page)].locks++;
        locked.push_back(page);
      } else if (!locked.empty()) {
        uint32_t p = locked.back();
        locked.pop_back();
        vol_unlock_page(0, p, 0);
        ref[(size_t)ref_get(p)].locks--;
      }
      loads += vol_stats().loads - before;
      if (held && loads > 70000) {
        vol_unlock_page(0, held, 0);
        ref[(size_t)ref_get(held)].locks--;
        held = 0;
      }
      for (int s = 0; s < nbuf; s++) {
        const PAGEBUF &b = vol_slot(s);
        if (b.page != ref[(size_t)s].page) GetCapturedStdout();
        ASSERT_EQ(b.page, ref[(size_t)s].page) << "step " << step << " slot " << s;
        ASSERT_EQ(b.age, ref[(size_t)s].age) << "step " << step << " slot " << s;
        ASSERT_EQ(b.locks, ref[(size_t)s].locks) << "step " << step << " slot " << s;
      }
    }
    for (uint32_t p : locked) vol_unlock_page(0, p, 0);
    GetCapturedStdout();
    EXPECT_EQ(vol_any_locked(), 0);
    EXPECT_TRUE(vs_failures().empty());
    vol_close("virtual");
    vm_handle = -1;
  }
}

TEST_F(VsCache, LockMessagesAndUnlockOfUnlockedPage) {
  open_pages(100);
  CaptureStdout();
  vol_lock_page(0, 1);
  vol_lock_page(0, 1);
  vol_unlock_page(0, 1, 0);
  vol_unlock_page(0, 1, 0);
  EXPECT_EQ(GetCapturedStdout(), "Lock 79 upped to 2\nLock 79 lowered to 2\n");
  EXPECT_TRUE(vs_failures().empty());
  vol_unlock_page(0, 1, 1);
  EXPECT_EQ(vs_failures(), (std::vector<VsFailure>{{70, 70, 70, 1}}));
  EXPECT_EQ(vol_slot(79).dirty, 0);
  EXPECT_EQ(vol_any_locked(), 0);
}

TEST_F(VsCache, EveryBufferLockedEndsTheRun) {
  open_pages(100);
  for (uint32_t p = 1; p <= 80; p++) vol_lock_page(0, p);
  EXPECT_EQ(vol_any_locked(), 1);
  byte_of(80);  // in memory: fine
  CaptureStdout();
  EXPECT_EQ(vs_expect_fatal([&] { byte_of(81); }), (VS_FATAL{69, 69, 69}));
  EXPECT_EQ(GetCapturedStdout(), "BUFFER 79 has lock of 1\n");
  for (int s = 0; s < 80; s++) EXPECT_EQ(vol_slot(s).page, uint32_t(80 - s));
}

TEST_F(VsCache, ByteRangesAreChecked) {
  open_pages(30);
  uint8_t b[16] = {};
  EXPECT_EQ(V_READ(0, 1, 502, b, 10), 1);
  struct Case {
    bool write;
    uint32_t page;
    int offset, len;
    const char *diag;
    VS_FATAL want;
  } cases[] = {
      {false, 1, 503, 10, "V_READ 0 1 503 10\n", {1000, 1006, 1}},
      {true, 1, 503, 10, "V_READ 0 1 503 10\n", {1000, 1007, 1}},
      {false, 0, 0, 4, "V_READ 0 0 0 4\n", {1000, 1006, 1}},     // the descriptor page
      {true, 30, 0, 4, "V_READ 0 30 0 4\n", {1000, 1007, 1}},    // past the file
      {false, 1, -1, 4, "V_READ 0 1 -1 4\n", {1000, 1006, 1}},
  };
  for (const Case &c : cases) {
    CaptureStdout();
    VS_FATAL got = vs_expect_fatal([&] {
      if (c.write)
        V_WRITE(0, c.page, c.offset, b, c.len);
      else
        V_READ(0, c.page, c.offset, b, c.len);
    });
    EXPECT_EQ(GetCapturedStdout(), c.diag);
    EXPECT_EQ(got, c.want) << c.diag;
  }
}

TEST_F(VsCache, FailedWriteBackEndsTheRun) {
  struct Case {
    PfFault fault;
    VS_FATAL want;
  } cases[] = {{PF_FAULT_NOSPACE, {1000, 1000, 2}}, {PF_FAULT_SHORT, {1000, 1000, 3}}};
  for (const Case &c : cases) {
    open_pages(200);
    uint8_t v = 1;
    V_WRITE(0, 1, 0, &v, 1);
    for (uint32_t p = 2; p <= 80; p++) byte_of(p);
    pf_hook_fail(PF_CALL_WRITE, 1, c.fault);
    EXPECT_EQ(vs_expect_fatal([&] { byte_of(81); }), c.want);
    pf_hook_clear();
    vol_close("virtual");
  }
}

TEST_F(VsCache, FailedLoadEndsTheRun) {
  open_pages(30);
  pf_hook_fail(PF_CALL_READ, 1, PF_FAULT_IO);
  EXPECT_EQ(vs_expect_fatal([&] { byte_of(3); }), (VS_FATAL{1000, 1001, 1}));
  pf_hook_clear();
  EXPECT_EQ(byte_of(3), 0);  // the slot was not left claiming the page
}

}  // namespace
