// The content explosion and Record Content's phases on the Record Content
// fixture (testdata/rca.dict).
#include "anafac/analyses/explode.h"

#include <gtest/gtest.h>

#include "anafac/analyses/ana_testing.h"
#include "anafac/analyses/dca.h"
#include "anafac/analyses/scan.h"

namespace {

using namespace anatest;

class Explode : public ScanDictTest {
 protected:
  const char *fixture() const override { return "rca"; }
};

TEST_F(Explode, Dump) {
  ana_setup("DCA");
  ASSERT_EQ(SCAN_QUILL_DATABASE(), 1);
  ASSERT_GT(ana_explode_contents(1), 0);
  ASSERT_GT(ana_dca_shared(), 0);
  ASSERT_EQ(ana_dca_overlap(), 1);
  std::printf("%s", anaset_dump().c_str());
  vm_store_close(0);
}

}  // namespace
