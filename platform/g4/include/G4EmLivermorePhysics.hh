// The toolkit's electromagnetic constructor "G4EmLivermore". In the bundled layer it
// registers the standard set of processes, all of which map onto the one
// simplified model set (said once on the log).
#pragma once

#include "G4VPhysicsConstructor.hh"

class G4EmLivermorePhysics : public G4VPhysicsConstructor {
 public:
  explicit G4EmLivermorePhysics(G4int ver = 1, const G4String& name = "");
  ~G4EmLivermorePhysics() override;
  void ConstructParticle() override;
  void ConstructProcess() override;
};
