// Fills analysis histograms from command-scoring quantities. A shell: the
// bundled layer fills no histograms.
#pragma once

#include "globals.hh"

template <typename T>
class G4TScoreHistFiller {
 public:
  G4TScoreHistFiller() = default;
  virtual ~G4TScoreHistFiller() = default;
  G4TScoreHistFiller(const G4TScoreHistFiller&) = delete;
  G4TScoreHistFiller& operator=(const G4TScoreHistFiller&) = delete;
  void FillH1(G4int, G4double, G4double) {}
  G4bool CheckH1(G4int) { return false; }
};
