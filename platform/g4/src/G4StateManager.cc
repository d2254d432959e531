#include "G4StateManager.hh"

#include "G4GeometryTolerance.hh"

G4StateManager* G4StateManager::GetStateManager() {
  static G4StateManager instance;
  return &instance;
}

G4bool G4StateManager::SetNewState(const G4ApplicationState& requestedState) {
  thePreviousState = theCurrentState;
  theCurrentState = requestedState;
  if (verboseLevel > 0)
    G4cout << "#### G4StateManager::SetNewState from " << GetStateString(thePreviousState) << " to "
           << GetStateString(requestedState) << G4endl;
  return true;
}

G4String G4StateManager::GetStateString(const G4ApplicationState& aState) const {
  switch (aState) {
    case G4State_PreInit: return "PreInit";
    case G4State_Init: return "Init";
    case G4State_Idle: return "Idle";
    case G4State_GeomClosed: return "GeomClosed";
    case G4State_EventProc: return "EventProc";
    case G4State_Quit: return "Quit";
    case G4State_Abort: return "Abort";
  }
  return "Unknown";
}

G4GeometryTolerance* G4GeometryTolerance::GetInstance() {
  static G4GeometryTolerance instance;
  return &instance;
}
