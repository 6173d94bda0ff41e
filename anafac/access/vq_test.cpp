// The diagram access of the analyses over the sample's compiled diagrams:
// counts, view 1 records and their heap parts, refusals.
#include "anafac/access/vq.h"

#include <gtest/gtest.h>

#include <string>

#include "anafac/access/ana_testing.h"

namespace {

using namespace anatest;

// Runs each test inside a directory holding copies of two sample diagrams, because diagrams are
// opened by plain name in the current directory. SetUp notes the starting directory before it
// changes over, and TearDown goes back there before it removes the copies. One test follows a
// diagram from open to close, then opens a second that has no end marks. The other tries a missing
// file and then handles that are closed, foreign or null.
class Vq : public ::testing::Test {
 protected:
  fs::path dir;
  std::string start;
  void SetUp() override {
    dir = test_dir("vq");
    for (const char *f : {"ORDMODL.DMD", "ORDFLOW.DFD"})
      fs::copy_file(binary_dir() + "/sample/" + f, dir / f);
    start = psys_cwd();
    ASSERT_EQ(psys_chdir(dir.string().c_str()), 0);
  }
  void TearDown() override {
    psys_chdir(start.c_str());
    // With an error code passed in, a removal that fails does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TEST_F(Vq, ReadsCountsAndFrees) {
  // The heap parts alive before the open; the count must return to this once the records are
  // freed.
  const int parts = graph_heap_count();
  VQHANDLE *h = VQOpenGraph("ORDMODL.DMD", 1, 0, 0);
  ASSERT_NE(h, nullptr) << vq_error;
  EXPECT_EQ(vq_mode, 1);
  int n = -1;
  ASSERT_EQ(VQCount(h, VQ_OBJECTS, &n), 1);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(VQCount(h, VQ_CONNECTIONS, &n), 1);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(VQCount(h, VQ_END_MARKS, &n), 1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(VQCount(h, 4, &n), -1);

  GRV1OBJ o{};
  ASSERT_EQ(VQReadObject(h, &o, 1), 1);
  EXPECT_EQ(int{o.id}, 2);
  // The name is compared as 32 bytes, 5 letters and 27 blanks, not as a NUL-ended string.
  EXPECT_EQ(std::string(o.name, 32), "ORDER" + std::string(27, ' '));
  EXPECT_EQ(std::string(o.desc, 23), "An order as it is taken");
  // Must be non-zero here, or the zero checked after the free would prove nothing.
  ASSERT_NE(int{o.ent}, 0);
  EXPECT_EQ(VQFreeObject(h, &o), 1);
  EXPECT_EQ(int{o.ent}, 0);
  EXPECT_EQ(VQFreeObject(h, &o), 1);  // a second free does nothing

  GRV1CONN c{};
  ASSERT_EQ(VQReadConnection(h, &c, 0), 1);
  EXPECT_EQ(int{c.from}, 1);
  EXPECT_EQ(int{c.to}, 2);
  ASSERT_NE(graph_heap_text(GRPTR{c.label}), nullptr);
  EXPECT_STREQ(graph_heap_text(GRPTR{c.label}), "a customer places orders");
  EXPECT_STREQ(graph_heap_text(GRPTR{c.name}), "PLACES");
  EXPECT_EQ(VQFreeConnection(h, &c), 1);
  EXPECT_EQ(int{c.label}, 0);
  EXPECT_EQ(int{c.name}, 0);

  GRV1F f{};
  ASSERT_EQ(VQReadEndMark(h, &f, 0), 1);
  EXPECT_EQ(VQFreeEndMark(h, &f), 1);
  EXPECT_EQ(graph_heap_count(), parts) << "a free left heap parts behind";

  // An index beyond the last.
  EXPECT_EQ(VQReadObject(h, &o, 3), -1);
  // Three objects have indexes 0 to 2, so 3 is the first one refused; the handle is good, hence
  // the read error and not the handle error.
  EXPECT_EQ(vq_error, VQ_ERR_READ);
  EXPECT_EQ(VQReadEndMark(h, &f, 1), -1);
  EXPECT_EQ(vq_error, VQ_ERR_READ);
  EXPECT_EQ(VQCloseGraph(h), 1);

  // A diagram without F records counts none.
  h = VQOpenGraph("ORDFLOW.DFD", 1, 0, 0);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(VQCount(h, VQ_END_MARKS, &n), 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(VQCloseGraph(h), 1);
}

TEST_F(Vq, Refusals) {
  EXPECT_EQ(VQOpenGraph("MISSING.DMD", 1, 0, 0), nullptr);
  EXPECT_EQ(vq_error, VQ_ERR_OPEN);
  VQHANDLE *h = VQOpenGraph("ORDMODL.DMD", 1, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(VQCloseGraph(h), 1);
  // Closed: no longer a handle of the layer, whatever its bytes say.
  GRV1OBJ o{};
  GRV1CONN c{};
  GRV1F f{};
  int n = 0;
  // Real memory with an address the registry never held.
  VQHANDLE fake{};
  for (VQHANDLE *bad : {h, &fake, static_cast<VQHANDLE *>(nullptr)}) {
    // The error word keeps its last code, so without this reset a later turn could pass on the
    // code of the turn before.
    vq_error = 0;
    EXPECT_EQ(VQReadObject(bad, &o, 0), -1);
    EXPECT_EQ(vq_error, VQ_ERR_HANDLE);
    EXPECT_EQ(VQReadConnection(bad, &c, 0), -1);
    EXPECT_EQ(VQReadEndMark(bad, &f, 0), -1);
    EXPECT_EQ(VQFreeObject(bad, &o), -1);
    EXPECT_EQ(VQCount(bad, VQ_OBJECTS, &n), -1);
    EXPECT_EQ(VQCloseGraph(bad), -1);
    EXPECT_EQ(vq_error, VQ_ERR_HANDLE);
  }
}

}  // namespace
