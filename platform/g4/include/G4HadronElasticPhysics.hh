// The toolkit's hadron-elastic constructor. The bundled layer has no
// hadronic physics: the constructor registers nothing (said once).
#pragma once

#include "G4VPhysicsConstructor.hh"

class G4HadronElasticPhysics : public G4VPhysicsConstructor {
 public:
  explicit G4HadronElasticPhysics(G4int ver = 1, const G4String& nam = "hElasticWEL_CHIPS_XS");
  ~G4HadronElasticPhysics() override;
  void ConstructParticle() override;
  void ConstructProcess() override;
};
