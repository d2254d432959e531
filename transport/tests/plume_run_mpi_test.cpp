// Plume steps through the per-step transport control and the whole action
// set on a run manager of their own:
// xenon ions from a two-angle plume at the origin fly radially through
// vacuum and leave through a closed cube of surface elements. Every ion
// crosses the cube once, so the averaged plume current over the cube is the
// description's effective beam ion current on every rank count; the share
// that leaves through the top face is the narrow cell's share of density
// times volume element, within the statistics of all ranks' ions together.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "G4Box.hh"
#include "G4GeneralParticleSource.hh"
#include "G4LogicalVolume.hh"
#include "G4NistManager.hh"
#include "G4PVPlacement.hh"
#include "G4SystemOfUnits.hh"
#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "surface/MeshInitialize.h"
#include "transport/G4Control.h"
#include "transport/PlumeRun.h"
#include "transport/tests/ActionRunManager.h"
#include "transport/tests/PlumeFiles.h"
#include "transport/tests/TransportMeshes.h"

namespace {

using MI = tarrow::MeshInitialize;
constexpr double kHalf = 0.5;  // m, half side of the surface cube
constexpr int kEvents = 3000;
constexpr double kIonCurrent = 0.02;
const double kThetas[2] = {0.25, 1.35};
const double kDensity[2] = {10.0, 1.0};

G4VPhysicalVolume* VacuumWorld() {
  auto* world = new G4LogicalVolume(new G4Box("World", 1500 * mm, 1500 * mm, 1500 * mm),
                                    G4NistManager::Instance()->FindOrBuildMaterial("G4_Galactic"), "World");
  return new G4PVPlacement(nullptr, {}, world, "World", nullptr, false, 0);
}

// The cube's six faces, two triangles each, normals outward.
void SurfaceCube() {
  MI::kMeshNodes.clear();
  for (int k = 0; k < 8; ++k)
    MI::kMeshNodes.push_back({(k & 1 ? kHalf : -kHalf), (k & 2 ? kHalf : -kHalf), (k & 4 ? kHalf : -kHalf)});
  // Corners of each face (0-based), counter-clockwise seen from outside.
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  const std::vector<double> normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  MI::kMeshElems.clear();
  MI::kLMaterialsEle.clear();
  for (int f = 0; f < 6; ++f)
    for (const auto& t : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}}) {
      MI::kMeshElems.push_back({faces[f][t[0]] + 1, faces[f][t[1]] + 1, faces[f][t[2]] + 1});
      LPROPERTY p;
      p.extraValues1 = normals[f];
      p.area = 2 * kHalf * kHalf;
      MI::kLMaterialsEle.push_back(p);
    }
}

double ChargeOnly(const ReadNew*, double, double charge, int) { return charge; }

void MeanOverRanks(double& v) {
  double s = 0;
  double mine = v / kWorldSize;
  WMPI_Allreduce(&mine, &s, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  v = s;
}

TEST(PlumeRun, TheCurrentThroughAClosedSurfaceIsTheBeamCurrentOnEveryRankCount) {
  transporttest::WorldRanks();
  std::ostringstream log;
  kGCout = &log;
  coretest::ScratchDir folder;
  plumetest::Control control;
  control.beamOn = std::to_string(kEvents);
  control.a = "131";
  control.Write();
  plumetest::Description d;
  d.radii = {0.001, 0.002};
  d.thetas = {kThetas[0], kThetas[1]};
  for (int ri = 0; ri < 2; ++ri)
    for (int ti = 0; ti < 2; ++ti) {
      d.mainDensity.push_back(kDensity[ti]);
      for (const double x : {std::sin(kThetas[ti]), 0.0, std::cos(kThetas[ti])}) d.mainVelocity.push_back(3e5 * x);
    }
  d.ionCurrent = kIonCurrent;
  d.Write();
  SurfaceCube();

  transporttest::Mapped mapped = transporttest::MapCase(transporttest::CaseOf(
      transporttest::MakeBox(transporttest::Kind::Hex, 1, {-1.0, -1.0, -1.0}, {2.0, 2.0, 2.0})));
  ASSERT_TRUE(mapped.ok) << mapped.extract->status.message();
  Extract& x = *mapped.extract;
  x.spectrumFlux = {{1.0}};
  x.sourceScale = 1.0;
  x.particlesPerRunValue = 1;
  x.particlesPerRun = 1;
  x.sourceSection = {{0, 0}};
  x.sourceIntensity = {1.0};
  x.runCount = 1;
  x.eventsPerReport = 0;

  kPlumeSim = true;
  std::srand(1000u + static_cast<unsigned>(kMyRank));
  VoskRunOptions options;
  options.backgroundField = false;
  options.surfaceYield = ChargeOnly;
  VoskRunAction& run = transporttest::StartActions(VacuumWorld(), x, mapped.tree.get(), options);
  ASSERT_TRUE(x.status.message().empty()) << x.status.message();
  G4GeneralParticleSource* gps = run.fGenerator->GetParticleSource();
  const int caseSources = gps->GetNumberofSource();

  // The transport control over this run manager, with an empty run block:
  // its steps are the plume's alone.
  tarrow::G4Control transport;
  transport.runManager = G4RunManager::GetRunManager();
  transport.actionInitialization = const_cast<VoskActionInitialization*>(
      static_cast<const VoskActionInitialization*>(transport.runManager->GetUserActionInitialization()));
  TransportRecord results;
  transport.view.results = &results;
  transport.view.extract = &x;
  transport.view.surfaceAverage = MeanOverRanks;
  transport.view.allTrue = [](bool ok) {
    int mine = ok ? 1 : 0, all = 0;
    WMPI_Allreduce(&mine, &all, 1, WMPI_INT, WMPI_MIN, WMPI_COMM_WORLD);
    return all == 1;
  };
  transport.firstRun = true;
  for (int step = 0; step < 2; ++step) {
    transport.G4NextRun();
    ASSERT_EQ(x.status.message(), "") << "step " << step;
    EXPECT_FALSE(kPlumeRun);
    EXPECT_EQ(gps->GetNumberofSource(), caseSources + 2 * 2 * 10);
    double total = 0, top = 0;
    for (std::size_t j = 0; j < MI::kLMaterialsEle.size(); ++j) {
      const double current = MI::kLMaterialsEle[j].plumeCurrent * MI::kLMaterialsEle[j].area;
      total += current;
      if (MI::kLMaterialsEle[j].extraValues1[2] > 0.5) top += current;
      // The surface model reads this step's current, whole, on every rank.
      double high = 0, low = 0, mine = MI::kLMaterialsEle[j].plumeCurrent;
      WMPI_Allreduce(&mine, &high, 1, WMPI_DOUBLE, WMPI_MAX, WMPI_COMM_WORLD);
      WMPI_Allreduce(&mine, &low, 1, WMPI_DOUBLE, WMPI_MIN, WMPI_COMM_WORLD);
      EXPECT_EQ(high, low) << "element " << j;
    }
    EXPECT_NEAR(total / kIonCurrent, 1.0, 1e-9) << "step " << step;
    // The top face takes the ions of the narrow cell and no others.
    const double w0 = kDensity[0] * std::sin(kThetas[0]) * kThetas[0];
    const double w1 = kDensity[1] * std::sin(kThetas[1]) * (kThetas[1] - kThetas[0]);
    const double p = w0 / (w0 + w1);
    const double sigma = std::sqrt(p * (1 - p) / (kEvents * kWorldSize));
    EXPECT_NEAR(top / total, p, 4 * sigma) << "step " << step;
  }
  // The case's own source is back at its intensity; the plume's are silenced.
  gps->SetCurrentSourceto(0);
  EXPECT_EQ(gps->GetCurrentSourceIntensity(), 1.0);
  gps->SetCurrentSourceto(caseSources);
  EXPECT_EQ(gps->GetCurrentSourceIntensity(), 1.0e-20);
  const std::string l = log.str();
  if (kMyRank == 0) {
    EXPECT_NE(l.find("Plume ions are singly charged"), std::string::npos) << l;
    EXPECT_EQ(l.find("Plume ions are singly charged"), l.rfind("Plume ions are singly charged"));
  }

  // Without the surface model's average the plume step stops every rank.
  transport.view.surfaceAverage = nullptr;
  transport.G4NextRun();
  EXPECT_NE(x.status.message().find("no surface model averages"), std::string::npos) << x.status.message();
  EXPECT_FALSE(kPlumeRun);

  kPlumeSim = false;
  transport.DeleteRunManager();
  MI::kMeshNodes.clear();
  MI::kMeshElems.clear();
  MI::kLMaterialsEle.clear();
  kGCout = &std::cout;
}

}  // namespace
