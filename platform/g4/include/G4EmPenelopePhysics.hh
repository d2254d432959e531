// The toolkit's electromagnetic constructor "G4EmPenelope". In the bundled layer it
// registers the standard set of processes, all of which map onto the one
// simplified model set (said once on the log).
#pragma once

#include "G4VPhysicsConstructor.hh"

class G4EmPenelopePhysics : public G4VPhysicsConstructor {
 public:
  explicit G4EmPenelopePhysics(G4int ver = 1, const G4String& name = "");
  ~G4EmPenelopePhysics() override;
  void ConstructParticle() override;
  void ConstructProcess() override;
};
