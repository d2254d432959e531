#pragma once

#include "G4ParticleDefinition.hh"

G4_PARTICLE_SINGLETON(G4PionPlus, G4ParticleDefinition, PionPlus)
