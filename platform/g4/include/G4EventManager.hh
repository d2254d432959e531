// Processes one event: BeginOfEventAction, then the primaries and their
// secondaries from a last-in first-out stack, then EndOfEventAction. Track
// ids count from 1 in every event.
#pragma once

#include <vector>

#include "G4TrackVector.hh"
#include "globals.hh"

class G4Event;
class G4Track;
class G4TrackingManager;
class G4UserEventAction;
class G4UserTrackingAction;
class G4UserSteppingAction;
class G4UIcommand;

class G4EventManager {
 public:
  static G4EventManager* GetEventManager();
  G4EventManager();
  ~G4EventManager();
  G4EventManager(const G4EventManager&) = delete;
  G4EventManager& operator=(const G4EventManager&) = delete;

  void ProcessOneEvent(G4Event* anEvent);
  void StackTracks(G4TrackVector* trackVector, G4bool IDhasAlreadySet = false);
  const G4Event* GetConstCurrentEvent() { return currentEvent; }
  G4Event* GetNonconstCurrentEvent() { return currentEvent; }
  void AbortCurrentEvent();
  G4TrackingManager* GetTrackingManager() const { return trackManager; }
  G4UserEventAction* GetUserEventAction() { return userEventAction; }
  G4UserTrackingAction* GetUserTrackingAction();
  G4UserSteppingAction* GetUserSteppingAction();
  void SetUserAction(G4UserEventAction* userAction);
  void SetUserAction(G4UserTrackingAction* userAction);
  void SetUserAction(G4UserSteppingAction* userAction);
  G4int GetVerboseLevel() const { return verboseLevel; }
  void SetVerboseLevel(G4int value) { verboseLevel = value; }

 private:
  static G4EventManager* fpEventManager;
  G4Event* currentEvent = nullptr;
  G4TrackingManager* trackManager;
  G4UserEventAction* userEventAction = nullptr;
  std::vector<G4Track*> fStack;
  G4int trackIDCounter = 0;
  G4int verboseLevel = 0;
  G4bool abortRequested = false;
};
