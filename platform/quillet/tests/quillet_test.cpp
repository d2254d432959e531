// The participant layer against the scripted partner on a thread of this
// process: what the partner receives, what it writes, and how every way of
// misbehaving ends the call that meets it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Quillet.h"
#include "platform/quillet/Partner.h"

namespace {

using nlohmann::json;
using quillet::partner::ParseScript;
using quillet::partner::PartnerThread;

// Three nodes of one tetrahedron's corner, and the buffers the partner reaches.
std::vector<double> gCoords, gFieldOut, gFieldIn, gLevelOut, gLevelIn;
std::vector<int> gTypes, gIds;

void ResetBuffers() {
  gCoords = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  gTypes = {9};
  gIds = {0, 1, 2, 3};
  gFieldOut = {1, 2, 3, 1, 2, -3, 1, 5, 3, 1, 2, 3};
  gFieldIn.assign(12, 0.0);
  gLevelOut = {7, 8, 9, 10};
  gLevelIn.assign(4, 0.0);
}

quillet::VolumeMesh Mesh(const std::string&) {
  return quillet::VolumeMesh(quillet::NodeData(quillet::OutputVectorData(gCoords)),
                             quillet::ElementTypeData(quillet::OutputIntegerData(quillet::OutputScalarData(gTypes))),
                             quillet::ElementNodeConnectivityData(
                                 quillet::OutputIntegerData(quillet::OutputScalarData(gIds))));
}

[[noreturn]] void Unknown(const std::string& variable) { throw std::runtime_error("unknown variable " + variable); }

quillet::OutputVectorData FieldOut(const std::string&, const std::string& v) {
  if (v == "field_out") return quillet::OutputVectorData(gFieldOut);
  Unknown(v);
}
quillet::InputVectorData FieldIn(const std::string&, const std::string& v) {
  if (v == "field_in") return quillet::InputVectorData(gFieldIn);
  Unknown(v);
}
quillet::OutputScalarData LevelOut(const std::string&, const std::string& v) {
  if (v == "level_out") return quillet::OutputScalarData(gLevelOut);
  if (v == "codes_out") return quillet::OutputScalarData(gTypes);
  Unknown(v);
}
quillet::InputScalarData LevelIn(const std::string&, const std::string& v) {
  if (v == "level_in") return quillet::InputScalarData(gLevelIn);
  Unknown(v);
}

std::vector<json> Parsed(const std::vector<std::string>& lines) {
  std::vector<json> out;
  for (const std::string& l : lines) out.push_back(json::parse(l));
  return out;
}

std::vector<json> Events(const std::vector<json>& records, const std::string& event) {
  std::vector<json> out;
  for (const json& r : records)
    if (r["event"] == event) out.push_back(r);
  return out;
}

void RegisterAll(quillet::Quillet& q) {
  q.registerInputScalarDataAccess(LevelIn);
  q.registerOutputScalarDataAccess(LevelOut);
  q.registerInputVectorDataAccess(FieldIn);
  q.registerOutputVectorDataAccess(FieldOut);
  q.registerVolumeMeshAccess(Mesh);
}

double StepSizeAtOffset16(const quillet::TimeStep& s) {
  double d = 0;
  std::memcpy(&d, reinterpret_cast<const unsigned char*>(&s) + 16, sizeof d);
  return d;
}

constexpr const char* kExchange = R"(
  mesh
  output vector field_out
  input vector field_in 1.5
  output scalar level_out
  output scalar codes_out
  input scalar level_in 10
  steps 2 1e-6
  timeout 20
)";

TEST(Quillet, ThePartnerReadsTheMeshAndOutputsAndWritesTheInputsOfEveryStep) {
  ResetBuffers();
  PartnerThread partner(ParseScript(kExchange));
  quillet::Quillet q("", partner.port(), "rank 0", "layer test");
  RegisterAll(q);
  q.initializeAnalysis();
  for (int step = 1; step <= 2; ++step) {
    ASSERT_TRUE(q.doTimeStep());
    const quillet::TimeStep s = q.getCurrentTimeStep();
    EXPECT_EQ(s.index, step);
    EXPECT_DOUBLE_EQ(StepSizeAtOffset16(s), 1e-6);
    EXPECT_DOUBLE_EQ(s.startTime, (step - 1) * 1e-6);
    q.updateInputs();
    // The partner's values land in the caller's vectors.
    EXPECT_EQ(gFieldIn, std::vector<double>(12, 1.5 + step));
    EXPECT_EQ(gLevelIn, std::vector<double>(4, 10.0 + step));
    gFieldOut[0] = step;  // read when updateOutputs is called, not when looked up
    q.updateOutputs(quillet::ConvergenceStatus::Converged);
  }
  EXPECT_FALSE(q.doTimeStep());
  q.disconnect();
  q.disconnect();  // the second does nothing
  EXPECT_THROW(q.doTimeStep(), std::runtime_error);
  ASSERT_TRUE(partner.Join());

  const std::vector<json> r = Parsed(partner.Records());
  EXPECT_EQ(Events(r, "hello")[0]["name"], "rank 0");
  EXPECT_EQ(Events(r, "init")[0]["registered"],
            json({"input scalar", "output scalar", "input vector", "output vector", "volume mesh"}));
  const json mesh = Events(r, "mesh")[0];
  EXPECT_EQ(mesh["nodes"], 4);
  EXPECT_EQ(mesh["types"], json({{"9", 1}}));
  EXPECT_EQ(mesh["connectivity"], 4);
  EXPECT_EQ(mesh["node_range"], json({0, 3}));
  const std::vector<json> outputs = Events(r, "outputs");
  ASSERT_EQ(outputs.size(), 2u);
  for (int step = 1; step <= 2; ++step) {
    const json& o = outputs[static_cast<std::size_t>(step - 1)];
    EXPECT_EQ(o["status"], 2);
    EXPECT_EQ(o["values"][0]["name"], "field_out");
    EXPECT_EQ(o["values"][0]["min"], json({1.0, 2.0, -3.0}));
    EXPECT_EQ(o["values"][0]["max"], json({step > 1 ? 2.0 : 1.0, 5.0, 3.0}));
    EXPECT_EQ(o["values"][1]["min"], json({7.0}));
    EXPECT_EQ(o["values"][1]["max"], json({10.0}));
    EXPECT_EQ(o["values"][2]["max"], json({9.0}));  // integer data
  }
  EXPECT_EQ(Events(r, "step").back()["go"], false);
  EXPECT_EQ(r.back()["event"], "bye");
}

// What ends a call, and what the participant may do afterwards.
struct Fault {
  const char* name;
  const char* script;     // lines after the common ones
  const char* failing;    // the call that throws: init, step, inputs
  const char* message;    // part of its message
  bool dropped;           // the connection is gone; otherwise a disconnect still says bye
  const char* partnerSaw;  // part of the partner's last record
};

const Fault kFaults[] = {
    {"oversize frame", "fault oversize 1", "inputs", "an oversize values frame of 1099511627776 bytes", true,
     "closed"},
    {"short value count", "fault count 1", "inputs", "a values frame of 11 values for field_in, which holds 12",
     true, "closed"},
    {"truncated frame", "fault truncated 1", "inputs", "a truncated values frame for field_in", true, ""},
    {"unknown frame type", "fault malformed 1", "inputs", "an unexpected unknown frame (type 4242) during updateInputs",
     true, "closed"},
    {"overlong name", "fault long-name 1", "inputs", "a name of 300 bytes (at most 256)", true, "closed"},
    {"early close", "fault close 1", "step", "connection lost during doTimeStep: the peer closed the connection", true,
     "\"kind\":\"close\""},
    {"partner error", "fault refuse 1", "step", "the partner reported: partner refused step 1", false, "bye"},
    {"unknown variable", "output vector field_outx", "init", "unknown variable field_outx", false, "bye"},
};

TEST(Quillet, EachPartnerFaultEndsTheCallThatMeetsItWithAMessageNamingThePartner) {
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.name);
    ResetBuffers();
    PartnerThread partner(
        ParseScript(std::string("input vector field_in 1\nsteps 2 1e-6\ntimeout 20\n") + f.script));
    quillet::Quillet q("127.0.0.1", partner.port(), "p", "fault test");
    RegisterAll(q);
    std::string caught;
    try {
      q.initializeAnalysis();
      ASSERT_NE(std::string(f.failing), "init");
      ASSERT_TRUE(q.doTimeStep());
      ASSERT_NE(std::string(f.failing), "step");
      q.updateInputs();
      FAIL() << "no call failed";
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    EXPECT_NE(caught.find(f.message), std::string::npos) << caught;
    if (std::string(f.failing) == "init") {
      // The access function's own exception, unchanged.
      EXPECT_EQ(caught, f.message);
    } else {
      EXPECT_EQ(caught.rfind("co-simulation partner at 127.0.0.1:" + std::to_string(partner.port()) + ": ", 0), 0u)
          << caught;
    }
    EXPECT_THROW(q.updateOutputs(quillet::ConvergenceStatus::Converged), std::runtime_error);
    if (f.dropped) {
      EXPECT_THROW(q.disconnect(), std::runtime_error);
    } else {
      EXPECT_NO_THROW(q.disconnect());
    }
    partner.Join();
    const std::vector<std::string> records = partner.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_NE(records.back().find(f.partnerSaw), std::string::npos) << records.back();
  }
}

TEST(Quillet, ThePartnerHearsWhyARequestCannotBeServed) {
  struct Row {
    const char* what;
    void (*change)(quillet::Quillet&);
    const char* message;
  } rows[] = {
      {"no input vector access", [](quillet::Quillet&) {},
       "the partner asked for the input vector variable field_in on region \"volume\", but no input vector access is "
       "registered"},
      {"unknown variable", [](quillet::Quillet& q) { q.registerInputVectorDataAccess(FieldIn); }, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetBuffers();
    PartnerThread partner(ParseScript(std::string("input vector field_in 1\nsteps 1 1e-6\ntimeout 20\n")));
    quillet::Quillet q("", partner.port(), "p", "");
    row.change(q);
    if (*row.message == '\0') {
      // The buffer changes length between the look-up and the exchange.
      q.initializeAnalysis();
      ASSERT_TRUE(q.doTimeStep());
      gFieldIn.resize(15);
      try {
        q.updateInputs();
        FAIL() << "updateInputs took a buffer of another length";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("the buffer of field_in holds 15 values, 12 when the partner looked it up"),
                  std::string::npos)
            << e.what();
      }
      EXPECT_EQ(gFieldIn, std::vector<double>(15, 0.0));
      continue;
    }
    try {
      q.initializeAnalysis();
      FAIL() << "initializeAnalysis served a request it cannot";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
    }
    q.disconnect();
    partner.Join();
    const std::vector<json> r = Parsed(partner.Records());
    ASSERT_EQ(Events(r, "error").size(), 1u);
    EXPECT_NE(Events(r, "error")[0]["message"].get<std::string>().find(row.message), std::string::npos);
  }
}

TEST(Quillet, AParticipantWithoutAReachablePartnerIsNotCreated) {
  struct Row {
    const char* host;
    std::uint16_t port;
    const char* message;
  } rows[] = {
      {"", 0, "co-simulation partner at 127.0.0.1:0: no partner port given (port 0)"},
      {"no-such-host.invalid", 5000, "co-simulation partner at no-such-host.invalid:5000: the host does not resolve"},
  };
  for (const Row& row : rows) {
    try {
      quillet::Quillet q(row.host, row.port, "p", "");
      FAIL() << row.host << ":" << row.port << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(row.message, 0), 0u) << e.what();
    }
  }
}

TEST(Quillet, WrappersRefuseDataOfTheWrongShape) {
  const std::vector<double> four(4, 0.0);
  std::vector<double> five(5, 0.0);
  EXPECT_THROW(quillet::OutputVectorData{four}, std::invalid_argument);
  EXPECT_THROW(quillet::InputVectorData{five}, std::invalid_argument);
  EXPECT_THROW(quillet::OutputIntegerData(quillet::OutputScalarData(four)), std::invalid_argument);
}

TEST(QuilletPartnerScript, ABadLineIsNamed) {
  const std::pair<const char*, const char*> rows[] = {
      {"steps 3", "line 1: \"steps\" takes 2 words"},
      {"mesh\nfault dt 2", "line 2: \"fault dt\" takes a step and a value"},
      {"output tensor x", "line 1: \"tensor\" is neither scalar nor vector"},
      {"participants 0", "line 1: \"0\" is not a whole number of at least 1"},
      {"fault sometimes", "line 1: unknown fault \"sometimes\""},
  };
  for (const auto& [text, message] : rows) {
    try {
      ParseScript(text);
      FAIL() << text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  const auto s = ParseScript("fault dt 2 nan # a comment\nsteps 4 1e-6");
  EXPECT_TRUE(std::isnan(s.FaultAt(quillet::partner::FaultKind::Dt, 2)->value));
  EXPECT_EQ(s.steps, 4);
}

}  // namespace
