// The root object's writers as the driver calls them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/Globals.h"
#include "driver/DriverStatics.h"
#include "driver/tests/WriterFixture.h"
#include "root/ProgramRoot.h"

namespace {

using tarrow::driver::testing::ScratchDir;

TEST(RootWriters, TheFinalFileOfATransportRunHoldsTheFieldFrameAndSucceeds) {
  ScratchDir dir("root_final");
  RN.meshNodeCoords = {{0, 0, 0}, {1, 0, 0}};
  RN.transportCoupled = true;
  RN.g4IonDose = {1.0, 2.0};
  kElmerOut = true;
  // At shutdown the transport file is closed before the final file is written.
  kGlobROut.close();
  kGlobOut.open(dir / "vuzUVORIZ_results_final.dat");
  RN.femResultsFirst = true;
  RN.fieldTextName = "vuzUVORIZ_results_final.dat";
  ElmerTime1 = 0;
  RN.PrintFinalEHeader(1);
  RN.PrintResults();
  kGlobOut.close();
  kElmerOut = false;
  EXPECT_FALSE(RN.writersFailed) << RN.writerFailure;
  std::ifstream in(dir / "vuzUVORIZ_results_final.dat");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("   2   0   14   1 scalar: Potential"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("#time      1     1  "), std::string::npos) << text.str();
}

}  // namespace
