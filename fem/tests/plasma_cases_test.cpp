// The plasma terms of the potential equation through the whole program, on
// the column of examples/pic-screening: a plate at phi0 in a plasma of
// 1e12 m^-3 at 1 eV, ten Debye lengths from a conducting wall of the surface
// model. Checked against closed forms: Boltzmann electrons screen a plate far
// below their temperature as phi0 sinh((L - z)/lambda) / sinh(L/lambda),
// lambda = sqrt(eps0 kTe / (n e^2)), with the ions of the environment (with
// and without particles) or of the particles alone; the nonlinear screening
// of ions near their temperature follows a fine one-dimensional reference;
// and in the hybrid form the wall takes the environment's current beside the
// particles' hits. ctest runs each case on 1 to 4 ranks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "fem/tests/PoissonLine.h"
#include "fem/tests/ProgramRun.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "root/ReadNew.h"

namespace {

namespace fs = std::filesystem;

constexpr double kEps0 = 8.8541878128e-12, kCharge = 1.602176634e-19, kElectronMass = 9.1093837015e-31;
constexpr double kDensity = 1e12, kTemperature = 1.0, kLength = 0.07434;
const double kDebye = std::sqrt(kEps0 * kTemperature / (kDensity * kCharge));  // 7.434e-3 m
const fs::path kCase = fs::path(TD_EXAMPLES) / "pic-screening";

// Each (start, line) pair replaces the lines of `file` that start with
// `start` by `line`, or drops them when `line` is empty.
using Changes = std::vector<std::pair<std::string, std::string>>;
void Change(const fs::path& file, const Changes& changes) {
  std::ifstream in(file);
  std::ostringstream out;
  for (std::string line; std::getline(in, line);) {
    for (const auto& [start, to] : changes)
      if (line.starts_with(start)) line = to;
    if (!line.empty()) out << line << '\n';
  }
  in.close();
  std::ofstream(file) << out.str();
}

// Files written whole, for the species of a variant.
void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

const std::string kIonsAndElectrons =
    "SEY_Form 1\nEnvironments 2 0 0 0 00\nElectrons\nDensity 1e12\nTemperature 1\nSpecies 1 0 1 1\n"
    "Protons\nDensity 1e12\nTemperature 1\nSpecies 2 0 1 1\n";
// A particle species too thin to count beside the environment's ions.
const std::string kFewParticles = "Particle Environments 1 1 1\nEnv 1 2000 0 0 0\nDensity\ndensity 1e6\n"
                                  "temperature 1\nspecies 2 0 1 1\n";

// Without particles: the model's lines go with the run-file switch.
void WithoutParticles(const fs::path& dir) {
  Change(dir / "globalSim.dat", {{"Models", "Models PIC FALSE fluid FALSE"}});
  Change(dir / "durava.call",
         {{"PIC_Body", ""}, {"PIC_Loss_Surface", ""}, {"PIC_Fixed_DT", ""}, {"PIC_Hybrid", ""}});
}

class PlasmaCases : public ::testing::Test {
 public:
  // Runs a copy of the case, named `as` and changed by `edit` on rank 0 first;
  // returns the exit code.
  int Run(const std::string& as, const std::function<void(const fs::path&)>& edit) {
    int size = 1;
    WMPI_Comm_size(WMPI_COMM_WORLD, &size);
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    dir_ = fs::current_path() / ("plasma_" + as + "_np" + std::to_string(size));
    if (kMyRank == 0) {
      fs::remove_all(dir_);
      fs::copy(kCase, dir_, fs::copy_options::recursive);
      if (edit) edit(dir_);
    }
    WMPI_Barrier(WMPI_COMM_WORLD);
    root_ = std::make_unique<ReadNew>();
    const int rc = fieldtest::RunProgramIn(dir_, log_, *root_);
    WMPI_Barrier(WMPI_COMM_WORLD);
    return rc;
  }
  // The largest |phi - expected(z)| / max(|expected(z)|, floor) over the
  // nodes with z at most `depth`, on every rank.
  double Deviation(const std::function<double(double)>& expected, double depth, double floor = 0.0) const {
    const ReadNew& rn = *root_;
    const auto me = static_cast<std::size_t>(kMyRank);
    const std::vector<int>& owned = rn.rankNodes.at(me);
    double worst = 0.0;
    for (std::size_t p = 0; p < owned.size(); ++p) {
      const double z = rn.meshNodeCoords[static_cast<std::size_t>(owned[p])][2];
      if (z > depth) continue;
      const double phi = rn.femAll.potential.slots[me][p];
      worst = std::max(worst, std::abs(phi - expected(z)) / std::max(std::abs(expected(z)), floor));
    }
    double all = 0.0;
    WMPI_Allreduce(&worst, &all, 1, WMPI_DOUBLE, WMPI_MAX, WMPI_COMM_WORLD);
    return all;
  }
  void TearDown() override {
    if (HasFailure() && kMyRank == 0) std::cout << log_.str();
  }

  std::ostringstream log_;
  fs::path dir_;
  std::unique_ptr<ReadNew> root_;
};

// The linear screening between the plate at phi0 and the wall at 0.
double Screened(double z, double phi0) { return phi0 * std::sinh((kLength - z) / kDebye) / std::sinh(kLength / kDebye); }

void FirstStep(const fs::path& dir) {
  Change(dir / "durava.call", {{"Intervals", "Intervals = 1"}});
  Change(dir / "timeSteps.dat", {{"Number Steps", "Number Steps 1"}, {"End Time", "End Time 1e-8"}});
}

// The environment's ions, with the particles (hybrid) and without them, at
// the first step (the wall is still at 0 V): within 2 % down to 3 Debye
// lengths, where the potential has fallen to a twentieth. Without the plasma
// line the potential is the vacuum's straight line.
TEST_F(PlasmaCases, BarometricElectronsScreenThePlateOverTheDebyeLength) {
  for (const bool particles : {true, false}) {
    SCOPED_TRACE(particles ? "with particles" : "without particles");
    ASSERT_EQ(Run(particles ? "environment_ions" : "no_particles",
                  [&](const fs::path& d) {
                    FirstStep(d);
                    Write(d / "environments.dat", kIonsAndElectrons);
                    Write(d / "environmentsP.dat", kFewParticles);
                    if (!particles) WithoutParticles(d);
                  }),
              0);
    ASSERT_EQ(root_->femAll.status.message(), "");
    EXPECT_TRUE(root_->femAll.potentialConfig.barometricForm);
    EXPECT_LT(Deviation([](double z) { return Screened(z, 1e-3); }, 3 * kDebye), 0.02);
  }
  ASSERT_EQ(Run("vacuum",
                [](const fs::path& d) {
                  FirstStep(d);
                  Write(d / "environments.dat", kIonsAndElectrons);
                  Write(d / "environmentsP.dat", kFewParticles);
                  Change(d / "durava.call", {{"Source 1", ""}, {"Body 1", "Body 1 = 0 1"}});
                }),
            0);
  EXPECT_LT(Deviation([](double z) { return 1e-3 * (1 - z / kLength); }, 0.9 * kLength), 1e-6);
}

// The particles' protons alone against the Boltzmann electrons (the case as
// bundled, at its first step): their node densities stand for the ions, the
// screening holds within 5 % (the particles' sampling).
TEST_F(PlasmaCases, BarometricElectronsScreenWithTheParticleIons) {
  ASSERT_EQ(Run("particle_ions", FirstStep), 0);
  ASSERT_EQ(root_->femAll.status.message(), "");
  EXPECT_LT(Deviation([](double z) { return Screened(z, 1e-3); }, 3 * kDebye), 0.05);
}

// Protons of the environment at 0.4 V from a plate at 1 eV screen less than
// linearly, by -eps0 phi / (L^2 (1 + sqrt(4 pi) |phi / T|^1.5)) with the
// model's Debye length L = 7.43 m sqrt(T / 1 eV) / sqrt(n / 1e6 m^-3); taken
// about the present potential at each step, the potential reaches the
// solution of the nonlinear Poisson line within 1 % of the plate's (steps
// short enough that the wall stays at 0 V).
TEST_F(PlasmaCases, NonlinearScreeningReachesThePoissonLine) {
  constexpr double V0 = 0.4, L = 7.43e-3;
  const auto edit = [](bool particles) {
    return [particles](const fs::path& d) {
      Change(d / "durava.call", {{"Source 1", "Source 1 = PIC_Nonlinear"},
                                 {"Boundary 1", "Boundary 1 = 0.4"},
                                 {"PIC_Fixed_DT", "PIC_Fixed_DT = 1e-11"},
                                 {"Sizes", "Sizes = 1e-11"},
                                 {"Intervals", "Intervals = 30"}});
      Change(d / "timeSteps.dat",
             {{"First Step", "First Step 1e-11"}, {"Largest Step", "Largest Step 1e-11"},
              {"Number Steps", "Number Steps 30"}, {"End Time", "End Time 3e-10"}});
      Write(d / "environments.dat", "SEY_Form 1\nEnvironments 1 0 0 0 00\nProtons\nDensity 1e12\nTemperature 1\n"
                                    "Species 2 0 1 1\n");
      Write(d / "environmentsP.dat", kFewParticles);
      if (!particles) WithoutParticles(d);
    };
  };
  const double a = std::sqrt(4 * std::numbers::pi), s = L / kLength;
  const auto P = [&](double phi) { return std::pow(std::abs(phi / kTemperature), 1.5); };
  const int fine = 4000;
  double z = 0.0;
  const std::vector<double> reference = fieldtest::PoissonLine(
      fine, V0, 0.0, [&](double phi) { return -phi / (s * s * (1 + a * P(phi))); },
      [&](double phi) { return -(1 + a * P(phi) - 1.5 * a * P(phi)) / (s * s * (1 + a * P(phi)) * (1 + a * P(phi))); },
      z);
  const auto at = [&](double x) {
    const double j = x / kLength * fine;
    const auto k = static_cast<std::size_t>(std::min(std::floor(j), fine - 1.0));
    return reference[k] + (j - static_cast<double>(k)) * (reference[k + 1] - reference[k]);
  };
  for (const bool particles : {true, false}) {
    SCOPED_TRACE(particles ? "with particles" : "without particles");
    ASSERT_EQ(Run(particles ? "nonlinear" : "nonlinear_no_particles", edit(particles)), 0);
    ASSERT_EQ(root_->femAll.status.message(), "");
    EXPECT_TRUE(root_->femAll.potentialConfig.nonlinearForm);
    // Below a twentieth of the plate's the deviation is measured against that.
    EXPECT_LT(Deviation(at, 3 * L, 0.05 * V0), 0.01);
    // The linear screening is far from it.
    EXPECT_GT(Deviation([&](double x) { return V0 * std::exp(-x / L); }, 3 * L, 0.05 * V0), 0.1);
  }
}

// Hybrid surface charging, the case as bundled (20 steps): each step the
// wall's charge by Gauss's law (eps0 E_n A summed over its elements) grows by
// the charge of the particles' hits plus the environment electrons' current
// J(V) = -e n sqrt(kTe / (2 pi m)) exp(V / Te) over the wall's area and the
// step. The surface step is implicit, linearised about the potential V before
// it: J(V) + J'(V) dV, J' the surface model's difference quotient (central
// over +-0.01 V above -0.01 V, from 0 V below).
TEST_F(PlasmaCases, HybridChargingAddsTheEnvironmentCurrentToTheHits) {
  ASSERT_EQ(Run("hybrid_charging", {}), 0);
  ASSERT_EQ(root_->femAll.status.message(), "");
  if (kMyRank != 0) return;
  constexpr std::size_t steps = 20;
  constexpr double dt = 1e-8;
  const double side = 2 * kLength / 40, area = side * side;
  std::vector<double> hits;
  std::istringstream log(log_.str());
  for (std::string line; std::getline(log, line);)
    if (line.starts_with("PIC surface hits: ")) {
      std::istringstream words(line.substr(18));
      double n = 0, q = 0;
      std::string unit;
      words >> n >> unit >> q;
      hits.push_back(q);
    }
  std::vector<double> potentials{0.0}, charges{0.0};
  std::ifstream plot(dir_ / "simple_plot.dat");
  for (double t, low, high, mean; plot >> t >> low >> high >> mean;) potentials.push_back(low);
  std::ifstream results(dir_ / "tarrowSURF_results.dat");
  bool rows = false;
  for (std::string line; std::getline(results, line);) {
    if (line.starts_with("Current time: ")) charges.push_back(0.0), rows = false;
    if (line.starts_with("Material")) rows = true;
    std::istringstream words(line);
    std::string material;
    double potential = 0, field = 0;
    if (rows && words >> material >> potential >> field) charges.back() += kEps0 * field * area / 8;
  }
  ASSERT_EQ(hits.size(), steps);
  ASSERT_EQ(potentials.size(), steps + 1);
  ASSERT_EQ(charges.size(), steps + 1);
  const double j0 = kCharge * kDensity * std::sqrt(kCharge * kTemperature / (2 * std::numbers::pi * kElectronMass));
  const auto J = [&](double V) { return V > 0 ? -j0 * (1 + V / kTemperature) : -j0 * std::exp(V / kTemperature); };
  const auto slope = [&](double V) { return V > -0.01 ? (J(V + 0.01) - J(V - 0.01)) / 0.02 : (J(V) - J(0.0)) / V; };
  double hitCharge = 0.0, tolerance = 0.0;
  for (std::size_t k = 1; k <= steps; ++k) {
    const double V = potentials[k - 1];
    ASSERT_GT(V, -10.0);
    const double environment = (J(V) + slope(V) * (potentials[k] - V)) * area * dt;
    const double allowed = 1e-4 * std::abs(environment);
    EXPECT_NEAR(charges[k] - charges[k - 1], environment + hits[k - 1], allowed) << "step " << k;
    hitCharge += hits[k - 1];
    tolerance += allowed;
  }
  // The hits are a part of the sum that the check sees.
  EXPECT_GT(hitCharge, 10 * tolerance);
}

}  // namespace
