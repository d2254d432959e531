// The toolkit's reference list FTFP_BERT_HP. In the bundled layer it holds the
// standard electromagnetic constructor and the (empty) hadron-elastic one:
// no hadronic interactions, no decays (said once on the log).
#pragma once

#include "G4VModularPhysicsList.hh"

class FTFP_BERT_HP : public G4VModularPhysicsList {
 public:
  explicit FTFP_BERT_HP(G4int ver = 1);
  ~FTFP_BERT_HP() override;
};
