#pragma once

#include "G4ParticleDefinition.hh"

G4_PARTICLE_SINGLETON(G4AntiNeutrinoMu, G4ParticleDefinition, AntiNeutrinoMu)
