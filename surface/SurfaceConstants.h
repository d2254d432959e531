// Program-wide constants of the surface model, with their stored values (not
// full-precision ones): the models' results are defined with these. The
// physical constants are core/Globals.h's.
#pragma once

namespace tarrow {

inline constexpr double ke = 2.71828;      // e to six significant figures
inline constexpr double kThresh = 1e-12;   // a zeta density above it counts

}  // namespace tarrow
