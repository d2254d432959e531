// Kinetic surfaces over a strip split on 1 to 4 ranks, with hand-filled
// plasma: the etched thickness and the sink totals against the closed form,
// the same on every rank count.
#include <gtest/gtest.h>

#include <sstream>

#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "surface/SurfaceKinetics.h"
#include "surface/tests/KineticsRanks.h"
#include "surface/tests/KineticsStripCase.h"

namespace tarrow::kinetics_test {
namespace {

const KineticsSum& kSum = kWorldSum;

std::vector<double> SummedOverRanks(std::vector<double> v) {
  kSum(v);
  return v;
}

// The etched thickness of every node, from the owners' parts.
std::vector<double> Etched(const SurfaceKinetics& sk, const Strip& strip) {
  std::vector<double> all(strip.nodes(), 0.0);
  for (int n = 0; n < strip.nodes(); ++n)
    if (strip.mesh.nodeOwnerRank[n] == strip.rank) all[n] = sk.surfaceSpeciesSinks[0][strip.ownedPosition[n]];
  return SummedOverRanks(all);
}

using KineticsRun = KineticsDir;

constexpr double kStep = 1e-6;
constexpr int kSteps = 3;

TEST_F(KineticsRun, PicElectronsEtchEverySurfaceNodeByTheClosedForm) {
  const Strip strip(WorldRank(), WorldSize());
  WriteStripTable(false);
  const KineticsCase kase = PicStripCase(strip.rank);
  SurfaceKinetics sk;
  std::ostringstream log;
  ASSERT_TRUE(sk.GeneralQualityCheck(kase, strip.mesh, kSum, log)) << log.str();
  EXPECT_TRUE(sk.electronsFromPic);

  const double eV = 1 / 6.242e18;  // J, as the chemistry converts
  PicPlasma pic(strip, 1e15, 2 * eV, 3e15, eV);
  const KineticsPlasmaView plasma = pic.View();
  // A view without the particle species the table names is refused whole.
  EXPECT_FALSE(sk.ManageKinetics(KineticsPlasmaView{}, kSum, kStep));
  for (int k = 0; k < kSteps; ++k) EXPECT_TRUE(sk.ManageKinetics(plasma, kSum, kStep));

  const double d = StripThickness(kStep);
  const std::vector<int> on = StripSurfaceCount(strip);
  const auto etched = Etched(sk, strip);
  for (int n = 0; n < strip.nodes(); ++n)
    EXPECT_NEAR(etched[n], kSteps * d / 100 * on[n], 1e-12 * kSteps * d / 100) << "node " << n;
  EXPECT_NEAR(etched[0], 2 * kSteps * d / 100, 1e-12 * d);  // on two surfaces

  const auto ions = SummedOverRanks(strip.Held(pic.ionSink));
  double total = 0;
  for (double v : ions) total += v;
  const double expect = -kSteps * d / 100 * StripSinkWeight(strip) * 2.2050716648291067e28;
  EXPECT_NEAR(total, expect, 1e-12 * std::abs(expect));
  for (double v : SummedOverRanks(strip.Held(pic.electronSink))) EXPECT_EQ(v, 0.0);

  for (const auto& [s, q] : sk.surfaceQuantities) {
    EXPECT_NEAR(q.electronTemp, 23209.05, 1e-9) << s;
    EXPECT_NEAR(q.ionTemp, 11604.525, 1e-9) << s;
    EXPECT_NEAR(q.electronDensity, 1e15, 1e3) << s;
    EXPECT_NEAR(q.ionDensity, 3e15, 3e3) << s;
    EXPECT_NEAR(q.ionTempEv, 1.0, 1e-12) << s;
  }
  const PyrReactor& R = sk.reactors[0];
  EXPECT_EQ(R.electronTemp, 44000);  // the floor of the defaults
  EXPECT_NEAR(R.gasTemperatures[0], 300, 1e-9);
  EXPECT_NEAR(R.gasDensities[1], 1e19, 1e7);
  // The last surface solved is boundary 3: the left wall of cell 0.
  EXPECT_NEAR(R.reactorArea, 1e4 * 0.5e-4, 1e-15);
  EXPECT_NEAR(R.reactorVolume, 1e6 * 1e-6, 1e-15);
}

TEST_F(KineticsRun, FluidElectronsAndAFluidSinkAsARate) {
  const Strip strip(WorldRank(), WorldSize());
  WriteStripTable(true);
  KineticsCase kase = StripCase(strip.rank);
  const double ionMass = 40 * kpMass;
  kase.fluidSpeciesMass = {keMass, ionMass};
  kase.fluidSpeciesCharge = {-1, 1};
  kase.fluidSpeciesCount = 2;
  SurfaceKinetics sk;
  std::ostringstream log;
  ASSERT_TRUE(sk.GeneralQualityCheck(kase, strip.mesh, kSum, log)) << log.str();
  EXPECT_TRUE(sk.electronsFromFluid);
  EXPECT_EQ(sk.fluidElectronSpecies, 0);

  const NodeParts Te = strip.Parts(11604.525), rhoE = strip.Parts(1e15 * keMass);
  const NodeParts Ti = strip.Parts(5000), rhoI = strip.Parts(2e15 * ionMass);
  NodeParts electronSink = strip.Parts(), ionSink = strip.Parts();
  KineticsPlasmaView plasma;
  plasma.fluidTemperature = {&Te, &Ti};
  plasma.fluidDensity = {&rhoE, &rhoI};
  plasma.fluidSpeciesMass = kase.fluidSpeciesMass;
  plasma.fluidIonSpecies = 1;
  plasma.fluidSinks = {&electronSink, &ionSink};
  for (int k = 0; k < kSteps; ++k) EXPECT_TRUE(sk.ManageKinetics(plasma, kSum, kStep));

  for (const auto& [s, q] : sk.surfaceQuantities) {
    EXPECT_NEAR(q.electronTemp, 11604.525, 1e-9) << s;
    EXPECT_NEAR(q.ionTemp, 5000, 1e-9) << s;
    EXPECT_NEAR(q.ionDensity, 2e15, 2e3) << s;
  }
  const double d = StripThickness(kStep);
  const auto ions = SummedOverRanks(strip.Held(ionSink));
  double total = 0;
  for (double v : ions) total += v;
  const double expect = -kSteps * d / 100 * StripSinkWeight(strip) * 2.2050716648291067e28 / kStep;
  EXPECT_NEAR(total, expect, 1e-12 * std::abs(expect));
  const auto etched = Etched(sk, strip);
  const std::vector<int> on = StripSurfaceCount(strip);
  for (int n = 0; n < strip.nodes(); ++n) EXPECT_NEAR(etched[n], kSteps * d / 100 * on[n], 1e-12 * d) << n;
}

// Ranks outside the field-solver group hold nothing and sum nothing: the
// others run on without them.
TEST_F(KineticsRun, RanksOutsideTheFieldGroupTakeNoPart) {
  const int size = WorldSize();
  if (size < 2) GTEST_SKIP() << "needs a second rank";
  const int rank = WorldRank();
  const bool field = rank < size - 1;
  WMPI_Handle world = 0, members = 0, group = 0;
  std::vector<int> fieldRanks;
  for (int r = 0; r < size - 1; ++r) fieldRanks.push_back(r);
  WMPI_Comm_group(WMPI_COMM_WORLD, &world);
  WMPI_Group_incl(world, size - 1, fieldRanks.data(), &members);
  WMPI_Comm_create(WMPI_COMM_WORLD, members, &group);
  const KineticsSum sum = [group, field](std::vector<double>& v) {
    if (!field) ADD_FAILURE() << "a rank outside the field group summed";
    WMPI_Allreduce(v.data(), v.data(), static_cast<int>(v.size()), WMPI_DOUBLE, WMPI_SUM, group);
  };
  Strip strip(field ? rank : 0, field ? size - 1 : 1);
  strip.mesh.inFieldGroup = field;
  WriteStripTable(false);
  const KineticsCase kase = PicStripCase(rank);
  SurfaceKinetics sk;
  std::ostringstream log;
  ASSERT_TRUE(sk.GeneralQualityCheck(kase, strip.mesh, sum, log)) << log.str();
  EXPECT_EQ(sk.active(), field);
  EXPECT_EQ(sk.reactors.empty(), !field);
  PicPlasma pic(strip, 1e15, 1e-19, 1e15, 1e-19);
  EXPECT_TRUE(sk.ManageKinetics(pic.View(), sum, kStep));
  // Every rank's first owned node is a bottom node, on a kinetic surface.
  if (field) {
    EXPECT_GT(sk.surfaceSpeciesSinks[0][0], 0.0);
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
}

}  // namespace
}  // namespace tarrow::kinetics_test
