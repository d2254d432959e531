// The toolkit's generic analysis manager. A shell: the bundled layer books
// and fills no histograms or ntuples.
#pragma once

#include "globals.hh"

class G4GenericAnalysisManager {
 public:
  static G4GenericAnalysisManager* Instance();
  G4GenericAnalysisManager(const G4GenericAnalysisManager&) = delete;
  G4GenericAnalysisManager& operator=(const G4GenericAnalysisManager&) = delete;
  void SetVerboseLevel(G4int value) { verboseLevel = value; }
  G4int GetVerboseLevel() const { return verboseLevel; }

 private:
  G4GenericAnalysisManager();
  G4int verboseLevel = 0;
};
