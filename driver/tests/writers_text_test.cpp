#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "driver/DriverStatics.h"
#include "driver/ResultValues.h"
#include "driver/ResultWriters.h"
#include "driver/tests/WriterFixture.h"

namespace {

using namespace tarrow::driver;
using namespace tarrow::driver::testing;

std::string V(double v) {
  std::ostringstream o;
  o << std::scientific << std::setprecision(6) << std::left << std::setw(15) << v;
  return o.str();
}
std::string I(long v, int w) {
  std::ostringstream o;
  o << std::left << std::setw(w) << v;
  return o.str();
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

struct TextWriters : ::testing::Test {
  void SetUp() override {
    kElmerOut = false;
    ElmerTime1 = 0;
  }
  void TearDown() override { kElmerOut = false; }
  WriterCase c;
  ResultRecord r;
  std::ostringstream field, rad, pic;
  TextFiles files() { return TextFiles{{&field, "field"}, {&rad, "rad"}, {&pic, "pic"}, {}, {}}; }
};

TEST_F(TextWriters, PlainFieldBlockHoldsEveryNodeWithItsDerivedValues) {
  TextFiles f = files();
  PrintResults(r, c.s, f);
  const auto lines = Lines(field.str());
  ASSERT_EQ(lines.size(), 9u + 9u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "******************************");
  EXPECT_EQ(lines[2], "***** Simulation Update ******");
  EXPECT_EQ(lines[5], "Current time: 1.000000000000e-06");
  EXPECT_EQ(lines[7], "Quantities on the Nodes:");
  EXPECT_EQ(lines[8].substr(0, 40), "Node      x-location     y-location     ");
  // Node 2: marker 1.0 written as 1; energy density of |E| = 1e6 V/m.
  std::string row2 = I(2, 10) + V(1) + V(1) + V(0) + V(20) + V(1e6) + V(0) + V(0) + V(0) + V(0) + V(0) + V(2e6) +
                     V(0) + V(0) + V(2) + I(1, 15) + V(4.4270939064) + V(2 * 8.8541878128);
  EXPECT_EQ(lines[11], row2);
  EXPECT_NE(lines[11].find("4.427094e+00"), std::string::npos);
  // Node 3's marker 0.7 truncates to 0.
  EXPECT_EQ(lines[12].substr(10 + 14 * 15, 15), I(0, 15));
  EXPECT_FALSE(r.femResultsFirst);
}

TEST_F(TextWriters, ElmerPostHeaderAndFramesNumberFromOne) {
  kElmerOut = true;
  c.s.transportOn = true;
  TextFiles f = files();
  PrintElmerHeader(r, c.s, f, 2);
  PrintResults(r, c.s, f);
  PrintResults(r, c.s, f);
  const auto lines = Lines(field.str());
  EXPECT_EQ(lines[0],
            "   9   6   14   2 scalar: Potential vector: Efield vector: Bfield vector: JDens  scalar: Sigma  "
            "scalar: ArcNode   scalar: EnDens scalar: ChDens ");
  EXPECT_EQ(lines[1], "#File started at: ");
  EXPECT_EQ(lines[2], "  " + V(0) + V(0) + V(0));
  EXPECT_EQ(lines[11], "#group all");
  EXPECT_EQ(lines[12], "w1   808    0         1         2         3         ");
  EXPECT_EQ(lines[13], "     4         5         6         7         ");
  EXPECT_EQ(lines[14], "w2   504    4         5         6         8         ");
  EXPECT_EQ(lines[16], "bound1   303    0         1         2         ");
  EXPECT_EQ(lines[17], "bound1   303    0         2         3         ");
  EXPECT_EQ(lines[18], "bound3   303    4         5         8         ");
  EXPECT_EQ(lines[19], "#endgroup all");
  EXPECT_EQ(lines[20], "#time      1     1  1.000000000e-06");
  EXPECT_EQ(lines[21], V(0) + V(1e6) + V(0) + V(0) + V(0) + V(0) + V(0) + V(2e6) + V(0) + V(0) + V(2) + I(0, 15) +
                           V(4.4270939064) + V(0));
  EXPECT_EQ(lines[30], "#time      2     2  1.000000000e-06");
  const auto radLines = Lines(rad.str());
  EXPECT_EQ(radLines[0],
            "   9   6   8   2 scalar: Transport scalar: FluxDens  scalar: IDose  scalar: TotalIDose    "
            "scalar: NonIDose    scalar: TotalNonIDose  scalar: LET    scalar: TotalLET  ");
  EXPECT_EQ(radLines[20], "#time      1     1  1.000000000e-06");
}

TEST_F(TextWriters, ParticleTemperatureInElectronVolts) {
  c.s.speciesCount = 1;
  NodeVectors density(2), temperature(2);
  temperature[1] = Full(std::vector<double>(9, 1.602e-19));
  c.s.picDensity = &density;
  c.s.picTemperature = &temperature;
  kElmerOut = true;
  TextFiles f = files();
  PrintEPICHeader(r, c.s, f, 1);
  PrintPICResults(r, c.s, f);
  const auto lines = Lines(pic.str());
  EXPECT_NE(lines[0].find("   11   1 scalar: Zadizi"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("scalar: Temp1"), std::string::npos);
  EXPECT_EQ(lines[20], "#time      1     1  1.000000000e-06");
  EXPECT_EQ(lines[21], V(0) + V(0) + V(0) + V(0) + V(0) + V(0) + V(0) + V(0) + V(0) + V(0) + V(9.998898e-01));
  EXPECT_NE(lines[21].find("9.998898e-01"), std::string::npos);
}

TEST_F(TextWriters, DoseTotalsIntegrateOverTheTimeBetweenOutputs) {
  const double d = 2.0, dt = 1e-6;
  c.ionDose.assign(9, d);
  c.s.transportOn = true;
  for (int k : {1, 3}) {
    ResultRecord rec;
    TextFiles f = files();
    for (int step = 1; step <= 9; ++step) {
      c.s.time = step * dt;
      if (step % k == 0) PrintResults(rec, c.s, f);
    }
    EXPECT_NEAR(rec.totalIonDose[4], d * 9 * dt, 1e-18) << "output every " << k << " steps";
    // The final file writes once more at the same time: nothing is added.
    rec.femResultsFirst = true;
    PrintResults(rec, c.s, f);
    EXPECT_NEAR(rec.totalIonDose[4], d * 9 * dt, 1e-18);
  }
}

TEST_F(TextWriters, PreResultsDescribeEveryNode) {
  ScratchDir dir("pre");
  PrintPreResults(r, c.s, dir / "preDURAVA_results.dat");
  std::ifstream in(dir / "preDURAVA_results.dat");
  std::stringstream ss;
  ss << in.rdbuf();
  const auto lines = Lines(ss.str());
  ASSERT_EQ(lines.size(), 9u + 9u);
  EXPECT_EQ(lines[5], "Current time: 0.000000000000e+00");
  // Node 0 lies last on the two-node row of boundary 9; node 6 on no boundary.
  EXPECT_EQ(lines[9], I(0, 10) + V(0) + V(0) + V(0) + I(9, 15) + I(0, 15) + I(7, 15));
  EXPECT_EQ(lines[15], I(6, 10) + V(1) + V(1) + V(1) + I(-1, 15) + I(1, 15) + I(9, 15));
}

TEST(ResultValues, TransportColumnIsTheVolumeWeightedMeanOfTheNodesElements) {
  WriterCase c;
  c.durava = {1.0, 4.0, 7.0};
  ResultRecord r;
  TransportRows t;
  GatherTransport(r, c.s, Columns::Serial(9), t);
  EXPECT_DOUBLE_EQ(t.real[7][0], 1.0);
  EXPECT_DOUBLE_EQ(t.real[7][4], 17.0 / 8.0);
  EXPECT_DOUBLE_EQ(t.real[7][8], 5.5);
  c.durava.clear();
  GatherTransport(r, c.s, Columns::Serial(9), t);
  EXPECT_EQ(t.real[7], std::vector<double>(9, 0.0));
}

TEST(ResultValues, DoseIntervalAfterATimeResetIsTheCurrentStep) {
  ResultRecord r;
  ResultSource s;
  s.dt = 0.5;
  s.time = 2.0;
  EXPECT_DOUBLE_EQ(DoseInterval(r, s), 2.0);
  s.time = 3.0;
  EXPECT_DOUBLE_EQ(DoseInterval(r, s), 1.0);
  s.time = 0.5;
  EXPECT_DOUBLE_EQ(DoseInterval(r, s), 0.5);
}

// A series derived from finite solver values that overflows (a conductivity
// of 1e308) was written as inf with exit 0: the writers stop naming the
// quantity, the time and the node, and write no line of the frame. A value
// the rank does not hold (NaN in the inputs) is no such fault.
TEST(ResultValues, ADerivedSeriesThatOverflowsStopsTheWritersNamingItAndTheTime) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* name;
    std::function<void(WriterCase&)> edit;
    const char* message;  // empty: the frame is written
  };
  const Row rows[] = {
      {"conductivity 1e308", [](WriterCase& w) { w.sigma.fullValues[4] = 1e308; },
       "The current density Jx at time 1e-06 s is not a finite number at mesh node 5"},
      {"field 1e200", [](WriterCase& w) { w.e[2].fullValues[8] = 1e200; w.sigma.fullValues[8] = 0.0; },
       "The energy density EnergyDens at time 1e-06 s is not a finite number at mesh node 9"},
      {"dose total", [](WriterCase& w) { w.let.assign(9, 1e308); w.s.transportOn = true; w.s.time = 10.0; },
       "The total LET TotalLET at time 10 s is not a finite number at mesh node 1"},
      {"a field value not held", [=](WriterCase& w) { w.e[1].fullValues[3] = nan; }, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriterCase w;
    row.edit(w);
    ResultRecord r;
    std::ostringstream field, rad, log;
    TextFiles f{{&field, "field"}, {&rad, "rad"}, {}, {}, {}};
    std::ostream* saved = kGCout;
    kGCout = &log;
    PrintResults(r, w.s, f);
    kGCout = saved;
    if (*row.message == '\0') {
      EXPECT_FALSE(r.writersFailed) << r.writerFailure;
      EXPECT_FALSE(field.str().empty());
      continue;
    }
    EXPECT_TRUE(r.writersFailed);
    EXPECT_NE(r.writerFailure.find(row.message), std::string::npos) << r.writerFailure;
    EXPECT_NE(log.str().find(row.message), std::string::npos);
    EXPECT_EQ(field.str(), "");
    EXPECT_EQ(rad.str(), "");
  }
  // A particle temperature whose electron-volt value overflows.
  WriterCase w;
  w.s.speciesCount = 1;
  NodeVectors density(2), temperature(2);
  temperature[1] = Full(std::vector<double>(9, 1e305));
  w.s.picDensity = &density;
  w.s.picTemperature = &temperature;
  std::array<std::vector<double>, 5> set;
  try {
    GatherMoments(w.s, Columns::Serial(9), 1, set);
    ADD_FAILURE() << "an overflowing temperature is taken";
  } catch (const ResultNotFinite& e) {
    EXPECT_NE(e.Message().find("particle temperature of moment set 1 at time 1e-06 s"), std::string::npos);
  }
}

TEST(TextWriterFailures, AFullDeviceStopsTheWritersWithAMessage) {
  std::ofstream full("/dev/full");
  if (!full.is_open()) GTEST_SKIP() << "no /dev/full";
  WriterCase c;
  ResultRecord r;
  TextFiles f{{&full, "vuzUVORIZ_results.dat"}, {}, {}, {}, {}};
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  kElmerOut = true;
  PrintElmerHeader(r, c.s, f, 1);
  kElmerOut = false;
  kGCout = saved;
  EXPECT_TRUE(r.writersFailed);
  EXPECT_NE(r.writerFailure.find("vuzUVORIZ_results.dat"), std::string::npos) << r.writerFailure;
  EXPECT_NE(log.str().find("vuzUVORIZ_results.dat"), std::string::npos);
  // Stopped writers write nothing more.
  PrintResults(r, c.s, f);
  EXPECT_TRUE(r.femResultsFirst);
}

}  // namespace
