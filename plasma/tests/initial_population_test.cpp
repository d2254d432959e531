// The particle set-up in process on a test root through the driver's port,
// on 1 to 4 ranks: two species loaded into a sphere in a box keep the
// requested densities to rounding, the keyed draws make the same particles
// on any rank count, and a bad input file fails the set-up on every rank.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/Globals.h"
#include "fem/tests/RootCase.h"
#include "plasma/PIC.h"
#include "plasma/PicConstants.h"
#include "plasma/tests/TetBox.h"
#include "root/ReadNew.h"
#include "root/RootObjectPort.h"
#include "surface/MeshInitialize.h"

namespace tarrow {
namespace {

using fieldtest::InDirectory;

constexpr double kDensity[2] = {3e11, 1e11};

const std::string kEnvironments =
    "Particle Environments 1 1 1\n"
    "Env 2 200000 0 0 0 0\n"
    "Density\ndensity 3e11\ntemperature 10\nspecies 1 0 1 1\n"
    "Density\ndensity 1e11\ntemperature 2\nspecies 2 0 1 1\n";

// A box of n^3 cubes of side 1/n with the tetrahedra whose centre lies
// within `radius` of the box centre taken out: a sphere in a box.
test::TetBox SphereInBox(int n, double radius) {
  test::TetBox b(n, n, n, 1.0 / n);
  std::vector<std::vector<int>> kept;
  std::vector<double> volumes;
  std::vector<int> renumber(b.elements.size(), -1);
  for (std::size_t e = 0; e < b.elements.size(); ++e) {
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k)
      for (int a = 0; a < 3; ++a) c[a] += b.nodes[static_cast<std::size_t>(b.elements[e][static_cast<std::size_t>(k)])][static_cast<std::size_t>(a)] / 4;
    const double r2 = (c[0] - 0.5) * (c[0] - 0.5) + (c[1] - 0.5) * (c[1] - 0.5) + (c[2] - 0.5) * (c[2] - 0.5);
    if (r2 < radius * radius) continue;
    renumber[e] = static_cast<int>(kept.size());
    kept.push_back(b.elements[e]);
    volumes.push_back(b.volumes[e]);
  }
  b.elements = kept;
  b.volumes = volumes;
  for (int& p : b.parents) p = renumber[static_cast<std::size_t>(p)];
  return b;
}

// A root over `mesh`, its elements in `parts` blocks (block r to rank r),
// both species in body 0, and the keyed draws.
std::unique_ptr<ReadNew> CaseRoot(const test::TetBox& mesh, int parts, bool wholeHere) {
  auto rn = std::make_unique<ReadNew>();
  rn->meshNodeCoords = mesh.nodes;
  rn->volumeElements = mesh.elements;
  rn->elementVolumes = mesh.volumes;
  rn->boundaryElements = mesh.boundary;
  rn->boundaryParents = mesh.parents;
  const std::size_t ne = mesh.elements.size();
  rn->picRankElements.assign(static_cast<std::size_t>(kWorldSize), {});
  for (std::size_t e = 0; e < ne; ++e) {
    const int r = wholeHere ? kMyRank : static_cast<int>(e * static_cast<std::size_t>(parts) / ne);
    rn->picElementRank[static_cast<int>(e)] = r;
    rn->picRankElements[static_cast<std::size_t>(r)].push_back(static_cast<int>(e));
  }
  rn->environmentCount = 2;
  rn->picBodySpecies = {{1, 2}};
  rn->picBodyValues = {{0.0, 0.0}};
  rn->picBodyHasSpecial = {0};
  rn->pic.keyedSeed = 20240611u;
  return rn;
}

double Sum(double x) {
  double s = 0.0;
  WMPI_Allreduce(&x, &s, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  return s;
}

// Compensated sums (Neumaier), so that the check sees the loading's rounding
// and not that of the check: each rank's sum and its correction travel together.
struct Exact {
  double sum = 0.0, carry = 0.0;
  void Add(double x) {
    const double t = sum + x;
    carry += std::abs(sum) >= std::abs(x) ? (sum - t) + x : (x - t) + sum;
    sum = t;
  }
  double OverRanks() const {
    std::vector<double> all(2 * static_cast<std::size_t>(kWorldSize));
    const double mine[2] = {sum, carry};
    WMPI_Allgather(mine, 2, WMPI_DOUBLE, all.data(), 2, WMPI_DOUBLE, WMPI_COMM_WORLD);
    Exact e;
    for (std::size_t r = 0; r < all.size(); r += 2) {
      e.Add(all[r]);
      e.Add(all[r + 1]);
    }
    return e.sum + e.carry;
  }
};

// An exact, order-free digest of a population: the sum modulo 2^64 of a
// mix of each particle's key and the bits of its position, velocity and weight.
std::uint64_t Digest(const ParticleStore& s) {
  std::uint64_t d = 0;
  for (int j = 0; j < s.particleCount; ++j) {
    const auto u = static_cast<std::size_t>(j);
    std::uint64_t h = s.key[u] * 0x9E3779B97F4A7C15ull;
    for (double v : {s.x[u], s.y[u], s.z[u], s.vx[u], s.vy[u], s.vz[u], s.weight[u]}) {
      std::uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      h = (h ^ bits) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
    }
    d += h;
  }
  return d;
}

class PicSetUpOnRoot : public ::testing::Test {
 protected:
  PicSetUpOnRoot()
      : savedComm_(kFEMComm), savedLog_(kGCout), savedRank_(kMyRank), savedSize_(kWorldSize), savedGroup_(kLocalFEMRank) {
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
    kLocalFEMRank = kWorldSize;
    kFEMComm = WMPI_COMM_WORLD;
    kGCout = &log_;
  }
  ~PicSetUpOnRoot() override {
    kFEMComm = savedComm_;
    kGCout = savedLog_;
    kMyRank = savedRank_;
    kWorldSize = savedSize_;
    kLocalFEMRank = savedGroup_;
  }
  std::ostringstream log_;

 private:
  WMPI_Handle savedComm_;
  std::ostream* savedLog_;
  int savedRank_, savedSize_, savedGroup_;
};

TEST_F(PicSetUpOnRoot, TwoSpeciesInASphereInABoxKeepTheirDensity) {
  InDirectory dir("sum");
  dir.Write("environmentsP.dat", kEnvironments);
  const test::TetBox mesh = SphereInBox(26, 0.2);
  ASSERT_GT(mesh.elements.size(), 100000u);
  auto rn = CaseRoot(mesh, kWorldSize, false);
  driver::SolverPort port = driver::RootObjectPort(*rn);
  port.run(driver::Call::PICInit);
  ASSERT_TRUE(rn->pic.status.ok()) << rn->pic.status.message();
  port.run(driver::Call::InitialDensity);
  ASSERT_TRUE(port.status().ok());

  const ParticleStore& s = rn->pic.store;
  const std::vector<int>& targets = rn->pic.model.targets;
  ASSERT_EQ(targets, (std::vector<int>{2, 2}));  // 100000 per species over ~1e5 elements, up to even
  for (int j = 0; j < 2; ++j) {
    Exact w;
    double n = 0.0;
    for (int p = 0; p < s.particleCount; ++p)
      if (s.environment[static_cast<std::size_t>(p)] == j) {
        w.Add(s.weight[static_cast<std::size_t>(p)]);
        n += 1.0;
      }
    Exact nv;
    for (double v : mesh.volumes) nv.Add(kDensity[j] * v);
    const double expected = nv.sum + nv.carry;
    EXPECT_NEAR(w.OverRanks(), expected, 1e-12 * expected) << "species " << j;
    EXPECT_EQ(Sum(n), 2.0 * static_cast<double>(mesh.elements.size())) << "species " << j;
    // Per element: sum of weights over V is the density, from the moments.
    for (std::size_t k = 0; k < rn->pic.moments.density[j + 1].size(); ++k)
      ASSERT_NEAR(rn->pic.moments.density[j + 1][k], kDensity[j], 1e-12 * kDensity[j]);
  }
  EXPECT_NE(log_.str().find("Particle Count: " + std::to_string(s.particleCount)), std::string::npos);
}

TEST_F(PicSetUpOnRoot, KeyedDrawsMakeTheSameParticlesOnAnyRankCount) {
  InDirectory dir("keyed");
  dir.Write("environmentsP.dat", kEnvironments);
  const test::TetBox mesh(6, 6, 6, 1.0 / 6);
  auto spread = CaseRoot(mesh, kWorldSize, false);
  driver::SolverPort port = driver::RootObjectPort(*spread);
  port.run(driver::Call::PICInit);
  port.run(driver::Call::InitialDensity);
  ASSERT_TRUE(port.status().ok());
  std::uint64_t mine = Digest(spread->pic.store), all = 0;
  // Sums modulo 2^64 over the ranks, exactly.
  std::vector<std::uint64_t> each(static_cast<std::size_t>(kWorldSize));
  WMPI_Allgather(&mine, 8, WMPI_CHAR, each.data(), 8, WMPI_CHAR, WMPI_COMM_WORLD);
  for (std::uint64_t x : each) all += x;

  // The whole mesh on this rank alone: the population of one rank.
  auto whole = CaseRoot(mesh, 1, true);
  driver::SolverPort one = driver::RootObjectPort(*whole);
  one.run(driver::Call::PICInit);
  one.run(driver::Call::InitialDensity);
  const std::vector<int>& t = whole->pic.model.targets;
  EXPECT_EQ(t, (std::vector<int>{78, 78}));  // 100000 / 1296 elements, up to even
  EXPECT_EQ(whole->pic.store.particleCount, (t[0] + t[1]) * 6 * 6 * 6 * 6);
  EXPECT_EQ(all, Digest(whole->pic.store));
  EXPECT_EQ(Sum(spread->pic.store.particleCount), static_cast<double>(whole->pic.store.particleCount));
  // The loading on a 6^3 box: mean energy maxwellMean kT within 3 sigma, zero mean velocity.
  const ParticleStore& s = whole->pic.store;
  double energy = 0.0, e2 = 0.0, vx = 0.0, speed = 0.0, count = 0.0;
  for (int p = 0; p < s.particleCount; ++p) {
    const auto u = static_cast<std::size_t>(p);
    if (s.environment[u] != 0) continue;
    const double v2 = s.vx[u] * s.vx[u] + s.vy[u] * s.vy[u] + s.vz[u] * s.vz[u];
    const double E = (1.0 / std::sqrt(1.0 - v2 / clightSq) - 1.0) * s.mass[u] * clightSq;
    energy += E;
    e2 += E * E;
    vx += s.vx[u];
    speed += std::sqrt(v2);
    count += 1.0;
  }
  // sigma of the loading's mean and of the calibration's 10000 draws.
  const double mean = energy / count, variance = e2 / count - mean * mean;
  const double sigma = std::sqrt(variance / count + variance / 10000.0);
  const double expected = whole->pic.model.maxwellMean * 10.0 * keDurava;
  EXPECT_NEAR(mean, expected, 3.0 * sigma);
  // Pairs of opposite velocities: zero to the rounding of the sum (the store
  // holds the partners apart, in creation-key order); an unpaired loading
  // would be off by about the mean speed / sqrt(count).
  EXPECT_NEAR(vx / count, 0.0, 1e-14 * speed / count);
}

TEST_F(PicSetUpOnRoot, BadInputFailsTheSetUpOnEveryRankAndWritesNothing) {
  struct Case {
    const char* what;
    std::string environments, initial;
    const char* message;
  } cases[] = {
      {"environment block cut short", "Particle Environments 1 1 1\nEnv 2 200000 0 0 0 0\nDensity\ndensity 3e11\n", "",
       "Error in environmentsP.dat, line 5: the file ends inside the block of environment 1"},
      {"short pic_initial.dat", kEnvironments, "0 0 0 1 1 1 1 1 1 1e11 0 0 0 1 1e11 0 0 0 1\n",
       "Error in pic_initial.dat, line 2: the file ends after 1 lines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InDirectory dir("bad");
    dir.Write("environmentsP.dat", c.environments);
    if (!c.initial.empty()) dir.Write("pic_initial.dat", c.initial);
    dir.Write("vuzUVORIZ_results.dat", "an earlier run's results\n");
    dir.Write("simple_plot_pic_dens.dat", "an earlier run's plot\n");
    const test::TetBox mesh(2, 2, 2, 0.5);
    auto rn = CaseRoot(mesh, kWorldSize, false);
    driver::SolverPort port = driver::RootObjectPort(*rn);
    port.run(driver::Call::PICInit);
    const RunStatus agreed = Agree(WMPI_COMM_WORLD, port.status());
    ASSERT_FALSE(agreed.ok());
    EXPECT_NE(agreed.message().find(c.message), std::string::npos) << agreed.message();
    std::ifstream earlier("vuzUVORIZ_results.dat");
    std::string text((std::istreambuf_iterator<char>(earlier)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "an earlier run's results\n");
    std::ifstream plot("simple_plot_pic_dens.dat");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(plot)), std::istreambuf_iterator<char>()),
              "an earlier run's plot\n");
    EXPECT_EQ(rn->pic.store.particleCount, 0);
  }
}

std::string TextOf(const char* name) {
  std::ifstream f(name);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A 4^3 box whose elements beyond x = 0.5 form a barrier body; drag and flux
// tallies, emission on boundary 1 (x = 0) and surface charging on.
TEST_F(PicSetUpOnRoot, WallTablesTracesAndPlotFilesOnTheRoot) {
  test::TetBox mesh(4, 4, 4, 0.25);
  for (auto& el : mesh.elements) {
    double cx = 0.0;
    for (int k = 0; k < 4; ++k) cx += mesh.nodes[static_cast<std::size_t>(el[static_cast<std::size_t>(k)])][0] / 4;
    el.back() = cx > 0.5 ? 1 : 0;
  }
  const auto savedSurface = MeshInitialize::kMeshElems;
  const int savedVerbosity = kVERBOSITY;
  MeshInitialize::kMeshElems.assign(5, {1, 2, 3});
  for (const int verbosity : {0, 1}) {
    SCOPED_TRACE(verbosity);
    InDirectory dir("walls");
    dir.Write("environmentsP.dat", kEnvironments);
    dir.Write("simple_plot_pic_dens.dat", "an earlier run's plot\n");
    auto rn = CaseRoot(mesh, kWorldSize, false);
    rn->picBodySpecies = {{1, 2}, {-9999, -9999}};
    rn->picBodyValues = {{0.0, 0.0}, {0.0, 0.0}};
    rn->picBodyHasSpecial = {0, 1};
    rn->picDrag = rn->picFlux = true;
    rn->picDragInterval = 3;
    rn->seySurfacesOn = true;
    rn->seySurfaces = {{1, 0}};
    rn->surfaceChargingOn = true;
    rn->boundaryAreas.assign(mesh.boundary.size(), 0.25 * 0.25 / 2);
    kVERBOSITY = verbosity;
    log_.str("");
    driver::SolverPort port = driver::RootObjectPort(*rn);
    port.run(driver::Call::PICInit);
    port.run(driver::Call::InitialDensity);
    // The set-up touches no plot file; the run's result files open after it.
    WMPI_Barrier(WMPI_COMM_WORLD);
    EXPECT_EQ(TextOf("simple_plot_pic_dens.dat"), "an earlier run's plot\n");
    WMPI_Barrier(WMPI_COMM_WORLD);
    port.run(driver::Call::OpenModelResults);
    kVERBOSITY = savedVerbosity;
    ASSERT_TRUE(port.status().ok()) << port.status().message();
    const PIC& pic = rn->pic;

    // The plot files are emptied on the control rank, the emission plot only with its switch.
    WMPI_Barrier(WMPI_COMM_WORLD);
    EXPECT_EQ(TextOf("simple_plot_pic_dens.dat"), "");
    EXPECT_TRUE(std::filesystem::exists("simple_plot_pic_temp.dat"));
    EXPECT_TRUE(std::filesystem::exists("energy_tracking.dat"));
    EXPECT_FALSE(std::filesystem::exists("simple_plot_eedf.dat"));

    // 4 x 4 squares of 2 triangles on x = 0.5, the same list on every rank.
    ASSERT_EQ(pic.drag.faces.size(), 32u);
    EXPECT_EQ(pic.drag.counts.size(), static_cast<std::size_t>(kWorldSize));
    for (const auto& f : pic.drag.faces)
      for (int n : f) EXPECT_EQ(mesh.nodes[static_cast<std::size_t>(n)][0], 0.5);
    EXPECT_EQ(Sum(static_cast<double>(pic.drag.counts[static_cast<std::size_t>(kMyRank)])), 32.0);
    EXPECT_EQ(pic.drag.tally.size(), 3u);

    EXPECT_NEAR(pic.minEdgeLength, 0.25, 1e-15);
    EXPECT_EQ(pic.tallies.fluxTally.size(), 3u);
    EXPECT_EQ(pic.tallies.fluxTally[0].size(), mesh.nodes.size());
    EXPECT_EQ(pic.tallies.surfaceHitCharge.size(), 5u);
    EXPECT_EQ(pic.tallies.surfaceHitEnergy.size(), 5u);
    EXPECT_EQ(pic.wallModel.fluxDragEvery, 3);
    std::size_t keyed = 0, onX0 = 0;
    for (std::size_t b = 0; b < mesh.boundary.size(); ++b) {
      keyed += pic.seyElements[b] != 0;
      onX0 += mesh.boundary[b].back() == 0;
    }
    EXPECT_EQ(keyed, onX0);
    EXPECT_EQ(onX0, 32u);

    // A particle absorbed on an owned face of x = 0 through the bound tables:
    // one emission impact, and on an output step a node flux that integrates
    // back to its charge.
    const PicDomain& d = *pic.domain;
    ParticleStore& s = rn->pic.store;
    ASSERT_GT(s.particleCount, 0);
    for (std::size_t b = 0; b < mesh.boundary.size(); ++b) {
      const int parent = mesh.parents[b];
      if (mesh.boundary[b].back() != 0 || d.ownedPosition[static_cast<std::size_t>(parent)] < 0) continue;
      const auto records = d.faces.FacesOf(parent);
      int face = -1;
      for (std::size_t r = 0; r < records.size(); ++r)
        if (records[r].boundaryElement == static_cast<int>(b)) face = static_cast<int>(r);
      ASSERT_GE(face, 0);
      s.hitElement[0] = parent;
      s.hitFace[0] = face;
      const double dt = 1e-9;
      for (const std::int64_t step : {std::int64_t{4}, std::int64_t{3}}) {
        WallTallies t = pic.tallies;
        EXPECT_EQ(FluxEval(d, s, 0, dt, step, pic.wallModel, t), WallOutcome::kNone);
        ASSERT_EQ(t.seyImpactWeight[b].size(), 1u);
        EXPECT_EQ(t.seyImpactWeight[b][0], s.weight[0]);
        double crossed = 0.0;
        for (double f : t.fluxTally[0]) crossed += f * rn->boundaryAreas[b] * dt;
        EXPECT_NEAR(crossed, step % 3 == 0 ? s.durava[0] : 0.0, 1e-12 * std::abs(s.durava[0])) << "step " << step;
      }
      break;
    }

    // The set-up's markers, in order, only with a raised verbosity.
    const std::string text = log_.str();
    std::size_t at = 0;
    for (const char* m : {"DA101", "DA102", "DA103", "DA104", "DA105", "DA201", "DA202", "DA203", "DA204", "DA205",
                          "DA206", "DA207", "DA209", "DA210", "DA211", "DA212"}) {
      const std::size_t found = text.find(std::string("PIC Test ") + m, at);
      if (verbosity == 0) {
        EXPECT_EQ(found, std::string::npos) << m;
      } else {
        ASSERT_NE(found, std::string::npos) << m;
        at = found;
      }
    }
    EXPECT_EQ(text.find("PIC Test DA208"), std::string::npos);
  }
  MeshInitialize::kMeshElems = savedSurface;
}

// A "PIC_Body" list shorter than the species fails the driver's volume check.
TEST_F(PicSetUpOnRoot, ShortBodyListFailsTheVolumeCheck) {
  InDirectory dir("body");
  dir.Write("environmentsP.dat", kEnvironments);
  const test::TetBox mesh(2, 2, 2, 0.5);
  for (const bool shortList : {false, true}) {
    auto rn = CaseRoot(mesh, kWorldSize, false);
    if (shortList) rn->picBodySpecies = {{1}};
    driver::SolverPort port = driver::RootObjectPort(*rn);
    port.run(driver::Call::PICInit);
    EXPECT_TRUE(rn->pic.status.ok());
    EXPECT_EQ(port.check(driver::Check::PicVolumeCheck).ok(), !shortList);
  }
}

// A body without its own "PIC_Body" line (here the second body of a
// two-body box, as a coating layer added at set-up would be) stops the
// set-up with a message instead of letting the walls read past their rules.
TEST_F(PicSetUpOnRoot, BodyWithoutItsLineStopsTheSetUp) {
  InDirectory dir("unruled");
  dir.Write("environmentsP.dat", kEnvironments);
  test::TetBox mesh(2, 2, 2, 0.5);
  for (std::size_t e = 0; e < mesh.elements.size() / 2; ++e) mesh.elements[e].back() = 1;
  for (const bool secondLine : {true, false}) {
    auto rn = CaseRoot(mesh, kWorldSize, false);
    if (secondLine) {
      rn->picBodySpecies.push_back({1, 2});
      rn->picBodyValues.push_back({1.0, 1.0});
      rn->picBodyHasSpecial.push_back(0);
    }
    driver::SolverPort port = driver::RootObjectPort(*rn);
    port.run(driver::Call::PICInit);
    if (secondLine) {
      EXPECT_TRUE(rn->pic.status.ok()) << rn->pic.status.message();
    } else {
      ASSERT_FALSE(rn->pic.status.ok());
      EXPECT_EQ(rn->pic.status.message(),
                "The particle-in-cell model needs a \"PIC_Body\" line for every body of the mesh: durava.call has 1, "
                "the mesh has 2 bodies (durava.call)");
    }
  }
}

}  // namespace
}  // namespace tarrow
