// The scoring-volume tallies that the run action merges at every run end.
// This stand-in keeps the merge factors it is given, in order, until the
// scoring-volume results are written by the transport's own manager.
#pragma once

#include <vector>

class G4ScoringManager;

class VoskScoringVolumeManager {
 public:
  bool IsInitialized() const { return fInitialized; }
  void Initialize(G4ScoringManager* manager) {
    fManager = manager;
    fInitialized = true;
  }
  void Merge(double factor) { fMergeFactors.push_back(factor); }
  const std::vector<double>& MergeFactors() const { return fMergeFactors; }
  G4ScoringManager* ScoringManager() const { return fManager; }

 private:
  bool fInitialized = false;
  G4ScoringManager* fManager = nullptr;
  std::vector<double> fMergeFactors;
};
