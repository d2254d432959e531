// The toolkit's reference list FTFP_BERT. In the bundled layer it holds the
// standard electromagnetic constructor and the (empty) hadron-elastic one:
// no hadronic interactions, no decays (said once on the log).
#pragma once

#include "G4VModularPhysicsList.hh"

class FTFP_BERT : public G4VModularPhysicsList {
 public:
  explicit FTFP_BERT(G4int ver = 1);
  ~FTFP_BERT() override;
};
