// Every member of the BiCGStab family reproduces, bit for bit, the iterates,
// residuals and ends of a reference run recorded with this compiler and its
// optimised flags: a change to the solvers that is meant to keep their
// arithmetic must keep these. Cases cover convergence, the claim check's
// restart, iteration limits, the fallbacks and the shortened polynomial. A new
// compiler, new flags or a deliberate change of arithmetic records the table
// anew (TD_PRINT_REFERENCE=1 prints it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "linalg/tests/KrylovProblems.h"

namespace {

using krylovtest::Grid;
using krylovtest::System;
using V = std::vector<double>;

struct Hash {
  std::uint64_t h = 1469598103934665603ull;
  void Add(const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
  }
  void Add(double v) { Add(&v, sizeof v); }
  void Add(const V& v) { Add(v.data(), v.size() * sizeof(double)); }
};

// The outcome and this rank's result, then every rank's hash in rank order.
std::uint64_t Fingerprint(const SolveOutcome& out, const V& x, bool distributed) {
  Hash h;
  h.Add(x);
  h.Add(out.residual);
  const int ends[2] = {out.iterations, static_cast<int>(out.status)};
  h.Add(ends, sizeof ends);
  if (!distributed) return h.h;
  std::vector<std::uint64_t> all(static_cast<std::size_t>(kWorldSize));
  WMPI_Allgather(&h.h, 8, WMPI_CHAR, all.data(), 8, WMPI_CHAR, WMPI_COMM_WORLD);
  Hash g;
  g.Add(all.data(), all.size() * sizeof(std::uint64_t));
  return g.h;
}

bool Printing() { return std::getenv("TD_PRINT_REFERENCE") != nullptr; }

// ranks 0: a serial member, the same on every rank.
void Expect(const char* name, int ranks, std::uint64_t got, std::uint64_t want, const SolveOutcome& out) {
  if (Printing()) {
    if (kMyRank == 0)
      std::printf("    {\"%s\", %d, 0x%016llxull},  // status %d after %d, residual %.2e\n", name, ranks,
                  static_cast<unsigned long long>(got), static_cast<int>(out.status), out.iterations, out.residual);
    return;
  }
  EXPECT_EQ(got, want) << name << (ranks ? " on " + std::to_string(ranks) + " ranks" : std::string(", serial"));
}

struct Recorded {
  const char* name;
  int ranks;  // 0: serial
  std::uint64_t hash;
};

// Recorded with g++ 12 at -O2.
const Recorded kReference[] = {
#include "linalg/tests/bicgstab_reference.inc"
};

std::uint64_t Want(const char* name, int ranks) {
  for (const Recorded& r : kReference)
    if (std::strcmp(r.name, name) == 0 && r.ranks == ranks) return r.hash;
  if (!Printing()) ADD_FAILURE() << "no reference for " << name << " on " << ranks << " ranks";
  return 0;
}

bool Unoptimised() {
#ifdef __OPTIMIZE__
  return false;
#else
  return true;
#endif
}

// A convection-diffusion operator on a grid: non-symmetric, diagonally dominant.
double Convection(const Grid& g, int r, int c) {
  if (g.Boundary(r)) return r == c ? 1.0 : 0.0;
  if (r == c) return 2.0 * g.Dim() + 0.25;
  if (!g.Neighbour(r, c)) return 0.0;
  return c > r ? -0.6 : -1.4;
}

enum class Form { L, Plain, TwoMatrixL, TwoMatrixPlain };
struct DistCase {
  const char* name;
  Grid grid;
  void (*own)(testlayout::Mesh&, int);
  Form form;
  int l;
  double tolerance;
  int maxIter;
  int matrix;  // 0: Poisson, scaled; 1: convection; 2: 2 I (an exact first step)
  int start;   // 0: 0.001 (n % 5); 1: 0; 2: that, but 0 on rank 0 (all of it on one rank)
};

const DistCase kDistributed[] = {
    {"Poisson BiCGStab(2), slabs", {8, 8, 8}, testlayout::OwnSlabs, Form::L, 2, 1e-10, 500, 0, 0},
    {"Poisson BiCGStab(4), round robin", {8, 8, 8}, testlayout::OwnRoundRobin, Form::L, 4, 1e-10, 500, 0, 0},
    {"convection BiCGStab(3)", {9, 7, 1}, testlayout::OwnSlabs, Form::L, 3, 1e-11, 500, 1, 0},
    {"convection BiCGStab(2), tolerance at rounding", {9, 7, 1}, testlayout::OwnRoundRobin, Form::L, 2, 1e-16, 60, 1, 0},
    {"convection BiCGStab(2), iteration limit", {9, 7, 1}, testlayout::OwnSlabs, Form::L, 2, 1e-12, 3, 1, 0},
    {"convection plain BiCGStab", {9, 7, 1}, testlayout::OwnSlabs, Form::Plain, 0, 1e-11, 500, 1, 0},
    {"2 x = 1 BiCGStab(1), falls back", {6, 5, 1}, testlayout::OwnSlabs, Form::L, 1, 1e-10, 20, 2, 0},
    {"two-matrix BiCGStab(2)", {9, 7, 1}, testlayout::OwnRoundRobin, Form::TwoMatrixL, 2, 1e-12, 500, 1, 0},
    {"two-matrix plain BiCGStab", {9, 7, 1}, testlayout::OwnRoundRobin, Form::TwoMatrixPlain, 0, 1e-12, 500, 1, 0},
    {"Poisson BiCGStab(2), from 0", {8, 8, 8}, testlayout::OwnSlabs, Form::L, 2, 1e-10, 500, 0, 1},
    {"convection BiCGStab(3), 0 on rank 0", {9, 7, 1}, testlayout::OwnSlabs, Form::L, 3, 1e-11, 500, 1, 2},
    {"two-matrix BiCGStab(2), from 0", {9, 7, 1}, testlayout::OwnRoundRobin, Form::TwoMatrixL, 2, 1e-12, 500, 1, 1},
};

TEST(BiCGStabReference, DistributedMembersRepeatTheReferenceRun) {
  if (Unoptimised()) GTEST_SKIP() << "the reference run was recorded with optimised code";
  krylovtest::LogCapture log;
  for (const DistCase& c : kDistributed) {
    SCOPED_TRACE(c.name);
    System s;
    s.Build(c.grid.Mesh(), c.own);
    const Grid& g = c.grid;
    krylovtest::Entry entry = [&](int r, int col) {
      return c.matrix == 0 ? g.Matrix(r, col) : c.matrix == 1 ? Convection(g, r, col) : (r == col ? 2.0 : 0.0);
    };
    s.Fill(s.A, entry);
    if (c.matrix == 0) s.ScaleSymmetric(entry);
    CSRFormat P;
    s.Fill(P, [](int r, int col) { return r == col ? 1.0 : 0.0; });
    s.m.operatorWeights = s.OwnedValues([&](int n) { return g.Boundary(n) ? 0.0 : 0.5; });
    s.m.nodeVolumes = s.Vector([](int) { return 4.0; });
    s.m.nodeFactors = s.Vector([](int n) { return 1.0 + 0.1 * (n % 3); });
    s.m.tolerance = c.tolerance;
    s.m.maxIter = c.maxIter;
    V b = s.OwnedValues([&](int n) { return c.matrix == 2 ? 1.0 : g.Rhs(n) + 0.01 * (n % 7); });
    if (c.matrix == 0)
      for (std::size_t p = 0; p < b.size(); ++p) b[p] *= s.A.rowScale[p];
    parvector<double> x = s.Vector([&](int n) { return c.start == 1 ? 0.0 : 0.001 * (n % 5); });
    if (c.start == 2 && kMyRank == 0) {
      std::vector<double>& own = x.slots[0];
      std::fill(own.begin(), own.end(), 0.0);
    }
    SolveOutcome out;
    switch (c.form) {
      case Form::L: out = s.m.BicGStabSolveLP(s.A, x, b, c.l); break;
      case Form::Plain: out = s.m.BicGStabSolveP(s.A, x, b); break;
      case Form::TwoMatrixL: out = s.m.BicGStabSolveLP(s.A, P, x, b, c.l); break;
      case Form::TwoMatrixPlain: out = s.m.BicGStabSolveP(s.A, P, x, b); break;
    }
    Expect(c.name, kWorldSize, Fingerprint(out, x.slots[static_cast<std::size_t>(kMyRank)], true), Want(c.name, kWorldSize), out);
  }
}

// 1-D convection-diffusion on n nodes.
DenseMatrix Convection1D(int n) {
  DenseMatrix A(n, V(n, 0.0));
  for (int i = 0; i < n; ++i) {
    A[i][i] = 4.0;
    if (i > 0) A[i][i - 1] = -1.5;
    if (i + 1 < n) A[i][i + 1] = -0.5;
  }
  return A;
}

CSRFormat Hashed(const DenseMatrix& D) {
  CSRFormat S(static_cast<int>(D.size()), true);
  for (std::size_t i = 0; i < D.size(); ++i)
    for (std::size_t k = 0; k < D.size(); ++k)
      if (D[i][k] != 0.0) S.INS(i, k, D[i][k]);
  return S;
}

enum class Member { SparseL, SparsePlain, DenseL, ScaledDenseL, DensePlain, DenseL2InPlace };
struct SerialCase {
  const char* name;
  Member member;
  int l;
  int matrix;  // 0: convection, 1: singular diagonal, 2: 2 x = 1
  double tolerance;
  int maxIter;
};

const SerialCase kSerial[] = {
    {"sparse BiCGStab(1)", Member::SparseL, 1, 0, 1e-12, 500},
    {"sparse BiCGStab(3)", Member::SparseL, 3, 0, 1e-12, 500},
    {"sparse BiCGStab(2), tolerance at rounding", Member::SparseL, 2, 0, 1e-16, 60},
    {"sparse BiCGStab(2), singular", Member::SparseL, 2, 1, 1e-10, 200},
    {"sparse plain BiCGStab", Member::SparsePlain, 0, 0, 1e-12, 500},
    {"sparse plain BiCGStab, singular", Member::SparsePlain, 0, 1, 1e-10, 200},
    {"dense BiCGStab(2)", Member::DenseL, 2, 0, 1e-12, 500},
    {"dense BiCGStab(4), iteration limit", Member::DenseL, 4, 0, 1e-14, 2},
    {"dense BiCGStab(2), singular", Member::DenseL, 2, 1, 1e-10, 200},
    {"scaled dense BiCGStab(2)", Member::ScaledDenseL, 2, 0, 1e-12, 500},
    {"dense plain BiCGStab", Member::DensePlain, 0, 0, 1e-12, 500},
    {"dense BiCGStab(2), x and b one vector", Member::DenseL2InPlace, 2, 0, 1e-12, 500},
    {"2 x = 1 sparse BiCGStab(1), falls back", Member::SparseL, 1, 2, 1e-10, 20},
    {"2 x = 1 dense BiCGStab(1), shortened", Member::DenseL, 1, 2, 1e-10, 20},
};

TEST(BiCGStabReference, SerialMembersRepeatTheReferenceRun) {
  if (Unoptimised()) GTEST_SKIP() << "the reference run was recorded with optimised code";
  krylovtest::SetupWorld();
  if (Printing() && kWorldSize > 1) return;
  krylovtest::LogCapture log;
  for (const SerialCase& c : kSerial) {
    SCOPED_TRACE(c.name);
    FemMatrix m;
    m.tolerance = c.tolerance;
    m.maxIter = c.maxIter;
    const int n = c.matrix == 2 ? 1 : 40;
    DenseMatrix A = Convection1D(n);
    if (c.matrix == 1)
      for (int i = 0; i < n; ++i) {
        A[i].assign(n, 0.0);
        A[i][i] = i == 11 ? 0.0 : 1.0 + i % 5;
      }
    if (c.matrix == 2) A = {{2.0}};
    CSRFormat S = Hashed(A);
    V b(n), x(n);
    for (int i = 0; i < n; ++i) {
      b[i] = 1.0 + 0.1 * (i % 7);
      x[i] = 0.001 * (i % 5);
    }
    V y;
    switch (c.member) {
      case Member::SparseL: y = m.BicGStabVectorSolveL(S, x, b, c.l); break;
      case Member::SparsePlain: y = m.BicGStabVectorSolve(S, x, b); break;
      case Member::DenseL: y = m.BicGStabVectorSolveL(A, x, b, c.l); break;
      case Member::DensePlain: y = m.BicGStabVectorSolve(A, x, b); break;
      case Member::DenseL2InPlace: y = m.BicGStabVectorSolveL(A, b, b); break;
      case Member::ScaledDenseL: {
        V s(n);
        for (int i = 0; i < n; ++i) s[i] = 1.0 / std::sqrt(std::fabs(A[i][i]));
        y = m.BicGStabVectorSolveL(A, x, b, s, s, c.l);
        break;
      }
    }
    if (kMyRank == 0 || !Printing()) Expect(c.name, 0, Fingerprint(m.lastSolve, y, false), Want(c.name, 0), m.lastSolve);
  }
}

}  // namespace
