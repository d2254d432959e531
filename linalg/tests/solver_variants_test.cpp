// The BiCGStab(l) variants on a Poisson grid with a known solution over 1-3
// ranks: each reaches it, the plain-vector forms answer by global index on
// every rank count (their breakdown fallback included), and what each ended
// with is in lastSolve.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/KrylovProblems.h"

namespace {

using krylovtest::Grid;
using krylovtest::LogCapture;
using krylovtest::System;
using Status = SolveOutcome::Status;

struct Variants : testing::Test {
  Grid g{7, 6, 1};
  System s;
  LogCapture log;
  void SetUp() override {
    // Round robin: owned positions do not follow the global indices on
    // more than one rank.
    s.Build(g.Mesh(), testlayout::OwnRoundRobin);
    s.Fill(s.A, [this](int r, int c) { return g.Matrix(r, c); });
    s.m.tolerance = 1e-12;
    s.m.maxIter = 400;
  }
  int Nodes() const { return g.nx * g.ny; }
  // The exact solution by global index.
  std::vector<double> Exact() const {
    std::vector<double> u(static_cast<std::size_t>(Nodes()));
    for (int k = 0; k < Nodes(); ++k) u[static_cast<std::size_t>(k)] = g.Exact(k);
    return u;
  }
  std::vector<double> OwnedRhs() const { return s.OwnedValues([this](int k) { return g.Rhs(k); }); }
  // Largest difference to the exact solution over this rank's owned entries
  // of a vector by global index, over all ranks.
  double OwnedError(const std::vector<double>& x) const {
    double local = 0.0;
    for (const auto& [k, p] : s.L().ownedPos) local = std::max(local, std::fabs(x[k] - g.Exact(static_cast<int>(k))));
    WMPI_Allreduce(&local, &local, 1, WMPI_DOUBLE, WMPI_MAX, WMPI_COMM_WORLD);
    return local;
  }
};

TEST_F(Variants, EachReachesTheSolution) {
  for (int l : {2, 4}) {
    SCOPED_TRACE(l);
    std::vector<double> b = OwnedRhs();
    parvector<double> x = s.Vector([](int) { return 0.0; });
    std::ostringstream out;
    std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
    const SolveOutcome o = s.m.BicGStabBlockL(s.A, x, b, l);
    std::cout.rdbuf(saved);
    EXPECT_EQ(o.status, Status::Converged);
    // Lines for cycles 1, 11, 21, ... and for the converged one.
    EXPECT_NE(log.str().find("BiCGstab(" + std::to_string(l) + ") Iteration 1 Error: "), std::string::npos);
    EXPECT_NE(log.str().find("BiCGstab(" + std::to_string(l) + ") Iteration " + std::to_string(o.iterations) + " Error: "),
              std::string::npos);
    EXPECT_EQ(s.m.lastSolve.status, Status::Converged);
    EXPECT_LT(o.residual, 1e-12);
    EXPECT_LT(s.MaxError(x, [this](int k) { return g.Exact(k); }), 1e-8);
    EXPECT_EQ(out.str().rfind("first ", 0), 0u) << out.str();
    EXPECT_NE(out.str().find("total iterations "), std::string::npos);

    std::vector<double> xg(static_cast<std::size_t>(Nodes()), 0.0);
    const std::vector<double> r = s.m.BicGStabVectorSolveLP(s.A, xg, b, l);
    EXPECT_EQ(s.m.lastSolve.status, Status::Converged);
    EXPECT_LT(OwnedError(r), 1e-8);
    EXPECT_EQ(r, xg) << "x is updated in place and returned";
  }
  std::vector<double> xg(static_cast<std::size_t>(Nodes()), 0.0), bg = Exact();
  for (int k = 0; k < Nodes(); ++k) bg[static_cast<std::size_t>(k)] = g.Rhs(k);
  const std::vector<double> r = s.m.BicGStabVectorSolveP(s.A, xg, bg);
  EXPECT_EQ(s.m.lastSolve.status, Status::Converged);
  EXPECT_LT(OwnedError(r), 1e-8);
}

TEST_F(Variants, FallbackReadsTheRightHandSideByGlobalIndex) {
  // On the identity the first cycle leaves r = 0, sigma vanishes and the
  // plain solver takes over; it must see b where each rank keeps it.
  s.Fill(s.A, [](int r, int c) { return r == c ? 1.0 : 0.0; });
  std::vector<double> b = s.OwnedValues([](int k) { return 1.0 + k; });
  std::vector<double> x(static_cast<std::size_t>(Nodes()), 0.0);
  const std::vector<double> r = s.m.BicGStabVectorSolveLP(s.A, x, b, 2);
  for (const auto& [k, p] : s.L().ownedPos) EXPECT_DOUBLE_EQ(r[k], 1.0 + static_cast<double>(k)) << k;
  EXPECT_EQ(s.m.lastSolve.status, Status::Converged);
}

TEST_F(Variants, ZeroRightHandSideAndNoIterations) {
  std::vector<double> zero(s.Owned(), 0.0), b = OwnedRhs();
  std::vector<double> xg(static_cast<std::size_t>(Nodes()), 5.0);
  const std::vector<double> r = s.m.BicGStabVectorSolveLP(s.A, xg, zero, 2);
  for (const auto& [k, p] : s.L().ownedPos) EXPECT_EQ(r[k], 0.0);
  EXPECT_EQ(s.m.lastSolve.status, Status::ZeroRhs);
  EXPECT_EQ(log.str().find("BiCGstab"), std::string::npos) << "nothing logged for b = 0";

  s.m.maxIter = 0;
  parvector<double> x = s.Vector([](int k) { return 0.5 * k; });
  const parvector<double> start = x;
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  s.m.BicGStabBlockL(s.A, x, b, 2);
  std::cout.rdbuf(saved);
  EXPECT_EQ(x.slots[static_cast<std::size_t>(kMyRank)], start.slots[static_cast<std::size_t>(kMyRank)]);
  EXPECT_NE(out.str().find("total iterations "), std::string::npos);
  EXPECT_EQ(s.m.lastSolve.status, Status::IterationLimit);
  std::vector<double> bg(static_cast<std::size_t>(Nodes()), 1.0), x0(static_cast<std::size_t>(Nodes()), 2.0);
  EXPECT_EQ(s.m.BicGStabVectorSolveP(s.A, x0, bg), std::vector<double>(static_cast<std::size_t>(Nodes()), 2.0));
}

TEST_F(Variants, AnUnconvergedEndIsReported) {
  s.m.maxIter = 2;
  std::vector<double> b = OwnedRhs();
  parvector<double> x = s.Vector([](int) { return 0.0; });
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  const SolveOutcome o = s.m.BicGStabBlockL(s.A, x, b, 1);
  std::cout.rdbuf(saved);
  EXPECT_EQ(o.status, Status::IterationLimit);
  EXPECT_GT(o.residual, 1e-12);
  std::vector<double> xg(static_cast<std::size_t>(Nodes()), 0.0);
  s.m.BicGStabVectorSolveLP(s.A, xg, b, 1);
  EXPECT_EQ(s.m.lastSolve.status, Status::IterationLimit);
  EXPECT_NE(log.str().find("stopped at its limit of 2 cycles"), std::string::npos) << log.str();
  std::vector<double> x0(static_cast<std::size_t>(Nodes()), 0.0), bg(static_cast<std::size_t>(Nodes()), 1.0);
  s.m.BicGStabVectorSolveP(s.A, x0, bg);
  EXPECT_EQ(s.m.lastSolve.status, Status::IterationLimit);
}

}  // namespace
