// The fluid model's HDF5 frames: one row per output step of seven node
// series per species, and the fluid times, in the serial result file (all
// mesh nodes, from the gathered copies) or in each field rank's own file
// (its partition nodes, as the rank holds them). The files are the driver's;
// a failed call throws, and the caller stops the run naming it.
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Globals.h"
#include "driver/results/H5Layer.h"
#include "plasma/FluidNew.h"

namespace tarrow {

namespace {

const char* const kSeries[7] = {"/Vx", "/Vy", "/Vz", "/Temperature", "/Density", "/MassRate", "/HeatRate"};

std::string SpeciesGroup(int species) { return "/fluidDURAVA_results/Fluid" + std::to_string(species); }

// The fluid group and the time series, at species 0 of each output step; a
// "/Times" another writer made is reused.
void WriteTimes(results::H5File& f, bool first, bool flag, double time, int deflate) {
  if (first) {
    f.EnsureGroup("/fluidDURAVA_results");
    if (flag) results::IndexFlagSet(f, 0, "/fluidDURAVA_results/Flag", deflate);
    f.EnsureGroup("/Times");
    f.InitTime("/Times/FCTime", time, deflate);
  } else {
    f.StepTime("/Times/FCTime", time);
  }
}

}  // namespace

void FluidNew::WriteResultsHDF5(int species) {
  if (domain_->field.rank != kMPIControl) return;
  const auto s = static_cast<std::size_t>(species);
  results::H5File f = results::H5File::Open(case_->hdf5File);
  if (species == 0) WriteTimes(f, hdf5FirstWrite, true, fluidTime, case_->deflate);
  const std::string G = SpeciesGroup(species);
  if (hdf5FirstWrite) f.EnsureGroup(G);
  const std::vector<double>* q[7] = {&solutions[2][s].fullValues, &solutions[3][s].fullValues,
                                     &solutions[4][s].fullValues, &solutions[0][s].fullValues,
                                     &solutions[1][s].fullValues, &cycleSources[1][s].fullValues,
                                     &cycleSources[0][s].fullValues};
  const double massRate = 1e-6 / case_->mass[s];
  for (std::size_t k = 0; k < 7; ++k) {
    hdf5Row_.assign(nodeCount, 0.0);
    const std::vector<double>& v = *q[k];
    for (std::size_t g = 0; g < nodeCount && g < v.size(); ++g) hdf5Row_[g] = k == 5 ? massRate * v[g] : v[g];
    const std::string name = G + kSeries[k];
    if (hdf5FirstWrite)
      f.InitRow(name, hdf5Row_.data(), nodeCount, case_->deflate);
    else
      f.StepRow(name, hdf5Row_.data(), nodeCount);
  }
  f.Close();
  if (species + 1 == case_->speciesCount) hdf5FirstWrite = false;
}

void FluidNew::WriteResultsHDF5Parallel(int species) {
  const auto s = static_cast<std::size_t>(species);
  static const std::vector<int> kNone;
  const std::vector<int>& nodes = case_->partitionNodes ? *case_->partitionNodes : kNone;
  if (hdf5RankFirstWrite && species == 0) {
    const init_parvector& L = domain_->Nodes();
    rankColumns_.assign(nodes.size(), {0, 0});
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      bool held = false;
      for (std::size_t r = 0; r < L.slotMaps.size() && !held; ++r) {
        const auto it = L.slotMaps[r].find(static_cast<std::uint64_t>(nodes[i]));
        if (it != L.slotMaps[r].end()) rankColumns_[i] = {r, static_cast<std::size_t>(it->second)}, held = true;
      }
      if (!held)
        throw std::logic_error("fluid results: partition node " + std::to_string(nodes[i]) +
                               " is not held by this rank");
    }
  }
  results::H5File f = results::H5File::Open(case_->hdf5RankFile);
  if (species == 0) WriteTimes(f, hdf5RankFirstWrite, false, fluidTime, case_->deflate);
  const std::string G = SpeciesGroup(species);
  if (hdf5RankFirstWrite) f.EnsureGroup(G);
  const parvector<double>* q[7] = {&solutions[2][s], &solutions[3][s], &solutions[4][s], &solutions[0][s],
                                   &solutions[1][s], &cycleSources[1][s], &cycleSources[0][s]};
  const double massRate = 1e-6 / case_->mass[s];
  // A rank without partition nodes keeps its groups and times and no series
  // of width 0.
  for (std::size_t k = 0; k < 7 && !nodes.empty(); ++k) {
    hdf5Row_.assign(nodes.size(), 0.0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const auto [r, slot] = rankColumns_[i];
      const std::vector<std::vector<double>>& held = q[k]->slots;
      const double v = r < held.size() && slot < held[r].size() ? held[r][slot] : 0.0;
      hdf5Row_[i] = k == 5 ? massRate * v : v;
    }
    const std::string name = G + kSeries[k];
    if (hdf5RankFirstWrite)
      f.InitRow(name, hdf5Row_.data(), nodes.size(), case_->deflate);
    else
      f.StepRow(name, hdf5Row_.data(), nodes.size());
  }
  f.Close();
  if (species + 1 == case_->speciesCount) hdf5RankFirstWrite = false;
}

void FluidNew::WriteFramesHDF5() {
  const bool perRank = case_->hdf5Parallel;
  // The serial writer reads the gathered copies; the per-rank one what each
  // rank holds, with the halos of the rates refreshed.
  if (!perRank) {
    FlushtoMain();
  } else {
    for (std::size_t c = 0; c < 2; ++c)
      for (auto& v : cycleSources[c]) domain_->part.SendRecv(v);
  }
  const int step = framesWritten + 1;
  double failed = 0.0;
  std::string what;
  for (int s = 0; s < case_->speciesCount && failed == 0.0; ++s) {
    try {
      perRank ? WriteResultsHDF5Parallel(s) : WriteResultsHDF5(s);
    } catch (const results::H5Failure& e) {
      failed = 1.0;
      std::ostringstream os;
      os << "the fluid HDF5 frame " << step << " (fluid time " << fluidTime << " s) was not written: \"" << e.file
         << "\", \"" << e.object << "\": " << e.call << " failed" << (e.detail.empty() ? "" : ": " + e.detail)
         << "; the frames before it are kept";
      what = os.str();
    }
  }
  domain_->part.MaxDoubleToZero(failed);
  if (failed != 0.0) {
    status.Fail(what.empty() ? "the fluid HDF5 frame " + std::to_string(step) + " was not written on another rank"
                             : what);
    return;
  }
  ++framesWritten;
}

}  // namespace tarrow
