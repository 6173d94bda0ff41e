// Data records: growth, the delete stack, variable-length blocks with
// their free space, and record-level changes that leave nothing half done.
#include <cstring>
#include <filesystem>
#include <string>

#include "keyfile/kfcheck.h"
#include "keyfile/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

class KfRecords : public KfTest {
 protected:
  KEYSEG seg0{0, 8, 0}, seg1{8, 4, 0};
  INDEXDEF idx[2]{};
  FILEDEF def{};
  char name[8] = "recs";

  // A set of two unique indexes: bytes 0-7 and bytes 8-11.
  void make(bool var, int reclen, int growth) {
    ASSERT_EQ(isam_init(3, 12, 8), 0);
    for (int i = 0; i < 2; i++) {
      idx[i] = INDEXDEF{};
      idx[i].keylen = i ? 4 : 8;
      idx[i].emptych = ' ';
      idx[i].nsegs = 1;
      idx[i].segs = i ? &seg1 : &seg0;
    }
    def = FILEDEF{};
    def.name = name;
    def.reqfile = -1;
    def.reclen = (uint16_t)reclen;
    def.dgrowth = (uint16_t)growth;
    def.dmode = var ? 4 : 0;
    def.nidx = 2;
    def.igrowth = 1024;
    def.idx = idx;
    def.filenum = -1;
    ASSERT_EQ(isam_create_set(&def), 0);
  }
  int d() const { return def.filenum; }
  FCB &data() { return isam.fcb[d()]; }
  static Bytes rec(const char *k0, const char *k1, size_t len, char fill = '.') {
    Bytes r(len, (uint8_t)fill);
    std::memcpy(r.data(), k0, std::min<size_t>(8, strlen(k0)));
    std::memcpy(r.data() + 8, k1, std::min<size_t>(4, strlen(k1)));
    return r;
  }
  int add(const Bytes &r) {
    Bytes c = r;
    return data().h16(H_TYPE) == FT_VAR ? isam_add_var(d(), c.data(), (int)c.size()) : isam_add(d(), c.data(), (int)c.size());
  }
  uint32_t cur() { return (uint32_t)isam.set[d()].currec; }
  void sound(const char *when) {
    ASSERT_EQ(isam_commit(d()), 0);
    KFCHECK c;
    EXPECT_EQ(kf_check_set(name, &def, true, c), KF_OK) << when << ": " << (c.problems.empty() ? "" : c.problems[0]);
  }
  uint16_t block_area(uint32_t pos) {
    uint16_t m, a, u;
    EXPECT_EQ(isam_var_header(&data(), pos, m, a, u), 0);
    return a;
  }
  uint16_t block_mark(uint32_t pos) {
    uint16_t m, a, u;
    EXPECT_EQ(isam_var_header(&data(), pos, m, a, u), 0);
    return m;
  }
};

TEST_F(KfRecords, FixedLengthGrowthByItsGrowthSize) {
  make(false, 40, 320);
  ASSERT_EQ(add(rec("A", "1", 40)), 0);
  EXPECT_EQ(cur(), 160u);
  EXPECT_EQ(data().h32(H_PHYSEND), 319u);
  EXPECT_EQ(data().h32(H_LOGEND), 199u);
  Bytes f = file_bytes("recs.dat");
  ASSERT_EQ(f.size(), 320u);
  for (size_t i = 200; i < 320; i++) ASSERT_EQ(f[i], 0xFF) << i;
  const uint32_t want[] = {200, 240, 280};
  const char *keys[] = {"B", "C", "D"};
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(add(rec(keys[i], keys[i], 40)), 0);
    EXPECT_EQ(cur(), want[i]);
    EXPECT_EQ(data().h32(H_PHYSEND), 319u);
  }
  ASSERT_EQ(add(rec("E", "5", 40)), 0);
  EXPECT_EQ(cur(), 320u);
  EXPECT_EQ(data().h32(H_PHYSEND), 639u);
  EXPECT_EQ(data().h32(H_ACTIVE), 5u);
  EXPECT_EQ(data().h32(H_SERIAL), 5u);
  sound("after growth");
}

// The add that first uses new space writes the space with its record: one
// write of the data file (fixed length), two (variable length: the block
// with its header, then the header with the record's length), the bytes as
// a separate pre-fill leaves them.
TEST_F(KfRecords, NewSpaceIsWrittenWithTheRecordThatFirstUsesIt) {
  for (bool var : {false, true}) {
    isam_reset();
    std::filesystem::remove("recs.dat");
    std::filesystem::remove("recs.idx");
    make(var, 40, var ? 1024 : 320);
    ASSERT_EQ(add(rec("A", "1", var ? 600 : 40)), 0);
    ASSERT_EQ(isam_commit(d()), 0);
    uint32_t physend = data().h32(H_PHYSEND), logend = data().h32(H_LOGEND);
    Bytes first = file_bytes("recs.dat");
    pf_stats_reset();
    // Fixed: the fifth record begins the second growth step; variable: 600
    // bytes do not fit behind the first block.
    for (int i = 0; !var && i < 3; i++) ASSERT_EQ(add(rec(("K" + std::to_string(i)).c_str(), std::to_string(10 + i).c_str(), 40)), 0);
    long before = pf_stats().writes;
    ASSERT_EQ(add(rec("E", "5", var ? 600 : 40)), 0);
    EXPECT_EQ(pf_stats().writes - before, var ? 2 : 1) << var;
    EXPECT_GT(data().h32(H_PHYSEND), physend);
    Bytes f = file_bytes("recs.dat");
    ASSERT_EQ(f.size(), (size_t)data().h32(H_PHYSEND) + 1);
    for (size_t i = (size_t)data().h32(H_LOGEND) + 1; i < f.size(); i++) ASSERT_EQ(f[i], 0xFF) << var << " " << i;
    for (size_t i = 64; i <= logend && var; i++) ASSERT_EQ(f[i], first[i]) << i;
    sound(var ? "variable" : "fixed");
  }
}

// An add at the end whose one write fails (the disk full) reports the write
// error and gives its space back: the ends, the count and the file's bytes
// as they were, nothing on the delete stack, and the next add takes the same
// place. Growth in steps writes the record with its new space; without
// growth steps the record is the file's first byte there.
TEST_F(KfRecords, FailedWriteOfAnAddAtTheEndGivesItsSpaceBack) {
  for (bool var : {false, true})
    for (int growth : {0, var ? 1024 : 320}) {
      SCOPED_TRACE(std::string(var ? "variable" : "fixed") + ", growth " + std::to_string(growth));
      isam_reset();
      std::filesystem::remove("recs.dat");
      std::filesystem::remove("recs.idx");
      make(var, 40, growth);
      // Fixed: the fourth record fills the first growth step exactly.
      for (int i = 0; i < (var ? 1 : 4); i++) ASSERT_EQ(add(rec(("K" + std::to_string(i)).c_str(), std::to_string(i).c_str(), var ? 1000 : 40)), 0);
      ASSERT_EQ(isam_commit(d()), 0);
      const uint32_t logend = data().h32(H_LOGEND), physend = data().h32(H_PHYSEND), active = data().h32(H_ACTIVE);
      Bytes before = file_bytes("recs.dat");
      pf_hook_fail(PF_CALL_WRITE, 1, PF_FAULT_NOSPACE);
      EXPECT_EQ(add(rec("E", "5", var ? 600 : 40)), IE_WRITE);
      EXPECT_FALSE(pf_hook_armed());
      pf_hook_clear();
      EXPECT_EQ(data().h32(H_LOGEND), logend);
      EXPECT_EQ(data().h32(H_PHYSEND), physend);
      EXPECT_EQ(data().h32(H_ACTIVE), active);
      EXPECT_EQ(data().h32(H_DELSTACK), 0u);
      EXPECT_EQ(file_bytes("recs.dat"), before);
      sound("after the failed add");
      ASSERT_EQ(add(rec("E", "5", var ? 600 : 40)), 0);
      EXPECT_EQ(cur(), logend + 1 + (var ? 6 : 0));
      sound("after the next add");
    }
}

TEST_F(KfRecords, DeleteStackIsReusedLastInFirstOut) {
  make(false, 40, 320);
  const char *keys[] = {"A", "B", "C", "D"};
  for (const char *k : keys) ASSERT_EQ(add(rec(k, k, 40)), 0);
  isam.set[d()].currec = 200;
  ASSERT_EQ(isam_delete(d()), 0);
  isam.set[d()].currec = 240;
  ASSERT_EQ(isam_delete(d()), 0);
  EXPECT_EQ(data().h32(H_DELSTACK), 240u);
  EXPECT_EQ(data().h32(H_ACTIVE), 2u);
  Bytes f = file_bytes("recs.dat");
  EXPECT_EQ(f[240], 0xFF);
  EXPECT_EQ(le32(f, 241), 200u);
  EXPECT_EQ(f[200], 0xFF);
  EXPECT_EQ(le32(f, 201), 0u);
  sound("two deleted");
  ASSERT_EQ(add(rec("E", "E", 40)), 0);
  EXPECT_EQ(cur(), 240u);
  ASSERT_EQ(add(rec("F", "F", 40)), 0);
  EXPECT_EQ(cur(), 200u);
  EXPECT_EQ(data().h32(H_DELSTACK), 0u);
  sound("reused");
  // Freeing the stack top twice, and positions that name no record.
  EXPECT_EQ(isam_free_record(d(), 200), 0);
  EXPECT_EQ(isam_free_record(d(), 200), IE_STACKDUP);
  EXPECT_EQ(isam_free_record(d(), 0), IE_POS0);
  EXPECT_EQ(isam_free_record(d(), 4000), IE_BEYOND);
  EXPECT_EQ(isam_free_record(d(), 170), IE_BEYOND);
}

TEST_F(KfRecords, FixedRecordsRefuseTheDeletedMarkAndShortBuffers) {
  make(false, 40, 320);
  Bytes r = rec("A", "1", 40);
  r[0] = 0xFF;
  EXPECT_EQ(add(r), IE_DELMARK);
  Bytes shortrec = rec("A", "1", 30);
  EXPECT_EQ(isam_add(d(), shortrec.data(), 30), IE_RECLEN);
  ASSERT_EQ(add(rec("A", "1", 40)), 0);
  EXPECT_EQ(isam_rewrite(d(), r.data(), 40), IE_DELMARK);
  EXPECT_EQ(data().h32(H_ACTIVE), 1u);
  sound("refused");
}

TEST_F(KfRecords, VariableLengthFirstBlockAndGrowth) {
  make(true, 40, 24576);
  EXPECT_EQ(data().h16(H_NODESIZE), 256);
  ASSERT_EQ(add(rec("A", "1", 100)), 0);
  EXPECT_EQ(cur(), 262u);
  EXPECT_EQ(data().h32(H_PHYSEND), 24575u);
  EXPECT_EQ(data().h32(H_LOGEND), 361u);
  Bytes f = file_bytes("recs.dat");
  EXPECT_EQ(le16(f, 256), 0xFAFA);
  EXPECT_EQ(le16(f, 258), 100);
  EXPECT_EQ(le16(f, 260), 100);
  EXPECT_EQ(f.size(), 24576u);
  EXPECT_EQ(f[400], 0xFF);
  Bytes shortrec = rec("B", "2", 39);
  EXPECT_EQ(isam_add_var(d(), shortrec.data(), 39), IE_VARSHORT);
  sound("first block");
}

TEST_F(KfRecords, SmallestFitAndTheSplitRule) {
  make(true, 40, 24576);
  ASSERT_EQ(add(rec("A", "1", 100)), 0);   // 262
  ASSERT_EQ(add(rec("B", "2", 100)), 0);   // 368
  isam.set[d()].currec = 262;
  ASSERT_EQ(isam_delete_var(d()), 0);
  EXPECT_EQ(block_mark(262), VB_FREE);
  sound("one free block");
  // 50 bytes: the remainder 50 is not above 64, the block is taken whole.
  ASSERT_EQ(add(rec("C", "3", 50)), 0);
  EXPECT_EQ(cur(), 262u);
  EXPECT_EQ(block_area(262), 100);
  EXPECT_EQ(kf_current_length(nullptr), -1);
  sound("taken whole");
  // 20 bytes are below the fixed part of 40: refused, whatever would fit.
  isam.set[d()].currec = 262;
  ASSERT_EQ(isam_delete_var(d()), 0);
  Bytes twenty = rec("D", "4", 20);
  EXPECT_EQ(isam_add_var(d(), twenty.data(), 20), IE_VARSHORT);
  sound("refused short");
}

TEST_F(KfRecords, SplitLeavesTheTailFree) {
  make(true, 10, 24576);   // a fixed part of 10 lets a 20-byte record split a block
  ASSERT_EQ(add(rec("A", "1", 100)), 0);
  ASSERT_EQ(add(rec("B", "2", 100)), 0);
  isam.set[d()].currec = 262;
  ASSERT_EQ(isam_delete_var(d()), 0);
  ASSERT_EQ(add(rec("C", "3", 20)), 0);
  EXPECT_EQ(cur(), 262u);
  EXPECT_EQ(block_area(262), 20);
  Bytes f = file_bytes("recs.dat");
  EXPECT_EQ(le16(f, 282), 0xFDFD);   // the tail's header at 282
  EXPECT_EQ(le16(f, 284), 74);
  sound("split");
  // The smallest block that fits is taken: 74 before anything larger.
  ASSERT_EQ(add(rec("D", "4", 60)), 0);
  EXPECT_EQ(cur(), 288u);
  sound("smallest fit");
}

TEST_F(KfRecords, FreeMergesForwardOnly) {
  make(true, 40, 24576);
  ASSERT_EQ(add(rec("A", "1", 100)), 0);   // 262
  ASSERT_EQ(add(rec("B", "2", 100)), 0);   // 368
  ASSERT_EQ(add(rec("C", "3", 100)), 0);   // 474
  // The later one first, then the earlier: they merge.
  isam.set[d()].currec = 368;
  ASSERT_EQ(isam_delete_var(d()), 0);
  isam.set[d()].currec = 262;
  ASSERT_EQ(isam_delete_var(d()), 0);
  EXPECT_EQ(block_area(262), 206);
  EXPECT_EQ(data().h32(H_ACTIVE), 1u);   // one key in the free-space index
  sound("merged");
  // The earlier first, then the later: a free block in front is not merged.
  ASSERT_EQ(add(rec("D", "4", 206)), 0);
  EXPECT_EQ(cur(), 262u);
  ASSERT_EQ(add(rec("E", "5", 100)), 0);   // behind the free-space index's node
  uint32_t e = cur();
  EXPECT_EQ(e, 474u + 106 + 262);
  isam.set[d()].currec = 474;
  ASSERT_EQ(isam_delete_var(d()), 0);
  isam.set[d()].currec = (int32_t)e;
  ASSERT_EQ(isam_delete_var(d()), 0);
  EXPECT_EQ(block_area(474), 100);
  EXPECT_EQ(block_area(e), 100);
  EXPECT_EQ(data().h32(H_ACTIVE), 2u);
  sound("not merged");
}

// A rewrite in its own block writes the record with its header in one
// write, and the header not at all when it stays as it is; a split block's
// tail header goes with them.
TEST_F(KfRecords, RewriteInItsBlockWritesOnce) {
  make(true, 40, 24576);
  ASSERT_EQ(add(rec("A", "1", 200)), 0);   // 262
  ASSERT_EQ(add(rec("B", "2", 100)), 0);   // 468
  ASSERT_EQ(isam_commit(d()), 0);
  struct Step { size_t len; char fill; long writes; uint16_t area; };
  const Step steps[] = {{200, 'x', 1, 200}, {190, 'y', 1, 200}, {190, 'z', 1, 200}, {80, 'w', 2, 80}};
  for (const Step &st : steps) {
    isam.set[d()].currec = 262;
    Bytes r = rec("A", "1", st.len, st.fill);
    long before = pf_stats().writes;
    ASSERT_EQ(isam_rewrite_var(d(), r.data(), (int)st.len), 0) << st.fill;
    // A split: the tail then goes into the free-space index (its node).
    EXPECT_EQ(pf_stats().writes - before, st.writes) << st.fill;
    EXPECT_EQ(block_area(262), st.area) << st.fill;
    Bytes f = file_bytes("recs.dat");
    EXPECT_EQ(le16(f, 260), st.len) << st.fill;
    EXPECT_TRUE(std::equal(r.begin(), r.end(), f.begin() + 262)) << st.fill;
    Bytes back(st.len);
    ASSERT_EQ(isam_read_var(d(), back.data(), (int)st.len, nullptr), 0);
    EXPECT_EQ(back, r);
    sound("rewritten");
  }
  EXPECT_EQ(block_mark(262 + 80 + 6), VB_FREE);
}

TEST_F(KfRecords, RewriteGrowsInPlaceOrMoves) {
  make(true, 40, 24576);
  ASSERT_EQ(add(rec("A", "1", 100)), 0);   // 262
  ASSERT_EQ(add(rec("B", "2", 100)), 0);   // 368
  ASSERT_EQ(add(rec("C", "3", 100)), 0);   // 474
  // B's neighbour C is live: a longer B moves to a new block.
  isam.set[d()].currec = 368;
  Bytes b2 = rec("B", "2", 150, 'b');
  ASSERT_EQ(isam_rewrite_var(d(), b2.data(), 150), 0);
  uint32_t moved = cur();
  EXPECT_NE(moved, 368u);
  EXPECT_EQ(block_mark(368), VB_FREE);
  sound("moved");
  // A's neighbour is now free and large enough: A grows in place.
  isam.set[d()].currec = 262;
  Bytes a2 = rec("A", "1", 180, 'a');
  ASSERT_EQ(isam_rewrite_var(d(), a2.data(), 180), 0);
  EXPECT_EQ(cur(), 262u);
  EXPECT_EQ(block_area(262), 206);
  sound("grown in place");
  // Shorter: stays, and a large enough tail is given back.
  Bytes a3 = rec("A", "1", 60, 'c');
  ASSERT_EQ(isam_rewrite_var(d(), a3.data(), 60), 0);
  EXPECT_EQ(cur(), 262u);
  EXPECT_EQ(block_area(262), 60);
  sound("shrunk");
  Bytes back(60);
  ASSERT_EQ(isam_read_var(d(), back.data(), 60, nullptr), 0);
  EXPECT_EQ(back, a3);
}

// A key already in the second index: the add is undone everywhere.
TEST_F(KfRecords, AddFailingOnTheSecondIndexChangesNothing) {
  for (bool var : {false, true}) {
    isam_reset();
    std::filesystem::remove("recs.dat");
    std::filesystem::remove("recs.idx");
    make(var, 40, var ? 24576 : 320);
    ASSERT_EQ(add(rec("A", "1", 60)), 0);
    ASSERT_EQ(add(rec("B", "2", 60)), 0);
    isam.set[d()].currec = var ? 262 : 160;
    ASSERT_EQ(var ? isam_delete_var(d()) : isam_delete(d()), 0);
    uint8_t hdr[64];
    std::memcpy(hdr, data().hdr, 64);
    uint32_t keys0 = isam.fcb[d() + 1].h32(H_ACTIVE);
    EXPECT_EQ(add(rec("C", "2", 60)), IE_DUPKEY) << var;
    // Same stack, free space and counts (the serial number may rise).
    EXPECT_EQ(std::memcmp(hdr, data().hdr, 36), 0) << var;
    EXPECT_EQ(std::memcmp(hdr + 40, data().hdr + 40, 24), 0) << var;
    EXPECT_EQ(isam.fcb[d() + 1].h32(H_ACTIVE), keys0);
    uint8_t k[ISAM_MAXKEY] = {'C', '.', '.', '.', '.', '.', '.', '.'};
    int err = 0;
    EXPECT_EQ(isam_find_equal(d() + 1, k, &err), 0u);
    sound(var ? "variable" : "fixed");
  }
}

// Every write (and every read) of a change fails in turn: the change is refused with the
// write's error and the set is as it was, also on disk.
TEST_F(KfRecords, FailedWritesUndoTheChange) {
  struct Op { const char *what; bool var; int kind; };   // 0 add, 1 rewrite same key, 2 rewrite new key, 3 delete
  const Op ops[] = {{"fixed add", false, 0}, {"fixed rewrite", false, 1}, {"fixed rewrite key", false, 2},
                    {"fixed delete", false, 3}, {"var add", true, 0}, {"var rewrite", true, 1},
                    {"var rewrite key", true, 2}, {"var delete", true, 3}};
  struct Fault { PfCall call; PfFault fault; };
  const Fault faults[] = {{PF_CALL_WRITE, PF_FAULT_IO}, {PF_CALL_WRITE, PF_FAULT_NOSPACE},
                          {PF_CALL_WRITE, PF_FAULT_SHORT}, {PF_CALL_READ, PF_FAULT_IO}};
  for (const Fault &fl : faults)
  for (const Op &op : ops) {
    for (int n = 1; n < 200; n++) {
      isam_reset();
      std::filesystem::remove("recs.dat");
      std::filesystem::remove("recs.idx");
      make(op.var, 40, op.var ? 24576 : 320);
      char k0[9], k1[5];
      // Enough records for two-level trees, so changes evict changed nodes.
      for (int i = 0; i < 240; i++) {
        snprintf(k0, sizeof k0, "R%05d", i * 2);
        snprintf(k1, sizeof k1, "%04d", i * 2);
        ASSERT_EQ(add(rec(k0, k1, op.var ? 50 + (size_t)i * 7 % 300 : 40)), 0);
      }
      ASSERT_EQ(isam_commit(d()), 0);
      KFCHECK before;
      ASSERT_EQ(kf_check_set(name, &def, true, before), KF_OK);
      // Position on record 30.
      uint8_t key[ISAM_MAXKEY] = {};
      std::memcpy(key, "R00060..", 8);
      int err = 0;
      uint32_t pos = isam_find_equal(d() + 1, key, &err);
      ASSERT_NE(pos, 0u);
      isam.set[d()].currec = (int32_t)pos;
      pf_hook_fail(fl.call, n, fl.fault);
      int r = 0;
      switch (op.kind) {
        case 0: r = add(rec("R00061", "0061", op.var ? 700 : 40)); break;
        case 1: { Bytes b = rec("R00060", "0060", op.var ? 900 : 40, 'n'); r = op.var ? isam_rewrite_var(d(), b.data(), (int)b.size()) : isam_rewrite(d(), b.data(), 40); break; }
        case 2: { Bytes b = rec("R00061", "0061", op.var ? 900 : 40, 'n'); r = op.var ? isam_rewrite_var(d(), b.data(), (int)b.size()) : isam_rewrite(d(), b.data(), 40); break; }
        default: r = op.var ? isam_delete_var(d()) : isam_delete(d());
      }
      bool fired = !pf_hook_armed();
      pf_hook_clear();
      if (!fired) {
        EXPECT_EQ(r, 0) << op.what;
        break;
      }
      ASSERT_TRUE(r == 0 || r == IE_WRITE || r == IE_READ || r == IE_FREEIDX || r == IE_UNDOFAIL) << op.what << " write " << n << ": " << r;
      if (r == IE_UNDOFAIL) continue;   // reported, and the set refuses changes
      if (r == 0) {
        // Only the pre-filling of new space failed, which is given up quietly.
        sound(op.what);
        continue;
      }
      ASSERT_EQ(isam_commit(d()), 0) << op.what << " write " << n;
      KFCHECK after;
      ASSERT_EQ(kf_check_set(name, &def, true, after), KF_OK)
          << op.what << " write " << n << ": " << (after.problems.empty() ? "" : after.problems[0]);
      EXPECT_EQ(after.records, before.records) << op.what << " write " << n;
      EXPECT_EQ(after.keys, before.keys) << op.what << " write " << n;
      std::memcpy(key, "R00061", 6);
      EXPECT_EQ(isam_find_equal(d() + 1, key, &err), 0u) << op.what << " write " << n;
      std::memcpy(key, "R00060", 6);
      EXPECT_EQ(isam_find_equal(d() + 1, key, &err), pos) << op.what << " write " << n;
    }
  }
}

// The record is written, the second index refuses its key, and the write
// that would free the slot again fails: the failed undo is reported, the
// set refuses every further change, and it stays marked for recovery.
TEST_F(KfRecords, FailedUndoIsReportedAndTheSetRefusesChanges) {
  make(false, 40, 320);
  ASSERT_EQ(add(rec("A", "1", 40)), 0);
  pf_hook_fail(PF_CALL_WRITE, 2, PF_FAULT_IO);
  EXPECT_EQ(add(rec("E", "1", 40)), IE_UNDOFAIL);
  EXPECT_FALSE(pf_hook_armed());
  pf_hook_clear();
  EXPECT_TRUE(data().failed);
  EXPECT_EQ(add(rec("F", "6", 40)), IE_UNDOFAIL);
  isam.set[d()].currec = 160;
  EXPECT_EQ(isam_delete(d()), IE_UNDOFAIL);
  Bytes a = rec("A", "1", 40, 'z');
  EXPECT_EQ(isam_rewrite(d(), a.data(), 40), IE_UNDOFAIL);
  // Reads still work.
  Bytes back(40);
  EXPECT_EQ(isam_read_current(d(), back.data(), 40, nullptr), 0);
  EXPECT_EQ(back, rec("A", "1", 40));
  ASSERT_EQ(isam_close_set(&def), 0);
  EXPECT_EQ(file_bytes("recs.dat")[16], 255);
  EXPECT_EQ(isam_open_set(&def), IE_NOTCLOSED);
}

}  // namespace
