#pragma once

#include "G4ParticleDefinition.hh"

G4_PARTICLE_SINGLETON(G4AntiNeutrinoE, G4ParticleDefinition, AntiNeutrinoE)
