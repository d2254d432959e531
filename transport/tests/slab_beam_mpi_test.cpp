// A 1 MeV electron beam, straight (scattering off, no straggling), into a
// silicon slab "Absorber" meshed in 20 layers, through the whole action set
// on a run manager of its own, with the steps capped at a tenth of a layer.
// Every rank fires its own electrons; the weights make the summed profiles
// independent of the rank count. Checked against the range tables: all the
// charge lands in the layer holding the CSDA range, and the energy deposited
// per layer is E(x1) - E(x2) of the continuous slowing down.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <vector>

#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4NistManager.hh"
#include "G4PVPlacement.hh"
#include "G4ParticleTable.hh"
#include "G4ProcessManager.hh"
#include "G4RunManager.hh"
#include "G4SystemOfUnits.hh"
#include "G4UImanager.hh"
#include "G4VEnergyLossProcess.hh"
#include "core/Globals.h"
#include "transport/PhysicsList.h"
#include "transport/VoskActions.h"
#include "transport/VoskRunAction.h"
#include "transport/tests/ActionRunManager.h"
#include "transport/tests/TransportMeshes.h"

namespace {

constexpr int kLayers = 20;
constexpr double kThickness = 4.0;  // mm
constexpr double kLayer = kThickness / kLayers;
constexpr double kHalfWidth = 5.0;  // mm
constexpr int kPerRank = 100;

G4VPhysicalVolume* SlabWorld() {
  G4NistManager* nist = G4NistManager::Instance();
  auto* world = new G4LogicalVolume(new G4Box("World", 20 * mm, 20 * mm, 20 * mm),
                                    nist->FindOrBuildMaterial("G4_Galactic"), "World");
  auto* slab = new G4LogicalVolume(new G4Box("Absorber", kHalfWidth * mm, kHalfWidth * mm, kThickness / 2 * mm),
                                   nist->FindOrBuildMaterial("G4_Si"), "Absorber");
  new G4PVPlacement(nullptr, G4ThreeVector(0, 0, kThickness / 2 * mm), slab, "Absorber", world, false, 0);
  return new G4PVPlacement(nullptr, {}, world, "World", nullptr, false, 0);
}

// The slab's mesh (metres): one hexahedron per layer, layer k = element k.
transporttest::MeshCase SlabMesh() {
  std::vector<double> z;
  for (int k = 0; k <= kLayers; ++k) z.push_back(k * kLayer * 1e-3);
  return transporttest::LayerMesh(z, kHalfWidth * 1e-3);
}

double Sum(double v) {
  double s = 0.0;
  WMPI_Allreduce(&v, &s, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  return s;
}

TEST(SlabBeam, ChargeAtTheCsdaRangeAndDoseFromTheRangeTables) {
  transporttest::WorldRanks();
  std::ostringstream log;
  kGCout = &log;

  transporttest::Mapped mapped = transporttest::MapCase(SlabMesh());
  ASSERT_TRUE(mapped.ok) << mapped.extract->status.message();
  Extract& x = *mapped.extract;
  transporttest::OneSourceRuns(x, kPerRank, 1);

  VoskRunOptions options;
  options.deterministic = true;
  options.backgroundField = false;
  VoskRunAction& run = transporttest::StartActions(SlabWorld(), x, mapped.tree.get(), options);
  G4RunManager* rm = G4RunManager::GetRunManager();
  ASSERT_TRUE(x.status.message().empty()) << x.status.message();

  G4UImanager* ui = G4UImanager::GetUIpointer();
  for (const char* command : {"/g4standin/msc false", "/gps/particle e-", "/gps/energy 1 MeV",
                              "/gps/position 0 0 -5 mm", "/gps/direction 0 0 1", "/testem/stepMax 0.02 mm"})
    ASSERT_EQ(ui->ApplyCommand(command), 0) << command;
  rm->BeamOn(kPerRank);
  ASSERT_TRUE(x.status.message().empty()) << x.status.message();

  // The tables' CSDA range and the energy left at depth x, by inverting it.
  G4ParticleDefinition* electron = G4ParticleTable::GetParticleTable()->FindParticle("e-");
  auto* eIoni = dynamic_cast<G4VEnergyLossProcess*>(electron->GetProcessManager()->GetProcess("eIoni"));
  ASSERT_NE(eIoni, nullptr);
  const G4MaterialCutsCouple* couple = G4LogicalVolumeStore::GetInstance()->GetVolume("Absorber")->GetMaterialCutsCouple();
  const double range = eIoni->GetCSDARange(1 * MeV, couple);
  const auto energyAt = [&](double depth) {
    if (depth >= range) return 0.0;
    double lo = 0.0, hi = 1 * MeV;
    for (int i = 0; i < 60; ++i) {
      const double mid = 0.5 * (lo + hi);
      (eIoni->GetCSDARange(mid, couple) < range - depth ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
  };
  const int stopLayer = static_cast<int>(range / kLayer);
  // ESTAR: 0.5386 g/cm2, 2.312 mm of silicon, in layer 11 (2.2 to 2.4 mm).
  ASSERT_EQ(stopLayer, 11) << range;

  const double rho = 2330.0;  // kg/m^3
  // Per fired electron: the charge (e) and the energy (MeV) of each layer.
  double charge = 0.0;
  for (int k = 0; k < kLayers; ++k) {
    const double v = x.elementVolume[k];
    const double q = Sum(run.fDuravaDens[k] * v);
    const double deposited = Sum(run.fEdepDens[k] * v * rho * 1.60218e-19 / 1.60218e-11);
    charge += q;
    if (k == stopLayer) {
      EXPECT_NEAR(q, -1.0, 1e-12) << "layer " << k;
    } else {
      EXPECT_EQ(q, 0.0) << "layer " << k;
    }
    const double expected = energyAt(k * kLayer) - energyAt((k + 1) * kLayer);
    // Radiated energy (about 1.4 % at 1 MeV) leaves the slab.
    EXPECT_NEAR(deposited, expected, 0.02 * expected) << "layer " << k;
  }
  EXPECT_NEAR(charge, -1.0, 1e-12);
  delete rm;
  kGCout = &std::cout;
}

}  // namespace
