#include "plasma/NodeCurl.h"

#include <cstddef>

namespace tarrow {

void CountSubTetVertices(const SubTetTable& table, std::span<const int> nodeSlot, std::span<double> count) {
  for (std::size_t i = 0; i < table.size(); ++i)
    for (const TE4SubStruct& t : table[i])
      for (int n : t.vertexNodes) count[static_cast<std::size_t>(nodeSlot[static_cast<std::size_t>(n)])] += 1.0;
}

namespace {

// Each sub-tetrahedron's curl of F, times V / 4 when `weighted`, added to its
// vertices' slots.
void AddCurls(const SubTetTable& table, std::span<const int> nodeSlot, const std::array<std::span<const double>, 3>& F,
              const std::array<std::span<double>, 3>& curl, bool weighted) {
  for (std::size_t i = 0; i < table.size(); ++i)
    for (const TE4SubStruct& t : table[i]) {
      std::size_t s[4];
      double c[3] = {0.0, 0.0, 0.0};
      for (std::size_t k = 0; k < 4; ++k) {
        s[k] = static_cast<std::size_t>(nodeSlot[static_cast<std::size_t>(t.vertexNodes[k])]);
        // Minus the gradient of vertex k's weight: its outward face vector
        // over 3V (times V / 4: over 12).
        const double f = t.faceAreas[k] / (weighted ? 12.0 : t.volumeTimes3);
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

}  // namespace

void AddSubTetCurls(const SubTetTable& table, std::span<const int> nodeSlot,
                    const std::array<std::span<const double>, 3>& F, const std::array<std::span<double>, 3>& curl) {
  AddCurls(table, nodeSlot, F, curl, false);
}

void AddSubTetVolumes(const SubTetTable& table, std::span<const int> nodeSlot, std::span<double> volume) {
  for (std::size_t i = 0; i < table.size(); ++i)
    for (const TE4SubStruct& t : table[i])
      for (int n : t.vertexNodes)
        volume[static_cast<std::size_t>(nodeSlot[static_cast<std::size_t>(n)])] += t.volumeTimes3 / 12.0;
}

void AddStrongCurls(const SubTetTable& table, std::span<const int> nodeSlot,
                    const std::array<std::span<const double>, 3>& F, const std::array<std::span<double>, 3>& curl) {
  AddCurls(table, nodeSlot, F, curl, true);
}

void AddWeakCurls(const SubTetTable& table, std::span<const int> nodeSlot,
                  const std::array<std::span<const double>, 3>& F, const std::array<std::span<double>, 3>& curl) {
  for (std::size_t i = 0; i < table.size(); ++i)
    for (const TE4SubStruct& t : table[i]) {
      std::size_t s[4];
      double m[3] = {0.0, 0.0, 0.0};
      for (std::size_t k = 0; k < 4; ++k) {
        s[k] = static_cast<std::size_t>(nodeSlot[static_cast<std::size_t>(t.vertexNodes[k])]);
        for (std::size_t a = 0; a < 3; ++a) m[a] += 0.25 * F[a][s[k]];
      }
      for (std::size_t k = 0; k < 4; ++k) {
        // V mean(F) x grad(lambda_k) = (A u / 3) x mean(F), u the outward normal.
        const double f = t.faceAreas[k] / 3.0;
        const double g[3] = {t.faceNormals[k][0] * f, t.faceNormals[k][1] * f, t.faceNormals[k][2] * f};
        curl[0][s[k]] += g[1] * m[2] - g[2] * m[1];
        curl[1][s[k]] += g[2] * m[0] - g[0] * m[2];
        curl[2][s[k]] += g[0] * m[1] - g[1] * m[0];
      }
    }
}

}  // namespace tarrow
