#pragma once

#include "G4ParticleDefinition.hh"

G4_PARTICLE_SINGLETON(G4Proton, G4ParticleDefinition, Proton)
