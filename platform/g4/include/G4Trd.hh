// A trapezoid: half-lengths pdx1, pdy1 at z = -pdz and pdx2, pdy2 at +pdz.
#pragma once

#include "G4VSolid.hh"

class G4Trd : public G4VSolid {
 public:
  G4Trd(const G4String& pName, G4double pdx1, G4double pdx2, G4double pdy1, G4double pdy2, G4double pdz);
  EInside Inside(const G4ThreeVector& p) const override;
  G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const override;
  G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const override;
  G4double DistanceToIn(const G4ThreeVector& p) const override;
  G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, const G4bool calcNorm = false,
                         G4bool* validNorm = nullptr, G4ThreeVector* n = nullptr) const override;
  G4double DistanceToOut(const G4ThreeVector& p) const override;
  void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const override;
  G4double GetCubicVolume() override;
  G4ThreeVector GetPointOnSurface() const override;
  G4GeometryType GetEntityType() const override { return "G4Trd"; }
  std::ostream& StreamInfo(std::ostream& os) const override;

  G4double GetXHalfLength1() const { return fDx1; }
  G4double GetXHalfLength2() const { return fDx2; }
  G4double GetYHalfLength1() const { return fDy1; }
  G4double GetYHalfLength2() const { return fDy2; }
  G4double GetZHalfLength() const { return fDz; }

 private:
  struct Plane {
    G4double a, b, c, d;  // a x + b y + c z + d = 0, unit outward normal (a, b, c)
  };
  G4double fDx1, fDx2, fDy1, fDy2, fDz;
  Plane fPlanes[6];
};
