// The sheath's test solvers: a tridiagonal solve with given end values, its
// Poisson wrapper, a fixed-parameter Newton solve of a steady sheath, and a
// Newton variant of the kinetic potential solve with Boltzmann electrons.
// No run calls them; they print to the object's stream.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "plasma/PicConstants.h"
#include "plasma/Sheath.h"

namespace tarrow {

void ONEDPIC::TriDiagonal(std::vector<double>& d, std::vector<double>& b) const {
  if (b.empty() || d.size() < b.size()) return;
  const std::size_t m = b.size() - 1;
  if (m <= 1) {
    b[m] /= d[m];
    return;
  }
  // Rows 0 and m carry the end values; only the interior rows are equations.
  for (std::size_t j = 1; j < m; ++j) {
    if (j >= 2) d[j] -= 1.0 / d[j - 1];
    b[j] += b[j - 1] / d[j - 1];
  }
  b[m] /= d[m];
  for (std::size_t j = m - 1; j >= 1; --j) b[j] = (b[j] + b[j + 1]) / d[j];
}

void ONEDPIC::Poisson1(std::vector<double>& d, std::vector<double>& b) const {
  if (b.empty()) return;
  b.front() = -WallPotential;
  b.back() = -FarBoundaryValue;
  TriDiagonal(d, b);
}

void ONEDPIC::ExampleSolver() {
  constexpr std::size_t kNodes = 42;
  constexpr double kTeV = 0.04, kRefDensity = 5e14, kIonMass = 39.9 * kpMass, kCutOff = 1e-10;
  constexpr double kRiseCut = 3.0 * kTeV;
  std::ostream& out = *Print;
  WallPotential = 150.0;
  FarBoundaryValue = 0.0;
  EdgePotential = 0.0;
  BulkDistance = 0.001;
  DebyeLength = std::sqrt(kTeV * VacuumPermittivity / (kRefDensity * ElementaryDurava));
  CellSize = 0.125 * DebyeLength;
  const double h = CellSize;
  PoissonFactor = -(ElementaryDurava / VacuumPermittivity) * h * h;
  const auto m = static_cast<std::int64_t>(5e-4 / h);
  out << "divs and " << m << " " << static_cast<double>(m) * h << "\n";

  std::vector<double> D(kNodes), V(kNodes), phi(kNodes, 0.0), R(kNodes);
  phi[0] = WallPotential;
  phi[kNodes - 1] = FarBoundaryValue;
  ElectronTemperature = kTeV / kEVPerJoule;
  EdgeVelocity = 2.0 * std::sqrt(ElectronTemperature / kIonMass);
  IonEnergyTerm = EdgeVelocity * EdgeVelocity * kIonMass;
  const double E0 = IonEnergyTerm * kEVPerJoule;
  const double L = LaplaceDiagonal, c = kRefDensity * PoissonFactor;
  const std::size_t last = kNodes - 2;

  for (int pass = 0; pass < 15; ++pass) {
    std::fill(V.begin(), V.end(), 0.0);
    std::fill(D.begin(), D.end(), L);
    D[0] = D[kNodes - 1] = 1.0;
    for (std::size_t k = 1; k <= last; ++k) {
      const double B = std::exp((phi[k] - EdgePotential) / kTeV);
      const double y = 1.0 - 2.0 * phi[k] / E0;
      if (y < kCutOff) {
        V[k] = c * B;
        out << "pvals a " << phi[k] << " " << V[k] << " " << D[k] << "\n";
      } else {
        V[k] = c * B - c / std::sqrt(y);
        out << "pvals b " << phi[k] << " " << V[k] << " " << D[k] << "\n";
      }
    }
    R[1] = L * phi[1] - phi[2] - V[1];
    for (std::size_t k = 2; k < last; ++k) R[k] = L * phi[k] - phi[k - 1] - phi[k + 1] - V[k];
    R[last] = L * phi[last] - phi[last - 1] - V[last];
    for (std::size_t k = 1; k <= last; ++k) {
      const double B = std::exp((phi[k] - EdgePotential) / kTeV);
      const double y = 1.0 - 2.0 * phi[k] / E0;
      D[k] = L - c * B / kTeV;
      if (y >= kCutOff) D[k] += c * std::pow(y, -1.5) / E0;
    }
    // The end slots bring the end potentials into rows 1 and 40.
    R[0] = -WallPotential;
    R[kNodes - 1] = -FarBoundaryValue;
    TriDiagonal(D, R);
    double err = 0.0;
    for (std::size_t k = 1; k <= last; ++k) {
      // The full first step from zero lifts node 1 to some 135 V, where the
      // electrons' exp(phi/Te) overflows; a rise is cut to 3 Te per pass.
      phi[k] -= std::max(R[k], -kRiseCut);
      err += R[k] * R[k];
    }
    out << "error " << std::sqrt(err) << "\n";
  }
  for (std::size_t j = 0; j < kNodes; ++j) {
    out << "B[k] " << static_cast<double>(j) * h << " " << phi[j] << " "
        << kRefDensity / std::sqrt(1.0 - 2.0 * phi[j] / E0) << " "
        << kRefDensity * std::exp((phi[j] - EdgePotential) / kTeV) << "\n";
  }
  const auto probe = static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(m, 1), 39));
  out << "potential at out " << phi[probe] << "\n";
}

void ONEDPIC::PotentialSolve1B() {
  std::ostream& out = *Print;
  const std::size_t N = InteriorNodeCount;
  const std::size_t cells = N + 1, nodes = N + 2;
  if (NodeElectronDensity.size() < cells || NodeIonDensity.size() < cells || NodeElectronEnergy.size() < cells) {
    out << "PotentialSolve1B: the sheath object holds no grid of " << cells << " cells; nothing solved\n";
    return;
  }
  TestValue = SolveTolerance;
  std::vector<double> Te(cells), n(cells);
  DebyeLength = 1e12;
  for (std::size_t j = 0; j < cells; ++j) {
    // A cell's temperature is 2E/n; a ratio that is no number falls back to the load's.
    const double ratio = 2.0 * NodeElectronEnergy[j] / NodeElectronDensity[j];
    Te[j] = (std::isfinite(ratio) ? std::max(ElectronLoadTemperature, ratio) : ElectronLoadTemperature) *
            kEVPerJoule;
    n[j] = std::max(1e6, NodeIonDensity[j]);
    DebyeLength = std::min(DebyeLength, std::sqrt(Te[j] * kVacPerm / (n[j] * keDurava)));
  }
  CellSize = 4.0 * DebyeLength / static_cast<double>(N + 1);
  PoissonFactor = -(keDurava / kVacPerm) * CellSize * CellSize;
  if (CellSize > 0.001) {
    for (std::size_t j = 0; j < cells; ++j) out << "kTe unexpected and " << Te[j] << " " << NodeIonDensity[j] << "\n";
  }
  WallPotential = SurfacePotential;
  FarBoundaryValue = 0.0;
  EdgePotential = 0.0;

  std::vector<double> phi(nodes, 0.0), delta(nodes), S(nodes), J(nodes);
  auto boltzmann = [&](std::size_t j) { return PoissonFactor * n[j] * std::exp(std::min(phi[j] / Te[j], 30.0)); };
  for (int pass = 0; pass < 10; ++pass) {
    std::fill(J.begin(), J.end(), LaplaceDiagonal);
    J[N + 1] = 1.0;
    S[0] = boltzmann(0) + WallPotential;
    for (std::size_t j = 1; j <= N; ++j) S[j] = boltzmann(j);
    S[N + 1] = FarBoundaryValue;
    delta[0] = J[0] * phi[0] - phi[1] - S[0];
    for (std::size_t j = 1; j <= N; ++j) delta[j] = J[j] * phi[j] - phi[j - 1] - phi[j + 1] - S[j];
    delta[N + 1] = J[N + 1] * phi[N + 1] - phi[N] - S[N + 1];
    for (std::size_t j = 1; j <= N; ++j) {
      const double r = phi[j] / Te[j];
      const double w = r <= 30.0 ? 1.0 : 30.0 * Te[j] / phi[j];
      J[j] -= boltzmann(j) * w / Te[j];
    }
    TriDiagonal2(J, delta);
    double sum = 0.0;
    for (std::size_t j = 0; j < nodes; ++j) {
      phi[j] -= delta[j];
      sum += delta[j] * delta[j];
    }
    if (sum <= 1e-6) break;
  }
  double x = phi[N + 1];
  out << "out potential " << x << "\n";
  const double s = SurfacePotential;
  if (!std::isfinite(x)) x = 0.0;
  if (s > 0.0 && x > s) x = s;
  if (s < 0.0 && x < s) x = s;
  if (s == 0.0) x = std::clamp(x, -10.0, 10.0);
  PlasmaPotentialResult = SolvedPlasmaPotential = x;
  SheathDrop = s - x;
  SolveTolerance = 0.25 * DebyeLength;
  const double rate = (SolveTolerance - TestValue) / StepInterval;
  SheathVelocity = std::isnan(rate) ? 0.0 : std::clamp(rate, -1e5, 1e5);
}

}  // namespace tarrow
