// Random numbers come from the CLHEP engine singleton. The run manager makes
// CLHEP::MTwistEngine the default engine.
#pragma once

#include "CLHEP/Random/Randomize.h"

#define G4Random CLHEP::HepRandom
#define G4RandFlat CLHEP::RandFlat
#define G4RandGauss CLHEP::RandGaussQ
#define G4RandExponential CLHEP::RandExponential
#define G4UniformRand() CLHEP::HepRandom::getTheEngine()->flat()
