#pragma once

#include "G4ThreeVector.hh"

using G4ParticleMomentum = G4ThreeVector;
