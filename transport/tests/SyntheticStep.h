// A synthetic step with its track, for the tests and benchmarks of the
// transport's user actions.
#pragma once

#include "G4DynamicParticle.hh"
#include "G4Electron.hh"
#include "G4Material.hh"
#include "G4Step.hh"
#include "G4Track.hh"

namespace transporttest {

// A step from a to b (mm) in `material`, of the particle `p` with kinetic
// energy `ke` (MeV); the track's last step is this one.
struct SyntheticStep {
  G4Step step;
  G4Track track;
  SyntheticStep(G4ThreeVector a, G4ThreeVector b, G4Material* material, double edep, double enon = 0.0,
                const G4ParticleDefinition* p = G4Electron::Definition(), double ke = 1.0)
      : track(new G4DynamicParticle(p, G4ThreeVector(1, 0, 0), ke), 0.0, b) {
    step.GetPreStepPoint()->SetPosition(a);
    step.GetPreStepPoint()->SetMaterial(material);
    step.GetPostStepPoint()->SetPosition(b);
    step.GetPostStepPoint()->SetMaterial(material);
    step.SetStepLength((b - a).mag());
    step.SetTotalEnergyDeposit(edep);
    step.SetNonIonizingEnergyDeposit(enon);
    step.SetTrack(&track);
    track.SetStep(&step);
    track.SetVertexPosition(a);
  }
};

}  // namespace transporttest
