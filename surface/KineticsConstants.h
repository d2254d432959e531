// Constants of the surface chemistry's reactor inputs. The conversions are
// those the reactor files and their stored results were made with (a
// temperature of 2 eV is 23209.05 K), so they stay apart from the
// program-wide CODATA values.
#pragma once

namespace tarrow {

inline constexpr double kKineticsKelvinPerEV = 11604.525;  // K per eV
inline constexpr double kKineticsEVPerJoule = 6.242e18;    // eV per J
inline constexpr double kKineticsKelvinPerJoule = kKineticsKelvinPerEV * kKineticsEVPerJoule;
inline constexpr double kReactorSurfaceDensity = 2.2050716648291067e28;  // 1/m3

}  // namespace tarrow
