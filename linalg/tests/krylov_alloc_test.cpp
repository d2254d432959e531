// The distributed solvers shape their work space once per call: the number of
// heap allocations of a solve may not grow with the number of iterations.
#include <gtest/gtest.h>

#include <ostream>

#include "linalg/tests/AllocationCount.h"
#include "linalg/tests/KrylovProblems.h"

namespace {

using krylovtest::Grid;
using krylovtest::System;

enum class Method { BiCGStabL, BiCGStab, Gmres, TwoMatrixL };
struct Solver {
  const char* name;
  Method method;
  int param;
};

// Allocations of one solve that stops at `maxIter` without converging, after
// a first one of the same system (the solvers keep work vectors from solve to
// solve); the log goes to a stream without buffer, so writing it allocates
// nothing.
long AllocationsOfSolve(const Solver& v, int maxIter) {
  const Grid grid{7, 7, 7};
  System s;
  s.Build(grid.Mesh(), testlayout::OwnRoundRobin);
  auto entry = [&](int r, int c) { return grid.Matrix(r, c); };
  s.Fill(s.A, entry);
  CSRFormat P;
  s.Fill(P, [](int r, int c) { return r == c ? 1.0 : 0.0; });
  s.m.operatorWeights = s.OwnedValues([&](int g) { return grid.Boundary(g) ? 0.0 : 0.5; });
  s.m.tolerance = 1e-300;
  s.m.maxIter = maxIter;
  std::vector<double> b = s.OwnedValues([&](int g) { return grid.Rhs(g); });
  parvector<double> x = s.Vector([](int) { return 0.0; });

  std::ostream silent(nullptr);
  std::ostream* saved = kGCout;
  kGCout = &silent;
  SolveOutcome out;
  auto solve = [&] {
    switch (v.method) {
      case Method::BiCGStabL: out = s.m.BicGStabSolveLP(s.A, x, b, v.param); break;
      case Method::BiCGStab: out = s.m.BicGStabSolveP(s.A, x, b); break;
      case Method::Gmres: out = s.m.GMRES(s.A, x, b, v.param); break;
      case Method::TwoMatrixL: out = s.m.BicGStabSolveLP(s.A, P, x, b, v.param); break;
    }
  };
  solve();
  const long allocations = alloccount::Count(solve);
  kGCout = saved;
  EXPECT_EQ(out.status, SolveOutcome::Status::IterationLimit);
  EXPECT_EQ(out.iterations, maxIter);
  return allocations;
}

TEST(KrylovWorkSpace, AllocationsDoNotGrowWithTheIterationCount) {
  const Solver solvers[] = {{"BiCGStab(2)", Method::BiCGStabL, 2},
                            {"BiCGStab(4)", Method::BiCGStabL, 4},
                            {"BiCGStab", Method::BiCGStab, 0},
                            {"GMRES(3), restarted", Method::Gmres, 3},
                            {"two-matrix BiCGStab(2)", Method::TwoMatrixL, 2}};
  for (const Solver& v : solvers) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(AllocationsOfSolve(v, 4), AllocationsOfSolve(v, 13));
  }
}

}  // namespace
