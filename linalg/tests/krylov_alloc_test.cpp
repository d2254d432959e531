// The distributed solvers shape their work space once per call: the number of
// heap allocations of a solve may not grow with the number of iterations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <ostream>

#include "linalg/tests/KrylovProblems.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Kept out of line, so that the compiler does not pair an inlined free with a
// new-expression it sees elsewhere in this file.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using krylovtest::Grid;
using krylovtest::System;

enum class Method { BiCGStabL, BiCGStab, Gmres, TwoMatrixL };
struct Solver {
  const char* name;
  Method method;
  int param;
};

// Allocations of one solve that stops at `maxIter` without converging; the
// log goes to a stream without buffer, so writing it allocates nothing.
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
  gAllocations = 0;
  gCounting = true;
  SolveOutcome out;
  switch (v.method) {
    case Method::BiCGStabL: out = s.m.BicGStabSolveLP(s.A, x, b, v.param); break;
    case Method::BiCGStab: out = s.m.BicGStabSolveP(s.A, x, b); break;
    case Method::Gmres: out = s.m.GMRES(s.A, x, b, v.param); break;
    case Method::TwoMatrixL: out = s.m.BicGStabSolveLP(s.A, P, x, b, v.param); break;
  }
  gCounting = false;
  kGCout = saved;
  EXPECT_EQ(out.status, SolveOutcome::Status::IterationLimit);
  EXPECT_EQ(out.iterations, maxIter);
  return gAllocations.load();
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
