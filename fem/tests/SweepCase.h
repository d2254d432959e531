// A root object holding a test mesh as the sweep mode leaves it after its
// structure step, over the ranks of a given communicator, for the tests of
// the structure step and the sweep problems.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/Globals.h"
#include "fem/FemSweeps.h"
#include "fem/SweepProblems.h"
#include "fem/SweepStructure.h"
#include "fem/TestMeshFiles.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "root/ProgramRoot.h"
#include "root/ReadNew.h"

namespace sweeptest {

inline constexpr double kEps0 = 8.8541878128e-12;

inline void StartWorld() {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  kFEMVec.resize(static_cast<std::size_t>(kWorldSize));
  std::iota(kFEMVec.begin(), kFEMVec.end(), 0);
}

// A directory every rank shares, made by rank 0, removed with the object.
class SharedDir {
 public:
  explicit SharedDir(const std::string& name) {
    int id = static_cast<int>(getpid());
    WMPI_Bcast(&id, 1, WMPI_INT, 0, WMPI_COMM_WORLD);
    path_ = std::filesystem::temp_directory_path() / ("sweeps_" + name + "_" + std::to_string(id));
    if (kMyRank == 0) {
      std::filesystem::remove_all(path_);
      std::filesystem::create_directories(path_);
    }
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  ~SharedDir() {
    WMPI_Barrier(WMPI_COMM_WORLD);
    if (kMyRank == 0) std::filesystem::remove_all(path_);
  }
  std::string str() const { return path_.string(); }
  // Test mesh `mesh` with N divisions, written by rank 0.
  void WriteMesh(int divisions, int mesh) const {
    std::string error;
    if (kMyRank == 0 && !tarrow::sweeps::WriteTestMesh(str(), divisions, mesh, error))
      throw std::runtime_error(error);
    WMPI_Barrier(WMPI_COMM_WORLD);
  }

 private:
  std::filesystem::path path_;
};

// The group of world rank 0 alone: its communicator there, null elsewhere.
inline WMPI_Handle RankZeroAlone() {
  WMPI_Handle world = 0, group = 0, comm = WMPI_COMM_NULL;
  WMPI_Comm_group(WMPI_COMM_WORLD, &world);
  const int zero = 0;
  WMPI_Group_incl(world, 1, &zero, &group);
  WMPI_Comm_create(WMPI_COMM_WORLD, group, &comm);
  return comm;
}

// Test mesh `mesh` of `dir` read and structured over the ranks of `comm`
// (this rank among them): boundaries 1 to 4 fixed at `fixed`, bodies 1 and 2
// of relative permittivity eps1 and eps2, BiCGStab(2) to 1e-10.
struct SweepRoot {
  std::unique_ptr<ReadNew> r = std::make_unique<ReadNew>();
  tarrow::FemSweeps terms;
  std::string problem;  // of the read or the structure step
  std::ostringstream log;
  FemMatrix* savedPatternOwner = PatternOwner();

  SweepRoot(const std::string& dir, int mesh, WMPI_Handle comm, std::array<double, 4> fixed = {},
            double eps1 = 1.0, double eps2 = 4.0, double tolerance = 1e-10) {
    int size = 1;
    WMPI_Comm_size(comm, &size);
    r->comm = r->solverComm = comm;
    r->rankCount = size;
    r->polynomialOrder = 2;
    r->tolerance = tolerance;
    r->maxIter = 5000;
    for (double v : fixed) r->boundaryKinds.push_back({{"Regular", v}});
    r->bodySources = {{0, 1}, {0, 2}};
    r->materialDefinitions = {{eps1 * kEps0}, {eps2 * kEps0}};
    SetPatternOwner(r.get());
    problem = tarrow::sweeps::ReadTestMesh(dir, mesh, *r, log);
    if (problem.empty()) problem = tarrow::sweeps::BuildSweepStructure(*r, kMyRank);
  }
  ~SweepRoot() { SetPatternOwner(savedPatternOwner); }
  SweepRoot(const SweepRoot&) = delete;
  SweepRoot& operator=(const SweepRoot&) = delete;

  tarrow::FieldDomain Mesh() const { return {*r, *r, kMyRank}; }
  const std::vector<int>& Owned() const { return r->rankNodes.at(static_cast<std::size_t>(kMyRank)); }

  // Assembles and solves `problem`; the gathered solution on rank 0 of the
  // group (empty elsewhere), or empty with `why` set.
  std::vector<double> Solve(tarrow::sweeps::Problem p, tarrow::sweeps::SweepSystem& s, std::string& why,
                            SolveOutcome* outcome = nullptr) {
    std::vector<double> eps;
    if (tarrow::sweeps::FormOf(p).perElementCoefficient)
      for (const auto& e : r->volumeElements) eps.push_back(r->materialDefinitions[static_cast<std::size_t>(e.back())][0]);
    why = tarrow::sweeps::AssembleSweep(Mesh(), p, eps, terms, s);
    if (!why.empty()) return {};
    const SolveOutcome out = tarrow::sweeps::SolveSweep(*r, terms, s);
    if (outcome) *outcome = out;
    if (!out.converged()) why = "the solve did not converge";
    return tarrow::sweeps::GatherOnControl(Mesh(), s.solution);
  }
};

}  // namespace sweeptest
