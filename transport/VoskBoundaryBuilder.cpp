#include "transport/VoskBoundaryBuilder.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "G4Box.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4PVPlacement.hh"

VoskBoundaryBuilder::VoskBoundaryBuilder(std::ostream* log) : fLog(log) { DefineCommands(); }

void VoskBoundaryBuilder::DefineCommands() {
  fMessenger = std::make_unique<G4GenericMessenger>(this, "/voskbound/", "Configuration for Vosk Boundary Processes");
  fMessenger->DeclareMethod("setMin", &VoskBoundaryBuilder::SetBoundaryMin, "Set minimum coordinates of boundary volume.")
      .SetParameterName("min", false, false);
  fMessenger->DeclareMethod("setMax", &VoskBoundaryBuilder::SetBoundaryMax, "Set maximum coordinates of boundary volume.")
      .SetParameterName("max", false, false);
  auto& type = fMessenger->DeclareMethod("setType", &VoskBoundaryBuilder::SetBoundaryType, "Set type of boundary process.");
  type.SetDefaultValue("reflecting");
  type.SetCandidates("reflecting periodic");
  struct Plane {
    const char* name;
    void (VoskBoundaryBuilder::*set)();
    const char* doc;
  };
  const Plane planes[] = {
      {"setX", &VoskBoundaryBuilder::SetX, "Apply boundary to both x planes."},
      {"setXMinus", &VoskBoundaryBuilder::SetXMinus, "Apply boundary to x-minus plane."},
      {"setXPlus", &VoskBoundaryBuilder::SetXPlus, "Apply boundary to x-plus plane."},
      {"setY", &VoskBoundaryBuilder::SetY, "Apply boundary to both y planes."},
      {"setYMinus", &VoskBoundaryBuilder::SetYMinus, "Apply boundary to y-minus plane."},
      {"setYPlus", &VoskBoundaryBuilder::SetYPlus, "Apply boundary to y-plus plane."},
      {"setZ", &VoskBoundaryBuilder::SetZ, "Apply boundary to both z planes."},
      {"setZMinus", &VoskBoundaryBuilder::SetZMinus, "Apply boundary to z-minus plane."},
      {"setZPlus", &VoskBoundaryBuilder::SetZPlus, "Apply boundary to z-plus plane."},
  };
  for (const Plane& p : planes) fMessenger->DeclareMethod(p.name, p.set, p.doc);
}

void VoskBoundaryBuilder::SetBoundaryType(G4String type) {
  if (type == "reflecting") {
    fType = kBoundaryReflecting;
    fTypeName = "Reflecting";
  } else if (type == "periodic") {
    fType = kBoundaryPeriodic;
    fTypeName = "Periodic";
  } else {
    *fLog << "ERROR: Invalid value, /voskbound/type/: " << type << std::endl;
    throw std::invalid_argument("Invalid value /voskbound/type/: " + type);
  }
}

bool VoskBoundaryBuilder::ValidateSettings() {
  if (fType == kBoundaryNone || fPlanes == 0) return false;
  *fLog << "*************************************\n"
        << "Vosk Boundary Process"
        << "\n  -- Bound Type: " << fTypeName << "\n  -- Bound Min: " << fMin << "\n  -- Bound Max: " << fMax
        << "\n  -- Bound Code: " << fPlanes << "\n*************************************" << std::endl;
  if (!(fMin.x() < fMax.x() && fMin.y() < fMax.y() && fMin.z() < fMax.z())) {
    *fLog << "ERROR: Min bound is not strictly less than max." << std::endl;
    throw std::logic_error("Min bound is not strictly less than max.");
  }
  if (fType == kBoundaryPeriodic) {
    for (const int pair : {3, 12, 48}) {
      const int set = fPlanes & pair;
      if (set != 0 && set != pair) {
        *fLog << "ERROR: Both minus and plus planes must be set for" << " periodic boundaries." << std::endl;
        throw std::logic_error("Both minus and plus planes must be set for periodic boundaries.");
      }
    }
  }
  return true;
}

void VoskBoundaryBuilder::Construct() {
  if (!ValidateSettings()) {
    *fLog << "No boundary was configured. Proceeding..." << std::endl;
    return;
  }
  // Checked before anything is built, so that a failed box leaves no half-made state.
  G4LogicalVolume* world = G4LogicalVolumeStore::GetInstance()->GetVolume("World", true, false);
  if (world == nullptr) throw std::logic_error("No logical volume named World for the boundary box.");
  // The physics object and its process live for the rest of the program:
  // every particle's process manager refers to the process.
  static std::vector<std::unique_ptr<VoskBoundaryPhysics>> kBuilt;
  kBuilt.push_back(std::make_unique<VoskBoundaryPhysics>("BOUND", fPlanes, static_cast<VoskBoundaryType>(fType)));
  kBuilt.back()->Construct();

  std::vector<G4VPhysicalVolume*> moved;
  for (G4int i = 0; i < static_cast<G4int>(world->GetNoDaughters()); ++i)
    if (world->GetDaughter(i)->GetName() != "physical_cyclic") moved.push_back(world->GetDaughter(i));
  world->ClearDaughters();

  const G4ThreeVector centre = (fMin + fMax) / 2.0;
  const G4ThreeVector half = (fMax - fMin) / 2.0;
  auto* box = new G4Box("CELL", half.x(), half.y(), half.z());
  auto* cell = new VoskBoundaryVolume(box, world->GetMaterial(), "CELL_V", nullptr, nullptr, nullptr, true);
  new G4PVPlacement(nullptr, centre, cell, "physical_cyclic", world, false, 0, true);
  // Placements may share a logical volume: each one is deleted once, after
  // every placement made from it has been moved.
  std::vector<G4LogicalVolume*> oldLogicals;
  for (G4VPhysicalVolume* old : moved) {
    G4LogicalVolume* oldLogical = old->GetLogicalVolume();
    auto* logical = new G4LogicalVolume(oldLogical->GetSolid(), oldLogical->GetMaterial(), oldLogical->GetName() + "_bv",
                                        nullptr, nullptr, nullptr, true);
    new G4PVPlacement(nullptr, -centre, logical, old->GetName() + "_bv", cell, false, 0, false);
    world->RemoveDaughter(old);
    delete old;
    if (std::find(oldLogicals.begin(), oldLogicals.end(), oldLogical) == oldLogicals.end())
      oldLogicals.push_back(oldLogical);
  }
  for (G4LogicalVolume* l : oldLogicals) delete l;
  G4LogicalVolumeStore::GetInstance()->UpdateMap();
}
