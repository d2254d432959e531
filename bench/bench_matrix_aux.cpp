// The auxiliary toolkit beside the live kernels it stands next to, one rank:
// - the hash-row product against MatVecMPI on one 7-point Laplacian of about
//   10^5 rows (target: at least a quarter of its entries per second);
// - BiCGStab(l) over the sub-structure block operator against the
//   distributed BiCGStab(l) on the A-J system of a tetrahedral box (target:
//   at most 3x the time per cycle), with the block set-up on its own;
// - the A-V builders against the field solver's full-wave assembly, in
//   matrix slots filled per second (target: at least half).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <sstream>

#include "bench/MpiBench.h"
#include "fem/FemAuxiliary.h"
#include "fem/FullWaveAssembly.h"
#include "fem/tests/FieldCase.h"
#include "linalg/tests/KrylovProblems.h"

namespace {

using namespace fieldtest;

constexpr int kGrid = 47;   // 47^3 = 103823 rows
constexpr int kCubes = 20;  // 21^3 = 9261 nodes, 48000 tetrahedra

struct Products {
  krylovtest::System s;
  FemMatrix::HashRows H;
  parvector<double> x, y;
  std::vector<double> xFull;
};

struct Box {
  Case c;
  Materials mat;
  CSRFormat A;
  tarrow::IndexTable extendedIndex, extendedNode;
  std::vector<DenseMatrix> D, inverses;
  std::vector<double> b;
  std::unordered_set<int> potentialRows;
  std::vector<std::vector<int>> vectorNodes, vectorRows;
  tarrow::AssemblySlots slots;
  CSRFormat av;
  std::vector<std::vector<double>> rootDiagonal, rowScale, columnScale;
  tarrow::MatrixConfig fullWave;
};

Products& Prod() {
  static Products p;
  return p;
}
Box& TheBox() {
  static Box b;
  return b;
}

std::size_t Slots(const CSRFormat& A) {
  std::size_t n = 0;
  for (const auto& row : A.rowValues) n += row.size();
  return n;
}

void BuildBlocks(Box& b) {
  const tarrow::FieldDomain fm = b.c.Mesh();
  b.A.RST();
  tarrow::AddAJTerms(b.A, fm, {b.mat.sigmaE, b.mat.epsE, b.mat.sigmaN, b.mat.weight, 1.0},
                     {b.c.fixedNodes, b.c.fixedRows, b.c.fixedNodes.size()});
  tarrow::ExtendedNumbering(fm, b.extendedIndex, b.extendedNode);
  std::vector<std::array<int, 4>> cells;
  for (std::size_t e = 0; e < b.c.m.volumeElements.size(); ++e)
    if (b.c.f.elementOwnerRank.at(static_cast<int>(e)) == kMyRank) {
      const auto& r = b.c.m.volumeElements[e];
      cells.push_back({r[0], r[1], r[2], r[3]});
    }
  tarrow::BuildAJBlocks(
      b.c.f, b.c.m, kMyRank, b.A,
      [&](int B, std::vector<std::vector<int>>& rows) {
        tarrow::SubStructureBlocks(cells, b.extendedIndex, b.extendedNode, b.c.f, kMyRank, B, rows);
      },
      b.D, b.inverses);
  b.c.f.GetParallelStructure(b.A);
}

void SetUp() {
  Products& p = Prod();
  const krylovtest::Grid g{kGrid, kGrid, kGrid};
  p.s.Build(g.Mesh(), testlayout::OwnSlabs);
  p.s.Fill(p.s.A, [&](int r, int c) { return g.Matrix(r, c); });
  const int N = g.nx * g.ny * g.nz;
  // Row by row, as a caller fills it: each row's entries lie together.
  p.H.assign(static_cast<std::size_t>(N), {});
  for (int row = 0; row < N; ++row)
    for (int c : p.s.adj[static_cast<std::size_t>(row)]) {
      const double v = g.Matrix(row, c);
      if (v != 0.0) p.H[static_cast<std::size_t>(row)][c] = v;
    }
  p.xFull.assign(static_cast<std::size_t>(N), 1.0);
  for (int k = 0; k < N; ++k) p.xFull[static_cast<std::size_t>(k)] = 1.0 + 1e-3 * k;
  p.x = p.s.Vector([](int k) { return 1.0 + 1e-3 * k; });
  p.y = p.s.Vector([](int) { return 0.0; });

  Box& b = TheBox();
  b.c.Build(kCubes, [](double, double, double) { return 0; });
  b.c.Fix([](const std::array<double, 3>& x, double& v) { return v = 0.0, x[2] < 1e-12 || x[2] > 1 - 1e-12; });
  b.mat = MakeMaterials(b.c, {3 * kEps0}, {1e-12});
  b.A.layoutIndex = b.c.f.nodeLayout;
  b.A.Initialize(0, false);
  BuildBlocks(b);
  const RowTermIndex& ix = b.c.m.rowTermIndex;
  b.b.assign(b.c.Owned().size(), 0.0);
  for (std::size_t i = 0; i < b.b.size(); ++i)
    for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair) b.b[i] += 1e-9 * b.c.m.rowBasisIntegrals[pair];
  for (int r : b.c.fixedRows) b.b[static_cast<std::size_t>(r)] = 0.0;
  b.c.f.tolerance = 1e-10;
  b.c.f.maxIter = 2000;

  FemMatrix& f = b.c.f;
  f.layouts.resize(6);
  f.columnSlots.resize(6);
  f.slotColumns.resize(6);
  for (const auto& [values, layout] : {std::pair{2, 1}, {4, 3}, {6, 5}}) testlayout::BuildLayout(f, b.c.tm, values, layout);
  b.potentialRows = {b.c.fixedRows.begin(), b.c.fixedRows.end()};
  b.vectorNodes.assign(3, {});
  b.vectorRows.assign(3, {});
  b.fullWave.Select(tarrow::Formulation::kFullWave);
  b.fullWave.ownBoundaryList = false;
  b.fullWave.components = 4;
  b.fullWave.layout = 3;
}

void BM_HashRowProduct(benchmark::State& state) {
  Products& p = Prod();
  FemMatrix fm;
  std::vector<double> y;
  for (auto _ : state) {
    y = fm.MatrixMult(p.H, p.xFull);
    benchmark::DoNotOptimize(y.data());
  }
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(Slots(p.s.A)) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HashRowProduct)->Unit(benchmark::kMillisecond);

void BM_DistributedProduct(benchmark::State& state) {
  Products& p = Prod();
  for (auto _ : state) {
    p.s.m.MatVecMPI(p.s.A, p.y, p.x);
    benchmark::DoNotOptimize(p.y.slots[0].data());
  }
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(Slots(p.s.A)) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DistributedProduct)->Unit(benchmark::kMillisecond);

// The block set-up: stiffness, numbering, partition, block matrices and inverses.
void BM_BlockSetUp(benchmark::State& state) {
  Box& b = TheBox();
  for (auto _ : state) BuildBlocks(b);
  state.counters["blocks"] = static_cast<double>(b.c.f.blockRows.size());
  double width = 0.0;
  for (auto w : b.c.f.blockWidths) width += static_cast<double>(w);
  state.counters["mean width"] = width / static_cast<double>(b.c.f.blockRows.size());
}
BENCHMARK(BM_BlockSetUp)->Unit(benchmark::kMillisecond)->Iterations(2);

// One block product P (Q x), its tables checked and its patterns flattened per call.
void BM_BlockProduct(benchmark::State& state) {
  Box& b = TheBox();
  parvector<double> x = b.c.NodeZeros(), y = b.c.NodeZeros();
  x.resize(b.c.Nodes(), 1.0);
  for (auto _ : state) b.c.f.MatVecJacobiMPI(b.inverses, b.D, y, x);
  double dense = 0.0;
  for (std::size_t h = 0; h < b.c.f.blockRows.size(); ++h)
    dense += static_cast<double>(b.c.f.blockRows[h].size() * b.c.f.blockWidths[h]);
  state.counters["P entries/s"] = benchmark::Counter(dense * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlockProduct)->Unit(benchmark::kMillisecond);

template <bool kBlocks>
void Solve(benchmark::State& state) {
  Box& b = TheBox();
  SolveOutcome out;
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  double seconds = 0.0;
  for (auto _ : state) {
    parvector<double> x = b.c.NodeZeros();
    const auto start = std::chrono::steady_clock::now();
    out = kBlocks ? b.c.f.BicGStabJacobiL(b.A, b.inverses, b.D, x, b.b, 2) : b.c.f.BicGStabSolveLP(b.A, x, b.b, 2);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log.str("");
  }
  kGCout = saved;
  state.counters["cycles"] = out.iterations;
  state.counters["converged"] = out.converged();
  state.counters["ms/cycle"] = 1e3 * seconds / static_cast<double>(state.iterations()) / std::max(out.iterations, 1);
}
void BM_BlockPreconditionedSolve(benchmark::State& state) { Solve<true>(state); }
void BM_DistributedSolve(benchmark::State& state) { Solve<false>(state); }
BENCHMARK(BM_BlockPreconditionedSolve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistributedSolve)->Unit(benchmark::kMillisecond);

// Matrix slots filled per second by one build.
template <class Build>
void Slotted(benchmark::State& state, Build&& build) {
  std::size_t slots = 0;
  for (auto _ : state) slots = build();
  state.counters["slots/s"] = benchmark::Counter(static_cast<double>(slots) * state.iterations(), benchmark::Counter::kIsRate);
}

template <tarrow::DiagonalFault (*Builder)(CSRFormat&, tarrow::AVScaling, tarrow::AssemblySlots&, const tarrow::FieldDomain&,
                                           const tarrow::AVMaterial&, const tarrow::AVConstraints&, double, int),
          int kValues>
void BM_AVBuilder(benchmark::State& state) {
  Box& b = TheBox();
  const tarrow::AVConstraints fixed{b.potentialRows, b.vectorNodes, b.vectorRows, {b.c.fixedNodes, b.c.fixedRows, b.c.fixedNodes.size()}};
  Slotted(state, [&] {
    Builder(b.av, {b.rootDiagonal, b.rowScale, b.columnScale}, b.slots, b.c.Mesh(),
            {b.mat.sigmaE, b.mat.epsE, b.mat.sigmaN, b.mat.weight, true}, fixed, 1e-9, kValues);
    return Slots(b.av);
  });
}
BENCHMARK(BM_AVBuilder<tarrow::BuildAV, 4>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AVBuilder<tarrow::BuildAV3, 6>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AVBuilder<tarrow::BuildAV4, 2>)->Unit(benchmark::kMillisecond);

void BM_FullWaveAssembly(benchmark::State& state) {
  Box& b = TheBox();
  Slotted(state, [&] {
    tarrow::BuildFullWave(b.fullWave, b.c.Mesh(), {{b.mat.sigmaE, b.mat.epsE, b.mat.sigmaN, b.mat.weight, 1e-9}, true},
                          &b.potentialRows);
    return Slots(b.fullWave.matrix);
  });
}
BENCHMARK(BM_FullWaveAssembly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::ConsoleReporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, SetUp, reporter);
}
