#include "G4ios.hh"

// Built on the standard streams' buffers, so that rdbuf(nullptr) on these
// leaves std::cout and std::cerr untouched.
std::ostream G4cout(std::cout.rdbuf());
std::ostream G4cerr(std::cerr.rdbuf());
