// The full-wave A-V system over 1-4 ranks: the block of a one-element mesh
// against the integrals of linear basis functions, B = curl A exact for a
// linear A, the sources' limits, A = 0 without sources and a vector potential
// at rest that stays at rest.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "fem/FieldRecovery.h"
#include "fem/FullWaveAssembly.h"
#include "fem/tests/FieldCase.h"

namespace {

using namespace fieldtest;
using tarrow::MatrixConfig;

constexpr double kMu0 = 1.25663706212e-06;
const auto kOneBody = [](double, double, double) { return 0; };

struct Materials {
  parvector<double> sigmaE, epsE, sigmaN, weight;
};

Materials Uniform(const Case& c, double eps, double sigma) {
  return {c.PerBody({sigma}), c.PerBody({eps}), c.NodeZeros(), c.NodeZeros()};
}

// 3^3 cubes with the A-V layout and the plates z = 0, 1 as fixed nodes.
void PlateCase(Case& c) {
  c.Build(3, kOneBody);
  testlayout::BuildLayout(c.f, c.tm, 4, 3);
  c.Fix([](const std::array<double, 3>& x, double& v) { return v = 0.0, x[2] < 1e-12 || x[2] > 1 - 1e-12; });
}

MatrixConfig FullWaveRecord() {
  MatrixConfig rec;
  rec.Select(tarrow::Formulation::kFullWave);
  rec.ownBoundaryList = false;
  rec.components = 4;
  rec.layout = 3;
  return rec;
}

using FieldSet = std::vector<parvector<double>>;

FieldSet Constant(const Case& c, const std::array<double, 3>& v) {
  FieldSet set;
  for (double x : v) set.emplace_back(std::vector<double>(c.m.meshNodeCoords.size(), x), c.Nodes());
  return set;
}

struct Solved {
  SolveOutcome out;
  parvector<double> v;
  FieldSet a;
};

// The plate case's record with V fixed on the plates (and the vector rows
// the record names) built, its sources assembled from `history` (A one and
// two steps back alike) and `grad`, and solved from V = 0 and A = 0.
Solved BuildAndSolve(Case& c, MatrixConfig& rec, const tarrow::FullWaveMaterial& mat, const FieldSet& history,
                     const FieldSet& grad, const std::vector<std::vector<double>>& values) {
  const std::unordered_set<int> potentialRows(c.fixedRows.begin(), c.fixedRows.end());
  Solved s{{}, c.NodeZeros(), Constant(c, {0, 0, 0})};
  if (tarrow::BuildFullWave(rec, c.Mesh(), mat, &potentialRows)) {
    ADD_FAILURE() << "the matrix has no usable diagonal";
    return s;
  }
  tarrow::VecSourceAssembly(rec, c.Mesh(), {mat.dt, history, history, grad, mat, {}});
  parvector<double> solution;
  rec.solution = &solution;
  s.out = tarrow::SolveFullWave(rec, c.f, c.Mesh(), values, s.v, s.a);
  rec.solution = nullptr;
  return s;
}

// The tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1): N0 = 1 - x - y - z,
// N1 = x, N2 = y, N3 = z, volume 1/6.
meshtest::TetMesh OneTetrahedron() {
  meshtest::TetMesh t;
  t.nodeCount = 4;
  t.coords = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  t.elements = {{0, 1, 2, 3, 0}};
  return t;
}

TEST(FullWaveAssembly, OneElementBlockIsTheBasisIntegrals) {
  struct Row {
    const char* name;
    bool conduction, scaled;
    double ratio;
    double sigmaSeen;  // the conductivity the A rows should carry
  };
  const double sigma = 2e-3, dt = 1e-9, eps = 3 * kEps0;
  for (const Row& r : {Row{"conduction", true, false, 1.0, sigma}, Row{"no conduction", false, false, 1.0, 0.0},
                       Row{"scaled", true, true, 10.0, 10 * sigma}, Row{"scaled past the cap", true, true, 1e13, 1e7}}) {
    SCOPED_TRACE(r.name);
    Case c;
    c.Build(OneTetrahedron(), kOneBody);
    testlayout::BuildLayout(c.f, c.tm, 4, 3);
    const Materials m = Uniform(c, eps, sigma);
    MatrixConfig rec = FullWaveRecord();
    const std::unordered_set<int> none;
    ASSERT_FALSE(tarrow::BuildFullWave(rec, c.Mesh(), {{m.sigmaE, m.epsE, m.sigmaN, m.weight, dt, r.scaled, r.ratio}, r.conduction}, &none));
    const double V = 1.0 / 6.0;
    const double grad[4][3] = {{-1, -1, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::size_t n = c.Owned().size();
    for (std::size_t k = 0; k < 4; ++k)
      for (std::size_t p = 0; p < n; ++p) {
        const int t = c.Owned()[p];
        const SlotColumnRow cols = c.f.slotColumns[3][k * n + p];
        for (std::size_t s = 0; s < cols.size(); ++s) {
          const int comp = cols[s] / 4, q = cols[s] % 4;
          const double K = V * (grad[t][0] * grad[q][0] + grad[t][1] * grad[q][1] + grad[t][2] * grad[q][2]);
          const double M = V * (t == q ? 2.0 : 1.0) / 20.0;
          const auto G = [&](int a) { return V / 4 * grad[q][a]; };
          double expect = 0.0;
          if (k == 0) expect = comp == 0 ? K : -G(comp - 1);
          else if (comp == 0) expect = -eps * G(static_cast<int>(k) - 1);
          else if (comp == static_cast<int>(k)) expect = (dt * r.sigmaSeen + eps) * M + dt * dt * K / kMu0;
          EXPECT_NEAR(rec.matrix.rowValues[k * n + p][s], expect, 1e-12 * (std::abs(expect) + 1e-13))
              << "row (" << k << ", node " << t << ") column (" << comp << ", node " << q << ")";
        }
      }
  }
}

TEST(FullWaveAssembly, FixedRowsAndScaling) {
  Case c;
  PlateCase(c);
  const Materials m = Uniform(c, 2 * kEps0, 1e-4);
  MatrixConfig rec = FullWaveRecord();
  // V fixed on the plates, Ax fixed on the plate z = 0 only.
  const std::unordered_set<int> potentialRows(c.fixedRows.begin(), c.fixedRows.end());
  std::vector<std::vector<int>> vNodes(3), vRows(3);
  for (std::size_t i = 0; i < c.fixedNodes.size(); ++i)
    if (c.X(c.fixedNodes[i])[2] < 0.5) vNodes[0].push_back(c.fixedNodes[i]), vRows[0].push_back(c.fixedRows[i]);
  rec.boundaryNodes2 = &vNodes;
  rec.boundaryIndex2 = &vRows;
  ASSERT_FALSE(tarrow::BuildFullWave(rec, c.Mesh(), {{m.sigmaE, m.epsE, m.sigmaN, m.weight, 1e-9}}, &potentialRows));
  const std::size_t n = c.Owned().size();
  const int N = static_cast<int>(c.m.meshNodeCoords.size());
  for (std::size_t k = 0; k < 4; ++k)
    for (std::size_t p = 0; p < n; ++p) {
      const int g = c.Owned()[p];
      const bool fixedRow = k == 0 ? potentialRows.count(static_cast<int>(p)) > 0
                                   : std::find(vRows[k - 1].begin(), vRows[k - 1].end(), static_cast<int>(p)) != vRows[k - 1].end();
      const SlotColumnRow cols = c.f.slotColumns[3][k * n + p];
      int nonzero = 0;
      for (std::size_t s = 0; s < cols.size(); ++s) {
        const double v = rec.matrix.rowValues[k * n + p][s];
        nonzero += v != 0.0;
        if (cols[s] == g + static_cast<int>(k) * N) {
          // Scaled diagonal of every row is 1.
          EXPECT_NEAR(v * rec.matrix.rowScale[k * n + p] * rec.workC[k][static_cast<std::size_t>(g)], 1.0, 1e-12);
          if (fixedRow) {
            EXPECT_EQ(v, 1.0);
          }
        }
      }
      if (fixedRow) {
        EXPECT_EQ(nonzero, 1) << "row " << k << " node " << g;
      } else {
        EXPECT_GT(nonzero, 1) << "row " << k << " node " << g;
      }
    }
}

// B = curl A is exact for a linear A at every node, boundary nodes included:
// the lumped curl integrates N_t grad A, and grad A is constant.
TEST(FullWaveFields, CurlOfALinearVectorPotentialIsExact) {
  Case c;
  c.Build(3, kOneBody, 11);
  const double M[3][3] = {{0.3, -1.2, 2.0}, {0.7, 0.1, -0.4}, {-1.5, 0.9, 0.2}};
  std::vector<parvector<double>> a;
  for (int k = 0; k < 3; ++k) {
    std::vector<double> v(c.m.meshNodeCoords.size());
    for (std::size_t g = 0; g < v.size(); ++g) {
      const auto& x = c.m.meshNodeCoords[g];
      v[g] = 0.5 * k + M[k][0] * x[0] + M[k][1] * x[1] + M[k][2] * x[2];
    }
    a.emplace_back(v, c.Nodes());
  }
  std::vector<parvector<double>> b;
  tarrow::CurlOfA(c.Mesh(), a, tarrow::NodalVolumes(c.Mesh()), b);
  const double curl[3] = {M[2][1] - M[1][2], M[0][2] - M[2][0], M[1][0] - M[0][1]};
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t p = 0; p < c.Owned().size(); ++p)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(b[k].slots[me][p], curl[k], 1e-12) << "node " << c.Owned()[p];
}

// Every component keeps a fixed row somewhere, so the sources keep their
// uniform part: each row holds its terms times int N_t. Under conductive
// scaling the sources take the matrix's scaled and capped conductivity.
TEST(FullWaveSources, HistoryAndConductionTermsIntegrateOverTheNodeVolume) {
  Case c;
  c.Build(3, kOneBody);
  const double eps = 2 * kEps0, sigma = 5e-4, dt = 1e-8, a0 = 0.3, g0 = -2.0;
  const Materials m = Uniform(c, eps, sigma);
  const std::size_t N = c.m.meshNodeCoords.size();
  const auto Const = [&](double v) {
    return std::vector<parvector<double>>(3, parvector<double>(std::vector<double>(N, v), c.Nodes()));
  };
  const auto aOld = Const(a0), aOlder = Const(a0), grad = Const(g0), zero = Const(0.0);
  const std::vector<double> volume = tarrow::NodalVolumes(c.Mesh());
  const std::vector<std::vector<int>> fixedRows(3, kMyRank == 0 ? std::vector<int>{0} : std::vector<int>{});
  struct Row {
    const char* name;
    bool conduction, history, scaled;
    double ratio;
    double sigmaSeen;
  };
  for (const Row& r : {Row{"everything", true, true, false, 1.0, sigma}, Row{"no conduction", false, true, false, 1.0, sigma},
                       Row{"no history", true, false, false, 1.0, sigma},
                       Row{"conductive scaling", true, true, true, 30.0, 30 * sigma},
                       Row{"scaled past the cap", true, true, true, 1e12, 1e7}}) {
    SCOPED_TRACE(r.name);
    MatrixConfig rec = FullWaveRecord();
    rec.workC.assign(4, std::vector<double>(N, 1.0));
    rec.boundaryIndex2 = &fixedRows;
    const tarrow::FullWaveMaterial mat{{m.sigmaE, m.epsE, m.sigmaN, m.weight, dt, r.scaled, r.ratio}, r.conduction};
    tarrow::VecSourceAssembly(rec, c.Mesh(), {dt, r.history ? aOld : zero, r.history ? aOlder : zero, grad, mat, {}});
    for (std::size_t p = 0; p < c.Owned().size(); ++p) {
      // (2 A - A_old) eps + A dt sigma (with conduction) + dt^2 sigma E, times int N_t.
      const double a = r.history ? a0 : 0.0;
      const double s = r.sigmaSeen;
      const double expect = volume[p] * (a * eps + (r.conduction ? a * dt * s : 0.0) + dt * dt * s * g0);
      for (int k = 1; k < 4; ++k)
        EXPECT_NEAR(rec.rhs[k][p], expect, 1e-12 * std::abs(expect)) << "node " << c.Owned()[p];
    }
  }
}

// Text current sources: one number per mesh node and block, summed per
// component at the owned nodes whatever the rank count; a word that is not a
// finite number stops the read naming file and line.
TEST(FullWaveSources, TextCurrentsSumPerNodeAndABadWordNamesFileAndLine) {
  Case c;
  c.Build(2, kOneBody);
  const std::size_t N = c.m.meshNodeCoords.size();
  const auto Block = [&](double scale, std::size_t bad, const std::string& word) {
    std::string text;
    for (std::size_t g = 0; g < N; ++g)
      text += (g == bad ? word : std::to_string(scale * static_cast<double>(g))) + (g % 4 == 3 ? "\n" : " ");
    return text;
  };
  std::istringstream x1(Block(1.0, N, "")), x2(Block(0.5, N, "")), z(Block(-2.0, N, ""));
  std::array<std::vector<tarrow::TextSource>, 3> sources;
  sources[0] = {{&x1, "jx1.txt"}, {&x2, "jx2.txt"}};
  sources[2] = {{nullptr, "unused.txt"}, {&z, "jz.txt"}};
  FieldSet spatial = Constant(c, {7, 7, 7});
  tarrow::SpatialVecSource(c.Mesh(), sources, {&spatial[0], &spatial[1], &spatial[2]});
  for (std::size_t p = 0; p < c.Owned().size(); ++p) {
    const double g = c.Owned()[p];
    EXPECT_DOUBLE_EQ(spatial[0].slots[kMyRank][p], 1.5 * g) << "node " << g;
    EXPECT_EQ(spatial[1].slots[kMyRank][p], 0.0) << "node " << g;
    EXPECT_DOUBLE_EQ(spatial[2].slots[kMyRank][p], -2.0 * g) << "node " << g;
  }
  struct Row {
    const char* word;
  };
  // Node 9 is on the third line of its block.
  for (const Row& r : {Row{"1OO.0"}, Row{"2e-6,"}, Row{"1e400"}, Row{"nan"}, Row{"1..2"}, Row{"x"}}) {
    SCOPED_TRACE(r.word);
    std::istringstream good(Block(1.0, N, "")), bad(Block(1.0, 9, r.word));
    std::array<std::vector<tarrow::TextSource>, 3> broken;
    broken[0] = {{&good, "jx.txt"}};
    broken[1] = {{&bad, "jy.txt"}};
    try {
      tarrow::SpatialVecSource(c.Mesh(), broken, {&spatial[0], &spatial[1], &spatial[2]});
      ADD_FAILURE() << "accepted " << r.word;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("jy.txt, line 3"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(r.word), std::string::npos) << e.what();
    }
  }
}

// A uniform A fixed on both plates at the value it had: the curl rows hold
// nothing for it and the mass rows balance their history, so it stays, with
// conduction and under conductive scaling alike.
TEST(FullWaveSolve, AVectorPotentialAtRestStaysAtRest) {
  const double eps = 3 * kEps0, sigma = 2e-3, dt = 1e-8;
  const std::array<double, 3> value{0.4, -1.5, 2.5};
  struct Row {
    const char* name;
    bool conduction, scaled;
    double ratio;
  };
  for (const Row& r : {Row{"no conduction", false, false, 1.0}, Row{"conduction", true, false, 1.0},
                       Row{"conductive scaling", true, true, 1e3}, Row{"scaled past the cap", true, true, 1e13}}) {
    SCOPED_TRACE(r.name);
    Case c;
    PlateCase(c);
    const Materials m = Uniform(c, eps, sigma);
    MatrixConfig rec = FullWaveRecord();
    const std::vector<std::vector<int>> vNodes(3, c.fixedNodes), vRows(3, c.fixedRows);
    std::vector<std::vector<double>> values;
    for (double x : value) values.emplace_back(c.fixedNodes.size(), x);
    rec.boundaryNodes2 = &vNodes;
    rec.boundaryIndex2 = &vRows;
    const tarrow::FullWaveMaterial mat{{m.sigmaE, m.epsE, m.sigmaN, m.weight, dt, r.scaled, r.ratio}, r.conduction};
    const Solved s = BuildAndSolve(c, rec, mat, Constant(c, value), Constant(c, {0, 0, 0}), values);
    ASSERT_TRUE(s.out.converged()) << s.out.residual;
    const auto me = static_cast<std::size_t>(kMyRank);
    for (std::size_t p = 0; p < c.Owned().size(); ++p)
      for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(s.a[k].slots[me][p], value[k], 1e-9 * std::abs(value[k])) << "node " << c.Owned()[p];
  }
}

TEST(FullWaveSolve, WithoutSourcesTheVectorPotentialStaysZero) {
  Case c;
  PlateCase(c);
  const Materials m = Uniform(c, 2 * kEps0, 0.0);
  MatrixConfig rec = FullWaveRecord();
  // A static potential gradient drives nothing without conduction.
  const Solved s = BuildAndSolve(c, rec, {{m.sigmaE, m.epsE, m.sigmaN, m.weight, 1e-9}}, Constant(c, {0, 0, 0}),
                                 Constant(c, {-1, -1, -1}), {});
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t p = 0; p < c.Owned().size(); ++p) {
    EXPECT_EQ(s.v.slots[me][p], 0.0);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(s.a[k].slots[me][p], 0.0);
  }
}

// A fixed on one plate: the solve keeps the fixed values exactly and meets
// its tolerance, on any number of ranks.
TEST(FullWaveSolve, FixedVectorValuesAreKept) {
  Case c;
  PlateCase(c);
  const Materials m = Uniform(c, 2 * kEps0, 1e-6);
  MatrixConfig rec = FullWaveRecord();
  std::vector<std::vector<int>> vNodes(3), vRows(3);
  std::vector<std::vector<double>> values(3);
  for (std::size_t i = 0; i < c.fixedNodes.size(); ++i)
    if (c.X(c.fixedNodes[i])[2] < 0.5) {
      vNodes[1].push_back(c.fixedNodes[i]);
      vRows[1].push_back(c.fixedRows[i]);
      values[1].push_back(1e-9 * (1.0 + c.X(c.fixedNodes[i])[0]));
    }
  rec.boundaryNodes2 = &vNodes;
  rec.boundaryIndex2 = &vRows;
  const FieldSet zero = Constant(c, {0, 0, 0});
  const Solved s = BuildAndSolve(c, rec, {{m.sigmaE, m.epsE, m.sigmaN, m.weight, 1e-9}}, zero, zero, values);
  ASSERT_TRUE(s.out.converged()) << s.out.residual;
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t i = 0; i < vRows[1].size(); ++i)
    EXPECT_NEAR(s.a[1].slots[me][static_cast<std::size_t>(vRows[1][i])], values[1][i], 1e-18);
  for (int r : c.fixedRows) EXPECT_EQ(s.v.slots[me][static_cast<std::size_t>(r)], 0.0);
}

}  // namespace
