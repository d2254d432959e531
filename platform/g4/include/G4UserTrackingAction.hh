#pragma once

class G4Track;
class G4TrackingManager;

class G4UserTrackingAction {
 public:
  G4UserTrackingAction() = default;
  virtual ~G4UserTrackingAction() = default;
  virtual void SetTrackingManagerPointer(G4TrackingManager* pValue) { fpTrackingManager = pValue; }
  virtual void PreUserTrackingAction(const G4Track*) {}
  virtual void PostUserTrackingAction(const G4Track*) {}

 protected:
  G4TrackingManager* fpTrackingManager = nullptr;
};
