// Navigation: a geantino through a nested, rotated box holding a tube, a
// sphere and a trapezoid stops on every boundary with the hand-computed exit
// normals; safeties never exceed the distance to a boundary; solid volumes
// and distances against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4Navigator.hh"
#include "G4NistManager.hh"
#include "G4PVPlacement.hh"
#include "G4RunManager.hh"
#include "G4Sphere.hh"
#include "G4Step.hh"
#include "G4SystemOfUnits.hh"
#include "G4Track.hh"
#include "G4TransportationManager.hh"
#include "G4Trd.hh"
#include "G4Tubs.hh"
#include "G4UserSteppingAction.hh"
#include "TestKernel.h"

namespace {

// World (half 1 m) with a sphere r 80 at x = -300, a box (half 100, 50, 50)
// at x = 200 whose frame is turned 30 degrees about z and which holds a tube
// r 40 along its z, a trapezoid at x = 600 and ten small boxes off the axis
// (so that the world's daughters are found through the grid).
G4VPhysicalVolume* BuildWorld() {
  G4Material* vacuum = G4NistManager::Instance()->FindOrBuildMaterial("G4_Galactic");
  G4Material* si = G4NistManager::Instance()->FindOrBuildMaterial("G4_Si");
  auto* worldLv = new G4LogicalVolume(new G4Box("WorldBox", 1 * m, 1 * m, 1 * m), vacuum, "World");
  auto* world = new G4PVPlacement(nullptr, {}, worldLv, "World", nullptr, false, 0);
  auto* ball = new G4LogicalVolume(new G4Sphere("Ball", 0, 80, 0, twopi, 0, pi), si, "BallLV");
  new G4PVPlacement(nullptr, {-300, 0, 0}, ball, "Ball", worldLv, false, 0, true);
  static G4RotationMatrix turn;
  turn = G4RotationMatrix();
  turn.rotateZ(30 * deg);
  auto* box = new G4LogicalVolume(new G4Box("Crate", 100, 50, 50), si, "CrateLV");
  new G4PVPlacement(&turn, {200, 0, 0}, box, "Crate", worldLv, false, 0, true);
  auto* rod = new G4LogicalVolume(new G4Tubs("Rod", 0, 40, 40, 0, twopi), vacuum, "RodLV");
  new G4PVPlacement(nullptr, {}, rod, "Rod", box, false, 0, true);
  static G4RotationMatrix alongX;
  alongX = G4RotationMatrix();
  alongX.rotateY(90 * deg);
  auto* wedge = new G4LogicalVolume(new G4Trd("Wedge", 30, 10, 30, 10, 50), si, "WedgeLV");
  new G4PVPlacement(&alongX, {600, 0, 0}, wedge, "Wedge", worldLv, false, 0, true);
  auto* pebble = new G4LogicalVolume(new G4Box("Pebble", 10, 10, 10), si, "PebbleLV");
  for (int i = 0; i < 10; ++i)
    new G4PVPlacement(nullptr, {-900.0 + 180 * i, 500, 500}, pebble, "Pebble", worldLv, false, i, true);
  return world;
}

struct Crossing {
  double x;
  std::string next;
  bool exited;
  G4ThreeVector normal;
};

class Recorder : public G4UserSteppingAction {
 public:
  void UserSteppingAction(const G4Step* step) override {
    const G4StepPoint* post = step->GetPostStepPoint();
    statuses.push_back(post->GetStepStatus());
    G4Navigator* nav = G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking();
    G4bool valid = false;
    const G4ThreeVector n = nav->GetGlobalExitNormal(post->GetPosition(), &valid);
    G4VPhysicalVolume* next = step->GetTrack()->GetNextVolume();
    crossings.push_back({post->GetPosition().x(), next ? next->GetName() : "out", nav->ExitedMotherVolume(),
                         valid ? n : G4ThreeVector()});
  }
  std::vector<G4StepStatus> statuses;
  std::vector<Crossing> crossings;
};

TEST(Navigation, GeantinoStopsOnEveryBoundaryWithItsNormal) {
  auto* rm = new G4RunManager;
  rm->SetUserInitialization(new g4test::FixedWorld(BuildWorld()));
  rm->SetUserInitialization(new g4test::TransportOnlyList);
  rm->SetUserAction(new g4test::GeantinoGun({-900, 0, 0}, {{1, 0, 0}}));
  auto* rec = new Recorder;
  rm->SetUserAction(rec);
  rm->Initialize();
  rm->BeamOn(1);
  const double c = std::cos(30 * deg), s = std::sin(30 * deg);
  // The crate's -y face at x = 100 and +y face at x = 300 (its frame turned
  // 30 degrees); the tube at |x - 200| = 40; the wedge's narrow end (local
  // z = +50) faces -x at x = 550, its wide end at x = 650.
  const std::vector<Crossing> expected = {
      {-380, "Ball", false, {1, 0, 0}},  {-220, "World", true, {1, 0, 0}},
      {100, "Crate", false, {s, c, 0}},  {160, "Rod", false, {1, 0, 0}},
      {240, "Crate", true, {1, 0, 0}},   {300, "World", true, {s, c, 0}},
      {550, "Wedge", false, {1, 0, 0}},  {650, "World", true, {1, 0, 0}},
      {1000, "out", true, {1, 0, 0}}};
  ASSERT_EQ(rec->crossings.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& got = rec->crossings[i];
    const auto& want = expected[i];
    EXPECT_NEAR(got.x, want.x, 1e-9) << "crossing " << i;
    EXPECT_EQ(got.next, want.next) << "crossing " << i;
    EXPECT_EQ(got.exited, want.exited) << "crossing " << i;
    EXPECT_NEAR((got.normal - want.normal).mag(), 0.0, 1e-9) << "crossing " << i << " normal " << got.normal;
  }
  for (std::size_t i = 0; i + 1 < rec->statuses.size(); ++i) EXPECT_EQ(rec->statuses[i], fGeomBoundary) << i;
  EXPECT_EQ(rec->statuses.back(), fWorldBoundary);
  delete rm;
  g4test::CleanGeometry();
}

TEST(Navigation, SafetyNeverExceedsTheDistanceToABoundary) {
  G4VPhysicalVolume* world = BuildWorld();
  G4Navigator nav;
  nav.SetWorldVolume(world);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-990, 990), a(-1, 1);
  int located = 0;
  for (int i = 0; i < 4000; ++i) {
    // Half the points near the objects on the axis, half anywhere.
    const G4ThreeVector p = i % 2 ? G4ThreeVector(u(rng), u(rng), u(rng))
                                  : G4ThreeVector(u(rng), 0.1 * u(rng), 0.1 * u(rng));
    if (!nav.LocateGlobalPointAndSetup(p, nullptr, false)) continue;
    ++located;
    const double safety = nav.ComputeSafety(p);
    for (int k = 0; k < 4; ++k) {
      G4ThreeVector d(a(rng), a(rng), a(rng));
      if (d.mag2() < 1e-6) continue;
      d = d.unit();
      double newSafety = 0;
      const double step = nav.ComputeStep(p, d, kInfinity, newSafety);
      EXPECT_LE(safety, step + 1e-9) << "point " << p << " direction " << d;
      EXPECT_LE(newSafety, safety + 1e-9) << "both are lower bounds; the step's is never looser";
    }
  }
  EXPECT_GT(located, 3900);
  g4test::CleanGeometry();
}

TEST(Navigation, StoresAndDaughterListsFollowChanges) {
  G4VPhysicalVolume* world = BuildWorld();
  G4LogicalVolumeStore* store = G4LogicalVolumeStore::GetInstance();
  G4LogicalVolume* worldLv = world->GetLogicalVolume();
  G4Navigator nav;
  nav.SetWorldVolume(world);
  EXPECT_EQ(nav.LocateGlobalPointAndSetup({-300, 0, 0})->GetName(), "Ball");
  // Take the ball out of the world, as the boundary builder moves volumes.
  G4VPhysicalVolume* ball = nullptr;
  for (std::size_t i = 0; i < worldLv->GetNoDaughters(); ++i)
    if (worldLv->GetDaughter(i)->GetName() == "Ball") ball = worldLv->GetDaughter(i);
  ASSERT_NE(ball, nullptr);
  G4LogicalVolume* ballLv = ball->GetLogicalVolume();
  worldLv->RemoveDaughter(ball);
  delete ball;
  delete ballLv;
  EXPECT_EQ(store->GetVolume("BallLV", false), nullptr) << "a deleted volume leaves the store";
  EXPECT_EQ(nav.LocateGlobalPointAndSetup({-300, 0, 0}, nullptr, false)->GetName(), "World")
      << "the daughter index is rebuilt";
  store->GetVolume("CrateLV")->SetName("CrateLV_bv");
  store->UpdateMap();
  EXPECT_EQ(store->GetMap().count("CrateLV_bv"), 1u);
  EXPECT_NE(store->GetVolume("CrateLV_bv", false), nullptr);
  worldLv->ClearDaughters();
  EXPECT_EQ(worldLv->GetNoDaughters(), 0u);
  EXPECT_EQ(nav.LocateGlobalPointAndSetup({200, 0, 0}, nullptr, false)->GetName(), "World");
  EXPECT_FALSE(worldLv->IsExtended());
  g4test::CleanGeometry();
}

TEST(Solids, VolumesAndDistancesAgainstHandValues) {
  G4Box box("b", 1, 2, 3);
  G4Tubs tube("t", 1, 2, 3, 0, halfpi);
  G4Sphere shell("s", 1, 2, 0, twopi, 0, halfpi);
  G4Trd trd("d", 1, 2, 3, 4, 5);
  EXPECT_DOUBLE_EQ(box.GetCubicVolume(), 48);
  EXPECT_NEAR(tube.GetCubicVolume(), halfpi * 3 * (4 - 1), 1e-12);
  EXPECT_NEAR(shell.GetCubicVolume(), twopi * 7.0 / 3.0, 1e-12) << "upper half of a shell";
  // Cross-section 4 x(z) y(z) integrated over z: 10 * 4 * (1*3 + (1*1 + 3*1)/2 + 1/3).
  EXPECT_NEAR(trd.GetCubicVolume(), 40 * (3 + 2 + 1.0 / 3.0), 1e-12);
  struct Ray {
    const G4VSolid* solid;
    G4ThreeVector p, v;
    double in, out;  // DistanceToIn from p, DistanceToOut from the entry point
  };
  const double r2 = 1 / std::sqrt(2.0);
  const Ray rays[] = {
      {&box, {-5, 0, 0}, {1, 0, 0}, 4, 2},
      {&tube, {-5, 1.5, 0}, {1, 0, 0}, 5, std::sqrt(4 - 2.25)},  // in through the phi = 90 deg plane
      {&tube, {1.5, 1.5, 0}, {-r2, -r2, 0}, 1.5 * std::sqrt(2.0) - 2, 1},              // into the rmax arc
      {&shell, {0, 0, 5}, {0, 0, -1}, 3, 1},
      {&shell, {0, 0, -5}, {0, 0, 1}, 6, 1},  // through the missing lower half, in at the inner radius
      {&trd, {0, 0, -9}, {0, 0, 1}, 4, 10},
  };
  for (const auto& r : rays) {
    const double in = r.solid->DistanceToIn(r.p, r.v);
    EXPECT_NEAR(in, r.in, 1e-9) << r.solid->GetEntityType();
    if (in >= kInfinity) continue;
    EXPECT_NEAR(r.solid->DistanceToOut(r.p + in * r.v, r.v), r.out, 1e-9) << r.solid->GetEntityType();
  }
  EXPECT_EQ(tube.Inside({-1.5, 0.5, 0}), kOutside) << "outside the phi segment";
  EXPECT_EQ(tube.Inside({1.5, 0.5, 0}), kInside);
  EXPECT_EQ(shell.Inside({0, 0, 2}), kSurface);
}

}  // namespace
