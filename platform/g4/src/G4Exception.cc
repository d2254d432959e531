#include <stdexcept>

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
    case IgnoreTheIssue: return "*** This is just a message for your information. ***";
  }
  return "";
}

std::string Report(const char* origin, const char* code, G4ExceptionSeverity severity, const char* description) {
  const bool warning = severity == JustWarning || severity == IgnoreTheIssue;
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

void G4Exception(const char* origin, const char* code, G4ExceptionSeverity severity, const char* description) {
  G4VExceptionHandler* handler = G4StateManager::GetStateManager()->GetExceptionHandler();
  const std::string report = Report(origin, code, severity, description);
  bool abortProgram = false;
  if (handler) {
    abortProgram = handler->Notify(origin, code, severity, description);
  } else {
    G4cerr << report << G4endl;
    abortProgram = severity == FatalException || severity == FatalErrorInArgument;
  }
  if (abortProgram) throw std::runtime_error(report);
  if (severity == RunMustBeAborted) g4standin::AbortCurrentRun();
  if (severity == EventMustBeAborted) g4standin::AbortCurrentEvent();
}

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

G4VExceptionHandler::~G4VExceptionHandler() {
  G4StateManager* sm = G4StateManager::GetStateManager();
  if (sm->GetExceptionHandler() == this) sm->SetExceptionHandler(nullptr);
}
