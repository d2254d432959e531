// The field solver's plasma conductivity update on a hand-built root object
// over the ranks: a particle and a fluid species of uniform density with
// their collision frequencies give every node the material conductivity plus
// both species' mu q n, every element the mean of its nodes' fluid part,
// and nothing of an earlier discharge raise survives.
#include <gtest/gtest.h>

#include "fem/tests/RootCase.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "plasma/Rates.h"

namespace {

using namespace fieldtest;

constexpr double kE = keDurava, kProton = kpMass;

TEST(ConductivityMembers, PlasmaSpeciesAddTheirConductivityToTheMaterials) {
  InDirectory dir("plasma_conductivity");
  RootCase c;
  const double base = 1e-10;
  c.Build(3, [](double, double, double) { return 0; }, {{1.0, base}});
  c.SetUp();
  ReadNew& r = c.r;
  const auto me = static_cast<std::size_t>(kMyRank);
  const init_parvector& nodes = r.layouts[static_cast<std::size_t>(r.nodeLayout)];
  const init_parvector& elements = r.layouts[static_cast<std::size_t>(r.auxLayout)];
  const auto uniform = [](const init_parvector& layout, double v) {
    parvector<double> x;
    x.resize(layout, v);
    return x;
  };
  r.nodeFactors = uniform(nodes, 0.0);
  for (std::size_t p = 0; p < c.Owned().size(); ++p)
    r.nodeFactors.slots[me][p] = static_cast<double>(r.nodeElements[p].size());
  r.SendRecv(r.nodeFactors);

  // An ion of one proton mass whose q / (nu m) passes the cap of 1000.
  const double ionDensity = 1e12, ionCollisions = 1e3;
  SMAX ion;
  ion.species = 2;
  ion.massMult = 1.0;
  ion.duravaMult = 1.0;
  r.pic.picSpecies = {ion};
  r.particleDensities = {uniform(elements, 0.0), uniform(elements, ionDensity)};
  r.rates.scatteringOn = true;
  r.rates.picNeutralElastic = {true};
  r.rates.picCollisionFrequency = {uniform(elements, ionCollisions)};
  // A fluid species held as mass density.
  const double mass = 5e-26, number = 1e12, fluidCollisions = 1e9;
  r.fluidComponentCount = 1;
  r.fluidParticleMass = {mass};
  r.fluidParticleDurava = {1.0};
  r.fluidNew.solutions.assign(5, {uniform(nodes, 0.0)});
  r.fluidNew.solutions[1][0] = uniform(nodes, number * mass);
  r.rates.fluidScattering = true;
  r.rates.fluidNeutralElastic = {true};
  r.rates.fluidCollisionFrequency = {uniform(nodes, fluidCollisions)};

  // A discharge first: its raise and markers must not survive.
  c.fa.dischargeNodes = {0};
  c.fa.materialNodes = {0};
  c.fa.UpdateConductivity();
  c.fa.refreshMaterial = false;
  c.fa.UpdateConductivity2();
  EXPECT_TRUE(c.fa.refreshMaterial);

  const double muFluid = kE / (fluidCollisions * mass);
  const double ion_c = 1000.0 * kE * ionDensity, fluid_c = muFluid * kE * number;
  for (std::size_t p = 0; p < c.Owned().size(); ++p) {
    EXPECT_NEAR(c.Own(c.fa.sigma, p), base + ion_c + fluid_c, 1e-12 * (ion_c + fluid_c)) << p;
    EXPECT_EQ(c.Own(c.fa.arcNode, p), 0.0);
    EXPECT_EQ(c.Own(c.fa.sigmaAux, p), 0.0);
    EXPECT_NEAR(c.Own(c.fa.materialWork2.at(0), p), muFluid, 1e-12 * muFluid);
  }
  // A uniform fluid raises every element by its own conductivity, whatever
  // the element counts of the element's nodes.
  for (std::size_t j = 0; j < elements.ownedGlobal.size(); ++j) {
    EXPECT_EQ(c.fa.materialWork1.at(0).slots[me][j], 1000.0);
    EXPECT_NEAR(c.fa.elementSigma.slots[me][j] - base - ion_c, fluid_c, 1e-12 * (ion_c + fluid_c)) << j;
  }
  if (kMyRank == kMPIControl) {
    ASSERT_EQ(c.fa.sigma.fullValues.size(), r.meshNodeCoords.size());
    for (const double s : c.fa.sigma.fullValues) EXPECT_NEAR(s, base + ion_c + fluid_c, 1e-12 * (ion_c + fluid_c));
  }
}

}  // namespace
