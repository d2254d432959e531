// The program as one participant per rank of a coupled analysis driven by
// quillet-partner on loopback, on the parallel-plate capacitor (0 and 100 V,
// 1 mm apart: E = (0, 0, -1e5 V/m) at every node). Every case checks each
// rank's exit code, the partner's record and that no process outlives the run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/tests/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::ChildProcess;

constexpr const char* kSwitches =
    "QuilletScalarIn = True\nQuilletScalarOut = True\nQuilletVectorIn = True\nQuilletVectorOut = True\n";
constexpr const char* kExchange = "mesh\noutput vector efield_out\noutput vector bfield_out\ninput vector efield_in 1\n";

std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

struct Outcome {
  std::vector<int> rankCodes;  // -1: none left behind
  std::string log, console;
  std::vector<json> records;
  std::string resultFile;
  std::string problem;  // a hang or a process left behind
};

// Runs the case on `ranks` ranks with `partnerScript` (none: no partner) and
// the extra program arguments; "PORT" in them becomes the partner's port.
Outcome RunCase(const std::string& name, int ranks, const std::string& partnerScript,
                std::vector<std::string> args, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const fs::path work = fs::current_path() / ("cosim_" + name + "_np" + std::to_string(ranks));
  fs::remove_all(work);
  fs::copy(TD_CAPACITOR_CASE, work, fs::copy_options::recursive);
  std::ofstream(work / "durava.call", std::ios::app) << kSwitches;
  Outcome o;
  std::optional<ChildProcess> partner;
  std::string port = "0";
  if (!partnerScript.empty()) {
    std::ofstream(work / "partner.txt") << "participants " << ranks << "\ntimeout 60\n" << partnerScript;
    partner.emplace(std::vector<std::string>{TD_PARTNER, "--script", "partner.txt", "--record", "record.jsonl",
                                             "--port-file", "port.txt"},
                    work.string(), (work / "partner.out").string(), (work / "partner.err").string());
    for (int i = 0; i < 500 && !fs::exists(work / "port.txt"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::istringstream(Read(work / "port.txt")) >> port;
  }
  for (std::string& a : args)
    if (a == "PORT") a = port;
  // Each rank leaves its own exit code and ends with 0, so that the launcher
  // does not end the others when the first ends non-zero.
  std::vector<std::string> argv{TD_MPIEXEC, "--oversubscribe", "--bind-to", "none", "-np", std::to_string(ranks),
                                "bash", "-c", "\"$0\" \"$@\"; echo $? >rank_rc.$OMPI_COMM_WORLD_RANK", TD_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess job(argv, work.string(), (work / "stdout.txt").string(), (work / "stderr.txt").string());
  if (!job.Wait(limit)) o.problem += "the job did not end within its limit; ";
  if (job.leftBehind()) o.problem += "the job left processes behind; ";
  if (partner) {
    const auto rc = partner->Wait(std::chrono::seconds(20));
    if (!rc) o.problem += "the partner did not end; ";
    if (partner->leftBehind()) o.problem += "the partner left processes behind; ";
  }
  for (int r = 0; r < ranks; ++r) {
    const fs::path f = work / ("rank_rc." + std::to_string(r));
    o.rankCodes.push_back(fs::exists(f) ? std::stoi(Read(f)) : -1);
  }
  o.log = Read(work / "durava.out");
  o.console = Read(work / "stdout.txt");
  o.resultFile = Read(work / "vuzUVORIZ_results.dat");
  std::istringstream lines(Read(work / "record.jsonl"));
  for (std::string l; std::getline(lines, l);) o.records.push_back(json::parse(l));
  return o;
}

std::map<int, std::vector<json>> ByParticipant(const std::vector<json>& records) {
  std::map<int, std::vector<json>> out;
  for (const json& r : records) out[r["participant"].get<int>()].push_back(r);
  return out;
}

class CosimProgram : public testing::TestWithParam<int> {};

TEST_P(CosimProgram, EveryParticipantSendsTheAnalyticPlateFieldAtEveryNodeEveryStep) {
  const int ranks = GetParam();
  const Outcome o = RunCase("plates", ranks, std::string(kExchange) + "steps 3 1e-6\n",
                            {"--quilletlink", "--qlport", "PORT", "--qlname", "plates"});
  ASSERT_EQ(o.problem, "");
  EXPECT_EQ(o.rankCodes, std::vector<int>(static_cast<std::size_t>(ranks), 0)) << o.console;
  const auto sessions = ByParticipant(o.records);
  ASSERT_EQ(sessions.size(), static_cast<std::size_t>(ranks));
  for (const auto& [who, events] : sessions) {
    SCOPED_TRACE("participant " + std::to_string(who));
    std::vector<json> outputs, steps;
    for (const json& e : events) {
      if (e["event"] == "hello") {
        EXPECT_EQ(e["name"], "plates");
        EXPECT_EQ(e["description"], "Quillet for Tarrow_Durava");
      } else if (e["event"] == "init") {
        EXPECT_EQ(e["registered"],
                  json({"volume mesh", "input scalar", "output scalar", "input vector", "output vector"}));
      } else if (e["event"] == "mesh") {
        EXPECT_EQ(e["nodes"], 125);
        EXPECT_EQ(e["types"], json({{"9", 384}}));
        EXPECT_EQ(e["connectivity"], 4 * 384);
        EXPECT_EQ(e["node_range"], json({0, 124}));
      } else if (e["event"] == "outputs") {
        outputs.push_back(e);
      } else if (e["event"] == "step") {
        steps.push_back(e);
      }
    }
    ASSERT_EQ(outputs.size(), 3u);
    for (const json& out : outputs) {
      EXPECT_EQ(out["status"], 2);
      const json& e = out["values"][0];
      ASSERT_EQ(e["name"], "efield_out");
      EXPECT_EQ(e["count"], 375);
      const double analytic[3] = {0.0, 0.0, -1e5};
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(e["min"][c].get<double>(), analytic[c], 1e-3) << out;
        EXPECT_NEAR(e["max"][c].get<double>(), analytic[c], 1e-3) << out;
      }
      EXPECT_EQ(out["values"][1]["max"], json({0.0, 0.0, 0.0}));
      EXPECT_EQ(out["values"][1]["min"], json({0.0, 0.0, 0.0}));
    }
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[3]["go"], false);
    EXPECT_DOUBLE_EQ(steps[2]["time"].get<double>(), 3e-6);
    EXPECT_EQ(events.back()["event"], "bye");
  }
  // Every coupling step is an output step.
  EXPECT_EQ(Occurrences(o.resultFile, "Simulation Update"), 3u);
  EXPECT_NE(o.resultFile.find("Current time: 3.000000000000e-06"), std::string::npos);
}

TEST_P(CosimProgram, APartnerWithNoStepEndsTheRunAtOnceAndTheParticipantsLeave) {
  const int ranks = GetParam();
  const Outcome o = RunCase("no_step", ranks, std::string(kExchange) + "steps 0 1e-6\n",
                            {"--quilletlink", "--qlport", "PORT"});
  ASSERT_EQ(o.problem, "");
  EXPECT_EQ(o.rankCodes, std::vector<int>(static_cast<std::size_t>(ranks), 0)) << o.console;
  for (const auto& [who, events] : ByParticipant(o.records)) {
    for (const json& e : events) EXPECT_TRUE(e["event"] != "inputs" && e["event"] != "outputs") << e;
    EXPECT_EQ(events.back()["event"], "bye");
  }
  EXPECT_EQ(Occurrences(o.resultFile, "Simulation Update"), 0u);
  EXPECT_NE(o.log.find("FEM Solver Exiting Correctly"), std::string::npos);
}

// What goes wrong, and what every rank must say and keep.
struct Fault {
  const char* name;
  int least;          // ranks it needs
  const char* script;  // after the exchange lines; empty: no partner
  std::vector<std::string> args;
  const char* message;
  std::size_t framesKept;  // result frames written before the fault
  const char* lastEvent;   // of every participant: "bye" when the disconnect got through
};

const Fault kFaults[] = {
    {"step_zero", 1, "steps 3 1e-6\nfault dt 2 0\n", {}, "failed at coupling step 2 (doTimeStep):\nthe partner set the "
     "step size 0 s; it must be a finite number above 0", 1, "bye"},
    {"step_nan", 1, "steps 3 1e-6\nfault dt 1 nan\n", {}, "the partner set the step size nan s", 0, "bye"},
    {"step_negative", 1, "steps 3 1e-6\nfault dt 1 -1e-6\n", {}, "the partner set the step size -1e-06 s", 0, "bye"},
    {"unknown_variable", 1, "output vector efield_outx\nsteps 3 1e-6\n", {},
     "failed during set-up (initializeAnalysis):\ngetOutputVectorData error: unknown variable efield_outx on region "
     "volume", 0, "bye"},
    {"early_close", 1, "steps 3 1e-6\nfault close 2\n", {},
     "failed at coupling step 2 (doTimeStep):\nco-simulation partner at 127.0.0.1:", 1, "fault"},
    {"differing_steps", 2, "steps 3 1e-6\nfault differ 2\n", {},
     "the participants disagree on the step size: from 9.9999999999999995e-07 s to 1.9999999999999999e-06 s", 1,
     "bye"},
    {"differing_answers", 2, "steps 3 1e-6\nfault split 3\n", {},
     "the participants disagree: doTimeStep said go on to some ranks and stop to others", 2, "bye"},
    {"oversize_frame", 1, "steps 3 1e-6\nfault oversize 2\n", {}, "an oversize values frame of 1099511627776 bytes",
     1, "closed"},
    {"truncated_frame", 1, "steps 3 1e-6\nfault truncated 2\n", {}, "a truncated values frame for efield_in", 1,
     "fault"},
    {"malformed_frame", 1, "steps 3 1e-6\nfault malformed 1\n", {}, "an unexpected unknown frame (type 4242)", 0,
     "closed"},
    {"short_frame", 1, "steps 3 1e-6\nfault count 1\n", {}, "a values frame of 374 values for efield_in, which holds 375",
     0, "closed"},
    {"long_name", 1, "steps 3 1e-6\nfault long-name 1\n", {}, "a name of 300 bytes (at most 256)", 0, "closed"},
    {"no_port", 1, "", {"--quilletlink"},
     "failed during set-up (participant creation):\nco-simulation partner at 127.0.0.1:0: no partner port given "
     "(port 0)\nGive the partner's port with --qlport.", 0, ""},
    {"unresolvable_host", 1, "", {"--quilletlink", "--qlhost", "no-such-host.invalid", "--qlport", "4000"},
     "the host does not resolve", 0, ""},
};

class CosimFaults : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(CosimFaults, EndEveryRankWithCodeOneAndTheirMessageKeepingEarlierResults) {
  const Fault& f = kFaults[std::get<0>(GetParam())];
  const int ranks = std::get<1>(GetParam());
  if (ranks < f.least) GTEST_SKIP() << "needs " << f.least << " ranks";
  std::vector<std::string> args = f.args;
  if (args.empty()) args = {"--quilletlink", "--qlport", "PORT"};
  const Outcome o = RunCase(f.name, ranks, *f.script ? std::string(kExchange) + f.script : "", args);
  ASSERT_EQ(o.problem, "");
  EXPECT_EQ(o.rankCodes, std::vector<int>(static_cast<std::size_t>(ranks), 1)) << o.console;
  EXPECT_NE(o.log.find("Co-Simulation Failed"), std::string::npos) << o.log;
  EXPECT_NE(o.log.find(f.message), std::string::npos) << o.log;
  EXPECT_NE(o.console.find(f.message), std::string::npos) << o.console;
  EXPECT_EQ(Occurrences(o.resultFile, "Simulation Update"), f.framesKept);
  if (*f.script) {
    const auto sessions = ByParticipant(o.records);
    EXPECT_EQ(sessions.size(), static_cast<std::size_t>(ranks));
    for (const auto& [who, events] : sessions) EXPECT_EQ(events.back()["event"], f.lastEvent) << events.back();
  }
}

TEST(CosimSilence, APartnerThatNeverWelcomesEndsEveryRankAfterThirtySeconds) {
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = RunCase("silence", 2, "fault silence\n", {"--quilletlink", "--qlport", "PORT"},
                            std::chrono::seconds(90));
  ASSERT_EQ(o.problem, "");
  EXPECT_EQ(o.rankCodes, std::vector<int>(2, 1));
  EXPECT_NE(o.log.find("no welcome from the partner within 30 s"), std::string::npos) << o.log;
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(29));
}

std::string RanksName(const testing::TestParamInfo<int>& i) { return "np" + std::to_string(i.param); }

std::string FaultName(const testing::TestParamInfo<std::tuple<int, int>>& i) {
  return std::string(kFaults[std::get<0>(i.param)].name) + "_np" + std::to_string(std::get<1>(i.param));
}

INSTANTIATE_TEST_SUITE_P(Ranks, CosimProgram, testing::Values(1, 2, 3, 4), RanksName);
INSTANTIATE_TEST_SUITE_P(Ranks, CosimFaults,
                         testing::Combine(testing::Range(0, static_cast<int>(std::size(kFaults))),
                                          testing::Values(1, 2, 3)),
                         FaultName);

}  // namespace
