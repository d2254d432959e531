#pragma once

#include "G4Ions.hh"

G4_PARTICLE_SINGLETON(G4GenericIon, G4Ions, GenericIon)
