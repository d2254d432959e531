// The keyword pass run by the root object: settings reach the members that
// own them, and the mode logic runs on what the case file said.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <unistd.h>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "root/ReadNew.h"
#include "transport/G4Control.h"

namespace {

class ReadCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("read_call_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    saved_ = kGCout;
    kGCout = &log_;
  }
  void TearDown() override {
    kGCout = saved_;
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
  }
  std::unique_ptr<ReadNew> Run(const std::string& caseText, bool pic) {
    std::ofstream("durava.call") << caseText;
    auto rn = std::make_unique<ReadNew>();
    rn->ReadFirst();
    rn->picEnabled = pic;
    rn->ReadCall();
    return rn;
  }

  std::ostringstream log_;

 private:
  std::filesystem::path home_, dir_;
  std::ostream* saved_ = nullptr;
};

TEST_F(ReadCallTest, SettingsReachTheirOwners) {
  std::ofstream("e.dat") << "title\nFrequencies 0\n";
  auto rn = Run(
      "Tolerance = 1e-8\nGMRES = True 40\nOhm = Scalar\nTransport_Dose_Per_Body = True\n"
      "Stabilize Momentum Transfer = True 1\nSLPIC = True\nBoundary 1 x net.cir V1 v(out)\n"
      "Field Import x 2 = e.dat 1\n",
      false);
  EXPECT_DOUBLE_EQ(rn->tolerance, 1e-8);
  EXPECT_TRUE(rn->useGMRES);
  EXPECT_EQ(rn->gmresRestart, 40);
  EXPECT_FALSE(rn->femAll.tensorOhm);
  EXPECT_TRUE(rn->g4Control.dosePerBody);
  EXPECT_TRUE(rn->fluidNew.stabilizeMomentumTransfer);
  EXPECT_TRUE(rn->pic.slpic);
  EXPECT_FALSE(rn->slpic);
  EXPECT_EQ(rn->boundaryKinds.at(0).count("Circuit"), 1u);
  EXPECT_EQ(rn->fieldImports.at(1).fileName, "e.dat");
  EXPECT_EQ(rn->fieldImports.at(1).component, 0);
  EXPECT_TRUE(rn->standardPicModel);  // mode logic ran with the particle model off
  EXPECT_FALSE(rn->callFileError);
}

TEST_F(ReadCallTest, ModeLogicChangesSurviveTheReader) {
  auto rn = Run("PIC_Plasma Model = ECSim Smoothing 0.5\nPIC_Plasma Model = CCLF\n", true);
  EXPECT_TRUE(rn->cclfModel);
  EXPECT_FALSE(rn->ecsimModel);
  EXPECT_FALSE(rn->femAll.moverFieldSet);  // cleared by the CCLF precedence
  EXPECT_DOUBLE_EQ(rn->femAll.smoothingFactorA, 0.5);
}

TEST_F(ReadCallTest, MissingImportTableFailsTheCase) {
  auto rn = Run("Field Import x 2 = gone.dat 3\n", false);
  EXPECT_TRUE(rn->callFileError);
  EXPECT_FALSE(rn->fieldImports.at(1).ok);
}

}  // namespace
