// Case directories with analytic answers, each run through the whole driver
// on the root object (mesh files, partition, set-up, time loop) and then
// checked node by node on every rank: the capacitor's field at every node
// (plates included) with both recoveries, the two-layer dielectric, charge
// relaxation over two intervals with and without conductive scaling, and the
// bundled example (two conducting layers under a time-table electrode),
// whose interface follows the implicit step of its series circuit; a
// discharge path that forms along a column joining the plates; a plane wave
// imposed on one body of the capacitor. Each case runs on a root object of
// its own; ctest runs each case on 1 to 4 ranks with --gtest_filter.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "driver/Driver.h"
#include "fem/ESD.h"
#include "fem/FemAll.h"
#include "fem/tests/ProgramRun.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "root/ReadNew.h"

namespace {

namespace fs = std::filesystem;

constexpr double kEps0 = 8.8541878128e-12;
constexpr double kGap = 1e-3;  // plate distance of every case, m

class FieldCases : public ::testing::Test {
 public:
  // Runs the case `name` of `from` in a copy every rank shares; returns the
  // exit code of the run.
  int Run(const fs::path& from, const std::string& name) {
    int size = 1;
    WMPI_Comm_size(WMPI_COMM_WORLD, &size);
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    const fs::path to = fs::current_path() / ("case_" + name + "_np" + std::to_string(size));
    if (kMyRank == 0) {
      fs::remove_all(to);
      fs::create_directories(to);
      fs::copy(from / name, to, fs::copy_options::recursive);
    }
    WMPI_Barrier(WMPI_COMM_WORLD);
    home_ = fs::current_path();
    return fieldtest::RunProgramIn(to, log_, rn);
  }
  // The node rows of the last frame of the text results of the case `name`:
  // the field columns, sigma at 10 and the arc marker at 11.
  std::vector<std::vector<double>> LastFrame(const std::string& name) const {
    int size = 1;
    WMPI_Comm_size(WMPI_COMM_WORLD, &size);
    std::ifstream in(home_ / ("case_" + name + "_np" + std::to_string(size)) / "vuzUVORIZ_results.dat");
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::vector<double> row;
      for (double x; words >> x;) row.push_back(x);
      // Node number and coordinates, then the fourteen columns.
      if (row.size() == 18 && words.eof()) rows.emplace_back(row.begin() + 4, row.end());
    }
    const std::size_t n = rn.meshNodeCoords.size();
    if (rows.size() > n) rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(n));
    return rows;
  }
  void TearDown() override {
    if (HasFailure() && kMyRank == 0) std::cout << log_.str();
  }

  const std::vector<int>& Owned() const { return rn.rankNodes.at(static_cast<std::size_t>(kMyRank)); }
  double Z(std::size_t p) const { return rn.meshNodeCoords[static_cast<std::size_t>(Owned()[p])][2]; }
  double Own(const parvector<double>& v, std::size_t p) const { return v.slots[static_cast<std::size_t>(kMyRank)][p]; }

  // Every owned node: the potential is phi(z) and, where `e` gives a value,
  // E = (0, 0, e(z)).
  void ExpectField(const std::function<double(double)>& phi, const std::function<bool(double, double&)>& e,
                   double tolerance) {
    const tarrow::FemAll& f = rn.femAll;
    ASSERT_EQ(f.status.message(), "");
    for (std::size_t p = 0; p < Owned().size(); ++p) {
      const double z = Z(p);
      EXPECT_NEAR(Own(f.potential, p), phi(z), tolerance * std::max(1.0, std::abs(phi(z))))
          << "node " << Owned()[p] + 1 << " z " << z;
      double ez = 0;
      if (!e(z, ez)) continue;
      EXPECT_NEAR(Own(f.eField[2], p), ez, tolerance * std::abs(ez)) << "node " << Owned()[p] + 1 << " z " << z;
      EXPECT_NEAR(Own(f.eField[0], p), 0.0, tolerance * std::abs(ez));
      EXPECT_NEAR(Own(f.eField[1], p), 0.0, tolerance * std::abs(ez));
    }
  }

  std::ostringstream log_;
  fs::path home_;
  std::unique_ptr<ReadNew> root_ = std::make_unique<ReadNew>();
  ReadNew& rn = *root_;
};

const fs::path kCases = TD_FIELD_CASES;
const fs::path kExamples = TD_EXAMPLES;

void Capacitor(FieldCases& t) {
  t.ExpectField([](double z) { return 1e5 * z; },
                [](double, double& e) { return e = -1e5, true; }, 1e-8);
  EXPECT_DOUBLE_EQ(t.rn.femAll.time, 2e-6 + 1e-5);
}

TEST_F(FieldCases, Capacitor) {
  ASSERT_EQ(Run(kCases, "capacitor"), 0);
  Capacitor(*this);
}

TEST_F(FieldCases, CapacitorLumped) {
  ASSERT_EQ(Run(kCases, "capacitor_lumped"), 0);
  Capacitor(*this);
}

TEST_F(FieldCases, TwoLayer) {
  ASSERT_EQ(Run(kCases, "two_layer"), 0);
  const double mid = 100.0 * 6.0 / 8.0, h = kGap / 2;
  ExpectField([&](double z) { return z < h ? mid * z / h : mid + (100.0 - mid) * (z - h) / h; },
              [&](double z, double& e) {
                if (std::abs(z - h) < 1e-12) return false;  // the interface nodes see both layers
                e = z < h ? -mid / h : -(100.0 - mid) / h;
                return true;
              },
              1e-8);
}

// The capacitor with a plane wave on its upper body (z >= d/2): E along x,
// travelling along z, 5 V/m at 1e11 Hz. The wave joins the solved field at
// that body's nodes only, B = E / c along y (E x B along the travel), and
// the potential is the capacitor's.
TEST_F(FieldCases, PlaneWave) {
  ASSERT_EQ(Run(kCases, "plane_wave"), 0);
  const double c = 299792458.0, f = 1e11, amplitude = 5.0, t = 2e-6 + 1e-5;
  ASSERT_DOUBLE_EQ(rn.femAll.time, t);
  ExpectField([](double z) { return 1e5 * z; }, [](double, double&) { return false; }, 1e-8);
  const tarrow::FemAll& fa = rn.femAll;
  for (std::size_t p = 0; p < Owned().size(); ++p) {
    const double z = Z(p);
    const double wave = z >= kGap / 2 - 1e-12 ? amplitude * std::sin(2 * std::numbers::pi * f * (t - z / c)) : 0.0;
    EXPECT_NEAR(Own(fa.eField[0], p), wave, 1e-6) << "node " << Owned()[p] + 1 << " z " << z;
    EXPECT_NEAR(Own(fa.eField[1], p), 0.0, 1e-6);
    EXPECT_NEAR(Own(fa.eField[2], p), -1e5, 1e-3);
    EXPECT_NEAR(Own(fa.bField[1], p), wave / c, 1e-14) << "node " << Owned()[p] + 1;
    EXPECT_EQ(Own(fa.bField[0], p), 0.0);
    EXPECT_EQ(Own(fa.bField[2], p), 0.0);
  }
}

// phi0 = 50 sin(pi z / d); per step the factor of its kind.
void Relaxed(FieldCases& t, int subSteps) {
  const double eps = 4.0 * kEps0, sigma = 1e-6;
  double factor = 1.0;
  for (const auto& [steps, dt] : {std::pair{10, 1e-6}, std::pair{5, 4e-6}})
    for (int k = 0; k < steps; ++k) factor *= std::pow(eps / (eps + sigma * dt / subSteps), subSteps);
  t.ExpectField([&](double z) { return factor * 50.0 * std::sin(std::numbers::pi * z / kGap); },
                [](double, double&) { return false; }, 1e-8);
  EXPECT_NEAR(t.rn.femAll.time, 3e-5, 1e-18);
  EXPECT_EQ(t.rn.femAll.stepCount, 5 * subSteps);  // counted from the start of the last interval
}

TEST_F(FieldCases, Relaxation) {
  ASSERT_EQ(Run(kCases, "relaxation"), 0);
  Relaxed(*this, 1);
}

TEST_F(FieldCases, RelaxationScaled) {
  ASSERT_EQ(Run(kCases, "relaxation_scaled"), 0);
  Relaxed(*this, 4);
}

// Series circuit of the two layers (each h thick): with V the electrode at
// the new time, v the interface, implicit steps give
// (eps1 + s1 dt + eps2 + s2 dt) v' = eps1 v + eps2 (v - V) + (eps2 + s2 dt) V'.
TEST_F(FieldCases, BundledExample) {
  ASSERT_EQ(Run(kExamples, "basic"), 0);
  const double e1 = 3.0 * kEps0, s1 = 2.7e-6, e2 = 2.0 * kEps0, s2 = 1e-14, h = kGap / 2;
  const auto ramp = [](double t) { return t < 2e-6 ? 100.0 * t / 2e-6 : 100.0; };
  double v = 0.0, V = 0.0, t = 0.0;
  for (const auto& [steps, dt] : {std::pair{5, 1e-6}, std::pair{5, 1e-5}})
    for (int k = 0; k < steps; ++k) {
      t += dt;
      const double Vn = ramp(t);
      v = (e1 * v + e2 * (v - V) + (e2 + s2 * dt) * Vn) / (e1 + s1 * dt + e2 + s2 * dt);
      V = Vn;
    }
  ExpectField([&](double z) { return z < h ? v * z / h : v + (V - v) * (z - h) / h; },
              [](double, double&) { return false; }, 1e-7);
}

// Column of low breakdown level between the plates: its three inner nodes
// break down with probability 1 at every check, nothing else does, so the
// paths, the counts and the conductivities do not depend on the rank count.
// Each check runs one search, then five passes after the first that finds
// the count unchanged; it ends softened to the post-arc conductivity.
TEST_F(FieldCases, DischargeColumn) {
  ASSERT_EQ(Run(kCases, "discharge_column"), 0);
  const double channel = 1e6, postArc = 1e3, base = 1e-12;
  const auto column = [&](int g) {
    const auto& c = rn.meshNodeCoords[static_cast<std::size_t>(g)];
    return std::abs(c[0] - 5e-4) < 1e-9 && std::abs(c[1] - 5e-4) < 1e-9 && c[2] > 1e-9 && c[2] < kGap - 1e-9;
  };
  const tarrow::FemAll& f = rn.femAll;
  ASSERT_EQ(f.status.message(), "");
  EXPECT_EQ(rn.esd.arcCount, 3);  // the total over the ranks, on every rank
  int mine = 0;
  for (const int j : rn.esd.pathNodes) {
    EXPECT_TRUE(column(Owned()[static_cast<std::size_t>(j)])) << "node " << Owned()[static_cast<std::size_t>(j)] + 1;
    ++mine;
  }
  int found = 0;
  WMPI_Allreduce(&mine, &found, 1, WMPI_INT, WMPI_SUM, WMPI_COMM_WORLD);
  EXPECT_EQ(found, 3);
  for (std::size_t p = 0; p < Owned().size(); ++p) {
    const bool on = column(Owned()[p]);
    EXPECT_EQ(Own(f.arcNode, p), on ? 1.0 : 0.0) << "node " << Owned()[p] + 1;
    EXPECT_EQ(Own(f.sigma, p), on ? postArc : base) << "node " << Owned()[p] + 1;
  }
  // Each path node raises its first element by the post-arc value over four
  // nodes, wherever that element is owned.
  double raise = 0.0;
  for (const double s : f.elementSigma.slots[static_cast<std::size_t>(kMyRank)]) raise += s - base;
  double total = 0.0;
  WMPI_Allreduce(&raise, &total, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  EXPECT_NEAR(total, 3 * postArc / 4, 1e-9);
  const std::string log = log_.str();
  const auto count = [&](const std::string& text) {
    int n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  if (kMyRank == 0) {
    EXPECT_EQ(count("Beginning Discharge Path Check"), 2 * 7);
    EXPECT_EQ(count("Updating Conductivity..."), 2 * 6);
  }
  // The last frame of the results was written inside the loop, before the
  // softening: the channel conductivity and the marker along the path.
  if (kMyRank == 0) {
    const std::vector<std::vector<double>> frame = LastFrame("discharge_column");
    ASSERT_EQ(frame.size(), rn.meshNodeCoords.size());
    for (std::size_t g = 0; g < frame.size(); ++g) {
      const bool on = column(static_cast<int>(g));
      EXPECT_EQ(frame[g][10], on ? channel : base) << "node " << g + 1;
      EXPECT_EQ(frame[g][11], on ? 1.0 : 0.0) << "node " << g + 1;
    }
  }
}

}  // namespace
