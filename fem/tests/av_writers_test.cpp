// The writers of the vector-potential verification and the term check on a
// tetrahedral box over 1-3 ranks: their files, line counts and analytic
// columns, the Poynting divergence of a field of known divergence, and the
// members that bind the local terms to the root object.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fem/FemAuxiliary.h"
#include "fem/tests/RootCase.h"
#include "surface/MeshInitialize.h"
#include "surface/SurfControl.h"

namespace {

using namespace fieldtest;

const auto kOneBody = [](double, double, double) { return 0; };
constexpr int kSteps = 200;

std::vector<std::string> Lines(const std::string& name) {
  std::vector<std::string> out;
  std::ifstream in(name);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<double> Numbers(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// Standard output of the calls in between.
class StdoutCapture {
 public:
  StdoutCapture() : saved_(std::cout.rdbuf(text_.rdbuf())) {}
  ~StdoutCapture() { std::cout.rdbuf(saved_); }
  std::string str() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* saved_;
};

struct Writers : testing::Test {
  std::ostringstream log;
  std::ostream* saved = kGCout;
  RootCase c;
  tarrow::FemAll& fa = c.fa;
  std::size_t N = 0;
  void SetUp() override {
    kGCout = &log;
    c.Build(3, kOneBody, {{2.0, 0.0}});
    c.SetUp();
    c.Step(1e-9);
    N = c.r.meshNodeCoords.size();
  }
  void TearDown() override { kGCout = saved; }
  bool Control() const { return kMyRank == 0; }
  // Owned values of a node-layout vector from a function of the coordinates, ghosts refreshed.
  void Set(parvector<double>& v, const std::function<double(const std::array<double, 3>&)>& f) {
    for (std::size_t p = 0; p < c.Owned().size(); ++p)
      v.slots[static_cast<std::size_t>(kMyRank)][p] = f(c.r.meshNodeCoords[static_cast<std::size_t>(c.Owned()[p])]);
    c.r.SendRecv(v);
  }
};

TEST_F(Writers, SourceSeriesHold200TimesEveryNode) {
  InDirectory dir("av_sources");
  if (Control()) {
    ASSERT_TRUE(fa.SourceWrites());
    const char* names[3] = {"source_jx_case_1.txt", "source_jy_case_1.txt", "source_jz_case_1.txt"};
    for (int k = 0; k < 3; ++k) {
      const auto lines = Lines(names[k]);
      ASSERT_EQ(lines.size(), kSteps * N) << names[k];
      for (std::size_t line : {std::size_t{0}, 57 * N + 21, lines.size() - 1}) {
        const std::size_t i = line / N + 1, g = line % N;
        const auto& x = c.r.meshNodeCoords[g];
        const double expected = tarrow::AVTestSource(fa.testWaveNumbers, fa.testAngularFrequency, k, x[0], x[1], x[2], i * 1e-10);
        EXPECT_NEAR(std::stod(lines[line]), expected, 1e-5 * std::fabs(expected) + 1e-300) << names[k] << ":" << line;
      }
    }
  }
}

TEST_F(Writers, TravellingWaveStatisticsAndTheLineProbe) {
  InDirectory dir("av_wave");
  ASSERT_TRUE(fa.OutAVFinalTime());
  if (Control()) {
    EXPECT_TRUE(Lines("spatial_plot_fem.dat").empty()) << "no probe yet";
    EXPECT_TRUE(Lines("spatial_plot_ex.dat").empty());
  }
  // The layer z = 1/3 stands in for the probe plane z = 4/19; only the probe reads it.
  for (auto& x : c.r.meshNodeCoords)
    if (std::fabs(x[2] - 1.0 / 3.0) < 1e-12) x[2] = 4.0 / 19.0;
  ASSERT_TRUE(fa.OutAVMinMaxAverage());
  ASSERT_EQ(fa.lineProbe.size(), 4u) << "x = 0 at y = 0, 1/3, 2/3, 1";
  ASSERT_TRUE(fa.OutAVFinalTime());
  if (!Control()) return;
  const auto potential = Lines("simple_plot_fem_case_1.dat");
  ASSERT_EQ(potential.size(), static_cast<std::size_t>(kSteps));
  EXPECT_EQ(Numbers(potential[0]), (std::vector<double>{1e-10, 0, 0, 0}));
  EXPECT_EQ(Numbers(potential.back())[0], 2e-8);
  const double ky = fa.testWaveNumbers[1];
  for (const char* name : {"simple_plot_ex_case_1.dat", "simple_plot_ey_case_1.dat", "simple_plot_ez_case_1.dat"}) {
    const auto lines = Lines(name);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kSteps)) << name;
    for (int i : {1, 77, 200}) {
      const double t = i * 1e-10;
      double low = 0.0, high = 0.0, mean = 0.0;
      for (const auto& x : c.r.meshNodeCoords) {
        const double u = std::sin(std::numbers::pi * ky * x[1]) * std::cos(x[1] - clight * t);
        low = std::min(low, u), high = std::max(high, u), mean += u / static_cast<double>(N);
      }
      const std::vector<double> v = Numbers(lines[static_cast<std::size_t>(i - 1)]);
      ASSERT_EQ(v.size(), 4u);
      EXPECT_NEAR(v[0], t, 1e-6 * t);
      EXPECT_NEAR(v[1], low, 1e-5);
      EXPECT_NEAR(v[2], high, 1e-5);
      EXPECT_NEAR(v[3], mean, 1e-5);
    }
  }
  const auto wave = Lines("spatial_plot_ex_case_1.dat");
  const auto zero = Lines("spatial_plot_fem_case_1.dat");
  ASSERT_EQ(wave.size(), 4u);
  ASSERT_EQ(zero.size(), 4u);
  for (const std::string& line : wave) {
    const std::vector<double> v = Numbers(line);
    EXPECT_NEAR(v[1], std::sin(std::numbers::pi * ky * v[0]) * std::cos(v[0] - clight * 2e-8), 1e-5);
  }
  EXPECT_EQ(Numbers(zero[1])[1], 0.0);
  // The final-time potential along the probe: the capacitor's z = 1/3.
  for (const std::string& line : Lines("spatial_plot_fem.dat")) EXPECT_NEAR(Numbers(line)[1], 1.0 / 3.0, 1e-5);
}

TEST_F(Writers, SolutionsBesideTheAnalyticFields) {
  InDirectory dir("av_solutions");
  const double w = fa.testAngularFrequency;
  auto S = [&](const std::array<double, 3>& x) {
    const auto& k = fa.testWaveNumbers;
    return std::sin(std::numbers::pi * k[0] * x[0]) * std::sin(std::numbers::pi * k[1] * x[1]) * std::sin(std::numbers::pi * k[2] * x[2]);
  };
  fa.time = 0.0;
  for (int k = 0; k < 3; ++k) Set(fa.eField[static_cast<std::size_t>(k)], [&](const auto& x) { return -w * S(x); });
  StdoutCapture out;
  ASSERT_TRUE(fa.OutAVSolution());
  ASSERT_TRUE(fa.OutFEMSolution());
  if (!Control()) return;
  for (int k = 0; k < 3; ++k) {
    const auto lines = Lines("reference_solution_e" + std::to_string(k) + ".dat");
    ASSERT_EQ(lines.size(), N);
    for (std::size_t g = 0; g < N; ++g) {
      const std::vector<double> v = Numbers(lines[g]);
      EXPECT_NEAR(v[1], -w * S(c.r.meshNodeCoords[g]), 1e-5 * w) << g;
    }
  }
  EXPECT_EQ(Numbers(Lines("reference_solution_e0.dat")[0]), (std::vector<double>{0.0, 0.0})) << "node 0 at the origin";
  ASSERT_EQ(Lines("fem_reference_solution.dat").size(), N);
  // Three zero differences, then the capacitor's potential against S.
  std::istringstream printed(out.str());
  double d = -1.0;
  for (int k = 0; k < 3; ++k) {
    printed >> d;
    EXPECT_EQ(d, 0.0);
  }
  printed >> d;
  EXPECT_GT(d, 0.0);
  EXPECT_TRUE(std::isnan(tarrow::RelativeDifference({}, {})));
  EXPECT_DOUBLE_EQ(tarrow::RelativeDifference({2.0, 4.0}, {1.0, 2.0}), 1.0 / 3.0);
}

// E = (0, x^2, 0), B = (0, 0, 1): E x B = (x^2, 0, 0), whose divergence over
// the unit cube integrates to 1, and so does that of its interpolant.
TEST_F(Writers, PoyntingDivergenceOfAKnownField) {
  ASSERT_FALSE(fa.BuildMassMatrix());
  // nodeVolumes x nodeFactors / 4 = the integral of the node's basis function.
  const std::vector<double> volume = [&] {
    std::vector<double> v(c.Owned().size(), 0.0);
    const RowTermIndex& ix = c.r.rowTermIndex;
    for (std::size_t i = 0; i < v.size(); ++i)
      for (std::size_t pair = ix.rowStart[i]; pair < ix.rowStart[i + 1]; ++pair) v[i] += c.r.rowBasisIntegrals[pair];
    return v;
  }();
  c.r.nodeVolumes = parvector<double>(c.r.layouts[0]);
  c.r.nodeFactors = parvector<double>(c.r.layouts[0]);
  c.r.nodeVolumes.slots[static_cast<std::size_t>(kMyRank)] = volume;
  c.r.nodeFactors.resize(c.r.layouts[0], 4.0);
  for (int k = 0; k < 3; ++k) {
    Set(fa.eField[static_cast<std::size_t>(k)], [k](const auto& x) { return k == 1 ? x[0] * x[0] : 0.0; });
    Set(fa.bField[static_cast<std::size_t>(k)], [k](const auto&) { return k == 2 ? 1.0 : 0.0; });
  }
  StdoutCapture out;
  ASSERT_TRUE(fa.Poynting()) << log.str();
  const std::string text = out.str();
  const auto at = text.find("Poynting Contribution ");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NEAR(std::stod(text.substr(at + 22)) * kPerm, 1.0, 1e-5);
}

TEST_F(Writers, TermCheckFile) {
  InDirectory dir("term_check");
  // Every boundary node fixed at x y: the check's solution is near x y inside too.
  auto onBoundary = [](const std::array<double, 3>& x, double& v) {
    v = x[0] * x[1];
    for (double q : x)
      if (q < 1e-12 || q > 1 - 1e-12) return true;
    return false;
  };
  std::vector<double> values;
  FixOwned(c.r, c.r, onBoundary, c.r.dirichletNodes, c.r.dirichletPositions, values);
  fa.fixedNodeCount = c.r.dirichletNodes.size();
  ASSERT_TRUE(fa.CheckFEMTerms()) << log.str();
  if (!Control()) return;
  const auto lines = Lines("derivativesDurava.dat");
  ASSERT_GT(lines.size(), 3u);
  const std::vector<double> head = Numbers(lines[0].substr(0, lines[0].find("scalar")));
  ASSERT_EQ(head.size(), 4u);
  EXPECT_EQ(head[0], static_cast<double>(N));
  EXPECT_EQ(head[2], 6.0);
  EXPECT_NE(lines[0].find("scalar: xder          scalar: yder"), std::string::npos) << "22-character fields";
  std::size_t group = 0, end = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k] == "#group all") group = k;
    if (lines[k] == "#endgroup all") end = k;
  }
  EXPECT_EQ(static_cast<double>(end - group - 1), head[1]) << "the header counts the element lines";
  ASSERT_EQ(lines.size(), end + 2 + N);
  EXPECT_EQ(lines[end + 1].rfind("#time      1     1  ", 0), 0u);
  double worst = 0.0;
  for (std::size_t g = 0; g < N; ++g) {
    const std::vector<double> v = Numbers(lines[end + 2 + g]);
    ASSERT_EQ(v.size(), 6u);
    for (int k = 1; k < 6; ++k) EXPECT_EQ(v[static_cast<std::size_t>(k)], 0.0);
    const auto& x = c.r.meshNodeCoords[g];
    worst = std::max(worst, std::fabs(v[0] - x[0] * x[1]));
  }
  EXPECT_LT(worst, 0.05);
}

TEST_F(Writers, MembersBindTheLocalTerms) {
  const auto& e = c.r.volumeElements[0];
  tarrow::FemAll& f = fa;
  std::array<std::array<double, 3>, 4> corners{};
  for (std::size_t k = 0; k < 4; ++k) corners[k] = c.r.meshNodeCoords[static_cast<std::size_t>(e[k])];
  for (int corner = 0; corner < 4; ++corner) {
    EXPECT_EQ(f.BFunc(0, corner), tarrow::TetCofactor(corners, corner, 0));
    EXPECT_EQ(f.CFunc(0, corner), tarrow::TetCofactor(corners, corner, 1));
    EXPECT_EQ(f.DFunc(0, corner), tarrow::TetCofactor(corners, corner, 2));
  }
  EXPECT_THROW(f.BFunc(static_cast<int>(c.r.volumeElements.size()), 0), std::out_of_range);
  EXPECT_EQ(f.AVTest(2, 0.1, 0.2, 0.3, 1e-9), tarrow::AVTestField(f.testWaveNumbers, f.testAngularFrequency, 0.1, 0.2, 0.3, 1e-9));

  PROPERTY material;
  tarrow::MeshInitialize::kMaterialsEle = {&material};
  tarrow::MeshInitialize::kLMaterialsEle = {LPROPERTY{}};
  c.r.surfControl.wholeSurface.environmentCurrent = [](double phi, PROPERTY&, LPROPERTY&) { return 2.0 * phi; };
  c.r.groundPotential = 1.5;
  EXPECT_EQ(f.LocalCurrent(0, 0, true), 3.0);
  EXPECT_THROW(f.LocalCurrent(static_cast<int>(N) + 5, 0, false), std::out_of_range) << "beyond this rank's potential copy";
  tarrow::MeshInitialize::kMaterialsEle.clear();
  tarrow::MeshInitialize::kLMaterialsEle.clear();
}

}  // namespace
