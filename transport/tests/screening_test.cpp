// Screening functions against their published analytic forms, the joined
// Lenz-Jensen/universal screening, and the cross-section handler: sigma and
// lambda for silicon, silica and polyimide, lambda against density, materials
// made later, the refusals, and the draw of target ions by abundance.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "G4Element.hh"
#include "G4IonConstructor.hh"
#include "G4Material.hh"
#include "G4MaterialCutsCouple.hh"
#include "G4NistManager.hh"
#include "G4ParticleDefinition.hh"
#include "G4SystemOfUnits.hh"
#include "transport/ScreenedCoulombCrossSection.h"
#include "transport/TransportExceptionHandler.h"

namespace {

constexpr double kBohr = 0.529177e-7;  // mm
constexpr double kCutoff = 1e-5;       // MeV: the process's physics cut-off of 10 eV
constexpr double kRMax = 5e-6;         // mm

using Ptr = c2_const_ptr<double>;

G4Material* Nist(const char* name) { return G4NistManager::Instance()->FindOrBuildMaterial(name); }

// Published screening functions of x = r / a and their screening lengths.
double Universal(double x) {
  return 0.1818 * std::exp(-3.2 * x) + 0.5099 * std::exp(-0.9432 * x) + 0.2802 * std::exp(-0.4028 * x) +
         0.0281 * std::exp(-0.2016 * x);
}
double Moliere(double x) { return 0.1 * std::exp(-6 * x) + 0.55 * std::exp(-1.2 * x) + 0.35 * std::exp(-0.3 * x); }
double LenzJensen(double x) {
  const double y = std::sqrt(9.67 * x);
  return (1 + y + 0.3344 * y * y + 0.0485 * std::pow(y, 3) + 0.002647 * std::pow(y, 4)) * std::exp(-y);
}
double UniversalLength(int z1, int z2) { return 0.8854 * kBohr / (std::pow(z1, 0.23) + std::pow(z2, 0.23)); }
double FirsovLength(int z1, int z2) {
  return 0.8853 * kBohr / std::sqrt(std::pow(z1, 2.0 / 3) + std::pow(z2, 2.0 / 3));
}

struct Screening {
  const char* name;
  G4ScreeningGenerator generator;
  std::function<double(double)> phi;
  std::function<double(int, int)> length;
};
const Screening kScreenings[] = {{"zbl", &ZBLScreening, Universal, UniversalLength},
                                 {"mol", &MoliereScreening, Moliere, FirsovLength},
                                 {"lj", &LJScreening, LenzJensen, FirsovLength}};

TEST(ScreeningFunctions, FollowTheirPublishedForms) {
  for (const auto& s : kScreenings)
    for (const auto& [z1, z2] : {std::pair{14, 14}, std::pair{1, 8}, std::pair{92, 6}}) {
      double au = 0;
      const Ptr phi(*s.generator(z1, z2, 200, kRMax, &au));
      SCOPED_TRACE(std::string(s.name) + " " + std::to_string(z1) + " on " + std::to_string(z2));
      EXPECT_NEAR(au / s.length(z1, z2), 1.0, 1e-3) << "screening length";
      EXPECT_NEAR(phi(0.0), 1.0, 1e-15) << "a bare Coulomb potential at the nucleus";
      EXPECT_EQ(phi.get().xmin(), 0.0);
      EXPECT_EQ(phi.get().xmax(), kRMax);
      double previous = 2;
      // Between the tabulated radii, out to ten screening lengths.
      for (double x = 0.013; x < 10; x *= 1.37) {
        const double value = phi(x * au);
        EXPECT_NEAR(value / s.phi(x), 1.0, 2e-3) << "x = " << x;
        EXPECT_LT(value, previous);
        previous = value;
      }
    }
}

TEST(ScreeningFunctions, UniversalIsOneAtTheNucleus) {
  double au = 0;
  const Ptr zbl(*ZBLScreening(14, 14, 200, kRMax, &au));
  EXPECT_NEAR(zbl(0.0), 0.1818 + 0.5099 + 0.2802 + 0.0281, 1e-15);
  EXPECT_NEAR(zbl(0.0), 1.0, 1e-15);
}

TEST(ScreeningFunctions, JoinedScreeningIsLenzJensenInsideAndUniversalOutside) {
  for (const auto& [z1, z2] : {std::pair{14, 14}, std::pair{1, 14}, std::pair{8, 79}}) {
    double au = 0, aZ = 0, aL = 0;
    const Ptr joined(*LJZBLScreening(z1, z2, 200, kRMax, &au));
    const Ptr zbl(*ZBLScreening(z1, z2, 200, kRMax, &aZ));
    const Ptr lj(*LJScreening(z1, z2, 200, kRMax, &aL));
    SCOPED_TRACE(std::to_string(z1) + " on " + std::to_string(z2));
    EXPECT_DOUBLE_EQ(au, (aZ + aL) / 2);
    for (double r = 0; r <= 0.25 * au; r += 0.0125 * au) EXPECT_EQ(joined(r), lj(r)) << r / au << " au";
    for (double r = 1.5 * au; r <= kRMax; r *= 1.3) EXPECT_EQ(joined(r), zbl(r)) << r / au << " au";
    // Value and slope run on across both joints.
    for (double joint : {0.25 * au, 1.5 * au}) {
      const double h = 1e-7 * au;
      double below = 0, above = 0;
      const double left = joined.get().value_with_derivatives(joint - h, &below, nullptr);
      const double right = joined.get().value_with_derivatives(joint + h, &above, nullptr);
      EXPECT_NEAR(left, right, 1e-6 * std::abs(left)) << joint / au << " au";
      EXPECT_NEAR(below, above, 1e-4 * std::abs(below)) << joint / au << " au";
    }
    double previous = 2;
    for (double r = 0.2 * au; r < 2 * au; r += 0.05 * au) {
      EXPECT_LT(joined(r), previous) << r / au << " au";
      previous = joined(r);
    }
  }
}

// ---- the handler ----

struct Handler : testing::Test {
  static void SetUpTestSuite() {
    G4IonConstructor::ConstructParticle();
    for (const char* name : {"G4_Si", "G4_SILICON_DIOXIDE", "G4_KAPTON"}) Nist(name);
  }
  // A handler loaded and with its mean free paths, quiet.
  static std::unique_ptr<G4NativeScreenedCoulombCrossSection> Loaded(const char* key, int z1) {
    auto h = std::make_unique<G4NativeScreenedCoulombCrossSection>();
    h->SetVerbosity(0);
    h->LoadData(key, z1, 1.0, kCutoff);
    h->BuildMFPTables();
    return h;
  }
};

std::string FatalText(const std::function<void()>& f) {
  tarrow::RunStatus failure;
  const TransportExceptionHandler handler(&failure);  // throws the fatal ones out here
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST_F(Handler, KeysInAscendingOrder) {
  const std::vector<G4String> expected = {"lj", "ljzbl", "mol", "zbl"};
  G4NativeScreenedCoulombCrossSection handler;
  EXPECT_EQ(handler.GetScreeningKeys(), expected);
  EXPECT_EQ(handler.GetVerbosity(), 1);
  std::unique_ptr<G4ScreenedCoulombCrossSection> made(handler.create());
  EXPECT_EQ(dynamic_cast<G4NativeScreenedCoulombCrossSection&>(*made).GetScreeningKeys(), expected);
}

TEST_F(Handler, CrossSectionsAndMeanFreePathsOfSiliconSilicaAndPolyimide) {
  const G4Material* materials[] = {Nist("G4_Si"), Nist("G4_SILICON_DIOXIDE"), Nist("G4_KAPTON")};
  for (const char* key : {"zbl", "mol", "lj", "ljzbl"})
    for (int z1 : {1, 2, 14, 92}) {
      SCOPED_TRACE(std::string(key) + ", z1 " + std::to_string(z1));
      std::unique_ptr<G4NativeScreenedCoulombCrossSection> h;
      ASSERT_NO_THROW(h = Loaded(key, z1));
      for (int Z : {1, 6, 7, 8, 14}) {
        const auto sigma = h->GetCrossSections().find(Z);
        ASSERT_NE(sigma, h->GetCrossSections().end()) << "Z " << Z;
        const c2_function<double>& s = sigma->second.get();
        for (double e = s.xmin(); e <= s.xmax(); e *= 3) EXPECT_GT(s(e), 0.0) << "Z " << Z << ", " << e << " MeV";
        const G4ScreeningTables* screen = h->GetScreening(Z);
        EXPECT_EQ(screen->z1, z1);
        EXPECT_EQ(screen->z2, Z);
        EXPECT_GT(screen->au, 0.0);
        EXPECT_EQ(screen->emin, kCutoff);
        EXPECT_TRUE(screen->screeningFunction.valid());
      }
      for (const G4Material* m : materials) {
        const c2_function<double>& lambda = (*h)[static_cast<G4int>(m->GetIndex())].get();
        for (double e = lambda.xmin(); e <= lambda.xmax(); e *= 2) {
          const double l = lambda(e);
          EXPECT_TRUE(std::isfinite(l) && l > 0) << m->GetName() << ", " << e << " MeV: " << l;
        }
      }
    }
}

TEST_F(Handler, MeanFreePathFallsWithDensity) {
  auto* element = G4NistManager::Instance()->FindOrBuildElement("Si");
  std::vector<const G4Material*> silicon;
  for (double density : {0.5, 2.33, 4.66}) {
    auto* m = new G4Material("Silicon at " + std::to_string(density), density * g / cm3, 1);
    m->AddElement(element, 1);
    silicon.push_back(m);
  }
  const auto h = Loaded("zbl", 1);
  const c2_function<double>& base = (*h)[static_cast<G4int>(silicon[1]->GetIndex())].get();
  for (double e = base.xmin(); e <= base.xmax(); e *= 1.9)
    for (const G4Material* m : silicon) {
      // lambda = 1 / (n sigma): inversely proportional to the atom density.
      const double expected = base(e) * 2.33 / (m->GetDensity() / (g / cm3));
      EXPECT_NEAR((*h)[static_cast<G4int>(m->GetIndex())](e) / expected, 1.0, 1e-12) << m->GetName() << " " << e;
    }
}

TEST_F(Handler, ProjectileMassesComeFromTheTable) {
  const struct {
    int z1;
    double m1;
  } cases[] = {{1, 1.00794}, {14, 28.0855}, {116, 292}, {117, 292.5}, {150, 375}};
  for (const auto& c : cases) {
    const auto h = Loaded("zbl", c.z1);
    EXPECT_EQ(h->GetScreening(14)->m1, c.m1) << c.z1;
    EXPECT_NEAR(h->GetScreening(14)->m2, 28.0855, 1e-5) << c.z1;
  }
}

TEST_F(Handler, ASecondLoadBuildsNothingItHas) {
  const auto h = Loaded("zbl", 1);
  std::map<int, const c2_function<double>*> before;
  for (const auto& [Z, sigma] : h->GetCrossSections()) before[Z] = sigma.get_ptr();
  h->LoadData("zbl", 1, 1.0, kCutoff);
  for (const auto& [Z, sigma] : h->GetCrossSections()) EXPECT_EQ(sigma.get_ptr(), before[Z]) << "Z " << Z;
  h->LoadData("no such key", 1, 1.0, kCutoff);  // nothing to build: the key is not looked at
  const G4ScreeningTables* none = h->GetScreening(3);
  EXPECT_EQ(none->au, 0.0) << "an empty record for a target without tables";
  EXPECT_FALSE(none->screeningFunction.valid());
}

TEST_F(Handler, AMaterialMadeLaterGetsItsTablesWhenFirstAsked) {
  const auto h = Loaded("zbl", 1);
  EXPECT_EQ(h->GetCrossSections().count(32), 0u);
  auto* germanium = new G4Material("Germanium made later", 32, 72.63 * g / mole, 5.323 * g / cm3);
  const c2_function<double>& lambda = (*h)[static_cast<G4int>(germanium->GetIndex())].get();
  EXPECT_EQ(h->GetCrossSections().count(32), 1u);
  EXPECT_GT(lambda(1.0), 0.0);
  EXPECT_EQ(&(*h)[static_cast<G4int>(germanium->GetIndex())].get(), &lambda) << "built once";

  // Without a load there is nothing to build from.
  G4NativeScreenedCoulombCrossSection empty;
  try {
    empty[static_cast<G4int>(germanium->GetIndex())];
    ADD_FAILURE() << "no exception";
  } catch (const c2_exception& e) {
    EXPECT_STREQ(e.what(), "c2_ptr accessed uninitialized");
  }
  EXPECT_NE(FatalText([&] { (*h)[-1]; }).find("No material of index -1"), std::string::npos);
  EXPECT_NE(FatalText([&] { (*h)[1 << 20]; }).find("No material of index"), std::string::npos);
}

TEST_F(Handler, RefusesAnUnknownKeyAndAProjectileWithoutCharge) {
  new G4Material("Aluminium for the refusals", 13, 26.9815385 * g / mole, 2.699 * g / cm3);
  G4NativeScreenedCoulombCrossSection h;
  h.SetVerbosity(0);
  const std::string text = FatalText([&] { h.LoadData("thomas", 1, 1.0, kCutoff); });
  EXPECT_NE(text.find("No such screening key <thomas>"), std::string::npos) << text;
  EXPECT_NE(text.find("G4NativeScreenedCoulombCrossSection::LoadData"), std::string::npos) << text;
  EXPECT_NE(FatalText([&] { h.LoadData("zbl", 0, 1.0, kCutoff); }).find("atomic number 0"), std::string::npos);
}

TEST_F(Handler, WritesOneLinePerElementWhenVerbose) {
  new G4Material("Carbon for the listing", 6, 12.0107 * g / mole, 2.0 * g / cm3);
  std::ostringstream out;
  std::streambuf* saved = G4cout.rdbuf(out.rdbuf());
  G4NativeScreenedCoulombCrossSection h;
  h.LoadData("zbl", 1, 1.0, kCutoff);
  G4cout.rdbuf(saved);
  EXPECT_NE(out.str().find("Native Screening: zbl 1 1.00794 6 12.0107 1e-05\n"), std::string::npos) << out.str();
}

// ---- target ions ----

std::map<std::string, double> Draws(G4ScreenedCoulombCrossSection& h, const G4Material* m, int n) {
  const G4MaterialCutsCouple couple(m);
  std::map<std::string, double> share;
  for (int i = 0; i < n; ++i) share[h.SelectRandomUnweightedTarget(&couple)->GetParticleName()] += 1.0 / n;
  return share;
}

TEST_F(Handler, TargetsFollowAtomsAndNaturalAbundances) {
  G4NativeScreenedCoulombCrossSection h;
  constexpr int n = 40000;
  // Binomial spread: 5 sigma of the share.
  const auto near = [](double share, double p) { return std::abs(share - p) < 5 * std::sqrt(p * (1 - p) / n); };
  const auto silicon = Draws(h, Nist("G4_Si"), n);
  EXPECT_TRUE(near(silicon.at("Si28"), 0.92223)) << silicon.at("Si28");
  EXPECT_TRUE(near(silicon.at("Si29"), 0.04685)) << silicon.at("Si29");
  EXPECT_TRUE(near(silicon.at("Si30"), 0.03092)) << silicon.at("Si30");
  const auto silica = Draws(h, Nist("G4_SILICON_DIOXIDE"), n);
  EXPECT_TRUE(near(silica.at("O16") + silica.at("O17") + silica.at("O18"), 2.0 / 3)) << "two oxygen atoms per silicon";

  // An element of one enriched isotope still draws by natural abundance.
  auto* si30 = new G4Isotope("Si30 enriched", 14, 30);
  auto* enriched = new G4Element("Enriched silicon", "Si", 1);
  enriched->AddIsotope(si30, 1.0);
  auto* wafer = new G4Material("Enriched wafer", 2.33 * g / cm3, 1);
  wafer->AddElement(enriched, 1);
  EXPECT_TRUE(near(Draws(h, wafer, n).at("Si28"), 0.92223));

  // Without isotope data: the rounded effective nucleon number.
  auto* plutonium = new G4Element("Plutonium", "Pu", 94, 244.06 * g / mole);
  ASSERT_EQ(plutonium->GetNumberOfIsotopes(), 0u);
  auto* fuel = new G4Material("Plutonium metal", 19.8 * g / cm3, 1);
  fuel->AddElement(plutonium, 1);
  const G4MaterialCutsCouple couple(fuel);
  const G4ParticleDefinition* ion = h.SelectRandomUnweightedTarget(&couple);
  EXPECT_EQ(ion->GetAtomicNumber(), 94);
  EXPECT_EQ(ion->GetAtomicMass(), 244);
  EXPECT_EQ(h.SelectRandomUnweightedTarget(&couple), ion) << "one definition per key";
  EXPECT_NE(FatalText([&] { h.SelectRandomUnweightedTarget(nullptr); }).find("without a target material"),
            std::string::npos);
}

}  // namespace
