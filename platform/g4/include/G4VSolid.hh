// A shape in its own frame: inside test, distances along a ray and
// isotropic safety distances, surface normal and extent. Solids enter the
// solid store when made. Distances obey the surface tolerance of
// G4GeometryTolerance; a safety never exceeds the true distance.
#pragma once

#include <iosfwd>

#include "G4ThreeVector.hh"
#include "geomdefs.hh"
#include "globals.hh"

using G4GeometryType = G4String;

class G4VSolid {
 public:
  explicit G4VSolid(const G4String& name);
  virtual ~G4VSolid();
  G4VSolid(const G4VSolid&) = delete;
  G4VSolid& operator=(const G4VSolid&) = delete;
  G4bool operator==(const G4VSolid& s) const { return this == &s; }

  virtual EInside Inside(const G4ThreeVector& p) const = 0;
  virtual G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const = 0;
  virtual G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const = 0;
  virtual G4double DistanceToIn(const G4ThreeVector& p) const = 0;
  virtual G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, const G4bool calcNorm = false,
                                 G4bool* validNorm = nullptr, G4ThreeVector* n = nullptr) const = 0;
  virtual G4double DistanceToOut(const G4ThreeVector& p) const = 0;
  virtual void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const = 0;
  virtual G4double GetCubicVolume() = 0;
  virtual G4double GetSurfaceArea() { return -1.0; }
  virtual G4ThreeVector GetPointOnSurface() const = 0;
  virtual G4GeometryType GetEntityType() const = 0;
  virtual std::ostream& StreamInfo(std::ostream& os) const = 0;
  void DumpInfo() const;

  const G4String& GetName() const { return fshapeName; }
  void SetName(const G4String& name) { fshapeName = name; }
  G4double GetTolerance() const { return kCarTolerance; }

 protected:
  G4double kCarTolerance;

 private:
  G4String fshapeName;
};

std::ostream& operator<<(std::ostream& os, const G4VSolid& e);
