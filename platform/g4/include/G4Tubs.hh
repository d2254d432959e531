// A cylindrical section: radii pRMin < pRMax, half-length pDz, and the
// phi segment from pSPhi over pDPhi (2 pi for a full tube).
#pragma once

#include "G4VSolid.hh"

class G4Tubs : public G4VSolid {
 public:
  G4Tubs(const G4String& pName, G4double pRMin, G4double pRMax, G4double pDz, G4double pSPhi, G4double pDPhi);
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
  G4GeometryType GetEntityType() const override { return "G4Tubs"; }
  std::ostream& StreamInfo(std::ostream& os) const override;

  G4double GetInnerRadius() const { return fRMin; }
  G4double GetOuterRadius() const { return fRMax; }
  G4double GetZHalfLength() const { return fDz; }
  G4double GetStartPhiAngle() const { return fSPhi; }
  G4double GetDeltaPhiAngle() const { return fDPhi; }

 private:
  G4double fRMin, fRMax, fDz, fSPhi, fDPhi;
};
