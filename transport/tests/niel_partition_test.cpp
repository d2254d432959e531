// The Lindhard-Robinson partition: published fractions of silicon recoils in
// silicon, its limits, the choice of the target element in compounds, and
// atomic numbers outside its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "G4Element.hh"
#include "G4Material.hh"
#include "G4NistManager.hh"
#include "G4SystemOfUnits.hh"
#include "core/Globals.h"
#include "transport/NielPartition.h"

namespace {

const G4LindhardRobinsonPartition kPartition;

G4Material* Nist(const char* name) { return G4NistManager::Instance()->FindOrBuildMaterial(name); }

TEST(LindhardRobinson, SiliconRecoilsInSilicon) {
  const struct {
    double energy;  // MeV
    double fraction;
  } cases[] = {{0.001, 0.7840}, {0.1, 0.4876}, {1.0, 0.1647}, {0.0, 1.0}};
  for (const auto& c : cases)
    EXPECT_NEAR(kPartition.PartitionNIEL(14, 28, Nist("G4_Si"), c.energy), c.fraction, 5e-5) << c.energy << " MeV";
  EXPECT_EQ(kPartition.PartitionNIEL(14, 28, Nist("G4_Si"), 0.0), 1.0);
}

TEST(LindhardRobinson, FallsFromOneToZeroWithEnergy) {
  double previous = 1.0;
  for (double e = 1e-12; e <= 1e4; e *= 10) {
    const double f = kPartition.PartitionNIEL(14, 28, Nist("G4_Si"), e);
    EXPECT_LT(f, previous) << e << " MeV";
    EXPECT_GT(f, 0.0) << e << " MeV";
    previous = f;
  }
  EXPECT_GT(kPartition.PartitionNIEL(14, 28, Nist("G4_Si"), 1e-12), 0.99) << "a recoil at rest only displaces";
  EXPECT_LT(previous, 1e-4) << "a fast recoil almost only ionises";
}

TEST(LindhardRobinson, CompoundsUseTheirMostAbundantElementAlone) {
  // Silicon carbide by atoms 1:1 takes its first element on the tie.
  auto* carbide = new G4Material("PartitionCarbide", 3.21 * g / cm3, 2);
  carbide->AddElement(G4NistManager::Instance()->FindOrBuildElement("Si"), 1);
  carbide->AddElement(G4NistManager::Instance()->FindOrBuildElement("C"), 1);
  const struct {
    int z1;
    double a1;
    const G4Material* compound;
    const G4Material* pure;
  } cases[] = {{8, 16, Nist("G4_SILICON_DIOXIDE"), Nist("G4_O")},
               {14, 28, Nist("G4_SILICON_DIOXIDE"), Nist("G4_O")},
               {14, 28, carbide, Nist("G4_Si")},
               {6, 12, Nist("G4_WATER"), Nist("G4_H")}};
  for (const auto& c : cases)
    for (double e : {1e-4, 0.01, 1.0})
      EXPECT_EQ(kPartition.PartitionNIEL(c.z1, c.a1, c.compound, e), kPartition.PartitionNIEL(c.z1, c.a1, c.pure, e))
          << c.compound->GetName() << ", z1 " << c.z1 << ", " << e << " MeV";
}

TEST(LindhardRobinson, AtomicNumbersOutsideTheTableCountAsIonisingAndAreLoggedOnce) {
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  const G4LindhardRobinsonPartition partition;
  for (int z1 : {0, -3, 120, 200}) EXPECT_EQ(partition.PartitionNIEL(z1, 28, Nist("G4_Si"), 0.01), 0.0) << z1;
  EXPECT_EQ(partition.PartitionNIEL(14, 28, nullptr, 0.01), 0.0) << "no material, no target";
  const double heaviest = partition.PartitionNIEL(119, 300, Nist("G4_Si"), 0.01);
  EXPECT_GT(heaviest, 0.0) << "119 is in the table";
  EXPECT_LT(heaviest, 1.0);
  kGCout = saved;
  EXPECT_EQ(partition.OutOfRangeCount(), 5u);
  const std::string text = log.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("outside 1...119 (recoil 0, target 14)"), std::string::npos) << text;
}

}  // namespace
