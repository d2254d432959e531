// This library's product and Krylov solvers beside PETSc's, in one run, on the
// 3-D 7-point Laplacian with 100^3 interior nodes (10^6 unknowns, zero walls),
// b = A 1, relative residual 1e-8 (GMRES(30): a fixed count of iterations, as
// it needs thousands to get there, timed per iteration); PETSc with Jacobi, which on this constant
// diagonal is a scaling and leaves the iterates alone, so iteration counts
// compare. The same program measures a triad, so the product's bandwidth is
// also given as a share of what the machine delivers to these ranks.
// Run under mpirun --bind-to core with 1 and 4 ranks; rank 0 prints. Every
// figure is the median of the repetitions (argv[1], default 5), ours and
// PETSc's measured alternately so that both see the same load.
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
#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/TestLayouts.h"

namespace {

constexpr int kEdge = 100;
constexpr std::size_t kTriadLength = std::size_t{1} << 24;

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
  testlayout::Mesh mesh;     // whole on every rank, for the peer's matrix

  Ours() : mesh(tarrow::bench::BuildLaplacian(kEdge, m, A)) {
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

  Peer(std::size_t rows, const testlayout::Mesh& mesh, const std::vector<int>& firstRow) {
    const auto n = static_cast<PetscInt>(rows);
    Check(MatCreateAIJ(PETSC_COMM_WORLD, n, n, PETSC_DETERMINE, PETSC_DETERMINE, 7, nullptr, 6, nullptr, &A),
          "MatCreateAIJ");
    const auto adj = testlayout::Adjacency(mesh);
    const int lo = firstRow[static_cast<std::size_t>(kMyRank)];
    for (int g = lo; g < lo + static_cast<int>(rows); ++g)
      for (int c : adj[static_cast<std::size_t>(g)]) {
        const PetscInt r = g, col = c;
        const PetscScalar v = g == c ? 6.0 : -1.0;
        Check(MatSetValues(A, 1, &r, 1, &col, &v, INSERT_VALUES), "MatSetValues");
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

// Arrays of a triad far beyond cache; one call times ten sweeps on every rank.
struct Triad {
  std::vector<double> a = std::vector<double>(kTriadLength, 0.0), b = std::vector<double>(kTriadLength, 1.0),
                      c = std::vector<double>(kTriadLength, 2.0);
  double Seconds() {
    const double t = Timed([&] {
      for (int k = 0; k < 10; ++k) {
        double* __restrict pa = a.data();
        const double* __restrict pb = b.data();
        const double* __restrict pc = c.data();
        for (std::size_t i = 0; i < kTriadLength; ++i) pa[i] = pb[i] + 0.5 * pc[i];
      }
    });
    volatile double sink = a[kTriadLength / 2];
    (void)sink;
    return t;
  }
  static double GBs(double seconds) { return 10 * 24.0 * kTriadLength * kWorldSize / seconds / 1e9; }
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
  {
    Ours ours;
    const testlayout::Mesh& mesh = ours.mesh;
    // Slabs own contiguous node ranges: PETSc's rows are the same nodes.
    std::vector<int> first(static_cast<std::size_t>(kWorldSize) + 1, mesh.nodeCount);
    for (int nd = mesh.nodeCount - 1; nd >= 0; --nd) first[static_cast<std::size_t>(mesh.owner[nd])] = nd;
    Peer peer(ours.rows, mesh, first);
    std::ostream* saved = kGCout;
    kGCout = &ours.log;

    const double streamed = SumOverRanks(ours.streamedBytes);
    constexpr int kProducts = 50;
    std::vector<double> tOurs, tPeer, tTriad;
    parvector<double> x(ours.m.layouts[0]), y(ours.m.layouts[0]);
    x.resize(ours.m.layouts[0], 1.0);
    // The triad alternates with the products, so that all three see the same load.
    Triad triadArrays;
    for (int r = 0; r < reps; ++r) {
      tTriad.push_back(triadArrays.Seconds());
      tOurs.push_back(Timed([&] {
                        for (int k = 0; k < kProducts; ++k) ours.m.MatVecMPI(ours.A, y, x);
                      }) / kProducts);
      tPeer.push_back(Timed([&] {
                        for (int k = 0; k < kProducts; ++k) Check(MatMult(peer.A, peer.x, peer.y), "MatMult");
                      }) / kProducts);
    }
    const double mvOurs = Median(tOurs), mvPeer = Median(tPeer), triad = Triad::GBs(Median(tTriad));
    if (kMyRank == 0) {
      std::printf("ranks %d, %d repetitions, triad %.1f GB/s\n", kWorldSize, reps, triad);
      std::printf("product: ours %.3f ms (%.1f GB/s, %.0f %% of triad), PETSc %.3f ms, ours/PETSc %.2f\n",
                  1e3 * mvOurs, streamed / mvOurs / 1e9, 100.0 * streamed / mvOurs / 1e9 / triad,
                  1e3 * mvPeer, mvOurs / mvPeer);
    }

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
      for (int r = 0; r < reps; ++r) {
        ours.m.maxIter = c.maxIt;
        so.push_back(Timed([&] {
          parvector<double> x0(ours.m.layouts[0]);
          out = c.gmres ? ours.m.GMRES(ours.A, x0, ours.b, c.param)
                        : ours.m.BicGStabSolveLP(ours.A, x0, ours.b, c.param);
          itOurs = out.iterations;
        }));
        sp.push_back(Timed([&] { itPeer = peer.Solve(c.petscType, c.param, c.maxIt); }));
      }
      const double to = Median(so), tp = Median(sp);
      if (kMyRank == 0) {
        std::printf("%s: ours %.3f s, %d iterations%s (%.3f ms each), residual %.2e; PETSc %.3f s, %d iterations "
                    "(%.3f ms each); time ours/PETSc %.2f, per iteration %.2f\n",
                    c.name, to, itOurs, out.converged() || c.gmres ? "" : " NOT CONVERGED", 1e3 * to / std::max(itOurs, 1),
                    out.residual, tp, itPeer, 1e3 * tp / std::max(itPeer, 1), to / tp,
                    (to / std::max(itOurs, 1)) / (tp / std::max(itPeer, 1)));
      }
    }
    kGCout = saved;
  }
  Check(PetscFinalize(), "PetscFinalize");
  WMPI_Finalize();
  return 0;
}
