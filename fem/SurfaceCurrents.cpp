#include "fem/SurfaceCurrents.h"

#include <cmath>

namespace tarrow {

CurrentBracket DerivativeBracket(double w) {
  if (std::fabs(w) < 1.0) {
    if (std::fabs(w) < 0.01 || w >= 0) return {w - 0.01, w + 0.01, 0.02};
    return {0.0, w, w};
  }
  if (w >= 0 || w <= -10) {
    const double h = 0.01 * std::fabs(w);
    return {w - h, w + h, (w + h) - (w - h)};
  }
  return {0.0, w, w};
}

void DistributeSurfaceCurrent(const std::vector<int>& elements, double area, double current, double slope,
                              double slopeWeight, const std::vector<double>& elementVolumes,
                              std::vector<double>& source, std::vector<double>& sourceSlope) {
  if (elements.empty()) return;
  // A face's layers are listed from the one on the ground outwards and the
  // current arrives at the exposed face: the layer on the ground takes none,
  // which keeps the charge nearer the face than spread through the coating.
  const std::size_t first = elements.size() >= 2 ? 1 : 0;
  const double shares = elements.size() >= 2 ? static_cast<double>(elements.size() - 1) : 1.0;
  for (std::size_t i = first; i < elements.size(); ++i) {
    const auto v = static_cast<std::size_t>(elements[i]);
    source[v] = current * area / (elementVolumes[v] * shares);
    sourceSlope[v] = area * slopeWeight * slope / (elementVolumes[v] * shares);
  }
}

namespace {

using P3 = std::array<double, 3>;

double Det(const P3& a, const P3& b, const P3& c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

}  // namespace

double BasisVolume(const std::vector<std::array<double, 3>>& coords, const std::vector<int>& row) {
  if (row.empty()) return 0.0;
  const std::size_t n = row.size() - 1;
  const auto X = [&](std::size_t i) { return coords.at(static_cast<std::size_t>(row[i])); };
  const auto minus = [](const P3& a, const P3& b) { return P3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
  // Two Gauss points on [0, 1] integrate the Jacobians exactly: a wedge's is
  // linear over its triangle and quadratic along its axis, a trilinear
  // hexahedron's quadratic in each direction.
  const double g[2] = {0.5 - 0.5 / std::sqrt(3.0), 0.5 + 0.5 / std::sqrt(3.0)};
  double sum = 0.0;
  if (n == 4) {
    sum = Det(minus(X(1), X(0)), minus(X(2), X(0)), minus(X(3), X(0))) / 6.0;
  } else if (n == 6) {
    for (const double t : g) {
      P3 dr{}, ds{}, dt{};
      for (std::size_t c = 0; c < 3; ++c) {
        dr[c] = (1 - t) * (X(1)[c] - X(0)[c]) + t * (X(4)[c] - X(3)[c]);
        ds[c] = (1 - t) * (X(2)[c] - X(0)[c]) + t * (X(5)[c] - X(3)[c]);
        dt[c] = (X(3)[c] - X(0)[c] + X(4)[c] - X(1)[c] + X(5)[c] - X(2)[c]) / 3.0;  // at the centroid
      }
      sum += 0.25 * Det(dr, ds, dt);  // triangle 1/2, Gauss 1/2
    }
  } else if (n == 8) {
    // Corner (i, j, k) along (r, s, t): bottom ring 0-3, top ring 4-7.
    constexpr std::size_t kIndex[2][2][2] = {{{0, 4}, {3, 7}}, {{1, 5}, {2, 6}}};
    for (const double r : g)
      for (const double s : g)
        for (const double t : g) {
          const double R[2] = {1 - r, r}, S[2] = {1 - s, s}, T[2] = {1 - t, t};
          P3 dr{}, ds{}, dt{};
          for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
              for (int k = 0; k < 2; ++k) {
                const P3& p = X(kIndex[i][j][k]);
                for (std::size_t c = 0; c < 3; ++c) {
                  dr[c] += (i ? 1.0 : -1.0) * S[j] * T[k] * p[c];
                  ds[c] += R[i] * (j ? 1.0 : -1.0) * T[k] * p[c];
                  dt[c] += R[i] * S[j] * (k ? 1.0 : -1.0) * p[c];
                }
              }
          sum += 0.125 * Det(dr, ds, dt);
        }
  }
  return std::fabs(sum);
}

}  // namespace tarrow
