// The sheath's step variants beside the live one: bookkeeping without motion,
// a push with a sub-stepped speed-limited velocity, and a predictor-corrector
// push with node tallies that sizes the next sub-step.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>

#include "plasma/Sheath.h"

namespace tarrow {

namespace {

constexpr std::uint32_t kNoGrid = std::numeric_limits<std::uint32_t>::max();

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// The drivers call this before anything else, since they divide by the spacings, index the nodes
// and size the ledger by species. A NaN spacing fails the comparisons as well.
bool ONEDPIC::Loaded(const char* operation) {
  const std::uint32_t n = InteriorNodeCount;
  const std::size_t nodes = static_cast<std::size_t>(n) + 2;
  if (!Species.empty() && n != kNoGrid && GridSpacing > 0.0 && DepositSpacing > 0.0 && Draws != nullptr &&
      Potential.size() >= nodes && ElectricField.size() >= nodes)
    return true;
  *Print << operation << ": the sheath object is not loaded (no species, grid or draws); nothing changed\n";
  return false;
}

// Copies the particles to keep into the parallel Transfer lists, one entry in each list per
// particle, so that one index means the same particle throughout.
void ONEDPIC::BinStore() {
  const double L = DomainLength, dx = GridSpacing;
  const std::uint32_t S = static_cast<std::uint32_t>(Species.size()), n = InteriorNodeCount;
  Transfer.clear();
  for (std::uint32_t k = 0; k < ParticleCount; ++k) {
    const double x = ParticlePosition[k];
    const std::uint32_t s = ParticleSpecies[k];
    // The last cell is refilled, the wall absorbs: neither is kept nor recorded.
    if (!(x > 0.0 && x < L - dx) || s >= S) continue;
    const auto c = std::min<std::uint32_t>(static_cast<std::uint32_t>(x / dx), n);
    // Species vary fastest within a cell: with 2 species, cell 3 and species 1 give bin 7. The
    // test s < S above keeps bins of different cells apart.
    Transfer.Bin.push_back(c * S + s);
    Transfer.Position.push_back(x);
    Transfer.VelocityX.push_back(ParticleVelocityX[k]);
    Transfer.OldPosition.push_back(OldPosition[k]);
    Transfer.OldVelocityX.push_back(OldVelocityX[k]);
    Transfer.VelocityY.push_back(ParticleVelocityY[k]);
    Transfer.VelocityZ.push_back(ParticleVelocityZ[k]);
    Transfer.Zadizi.push_back(ParticleDurava[k]);
    Transfer.Mass.push_back(ParticleMass[k]);
    Transfer.Weight.push_back(ParticleWeight[k]);
    Transfer.StepFraction.push_back(ParticleStepFraction[k]);
    Transfer.Species.push_back(static_cast<double>(s));
  }
}

// Expects BinStore to have filled Transfer. The step is set after Injection and before Renormalize
// and Deposit, so those two run with the new one.
void ONEDPIC::RebuildAndDeposit(double& u, bool adapt) {
  Injection(u);
  OverBudget = false;
  // A speed of 0 gives no finite step: the step stays.
  if (adapt && u > 0.0) SubStep = GridSpacing / u;
  Renormalize();
  OverBudget = false;
  // The deposit skips a particle outside 0 <= x < L; the energy carries the weight.
  Deposit();
  ClearArrivals();
  Transfer.clear();
}

// Positions and velocities are not advanced, yet BinStore still drops the particles at the wall
// and in the last cell. The step length is kept.
void ONEDPIC::Flush() {
  if (!Loaded("Flush")) return;
  const auto t0 = std::chrono::steady_clock::now();
  Ledger.assign(Species.size(), {});
  double u = 0.0;
  if (StepFractionLimit) u = CellCrossingSpeed = GridSpacing / SubStep;
  BinStore();
  RebuildAndDeposit(u, false);
  tintegral1 += SecondsSince(t0);
}

// The acceleration is taken once, at the starting position, and held for the whole step; only the
// speed limit is followed through the 25 parts.
void ONEDPIC::PICSolveLangM(double dt) {
  if (!Loaded("PICSolveLangM")) return;
  Ledger.assign(Species.size(), {});
  double u = 0.0;
  // This is the speed that crosses exactly one cell in dt. Without the limit u starts at 0 and
  // gathers the largest speed instead.
  if (StepFractionLimit) u = CellCrossingSpeed = GridSpacing / dt;
  constexpr int kParts = 25;
  const double h = dt / kParts;
  for (std::uint32_t k = 0; k < ParticleCount; ++k) {
    double x = ParticlePosition[k], vx = ParticleVelocityX[k], f = ParticleStepFraction[k];
    const double a = EFvalue(x) * ParticleDurava[k] / ParticleMass[k];
    if (StepFractionLimit) {
      if (a != 0.0) {
        const double cross = CellCrossingSpeed;
        // The share of the step a particle of speed v is given: 1 up to the crossing speed, 0.25
        // at four times that speed.
        const auto g = [cross](double v) { return std::abs(v) > cross ? cross / std::abs(v) : 1.0; };
        // The loop steps over two parts from the value before last, so it needs two starting
        // values; a single plain step supplies the second. After the 24 passes cur stands at 25 h
        // = dt.
        double prev = vx, cur = vx + h * a * g(vx);
        for (int i = 1; i < kParts; ++i) {
          const double next = prev + 2.0 * h * a * g(cur);
          prev = cur;
          cur = next;
        }
        vx = cur;
      }
      // With this fraction the move f * dt * |vx| is exactly one cell, however fast the particle
      // is.
      if (std::abs(vx) > u) f = u / std::abs(vx);
    } else {
      vx += a * dt;
      u = std::max(u, std::abs(vx));
    }
    x += f * dt * vx;
    ParticlePosition[k] = x;
    ParticleVelocityX[k] = vx;
    ParticleStepFraction[k] = f;
  }
  const auto t0 = std::chrono::steady_clock::now();
  BinStore();
  tintegral2 += SecondsSince(t0);
  RebuildAndDeposit(u, AdaptiveStep);
}

// Pushes the particles in place, without removal or injection. The field at a predicted position
// is blended with the field at the start: ThetaWeight 0 uses the start alone, 0.5 the mean of
// both.
void ONEDPIC::PropagateBeta() {
  if (!Loaded("PropagateBeta")) return;
  const std::uint32_t n = InteriorNodeCount;
  const std::size_t cells = static_cast<std::size_t>(n) + 1;
  NodeElectronDensity.assign(cells, 0.0);
  NodeIonDensity.assign(cells, 0.0);
  NodeElectronEnergy.assign(cells, 0.0);
  const double theta = ThetaWeight, dx = GridSpacing, invV = 1.0 / DepositSpacing;
  double vmax = 0.0;
  for (std::uint32_t k = 0; k < ParticleCount; ++k) {
    const double x0 = ParticlePosition[k], v0 = ParticleVelocityX[k], f = ParticleStepFraction[k];
    const double q = ParticleDurava[k], m = ParticleMass[k], w = ParticleWeight[k];
    const double delta = f * SubStep;
    const double E0 = EFvalue(x0);
    const double xs = x0 + (v0 + E0 * delta * q / m) * delta;
    const double E1 = EFvalue(xs);
    const double vx = v0 + (theta * E1 + (1.0 - theta) * E0) * delta * q / m;
    // The corrected move starts from x0 again; the predicted position xs serves only to sample the
    // field.
    const double x = x0 + vx * delta;
    ParticlePosition[k] = x;
    ParticleVelocityX[k] = vx;
    // The old speed counts too, so a particle that was just slowed still limits the next step.
    vmax = std::max({vmax, std::abs(v0), std::abs(vx)});
    const double c = std::floor(x / dx);
    // Particles in cell 0 or off the grid are left out of the tallies, but they have been moved
    // and count in vmax.
    if (!(c >= 1.0 && c <= static_cast<double>(n))) continue;
    const auto i = static_cast<std::size_t>(c);
    if (q > 0.0) {
      NodeIonDensity[i] += w * f * invV;
    } else {
      NodeElectronDensity[i] += w * f * invV;
      // Only the x velocity enters; ManageResolution relies on this when it reads a temperature
      // from one degree of freedom.
      NodeElectronEnergy[i] += 0.5 * m * vx * vx * f * w * invV;
    }
  }
  // Without motion there is no finite step: the step stays.
  if (vmax > 0.0) SubStep = 0.25 * dx / vmax;
}

}  // namespace tarrow
