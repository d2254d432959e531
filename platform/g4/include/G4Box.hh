// A box of half-lengths pX, pY, pZ centred on the origin.
#pragma once

#include "G4VSolid.hh"

class G4Box : public G4VSolid {
 public:
  G4Box(const G4String& pName, G4double pX, G4double pY, G4double pZ);
  EInside Inside(const G4ThreeVector& p) const override;
  G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const override;
  G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const override;
  G4double DistanceToIn(const G4ThreeVector& p) const override;
  G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, const G4bool calcNorm = false,
                         G4bool* validNorm = nullptr, G4ThreeVector* n = nullptr) const override;
  G4double DistanceToOut(const G4ThreeVector& p) const override;
  void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const override;
  G4double GetCubicVolume() override { return 8 * fDx * fDy * fDz; }
  G4double GetSurfaceArea() override { return 8 * (fDx * fDy + fDx * fDz + fDy * fDz); }
  G4ThreeVector GetPointOnSurface() const override;
  G4GeometryType GetEntityType() const override { return "G4Box"; }
  std::ostream& StreamInfo(std::ostream& os) const override;

  G4double GetXHalfLength() const { return fDx; }
  G4double GetYHalfLength() const { return fDy; }
  G4double GetZHalfLength() const { return fDz; }
  void SetXHalfLength(G4double dx) { fDx = dx; }
  void SetYHalfLength(G4double dy) { fDy = dy; }
  void SetZHalfLength(G4double dz) { fDz = dz; }

 private:
  G4double fDx, fDy, fDz;
  G4double delta;
};
