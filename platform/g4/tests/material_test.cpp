// Units, constants, materials and particles against published values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "G4Box.hh"
#include "G4IonTable.hh"
#include "G4LogicalVolume.hh"
#include "G4NistManager.hh"
#include "G4PVPlacement.hh"
#include "G4ParticleTable.hh"
#include "G4PhysicalConstants.hh"
#include "G4StableIsotopes.hh"
#include "G4SystemOfUnits.hh"
#include "G4BaryonConstructor.hh"
#include "G4BosonConstructor.hh"
#include "G4IonConstructor.hh"
#include "G4LeptonConstructor.hh"
#include "G4MesonConstructor.hh"
#include "G4ShortLivedConstructor.hh"
#include "TestKernel.h"

namespace {

constexpr double kAvogadro = 6.02214076e23;

TEST(Units, ValuesOfTheToolkitRelease) {
  EXPECT_EQ(kg / m3, 6241509074460762.0);
  EXPECT_NEAR(g / mole / 6.2415090744e21, 1.0, 1e-10);
  EXPECT_NEAR(mole / g, 1.6021766340000003e-22, 1e-36);
  EXPECT_NEAR(elm_coupling / (MeV * mm), 1.4399645470586227e-12, 1e-24);
  EXPECT_NEAR(amu * Avogadro / 6.241508573669132e21, 1.0, 1e-12) << "one atomic mass unit per atom, per mole";
  EXPECT_DOUBLE_EQ(2 * um, 0.002 * mm);
}

TEST(Materials, AtomsPerVolumeFromPublishedDensities) {
  G4NistManager* nist = G4NistManager::Instance();
  struct Case {
    const char* name;
    double density;       // g/cm3, published
    double atomsPerCm3;   // from the formula unit
  };
  // Si: 2.33 g/cm3 / 28.0855 g/mol; SiO2: 3 atoms per 60.0843 g/mol;
  // Kapton C22H10N2O5: 39 atoms per 382.325 g/mol.
  const Case cases[] = {{"G4_Si", 2.33, 2.33 / 28.0855 * kAvogadro},
                        {"G4_SILICON_DIOXIDE", 2.32, 3 * 2.32 / 60.0843 * kAvogadro},
                        {"G4_KAPTON", 1.42, 39 * 1.42 / 382.325 * kAvogadro}};
  for (const auto& c : cases) {
    G4Material* m = nist->FindOrBuildMaterial(c.name);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_NEAR(m->GetDensity() / (g / cm3), c.density, 1e-12) << c.name;
    EXPECT_NEAR(m->GetTotNbOfAtomsPerVolume() * cm3 / c.atomsPerCm3, 1.0, 2e-4) << c.name;
  }
  EXPECT_NEAR(nist->FindOrBuildMaterial("G4_Si")->GetTotNbOfAtomsPerVolume() * cm3, 4.996e22, 0.001e22);
  EXPECT_NEAR(nist->FindOrBuildElement("Si")->GetA() / (g / mole), 28.0855, 1e-4) << "IUPAC standard weight";
  EXPECT_NEAR(nist->FindOrBuildMaterial("G4_WATER")->GetIonisation()->GetMeanExcitationEnergy() / eV, 75.0, 1e-12);
  EXPECT_EQ(nist->FindOrBuildMaterial("G4_UNOBTAINIUM"), nullptr);
  EXPECT_EQ(nist->GetNistMaterialNames().size(), 23u);
}

TEST(Materials, StableIsotopeAbundancesSumToOneHundred) {
  G4StableIsotopes iso;
  for (int z = 1; z <= 92; ++z) {
    ASSERT_GT(iso.GetNumberOfIsotopes(z), 0) << z;
    double sum = 0;
    int last = 0;
    for (int i = 0; i < iso.GetNumberOfIsotopes(z); ++i) {
      const int k = iso.GetFirstIsotope(z) + i;
      EXPECT_GT(iso.GetIsotopeNucleonCount(k), last) << "Z " << z << ": nucleon counts ascend";
      last = iso.GetIsotopeNucleonCount(k);
      EXPECT_GE(last, z);
      sum += iso.GetAbundance(k);
    }
    EXPECT_NEAR(sum, 100.0, 1e-9) << "Z " << z << " " << iso.GetName(z);
  }
  EXPECT_EQ(iso.GetName(14), "Si");
}

TEST(Materials, MassOfABoxWithADaughter) {
  G4NistManager* nist = G4NistManager::Instance();
  auto* plate = new G4LogicalVolume(new G4Box("plate", 10, 20, 30), nist->FindOrBuildMaterial("G4_Al"), "plate");
  auto* bolt = new G4LogicalVolume(new G4Box("bolt", 1, 2, 3), nist->FindOrBuildMaterial("G4_Fe"), "bolt");
  EXPECT_NEAR(plate->GetMass() / g, 48.0 * 2.699, 1e-9) << "48 cm3 of aluminium";
  new G4PVPlacement(nullptr, {}, bolt, "bolt", plate, false, 0);
  EXPECT_NEAR(plate->GetMass() / g, (48.0 - 0.048) * 2.699 + 0.048 * 7.874, 1e-9) << "a 48 mm3 iron bolt inside";
  g4test::CleanGeometry();
}

TEST(Particles, NamesTypesAndIons) {
  G4BosonConstructor::ConstructParticle();
  G4LeptonConstructor::ConstructParticle();
  G4MesonConstructor::ConstructParticle();
  G4BaryonConstructor::ConstructParticle();
  G4IonConstructor::ConstructParticle();
  G4ShortLivedConstructor::ConstructParticle();
  G4ParticleTable* table = G4ParticleTable::GetParticleTable();
  const struct {
    const char* name;
    const char* type;
    double charge;
  } cases[] = {{"e-", "lepton", -1},       {"e+", "lepton", 1},        {"gamma", "gamma", 0},
               {"proton", "baryon", 1},    {"neutron", "baryon", 0},   {"alpha", "nucleus", 2},
               {"He3", "nucleus", 2},      {"deuteron", "nucleus", 1}, {"GenericIon", "nucleus", 1},
               {"geantino", "geantino", 0}, {"chargedgeantino", "geantino", 1}, {"mu-", "lepton", -1},
               {"pi+", "meson", 1},        {"kaon+", "meson", 1},      {"anti_proton", "baryon", -1}};
  for (const auto& c : cases) {
    G4ParticleDefinition* p = table->FindParticle(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->GetParticleType(), c.type) << c.name;
    EXPECT_DOUBLE_EQ(p->GetPDGCharge(), c.charge * eplus) << c.name;
  }
  EXPECT_TRUE(table->FindParticle("delta++")->IsShortLived());
  EXPECT_EQ(table->FindParticle(2212), table->FindParticle("proton"));

  G4IonTable* ions = G4IonTable::GetIonTable();
  EXPECT_EQ(ions->GetIon(2, 4, 0, 0), table->FindParticle("alpha")) << "light ions are their own particles";
  G4ParticleDefinition* si = ions->GetIon(14, 28, 0, 0);
  ASSERT_NE(si, nullptr);
  EXPECT_EQ(si->GetParticleName(), "Si28");
  EXPECT_EQ(si->GetParticleType(), "nucleus");
  EXPECT_DOUBLE_EQ(si->GetPDGCharge(), 14 * eplus);
  EXPECT_EQ(si->GetAtomicNumber(), 14);
  // Within 0.1 % of the nuclear mass from the atomic mass 27.97693 u.
  EXPECT_NEAR(si->GetPDGMass() / (27.9769265 * amu_c2 - 14 * electron_mass_c2), 1.0, 1e-3);
  EXPECT_EQ(ions->GetIon(14, 28, 0, 0), si) << "made once";
  EXPECT_EQ(ions->GetIon(6, 12, 4439 * keV, 0)->GetParticleName(), "C12[4439.000]");

  auto* it = table->GetIterator();
  it->reset();
  bool sawGeneralIon = false, sawGenericIon = false;
  std::string previous;
  while ((*it)()) {
    sawGeneralIon |= it->value()->IsGeneralIon();
    sawGenericIon |= it->value()->GetParticleName() == "GenericIon";
    EXPECT_LT(previous, it->key()) << "table order is name order";
    previous = it->key();
  }
  EXPECT_FALSE(sawGeneralIon) << "the default reset skips the ions of the ion table";
  EXPECT_TRUE(sawGenericIon);
  it->reset(false);
  sawGeneralIon = false;
  while ((*it)()) sawGeneralIon |= it->value()->IsGeneralIon();
  EXPECT_TRUE(sawGeneralIon);
}

}  // namespace
