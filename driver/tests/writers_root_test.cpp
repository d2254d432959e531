// The root object's writers as the driver calls them.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "core/Globals.h"
#include "driver/DriverStatics.h"
#include "driver/tests/WriterFixture.h"
#include "root/ReadNew.h"

namespace {

using tarrow::driver::testing::ScratchDir;

TEST(RootWriters, TheFinalFileOfATransportRunHoldsTheFieldFrameAndSucceeds) {
  ScratchDir dir("root_final");
  auto root = std::make_unique<ReadNew>();
  ReadNew& rn = *root;
  rn.meshNodeCoords = {{0, 0, 0}, {1, 0, 0}};
  rn.transportCoupled = true;
  rn.g4IonDose = {1.0, 2.0};
  kElmerOut = true;
  // At shutdown the transport file is closed before the final file is written.
  kGlobROut.close();
  kGlobOut.open(dir / "vuzUVORIZ_results_final.dat");
  rn.femResultsFirst = true;
  rn.fieldTextName = "vuzUVORIZ_results_final.dat";
  ElmerTime1 = 0;
  rn.PrintFinalEHeader(1);
  rn.PrintResults();
  kGlobOut.close();
  kElmerOut = false;
  EXPECT_FALSE(rn.writersFailed) << rn.writerFailure;
  std::ifstream in(dir / "vuzUVORIZ_results_final.dat");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("   2   0   14   1 scalar: Potential"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("#time      1     1  "), std::string::npos) << text.str();
}

}  // namespace
