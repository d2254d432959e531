// A spherical shell section: radii pRmin < pRmax, phi segment from pSPhi
// over pDPhi, theta segment from pSTheta over pDTheta.
#pragma once

#include "G4VSolid.hh"

class G4Sphere : public G4VSolid {
 public:
  G4Sphere(const G4String& pName, G4double pRmin, G4double pRmax, G4double pSPhi, G4double pDPhi, G4double pSTheta,
           G4double pDTheta);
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
  G4GeometryType GetEntityType() const override { return "G4Sphere"; }
  std::ostream& StreamInfo(std::ostream& os) const override;

  G4double GetInnerRadius() const { return fRmin; }
  G4double GetOuterRadius() const { return fRmax; }
  G4double GetStartPhiAngle() const { return fSPhi; }
  G4double GetDeltaPhiAngle() const { return fDPhi; }
  G4double GetStartThetaAngle() const { return fSTheta; }
  G4double GetDeltaThetaAngle() const { return fDTheta; }

 private:
  G4double fRmin, fRmax, fSPhi, fDPhi, fSTheta, fDTheta;
};
