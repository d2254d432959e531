// A run action over a small hexahedral mesh of its own, with synthetic steps
// and tracks, for the tests of the transport's user actions.
//
// The mesh: 3 x 3 x 3 cubes of 1 mm from the origin (element (i, j, k) is
// i + 3 j + 9 k), silicon everywhere. One spectrum section of two runs with
// flux 2 and 4, scale 3, 5 particles per run on one process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4Electron.hh"
#include "G4Material.hh"
#include "G4SystemOfUnits.hh"
#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "transport/VoskActions.h"
#include "transport/VoskRunAction.h"
#include "transport/VoskSteppingAction.h"
#include "transport/tests/SyntheticStep.h"
#include "transport/tests/TransportMeshes.h"

namespace actiontest {

using transporttest::SyntheticStep;

constexpr double kCell = 1e-3;  // m
constexpr double kScale = 3.0, kPerRun = 5.0;
inline const std::vector<double> kRunFlux{2.0, 4.0};
constexpr double kCharge = keDurava;

// A working directory of the test program's own: the actions write their
// files ("SimulationTracks.dat", "mesh.energy", ...) into the current one.
class WorkDir : public ::testing::Environment {
 public:
  void SetUp() override { dir_ = std::make_unique<coretest::ScratchDir>(); }
  void TearDown() override { dir_.reset(); }

 private:
  std::unique_ptr<coretest::ScratchDir> dir_;
};

inline int Cell(int i, int j, int k) { return i + 3 * j + 9 * k; }

inline G4Material* Silicon() {
  static G4Material* si = new G4Material("TestSilicon", 14.0, 28.0855 * g / mole, 2.33 * g / cm3);
  return si;
}

// The run action, started on run 1, with the stepping action and the event
// action beside it.
struct Harness {
  transporttest::Mapped mapped;
  VoskRunAction run;
  VoskEventAction events{&run, 0, 1};
  std::unique_ptr<VoskSteppingAction> stepping;

  explicit Harness(VoskRunOptions options = {}, std::vector<double> fluxBins = {},
                   const std::vector<std::string>& geometry = {}) {
    kWorldSize = 1;
    kMyRank = kMPIControl = 0;
    transporttest::MeshCase c = transporttest::CaseOf(
        transporttest::MakeBox(transporttest::Kind::Hex, 3, {0, 0, 0}, {kCell, kCell, kCell}));
    c.fluxBins = std::move(fluxBins);
    for (auto& a : c.areas) a.assign(c.elements.size(), kCell * kCell);
    c.evaluateFlux = options.evaluateFlux;
    c.trackInfo = options.trackInfo;
    mapped = transporttest::MapCase(c, geometry);
    Extract& x = *mapped.extract;
    x.spectrumFlux = {kRunFlux};
    x.sourceScale = kScale;
    x.particlesPerRunValue = kPerRun;
    x.particlesPerRun = static_cast<std::uint64_t>(kPerRun);
    x.sourceSection = {{0, 0}};
    x.runCount = 2;
    run.fExtract = &x;
    run.fTree = mapped.tree.get();
    options.deterministic = true;
    options.backgroundField = false;
    run.TakeOptions(options);
    run.Initial();
  }
  void Begin() {
    run.BeginOfRunAction(nullptr);
    if (!stepping) stepping = std::make_unique<VoskSteppingAction>(&events, &run);
  }
  Extract& X() { return *mapped.extract; }
  void Step(const SyntheticStep& s, int event = 0) {
    events.fEventID = event;
    stepping->UserSteppingAction(&s.step);
  }
  // The source factor of run `r`: s nS w / (P N e), fired particles per
  // simulated one.
  static double SourceFactor(int r = 1) { return kScale * 1.0 * kRunFlux[static_cast<std::size_t>(r - 1)] / (kPerRun * kCharge); }
};

inline G4ThreeVector Mm(double x, double y, double z) { return G4ThreeVector(x, y, z); }

}  // namespace actiontest
