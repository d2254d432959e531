// The toolkit's electromagnetic constructor "G4EmStandard_opt2". In the bundled layer it
// registers the standard set of processes, all of which map onto the one
// simplified model set (said once on the log).
#pragma once

#include "G4VPhysicsConstructor.hh"

class G4EmStandardPhysics_option2 : public G4VPhysicsConstructor {
 public:
  explicit G4EmStandardPhysics_option2(G4int ver = 1, const G4String& name = "");
  ~G4EmStandardPhysics_option2() override;
  void ConstructParticle() override;
  void ConstructProcess() override;
};
