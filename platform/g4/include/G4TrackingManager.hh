// Tracks one particle to its end: PreUserTrackingAction, steps with
// UserSteppingAction after each, PostUserTrackingAction; keeps the
// secondaries and, when asked, a trajectory.
#pragma once

#include "G4TrackVector.hh"
#include "globals.hh"

class G4Track;
class G4SteppingManager;
class G4UserTrackingAction;
class G4UserSteppingAction;
class G4VTrajectory;

class G4TrackingManager {
 public:
  G4TrackingManager();
  ~G4TrackingManager();
  G4TrackingManager(const G4TrackingManager&) = delete;
  G4TrackingManager& operator=(const G4TrackingManager&) = delete;

  void ProcessOneTrack(G4Track* apValueG4Track);
  G4Track* GetTrack() const { return fpTrack; }
  G4SteppingManager* GetSteppingManager() const { return fpSteppingManager; }
  G4UserTrackingAction* GetUserTrackingAction() const { return fpUserTrackingAction; }
  void SetUserAction(G4UserTrackingAction* apAction);
  void SetUserAction(G4UserSteppingAction* apAction);
  G4VTrajectory* GimmeTrajectory() const { return fpTrajectory; }
  void SetTrajectory(G4VTrajectory* aTrajectory);
  G4TrackVector* GimmeSecondaries() const;
  G4int GetStoreTrajectory() const { return StoreTrajectory; }
  void SetStoreTrajectory(G4int value) { StoreTrajectory = value; }
  void SetVerboseLevel(G4int vLevel);
  G4int GetVerboseLevel() const { return verboseLevel; }
  void EventAborted();

 private:
  G4Track* fpTrack = nullptr;
  G4SteppingManager* fpSteppingManager;
  G4UserTrackingAction* fpUserTrackingAction = nullptr;
  G4VTrajectory* fpTrajectory = nullptr;
  G4int StoreTrajectory = 0;
  G4int verboseLevel = 0;
  G4bool EventIsAborted = false;
};
