// Base of physics lists: the run manager calls ConstructParticle when the
// list is registered and, at initialisation, Construct (a process manager
// per particle, then ConstructProcess) and SetCuts.
#pragma once

#include "G4ParticleTable.hh"
#include "globals.hh"

class G4VUserPhysicsList {
 public:
  G4VUserPhysicsList();
  virtual ~G4VUserPhysicsList();
  G4VUserPhysicsList(const G4VUserPhysicsList&) = delete;
  G4VUserPhysicsList& operator=(const G4VUserPhysicsList&) = delete;

  virtual void ConstructParticle() = 0;
  void Construct();
  virtual void ConstructProcess() = 0;
  virtual void SetCuts();
  void SetDefaultCutValue(G4double newCutValue);
  G4double GetDefaultCutValue() const { return defaultCutValue; }
  void BuildPhysicsTable();
  void DumpList() const;
  void SetVerboseLevel(G4int value) { verboseLevel = value; }
  G4int GetVerboseLevel() const { return verboseLevel; }
  virtual void TerminateWorker() {}

 protected:
  // One transportation process, first in the along-step and post-step actions
  // of every particle.
  void AddTransportation();
  void InitializeProcessManager();
  G4ParticleTable::G4PTblDicIterator* GetParticleIterator() const { return theParticleTable->GetIterator(); }

  G4ParticleTable* theParticleTable;
  G4int verboseLevel = 1;
  G4double defaultCutValue;

 private:
  G4bool fProcessManagersMade = false;
};
