// Result rows of a surface of n elements for the surface results
// benchmarks: two materials, two chassis, values that vary by element.
#pragma once

#include <vector>

#include "surface/SurfaceTextResults.h"

namespace bench {

inline std::vector<tarrow::SurfaceResultRow> SurfaceRows(int n) {
  std::vector<tarrow::SurfaceResultRow> rows(static_cast<std::size_t>(n));
  for (int e = 0; e < n; ++e) {
    tarrow::SurfaceResultRow& r = rows[static_cast<std::size_t>(e)];
    r.material = e % 3 ? "Kapton" : "Aluminium";
    r.potential = -1234.5678 + e;
    r.field = 1e3 / (e + 1);
    r.env = r.tribo = r.plume = r.transport = r.bulk = r.photo = 1e-6 * (e % 17);
    r.chassisPotential = -3.0;
    r.sey = r.plasma = r.pey = r.backs = r.barrier = 2e-7;
    r.chassis = 1 + e % 2;
  }
  return rows;
}

}  // namespace bench
