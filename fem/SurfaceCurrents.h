// Pieces of the surface current sources: the environment currents of the
// surface elements enter the potential equation as volume sources in the
// elements under the surface, with their derivative by the potential.
#pragma once

#include <array>
#include <map>
#include <vector>

namespace tarrow {

// The bracket [lo, hi] and its width h over which the derivative of the
// surface current at potential w is taken: a central difference of +-0.01 V
// (+-1 % from 1 V in size), or, for -10 V < w <= -0.01 V, the secant from 0 V.
struct CurrentBracket {
  double lo, hi, h;
};
CurrentBracket DerivativeBracket(double w);

// (I(hi) - I(lo)) / h for a current density I(phi).
template <class Current>
double CurrentSlope(Current&& current, double w) {
  const CurrentBracket b = DerivativeBracket(w);
  return (current(b.hi) - current(b.lo)) / b.h;
}

// The current and slope of one surface element (area `area`) into the volume
// elements listed for its boundary row: every entry but the first shares it
// by volume, a single entry takes it all; later writes win.
void DistributeSurfaceCurrent(const std::vector<int>& elements, double area, double current, double slope,
                              double slopeWeight, const std::vector<double>& elementVolumes,
                              std::vector<double>& source, std::vector<double>& sourceSlope);

// The volume the field's basis functions integrate over a volume element
// (4, 6 or 8 nodes, the body last), that of its isoparametric map: for a
// wedge or hexahedron with warped faces it is not that of a split into
// tetrahedra. 0 for other rows.
double BasisVolume(const std::vector<std::array<double, 3>>& coords, const std::vector<int>& row);

}  // namespace tarrow
