// The surface results in the HDF5 files, read back through the library: the
// serial file and the per-rank files hold the rows the controller holds at
// each output step (the text writer's rows of the same run), on any rank
// count; the mesh datasets; a file made before the surface writes; a failed
// call named and held by every rank, with the steps written before it kept.
#include <gtest/gtest.h>
#include <hdf5.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "driver/tests/H5ReadBack.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "surface/SurfControl.h"
#include "surface/SurfaceGroup.h"
#include "surface/SurfaceResultRows.h"
#include "surface/tests/QuietCase.h"
#include "surface/tests/SolverRig.h"

namespace {

namespace fs = std::filesystem;
using tarrow::SurfaceH5Run;
using tarrow::SurfaceResultRow;

// A sphere of 80 elements, every third of them a dielectric ("Kapton<&>", a
// name that needs no escaping here and keeps its characters), so that the
// solver's rows (dielectrics first) differ from the mesh order.
surfacetest::Mesh Sphere() {
  static PROPERTY metal = surfacetest::Quiet("metal", true);
  static PROPERTY kapton = surfacetest::Quiet("Kapton<&>", false);
  surfacetest::Mesh m = surfacetest::Icosphere(1, 1.0, &metal);
  for (std::size_t e = 0; e < m.materials.size(); e += 3) m.materials[e] = &kapton;
  return m;
}

// Two triangles of one plate: fewer elements than ranks on 3 ranks.
surfacetest::Mesh Plate() {
  static PROPERTY metal = surfacetest::Quiet("metal", true);
  surfacetest::Mesh m;
  const int a = m.Node({0, 0, 0}), b = m.Node({1, 0, 0}), c = m.Node({0, 1, 0}), d = m.Node({1, 1, 0});
  m.Triangle(a, b, c, &metal);
  m.Triangle(b, d, c, &metal);
  return m;
}

struct Outcome {
  // Control rank: the rows and surface time of every output step.
  std::vector<std::vector<SurfaceResultRow>> rows;
  std::vector<double> times;
  std::string problem;        // the controller's results problem at the end
  double finalTime = 0.0;     // the controller time after the last catch-up call
};

// The controller on the world over `mesh`: `catchUp` calls of SurfNextRun,
// then the finishing run, results every step. Without an HDF5 switch in `h5`
// the text writer's rows are kept. `between(k)` runs after catch-up call k.
Outcome Charge(const surfacetest::Mesh& mesh, SurfaceH5Run h5, int catchUp,
               const std::function<void(int)>& between = {}) {
  surfacetest::UseGroup(WMPI_COMM_WORLD);
  surfacetest::ResetStatics();
  Outcome out;
  tarrow::NumericalIntegrator q;
  tarrow::SurfControl c;
  c.wholeSurface.quadrature = &q;
  c.SurfFirst();
  EXPECT_EQ(c.wholeSurface.SurfPotentialsFirst(mesh.Loader(), true).message(), "");
  EXPECT_EQ(c.SurfSteppingSetUp(), "");
  c.SurfMemorySet();
  c.settings.writeInterval = 1;
  c.settings.fieldSolverOn = true;
  c.h5Run = [&] { return h5; };
  c.writeResults = [&](tarrow::SurfacePotentials& s, int) {
    if (!tarrow::IsControlRank()) return;
    out.rows.push_back(tarrow::SurfaceResultRows(s));
    out.times.push_back(q.surfaceTime);
  };
  for (int k = 0; k < catchUp; ++k) {
    c.SurfNextRun();
    if (between) between(k);
  }
  out.finalTime = c.SurfTime();
  c.StartSurfRun();
  c.FinishSurf();
  c.SurfFinalCall();
  out.problem = c.resultsStatus.message();
  return out;
}

// The reference rows of the control rank on every rank: per step, per
// element, the real values then the chassis number.
std::vector<double> Shared(const Outcome& text, std::size_t& steps, std::size_t& elements) {
  std::vector<double> flat;
  for (const auto& step : text.rows)
    for (const SurfaceResultRow& r : step) {
      for (const auto v : tarrow::kRowReals) flat.push_back(r.*v);
      flat.push_back(r.chassis);
    }
  int counts[3] = {static_cast<int>(text.rows.size()), text.rows.empty() ? 0 : static_cast<int>(text.rows[0].size()),
                   static_cast<int>(flat.size())};
  WMPI_Bcast(counts, 3, WMPI_INT, 0, WMPI_COMM_WORLD);
  flat.resize(static_cast<std::size_t>(counts[2]));
  WMPI_Bcast(flat.data(), counts[2], WMPI_DOUBLE, 0, WMPI_COMM_WORLD);
  steps = static_cast<std::size_t>(counts[0]);
  elements = static_cast<std::size_t>(counts[1]);
  return flat;
}

using tarrow::driver::testing::H5Read;

const std::vector<std::string> kSeries = {"Potential", "Norm_EF",  "EnvFlux",    "TriboFlux", "PlumeFlux",
                                          "G4Flux",    "bulkFlux", "PhotoFlux",  "Chassis",   "SEYFlux",
                                          "PlasmaFlux", "PEYFlux", "BacksFlux", "Barrier"};

// Every series of `file` against the reference of the elements `columns`
// (mesh positions) at steps 0 .. steps - 1; `names`: the material of each.
void ExpectSeries(const H5Read& file, const std::vector<double>& ref, std::size_t elements, std::size_t steps,
                  const std::vector<int>& columns, const std::vector<std::string>& names, bool debug) {
  const std::size_t width = tarrow::kRowReals.size() + 1, n = columns.size();
  const std::size_t reals = debug ? tarrow::kRowReals.size() : 9;
  for (std::size_t q = 0; q < reals; ++q) {
    const std::string path = "/tarrowSURF_results/" + kSeries[q];
    ASSERT_EQ(file.Dims(path), (std::vector<hsize_t>{steps, n})) << path;
    const std::vector<double> v = file.Doubles(path);
    for (std::size_t k = 0; k < steps; ++k)
      for (std::size_t c = 0; c < n; ++c)
        ASSERT_EQ(v[k * n + c], ref[(k * elements + static_cast<std::size_t>(columns[c])) * width + q])
            << path << " step " << k << " column " << c;
  }
  const std::vector<int> chassis = file.Ints("/tarrowSURF_results/Chassis#");
  ASSERT_EQ(chassis.size(), steps * n);
  for (std::size_t k = 0; k < steps; ++k)
    for (std::size_t c = 0; c < n; ++c)
      EXPECT_EQ(chassis[k * n + c], ref[(k * elements + static_cast<std::size_t>(columns[c])) * width + width - 1]);
  const std::vector<std::string> materials = file.Strings("/tarrowSURF_results/Material");
  ASSERT_EQ(materials.size(), steps * n);
  for (std::size_t k = 0; k < steps; ++k)
    for (std::size_t c = 0; c < n; ++c) EXPECT_EQ(materials[k * n + c], names[c]) << k << " " << c;
}

// Each column's element row: its node count, its nodes' rows in SCNodes
// holding their coordinates, a zero after a triangle.
void ExpectMesh(const H5Read& file, const surfacetest::Mesh& mesh, const std::vector<int>& columns) {
  const std::vector<double> xyz = file.Doubles("/Mesh/SCNodes");
  const std::vector<int> rows = file.Ints("/Mesh/SCElements");
  ASSERT_EQ(rows.size(), 5 * columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const std::vector<int>& nodes = mesh.elements[static_cast<std::size_t>(columns[c])];
    EXPECT_EQ(rows[5 * c], 3);
    EXPECT_EQ(rows[5 * c + 4], 0);
    for (std::size_t i = 0; i < 3; ++i) {
      const auto at = static_cast<std::size_t>(rows[5 * c + 1 + i]);
      ASSERT_LT(3 * at + 2, xyz.size());
      for (std::size_t x = 0; x < 3; ++x)
        EXPECT_EQ(xyz[3 * at + x], mesh.nodes[static_cast<std::size_t>(nodes[i] - 1)][x]) << c << " " << i;
    }
  }
}

std::vector<int> RankColumns(std::size_t elements) {
  int rank = 0, size = 1;
  WMPI_Comm_rank(WMPI_COMM_WORLD, &rank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &size);
  std::vector<int> list;
  for (std::size_t e = static_cast<std::size_t>(rank); e < elements; e += static_cast<std::size_t>(size))
    list.push_back(static_cast<int>(e));
  return list;
}

std::vector<std::string> NamesOf(const surfacetest::Mesh& mesh, const std::vector<int>& columns) {
  std::vector<std::string> names;
  for (const int e : columns) names.push_back(mesh.materials[static_cast<std::size_t>(e)]->name);
  return names;
}

class SurfaceH5 : public surfacetest::QuietCase {
 protected:
  void SetUp() override {
    dir.Write("environments.dat", surfacetest::Hydrogen(1e6, 1.0));
    dir.Write("timeSteps.dat", surfacetest::TimeSteps(1e-4, 5e-4, 6, 0.0015));
  }
  bool serialMade = false, rankMade = false;
  SurfaceH5Run Serial(bool debug, int deflate) {
    SurfaceH5Run r;
    r.serial = true;
    r.debug = debug;
    r.deflate = deflate;
    r.serialFileMade = &serialMade;
    r.rankFileMade = &rankMade;
    return r;
  }
  SurfaceH5Run PerRank(bool debug, int deflate) {
    SurfaceH5Run r = Serial(debug, deflate);
    r.serial = false;
    r.perRank = true;
    return r;
  }
};

TEST_F(SurfaceH5, SerialFileHoldsTheControlRanksRowsOfEveryStep) {
  const surfacetest::Mesh mesh = Sphere();
  const Outcome text = Charge(mesh, {}, 2);
  for (const bool debug : {false, true}) {
    const int deflate = debug ? 4 : 0;
    serialMade = false;
    const Outcome h5 = Charge(mesh, Serial(debug, deflate), 2);
    EXPECT_EQ(h5.problem, "");
    std::size_t steps = 0, elements = 0;
    const std::vector<double> ref = Shared(text, steps, elements);
    if (kMyRank != 0) {
      EXPECT_FALSE(fs::exists("DURAVA_results.h5"));
      continue;
    }
    // A failed assertion leaves this block alone, not the collectives of the next pass.
    [&] {
      EXPECT_TRUE(serialMade);
      ASSERT_GT(steps, 2u);
      const H5Read f("DURAVA_results.h5");
      ASSERT_GE(f.file, 0);
      EXPECT_EQ(f.Members("/tarrowSURF_results").size(), debug ? 16u : 11u);
      EXPECT_EQ(f.Doubles("/Times/SCTime"), text.times);
      std::vector<int> all(elements);
      for (std::size_t e = 0; e < elements; ++e) all[e] = static_cast<int>(e);
      ExpectSeries(f, ref, elements, steps, all, NamesOf(mesh, all), debug);
      ExpectMesh(f, mesh, all);
      EXPECT_EQ(f.Dims("/Mesh/SCNodes"), (std::vector<hsize_t>{mesh.nodes.size(), 3}));
      EXPECT_TRUE(f.IsVariableString("/tarrowSURF_results/Material"));
      // Every dataset passes the deflate filter at the case's level, level 0 included.
      for (const char* name : {"/tarrowSURF_results/Material", "/tarrowSURF_results/Potential",
                               "/tarrowSURF_results/Chassis#"}) {
        EXPECT_EQ(f.Deflate(name), deflate) << name;
        EXPECT_EQ(f.Chunk(name), (std::vector<hsize_t>{1, elements})) << name;
      }
      EXPECT_EQ(f.Deflate("/Mesh/SCElements"), deflate);
      EXPECT_EQ(f.Chunk("/Mesh/SCElements"), (std::vector<hsize_t>{elements, 5}));
      // The sphere charges: the rows are not all alike.
      EXPECT_NE(ref[0], ref[(steps - 1) * elements * 15]);
    }();
  }
}

TEST_F(SurfaceH5, PerRankFilesHoldEachRanksShareWithTheControlRanksValues) {
  const surfacetest::Mesh mesh = Sphere();
  const Outcome text = Charge(mesh, {}, 1);
  const Outcome h5 = Charge(mesh, PerRank(false, 1), 1);
  EXPECT_EQ(h5.problem, "");
  EXPECT_TRUE(rankMade);
  std::size_t steps = 0, elements = 0;
  const std::vector<double> ref = Shared(text, steps, elements);
  const std::vector<int> columns = RankColumns(elements);
  // The file holds the nodes of its elements only, each once; on two ranks
  // and more some node is in more than one file.
  std::set<int> used;
  for (const int e : columns)
    for (const int n : mesh.elements[static_cast<std::size_t>(e)]) used.insert(n);
  int held = static_cast<int>(used.size());
  WMPI_Allreduce(&held, &held, 1, WMPI_INT, WMPI_SUM, WMPI_COMM_WORLD);
  if (kWorldSize > 1) {
    EXPECT_GT(held, static_cast<int>(mesh.nodes.size()));
  }
  const std::string name = "vuzUVORIZ_results" + std::to_string(kMyRank) + ".h5";
  {
    const H5Read f(name);
    ASSERT_GE(f.file, 0) << name;
    EXPECT_FALSE(fs::exists("DURAVA_results.h5"));
    EXPECT_EQ(f.Dims("/Times/SCTime"), (std::vector<hsize_t>{steps}));
    ExpectSeries(f, ref, elements, steps, columns, NamesOf(mesh, columns), false);
    ExpectMesh(f, mesh, columns);
    EXPECT_EQ(f.Dims("/Mesh/SCNodes"), (std::vector<hsize_t>{used.size(), 3}));
  }
  // A rank's file is not left in single-writer mode: it opens read-write as any file.
  hid_t again = H5Fopen(name.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
  EXPECT_GE(again, 0);
  H5Fclose(again);
}

TEST_F(SurfaceH5, ARankWithoutElementsWritesItsGroupsAndTimesOnly) {
  const surfacetest::Mesh mesh = Plate();
  const Outcome text = Charge(mesh, {}, 0);
  const Outcome h5 = Charge(mesh, PerRank(true, 0), 0);
  EXPECT_EQ(h5.problem, "");
  std::size_t steps = 0, elements = 0;
  const std::vector<double> ref = Shared(text, steps, elements);
  const std::vector<int> columns = RankColumns(elements);
  const H5Read f("vuzUVORIZ_results" + std::to_string(kMyRank) + ".h5");
  ASSERT_GE(f.file, 0);
  EXPECT_EQ(f.Dims("/Times/SCTime"), (std::vector<hsize_t>{steps}));
  if (columns.empty()) {
    EXPECT_TRUE(f.Members("/tarrowSURF_results").empty());
    EXPECT_TRUE(f.Members("/Mesh").empty());
  } else {
    ExpectSeries(f, ref, elements, steps, columns, NamesOf(mesh, columns), true);
    ExpectMesh(f, mesh, columns);
  }
}

TEST_F(SurfaceH5, AFileMadeBeforeIsReusedAndALeftoverFileIsReplaced) {
  const surfacetest::Mesh mesh = Sphere();
  // The field writers' file of this run, and a file an earlier run left.
  const auto make = [](const char* name, const char* group) {
    hid_t f = H5Fcreate(name, H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    H5Gclose(H5Gcreate2(f, group, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    H5Gclose(H5Gcreate2(f, "/Times", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    H5Fclose(f);
  };
  if (kMyRank == 0) make("DURAVA_results.h5", "/Mesh");
  serialMade = true;
  EXPECT_EQ(Charge(mesh, Serial(false, 0), 0).problem, "");
  if (kMyRank == 0) {
    const H5Read f("DURAVA_results.h5");
    EXPECT_EQ(f.Members("/Mesh"), (std::set<std::string>{"SCElements", "SCNodes"}));
    EXPECT_EQ(f.Members("/Times"), (std::set<std::string>{"SCTime"}));
  }
  make(("vuzUVORIZ_results" + std::to_string(kMyRank) + ".h5").c_str(), "/leftover");
  rankMade = false;
  EXPECT_EQ(Charge(mesh, PerRank(false, 0), 0).problem, "");
  EXPECT_TRUE(rankMade);
  const H5Read f("vuzUVORIZ_results" + std::to_string(kMyRank) + ".h5");
  EXPECT_FALSE(f.Has("/leftover"));
  EXPECT_TRUE(f.Has("/tarrowSURF_results"));
}

// A result file that is a directory, on the control rank for the serial file
// and on the last rank for the per-rank ones: the failure names the file and
// the call, every rank holds it, no step is taken after it.
TEST_F(SurfaceH5, AFileThatIsADirectoryStopsTheStepsOnEveryRank) {
  const surfacetest::Mesh mesh = Sphere();
  for (const bool perRank : {false, true}) {
    const int broken = perRank ? kWorldSize - 1 : 0;
    const std::string name =
        perRank ? "vuzUVORIZ_results" + std::to_string(broken) + ".h5" : std::string("DURAVA_results.h5");
    if (kMyRank == broken) fs::create_directory(name);
    serialMade = rankMade = false;
    const Outcome h5 = Charge(mesh, perRank ? PerRank(false, 0) : Serial(false, 0), 2);
    EXPECT_NE(h5.problem.find("Surface Results Writing Failed"), std::string::npos) << h5.problem;
    EXPECT_NE(h5.problem.find(name), std::string::npos) << h5.problem;
    EXPECT_NE(h5.problem.find("not a regular file"), std::string::npos) << h5.problem;
    EXPECT_EQ(h5.finalTime, 1e20);  // the catch-up loop ends
    if (kMyRank == broken) {
      EXPECT_TRUE(log.Has("Surface Results Writing Failed")) << log.str();
    }
    EXPECT_FALSE(log.Has("Surface Charging Exiting Correctly"));
    if (perRank && kMyRank != broken) {
      // The other ranks wrote the first step, and nothing after it.
      const H5Read f("vuzUVORIZ_results" + std::to_string(kMyRank) + ".h5");
      EXPECT_EQ(f.Dims("/Times/SCTime"), (std::vector<hsize_t>{1}));
    }
    if (kMyRank == broken) fs::remove(name);
  }
}

// A series removed from the file after two steps: the third step fails at
// that series, and the two steps before stay readable as written.
TEST_F(SurfaceH5, AFailedStepKeepsTheStepsBeforeIt) {
  const surfacetest::Mesh mesh = Sphere();
  const Outcome text = Charge(mesh, {}, 3);
  const Outcome h5 = Charge(mesh, Serial(false, 0), 3, [](int k) {
    if (k != 1 || kMyRank != 0) return;
    hid_t f = H5Fopen("DURAVA_results.h5", H5F_ACC_RDWR, H5P_DEFAULT);
    H5Ldelete(f, "/tarrowSURF_results/Norm_EF", H5P_DEFAULT);
    H5Fclose(f);
  });
  EXPECT_NE(h5.problem.find("/tarrowSURF_results/Norm_EF"), std::string::npos) << h5.problem;
  EXPECT_NE(h5.problem.find("H5Dopen2"), std::string::npos) << h5.problem;
  EXPECT_EQ(h5.finalTime, 1e20);
  std::size_t steps = 0, elements = 0;
  const std::vector<double> ref = Shared(text, steps, elements);
  if (kMyRank != 0) return;
  const H5Read f("DURAVA_results.h5");
  ASSERT_GE(f.file, 0);
  const std::vector<double> t = f.Doubles("/Times/SCTime");
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[0], text.times[0]);
  EXPECT_EQ(t[1], text.times[1]);
  const std::vector<double> phi = f.Doubles("/tarrowSURF_results/Potential");
  ASSERT_GE(phi.size(), 2 * elements);
  for (std::size_t k = 0; k < 2; ++k)
    for (std::size_t e = 0; e < elements; ++e) ASSERT_EQ(phi[k * elements + e], ref[(k * elements + e) * 15]);
}

}  // namespace
