// The transport's own electromagnetic physics constructors: a standard set
// with multiple scattering, tuned step functions, nuclear stopping for light
// ions and atomic de-excitation, and a single-scattering variant with its
// own process orderings. Both pick a particle's processes by its name; any
// other charged, long-lived particle gets a generic pair.
#pragma once

#include "G4VPhysicsConstructor.hh"

class PhysListEmStandard : public G4VPhysicsConstructor {
 public:
  // Resets the global electromagnetic parameters to this set's values.
  explicit PhysListEmStandard(const G4String& name);
  ~PhysListEmStandard() override = default;
  void ConstructParticle() override {}
  void ConstructProcess() override;
};

class PhysListEmStandardSSM : public G4VPhysicsConstructor {
 public:
  explicit PhysListEmStandardSSM(const G4String& name);
  ~PhysListEmStandardSSM() override = default;
  void ConstructParticle() override {}
  void ConstructProcess() override;
};
