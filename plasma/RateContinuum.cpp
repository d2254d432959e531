#include "plasma/RateContinuum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Globals.h"
#include "plasma/PicConstants.h"
#include "plasma/RateCoefficients.h"

namespace tarrow {

namespace {

double& At(parvector<double>& c, int rank, int slot) {
  return c.slots[static_cast<std::size_t>(rank)][static_cast<std::size_t>(slot)];
}

double Own(const parvector<double>& c, int rank, int slot) {
  return c.slots[static_cast<std::size_t>(rank)][static_cast<std::size_t>(slot)];
}

double RelativisticSpeed(double m, double EJ) {
  const double mc2 = m * clightSq;
  return clight * std::sqrt((2.0 * mc2 + EJ) * EJ) / (mc2 + EJ);
}

// The Coulomb rate coefficient at speed vv: v e^4 / (2 pi eps0^2 (mu v^2)^2) ln(...).
double CoulombRate(double n, double vv, double mu, double TJ) {
  if (!(n > 0.0)) return 0.0;
  const double e = keDurava, eps = kVacPerm, pi = std::numbers::pi;
  return vv * std::pow(e, 4) / (2.0 * pi * eps * eps * std::pow(mu * vv * vv, 2)) *
         std::log(12.0 * pi * std::sqrt(std::pow(eps * TJ, 3) / (n * std::pow(e, 6))));
}

// The nodal record: the incident and a particle partner from the node
// moments, a fluid partner from the node solutions, the slot-1 rate limit only.
ScatterBasics NodeRecord(const ContinuumView& cv, int s, int j, int k, int e) {
  const CollisionView& v = cv.base;
  ScatterBasics b;
  const auto si = static_cast<std::size_t>(s), ki = static_cast<std::size_t>(k);
  b.threshold = v.rates.picInelasticEnergy[si][ki];
  b.partner = e;
  const FinalStates& fs = v.rates.picFinalStates[si][ki];
  for (std::size_t i = 0; i < 6; ++i) b.picProducts[i] = std::max(0, fs[2 * i].first), b.picCounts[i] = fs[2 * i].second;
  for (std::size_t i = 0; i < 5; ++i)
    b.fluidProducts[i] = std::max(0, fs[2 * i + 1].first), b.fluidCounts[i] = fs[2 * i + 1].second;
  b.elastic = v.rates.picElastic[si][ki];
  b.mass = SpeciesMass(v.species[si]);
  b.speciesCode = v.species[si].species == 1 ? 1 : 2;
  const SpeciesMoments& m = cv.node;
  const double TJ = m.Temperature(s, j, v.rank);
  double E = kEVPerJoule * TJ * v.maxwellMean;
  if (!(E > 1e-4)) E = 1e-4;
  b.meanEnergy = E;
  b.density = m.Density(s, j, v.rank);
  if (b.density > 0.0)
    for (int a = 0; a < 3; ++a) b.velocity[static_cast<std::size_t>(a)] = m.Momentum(a, s, j, v.rank) / (b.density * b.mass);
  b.speed = RelativisticSpeed(b.mass, E / kEVPerJoule);
  if (b.picCounts[0] != 0) b.rateLimit = b.density / (std::abs(b.picCounts[0]) * v.particleStep);
  const Rates& r = v.rates;
  if (e >= 0 && e < r.backgroundBase) {
    b.partnerDensity = m.Density(e, j, v.rank);
    b.partnerMass = SpeciesMass(v.species[static_cast<std::size_t>(e)]);
    b.partnerEnergy = kEVPerJoule * m.Temperature(e, j, v.rank) * v.maxwellMean;
    if (b.partnerDensity > 0.0)
      for (int a = 0; a < 3; ++a)
        b.partnerVelocity[static_cast<std::size_t>(a)] = m.Momentum(a, e, j, v.rank) / (b.partnerDensity * b.partnerMass);
  } else if (e >= r.backgroundBase && e < r.fluidBase) {
    b.partnerDensity = r.backgroundDensity[static_cast<std::size_t>(e - r.backgroundBase)];
  } else if (e >= r.fluidBase) {
    const auto f = static_cast<std::size_t>(e - r.fluidBase);
    const auto& sol = *cv.solutions;
    b.fluidPartnerIndex = static_cast<int>(f);
    b.partnerMass = v.fluidMass[f];
    b.partnerDensity = Own(sol[1][f], v.rank, j) / b.partnerMass;
    for (std::size_t a = 0; a < 3; ++a) b.partnerVelocity[a] = Own(sol[2 + a][f], v.rank, j);
    b.partnerEnergy = 1.5 * Own(sol[0][f], v.rank, j) / kKelvinPerEV;
  }
  const double mM = b.mass, M = b.partnerMass;
  b.transferFactor = 2.0 * mM * M / ((mM + M) * (mM + M));
  b.massRatio = M > 0.0 ? mM / M : 1.0;
  const double mu = M > 0.0 ? mM * M / (mM + M) : mM;
  const double T = E / v.maxwellMean;
  const double K = v.ratePreprocess ? ScatterInterpPreProcessP(r, s, k, T) : ScatterInterpNewP(r, s, k, T * kKelvinPerEV);
  b.rate = K / std::sqrt(mu);
  // With the incident's speed, as the element form: a rate coefficient.
  if (b.rate < 0.0) b.rate = std::max(0.0, CoulombRate(b.partnerDensity, b.speed, mu, TJ));
  return b;
}

}  // namespace

void ElementFluidMeans(const std::vector<std::vector<parvector<double>>>& solutions,
                       const std::vector<std::vector<ElementNode>>& elementNodes, Rates& r) {
  r.elementFluidSolutions.assign(solutions.size(), {});
  for (std::size_t c = 0; c < solutions.size(); ++c) {
    auto& comp = r.elementFluidSolutions[c];
    comp.assign(solutions[c].size(), std::vector<double>(elementNodes.size(), 0.0));
    for (std::size_t f = 0; f < solutions[c].size(); ++f)
      for (std::size_t l = 0; l < elementNodes.size(); ++l) {
        const auto& nodes = elementNodes[l];
        double sum = 0.0;
        for (const ElementNode& n : nodes) sum += Own(solutions[c][f], n.owner, n.slot);
        comp[f][l] = nodes.empty() ? 0.0 : sum / static_cast<double>(nodes.size());
      }
  }
}

std::pair<double, double> RutherFord(double energyJ, double z1, double z2) {
  const double q = z1 * keDurava * z2 * keDurava;
  const double x = q * q / (energyJ * energyJ * 1.5762580079361074e-20);
  return {x, x};
}

void ContinuumParticles(const ContinuumView& cv, Placement where, int at, std::size_t P, Rates& out) {
  const CollisionView& v = cv.base;
  const Rates& r = v.rates;
  const bool node = where == Placement::kNode;
  const PlaceTargets targets{cv, where, at};
  const auto particles = [&](auto&& add) { targets.Particles(add); };
  const auto fluids = [&](auto&& add) { targets.Fluids(add); };
  const SpeciesMoments& place = node ? cv.node : v.element;
  for (std::size_t i = 0; i < P && i < r.picInelasticEnergy.size(); ++i)
    for (std::size_t k = 0; k < r.picInelasticEnergy[i].size(); ++k) {
      // A negative threshold switches a process off: it is neither checked nor used.
      if (r.picFinalStates[i][k].empty() || r.picPartner[i][k] == -1 || r.picInelasticEnergy[i][k] < 0.0) continue;
      const int si = static_cast<int>(i), e = r.picPartner[i][k];
      const ScatterBasics b = node ? NodeRecord(cv, si, at, static_cast<int>(k), e)
                                   : ProcInitElem(v, si, at, static_cast<int>(k), e);
      const double ni = b.density, np = b.partnerDensity;
      double R = b.rate * np * ni;
      if (b.picCounts[0] != 0) R = std::min(R, b.rateLimit);
      const bool momentumOn = b.speciesCode == 2 && r.picMomentumTransfer[i][k];
      double h = 0.0;
      std::array<double, 3> p{};
      if (b.elastic) {
        h = (b.meanEnergy - b.partnerEnergy) * R * b.transferFactor;
        if (momentumOn)
          for (std::size_t a = 0; a < 3; ++a) p[a] = R * (2.0 / (1.0 + b.massRatio)) * (b.velocity[a] - b.partnerVelocity[a]);
      } else {
        h = b.threshold * R;
      }
      if (ni > 0.0) particles([&](int o, int slot, double c) { At(out.picCollisionFrequency[i], o, slot) += R / (ni * c); });
      // The partner gains the momentum the incident loses.
      const double share = b.massRatio;
      for (std::size_t slot = 0; slot < 6; ++slot) {
        const int c = b.picProducts[slot];
        if (c <= 0) continue;
        const int s = c - 1, q = b.picCounts[slot];
        const auto su = static_cast<std::size_t>(s);
        const double ns = place.Density(s, at, v.rank);
        particles([&](int o, int sl, double cnt) { At(out.picSpeciesSource[su], o, sl) += q * R / cnt; });
        const bool incident = s == si, partner = !incident && s == e;
        if (slot == 0) {
          if (node && partner && np > 0.0)
            particles([&](int o, int sl, double cnt) { At(out.picCollisionFrequency[su], o, sl) += R / (np * cnt); });
          if ((incident || partner) && ns > 0.0 && (b.elastic || (b.threshold > 0.0 && incident))) {
            const double sign = incident ? -1.0 : 1.0;
            particles([&](int o, int sl, double cnt) { At(out.picEnergySource[su], o, sl) += sign * h / cnt; });
          }
          continue;
        }
        if (e == si) {  // the species collides with itself
          if (!incident) continue;
          if (np > 0.0) particles([&](int o, int sl, double cnt) { At(out.picCollisionFrequency[su], o, sl) += R / (np * cnt); });
          if (!(ns > 0.0)) continue;
          if (b.elastic && momentumOn)
            for (std::size_t a = 0; a < 3; ++a)
              particles([&](int o, int sl, double cnt) { At(out.picMomentumSource[su][a], o, sl) -= p[a] / (ns * cnt); });
          if (b.elastic || b.threshold > 0.0)
            particles([&](int o, int sl, double cnt) { At(out.picEnergySource[su], o, sl) -= h / cnt; });
          continue;
        }
        if (partner && np > 0.0)
          particles([&](int o, int sl, double cnt) { At(out.picCollisionFrequency[su], o, sl) += R / (np * cnt); });
        if (!(incident || partner) || !(ns > 0.0)) continue;
        const double sign = incident ? -1.0 : 1.0;
        if (b.elastic && momentumOn) {
          const double f = incident ? 1.0 : share;
          for (std::size_t a = 0; a < 3; ++a)
            particles([&](int o, int sl, double cnt) { At(out.picMomentumSource[su][a], o, sl) += sign * f * p[a] / (ns * cnt); });
        } else if (b.elastic) {
          particles([&](int o, int sl, double cnt) { At(out.picEnergySource[su], o, sl) += sign * h / cnt; });
        } else if (incident && b.threshold > 0.0) {
          particles([&](int o, int sl, double cnt) { At(out.picEnergySource[su], o, sl) -= h / cnt; });
        }
      }
      for (std::size_t slot = 0; slot < 5; ++slot) {
        const int c = b.fluidProducts[slot];
        if (c <= 0) continue;
        const auto f = static_cast<std::size_t>(c - 1);
        const int q = b.fluidCounts[slot];
        const bool partner = e - r.fluidBase == c - 1;
        const double nf = !partner ? 0.0
                          : node   ? Own((*cv.solutions)[1][f], v.rank, at) / v.fluidMass[f]
                                   : r.elementFluidSolutions[1][f][static_cast<std::size_t>(at)] / v.fluidMass[f];
        fluids([&](int o, int sl, double u) {
          At(out.fluidSpeciesSource[f], o, sl) += q * R / u;
          if (!partner) return;
          if (np > 0.0) At(out.fluidCollisionFrequency[f], o, sl) += R / (np * u);
          if (!b.elastic || !(nf > 0.0)) return;
          At(out.fluidEnergySource[f], o, sl) += (2.0 / 3.0) * h / (nf * u);
          if (momentumOn)
            for (std::size_t a = 0; a < 3; ++a) At(out.fluidMomentumSource[f][a], o, sl) += share * p[a] / (nf * u);
        });
      }
    }
}

void ContinuumBasedF(const ContinuumView& cv, int j, Rates& out) {
  const CollisionView& v = cv.base;
  const Rates& r = v.rates;
  const auto& sol = *cv.solutions;
  const int rank = v.rank;
  for (std::size_t i = 0; i < r.fluidInelasticEnergy.size(); ++i)
    for (std::size_t k = 0; k < r.fluidInelasticEnergy[i].size(); ++k) {
      if (r.fluidFinalStates[i][k].empty() || r.fluidInelasticEnergy[i][k] < 0.0) continue;
      const int ii = static_cast<int>(i), ki = static_cast<int>(k);
      const double m = v.fluidMass[i];
      const double ni = Own(sol[1][i], rank, j) / m;
      std::array<double, 3> vi{};
      for (std::size_t a = 0; a < 3; ++a) vi[a] = Own(sol[2 + a][i], rank, j);
      const double TK = Own(sol[0][i], rank, j);
      double E = 1.5 * TK / kKelvinPerEV;
      if (!(E > 1e-12)) E = 1e-12;
      const bool electronLike = m < kpMass;
      const int e = r.fluidPartner[i][k];
      double np = 0.0, M = 0.0, Ep = 0.0;
      std::array<double, 3> vp{};
      if (e >= 0 && e < r.backgroundBase) {
        const SpeciesMoments& nm = cv.node;
        np = nm.Density(e, j, rank);
        M = SpeciesMass(v.species[static_cast<std::size_t>(e)]);
        Ep = kEVPerJoule * nm.Temperature(e, j, rank) * v.maxwellMean;
        if (np > 0.0)
          for (int a = 0; a < 3; ++a) vp[static_cast<std::size_t>(a)] = nm.Momentum(a, e, j, rank) / (np * M);
      } else if (e >= r.backgroundBase && e < r.fluidBase) {
        np = r.backgroundDensity[static_cast<std::size_t>(e - r.backgroundBase)];
      } else if (e >= r.fluidBase) {
        const auto q = static_cast<std::size_t>(e - r.fluidBase);
        M = v.fluidMass[q];
        np = Own(sol[1][q], rank, j) / M;
        for (std::size_t a = 0; a < 3; ++a) vp[a] = Own(sol[2 + a][q], rank, j);
        Ep = 1.5 * Own(sol[0][q], rank, j) / kKelvinPerEV;
      }
      const double tf = 2.0 * m * M / ((m + M) * (m + M));
      const double ratio = M > 0.0 ? m / M : 1.0;
      const double mu = M > 0.0 ? m * M / (m + M) : m;
      // At the fluid's temperature, not its mean energy.
      double K = v.ratePreprocess ? ScatterInterpPreProcessF(r, ii, ki, TK / kKelvinPerEV) : ScatterInterpNewF(r, ii, ki, TK);
      K /= std::sqrt(mu);
      // A cross-section becomes a rate coefficient with the incident's speed.
      if (K < 0.0) K = RutherFord(E * keDurava, 1, 1).first * RelativisticSpeed(m, E / kEVPerJoule);
      double R = np * ni * K;
      const FinalStates& fs = r.fluidFinalStates[i][k];
      if (fs[0].second != 0 && cv.fieldTimeStep > 0.0) R = std::min(R, ni / (std::abs(fs[0].second) * cv.fieldTimeStep));
      if (ni > 0.0) At(out.fluidCollisionFrequency[i], rank, j) += R / ni;
      const bool elastic = r.fluidElastic[i][k];
      const bool momentumOn = !electronLike && r.fluidMomentumTransfer[i][k];
      const double U = r.fluidInelasticEnergy[i][k];
      double h = U * R;
      std::array<double, 3> p{};
      if (elastic) {
        h = tf * R * (E - Ep);
        if (momentumOn)
          for (std::size_t a = 0; a < 3; ++a) p[a] = R * (2.0 / (1.0 + ratio)) * (vi[a] - vp[a]);
      }
      for (std::size_t slot = 0; slot < 5; ++slot) {
        const int c = fs[2 * slot + 1].first;
        if (c <= 0) continue;
        const auto f = static_cast<std::size_t>(c - 1);
        const int q = fs[2 * slot + 1].second;
        At(out.fluidSpeciesSource[f], rank, j) += q * R;
        const bool incident = f == i, partner = !incident && e - r.fluidBase == c - 1;
        if (e - r.fluidBase == c - 1 && np > 0.0) At(out.fluidCollisionFrequency[f], rank, j) += R / np;
        if (!incident && !partner) continue;
        const double nf = Own(sol[1][f], rank, j) / v.fluidMass[f];
        if (!(nf > 0.0)) continue;
        const double sign = incident ? -1.0 : 1.0;
        if (elastic) {
          At(out.fluidEnergySource[f], rank, j) += sign * (2.0 / 3.0) * h / nf;
          if (momentumOn)
            for (std::size_t a = 0; a < 3; ++a)
              At(out.fluidMomentumSource[f][a], rank, j) += sign * (incident ? 1.0 : ratio) * p[a] / nf;
        } else if (incident && U > 0.0) {
          At(out.fluidEnergySource[f], rank, j) -= (2.0 / 3.0) * h / nf;
        }
      }
      if (!cv.nodeElements) continue;
      for (std::size_t slot = 0; slot < 6; ++slot) {
        const int c = fs[2 * slot].first;
        if (c <= 0) continue;
        const auto s = static_cast<std::size_t>(c - 1);
        const int q = fs[2 * slot].second;
        const bool partner = e == c - 1;
        const double ns = cv.node.Density(c - 1, j, rank);
        for (const NodeElement& el : (*cv.nodeElements)[static_cast<std::size_t>(j)]) {
          At(out.picSpeciesSource[s], el.owner, el.slot) += q * R / el.nodeCount;
          if (!partner) continue;
          if (np > 0.0) At(out.picCollisionFrequency[s], el.owner, el.slot) += R / (np * el.nodeCount);
          if (!elastic || !(ns > 0.0)) continue;
          if (!momentumOn || slot == 0)
            At(out.picEnergySource[s], el.owner, el.slot) += h / el.nodeCount;
          else
            for (std::size_t a = 0; a < 3; ++a) At(out.picMomentumSource[s][a], el.owner, el.slot) += ratio * p[a] / (ns * el.nodeCount);
        }
      }
    }
}

}  // namespace tarrow
