// One run: its id and event counts. User runs derive and override
// RecordEvent and Merge.
#pragma once

#include "globals.hh"

class G4Event;

class G4Run {
 public:
  G4Run() = default;
  virtual ~G4Run() = default;
  virtual void RecordEvent(const G4Event*) { ++numberOfEvent; }
  virtual void Merge(const G4Run* right) { numberOfEvent += right->numberOfEvent; }

  G4int GetRunID() const { return runID; }
  void SetRunID(G4int id) { runID = id; }
  G4int GetNumberOfEvent() const { return numberOfEvent; }
  G4int GetNumberOfEventToBeProcessed() const { return numberOfEventToBeProcessed; }
  void SetNumberOfEventToBeProcessed(G4int n_ev) { numberOfEventToBeProcessed = n_ev; }

 protected:
  G4int runID = 0;
  G4int numberOfEvent = 0;
  G4int numberOfEventToBeProcessed = 0;
};
