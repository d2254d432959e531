// The sheath's implicit-midpoint drivers: a self-contained run of fixed
// length that solves particles and field together, and a periodic step with
// the field correction of the particle current.
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "plasma/PicConstants.h"
#include "plasma/Sheath.h"

namespace tarrow {

namespace {

constexpr std::uint32_t kNoGrid = std::numeric_limits<std::uint32_t>::max();
constexpr int kBetaSteps = 50000;
constexpr double kBetaStep = 1e-10;      // s
constexpr double kBetaInterval = 1e-4;   // s, set but not read
constexpr int kMostPasses = 10;
constexpr double kSettled = 1e-8;        // V, mean absolute potential change
constexpr int kPrintEvery = 500;

// Mean absolute difference over the nodes.
double MeanChange(const std::vector<double>& a, const std::vector<double>& b) {
  const std::size_t m = std::min(a.size(), b.size());
  double d = 0.0;
  for (std::size_t i = 0; i < m; ++i) d += std::abs(a[i] - b[i]);
  return m == 0 ? 0.0 : d / static_cast<double>(m);
}

}  // namespace

void ONEDPIC::PICControlBeta() {
  if (!Loaded("PICControlBeta")) return;
  const std::uint32_t n = InteriorNodeCount;
  const std::size_t nodes = static_cast<std::size_t>(n) + 2;
  std::ostream& out = *Print;
  StepInterval = kBetaInterval;
  EnsureRoom(ParticleCount);
  std::copy_n(ParticlePosition.begin(), ParticleCount, OldPosition.begin());
  std::copy_n(ParticleVelocityX.begin(), ParticleCount, OldVelocityX.begin());
  PotentialSolve1();
  EfieldSolve1();
  double t = 0.0;
  for (int j = 0; j < kBetaSteps; ++j) {
    const bool report = j % kPrintEvery == 0;
    SubStep = kBetaStep;
    DebyeLength = SheathDefaults::kDebyeLength;
    for (std::size_t c = 0; c <= n && c < NodeElectronDensity.size(); ++c) {
      // One degree of freedom: the x energy density is n kT / 2.
      const double ratio = 2.0 * NodeElectronEnergy[c] / NodeElectronDensity[c];
      if (std::isnan(ratio)) continue;
      const double T = std::max(ElectronLoadTemperature, ratio);
      const double ni = std::max(1e6, NodeIonDensity[c]);
      DebyeLength = std::min(DebyeLength, std::sqrt(kEVPerJoule * T * kVacPerm / (ni * keDurava)));
    }
    const double stepTaken = SubStep;
    Flush();
    OldPotential = Potential;
    for (int pass = 0; pass < kMostPasses; ++pass) {
      DuravaDensity.assign(nodes, 0.0);
      const std::vector<double> P = Potential;
      for (std::uint32_t k = 0; k < ParticleCount; ++k) {
        const double xh = OldPosition[k] + 0.5 * kBetaStep * ParticleVelocityX[k];
        ParticlePosition[k] = xh;
        const double E = EFvalue(xh);
        ParticleVelocityX[k] = 0.5 * (E * kBetaStep * ParticleDurava[k] / ParticleMass[k] + 2.0 * OldVelocityX[k]);
        Scatter(xh, 0.0, ParticleWeight[k] * ParticleStepFraction[k] * ParticleDurava[k]);
      }
      PotentialSolve1();
      const double d = MeanChange(P, Potential);
      EfieldSolve2();
      if (report) out << "diff value " << d << std::endl;
      if (d < kSettled) break;
    }
    EfieldSolve2();
    for (std::uint32_t k = 0; k < ParticleCount; ++k) {
      ParticlePosition[k] = 2.0 * ParticlePosition[k] - OldPosition[k];
      ParticleVelocityX[k] = 2.0 * ParticleVelocityX[k] - OldVelocityX[k];
    }
    t += stepTaken;
    if (report) {
      out << "time integral and " << j << "/" << kBetaSteps << " " << GridSpacing << " " << DebyeLength << " " << t
          << " " << SubStep << std::endl;
      out << tintegral1 << " " << tintegral2 << std::endl;
      out << "and one" << std::endl;
      ConserveCheck();
      out << "and two" << std::endl;
      WriteOneDResults();
      out << "and three" << std::endl;
    }
  }
  out << "write results" << std::endl;
  WriteOneDResults();
  out << "next phase" << std::endl;
}

void ONEDPIC::ThetaIterate(double dt) {
  if (!Loaded("ThetaIterate")) return;
  const std::uint32_t n = InteriorNodeCount;
  const std::size_t nodes = static_cast<std::size_t>(n) + 2;
  const double L = DomainLength;
  if (OldPosition.size() < ParticleCount || OldVelocityX.size() < ParticleCount || OldPotential.size() < nodes) {
    *Print << "ThetaIterate: the start of the step (old positions, velocities, potential) is not set; nothing changed\n";
    return;
  }
  const auto wrap = [L](double x) { return x <= 0.0 ? x + L : x >= L ? x - L : x; };
  const auto writeCorrection = [&] {
    const std::vector<double> G = CurrentCorrection(dt);
    if (!SplineField) return;
    for (auto* c : {&CorrectionCubicA, &CorrectionCubicB, &CorrectionCubicC, &CorrectionCubicD})
      c->assign(nodes - 1, 0.0);
    AddCorrectionCubics(G);
  };
  for (int pass = 0; pass < kMostPasses; ++pass) {
    const std::vector<double> P = Potential;
    DuravaDensity.assign(nodes, 0.0);
    if (StepFractionLimit) CellCrossingSpeed = GridSpacing / dt;
    for (std::uint32_t k = 0; k < ParticleCount; ++k) {
      const double xh = OldPosition[k] + 0.5 * dt * ParticleVelocityX[k];
      const double E = EFvalue(xh);  // at the unwrapped position
      ParticleVelocityX[k] = 0.5 * (E * dt * ParticleDurava[k] / ParticleMass[k] + 2.0 * OldVelocityX[k]);
      ParticlePosition[k] = wrap(xh);
      Scatter(ParticlePosition[k], 0.0, ParticleWeight[k] * ParticleStepFraction[k] * ParticleDurava[k]);
    }
    PotentialSolve1();
    const double d = MeanChange(P, Potential);
    *Print << "diff value " << d << std::endl;
    if (d < kSettled) break;
    writeCorrection();
  }
  for (std::uint32_t k = 0; k < ParticleCount; ++k) {
    ParticlePosition[k] = wrap(2.0 * ParticlePosition[k] - OldPosition[k]);
    ParticleVelocityX[k] = 2.0 * ParticleVelocityX[k] - OldVelocityX[k];
  }
  for (std::size_t i = 0; i < nodes; ++i) Potential[i] = 2.0 * Potential[i] - OldPotential[i];
  for (auto* c : {&CorrectionCubicA, &CorrectionCubicB, &CorrectionCubicC, &CorrectionCubicD})
    c->assign(nodes - 1, 0.0);
  SlopeCubics();
  writeCorrection();
}

}  // namespace tarrow
