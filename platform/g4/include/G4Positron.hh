#pragma once

#include "G4ParticleDefinition.hh"

G4_PARTICLE_SINGLETON(G4Positron, G4ParticleDefinition, Positron)
