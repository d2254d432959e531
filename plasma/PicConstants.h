// Limits of the particle model that are no physical constants (those are
// core/Globals.h's).
#pragma once

#include "core/Globals.h"

namespace tarrow {

inline constexpr double kSpeedCap = 0.995 * clight;  // every computed speed is capped here, m/s
inline constexpr double kZeroEnergySpeed = 1e-6;     // speed of a particle drawn with zero energy, m/s
inline constexpr double kWeightFloor = 1e-24;        // smallest weight a moment or merge divides by

}  // namespace tarrow
