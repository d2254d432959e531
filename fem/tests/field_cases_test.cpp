// Case directories with analytic answers, each run through the whole driver
// on the root object (mesh files, partition, set-up, time loop) and then
// checked node by node on every rank: the capacitor's field at every node
// (plates included) with both recoveries, the two-layer dielectric, charge
// relaxation over two intervals with and without conductive scaling, and the
// bundled example (two conducting layers under a time-table electrode),
// whose interface follows the implicit step of its series circuit; a
// discharge path that forms along a column joining the plates; a plane wave
// imposed on one body of the capacitor; the bundled particle case's element
// conductivity from a constant collision frequency. Each case runs on a root
// object of its own; ctest runs each case on 1 to 4 ranks with --gtest_filter.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "driver/Driver.h"
#include "fem/ESD.h"
#include "fem/FemAll.h"
#include "driver/tests/H5ReadBack.h"
#include "fem/tests/ProgramRun.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "plasma/PIC.h"
#include "plasma/Rates.h"
#include "root/ReadNew.h"

namespace {

namespace fs = std::filesystem;

constexpr double kEps0 = 8.8541878128e-12;
constexpr double kGap = 1e-3;  // plate distance of every case, m

class FieldCases : public ::testing::Test {
 public:
  // Runs the case `name` of `from` in a copy every rank shares, named `as`
  // and changed by `edit` on rank 0 first; returns the exit code of the run.
  int Run(const fs::path& from, const std::string& name, const std::function<void(const fs::path&)>& edit = {},
          const std::string& as = {}) {
    int size = 1;
    WMPI_Comm_size(WMPI_COMM_WORLD, &size);
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    dir_ = fs::current_path() / ("case_" + (as.empty() ? name : as) + "_np" + std::to_string(size));
    if (kMyRank == 0) {
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      fs::copy(from / name, dir_, fs::copy_options::recursive);
      if (edit) edit(dir_);
    }
    WMPI_Barrier(WMPI_COMM_WORLD);
    const int rc = fieldtest::RunProgramIn(dir_, log_, runOn_ ? *runOn_ : rn);
    WMPI_Barrier(WMPI_COMM_WORLD);
    return rc;
  }
  // The node rows of the last frame of the text results of the last run: the
  // fourteen columns of the field file.
  std::vector<std::vector<double>> LastFrame() const {
    std::ifstream in(dir_ / "vuzUVORIZ_results.dat");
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
  fs::path dir_;
  std::unique_ptr<ReadNew> root_ = std::make_unique<ReadNew>();
  ReadNew& rn = *root_;
  ReadNew* runOn_ = nullptr;  // another root object for the next run, when set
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

// What the writers put out is what the solver holds: every series of the last
// frame of the text file, or of the HDF5 file (which takes its place), at
// every node each rank owns, is the member it names (or, for J and the energy
// density, the formula over those members). The plane-wave capacitor, made
// conductive so that sigma and J are not zero.
void WrittenSeriesAreTheMembersTheyName(FieldCases& t, bool hdf5) {
  const auto edit = [hdf5](const fs::path& dir) {
    std::ifstream in(dir / "durava.call");
    std::stringstream text;
    text << in.rdbuf();
    std::string call = text.str();
    const std::string plain = "Material 1 = 3.0 0 0 0 0";
    call.replace(call.find(plain), plain.size(), "Material 1 = 3.0 1e-6 0 0 0");
    std::ofstream(dir / "durava.call") << call << (hdf5 ? "HDF5 = 0\n" : "");
  };
  ASSERT_EQ(t.Run(kCases, "plane_wave", edit, hdf5 ? "written_hdf5" : "written_text"), 0);
  const tarrow::FemAll& f = t.rn.femAll;
  ASSERT_EQ(f.status.message(), "");
  const std::size_t n = t.rn.meshNodeCoords.size();

  // The written values of the last frame, one per node, by series name.
  std::function<std::vector<double>(const std::string&, int)> written;
  std::vector<std::vector<double>> frame;
  std::unique_ptr<tarrow::driver::testing::H5Read> h5;
  if (hdf5) {
    h5 = std::make_unique<tarrow::driver::testing::H5Read>((t.dir_ / "DURAVA_results.h5").string());
    ASSERT_GE(h5->file, 0);
    const std::vector<double> times = h5->Doubles("/Times/Time");
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.back(), f.time);
    written = [&](const std::string& name, int) {
      std::vector<double> all;
      if (name == "ArcNode") {
        for (const int m : h5->Ints("/vuzUVORIZ_results/ArcNode")) all.push_back(m);
      } else {
        all = h5->Doubles("/vuzUVORIZ_results/" + name);
      }
      EXPECT_GE(all.size(), n) << name;
      if (all.size() < n) return std::vector<double>(n, NAN);
      return std::vector<double>(all.end() - static_cast<std::ptrdiff_t>(n), all.end());
    };
  } else {
    frame = t.LastFrame();
    ASSERT_EQ(frame.size(), n);
    written = [&](const std::string&, int column) {
      std::vector<double> values;
      for (const auto& row : frame) values.push_back(row[static_cast<std::size_t>(column)]);
      return values;
    };
  }

  struct Series {
    const char* name;
    int column;  // of the text frame
    std::function<double(std::size_t)> member;  // at owned position p
  };
  const auto own = [&](const parvector<double>& v) { return [&v, &t](std::size_t p) { return t.Own(v, p); }; };
  const auto j = [&](int c) { return [&f, c, &t](std::size_t p) { return t.Own(f.sigma, p) * t.Own(f.eField[c], p); }; };
  const std::vector<Series> series{
      {"Potential", 0, own(f.potential)},
      {"Ex", 1, own(f.eField[0])},
      {"Ey", 2, own(f.eField[1])},
      {"Ez", 3, own(f.eField[2])},
      {"Bx", 4, own(f.bField[0])},
      {"By", 5, own(f.bField[1])},
      {"Bz", 6, own(f.bField[2])},
      {"Jx", 7, j(0)},
      {"Jy", 8, j(1)},
      {"Jz", 9, j(2)},
      {"Sigma", 10, own(f.sigma)},
      {"ArcNode", 11, own(f.arcNode)},
      {"EnergyDens", 12,
       [&](std::size_t p) {
         double e2 = 0.0;
         for (int c = 0; c < 3; ++c) e2 += t.Own(f.eField[c], p) * t.Own(f.eField[c], p);
         return 0.5 * kEps0 * e2;
       }},
      {"DuravaDens", 13, [&](std::size_t p) { return -kEps0 * t.Own(f.gradPotential[3], p); }},
  };
  // The text has seven significant digits; HDF5 holds the double (the
  // derived series up to the rounding of the product).
  const double tolerance = hdf5 ? 1e-15 : 5e-7;
  bool conductive = false, waved = false;
  for (const Series& s : series) {
    const std::vector<double> values = written(s.name, s.column);
    for (std::size_t p = 0; p < t.Owned().size(); ++p) {
      const auto g = static_cast<std::size_t>(t.Owned()[p]);
      const double v = s.member(p);
      EXPECT_NEAR(values[g], v, tolerance * std::abs(v)) << s.name << " node " << g + 1;
      conductive |= std::string(s.name) == "Sigma" && v != 0.0;
      waved |= std::string(s.name) == "By" && v != 0.0;
    }
  }
  // Over all ranks: the case is conductive and the wave is in the field.
  int mine[2] = {conductive ? 1 : 0, waved ? 1 : 0}, seen[2] = {0, 0};
  WMPI_Allreduce(mine, seen, 2, WMPI_INT, WMPI_MAX, WMPI_COMM_WORLD);
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 1);
}

TEST_F(FieldCases, WrittenTextSeries) { WrittenSeriesAreTheMembersTheyName(*this, false); }
TEST_F(FieldCases, WrittenHdf5Series) { WrittenSeriesAreTheMembersTheyName(*this, true); }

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

// Rewrites the file `name` of `dir` line by line: `edit` changes a line or
// returns false to drop it; `tail` is appended.
void EditLines(const fs::path& dir, const char* name, const std::function<bool(std::string&)>& edit,
               const std::string& tail = {}) {
  std::ifstream in(dir / name);
  std::ostringstream text;
  for (std::string line; std::getline(in, line);)
    if (edit(line)) text << line << '\n';
  in.close();
  std::ofstream(dir / name) << text.str() << tail;
}

// One elastic rate of particle species `species` on a background gas of
// 1e18 m^-3 at the constant frequency nu: sigma(E) = nu / (n_bg sqrt(2E/m))
// for m the proton's, 40 points a decade from `lowest` eV to 10 keV.
void ConstantFrequencyRates(const fs::path& dir, int species, double nu, double lowest) {
  constexpr double nBg = 1e18, mp = 1.67262192e-27, e = 1.602176634e-19;
  std::ofstream r(dir / "durava.scattering.rates");
  r << "Number of Rates 1\n-\nBackground species 1\n" << nBg << "\n\nRate 1\n\n" << species << " 0 1 -1 -1\n\n\n";
  for (int k = 0; k < 22; ++k) r << (k ? " " : "") << 0;
  r << "\n\n\n";
  const int points = static_cast<int>(std::lround(40.0 * std::log10(1e4 / lowest)));
  for (int k = 0; k <= points; ++k) {
    const double E = lowest * std::pow(10.0, k / 40.0);
    r << E << ' ' << nu / (nBg * std::sqrt(2.0 * E * e / mp)) << '\n';
  }
  r << "-100 -100\n";
}

// A proton plasma colliding elastically with a background gas at a constant
// frequency nu (sigma(E) v = nu / n_bg, tabulated densely from 1 meV to
// 10 keV): the collision pass gives every element with protons nu, and its
// conductivity is its material's plus e^2 n / (m nu), n the element's proton
// density; without the source line it stays the material's (2e-7 S/m in the
// box, 0 in the sphere). The electrons have no rate and add nothing. The
// nodes' conductivity, which the field solve takes, rises with them.
void PicCase(const fs::path& dir, bool conductivity) {
  EditLines(dir, "durava.call", [](std::string& line) {
    if (line.starts_with("Intervals =")) line = "Intervals = 2";
    if (line.starts_with("Material 1 =")) line = "Material 1 = 1.0 2e-7 0 0 0";
    return true;
  }, std::string("Import Fluid Rates = True\nPIC_Particle_Scatter = False\n") +
     (conductivity ? "Source 2 = PIC_Conductivity\n" : ""));
  ConstantFrequencyRates(dir, 2, 1e6, 1e-3);
}

TEST_F(FieldCases, PicConductivity) {
  constexpr double nu = 1e6, mp = 1.67262192e-27, e = 1.602176634e-19;
  auto plain = std::make_unique<ReadNew>();
  runOn_ = plain.get();
  ASSERT_EQ(Run(kExamples, "pic-sphere", [](const fs::path& d) { PicCase(d, false); }, "pic_plain"), 0);
  runOn_ = nullptr;
  const auto me = static_cast<std::size_t>(kMyRank);
  const std::vector<double> material = plain->femAll.elementSigma.slots.at(me);
  const std::vector<double> materialNodes = plain->femAll.sigma.slots.at(me);
  ASSERT_EQ(Run(kExamples, "pic-sphere", [](const fs::path& d) { PicCase(d, true); }, "pic_conductivity"), 0);
  const tarrow::FemAll& f = rn.femAll;
  ASSERT_EQ(f.status.message(), "");
  const std::vector<double>& sigma = f.elementSigma.slots.at(me);
  const std::vector<double>& n = rn.particleDensities.at(2).slots.at(me);
  ASSERT_EQ(sigma.size(), material.size());
  const std::vector<double>& frequency = rn.rates.picCollisionFrequency.at(1).slots.at(me);
  int plasma = 0, conducting = 0;
  for (std::size_t j = 0; j < material.size(); ++j) {
    EXPECT_TRUE(material[j] == 0.0 || material[j] == 2e-7) << "element slot " << j << ": " << material[j];
    conducting += material[j] > 0.0;
    const double want = material[j] + e * e * n.at(j) / (mp * nu);
    EXPECT_NEAR(sigma[j], want, 0.02 * want + 1e-30) << "element slot " << j;
    if (n[j] <= 0.0) continue;
    ++plasma;
    EXPECT_NEAR(frequency.at(j), nu, 0.02 * nu) << "element slot " << j;
  }
  EXPECT_GT(plasma, 0);
  EXPECT_GT(conducting, 0);
  // The field solve's nodal conductivity rises by the mean of its elements'
  // plasma values: above the material's, below it plus the largest of them.
  double most = 0.0;
  for (std::size_t j = 0; j < material.size(); ++j) most = std::max(most, sigma[j] - material[j]);
  const std::vector<double>& nodes = f.sigma.slots.at(me);
  ASSERT_EQ(nodes.size(), materialNodes.size());
  int raised = 0;
  ASSERT_LE(Owned().size(), nodes.size());
  for (std::size_t i = 0; i < Owned().size(); ++i) {
    EXPECT_GE(nodes[i], materialNodes[i]) << "node " << Owned()[i] + 1;
    EXPECT_LE(nodes[i], materialNodes[i] + most * 1.000001) << "node " << Owned()[i] + 1;
    raised += nodes[i] > materialNodes[i] + 1e-3 * most;
  }
  EXPECT_GT(raised, 0);
}

// The uniform proton plasma of examples/pic-conducting-plasma: n = 1e12
// m^-3 colliding at nu = 1e6 /s, so sigma = e^2 n / (m nu). Each step's
// implicit field solve scales the potential's sine mode by
// eps0 / (eps0 + sigma dt); the conductivity that a frame's five steps took,
// recovered from that, is sigma within 2 %. Without the source line the
// plasma adds nothing and the charge stays.
constexpr double kProtonMass = 1.67262192e-27, kCharge = 1.602176634e-19;

// Amplitudes of the potential's sine mode in each frame of the text results
// (control rank): the projection of the frame's nodes on sin(pi z / d).
std::vector<double> ModeAmplitudes(const fs::path& dir, std::size_t nodes) {
  std::ifstream in(dir / "vuzUVORIZ_results.dat");
  std::vector<double> amplitudes;
  double a = 0.0, norm = 0.0;
  std::size_t rows = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<double> row;
    for (double x; words >> x;) row.push_back(x);
    if (row.size() != 18 || !words.eof()) continue;
    const double s = std::sin(std::numbers::pi * row[3] / kGap);
    a += row[4] * s;
    norm += s * s;
    if (++rows % nodes == 0) {
      amplitudes.push_back(a / norm);
      a = norm = 0.0;
    }
  }
  return amplitudes;
}

TEST_F(FieldCases, PicRelaxation) {
  constexpr double nu = 1e6, n = 1e12, dt = 1e-7, amplitude = 1e-5;
  const double sigma = kCharge * kCharge * n / (kProtonMass * nu);
  ASSERT_EQ(Run(kExamples, "pic-conducting-plasma"), 0);
  ASSERT_EQ(rn.femAll.status.message(), "");
  if (kMyRank == 0) {
    const std::vector<double> a = ModeAmplitudes(dir_, rn.meshNodeCoords.size());
    ASSERT_EQ(a.size(), 4u);  // after steps 1, 6, 11 and 16
    // The first step's solve comes before its particle pass, whose collision
    // frequencies give the conductivity: the mode is still the initial one.
    EXPECT_NEAR(a[0], amplitude, 1e-6 * amplitude);
    for (std::size_t k = 1; k < a.size(); ++k) {
      const double perStep = std::pow(a[k] / a[k - 1], 1.0 / 5.0);
      EXPECT_NEAR(kEps0 * (1.0 / perStep - 1.0) / dt, sigma, 0.02 * sigma) << "frame " << k + 1;
    }
    EXPECT_GT(a.back(), 0.0);
    EXPECT_LT(a.back(), 0.15 * amplitude);
  }
  auto plain = std::make_unique<ReadNew>();
  runOn_ = plain.get();
  ASSERT_EQ(Run(kExamples, "pic-conducting-plasma", [](const fs::path& d) {
              EditLines(d, "durava.call", [](std::string& line) { return !line.starts_with("Source 1 ="); });
            }, "pic_relaxation_plain"), 0);
  runOn_ = nullptr;
  if (kMyRank == 0) {
    const std::vector<double> a = ModeAmplitudes(dir_, plain->meshNodeCoords.size());
    ASSERT_EQ(a.size(), 4u);
    EXPECT_NEAR(a[0], amplitude, 1e-6 * amplitude);
    for (const double x : a) EXPECT_NEAR(x, a[0], 1e-9 * a[0]);
  }
}

// The same plasma, cold (1e-5 eV), between plates 0.104 mV apart and
// scattered particle by particle: each collision sends a proton off in an
// isotropic direction, so the mean velocity relaxes at nu to the mobility
// drift mu E = e E / (m nu) = 10 m/s against the field's push. The mean over
// the protons in the middle of the gap, which the walls have not reached,
// is mu E (1 - exp(-nu t)) within four of its standard errors.
void DriftCase(const fs::path& dir) {
  EditLines(dir, "durava.call", [](std::string& line) {
    if (line.starts_with("PIC_Particle_Scatter") || line.starts_with("Source 1 =")) return false;
    if (line.starts_with("Boundary 2 =")) line = "Boundary 2 = 1.04396e-4";
    if (line.starts_with("PIC_Fixed_DT")) line = "PIC_Fixed_DT = 1e-8";
    if (line.starts_with("Intervals =")) line = "Intervals = 40";
    if (line.starts_with("Output =")) line = "Output = 40";
    return true;
  });
  fs::remove(dir / "fem_initial.dat");
  EditLines(dir, "environmentsP.dat", [](std::string& line) {
    if (line.starts_with("temperature")) line = "temperature 1e-5";
    return true;
  });
  // Down to 1e-12 eV: the collisions cool the protons towards the drift's
  // own energy, 5e-7 eV, and a proton below the table would stop colliding.
  ConstantFrequencyRates(dir, 1, 1e6, 1e-12);
}

TEST_F(FieldCases, PicDrift) {
  constexpr double nu = 1e6, field = -1.04396e-4 / kGap, t = 40 * 1e-7;
  const double drift = kCharge * field / (kProtonMass * nu) * (1.0 - std::exp(-nu * t));
  ASSERT_EQ(Run(kExamples, "pic-conducting-plasma", DriftCase, "pic_drift"), 0);
  ASSERT_EQ(rn.femAll.status.message(), "");
  const tarrow::ParticleStore& s = rn.pic.store;
  // Weight, its square, weighted velocity and its square over the middle of
  // the gap.
  double mine[4] = {}, sums[4] = {};
  for (int i = s.firstIndex; i < s.particleCount; ++i) {
    const auto j = static_cast<std::size_t>(i);
    if (s.element[j] < 0 || !s.alive[j] || s.z[j] < 0.3 * kGap || s.z[j] > 0.7 * kGap) continue;
    const double w = s.weight[j] * s.speedFactor[j];
    mine[0] += w;
    mine[1] += w * w;
    mine[2] += w * s.vz[j];
    mine[3] += w * s.vz[j] * s.vz[j];
  }
  WMPI_Allreduce(mine, sums, 4, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  ASSERT_GT(sums[0], 0.0);
  const double mean = sums[2] / sums[0];
  const double count = sums[0] * sums[0] / sums[1];  // the effective count of unequal weights
  const double error = std::sqrt((sums[3] / sums[0] - mean * mean) / count);
  EXPECT_LT(error, 0.02 * std::abs(drift));  // the check can see a 10 % fault
  EXPECT_NEAR(mean, drift, 4.0 * error) << "count " << count;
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
    const std::vector<std::vector<double>> frame = LastFrame();
    ASSERT_EQ(frame.size(), rn.meshNodeCoords.size());
    for (std::size_t g = 0; g < frame.size(); ++g) {
      const bool on = column(static_cast<int>(g));
      EXPECT_EQ(frame[g][10], on ? channel : base) << "node " << g + 1;
      EXPECT_EQ(frame[g][11], on ? 1.0 : 0.0) << "node " << g + 1;
    }
  }
}

}  // namespace
