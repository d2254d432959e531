// The application state and the installed exception handler.
#pragma once

#include "G4ApplicationState.hh"
#include "globals.hh"

class G4VExceptionHandler;

class G4StateManager {
 public:
  static G4StateManager* GetStateManager();

  G4ApplicationState GetCurrentState() const { return theCurrentState; }
  G4ApplicationState GetPreviousState() const { return thePreviousState; }
  G4bool SetNewState(const G4ApplicationState& requestedState);
  G4String GetStateString(const G4ApplicationState& aState) const;

  void SetExceptionHandler(G4VExceptionHandler* eh) { exceptionHandler = eh; }
  G4VExceptionHandler* GetExceptionHandler() const { return exceptionHandler; }
  void SetVerboseLevel(G4int val) { verboseLevel = val; }

 private:
  G4StateManager() = default;
  G4ApplicationState theCurrentState = G4State_PreInit;
  G4ApplicationState thePreviousState = G4State_PreInit;
  G4VExceptionHandler* exceptionHandler = nullptr;
  G4int verboseLevel = 0;
};
