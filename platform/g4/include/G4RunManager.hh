// The sequential run manager. It owns the registered detector, physics
// list, action initialisation and user actions and deletes them with itself;
// registering a replacement does not delete the one it replaces (as in the
// toolkit). Registering the action initialisation calls its Build at once.
// Event ids run 0 ... N-1 in every run.
#pragma once

#include "G4ApplicationState.hh"
#include "globals.hh"

class G4VUserDetectorConstruction;
class G4VUserPhysicsList;
class G4VUserActionInitialization;
class G4VUserPrimaryGeneratorAction;
class G4UserRunAction;
class G4UserEventAction;
class G4UserTrackingAction;
class G4UserSteppingAction;
class G4EventManager;
class G4Run;
class G4Event;
class G4VPhysicalVolume;
class G4RunMessenger;

class G4RunManager {
 public:
  static G4RunManager* GetRunManager();
  G4RunManager();
  virtual ~G4RunManager();
  G4RunManager(const G4RunManager&) = delete;
  G4RunManager& operator=(const G4RunManager&) = delete;

  virtual void BeamOn(G4int n_event, const char* macroFile = nullptr, G4int n_select = -1);
  virtual void Initialize();
  virtual void InitializeGeometry();
  virtual void InitializePhysics();
  virtual G4bool ConfirmBeamOnCondition();
  virtual void RunInitialization();
  virtual void DoEventLoop(G4int n_event, const char* macroFile = nullptr, G4int n_select = -1);
  virtual void RunTermination();
  virtual void AbortRun(G4bool softAbort = false);
  virtual void AbortEvent();
  void GeometryHasBeenModified(G4bool = true) { geometryInitialized = false; }
  void PhysicsHasBeenModified() { physicsInitialized = false; }
  void DefineWorldVolume(G4VPhysicalVolume* worldVol, G4bool topologyIsChanged = true);

  virtual void SetUserInitialization(G4VUserDetectorConstruction* userInit);
  virtual void SetUserInitialization(G4VUserPhysicsList* userInit);
  virtual void SetUserInitialization(G4VUserActionInitialization* userInit);
  virtual void SetUserAction(G4UserRunAction* userAction);
  virtual void SetUserAction(G4VUserPrimaryGeneratorAction* userAction);
  virtual void SetUserAction(G4UserEventAction* userAction);
  virtual void SetUserAction(G4UserTrackingAction* userAction);
  virtual void SetUserAction(G4UserSteppingAction* userAction);

  const G4VUserDetectorConstruction* GetUserDetectorConstruction() const { return userDetector; }
  const G4VUserPhysicsList* GetUserPhysicsList() const { return physicsList; }
  const G4VUserActionInitialization* GetUserActionInitialization() const { return userActionInitialization; }
  const G4UserRunAction* GetUserRunAction() const { return userRunAction; }
  const G4VUserPrimaryGeneratorAction* GetUserPrimaryGeneratorAction() const { return userPrimaryGeneratorAction; }
  const G4UserEventAction* GetUserEventAction() const;
  const G4UserTrackingAction* GetUserTrackingAction() const;
  const G4UserSteppingAction* GetUserSteppingAction() const;

  void SetVerboseLevel(G4int vl) { verboseLevel = vl; }
  G4int GetVerboseLevel() const { return verboseLevel; }
  void SetPrintProgress(G4int i) { printModulo = i; }
  // With the store on, the engine status is saved to currentRun.rndm at each
  // run start and to currentEvent.rndm at each event start.
  void SetRandomNumberStore(G4bool flag) { storeRandomNumberStatus = flag; }
  G4bool GetRandomNumberStore() const { return storeRandomNumberStatus; }
  void SetRandomNumberStoreDir(const G4String& dir) { randomNumberStatusDir = dir; }
  const G4String& GetRandomNumberStoreDir() const { return randomNumberStatusDir; }
  const G4Run* GetCurrentRun() const { return currentRun; }
  G4Run* GetNonConstCurrentRun() const { return currentRun; }
  const G4Event* GetCurrentEvent() const { return currentEvent; }
  G4int GetNumberOfEventsToBeProcessed() const { return numberOfEventToBeProcessed; }
  G4bool IsInitialized() const { return geometryInitialized && physicsInitialized; }

 protected:
  void StoreRNGStatus(const G4String& fileN);

  G4EventManager* eventManager;
  G4VUserDetectorConstruction* userDetector = nullptr;
  G4VUserPhysicsList* physicsList = nullptr;
  G4VUserActionInitialization* userActionInitialization = nullptr;
  G4UserRunAction* userRunAction = nullptr;
  G4VUserPrimaryGeneratorAction* userPrimaryGeneratorAction = nullptr;
  G4bool geometryInitialized = false;
  G4bool physicsInitialized = false;
  G4bool physicsTablesBuilt = false;
  G4bool runAborted = false;
  G4int verboseLevel = 0;
  G4int printModulo = -1;
  G4Run* currentRun = nullptr;
  G4Event* currentEvent = nullptr;
  G4int runIDCounter = 0;
  G4int numberOfEventToBeProcessed = 0;
  G4int numberOfEventProcessed = 0;
  G4bool storeRandomNumberStatus = false;
  G4String randomNumberStatusDir = "./";
  G4VPhysicalVolume* currentWorld = nullptr;

 private:
  static G4RunManager* fRunManager;
  G4RunMessenger* runMessenger;
};
