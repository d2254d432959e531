// A point of origin with its primary particles (owned).
#pragma once

#include "G4PrimaryParticle.hh"
#include "G4ThreeVector.hh"
#include "globals.hh"

class G4PrimaryVertex {
 public:
  G4PrimaryVertex() = default;
  G4PrimaryVertex(G4ThreeVector xyzVertex, G4double t0);
  G4PrimaryVertex(G4double x0, G4double y0, G4double z0, G4double t0);
  ~G4PrimaryVertex();
  G4PrimaryVertex(const G4PrimaryVertex&) = delete;
  G4PrimaryVertex& operator=(const G4PrimaryVertex&) = delete;

  G4ThreeVector GetPosition() const { return {X0, Y0, Z0}; }
  void SetPosition(G4double x0, G4double y0, G4double z0) {
    X0 = x0;
    Y0 = y0;
    Z0 = z0;
  }
  G4double GetT0() const { return T0; }
  void SetT0(G4double t0) { T0 = t0; }
  G4int GetNumberOfParticle() const { return numberOfParticle; }
  void SetPrimary(G4PrimaryParticle* pp);
  G4PrimaryParticle* GetPrimary(G4int i = 0) const;
  G4PrimaryVertex* GetNext() const { return nextVertex; }
  void SetNext(G4PrimaryVertex* nv);
  G4double GetWeight() const { return Weight0; }
  void SetWeight(G4double w) { Weight0 = w; }

 private:
  G4double X0 = 0., Y0 = 0., Z0 = 0., T0 = 0.;
  G4PrimaryParticle* theParticle = nullptr;
  G4PrimaryParticle* theTail = nullptr;
  G4PrimaryVertex* nextVertex = nullptr;
  G4PrimaryVertex* tailVertex = nullptr;
  G4int numberOfParticle = 0;
  G4double Weight0 = 1.0;
};
