// Limits of the particle model, and the two derived values it uses most;
// the physical constants themselves are core/Globals.h's.
#pragma once

#include "core/Globals.h"

namespace tarrow {

inline constexpr double kEVPerJoule = 1.0 / keDurava;  // electronvolts in a joule
inline constexpr double clightSq = clight * clight;    // m^2/s^2
inline constexpr double kSpeedCap = 0.995 * clight;  // every computed speed is capped here, m/s
inline constexpr double kZeroEnergySpeed = 1e-6;     // speed of a particle drawn with zero energy, m/s
inline constexpr double kWeightFloor = 1e-24;        // smallest weight a moment or merge divides by

}  // namespace tarrow
