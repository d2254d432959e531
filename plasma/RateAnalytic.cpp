#include <algorithm>
#include <cmath>

#include "core/Globals.h"
#include "plasma/PicConstants.h"
#include "plasma/RateContinuum.h"

namespace tarrow {

namespace {

double& At(parvector<double>& c, int rank, int slot) {
  return c.slots[static_cast<std::size_t>(rank)][static_cast<std::size_t>(slot)];
}

struct Reactant {
  bool valid = true;
  double n = 0.0, m = 0.0, E = 0.0, T = 0.0;  // m^-3, kg, eV (mean), K
  std::array<double, 3> v{};
  int code = 2;  // 1 an electron species
};

// The values of the species a code names at the place; invalid when the code
// names a species the run does not have.
Reactant Decode(const ContinuumView& cv, bool node, int at, int code, bool asPartner) {
  const CollisionView& v = cv.base;
  const Rates& r = v.rates;
  Reactant x;
  if (code < 0) return x;
  if (code < r.backgroundBase) {
    const auto p = static_cast<std::size_t>(code);
    if (p >= v.species.size()) return x.valid = false, x;
    const SpeciesMoments& m = node ? cv.node : v.element;
    x.n = m.Density(code, at, v.rank);
    x.m = SpeciesMass(v.species[p]);
    const double TJ = m.Temperature(code, at, v.rank);
    x.E = TJ * v.maxwellMean * kEVPerJoule;
    x.T = TJ / kBoltzmann;
    if (x.n > 0.0)
      for (int a = 0; a < 3; ++a) x.v[static_cast<std::size_t>(a)] = m.Momentum(a, code, at, v.rank) / (x.n * x.m);
    x.code = v.species[p].species == 1 ? 1 : 2;
  } else if (code < r.fluidBase) {
    const auto k = static_cast<std::size_t>(code - r.backgroundBase);
    if (!asPartner || k >= r.analyticBackgroundDensity.size()) return x.valid = false, x;
    x.n = r.analyticBackgroundDensity[k];
  } else {
    const auto f = static_cast<std::size_t>(code - r.fluidBase);
    if (f >= v.fluidMass.size()) return x.valid = false, x;
    const auto value = [&](std::size_t c) {
      return node ? (*cv.solutions)[c][f].slots[static_cast<std::size_t>(v.rank)][static_cast<std::size_t>(at)]
                  : r.elementFluidSolutions[c][f][static_cast<std::size_t>(at)];
    };
    x.m = v.fluidMass[f];
    x.n = value(1) / x.m;
    x.T = value(0);
    x.E = asPartner ? 1.5 * x.T / kKelvinPerEV : x.T / kKelvinPerEV * v.maxwellMean;
    for (std::size_t a = 0; a < 3; ++a) x.v[a] = value(2 + a);
    x.code = x.m < kpMass ? 1 : 2;
  }
  return x;
}

double RateDensity(const std::vector<double>& c, double na, double nb, double Tb) {
  switch (c.size()) {
    case 1: return na * nb * c[0];
    case 2: return Tb > 0.0 ? na * nb * c[0] * std::pow(Tb / 300.0, c[1]) : 0.0;
    case 3: return Tb > 0.0 ? na * nb * c[0] * std::pow(Tb, c[1]) * std::exp(-c[2] / Tb) : 0.0;
    default: return 0.0;
  }
}

}  // namespace

void AnalyticRates(const ContinuumView& cv, Placement where, int at, int electronSpecies, Rates& out) {
  const CollisionView& v = cv.base;
  const Rates& r = v.rates;
  const bool node = where == Placement::kNode;
  const PlaceTargets targets{cv, where, at};
  const auto particles = [&](auto&& add) { targets.Particles(add); };
  const auto fluids = [&](auto&& add) { targets.Fluids(add); };
  const SpeciesMoments& place = node ? cv.node : v.element;
  for (std::size_t q = 0; q < r.analyticEnergy.size(); ++q) {
    const int ca = r.analyticPartner[q], cb = r.analyticReactant[q];
    const Reactant a = Decode(cv, node, at, ca, true), b = Decode(cv, node, at, cb, false);
    if (!a.valid || !b.valid) continue;  // an inactive rate naming species the run lacks
    const double t = a.m > 0.0 && b.m > 0.0 ? 2.0 * a.m * b.m / ((a.m + b.m) * (a.m + b.m)) : 0.0;
    double rate = RateDensity(r.analyticParameters[q], a.n, b.n, b.T);
    const FinalStates& fs = r.analyticFinalStates[q];
    if (fs[0].second != 0 && cv.fieldTimeStep > 0.0) rate = std::min(rate, b.n / (std::abs(fs[0].second) * cv.fieldTimeStep));
    const bool elastic = r.analyticElastic[q];
    const double U = r.analyticEnergy[q];
    double h = U * rate;
    std::array<double, 3> p{};
    // The target a gains the momentum b loses: m_b / m_a of b's change.
    const double ratio = a.m > 0.0 ? b.m / a.m : 1.0;
    if (elastic) {
      h = t * rate * (b.E - a.E);
      if (b.code != 1)
        for (std::size_t k = 0; k < 3; ++k) p[k] = rate * (2.0 / (1.0 + ratio)) * (b.v[k] - a.v[k]);
    }
    const auto frequency = [&](bool roleB) {
      double f = 0.0;
      if (roleB) {
        if (b.n > 0.0) f += rate / b.n;
        if (ca == cb && a.n > 0.0) f += rate / a.n;
      } else if (a.n > 0.0) {
        f += rate / a.n;
      }
      return f;
    };
    for (std::size_t slot = 0; slot < 5; ++slot) {
      const int c = fs[2 * slot + 1].first;
      if (c <= 0) continue;
      const auto f = static_cast<std::size_t>(c - 1);
      if (f >= out.fluidSpeciesSource.size() || f >= v.fluidMass.size()) continue;  // an unchecked inactive rate
      const int count = fs[2 * slot + 1].second;
      const int code = r.fluidBase + c - 1;
      const bool roleB = code == cb, roleA = !roleB && code == ca;
      const double nf = (node ? (*cv.solutions)[1][f].slots[static_cast<std::size_t>(v.rank)][static_cast<std::size_t>(at)]
                              : r.elementFluidSolutions[1][f][static_cast<std::size_t>(at)]) /
                        v.fluidMass[f];
      const double sign = roleB ? -1.0 : 1.0;
      fluids([&](int o, int sl, double u) {
        At(out.fluidSpeciesSource[f], o, sl) += count * rate / u;
        if (!roleA && !roleB) return;
        At(out.fluidCollisionFrequency[f], o, sl) += frequency(roleB) / u;
        if (!(nf > 0.0)) return;
        if (elastic) {
          if (b.code == 1)
            At(out.fluidEnergySource[f], o, sl) += sign * (2.0 / 3.0) * h / (nf * u);
          else
            for (std::size_t k = 0; k < 3; ++k)
              At(out.fluidMomentumSource[f][k], o, sl) += sign * (roleA ? ratio : 1.0) * p[k] / (nf * u);
        } else if (roleB && U > 0.0) {
          At(out.fluidEnergySource[f], o, sl) -= (2.0 / 3.0) * h / (nf * u);
        }
      });
    }
    for (std::size_t slot = 0; slot < 6; ++slot) {
      const int c = fs[2 * slot].first;
      if (c <= 0) continue;
      int s = c - 1;
      if (slot == 0 && node && electronSpecies >= 0) s = electronSpecies;
      const auto su = static_cast<std::size_t>(s);
      if (su >= out.picSpeciesSource.size()) continue;
      const int count = fs[2 * slot].second;
      const bool roleB = s == cb, roleA = !roleB && s == ca;
      const double ns = place.Density(s, at, v.rank);
      const double sign = roleB ? -1.0 : 1.0;
      particles([&](int o, int sl, double ne) {
        At(out.picSpeciesSource[su], o, sl) += count * rate / ne;
        if (!roleA && !roleB) return;
        At(out.picCollisionFrequency[su], o, sl) += frequency(roleB) / ne;
        if (!(ns > 0.0)) return;
        if (elastic && (slot == 0 || b.code == 1)) {
          At(out.picEnergySource[su], o, sl) += sign * h / ne;
        } else if (elastic) {
          for (std::size_t k = 0; k < 3; ++k)
            At(out.picMomentumSource[su][k], o, sl) += sign * (roleA ? ratio : 1.0) * p[k] / (ns * ne);
        } else if (roleB && U > 0.0) {
          At(out.picEnergySource[su], o, sl) -= h / ne;
        }
      });
    }
  }
}

void ScatterAnalytic(const ContinuumView& v, Placement where, int positions, int electronSpecies, bool cycleJump,
                     Rates& out) {
  if (cycleJump) return;
  for (int at = 0; at < positions; ++at) AnalyticRates(v, where, at, electronSpecies, out);
}

}  // namespace tarrow
