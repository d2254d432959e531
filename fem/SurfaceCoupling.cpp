/*
 * Projects the electric field onto surface triangles and prepares potentials and normal fields for
 * the surface model. NormalField is the shared projection: SurfaceNormalField averages it over a
 * triangle's nodes, while StoreSurfaceValues keeps it per node. CheckSurfStability runs
 * LimitSurfaceStep on the solved potentials against the old ones. Nothing is kept between calls,
 * and only AgreeAllFieldsNegative involves other ranks.
 */
#include "fem/SurfaceCoupling.h"

#include <cmath>

#include "core/Globals.h"

namespace tarrow {

std::array<double, 3> TriangleNormal(const std::vector<double>& p0, const std::vector<double>& p1,
                                     const std::vector<double>& p2) {
  const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
  std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // The length is twice the triangle's area. Collinear or coinciding corners give 0, and skipping
  // the division then returns the zero vector instead of NaN.
  if (length > 0)
    for (double& c : n) c /= length;
  return n;
}

double NormalField(const GatheredFields& g, int node, const std::array<double, 3>& n) {
  const auto k = static_cast<std::size_t>(node);
  return g.ex[k] * n[0] + g.ey[k] * n[1] + g.ez[k] * n[2];
}

double SurfaceNormalField(const GatheredFields& g, const std::vector<double>& potential,
                          const std::vector<int>& nodes, const std::array<double, 3>& n, double& meanPotential) {
  if (nodes.empty()) return 0.0;
  double field = 0.0, sum = 0.0;
  for (const int k : nodes) {
    field += NormalField(g, k, n);
    sum += potential[static_cast<std::size_t>(k)];
  }
  // A surface triangle's list holds its three nodes.
  meanPotential = sum / 3.0;
  return field / 3.0;
}

double LimitSurfaceStep(double before, double after, double dt) {
  const double d = after - before;
  if (!std::isfinite(d)) return before;
  // From -200 V the rise is capped at 200 V, so the node reaches 0 V at most; from 3 V a solved 20
  // V becomes 8 V. From -1 V with dt = 3 the fall may be 6000 V.
  const double up = before < -10.0 ? std::fabs(before) : (before < 5.0 ? 5.0 : 1.0);
  const double down = before >= 0.0 ? -50.0 : (dt <= 1.0 ? -2000.0 : -2000.0 * dt);
  if (d >= up) return before + up;
  if (d <= down) return before + down;
  return after;
}

void CheckSurfStability(std::vector<double>& potential, const std::vector<double>& potentialOld,
                        const std::vector<std::vector<int>>& elementNodes, double dt) {
  for (const auto& nodes : elementNodes)
    for (const int node : nodes) {
      // A node shared by several elements is limited more than once, but against the same
      // potentialOld, so later passes return the first result.
      const auto k = static_cast<std::size_t>(node);
      potential[k] = LimitSurfaceStep(potentialOld[k], potential[k], dt);
    }
}

double GroundPotential(const std::vector<double>& potential, const std::vector<std::vector<int>>& volumeElements,
                       int groundBody) {
  double sum = 0.0;
  std::size_t count = 0;
  for (const auto& row : volumeElements) {
    if (row.empty() || row.back() != groundBody) continue;
    // The mean is over entries, not distinct nodes: two tetrahedra sharing a face give 8 entries,
    // and the three shared nodes weigh double.
    for (std::size_t i = 0; i + 1 < row.size(); ++i) sum += potential[static_cast<std::size_t>(row[i])];
    count += row.size() - 1;
  }
  return count ? sum / static_cast<double>(count) : 0.0;
}

int StoreSurfaceValues(const GatheredFields& g, const std::vector<SurfaceElementRef>& elements,
                       const std::vector<std::vector<int>>& boundaryElements,
                       const std::unordered_map<int, int>& remeshNodeMap,
                       std::map<int, double>& surfaceValues, int allNegative) {
  for (const SurfaceElementRef& e : elements) {
    const std::vector<int>& row = boundaryElements[static_cast<std::size_t>(e.boundaryRow)];
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      const int h = e.conductor ? row[i] : Substituted(remeshNodeMap, row[i]);
      const double v = NormalField(g, h, e.normal);
      surfaceValues[h] = v;
      // The flag is only cleared, never set; a field of exactly 0 clears it too.
      if (v >= 0) allNegative = 0;
    }
  }
  return allNegative;
}

int AgreeAllFieldsNegative(int controlValue, const FemMatrix& part) {
  // A sum over the ranks would latch at 1 on ranks that never cleared it.
  int v = controlValue;
  part.ZeroIntToRank(v);
  return v;
}

}  // namespace tarrow
