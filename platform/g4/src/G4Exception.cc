#include <cstdlib>

#include "G4StateManager.hh"
#include "G4VExceptionHandler.hh"
#include "globals.hh"
#include "RunAbort.hh"

namespace {

const char* SeverityText(G4ExceptionSeverity severity) {
  switch (severity) {
    case FatalException: return "*** Fatal Exception ***";
    case FatalErrorInArgument: return "*** Fatal Error In Argument ***";
    case RunMustBeAborted: return "*** Run Must Be Aborted ***";
    case EventMustBeAborted: return "*** Event Must Be Aborted ***";
    case JustWarning: return "*** This is just a warning message. ***";
  }
  return "";
}

std::string Report(const char* origin, const char* code, G4ExceptionSeverity severity, const char* description) {
  const bool warning = severity == JustWarning;
  std::ostringstream os;
  os << "\n-------- " << (warning ? "WWWW" : "EEEE") << " ------- G4Exception-START -------- "
     << (warning ? "WWWW" : "EEEE") << " -------\n"
     << "*** G4Exception : " << (code ? code : "") << "\n      issued by : " << (origin ? origin : "") << "\n"
     << (description ? description : "") << "\n"
     << SeverityText(severity) << "\n"
     << "-------- " << (warning ? "WWWW" : "EEEE") << " -------- G4Exception-END --------- "
     << (warning ? "WWWW" : "EEEE") << " -------\n";
  return os.str();
}

}  // namespace

// As in the toolkit: without a handler everything but a warning ends the
// program, and so does a handler's request; abort() unless the state
// manager refuses the abort state.
void G4Exception(const char* origin, const char* code, G4ExceptionSeverity severity, const char* description) {
  G4VExceptionHandler* handler = G4StateManager::GetStateManager()->GetExceptionHandler();
  bool abortProgram = true;
  if (handler) {
    abortProgram = handler->Notify(origin, code, severity, description);
  } else {
    G4cerr << "\n*** ExceptionHandler is not defined ***" << Report(origin, code, severity, description) << G4endl;
    abortProgram = severity != JustWarning;
  }
  if (abortProgram) {
    if (G4StateManager::GetStateManager()->SetNewState(G4State_Abort)) {
      G4cerr << G4endl << "*** G4Exception: Aborting execution ***" << G4endl;
      std::abort();
    }
    G4cerr << G4endl << "*** G4Exception: Abortion suppressed ***" << G4endl
           << "*** No guarantee for further execution ***" << G4endl;
  }
}

namespace g4standin {

namespace {

// The handler the run manager installs when it finds none, as the toolkit's
// run kernel does: fatal severities abort the program, the other two abort
// the run or the event while there is one.
class DefaultExceptionHandler : public G4VExceptionHandler {
 public:
  G4bool Notify(const char* origin, const char* code, G4ExceptionSeverity severity, const char* description) override {
    const G4ApplicationState state = G4StateManager::GetStateManager()->GetCurrentState();
    const std::string report = Report(origin, code, severity, description);
    switch (severity) {
      case FatalException:
      case FatalErrorInArgument: G4cerr << report << G4endl; return true;
      case RunMustBeAborted:
        if (state == G4State_GeomClosed || state == G4State_EventProc) {
          G4cerr << report << G4endl;
          AbortCurrentRun();
        }
        return false;
      case EventMustBeAborted:
        if (state == G4State_EventProc) {
          G4cerr << report << G4endl;
          AbortCurrentEvent();
        }
        return false;
      case JustWarning: G4cout << report << G4endl; return false;
    }
    return false;
  }
};

}  // namespace

G4VExceptionHandler* NewDefaultExceptionHandler() { return new DefaultExceptionHandler; }

}  // namespace g4standin

void G4Exception(const char* origin, const char* code, G4ExceptionSeverity severity,
                 G4ExceptionDescription& description) {
  G4Exception(origin, code, severity, description.str().c_str());
}

void G4Exception(const char* origin, const char* code, G4ExceptionSeverity severity,
                 G4ExceptionDescription& description, const char* comments) {
  description << "\n" << comments;
  G4Exception(origin, code, severity, description);
}

G4VExceptionHandler::G4VExceptionHandler() { G4StateManager::GetStateManager()->SetExceptionHandler(this); }

// As in the toolkit, a handler stays installed after its end: whoever
// deletes one resets the state manager's handler.
G4VExceptionHandler::~G4VExceptionHandler() = default;
