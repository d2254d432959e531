// The toolkit's electromagnetic constructor "G4EmStandard". In the bundled layer it
// registers the standard set of processes, all of which map onto the one
// simplified model set (said once on the log).
#pragma once

#include "G4VPhysicsConstructor.hh"

class G4EmStandardPhysics : public G4VPhysicsConstructor {
 public:
  explicit G4EmStandardPhysics(G4int ver = 1, const G4String& name = "");
  ~G4EmStandardPhysics() override;
  void ConstructParticle() override;
  void ConstructProcess() override;
};
