// Plasma terms of the potential equation on a tetrahedral cube over 1-4
// ranks: the Debye length against its physical definition, Boltzmann
// electrons in balance with the ions at zero potential, the deposited charge
// of the implicit models against the mesh volume, and the plasma
// conductivity against a whole-mesh reference, whatever the rank count.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fem/PlasmaConductivity.h"
#include "fem/PlasmaTerms.h"
#include "fem/tests/ElementLayout.h"

namespace {

using namespace fieldtest;
using tarrow::EnvironmentSpecies;

constexpr double kE = keDurava;

const auto kTwoBodies = [](double, double, double z) { return z < 0.5 ? 0 : 1; };

struct PlasmaCase {
  Case c;
  std::size_t N = 0, n = 0;
  void Build(int cubes) {
    c.Build(cubes, kTwoBodies);
    CompleteElementLayout(c);
    N = c.m.meshNodeCoords.size();
    n = c.Owned().size();
  }
  parvector<double> Nodal(const std::function<double(int)>& f) const {
    std::vector<double> v(N);
    for (std::size_t g = 0; g < N; ++g) v[g] = f(static_cast<int>(g));
    return parvector<double>(v, c.Nodes());
  }
  std::array<parvector<double>, 4> Terms() const {
    return {c.NodeZeros(), c.NodeZeros(), c.NodeZeros(), c.NodeZeros()};
  }
  int Global(std::size_t i) const { return c.Owned()[i]; }
};

TEST(PlasmaTerms, DebyeLengthIsThePhysicalScreeningLength) {
  // sqrt(eps0 kT / (n e^2)) with kT = 1 eV: the offsets and the rounded
  // prefactor keep it within 0.1 %.
  for (const auto& [T, n] : std::vector<std::pair<double, double>>{{1.0, 1e6}, {10.0, 1e12}, {0.1, 3e8}}) {
    const double physical = std::sqrt(kEps0 * T * kE / (n * kE * kE));
    EXPECT_NEAR(tarrow::DebyeLength(T, n) / physical, 1.0, 1e-3) << T << " eV, " << n << " m^-3";
  }
  EXPECT_NEAR(tarrow::DebyeLength(1.0, 1e6), 7.43, 1e-9);
}

TEST(PlasmaTerms, NonlinearScreeningAtZeroPotentialIsTheDebyeSlope) {
  PlasmaCase s;
  s.Build(3);
  const std::vector<EnvironmentSpecies> species{{1e6, 1.0, 1, 0.0, 0.0},
                                                {1e6, 1.0, 2, 0.0, 1e-6}};  // a beam: no screening
  const parvector<double> zero = s.c.NodeZeros();
  const std::vector<parvector<double>> field{zero, zero, zero};
  const std::vector<parvector<double>> wake{s.Nodal([](int g) { return 0.25 + 0.5 * (g % 2); }),
                                            s.Nodal([](int) { return 1.0; })};
  auto terms = s.Terms();
  tarrow::BuildNonlinearTerms(s.c.Mesh(), {zero, field, species, wake}, terms);
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t i = 0; i < s.n; ++i) {
    const double f = wake[0].slots[me][i];
    EXPECT_EQ(terms[0].slots[me][i], 0.0);
    // The slope is eps0 f / lambda^2: the wake factor over the Debye length squared.
    EXPECT_NEAR(std::sqrt(kEps0 * f / terms[3].slots[me][i]), 7.43, 1e-9);
  }
  // Ghosts hold their owners' values.
  for (std::size_t r = 0; r < terms[3].slots.size(); ++r)
    for (const auto& [g, p] : s.c.Nodes().slotMaps[r])
      EXPECT_NEAR(std::sqrt(kEps0 * (0.25 + 0.5 * double(g % 2)) / terms[3].slots[r][p]), 7.43, 1e-9);
  // A second refresh shifts the history: the new charge is screening of phi.
  const parvector<double> phi = s.Nodal([](int) { return -0.01; });
  tarrow::BuildNonlinearTerms(s.c.Mesh(), {phi, field, species, wake}, terms);
  for (std::size_t i = 0; i < s.n; ++i) {
    EXPECT_EQ(terms[1].slots[me][i], 0.0);
    EXPECT_GT(terms[0].slots[me][i], 0.0);  // a negative potential gathers positive charge
    EXPECT_TRUE(std::isfinite(terms[3].slots[me][i]));
  }
}

TEST(PlasmaTerms, BarometricTermsWithAndWithoutElectrons) {
  PlasmaCase s;
  s.Build(3);
  const parvector<double> zero = s.c.NodeZeros();
  const std::vector<parvector<double>> field{zero, zero, zero};
  const auto me = static_cast<std::size_t>(kMyRank);
  const std::vector<parvector<double>> wake{s.Nodal([](int g) { return 0.5 + 0.1 * (g % 3); }),
                                            s.Nodal([](int g) { return 1.0 + 0.2 * (g % 2); }),
                                            s.Nodal([](int g) { return g % 4 == 0 ? 0.0 : 1.0; })};
  const auto ions = [&](std::size_t i) { return wake[0].slots[me][i] * 1e6 + wake[1].slots[me][i] * 3e5; };
  {
    SCOPED_TRACE("ions only: B0 = e I, no slope");
    const std::vector<EnvironmentSpecies> species{{1e6, 2.0, 2}, {3e5, 5.0, 3}};
    auto terms = s.Terms();
    tarrow::BuildBarometricTerms(s.c.Mesh(), {zero, field, species, wake}, nullptr, 0, terms);
    for (std::size_t i = 0; i < s.n; ++i) {
      EXPECT_NEAR(terms[0].slots[me][i], kE * ions(i), 1e-12 * kE * ions(i));
      EXPECT_EQ(terms[3].slots[me][i], 0.0);
    }
  }
  {
    SCOPED_TRACE("Boltzmann electrons balance the ions at zero potential");
    const double T = 4.0;
    const std::vector<EnvironmentSpecies> species{{1e6, 2.0, 2}, {3e5, 5.0, 3}, {1e6, T, 1}};
    auto terms = s.Terms();
    tarrow::BuildBarometricTerms(s.c.Mesh(), {zero, field, species, wake}, nullptr, 0, terms);
    for (std::size_t i = 0; i < s.n; ++i) {
      if (wake[2].slots[me][i] == 0.0) {  // shadowed: the ions alone, finite
        EXPECT_NEAR(terms[0].slots[me][i], kE * ions(i), 1e-12 * kE * ions(i)) << s.Global(i);
        EXPECT_EQ(terms[3].slots[me][i], 0.0);
        continue;
      }
      EXPECT_NEAR(terms[0].slots[me][i], 0.0, 1e-12 * kE * ions(i));
      EXPECT_NEAR(terms[3].slots[me][i], kE * ions(i) / T, 1e-9 * kE * ions(i) / T);  // e n / T
    }
  }
}

// With "PIC_Hybrid = True" the particle species' node densities (entries 1
// on; entry 0 is the particles' total) join the environment's ions, and the
// Boltzmann electrons below zero potential are I exp(phi / T).
TEST(PlasmaTerms, BarometricTermsTakeTheParticleIons) {
  PlasmaCase s;
  s.Build(3);
  const auto me = static_cast<std::size_t>(kMyRank);
  const parvector<double> zero = s.c.NodeZeros();
  const std::vector<parvector<double>> field{zero, zero, zero};
  const double T = 4.0, phi = -2.0;
  const parvector<double> potential = s.Nodal([&](int) { return phi; });
  const std::vector<EnvironmentSpecies> species{{1e6, 2.0, 2}, {1e6, T, 1}};
  const std::vector<parvector<double>> wake{s.Nodal([](int) { return 1.0; }), s.Nodal([](int) { return 1.0; })};
  const std::vector<parvector<double>> particles{s.Nodal([](int) { return 7e9; }),
                                                 s.Nodal([](int g) { return 2e5 + 1e3 * g; }),
                                                 s.Nodal([](int) { return 1e5; })};
  for (const std::size_t count : {std::size_t{0}, std::size_t{3}}) {
    SCOPED_TRACE(count ? "hybrid" : "environment ions only");
    auto terms = s.Terms();
    tarrow::BuildBarometricTerms(s.c.Mesh(), {potential, field, species, wake}, count ? &particles : nullptr, count,
                                 terms);
    for (std::size_t i = 0; i < s.n; ++i) {
      const double I = 1e6 + (count ? particles[1].slots[me][i] + 1e5 : 0.0), boltzmann = std::exp(phi / T);
      EXPECT_NEAR(terms[0].slots[me][i], kE * I * (1.0 - boltzmann), 1e-12 * kE * I) << s.Global(i);
      EXPECT_NEAR(terms[3].slots[me][i], kE * I * boltzmann / T, 1e-12 * kE * I / T) << s.Global(i);
    }
  }
}

TEST(PlasmaTerms, ImplicitChargeIntegratesTheDepositOverTheMesh) {
  PlasmaCase s;
  s.Build(3);
  tarrow::MatrixConfig rec;
  rec.workC.assign(1, std::vector<double>(s.N, 1.0));
  const parvector<double> first = s.Nodal([](int) { return 2.0; });
  const parvector<double> second = s.Nodal([](int) { return 3.0; });
  const parvector<double> fluid = s.Nodal([](int) { return 5.0; });
  const parvector<double> one(std::vector<double>(s.c.m.volumeElements.size(), 1.0), s.c.Elements());
  const parvector<double> volumes = s.Nodal([](int) { return 0.5; });
  const parvector<double> factors = s.Nodal([](int) { return 4.0; });
  struct Call {
    bool ecsim, cclf, withFluid;
    double particle, fluidCharge;  // over the unit cube
  };
  // Call 0 adds nothing, call 1 (odd) takes the second accumulator, call 2 the first.
  const std::vector<std::vector<Call>> runs{
      {{true, false, true, 0, 0}, {true, false, true, 3, 5}, {true, false, true, 2, 5}},
      {{false, true, false, 0, 0}, {false, true, false, 3 * 2, 0}, {false, true, false, 2 * 2, 0}},
      {{false, false, true, 0, 0}, {false, false, true, 0, 5}}};
  for (const auto& run : runs) {
    int calls = 0;
    for (const Call& k : run) {
      rec.Select(k.cclf ? tarrow::Formulation::kCclf : tarrow::Formulation::kNone);
      rec.rhs.assign(1, std::vector<double>(s.n, 0.0));
      const auto [p, f] = tarrow::SourceImplicit(
          rec, s.c.Mesh(), calls, {k.ecsim, first, second, one, volumes, factors, k.withFluid ? &fluid : nullptr});
      double total = 0.0;
      for (double v : rec.rhs[0]) total += v;
      double pp = p, ff = f;
      s.c.f.MergeDoubleToZero(total);
      s.c.f.MergeDoubleToZero(pp);
      s.c.f.MergeDoubleToZero(ff);
      EXPECT_NEAR(pp, k.particle, 1e-12);
      EXPECT_NEAR(ff, k.fluidCharge, 1e-12);
      EXPECT_NEAR(total, k.particle + k.fluidCharge, 1e-12);
    }
  }
}

TEST(PlasmaConductivity, MobilityIsCappedForPositiveValuesOnly) {
  struct Row {
    double q, nu, m, mu;
  };
  for (const Row& r : {Row{kE, 1e3, kpMass, 1000.0},  // q / (nu m) ~ 1e5
                       Row{kE, 1e12, kpMass, kE / (1e12 * kpMass)},  // below the cap
                       Row{-kE, 1e6, keMass, -kE / (1e6 * keMass)},  // negative: uncapped
                       Row{kE, 0.0, kpMass, 0.0}, Row{kE, -1.0, kpMass, 0.0}})
    EXPECT_DOUBLE_EQ(tarrow::PlasmaMobility(r.q, r.nu, r.m), r.mu) << r.q << " " << r.nu;
}

// The plasma pass against a reference over the whole mesh: element e gains its
// particle conductivity and, from each of its nodes, that node's fluid
// conductivity over the node's element count; a node offers each element's
// material value plus its plasma conductivity.
TEST(PlasmaConductivity, EqualsTheWholeMeshReferenceOnEveryRankCount) {
  PlasmaCase s;
  s.Build(3);
  const MeshRecord& m = s.c.m;
  const std::size_t E = m.volumeElements.size();
  std::vector<double> material(E), count(s.N, 0.0);
  for (std::size_t e = 0; e < E; ++e) {
    material[e] = m.volumeElements[e].back() == 0 ? 1e-12 : 1e-10;
    for (auto v = m.volumeElements[e].begin(); v != m.volumeElements[e].end() - 1; ++v) count[*v] += 1;
  }
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  std::vector<double> eDensity(E), eNu(E), nDensity(s.N), nNu(s.N);
  for (auto& v : eDensity) v = 1e8 * u(rng);
  for (auto& v : eNu) v = 1e3 * u(rng);  // rare collisions: the ions reach the cap
  for (auto& v : nDensity) v = 1e9 * u(rng);
  for (auto& v : nNu) v = 1e8 * u(rng);
  // Electrons (negative, uncapped mobility) and one ion species; one fluid species.
  const std::vector<tarrow::ParticleSpecies> particles{{-1.0, 1.0, 1, true}, {1.0, 1.0, 2, true}, {1.0, 4.0, 3, false}};
  const std::vector<tarrow::FluidSpecies> fluids{{1.0, 40 * kpMass, true}};
  const parvector<double> zeroE(std::vector<double>(E, 0.0), s.c.Elements());
  const std::vector<parvector<double>> pDensity{zeroE, {eDensity, s.c.Elements()}, {eDensity, s.c.Elements()},
                                                {eDensity, s.c.Elements()}};
  const std::vector<parvector<double>> pNu{{eNu, s.c.Elements()}, {eNu, s.c.Elements()}, {eNu, s.c.Elements()}};
  const std::vector<parvector<double>> fDensity{{nDensity, s.c.Nodes()}}, fNu{{nNu, s.c.Nodes()}};
  const parvector<double> countV(count, s.c.Nodes());

  // The conductivity update's frame: base values in the owned entries, zeros elsewhere.
  parvector<double> sigmaE, sigma;
  sigmaE.resize(s.c.Elements(), 0.0);
  sigma.resize(s.c.Nodes(), 0.0);
  const auto me = static_cast<std::size_t>(kMyRank);
  for (const auto& [p, e] : s.c.Elements().ownedGlobal) sigmaE.slots[me][p] = material[e];
  std::vector<parvector<double>> mob1, mob2;
  tarrow::PlasmaOutputs out{sigmaE, sigma, mob1, mob2};
  tarrow::AddPlasmaConductivity(s.c.Mesh(), {material, true, particles, pDensity, pNu, true, fluids, fDensity, fNu, countV},
                                out);

  // Reference.
  std::vector<double> refE = material, plasma(s.N, 0.0), refN(s.N, 0.0);
  for (std::size_t e = 0; e < E; ++e) {
    double c = 0.0;
    for (const auto& p : particles)
      if (p.scatters) {
        const double q = p.chargeMultiplier * kE, mass = p.massMultiplier * (p.code == 1 ? keMass : kpMass);
        c += tarrow::PlasmaMobility(q, eNu[e], mass) * q * eDensity[e];
      }
    refE[e] += c;
    for (auto v = m.volumeElements[e].begin(); v != m.volumeElements[e].end() - 1; ++v) plasma[*v] += c / count[*v];
  }
  for (std::size_t g = 0; g < s.N; ++g) {
    const double q = kE, c = tarrow::PlasmaMobility(q, nNu[g], fluids[0].mass) * q * nDensity[g];
    plasma[g] += c;
    for (std::size_t e = 0; e < E; ++e) {
      const auto& row = m.volumeElements[e];
      // An element takes the mean of its nodes' fluid part.
      if (std::find(row.begin(), row.end() - 1, static_cast<int>(g)) != row.end() - 1)
        refE[e] += c / static_cast<double>(row.size() - 1);
    }
  }
  for (std::size_t e = 0; e < E; ++e) {
    const auto& row = m.volumeElements[e];
    for (auto v = row.begin(); v != row.end() - 1; ++v) refN[*v] = std::max(refN[*v], plasma[*v] + material[e]);
  }
  // Every entry held here, owned and ghost, matches.
  for (std::size_t r = 0; r < sigmaE.slots.size(); ++r)
    for (const auto& [e, p] : s.c.Elements().slotMaps[r])
      EXPECT_NEAR(sigmaE.slots[r][p], refE[e], 1e-12 * refE[e]) << "element " << e << " held for rank " << r;
  for (std::size_t i = 0; i < s.n; ++i)
    EXPECT_NEAR(sigma.slots[me][i], refN[s.Global(i)], 1e-12 * refN[s.Global(i)]) << "node " << s.Global(i);
  // The electrons' mobility is negative and beyond the cap in size; the ions' capped.
  for (std::size_t j = 0; j < s.c.Elements().ownedGlobal.size(); ++j) {
    EXPECT_LT(mob1[0].slots[me][j], -1000.0);
    EXPECT_EQ(mob1[1].slots[me][j], 1000.0);
    EXPECT_EQ(mob1[2].slots[me][j], 0.0);
  }
}

}  // namespace
