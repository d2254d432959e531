#pragma once

#include "globals.hh"

class G4Run;

class G4UserRunAction {
 public:
  G4UserRunAction() = default;
  virtual ~G4UserRunAction() = default;
  // The run object of the next run (a plain G4Run when nullptr).
  virtual G4Run* GenerateRun() { return nullptr; }
  virtual void BeginOfRunAction(const G4Run*) {}
  virtual void EndOfRunAction(const G4Run*) {}
  virtual void SetMaster(G4bool val = true) { isMaster = val; }
  G4bool IsMaster() const { return isMaster; }

 protected:
  G4bool isMaster = true;
};
