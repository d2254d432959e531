// This library's product and Krylov solvers beside PETSc's, in one run, on the
// 3-D 7-point Laplacian (zero walls): products at 46^3, 100^3 and 215^3 nodes
// (10^5, 10^6 and 10^7 unknowns), solves at 10^6 with b = A 1 to a relative residual of
// 1e-8 (GMRES(30): a fixed count of iterations, as it needs thousands to get
// there, timed per iteration); PETSc with Jacobi, which on this constant
// diagonal is a scaling and leaves the iterates alone. Both solvers' results
// are rated by the same measure, ||b - A x|| / ||b|| computed afresh. The
// same program measures a triad over four times the last-level cache, so the
// product's bandwidth is also given as a share of what the machine delivers
// to these ranks; the cache size is printed beside the figures.
// Run under mpirun --bind-to core with 1 and 4 ranks; rank 0 prints. Every
// figure is the median of the repetitions (argv[1], default 5), ours and
// PETSc's measured alternately so that both see the same load. argv[2]
// "products" leaves out the solves.
#include <petscksp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Laplacian.h"
#include "bench/CacheSize.h"
#include "core/Globals.h"
#include "linalg/FemMatrix.h"

namespace {

constexpr int kSolveEdge = 100;
constexpr int kProductEdges[] = {46, 100, 215};  // 46^3: within the cache of most machines

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

double MaxOverRanks(double v) {
  WMPI_Allreduce(&v, &v, 1, WMPI_DOUBLE, WMPI_MAX, WMPI_COMM_WORLD);
  return v;
}

double SumOverRanks(double v) {
  WMPI_Allreduce(&v, &v, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  return v;
}

// Wall time of f on the slowest rank, the ranks started together.
template <class F>
double Timed(F&& f) {
  WMPI_Barrier(WMPI_COMM_WORLD);
  const double t0 = Now();
  f();
  return MaxOverRanks(Now() - t0);
}

void Check(PetscErrorCode rc, const char* what) {
  if (rc == 0) return;
  std::fprintf(stderr, "PETSc call %s failed with code %d\n", what, static_cast<int>(rc));
  WMPI_Abort(WMPI_COMM_WORLD, 1);
}

struct Ours {
  FemMatrix m;
  CSRFormat A;
  std::vector<double> b;
  std::ostringstream log;
  std::size_t rows = 0;
  double streamedBytes = 0;  // per product, this rank
  tarrow::bench::Grid grid;  // for the peer's matrix

  explicit Ours(int edge) : grid(tarrow::bench::BuildLaplacian(edge, m, A)) {
    rows = m.layouts[0].ownedPos.size();
    b = tarrow::bench::ProductOfOnes(m, A);
    m.tolerance = 1e-8;
    m.maxIter = 100000;
    const ProductLists& P = A.productRows;
    // Bytes a product must move: list entries (value and index), two row
    // offsets, x and y once each; as the triad, without write-allocate.
    streamedBytes = static_cast<double>(P.localPos.size() * 12 + P.remotePos.size() * 16 + P.Rows() * 24);
  }
};

struct Peer {
  Mat A = nullptr;
  Vec x = nullptr, y = nullptr, b = nullptr;
  KSP ksp = nullptr;

  // Slabs own contiguous node ranges: PETSc's rows are the same nodes.
  explicit Peer(const tarrow::bench::Grid& grid) {
    const std::int64_t lo = grid.first[static_cast<std::size_t>(kMyRank)];
    const std::int64_t hi = grid.first[static_cast<std::size_t>(kMyRank) + 1];
    const auto n = static_cast<PetscInt>(hi - lo);
    Check(MatCreateAIJ(PETSC_COMM_WORLD, n, n, PETSC_DETERMINE, PETSC_DETERMINE, 7, nullptr, 6, nullptr, &A),
          "MatCreateAIJ");
    std::int64_t nb[7];
    for (std::int64_t g = lo; g < hi; ++g) {
      const int count = grid.Neighbours(g, nb);
      for (int c = 0; c < count; ++c) {
        const PetscInt r = static_cast<PetscInt>(g), col = static_cast<PetscInt>(nb[c]);
        const PetscScalar v = nb[c] == g ? 6.0 : -1.0;
        Check(MatSetValues(A, 1, &r, 1, &col, &v, INSERT_VALUES), "MatSetValues");
      }
    }
    Check(MatAssemblyBegin(A, MAT_FINAL_ASSEMBLY), "MatAssemblyBegin");
    Check(MatAssemblyEnd(A, MAT_FINAL_ASSEMBLY), "MatAssemblyEnd");
    Check(MatCreateVecs(A, &x, &y), "MatCreateVecs");
    Check(VecDuplicate(x, &b), "VecDuplicate");
    Check(VecSet(x, 1.0), "VecSet");
    Check(MatMult(A, x, b), "MatMult");
    Check(KSPCreate(PETSC_COMM_WORLD, &ksp), "KSPCreate");
    Check(KSPSetOperators(ksp, A, A), "KSPSetOperators");
    PC pc;
    Check(KSPGetPC(ksp, &pc), "KSPGetPC");
    Check(PCSetType(pc, PCJACOBI), "PCSetType");
    Check(KSPSetTolerances(ksp, 1e-8, 1e-50, 1e10, 100000), "KSPSetTolerances");
  }
  ~Peer() {
    KSPDestroy(&ksp);
    VecDestroy(&x);
    VecDestroy(&y);
    VecDestroy(&b);
    MatDestroy(&A);
  }
  // ||b - A x|| / ||b|| of the present x.
  double TrueResidual() {
    Check(MatMult(A, x, y), "MatMult");
    Check(VecAYPX(y, -1.0, b), "VecAYPX");
    PetscReal r = 0, nb = 0;
    Check(VecNorm(y, NORM_2, &r), "VecNorm");
    Check(VecNorm(b, NORM_2, &nb), "VecNorm");
    return static_cast<double>(r / nb);
  }
  // Solve from x = 0, at most `maxIt` iterations; returns them as PETSc counts them.
  int Solve(const char* type, int param, int maxIt) {
    Check(KSPSetTolerances(ksp, 1e-8, 1e-50, 1e10, maxIt), "KSPSetTolerances");
    Check(KSPSetType(ksp, type), "KSPSetType");
    if (std::string(type) == KSPGMRES) Check(KSPGMRESSetRestart(ksp, param), "KSPGMRESSetRestart");
    if (std::string(type) == KSPBCGSL) Check(KSPBCGSLSetEll(ksp, param), "KSPBCGSLSetEll");
    Check(VecSet(x, 0.0), "VecSet");
    Check(KSPSolve(ksp, b, x), "KSPSolve");
    KSPConvergedReason reason;
    Check(KSPGetConvergedReason(ksp, &reason), "KSPGetConvergedReason");
    if (reason <= 0 && reason != KSP_DIVERGED_ITS && kMyRank == 0) std::printf("PETSc %s did not converge (reason %d)\n", type, reason);
    PetscInt its = 0;
    Check(KSPGetIterationNumber(ksp, &its), "KSPGetIterationNumber");
    return static_cast<int>(its);
  }
};

// Arrays of a triad of four times the last-level cache over all ranks; one
// call times five sweeps on every rank.
struct Triad {
  std::size_t n = tarrow::bench::TriadLength(kWorldSize);
  std::vector<double> a = std::vector<double>(n, 0.0), b = std::vector<double>(n, 1.0),
                      c = std::vector<double>(n, 2.0);
  double Seconds() {
    const double t = Timed([&] {
      for (int k = 0; k < 5; ++k) {
        double* __restrict pa = a.data();
        const double* __restrict pb = b.data();
        const double* __restrict pc = c.data();
        for (std::size_t i = 0; i < n; ++i) pa[i] = pb[i] + 0.5 * pc[i];
      }
    });
    volatile double sink = a[n / 2];
    (void)sink;
    return t;
  }
  double GBs(double seconds) const { return 5 * 24.0 * static_cast<double>(n) * kWorldSize / seconds / 1e9; }
};

}  // namespace

int main(int argc, char** argv) {
  WMPI_Init(nullptr, nullptr);
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  kFEMVec.resize(static_cast<std::size_t>(kWorldSize));
  for (int r = 0; r < kWorldSize; ++r) kFEMVec[static_cast<std::size_t>(r)] = r;
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char* petscArgs[] = {argv[0], nullptr};
  int petscArgc = 1;
  char** petscArgv = petscArgs;
  Check(PetscInitialize(&petscArgc, &petscArgv, nullptr, nullptr), "PetscInitialize");
  const bool solves = !(argc > 2 && std::string(argv[2]) == "products");
  {
    std::ostream* saved = kGCout;
    std::ostringstream quiet;
    kGCout = &quiet;
    Triad triadArrays;
    if (kMyRank == 0)
      std::printf("ranks %d, %d repetitions; %s; triad %.0f MiB over all ranks\n", kWorldSize, reps,
                  tarrow::bench::LastLevelCache().Text().c_str(), 24.0 * triadArrays.n * kWorldSize / 1048576.0);
    for (int edge : kProductEdges) {
      Ours ours(edge);
      Peer peer(ours.grid);
      const double streamed = SumOverRanks(ours.streamedBytes);
      // About 5 * 10^7 entries per timing, whatever the size.
      const int products = std::max(4, static_cast<int>(5e7 / (7.0 * static_cast<double>(ours.grid.nodes))));
      std::vector<double> tOurs, tPeer, tTriad;
      parvector<double> x(ours.m.layouts[0]), y(ours.m.layouts[0]);
      x.resize(ours.m.layouts[0], 1.0);
      // The triad alternates with the products, so that all three see the same
      // load. It leaves the cache full of lines it wrote, which the loop after
      // it pays to write back: each library's timing follows one untimed
      // product of its own, or the first of them (ours) would pay for that.
      for (int r = 0; r < reps; ++r) {
        tTriad.push_back(triadArrays.Seconds());
        ours.m.MatVecMPI(ours.A, y, x);
        tOurs.push_back(Timed([&] {
                          for (int k = 0; k < products; ++k) ours.m.MatVecMPI(ours.A, y, x);
                        }) / products);
        Check(MatMult(peer.A, peer.x, peer.y), "MatMult");
        tPeer.push_back(Timed([&] {
                          for (int k = 0; k < products; ++k) Check(MatMult(peer.A, peer.x, peer.y), "MatMult");
                        }) / products);
      }
      const double mvOurs = Median(tOurs), mvPeer = Median(tPeer), triad = triadArrays.GBs(Median(tTriad));
      // The form the matrix's first products chose, the same on every rank.
      static const char* const kForms[] = {"plain", "plain with read-ahead", "packed", "packed with read-ahead"};
      if (kMyRank == 0)
        std::printf("product %d^3: ours %.3f ms (%.1f GB/s, %.0f %% of triad), PETSc %.3f ms (%.0f %% of triad), "
                    "ours/PETSc %.2f; triad %.1f GB/s; our runs %s\n",
                    edge, 1e3 * mvOurs, streamed / mvOurs / 1e9, 100.0 * streamed / mvOurs / 1e9 / triad, 1e3 * mvPeer,
                    100.0 * streamed / mvPeer / 1e9 / triad, mvOurs / mvPeer, triad,
                    kForms[static_cast<int>(ours.A.productRows.localRuns)]);
      if (!solves || edge != kSolveEdge) continue;

      struct Case {
        const char* name;
        const char* petscType;
        int param;
        bool gmres;
        int maxIt;
      };
      constexpr int kGmresIterations = 300;
      const Case cases[] = {{"GMRES(30)", KSPGMRES, 30, true, kGmresIterations},
                            {"BiCGStab(2)", KSPBCGSL, 2, false, 100000},
                            {"BiCGStab(4)", KSPBCGSL, 4, false, 100000}};
      for (const Case& c : cases) {
        std::vector<double> so, sp;
        int itOurs = 0, itPeer = 0;
        SolveOutcome out;
        double peerResidual = 0.0;
        for (int r = 0; r < reps; ++r) {
          ours.m.maxIter = c.maxIt;
          so.push_back(Timed([&] {
            parvector<double> x0(ours.m.layouts[0]);
            out = c.gmres ? ours.m.GMRES(ours.A, x0, ours.b, c.param)
                          : ours.m.BicGStabSolveLP(ours.A, x0, ours.b, c.param);
            itOurs = out.iterations;
          }));
          sp.push_back(Timed([&] { itPeer = peer.Solve(c.petscType, c.param, c.maxIt); }));
          peerResidual = peer.TrueResidual();
        }
        const double to = Median(so), tp = Median(sp);
        if (kMyRank == 0) {
          std::printf("%s: ours %.3f s, %d iterations%s (%.3f ms each), true residual %.2e; PETSc %.3f s, %d iterations "
                      "(%.3f ms each), true residual %.2e; time ours/PETSc %.2f\n",
                      c.name, to, itOurs, out.converged() || c.gmres ? "" : " NOT CONVERGED",
                      1e3 * to / std::max(itOurs, 1), out.residual, tp, itPeer, 1e3 * tp / std::max(itPeer, 1),
                      peerResidual, to / tp);
        }
      }
    }
    kGCout = saved;
  }
  Check(PetscFinalize(), "PetscFinalize");
  WMPI_Finalize();
  return 0;
}
