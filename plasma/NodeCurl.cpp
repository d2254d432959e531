#include "plasma/NodeCurl.h"

#include <cstddef>

namespace tarrow {

void CountSubTetVertices(const SubTetTable& table, std::span<const int> nodeSlot, std::span<double> count) {
  for (std::size_t i = 0; i < table.size(); ++i)
    for (const TE4SubStruct& t : table[i])
      for (int n : t.vertexNodes) count[static_cast<std::size_t>(nodeSlot[static_cast<std::size_t>(n)])] += 1.0;
}

void AddSubTetCurls(const SubTetTable& table, std::span<const int> nodeSlot,
                    const std::array<std::span<const double>, 3>& F, const std::array<std::span<double>, 3>& curl) {
  for (std::size_t i = 0; i < table.size(); ++i)
    for (const TE4SubStruct& t : table[i]) {
      std::size_t s[4];
      double c[3] = {0.0, 0.0, 0.0};
      for (std::size_t k = 0; k < 4; ++k) {
        s[k] = static_cast<std::size_t>(nodeSlot[static_cast<std::size_t>(t.vertexNodes[k])]);
        // Minus the gradient of vertex k's weight: its outward face vector over 3V.
        const double f = t.faceAreas[k] / t.volumeTimes3;
        const double g[3] = {t.faceNormals[k][0] * f, t.faceNormals[k][1] * f, t.faceNormals[k][2] * f};
        const double v[3] = {F[0][s[k]], F[1][s[k]], F[2][s[k]]};
        c[0] += g[1] * v[2] - g[2] * v[1];
        c[1] += g[2] * v[0] - g[0] * v[2];
        c[2] += g[0] * v[1] - g[1] * v[0];
      }
      for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t a = 0; a < 3; ++a) curl[a][s[k]] -= c[a];
    }
}

}  // namespace tarrow
