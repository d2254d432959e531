// The exchange before every field solve on a root object, with the engine's
// run played by FakeEngine.h on every rank: the inputs from the boundary's
// tables or field values, the probes at the field time on every rank, the
// coupling log, and one engine's end stopping every rank.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "circuit/CircuitAll.h"
#include "circuit/CircuitBinding.h"
#include "circuit/tests/FakeEngine.h"
#include "core/Globals.h"
#include "root/ReadNew.h"

namespace {

using circuittest::FakeEngine;
using tarrow::CircuitAll;

constexpr double kRC = 1e-3, kDt = 5e-5, kFirstPause = 1e-13;

// A directory every rank works in, made by the control rank.
class SharedDirectory {
 public:
  explicit SharedDirectory(const std::string& name) : home_(std::filesystem::current_path()) {
    int id = static_cast<int>(getpid());
    WMPI_Bcast(&id, 1, WMPI_INT, 0, WMPI_COMM_WORLD);
    dir_ = std::filesystem::temp_directory_path() / ("circuit_" + name + "_" + std::to_string(id));
    if (kMyRank == 0) std::filesystem::create_directories(dir_);
    WMPI_Barrier(WMPI_COMM_WORLD);
    std::filesystem::current_path(dir_);
  }
  ~SharedDirectory() {
    WMPI_Barrier(WMPI_COMM_WORLD);
    std::filesystem::current_path(home_);
    if (kMyRank == 0) std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path home_, dir_;
};

// Boundaries 0 (fixed), 1 (the low-pass's plate), 2 (a circuit boundary with
// nothing named) and 3 (a boundary line the mesh has no boundary for).
struct CouplingCase {
  ReadNew rn;
  std::ostringstream logged;
  std::ostream* log = &logged;
  std::unique_ptr<FakeEngine> engine;

  CouplingCase(const tarrow::CircuitDefinition& plate, double endAt = 1e300) {
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
    kMPIControl = 0;
    rn.comm = WMPI_COMM_WORLD;
    rn.maxBoundaryIndex = 2;
    rn.boundaryKinds = {{{"Regular", 0.0}}, {{"Circuit", 0.0}}, {{"Circuit", 0.0}}, {{"Circuit", 0.0}}};
    rn.circuitBoundaryIndex = {{1, 0}, {2, 1}, {3, 2}};
    const tarrow::CircuitDefinition none{"rc.cir", "Null", "Null", "Null", "Null", "Null", "Null"};
    rn.circuitDefinitions = {plate, none, none};
    rn.circuitDefinitionLines = {{12, "Boundary 2 = rc.cir ..."}, {13, "Boundary 3 = rc.cir"}, {14, "Boundary 4 = rc.cir"}};
    rn.circuitInput1Tables.assign(3, {});
    rn.circuitInput2Tables.assign(3, {});
    rn.circuitInput1Tables[0] = {{0.0, 1.0}, {1.0, 1.0}};
    rn.circuitBoundaryPotentials = {0.0, 2.0, 0.0};
    rn.circuitBoundaryCurrents = {0.0, 0.0, 0.0};
    rn.circuitBeta = {0.5, 0.5};
    rn.circuit = std::make_unique<CircuitAll>();
    CircuitAll& c = *rn.circuit;
    c.log = &log;
    c.circuitDefinitions = rn.circuitDefinitions;
    engine = std::make_unique<FakeEngine>(c, kRC, 1.3e-5, endAt);
    c.addCircuitSource("v1");
    c.updateCircuitSourceValue("v1", 0.0);
    for (const std::size_t k : {2u, 4u})
      if (!tarrow::Absent(plate[k])) c.addCircuitProbe(plate[k]);
    c.callbackContext.syncTime = kFirstPause;
    c.ngSpice_SetBkpt(kFirstPause);
    engine->Start();
    kGCout = &logged;
  }
  ~CouplingCase() {
    kGCout = &std::cout;
    engine.reset();
  }
};

std::string FileText(const char* name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CircuitCoupling, EveryRankSolvesWithTheProbeAtTheFieldTimeFedFromTheTableOrTheFieldValue) {
  const struct {
    const char* what;
    tarrow::CircuitDefinition plate;
    const char* input;  // as logged
  } cases[] = {
      {"input from its table", {"rc.cir", "v1", "out", "Null", "Null", "one.dat", "Null"}, "1"},
      {"input from the plate's mean potential times the input factor", {"rc.cir", "v1", "out", "Null", "Null", "Null", "Null"}, "1"},
  };
  for (const auto& k : cases) {
    SharedDirectory dir("coupling");
    CouplingCase c(k.plate);
    for (int s = 1; s <= 20; ++s) {
      const double t = s * kDt;
      ASSERT_EQ(tarrow::CircuitBoundary(c.rn, t, kDt).message(), "") << k.what;
      ASSERT_EQ(c.rn.circuitProbeValues.size(), 3u);
      // The output factor halves the probe; the same on every rank.
      EXPECT_NEAR(c.rn.circuitProbeValues[1], 0.5 * (1 - std::exp(-(t - kFirstPause) / kRC)), 1e-12) << k.what;
      EXPECT_EQ(c.rn.circuitProbeValues[2], 0.0);
    }
    if (kMyRank != 0) continue;
    std::ostringstream first;
    first << "Time: 5e-05\nInput: 1 " << k.input << " Null \n2 Null Null \nOutput 1 "
          << 0.5 * (1 - std::exp(-(kDt - kFirstPause) / kRC)) << " Null \n2 Null Null \nTime: 0.0001\n";
    EXPECT_NE(FileText("simple_plot_circuit.dat").find(first.str()), std::string::npos)
        << k.what << "\n" << FileText("simple_plot_circuit.dat");
    const std::string log = c.logged.str();
    const std::string skipped = "Circuit boundary 4 of durava.call line 14 (\"Boundary 4 = rc.cir\") is not a boundary "
                                "of the mesh (its boundaries end at 3); it is not coupled\n";
    EXPECT_EQ(log.find(skipped), log.rfind(skipped)) << "named once";
    EXPECT_NE(log.find(skipped), std::string::npos) << log;
  }
}

TEST(CircuitCoupling, ABoundaryWithTwoProbesLogsBothAndTakesTheSecond) {
  SharedDirectory dir("coupling_two_probes");
  CouplingCase c({"rc.cir", "v1", "in", "Null", "out", "one.dat", "Null"});
  c.rn.boundaryKinds[1] = {{"NGSpiceType", 0.0}};
  ASSERT_EQ(tarrow::CircuitBoundary(c.rn, kDt, kDt).message(), "");
  const double out = 0.5 * (1 - std::exp(-(kDt - kFirstPause) / kRC));
  EXPECT_NEAR(c.rn.circuitProbeValues[1], out, 1e-12);
  if (kMyRank != 0) return;
  std::ostringstream line;
  line << "Output 1 " << 0.5 * 1.0 << ' ' << out << " \n";
  EXPECT_NE(FileText("simple_plot_circuit.dat").find(line.str()), std::string::npos) << FileText("simple_plot_circuit.dat");
}

TEST(CircuitCoupling, AnEngineWhoseRunEndsOnOneRankStopsTheSolveOnEveryRank) {
  SharedDirectory dir("coupling_end");
  // The last rank's engine ends on its own after 2e-4 s.
  const bool last = kMyRank == kWorldSize - 1;
  CouplingCase c({"rc.cir", "v1", "out", "Null", "Null", "one.dat", "Null"}, last ? 2e-4 : 1e300);
  std::string failure;
  int s = 1;
  for (; s <= 20 && failure.empty(); ++s) failure = tarrow::CircuitBoundary(c.rn, s * kDt, kDt).message();
  EXPECT_EQ(s - 1, 5) << "every rank stops at the same solve";
  const std::string prefix = "Error in the circuit model of durava.call line 12 (\"Boundary 2 = rc.cir ...\"): ";
  EXPECT_EQ(failure.rfind(prefix, 0), 0u) << failure;
  if (last)
    EXPECT_NE(failure.find("run ended"), std::string::npos) << failure;
  else
    EXPECT_NE(failure.find("the circuit engine of another process stopped"), std::string::npos) << failure;
  EXPECT_TRUE(c.rn.circuit->cleanedUp) << "the engine is shut down at once";
}

}  // namespace
