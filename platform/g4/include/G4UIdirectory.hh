// A directory of the command tree, holding its guidance.
#pragma once

#include "G4UIcommand.hh"

class G4UIdirectory : public G4UIcommand {
 public:
  explicit G4UIdirectory(const char* theCommandPath, G4bool commandsToBeBroadcasted = true);
  explicit G4UIdirectory(const G4String& theCommandPath, G4bool commandsToBeBroadcasted = true)
      : G4UIdirectory(theCommandPath.c_str(), commandsToBeBroadcasted) {}
  G4int DoIt(G4String) override;
};
