// The controller's side of the HDF5 surface results: which writer an output
// step takes, the rows each file gets, and a failed write turned into the
// problem every rank of the surface group holds.
#include <iostream>
#include <numeric>
#include <ostream>

#include "core/Globals.h"
#include "driver/results/H5Layer.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfControl.h"
#include "surface/SurfaceGroup.h"
#include "surface/SurfaceResultRows.h"

namespace tarrow {

namespace {

// The failure of `write`, as the message of the run's stop; "" when it wrote.
template <class Write>
std::string Attempt(Write&& write) {
  try {
    write();
  } catch (const results::H5Failure& e) {
    return std::string("Surface Results Writing Failed\n") + e.what();
  }
  return "";
}

double SurfaceTime(const SurfacePotentials& s) { return s.quadrature ? s.quadrature->surfaceTime : 0.0; }

}  // namespace

void SurfControl::WriteResults(int n) {
  if (!resultsStatus.ok()) return;
  const SurfaceH5Run run = h5Run ? h5Run() : SurfaceH5Run{};
  if (run.serial) PrintResultsHDF5(wholeSurface);
  else if (run.perRank) PrintResultsHDF5Parallel(wholeSurface);
  else if (writeResults) writeResults(wholeSurface, n);
  else SettleResults(IsControlRank() ? PrintResults(wholeSurface) : std::string());
}

// The failing rank names its failure on its log and its console; the lowest
// failing rank's message is then every rank's.
void SurfControl::SettleResults(const std::string& mine) {
  if (!mine.empty()) {
    *kGCout << mine << std::endl;
    std::cerr << "rank " << kMyRank << ": " << mine << std::endl;
  }
  resultsStatus = RunStatus::Failed(AgreeProblem(mine, kSurfComm));
}

void SurfControl::PrintResultsHDF5(SurfacePotentials& s) {
  if (!resultsStatus.ok()) return;
  std::string mine;
  if (IsControlRank()) {
    const SurfaceH5Run run = h5Run ? h5Run() : SurfaceH5Run{};
    mine = Attempt([&] {
      SurfaceH5Mesh mesh;
      if (serialH5.First()) {
        std::vector<int> all(static_cast<std::size_t>(s.ElementCount()));
        std::iota(all.begin(), all.end(), 0);
        mesh = SurfaceH5MeshOf(s, all, false);
      }
      bool own = false;
      serialH5.Write(SurfaceSerialPath(run.dir), run.serialFileMade ? *run.serialFileMade : own, SurfaceTime(s),
                     SurfaceResultRows(s), &mesh, run.deflate, run.debug);
    });
  }
  SettleResults(mine);
}

void SurfControl::PrintResultsHDF5Parallel(SurfacePotentials& s) {
  if (!resultsStatus.ok()) return;
  const SurfaceH5Run run = h5Run ? h5Run() : SurfaceH5Run{};
  const std::vector<SurfaceResultRow> rows = RankResultRows(s);
  const std::string mine = Attempt([&] {
    const SurfaceH5Mesh mesh = rankH5.First() ? SurfaceH5MeshOf(s, s.ownedItems, true) : SurfaceH5Mesh{};
    bool own = false;
    rankH5.Write(SurfaceRankPath(run.dir, kMyRank), run.rankFileMade ? *run.rankFileMade : own, SurfaceTime(s),
                 rows, &mesh, run.deflate, run.debug);
  });
  SettleResults(mine);
}

}  // namespace tarrow
