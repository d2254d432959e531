// The run manager with its commands, the event, tracking and stepping
// managers, primaries and events.
#include <cstdio>
#include <map>
#include <memory>

#include "G4Event.hh"
#include "G4EventManager.hh"
#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4Material.hh"
#include "G4MaterialCutsCouple.hh"
#include "G4Navigator.hh"
#include "G4ParticleDefinition.hh"
#include "G4PrimaryParticle.hh"
#include "G4PrimaryVertex.hh"
#include "G4ProcessManager.hh"
#include "G4Run.hh"
#include "G4RunManager.hh"
#include "G4StateManager.hh"
#include "G4Step.hh"
#include "G4SteppingManager.hh"
#include "G4SystemOfUnits.hh"
#include "G4TouchableHistory.hh"
#include "G4Track.hh"
#include "G4TrackingManager.hh"
#include "G4Trajectory.hh"
#include "G4TransportationManager.hh"
#include "G4UIcmdWithABool.hh"
#include "G4UIcmdWithADoubleAndUnit.hh"
#include "G4UIcmdWithAnInteger.hh"
#include "G4UIcmdWithoutParameter.hh"
#include "G4UIdirectory.hh"
#include "G4UImessenger.hh"
#include "G4UserEventAction.hh"
#include "G4UserRunAction.hh"
#include "G4UserSteppingAction.hh"
#include "G4UserTrackingAction.hh"
#include "G4VExceptionHandler.hh"
#include "G4VParticleChange.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VProcess.hh"
#include "G4VUserActionInitialization.hh"
#include "G4VUserDetectorConstruction.hh"
#include "G4VUserPhysicsList.hh"
#include "G4VUserPrimaryGeneratorAction.hh"
#include "ModelSet.hh"
#include "Randomize.hh"
#include "RunAbort.hh"
#include "ScoringHooks.hh"
#include "UItext.hh"

// ---------------------------------------------------------------- messenger

namespace {
// Set when an exception aborts the run, so that /run/beamOn reports failure.
bool gRunFailed = false;
}  // namespace

// The /run/, /event/, /tracking/ and /geometry/ commands.
class G4RunMessenger : public G4UImessenger {
 public:
  // Each command is created with this messenger as its target, so its text arrives in SetNewValue,
  // which recognises the command by comparing pointers. A new command needs a member, a branch
  // there and an entry in the destructor's list.
  explicit G4RunMessenger(G4RunManager* rm) : fRun(rm) {
    dirs.push_back(new G4UIdirectory("/run/"));
    dirs.back()->SetGuidance("Run control commands.");
    initialize = new G4UIcmdWithoutParameter("/run/initialize", this);
    initialize->SetGuidance("Initialize G4 kernel.");
    // These are the same two states G4RunManager::Initialize() accepts, so the command may be
    // repeated between runs.
    initialize->AvailableForStates(G4State_PreInit, G4State_Idle);
    // A plain G4UIcommand, because it takes three parameters of mixed types; SetNewValue splits
    // the text into words itself.
    beamOn = new G4UIcommand("/run/beamOn", this);
    beamOn->SetGuidance("Start a Run.");
    auto* n = new G4UIparameter("numberOfEvent", 'i', true);
    n->SetDefaultValue(1);
    n->SetParameterRange("numberOfEvent >= 0");
    beamOn->SetParameter(n);
    auto* macro = new G4UIparameter("macroFile", 's', true);
    // The marker means "no macro". SetNewValue compares the second word with the same string and
    // then passes a null pointer, so the two literals have to stay equal.
    macro->SetDefaultValue("***NULL***");
    beamOn->SetParameter(macro);
    auto* select = new G4UIparameter("nSelect", 'i', true);
    select->SetDefaultValue(-1);
    beamOn->SetParameter(select);
    beamOn->AvailableForStates(G4State_Idle);
    runVerbose = Level("/run/verbose", "Set the run manager verbose level.", 0, 2);
    printProgress = Level("/run/printProgress", "Print the event number every so many events.", -1, 1000000000);
    dirs.push_back(new G4UIdirectory("/event/"));
    eventVerbose = Level("/event/verbose", "Set the event manager verbose level.", 0, 10);
    dirs.push_back(new G4UIdirectory("/tracking/"));
    trackingVerbose = Level("/tracking/verbose", "Set the tracking verbose level (1: a line per step).", 0, 10);
    storeTrajectory = Level("/tracking/storeTrajectory", "Store the trajectory of every track (1).", 0, 4);
    dirs.push_back(new G4UIdirectory("/geometry/"));
    dirs.push_back(new G4UIdirectory("/geometry/navigator/"));
    navigatorVerbose = Level("/geometry/navigator/verbose", "Set the navigator verbose level.", 0, 6);
    dirs.push_back(new G4UIdirectory("/geometry/test/"));
    testVerbosity = Level("/geometry/test/verbosity", "Set the verbosity of the geometry tests.", 0, 1);
    testTolerance = new G4UIcmdWithADoubleAndUnit("/geometry/test/tolerance", this);
    testTolerance->SetGuidance("Set the tolerance of the geometry overlap tests.");
    testTolerance->SetParameterName("Tolerance", true);
    testTolerance->SetDefaultValue(0.0);
    testTolerance->SetDefaultUnit("mm");
    dirs.push_back(new G4UIdirectory("/g4standin/"));
    dirs.back()->SetGuidance("Settings of the bundled transport toolkit layer.");
    mscSwitch = new G4UIcmdWithABool("/g4standin/msc", this);
    mscSwitch->SetGuidance("Switch the multiple scattering of the bundled model set on or off.");
    // The false makes this argument mandatory, unlike the level commands, whose value may be left
    // out.
    mscSwitch->SetParameterName("on", false);
  }
  // The messenger owns its commands and directories. The casts give the list one element type,
  // since the members have different command classes.
  ~G4RunMessenger() override {
    for (auto* c : {static_cast<G4UIcommand*>(initialize), beamOn, static_cast<G4UIcommand*>(runVerbose),
                    static_cast<G4UIcommand*>(printProgress), static_cast<G4UIcommand*>(eventVerbose),
                    static_cast<G4UIcommand*>(trackingVerbose), static_cast<G4UIcommand*>(storeTrajectory),
                    static_cast<G4UIcommand*>(navigatorVerbose), static_cast<G4UIcommand*>(testVerbosity),
                    static_cast<G4UIcommand*>(testTolerance), static_cast<G4UIcommand*>(mscSwitch)})
      delete c;
    // Directories go after the commands and in reverse order of creation, so /geometry/navigator/
    // is removed before its parent /geometry/.
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) delete *it;
  }
  void SetNewValue(G4UIcommand* command, G4String value) override {
    // Converted once for the branches that take a level; the other branches ignore it and parse
    // the text in their own way.
    const G4int level = G4UIcommand::ConvertToInt(value.c_str());
    G4EventManager* em = G4EventManager::GetEventManager();
    if (command == initialize) {
      fRun->Initialize();
    } else if (command == beamOn) {
      // The words are count, macro and selection: "10 run.mac 5" becomes BeamOn(10, "run.mac", 5),
      // and "10" alone becomes BeamOn(10, nullptr, -1). The first word is read without a size test
      // and relies on the command's default count of 1 being filled in when the user gives none.
      const auto w = g4standin::SplitWords(value);
      const G4String macro = w.size() > 1 && w[1] != "***NULL***" ? G4String(w[1]) : G4String();
      // BeamOn() returns nothing, so a failure comes back through this flag, which
      // AbortCurrentRun() raises. Clearing it first keeps an earlier failure from being reported
      // against this run.
      gRunFailed = false;
      fRun->BeamOn(G4UIcommand::ConvertToInt(w[0].c_str()), macro.empty() ? nullptr : macro.c_str(),
                   w.size() > 2 ? G4UIcommand::ConvertToInt(w[2].c_str()) : -1);
      if (gRunFailed) {
        G4ExceptionDescription ed;
        ed << "/run/beamOn: the run was aborted by an error (see above).";
        command->CommandFailed(ed);
        gRunFailed = false;
      }
    } else if (command == runVerbose) {
      fRun->SetVerboseLevel(level);
    } else if (command == printProgress) {
      fRun->SetPrintProgress(level);
    } else if (command == eventVerbose) {
      em->SetVerboseLevel(level);
    } else if (command == trackingVerbose) {
      em->GetTrackingManager()->SetVerboseLevel(level);
    } else if (command == storeTrajectory) {
      em->GetTrackingManager()->SetStoreTrajectory(level);
    } else if (command == navigatorVerbose) {
      G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking()->SetVerboseLevel(level);
    } else if (command == testVerbosity) {
      geometryTestVerbosity = level;
    } else if (command == testTolerance) {
      // The unit is applied here, so the member holds internal units; GetCurrentValue divides by
      // mm to turn it back into text.
      geometryTestTolerance = G4UIcmdWithADoubleAndUnit::GetNewDoubleValue(value.c_str());
    } else if (command == mscSwitch) {
      g4standin::SetMultipleScattering(G4UIcommand::ConvertToBool(value.c_str()));
    }
  }
  // Three commands can report their setting; for the others the answer is an empty string.
  G4String GetCurrentValue(G4UIcommand* command) override {
    if (command == runVerbose) return G4UIcommand::ConvertToString(fRun->GetVerboseLevel());
    if (command == testTolerance) return G4UIcommand::ConvertToString(geometryTestTolerance / mm) + " mm";
    if (command == mscSwitch) return G4UIcommand::ConvertToString(g4standin::MultipleScatteringOn());
    return "";
  }

  G4int geometryTestVerbosity = 1;
  G4double geometryTestTolerance = 0.0;

 private:
  // Builds an integer command whose optional argument is limited to lo..hi. The default is lo when
  // that is positive and 0 otherwise, so giving "/run/verbose" without a value sets level 0.
  G4UIcmdWithAnInteger* Level(const char* path, const char* guidance, G4int lo, G4int hi) {
    auto* c = new G4UIcmdWithAnInteger(path, this);
    c->SetGuidance(guidance);
    c->SetParameterName("level", true);
    c->SetDefaultValue(lo > 0 ? lo : 0);
    // The range is a text expression over the parameter name set above, so "level" must match in
    // both places. For lo = 0 and hi = 2 it reads "level >= 0 && level <= 2".
    c->GetParameter(0)->SetParameterRange(
        ("level >= " + std::to_string(lo) + " && level <= " + std::to_string(hi)).c_str());
    return c;
  }
  G4RunManager* fRun;
  std::vector<G4UIdirectory*> dirs;
  G4UIcmdWithoutParameter* initialize;
  G4UIcommand* beamOn;
  G4UIcmdWithAnInteger *runVerbose, *printProgress, *eventVerbose, *trackingVerbose, *storeTrajectory,
      *navigatorVerbose, *testVerbosity;
  G4UIcmdWithADoubleAndUnit* testTolerance;
  G4UIcmdWithABool* mscSwitch;
};

// ----------------------------------------------------------------- kernel

namespace g4standin {
// Combines the failure flag for /run/beamOn with a normal AbortRun(). Calling AbortRun() directly
// leaves the flag alone, so a run stopped on request is not reported as failed.
void AbortCurrentRun() {
  const G4ApplicationState state = G4StateManager::GetStateManager()->GetCurrentState();
  // The flag is raised only while a run is open, that is between events or inside one. The test
  // must come before AbortRun(), as it describes the state at the time of the error.
  if (state == G4State_GeomClosed || state == G4State_EventProc) gRunFailed = true;
  if (G4RunManager* rm = G4RunManager::GetRunManager()) rm->AbortRun();
}
// Stops the current event but not the run; AbortEvent() itself ignores the call outside event
// processing.
void AbortCurrentEvent() {
  if (G4RunManager* rm = G4RunManager::GetRunManager()) rm->AbortEvent();
}
}  // namespace g4standin

// Set by the constructor and cleared by the destructor, so it is null whenever no run manager
// exists. The abort helpers above test for that.
G4RunManager* G4RunManager::fRunManager = nullptr;

namespace {
// The run manager's own handler, when it found none installed.
G4VExceptionHandler* gDefaultExceptionHandler = nullptr;
}  // namespace

G4RunManager* G4RunManager::GetRunManager() { return fRunManager; }

// Registers the instance, settles the random engine, creates the event manager (which brings the
// tracking and stepping managers with it) and the messenger, and leaves the application in
// PreInit, from which Initialize() can proceed.
G4RunManager::G4RunManager() {
  if (fRunManager) {
    G4Exception("G4RunManager::G4RunManager()", "Run0031", FatalException,
                "G4RunManager constructed twice: delete the previous one first.");
  }
  fRunManager = this;
  // The default engine of this layer; the toolkit's own default is not in
  // the installed CLHEP.
  static CLHEP::MTwistEngine* defaultEngine = nullptr;
  // HepJamesRandom is the engine CLHEP starts with, so finding any other name means one has
  // already been chosen, and it is kept. The static engine outlives this run manager, since
  // HepRandom goes on pointing to it, and a later run manager reuses it.
  if (CLHEP::HepRandom::getTheEngine()->name() == "HepJamesRandom") {
    if (!defaultEngine) defaultEngine = new CLHEP::MTwistEngine;
    CLHEP::HepRandom::setTheEngine(defaultEngine);
  }
  eventManager = new G4EventManager;
  runMessenger = new G4RunMessenger(this);
  // A handler that is already installed is left in place. gDefaultExceptionHandler then stays
  // null, which tells the destructor that there is nothing of its own to remove.
  if (G4StateManager::GetStateManager()->GetExceptionHandler() == nullptr)
    gDefaultExceptionHandler = g4standin::NewDefaultExceptionHandler();
  G4StateManager::GetStateManager()->SetNewState(G4State_PreInit);
}

// Takes over deletion of the user's actions, detector, physics list and action initialization, so
// these must be heap objects that nobody else deletes. The run goes first, while the actions and
// the geometry still exist.
G4RunManager::~G4RunManager() {
  G4StateManager::GetStateManager()->SetNewState(G4State_Quit);
  delete currentRun;
  delete runMessenger;
  delete userRunAction;
  delete userPrimaryGeneratorAction;
  // The event, tracking and stepping actions are reachable only through the event manager, so they
  // have to be fetched and deleted before it is.
  delete eventManager->GetUserEventAction();
  delete eventManager->GetUserTrackingAction();
  delete eventManager->GetUserSteppingAction();
  delete eventManager;
  delete userActionInitialization;
  delete userDetector;
  delete physicsList;
  g4standin::DeleteScoringManager();
  // The navigator belongs to the transportation manager, not to this object, so it is told to drop
  // its world here.
  G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking()->SetWorldVolume(nullptr);
  fRunManager = nullptr;
  G4StateManager* sm = G4StateManager::GetStateManager();
  // The handler is unhooked before it is deleted, otherwise the state manager would keep a
  // dangling pointer. If someone has installed another handler since, that one stays.
  if (gDefaultExceptionHandler && sm->GetExceptionHandler() == gDefaultExceptionHandler) sm->SetExceptionHandler(nullptr);
  delete gDefaultExceptionHandler;
  gDefaultExceptionHandler = nullptr;
  // The state manager outlives this object; going back from Quit to PreInit lets another run
  // manager be constructed and initialized in the same process.
  sm->SetNewState(G4State_PreInit);
}

void G4RunManager::SetUserInitialization(G4VUserDetectorConstruction* userInit) { userDetector = userInit; }

// Particles are constructed at once rather than in Initialize(), so that code set up afterwards,
// such as a primary generator, can already look them up. Processes follow later in
// InitializePhysics(). A null list is stored without further action.
void G4RunManager::SetUserInitialization(G4VUserPhysicsList* userInit) {
  physicsList = userInit;
  if (!userInit) return;
  G4ParticleTable::GetParticleTable()->SetReadiness();
  userInit->ConstructParticle();
}

// Build() runs at once. Its SetUserAction() calls come back to this object through
// GetRunManager(), so the actions are registered by the time this returns.
void G4RunManager::SetUserInitialization(G4VUserActionInitialization* userInit) {
  userActionInitialization = userInit;
  if (userInit) userInit->Build();
}

void G4RunManager::SetUserAction(G4UserRunAction* a) { userRunAction = a; }
void G4RunManager::SetUserAction(G4VUserPrimaryGeneratorAction* a) { userPrimaryGeneratorAction = a; }
// Event, tracking and stepping actions are not stored here. They are passed down to the manager
// that calls them, and the getters below read them back along the same path.
void G4RunManager::SetUserAction(G4UserEventAction* a) { eventManager->SetUserAction(a); }
void G4RunManager::SetUserAction(G4UserTrackingAction* a) { eventManager->SetUserAction(a); }
void G4RunManager::SetUserAction(G4UserSteppingAction* a) { eventManager->SetUserAction(a); }
const G4UserEventAction* G4RunManager::GetUserEventAction() const { return eventManager->GetUserEventAction(); }
const G4UserTrackingAction* G4RunManager::GetUserTrackingAction() const { return eventManager->GetUserTrackingAction(); }
const G4UserSteppingAction* G4RunManager::GetUserSteppingAction() const { return eventManager->GetUserSteppingAction(); }

void G4VUserActionInitialization::SetUserAction(G4VUserPrimaryGeneratorAction* a) const {
  G4RunManager::GetRunManager()->SetUserAction(a);
}
void G4VUserActionInitialization::SetUserAction(G4UserRunAction* a) const { G4RunManager::GetRunManager()->SetUserAction(a); }
void G4VUserActionInitialization::SetUserAction(G4UserEventAction* a) const { G4RunManager::GetRunManager()->SetUserAction(a); }
void G4VUserActionInitialization::SetUserAction(G4UserTrackingAction* a) const {
  G4RunManager::GetRunManager()->SetUserAction(a);
}
void G4VUserActionInitialization::SetUserAction(G4UserSteppingAction* a) const {
  G4RunManager::GetRunManager()->SetUserAction(a);
}

// Runs geometry before physics, each guarded by its own flag, so a second call in Idle skips the
// parts already done. Passing through Init and back to Idle is what makes BeamOn() acceptable,
// since it demands Idle.
void G4RunManager::Initialize() {
  G4StateManager* sm = G4StateManager::GetStateManager();
  const G4ApplicationState state = sm->GetCurrentState();
  if (state != G4State_PreInit && state != G4State_Idle) {
    G4cerr << "Illegal application state - G4RunManager::Initialize() ignored." << G4endl;
    return;
  }
  if (!userDetector) {
    G4Exception("G4RunManager::Initialize()", "Run0033", FatalException, "G4VUserDetectorConstruction is not defined!");
    // The exception handler may let the program continue, so the function still has to leave by
    // itself, before the state is changed.
    return;
  }
  if (!physicsList) {
    G4Exception("G4RunManager::Initialize()", "Run0034", FatalException, "G4VUserPhysicsList is not defined!");
    return;
  }
  sm->SetNewState(G4State_Init);
  if (!geometryInitialized) InitializeGeometry();
  if (!physicsInitialized) InitializePhysics();
  sm->SetNewState(G4State_Idle);
}

// Constructs the volumes, attaches detectors and fields, and then hands the world to the tracking
// geometry. The flag is set last, so after a null world a later Initialize() calls Construct()
// again.
void G4RunManager::InitializeGeometry() {
  G4VPhysicalVolume* world = userDetector->Construct();
  if (!world) {
    G4Exception("G4RunManager::InitializeGeometry()", "Run0035", FatalException,
                "The detector construction returned no world volume.");
    return;
  }
  userDetector->ConstructSDandField();
  DefineWorldVolume(world);
  geometryInitialized = true;
}

namespace {
// One couple per material in use, shared by its volumes; volumes made after
// the initialisation (a boundary cell, moved volumes) get theirs at the next
// run start.
void UpdateCoupleTable() {
  static std::map<const G4Material*, std::unique_ptr<G4MaterialCutsCouple>> couples;
  for (G4LogicalVolume* lv : *G4LogicalVolumeStore::GetInstance()) {
    G4Material* m = lv->GetMaterial();
    // Volumes without a material are skipped, and so are those that already have a couple, which
    // makes repeated calls cheap and leaves earlier assignments unchanged.
    if (!m || lv->GetMaterialCutsCouple()) continue;
    // Indexing the map inserts an empty entry for a new material, so size() already counts it when
    // the index is set below: the first material gets 1 - 1 = 0, the second 1. The map owns the
    // couples and volumes hold plain pointers; being static, it keeps them valid across runs and
    // run managers.
    std::unique_ptr<G4MaterialCutsCouple>& owned = couples[m];
    if (!owned) {
      owned = std::make_unique<G4MaterialCutsCouple>(m);
      owned->SetIndex(static_cast<G4int>(couples.size()) - 1);
    }
    owned->SetUseFlag();
    lv->SetMaterialCutsCouple(owned.get());
  }
}
}  // namespace

// Sets the world for tracking and gives its volumes their couples, so during initialization these
// are in place before the physics is constructed.
void G4RunManager::DefineWorldVolume(G4VPhysicalVolume* worldVol, G4bool) {
  currentWorld = worldVol;
  G4TransportationManager::GetTransportationManager()->SetWorldForTracking(worldVol);
  UpdateCoupleTable();
}

// Processes first, then cuts, then tables, since each stage builds on the one before. The flags
// are set after the last stage has returned.
void G4RunManager::InitializePhysics() {
  physicsList->Construct();
  physicsList->SetCuts();
  // The tables are built here so that a material the physics cannot
  // handle is reported by /run/initialize.
  physicsList->BuildPhysicsTable();
  physicsInitialized = true;
  physicsTablesBuilt = true;
}

// Refuses a run unless the state is Idle and initialization is complete. This also rejects a
// nested BeamOn() from a user action, because the state is then GeomClosed or EventProc.
G4bool G4RunManager::ConfirmBeamOnCondition() {
  if (G4StateManager::GetStateManager()->GetCurrentState() != G4State_Idle) {
    G4cerr << "Illegal application state - BeamOn() ignored." << G4endl;
    return false;
  }
  if (!IsInitialized()) {
    G4cerr << " Geant4 kernel should be initialized before the first BeamOn(). BeamOn ignored." << G4endl;
    return false;
  }
  return true;
}

// Runs the three phases in a fixed order: RunInitialization() closes the geometry state,
// DoEventLoop() works through the events and RunTermination() returns to Idle.
void G4RunManager::BeamOn(G4int n_event, const char* macroFile, G4int n_select) {
  if (!ConfirmBeamOnCondition()) return;
  const G4bool fakeRun = n_event <= 0;
  numberOfEventToBeProcessed = n_event;
  // Volumes made since the last run may bring new materials.
  physicsList->BuildPhysicsTable();
  physicsTablesBuilt = true;
  // With zero or fewer events the tables are brought up to date and nothing else happens: no run
  // object, no user actions, and the run number is not used up.
  if (fakeRun) return;
  RunInitialization();
  DoEventLoop(n_event, macroFile, n_select);
  RunTermination();
}

void G4RunManager::RunInitialization() {
  UpdateCoupleTable();
  G4StateManager::GetStateManager()->SetNewState(G4State_GeomClosed);
  // Cleared for each run, so an abort in the previous run does not stop this one before its first
  // event. The state is already GeomClosed, so AbortRun() called from BeginOfRunAction() takes
  // effect and the event loop is then not entered.
  runAborted = false;
  numberOfEventProcessed = 0;
  // The previous run is kept until here, so its results can still be read between runs. Pointers
  // to it become invalid now.
  delete currentRun;
  // The user's run action may supply its own run class; without an action, or if it returns null,
  // a plain G4Run is used.
  currentRun = userRunAction ? userRunAction->GenerateRun() : nullptr;
  if (!currentRun) currentRun = new G4Run;
  currentRun->SetRunID(runIDCounter);
  currentRun->SetNumberOfEventToBeProcessed(numberOfEventToBeProcessed);
  if (storeRandomNumberStatus) StoreRNGStatus("currentRun");
  if (verboseLevel > 0) G4cout << "### Run " << currentRun->GetRunID() << " starts." << G4endl;
  // Scorers are prepared before the user's begin-of-run action is called.
  g4standin::ScoringBeginOfRun();
  if (userRunAction) userRunAction->BeginOfRunAction(currentRun);
}

// Creates, processes, records and deletes one event at a time. Without a primary generator it
// returns before the first event, and BeamOn() still goes on to RunTermination(), which brings the
// state back to Idle.
void G4RunManager::DoEventLoop(G4int n_event, const char*, G4int) {
  if (!userPrimaryGeneratorAction) {
    G4Exception("G4RunManager::DoEventLoop()", "Run0032", FatalException,
                "G4VUserPrimaryGeneratorAction is not defined!");
    return;
  }
  G4StateManager* sm = G4StateManager::GetStateManager();
  // Event numbers start at 0 in every run. The abort flag is tested between events, so the event
  // in progress is still recorded and counted: with 10 events asked for and an abort during event
  // 3, numberOfEventProcessed ends at 4.
  for (G4int i = 0; i < n_event && !runAborted; ++i) {
    currentEvent = new G4Event(i);
    // Saved before the primaries are generated, so the file holds the engine state from which this
    // event can be repeated. The name is the same each time, so the file describes the latest
    // event.
    if (storeRandomNumberStatus) StoreRNGStatus("currentEvent");
    // Set before primaries are generated, because AbortEvent() does nothing in any other state.
    sm->SetNewState(G4State_EventProc);
    userPrimaryGeneratorAction->GeneratePrimaries(currentEvent);
    eventManager->ProcessOneEvent(currentEvent);
    g4standin::ScoringEndOfEvent();
    sm->SetNewState(G4State_GeomClosed);
    currentRun->RecordEvent(currentEvent);
    ++numberOfEventProcessed;
    // With printModulo at 100 the numbers 0, 100, 200 are printed; zero or a negative value turns
    // this off, and the first test also keeps the modulo from dividing by zero.
    if (printModulo > 0 && i % printModulo == 0) G4cout << "--> Event " << i << " starts." << G4endl;
    // The event and its primaries end here. User code that needs data from it must copy them in
    // its end-of-event action or in RecordEvent().
    delete currentEvent;
    currentEvent = nullptr;
  }
}

// The run object is left alive for reading after the run. The user's action is called while the
// state is still GeomClosed and the run number unchanged.
void G4RunManager::RunTermination() {
  if (userRunAction) userRunAction->EndOfRunAction(currentRun);
  if (verboseLevel > 0)
    G4cout << " Run terminated.\n Run Summary\n  Number of events processed : " << numberOfEventProcessed << G4endl;
  ++runIDCounter;
  G4StateManager::GetStateManager()->SetNewState(G4State_Idle);
}

// Has an effect only while a run is open. From inside an event a hard abort also stops that event,
// while a soft abort lets it finish; in both cases the event loop ends at its next test.
void G4RunManager::AbortRun(G4bool softAbort) {
  const G4ApplicationState state = G4StateManager::GetStateManager()->GetCurrentState();
  if (state != G4State_GeomClosed && state != G4State_EventProc) return;
  runAborted = true;
  if (state == G4State_EventProc && !softAbort) AbortEvent();
}

// Marks the event object as aborted and tells the event manager to stop tracking. Outside
// EventProc there is no event to stop, so the call is ignored.
void G4RunManager::AbortEvent() {
  if (G4StateManager::GetStateManager()->GetCurrentState() != G4State_EventProc) return;
  if (currentEvent) currentEvent->SetEventAborted();
  eventManager->AbortCurrentEvent();
}

// The directory and the name are joined without a separator, so randomNumberStatusDir has to end
// in a slash when it is not empty.
void G4RunManager::StoreRNGStatus(const G4String& fileN) {
  const G4String fileName = randomNumberStatusDir + fileN + ".rndm";
  CLHEP::HepRandom::saveEngineStatus(fileName.c_str());
}

// ----------------------------------------------------------- event manager

G4EventManager* G4EventManager::fpEventManager = nullptr;

G4EventManager* G4EventManager::GetEventManager() { return fpEventManager; }

// Creates the tracking manager, which in turn creates the stepping manager, and registers itself
// for GetEventManager().
G4EventManager::G4EventManager() : trackManager(new G4TrackingManager) { fpEventManager = this; }

G4EventManager::~G4EventManager() {
  for (auto* t : fStack) delete t;
  delete trackManager;
  // The pointer is cleared only if it still refers to this object, so a newer event manager would
  // stay registered.
  if (fpEventManager == this) fpEventManager = nullptr;
}

void G4EventManager::SetUserAction(G4UserEventAction* a) {
  userEventAction = a;
  // The action gets a pointer back to this manager; clearing the action with null skips that.
  if (a) a->SetEventManager(this);
}
void G4EventManager::SetUserAction(G4UserTrackingAction* a) { trackManager->SetUserAction(a); }
void G4EventManager::SetUserAction(G4UserSteppingAction* a) { trackManager->SetUserAction(a); }
G4UserTrackingAction* G4EventManager::GetUserTrackingAction() { return trackManager->GetUserTrackingAction(); }
G4UserSteppingAction* G4EventManager::GetUserSteppingAction() {
  return trackManager->GetSteppingManager()->GetUserAction();
}

// Works on two levels: the flag ends the stack loop in ProcessOneEvent(), and the tracking manager
// kills the track being followed at this moment.
void G4EventManager::AbortCurrentEvent() {
  abortRequested = true;
  trackManager->EventAborted();
}

// Moves tracks onto the stack, which owns them from then on; clearing the source vector leaves
// each track with one owner. IDs are handed out in stacking order unless the caller says they are
// already set.
void G4EventManager::StackTracks(G4TrackVector* trackVector, G4bool IDhasAlreadySet) {
  if (!trackVector) return;
  for (G4Track* t : *trackVector) {
    if (!IDhasAlreadySet) t->SetTrackID(++trackIDCounter);
    fStack.push_back(t);
  }
  trackVector->clear();
}

// Turns the event's primaries into tracks and follows them and their descendants until the stack
// is empty or the event is aborted. IDs restart in every event: two primaries get 1 and 2, and
// because the stack is last in, first out, track 2 goes first. If it makes two secondaries, they
// become 3 and 4, and both are finished, 4 before 3, before track 1 starts.
void G4EventManager::ProcessOneEvent(G4Event* anEvent) {
  currentEvent = anEvent;
  // Reset before the begin-of-event action, so an abort requested there survives and the stack
  // loop is not entered.
  abortRequested = false;
  trackIDCounter = 0;
  if (verboseLevel > 0) G4cout << "=====================================\n  G4EventManager::ProcessOneEvent()" << G4endl;
  if (userEventAction) userEventAction->BeginOfEventAction(anEvent);
  G4TrackVector primaries;
  for (G4int v = 0; v < anEvent->GetNumberOfPrimaryVertex(); ++v) {
    G4PrimaryVertex* vertex = anEvent->GetPrimaryVertex(v);
    // Primaries of a vertex form a linked list; each shares the vertex's time and position but has
    // its own direction, energy and polarization.
    for (G4PrimaryParticle* p = vertex->GetPrimary(); p; p = p->GetNext()) {
      if (!p->GetParticleDefinition()) {
        G4Exception("G4EventManager::ProcessOneEvent()", "Event0101", JustWarning,
                    "A primary particle without definition is ignored.");
        continue;
      }
      auto* dp = new G4DynamicParticle(p->GetParticleDefinition(), p->GetMomentumDirection(), p->GetKineticEnergy());
      dp->SetPolarization(p->GetPolarization());
      auto* track = new G4Track(dp, vertex->GetT0(), vertex->GetPosition());
      track->SetParentID(0);
      // Vertex and particle weights multiply: 0.5 and 0.2 give a track weight of 0.1.
      track->SetWeight(vertex->GetWeight() * p->GetWeight());
      primaries.push_back(track);
    }
  }
  StackTracks(&primaries);
  while (!fStack.empty() && !abortRequested) {
    G4Track* track = fStack.back();
    fStack.pop_back();
    trackManager->ProcessOneTrack(track);
    G4TrackVector* secondaries = trackManager->GimmeSecondaries();
    // Secondaries are collected while the parent is tracked and handled only after it ends. They
    // are deleted when the parent was killed together with them or the event was aborted, and
    // stacked otherwise.
    if (track->GetTrackStatus() == fKillTrackAndSecondaries || abortRequested) {
      for (auto* t : *secondaries) delete t;
      secondaries->clear();
    } else {
      StackTracks(secondaries);
    }
    // The track is off the stack and this function owns it, so it is freed on both paths. Its
    // secondaries refer to it by parent ID.
    delete track;
  }
  // After an abort the stack may still hold tracks that were never started; they must be deleted
  // here or they would be tracked in the next event. The user's end-of-event action is called even
  // so.
  if (abortRequested) {
    for (auto* t : fStack) delete t;
    fStack.clear();
    anEvent->SetEventAborted();
  }
  if (userEventAction) userEventAction->EndOfEventAction(anEvent);
  currentEvent = nullptr;
}

// -------------------------------------------------------- tracking manager

G4TrackingManager::G4TrackingManager() : fpSteppingManager(new G4SteppingManager) {}

G4TrackingManager::~G4TrackingManager() {
  delete fpSteppingManager;
  delete fpTrajectory;
}

void G4TrackingManager::SetUserAction(G4UserTrackingAction* a) {
  fpUserTrackingAction = a;
  if (a) a->SetTrackingManagerPointer(this);
}

void G4TrackingManager::SetUserAction(G4UserSteppingAction* a) { fpSteppingManager->SetUserAction(a); }

// Takes ownership and replaces any trajectory already held. It is meant for the pre-tracking
// action, since ProcessOneTrack() discards the old trajectory just before calling it.
void G4TrackingManager::SetTrajectory(G4VTrajectory* aTrajectory) {
  delete fpTrajectory;
  fpTrajectory = aTrajectory;
}

// The vector belongs to the stepping manager and is reused from track to track; the event manager
// empties it after each one.
G4TrackVector* G4TrackingManager::GimmeSecondaries() const { return fpSteppingManager->GetfSecondary(); }

void G4TrackingManager::SetVerboseLevel(G4int vLevel) {
  verboseLevel = vLevel;
  fpSteppingManager->SetVerboseLevel(vLevel);
}

// The flag is needed besides the status because a process finishing the current step can overwrite
// the status; ProcessOneTrack() then applies the kill again after the step.
void G4TrackingManager::EventAborted() {
  EventIsAborted = true;
  if (fpTrack) fpTrack->SetTrackStatus(fKillTrackAndSecondaries);
}

// Follows one track from its start until its status is neither alive nor stopped-but-alive. The
// secondaries it produced are left in the stepping manager's vector for the caller, who also keeps
// ownership of the track.
void G4TrackingManager::ProcessOneTrack(G4Track* track) {
  fpTrack = track;
  EventIsAborted = false;
  G4TrackVector* secondaries = GimmeSecondaries();
  // The event manager normally has emptied this vector already; whatever remains would otherwise
  // be taken for secondaries of the new track.
  for (auto* t : *secondaries) delete t;
  secondaries->clear();
  G4ProcessManager* pm = track->GetDefinition()->GetProcessManager();
  if (!pm) {
    G4ExceptionDescription ed;
    ed << "The particle " << track->GetDefinition()->GetParticleName()
       << " has no process manager: it is not in the physics list.";
    G4Exception("G4TrackingManager::ProcessOneTrack()", "Tracking0051", FatalException, ed);
    return;
  }
  if (verboseLevel > 0)
    G4cout << "\n* G4Track Information:   Particle = " << track->GetDefinition()->GetParticleName()
           << ",   Track ID = " << track->GetTrackID() << ",   Parent ID = " << track->GetParentID() << G4endl;
  // Comes before the user's pre-tracking action, so the action can already read the track's volume
  // and vertex data. A track found outside the world is killed here; it takes no step, but both
  // user tracking actions are still called.
  fpSteppingManager->SetInitialStep(track);
  delete fpTrajectory;
  fpTrajectory = nullptr;
  if (fpUserTrackingAction) fpUserTrackingAction->PreUserTrackingAction(track);
  // The pre-tracking action may have set a trajectory of its own through SetTrajectory(); the
  // standard one is made only if it has not.
  if (StoreTrajectory && !fpTrajectory) fpTrajectory = new G4Trajectory(track);
  pm->StartTracking(track);
  while (track->GetTrackStatus() == fAlive || track->GetTrackStatus() == fStopButAlive) {
    // Counted before the step, so the first step is number 1, which Stepping() uses to recognise
    // the start of a track.
    track->IncrementCurrentStepNumber();
    fpSteppingManager->Stepping();
    if (fpTrajectory) fpTrajectory->AppendStep(fpSteppingManager->GetStep());
    // Repeats the kill from EventAborted(), in case a process set the status again later in the
    // same step.
    if (EventIsAborted) track->SetTrackStatus(fKillTrackAndSecondaries);
  }
  pm->EndTracking();
  if (fpUserTrackingAction) fpUserTrackingAction->PostUserTrackingAction(track);
  // The trajectory lives until after the post-tracking action, which is the last place to read or
  // copy it.
  delete fpTrajectory;
  fpTrajectory = nullptr;
  fpTrack = nullptr;
}

// -------------------------------------------------------- stepping manager

G4SteppingManager::G4SteppingManager()
    : fStep(new G4Step), fSecondary(new G4TrackVector),
      fNavigator(G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking()) {
  // The step refers to the same vector that CollectSecondaries() fills, so user code can see the
  // track's secondaries through the step.
  fStep->SetSecondary(fSecondary);
}

G4SteppingManager::~G4SteppingManager() {
  for (auto* t : *fSecondary) delete t;
  delete fSecondary;
  delete fStep;
}

void G4SteppingManager::SetUserAction(G4UserSteppingAction* a) {
  fUserSteppingAction = a;
  if (a) a->SetSteppingManagerPointer(this);
}

// Locates the track in the geometry, fixes its vertex data, decides whether it can be stepped and
// fills the step's points from it.
void G4SteppingManager::SetInitialStep(G4Track* track) {
  fTrack = track;
  fPreviousStepSize = 0.;
  fStepStatus = fUndefined;
  const G4ThreeVector direction = track->GetMomentumDirection();
  // The false flags ask for a search from the world downwards rather than from the previous
  // track's volume, and for the direction to be used. The direction decides which volume a point
  // lying exactly on a boundary belongs to.
  G4VPhysicalVolume* pv = fNavigator->LocateGlobalPointAndSetup(track->GetPosition(), &direction, false, false);
  const G4TouchableHandle touchable(pv ? fNavigator->CreateTouchableHistory() : nullptr);
  track->SetTouchableHandle(touchable);
  track->SetNextTouchableHandle(touchable);
  // Vertex data describe the track's origin, so they are written only before its first step.
  if (track->GetCurrentStepNumber() == 0) {
    track->SetVertexPosition(track->GetPosition());
    track->SetVertexMomentumDirection(direction);
    track->SetVertexKineticEnergy(track->GetKineticEnergy());
    track->SetLogicalVolumeAtVertex(pv ? pv->GetLogicalVolume() : nullptr);
    track->SetOriginTouchableHandle(touchable);
  }
  if (!pv) {
    G4ExceptionDescription ed;
    ed << "Track " << track->GetTrackID() << " (" << track->GetDefinition()->GetParticleName() << ") starts at "
       << track->GetPosition() / mm << " mm, outside the world volume: it is killed.";
    G4Exception("G4SteppingManager::SetInitialStep()", "Tracking0003", JustWarning, ed);
    track->SetTrackStatus(fStopAndKill);
  } else if (track->GetKineticEnergy() <= 0.0) {
    track->SetTrackStatus(fStopButAlive);
  }
  // Done after the touchables and the status are settled, because the step copies its starting
  // values from the track.
  fStep->InitializeStep(track);
  fStep->SetFirstStepFlag();
  track->SetStep(fStep);
  proposedSafety = 0.;
}

// Performs one step: either the at-rest process alone, or a length proposal followed by the
// along-step and then the post-step processes. Bookkeeping, scoring and the user's stepping action
// come last and see the finished step.
G4StepStatus G4SteppingManager::Stepping() {
  // Read before fStepStatus is overwritten: it still tells how the previous step ended, and ending
  // on a boundary means that this step is the first in a new volume.
  const bool enteredVolume = fStepStatus == fGeomBoundary || fTrack->GetCurrentStepNumber() == 1;
  // The end of the last step becomes the start of this one. The track's touchable moves along in
  // the same way a few lines below.
  fStep->CopyPostToPreStepPoint();
  fStep->ResetTotalEnergyDeposit();
  fStep->SetNumberOfSecondariesInCurrentStep(0);
  fTrack->SetTouchableHandle(fTrack->GetNextTouchableHandle());
  if (enteredVolume) fStep->SetFirstStepFlag();
  else fStep->ClearFirstStepFlag();
  fStep->ClearLastStepFlag();
  // The vector grows over the whole track, so the step's own count is a difference: 3 before and 5
  // after give 2.
  const std::size_t before = fSecondary->size();

  if (fTrack->GetTrackStatus() == fStopButAlive) {
    InvokeAtRestDoItProcs();
    fStepStatus = fAtRestDoItProc;
    fStep->GetPostStepPoint()->SetStepStatus(fStepStatus);
  } else {
    DefinePhysicalStepLength();
    fStep->SetStepLength(PhysicalStep);
    fTrack->SetStepLength(PhysicalStep);
    GeometricalStep = PhysicalStep;
    // Set before any process acts, so that the processes can see from the post-step point what
    // limited the step.
    fStep->GetPostStepPoint()->SetStepStatus(fStepStatus);
    InvokeAlongStepDoItProcs();
    // The safety was proposed for the start of the step and shrinks by the distance moved: 5 mm
    // less a 2 mm step leaves 3 mm, while an 8 mm step leaves 0 rather than a negative value.
    fStep->GetPostStepPoint()->SetSafety(std::max(proposedSafety - GeometricalStep, 0.0));
    InvokePostStepDoItProcs();
    // A boundary with no volume behind it is the edge of the world, so the status is refined once
    // the processes have updated the post-step point.
    if (!fStep->GetPostStepPoint()->GetPhysicalVolume() && fStepStatus == fGeomBoundary) {
      fStepStatus = fWorldBoundary;
      fStep->GetPostStepPoint()->SetStepStatus(fStepStatus);
    }
  }
  fStep->SetNumberOfSecondariesInCurrentStep(fSecondary->size() - before);
  // Takes the length from the step rather than from PhysicalStep, because the processes may have
  // changed it in the meantime. The same value is passed to the processes as the previous step
  // size next time.
  fTrack->AddTrackLength(fStep->GetStepLength());
  fPreviousStepSize = fStep->GetStepLength();
  fStep->SetTrack(fTrack);
  if (verboseLevel > 0) PrintStep();
  g4standin::ScoreStep(fStep);
  if (fUserSteppingAction) fUserSteppingAction->UserSteppingAction(fStep);
  return fStepStatus;
}

// Finds the step length as the smallest proposal and records what limited it. Suppose a discrete
// process proposes 10 mm: fStepStatus is fPostStepDoItProc. If an along-step candidate then asks
// for 4 mm, the status becomes fAlongStepDoItProc, and if the transportation finds a boundary at 2
// mm, it becomes fGeomBoundary. The discrete process is then not invoked unless it was forced.
void G4SteppingManager::DefinePhysicalStepLength() {
  G4ProcessManager* pm = fTrack->GetDefinition()->GetProcessManager();
  PhysicalStep = DBL_MAX;
  fStepStatus = fUndefined;
  G4ProcessVector* post = pm->GetPostStepProcessVector(typeGPIL);
  const std::size_t n = post->entries();
  // One slot per post-step process, in the order of the proposal vector. InvokePostStepDoItProcs()
  // reads it back with a reversed index.
  fSelectedPostStepDoItVector.assign(n, InActivated);
  // The value n, one past the last index, means that no process has limited the step.
  fPostStepDoItProcTriggered = n;
  for (std::size_t i = 0; i < n; ++i) {
    G4VProcess* proc = (*post)[static_cast<G4int>(i)];
    G4ForceCondition condition = NotForced;
    const G4double length = proc->PostStepGetPhysicalInteractionLength(*fTrack, fPreviousStepSize, &condition);
    switch (condition) {
      case ExclusivelyForced:
        fSelectedPostStepDoItVector[i] = ExclusivelyForced;
        fStepStatus = fExclusivelyForcedProc;
        fStep->GetPostStepPoint()->SetProcessDefinedStep(proc);
        PhysicalStep = length;
        // An exclusively forced process settles the step by itself: the remaining post-step
        // processes and the along-step proposals are not asked.
        return;
      case Forced:
      case StronglyForced:
      case Conditionally:
        fSelectedPostStepDoItVector[i] = condition;
        break;
      default:
        break;
    }
    // The comparison is strict, so of two equal proposals the earlier one wins, and a process
    // answering DBL_MAX never limits the step.
    if (length < PhysicalStep) {
      PhysicalStep = length;
      fStepStatus = fPostStepDoItProc;
      fPostStepDoItProcTriggered = i;
      fStep->GetPostStepPoint()->SetProcessDefinedStep(proc);
    }
  }
  // Marks the winner for invocation. If it asked to be forced, its slot already holds that
  // condition, which must not be weakened to NotForced.
  if (fPostStepDoItProcTriggered < n && fSelectedPostStepDoItVector[fPostStepDoItProcTriggered] == InActivated)
    fSelectedPostStepDoItVector[fPostStepDoItProcTriggered] = NotForced;

  G4ProcessVector* along = pm->GetAlongStepProcessVector(typeGPIL);
  const std::size_t m = along->entries();
  proposedSafety = DBL_MAX;
  // Passed to each process in turn as both input and output. After each call the smaller value is
  // kept and handed on: answers of 5, 8 and 3 mm lead to 5, 5 and 3.
  G4double safetyProposed = proposedSafety;
  for (std::size_t k = 0; k < m; ++k) {
    G4VProcess* proc = (*along)[static_cast<G4int>(k)];
    G4GPILSelection selection = CandidateForSelection;
    const G4double length =
        proc->AlongStepGetPhysicalInteractionLength(*fTrack, fPreviousStepSize, PhysicalStep, safetyProposed, &selection);
    if (length < PhysicalStep) {
      PhysicalStep = length;
      // A process that declares itself no candidate can shorten the step without being named as
      // the one that defined it, and the status stays as it was.
      if (selection == CandidateForSelection) {
        fStepStatus = fAlongStepDoItProc;
        fStep->GetPostStepPoint()->SetProcessDefinedStep(proc);
      }
      // The transportation, last of the proposals, ends the step on a boundary.
      if (k == m - 1) fStepStatus = fGeomBoundary;
    }
    if (safetyProposed < proposedSafety) proposedSafety = safetyProposed;
    else safetyProposed = proposedSafety;
  }
}

// Moves the secondaries of the process that has just acted from fParticleChange into the track's
// vector. It must be called after each DoIt, before the next process replaces fParticleChange.
void G4SteppingManager::CollectSecondaries(G4VProcess* creator) {
  const G4int n = fParticleChange->GetNumberOfSecondaries();
  for (G4int i = 0; i < n; ++i) {
    G4Track* t = fParticleChange->GetSecondary(i);
    t->SetParentID(fTrack->GetTrackID());
    t->SetCreatorProcess(creator);
    // A secondary without a location of its own gets the parent's touchable for the start of the
    // step, which is the volume where the step took place.
    if (!t->GetTouchableHandle()) t->SetTouchableHandle(fTrack->GetTouchableHandle());
    fSecondary->push_back(t);
  }
  // The tracks now belong to fSecondary; the particle change is emptied so that it does not hand
  // them out again.
  fParticleChange->Clear();
}

// Lets the at-rest process with the shortest proposed time act and then ends the track. With
// proposals of 2 ns and 5 ns the first is taken; one of DBL_MAX is never selected. The step has
// zero length in any case.
void G4SteppingManager::InvokeAtRestDoItProcs() {
  G4ProcessManager* pm = fTrack->GetDefinition()->GetProcessManager();
  G4ProcessVector* gpil = pm->GetAtRestProcessVector(typeGPIL);
  const std::size_t n = gpil->entries();
  if (n == 0) {
    fTrack->SetTrackStatus(fStopAndKill);
    fStep->SetStepLength(0.);
    return;
  }
  G4double lifeTime = DBL_MAX;
  G4VProcess* selected = nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    G4ForceCondition condition = NotForced;
    G4VProcess* proc = (*gpil)[static_cast<G4int>(i)];
    const G4double t = proc->AtRestGetPhysicalInteractionLength(*fTrack, &condition);
    if (t < lifeTime) {
      lifeTime = t;
      selected = proc;
    }
  }
  fStep->SetStepLength(0.);
  fTrack->SetStepLength(0.);
  if (selected) {
    fParticleChange = selected->AtRestDoIt(*fTrack, *fStep);
    fParticleChange->UpdateStepForAtRest(fStep);
    fStep->UpdateTrack();
    CollectSecondaries(selected);
    fStep->GetPostStepPoint()->SetProcessDefinedStep(selected);
  }
  // Set after the process has acted, so the track ends here whatever status the particle change
  // carried.
  fTrack->SetTrackStatus(fStopAndKill);
}

// Applies every along-step process in turn. Each one updates the step, so their effects accumulate
// there, and the track receives the result once at the end.
void G4SteppingManager::InvokeAlongStepDoItProcs() {
  G4ProcessManager* pm = fTrack->GetDefinition()->GetProcessManager();
  G4ProcessVector* along = pm->GetAlongStepProcessVector(typeDoIt);
  for (std::size_t i = 0; i < along->entries(); ++i) {
    G4VProcess* proc = (*along)[static_cast<G4int>(i)];
    fParticleChange = proc->AlongStepDoIt(*fTrack, *fStep);
    fParticleChange->UpdateStepForAlongStep(fStep);
    CollectSecondaries(proc);
    fTrack->SetTrackStatus(fParticleChange->GetTrackStatus());
  }
  fStep->UpdateTrack();
  // A particle with mass that has lost its energy during the step either stops and waits for its
  // at-rest processes or, if it has none, ends here. Massless particles are exempt, as they cannot
  // come to rest.
  if (fTrack->GetTrackStatus() == fAlive && fTrack->GetKineticEnergy() <= DBL_MIN &&
      fTrack->GetDefinition()->GetPDGMass() > 0) {
    fTrack->SetTrackStatus(pm->GetAtRestProcessVector(typeDoIt)->entries() > 0 ? fStopButAlive : fStopAndKill);
  }
}

void G4SteppingManager::InvokePostStepDoItProcs() {
  G4ProcessManager* pm = fTrack->GetDefinition()->GetProcessManager();
  G4ProcessVector* post = pm->GetPostStepProcessVector(typeDoIt);
  const std::size_t n = post->entries();
  for (std::size_t np = 0; np < n; ++np) {
    // The DoIt vector runs in the opposite order to the proposal vector, hence the reversed index:
    // with n = 3, DoIt process 0 uses slot 2 and process 2 uses slot 0.
    const G4ForceCondition cond = fSelectedPostStepDoItVector[n - np - 1];
    if (cond == InActivated) continue;
    const bool killed = fTrack->GetTrackStatus() == fStopAndKill || fTrack->GetTrackStatus() == fKillTrackAndSecondaries;
    // Once a process has killed the track, those still to come are skipped, except the strongly
    // forced ones, which run even then.
    if (killed && cond != StronglyForced) continue;
    // A NotForced slot marks the process with the shortest post-step proposal. It acts only if
    // nothing later cut the step shorter; forced ones act however the step ended.
    if ((cond == NotForced && fStepStatus == fPostStepDoItProc) || cond == Forced || cond == StronglyForced ||
        cond == Conditionally || cond == ExclusivelyForced)
      InvokePSDIP(np);
  }
}

// The index refers to the DoIt vector, not to the proposal order. The track is updated after each
// process, so the next one starts from the changed energy, direction and status.
void G4SteppingManager::InvokePSDIP(std::size_t np) {
  G4ProcessManager* pm = fTrack->GetDefinition()->GetProcessManager();
  G4VProcess* proc = (*pm->GetPostStepProcessVector(typeDoIt))[static_cast<G4int>(np)];
  fParticleChange = proc->PostStepDoIt(*fTrack, *fStep);
  fParticleChange->UpdateStepForPostStep(fStep);
  fStep->UpdateTrack();
  CollectSecondaries(proc);
  fTrack->SetTrackStatus(fParticleChange->GetTrackStatus());
}

// Prints step number, x, y, z (mm), kinetic energy and energy deposit (MeV), step length and track
// length (mm), next volume and limiting process. It is called after the track was updated, so the
// values are those at the end of the step. snprintf cuts off a line too long for the buffer.
void G4SteppingManager::PrintStep() const {
  const G4StepPoint* post = fStep->GetPostStepPoint();
  const G4VProcess* proc = post->GetProcessDefinedStep();
  G4VPhysicalVolume* next = fTrack->GetNextVolume();
  char line[256];
  std::snprintf(line, sizeof line, "%5d %10.4g %10.4g %10.4g %10.4g %10.4g %10.4g %10.4g  %-12s %s",
                fTrack->GetCurrentStepNumber(), post->GetPosition().x() / mm, post->GetPosition().y() / mm,
                post->GetPosition().z() / mm, fTrack->GetKineticEnergy() / MeV,
                fStep->GetTotalEnergyDeposit() / MeV, fStep->GetStepLength() / mm, fTrack->GetTrackLength() / mm,
                next ? next->GetName().c_str() : "OutOfWorld",
                fStepStatus == fGeomBoundary || fStepStatus == fWorldBoundary ? "Transportation"
                : proc                                                   ? proc->GetProcessName().c_str()
                                                                         : "UserLimit");
  G4cout << line << G4endl;
}

// ------------------------------------------------------ primaries, events

G4PrimaryParticle::G4PrimaryParticle(const G4ParticleDefinition* code) { SetParticleDefinition(code); }

// The definition comes first because SetMomentum() needs the mass to work out the kinetic energy.
G4PrimaryParticle::G4PrimaryParticle(const G4ParticleDefinition* code, G4double px, G4double py, G4double pz) {
  SetParticleDefinition(code);
  SetMomentum(px, py, pz);
}

// Each particle deletes its successor, so deleting the first one frees the whole list.
G4PrimaryParticle::~G4PrimaryParticle() { delete nextParticle; }

void G4PrimaryParticle::SetParticleDefinition(const G4ParticleDefinition* pdef) {
  G4code = pdef;
  // A null definition leaves mass and charge as they were; ProcessOneEvent() skips such a particle
  // with a warning.
  if (pdef) {
    mass = pdef->GetPDGMass();
    charge = pdef->GetPDGCharge();
  }
}

G4int G4PrimaryParticle::GetPDGcode() const { return G4code ? G4code->GetPDGEncoding() : 0; }

G4ThreeVector G4PrimaryParticle::GetMomentum() const { return direction * GetTotalMomentum(); }

// Momentum is not stored but derived from kinetic energy and mass as sqrt(T(T + 2m)): T = 2 and m
// = 3 give sqrt(2 * 8) = 4. A negative mass counts as 0.
G4double G4PrimaryParticle::GetTotalMomentum() const {
  const G4double m = mass > 0 ? mass : 0;
  return std::sqrt(kinE * (kinE + 2 * m));
}

// Stores the momentum as direction and kinetic energy, the inverse of GetTotalMomentum(): p = 4
// and m = 3 give 5 - 3 = 2. A later change of the mass therefore keeps the kinetic energy and
// changes the momentum.
void G4PrimaryParticle::SetMomentum(G4double px, G4double py, G4double pz) {
  const G4ThreeVector p(px, py, pz);
  const G4double m = mass > 0 ? mass : 0;
  // A zero vector has no direction, so the previous one is kept and the kinetic energy becomes 0.
  if (p.mag2() > 0) direction = p.unit();
  kinE = std::sqrt(p.mag2() + m * m) - m;
}

// Appends at the end of the list by passing the particle on from link to link.
void G4PrimaryParticle::SetNext(G4PrimaryParticle* np) {
  if (!nextParticle) nextParticle = np;
  else nextParticle->SetNext(np);
}

G4PrimaryVertex::G4PrimaryVertex(G4ThreeVector xyz, G4double t0) : X0(xyz.x()), Y0(xyz.y()), Z0(xyz.z()), T0(t0) {}

G4PrimaryVertex::G4PrimaryVertex(G4double x0, G4double y0, G4double z0, G4double t0) : X0(x0), Y0(y0), Z0(z0), T0(t0) {}

// Frees the vertex's particles and, through the chain, the vertices after it.
G4PrimaryVertex::~G4PrimaryVertex() {
  delete theParticle;
  delete nextVertex;
}

// Takes ownership of the particle. The tail pointer lets it be appended without walking the list
// from the start.
void G4PrimaryVertex::SetPrimary(G4PrimaryParticle* pp) {
  if (!theParticle) theParticle = pp;
  else theTail->SetNext(pp);
  theTail = pp;
  ++numberOfParticle;
}

// Walks i links along the list. An index past the end gives null, and a negative one gives the
// first particle.
G4PrimaryParticle* G4PrimaryVertex::GetPrimary(G4int i) const {
  G4PrimaryParticle* p = theParticle;
  for (G4int k = 0; p && k < i; ++k) p = p->GetNext();
  return p;
}

// tailVertex is the last vertex appended through this one, so later calls hand the new vertex
// directly to it.
void G4PrimaryVertex::SetNext(G4PrimaryVertex* nv) {
  if (!nextVertex) nextVertex = nv;
  else tailVertex->SetNext(nv);
  tailVertex = nv;
}

// Deletes the first vertex, which takes the rest of the chain and the particles with it.
G4Event::~G4Event() { delete thePrimaryVertex; }

// The event owns the vertex from here on. Vertices keep the order in which they were added, and
// ProcessOneEvent() creates the primary tracks in that order.
void G4Event::AddPrimaryVertex(G4PrimaryVertex* v) {
  if (!thePrimaryVertex) thePrimaryVertex = v;
  else thePrimaryVertexTail->SetNext(v);
  thePrimaryVertexTail = v;
  ++numberOfPrimaryVertex;
}

// Counts from 0 along the chain: with two vertices, 1 gives the second and 2 gives null.
G4PrimaryVertex* G4Event::GetPrimaryVertex(G4int i) const {
  G4PrimaryVertex* v = thePrimaryVertex;
  for (G4int k = 0; v && k < i; ++k) v = v->GetNext();
  return v;
}
