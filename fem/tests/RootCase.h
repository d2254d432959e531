// A root object whose mesh and partition tables are filled by hand (a
// tetrahedral unit cube over the ranks of the world, see FieldCase.h), with
// plates at z = 0 and z = 1, for driving the field solver's set-up and steps.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "fem/FemAll.h"
#include "fem/tests/ElementLayout.h"
#include "fem/tests/FieldCase.h"
#include "root/ReadNew.h"

namespace fieldtest {

struct RootCase {
  ReadNew r;
  testlayout::Mesh tm;
  tarrow::FemAll& fa = r.femAll;

  // n^3 cubes of side `length` in all, `body` per element centroid (in the
  // unit cube), `materials` as (relative permittivity, conductivity) per
  // body; the plates fixed at `low` and `high`.
  // Without `keepTestMesh` the helper mesh `tm` is released once the layouts
  // are made, before the row tables, so that only the program's own tables
  // stay (the memory benchmarks).
  void Build(int n, const std::function<int(double, double, double)>& body,
             const std::vector<std::array<double, 2>>& materials, double low = 0.0, double high = 1.0,
             bool keepTestMesh = true, double length = 1.0) {
    BuildPartition(r, r, tm, meshtest::CubeGrid(n), body);
    for (auto& x : r.meshNodeCoords)
      for (double& c : x) c *= length;
    CompleteElementLayout(r, r, tm);
    if (!keepTestMesh) tm = {};
    BuildRows(r, r);
    kFEMComm = r.comm;
    kFEMGroup = r.group;
    kLocalFEMRank = kWorldSize;
    r.materialDefinitions.clear();
    r.bodySources.clear();
    for (std::size_t b = 0; b < materials.size(); ++b) {
      r.materialDefinitions.push_back({materials[b][0] * kEps0, materials[b][1], 0, 0, 0, 0, 0, 0});
      r.bodySources.push_back({0, static_cast<int>(b) + 1});
    }
    r.boundaryKinds = {{{"Regular", low}}, {{"Regular", high}}};
    const auto plate = [&](const std::array<double, 3>& x, double& v) {
      if (x[2] < 1e-12 * length) return v = low, true;
      if (x[2] > (1 - 1e-12) * length) return v = high, true;
      return false;
    };
    FixOwned(r, r, plate, r.dirichletNodes, r.dirichletPositions, r.dirichletValues);
    r.nodeBoundary.clear();
    for (std::size_t g = 0; g < r.meshNodeCoords.size(); ++g) {
      double v = 0;
      if (plate(r.meshNodeCoords[g], v)) r.nodeBoundary[static_cast<int>(g)] = r.meshNodeCoords[g][2] < 0.5 * length ? 0 : 1;
    }
    r.eFixedNodes = r.dirichletNodes;
    r.eFixedRows = r.dirichletPositions;
  }

  // Full wave on, as the mesh set-up leaves it: the four-value layout, V
  // fixed on the plates in both solves, no vector boundaries.
  void FullWave(double dt) {
    testlayout::BuildLayout(r, tm, 4, 3);
    r.fullWave = true;
    r.intervalDt = {dt};
    r.lambdaPositions = {r.dirichletPositions.begin(), r.dirichletPositions.end()};
    r.vectorDirichletNodes.assign(3, {});
    r.vectorDirichletPositions.assign(3, {});
    r.vectorDirichletValues.assign(3, {});
  }

  // FemFirst, the field vectors with the first materials, the recovery matrix.
  void SetUp() {
    fa.FemFirst();
    fa.GeneralInitialMatrices();
    fa.GeneralBuildMatrices();
  }

  // One field step as the particle model's field iteration takes it.
  void Step(double dt) {
    fa.UpdateBasics(dt);
    fa.VectorSolve();
    fa.rebuild = false;
  }

  const std::vector<int>& Owned() const { return r.rankNodes[static_cast<std::size_t>(kMyRank)]; }
  double Z(std::size_t p) const { return r.meshNodeCoords[static_cast<std::size_t>(Owned()[p])][2]; }
  double Own(const parvector<double>& v, std::size_t p) const { return v.slots[static_cast<std::size_t>(kMyRank)][p]; }
};

// Runs the test body in a fresh directory that every rank shares, so the
// solver's files land there; the control rank writes `files` first.
class InDirectory {
 public:
  explicit InDirectory(const std::string& name) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) home_ = cwd;
    int id = static_cast<int>(getpid());
    WMPI_Bcast(&id, 1, WMPI_INT, 0, WMPI_COMM_WORLD);
    dir_ = std::filesystem::temp_directory_path() / ("field_step_" + name + "_" + std::to_string(id));
    if (kMyRank == 0) {
      std::filesystem::remove_all(dir_);
      std::filesystem::create_directories(dir_);
    }
    WMPI_Barrier(WMPI_COMM_WORLD);
    std::filesystem::current_path(dir_);
  }
  void Write(const std::string& name, const std::string& text) {
    if (kMyRank == 0) std::ofstream(name) << text;
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  ~InDirectory() {
    WMPI_Barrier(WMPI_COMM_WORLD);
    std::filesystem::current_path(home_);
    if (kMyRank == 0) std::filesystem::remove_all(dir_);
  }

 private:
  std::string home_;
  std::filesystem::path dir_;
};

}  // namespace fieldtest
