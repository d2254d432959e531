// The co-simulation bridge on every rank against the scripted partner, which
// runs on a thread of rank 0 and serves one participant per rank: the
// callbacks' name table, the mesh handed over, the registrations, the output
// buffers refreshed from the control rank's results, and the agreement of
// every rank on a failure.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Globals.h"
#include "driver/Coupling.h"
#include "driver/DriverStatics.h"
#include "driver/RunFile.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "platform/quillet/Partner.h"

namespace tarrow::driver {
namespace {

using nlohmann::json;

class Coupling : public testing::Test {
 protected:
  void SetUp() override {
    WMPI_Comm_rank(WMPI_COMM_WORLD, &rank_);
    WMPI_Comm_size(WMPI_COMM_WORLD, &size_);
    kMyRank = rank_;
    kWorldSize = size_;
    kMPIControl = 0;
    saved_ = kGCout;
    kGCout = &log_;
  }
  void TearDown() override {
    kSC.reset();
    kGCout = saved_;
    BindCouplingBuffers({});
  }

  // The partner on rank 0, serving one participant per rank, and this rank's participant.
  void Connect(const std::string& script, const std::string& host = "") {
    int port = 0;
    if (rank_ == 0) {
      partner_ = std::make_unique<quillet::partner::PartnerThread>(quillet::partner::ParseScript(
          "participants " + std::to_string(size_) + "\ntimeout 30\n" + script));
      port = partner_->port();
    }
    WMPI_Bcast(&port, 1, WMPI_INT, 0, WMPI_COMM_WORLD);
    port_ = std::to_string(port);
    CreateParticipant(host, static_cast<std::uint16_t>(port), "rank " + std::to_string(rank_));
  }

  // Leaves the analysis; the partner's records on rank 0, none elsewhere.
  std::vector<json> Finish() {
    CouplingDisconnect();
    std::vector<json> out;
    if (rank_ != 0) return out;
    partner_->Join();
    for (const std::string& l : partner_->Records()) out.push_back(json::parse(l));
    partner_.reset();
    return out;
  }

  static std::vector<json> Events(const std::vector<json>& r, const std::string& event) {
    std::vector<json> out;
    for (const json& j : r)
      if (j["event"] == event) out.push_back(j);
    return out;
  }

  bool Logged(const std::string& text) const { return log_.str().find(text) != std::string::npos; }

  int rank_ = 0, size_ = 1;
  std::string port_;
  std::ostringstream log_;
  std::ostream* saved_ = nullptr;
  std::unique_ptr<quillet::partner::PartnerThread> partner_;
};

// Exchange buffers of `nodes` nodes and `species` species.
struct Buffers {
  NodeValues e, b;
  SpeciesValues density, temperature, mobility, momentum;
  Buffers(std::size_t nodes, std::size_t species, bool field = true)
      : e(field ? 3 * nodes : 0, 0.0),
        b(e),
        density(species, NodeValues(nodes, 0.0)),
        temperature(density),
        mobility(density),
        momentum(species, NodeValues(3 * nodes, 0.0)) {}
  ExchangeBuffers View() { return {&e, &b, &density, &temperature, &mobility, &momentum}; }
};

TEST_F(Coupling, CallbacksMatchWholeNamesAndFrameEachLookUpOnTheLog) {
  Buffers bufs(4, 3);
  BindCouplingBuffers(bufs.View());
  enum Kind { OutScalar, InScalar, OutVector, InVector };
  struct Row {
    Kind kind;
    const char* variable;
    const NodeValues* buffer;  // null: unknown, with the message below
    const char* message;
  };
  const Row rows[] = {
      {OutVector, "efield_out", &bufs.e, ""},
      {OutVector, "bfield_out", &bufs.b, ""},
      {InVector, "efield_in", &bufs.e, ""},
      {InVector, "bfield_in", &bufs.b, ""},
      {OutVector, "efield_ou", nullptr, "getOutputVectorData error: unknown variable efield_ou on region hull"},
      {OutVector, "efield_outx", nullptr, "getOutputVectorData error: unknown variable efield_outx on region hull"},
      {OutVector, "momentum_density_out_2", &bufs.momentum[2], ""},
      {InVector, "momentum_density_in_0", &bufs.momentum[0], ""},
      {InVector, "efield_out", nullptr, "getInputVectorData error: unknown variable efield_out on region hull"},
      {OutScalar, "density_out_0", &bufs.density[0], ""},
      {OutScalar, "temp_out_2", &bufs.temperature[2], ""},
      {OutScalar, "density_out_3", nullptr, "getOutputScalarData error: unknown variable density_out_3 on region hull"},
      {OutScalar, "mobility_out_0", nullptr, "getOutputScalarData error: unknown variable mobility_out_0 on region hull"},
      {InScalar, "density_in_1", &bufs.density[1], ""},
      {InScalar, "mobility_in_2", &bufs.mobility[2], ""},
      {InScalar, "temp_in_0", &bufs.temperature[0], ""},
      {InScalar, "density_in_01", nullptr, "getInputScalarData error: unknown variable density_in_01 on region hull"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.variable);
    log_.str("");
    const std::string region = "hull";
    try {
      const NodeValues* got = nullptr;
      switch (row.kind) {
        case OutScalar: got = getOutputScalarData1(region, row.variable).doubles(); break;
        case InScalar: got = &getInputScalarData1(region, row.variable).values(); break;
        case OutVector: got = &getOutputVectorData1(region, row.variable).values(); break;
        case InVector: got = &getInputVectorData1(region, row.variable).values(); break;
      }
      EXPECT_EQ(got, row.buffer);
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(row.buffer, nullptr);
      EXPECT_EQ(std::string(e.what()), row.message);
    }
    const bool input = row.kind == InScalar || row.kind == InVector;
    EXPECT_EQ(log_.str(), std::string("\n") + kRule + "\n" + (input ? "Solver Read In " : "Solver Output ") +
                              row.variable + "\n" + kRule + "\n\n");
  }
}

TEST_F(Coupling, WithoutParticlesEverySpeciesNameIsUnknownAndWithoutTheFieldSolverTheFieldsAreEmpty) {
  Buffers noSpecies(4, 0), noField(4, 2, false);
  BindCouplingBuffers(noSpecies.View());
  EXPECT_EQ(&getOutputVectorData1("", "efield_out").values(), &noSpecies.e);
  for (const char* name : {"density_out_0", "temp_out_0"})
    EXPECT_THROW(getOutputScalarData1("", name), std::runtime_error) << name;
  for (const char* name : {"density_in_0", "mobility_in_0", "temp_in_0"})
    EXPECT_THROW(getInputScalarData1("", name), std::runtime_error) << name;
  EXPECT_THROW(getOutputVectorData1("", "momentum_density_out_0"), std::runtime_error);
  EXPECT_THROW(getInputVectorData1("", "momentum_density_in_0"), std::runtime_error);
  BindCouplingBuffers(noField.View());
  EXPECT_TRUE(getOutputVectorData1("", "efield_out").values().empty());
  EXPECT_TRUE(getOutputVectorData1("", "bfield_out").values().empty());
  EXPECT_EQ(getOutputScalarData1("", "density_out_1").size(), 4u);
}

TEST_F(Coupling, ThePartnerGetsTetrahedraAndHexahedraInElementOrderAndNothingOfOtherShapes) {
  const std::vector<std::array<double, 3>> nodes(12, {0.5, 0.25, 1.0});
  const std::vector<int> tet{0, 1, 2, 3, 0}, hex{4, 5, 6, 7, 8, 9, 10, 11, 1}, wedge{0, 1, 2, 3, 4, 5, 2},
      tet10{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
  struct Row {
    const char* what;
    std::vector<std::vector<int>> elements;
    std::vector<int> codes, ids;
    int leftOut;
  } rows[] = {
      {"tetrahedra", {tet, tet}, {9, 9}, {0, 1, 2, 3, 0, 1, 2, 3}, 0},
      {"hexahedra", {hex}, {11}, {4, 5, 6, 7, 8, 9, 10, 11}, 0},
      {"mixed", {tet, hex, tet}, {9, 11, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3}, 0},
      {"wedges and ten-node tetrahedra", {wedge, tet, tet10, wedge}, {9}, {0, 1, 2, 3}, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    log_.str("");
    Connect("mesh\nsteps 0 1e-6\n");
    CouplingReadMesh({&nodes, &row.elements});
    CouplingInitialize();
    EXPECT_EQ(CouplingStatus().message(), "");
    EXPECT_EQ(elementNodeCounts, row.codes);
    EXPECT_EQ(elementNodeIds, row.ids);
    EXPECT_EQ(nodeCoords.size(), 36u);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = log_.str().find("Error in Element Size: code 43zj\n", at)) != std::string::npos; ++at)
      ++lines;
    EXPECT_EQ(lines, static_cast<std::size_t>(row.leftOut));
    EXPECT_EQ(Logged(std::to_string(row.leftOut) + " volume elements that are neither"), row.leftOut > 0);
    const std::vector<json> r = Finish();
    for (const json& m : Events(r, "mesh")) {
      EXPECT_EQ(m["nodes"], 12);
      EXPECT_EQ(m["elements"], row.codes.size());
      EXPECT_EQ(m["connectivity"], m["expected_connectivity"]);
    }
    if (rank_ == 0) {
      EXPECT_EQ(Events(r, "mesh").size(), static_cast<std::size_t>(size_));
    }
  }
}

TEST_F(Coupling, TheSwitchesRegisterTheirAccessInTheirOwnOrder) {
  const std::vector<std::array<double, 3>> nodes(4, {0, 0, 0});
  const std::vector<std::vector<int>> elements{{0, 1, 2, 3, 0}};
  Buffers bufs(4, 0);
  struct Row {
    CouplingSwitches switches;
    json registered;
  } rows[] = {
      {{true, true, true, true}, {"volume mesh", "input scalar", "output scalar", "input vector", "output vector"}},
      {{false, false, false, true}, {"volume mesh", "output vector"}},
      {{true, false, true, false}, {"volume mesh", "input scalar", "input vector"}},
      {{false, false, false, false}, {"volume mesh"}},
  };
  for (const Row& row : rows) {
    Connect("steps 0 1e-6\n");
    CouplingReadMesh({&nodes, &elements});
    CouplingRegister(bufs.View(), row.switches);
    CouplingInitialize();
    const std::vector<json> r = Finish();
    for (const json& i : Events(r, "init")) EXPECT_EQ(i["registered"], row.registered);
  }
}

// E = (j, 2j, -j) and B = (0, 0, j) at node j, moment set s = 10 s + 1 (x 1,
// 2, 3 for the momentum components), on the control rank; the other ranks
// hold something else, which must not reach the partner.
TEST_F(Coupling, EveryParticipantSendsTheControlRanksResultsAndSpeciesNTakesSetNPlusOne) {
  constexpr std::size_t kNodes = 6;
  Buffers bufs(kNodes, 2);
  const bool control = rank_ == 0;
  std::vector<std::vector<double>> fields(6, std::vector<double>(kNodes, -7.0)), sets(15);
  for (std::size_t j = 0; j < kNodes && control; ++j) {
    const double v = static_cast<double>(j);
    fields[0][j] = v, fields[1][j] = 2 * v, fields[2][j] = -v, fields[5][j] = v;
    fields[3][j] = fields[4][j] = 0;
  }
  CouplingResults results;
  for (std::size_t c = 0; c < 3; ++c) results.e[c] = &fields[c], results.b[c] = &fields[3 + c];
  std::vector<const std::vector<double>*>* lists[] = {&results.density, &results.temperature, &results.momentumX,
                                                      &results.momentumY, &results.momentumZ};
  for (std::size_t q = 0; q < 5; ++q)
    for (std::size_t s = 0; s < 3; ++s) {
      sets[3 * q + s].assign(kNodes, control ? 10.0 * s + 1 + (q >= 2 ? q - 2 : 0) : -9.0);
      lists[q]->push_back(&sets[3 * q + s]);
    }
  Connect(
      "output vector efield_out\noutput vector bfield_out\noutput scalar density_out_0\noutput scalar density_out_1\n"
      "output scalar temp_out_1\noutput vector momentum_density_out_1\ninput scalar density_in_1 5\nsteps 2 1e-6\n");
  const std::vector<std::array<double, 3>> nodes(kNodes, {0, 0, 0});
  const std::vector<std::vector<int>> elements;
  CouplingReadMesh({&nodes, &elements});
  CouplingRegister(bufs.View(), {true, true, true, true});
  CouplingInitialize();
  for (int step = 1; step <= 2; ++step) {
    ASSERT_TRUE(CouplingTimeStep());
    EXPECT_DOUBLE_EQ(CouplingStepLength(), 1e-6);
    CouplingUpdateIn();
    EXPECT_EQ(bufs.density[1], NodeValues(kNodes, 5.0 + step));  // shares the buffer of density_out_1
    CouplingUpdateOut(results);
  }
  EXPECT_FALSE(CouplingTimeStep());
  EXPECT_EQ(CouplingStatus().message(), "");
  const std::vector<json> r = Finish();
  const double last = kNodes - 1;
  const std::map<std::string, std::pair<json, json>> expected = {
      {"efield_out", {{0.0, 0.0, -last}, {last, 2 * last, 0.0}}},
      {"bfield_out", {{0.0, 0.0, 0.0}, {0.0, 0.0, last}}},
      {"density_out_0", {{11.0}, {11.0}}},
      {"density_out_1", {{21.0}, {21.0}}},
      {"temp_out_1", {{21.0}, {21.0}}},
      {"momentum_density_out_1", {{21.0, 22.0, 23.0}, {21.0, 22.0, 23.0}}},
  };
  const std::vector<json> outputs = Events(r, "outputs");
  if (rank_ == 0) {
    EXPECT_EQ(outputs.size(), static_cast<std::size_t>(2 * size_));
  }
  for (const json& o : outputs) {
    EXPECT_EQ(o["status"], 2);
    for (const json& v : o["values"]) {
      const auto& [lo, hi] = expected.at(v["name"].get<std::string>());
      EXPECT_EQ(v["min"], lo) << v;
      EXPECT_EQ(v["max"], hi) << v;
    }
  }
}

TEST_F(Coupling, AStepThePartnerSetsWrongOrUnevenlyStopsEveryRankNamingPartnerStepAndValue) {
  struct Row {
    const char* fault;
    int least;  // ranks it needs
    const char* message;
  } rows[] = {
      {"fault dt 2 0", 1, "the partner set the step size 0 s; it must be a finite number above 0"},
      {"fault dt 2 nan", 1, "the partner set the step size nan s"},
      {"fault dt 2 -1e-6", 1, "the partner set the step size -1e-06 s"},
      {"fault dt 2 inf", 1, "the partner set the step size inf s"},
      {"fault differ 2", 2, "the participants disagree on the step size: from 9.9999999999999995e-07 s to "
                            "1.9999999999999999e-06 s"},
      {"fault split 2", 2, "doTimeStep said go on to some ranks and stop to others"},
      {"fault refuse 2", 1, "the partner reported: partner refused step 2"},
      {"fault close 2", 1, "connection lost during doTimeStep: the peer closed the connection"},
  };
  for (const Row& row : rows) {
    if (size_ < row.least) continue;
    SCOPED_TRACE(row.fault);
    Connect(std::string("steps 3 1e-6\n") + row.fault + "\n");
    CouplingInitialize();
    ASSERT_TRUE(CouplingTimeStep());
    EXPECT_FALSE(CouplingTimeStep());
    const std::string& why = CouplingStatus().message();
    EXPECT_NE(why.find("The co-simulation with the partner at (no host):" + port_ + " failed at coupling step 2 (doTimeStep):\n"),
              std::string::npos)
        << why;
    EXPECT_NE(why.find(row.message), std::string::npos) << why;
    // Nothing more runs, and no rank waits for another.
    EXPECT_FALSE(CouplingTimeStep());
    CouplingUpdateIn();
    CouplingUpdateOut({});
    Finish();
  }
}

TEST_F(Coupling, AFailureOnOneRankReachesEveryRankWithItsMessage) {
  Buffers bufs(3, 0);
  const std::vector<std::array<double, 3>> nodes(3, {0, 0, 0});
  const std::vector<std::vector<int>> elements;
  Connect("output vector efield_out\nsteps 1 1e-6\n");
  CouplingReadMesh({&nodes, &elements});
  // The last rank offers no output vectors.
  CouplingRegister(bufs.View(), {false, false, false, rank_ != size_ - 1});
  CouplingInitialize();
  const std::string& why = CouplingStatus().message();
  EXPECT_NE(why.find("failed during set-up (initializeAnalysis):\n"), std::string::npos) << why;
  EXPECT_NE(why.find("the partner asked for the output vector variable efield_out on region \"volume\", but no output "
                     "vector access is registered"),
            std::string::npos)
      << why;
  EXPECT_FALSE(CouplingTimeStep());
  const std::vector<json> r = Finish();
  if (rank_ == 0) {
    EXPECT_EQ(Events(r, "error").size(), 1u);
    EXPECT_EQ(Events(r, "bye").size(), static_cast<std::size_t>(size_));
  }
}

TEST_F(Coupling, ABufferResizedUnderThePartnerIsAnErrorNamingItsVariable) {
  Buffers bufs(3, 1);
  const std::vector<std::array<double, 3>> nodes(3, {0, 0, 0});
  const std::vector<std::vector<int>> elements;
  Connect("input vector efield_in 1\nsteps 1 1e-6\n");
  CouplingReadMesh({&nodes, &elements});
  CouplingRegister(bufs.View(), {true, true, true, true});
  CouplingInitialize();
  ASSERT_TRUE(CouplingTimeStep());
  bufs.temperature[0].resize(4);  // a buffer the partner does not write
  CouplingUpdateIn();
  EXPECT_NE(CouplingStatus().message().find("at coupling step 1 (updateInputs):\nafter updateInputs the buffer of temp_in_0 "
                                   "holds 4 values, 3 before"),
            std::string::npos)
      << CouplingStatus().message();
  Finish();
}

TEST_F(Coupling, AParticipantThatCannotReachItsPartnerStopsEveryRank) {
  struct Row {
    const char* host;
    int port;
    const char* message;
  } rows[] = {
      {"", 0, "failed during set-up (participant creation):\nco-simulation partner at 127.0.0.1:0: no partner port "
              "given (port 0)\nGive the partner's port with --qlport."},
      {"no-such-host.invalid", 4000, "The co-simulation with the partner at no-such-host.invalid:4000 failed during "
                                     "set-up (participant creation):\nco-simulation partner at "
                                     "no-such-host.invalid:4000: the host does not resolve"},
  };
  for (const Row& row : rows) {
    CreateParticipant(row.host, static_cast<std::uint16_t>(row.port), "p");
    EXPECT_EQ(kSC, nullptr);
    EXPECT_NE(CouplingStatus().message().find(row.message), std::string::npos) << CouplingStatus().message();
    EXPECT_FALSE(CouplingTimeStep());
    CouplingDisconnect();
  }
}

}  // namespace
}  // namespace tarrow::driver
