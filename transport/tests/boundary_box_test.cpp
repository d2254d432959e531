// The boundary box: its "/voskbound/" settings and checks, the rebuilt
// geometry, and the face a leaving step crossed with what each box does to it.
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4Box.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4NistManager.hh"
#include "G4PVPlacement.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4SolidStore.hh"
#include "G4UImanager.hh"
#include "G4UIcommandStatus.hh"
#include "transport/VoskBoundaryBuilder.h"
#include "transport/VoskBoundaryPhysics.h"

namespace {

int Apply(const std::string& command) { return G4UImanager::GetUIpointer()->ApplyCommand(command); }

struct Settings {
  std::vector<std::string> commands;
  int planes;
  int type;
  bool built;
  const char* error;  // nullptr: none
};

TEST(BoundarySettings, CommandsAccumulateAndTheChecksRefuseBoxesThatCannotBeBuilt) {
  const Settings cases[] = {
      {{}, 0, 0, false, nullptr},
      {{"/voskbound/setX", "/voskbound/setMax 1 1 1"}, 3, 0, false, nullptr},  // no type: nothing built
      {{"/voskbound/setType reflecting", "/voskbound/setMax 1 1 1"}, 0, 1, false, nullptr},
      {{"/voskbound/setType reflecting", "/voskbound/setZPlus", "/voskbound/setMin -1 -2 -3",
        "/voskbound/setMax 1 2 3"},
       32, 1, true, nullptr},
      {{"/voskbound/setType periodic", "/voskbound/setX", "/voskbound/setXMinus", "/voskbound/setMax 1 1 1"},
       3, 2, true, nullptr},
      {{"/voskbound/setType periodic", "/voskbound/setXMinus", "/voskbound/setMax 1 1 1"}, 1, 2, false,
       "Both minus and plus planes must be set for periodic boundaries."},
      {{"/voskbound/setType reflecting", "/voskbound/setY", "/voskbound/setZ", "/voskbound/setMin 0 0 0",
        "/voskbound/setMax 1 0 1"},
       60, 1, false, "Min bound is not strictly less than max."},
  };
  for (const Settings& c : cases) {
    std::ostringstream log;
    VoskBoundaryBuilder b(&log);
    for (const auto& cmd : c.commands) ASSERT_EQ(Apply(cmd), fCommandSucceeded) << cmd;
    EXPECT_EQ(b.Planes(), c.planes);
    EXPECT_EQ(b.Type(), c.type);
    if (c.error != nullptr) {
      try {
        b.ValidateSettings();
        ADD_FAILURE() << "no error for " << c.error;
      } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), c.error);
        EXPECT_NE(log.str().find(std::string("ERROR: ") + std::string(c.error).substr(0, 20)), std::string::npos);
      }
    } else {
      EXPECT_EQ(b.ValidateSettings(), c.built);
      EXPECT_EQ(log.str().find("Vosk Boundary Process") != std::string::npos, c.built) << log.str();
    }
  }
  // The commands live only as long as the builder.
  EXPECT_NE(Apply("/voskbound/setX"), fCommandSucceeded);
}

TEST(BoundarySettings, AnUnknownTypeIsRefusedAndKeepsThePreviousOne) {
  std::ostringstream log;
  VoskBoundaryBuilder b(&log);
  EXPECT_NE(Apply("/voskbound/setType mirror"), fCommandSucceeded);
  b.SetBoundaryType("periodic");
  EXPECT_THROW(b.SetBoundaryType("Reflecting"), std::invalid_argument);
  EXPECT_EQ(b.Type(), 2);
  EXPECT_NE(log.str().find("ERROR: Invalid value, /voskbound/type/: Reflecting"), std::string::npos);
}

void CleanGeometry() {
  G4PhysicalVolumeStore::Clean();
  G4LogicalVolumeStore::Clean();
  G4SolidStore::Clean();
}

TEST(BoundaryGeometry, TheWorldsDaughtersMoveIntoTheCellUnrotatedAtMinusTheCentre) {
  CleanGeometry();
  G4Material* vacuum = G4NistManager::Instance()->FindOrBuildMaterial("G4_Galactic");
  auto* world = new G4LogicalVolume(new G4Box("WorldBox", 50, 50, 50), vacuum, "World");
  auto* slab = new G4LogicalVolume(new G4Box("SlabBox", 2, 2, 1), vacuum, "L");
  auto* inner = new G4LogicalVolume(new G4Box("InnerBox", 1, 1, 0.5), vacuum, "Inner");
  new G4PVPlacement(nullptr, {}, inner, "InnerP", slab, false, 0);
  new G4PVPlacement(nullptr, G4ThreeVector(1, 2, 3), slab, "P", world, false, 0);

  std::ostringstream log;
  {
    VoskBoundaryBuilder b(&log);
    for (const char* cmd : {"/voskbound/setType periodic", "/voskbound/setX", "/voskbound/setMin 0 0 0",
                            "/voskbound/setMax 10 10 10"})
      ASSERT_EQ(Apply(cmd), fCommandSucceeded) << cmd;
    b.Construct();
  }
  ASSERT_EQ(world->GetNoDaughters(), 1u);
  const G4VPhysicalVolume* cell = world->GetDaughter(0);
  EXPECT_EQ(cell->GetName(), "physical_cyclic");
  EXPECT_EQ(cell->GetTranslation(), G4ThreeVector(5, 5, 5));
  const G4LogicalVolume* cellLogical = cell->GetLogicalVolume();
  EXPECT_EQ(cellLogical->GetName(), "CELL_V");
  EXPECT_TRUE(cellLogical->IsExtended());
  const auto* box = dynamic_cast<const G4Box*>(cellLogical->GetSolid());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetName(), "CELL");
  EXPECT_DOUBLE_EQ(box->GetXHalfLength(), 5.0);
  ASSERT_EQ(cellLogical->GetNoDaughters(), 1u);
  const G4VPhysicalVolume* moved = cellLogical->GetDaughter(0);
  EXPECT_EQ(moved->GetName(), "P_bv");
  EXPECT_EQ(moved->GetTranslation(), G4ThreeVector(-5, -5, -5));
  EXPECT_EQ(moved->GetLogicalVolume()->GetName(), "L_bv");
  EXPECT_EQ(moved->GetLogicalVolume()->GetNoDaughters(), 0u);
  EXPECT_EQ(G4LogicalVolumeStore::GetInstance()->GetVolume("L", false), nullptr);
  EXPECT_NE(log.str().find("Bound Code: 3"), std::string::npos);
}

TEST(BoundaryGeometry, PlacementsSharingALogicalVolumeAllMove) {
  CleanGeometry();
  G4Material* vacuum = G4NistManager::Instance()->FindOrBuildMaterial("G4_Galactic");
  auto* world = new G4LogicalVolume(new G4Box("WorldBox", 50, 50, 50), vacuum, "World");
  auto* tile = new G4LogicalVolume(new G4Box("TileBox", 1, 1, 1), vacuum, "Tile");
  new G4PVPlacement(nullptr, G4ThreeVector(-3, 0, 0), tile, "TileA", world, false, 0);
  new G4PVPlacement(nullptr, G4ThreeVector(3, 0, 0), tile, "TileB", world, false, 1);
  std::ostringstream log;
  {
    VoskBoundaryBuilder b(&log);
    for (const char* cmd : {"/voskbound/setType reflecting", "/voskbound/setZ", "/voskbound/setMin -1 -2 -3",
                            "/voskbound/setMax 1 2 3"})
      ASSERT_EQ(Apply(cmd), fCommandSucceeded) << cmd;
    b.Construct();
  }
  const G4LogicalVolume* cell = world->GetDaughter(0)->GetLogicalVolume();
  EXPECT_EQ(world->GetDaughter(0)->GetTranslation(), G4ThreeVector(0, 0, 0));
  const auto* box = dynamic_cast<const G4Box*>(cell->GetSolid());
  EXPECT_DOUBLE_EQ(box->GetYHalfLength(), 2.0);
  EXPECT_DOUBLE_EQ(box->GetZHalfLength(), 3.0);
  ASSERT_EQ(cell->GetNoDaughters(), 2u);
  EXPECT_EQ(cell->GetDaughter(0)->GetName(), "TileA_bv");
  EXPECT_EQ(cell->GetDaughter(1)->GetName(), "TileB_bv");
  EXPECT_EQ(G4LogicalVolumeStore::GetInstance()->GetVolume("Tile", false), nullptr);
}

TEST(BoundaryGeometry, NoWorldIsRefusedBeforeAnythingIsBuilt) {
  CleanGeometry();
  std::ostringstream log;
  VoskBoundaryBuilder b(&log);
  b.SetBoundaryType("reflecting");
  b.SetX();
  b.SetBoundaryMax(G4ThreeVector(1, 1, 1));
  EXPECT_THROW(b.Construct(), std::logic_error);
  EXPECT_EQ(G4LogicalVolumeStore::GetInstance()->GetVolume("CELL_V", false), nullptr);
}

struct Crossing {
  const char* what;
  int type, planes;
  G4ThreeVector normal, position, direction;
  int face;
  G4ThreeVector newPosition, newDirection;
};

// Box (0, 0, 0)-(10, 10, 10) mm unless noted: the face a step leaving at a
// point crossed and what each box makes of it.
TEST(BoundaryCrossing, EachBoxActsOnlyOnItsOwnFaces) {
  const G4ThreeVector lo(0, 0, 0), hi(10, 10, 10);
  const Crossing cases[] = {
      {"reflect x-plus", 1, 3, {1, 0, 0}, {10, 3, 4}, {0.6, 0.8, 0}, 2, {10, 3, 4}, {-0.6, 0.8, 0}},
      {"reflect: y face not configured", 1, 3, {0, 1, 0}, {3, 10, 4}, {0.6, 0.8, 0}, 8, {3, 10, 4}, {0.6, 0.8, 0}},
      {"periodic x-plus", 2, 63, {1, 0, 0}, {10, 3, 4}, {1, 0, 0}, 2, {0, 3, 4}, {1, 0, 0}},
      {"periodic z-minus", 2, 63, {0, 0, -1}, {3, 4, 0}, {0, 0, -1}, 16, {3, 4, 10}, {0, 0, -1}},
      // A rounding error off the minus face is still the minus face.
      {"periodic x-minus, off by 1e-12", 2, 63, {1, 0, 0}, {1e-12, 3, 4}, {-1, 0, 0}, 1, {10, 3, 4}, {-1, 0, 0}},
      {"reflect y-minus, off by 1e-12", 1, 63, {0, 1, 0}, {3, -1e-12, 4}, {0, -1, 0}, 4, {3, -1e-12, 4}, {0, 1, 0}},
      {"diagonal normal at an edge", 1, 63, {1, 1, 0}, {10, 10, 4}, {0.6, 0.8, 0}, 0, {10, 10, 4}, {0.6, 0.8, 0}},
  };
  for (const Crossing& c : cases) {
    SCOPED_TRACE(c.what);
    const int face = CrossedFace(c.normal.unit(), c.position, lo, hi);
    EXPECT_EQ(face, c.face);
    std::unique_ptr<VoskBoundaryParticleChange> change;
    if (c.type == 1)
      change = std::make_unique<VoskReflectiveBoundaryChange>(c.planes);
    else
      change = std::make_unique<VoskPeriodicBoundaryChange>(c.planes);
    change->SetBounds(lo, hi);
    change->ProposeBoundary(face);
    change->ProposeMomentumDirection(c.direction);
    change->ProposePosition(c.position);
    EXPECT_EQ(change->GetProposedPosition(), c.newPosition);
    EXPECT_EQ(change->GetProposedMomentumDirection(), c.newDirection);
  }
}

// A track bouncing between the faces of a box, moved by the crossed face only:
// it stays inside over many crossings, for both boxes.
TEST(BoundaryCrossing, TracksStayInTheBoxOverManyCrossings) {
  const G4ThreeVector lo(-5, -5, -5), hi(5, 5, 5);
  for (const int type : {1, 2}) {
    std::unique_ptr<VoskBoundaryParticleChange> change;
    if (type == 1)
      change = std::make_unique<VoskReflectiveBoundaryChange>(63);
    else
      change = std::make_unique<VoskPeriodicBoundaryChange>(63);
    change->SetBounds(lo, hi);
    G4ThreeVector p(0.1, -0.2, 0.3), d = G4ThreeVector(0.48, 0.6, -0.64).unit();
    for (int n = 0; n < 10000; ++n) {
      // Straight flight to the nearest face.
      double t = 1e300;
      int axis = 0;
      for (int a = 0; a < 3; ++a) {
        const double s = d[a] > 0 ? (hi[a] - p[a]) / d[a] : (lo[a] - p[a]) / d[a];
        if (s < t) t = s, axis = a;
      }
      p += t * d;
      G4ThreeVector normal;
      normal[axis] = d[axis] > 0 ? 1.0 : -1.0;
      change->ProposeBoundary(CrossedFace(normal, p, lo, hi));
      change->ProposeMomentumDirection(d);
      change->ProposePosition(p);
      p = change->GetProposedPosition();
      d = change->GetProposedMomentumDirection();
      for (int a = 0; a < 3; ++a) {
        ASSERT_GE(p[a], lo[a] - 1e-9) << "type " << type << " crossing " << n;
        ASSERT_LE(p[a], hi[a] + 1e-9) << "type " << type << " crossing " << n;
      }
    }
    EXPECT_NEAR(d.mag(), 1.0, 1e-12);
  }
}

TEST(BoundaryPhysics, OnlyReflectingAndPeriodicBoxesHaveAParticleChange) {
  VoskBoundaryPhysics none("BOUND", 63, kBoundaryNone);
  EXPECT_THROW(none.ConstructParticleChange(), std::logic_error);
  VoskBoundaryProcess process(new VoskReflectiveBoundaryChange(3), "BOUND_PROCESS", 3);
  G4ForceCondition condition = NotForced;
  G4Track track;
  EXPECT_EQ(process.GetMeanFreePath(track, 0.0, &condition), DBL_MAX);
  EXPECT_EQ(condition, Forced);
}

}  // namespace
