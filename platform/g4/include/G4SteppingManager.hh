// Carries a track through one step in the toolkit's order: post-step and
// along-step length proposals (transportation last, so a step it limits
// ends on a boundary, fGeomBoundary), along-step actions, post-step actions
// of the selected and forced processes, then the user stepping action.
#pragma once

#include <vector>

#include "G4ForceCondition.hh"
#include "G4Step.hh"
#include "G4StepStatus.hh"
#include "G4TrackVector.hh"
#include "globals.hh"

class G4Track;
class G4UserSteppingAction;
class G4ProcessVector;
class G4VProcess;
class G4Navigator;

class G4SteppingManager {
 public:
  G4SteppingManager();
  ~G4SteppingManager();
  G4SteppingManager(const G4SteppingManager&) = delete;
  G4SteppingManager& operator=(const G4SteppingManager&) = delete;

  G4StepStatus Stepping();
  void SetInitialStep(G4Track* valueTrack);
  G4Track* GetTrack() const { return fTrack; }
  G4Step* GetStep() const { return fStep; }
  G4TrackVector* GetSecondary() const { return fSecondary; }
  G4TrackVector* GetfSecondary() { return fSecondary; }
  G4StepStatus GetfStepStatus() const { return fStepStatus; }
  void SetUserAction(G4UserSteppingAction* apAction);
  G4UserSteppingAction* GetUserAction() { return fUserSteppingAction; }
  void SetVerboseLevel(G4int vLevel) { verboseLevel = vLevel; }
  G4int GetverboseLevel() const { return verboseLevel; }
  G4double GetPhysicalStep() const { return PhysicalStep; }
  G4double GetGeometricalStep() const { return GeometricalStep; }
  G4double GetCorrectedStep() const { return CorrectedStep; }

 private:
  void DefinePhysicalStepLength();
  void InvokeAtRestDoItProcs();
  void InvokeAlongStepDoItProcs();
  void InvokePostStepDoItProcs();
  void InvokePSDIP(std::size_t np);
  void CollectSecondaries(G4VProcess* creator);
  void PrintStep() const;

  G4UserSteppingAction* fUserSteppingAction = nullptr;
  G4Step* fStep;
  G4Track* fTrack = nullptr;
  G4TrackVector* fSecondary;
  G4Navigator* fNavigator;
  G4StepStatus fStepStatus = fUndefined;
  G4double PhysicalStep = 0.;
  G4double GeometricalStep = 0.;
  G4double CorrectedStep = 0.;
  G4double fPreviousStepSize = 0.;
  G4double proposedSafety = 0.;
  G4int verboseLevel = 0;
  std::size_t fPostStepDoItProcTriggered = 0;
  std::vector<G4ForceCondition> fSelectedPostStepDoItVector;
  class G4VParticleChange* fParticleChange = nullptr;
};
