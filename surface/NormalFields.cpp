// Normal fields of the elements from their potentials through the coupling
// K, their refresh after each step, the curvature radii and length scales of
// the set-up, and the deposits copied into the solver's records.
#include <algorithm>
#include <cmath>

#include "surface/SurfaceGroup.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

// sum k[j] u[j] for j < n in four interleaved partial sums, added in a fixed
// order: the M^2 refresh then streams the coupling at memory speed, where a
// single running sum waits on every addition.
double RowDot(const double* k, const double* u, std::size_t n) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    s0 += k[j] * u[j];
    s1 += k[j + 1] * u[j + 1];
    s2 += k[j + 2] * u[j + 2];
    s3 += k[j + 3] * u[j + 3];
  }
  for (; j < n; ++j) s0 += k[j] * u[j];
  return (s0 + s1) + (s2 + s3);
}

}  // namespace

std::pair<double, double> SurfacePotentials::EDotN(int r) const {
  const std::vector<double>& U = allPotentials;
  const std::size_t M = normalFields.empty() ? 0 : normalFields[0].size();
  const auto row = static_cast<std::size_t>(r);
  double E = 0.0;
  if (!run.sparseCoupling || kFullEfield > 0.0) {
    if (M > 0) E = RowDot(fieldCoupling.at(row).data(), U.data(), M);
  } else if (run.sharedMatrix) {
    if (fieldCouplingCSR.hashMode) {
      // Every stored entry, by ascending column, as the sum over all j would
      // add them (absent entries add 0).
      std::vector<std::pair<int, double>> entries(fieldCouplingCSR.hashRows.at(row).begin(),
                                                  fieldCouplingCSR.hashRows.at(row).end());
      std::sort(entries.begin(), entries.end());
      for (const auto& [j, k] : entries)
        if (static_cast<std::size_t>(j) < M) E += fieldCouplingCSR.EXT(r, j, 0) * U[static_cast<std::size_t>(j)];
    } else {
      for (std::size_t j = 0; j < M; ++j) E += fieldCouplingCSR.EXT(r, static_cast<int>(j), 0) * U[j];
    }
  } else {
    E = fieldCouplingCSR.EXT(r, r, 0) * U.at(row);
  }
  return {E, E};
}

void SurfacePotentials::GlobalUpdate2() {
  if (normalFields.empty() || normalFields[0].empty()) {
    allFieldsNegative = 1;
    return;
  }
  const std::size_t M = normalFields[0].size();
  std::vector<double>& now = normalFields.at(static_cast<std::size_t>(fieldLevel));
  std::vector<double>& before = normalFields.at(static_cast<std::size_t>(fieldLevelOld));
  for (std::size_t r = 0; r < M; ++r) before[r] = now[r];
  allFieldsNegative = 1;
  for (std::size_t r = 0; r < M; ++r) {
    const double E = EDotN(static_cast<int>(r)).first;
    now[r] = E;
    if (E >= 0.0) allFieldsNegative = 0;
  }
}

void SurfacePotentials::RadiusCurvature() {
  if (!IsControlRank()) return;
  const std::size_t M = allPotentials.size();
  lengthScale.resize(M, 0.0);
  curvatureRadius.resize(M, 0.0);
  // Clamped to [lo, hi]; a NaN stays NaN.
  const auto clamp = [](double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); };
  if (run.sparseCoupling || femSolver) {
    for (std::size_t r = 0; r < M; ++r) lengthScale[r] = clamp(defaultRadius, 0.3, 2.0);
    return;
  }
  // The inverse of the field that a unit potential on every element makes.
  std::fill(allPotentials.begin(), allPotentials.end(), 1.0);
  for (std::size_t r = 0; r < M; ++r) {
    const double q = allPotentials[r] / EDotN(static_cast<int>(r)).first;
    const double radius = q < 0.3 ? 0.3 : (q > 2.0 ? 2.0 : q);
    curvatureRadius[r] = radius;
    const double side = std::sqrt(recordsRef->at(r).area);
    lengthScale[r] = side < radius ? side : radius;
  }
  std::fill(allPotentials.begin(), allPotentials.end(), 0.0);
}

void SurfacePotentials::UpdateLocals() {
  const std::vector<LPROPERTY>& table = *recordsRef;
  const std::size_t N = dielectricRecords.size();
  for (std::size_t i = 0; i < N; ++i) {
    dielectricRecords[i].transportCurrent = table.at(i).transportCurrent;
    dielectricRecords[i].plumeCurrent = table.at(i).plumeCurrent;
  }
  for (std::size_t k = 0; k < conductorRecords.size(); ++k) {
    conductorRecords[k].transportCurrent = table.at(N + k).transportCurrent;
    conductorRecords[k].plumeCurrent = table.at(N + k).plumeCurrent;
  }
}

}  // namespace tarrow
