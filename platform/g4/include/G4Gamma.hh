#pragma once

#include "G4ParticleDefinition.hh"

G4_PARTICLE_SINGLETON(G4Gamma, G4ParticleDefinition, Gamma)
