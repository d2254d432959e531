// The toolkit's electromagnetic constructor "G4EmStandardWVI". In the bundled layer it
// registers the standard set of processes, all of which map onto the one
// simplified model set (said once on the log).
#pragma once

#include "G4VPhysicsConstructor.hh"

class G4EmStandardPhysicsWVI : public G4VPhysicsConstructor {
 public:
  explicit G4EmStandardPhysicsWVI(G4int ver = 1);
  ~G4EmStandardPhysicsWVI() override;
  void ConstructParticle() override;
  void ConstructProcess() override;
};
