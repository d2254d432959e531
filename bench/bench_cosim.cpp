// One coupling round trip against the scripted partner on a thread of rank 0,
// beside one field step of the same case: the dielectric cube of
// bench_field_step (edge cells per side from COSIM_BENCH_EDGE, default 46:
// 103 823 nodes; 99 gives 10^6). Run under mpirun with 1 and 4 ranks and
// --bind-to none (the partner's thread shares rank 0's process); rank 0 prints.
//
// BM_Triad: a = b + s c, the machine's streaming reference, this program.
// BM_Step: one field step without a rebuild, as bench_field_step's.
// BM_Round: one coupling step of the bridge: doTimeStep with its agreement,
//   updateInputs (the partner writes E), the gather of E and B to the control
//   rank, their broadcast and updateOutputs (the partner reads E and B), on
//   every rank, each its own participant.
// BM_Gather: the gather of E and B alone.
// With COSIM_BENCH_NODES=N: no field case, BM_Round of N nodes without the
//   gather, BM_Step and BM_Gather skipped.
// BM_ValueFrames: one values frame of 3 x nodes doubles over loopback TCP,
//   written and read by the layer's framing (payload GB/s); BM_RawBytes: the
//   same bytes unframed on such a connection, what the kernel carries.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "bench/ChargingCube.h"
#include "bench/MpiBench.h"
#include "core/Globals.h"
#include "driver/Coupling.h"
#include "root/CouplingRoot.h"
#include "platform/quillet/Partner.h"
#include "platform/quillet/Wire.h"

namespace {

struct Problem {
  // Null with COSIM_BENCH_NODES: the exchange alone, of that many nodes,
  // from full-length fields on the control rank (a field case of 10^6 nodes
  // takes more memory than a shared machine has).
  std::unique_ptr<fieldtest::RootCase> c;
  std::vector<std::array<double, 3>> points;
  std::vector<std::vector<double>> fields;
  std::unique_ptr<quillet::partner::PartnerThread> partner;
  tarrow::driver::NodeValues e, b;
  std::size_t nodes = 0;

  Problem() {
    if (const char* n = std::getenv("COSIM_BENCH_NODES")) {
      nodes = static_cast<std::size_t>(std::max(1L, std::atol(n)));
      points.assign(nodes, {0.0, 0.0, 0.0});
      fields.assign(6, std::vector<double>(nodes, kMyRank == 0 ? 1.0 : 0.0));
    } else {
      c = std::make_unique<fieldtest::RootCase>();
      tarrow::bench::BuildChargingCube(*c, tarrow::bench::EdgeFrom("COSIM_BENCH_EDGE", 46));
      nodes = c->r.meshNodeCoords.size();
    }
    static const std::vector<std::vector<int>> noElements;
    int port = 0;
    if (kMyRank == 0) {
      partner = std::make_unique<quillet::partner::PartnerThread>(quillet::partner::ParseScript(
          "participants " + std::to_string(kWorldSize) +
          "\ntimeout 600\nsummaries off\noutput vector efield_out\noutput vector bfield_out\n"
          "input vector efield_in 1\nsteps 1000000000 1e-3\n"));
      port = partner->port();
    }
    WMPI_Bcast(&port, 1, WMPI_INT, 0, WMPI_COMM_WORLD);
    tarrow::driver::CreateParticipant("", static_cast<std::uint16_t>(port), "bench");
    tarrow::driver::CouplingReadMesh(c ? tarrow::driver::CouplingMesh{&c->r.meshNodeCoords, &c->r.volumeElements}
                                       : tarrow::driver::CouplingMesh{&points, &noElements});
    e.assign(3 * nodes, 0.0);
    b.assign(3 * nodes, 0.0);
    tarrow::driver::CouplingRegister({&e, &b}, {false, false, true, true});
    tarrow::driver::CouplingInitialize();
    if (!tarrow::driver::CouplingStatus().message().empty() && kMyRank == 0)
      std::fprintf(stderr, "%s\n", tarrow::driver::CouplingStatus().message().c_str());
  }

  // The step's results as the program hands them over: gathered from the field case.
  tarrow::driver::CouplingResults Results() {
    if (c) return tarrow::driver::CouplingResultsOf(c->r);
    tarrow::driver::CouplingResults r;
    for (std::size_t k = 0; k < 3; ++k) r.e[k] = &fields[k], r.b[k] = &fields[3 + k];
    return r;
  }

  ~Problem() {
    tarrow::driver::CouplingDisconnect();
    if (partner) partner->Join();
  }
};

// Made by the first benchmark that needs it, on every rank alike; ended
// before MPI is, since leaving the analysis is collective.
std::unique_ptr<Problem> built;

Problem& P() {
  if (!built) built = std::make_unique<Problem>();
  return *built;
}

// Silences the solver's log lines while a benchmark runs.
struct Quiet {
  std::ostream* saved = kGCout;
  std::ostringstream sink;
  Quiet() { kGCout = &sink; }
  ~Quiet() { kGCout = saved; }
};

void BM_Triad(benchmark::State& state) { tarrow::bench::TriadOverRanks(state); }

void BM_Step(benchmark::State& state) {
  Problem& p = P();
  if (!p.c) return state.SkipWithError("no field case (COSIM_BENCH_NODES)");
  Quiet quiet;
  WMPI_Barrier(WMPI_COMM_WORLD);
  for (auto _ : state) {
    p.c->fa.GeneralPotentialSolve(1e-3);
    quiet.sink.str("");
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
  if (!p.c->fa.status.ok()) state.SkipWithError(p.c->fa.status.message().c_str());
}

void BM_Round(benchmark::State& state) {
  Problem& p = P();
  Quiet quiet;
  WMPI_Barrier(WMPI_COMM_WORLD);
  for (auto _ : state) {
    if (!tarrow::driver::CouplingTimeStep()) break;
    tarrow::driver::CouplingUpdateIn();
    tarrow::driver::CouplingUpdateOut(p.Results());
    quiet.sink.str("");
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
  if (!tarrow::driver::CouplingStatus().message().empty()) state.SkipWithError(tarrow::driver::CouplingStatus().message().c_str());
  state.counters["nodes"] = static_cast<double>(p.nodes);
}

void BM_Gather(benchmark::State& state) {
  Problem& p = P();
  if (!p.c) return state.SkipWithError("no field case (COSIM_BENCH_NODES)");
  WMPI_Barrier(WMPI_COMM_WORLD);
  for (auto _ : state) benchmark::DoNotOptimize(tarrow::driver::CouplingResultsOf(p.c->r));
  WMPI_Barrier(WMPI_COMM_WORLD);
}

// A loopback TCP connection, the participant's transport.
struct Loopback {
  quillet::wire::Listener listener{0};
  quillet::wire::Socket writer =
      quillet::wire::Connect("127.0.0.1", listener.port(), quillet::wire::Clock::now() + std::chrono::seconds(5));
  quillet::wire::Socket reader = std::move(*listener.Accept(std::nullopt));
};

// The frames: header and fixed part, the values straight from the vector.
void BM_ValueFrames(benchmark::State& state) {
  const std::size_t count = 3 * P().nodes;
  Loopback link;
  const std::vector<double> values(count, 1.5);
  std::vector<double> into(count);
  for (auto _ : state) {
    std::thread send([&] {
      const std::uint64_t n = count;
      unsigned char fixed[16] = {};
      std::memcpy(fixed + 8, &n, 8);
      link.writer.WriteFrame(quillet::wire::Type::Values, {{fixed, sizeof fixed}, {values.data(), 8 * count}});
    });
    const quillet::wire::Header h = link.reader.ReadHeader(std::nullopt);
    unsigned char fixed[16];
    link.reader.ReadExact(fixed, sizeof fixed, std::nullopt);
    link.reader.ReadExact(into.data(), h.length - sizeof fixed, std::nullopt);
    send.join();
  }
  state.counters["GB/s"] =
      benchmark::Counter(8.0 * static_cast<double>(count) / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

// The same bytes without frames: what the connection itself carries.
void BM_RawBytes(benchmark::State& state) {
  const std::size_t count = 3 * P().nodes;
  Loopback link;
  const std::vector<double> values(count, 1.5);
  std::vector<double> into(count);
  for (auto _ : state) {
    std::thread send([&] { link.writer.WriteRaw(values.data(), 8 * count); });
    link.reader.ReadExact(into.data(), 8 * count, std::nullopt);
    send.join();
  }
  state.counters["GB/s"] =
      benchmark::Counter(8.0 * static_cast<double>(count) / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Triad)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Round)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gather)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueFrames)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawBytes)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

class Reporter : public tarrow::bench::CollectingReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (!built) return;
    if (built->c)
      std::printf("ranks %d, %zu nodes: coupling round %.4f s = %.1f %% of a field step (%.4f s), of which the "
                  "gather %.4f s\n",
                  kWorldSize, built->nodes, seconds_["BM_Round"], 100.0 * seconds_["BM_Round"] / seconds_["BM_Step"],
                  seconds_["BM_Step"], seconds_["BM_Gather"]);
    else
      std::printf("ranks %d, %zu nodes: coupling round without the gather %.4f s\n", kWorldSize, built->nodes,
                  seconds_["BM_Round"]);
    // The triad over all ranks; one rank's frames against one rank's share of it.
    const double triad = rate_["BM_Triad"] / kWorldSize;
    std::printf("value frames %.2f GB/s = %.0f %% of one rank's triad bandwidth (%.2f GB/s) and %.0f %% of the same "
                "bytes unframed on the same connection (%.2f GB/s)\n",
                rate_["BM_ValueFrames"], 100.0 * rate_["BM_ValueFrames"] / triad, triad,
                100.0 * rate_["BM_ValueFrames"] / rate_["BM_RawBytes"], rate_["BM_RawBytes"]);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, [] {}, reporter, [] { built.reset(); });
}
