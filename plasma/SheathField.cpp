// The sheath's field: the per-step control, the kinetic Poisson solve with
// the electron susceptibility of the implicit push, the nodal field, the
// re-gridding to the Debye length, and the steady closed-form solve.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <numbers>

#include "plasma/PicConstants.h"
#include "plasma/Sheath.h"

namespace tarrow {

namespace {

// Applied before a clamp, because NaN compares false with both limits and would pass through it.
double FiniteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

double Limited(double v, double limit) { return std::clamp(v, -limit, limit); }

// The nodes' count of the steady grid: the largest even number not above
// 2w/lambda, 10 while the sheath is no wider than 5 lambda; a count that is
// not finite is 10 and none exceeds 2^20.
std::uint32_t SteadyNodeCount(double w, double lambda) {
  if (w <= 5.0 * lambda) return 10;
  // This is 2w/lambda, which makes cells of about half a Debye length. For w = 7.6 lambda it is
  // 15.2, cut to 15 and then to the even 14.
  const double c = 10.0 * w / (5.0 * lambda);
  if (!std::isfinite(c)) return 10;
  // The cap comes before the cast, since a double beyond 32 bits has no defined conversion.
  const double capped = std::min(c, static_cast<double>(std::uint32_t{1} << 20));
  return static_cast<std::uint32_t>(capped) & ~std::uint32_t{1};
}

}  // namespace

// In the kinetic mode each pass solves the potential, derives the field from it, fits the grid,
// scatters and then pushes. The other mode needs no particles and goes straight to
// PotentialSolve2.
void ONEDPIC::PICControl() {
  PotentialCap = std::max(std::abs(SurfacePotential), PotentialCap);
  if (Kinetic) {
    WallHitDurava.clear();
    WallHitEnergy.clear();
    const std::uint32_t parts = ReservoirParts();
    if (parts > 1) {
      // Equal sub-steps short enough for the plasma-side supply; the wall
      // momentum flux is their mean.
      std::array<double, 6> momentum{};
      std::vector<SheathLedger> ledger(Species.size());
      for (std::uint32_t i = 0; i < parts; ++i) {
        // Set before PotentialSolve1, whose susceptibility depends on the sub-step, and set anew
        // in each pass, whatever the last one left in it.
        SubStep = StepInterval / parts;
        PotentialSolve1();
        EfieldSolve1();
        ManageResolution();
        if (Collisions) ScatterContinuum(*Collisions);
        PICSolve(SubStep);
        // The momentum flux is a rate, so each pass counts with 1/parts; the ledger entries below
        // are added up whole.
        for (std::size_t c = 0; c < 6; ++c) momentum[c] += WallMomentum[c] / parts;
        for (std::size_t k = 0; k < ledger.size() && k < Ledger.size(); ++k) ledger[k].Add(Ledger[k]);
      }
      WallMomentum = momentum;
      Ledger = std::move(ledger);
      return;
    }
    // The time advances by the SubStep that stands after the push. If that is still StepInterval,
    // one pass is enough; if it is 0.4 of it, there are three.
    for (double elapsed = 0.0; StepInterval > elapsed; elapsed += SubStep) {
      SubStep = StepInterval;
      PotentialSolve1();
      EfieldSolve1();
      ManageResolution();
      if (Collisions) ScatterContinuum(*Collisions);
      PICSolve(SubStep);
    }
    return;
  }
  // The steady solve pushes no particles, so the values of an earlier kinetic step must not
  // linger.
  WallMomentum.fill(0.0);
  PotentialSolve2();
}

std::uint32_t ONEDPIC::ReservoirParts() const {
  // The plasma-side cell is refilled every sub-step, so it supplies the
  // thermal flux n sqrt(kT/(2 pi m)) only while its particles cross at most
  // about a cell per sub-step; a longer step supplies n dx / (2 dt) at most.
  // Half a cell at the speed sqrt(2kT/m) of each species leaves out under
  // 2 % of the flux.
  if (!(GridSpacing > 0.0) || !(StepInterval > 0.0)) return 1;
  double fastest = 0.0;
  for (const SMAX& sp : Species) {
    const bool electron = sp.species == 1;
    const double m = sp.massMult * (electron ? keMass : kpMass);
    // The higher of the two temperatures gives the higher speed, and so errs towards more
    // sub-steps.
    const double T = electron ? std::max(ElectronLoadTemperature, ElectronTemperature)
                              : std::max(IonLoadTemperature, IonTemperature);
    if (m > 0.0 && T > 0.0) fastest = std::max(fastest, std::sqrt(2.0 * T / m));
  }
  // Rounded up, so no sub-step exceeds half a cell: a path of 3.2 cells gives 6.4 and so 7 parts.
  // With no species the speed is 0 and the next line returns 1.
  const double parts = std::ceil(StepInterval * fastest / (0.5 * GridSpacing));
  if (!std::isfinite(parts) || parts <= 1.0) return 1;
  return static_cast<std::uint32_t>(std::min(parts, kMostReservoirParts));
}

// Solves rows of the form -x[i-1] + d[i] x[i] - x[i+1] = b[i] by elimination and back
// substitution. d is a copy because the elimination overwrites it; b returns the solution. d must
// be at least as long as b, and no pivot may become 0. With d = 2, 2 and b = 1, 0 the result is
// 2/3, 1/3.
void ONEDPIC::TriDiagonal2(std::vector<double> d, std::vector<double>& b) const {
  const std::size_t m = b.size();
  if (m == 0) return;
  for (std::size_t i = 1; i < m; ++i) {
    d[i] -= 1.0 / d[i - 1];
    b[i] += b[i - 1] / d[i - 1];
  }
  b[m - 1] /= d[m - 1];
  // The test comes before the decrement, so the unsigned index runs from m - 2 down to 0 and a
  // single row skips the loop.
  for (std::size_t i = m - 1; i-- > 0;) b[i] = (b[i] + b[i + 1]) / d[i];
}

// One linear solve suffices here, because the density is taken as given. The result replaces
// Potential, which EfieldSolve1 reads next.
void ONEDPIC::PotentialSolve1() {
  ++SolveCount;
  WallPotential = SurfacePotential;
  FarBoundaryValue = PlasmaPotential;
  const double h = FieldSpacing;
  const std::uint32_t n = InteriorNodeCount;
  const std::size_t nodes = static_cast<std::size_t>(n) + 2;
  // The node sampled for the plasma potential, about a fifth of the way into the grid: 12 nodes
  // give node 2.
  const std::size_t p = nodes <= 4 ? 1 : std::min<std::size_t>(nodes / 5, n + 1);
  std::vector<double> phi(nodes, 0.0);
  phi[0] = WallPotential;
  if (n > 0) {
    std::vector<double> b(n), d(n, LaplaceDiagonal);
    const double te = SubStep * keDurava;
    for (std::uint32_t j = 0; j < n; ++j) {
      const double ne = j < NodeElectronDensity.size() ? NodeElectronDensity[j] : 0.0;
      // The factors of 4 cancel, leaving 1 + ne te^2 / (me eps0). Where that added term is 3, the
      // source is cut to a quarter, which holds the field down when the sub-step is long. A node
      // without a density entry keeps the plain permittivity.
      const double eps = ExplicitField ? kVacPerm : kVacPerm * (1.0 + 4.0 * ne * te * te / (4.0 * keMass * kVacPerm));
      b[j] = h * h * DuravaDensity[j + 1] / eps;
    }
    b[0] += WallPotential;
    b[n - 1] += FarBoundaryValue;
    if (FarGradientBoundary) d[n - 1] = 1.0;
    // From phi = 0 inside the residual is -b; the correction is subtracted.
    std::vector<double> r(b.size());
    for (std::size_t j = 0; j < r.size(); ++j) r[j] = -b[j];
    TriDiagonal2(d, r);
    for (std::uint32_t i = 1; i <= n; ++i) phi[i] -= r[i - 1];
  }
  phi[n + 1] = FarGradientBoundary ? FarBoundaryValue * h + phi[n] : FarBoundaryValue;
  Potential = std::move(phi);
  // The rise from the wall to the sampled node, weighted by depth: about 63 % of it for a
  // BulkDistance of one Debye length, nearly all of it for many.
  const double P = WallPotential + (Potential[p] - WallPotential) * (1.0 - std::exp(-BulkDistance / DebyeLength));
  PlasmaPotentialResult = Limited(FiniteOrZero(P), PotentialLimit);
}

// Potential must already hold n + 2 values. With splines the result lies in the slope cubics and
// ElectricField is left as it was.
void ONEDPIC::EfieldSolve1() {
  const std::uint32_t n = InteriorNodeCount;
  const std::size_t cells = static_cast<std::size_t>(n) + 1;
  for (auto* c : {&CorrectionCubicA, &CorrectionCubicB, &CorrectionCubicC, &CorrectionCubicD}) c->assign(cells, 0.0);
  const std::vector<double>& phi = Potential;
  if (SplineField && n >= 1) {
    SlopeCubics();
    return;
  }
  const double h = FieldSpacing;
  ElectricField.assign(cells + 1, 0.0);
  ElectricField[0] = -(phi[1] - phi[0]) / h;
  ElectricField[n + 1] = -(phi[n + 1] - phi[n]) / h;
  // The two differences add up to the central one. The end nodes have one side only: potentials 0,
  // 1, 4 with h = 1 give fields -1, -2, -3.
  for (std::size_t i = 1; i <= n; ++i) ElectricField[i] = -((phi[i + 1] - phi[i]) + (phi[i] - phi[i - 1])) * 0.5 / h;
}

// Stores, for each cell, the derivative of the cubic through the nodal potentials as A s^2 + B s +
// C, with s = 0..1 across the cell. It is the potential's slope without the field's minus sign.
void ONEDPIC::SlopeCubics() {
  const std::uint32_t n = InteriorNodeCount;
  if (n == std::numeric_limits<std::uint32_t>::max()) return;
  const std::size_t cells = static_cast<std::size_t>(n) + 1;
  const std::vector<double>& phi = Potential;
  SlopeCubicA.assign(cells, 0.0);
  SlopeCubicB.assign(cells, 0.0);
  SlopeCubicC.assign(cells, 0.0);
  if (n < 1 || phi.size() < cells + 1) return;
  const double dx = GridSpacing;
  for (std::size_t k = 0; k <= n; ++k) {
    const double p0 = phi[k], p1 = phi[k + 1];
    // The tangent at a node is the same from both of its cells, so the slope has no jump there; an
    // end node uses half its single difference.
    const double t0 = k == 0 ? (phi[1] - phi[0]) / 2 : (phi[k + 1] - phi[k - 1]) / 2;
    const double t1 = k == n ? (phi[n + 1] - phi[n]) / 2 : (phi[k + 2] - phi[k]) / 2;
    SlopeCubicA[k] = 3.0 * (2.0 * p0 + t0 - 2.0 * p1 + t1) / dx;
    SlopeCubicB[k] = 2.0 * (-3.0 * p0 + 3.0 * p1 - 2.0 * t0 - t1) / dx;
    SlopeCubicC[k] = t0 / dx;
  }
}

// Takes the shortest Debye length found in the cells and stretches or shrinks the grid to five of
// them. The number of cells stays, so the node lists keep their length.
void ONEDPIC::ManageResolution() {
  const std::uint32_t n = InteriorNodeCount;
  const double cells = static_cast<double>(n) + 1.0;
  double lambda = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < NodeElectronDensity.size() && k < NodeElectronEnergy.size(); ++k) {
    const double ne = NodeElectronDensity[k];
    if (!(ne > 0.0)) continue;  // no electrons, no temperature: no candidate
    // One degree of freedom: the x energy density is n kT / 2.
    const double T = std::max(ElectronLoadTemperature, 2.0 * NodeElectronEnergy[k] / ne);
    // The floor on the density keeps the length finite in a cell without ions.
    const double ni = k < NodeIonDensity.size() ? std::max(1e6, NodeIonDensity[k]) : 1e6;
    const double l = std::sqrt(T * kEVPerJoule * kVacPerm / (ni * keDurava));
    if (l < lambda) lambda = l;
  }
  // Without a finite candidate the grid and the particles stay where they are.
  if (!(lambda < SheathDefaults::kDebyeLength)) return;
  DebyeLength = lambda;
  // Both old lengths are needed for moving the particles and must be saved before they are
  // overwritten.
  const double old = GridSpacing, oldLength = DomainLength;
  const double h = 5.0 * DebyeLength / cells;
  CellSize = FieldSpacing = GridSpacing = DepositSpacing = h;
  DomainLength = cells * h;
  FarBoundaryValue = 0.0;
  EdgePotential = 0.0;
  PoissonFactor = -(keDurava / kVacPerm) * h * h;
  WallPotential = SurfacePotential;
  for (std::uint32_t k = 0; k < ParticleCount; ++k) {
    const double x = ParticlePosition[k];
    // Each particle keeps its cell number and its relative place in the cell: x = 5 on a spacing
    // of 2 is cell 2 and a half, which becomes 2.5 on a spacing of 1.
    const double c = std::floor(x / old);
    const double f = (x - c * oldLength / cells) / old;
    ParticlePosition[k] = c * DomainLength / cells + f * GridSpacing;
  }
}

void ONEDPIC::PotentialSolve2() {
  if (IonLoadTemperature > IonTemperature) IonTemperature = IonLoadTemperature;
  const double Ti = IonTemperature;
  const double Te = std::max(ElectronLoadTemperature, ElectronTemperature);
  const double TeV = kEVPerJoule * Te;
  // With these floors the roots below are at least 1, so the Debye lengths never divide by 0.
  IonDensity = std::max(IonDensity, 1e6);
  ElectronDensity = std::max(ElectronDensity, 1e6);
  const double v = std::sqrt(IonDensity * 1e-6), u = std::sqrt(ElectronDensity * 1e-6);
  // The common formula in metres for eV and particles per cubic centimetre, hence the 1e-6 above.
  // 1 eV at 1e16 per cubic metre gives 7.43e-5 m.
  const double le = 7.43 * std::sqrt(TeV) / u, li = 7.43 * std::sqrt(kEVPerJoule * Ti) / v;
  // The inverse squares add, so the shorter length dominates; two equal ones give that length over
  // the square root of 2.
  const double lambda = 1.0 / std::sqrt(1.0 / (le * le) + 1.0 / (li * li));
  DebyeLength = lambda;
  EdgePotential = PlasmaPotential;
  WallPotential = SurfacePotential;
  FarBoundaryValue = PlasmaPotential;
  // Saved before the new width is stored, since the sheath velocity at the end is the difference
  // of the two.
  PreviousSheathWidth = SheathWidth;
  const double S = SurfacePotential - PlasmaPotential;
  // A surface below the plasma potential widens the sheath with the drop: S = -200 at TeV = 4
  // gives 10 lambda. Otherwise the width is fixed at 5 lambda.
  const double w = S < 0.0 ? lambda * std::sqrt(2.0 * std::abs(S) / TeV) : 5.0 * lambda;
  SheathWidth = w;
  // On the first call there is no earlier width, so the velocity comes out as 0.
  if (FirstSteadyCall) {
    FirstSteadyCall = false;
    PreviousSheathWidth = w;
  }
  CellSize = lambda / 2.0;
  PoissonFactor = -(keDurava / kVacPerm) * CellSize * CellSize;
  const std::uint32_t remembered = InteriorNodeCount;
  const std::uint32_t nPrime = SteadyNodeCount(w, lambda);
  InteriorNodeCount = nPrime;
  const double B = BulkDistance;
  // If the bulk point lies inside the sheath, the surface potential is reported with no drop. Both
  // comparisons are false only when a width is NaN, and then GridSolve runs.
  if (w > B) {
    PlasmaPotentialResult = SurfacePotential;
    SheathDrop = 0.0;
  } else if (w <= B) {
    PlasmaPotentialResult = PlasmaPotential;
    SheathDrop = S;
  } else {
    GridSolve(Te, Ti, TeV, lambda, nPrime);
    InteriorNodeCount = remembered;
  }
  // An interval of 0 gives an infinity or NaN, which becomes 0 before the clamp.
  SheathVelocity = std::clamp(FiniteOrZero((SheathWidth - PreviousSheathWidth) / StepInterval), -1e7, 1e7);
}

// Newton iteration on -phi'' = (e/eps0)(ni - ne), Boltzmann electrons and
// energy-conserving ions: only when the width test could not decide.
void ONEDPIC::GridSolve(double Te, double Ti, double TeV, double lambda, std::uint32_t n) {
  const std::size_t nodes = static_cast<std::size_t>(n) + 2;
  const std::size_t p = nodes <= 3 ? 1 : std::min<std::size_t>(nodes / 4, n + 1);
  EdgeVelocity = std::max(2.0 * std::sqrt(Te / IonMass), std::sqrt(8.0 * Ti / (std::numbers::pi * IonMass)));
  EdgeTransitTime = lambda / EdgeVelocity;
  const double R = SurfacePotential, dt = StepInterval;
  const double D = R / dt + R / EdgeTransitTime + (R - PreviousSurfacePotential) / dt;
  PreviousSurfacePotential = R;
  if (D != 0.0) {
    // With a steady surface potential the response closes in on 1: from 0, with dt equal to the
    // transit time, it goes to 0.5 and then 0.75.
    const double f = (IonResponse / dt + 1.0 / EdgeTransitTime) * R / D;
    IonResponse = f > 1.0 ? 1.0 : f < 0.0 ? 0.0 : f;  // NaN stays NaN as the text has it
  }
  if (VerboseSolve) std::cout << "fvalue_ " << IonResponse << "\n";
  IonEnergyTerm = EdgeVelocity * EdgeVelocity * IonMass;
  const double W = kEVPerJoule * IonEnergyTerm;
  const double dens = IonDensity;
  std::vector<double> phi(nodes, 0.0), b(n), d(n);
  phi[0] = WallPotential;
  for (int iter = 0; iter < 10 && n > 0; ++iter) {
    for (std::uint32_t j = 0; j < n; ++j) {
      const double pi = phi[j + 1];
      // Holds the scaled potential at 30 so that the exponential cannot overflow: pi = 100 at TeV
      // = 2 gives a = 0.6, and 100 * 0.6 / 2 is 30.
      const double a = pi / TeV > 30.0 ? 30.0 * TeV / pi : 1.0;
      const double Bz = std::exp((pi - EdgePotential) * a / TeV);
      const double te = PoissonFactor * dens * Bz;
      const double base = 1.0 - 2.0 * IonResponse * pi / W;
      const double ti = WallPotential <= 0.0 ? PoissonFactor * dens / std::sqrt(base) : 0.0;
      double bj = te - ti;
      if (j == 0) bj += WallPotential;
      if (j == n - 1) bj += FarBoundaryValue;
      const double left = j == 0 ? 0.0 : phi[j], right = j == n - 1 ? 0.0 : phi[j + 2];
      // The residual of row j. The boundary values are already in bj, so the outer neighbours
      // count as 0 here.
      b[j] = LaplaceDiagonal * pi - left - right - bj;
      // The diagonal is the residual's derivative by pi, with a held fixed. PoissonFactor is
      // negative, so the electron term raises the diagonal and the ion term below lowers it.
      d[j] = LaplaceDiagonal - a * PoissonFactor * dens * Bz / TeV;
      if (WallPotential <= 0.0) d[j] += PoissonFactor * IonResponse * dens * std::pow(base, -1.5) / W;
    }
    TriDiagonal2(d, b);
    double err = 0.0;
    for (std::uint32_t i = 1; i <= n; ++i) {
      // b now holds the Newton correction, which is subtracted; err sums its squares as the
      // measure of convergence.
      phi[i] -= b[i - 1];
      err += b[i - 1] * b[i - 1];
    }
    phi[n + 1] = FarBoundaryValue;
    if (VerboseSolve) std::cout << "err " << err << "\n";
    // Written as a negation so that a NaN error ends the iteration as well.
    if (!(err > 1e-6)) break;
  }
  phi[n + 1] = FarBoundaryValue;
  DebyeLength = lambda;
  const double P = WallPotential + (phi[p] - WallPotential) * (1.0 - std::exp(-BulkDistance / lambda));
  PlasmaPotentialResult = SolvedPlasmaPotential = Limited(FiniteOrZero(P), PotentialLimit);
  SheathDrop = SurfacePotential - PlasmaPotentialResult;
  if (VerboseSolve) {
    std::cout << "pvals";
    for (std::size_t i = 0; i < nodes; ++i) std::cout << " " << i << " " << phi[i];
    std::cout << "\nqtotal and " << TotalDurava << " " << SolveTolerance << " " << SheathVelocity << "\n";
    if (DebyeLength > BulkDistance)
      std::cout << "test values rless " << SurfacePotential * BulkDistance / (4.0 * DebyeLength);
    else
      std::cout << "test values rgreater " << 0;
    std::cout << " " << PlasmaPotentialResult << "\n"
              << TeV << " " << W << " " << DebyeLength << " " << dens << " " << PoissonFactor << " " << CellSize << "\n"
              << "final info " << 2.0 * std::sqrt(Te / IonMass) << " " << EdgeVelocity << " " << SurfacePotential
              << " " << SheathDrop << "\n";
  }
}

}  // namespace tarrow
