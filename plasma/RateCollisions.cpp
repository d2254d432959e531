#include "plasma/RateCollisions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Globals.h"
#include "plasma/PicConstants.h"
#include "plasma/RateCoefficients.h"

namespace tarrow {

namespace {

constexpr double kMinSpeed = 1e-6;  // m/s; no direction is built from a zero length

double Norm(const std::array<double, 3>& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

void Products(ScatterBasics& b, const FinalStates& fs) {
  for (std::size_t i = 0; i < 6; ++i) {
    b.picProducts[i] = std::max(0, fs[2 * i].first);
    b.picCounts[i] = fs[2 * i].second;
  }
  for (std::size_t i = 0; i < 5; ++i) {
    b.fluidProducts[i] = std::max(0, fs[2 * i + 1].first);
    b.fluidCounts[i] = fs[2 * i + 1].second;
  }
}

void CommonStart(const CollisionView& v, ScatterBasics& b, int s, int k) {
  const auto si = static_cast<std::size_t>(s), ki = static_cast<std::size_t>(k);
  b.threshold = v.rates.picInelasticEnergy[si][ki];
  b.partner = v.rates.picPartner[si][ki];
  Products(b, v.rates.picFinalStates[si][ki]);
  b.elastic = v.rates.picElastic[si][ki];
  b.mass = SpeciesMass(v.species[si]);
  b.speciesCode = v.species[si].species == 1 ? 1 : 2;
}

double& At(std::vector<parvector<double>>& c, int s, int rank, int slot) {
  return c[static_cast<std::size_t>(s)].slots[static_cast<std::size_t>(rank)][static_cast<std::size_t>(slot)];
}

// Partner values at element position t, from the element moments and the
// fluid snapshot.
void PartnerAt(const CollisionView& v, ScatterBasics& b, int code, int t) {
  const Rates& r = v.rates;
  if (code < 0) return;
  if (code < r.backgroundBase) {
    b.partnerDensity = v.element.Density(code, t, v.rank);
    b.partnerEnergy = v.element.Temperature(code, t, v.rank) * kEVPerJoule * v.maxwellMean;
    b.partnerMass = SpeciesMass(v.species[static_cast<std::size_t>(code)]);
    if (b.partnerDensity > 0.0)
      for (int a = 0; a < 3; ++a)
        b.partnerVelocity[static_cast<std::size_t>(a)] =
            v.element.Momentum(a, code, t, v.rank) / (b.partnerDensity * b.partnerMass);
  } else if (code < r.fluidBase) {
    b.partnerDensity = r.backgroundDensity[static_cast<std::size_t>(code - r.backgroundBase)];
  } else {
    const auto f = static_cast<std::size_t>(code - r.fluidBase);
    const auto& e = r.elementFluidSolutions;
    const auto tt = static_cast<std::size_t>(t);
    b.fluidPartnerIndex = static_cast<int>(f);
    b.partnerMass = v.fluidMass[f];
    b.partnerDensity = e[1][f][tt] / b.partnerMass;
    for (std::size_t a = 0; a < 3; ++a) b.partnerVelocity[a] = e[2 + a][f][tt];
    b.partnerEnergy = 1.5 * e[0][f][tt] / kKelvinPerEV;
  }
}

// Mass factors of the pair; a massless partner (background, none) has mass
// ratio 1 and the incident's own mass as reduced mass.
double MassFactors(ScatterBasics& b) {
  const double m = b.mass, M = b.partnerMass;
  b.transferFactor = 2.0 * m * M / ((m + M) * (m + M));
  b.massRatio = M > 0.0 ? m / M : 1.0;
  return M > 0.0 ? m * M / (m + M) : m;
}

}  // namespace

double SpeciesMass(const SMAX& s) { return s.massMult * (s.species == 1 ? keMass : kpMass); }

namespace {

// The partner's density alone, as PartnerAt finds it.
double PartnerDensity(const CollisionView& v, int code, int t) {
  const Rates& r = v.rates;
  if (code < 0) return 0.0;
  if (code < r.backgroundBase) return v.element.Density(code, t, v.rank);
  if (code < r.fluidBase) return r.backgroundDensity[static_cast<std::size_t>(code - r.backgroundBase)];
  const auto f = static_cast<std::size_t>(code - r.fluidBase);
  return r.elementFluidSolutions[1][f][static_cast<std::size_t>(t)] / v.fluidMass[f];
}

ScatterBasics Record(const CollisionView& v, const ParticleStore& store, std::size_t particle, int s, int t,
                     double energy, double speed, int k);

}  // namespace

ScatterBasics ProcInit(const CollisionView& v, const ParticleStore& store, std::size_t particle, int s, int t,
                       double energy, double speed, int k, DrawSource& draws) {
  ScatterBasics b = Record(v, store, particle, s, t, energy, speed, k);
  b.collides = b.probability > draws.Uniform();
  return b;
}

namespace {

ScatterBasics Record(const CollisionView& v, const ParticleStore& store, std::size_t particle, int s, int t,
                     double energy, double speed, int k) {
  ScatterBasics b;
  CommonStart(v, b, s, k);
  PartnerAt(v, b, b.partner, t);
  b.density = store.speedFactor[particle] * store.weight[particle] /
              v.elementVolumes[static_cast<std::size_t>(v.ownedElements[static_cast<std::size_t>(t)])];
  b.velocity = {store.vx[particle], store.vy[particle], store.vz[particle]};
  const double mu = MassFactors(b);
  b.particleStep = v.particleStep;
  if (energy > 0.0) {
    b.rate = ScatterInterp(v.rates, s, k, energy);
    b.probability = b.particleStep * speed * b.rate * b.partnerDensity;
    if (b.rate < 0.0) {
      // The particle's energy as the temperature of the Coulomb terms.
      const double T = energy / v.maxwellMean;
      const auto a = v.ratePreprocess ? RutherfordInterpPreProcessP(v.rates, s, k, T) : RutherfordInterpP(v.rates, s, k, T);
      b.rate = (a[0] + a[1] * std::log(std::sqrt(b.partnerDensity))) / std::sqrt(mu);
    }
  }
  return b;
}

}  // namespace

ScatterBasics ProcInitElem(const CollisionView& v, int s, int t, int k, int partnerCode) {
  ScatterBasics b;
  CommonStart(v, b, s, k);
  b.partner = partnerCode;
  const double TJ = v.element.Temperature(s, t, v.rank);
  double E = kEVPerJoule * TJ * v.maxwellMean;
  double EJ = TJ * v.maxwellMean;
  if (!(E > 1e-12)) {
    E = 1e-12;
    EJ = E / kEVPerJoule;
  }
  b.meanEnergy = E;
  b.density = v.element.Density(s, t, v.rank);
  const double dt = v.particleStep;
  if (b.picCounts[0] != 0) b.rateLimit = b.density / (std::abs(b.picCounts[0]) * dt);
  if (b.density > 0.0)
    for (int a = 0; a < 3; ++a)
      b.velocity[static_cast<std::size_t>(a)] = v.element.Momentum(a, s, t, v.rank) / (b.density * b.mass);
  const double mc2 = b.mass * clightSq;
  b.speed = clight * std::sqrt((2.0 * mc2 + EJ) * EJ) / (mc2 + EJ);
  PartnerAt(v, b, partnerCode, t);
  const auto limit = [&](int count) {
    if (count != 0) b.rateLimit = std::min(b.rateLimit, b.partnerDensity / (std::abs(count) * dt));
  };
  if (partnerCode >= 0 && partnerCode < v.rates.backgroundBase) limit(b.picCounts[1]);
  if (partnerCode >= v.rates.fluidBase) limit(b.fluidCounts[0]);
  const double mu = MassFactors(b);
  // The coefficient of a Maxwellian of the species' temperature, not of its
  // mean energy.
  const double T = E / v.maxwellMean;
  const double K = v.ratePreprocess ? ScatterInterpPreProcessP(v.rates, s, k, T)
                                    : ScatterInterpNewP(v.rates, s, k, T * kKelvinPerEV);
  b.rate = K / std::sqrt(mu);
  if (b.rate < 0.0) {
    const double n = b.partnerDensity, vv = b.speed, e = keDurava, eps = kVacPerm, pi = std::numbers::pi;
    b.rate = n > 0.0 ? vv * std::pow(e, 4) / (2.0 * pi * eps * eps * std::pow(mu * vv * vv, 2)) *
                           std::log(12.0 * pi * std::sqrt(std::pow(eps * TJ, 3) / (n * std::pow(e, 6))))
                     : 0.0;
  }
  return b;
}

void ParticleBased(const CollisionView& v, ParticleStore& store, std::size_t particle, int species, int position,
                   double E, double V0, DrawSource& draws, ProductSink& products, Rates& out) {
  if (position < 0) return;
  const Rates& r = v.rates;
  const auto si = static_cast<std::size_t>(species);
  // One draw per tried process, as ProcInit; the record only for the one that fires.
  // The probability is (dt V0) sigma n, rounded product by product: each
  // product is monotone in sigma for dt V0 >= 0 and n >= 0, so a bound of
  // sigma that does not beat the draw decides as the interpolated value would.
  const std::vector<double>& thresholds = r.picInelasticEnergy[si];
  const std::vector<int>& partners = r.picPartner[si];
  const std::vector<double>* bounds = si < r.picRateBounds.size() ? &r.picRateBounds[si] : nullptr;
  const double stepSpeed = v.particleStep * V0;
  int fired = -1;
  for (std::size_t k = 0; k < thresholds.size(); ++k) {
    const double U = thresholds[k];
    if (U < 0.0 || E < U) continue;
    const double u = draws.Uniform();
    if (!(E > 0.0)) continue;
    const double n = PartnerDensity(v, partners[k], position);
    if (bounds && k < bounds->size() && stepSpeed >= 0.0 && n >= 0.0 && stepSpeed * (*bounds)[k] * n <= u) continue;
    const int ki = static_cast<int>(k);
    if (stepSpeed * ScatterInterp(r, species, ki, E) * n > u) {
      fired = ki;
      break;
    }
  }
  if (fired < 0) return;
  ScatterBasics b = Record(v, store, particle, species, position, E, V0, fired);
  b.collides = true;
  const bool momentumOn = r.picMomentumTransfer[si][static_cast<std::size_t>(fired)] && !v.ecsimModel;
  const double nw = b.density, dt = b.particleStep, A = nw / dt, U = b.threshold, m = b.mass;
  double g = U;
  if (U == 0.0) {
    const double a = std::max(b.probability, 1.0) * b.transferFactor;
    g = E - b.partnerEnergy;
    if (a <= 1.0) g = a < 0.0 ? 0.0 : g * a;
  }
  const double eg = A * g;
  std::array<double, 3> p{};
  const std::array<double, 3> vel = b.velocity;
  double W = E - g;
  if (b.speciesCode != 1 && b.elastic && momentumOn) {
    for (std::size_t a = 0; a < 3; ++a) p[a] = A * (2.0 / (1.0 + b.massRatio)) * (vel[a] - b.partnerVelocity[a]);
    g = 0.0;
    W = E;
  }
  const double WJ = W / kEVPerJoule;
  const auto speedOf = [&](double joules) { return std::max(kMinSpeed, std::sqrt(std::max(0.0, 2.0 * joules / m))); };
  std::array<double, 3> nv{};
  const auto isotropic = [&] {
    double Vn = 0.0;
    if (!momentumOn) {
      Vn = speedOf(WJ);
    } else {
      std::array<double, 3> u{};
      for (std::size_t a = 0; a < 3; ++a) u[a] = vel[a] - p[a] * dt / nw;
      Vn = std::max(kMinSpeed, Norm(u));
    }
    const auto d = IsotropicDirection(draws);
    for (std::size_t a = 0; a < 3; ++a) nv[a] = Vn * d[a];
  };
  if (U > 0.0) {
    const double ratio = E > 0.0 ? std::clamp((E - U) / E, 0.0, 1.0) : 1.0;
    const double Vn = std::max(kMinSpeed, std::sqrt(ratio) * V0);
    const auto d = IsotropicDirection(draws);
    double R = 1.0 - ratio;
    const double iso = v.isotropy;
    if (R < 1.0 && iso > 0.0) {
      const double s = (1.5 * R - 1.0) / (1.0 - R);
      R = ((1.0 + s) * iso + R * iso * (1.0 - iso)) / (iso * s + 1.0);
    }
    std::array<double, 3> w{};
    for (std::size_t a = 0; a < 3; ++a) w[a] = Vn * R * d[a] + (1.0 - R) * vel[a];
    const double wn = Norm(w);
    for (std::size_t a = 0; a < 3; ++a) nv[a] = (wn > 0.0 ? Vn * w[a] / wn : Vn * d[a]) - p[a] * dt / nw;
  } else if (E > 0.0 && W / E >= 0.0 && g < 0.0) {
    const double Vn = speedOf(WJ);
    const auto d = IsotropicDirection(draws);
    for (std::size_t a = 0; a < 3; ++a) nv[a] = Vn * d[a];
  } else {
    isotropic();
  }
  store.vx[particle] = nv[0];
  store.vy[particle] = nv[1];
  store.vz[particle] = nv[2];
  // Read before any product is made: creation may move the store's arrays.
  const double parentWeight = store.speedFactor[particle] * store.weight[particle];
  const int rank = v.rank;
  // Per event the particle's share of its species in the element, so that
  // the element's sum is the species' collision frequency (the conductivity's
  // nu), not the event count over dt; without a density moment the event's 1/dt.
  const double nSpecies = v.element.Density(species, position, rank);
  At(out.picCollisionFrequency, species, rank, position) += nSpecies > 0.0 ? A / nSpecies : A / nw;
  // The partner gains the momentum the incident loses: m / M of its velocity change.
  const double partnerShare = b.massRatio;
  const auto consumeOrCreate = [&](int s, int q) {
    if (q < 0) {
      if (s == species)
        store.alive[particle] = 0;
      else
        At(out.picSpeciesSource, s, rank, position) += q * A;
    } else if (q > 0) {
      const SMAX& rec = v.species[static_cast<std::size_t>(s)];
      ProductRequest req;
      req.position = position;
      req.species = s;
      req.count = 2 * q;
      req.charge = keDurava * rec.duravaMult;
      req.mass = SpeciesMass(rec);
      req.weight = parentWeight / (2.0 * q);
      req.thermalEnergy = rec.TempFunc(v.fieldTime) / kEVPerJoule;
      products.Create(req);
    }
  };
  for (std::size_t slot = 0; slot < 6; ++slot) {
    const int c = b.picProducts[slot];
    if (c <= 0) continue;
    const int s = c - 1, q = b.picCounts[slot];
    const bool isPartner = b.partner == s;
    if (slot > 0 && isPartner && b.partnerDensity > 0.0) At(out.picCollisionFrequency, s, rank, position) += A / b.partnerDensity;
    consumeOrCreate(s, q);
    if (!isPartner || !b.elastic) continue;
    if (slot == 0) {
      At(out.picEnergySource, s, rank, position) += eg;
      continue;
    }
    const double ns = v.element.Density(s, position, rank);
    if (!(ns > 0.0)) continue;
    if (b.speciesCode == 1 || !momentumOn)
      At(out.picEnergySource, s, rank, position) += eg;
    else
      for (std::size_t a = 0; a < 3; ++a) At(out.picMomentumSource[static_cast<std::size_t>(s)], static_cast<int>(a), rank, position) += partnerShare * p[a] / ns;
  }
  if (!v.elementNodes) return;
  for (std::size_t slot = 0; slot < 5; ++slot) {
    const int c = b.fluidProducts[slot];
    if (c <= 0) continue;
    const int f = c - 1, q = b.fluidCounts[slot];
    const auto fi = static_cast<std::size_t>(f);
    const bool isPartner = b.partner - r.fluidBase == f;
    const double nf = isPartner && b.elastic ? r.elementFluidSolutions[1][fi][static_cast<std::size_t>(position)] / v.fluidMass[fi] : 0.0;
    for (const ElementNode& node : (*v.elementNodes)[static_cast<std::size_t>(position)]) {
      const double ne = node.elementCount;
      At(out.fluidSpeciesSource, f, node.owner, node.slot) += q * A / ne;
      if (!isPartner) continue;
      if (b.partnerDensity > 0.0) At(out.fluidCollisionFrequency, f, node.owner, node.slot) += A / (b.partnerDensity * ne);
      if (!b.elastic || !(nf > 0.0)) continue;
      // Two thirds of the energy, as every other fluid booking.
      At(out.fluidEnergySource, f, node.owner, node.slot) += (2.0 / 3.0) * eg / (nf * ne);
      if (b.speciesCode != 1 && momentumOn)
        for (std::size_t a = 0; a < 3; ++a) At(out.fluidMomentumSource[fi], static_cast<int>(a), node.owner, node.slot) += partnerShare * p[a] / (nf * ne);
    }
  }
}

}  // namespace tarrow
