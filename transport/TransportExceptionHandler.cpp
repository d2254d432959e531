#include "transport/TransportExceptionHandler.h"

#include <ostream>
#include <stdexcept>

#include "G4RunManager.hh"
#include "G4StateManager.hh"
#include "core/Globals.h"

// The toolkit leaves a deleted handler installed.
TransportExceptionHandler::~TransportExceptionHandler() {
  G4StateManager* sm = G4StateManager::GetStateManager();
  if (sm->GetExceptionHandler() == this) sm->SetExceptionHandler(nullptr);
}

G4bool TransportExceptionHandler::Notify(const char* origin, const char* code, G4ExceptionSeverity severity,
                                        const char* description) {
  const std::string what = std::string(code ? code : "") + " issued by " + (origin ? origin : "") + ": " +
                           (description ? description : "");
  if (severity == JustWarning) {
    G4cerr << "Toolkit warning " << what << G4endl;
    return false;
  }
  G4RunManager* rm = G4RunManager::GetRunManager();
  if (severity == EventMustBeAborted) {
    G4cerr << "Toolkit event abort " << what << G4endl;
    if (rm) rm->AbortEvent();
    return false;
  }
  const std::string message = "The transport toolkit stopped: " + what;
  *kGCout << message << std::endl;
  if (fFailure) fFailure->Fail(message);
  const G4ApplicationState state = G4StateManager::GetStateManager()->GetCurrentState();
  const bool inRun = state == G4State_GeomClosed || state == G4State_EventProc;
  if (inRun || severity == RunMustBeAborted) {
    if (rm) rm->AbortRun();
    return false;
  }
  throw std::runtime_error(message);
}
