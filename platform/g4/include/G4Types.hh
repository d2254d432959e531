// Basic value types of the toolkit interface. One thread per process: the
// thread-local markers are empty.
#pragma once

#include <complex>
#include <cstdint>

using G4double = double;
using G4float = float;
using G4int = int;
using G4long = long;
using G4bool = bool;
using G4complex = std::complex<double>;
using G4Pid_t = int;

#define G4ThreadLocal
#define G4ThreadLocalStatic static
