// The stages that work out one collision of the screened nuclear recoil: the
// classical kinematics of the screened potential (scattering and recoil
// angles, recoil energy, stops and deposits below the cut-off) and the single
// scatter that turns the projectile and makes the recoil ion.
#pragma once

#include "G4Types.hh"
#include "transport/C2Function.h"

class G4Material;
class G4ParticleDefinition;
class G4ScreenedCoulombCrossSection;
class G4ScreenedNuclearRecoil;
class G4Step;
class G4Track;
struct G4ScreeningTables;

// One collision, filled anew on every collision-mode step.
struct G4ScreenedCollisionRecord {
  G4double impactParameter = 0;  // mm; 0 without a collision
  G4ScreenedCoulombCrossSection* crossSection = nullptr;
  G4double amu1 = 0, amu2 = 0;  // projectile and target masses, amu
  G4double sinTheta = 0, cosTheta = 1;  // centre-of-mass scattering angle
  G4double sinZeta = 0, cosZeta = 1;    // laboratory recoil angle
  G4double recoilEnergy = 0;            // MeV
  G4ParticleDefinition* recoilIon = nullptr;  // null: no secondary
  const G4Material* targetMaterial = nullptr;
};

class G4ScreenedCollisionStage {
 public:
  virtual void DoCollisionStep(G4ScreenedNuclearRecoil* master, const G4Track& track, const G4Step& step) = 0;
  virtual ~G4ScreenedCollisionStage() = default;
};

class G4ScreenedCoulombClassicalKinematics : public G4ScreenedCollisionStage {
 public:
  G4ScreenedCoulombClassicalKinematics();
  ~G4ScreenedCoulombClassicalKinematics() override = default;
  void DoCollisionStep(G4ScreenedNuclearRecoil* master, const G4Track& track, const G4Step& step) override;
  // The angles of the record for reduced energy eps and impact parameter
  // beta (in screening lengths); false when the nuclei would overlap.
  // Throws c2_exception "Failed root find" when the apsis is not bracketed.
  G4bool DoScreeningComputation(G4ScreenedNuclearRecoil* master, const G4ScreeningTables* screen, G4double eps,
                                G4double beta);

 private:
  // d(r) = r^2 - (au / eps) r phi(r), built once and re-parameterised per
  // collision; `diff` holds the other two.
  c2_const_plugin_function_p<G4double>* phiFunc;
  c2_linear_p<G4double>* xovereps;
  c2_const_ptr<G4double> diff;
};

class G4SingleScatter : public G4ScreenedCollisionStage {
 public:
  void DoCollisionStep(G4ScreenedNuclearRecoil* master, const G4Track& track, const G4Step& step) override;
};
