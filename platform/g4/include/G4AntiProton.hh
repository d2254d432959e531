#pragma once

#include "G4ParticleDefinition.hh"

G4_PARTICLE_SINGLETON(G4AntiProton, G4ParticleDefinition, AntiProton)
