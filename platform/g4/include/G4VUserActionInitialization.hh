// Creates the user actions; the sequential run manager calls Build when the
// object is registered.
#pragma once

class G4UserRunAction;
class G4VUserPrimaryGeneratorAction;
class G4UserEventAction;
class G4UserTrackingAction;
class G4UserSteppingAction;
class G4VSteppingVerbose;

class G4VUserActionInitialization {
 public:
  G4VUserActionInitialization() = default;
  virtual ~G4VUserActionInitialization() = default;
  virtual void Build() const = 0;
  virtual void BuildForMaster() const {}
  virtual G4VSteppingVerbose* InitializeSteppingVerbose() const { return nullptr; }

 protected:
  void SetUserAction(G4VUserPrimaryGeneratorAction*) const;
  void SetUserAction(G4UserRunAction*) const;
  void SetUserAction(G4UserEventAction*) const;
  void SetUserAction(G4UserTrackingAction*) const;
  void SetUserAction(G4UserSteppingAction*) const;
};
