// The directions of a single particle source: "iso" (uniform in the solid
// angle between the theta and phi limits) and "cos" (cosine law), both
// emitting along minus the direction (theta, phi) of the frame spanned by
// rot1 and rot2; "planar", one fixed direction.
#pragma once

#include "G4ParticleMomentum.hh"
#include "globals.hh"

class G4SPSRandomGenerator;
class G4SPSPosDistribution;

class G4SPSAngDistribution {
 public:
  G4SPSAngDistribution();
  ~G4SPSAngDistribution();

  void SetAngDistType(const G4String& atype) { AngDistType = atype; }
  const G4String& GetDistType() const { return AngDistType; }
  // "angref1" or "angref2": the x' and y' axes of the frame.
  void DefineAngRefAxes(const G4String& refname, const G4ThreeVector& ref);
  void SetMinTheta(G4double mint) { MinTheta = mint; }
  void SetMinPhi(G4double minp) { MinPhi = minp; }
  void SetMaxTheta(G4double maxt) { MaxTheta = maxt; }
  void SetMaxPhi(G4double maxp) { MaxPhi = maxp; }
  G4double GetMinTheta() const { return MinTheta; }
  G4double GetMaxTheta() const { return MaxTheta; }
  G4double GetMinPhi() const { return MinPhi; }
  G4double GetMaxPhi() const { return MaxPhi; }
  void SetParticleMomentumDirection(const G4ParticleMomentum& aMomDirection) {
    particle_momentum_direction = aMomDirection.unit();
  }
  const G4ParticleMomentum& GetDirection() const { return particle_momentum_direction; }
  void SetPosDistribution(G4SPSPosDistribution* a) { posDist = a; }
  void SetBiasRndm(G4SPSRandomGenerator* a) { angRndm = a; }
  void SetVerbosity(G4int a) { verbosityLevel = a; }

  G4ParticleMomentum GenerateOne();

 private:
  G4String AngDistType = "planar";
  G4ThreeVector AngRef1{1, 0, 0}, AngRef2{0, 1, 0}, AngRef3{0, 0, 1};
  G4double MinTheta = 0.0, MaxTheta = 3.141592653589793;
  G4double MinPhi = 0.0, MaxPhi = 2.0 * 3.141592653589793;
  G4ParticleMomentum particle_momentum_direction{0, 0, -1};
  G4SPSPosDistribution* posDist = nullptr;
  G4SPSRandomGenerator* angRndm = nullptr;
  G4int verbosityLevel = 0;
};
