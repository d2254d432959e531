// A reflecting or periodic box closing the transport geometry, configured by
// the "/voskbound/" commands of the geometry macro. Construct inserts the box
// as the world's only daughter and moves the former daughters inside it
// (renamed with "_bv"), then attaches the boundary process to every particle.
#pragma once

#include <memory>
#include <ostream>

#include "G4GenericMessenger.hh"
#include "G4LogicalVolume.hh"
#include "G4ThreeVector.hh"
#include "transport/VoskBoundaryPhysics.h"

class VoskBoundaryVolume : public G4LogicalVolume {
 public:
  using G4LogicalVolume::G4LogicalVolume;
  G4bool IsExtended() const override { return true; }
};

class VoskBoundaryBuilder {
 public:
  explicit VoskBoundaryBuilder(std::ostream* log);
  VoskBoundaryBuilder(const VoskBoundaryBuilder&) = delete;
  VoskBoundaryBuilder& operator=(const VoskBoundaryBuilder&) = delete;

  void SetBoundaryMin(G4ThreeVector v) { fMin = v; }
  void SetBoundaryMax(G4ThreeVector v) { fMax = v; }
  void SetBoundaryType(G4String type);
  void SetX() { fPlanes |= 3; }
  void SetXMinus() { fPlanes |= 1; }
  void SetXPlus() { fPlanes |= 2; }
  void SetY() { fPlanes |= 12; }
  void SetYMinus() { fPlanes |= 4; }
  void SetYPlus() { fPlanes |= 8; }
  void SetZ() { fPlanes |= 48; }
  void SetZMinus() { fPlanes |= 16; }
  void SetZPlus() { fPlanes |= 32; }

  bool ValidateSettings();
  // Throws std::logic_error on a box that cannot be built; nothing is
  // changed then.
  void Construct();

  int Planes() const { return fPlanes; }
  int Type() const { return fType; }

 private:
  void DefineCommands();

  G4ThreeVector fMin, fMax;
  int fPlanes = 0;
  int fType = kBoundaryNone;
  G4String fTypeName;
  std::unique_ptr<G4GenericMessenger> fMessenger;
  std::ostream* fLog;
};
