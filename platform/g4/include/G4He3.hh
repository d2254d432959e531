#pragma once

#include "G4Ions.hh"

G4_PARTICLE_SINGLETON(G4He3, G4Ions, He3)
