// The implicit electric-field systems on a tetrahedral cube over 1-4 ranks:
// the identity limit without particles, the Crank-Nicolson structure of the
// plain form, the two smoothing kernels against their closed forms, and the
// tensor form against the plain one, with fixed nodes fixed in every component.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "fem/EFieldAssembly.h"
#include "fem/tests/FieldCase.h"

namespace {

using namespace fieldtest;
using tarrow::MatrixConfig;

const auto kOneBody = [](double, double, double) { return 0; };

bool Plates(const std::array<double, 3>& x, double& v) {
  v = 0.0;
  return x[2] < 1e-12 || x[2] > 1 - 1e-12;
}

constexpr double kDt = 1e-9;

// Node and element inputs of the assembly from global arrays, ghosts included.
struct EFieldCase {
  Case c;
  std::vector<std::vector<double>> eOld, j, eMoverOld;  // global, x y z
  parvector<double> volumes, factors, spacing, debye;
  std::vector<parvector<double>> eOldV, jV, eMoverOldV, moments;
  tarrow::TensorMoments sets;
  std::size_t N = 0, n = 0;

  void Build(int cubes) {
    c.Build(cubes, kOneBody);
    c.Fix(Plates);
    N = c.m.meshNodeCoords.size();
    n = c.Owned().size();
    // The same values on every rank count: drawn by global number.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    eOld.assign(3, std::vector<double>(N)), j.assign(3, std::vector<double>(N)), eMoverOld = eOld;
    std::vector<double> a(N), b(N);
    for (std::size_t g = 0; g < N; ++g) {
      for (int k = 0; k < 3; ++k) {
        eOld[k][g] = u(rng);
        j[k][g] = 1e-3 * u(rng);
        eMoverOld[k][g] = u(rng);
      }
      a[g] = 0.5 + 0.25 * u(rng);
      b[g] = 2.0 + u(rng);
    }
    volumes = parvector<double>(a, c.Nodes());
    factors = parvector<double>(b, c.Nodes());
    for (int k = 0; k < 3; ++k) {
      eOldV.emplace_back(eOld[k], c.Nodes());
      jV.emplace_back(j[k], c.Nodes());
      eMoverOldV.emplace_back(eMoverOld[k], c.Nodes());
    }
    SetMoments([&](std::size_t, std::size_t) { return 0.0; });
    Uniform(0.2, 1e6);
  }
  // Mass coupling of pair p of element e, and the isotropic tensor of it.
  void SetMoments(const std::function<double(std::size_t e, std::size_t p)>& f) {
    moments.clear();
    const std::size_t E = c.m.volumeElements.size();
    for (std::size_t p = 0; p < 16; ++p) {
      std::vector<double> v(E);
      for (std::size_t e = 0; e < E; ++e) v[e] = f(e, p);
      moments.emplace_back(v, c.Elements());
    }
    sets.Fill(c.m, [&](std::size_t e, std::size_t p, std::size_t rc) { return rc % 4 == 0 ? f(e, p) : 0.0; });
  }
  void Uniform(double h, double mu) {
    spacing = parvector<double>(std::vector<double>(N, h), c.Nodes());
    debye = parvector<double>(std::vector<double>(N, mu), c.Nodes());
  }
  tarrow::EFieldInputs In(bool diagnostic = false) const {
    return {kDt, volumes, factors, jV, eOldV, moments, diagnostic};
  }
  void Bind(MatrixConfig& rec) const {
    rec.Select(tarrow::Formulation::kEField);
    rec.boundaryNodes = &c.fixedNodes;
    rec.boundaryIndex = &c.fixedRows;
  }
  double W(std::size_t i) const {
    const auto me = static_cast<std::size_t>(kMyRank);
    return 4.0 / (volumes.slots[me][i] * factors.slots[me][i]);
  }
  bool Fixed(std::size_t i) const {
    return std::find(c.fixedRows.begin(), c.fixedRows.end(), static_cast<int>(i)) != c.fixedRows.end();
  }
  // Unscaled row r of A times the global vector x.
  double RowTimes(const CSRFormat& A, std::size_t r, const std::vector<double>& x) const {
    const SlotColumnRow cols = c.f.slotColumns[static_cast<std::size_t>(A.layoutIndex)][r];
    double s = 0.0;
    for (std::size_t k = 0; k < cols.size(); ++k) s += A.rowValues[r][k] * x[static_cast<std::size_t>(cols[k])];
    return s;
  }
  // The current term -dt J_k / eps0 of every node.
  std::vector<double> Source(int k) const {
    std::vector<double> v(N);
    for (std::size_t g = 0; g < N; ++g) v[g] = -kDt * j[static_cast<std::size_t>(k)][g] / kEps0;
    return v;
  }
  // Elements holding both nodes.
  int Shared(int a, int b) const {
    int count = 0;
    for (const auto& row : c.m.volumeElements)
      count += std::find(row.begin(), row.end() - 1, a) != row.end() - 1 &&
               std::find(row.begin(), row.end() - 1, b) != row.end() - 1;
    return count;
  }
};

TEST(EFieldAssembly, WithoutParticlesTheMatrixIsTheIdentityAndTheRightHandSideTheOldField) {
  EFieldCase s;
  s.Build(3);
  for (int k = 0; k < 3; ++k) s.j[k].assign(s.N, 0.0), s.jV[k] = parvector<double>(s.j[k], s.c.Nodes());
  MatrixConfig rec;
  s.Bind(rec);
  ASSERT_FALSE(tarrow::BuildEFieldPlain(rec, s.c.Mesh(), s.In()));
  for (std::size_t i = 0; i < s.n; ++i) {
    const int g = s.c.Owned()[i];
    const SlotColumnRow cols = s.c.f.slotColumns[0][i];
    for (std::size_t k = 0; k < cols.size(); ++k)
      EXPECT_EQ(rec.matrix.rowValues[i][k], cols[k] == g ? 1.0 : 0.0) << "node " << g;
    EXPECT_EQ(rec.workA[0][i], 1.0);
    for (int k = 0; k < 3; ++k)
      if (!s.Fixed(i)) {
        EXPECT_EQ(rec.rhs[k][i], s.eOld[k][g]) << "node " << g << " component " << k;
      }
  }
}

// A E_old + rhs = 2 E_old - dt w J / eps0 on every free row: the matrix and the
// right-hand side carry the mass response with opposite signs, the current once.
TEST(EFieldAssembly, PlainFormIsCrankNicolsonInTheMassResponse) {
  for (bool diagnostic : {false, true}) {
    SCOPED_TRACE(diagnostic ? "Diagnostic" : "fixed rows");
    EFieldCase s;
    s.Build(3);
    s.SetMoments([](std::size_t e, std::size_t p) { return 1e-3 * (1.0 + 0.1 * double((e * 7 + p * 3) % 11)); });
    MatrixConfig rec;
    s.Bind(rec);
    ASSERT_FALSE(tarrow::BuildEFieldPlain(rec, s.c.Mesh(), s.In(diagnostic)));
    bool coupled = false;
    for (std::size_t i = 0; i < s.n; ++i) {
      const int g = s.c.Owned()[i];
      const SlotColumnRow cols = s.c.f.slotColumns[0][i];
      double offDiagonal = 0.0;
      for (std::size_t k = 0; k < cols.size(); ++k)
        if (cols[k] != g) offDiagonal += std::abs(rec.matrix.rowValues[i][k]);
      if (s.Fixed(i) && !diagnostic) {
        EXPECT_EQ(offDiagonal, 0.0) << "fixed node " << g;
        continue;
      }
      EXPECT_GT(offDiagonal, 0.0) << "node " << g;
      coupled = coupled || s.Fixed(i);
      for (int k = 0; k < 3; ++k) {
        const double expect = 2 * s.eOld[k][g] - kDt * s.W(i) * s.j[k][g] / kEps0;
        EXPECT_NEAR(s.RowTimes(rec.matrix, i, s.eOld[k]) + rec.rhs[k][i], expect, 1e-12 * (1 + std::abs(expect)))
            << "node " << g << " component " << k;
      }
    }
    if (diagnostic && !s.c.fixedRows.empty()) {
      EXPECT_TRUE(coupled);
    }
  }
}

TEST(EFieldAssembly, KernelTwoCountsTheElementsAroundAndBetweenNodes) {
  EFieldCase s;
  s.Build(3);
  MatrixConfig rec;
  s.Bind(rec);
  rec.Select(tarrow::Formulation::kEFieldMover);
  const double L = 13.5;
  tarrow::BuildEFieldSmoothing(rec, s.c.Mesh(), s.In(), {s.spacing, s.debye, s.eMoverOldV, 1.0, 1.0, L}, 2);
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t i = 0; i < s.n; ++i) {
    const int g = s.c.Owned()[i];
    const SlotColumnRow cols = s.c.f.slotColumns[0][i];
    for (std::size_t k = 0; k < cols.size(); ++k) {
      const double expect = cols[k] == g ? (2.0 + double(s.c.m.nodeElements[i].size())) / L : s.Shared(g, cols[k]) / L;
      EXPECT_NEAR(rec.rhsMatrix.rowValues[i][k], expect, 1e-14 * expect) << g << " - " << cols[k];
      EXPECT_EQ(rec.matrix.rowValues[i][k], 0.0);  // no particles: no mass response
    }
    // No particles: the unsmoothed source is the current alone, smoothed by S.
    EXPECT_EQ(rec.workA[0][i], 1.0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(rec.previous[k].slots[me][i], -kDt * s.j[k][g] / kEps0, 1e-15);
      const double expect = s.W(i) * s.RowTimes(rec.rhsMatrix, i, s.Source(k)) + s.eMoverOld[k][g];
      EXPECT_NEAR(rec.rhs[k][i], expect, 1e-12 * (1 + std::abs(expect)));
    }
  }
}

TEST(EFieldAssembly, KernelOneWeightsFallOffWithDistanceAndTheLargestRowSumIsOne) {
  struct Lengths {
    const char* name;
    std::function<double(const std::array<double, 3>&)> h;
  };
  for (const Lengths& c : {Lengths{"uniform", [](const std::array<double, 3>&) { return 0.2; }},
                           Lengths{"graded", [](const std::array<double, 3>& x) { return 0.1 + 0.3 * x[0]; }}}) {
    SCOPED_TRACE(c.name);
    EFieldCase s;
    s.Build(3);
    std::vector<double> h(s.N);
    for (std::size_t g = 0; g < s.N; ++g) h[g] = c.h(s.c.X(static_cast<int>(g)));
    s.spacing = parvector<double>(h, s.c.Nodes());
    const double A = 0.5, B = 0.8, mu = 0.1;
    s.debye = parvector<double>(std::vector<double>(s.N, mu), s.c.Nodes());
    MatrixConfig rec;
    s.Bind(rec);
    rec.Select(tarrow::Formulation::kEFieldMover);
    tarrow::BuildEFieldSmoothing(rec, s.c.Mesh(), s.In(), {s.spacing, s.debye, s.eMoverOldV, A, B, 1.0}, 1);
    double largest = 0.0;
    const auto o = [&](double hh) { return std::exp(-hh / std::max(B * hh, A * mu)); };
    for (std::size_t i = 0; i < s.n; ++i) {
      const int g = s.c.Owned()[i];
      const SlotColumnRow cols = s.c.f.slotColumns[0][i];
      double sum = 0.0, diagonal = 0.0;
      for (std::size_t k = 0; k < cols.size(); ++k) {
        sum += rec.rhsMatrix.rowValues[i][k];
        if (cols[k] == g) diagonal = rec.rhsMatrix.rowValues[i][k];
      }
      largest = std::max(largest, sum);
      for (std::size_t k = 0; k < cols.size(); ++k) {
        const int q = cols[k];
        if (q == g) continue;
        const double ht = h[static_cast<std::size_t>(g)], hq = h[static_cast<std::size_t>(q)];
        const double d = std::sqrt(std::pow(s.c.X(g)[0] - s.c.X(q)[0], 2) + std::pow(s.c.X(g)[1] - s.c.X(q)[1], 2) +
                                   std::pow(s.c.X(g)[2] - s.c.X(q)[2], 2));
        const double weight = (2 - o(ht) - o(hq)) / 2 * std::exp(-d / std::max(B * (ht + hq) / 2, A * mu));
        EXPECT_NEAR(rec.rhsMatrix.rowValues[i][k] / diagonal, s.Shared(g, q) * weight / o(ht), 1e-12);
      }
      for (int k = 0; k < 3; ++k) {
        const double expect = s.W(i) * s.RowTimes(rec.rhsMatrix, i, s.Source(k)) + s.eMoverOld[k][g];
        EXPECT_NEAR(rec.rhs[k][i], expect, 1e-12 * (1 + std::abs(expect)));
      }
    }
    s.c.f.MaxDoubleToZero(largest);
    EXPECT_NEAR(largest, 1.0, 1e-14);
  }
}

TEST(EFieldAssembly, TensorFormWithIsotropicCouplingsIsThePlainSystemInEachComponent) {
  EFieldCase s;
  s.Build(3);
  testlayout::BuildLayout(s.c.f, s.c.tm, 3, 2);
  s.SetMoments([](std::size_t e, std::size_t p) { return 1e-3 * (1.0 + 0.1 * double((e * 5 + p) % 7)); });
  MatrixConfig plain, tensor;
  s.Bind(plain);
  s.Bind(tensor);
  tensor.Select(tarrow::Formulation::kEFieldBackground);
  tensor.components = 3;
  tensor.layout = 2;
  ASSERT_FALSE(tarrow::BuildEFieldPlain(plain, s.c.Mesh(), s.In()));
  tarrow::BuildEFieldTensor(tensor, s.c.Mesh(), s.In(), s.sets);
  const int N = static_cast<int>(s.N);
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t i = 0; i < s.n; ++i) {
      const SlotColumnRow cols = s.c.f.slotColumns[2][r * s.n + i];
      const ColumnSlotRow plainRow = s.c.f.columnSlots[0][i];
      for (std::size_t k = 0; k < cols.size(); ++k) {
        const int component = cols[k] / N, node = cols[k] % N;
        const double expect =
            component == static_cast<int>(r) ? plain.matrix.rowValues[i][static_cast<std::size_t>(plainRow.at(node))] : 0.0;
        EXPECT_NEAR(tensor.matrix.rowValues[r * s.n + i][k], expect, 1e-14) << "row " << r << "/" << i;
      }
      EXPECT_NEAR(tensor.rhs[r][i], plain.rhs[r][i], 1e-14 * (1 + std::abs(plain.rhs[r][i])));
    }
}

TEST(EFieldAssembly, TensorFixedNodesAreIdentityRowsInAllThreeComponents) {
  EFieldCase s;
  s.Build(3);
  testlayout::BuildLayout(s.c.f, s.c.tm, 3, 2);
  const auto moment = [](std::size_t e, std::size_t p) { return 1e-3 * (1.0 + double((e + p) % 3)); };
  s.SetMoments(moment);
  // Every component couples to every other.
  s.sets.Fill(s.c.m, [&](std::size_t e, std::size_t p, std::size_t) { return moment(e, p); });
  for (bool diagnostic : {false, true}) {
    MatrixConfig rec;
    s.Bind(rec);
    rec.Select(tarrow::Formulation::kEFieldBackground);
    rec.components = 3;
    rec.layout = 2;
    tarrow::BuildEFieldTensor(rec, s.c.Mesh(), s.In(diagnostic), s.sets);
    const int N = static_cast<int>(s.N);
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t i = 0; i < s.n; ++i) {
        const int g = s.c.Owned()[i];
        const SlotColumnRow cols = s.c.f.slotColumns[2][r * s.n + i];
        int nonzero = 0;
        double diagonal = 0.0;
        for (std::size_t k = 0; k < cols.size(); ++k) {
          nonzero += rec.matrix.rowValues[r * s.n + i][k] != 0.0;
          if (cols[k] == g + static_cast<int>(r) * N) diagonal = rec.matrix.rowValues[r * s.n + i][k];
        }
        if (s.Fixed(i) && !diagnostic) {
          EXPECT_EQ(nonzero, 1) << "fixed node " << g << " component " << r;
          EXPECT_EQ(diagonal, 1.0);
        } else {
          EXPECT_GT(nonzero, 3) << "node " << g << " component " << r;
          EXPECT_GT(diagonal, 1.0);
        }
      }
  }
}

}  // namespace
