// Thermal particles drawn in every element of a root's mesh, the same on
// every rank, for checks that compare rank counts.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "root/ReadNew.h"

namespace tarrow::test {

struct Drawn {
  int element;
  double p[3], v[3], w;  // position, velocity (normal, `spread` per axis), weight in [1, 2)
};

// `perElement` in each element; barycentric weights u + margin (u uniform),
// so that a margin keeps the points off the faces.
inline std::vector<Drawn> ThermalBox(const ReadNew& r, int perElement, double spread, std::uint64_t seed,
                                     double margin = 0.0) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> n(0.0, spread);
  std::vector<Drawn> out;
  for (int e = 0; e < static_cast<int>(r.volumeElements.size()); ++e)
    for (int i = 0; i < perElement; ++i) {
      Drawn d{e, {0, 0, 0}, {n(g), n(g), n(g)}, 1.0 + u(g)};
      double l[4] = {margin + u(g), margin + u(g), margin + u(g), margin + u(g)}, s = 0.0;
      for (double x : l) s += x;
      const auto& row = r.volumeElements[static_cast<std::size_t>(e)];
      for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t c = 0; c < 3; ++c) d.p[c] += l[k] / s * r.meshNodeCoords[static_cast<std::size_t>(row[k])][c];
      out.push_back(d);
    }
  return out;
}

}  // namespace tarrow::test
