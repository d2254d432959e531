// A physics process: the three pairs of interaction-length proposals and
// actions (at rest, along the step, after the step) that the stepping
// manager calls in the toolkit's order.
#pragma once

#include "G4ForceCondition.hh"
#include "G4GPILSelection.hh"
#include "G4ParticleChange.hh"
#include "G4ProcessType.hh"
#include "G4Step.hh"
#include "G4Track.hh"
#include "globals.hh"

class G4ParticleDefinition;
class G4ProcessManager;

class G4VProcess {
 public:
  G4VProcess(const G4String& aName = "NoName", G4ProcessType aType = fNotDefined);
  G4VProcess(const G4VProcess& right);
  virtual ~G4VProcess();
  G4VProcess& operator=(const G4VProcess&) = delete;
  G4bool operator==(const G4VProcess& right) const { return this == &right; }
  G4bool operator!=(const G4VProcess& right) const { return this != &right; }

  virtual G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step& stepData) = 0;
  virtual G4VParticleChange* AlongStepDoIt(const G4Track& track, const G4Step& stepData) = 0;
  virtual G4VParticleChange* AtRestDoIt(const G4Track& track, const G4Step& stepData) = 0;
  virtual G4double AlongStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                         G4double currentMinimumStep, G4double& proposedSafety,
                                                         G4GPILSelection* selection) = 0;
  virtual G4double AtRestGetPhysicalInteractionLength(const G4Track& track, G4ForceCondition* condition) = 0;
  virtual G4double PostStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                        G4ForceCondition* condition) = 0;

  virtual G4bool IsApplicable(const G4ParticleDefinition&) { return true; }
  virtual void BuildPhysicsTable(const G4ParticleDefinition&) {}
  virtual void PreparePhysicsTable(const G4ParticleDefinition&) {}
  virtual void StartTracking(G4Track*);
  virtual void EndTracking();
  virtual void SetProcessManager(const G4ProcessManager* procMan) { aProcessManager = procMan; }
  virtual const G4ProcessManager* GetProcessManager() { return aProcessManager; }
  virtual void ProcessDescription(std::ostream& outfile) const;
  virtual void DumpInfo() const;

  const G4String& GetProcessName() const { return theProcessName; }
  G4ProcessType GetProcessType() const { return theProcessType; }
  void SetProcessType(G4ProcessType aType) { theProcessType = aType; }
  G4int GetProcessSubType() const { return theProcessSubType; }
  void SetProcessSubType(G4int value) { theProcessSubType = value; }
  static const G4String& GetProcessTypeName(G4ProcessType aType);
  G4double GetCurrentInteractionLength() const { return currentInteractionLength; }
  G4double GetNumberOfInteractionLengthLeft() const { return theNumberOfInteractionLengthLeft; }
  G4double GetTotalNumberOfInteractionLengthTraversed() const {
    return theInitialNumberOfInteractionLength - theNumberOfInteractionLengthLeft;
  }
  void SetPILfactor(G4double value) { if (value > 0) thePILfactor = value; }
  G4double GetPILfactor() const { return thePILfactor; }
  G4bool isAtRestDoItIsEnabled() const { return enableAtRestDoIt; }
  G4bool isAlongStepDoItIsEnabled() const { return enableAlongStepDoIt; }
  G4bool isPostStepDoItIsEnabled() const { return enablePostStepDoIt; }
  void SetVerboseLevel(G4int value) { verboseLevel = value; }
  G4int GetVerboseLevel() const { return verboseLevel; }

 protected:
  // A fresh number of interaction lengths from the current random engine.
  void ResetNumberOfInteractionLengthLeft();
  void ClearNumberOfInteractionLengthLeft() {
    theInitialNumberOfInteractionLength = -1.0;
    theNumberOfInteractionLengthLeft = -1.0;
  }
  void SubtractNumberOfInteractionLengthLeft(G4double prevStepSize);
  // The discrete bases' bookkeeping around a post-step proposal: a fresh
  // draw or the lengths used up by the previous step, then the lengths
  // left times the current interaction length.
  void UpdateInteractionLengthLeft(G4double previousStepSize) {
    if (previousStepSize < 0.0 || theNumberOfInteractionLengthLeft <= 0.0) ResetNumberOfInteractionLengthLeft();
    else if (previousStepSize > 0.0) SubtractNumberOfInteractionLengthLeft(previousStepSize);
  }
  G4double InteractionLengthStep() const {
    return currentInteractionLength < DBL_MAX ? theNumberOfInteractionLengthLeft * currentInteractionLength : DBL_MAX;
  }

  const G4ProcessManager* aProcessManager = nullptr;
  G4VParticleChange* pParticleChange = nullptr;
  G4ParticleChange aParticleChange;
  G4double theNumberOfInteractionLengthLeft = -1.0;
  G4double currentInteractionLength = -1.0;
  G4double theInitialNumberOfInteractionLength = -1.0;
  G4String theProcessName;
  G4String thePhysicsTableFileName;
  G4ProcessType theProcessType;
  G4int theProcessSubType = -1;
  G4double thePILfactor = 1.0;
  G4int verboseLevel = 0;
  G4bool enableAtRestDoIt = true;
  G4bool enableAlongStepDoIt = true;
  G4bool enablePostStepDoIt = true;
};
