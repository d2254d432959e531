// The processes of one particle type and their order in each of the three
// action vectors (at rest, along step, post step); the proposal vectors run
// in reverse order. Ordering values: -1 inactive, then ascending; equal
// values keep the order of addition.
#pragma once

#include <vector>

#include "G4ProcessVector.hh"
#include "globals.hh"

class G4ParticleDefinition;
class G4VProcess;
class G4Track;

enum G4ProcessVectorTypeIndex { typeGPIL = 0, typeDoIt = 1 };
enum G4ProcessVectorDoItIndex { idxAll = -1, idxAtRest = 0, idxAlongStep = 1, idxPostStep = 2, NDoit };
enum G4ProcessVectorOrdering { ordInActive = -1, ordDefault = 1000, ordLast = 9999 };

class G4ProcessManager {
 public:
  explicit G4ProcessManager(const G4ParticleDefinition* aParticleType);
  ~G4ProcessManager();
  G4ProcessManager(const G4ProcessManager&) = delete;
  G4ProcessManager& operator=(const G4ProcessManager&) = delete;

  // Returns the number of processes, or -1 when the process was already added.
  G4int AddProcess(G4VProcess* aProcess, G4int ordAtRestDoIt = ordInActive, G4int ordAlongSteptDoIt = ordInActive,
                   G4int ordPostStepDoIt = ordInActive);
  G4int AddRestProcess(G4VProcess* aProcess, G4int ord = ordDefault) { return AddProcess(aProcess, ord, -1, -1); }
  G4int AddDiscreteProcess(G4VProcess* aProcess, G4int ord = ordDefault) { return AddProcess(aProcess, -1, -1, ord); }
  G4int AddContinuousProcess(G4VProcess* aProcess, G4int ord = ordDefault) { return AddProcess(aProcess, -1, ord, -1); }
  void SetProcessOrdering(G4VProcess* aProcess, G4ProcessVectorDoItIndex idDoIt, G4int ordDoIt = ordDefault);
  void SetProcessOrderingToFirst(G4VProcess* aProcess, G4ProcessVectorDoItIndex idDoIt);
  void SetProcessOrderingToSecond(G4VProcess* aProcess, G4ProcessVectorDoItIndex idDoIt);
  void SetProcessOrderingToLast(G4VProcess* aProcess, G4ProcessVectorDoItIndex idDoIt);
  G4int GetProcessOrdering(G4VProcess* aProcess, G4ProcessVectorDoItIndex idDoIt);
  G4VProcess* RemoveProcess(G4VProcess* aProcess);

  G4ProcessVector* GetProcessList() const { return const_cast<G4ProcessVector*>(&theProcessList); }
  G4int GetProcessListLength() const { return static_cast<G4int>(theProcessList.entries()); }
  G4int GetProcessIndex(G4VProcess* aProcess) const { return theProcessList.index(aProcess); }
  G4VProcess* GetProcess(const G4String& aName) const;
  G4ProcessVector* GetProcessVector(G4ProcessVectorDoItIndex idx, G4ProcessVectorTypeIndex typ = typeGPIL) const;
  G4ProcessVector* GetAtRestProcessVector(G4ProcessVectorTypeIndex typ = typeGPIL) const {
    return GetProcessVector(idxAtRest, typ);
  }
  G4ProcessVector* GetAlongStepProcessVector(G4ProcessVectorTypeIndex typ = typeGPIL) const {
    return GetProcessVector(idxAlongStep, typ);
  }
  G4ProcessVector* GetPostStepProcessVector(G4ProcessVectorTypeIndex typ = typeGPIL) const {
    return GetProcessVector(idxPostStep, typ);
  }
  const G4ParticleDefinition* GetParticleType() const { return theParticleType; }
  void SetParticleType(const G4ParticleDefinition* aParticle) { theParticleType = aParticle; }

  void StartTracking(G4Track* aTrack = nullptr);
  void EndTracking();
  void DumpInfo();
  void SetVerboseLevel(G4int value) { verboseLevel = value; }
  G4int GetVerboseLevel() const { return verboseLevel; }

 private:
  struct Entry {
    G4VProcess* process;
    G4int ordering[3];
    G4long added;
  };
  void Rebuild();
  Entry* Find(G4VProcess* aProcess);

  const G4ParticleDefinition* theParticleType;
  G4ProcessVector theProcessList;
  std::vector<Entry> entries;
  G4ProcessVector theDoItVector[3];
  G4ProcessVector theGPILVector[3];
  G4long addedCounter = 0;
  G4int verboseLevel = 1;
};
