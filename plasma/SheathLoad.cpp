// The sheath's first state: orientation, grid, store, the loaded particles
// and their deposit; the energy sampler; the store's growth.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "plasma/PicConstants.h"
#include "plasma/Sheath.h"

namespace tarrow {

void TransferParticles::clear() {
  for (auto* v : {&Position, &VelocityX, &OldPosition, &OldVelocityX, &VelocityY, &VelocityZ, &Zadizi, &Mass, &Weight,
                  &StepFraction, &Species})
    v->clear();
  Bin.clear();
}

double ONEDPIC::RandomMaxwell() {
  // E/kT of a Maxwell-Boltzmann gas is a gamma(3/2) variate: one exponential
  // plus half the square of a normal, the latter from an exponential and a
  // uniform angle.
  const double u1 = Draws->Uniform(), u2 = Draws->Uniform(), u3 = Draws->Uniform();
  const double c = std::cos(0.5 * std::numbers::pi * u3);
  return -std::log1p(-u1) - std::log1p(-u2) * c * c;
}

double ONEDPIC::SpeedOf(double E, double m) {
  const double mc2 = m * clightSq;
  const double v = clight * std::sqrt(E * (E + 2.0 * mc2)) / (E + mc2);
  return std::min(kSpeedCap, v);
}

void ONEDPIC::EnsureRoom(std::size_t room) {
  if (ParticlePosition.size() >= room) return;
  for (auto* v : {&ParticlePosition, &OldPosition, &OldVelocityX, &ParticleVelocityX, &ParticleVelocityY,
                  &ParticleVelocityZ, &ParticleDurava, &ParticleMass, &ParticleWeight})
    v->resize(room, 0.0);
  ParticleStepFraction.resize(room, 1.0);
  ParticleSpecies.resize(room, 1u);
}

void ONEDPIC::SizeVectorsAgain(std::uint32_t count) {
  const std::size_t L = ParticlePosition.size();
  if (L / 2 >= count) return;
  // Half as long again, and never shorter than the count (a store of 0 or 1
  // entries would not grow by half).
  EnsureRoom(std::max<std::size_t>(L + L / 2, count));
}

// Densities, energy and charge of the store onto the grid.
void ONEDPIC::Deposit() {
  const std::size_t cells = static_cast<std::size_t>(InteriorNodeCount) + 1;
  DuravaDensity.assign(cells + 1, 0.0);
  NodeElectronDensity.assign(cells, 0.0);
  NodeIonDensity.assign(cells, 0.0);
  NodeElectronEnergy.assign(cells, 0.0);
  const double invV = 1.0 / DepositSpacing, invDx = 1.0 / GridSpacing;
  double* rho = DuravaDensity.data();
  for (std::uint32_t k = 0; k < ParticleCount; ++k) {
    const double x = ParticlePosition[k], f = ParticleStepFraction[k], w = ParticleWeight[k];
    const double q = ParticleDurava[k];
    if (SplineField) Scatter(x, 0.0, f * w * q);
    const double c = std::floor(x * invDx);
    if (!(c >= 0.0 && c < static_cast<double>(cells))) continue;
    const auto i = static_cast<std::size_t>(c);
    if (!SplineField) {  // Scatter's linear branch: half the charge on each node of the cell
      const double half = 0.5 * f * w * q * invV;
      rho[i] += half;
      rho[i + 1] += half;
    }
    if (q > 0.0) {
      NodeIonDensity[i] += f * w * invV;
    } else {
      NodeElectronDensity[i] += f * w * invV;
      const double vx = ParticleVelocityX[k];
      NodeElectronEnergy[i] += 0.5 * ParticleMass[k] * vx * vx * f * w * invV;
    }
  }
}

RunStatus ONEDPIC::FirstPIC() {
  const std::uint32_t n = InteriorNodeCount;
  const std::size_t nodes = static_cast<std::size_t>(n) + 2, cells = nodes - 1;
  const std::size_t S = Species.size();
  if (3 * static_cast<std::uint64_t>(ParticleCount) > kMostSheathStore)
    return RunStatus::Failed("Error in " + (CaseLine.empty() ? std::string("the case") : CaseLine) +
                             " (PIC Sheath Model): the particle count " + std::to_string(ParticleCount) +
                             " needs a store of three times as many entries, above 2^31; ask for at most " +
                             std::to_string(kMostSheathStore / 3) + " particles");
  for (auto* v : {&Potential, &DuravaDensity, &ElectricField}) v->assign(nodes, 0.0);
  for (auto* v : {&SlopeCubicA, &SlopeCubicB, &SlopeCubicC}) v->assign(cells, 0.0);

  const double nx = SurfaceNormal[0];
  if (nx != 0.0 && nx < 1.0 && nx > -1.0) RotationAngle = std::acos(nx);
  else if (nx != 0.0 && nx <= -1.0) RotationAngle = 3.14159265;
  else RotationAngle = 0.0;
  // (1, 0, 0) x normal.
  std::array<double, 3> axis{0.0, -SurfaceNormal[2], SurfaceNormal[1]};
  const double len = std::hypot(axis[1], axis[2]);
  if (len > 0.0) axis = {0.0, axis[1] / len, axis[2] / len};
  RotationAxis = axis;

  DensityBoundarySet.resize(S, false);
  FieldEmissionOn.resize(S, false);
  ThermionicOn.resize(S, false);
  BoundaryDensity.resize(S, 0.0);
  BoundaryVelocityX.resize(S, SheathDefaults::kNoVelocity);
  BoundaryVelocityY.resize(S, SheathDefaults::kNoVelocity);
  BoundaryVelocityZ.resize(S, SheathDefaults::kNoVelocity);
  Ledger.assign(S, {});

  double Te = 0.0, ni = 0.0;
  for (std::size_t s = 0; s < S; ++s) {
    BoundaryDensity[s] = Species[s].DensFunc(0.0);
    if (Species[s].species == 1) Te = Species[s].TempFunc(0.0);
    else ni = Species[s].DensFunc(0.0);
  }
  const double lambda = std::sqrt(Te * kVacPerm / (ni * keDurava));
  const double D = std::min(4.0 * BulkDistance, std::max(1e-8, lambda));
  const double h = 5.0 * D / (static_cast<double>(n) + 1.0);
  DebyeLength = D;
  CellSize = h;
  PoissonFactor = -(keDurava / kVacPerm) * h * h;
  WallPotential = SurfacePotential;
  FarBoundaryValue = 0.0;
  EdgePotential = 0.0;
  const double given = FieldSpacing;
  FieldSpacing = DepositSpacing = GridSpacing = h;
  DomainLength = (static_cast<double>(n) + 1.0) * h;
  if (ExplicitField) {
    GridSpacing = DepositSpacing = given;
    DomainLength = (static_cast<double>(n) + 1.0) * given;
  }

  ParticleBudget = ParticleCount;
  ParticlesPerCell = S == 0 ? 0 : static_cast<std::uint32_t>(ParticleBudget / (S * cells));
  ParticlePosition.clear();
  EnsureRoom(3 * static_cast<std::size_t>(ParticleBudget));
  NodeElectronEnergy.assign(cells, 0.0);
  IonWeight = ElectronWeight = 0.0;
  SubStep = FirstStepLength;

  const std::uint32_t P = ParticlesPerCell;
  std::uint32_t j = 0;
  double fastest = 0.0;
  if (StepFractionLimit) CellCrossingSpeed = GridSpacing / SubStep;
  for (std::size_t s = 0; s < S; ++s) {
    const SMAX& sp = Species[s];
    const double T = sp.TempFunc(0.0) / kEVPerJoule, N = sp.DensFunc(0.0);
    double q = 0.0, m = 0.0, temperature = 0.0, weight = 0.0;
    if (sp.species == 1) {
      ElectronTemperature = ElectronLoadTemperature = T;
      ElectronMassFactor = sp.massMult;
      ElectronWeight = P == 0 ? 0.0 : N * DepositSpacing / P;
      q = -keDurava;
      m = ElectronMassFactor * keMass;
      temperature = ElectronLoadTemperature;
      weight = ElectronWeight;
    } else {
      IonLoadTemperature = T;
      IonDensity = N;
      IonWeight = P == 0 ? 0.0 : N * DepositSpacing / P;
      q = sp.duravaMult * keDurava;
      m = sp.massMult * kpMass;
      temperature = IonLoadTemperature;
      weight = IonWeight;
    }
    if (P == 0) continue;
    for (std::uint32_t k = ExplicitField ? n : 0; k <= n; ++k)
      for (std::uint32_t p = 0; p < P; ++p, ++j) {
        const double x = FreshPosition(k);
        const double v = SpeedOf(temperature * RandomMaxwell(), m);
        const std::array<double, 3> d = IsotropicDirection(*Draws);
        ParticlePosition[j] = x;
        ParticleVelocityX[j] = v * d[0];
        ParticleVelocityY[j] = v * d[1];
        ParticleVelocityZ[j] = v * d[2];
        ParticleDurava[j] = q;
        ParticleMass[j] = m;
        ParticleSpecies[j] = static_cast<std::uint32_t>(s);
        ParticleStepFraction[j] = 1.0;
        ParticleWeight[j] = weight;
        const double ax = std::abs(ParticleVelocityX[j]);
        if (StepFractionLimit && ax > CellCrossingSpeed) {
          ParticleStepFraction[j] = CellCrossingSpeed / ax;
          ParticleWeight[j] = weight / ParticleStepFraction[j];
        }
        fastest = std::max(fastest, ax);
      }
  }
  ParticleCount = j;
  if (AdaptiveStep && !StepFractionLimit && fastest > 0.0) SubStep = GridSpacing / fastest;
  // Densities and energy as every sub-step leaves them, so that the first
  // re-gridding sizes cells from the loaded plasma.
  Deposit();
  return {};
}

}  // namespace tarrow
