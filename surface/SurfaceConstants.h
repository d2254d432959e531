// Program-wide constants of the surface model, with their stored values (not
// full-precision ones): the models' results are defined with these.
#pragma once

namespace tarrow {

inline constexpr double ke = 2.71828;      // e to six significant figures
inline constexpr double kThresh = 1e-12;   // a zeta density above it counts
inline constexpr double kBoltzmann = 1.38e-23;  // J/K, as the wake model takes it
inline constexpr double kKelvinPerEV = 11604.525;

}  // namespace tarrow
