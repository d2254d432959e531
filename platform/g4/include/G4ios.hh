// The toolkit's output streams. They write to the standard streams; giving
// G4cout no buffer (rdbuf(nullptr)) drops everything printed through it.
#pragma once

#include <iostream>

extern std::ostream G4cout;
extern std::ostream G4cerr;

#define G4endl std::endl
