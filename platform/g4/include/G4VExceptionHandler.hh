// User handler of toolkit exceptions; constructing one installs it in the
// state manager. Notify returns true when the program is to be aborted.
#pragma once

#include "globals.hh"

class G4VExceptionHandler {
 public:
  G4VExceptionHandler();
  virtual ~G4VExceptionHandler();
  virtual G4bool Notify(const char* originOfException, const char* exceptionCode, G4ExceptionSeverity severity,
                        const char* description) = 0;
};
