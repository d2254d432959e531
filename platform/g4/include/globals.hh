// Common definitions of the toolkit interface: types, strings, streams and
// the exception entry point.
//
// G4Exception prints its report on G4cerr. A warning returns; an event or
// run abort marks the current event or run aborted and returns; a fatal
// severity (or a handler asking to abort) throws std::runtime_error carrying
// the report, so that the caller can stop every rank in order: this layer
// never ends the process itself.
#pragma once

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <sstream>

#include "G4ExceptionSeverity.hh"
#include "G4String.hh"
#include "G4Types.hh"
#include "G4ios.hh"

using G4ExceptionDescription = std::ostringstream;

void G4Exception(const char* originOfException, const char* exceptionCode, G4ExceptionSeverity severity,
                 const char* description);
void G4Exception(const char* originOfException, const char* exceptionCode, G4ExceptionSeverity severity,
                 G4ExceptionDescription& description);
void G4Exception(const char* originOfException, const char* exceptionCode, G4ExceptionSeverity severity,
                 G4ExceptionDescription& description, const char* comments);
