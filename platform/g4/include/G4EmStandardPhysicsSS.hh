// The toolkit's electromagnetic constructor "G4EmStandardSS". In the bundled layer it
// registers the standard set of processes, all of which map onto the one
// simplified model set (said once on the log).
#pragma once

#include "G4VPhysicsConstructor.hh"

class G4EmStandardPhysicsSS : public G4VPhysicsConstructor {
 public:
  explicit G4EmStandardPhysicsSS(G4int ver = 1);
  ~G4EmStandardPhysicsSS() override;
  void ConstructParticle() override;
  void ConstructProcess() override;
};
